// The initiative master workbook over HTTP: its rows, value forms and styles read back with the project's
// reader and with openpyxl, the scope of the user, a missing reference that stops it, and its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/rud-ev/controllers/initiativemaster/master_export.h"
#include "rudev_initiative_master/master_fixture.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"
#include "xlsx/cell_name.h"
#include "xlsx/reader.h"

namespace {

namespace fs = std::filesystem;
namespace im = rudev::controllers::initiative_master;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_master_test::MasterTest;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenSheet;

// Drives the workbook export through HTTP posts and checks the file it leaves in the download
// folder. A typical test stores initiatives through the fixture, signs in, calls Exported to post
// the request and get the file name, and passes that name to Read, which opens the workbook with
// two readers and returns the cells for checking. The expected dates come from LocalText, so they
// follow the time zone of the machine. The download path and the export clock are shared by the
// process, so a test that changes one relies on it being put back, in the test itself or in
// TearDown.
constexpr const char* kExport = "/rud-ev/initiativemaster/getdataxls";

// A clock that stands still: every call gives the same second, so two exports made under it get
// the same time stamp.
toolkit::Time FixedNow() { return toolkit::Time::Date(2026, 12, 19, 10, 11, 12); }

// The local time's text as the export writes it, from the C library's own conversion.
std::string LocalText(int64_t unix) {
  std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  // localtime_r fills the caller's tm and applies the zone of the process, so the expected text
  // moves with the machine's zone just as a local-time export does. A fixed zone here would break
  // the suite on other machines.
  localtime_r(&t, &tm);
  // The format gives 20 characters in the C locale, as in "Mar-05-2017 14:30:00", so 40 bytes
  // leave room for the terminator and for longer month names.
  char buf[40];
  std::strftime(buf, sizeof buf, "%b-%d-%Y %H:%M:%S", &tm);
  return buf;
}

// Gives each test an absent download folder and no fixed clock, and holds the steps the tests
// share: post the export, list the files, read one back, check the title row.
class ExportTest : public MasterTest {
 protected:
  void SetUp() override {
    MasterTest::SetUp();
    folder_ = fs::path(Folder()) / base_->DownloadPath;
    // The whole folder goes, not just its files, so workbooks of earlier tests cannot be counted
    // and a successful export also shows that the folder is made when it is missing. remove_all
    // reports no error when there is nothing to remove.
    fs::remove_all(folder_);
    rudev::controllers::InitiativeMasterController::SetExportClock(nullptr);
  }
  void TearDown() override {
    // TwoExportsInOneSecondGiveTwoFiles sets a fixed clock and does not clear it itself, so this
    // call keeps it from reaching later tests, also after a failed assertion.
    rudev::controllers::InitiativeMasterController::SetExportClock(nullptr);
    MasterTest::TearDown();
  }
  std::vector<std::string> Workbooks() const {
    std::vector<std::string> out;
    // A directory_iterator over a missing folder throws, and the folder is missing until a first
    // export has been written, so that case is answered with an empty list.
    if (!fs::exists(folder_)) return out;
    for (const auto& e : fs::directory_iterator(folder_))
      if (e.is_regular_file() && e.path().extension() == ".xlsx") out.push_back(e.path().filename().string());
    // The iterator's order is unspecified; sorting makes the list comparable with a literal one.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The export's file name, after checking its answer.
  std::string Exported(Browser& b) {
    // The checks here are EXPECT and not ASSERT because a fatal assertion can only be used in a
    // function that returns void. After a failed export the test therefore goes on with whatever
    // "Data" holds.
    Answer a = Post(b, kExport, "");
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "") << a.body;
    return a.json.AsM().GetString("Data");
  }
  // The one sheet of the file, read by both readers, with every stored cell checked to be text but the
  // progress and the planned cost (columns H and I), which are numbers.
  SeenSheet Read(const std::string& name) {
    const std::string path = (folder_ / name).string();
    auto [reader, err] = xlsx::Reader::Open(path);
    EXPECT_FALSE(err) << err.Text();
    auto [view, serr] = reader.Sheet(0);
    EXPECT_FALSE(serr) << serr.Text();
    // Rows and columns count from 0 here, while cell names count rows from 1: r = 1, c = 7 is
    // reported as H2.
    for (int r = 0; r < view.RowCount(); ++r)
      for (int c = 0; c < view.Row(r).Size(); ++c)
        // An empty text is stored as a blank cell (the file format keeps no empty string).
        if (!view.Cell(r, c).Empty() || !view.Cell(r, c).Text().empty()) {
          // Row 0 is left out because the titles above the two figure columns are texts like the
          // other titles.
          const bool figure = r > 0 && (c == 7 || c == 8);
          EXPECT_EQ(view.Cell(r, c).Type(), figure ? xlsx::CellType::Number : xlsx::CellType::Text)
              << xlsx::ColumnName(c) << r + 1;
        }
    // The second, independent reading guards against a mistake that the project's own writer and
    // reader share and that would cancel out between them.
    std::vector<SeenSheet> sheets = workbook_check::ReadWorkbook(path);
    EXPECT_EQ(sheets.size(), 1u);
    // The size check above does not stop the method, so an empty result must be caught here before
    // the first sheet is taken.
    return sheets.empty() ? SeenSheet() : sheets[0];
  }
  void ExpectTitles(const SeenSheet& s) {
    EXPECT_EQ(s.name, "Sheet1");
    const auto& titles = im::MasterWorkbookTitles();
    // Fatal, because titles[21] below would read past the end of a shorter list. It leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(titles.size(), 22u);
    EXPECT_EQ(titles[0], "Clarity Id");
    EXPECT_EQ(titles[21], "Milestones Status");
    for (size_t c = 0; c < titles.size(); ++c) {
      const std::string cell = xlsx::ColumnName(static_cast<int>(c)) + "1";
      EXPECT_EQ(s.At(cell), titles[c]) << cell;
      // at() throws for a cell that is not in the map, so a title without recorded style fails the
      // test instead of passing as a default value.
      EXPECT_TRUE(s.bold.at(cell)) << cell;
      EXPECT_EQ(s.fonts.at(cell).name, "Calibri");
      EXPECT_EQ(s.fonts.at(cell).size, 11);
    }
    EXPECT_TRUE(s.widths.empty());
    // The empty test has to come first: begin() of an empty map must not be dereferenced. A
    // recorded fill passes when it has no pattern.
    EXPECT_TRUE(s.fills.empty() || s.fills.begin()->second.pattern.empty());
  }
  fs::path folder_;
};

TEST(MasterValueForms, Dates) {
  const toolkit::Time t = toolkit::Time::Date(2017, 3, 5, 14, 30, 0);
  EXPECT_EQ(im::MilestoneDateText(t), LocalText(t.UnixSec()));
  // The same wall clock reading at eight hours east is a different moment: 14:30 minus 8:00 is
  // 06:30 UTC. The text must be made from the moment, not from the hour and minute the value was
  // built with.
  EXPECT_EQ(im::MilestoneDateText(toolkit::Time::Date(2017, 3, 5, 14, 30, 0, 0, 8 * 3600, "SGT")),
            LocalText(toolkit::Time::Date(2017, 3, 5, 6, 30, 0).UnixSec()));
}

TEST_F(ExportTest, OneRowPerMilestoneWithTheInitiativeRepeatedAndNamesForCodes) {
  StoreMasters();
  // Three milestones here and one below give four data rows, so five rows with the titles.
  Insert("Initiative", Initiative("I-1", "Alpha", {Milestone("Plan", {"SG", "MY"}), Milestone("Build", {"SG"}),
                                                   Milestone("Go", {})}));
  M b = Initiative("I-2", "Beta", {Milestone("Only", {"HK"})});
  // Figures that differ from the fixture's 42.5 and 1234567.5, so row 5 cannot pass with values
  // carried over from the rows of the first initiative.
  b.Set("ProgressCompletion", 43.5);
  b.Set("PlannedCost", 495000.75);
  Insert("Initiative", b);
  Browser ed = Login("eda");
  const std::string name = Exported(ed);
  EXPECT_EQ(name.rfind("Initiative Master ", 0), 0u) << name;
  // The stamp comes from the running clock, so only its length can be checked: 18 characters of
  // prefix, 14 digits and 5 for the extension make 37.
  EXPECT_EQ(name.size(), std::string("Initiative Master 20261219101112.xlsx").size()) << name;
  EXPECT_EQ(Workbooks(), (std::vector<std::string>{name}));
  const SeenSheet s = Read(name);
  ExpectTitles(s);
  EXPECT_EQ(s.rowSizes.size(), 5u);
  // Rows 2 to 4 belong to the first initiative. Columns A to Q (c from 0 to 16) hold its own
  // fields and must repeat on each of its rows; from R on the cells come from the milestone and
  // may differ.
  for (int row = 2; row <= 4; ++row)
    for (int c = 0; c < 17; ++c) {
      const std::string col = xlsx::ColumnName(c);
      EXPECT_EQ(s.At(col + std::to_string(row)), s.At(col + "2")) << col << row;
    }
  // K2, L2 and S2 show lists joined by a bare comma. M2, N2 and O2 hold names looked up from the
  // stored codes CAT1, DRV1 and LC1, and S4 shows that a milestone without countries gives an
  // empty cell and still gets its row.
  const std::vector<std::pair<std::string, std::string>> alpha = {
      {"A2", "CL-I-1"}, {"B2", "Alpha"}, {"C2", "Jane Tan"}, {"D2", "Raj Iyer"}, {"E2", "Slow onboarding"},
      {"F2", "Digital onboarding"}, {"G2", "Strategic"}, {"H2", "42.5"}, {"I2", "1234567.5"}, {"J2", "Growth"},
      {"K2", "ASA,AME"}, {"L2", "SG,MY"}, {"M2", "Customer"}, {"N2", "Digital Sales"}, {"O2", "Launch"},
      {"P2", "CBLED"}, {"Q2", "High"}, {"R2", "Plan"}, {"S2", "SG,MY"}, {"V2", "On Track"}, {"R3", "Build"},
      {"S3", "SG"}, {"R4", "Go"}, {"S4", ""}, {"H5", "43.5"}, {"I5", "495000.75"}, {"R5", "Only"}, {"B5", "Beta"}};
  for (const auto& [cell, text] : alpha) EXPECT_EQ(s.At(cell), text) << cell;
  // The figures as numbers with their decimals, the cost shown with its cents.
  EXPECT_EQ(s.numberFormats.at("I5"), "#,##0.00");
  // The progress keeps the default number format, so only the cost column is shown with grouping
  // and two decimals.
  EXPECT_EQ(s.numberFormats.at("H5"), "");
  EXPECT_EQ(s.At("T2"), LocalText(toolkit::Time::Date(2017, 3, 5, 14, 30, 0).UnixSec()));
  EXPECT_EQ(s.At("U2"), LocalText(toolkit::Time::Date(2018, 11, 20, 9, 5, 7).UnixSec()));
  for (const auto& [cell, font] : s.fonts) {
    EXPECT_EQ(font.name, "Calibri") << cell;
    EXPECT_EQ(font.size, 11) << cell;
    // The titles end at column V, so the column is one letter and substr(1) is the row: "B12"
    // gives "12". Only row 1 may be bold.
    if (cell.size() > 1 && cell.substr(1) != "1" && cell != "1") { EXPECT_FALSE(s.bold.at(cell)) << cell; }
  }
}

TEST_F(ExportTest, AnEmptyRegisterGivesTheTitleRowOnly) {
  Browser ed = Login("eda");
  const SeenSheet s = Read(Exported(ed));
  ExpectTitles(s);
  EXPECT_EQ(s.rowSizes.size(), 1u);
}

TEST_F(ExportTest, AMissingReferenceOfAnInitiativeWithoutMilestonesStopsTheExport) {
  StoreMasters();
  Insert("Initiative", Initiative("I-1", "Alpha", {Milestone("Plan", {"SG"})}));
  for (const char* key : {"LifeCycleId", "BusinessDriverId", "SCCategory"}) {
    // Each round starts from an empty table; otherwise the orphan of the round before would stop
    // the export and hide whether the current key is checked.
    Clear("Initiative");
    Insert("Initiative", Initiative("I-1", "Alpha", {Milestone("Plan", {"SG"})}));
    // Without milestones the orphan would add no row to the sheet, yet its unknown code must still
    // stop the export. The valid initiative beside it shows that one bad reference refuses the
    // whole file.
    M orphan = Initiative("I-2", "Orphan", {});
    orphan.Set(key, "MISSING");
    Insert("Initiative", orphan);
    Browser ed = Login("eda");
    Answer a = Post(ed, kExport, "");
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << key << " " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("Not found"), std::string::npos) << key << " " << a.body;
    EXPECT_TRUE(Workbooks().empty()) << key;
  }
}

// A fresh scorecard: the category has no summary driver yet and the initiative no driver or life cycle.
// The category's own name fills its cell, the empty codes give empty cells, and the grid's names agree.
TEST_F(ExportTest, ACategoryWithoutSummaryDriversAndEmptyCodesExportWithTheirNames) {
  // StoreMasters is not called, so no summary driver can name the category and the name has to
  // come from this row, matched by its "idx".
  Insert("BusinessDriverL1", M{{"_id", 5}, {"idx", "SC5"}, {"name", "Everyday banking"}});
  M fresh = Initiative("I-9", "Fresh", {Milestone("Plan", {"SG"})});
  fresh.Set("SCCategory", "SC5");
  // An empty code means that nothing has been chosen and gives an empty cell, unlike an unknown
  // code such as "MISSING", which stops the export.
  fresh.Set("BusinessDriverId", "");
  fresh.Set("LifeCycleId", "");
  Insert("Initiative", fresh);
  Browser ed = Login("eda");
  const SeenSheet s = Read(Exported(ed));
  EXPECT_EQ(s.At("B2"), "Fresh");
  EXPECT_EQ(s.At("M2"), "Everyday banking");
  EXPECT_EQ(s.At("N2"), "");
  EXPECT_EQ(s.At("O2"), "");
  Answer names = Post(ed, "/rud-ev/initiativemaster/getreferencenames", "{}");
  ASSERT_TRUE(names.json.IsMap()) << names.body;
  EXPECT_EQ(names.json.AsM().Get("Data").AsM().Get("Categories").AsM().GetString("SC5"), "Everyday banking") << names.body;
}

// The major region of each country of the country master, by name and by code, which the grid shows
// for an initiative whose regions come from its milestones; a row without a major region names none.
TEST_F(ExportTest, TheReferenceNamesGiveEachCountrysMajorRegion) {
  // The fixture's set-up does not empty "Region", so it is done here to keep other rows out of the
  // answer.
  Clear("Region");
  Insert("Region", M{{"_id", "r-sg"}, {"Major_Region", "ASIA"}, {"Country", "Singapore"}, {"CountryCode", "SG"}});
  Insert("Region", M{{"_id", "r-ke"}, {"Major_Region", "AME"}, {"Country", "Kenya"}, {"CountryCode", "KE"}});
  Insert("Region", M{{"_id", "r-xx"}, {"Major_Region", ""}, {"Country", "Nowhere"}, {"CountryCode", "XX"}});
  Browser ed = Login("eda");
  Answer names = Post(ed, "/rud-ev/initiativemaster/getreferencenames", "{}");
  ASSERT_TRUE(names.json.IsMap()) << names.body;
  const M regions = names.json.AsM().Get("Data").AsM().Get("Regions").AsM();
  EXPECT_EQ(regions.GetString("Singapore"), "ASIA") << names.body;
  EXPECT_EQ(regions.GetString("SG"), "ASIA");
  EXPECT_EQ(regions.GetString("KE"), "AME");
  // Has tells an absent key from one that is present with an empty text; the row without a major
  // region must add neither its name nor its code.
  EXPECT_FALSE(regions.Has("Nowhere"));
  EXPECT_FALSE(regions.Has("XX"));
}

TEST_F(ExportTest, ACountryReaderExportsTheGridsInitiativesOnly) {
  StoreMasters();
  Insert("Initiative", Initiative("I-SG", "In SG", {Milestone("Go", {"SG"})}));
  // Two milestones in MY would add two rows, so a leak past the country scope shows in the row
  // count as well as in B2.
  Insert("Initiative", Initiative("I-MY", "In MY", {Milestone("Go", {"MY"}), Milestone("Later", {"MY"})}));
  Browser c = Login("cra");
  SetSession(c, "country", "SG");
  const SeenSheet s = Read(Exported(c));
  ASSERT_EQ(s.rowSizes.size(), 2u);
  EXPECT_EQ(s.At("B2"), "In SG");
  // No right: the title row only.
  Browser n = Login("noa");
  EXPECT_EQ(Read(Exported(n)).rowSizes.size(), 1u);
}

TEST_F(ExportTest, TwoExportsInOneSecondGiveTwoFiles) {
  StoreMasters();
  rudev::controllers::InitiativeMasterController::SetExportClock(&FixedNow);
  Browser ed = Login("eda");
  const std::string first = Exported(ed), second = Exported(ed);
  // With the clock standing still the time stamp alone would give both files one name, so the
  // names must be told apart in another way.
  EXPECT_NE(first, second);
  EXPECT_EQ(first, "Initiative Master " + std::string("20261219") +
                       first.substr(std::string("Initiative Master 20261219").size()));
  EXPECT_EQ(Workbooks().size(), 2u);
  // Reading the first file after the second was written shows that it is still a whole workbook.
  Read(first);
  Read(second);
}

TEST_F(ExportTest, AnUnwritableFolderAnswersAFailureAndLeavesNoFile) {
  // base_ outlives the test, so the path is kept and put back right after the post, before any
  // check, to leave later tests with the usual folder.
  const std::string kept = base_->DownloadPath;
  const fs::path blocker = fs::path(Folder()) / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  // The path runs through a regular file, so the folder cannot be created by any user. Permission
  // bits would not do, since root ignores them.
  base_->DownloadPath = (blocker / "download").string();
  Browser ed = Login("eda");
  Answer a = Post(ed, kExport, "");
  base_->DownloadPath = kept;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Data"), "") << a.body;
  // Workbooks looks in the usual folder, the next check at the blocked path, so a file written to
  // either place is noticed.
  EXPECT_TRUE(Workbooks().empty());
  EXPECT_FALSE(fs::exists(blocker / "download"));
}

}  // namespace
