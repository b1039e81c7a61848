/*
 * Fills the access and application tables with fixed records for the report tests and gives those
 * tests helpers to post a request and read the answer. The records are inserted once per process,
 * before the first suite runs, and are then shared, so tests count on them staying unchanged.
 * Records refer to each other by id: sessions to users, log records to sessions, users to roles
 * and roles to applications. Expected values in the tests come straight from these records, so
 * changing one here changes what the tests must expect. PostReport sends a request, and SeededRows
 * and Column reduce the answer to the seeded part.
 */
#include "reports_fixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "apps/shared/activity_grid.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_access_reports_test {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Each right stores all seven flags at every level. Callers start from this map and switch on the
// ones they need.
M NoFlags() {
  return M{{"create", false}, {"read", false},    {"update", false}, {"delete", false},
           {"owned", false},  {"curtain", false}, {"upload", false}};
}

// Gives no rows both when nothing matches and when the cursor cannot be opened. An empty "where"
// reads the table unfiltered.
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
  // The base setup has to come first, as the inserts below use the connections and the base_
  // object.
  ServerTest::SetUpTestSuite();
  // Reports print local dates and times: the server runs nine hours east of UTC.
  ::setenv("TZ", "<+09>-9", 1);
  ::tzset();
  // gtest calls this function for each suite built on the fixture, but the records have fixed ids
  // and may go in only once. The flag is set before the first insert, so a throw halfway is not
  // followed by a second attempt in the next suite.
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  // Role ids are built as SS_APP_, the application id, an underscore and the role's name. The
  // closing underscore keeps one application's prefix from matching a longer id.
  const std::string a = "SS_APP_" + kAppA + "_", b = "SS_APP_" + kAppB + "_";
  // The user's "_id" is "u-" plus the login, and the sessions below store the same text as
  // "userid", so the two must be built alike.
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
    // Sessions begin at 09:00 on the given January day and expire one hour later. The duration
    // counts nanoseconds, hence 3600 times 1000000000.
    toolkit::Time created = toolkit::Time::Date(2024, 1, day, 9);
    InsertAcl("acl_sessions", M{{"_id", id}, {"userid", "u-" + login}, {"loginid", login}, {"country", country},
                                {"countrycode", country}, {"region", "EU"}, {"group", "G"},
                                {"groupdescription", "Group"}, {"fullname", fullName}, {"firstname", ""},
                                {"lastname", ""}, {"created", Value(created)},
                                {"expired", Value(created.Add(toolkit::Duration{3600LL * 1000000000LL}))}});
  };
  // The days differ so that newest first has a single right answer, and amy's two sessions are
  // kept apart by bob's so that grouping by user would show.
  session("s-amy-1", "t93_amy", "NL", 10, "Amy Old");
  session("s-bob-1", "t93_bob", "NL", 15, "Bob ROSS");
  session("s-amy-2", "t93_amy", "BE", 20, "Amy Old");
  session("s-cat-1", "t93_cat", "NL", 25, "Cat Dune");
  auto log = [](const std::string& id, const std::string& session, const std::string& login, const std::string& do_,
                const std::string& module) {
    InsertAcl("acl_log", M{{"_id", id}, {"userid", login}, {"sessionid", session}, {"do", do_}, {"module", module},
                           {"dateaccess", Value(toolkit::Time::Date(2024, 1, 10, 10))}});
  };
  // l-1 and l-3 repeat the same action in the same session, which lets a test see that the session
  // is listed once.
  log("l-1", "s-amy-1", "t93_amy", "Open", "Reports");
  log("l-2", "s-bob-1", "t93_bob", "Save", "Users");
  log("l-3", "s-amy-1", "t93_amy", "Open", "Reports");

  InsertAcl("acl_groups", M{{"_id", a + "VIEW"}, {"id", a + "VIEW"}, {"title", "Viewer A"},
                            {"applications", Value(List{Value("duv-ev#" + kAppA)})}, {"ispartofadmin", false}});
  InsertAcl("acl_groups", M{{"_id", b + "VIEW"}, {"id", b + "VIEW"}, {"title", "Viewer B"},
                            {"applications", Value(List{Value("duv-ev#" + kAppB)})}, {"ispartofadmin", false}});
  // None of the seeded t93_ users holds this role, so it adds no sessions to A's list. It carries
  // the rights given to carl further down.
  InsertAcl("acl_groups", M{{"_id", a + "READER"}, {"id", a + "READER"}, {"title", "Reader A"},
                            {"applications", Value(List{Value("duv-ev#" + kAppA)})}, {"ispartofadmin", false}});
  InsertAcl("acl_action", M{{"_id", "act-1"}, {"app", "duv-ev#" + kAppA}, {"modules", "Reports"}, {"name", "Open"}});
  InsertAcl("acl_action", M{{"_id", "act-2"}, {"app", "duv-ev#" + kAppA}, {"modules", "Reports"}, {"name", "Print"}});
  // The extra "0" makes this another application whose id begins with A's, to catch matching by
  // prefix.
  InsertAcl("acl_action", M{{"_id", "act-3"}, {"app", "duv-ev#" + kAppA + "0"}, {"modules", "Other"}, {"name", "X"}});
  InsertAcl("acl_action", M{{"_id", "act-4"}, {"app", "duv-ev"}, {"modules", "Home"}, {"name", "Y"}});

  // carl (A's READER and EDITOR) reads the login activity and the usage details of A.
  M read = NoFlags();
  // Only reading at the global level is switched on. The region, country, segment and product
  // levels below keep all their flags off.
  read.Set("read", true);
  for (const char* access : {"APPLICATIONAUDITTRAIL", "APPLICATIONUSAGEDETAIL"})
    InsertAcl("acl_accessibility",
              M{{"_id", std::string("t93-right-") + access}, {"roleid", a + "READER"}, {"accessid", a + access},
                {"title", "Report"}, {"url", ""}, {"parentid", ""}, {"allowstatus", true},
                {"islandingpage", false}, {"global", Value(read)}, {"region", Value(NoFlags())},
                {"country", Value(NoFlags())}, {"segment", Value(NoFlags())}, {"productassignment", Value(NoFlags())}});
  // t94_root administers duv-ev itself, so every hosted application.
  InsertAcl("acl_groups", M{{"_id", "SS_T94ROOT"}, {"id", "SS_T94ROOT"}, {"title", "Root"}, {"ispartofadmin", true},
                            {"applications", Value(List{Value("duv-ev")})}});
  AddAccount("t94_root", {"SS_T94ROOT"});

  // Audit records of the usage details (times in UTC).
  auto usage = [](const std::string& id, const std::string& group, const std::string& do_, M extra) {
    // These are the defaults of a usage record. Entries of "extra" are set after them and win:
    // u94-2 passes "s-bob-1" and so replaces "s-amy-1". The change fields and times have no
    // default, so a record lacks those it does not pass.
    M doc{{"_id", id}, {"userid", "t93_amy"}, {"fullname", "Amy Brook"}, {"country", "NL"}, {"group", group},
          {"groupdescription", "Viewer"}, {"module", "Country"}, {"do", do_}, {"sessionid", "s-amy-1"},
          {"requesturi", "/duv-ev/page/" + id}, {"sources", "web"}};
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_log", doc);
  };
  // Times are given in UTC while the server prints nine hours later: 5 March 14:03:09 is shown as
  // 23:03:09, and 5 March 15:00 is already midnight of 6 March.
  auto at = [](int month, int day, int hour, int minute = 0, int second = 0) {
    return Value(toolkit::Time::Date(2024, month, day, hour, minute, second));
  };
  usage("u94-1", a + "VIEW", "Open Country Analysis Page",
        M{{"oldvalue", "-"}, {"newvalue", "-"}, {"whatchanged", "-"}, {"dateaccess", at(3, 5, 14, 3, 9)},
          {"expiredtime", at(3, 5, 15)}});
  // The group and the action are in lower case here, unlike in the other records.
  usage("u94-2", "ss_other", "save",
        M{{"oldvalue", "a"}, {"newvalue", "b"}, {"whatchanged", "Name"}, {"dateaccess", at(3, 6, 0, 30)},
          {"expiredtime", at(3, 7, 0)}, {"sessionid", "s-bob-1"}, {"userid", "t93_bob"}});
  // Old and new value are equal, and the expiry, one second after midnight, lies before the access
  // at noon of the same day.
  usage("u94-3", "SS_ADMIN", "Edit",
        M{{"oldvalue", "x"}, {"newvalue", "x"}, {"whatchanged", "Name"}, {"dateaccess", at(3, 7, 12)},
          {"expiredtime", at(3, 7, 0, 0, 1)}});
  // This record has no change fields at all, while u94-5 has them with "-" as both values.
  usage("u94-4", a + "VIEW", "Edit", M{{"dateaccess", at(3, 8, 10)}, {"expiredtime", at(3, 8, 11)}});
  usage("u94-5", a + "VIEW", "Edit",
        M{{"oldvalue", "-"}, {"newvalue", "-"}, {"whatchanged", "Page"}, {"dateaccess", at(3, 9, 10)},
          {"expiredtime", at(3, 9, 11)}});
  usage("u94-6", b + "VIEW", "Edit",
        M{{"oldvalue", "1"}, {"newvalue", "2"}, {"whatchanged", "Field"}, {"dateaccess", at(3, 12, 12)},
          {"expiredtime", at(3, 12, 13)}, {"sessionid", "s-cat-1"}, {"userid", "t93_cat"}});
  // No access or expiry time is stored, so a date range has nothing to compare. The next record's
  // group holds "SS_" in the middle but does not begin with it.
  usage("u94-7", a + "VIEW", "Edit", M{{"oldvalue", "p"}, {"newvalue", "q"}, {"whatchanged", "Field"}});
  usage("u94-8", "XX_SS_OTHER", "Edit", M{{"oldvalue", "1"}, {"newvalue", "2"}, {"dateaccess", at(3, 13, 1)}});

  // The user metrics: application A's record with its three switches on, its segments and products,
  // and two users of A with their audit records (the one stored last holds the earlier login time).
  toolkit::ObjectId appA;
  // The application's "_id" is stored as an object id and not as text, so the hex string has to be
  // converted first.
  toolkit::ObjectId::FromHex(kAppA, &appA);
  InsertApp("ss_application",
            M{{"_id", Value(appA)}, {"name", "Alpha"},
              {"usermetric", Value(M{{"users", Value(M{{"region", true}, {"segment", true}, {"productassignment", true}})}})}});
  auto oid = [](const char* hex) {
    toolkit::ObjectId id;
    toolkit::ObjectId::FromHex(hex, &id);
    return Value(id);
  };
  // Segments and products live in tables of their own for each application, so the table name is
  // built from A's id.
  InsertApp(base_->AppTableNameNoKey(kAppA, "ss_segment"), M{{"_id", oid("65f000000000000000000001")}, {"name", "Retail"}});
  InsertApp(base_->AppTableNameNoKey(kAppA, "ss_product_assignment"),
            M{{"_id", oid("65f000000000000000000011")}, {"name", "Cards"}});
  InsertApp(base_->AppTableNameNoKey(kAppA, "ss_product_assignment"),
            M{{"_id", oid("65f000000000000000000012")}, {"name", "Loans"}});
  // gus has two roles and no region, country, segment or products, so reports meet a user with
  // those fields absent.
  InsertAcl("acl_users", M{{"_id", "u-t94_gus"}, {"loginid", "t94_gus"}, {"firstname", "Gus"}, {"lastname", "Fry"},
                           {"enable", true}, {"groups", Value(List{Value(a + "VIEW"), Value(a + "READER")})}});
  // hal is disabled. His segment is the "Retail" record, and his first product id, ending in "ff",
  // has no record behind it, while the second is "Cards".
  InsertAcl("acl_users", M{{"_id", "u-t94_hal"}, {"loginid", "t94_hal"}, {"firstname", "Hal"}, {"lastname", "Ito"},
                           {"enable", false}, {"region", "EU"}, {"country", "NL"}, {"segment", "65f000000000000000000001"},
                           {"productassignment", Value(List{Value("65f0000000000000000000ff"), Value("65f000000000000000000011")})},
                           {"groups", Value(List{Value(a + "VIEW")})}});
  // The role and audit-trail reports: roles of a third application C and changes of March to June.
  const std::string c = "SS_APP_" + kAppC + "_";
  // Every role made here is tied to application C through "applications", even "ss_t95_lower",
  // whose id does not carry C's prefix.
  auto role = [](const std::string& id, const std::string& title, bool admin, bool owner, bool enable) {
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"ispartofadmin", admin},
                              {"ispartofinitiativeowner", owner}, {"enable", enable},
                              {"applications", Value(List{Value("duv-ev#" + kAppC)})}});
  };
  // Stored with "enable" false on purpose: CompleteRoles keeps a flag that is already there, so
  // this role stays disabled.
  role(c + "ADMIN", "Administrators", true, false, false);
  role(c + "EMPTY", "Empty", false, false, true);
  role(c + "NOTHING", "Nothing", false, true, true);
  role(c + "REPORTS", "Reporters", false, false, true);
  role("ss_t95_lower", "Lower", false, false, true);
  // Turns a list of names into a full set of flags, so flags({"read"}) has "read" true and the
  // other six false.
  auto flags = [](std::initializer_list<const char*> on) {
    M m = NoFlags();
    for (const char* f : on) m.Set(f, true);
    return Value(m);
  };
  // "accessid" joins the role id and the right's own id, which keeps it different for each right.
  auto rights = [&](const std::string& id, const std::string& roleID, const std::string& title, bool landing,
                    Value global, Value region, Value country, Value segment, Value product) {
    InsertAcl("acl_accessibility", M{{"_id", id}, {"roleid", roleID}, {"accessid", roleID + "_" + id}, {"title", title},
                                     {"islandingpage", landing}, {"allowstatus", true}, {"global", global},
                                     {"region", region}, {"country", country}, {"segment", segment},
                                     {"productassignment", product}});
  };
  // A landing page with no flag on at any level, and a title that begins with "-- -- ". The role
  // has no other right.
  rights("t95-r1", c + "NOTHING", "-- -- Home", true, flags({}), flags({}), flags({}), flags({}), flags({}));
  rights("t95-r2", c + "REPORTS", "Reports", false, flags({"create", "read"}), flags({}), flags({"read"}), flags({}),
         flags({}));
  // "delete" is on at all five levels here, while the next right has "update" for region and
  // country only.
  rights("t95-r3", c + "REPORTS", "-- -- Reports", true, flags({"delete"}), flags({"delete"}), flags({"delete"}),
         flags({"delete"}), flags({"delete"}));
  rights("t95-r4", c + "REPORTS", "Region view", false, flags({}), flags({"update"}), flags({"update"}), flags({}),
         flags({}));
  auto change = [](const std::string& id, const std::string& group, Value at, const std::string& oldValue,
                   const std::string& newValue) {
    InsertAcl("acl_useraudittrail", M{{"_id", id}, {"userid", "t95_x"}, {"group", group}, {"sessionid", "s"},
                                      {"actiontime", at}, {"typeofchange", "Update"}, {"useridchanged", "u-" + id},
                                      {"fieldchanged", "Name"}, {"oldvalue", oldValue}, {"newvalue", newValue}});
  };
  auto june = [](int day, int hour, int minute = 0, int second = 0) {
    return Value(toolkit::Time::Date(2024, 6, day, hour, minute, second));
  };
  // a2 to a5 sit around the edges of 10 June in UTC: 23:30 that day, midnight ending it, one
  // second past that midnight, and one second before the day begins.
  change("a1", c + "ADMIN", june(10, 8), "a", "b");
  change("a2", c + "ADMIN", june(10, 23, 30), "", "n");
  change("a3", c + "ADMIN", june(11, 0), "1", "2");
  change("a4", c + "ADMIN", june(11, 0, 0, 1), "1", "2");
  change("a5", c + "ADMIN", june(9, 23, 59, 59), "1", "2");
  // a6 has the same old and new value and a7 has both empty, so neither records a real change. a2,
  // with only the old value empty, does.
  change("a6", c + "ADMIN", june(10, 12), "same", "same");
  change("a7", c + "ADMIN", june(10, 13), "", "");
  change("a8", b + "VIEW", june(10, 9), "p", "q");
  change("a9", "ss_lower", june(10, 10), "l", "m");
  // The group begins with C's id but goes on with "EXTRA_X" where C's own roles have an
  // underscore, so a prefix without the underscore would take it in.
  change("a10", "SS_APP_" + kAppC + "EXTRA_X", june(10, 11), "1", "2");

  // 20:00 UTC on 10 May is 05:00 on 11 May in the server's zone, so the printed day differs from
  // the stored one.
  InsertAcl("acl_log", M{{"_id", "m94-1"}, {"userid", "t94_gus"}, {"logintime", at(5, 10, 20)}});
  InsertAcl("acl_log", M{{"_id", "m94-2"}, {"userid", "t94_gus"}, {"logintime", at(5, 1, 20)}});
  // Has to follow the inserts into acl_groups, since it only completes roles that are already
  // stored. A's and B's roles went in without all three flags.
  CompleteRoles();

  InsertApp("ss_geography", M{{"_id", "g-1"}, {"country", "Netherlands"}, {"country_abbreviation", "NL"},
                              {"region", "West"}, {"region_abbreviation", "W"}, {"region_cluster", "Europe"},
                              {"enable", true}});
  // "enable" false is what the country reference reports as deleted. A's Region table below stores
  // "isdeleted" directly.
  InsertApp("ss_geography", M{{"_id", "g-2"}, {"country", "Belgium"}, {"country_abbreviation", "BE"},
                              {"region", "West"}, {"region_abbreviation", "W"}, {"region_cluster", "Europe"},
                              {"enable", false}});
  InsertApp(base_->AppTableNameNoKey(kAppA, "Region"),
            M{{"_id", "r-1"}, {"Major_Region", "Asia"}, {"Region", "East"}, {"Country", "Japan"},
              {"CountryCode", "JP"}, {"isdeleted", false}});
}

void ReportsTest::CompleteRoles() {
  // Stored roles carry their three flags; the base fixture's roles are given them here.
  for (const auto& g : ReadRows(acl_, "acl_groups", {})) {
    // The whole document is copied and saved back, so the role's other fields are kept when a flag
    // is added.
    M doc = g;
    bool changed = false;
    for (const char* flag : {"ispartofadmin", "ispartofinitiativeowner", "enable"}) {
      if (doc.Get(flag).Kind() == toolkit::Kind::Bool) continue;
      // A missing flag, or one that is not a bool, becomes true for "enable" and false for the
      // other two. A's VIEW role, stored with just "ispartofadmin", thus gets
      // "ispartofinitiativeowner" false and "enable" true.
      doc.Set(flag, std::string(flag) == "enable");
      changed = true;
    }
    if (!changed) continue;
    auto q = acl_->NewQuery()->From("acl_groups")->Save();
    auto err = q->Exec(M{{"data", Value(doc)}});
    // The query is closed before the error is looked at, so that it is also closed when the throw
    // follows.
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }
}

// Throws when the insert fails, so a broken seed stops the setup at once and does not show up
// later as a puzzling test failure.
void ReportsTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Has the server's own code build a link for the application and cuts the key out of it.
// Everything after "key=" is taken, so the key must be the link's last parameter.
std::string ReportsTest::KeyOf(const std::string& app) {
  std::string link = base_->EncodeURL(app, "/acl/default");
  return link.substr(link.find("key=") + 4);
}

// The key goes into the query string, and an empty one leaves the parameter out, which asks for
// duv-ev as a whole. The caller's body is copied and not changed.
Answer ReportsTest::PostReport(Browser& b, const std::string& route, const M& body, const std::string& key) {
  // A grid answers pages: a body without its own "Take" asks for the largest page, so that the suites
  // see every record they select.
  M sent;
  bool hasTake = false;
  for (const auto& e : body.Entries()) {
    sent.Set(e.key, e.value);
    hasTake = hasTake || e.key == "Take";
  }
  // The test is for the presence of "Take", not its value, so a caller's 0 is sent as it is.
  if (!hasTake) sent.Set("Take", Value(appshared::reports::kMaxGridTake));
  return Post(b, "/duv-ev/acl/" + route + (key.empty() ? "" : "?key=" + key), sent.ToBytes("json"));
}

// Keeps the rows whose login begins with "t93_", in the order of the answer, so tests can compare
// exact lists whatever other accounts have sessions. rfind with position 0 looks at the start of
// the text only.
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

void ReportsTest::ClearDownloads() {
  // The folder is created first because directory_iterator throws when it does not exist.
  std::filesystem::create_directories(base_->DownloadPath);
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) std::filesystem::remove_all(e.path());
}

// Names beginning with a dot are left out. The folder must exist, which ClearDownloads sees to.
size_t ReportsTest::FilesInDownload() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
    if (e.path().filename().string().front() != '.') ++n;  // the owner records are no reports
  return n;
}

// "Data" holds the file's name relative to the download folder. The path is returned even if a
// check fails, so the caller still has to cope with a missing file.
std::string ReportsTest::FileOf(const Answer& a) {
  M env = a.json.AsM();
  EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
  std::string path = base_->DownloadPath + "/" + env.GetString("Data");
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << a.body;
  return path;
}

// Rows count from 1 as in cell names, so column "B" and row 3 are looked up as "B3". Gives the
// first row whose whole text is equal, or 0, which is no valid row, when there is none.
int ReportsTest::RowOf(const workbook_check::SeenSheet& s, const std::string& col, const std::string& text) {
  for (int r = 1; r <= static_cast<int>(s.rowSizes.size()); ++r)
    if (s.At(col + std::to_string(r)) == text) return r;
  return 0;
}

// Counts the sessions that a list's total holds beyond the seeded ones. Users are chosen by a
// group beginning with the prefix: "SS" for duv-ev as a whole, "SS_APP_" and the id for one
// application.
int64_t ReportsTest::OtherSessions(const std::string& prefix) {
  std::set<std::string> logins;
  for (const auto& u : ReadRows(acl_, "acl_users", {dalven::Startwith("groups", prefix)})) {
    std::string login = u.GetString("loginid");
    // Seeded logins are skipped because the tests add their known number themselves, as in 4 +
    // OtherSessions("SS"). The set keeps a login once even if several user records share it.
    if (login.rfind("t93_", 0) != 0) logins.insert(login);
  }
  int64_t n = 0;
  for (const auto& s : ReadRows(acl_, "acl_sessions", {}))
    if (logins.count(s.GetString("loginid"))) ++n;
  return n;
}

}  // namespace duvev_access_reports_test
