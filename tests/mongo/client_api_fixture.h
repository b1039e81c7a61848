// The backend-independent fixture of the client API suite: each test gets a fresh database on
// the backend named by the test parameter (the embedded store in a temporary folder, or a server
// given by PXQ_MONGO_TEST_HOST), and helpers to load fixture documents and read results.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mongo/session.h"

namespace mongo_test {

struct BackendParam {
  std::string name;
  // Makes the host text for a test; folder is a fresh temporary folder the test may use.
  std::string (*host)(const std::string& folder);
  // Releases what host made, after the test's sessions are closed (may be null).
  void (*release)(const std::string& folder) = nullptr;
};

// The wire front over a docstore in folder, reached through libmongoc (wire_backend.cpp).
std::string WireHost(const std::string& folder);
void WireRelease(const std::string& folder);

// Copies src into dst, turning keys "__op_x" into "$x".
inline void RenameOperators(const bson_t* src, bson_t* dst) {
  bson_iter_t it;
  bson_iter_init(&it, src);
  while (bson_iter_next(&it)) {
    std::string key = bson_iter_key(&it);
    if (key.rfind("__op_", 0) == 0) key.replace(0, 5, "$");
    if (BSON_ITER_HOLDS_DOCUMENT(&it) || BSON_ITER_HOLDS_ARRAY(&it)) {
      uint32_t len;
      const uint8_t* data;
      bool arr = BSON_ITER_HOLDS_ARRAY(&it);
      if (arr) bson_iter_array(&it, &len, &data); else bson_iter_document(&it, &len, &data);
      bson_t sub, child;
      bson_init_static(&sub, data, len);
      if (arr) bson_append_array_begin(dst, key.c_str(), int(key.size()), &child);
      else bson_append_document_begin(dst, key.c_str(), int(key.size()), &child);
      RenameOperators(&sub, &child);
      if (arr) bson_append_array_end(dst, &child); else bson_append_document_end(dst, &child);
    } else {
      bson_append_value(dst, key.c_str(), int(key.size()), bson_iter_value(&it));
    }
  }
}

// A document from extended JSON; the query operators that extended JSON reserves ("$type",
// "$regex", "$options") are read as operators.
inline mongo::Document D(const std::string& json) {
  std::string text = json;
  for (const char* op : {"type", "regex", "options"}) {
    std::string from = std::string("\"$") + op + "\"", to = std::string("\"__op_") + op + "\"";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  }
  auto [d, err] = mongo::Document::FromJson(text);
  EXPECT_FALSE(err) << err.Text() << " in " << json;
  bson_t out = BSON_INITIALIZER;
  RenameOperators(d.Bson(), &out);
  mongo::Document r = mongo::Document::FromBson(&out);
  bson_destroy(&out);
  return r;
}

// Canonical JSON of each document, so number types are compared too.
inline std::vector<std::string> Canonical(const std::vector<mongo::Document>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(d.CanonicalJson());
  return out;
}

// The documents of a JSON array text ("[{...}, {...}]").
inline std::vector<mongo::Document> Docs(const std::string& json_array) {
  mongo::Document wrapper = D("{\"a\": " + json_array + "}");
  std::vector<mongo::Document> out;
  auto arr = wrapper.GetDocument("a");
  if (!arr) return out;
  for (int k = 0;; ++k) {
    auto d = arr->GetDocument(std::to_string(k));
    if (!d) break;
    out.push_back(*d);
  }
  return out;
}

inline std::vector<std::string> CanonicalOf(const std::string& json_array) { return Canonical(Docs(json_array)); }

class ClientApiTest : public ::testing::TestWithParam<BackendParam> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-mongo-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    static int counter = 0;
    dbname_ = "apitest" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    auto [s, err] = mongo::Session::Open(GetParam().host(folder_ + "/store"));
    ASSERT_FALSE(err) << err.Text();
    session_ = std::move(s);
  }
  void TearDown() override {
    if (session_.IsOpen()) session_.DB(dbname_).Drop();
    session_.Close();
    session_ = mongo::Session();
    if (GetParam().release) GetParam().release(folder_ + "/store");
    std::filesystem::remove_all(folder_);
  }

  mongo::Collection C(const std::string& name) { return session_.DB(dbname_).C(name); }

  void Load(const std::string& coll, const std::string& json_array) {
    auto docs = Docs(json_array);
    ASSERT_FALSE(docs.empty()) << json_array;
    auto [ids, err] = C(coll).InsertMany(docs);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(ids.size(), docs.size());
  }

  // Runs a find, reporting an error from the call or from the iteration alike.
  std::pair<std::vector<mongo::Document>, mongo::Error> Find(const std::string& coll, const mongo::Document& filter,
                                                             const mongo::FindOptions& o = {}) {
    auto [cur, err] = C(coll).Find(filter, o);
    if (err) return {{}, err};
    return cur.All();
  }

  std::pair<std::vector<mongo::Document>, mongo::Error> Aggregate(const std::string& coll, const std::string& pipeline_json) {
    auto [cur, err] = C(coll).Aggregate(Docs(pipeline_json));
    if (err) return {{}, err};
    return cur.All();
  }

  std::vector<std::string> All(const std::string& coll) {
    auto [docs, err] = Find(coll, mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    return Canonical(docs);
  }

  std::string folder_;
  std::string dbname_;
  mongo::Session session_;
};

}  // namespace mongo_test
