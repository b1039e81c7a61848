// The role metrics and audit-trail reports over HTTP, their workbooks read back by the project's reader
// and openpyxl: permissions texts, landing pages, role ids, day ranges, local and UTC dates, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "reports_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace duvev_access_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Strings = std::vector<std::string>;

// Each test starts with an empty download folder, so a file count at its end tells what that
// test's requests left there. Book turns a report answer into its single sheet, and Row and Column
// read that sheet as plain texts.
class RoleAndAuditReports : public ReportsTest {
 protected:
  void SetUp() override { ClearDownloads(); }

  // rfind with position 0 is a starts-with test, so the answer must name a file that begins with
  // the title and a blank. The checks are EXPECTs because gtest's ASSERT macros cannot be used in
  // a function that returns a value; hence the empty sheet when none was read.
  static workbook_check::SeenSheet Book(const Answer& a, const std::string& title) {
    const std::string name = a.json.AsM().GetString("Data");
    EXPECT_EQ(name.rfind(title + " ", 0), 0u) << a.body;
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet() : sheets[0];
  }
  // Rows count from 1 and the column letter is 'A' plus the index, so Row(s, 3, 7) reads A3 to G3.
  // One letter is all it can form: at most 26 columns.
  static Strings Row(const workbook_check::SeenSheet& s, int row, int columns) {
    Strings out;
    for (int c = 0; c < columns; ++c) out.push_back(s.At(std::string(1, static_cast<char>('A' + c)) + std::to_string(row)));
    return out;
  }
  // The column's texts from the fourth row on.
  static Strings Column(const workbook_check::SeenSheet& s, const std::string& col) {
    // This Column hides the fixture's function of the same name, which works on JSON rows. Both
    // reports keep their headings in row 3, so the data starts at row 4; a sheet without data
    // gives an empty list.
    Strings out;
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) out.push_back(s.At(col + std::to_string(r)));
    return out;
  }
  // The stored rows outlive a single test, so a test that adds a record of its own must take it
  // out again.
  static void RemoveAcl(const std::string& table, const std::string& id) {
    auto q = acl_->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(id)))->Delete();
    q->Exec(M());
    q->Close();
  }
};

TEST_F(RoleAndAuditReports, RoleMetricsOfOneApplication) {
  REQUIRE_OPENPYXL();
  auto b = Login("t94_root");
  // The date is read before and after the request and either is accepted, since midnight may pass
  // in between. This report dates its run in local time, the audit trail in UTC: at UTC+9 the two
  // differ for nine hours of each day.
  const std::string before = appshared::ReportDate(toolkit::Time::Now().Local(), "MDY", '/');
  auto s = Book(PostReport(b, "getrolemetricsreport", M{{"Key", KeyOf(kAppC)}}), "Role Metrics Report");
  const std::string after = appshared::ReportDate(toolkit::Time::Now().Local(), "MDY", '/');
  EXPECT_EQ(s.At("A1"), "Application:");  // C has no application record
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_TRUE(s.At("C1") == "Run Date: " + before || s.At("C1") == "Run Date: " + after) << s.At("C1");
  EXPECT_EQ(s.At("E1"), "User: t94_root");
  EXPECT_EQ(s.rowSizes[1], 0);
  EXPECT_EQ(Row(s, 3, 7), (Strings{"Role ID", "Role", "Permissions", "Landing Page", "Is Initiative Owner", "Is Admin",
                                   "Status"}));
  EXPECT_TRUE(s.fonts.at("A3").bold);
  EXPECT_EQ(s.align.at("A3"), "center/center");
  // With a key the ids lose the application's whole prefix: "SS_APP_<C>_ADMIN" is listed as
  // "ADMIN". Without a key only the "SS_" goes, as the next test shows with "APP_<C>_ADMIN".
  EXPECT_EQ(Column(s, "A"), (Strings{"ADMIN", "EMPTY", "NOTHING", "REPORTS"}));
  EXPECT_EQ(Row(s, 4, 7), (Strings{"ADMIN", "Administrators", "", "Not Yet Set", "NO", "YES", "DISABLED"}));
  // No rights rows: empty Permissions and no landing page.
  EXPECT_EQ(Row(s, 5, 7), (Strings{"EMPTY", "Empty", "", "Not Yet Set", "NO", "NO", "ENABLED"}));
  // Rows granting nothing: empty Permissions, the landing page still shown without its marks.
  EXPECT_EQ(Row(s, 6, 7), (Strings{"NOTHING", "Nothing", "", "Home", "YES", "NO", "ENABLED"}));
  // Each granting row ends with a line break, the last one too. The "-- -- " marks stay in the
  // permissions text, while the landing page beside it is shown without them. The cell must wrap,
  // or a spreadsheet would show the lines as one.
  EXPECT_EQ(s.At("C7"),
            "Reports : Create(G), Read(G,C)\n-- -- Reports : Delete(G,R,C,S,P)\nRegion view : Update(R,C)\n");
  EXPECT_EQ(s.At("D7"), "Reports");
  EXPECT_TRUE(s.wrap.at("C7"));
  EXPECT_NE(s.align.at("C7").find("/top"), std::string::npos) << s.align.at("C7");
  EXPECT_FALSE(s.fonts.at("C7").bold);
  EXPECT_EQ(s.fonts.at("C7").name, "Calibri");
}

TEST_F(RoleAndAuditReports, RoleMetricsWithoutKeyListEveryDuvEvRole) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  auto s = Book(PostReport(b, "getrolemetricsreport", M()), "Role Metrics Report");
  EXPECT_EQ(s.At("A1"), "Application:PXQ SS");
  Strings ids = Column(s, "A");
  // Single ids are looked up instead of comparing the whole column, because without a key the
  // report also lists roles that other suites have stored.
  auto has = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  EXPECT_TRUE(has("APP_" + kAppC + "_ADMIN"));
  EXPECT_TRUE(has("APP_" + kAppA + "_VIEW"));
  EXPECT_TRUE(has("ss_t95_lower")) << "the prefix is taken in any case";
  EXPECT_TRUE(has("T94ROOT"));
}

TEST_F(RoleAndAuditReports, ARoleWithoutItsFlagEndsWithNull) {
  auto b = Login("t94_root");
  // The record carries only two of the three flags that CompleteRoles fills in. One such role is
  // enough to end the whole report with null; it is not left out as a single row.
  InsertAcl("acl_groups", M{{"_id", "SS_APP_" + kAppC + "_BROKEN"}, {"id", "SS_APP_" + kAppC + "_BROKEN"},
                            {"title", "Broken"}, {"ispartofadmin", false}, {"ispartofinitiativeowner", false}});
  Answer a = PostReport(b, "getrolemetricsreport", M{{"Key", KeyOf(kAppC)}});
  // Removed right after the request: left in the store, this role would turn every later report on
  // C's roles into null, for example when the tests run in another order or are repeated.
  RemoveAcl("acl_groups", "SS_APP_" + kAppC + "_BROKEN");
  EXPECT_TRUE(a.json.IsNil() || a.json.IsAbsent()) << a.body;
  Answer bad = PostReport(b, "getrolemetricsreport", M{{"Key", "zz"}});
  EXPECT_TRUE(bad.json.IsNil() || bad.json.IsAbsent()) << bad.body;
  EXPECT_EQ(FilesInDownload(), 0u);
}

TEST_F(RoleAndAuditReports, AuditTrailOfADayRange) {
  REQUIRE_OPENPYXL();
  auto b = Login("t94_root");
  const std::string before = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  auto s = Book(PostReport(b, "getaudittrailreport",
                           M{{"StartPeriod", "20240610"}, {"EndPeriod", "20240610"}, {"Key", KeyOf(kAppC)}}),
                "Audit Trail Report");
  const std::string after = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  EXPECT_EQ(s.At("A1"), "Appilcation : ");
  EXPECT_TRUE(s.At("C1") == "Run Date : " + before || s.At("C1") == "Run Date : " + after) << s.At("C1");
  EXPECT_EQ(s.At("E1"), "User : t94_root");
  EXPECT_EQ(s.rowSizes[1], 1);
  EXPECT_TRUE(s.fonts.at("A2").bold);
  EXPECT_EQ(Row(s, 3, 8), (Strings{"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed", "Old Value",
                                   "New Value"}));
  // The day and the change made exactly at the following midnight, newest first, in the server's zone
  // (UTC+9); equal values give no row, an empty old value an empty cell. C's prefix ends with "_": the
  // role of an id that only begins with C's is not C's.
  EXPECT_EQ(Column(s, "B"), (Strings{"09:00:00", "08:30:00", "17:00:00"}));
  // The range is one UTC day with both midnights included: 09:00 on 11 June at UTC+9 is 00:00 UTC
  // on the 11th, the last moment that counts. 08:30 is 23:30 UTC on the 10th, and 17:00 on 10 June
  // is 08:00 UTC.
  EXPECT_EQ(Row(s, 4, 8), (Strings{"06/11/2024", "09:00:00", "t95_x", "u-a3", "Update", "Name", "1", "2"}));
  EXPECT_EQ(Row(s, 5, 8), (Strings{"06/11/2024", "08:30:00", "t95_x", "u-a2", "Update", "Name", "", "n"}));
  EXPECT_EQ(s.At("A6"), "06/10/2024");
  EXPECT_FALSE(s.fonts.at("A4").bold);
}

TEST_F(RoleAndAuditReports, AuditTrailRanges) {
  REQUIRE_OPENPYXL();
  auto b = Login("t94_root");
  const std::string key = KeyOf(kAppC);
  // An empty or unreadable start opens the range downwards, which brings in the older u-a5. An
  // empty end does not open it upwards but selects nothing. The lists are compared in order,
  // newest change first.
  struct Case {
    const char* what;
    M body;
    Strings changed;  // "ID Changed" cells
  } cases[] = {
      {"an end before the start", M{{"StartPeriod", "20240612"}, {"EndPeriod", "20240610"}, {"Key", key}}, {}},
      {"an empty start", M{{"StartPeriod", ""}, {"EndPeriod", "20240610"}, {"Key", key}},
       {"u-a3", "u-a2", "u-a1", "u-a5"}},
      {"an unreadable start", M{{"StartPeriod", "2024-06-10"}, {"EndPeriod", "20240610"}, {"Key", key}},
       {"u-a3", "u-a2", "u-a1", "u-a5"}},
      {"an empty end", M{{"StartPeriod", "20240601"}, {"EndPeriod", ""}, {"Key", key}}, {}},
      {"an empty key: every hosted application",
       M{{"StartPeriod", "20240610"}, {"EndPeriod", "20240610"}, {"Key", ""}},
       {"u-a3", "u-a2", "u-a10", "u-a9", "u-a8", "u-a1"}},
  };
  for (const auto& c : cases) {
    auto s = Book(PostReport(b, "getaudittrailreport", c.body), "Audit Trail Report");
    EXPECT_EQ(Column(s, "D"), c.changed) << c.what;
    // A range without changes still yields a workbook with its heading row, not an error.
    EXPECT_EQ(s.At("A3"), "Date") << c.what;
  }
  auto all = Book(PostReport(b, "getaudittrailreport", M{{"StartPeriod", "20240610"}, {"EndPeriod", "20240610"}}),
                  "Audit Trail Report");
  EXPECT_EQ(all.At("A1"), "Appilcation : PXQ SS");
}

TEST_F(RoleAndAuditReports, AnUndecodableBodyIsAnsweredWithItsErrorText) {
  auto b = Login("t94_root");
  // Three ways to fail decoding: no JSON at all, a list where an object is expected, and a number
  // where the period is a text. Each is answered with a bare JSON string, neither the null nor the
  // IsError map of the other refusals.
  for (const std::string& body : {std::string("{not json"), std::string("[1]"), std::string(R"({"StartPeriod": 20240610})")}) {
    Answer a = Post(b, "/duv-ev/acl/getaudittrailreport", body);
    EXPECT_TRUE(a.json.IsString()) << body << ": " << a.body;
    EXPECT_FALSE(a.json.Str().empty());
  }
  EXPECT_EQ(FilesInDownload(), 0u);
}

TEST_F(RoleAndAuditReports, TheRightsAndAFailedSave) {
  auto ann = Login("ann");
  for (const char* route : {"getrolemetricsreport", "getaudittrailreport"}) {
    for (const std::string& key : {std::string(), KeyOf(kAppA)}) {
      // A reader without the right is refused both for the whole report and for a single
      // application; an empty key here means that the body has no "Key" at all.
      Answer a = PostReport(ann, route, key.empty() ? M() : M{{"Key", key}});
      EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
    }
  }
  auto b = Login("t94_root");
  const std::string saved = base_->DownloadPath;
  // A plain file takes the place of a folder: nothing can be created below it, so saving fails on
  // any platform without touching permissions.
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker + "/reports";
  Answer role = PostReport(b, "getrolemetricsreport", M{{"Key", KeyOf(kAppC)}});
  Answer trail = PostReport(b, "getaudittrailreport", M{{"StartPeriod", "20240610"}, {"EndPeriod", "20240610"}});
  // The path goes back before the checks, so the count below looks at the real folder and later
  // tests can save again. The next SetUp clears the blocker away.
  base_->DownloadPath = saved;
  EXPECT_TRUE(role.json.AsM().Get("IsError").Bool()) << role.body;
  EXPECT_TRUE(trail.json.AsM().Get("IsError").Bool()) << trail.body;
  EXPECT_EQ(FilesInDownload(), 1u);  // the blocker
}

}  // namespace
}  // namespace duvev_access_reports_test
