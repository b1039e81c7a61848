// The shared parts of the report workbooks: time stamps, dates, exclusive names and sheet names.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "wefta/report_file.h"

namespace appshared {
namespace {

using appshared::ReportDate;
using appshared::ReportTimeStamp;
using appshared::SaveReportExclusive;
using appshared::SaveReportReplacing;
using appshared::StampedReportName;
using appshared::TextLength;
using appshared::UniqueSheetName;

// The offset is 5 * 3600 + 1800 = 19800 seconds east, so 03:04:05 on 2 January is 21:34:05 on 1
// January in UTC. The helpers must print the fields of the time's own zone; one that went through
// UTC first would give the wrong day here.
TEST(ReportNames, StampsAndDatesInTheTimesOwnZone) {
  // 2026-01-02 03:04:05 at UTC+05:30 is still 2026-01-01 in UTC.
  toolkit::Time t = toolkit::Time::Date(2026, 1, 2, 3, 4, 5, 0, 5 * 3600 + 1800, "IST");
  EXPECT_EQ(ReportTimeStamp(t), "20260102030405");
  EXPECT_EQ(StampedReportName("Role Metrics Report", t), "Role Metrics Report 20260102030405.xlsx");
  // The letters give the order of day, month and year, and the separator is passed apart from
  // them. Day and month are padded to two digits and the year to four, as the default time's year
  // 1 shows below.
  EXPECT_EQ(ReportDate(t, "DMY", '/'), "02/01/2026");
  EXPECT_EQ(ReportDate(t, "MDY", '/'), "01/02/2026");
  EXPECT_EQ(ReportDate(t, "YMD", '_'), "2026_01_02");
  EXPECT_EQ(ReportDate(t.UTC(), "MDY", '/'), "01/01/2026");
  EXPECT_EQ(ReportDate(toolkit::Time(), "MDY", '/'), "01/01/0001");
}

// The three flags of a layout, in order: the full month name instead of its three letters, the AM
// or PM mark, and the 12-hour clock. The mark does not depend on the clock, so a 24-hour time may
// carry it, as in "14:03:09 PM". A day below 10 is padded with a blank, not a zero, which gives
// the two blanks in "March  5".
TEST(ReportNames, LongDateTimesInEachLayout) {
  struct Case {
    toolkit::Time t;
    appshared::LongDateLayout layout;
    const char* want;
  } cases[] = {
      {toolkit::Time::Date(2019, 3, 5, 14, 3, 9), appshared::kFullMonthLongDate, "Tuesday, March  5 2019, 14:03:09 PM"},
      {toolkit::Time::Date(2017, 1, 5, 9, 30), appshared::kShortMonthLongDate, "Thursday, Jan  5 2017, 09:30:00"},
      {toolkit::Time::Date(2017, 11, 20, 23, 59, 59), appshared::kShortMonthLongDate, "Monday, Nov 20 2017, 23:59:59"},
      {toolkit::Time().UTC(), appshared::kShortMonthLongDate, "Monday, Jan  1 0001, 00:00:00"},
      {toolkit::Time().UTC(), appshared::kFullMonthLongDate, "Monday, January  1 0001, 00:00:00 AM"},
      {toolkit::Time::Date(2024, 9, 1, 12), appshared::LongDateLayout{false, true}, "Sunday, Sep  1 2024, 12:00:00 PM"},
      // The 12-hour clock: midnight and noon are 12, the afternoon counts from 1 again.
      {toolkit::Time::Date(2001, 1, 1, 13, 2, 3), appshared::LongDateLayout{true, true, true},
       "Monday, January  1 2001, 01:02:03 PM"},
      {toolkit::Time::Date(2001, 1, 1, 0, 30), appshared::LongDateLayout{true, true, true},
       "Monday, January  1 2001, 12:30:00 AM"},
      {toolkit::Time::Date(2001, 1, 1, 12, 0, 1), appshared::LongDateLayout{true, true, true},
       "Monday, January  1 2001, 12:00:01 PM"},
      {toolkit::Time::Date(2001, 1, 1, 11, 59, 59), appshared::LongDateLayout{true, true, true},
       "Monday, January  1 2001, 11:59:59 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(appshared::LongDateTime(c.t, c.layout), c.want);
  // Without a layout the result has the form of kFullMonthLongDate: full month name, 24-hour clock
  // and the AM or PM mark.
  EXPECT_EQ(appshared::LongDateTime(toolkit::Time::Date(2019, 3, 5, 1)), "Tuesday, March  5 2019, 01:00:00 AM");
}

TEST(ReportNames, SheetNamesTheFormatAccepts) {
  // One workbook serves all the cases, so their order matters: "plain" gets its number only
  // because "Plain" was added before it, and the name ending in XYZ only because the case before
  // it took the same first 31 characters.
  xlsx::Workbook book;
  struct Case {
    std::string wanted, expected;
  };
  // A name is cut to 31 characters, and a number has to fit within them. The 34 digits keep their
  // first 31; the next name would shorten to the same text, so it keeps 27 and adds the four
  // characters of " (2)", 31 again. The umlauts, 35 letters, are cut after 31 letters and not in
  // the middle of a two-byte one.
  for (const Case& c : std::vector<Case>{{"Plain", "Plain"},
                                         {"plain", "plain (2)"},  // letter case does not tell sheets apart
                                         {"a/b\\c?d*e:f[g]h", "a_b_c_d_e_f_g_h"},
                                         {"'quoted'", "_quoted_"},
                                         {"", "Sheet"},
                                         {"0123456789012345678901234567890123", "0123456789012345678901234567890"},
                                         {"0123456789012345678901234567890XYZ", "012345678901234567890123456 (2)"},
                                         {"ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüß", "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ"}}) {
    std::string name = UniqueSheetName(book, c.wanted);
    EXPECT_EQ(name, c.expected) << c.wanted;
    // TextLength counts characters, not bytes: the 31 letters of the last case take 62 bytes in
    // UTF-8 and still pass.
    EXPECT_LE(TextLength(name), 31u);
    // Adding the sheet shows that the workbook accepts the name, and it also makes the name taken
    // for the cases that follow.
    auto [sheet, err] = book.AddSheet(name);
    EXPECT_FALSE(err) << name << ": " << err.Text();
  }
}

// Each test gets a temporary folder of its own and a workbook with one filled sheet, which is
// enough for it to be written.
class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/duvev-report-names-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    auto [sheet, err] = book_.AddSheet("Sheet1");
    ASSERT_FALSE(err);
    ASSERT_FALSE(sheet->SetText(0, 0, "x"));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
  xlsx::Workbook book_;
};

// The names in the folder but the owner records' hidden folder, whose records it checks: one per
// listed report at most.
std::set<std::string> ListedReports(const std::string& folder) {
  // The names are gathered first because the owner records are checked against them. Anything else
  // left in the folder, a subfolder or a partly written file included, counts as a name and shows
  // up in the comparisons.
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename() != ".owners") out.insert(e.path().filename().string());
  // A folder in which nothing was saved may have no owner records, and iterating over a missing
  // directory would throw.
  if (std::filesystem::exists(folder + "/.owners")) {
    for (const auto& e : std::filesystem::directory_iterator(folder + "/.owners")) {
      // Only a record without a report fails here. A report without a record passes, so the tests
      // ask ReportOwner for the owners they expect.
      EXPECT_TRUE(out.count(e.path().filename().string())) << "an owner record without its report: " << e.path();
    }
  }
  return out;
}

TEST_F(ReportFiles, ExclusiveNamesNumberAndKeepEarlierFiles) {
  std::set<std::string> names;
  // The same name is asked for three times. The first save gets it as it stands, and the later
  // ones get " (2)" and " (3)" before the extension. Since the names go into a set, a name given
  // out twice would leave fewer than three and fail the comparison.
  for (int i = 0; i < 3; ++i) {
    auto [name, err] = SaveReportExclusive(book_, folder_, "Report 20260102030405.xlsx", "ann");
    ASSERT_FALSE(err) << err.Text();
    names.insert(name);
    struct stat st {};
    ASSERT_EQ(::stat((folder_ + "/" + name).c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the file's owner,
    // read for its group and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_GT(st.st_size, 0);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Report 20260102030405.xlsx", "Report 20260102030405 (2).xlsx",
                                          "Report 20260102030405 (3).xlsx"}));
  for (const auto& name : names) EXPECT_EQ(wefta::ReportOwner(folder_, name), "ann") << name;
  EXPECT_EQ(ListedReports(folder_), names);
}

// An exclusive save under a taken name makes a second file, so ann and bob each own one. A
// replacing save keeps the one file and passes it to whoever saved last. A name without a record
// has the empty string as its owner.
TEST_F(ReportFiles, TheOwnerIsRecordedAsTheFileIsMadeAndFollowsAReplacement) {
  auto [mine, err] = SaveReportExclusive(book_, folder_, "Scorecard.xlsx", "ann");
  ASSERT_FALSE(err) << err.Text();
  auto [theirs, terr] = SaveReportExclusive(book_, folder_, "Scorecard.xlsx", "bob");
  ASSERT_FALSE(terr) << terr.Text();
  EXPECT_EQ(wefta::ReportOwner(folder_, mine), "ann");
  EXPECT_EQ(wefta::ReportOwner(folder_, theirs), "bob");
  EXPECT_EQ(wefta::ReportOwner(folder_, "Unknown.xlsx"), "");
  ASSERT_FALSE(SaveReportReplacing(book_, folder_, "Daily.xlsx", "ann"));
  EXPECT_EQ(wefta::ReportOwner(folder_, "Daily.xlsx"), "ann");
  ASSERT_FALSE(SaveReportReplacing(book_, folder_, "Daily.xlsx", "bob"));
  EXPECT_EQ(wefta::ReportOwner(folder_, "Daily.xlsx"), "bob");
  // A file made by the framework's helpers directly, and its removal with its record.
  auto [pdf, perr] = wefta::WriteReportFile(folder_, "chart.pdf", "%PDF-", "carl");
  ASSERT_FALSE(perr) << perr.Text();
  EXPECT_EQ(wefta::ReportOwner(folder_, "chart.pdf"), "carl");
  wefta::RemoveReportFile(pdf);
  EXPECT_EQ(wefta::ReportOwner(folder_, "chart.pdf"), "");
  // This also checks that no owner record of the removed chart.pdf is left behind, since
  // ListedReports fails on a record without its report.
  EXPECT_EQ(ListedReports(folder_), (std::set<std::string>{mine, theirs, "Daily.xlsx"}));
}

TEST_F(ReportFiles, FailuresLeaveNothing) {
  xlsx::Workbook empty;  // a workbook without sheets cannot be written
  auto [name, err] = SaveReportExclusive(empty, folder_, "Empty.xlsx", "ann");
  EXPECT_TRUE(err);
  EXPECT_EQ(name, "");
  // The save failed only when the workbook was written, so this shows that no reserved name or
  // partial file stays in the folder.
  EXPECT_TRUE(ListedReports(folder_).empty());
  // A missing folder is an error and is not created: the check at the end of the test would list
  // it as an entry.
  EXPECT_TRUE(SaveReportReplacing(book_, folder_ + "/missing", "Daily.xlsx", "ann"));
  EXPECT_TRUE(SaveReportExclusive(book_, "", "Daily.xlsx", "ann").second);
  // A name is a plain file name: nothing is written beside or above the folder.
  std::filesystem::create_directories(folder_ + "/inner");
  // The saves go into an inner folder so that "../Daily.xlsx", if it were followed, would land in
  // folder_, where the last check would see it.
  for (const char* bad : {"../Daily.xlsx", "sub/Daily.xlsx", "..", ""}) {
    EXPECT_TRUE(SaveReportReplacing(book_, folder_ + "/inner", bad, "ann")) << bad;
    EXPECT_TRUE(SaveReportExclusive(book_, folder_ + "/inner", bad, "ann").second) << bad;
  }
  // is_empty is stricter than ListedReports, as it would also notice an owner records' folder made
  // for a refused name.
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/inner"));
  // The inner folder has to go first, because ListedReports counts subfolders as names too.
  std::filesystem::remove(folder_ + "/inner");
  EXPECT_TRUE(ListedReports(folder_).empty());
}

TEST_F(ReportFiles, DailyNameIsReplaced) {
  // Two saves under one name must leave one file and no " (2)", unlike SaveReportExclusive. The
  // replacement must also end with the same 0640 permissions.
  ASSERT_FALSE(SaveReportReplacing(book_, folder_, "Report_Role_2026_01_02.xlsx", "ann"));
  ASSERT_FALSE(SaveReportReplacing(book_, folder_, "Report_Role_2026_01_02.xlsx", "ann"));
  EXPECT_EQ(ListedReports(folder_), std::set<std::string>{"Report_Role_2026_01_02.xlsx"});
  struct stat st {};
  ASSERT_EQ(::stat((folder_ + "/Report_Role_2026_01_02.xlsx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace appshared
