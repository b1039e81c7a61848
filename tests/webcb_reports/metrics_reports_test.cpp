// The user metrics, role metrics and audit-trail workbooks over HTTP, read back by the project's reader
// and openpyxl: the accounts and roles in scope, role titles, last log-ins, permission texts, the day
// range of the audit trail in the server's zone, styles, file names, refusals and failed reads.
//
// These suites run the server eight hours east of UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "reports_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace webcb_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenSheet;

// The fields are taken as UTC whatever TZ says, so On(2019, 3, 7, 20) is 04:00 on 8 March in the
// zone these tests set. Expected cells must be worked out from that shift.
toolkit::Time On(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return toolkit::Time::Date(year, month, day, hour, minute, second);
}

// POSIX counts offsets west of Greenwich, so "-8" means eight hours ahead of UTC, and a name
// holding a sign or digits needs the angle brackets. The zone has no summer time, which keeps
// expected cells the same all year. tzset makes the C library take up the new value; the setting
// holds for the whole process and is not put back.
void EightHoursEast() {
  ::setenv("TZ", "<+08>-8", 1);
  ::tzset();
}

// The seeded rows are shared by the tests of this suite, so a test that removes some must put them
// back. User and role rows are looked up by their first cell, not by position, because the tables
// can hold other rows as well; the audit trail is compared as a whole list.
class MetricsReports : public ReportsTest {
 protected:
  // The base class prepares the store first, since the inserts below need it. The zone is set
  // ahead of the early return, so a repeated set-up in the same process still gets it, while the
  // rows with their fixed "_id" values are inserted once.
  static void SetUpTestSuite() {
    ReportsTest::SetUpTestSuite();
    EightHoursEast();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // Six rows, two roles by three access ids, each with its own key such as
    // "t16-CB_ADMIN-CONFIGUSER".
    for (const char* role : {"CB_ADMIN", "CB_RPT_READER"})
      for (const char* id : {"CONFIGUSER", "CONFIGROLE", "USERAUDITTRAIL"})
        InsertAcl("acl_accessibility", M{{"_id", std::string("t16-") + role + "-" + id}, {"roleid", role},
                                         {"accessid", id}, {"allowstatus", true}, {"global", M{{"read", true}}}});

    // "enable" is taken as a Value rather than a bool so that it goes into the row just as the
    // caller gives it; the account helper below uses this to store a text.
    auto group = [](const std::string& id, const std::string& title, Value enable) {
      InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"enable", enable}});
    };
    // The four groups differ in what the reports must tell apart: a plain "CB_" role, one with
    // another prefix, a disabled one in lower case, and one whose rights grant nothing.
    group("CB_T16A", "T16 Analysts", Value(true));
    group("SS_T16B", "T16 Other application", Value(true));
    group("cb_t16low", "T16 Lower case", Value(false));
    group("CB_T16EMPTY", "T16 No rights", Value(true));

    // The scopes become top-level keys beside "roleid". "allowstatus" is true on each of these
    // rows, so what a role is shown to have depends on the flags inside "global", "region" and
    // "country" alone.
    auto rights = [](const std::string& id, const std::string& role, const std::string& title, M scopes) {
      M row{{"_id", id}, {"roleid", role}, {"title", title}, {"accessid", id}, {"allowstatus", true}};
      for (const auto& e : scopes.Entries()) row.Set(e.key, e.value);
      InsertAcl("acl_accessibility", row);
    };
    rights("t16-r1", "CB_T16A", "Scorecard",
           M{{"global", M{{"read", true}}}, {"region", M{{"update", true}, {"upload", true}}},
             {"country", M{{"read", true}, {"upload", true}}}});
    // A second granting row for the same role, so the permission cell has to join two titles.
    rights("t16-r2", "CB_T16A", "Reports", M{{"region", M{{"create", true}}}});
    // The flag is there but false, so the title "Nothing granted" must not turn up in the role's
    // cell.
    rights("t16-r3", "CB_T16A", "Nothing granted", M{{"global", M{{"read", false}}}});
    // The text "yes" is not the boolean true and grants nothing. The role itself must still be
    // listed, with an empty permission cell.
    rights("t16-r4", "CB_T16EMPTY", "Nothing either", M{{"country", M{{"delete", "yes"}}}});

    // "_id" and "id" carry a "u-" that "loginid" lacks, so a report showing the wrong key would
    // fail. The order of the groups matters, because the last one found gives the title in the
    // user report.
    auto account = [](const std::string& login, const List& groups, Value enable, const std::string& country) {
      InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login}, {"password", "x"},
                               {"enable", enable}, {"country", country}, {"groups", Value(groups)}});
    };
    // The "CB_" group brings the account into scope, and the "SS_" group after it supplies the
    // title shown.
    account("t16_first", {Value("CB_T16A"), Value("SS_T16B")}, Value(true), "NL");
    account("t16_lower", {Value("cb_t16low")}, Value(false), "BE");
    // "CB_T16GONE" has no row in acl_groups. It comes last on purpose: looking it up must not wipe
    // out the title already found for "CB_T16A".
    account("t16_missing", {Value("CB_T16A"), Value("CB_T16GONE")}, Value(true), "DE");
    account("t16_odd", {Value("CB_T16A")}, Value("yes"), "FR");
    account("t16_zero", {Value("CB_T16A")}, Value(true), "");
    // With no "CB_" group this account must stay out of the user report, although its group exists
    // and is enabled.
    account("t16_other", {Value("SS_T16B")}, Value(true), "NL");

    // "userid" holds the login name, not the "u-" key of the account.
    auto login = [](const std::string& id, const std::string& user, toolkit::Time loginTime, toolkit::Time access) {
      InsertAcl("acl_log", M{{"_id", id}, {"userid", user}, {"logintime", Value(loginTime)}, {"dateaccess", Value(access)}});
    };
    // The latest log-in is 7 March 20:00 UTC (8 March in the server's zone); a later action of an
    // earlier log-in does not count.
    login("t16-l1", "t16_first", On(2019, 3, 5, 10), On(2019, 3, 9, 10));
    // Inserted between the other two, so neither the first nor the last row gives the right
    // answer. A report showing 03/09 would have used "dateaccess", 03/07 would have missed the
    // zone, and 03/06 would have taken the last row.
    login("t16-l2", "t16_first", On(2019, 3, 7, 20), On(2019, 3, 7, 21));
    login("t16-l3", "t16_first", On(2019, 3, 6, 10), On(2019, 3, 6, 11));
    // A log-in row with an unset time is a different case from having no row: the first gives a
    // sixth cell, the second leaves it out.
    login("t16-l4", "t16_zero", toolkit::Time(), On(2019, 3, 6, 11));

    // The id also names the changed account, so "a1" appears as "t16_a1" in the report and tells
    // which rows were selected.
    auto change = [](const std::string& id, Value at, const std::string& kind, const std::string& field) {
      M row{{"_id", id}, {"actiontime", at}, {"userid", "t16_admin"}, {"useridchanged", "t16_" + id},
            {"typeofchange", kind}};
      // With an empty field name the three keys are left out of the row altogether rather than
      // stored as empty texts, and the report must cope with their absence.
      if (!field.empty()) {
        row.Set("fieldchanged", field);
        row.Set("oldvalue", "old " + id);
        row.Set("newvalue", "new " + id);
      }
      InsertAcl("acl_useraudittrail", row);
    };
    // The five times sit around the edges of 10 June UTC: one second before it, its first instant,
    // late in the day, the midnight that ends it, and one second after that. Moving one of them
    // changes the lists the audit trail test expects.
    change("a0", Value(On(2020, 6, 9, 23, 59, 59)), "Update User", "Country");
    change("a1", Value(On(2020, 6, 10)), "Add User", "Login ID");
    change("a2", Value(On(2020, 6, 10, 23, 30)), "Update User", "Country");
    change("a3", Value(On(2020, 6, 11)), "Delete User", "");
    change("a4", Value(On(2020, 6, 11, 0, 0, 1)), "Update User", "Role");
  }
  // Several tests check that no report exists after a request, so files left by an earlier test
  // must go first.
  void SetUp() override {
    ReportsTest::SetUp();
    ClearReports();
  }

  // Opens the file named in the answer's "Data" and hands back its single sheet. Since it returns
  // a value it can use EXPECT but not ASSERT, hence the early return of an empty sheet. For "Role
  // Metrics Report", 19 characters, a plain name has 19 + 1 + 14 + 5 = 39 characters, and a
  // numbered one has " (" at position 34.
  static SeenSheet Book(const Answer& a, const std::string& title) {
    const std::string name = a.json.AsM().GetString("Data");
    EXPECT_EQ(name.rfind(title + " ", 0), 0u) << a.body;
    // "<title> <stamp>.xlsx", or " (2)" and on before ".xlsx" when two are made in one second.
    EXPECT_TRUE(name.size() == title.size() + 1 + 14 + 5 || name.find(" (", title.size() + 15) == title.size() + 15) << name;
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    if (sheets.empty()) return SeenSheet();
    EXPECT_EQ(sheets[0].name, "Sheet1");
    return sheets[0];
  }
  // Gives just the cells the row really has, so a comparison also checks the row's length: five
  // expected texts do not match a row of six. A row past the end gives an empty list. Columns are
  // built from one letter, which limits this to A to Z.
  static Strings Row(const SeenSheet& s, int row) {
    Strings out;
    // Sheet rows count from 1, rowSizes from 0.
    const int columns = row - 1 < static_cast<int>(s.rowSizes.size()) ? s.rowSizes[row - 1] : 0;
    for (int c = 0; c < columns; ++c) out.push_back(s.At(std::string(1, static_cast<char>('A' + c)) + std::to_string(row)));
    return out;
  }
  // The first data row (from row 4 on) whose first cell is the text; empty when none.
  static Strings RowOf(const SeenSheet& s, const std::string& first) {
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (s.At("A" + std::to_string(r)) == first) return Row(s, r);
    return {};
  }
  // Reads the clock at each call. Tests take the value before the request and again when
  // comparing, and accept either, so a run across midnight does not fail.
  static std::string Today(bool local) {
    const toolkit::Time now = toolkit::Time::Now();
    return appshared::ReportDate(local ? now.Local() : now.UTC(), "MDY", '/');
  }
};

TEST_F(MetricsReports, UserMetricsListsTheApplicationsAccounts) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // In UTC, unlike the role report, whose run date is the server's local day.
  const std::string before = Today(false);
  SeenSheet s = Book(PostReport(b, "getusermetricsreport", M()), "User Metrics Report");
  EXPECT_EQ(Row(s, 1)[0], "Appilcation : PXQ CB");
  EXPECT_EQ(s.At("B1"), "");
  EXPECT_TRUE(s.At("C1") == "Run Date : " + before || s.At("C1") == "Run Date : " + Today(false)) << s.At("C1");
  EXPECT_EQ(s.At("E1"), "User : t15_admin");
  // Index 1 is sheet row 2, the blank row between the heading and the column titles.
  EXPECT_EQ(s.rowSizes.at(1), 0);
  EXPECT_EQ(Row(s, 3), (Strings{"Login ID", "BankId", "Roles", "Country", "Status", "Last Login"}));
  for (const char* cell : {"A1", "C1", "E1", "A3", "F3"}) {
    EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
  }
  // The last listed group names the title, whatever its application; the latest log-in gives the day in
  // the server's zone.
  EXPECT_EQ(RowOf(s, "t16_first"), (Strings{"t16_first", "t16_first", "T16 Other application", "NL", "ENABLED", "03/08/2019"}));
  // A group stored with the prefix in lower case counts; no log-in: five cells.
  EXPECT_EQ(RowOf(s, "t16_lower"), (Strings{"t16_lower", "t16_lower", "T16 Lower case", "BE", "DISABLED"}));
  // A group that names no stored one keeps the title before it.
  EXPECT_EQ(RowOf(s, "t16_missing"), (Strings{"t16_missing", "t16_missing", "T16 Analysts", "DE", "ENABLED"}));
  // An "enable" that is no boolean is no enabled account.
  EXPECT_EQ(RowOf(s, "t16_odd"), (Strings{"t16_odd", "t16_odd", "T16 Analysts", "FR", "DISABLED"}));
  // A log-in stored unset shows the first day of year 1.
  EXPECT_EQ(RowOf(s, "t16_zero"), (Strings{"t16_zero", "t16_zero", "T16 Analysts", "", "ENABLED", "01/01/0001"}));
  // Its sole group has the "SS_" prefix.
  EXPECT_TRUE(RowOf(s, "t16_other").empty());
  // Either choice lies below the titles in row 3. When t16_first is listed, the other accounts in
  // scope make sure that row 5 exists too.
  const std::string data = RowOf(s, "t16_first").empty() ? "A4" : "A5";
  EXPECT_FALSE(s.fonts.at(data).bold);
  // Alignment reads as "horizontal/vertical", so "/" means that both are unset, and an empty text
  // is accepted for the same state.
  EXPECT_TRUE(s.align.at(data) == "" || s.align.at(data) == "/") << s.align.at(data);
  EXPECT_FALSE(s.wrap.at(data));
}

TEST_F(MetricsReports, RoleMetricsGivesEachRolesPermissions) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // Local time here: between 16:00 and midnight UTC the server's date is already the next one.
  const std::string before = Today(true);
  SeenSheet s = Book(PostReport(b, "getrolemetricsreport", M()), "Role Metrics Report");
  EXPECT_EQ(s.At("A1"), "Application:PXQ CB");
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_TRUE(s.At("C1") == "Run Date: " + before || s.At("C1") == "Run Date: " + Today(true)) << s.At("C1");
  EXPECT_EQ(s.At("D1"), " ");
  EXPECT_EQ(s.At("E1"), "User: t15_admin");
  EXPECT_EQ(s.rowSizes.at(1), 0);
  EXPECT_EQ(Row(s, 3), (Strings{"Role", "Role Description", "Permissions", "Status"}));
  EXPECT_TRUE(s.fonts.at("A3").bold);
  EXPECT_EQ(s.align.at("A3"), "center/center");
  // The flags are regrouped by permission, with scopes as initials: "read" in global and country
  // gives Read(G,C), "update" in region gives Update(R), "upload" in region and country gives
  // Upload(R,C). Each granting row ends in a line break, the last one included, and "Nothing
  // granted" adds no line.
  EXPECT_EQ(RowOf(s, "T16 Analysts"),
            (Strings{"T16 Analysts", "", "Scorecard : Read(G,C), Update(R), Upload(R,C)\nReports : Create(R)\n", "ENABLED"}));
  // Rights rows granting nothing leave the cell empty; the prefix in lower case counts.
  EXPECT_EQ(RowOf(s, "T16 Lower case"), (Strings{"T16 Lower case", "", "", "DISABLED"}));
  EXPECT_EQ(RowOf(s, "T16 No rights"), (Strings{"T16 No rights", "", "", "ENABLED"}));
  EXPECT_TRUE(RowOf(s, "T16 Other application").empty());
  // Covers the roles of other suites as well as those seeded here. Without wrapping, a spreadsheet
  // program would show the line breaks in the permission cell as a single line.
  for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) {
    const std::string cell = "C" + std::to_string(r);
    EXPECT_TRUE(s.wrap.at(cell)) << cell;
    EXPECT_EQ(s.align.at(cell), "/top") << cell;
    EXPECT_FALSE(s.fonts.at(cell).bold) << cell;
  }
}

TEST_F(MetricsReports, AuditTrailTakesTheDaysFromMidnightUtc) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // For 20200610 to 20200610 the range runs from 10 June 00:00 UTC to 11 June 00:00 UTC with both
  // ends included: a1 and a3 lie exactly on the edges and are taken, a0 and a4 miss by a second. A
  // start that cannot be read lets a0 in but leaves the end in force, so a4 stays out.
  struct Case {
    const char* what;
    M body;
    Strings ids;  // the changed accounts, in the store's order
  } cases[] = {
      {"one day, with the midnight after it", M{{"StartPeriod", "20200610"}, {"EndPeriod", "20200610"}},
       {"t16_a1", "t16_a2", "t16_a3"}},
      {"an empty start reads from year 1", M{{"StartPeriod", ""}, {"EndPeriod", "20200610"}},
       {"t16_a0", "t16_a1", "t16_a2", "t16_a3"}},
      {"an unreadable start too", M{{"StartPeriod", "2020-06-10"}, {"EndPeriod", "20200610"}},
       {"t16_a0", "t16_a1", "t16_a2", "t16_a3"}},
      {"a day that does not exist", M{{"StartPeriod", "20200631"}, {"EndPeriod", "20200610"}},
       {"t16_a0", "t16_a1", "t16_a2", "t16_a3"}},
      {"an empty end ends on 2 January of year 1", M{{"StartPeriod", "20200610"}, {"EndPeriod", ""}}, {}},
      {"a period without rows", M{{"StartPeriod", "20210101"}, {"EndPeriod", "20210131"}}, {}},
  };
  for (const auto& c : cases) {
    SeenSheet s = Book(PostReport(b, "getaudittrailreport", c.body), "Audit Trail Report");
    EXPECT_EQ(s.At("A1"), "Appilcation : PXQ CB") << c.what;
    EXPECT_EQ(s.At("E1"), "User : t15_admin") << c.what;
    // Here row 2 has one bold cell, where the user and role reports leave the row without cells.
    EXPECT_EQ(s.rowSizes.at(1), 1) << c.what;
    EXPECT_TRUE(s.fonts.at("A2").bold) << c.what;
    EXPECT_EQ(Row(s, 3), (Strings{"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed", "Old Value",
                                  "New Value"}))
        << c.what;
    Strings ids;
    // Column D is "ID Changed". The whole list is compared, so an additional row or another order
    // fails as well.
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) ids.push_back(s.At("D" + std::to_string(r)));
    EXPECT_EQ(ids, c.ids) << c.what;
  }
  SeenSheet s = Book(PostReport(b, "getaudittrailreport", M{{"StartPeriod", "20200610"}, {"EndPeriod", "20200610"}}),
                     "Audit Trail Report");
  // Dates and times in the server's zone; a removed account's row has empty field cells.
  EXPECT_EQ(Row(s, 4), (Strings{"06/10/2020", "08:00:00", "t16_admin", "t16_a1", "Add User", "Login ID", "old a1", "new a1"}));
  // Selected as 10 June in UTC but shown as 11 June: 23:30 plus eight hours is 07:30 the next day.
  // A one-day request can therefore show two dates.
  EXPECT_EQ(Row(s, 5), (Strings{"06/11/2020", "07:30:00", "t16_admin", "t16_a2", "Update User", "Country", "old a2", "new a2"}));
  EXPECT_EQ(Row(s, 6), (Strings{"06/11/2020", "08:00:00", "t16_admin", "t16_a3", "Delete User", "", "", ""}));
  EXPECT_FALSE(s.fonts.at("A4").bold);
  EXPECT_EQ(s.fonts.at("A4").name, "Calibri");
}

TEST_F(MetricsReports, AnUnreadableBodyIsAnsweredAsABareText) {
  auto b = Login("t15_admin");
  // Broken JSON, JSON that is no object, and a period given as a number instead of a text. In each
  // case the answer is a plain JSON string, not the usual map with "IsError".
  for (const char* body : {"{not json", "[1, 2]", "{\"StartPeriod\": 20200610}"}) {
    Answer a = Post(b, "/web-cb/acl/getaudittrailreport", body);
    EXPECT_TRUE(a.json.IsString()) << body << ": " << a.body;
    EXPECT_FALSE(a.json.Str().empty()) << body;
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MetricsReports, RefusalsAndFailuresLeaveNoFile) {
  // Without the right: "Access denied", nothing written.
  auto none = Login("t15_none");
  for (const char* route : {"getusermetricsreport", "getrolemetricsreport", "getaudittrailreport"}) {
    Answer a = PostReport(none, route, M{{"StartPeriod", "20200610"}, {"EndPeriod", "20200610"}});
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }
  // A failed read answers the failure rather than what was read so far.
  auto b = Login("t15_admin");
  // Each entry pairs a report with one table it reads and the message for that table. The user
  // report needs three tables, so it is run once for each.
  struct Case {
    const char* route;
    const char* table;
    const char* message;
  } reads[] = {{"getusermetricsreport", "acl_users", "The accounts could not be read"},
               {"getusermetricsreport", "acl_log", "The log-ins could not be read"},
               {"getusermetricsreport", "acl_groups", "The roles could not be read"},
               {"getrolemetricsreport", "acl_groups", "The roles could not be read"},
               {"getrolemetricsreport", "acl_accessibility", "The rights of the roles could not be read"},
               {"getaudittrailreport", "acl_useraudittrail", "The account changes could not be read"}};
  const M period{{"StartPeriod", "20200610"}, {"EndPeriod", "20200610"}};
  for (const auto& c : reads) {
    // The gates read some of these tables too: count the request's reads of the table, then fail the
    // last one, the report's own.
    int count = 0;
    {
      // Returning false lets the operation go through, so this hook counts without failing a read.
      // The braces limit it to this one request.
      failing_store::FailOperations counting([&](const std::string& kind, const std::string& table) {
        if (kind == "READ" && table == c.table) ++count;
        return false;
      });
      Answer ok = PostReport(b, c.route, period);
      ASSERT_FALSE(ok.json.AsM().Get("IsError").Bool()) << ok.body;
    }
    // The counting request succeeded and wrote a report, which would spoil the check for an empty
    // folder further down.
    ClearReports();
    // A count of zero would mean that the report does not read the table, leaving no read to fail.
    ASSERT_GT(count, 0) << c.route << " " << c.table;
    Answer a;
    {
      // If the first request read the table three times, the third read fails here. This relies on
      // both requests making the same reads in the same order.
      failing_store::FailOperations fail(failing_store::FailNth("READ", c.table, count));
      a = PostReport(b, c.route, period);
    }
    // Failures travel in the body; the HTTP status stays 200.
    EXPECT_EQ(a.status, 200) << c.route << " " << c.table;
    EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Get("IsError").Bool()) << c.route << " " << c.table << ": " << a.body;
    // The store's own text goes to the log, not to the page.
    EXPECT_EQ(a.json.AsM().GetString("Message"), c.message) << c.route << " " << c.table << ": " << a.body;
    EXPECT_EQ(a.body.find("injected failure"), std::string::npos) << a.body;
    EXPECT_TRUE(Reports().empty()) << c.route << " " << c.table;
  }
  EXPECT_TRUE(Reports().empty());
  // A download folder that is a file: a failure, no file.
  const std::string saved = base_->DownloadPath;
  const std::string blocker = saved + "/t16-blocker";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); if (f) std::fclose(f); }
  // Points the running server at a path where no file can be created, since its parent is a file.
  // The setting is put back right after the request, before the checks, because the other tests
  // use it too.
  base_->DownloadPath = blocker;
  Answer a = PostReport(b, "getrolemetricsreport", M());
  base_->DownloadPath = saved;
  std::filesystem::remove(blocker);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "The report could not be saved in the download folder");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MetricsReports, ATakenNameGetsTheNextFreeOne) {
  REQUIRE_OPENPYXL();
  auto b = Login("t15_admin");
  // The names of this second and the next two are taken: the report takes " (2)" and keeps the others.
  std::vector<std::string> taken;
  // Local time, because the stamp in the file name has to match the one the server makes.
  const toolkit::Time now = toolkit::Time::Now().Local();
  for (int s = 0; s < 3; ++s) {
    // Three names in a row, for now and one and two seconds later, because the request may be
    // stamped slightly after this loop.
    taken.push_back(base_->DownloadPath + "/" + appshared::StampedReportName("Role Metrics Report", now.Add(toolkit::Duration{s * toolkit::Duration::Second})));
    std::FILE* f = std::fopen(taken.back().c_str(), "w");
    ASSERT_TRUE(f);
    // Four bytes, which the size check below uses to see that the existing files were not
    // overwritten.
    std::fputs("kept", f);
    std::fclose(f);
  }
  Answer a = PostReport(b, "getrolemetricsreport", M());
  const std::string name = a.json.AsM().GetString("Data");
  EXPECT_NE(name.find(" (2).xlsx"), std::string::npos) << a.body;
  EXPECT_EQ(workbook_check::ReadWorkbook(FileOf(a)).size(), 1u);
  for (const std::string& path : taken) EXPECT_EQ(std::filesystem::file_size(path), 4u) << path;
  namespace fs = std::filesystem;
  // That is mode 0640: the owner may read and write, the group may read, others get nothing. The
  // mask leaves just the permission bits to compare.
  EXPECT_EQ(fs::status(FileOf(a)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MetricsReports, WithoutAnyAccountOrRoleOfTheApplicationOnlyTheHeadingIsWritten) {
  REQUIRE_OPENPYXL();
  // Every "CB_" account and role set aside for this test (the requester's role is no "CB_" one), then
  // put back.
  auto inScope = [](const Value& v) {
    // Setting bit 0x20 turns an ASCII capital into its small letter ('C', 0x43, becomes 'c',
    // 0x63), so "CB_" and "cb_" both match. The length is checked before the characters are
    // indexed.
    auto starts = [](const Value& s) {
      return s.IsString() && s.Str().size() >= 3 && (s.Str()[0] | 0x20) == 'c' && (s.Str()[1] | 0x20) == 'b' &&
             s.Str()[2] == '_';
    };
    if (v.IsList())
      for (const Value& g : v.Items())
        if (starts(g)) return true;
    // Reached with a plain text such as a group's "_id", or with a list in which no entry matched;
    // a list is no string, so that gives false.
    return starts(v);
  };
  // Copies the complete rows, since they are inserted again from these copies after the deletion.
  auto scoped = [&](const std::string& table, const char* key) {
    std::vector<M> out;
    for (const M& r : AclRows(table))
      if (inScope(r.Get(key))) out.push_back(r);
    return out;
  };
  // The log-in comes before the rows are removed, while the accounts and roles are still complete.
  auto b = Login("t15_reader");
  const std::vector<M> users = scoped("acl_users", "groups"), groups = scoped("acl_groups", "_id");
  // Without accounts to remove, the test would show nothing about an empty scope.
  ASSERT_FALSE(users.empty());
  for (const M& u : users) DeleteAcl("acl_users", {dalven::Eq("_id", u.Get("_id"))});
  for (const M& g : groups) DeleteAcl("acl_groups", {dalven::Eq("_id", g.Get("_id"))});
  // Both requests are made and the rows restored before the answers are looked at, so a failed
  // check cannot leave the tables short for later tests.
  Answer userReport = PostReport(b, "getusermetricsreport", M());
  Answer roleReport = PostReport(b, "getrolemetricsreport", M());
  for (const M& u : users) InsertAcl("acl_users", u);
  for (const M& g : groups) InsertAcl("acl_groups", g);
  SeenSheet us = Book(userReport, "User Metrics Report");
  // The heading, the row below it and the column titles, with no data row after them.
  EXPECT_EQ(us.rowSizes.size(), 3u) << userReport.body;
  EXPECT_EQ(us.At("E1"), "User : t15_reader");
  SeenSheet rs = Book(roleReport, "Role Metrics Report");
  EXPECT_EQ(rs.rowSizes.size(), 3u) << roleReport.body;
}

// The run dates: the user report's (and the audit trail's) is the day in UTC, the role report's the
// server's own day, so that shortly after local midnight they differ.
TEST(ReportRunDate, UtcForUsersAndTheServersDayForRoles) {
  REQUIRE_OPENPYXL();
  // A plain TEST does not run the fixture's set-up, so the zone has to be set here too.
  EightHoursEast();
  const toolkit::Time oneInTheMorning = On(2021, 3, 4, 17);  // 01:00 on 5 March eight hours east
  struct Case {
    const appshared::ReportFamily& family;
    const char* want;
  } cases[] = {{appshared::kUserMetricsFamily, "Run Date : 03/04/2021"},
               {appshared::kAuditTrailFamily, "Run Date : 03/04/2021"},
               {appshared::kRoleMetricsFamily, "Run Date: 03/05/2021"}};
  // The workbooks are built and saved directly, without the server or its download folder.
  const std::string folder = ::testing::TempDir() + "/t16-run-date";
  std::filesystem::create_directories(folder);
  for (const auto& c : cases) {
    appshared::ReportWorkbook report(c.family);
    // WriteHeading and Save return something that tests true on failure, hence ASSERT_FALSE for
    // success. The time is handed in, so the result does not depend on the clock.
    ASSERT_FALSE(report.WriteHeading("PXQ CB", oneInTheMorning, "someone", {"A"}));
    const std::string path = folder + "/" + c.family.title + ".xlsx";
    ASSERT_FALSE(report.Book().Save(path));
    auto sheets = workbook_check::ReadWorkbook(path);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].At("C1"), c.want) << c.family.title;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace webcb_reports_test
