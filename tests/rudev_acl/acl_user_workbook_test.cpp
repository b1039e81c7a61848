// rud-ev's user workbooks over HTTP against the embedded store, read back with the project's reader and
// openpyxl (tests/workbook_check) in a time zone west of UTC: the user metrics report, the user list and
// the login activity (its criteria table), the file names, the rights and the failures to write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using workbook_check::SeenSheet;

// Turns a zero-based column and a one-based row into a cell address, so (2, 1) gives "C1". One
// letter is built, which covers columns 0 to 25.
std::string CellName(int col, int row) { return std::string(1, static_cast<char>('A' + col)) + std::to_string(row); }

// Fixture for the three workbook routes. It moves the process to a fixed time zone, grants the
// right the exports need and keeps its own records apart by their id prefix, so that a test can
// store accounts beside the seeded ones and find them again.
class AclUserWorkbooks : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The text is copied into savedZone_ before setenv runs, because the pointer getenv returns
    // may no longer be valid afterwards. hadZone_ keeps an unset TZ apart from one that is set but
    // empty.
    const char* zone = std::getenv("TZ");
    savedZone_ = zone ? zone : "";
    hadZone_ = zone != nullptr;
    // Five hours west of UTC, without daylight time: local 13:02:03 is 18:02:03 UTC.
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    ClearRights();
    // The one right granted here is read, for RB_ADMIN. The refusal test depends on this, as its
    // user "ann" must come out without it.
    AddRights("RB_ADMIN", "RBCONFIGUSER", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
    // The suite uses fixed ids, so records left by a run that broke off before TearDown have to go
    // before the tests insert them again.
    RemoveSuiteRecords();
  }
  void TearDown() override {
    // The clean-up works through the store handle of the base class and therefore comes before the
    // base class's own TearDown.
    RemoveSuiteRecords();
    // An originally unset TZ is unset again instead of being set to an empty text, and tzset then
    // makes the C library take up the restored zone.
    if (hadZone_)
      ::setenv("TZ", savedZone_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    ServerTest::TearDown();
  }
  // The id is taken as a Value, so an id read from a stored row goes back into the filter with its
  // own type.
  static void Remove(const std::string& table, const Value& id) {
    auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    q->Exec(M());
    q->Close();
  }
  // The suite's accounts, sessions and log entries begin with "w-".
  static void RemoveSuiteRecords() {
    // The rows of a table are read once, before its loop starts, so deleting inside the loop does
    // not disturb the iteration. rfind with position 0 can match at the very start alone, which
    // makes it a prefix test.
    for (const char* table : {"acl_users", "acl_sessions", "acl_log"})
      for (const M& r : AclRows(table))
        if (r.GetString("_id").rfind("w-", 0) == 0) Remove(table, r.Get("_id"));
  }
  // Stores an account under the same id in "_id" and "id". The caller's fields are set last, on
  // top of these defaults; a field the caller leaves out, such as a region, is missing from the
  // record, which is a different case from one stored empty.
  static void StoreUser(const std::string& id, const M& fields) {
    M doc{{"_id", id}, {"id", id}, {"password", "stored-hash"}};
    for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_users", doc);
  }
  static Value Texts(const std::vector<std::string>& v) { return Value(List(v.begin(), v.end())); }

  // Posts to the route and reads the answered workbook's one sheet.
  static SeenSheet Export(Browser& b, const std::string& route, const std::string& body = "{}") {
    // The checks here are EXPECTs followed by plain ifs because an ASSERT returns without a value
    // and cannot be used in a function that returns a sheet. On a bad answer or an unreadable
    // workbook the caller gets an empty sheet. "Data" holds a bare file name, which is looked up
    // below DownloadPath.
    Answer a = Post(b, "/rud-ev/acl/" + route, body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return SeenSheet();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    const std::string name = a.json.AsM().GetString("Data");
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + name);
    EXPECT_EQ(sheets.size(), 1u);
    if (sheets.empty()) return SeenSheet();
    EXPECT_EQ(sheets[0].name, "Sheet1");
    return sheets[0];
  }
  // Every cell of the row, from column A to the last stored one.
  static std::vector<std::string> RowCells(const SeenSheet& s, int row) {
    std::vector<std::string> out;
    // Rows count from 1 but rowSizes from 0. A row beyond the sheet's end gives an empty vector,
    // while a stored empty cell gives an empty text; the tests use that difference to tell a short
    // row from one with blank cells.
    const int n = row <= static_cast<int>(s.rowSizes.size()) ? s.rowSizes[row - 1] : 0;
    for (int c = 0; c < n; ++c) out.push_back(s.At(CellName(c, row)));
    return out;
  }
  // The names in the download folder, taken before and after a request to show that nothing was
  // added. A folder that does not exist yet counts as empty, since directory_iterator would throw
  // on it.
  static std::set<std::string> Files() {
    std::set<std::string> out;
    if (!std::filesystem::exists(base_->DownloadPath)) return out;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath)) out.insert(e.path().filename());
    return out;
  }

  // The TZ of the process before SetUp changed it, restored in TearDown; the text has a meaning
  // only when hadZone_ is true.
  std::string savedZone_;
  bool hadZone_ = false;
};

TEST_F(AclUserWorkbooks, TheUserReportShowsTheRecordIdsTheProfileAndTheLatestLoginDay) {
  REQUIRE_OPENPYXL();
  // Three kinds of role lists: w-u1 mixes RB_ and CB_ roles, w-u2 has a retail role in lower case,
  // and w-u3 has no retail role and must be left out even though it has a login on record.
  StoreUser("w-u1", M{{"loginid", "w-login1"}, {"groups", Texts({"RB_A", "CB_X", "RB_AB"})}, {"country", "ID"}});
  StoreUser("w-u2", M{{"loginid", "w-login2"}, {"groups", Texts({"rb_lower"})}});
  StoreUser("w-u3", M{{"loginid", "w-login3"}, {"groups", Texts({"CB_ONLY"})}});
  // The newest of two logins counts; 02:00 UTC is the evening before in the server's zone.
  InsertAcl("acl_log", M{{"_id", "w-l1"}, {"userid", "w-login1"}, {"logintime", Value(Time::Date(2026, 1, 5, 12))}});
  // 02:00 UTC on March 1 less five hours is 21:00 on February 28, so the report has to show
  // 02/28/2026. A day taken in UTC would show 03/01/2026 and fail.
  InsertAcl("acl_log", M{{"_id", "w-l2"}, {"userid", "w-login1"}, {"logintime", Value(Time::Date(2026, 3, 1, 2))}});
  InsertAcl("acl_log", M{{"_id", "w-l3"}, {"userid", "w-login3"}, {"logintime", Value(Time::Date(2026, 3, 1, 2))}});
  Browser admin = Login("ada");
  // The run date is expected in UTC, unlike the login day. It is taken on both sides of the export
  // because midnight may pass during the request; either day is then accepted.
  const std::string dayBefore = appshared::ReportDate(Time::Now().UTC(), "MDY", '/');
  SeenSheet s = Export(admin, "exportxlsusermanagement");
  const std::string dayAfter = appshared::ReportDate(Time::Now().UTC(), "MDY", '/');

  EXPECT_EQ(RowCells(s, 1)[0], "Appilcation : PXQ RB");
  ASSERT_EQ(RowCells(s, 1).size(), 5u);
  EXPECT_TRUE(s.At("C1") == "Run Date : " + dayBefore || s.At("C1") == "Run Date : " + dayAfter) << s.At("C1");
  EXPECT_EQ(s.At("B1"), "");
  EXPECT_EQ(s.At("D1"), "");
  EXPECT_EQ(s.At("E1"), "User : ada");
  // The second row is stored with one empty cell, which is not the same as a row that is missing.
  EXPECT_EQ(RowCells(s, 2), std::vector<std::string>{""});
  EXPECT_EQ(RowCells(s, 3),
            (std::vector<std::string>{"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"}));
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c < static_cast<int>(RowCells(s, r).size()); ++c) {
      const std::string cell = CellName(c, r);
      // Presence is asserted before at() is called, as at() throws on a missing key and the
      // failure would then not name the cell.
      ASSERT_TRUE(s.bold.count(cell) && s.fonts.count(cell)) << cell;
      EXPECT_TRUE(s.bold.at(cell)) << cell;
      EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
      EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
    }
  std::map<std::string, int> rowOf;
  // The user rows start below the three heading rows. They are looked up by login ID in column B
  // because the store holds other accounts too and this test makes no claim about their order.
  for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) rowOf[s.At("B" + std::to_string(r))] = r;
  // Absence is tested with count(), since operator[] would add the key with row 0.
  EXPECT_FALSE(rowOf.count("w-login3")) << "no retail role";
  ASSERT_TRUE(rowOf.count("w-login1") && rowOf.count("w-login2"));
  // The record id fills both UserId and BankId. In the profile "RB_" is cut from RB_A and RB_AB
  // while CB_X stays whole, giving "A,CB_X,AB". The Country cell is expected empty although the
  // account stores "ID".
  EXPECT_EQ(RowCells(s, rowOf["w-login1"]),
            (std::vector<std::string>{"w-u1", "w-login1", "w-u1", "A,CB_X,AB", "", "02/28/2026"}));
  // An account without a login ends after the fifth cell; there is no empty sixth one. Its
  // lower-case role counts as retail, yet its prefix is not cut.
  EXPECT_EQ(RowCells(s, rowOf["w-login2"]), (std::vector<std::string>{"w-u2", "w-login2", "w-u2", "rb_lower", ""}));
  for (int c : {0, 1, 2, 3, 5}) {  // the empty E cell has no style of its own to read
    const std::string cell = CellName(c, rowOf["w-login1"]);
    ASSERT_TRUE(s.bold.count(cell) && s.fonts.count(cell)) << cell;
    EXPECT_FALSE(s.bold.at(cell)) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri");
  }
}

TEST_F(AclUserWorkbooks, TheUserListShowsLoginTypeGeographyFirstGroupAndState) {
  REQUIRE_OPENPYXL();
  // This account has no region at all and a country stored as an empty text; both are expected as
  // GLOBAL. Its first group is a CB_ one, which shows that the Roles column takes the first group
  // as stored, prefix included, and not the first retail one.
  StoreUser("w-u1", M{{"loginid", "w-ldap"}, {"firstname", "Lia"}, {"lastname", "Dap"}, {"logintype", int64_t{1}},
                      {"country", ""}, {"groups", Texts({"CB_X", "RB_A"})}, {"enable", true}});
  // The counterpart for the other values: login type 0 is BASIC, a false "enable" is DISABLED, and
  // the region is stored empty instead of being absent.
  StoreUser("w-u2", M{{"loginid", "w-basic"}, {"firstname", "Bas"}, {"lastname", "Ic"}, {"logintype", int64_t{0}},
                      {"region", ""}, {"country", "ID"}, {"groups", Texts({"RB_A"})}, {"enable", false}});
  StoreUser("w-u3", M{{"loginid", "w-region"}, {"region", "ASIA"}, {"groups", Texts({"RB_B"})}, {"enable", true}});
  Browser admin = Login("ada");
  SeenSheet s = Export(admin, "getdataxls");
  EXPECT_EQ(RowCells(s, 1), (std::vector<std::string>{"Login Type", "Login ID", "First Name", "Last Name", "Region",
                                                      "Country", "Roles", "Status"}));
  std::map<std::string, int> rowOf;
  // This sheet has a single heading row, so the users begin in row 2.
  for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) rowOf[s.At("B" + std::to_string(r))] = r;
  ASSERT_TRUE(rowOf.count("w-ldap") && rowOf.count("w-basic") && rowOf.count("w-region"));
  EXPECT_EQ(RowCells(s, rowOf["w-ldap"]),
            (std::vector<std::string>{"LDAP", "w-ldap", "Lia", "Dap", "GLOBAL", "GLOBAL", "CB_X", "ENABLED"}));
  // A stored empty region stays empty; the rest of the row as stored.
  EXPECT_EQ(RowCells(s, rowOf["w-basic"]).size(), 8u);
  EXPECT_EQ(s.At("A" + std::to_string(rowOf["w-basic"])), "BASIC");
  EXPECT_EQ(s.At("E" + std::to_string(rowOf["w-basic"])), "");
  EXPECT_EQ(s.At("F" + std::to_string(rowOf["w-basic"])), "ID");
  EXPECT_EQ(s.At("G" + std::to_string(rowOf["w-basic"])), "RB_A");
  EXPECT_EQ(s.At("H" + std::to_string(rowOf["w-basic"])), "DISABLED");
  EXPECT_EQ(s.At("E" + std::to_string(rowOf["w-region"])), "ASIA");
  // Unlike the other two workbooks, the user list has no bold cell, its heading row included.
  for (const auto& [cell, bold] : s.bold) EXPECT_FALSE(bold) << cell;
}

TEST_F(AclUserWorkbooks, WithoutRetailUsersOnlyTheHeadingRowsAreWritten) {
  REQUIRE_OPENPYXL();
  // The sign-in comes before the accounts are taken out, because an administrator holding an RB_
  // role leaves the store with them and could no longer sign in.
  Browser admin = Login("ada");
  // The retail accounts leave the store for the exports and come back after them.
  std::vector<M> retail;
  for (const M& r : AclRows("acl_users"))
    for (const Value& g : r.Get("groups").Items())
      if (g.IsString() && (g.Str().rfind("RB_", 0) == 0 || g.Str().rfind("rb_", 0) == 0)) {
        // The whole record is kept so that it can be put back with its own id. Leaving the group
        // loop at the first match keeps an account with two retail roles from being collected, and
        // later inserted, twice.
        retail.push_back(r);
        break;
      }
  for (const M& r : retail) Remove("acl_users", r.Get("_id"));
  // A session is on record during the exports, so an activity sheet without rows comes from the
  // missing retail users and not from an empty session table.
  InsertAcl("acl_sessions", M{{"_id", "w-s"}, {"loginid", "ada"}, {"created", Value(Time::Date(2026, 1, 1))},
                              {"expired", Value(Time::Date(2026, 1, 2))}});
  SeenSheet report = Export(admin, "exportxlsusermanagement");
  SeenSheet list = Export(admin, "getdataxls");
  SeenSheet activity = Export(admin, "downloadallexcel", "{}");
  // The accounts return before the sheets are judged, so the store is complete again whatever the
  // checks below find.
  for (const M& r : retail) InsertAcl("acl_users", r);
  // The report keeps its title row, blank row and column heads; the other two workbooks keep their
  // one row of column heads.
  EXPECT_EQ(report.rowSizes.size(), 3u);
  EXPECT_EQ(list.rowSizes.size(), 1u);
  EXPECT_EQ(activity.rowSizes.size(), 1u);
}

// The login activity: sessions w-s01 ... w-s12 of two retail users and w-s13 of a web-cb user. Session n
// began on March n, 2026, 10:00 UTC and ended two hours later; w-s01 began at 18:02:03 UTC (13:02:03 in
// the server's zone) and ended at 05:30 UTC the next day (00:30), and w-s06 ended at midnight UTC.
class LoginActivityWorkbook : public AclUserWorkbooks {
 protected:
  // The base SetUp comes first, since it clears away older suite records and would otherwise
  // delete the ones stored here.
  void SetUp() override {
    AclUserWorkbooks::SetUp();
    StoreUser("w-one", M{{"loginid", "w-one"}, {"groups", Texts({"RB_A"})}});
    StoreUser("w-two", M{{"loginid", "w-two"}, {"groups", Texts({"CB_X", "RB_AB"})}});
    StoreUser("w-cb", M{{"loginid", "w-cb"}, {"groups", Texts({"CB_X"})}});
    for (int n = 1; n <= 13; ++n) {
      char id[8];
      // Two digits give every name the same length, so that text order equals session order: "s09"
      // sorts before "s10".
      std::snprintf(id, sizeof id, "s%02d", n);
      Time created = Time::Date(2026, 3, n, 10), expired = Time::Date(2026, 3, n, 12);
      if (n == 1) created = Time::Date(2026, 3, 1, 18, 2, 3), expired = Time::Date(2026, 3, 2, 5, 30);
      if (n == 6) expired = Time::Date(2026, 3, 7);
      // One second past midnight, against s06 ending exactly at midnight. The pair marks the upper
      // bound of the FinishDate case: s06 is inside and s07 is outside.
      if (n == 7) expired = Time::Date(2026, 3, 7, 0, 0, 1);
      // Odd sessions belong to w-one with RB_A, even ones to w-two with RB_AB. Session 4, for
      // example, has w-two, ID, ASIA, RB_AB and "a.b". Session 5 has "axb", which a search for
      // "a.b" read as a regular expression would also find.
      InsertAcl("acl_sessions",
                M{{"_id", "w-" + std::string(id)},
                  {"loginid", n == 13 ? "w-cb" : n % 2 ? "w-one" : "w-two"},
                  {"fullname", std::string(id)},
                  {"country", n <= 6 ? "ID" : "MY"},
                  {"region", n == 1 ? "" : "ASIA"},
                  {"group", n % 2 ? "RB_A" : "RB_AB"},
                  {"groupdescription", n == 4 ? "a.b" : n == 5 ? "axb" : "desc"},
                  {"created", Value(created)},
                  {"expired", Value(expired)}});
    }
    // Log entries point to their session through "sessionid". The entry of w-s13 shares its action
    // with w-s03 and its module with w-s02, so the Action and Modules cases also show that a match
    // in the log does not bring in a session of a non-retail user.
    InsertAcl("acl_log", M{{"_id", "w-l1"}, {"do", "Open Page"}, {"module", "Dashboard"}, {"sessionid", "w-s02"}});
    InsertAcl("acl_log", M{{"_id", "w-l2"}, {"do", "Save"}, {"module", "Scorecard"}, {"sessionid", "w-s03"}});
    InsertAcl("acl_log", M{{"_id", "w-l3"}, {"do", "Save"}, {"module", "Dashboard"}, {"sessionid", "w-s13"}});
  }
  // The full names (B) of the exported rows, in order.
  static std::vector<std::string> Names(const SeenSheet& s) {
    std::vector<std::string> out;
    for (int r = 2; r <= static_cast<int>(s.rowSizes.size()); ++r) out.push_back(s.At("B" + std::to_string(r)));
    return out;
  }
  // Both ends are included and the direction follows from their order: Range(12, 10) gives s12,
  // s11, s10, and Range(1, 3) would count upwards.
  static std::vector<std::string> Range(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) {
      char id[8];
      std::snprintf(id, sizeof id, "s%02d", n);
      out.push_back(id);
    }
    return out;
  }
};

TEST_F(LoginActivityWorkbook, TheRowsShowTheSessionsOnTheTwelveHourClockOfTheServersZone) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  // Restricting the export to w-one leaves its odd sessions s11 down to s01, newest first, so s11
  // stands in row 2 and s01 in the last row.
  SeenSheet s = Export(admin, "downloadallexcel", toolkit::Jsonify(Value(M{{"LoginID", Texts({"w-one"})}})));
  EXPECT_EQ(RowCells(s, 1), (std::vector<std::string>{"Login ID", "Full Name", "Region", "Country", "User Role(s)",
                                                      "Last Login", "Expired Date"}));
  for (int c = 0; c < 7; ++c) EXPECT_TRUE(s.bold.at(CellName(c, 1)));
  const int last = static_cast<int>(s.rowSizes.size());
  ASSERT_EQ(s.At("B" + std::to_string(last)), "s01");
  // 18:02:03 UTC is 13:02:03 local and shows as 01:02:03 PM; 05:30 UTC is 00:30 local and shows as
  // 12:30:00 AM. A one-digit day is padded with a blank. The session's empty region shows as
  // GLOBAL, and RB_A as "A".
  EXPECT_EQ(RowCells(s, last), (std::vector<std::string>{"w-one", "s01", "GLOBAL", "ID", "A",
                                                         "Sunday, March  1 2026, 01:02:03 PM",
                                                         "Monday, March  2 2026, 12:30:00 AM"}));
  EXPECT_EQ(s.At("C2"), "ASIA");
  EXPECT_EQ(s.At("F2"), "Wednesday, March 11 2026, 05:00:00 AM");
  for (int c = 0; c < 7; ++c) {
    EXPECT_FALSE(s.bold.at(CellName(c, last)));
    EXPECT_EQ(s.fonts.at(CellName(c, last)).name, "Calibri");
    EXPECT_EQ(s.fonts.at(CellName(c, last)).size, 11);
  }
}

TEST_F(LoginActivityWorkbook, TheCriteriaSelectAndOrderTheSessions) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  // w-cb is asked for on purpose: when s13 stays away, the retail restriction has removed it and
  // not the login filter.
  const Value suite = Texts({"w-one", "w-two", "w-cb"});
  auto entry = [](const char* field, const char* op, const char* value, const char* type = "string") {
    return Value(M{{"Field", field}, {"Operator", op}, {"Value", value}, {"Type", type}});
  };
  // The logic is matched exactly. With country ID (s01 to s06) and group RB_A (the odd ones),
  // "and" leaves s05, s03, s01, while "AND" is taken as or and gives nine sessions.
  auto filter = [](const char* logic, List entries) {
    return Value(M{{"Logic", logic}, {"Filters", Value(std::move(entries))}});
  };
  auto sort = [](List entries) { return Value(std::move(entries)); };
  // "asc" alone sorts upwards. The sort case passes "up" for the full name and expects it
  // downwards.
  auto by = [](const char* field, const char* dir) { return Value(M{{"Field", field}, {"Dir", dir}}); };
  const std::vector<std::string> all = Range(12, 1);
  // Each case is one request body and the full names expected, in order. FinishDate 20260306000000
  // reaches to midnight of March 7, ends included. In the nested case the inner entries, MY and
  // RB_AB, leave s12, s10 and s08, and the outer "contains 1" then drops s08.
  const struct Case {
    const char* name;
    M body;
    std::vector<std::string> want;
  } cases[] = {
      {"no criteria but the users: every retail session, newest first", M{}, all},
      {"StartDate", M{{"StartDate", "20260310000000"}}, Range(12, 10)},
      {"StartDate not 14 digits excludes nothing", M{{"StartDate", "2026031000"}}, all},
      {"FinishDate at midnight admits the sessions ending by the next midnight",
       M{{"FinishDate", "20260306000000"}}, Range(6, 1)},
      {"FinishDate not 14 digits excludes every session", M{{"FinishDate", "2026"}}, {}},
      {"FullName", M{{"FullName", Texts({"s03", "s04"})}}, {"s04", "s03"}},
      {"Country", M{{"Country", Texts({"MY"})}}, Range(12, 7)},
      {"UserRoles", M{{"UserRoles", Texts({"RB_AB"})}}, {"s12", "s10", "s08", "s06", "s04", "s02"}},
      {"Action", M{{"Action", Texts({"Save"})}}, {"s03"}},
      {"Action matching no audit entry", M{{"Action", Texts({"Nothing"})}}, {}},
      {"Modules", M{{"Modules", Texts({"Dashboard"})}}, {"s02"}},
      {"a group under and",
       M{{"Filter", filter("and", List{entry("country", "eq", "ID"), entry("group", "eq", "RB_A")})}},
       {"s05", "s03", "s01"}},
      {"a group under any other logic is or-combined",
       M{{"Filter", filter("AND", List{entry("country", "eq", "ID"), entry("group", "eq", "RB_A")})}},
       {"s11", "s09", "s07", "s06", "s05", "s04", "s03", "s02", "s01"}},
      {"nested entries form the second group",
       M{{"Filter", filter("and", List{Value(M{{"Filters", Value(List{entry("country", "eq", "MY"),
                                                                       entry("group", "eq", "RB_AB")})}}),
                                       entry("fullname", "contains", "1")})}},
       {"s12", "s10"}},
      {"date eq", M{{"Filter", filter("and", List{entry("created", "eq", "20260304100000", "date")})}}, {"s04"}},
      {"date gte", M{{"Filter", filter("and", List{entry("created", "gte", "20260311100000", "date")})}},
       {"s12", "s11"}},
      {"date lte", M{{"Filter", filter("and", List{entry("created", "lte", "20260302100000", "date")})}},
       {"s02", "s01"}},
      {"contains is literal", M{{"Filter", filter("and", List{entry("groupdescription", "contains", "a.b")})}},
       {"s04"}},
      {"contains ignores letter case", M{{"Filter", filter("and", List{entry("fullname", "contains", "S1")})}},
       {"s12", "s11", "s10"}},
      {"an unknown operator gives no condition", M{{"Filter", filter("and", List{entry("country", "neq", "ID")})}},
       all},
      {"Sort asc and any other Dir descending", M{{"Sort", sort(List{by("country", "asc"), by("fullname", "up")})}},
       [] {
         // Country ascending puts ID before MY, and within each country the names run downwards:
         // s06 to s01, then s12 to s07. The lambda is called on the spot to join the two ranges
         // inside the table.
         auto v = Range(6, 1);
         auto w = Range(12, 7);
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }()},
      {"Take 0 exports all", M{{"Take", int64_t{0}}}, all},
      {"Take 3", M{{"Take", int64_t{3}}}, Range(12, 10)},
      {"Skip 10 with Take 10: the second ten", M{{"Skip", int64_t{10}}, {"Take", int64_t{10}}}, {"s02", "s01"}},
      {"a $where field narrows nothing",
       M{{"Filter", filter("and", List{entry("$where", "eq", "x"), entry("password", "contains", "x")})}}, all},
      {"a password or $where sort orders nothing", M{{"Sort", sort(List{by("password", "asc"), by("$where", "asc")})}},
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    M body = c.body;
    // Limits the request to the suite's users, as sessions of other retail users in the store, the
    // administrator's own among them, would otherwise mix into the expected rows.
    if (!body.Has("LoginID")) body.Set("LoginID", suite);
    SeenSheet s = Export(admin, "downloadallexcel", toolkit::Jsonify(Value(body)));
    EXPECT_EQ(Names(s), c.want);
  }
  // LoginID alone, and a body that does not decode: no criteria, so the other retail users' sessions too.
  EXPECT_EQ(Names(Export(admin, "downloadallexcel", toolkit::Jsonify(Value(M{{"LoginID", Texts({"w-two", "w-cb"})}})))),
            (std::vector<std::string>{"s12", "s10", "s08", "s06", "s04", "s02"}));
  std::vector<std::string> ours;
  // With no criteria the sheet also holds sessions of other users. They are filtered out by the
  // shape of the suite's names, and the order of the remaining rows is still checked.
  for (const std::string& n : Names(Export(admin, "downloadallexcel", "{not json")))
    if (n.size() == 3 && n[0] == 's') ours.push_back(n);
  EXPECT_EQ(ours, all);
}

TEST_F(AclUserWorkbooks, TwoRequestsInOneSecondWriteTwoFilesAndAnUnwritableFolderWritesNone) {
  Browser admin = Login("ada");
  for (const char* route : {"exportxlsusermanagement", "getdataxls", "downloadallexcel"}) {
    SCOPED_TRACE(route);
    // The stamp in the file name is in the server's local time. Taking one before and one after
    // both requests brackets it without depending on the clock standing still.
    const std::string stampBefore = appshared::ReportTimeStamp(Time::Now().Local());
    Answer first = Post(admin, std::string("/rud-ev/acl/") + route, "{}");
    Answer second = Post(admin, std::string("/rud-ev/acl/") + route, "{}");
    const std::string stampAfter = appshared::ReportTimeStamp(Time::Now().Local());
    ASSERT_TRUE(first.json.IsMap() && second.json.IsMap()) << first.body;
    const std::string a = first.json.AsM().GetString("Data"), b = second.json.AsM().GetString("Data");
    // Both requests usually fall into the same second, so the names have to differ by more than
    // their time stamp.
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
      struct stat st {};
      EXPECT_EQ(::stat((base_->DownloadPath + "/" + name).c_str(), &st), 0) << name;
      // The mask drops the file type bits. The owner may read and write, the group may read, and
      // others have no access.
      EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
    }
    const std::string title = std::string(route) == "getdataxls"         ? "User Management Users Report "
                              : std::string(route) == "downloadallexcel" ? "User Login Activity "
                                                                         : "User Metrics Report ";
    ASSERT_EQ(a.rfind(title, 0), 0u) << a;
    // The name is the title with its trailing blank, fourteen characters of time stamp, and an
    // ending that is compared for its ".xlsx" alone.
    const std::string stamp = a.substr(title.size(), 14);
    EXPECT_TRUE(stamp >= stampBefore && stamp <= stampAfter) << a;
    EXPECT_EQ(a.substr(a.size() - 5), ".xlsx");
  }

  // A folder below a plain file can be made by nobody.
  const std::string saved = base_->DownloadPath;
  // A plain file in the middle of the path makes creating the folder fail even for root, whereas a
  // folder with its write permission removed would not stop a test run as root.
  const std::string blocker = Folder() + "/w-blocker";
  std::ofstream(blocker) << "x";
  base_->DownloadPath = blocker + "/download";
  for (const char* route : {"exportxlsusermanagement", "getdataxls", "downloadallexcel"}) {
    Answer a = Post(admin, std::string("/rud-ev/acl/") + route, "{}");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    // A failed write has to be answered as an error with a nil "Data", so that the caller gets no
    // name of a file that does not exist.
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // base_ is shared by the tests of the suite, so the path must point to the real folder again for
  // those that follow.
  base_->DownloadPath = saved;
  EXPECT_FALSE(std::filesystem::exists(blocker + "/download"));
  std::filesystem::remove(blocker);
}

TEST_F(AclUserWorkbooks, AUserWithoutTheReadRightOrASessionIsRefusedAndNothingIsWritten) {
  const std::set<std::string> before = Files();
  Browser user = Login("ann");
  // A browser that has not signed in and therefore sends its requests without a session.
  Browser nobody;
  for (const char* route : {"exportxlsusermanagement", "getdataxls", "downloadallexcel"}) {
    SCOPED_TRACE(route);
    Answer refused = Post(user, std::string("/rud-ev/acl/") + route, "{}");
    ASSERT_TRUE(refused.json.IsMap()) << refused.body;
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool());
    EXPECT_EQ(refused.json.AsM().GetString("Message"), "Access denied");
    Answer anonymous = Post(nobody, std::string("/rud-ev/acl/") + route, "{}");
    // The form of the answer to a request without a session is left open here; what counts is that
    // it names no workbook.
    EXPECT_EQ(anonymous.body.find(".xlsx"), std::string::npos) << anonymous.body;
  }
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace rudev_controllers_test
