#include "reports_fixture.h"

#include <set>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/time.h"

namespace duvev_access_reports_test {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

M NoFlags() {
  return M{{"create", false}, {"read", false},    {"update", false}, {"delete", false},
           {"owned", false},  {"curtain", false}, {"upload", false}};
}

std::vector<M> ReadRows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q->Where(where);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

}  // namespace

void ReportsTest::SetUpTestSuite() {
  ServerTest::SetUpTestSuite();
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  const std::string a = "SS_APP_" + kAppA + "_", b = "SS_APP_" + kAppB + "_";
  auto user = [](const std::string& login, const std::string& group, const std::string& first, const std::string& last) {
    InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login}, {"password", "x"},
                             {"enable", true}, {"firstname", first}, {"lastname", last},
                             {"fullname", first + " " + last}, {"groups", Value(List{Value(group)})}});
  };
  user("t93_amy", a + "VIEW", "Amy", "Brook");
  user("t93_bob", a + "VIEW", "Bob", "ROSS");
  user("t93_cat", b + "VIEW", "Cat", "Dune");
  auto session = [](const std::string& id, const std::string& login, const std::string& country, int day,
                    const std::string& fullName) {
    toolkit::Time created = toolkit::Time::Date(2024, 1, day, 9);
    InsertAcl("acl_sessions", M{{"_id", id}, {"userid", "u-" + login}, {"loginid", login}, {"country", country},
                                {"countrycode", country}, {"region", "EU"}, {"group", "G"},
                                {"groupdescription", "Group"}, {"fullname", fullName}, {"firstname", ""},
                                {"lastname", ""}, {"created", Value(created)},
                                {"expired", Value(created.Add(toolkit::Duration{3600LL * 1000000000LL}))}});
  };
  session("s-amy-1", "t93_amy", "NL", 10, "Amy Old");
  session("s-bob-1", "t93_bob", "NL", 15, "Bob ROSS");
  session("s-amy-2", "t93_amy", "BE", 20, "Amy Old");
  session("s-cat-1", "t93_cat", "NL", 25, "Cat Dune");
  auto log = [](const std::string& id, const std::string& session, const std::string& login, const std::string& do_,
                const std::string& module) {
    InsertAcl("acl_log", M{{"_id", id}, {"userid", login}, {"sessionid", session}, {"do", do_}, {"module", module},
                           {"dateaccess", Value(toolkit::Time::Date(2024, 1, 10, 10))}});
  };
  log("l-1", "s-amy-1", "t93_amy", "Open", "Reports");
  log("l-2", "s-bob-1", "t93_bob", "Save", "Users");
  log("l-3", "s-amy-1", "t93_amy", "Open", "Reports");

  InsertAcl("acl_groups", M{{"_id", a + "VIEW"}, {"id", a + "VIEW"}, {"title", "Viewer A"},
                            {"applications", Value(List{Value("duv-ev#" + kAppA)})}, {"ispartofadmin", false}});
  InsertAcl("acl_groups", M{{"_id", b + "VIEW"}, {"id", b + "VIEW"}, {"title", "Viewer B"},
                            {"applications", Value(List{Value("duv-ev#" + kAppB)})}, {"ispartofadmin", false}});
  InsertAcl("acl_groups", M{{"_id", a + "READER"}, {"id", a + "READER"}, {"title", "Reader A"},
                            {"applications", Value(List{Value("duv-ev#" + kAppA)})}, {"ispartofadmin", false}});
  InsertAcl("acl_action", M{{"_id", "act-1"}, {"app", "duv-ev#" + kAppA}, {"modules", "Reports"}, {"name", "Open"}});
  InsertAcl("acl_action", M{{"_id", "act-2"}, {"app", "duv-ev#" + kAppA}, {"modules", "Reports"}, {"name", "Print"}});
  InsertAcl("acl_action", M{{"_id", "act-3"}, {"app", "duv-ev#" + kAppA + "0"}, {"modules", "Other"}, {"name", "X"}});
  InsertAcl("acl_action", M{{"_id", "act-4"}, {"app", "duv-ev"}, {"modules", "Home"}, {"name", "Y"}});

  // carl (A's READER and EDITOR) reads the login activity of A.
  M read = NoFlags();
  read.Set("read", true);
  InsertAcl("acl_accessibility",
            M{{"_id", "t93-right"}, {"roleid", a + "READER"}, {"accessid", a + "APPLICATIONAUDITTRAIL"},
              {"title", "Login activity"}, {"url", ""}, {"parentid", ""}, {"allowstatus", true},
              {"islandingpage", false}, {"global", Value(read)}, {"region", Value(NoFlags())},
              {"country", Value(NoFlags())}, {"segment", Value(NoFlags())}, {"productassignment", Value(NoFlags())}});

  InsertApp("ss_geography", M{{"_id", "g-1"}, {"country", "Netherlands"}, {"country_abbreviation", "NL"},
                              {"region", "West"}, {"region_abbreviation", "W"}, {"region_cluster", "Europe"},
                              {"enable", true}});
  InsertApp("ss_geography", M{{"_id", "g-2"}, {"country", "Belgium"}, {"country_abbreviation", "BE"},
                              {"region", "West"}, {"region_abbreviation", "W"}, {"region_cluster", "Europe"},
                              {"enable", false}});
  InsertApp(base_->AppTableNameNoKey(kAppA, "Region"),
            M{{"_id", "r-1"}, {"Major_Region", "Asia"}, {"Region", "East"}, {"Country", "Japan"},
              {"CountryCode", "JP"}, {"isdeleted", false}});
}

void ReportsTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

std::string ReportsTest::KeyOf(const std::string& app) {
  std::string link = base_->EncodeURL(app, "/acl/default");
  return link.substr(link.find("key=") + 4);
}

Answer ReportsTest::PostReport(Browser& b, const std::string& route, const M& body, const std::string& key) {
  return Post(b, "/duv-ev/acl/" + route + (key.empty() ? "" : "?key=" + key), body.ToBytes("json"));
}

std::vector<M> ReportsTest::SeededRows(const M& page) {
  std::vector<M> out;
  for (const auto& v : page.Get("Data").Items()) {
    M r = v.AsM();
    if (r.GetString("loginid").rfind("t93_", 0) == 0) out.push_back(r);
  }
  return out;
}

std::vector<std::string> ReportsTest::Column(const std::vector<M>& rows, const std::string& key) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.GetString(key));
  return out;
}

int64_t ReportsTest::OtherSessions(const std::string& prefix) {
  std::set<std::string> logins;
  for (const auto& u : ReadRows(acl_, "acl_users", {dalven::Startwith("groups", prefix)})) {
    std::string login = u.GetString("loginid");
    if (login.rfind("t93_", 0) != 0) logins.insert(login);
  }
  int64_t n = 0;
  for (const auto& s : ReadRows(acl_, "acl_sessions", {}))
    if (logins.count(s.GetString("loginid"))) ++n;
  return n;
}

}  // namespace duvev_access_reports_test
