// rud-ev's workbook export of the metric validation over HTTP on the controller fixture, each workbook
// read back with the project's reader and with openpyxl: the header, title and total styles, the month
// columns of From and To, the rows by geography as the grid has them, the staged values under the months,
// the year to date and the full year, the file names of exports at once, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rudev_staging/staging_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenSheet;

// Column letter for an index counted from 0: 0 is A, 8 is I. It makes a single letter, so c must
// stay between 0 and 25; the widest use here is well inside that.
std::string ExportCol(int c) { return std::string(1, char('A' + c)); }

// Adds the download directory to the staging fixture: each test starts with no export files in it,
// posts export requests and reads back the workbooks the server wrote there. The clean start
// matters because the names of new files depend on those already present.
class Export : public Staging {
 protected:
  void SetUp() override {
    Staging::SetUp();
    REQUIRE_OPENPYXL();
    // Kept because one test points DownloadPath at a missing directory; TearDown puts this value
    // back.
    savedDownload_ = base_->DownloadPath;
    fs::create_directories(base_->DownloadPath);
    RemoveExports();
  }
  void TearDown() override {
    // The path is restored before the removal, so that the files are deleted from the directory
    // the exports went to and not looked for in a path a test has set.
    base_->DownloadPath = savedDownload_;
    RemoveExports();
    Staging::TearDown();
  }
  static void RemoveExports() {
    // With an error code a missing directory gives an empty loop instead of an exception, so this
    // also works when there is nothing to clean. The comparison with position 0 keeps to names
    // that begin with stagingarea and leaves other downloads alone.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base_->DownloadPath, ec))
      if (e.path().filename().string().rfind("stagingarea", 0) == 0) fs::remove(e.path(), ec);
  }
  static std::vector<std::string> Files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base_->DownloadPath, ec))
      if (e.path().filename().string().rfind("stagingarea", 0) == 0) out.push_back(e.path().filename().string());
    // A directory is listed in no defined order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  static Answer Exported(Browser& b, const M& body) {
    return Post(b, "/rud-ev/stagingarea/exportxls", toolkit::Jsonify(Value(body)));
  }
  // Checks that an answer reports success and gives the file name from its Data field, relative to
  // DownloadPath. The checks are EXPECT because a function returning a value cannot use ASSERT; an
  // answer that is no JSON object gives an empty name, which Read takes as nothing to open.
  static std::string Written(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return "";
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "ok") << a.body;
    return a.json.AsM().GetString("Data");
  }
  // Opens the workbook an answer names and returns its one sheet. When the export failed or no
  // sheet was read, an empty SeenSheet comes back with the failure already recorded, so the
  // caller's own comparisons fail as well.
  static SeenSheet Read(const Answer& a) {
    const std::string name = Written(a);
    if (name.empty()) return {};
    auto sheets = workbook_check::ReadWorkbook((fs::path(base_->DownloadPath) / name).string());
    EXPECT_EQ(sheets.size(), 1u);
    return sheets.empty() ? SeenSheet() : sheets[0];
  }
  // The first cells of the rows from row 2 on.
  static std::vector<std::string> FirstColumn(const SeenSheet& s) {
    std::vector<std::string> out;
    // Rows are counted from 1 as in the workbook, so the last one is rowSizes.size() itself; row
    // 1, the header, is left out.
    for (size_t r = 2; r <= s.rowSizes.size(); ++r) out.push_back(s.At("A" + std::to_string(r)));
    return out;
  }
  // The default request is March to June 2017, constant FX, actuals, metric BM1. Entries of extra
  // are set over it, so a test names just what differs: {"BMID", ""} empties the metric choice,
  // and {"Country", "SG"} adds a filter to the defaults.
  static M Body(const M& extra) {
    M body{{"From", "201703"}, {"To", "201706"}, {"FX", "constant"}, {"SelectedScenario", "Actuals"}, {"BMID", "BM1"}};
    for (const auto& e : extra.Entries()) body.Set(e.key, e.value);
    return body;
  }

 private:
  std::string savedDownload_;
};

TEST_F(Export, TheWorkbookHasTheHeaderTitleAndTotalStylesAndTheStagedValues) {
  // A second country in AME gives that region its TOTAL AME row; with Kenya alone the unfiltered
  // export has none. The rows from Nigeria down move by two compared with the tests that do not
  // add it.
  Country("r5", "NG", "AME", "Africa", "Nigeria");
  // The number after the year is the period: 1 to 12 are months, 17 the year to date, 18 the full
  // year. Of the last three values the first is the actual and the second the budget. The figures
  // for Singapore differ from each other, so a value taken from the wrong period, FX or year would
  // show up in its row.
  Stage("BM1", "GLOBAL", 2017, 3, "constant", 100, 1, 1);
  Stage("BM1", "SG", 2017, 3, "constant", 12.5, 1, 1);
  Stage("BM1", "SG", 2017, 6, "constant", -4, 1, 1);
  Stage("BM1", "SG", 2017, 17, "constant", 40, 1, 1);
  Stage("BM1", "SG", 2017, 18, "constant", 80, 1, 1);
  Stage("BM1", "SG", 2017, 7, "constant", 9, 1, 1);           // after To: not shown
  Stage("BM1", "SG", 2017, 3, "respective", 77, 1, 1);        // another FX
  Stage("BM1", "SG", 2018, 3, "constant", 55, 1, 1);          // another year
  Stage("BM1", "AME", 2017, 4, "constant", 3, 1, 1);          // the total row's own
  Browser b = Login("ann");
  // Year is sent with text that is no year to show that the export does not depend on it.
  const SeenSheet s = Read(Exported(b, Body(M{{"Year", "not read"}})));
  EXPECT_EQ(s.name, "Sheet1");
  // Nine columns: the metric, the baseline, four months, year to date, full year and target. They
  // fill A to I, which is why J1 is expected to be empty.
  const std::vector<std::string> header{"Metrics",  "Baseline 2017",   "Mar-2017",
                                        "Apr-2017", "May-2017",        "Jun-2017",
                                        "YTD Actual 2017", "Full Year Forecast 2017", "Target 2018"};
  for (size_t c = 0; c < header.size(); ++c) {
    const std::string cell = ExportCol(int(c)) + "1";
    EXPECT_EQ(s.At(cell), header[c]) << cell;
    EXPECT_EQ(s.fonts.at(cell), (workbook_check::SeenFont{"calibri", 12, "FFFFFF", true})) << cell;
    EXPECT_EQ(s.fills.at(cell), (workbook_check::SeenFill{"solid", "516380"})) << cell;
    EXPECT_TRUE(s.wrap.at(cell)) << cell;
  }
  EXPECT_EQ(s.At("J1"), "");
  // The title over itself and the 16 cells to its right, with only four months.
  EXPECT_EQ(s.At("A2"), "Deposits Growth");
  EXPECT_EQ(s.merges, std::set<std::string>{"A2:Q2"});
  EXPECT_EQ(s.fonts.at("A2"), (workbook_check::SeenFont{"calibri", 12, "FFFFFF", true}));
  EXPECT_EQ(s.fills.at("A2"), (workbook_check::SeenFill{"solid", "516380"}));
  // The title may have no wrap entry at all, so count is asked first; at on a missing key would
  // throw.
  EXPECT_FALSE(s.wrap.count("A2") && s.wrap.at("A2"));

  EXPECT_EQ(FirstColumn(s), (std::vector<std::string>{"Deposits Growth", "GLOBAL", "Kenya", "Nigeria", "TOTAL AME",
                                                      "Singapore", "Thailand", "TOTAL ASA ex THPH", "Hong Kong",
                                                      "TOTAL EA"}));
  // Singapore (row 7): the months, the year to date (17) and the full year (18); no baseline, no target.
  // April and May have no staged row: empty cells.
  const std::vector<std::string> singapore{"Singapore", "N/A", "12.5", "", "", "-4", "40", "80", "N/A"};
  for (size_t c = 0; c < singapore.size(); ++c) EXPECT_EQ(s.At(ExportCol(int(c)) + "7"), singapore[c]) << c;
  // C is March and D is April. The 3 in TOTAL AME is the row staged under the region's own code:
  // neither Kenya nor Nigeria has an April value it could be summed from.
  EXPECT_EQ(s.At("C3"), "100");
  EXPECT_EQ(s.At("D6"), "3");
  // Bold for GLOBAL and TOTAL AME only; every cell framed thin in calibri 12.
  for (int row : {3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    // The expected weight is chosen by the row's name and not its number, so the check also covers
    // that the totals of the other regions stay plain.
    const std::string name = s.At("A" + std::to_string(row));
    const bool total = name == "GLOBAL" || name == "TOTAL AME";
    for (int c = 0; c < 9; ++c) {
      const std::string cell = ExportCol(c) + std::to_string(row);
      EXPECT_EQ(s.bold.at(cell), total) << cell;
      EXPECT_EQ(s.fonts.at(cell).name, "calibri") << cell;
      EXPECT_EQ(s.fonts.at(cell).size, 12) << cell;
      for (const auto& side : s.borders.at(cell)) EXPECT_EQ(side.style, "thin") << cell;
    }
  }
  // The budget scenario reads the budgets.
  const SeenSheet budget = Read(Exported(b, Body(M{{"SelectedScenario", "Budget"}})));
  EXPECT_EQ(budget.At("C7"), "1");
  EXPECT_EQ(budget.At("D7"), "");
}

TEST_F(Export, APeriodNothingWasStagedForIsAnEmptyFramedCellAndAStoredZeroStaysZero) {
  // Keeps apart two cases that are easily merged: a stored 0 is printed as "0", a period without a
  // row is an empty cell. April holds 5 as actual and 7 as budget, so each scenario has a figure
  // of its own. GLOBAL's full year has budget 0, so it reads 60 under Actuals and "0", not empty,
  // under Budget.
  Stage("BM1", "SG", 2017, 3, "constant", 0, 0, 0);  // a stored 0
  Stage("BM1", "SG", 2017, 4, "constant", 5, 7, 0);
  Stage("BM1", "SG", 2017, 17, "constant", 0, 0, 0);  // the year to date, stored as 0; no full year
  Stage("BM1", "GLOBAL", 2017, 18, "constant", 60, 0, 0);
  Browser b = Login("ann");
  struct Case {
    const char* scenario;
    std::vector<std::string> singapore, global;
  };
  // Metrics, Baseline, Mar..Jun, YTD, FY, Target.
  for (const Case& c : {Case{"Actuals", {"Singapore", "N/A", "0", "5", "", "", "0", "", "N/A"},
                             {"GLOBAL", "N/A", "", "", "", "", "", "60", "N/A"}},
                        Case{"Budget", {"Singapore", "N/A", "0", "7", "", "", "0", "", "N/A"},
                             {"GLOBAL", "N/A", "", "", "", "", "", "0", "N/A"}}}) {
    // Filtering by country leaves the title in row 2 and Singapore in row 3, without GLOBAL or
    // totals. The export without the filter has GLOBAL in row 3, so both expected lists are
    // compared with the same row number.
    const SeenSheet s = Read(Exported(b, Body(M{{"Country", "SG"}, {"SelectedScenario", c.scenario}})));
    // Fatal on purpose: if row 3 were another geography, each cell comparison below would fail
    // with a misleading message.
    ASSERT_EQ(FirstColumn(s), (std::vector<std::string>{"Deposits Growth", "Singapore"})) << c.scenario;
    for (size_t col = 0; col < c.singapore.size(); ++col) {
      const std::string cell = ExportCol(int(col)) + "3";
      EXPECT_EQ(s.At(cell), c.singapore[col]) << c.scenario << " " << cell;
      // An empty cell is written all the same, framed in the row's font.
      ASSERT_TRUE(s.borders.count(cell)) << c.scenario << " " << cell;
      for (const auto& side : s.borders.at(cell)) EXPECT_EQ(side.style, "thin") << cell;
      EXPECT_EQ(s.fonts.at(cell).name, "calibri") << cell;
    }
    const SeenSheet whole = Read(Exported(b, Body(M{{"SelectedScenario", c.scenario}})));
    ASSERT_EQ(whole.At("A3"), "GLOBAL");
    for (size_t col = 0; col < c.global.size(); ++col) {
      const std::string cell = ExportCol(int(col)) + "3";
      EXPECT_EQ(whole.At(cell), c.global[col]) << c.scenario << " " << cell;
      EXPECT_TRUE(whole.bold.at(cell)) << cell;
    }
    // Kenya: nothing staged at all, every staged column empty.
    ASSERT_EQ(whole.At("A4"), "Kenya");
    // C to F are the months, G the year to date and H the full year. B is the baseline, which
    // reads N/A and not empty when there is none.
    for (const char* cell : {"C4", "D4", "E4", "F4", "G4", "H4"}) EXPECT_EQ(whole.At(cell), "") << cell;
    EXPECT_EQ(whole.At("B4"), "N/A");
  }
}

TEST_F(Export, TheRowsFollowTheGridsRuleForEachGeographyAndMetricChoice) {
  Browser b = Login("ann");
  struct Case {
    M extra;
    std::vector<std::string> rows;
  };
  // The whole-bank order: GLOBAL first, then each major region's countries followed by its total.
  // AME has Kenya alone and shows no total here, while EA, with Hong Kong alone, does.
  const std::vector<std::string> all{"GLOBAL", "Kenya", "Singapore", "Thailand", "TOTAL ASA ex THPH", "Hong Kong",
                                     "TOTAL EA"};
  std::vector<std::string> threeMetrics;
  // Each metric repeats the full set of rows under its own title, so three metrics make 3 * (1 +
  // 7) = 24 rows below the header.
  for (const char* title : {"Deposits Growth", "Customer Rating", "Card Share"}) {
    threeMetrics.push_back(title);
    threeMetrics.insert(threeMetrics.end(), all.begin(), all.end());
  }
  std::vector<std::string> withAll{"Deposits Growth"};
  withAll.insert(withAll.end(), all.begin(), all.end());
  // A region filter drops GLOBAL and shows the region's total even for the single country of AME.
  // Region and country filters both apply: AME with SG leaves no geography, just the title. Search
  // counts once BMID is empty, and its case matters: "card" finds Card Share, "Card" finds nothing
  // and leaves the header alone.
  const Case cases[] = {
      // A first major region of one country gets no total row.
      {M(), withAll},
      {M{{"Country", "SG"}}, {"Deposits Growth", "Singapore"}},
      {M{{"Region", "ASA ex THPH"}}, {"Deposits Growth", "Singapore", "Thailand", "TOTAL ASA ex THPH"}},
      {M{{"Region", "AME"}}, {"Deposits Growth", "Kenya", "TOTAL AME"}},
      {M{{"Region", "AME"}, {"Country", "SG"}}, {"Deposits Growth"}},
      // BMID given: Search has no effect; both empty: every metric of every category.
      {M{{"Search", "card"}, {"Country", "SG"}}, {"Deposits Growth", "Singapore"}},
      {M{{"BMID", ""}, {"Search", "card"}, {"Country", "SG"}}, {"Card Share", "Singapore"}},
      {M{{"BMID", ""}, {"Search", "Card"}}, {}},
      {M{{"BMID", ""}}, threeMetrics},
  };
  for (const Case& c : cases) {
    const SeenSheet s = Read(Exported(b, Body(c.extra)));
    EXPECT_EQ(FirstColumn(s), c.rows) << c.extra.ToBytes();
    EXPECT_EQ(s.At("A1"), "Metrics");
  }
  // An empty region master: the header and one title row per metric.
  Clear("Region");
  const SeenSheet empty = Read(Exported(b, Body(M{{"BMID", ""}})));
  EXPECT_EQ(FirstColumn(empty), (std::vector<std::string>{"Deposits Growth", "Customer Rating", "Card Share"}));
  EXPECT_EQ(empty.merges, (std::set<std::string>{"A2:Q2", "A3:Q3", "A4:Q4"}));
}

TEST_F(Export, TheMonthsComeFromFromAndToAndAnythingElseIsRefused) {
  Browser b = Login("ann");
  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> months;
  };
  // An empty end is filled from the year of the other one: To 201702 starts in January 2017, From
  // 201811 runs to December 2018.
  const Case cases[] = {
      {"201703", "201706", {"Mar-2017", "Apr-2017", "May-2017", "Jun-2017"}},
      {"", "201702", {"Jan-2017", "Feb-2017"}},
      {"201811", "", {"Nov-2018", "Dec-2018"}},
  };
  for (const Case& c : cases) {
    const SeenSheet s = Read(Exported(b, Body(M{{"From", c.from}, {"To", c.to}})));
    for (size_t i = 0; i < c.months.size(); ++i) EXPECT_EQ(s.At(ExportCol(int(i) + 2) + "1"), c.months[i]) << c.from;
    // The months start at column C, index 2, so the year to date follows at 2 plus their number:
    // four months put it in G, two in E. This pins the count of months, not just their names. Its
    // heading stays at 2017 even for months of 2018.
    EXPECT_EQ(s.At(ExportCol(int(c.months.size()) + 2) + "1"), "YTD Actual 2017") << c.from;
  }
  // With both ends empty the export covers the whole current year in local time: twelve months
  // fill C to N, and the year to date lands in O.
  const SeenSheet year = Read(Exported(b, Body(M{{"From", ""}, {"To", ""}})));
  EXPECT_EQ(year.At("C1"), "Jan-" + std::to_string(toolkit::Time::Now().Local().Year()));
  EXPECT_EQ(year.At("O1"), "YTD Actual 2017");
  // Refused: a date with a dash, month 13, a word, and a From later than To. One bad end is
  // enough, as the valid 201703 beside 201713 shows.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"2017-03", "201706"}, {"201703", "201713"}, {"", "June"}, {"201706", "201703"}}) {
    Answer a = Exported(b, Body(M{{"From", Value(from)}, {"To", Value(to)}}));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << from << " " << to << " " << a.body;
  }
  Answer bad = Exported(b, Body(M{{"To", "201713"}}));
  EXPECT_NE(bad.json.AsM().GetString("Message").find("is not a year and month"), std::string::npos) << bad.body;
  // Three from the cases and one for the current year; the refused requests must not leave a file
  // behind.
  EXPECT_TRUE(Files().size() == 4u) << "only the four exports that succeeded wrote a file";
}

TEST_F(Export, ExportsAtOnceGetFilesOfTheirOwnAndAFailedSaveLeavesNone) {
  Browser b = Login("ann");
  // Sized before the threads start, so each writes its own element and the vector never grows
  // under them; no lock is needed. The index is captured by value because the loop goes on
  // changing it.
  std::vector<std::string> names(4);
  std::vector<std::thread> runs;
  for (size_t i = 0; i < names.size(); ++i)
    runs.emplace_back([&, i] {
      // Each thread signs in with a browser of its own, so the requests share no client state and
      // can overlap.
      Browser own = Login("ann");
      names[i] = Written(Exported(own, Body(M())));
    });
  // All threads have to be joined before names is sorted and read. A space sorts before a dot,
  // which puts "stagingarea (2).xlsx" ahead of "stagingarea.xlsx". Four different names, equal to
  // the files on disk, show that no export took over another's file; which thread got which name
  // is left open.
  for (auto& t : runs) t.join();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"stagingarea (2).xlsx", "stagingarea (3).xlsx", "stagingarea (4).xlsx",
                                             "stagingarea.xlsx"}));
  EXPECT_EQ(Files(), names);

  // A path made unique by a new ObjectId, so it does not exist. The export has to answer with an
  // error and must not create the directory to get its file written.
  base_->DownloadPath = (fs::temp_directory_path() / ("pxq-missing-" + toolkit::ObjectId::New().Hex())).string();
  Answer missing = Exported(b, Body(M()));
  ASSERT_TRUE(missing.json.IsMap()) << missing.body;
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool()) << missing.body;
  EXPECT_FALSE(fs::exists(base_->DownloadPath));
}

TEST_F(Export, TheExportNeedsTheReadRight) {
  // The rights go before the login, so this session starts without any. The denial comes as a JSON
  // answer with IsError set, and no file may be written for it.
  ClearRights();
  Browser b = Login("ann");
  Answer a = Exported(b, Body(M()));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(Files().empty());
  AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}}, M(), M());
  // A new login follows the grant of the read right. The plain name without a number confirms that
  // the refused request left no file in the directory.
  Browser reader = Login("ann");
  EXPECT_EQ(Written(Exported(reader, Body(M()))), "stagingarea.xlsx");
}

}  // namespace
}  // namespace rudev_controllers_test
