// What the store benchmarks share to set up their data: sizes from the environment, the abort of a
// set-up that fails, documents encoded through the data layer's codec, bulk inserts, and a fresh embedded
// store in a temporary folder reached both through the data layer and through the client API.
// Header-only; every failure prints its reason and aborts, since a benchmark without its data has
// nothing to measure.
//
//   pxqbench::EmbeddedStore store;
//   store.Open("adoption", "duvevadoptionbench");
//   pxqbench::InsertAll(store.Table("Initiative"), docs);
//   ...
//   store.Close();
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace pxqbench {

// The whole number in the environment variable `name`; `fallback` when it is unset or empty.
inline int64_t EnvInt(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : fallback;
}

// Prints the text on standard error and aborts.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The value as a store document, encoded as the data layer encodes it.
inline mongo::Document Encoded(const toolkit::Value& v) {
  auto [doc, err] = dalven::dbc::mongo::EncodeDocument(v);
  if (err) Fail(err.Text());
  return doc;
}

// The store document of an extended-JSON text.
inline mongo::Document FromJson(const std::string& json) {
  auto [doc, err] = mongo::Document::FromJson(json);
  if (err) Fail(err.Text() + ": " + json);
  return doc;
}

// The documents encoded, then inserted into the collection with one InsertMany.
inline void InsertAll(const mongo::Collection& table, const std::vector<toolkit::M>& docs) {
  std::vector<mongo::Document> encoded;
  encoded.reserve(docs.size());
  for (const auto& d : docs) encoded.push_back(Encoded(toolkit::Value(d)));
  if (auto err = table.InsertMany(encoded).second) Fail(err.Text());
}

// Runs the data-layer command with the parameters and closes it.
inline void Exec(const dalven::QueryPtr& q, const toolkit::M& parms = toolkit::M()) {
  if (auto err = q->Exec(parms)) Fail(err.Text());
  q->Close();
}

// A new, empty folder "/tmp/pxq-bench-<name>-XXXXXX".
inline std::string TempFolder(const std::string& name) {
  std::string tmpl = "/tmp/pxq-bench-" + name + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) Fail("mkdtemp failed");
  return tmpl;
}

// A data-layer connection to the database of the store at `host`, connected.
inline dalven::ConnectionPtr Connected(const std::string& host, const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host, database, "", "", toolkit::M()});
  if (err || !conn) Fail("connection failed: " + err.Text());
  if (auto cerr = conn->Connect()) Fail("connect failed: " + cerr.Text());
  return conn;
}

// A client-API session on the store at `host`.
inline mongo::Session OpenSession(const std::string& host) {
  auto [session, err] = mongo::Session::Open(host);
  if (err) Fail("session failed: " + err.Text());
  return std::move(session);
}

// A fresh embedded store in a temporary folder, with a data-layer connection to one database and a
// client-API session.
struct EmbeddedStore {
  std::string dir;   // the temporary folder
  std::string host;  // "embedded:<dir>/store"
  std::string database;
  dalven::ConnectionPtr conn;  // to `database`
  mongo::Session raw;

  // Makes the folder "/tmp/pxq-bench-<name>-XXXXXX", connects to `database` and opens the session.
  void Open(const std::string& name, const std::string& database) {
    dir = TempFolder(name);
    host = "embedded:" + dir + "/store";
    this->database = database;
    conn = Connected(host, database);
    raw = OpenSession(host);
  }

  // The collection of `database` on the client API.
  mongo::Collection Table(const std::string& name) const { return raw.DB(database).C(name); }

  // Closes the connection and the session and removes the folder.
  void Close() {
    if (conn) conn->Close();
    raw.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace pxqbench
