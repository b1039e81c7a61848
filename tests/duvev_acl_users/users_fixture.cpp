/*
 * Seeds and reads the access-control and application tables directly, so that tests can compare
 * what a request answered with what was stored. Requests go out through Call, while the Add and
 * Insert helpers write rows without passing through the routes under test. The readers share Read,
 * which turns a query error into an exception, so an empty result means that no row matched.
 * TearDown finds the rows to delete by prefix, which makes the naming of ids part of the contract
 * with the tests.
 */
#include "users_fixture.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace duvev_acl_users_test {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The stored password of each user made by AddUser, unless extra replaces it. Tests compare
// against it to see whether a save touched the password.
const char* const kFastHash =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";

namespace {

// An empty filter list adds no Where and reads the whole table. The query is closed before either
// throw, so a failure does not leave it open.
std::vector<M> Read(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& filters) {
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  auto [cur, err] = q->Cursor();
  if (err) {
    q->Close();
    throw std::runtime_error(err.Text());
  }
  std::vector<M> rows;
  auto ferr = cur->Fetch(&rows, 0, true);
  q->Close();
  if (ferr) throw std::runtime_error(ferr.Text());
  return rows;
}

void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  q->Exec(M());
  q->Close();
}

}  // namespace

void UsersTest::SetUpTestSuite() { ServerTest::SetUpTestSuite(); }

// The prefixes match what the tests use and what Role() builds. Rows in acl_log and in the
// application's tables stay, so tests must not count on those being empty.
void UsersTest::TearDown() {
  Remove(acl_, "acl_users", dalven::Startwith("loginid", "t25_"));
  Remove(acl_, "acl_groups", dalven::Startwith("_id", "SS_APP_" + kAppA + "_T25"));
  Remove(acl_, "acl_groups", dalven::Startwith("_id", "SS_APP_" + kAppB + "_T25"));
  Remove(acl_, "acl_groups", dalven::Startwith("_id", "T25"));
  Remove(acl_, "acl_accessibility", dalven::Startwith("_id", "t25-"));
  Remove(acl_, "acl_useraudittrail", dalven::Startwith("useridchanged", "t25"));
}

// Makes a real page link and cuts the key out of it. Everything after "key=" is taken, so a link
// ending in "key=ab12" gives "ab12"; the key has to be the last thing in the link.
std::string UsersTest::KeyOf(const std::string& appID) {
  std::string link = base_->EncodeURL(appID, "/acl/default");
  size_t at = link.find("key=");
  if (at == std::string::npos) throw std::runtime_error("no key in " + link);
  return link.substr(at + 4);
}

// For application "X" and name "VIEW" this gives "SS_APP_X_T25VIEW"; the "T25" is what TearDown
// searches for.
std::string UsersTest::Role(const std::string& app, const std::string& name) { return "SS_APP_" + app + "_T25" + name; }

Answer UsersTest::Call(Browser& b, const std::string& route, const M& body) {
  Answer a = Post(b, "/duv-ev/acl/" + route, body.ToBytes("json"));
  // The body is lowered in a copy, so "Password" is caught as well as "password", while the caller
  // gets the answer unchanged. The cast to unsigned char is needed because tolower is undefined
  // for negative values.
  std::string lower = a.body;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("password"), std::string::npos) << route << " answered " << a.body;
  return a;
}

void UsersTest::AddUser(const std::string& id, const std::string& loginID, const std::vector<std::string>& groups,
                        M extra) {
  M doc{{"_id", id}, {"id", id}, {"loginid", loginID}, {"password", kFastHash}, {"enable", true},
        {"logintype", 0}, {"groups", Value(List(groups.begin(), groups.end()))}};
  // Applied last, so extra can replace a default such as the password or the enable mark.
  for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
  InsertAcl("acl_users", doc);
}

void UsersTest::AddRole(const std::string& id, const std::string& title, const std::vector<std::string>& apps,
                        bool admin) {
  InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"enable", true},
                            {"applications", Value(List(apps.begin(), apps.end()))}, {"ispartofadmin", admin}});
}

std::vector<M> UsersTest::UsersOf(const std::string& loginID) {
  std::vector<M> out;
  for (auto& u : Read(acl_, "acl_users", {dalven::Eq("loginid", loginID)})) {
    auto g = Texts(u.Get("groups"));
    // A record whose one group is GROUP_PRODUCTIVITY is left out of the counts; one that has it
    // beside a role is kept.
    if (g.size() == 1 && g[0] == "GROUP_PRODUCTIVITY") continue;
    out.push_back(u);
  }
  return out;
}

M UsersTest::UserByID(const std::string& id) {
  auto rows = Read(acl_, "acl_users", {dalven::Eq("_id", id)});
  // A missing user comes back as Nil, which tests check with IsNil to prove a removal.
  return rows.empty() ? M::Nil() : rows.front();
}

std::vector<M> UsersTest::TrailOf(const std::string& changedID) {
  return Read(acl_, "acl_useraudittrail", {dalven::Eq("useridchanged", changedID)});
}

std::vector<M> UsersTest::LogRows(const std::string& action, const std::string& field) {
  return Read(acl_, "acl_log",
              {dalven::Eq("module", "User Management"), dalven::Eq("do", action), dalven::Eq("whatchanged", field)});
}

std::vector<M> UsersTest::ReadAcl(const std::string& table, const M& where) {
  // One equality per entry of where; an empty one reads the whole table.
  dalven::Filters f;
  for (const auto& e : where.Entries()) f.push_back(dalven::Eq(e.key, e.value));
  return Read(acl_, table, f);
}

std::vector<M> UsersTest::ReadApp(const std::string& table) { return Read(app_, table, {}); }

void UsersTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void UsersTest::DropApp(const std::string& table) {
  // There is no Where, so every row of the table is deleted.
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

std::vector<std::string> UsersTest::Texts(const Value& list) {
  std::vector<std::string> out;
  if (!list.IsList()) return out;
  // An element that is not a string appears as its type name in angle brackets, so a comparison
  // fails visibly instead of skipping it. A value that is no list gives an empty result, the same
  // as an empty list.
  for (const auto& v : list.Items()) out.push_back(v.IsString() ? v.Str() : "<" + v.TypeName() + ">");
  return out;
}

}  // namespace duvev_acl_users_test
