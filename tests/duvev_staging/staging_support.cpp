/*
 * Seeds the access and initiative tables for the staging tests and sends their HTTP requests. Role
 * and Rights write access documents through InsertAcl, while Put, Clear and Rows query the tables
 * named by StagingTable and LiveTable. A request pairs Key with Body and goes out through Call.
 * These helpers use the shared base_ and app_, which must be set up first.
 */
#include "staging_support.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/json.h"

namespace staging_support {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

void StagingServer::Role(const std::string& app, const std::string& id) {
  InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"grants", Value(List{})}, {"ispartofadmin", false},
                            {"applications", Value(List{Value("duv-ev#" + app)})}});
}

// Only the named scope gets its flags: {"read", "update"} with "global" sets those two there and
// leaves region and country all false. A misspelt right or scope grants nothing and raises no
// error.
void StagingServer::Rights(const std::string& app, const std::string& role, const std::string& accessID,
                           const std::vector<std::string>& rights, const std::string& scope) {
  auto flags = [&](const std::string& s) {
    M m;
    for (const char* r : {"create", "read", "update", "delete", "owned"}) {
      bool on = false;
      for (const auto& want : rights) on = on || (s == scope && want == r);
      m.Set(r, Value(on));
    }
    return Value(m);
  };
  const std::string acc = "SS_APP_" + app + "_" + accessID;
  InsertAcl("acl_accessibility", M{{"_id", role + "#" + acc}, {"roleid", role}, {"accessid", acc}, {"parentid", ""},
                                   {"islandingpage", false}, {"index", int64_t{0}}, {"global", flags("global")},
                                   {"region", flags("region")}, {"country", flags("country")}});
}

std::string StagingServer::Key(const std::string& app) {
  // Cuts the ModulesURL prefix by length, so the encoded URL has to begin with it.
  return base_->EncodeURL(app, "/duv-ev/initiativestaging/default").substr(base_->ModulesURL.size());
}
std::string StagingServer::StagingTable(const std::string& app) { return base_->AppTableNameNoKey(app, "Initiative_STAGING"); }
std::string StagingServer::LiveTable(const std::string& app) { return base_->AppTableNameNoKey(app, "Initiative"); }

void StagingServer::Clear(const std::string& table) {
  // No filter is set, so the whole table is emptied.
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

void StagingServer::Put(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  // Thrown after the query is closed, so a failed seed stops the test early.
  if (err) throw std::runtime_error(err.Text());
}

// An empty where returns all rows; a failed query returns none, just like no match.
std::vector<M> StagingServer::Rows(const std::string& table, const M& where) {
  auto q = app_->NewQuery()->From(table);
  if (where.Len() > 0) {
    dalven::Filters f;
    for (const auto& e : where.Entries()) f.push_back(dalven::Eq(e.key, e.value));
    q->Where(f);
  }
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// rest holds ready JSON members without a leading comma.
std::string StagingServer::Body(const std::string& key, const std::string& rest) {
  return "{\"Key\": " + toolkit::Jsonify(Value(key)) + (rest.empty() ? "" : ", " + rest) + "}";
}

Answer StagingServer::Call(Browser& b, const std::string& route, const std::string& key, const std::string& body) {
  std::string escaped;
  // unsigned char keeps bytes above 127 valid for isalnum and two digits wide in hex. '/' becomes
  // %2F.
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      escaped += buf;
    }
  }
  return Post(b, "/duv-ev/initiativestaging/" + route + "?key=" + escaped, body);
}

// A reply that is not a JSON map does not count as a failure.
bool StagingServer::IsFailure(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }

}  // namespace staging_support
