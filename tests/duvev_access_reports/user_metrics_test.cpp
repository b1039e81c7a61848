// The user metrics report over HTTP: the shared report workbook's rows, the application's columns,
// roles, geography, segments and products, the last login, and the requests that end with null.
#include <gtest/gtest.h>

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

class UserMetrics : public ReportsTest {
 protected:
  void SetUp() override { ClearDownloads(); }

  static workbook_check::SeenSheet Report(Browser& b, const M& body, const std::string& key = "") {
    Answer a = PostReport(b, "getusermetricsreport", body, key);
    const std::string name = a.json.AsM().GetString("Data");
    EXPECT_EQ(name.rfind("User Metrics Report ", 0), 0u) << a.body;
    auto sheets = workbook_check::ReadWorkbook(FileOf(a));
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? workbook_check::SeenSheet() : sheets[0];
  }
  // The cells of one row from column A on.
  static Strings Cells(const workbook_check::SeenSheet& s, int row) {
    Strings out;
    for (int c = 0; c < s.rowSizes[row - 1]; ++c) out.push_back(s.At(std::string(1, static_cast<char>('A' + c)) + std::to_string(row)));
    return out;
  }
};

TEST_F(UserMetrics, WithTheKeyTheApplicationsColumnsAndValues) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  const std::string before = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  auto s = Report(b, M{{"Key", KeyOf(kAppA)}});
  const std::string after = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Appilcation : Alpha");
  EXPECT_EQ(s.At("B1"), "");
  EXPECT_TRUE(s.At("C1") == "Run Date : " + before || s.At("C1") == "Run Date : " + after) << s.At("C1");
  EXPECT_EQ(s.At("E1"), "User : vera");
  for (const char* cell : {"A1", "C1", "E1", "A3", "J3"}) EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
  EXPECT_EQ(s.rowSizes[1], 0) << "the second row holds no cells";
  EXPECT_EQ(Cells(s, 3), (Strings{"Login ID", "First Name", "Last Name", "Roles", "Region", "Country", "Segment",
                                  "Products", "Status", "Last Login"}));
  // Two roles: the later one's title. Nothing else set: the defaults. The audit record stored last
  // decides the last login although its time is earlier: 1 May 20:00 UTC is 2 May in the server's zone.
  int gus = RowOf(s, "A", "t94_gus");
  ASSERT_GT(gus, 3);
  EXPECT_EQ(Cells(s, gus), (Strings{"t94_gus", "Gus", "Fry", "Reader A", "GLOBAL", "GLOBAL", "All Segments",
                                    "All Products", "ENABLED", "05/02/2024"}));
  EXPECT_FALSE(s.fonts.at("A" + std::to_string(gus)).bold);
  EXPECT_EQ(s.fonts.at("A" + std::to_string(gus)).name, "Calibri");
  // No audit record: no Last Login cell; a missing product leaves an empty name before ", ".
  int hal = RowOf(s, "A", "t94_hal");
  ASSERT_GT(hal, 3);
  EXPECT_EQ(Cells(s, hal), (Strings{"t94_hal", "Hal", "Ito", "Viewer A", "EU", "NL", "Retail", ", Cards", "DISABLED"}));
  // Users of B are not A's.
  EXPECT_EQ(RowOf(s, "A", "t93_cat"), 0);
}

TEST_F(UserMetrics, WithoutKeyEveryHostedApplicationAndNoOptionalColumns) {
  REQUIRE_OPENPYXL();
  auto b = Login("vera");
  auto s = Report(b, M());
  EXPECT_EQ(s.At("A1"), "Appilcation : PXQ SS");
  EXPECT_EQ(Cells(s, 3), (Strings{"Login ID", "First Name", "Last Name", "Roles", "Country", "Status", "Last Login"}));
  EXPECT_GT(RowOf(s, "A", "t93_cat"), 3);
  EXPECT_GT(RowOf(s, "A", "t94_gus"), 3);
  EXPECT_GT(RowOf(s, "A", "t94_root"), 3);
  int gus = RowOf(s, "A", "t94_gus");
  EXPECT_EQ(Cells(s, gus), (Strings{"t94_gus", "Gus", "Fry", "Reader A", "GLOBAL", "ENABLED", "05/02/2024"}));
}

TEST_F(UserMetrics, AnApplicationWithoutRecordOrUsers) {
  REQUIRE_OPENPYXL();
  auto root = Login("t94_root");
  // B has no record: its name is empty and no optional column shows.
  auto s = Report(root, M{{"Key", KeyOf(kAppB)}});
  EXPECT_EQ(s.At("A1"), "Appilcation : ");
  EXPECT_EQ(Cells(s, 3).size(), 7u);
  EXPECT_GT(RowOf(s, "A", "t93_cat"), 3);
  // An application without users: the three heading rows alone.
  auto none = Report(root, M{{"Key", KeyOf("5a1b000000000000000000d4")}});
  EXPECT_EQ(none.rowSizes.size(), 3u);
  EXPECT_EQ(none.At("A1"), "Appilcation : ");
  EXPECT_EQ(none.At("A3"), "Login ID");
}

TEST_F(UserMetrics, RequestsTheReportCannotBeMadeForEndWithNull) {
  auto b = Login("vera");
  // A named key that does not open.
  Answer bad = PostReport(b, "getusermetricsreport", M{{"Key", "zz"}});
  EXPECT_TRUE(bad.json.IsNil() || bad.json.IsAbsent()) << bad.body;
  // A user of the scope whose enable is missing.
  InsertAcl("acl_users", M{{"_id", "u-t94_ivy"}, {"loginid", "t94_ivy"}, {"firstname", "Ivy"},
                           {"groups", Value(List{Value("SS_APP_" + kAppA + "_VIEW")})}});
  Answer broken = PostReport(b, "getusermetricsreport", M{{"Key", KeyOf(kAppA)}});
  auto q = acl_->NewQuery()->From("acl_users")->Where(dalven::Eq("_id", Value("u-t94_ivy")))->Delete();
  q->Exec(M());
  q->Close();
  EXPECT_TRUE(broken.json.IsNil() || broken.json.IsAbsent()) << broken.body;
  EXPECT_EQ(FilesInDownload(), 0u);
}

TEST_F(UserMetrics, TheRightAndAFailedSave) {
  auto ann = Login("ann");
  for (const std::string& key : {std::string(), KeyOf(kAppA)}) {
    Answer a = PostReport(ann, "getusermetricsreport", key.empty() ? M() : M{{"Key", key}});
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  auto b = Login("vera");
  const std::string saved = base_->DownloadPath;
  const std::string blocker = saved + "/not-a-folder";
  { std::FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  base_->DownloadPath = blocker + "/reports";
  Answer failed = PostReport(b, "getusermetricsreport", M());
  base_->DownloadPath = saved;
  EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
  EXPECT_EQ(FilesInDownload(), 1u);  // the blocker
}

}  // namespace
}  // namespace duvev_access_reports_test
