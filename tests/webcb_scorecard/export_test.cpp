// The scorecard and metric-validation workbook exports of web-cb over HTTP on its loopback server, read
// back with the project's reader and with openpyxl: headings, merges, number formats, fills, fonts,
// borders by place, widths and heights, the three validation modes and month ranges, values of the
// wrong kind, names unique per request, a missing folder, the rights and the audit entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/models/access.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "webcb_scorecard/scorecard_support.h"
#include "workbook_check/workbook_check.h"

namespace webcb_scorecard_test {
namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenBorders;
using workbook_check::SeenFill;
using workbook_check::SeenSheet;

// Both exports treat this number as a missing value. The scorecard leaves such a cell blank,
// except in a country's budget comparison, which shows "N/A"; the validation sheet writes "N/A".
constexpr double kNA = 130895111188.0;

// Indexes 0 to 3 are left, right, top and bottom. Sides not asked for keep their default, so
// comparing with the result also proves that those lines are absent.
SeenBorders Sides(bool left, bool right, bool top, bool bottom) {
  SeenBorders b;
  if (left) b[0].style = "thin";
  if (right) b[1].style = "thin";
  if (top) b[2].style = "thin";
  if (bottom) b[3].style = "thin";
  return b;
}

SeenFill Solid(const std::string& colour) { return SeenFill{"solid", colour}; }

// A test builds a body, posts it as "exporter", checks the answer with Written and opens the named
// file with Read. The template and download paths in base_ are shared with the server, so a test
// may redirect them, and TearDown must put them back.
class Exports : public ScorecardServer {
 protected:
  void SetUp() override {
    ScorecardServer::SetUp();
    REQUIRE_OPENPYXL();
    // Must run before the first call of Exporter(), which logs this account in.
    GrantExporter();
    savedTemplate_ = base_->TemplatePath;
    savedDownload_ = base_->DownloadPath;
    fs::create_directories(base_->TemplatePath);
    fs::create_directories(base_->DownloadPath);
    // Old files have to go first: a leftover export of the same name would push the next one to "
    // (2)" and break the exact name checks.
    RemoveExports();
    webcb::controllers::StagingAreaController::SetExportClock(
        [] { return toolkit::Time::Date(2019, 5, 7, 10, 11, 12); });
  }
  void TearDown() override {
    // The fixed clock is static state of the controller, so it is replaced here lest it reach
    // tests that run later.
    webcb::controllers::StagingAreaController::SetExportClock({});
    // The paths are restored before the clean-up because RemoveExports walks the current ones. A
    // test that ended on a missing folder would otherwise leave its files behind in the real
    // folders.
    base_->TemplatePath = savedTemplate_;
    base_->DownloadPath = savedDownload_;
    RemoveExports();
    ScorecardServer::TearDown();
  }

  // The account "exporter" (role CB_EXPORTER) with the read right of SCORECARD and STAGINGAREA.
  static void GrantExporter() {
    // The fixture is set up anew for each test, but the account and its two rows are needed only
    // once per process.
    static bool granted = false;
    if (granted) return;
    granted = true;
    AddAccount("exporter", {"CB_EXPORTER"});
    // One row per export, with nothing but Global.Read set, so the passing tests also show that
    // reading is the only right the exports need.
    for (const char* access : {"SCORECARD", "STAGINGAREA"}) {
      webcb::AccessibilityModel row;
      row.ID = toolkit::ObjectId::New();
      row.RoleID = "CB_EXPORTER";
      row.AccessID = access;
      row.AllowStatus = true;
      row.Global.Read = true;
      // A grant that fails to save stops the set-up here, instead of showing up later as "Access
      // denied" in each export.
      if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
    }
  }
  static Browser& Exporter() {
    // The login happens on the first call and the session is then shared by the tests, which is
    // why a reference is returned.
    static Browser b = Login("exporter");
    return b;
  }
  // The export files of both folders (the owner records, dot files, left out).
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    // With an error code the iterator over a folder that cannot be opened is simply empty, so the
    // result is an empty list and no exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      // rfind with position 0 is a "starts with" test, so a dot file that merely contains the name
      // is not counted.
      if (name.rfind("stagingarea_", 0) == 0 || name.rfind("CB_Operational Scorecard", 0) == 0) out.push_back(name);
    }
    // Directory order is unspecified. After sorting, "name (2).xlsx" comes before "name.xlsx",
    // because a space sorts before a dot; the expected lists rely on this.
    std::sort(out.begin(), out.end());
    return out;
  }
  static void RemoveExports() {
    for (const std::string& folder : {base_->TemplatePath, base_->DownloadPath}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Matches the name anywhere, unlike Files, so the dot files that belong to an export are
        // removed with it.
        if (name.find("stagingarea_") != std::string::npos || name.find("CB_Operational Scorecard") != std::string::npos)
          fs::remove(e.path(), ec);
      }
    }
  }

  // ---- the scorecard export ----

  // A key metric as the grid answers it, with the page's LastUpdate.
  static M GridMetric(const std::string& description, const std::string& type, const std::string& decimals,
                      double ytd, const std::string& display = "green") {
    // The fixed figures land in known columns: baseline 10 in D, target 20 in E, ytd in F and the
    // budget comparison 5 in G. Many expected cells rest on them, so changing one here changes
    // several tests.
    return M{{"Description", description}, {"MetricType", type}, {"DecimalFormat", decimals},
             {"NABaseline", false}, {"NATarget", false}, {"NAActual", false}, {"NABudget", false},
             {"BaseLineValue", 10.0}, {"TargetValue", 20.0}, {"CurrentYTDValue", ytd},
             {"CurrentYTDValueVsBudget", 5.0}, {"Display", display}, {"RegionalData", Value(List{})},
             {"CountryData", Value(List{})}, {"LastUpdate", "Mar-2017"}};
  }
  static M Entry(const Value& ytd, const Value& vsBudget, const std::string& rag, bool naActual = false,
                 bool naBudget = false) {
    M e{{"NAActual", naActual}, {"NABudget", naBudget}, {"Rag", rag}};
    // A nil argument leaves the key out altogether. That lets a test tell a missing figure from
    // one that is present but holds the marker.
    if (!ytd.IsNil()) e.Set("CurrentYTDValue", ytd);
    if (!vsBudget.IsNil()) e.Set("CurrentYTDValueVsBudget", vsBudget);
    return e;
  }
  static Value CategoryOf(const std::string& name, const List& metrics) {
    return Value(M{{"Name", name}, {"BusinessMetric", Value(metrics)}});
  }
  static Answer Scorecard(Browser& b, const List& categories, const std::vector<std::string>& regions = {},
                          const std::vector<std::string>& countries = {}) {
    List r, c;
    for (const auto& x : regions) r.push_back(Value(x));
    for (const auto& x : countries) c.push_back(Value(x));
    // The categories travel as a JSON text inside the JSON body, while the region and country
    // names are plain arrays. The text can therefore be broken while the body around it stays
    // valid.
    const M body{{"SCData", toolkit::JsonString(Value(categories))}, {"RegionData", Value(r)}, {"CountryData", Value(c)}};
    return Post(b, "/web-cb/scorecard/exportexcelmbr", toolkit::Jsonify(Value(body)));
  }
  static Answer Scorecard(const List& categories, const std::vector<std::string>& regions = {},
                          const std::vector<std::string>& countries = {}) {
    return Scorecard(Exporter(), categories, regions, countries);
  }

  // ---- the validation export ----

  static Answer Staging(Browser& b, const M& body) {
    return Post(b, "/web-cb/stagingarea/exportxls", toolkit::Jsonify(Value(body)));
  }
  static Answer Staging(const M& body) { return Staging(Exporter(), body); }

  // ---- both ----

  // The answered file name, after checking the answer is a success with the message.
  static std::string Written(const Answer& a, const std::string& message) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    // The ASSERT macros cannot be used in a function that returns a value, so a body that is no
    // object is reported above and left here, before AsM is called on it.
    if (!a.json.IsMap()) return "";
    const M m = a.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(m.GetString("Message"), message) << a.body;
    return m.GetString("Data");
  }
  static SeenSheet Read(const std::string& folder, const std::string& name) {
    auto sheets = workbook_check::ReadWorkbook((fs::path(folder) / name).string());
    EXPECT_EQ(sheets.size(), 1u) << name;
    // An empty sheet stands in when nothing was read, so the vector is never indexed while empty.
    return sheets.empty() ? SeenSheet() : sheets[0];
  }
  // The two exports differ in folder and in message: the scorecard goes to the template folder
  // with an empty message, the validation sheet to the download folder with "ok".
  static SeenSheet ReadScorecard(const Answer& a) { return Read(base_->TemplatePath, Written(a, "")); }
  static SeenSheet ReadStaging(const Answer& a) { return Read(base_->DownloadPath, Written(a, "ok")); }
  static void ExpectFailure(const Answer& a, const std::string& part) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    // An empty part is found at position 0 of any text, so passing "" checks only that the answer
    // is an error.
    EXPECT_NE(a.json.AsM().GetString("Message").find(part), std::string::npos) << a.body;
  }
  // Counts over the whole log, which may hold entries of earlier tests. Callers take the count
  // before and after an export and compare the difference.
  static size_t AuditRows(const std::string& module, const std::string& action) {
    size_t n = 0;
    for (const auto& r : AclRows("acl_log"))
      if (r.GetString("module") == module && r.GetString("do") == action) ++n;
    return n;
  }
  // Takes a zero-based index and gives one letter, so it holds only for 0 to 25 (A to Z). The
  // widest sheet here has 17 columns, ending at index 16, Q.
  static std::string Col(int index) { return std::string(1, char('A' + index)); }

  std::string savedTemplate_, savedDownload_;
};

TEST_F(Exports, ScorecardWithoutRegionsOrCountriesHasEightColumns) {
  // Taken before the export, so that the last check can expect exactly one more entry.
  const size_t audited = AuditRows("Scorecard", "Save Scorecard to Excel");
  const List categories{CategoryOf("Grow", {Value(GridMetric("Deposits", "NUMERIC", "2", 1234.5))})};
  Answer a = Scorecard(categories);
  EXPECT_EQ(Written(a, ""), "CB_Operational Scorecard.xlsx");
  // Calls Written on the same answer again, which only reads the answer; no second export is made.
  const SeenSheet s = ReadScorecard(a);
  EXPECT_EQ(s.name, "Sheet1");
  // Rows 1 and 2 are 5-point spacers; rows 3 to 6 (headings, one metric, closing) hold 8 cells each.
  EXPECT_EQ(s.Height(1), 5);
  EXPECT_EQ(s.Height(2), 5);
  ASSERT_EQ(s.rowSizes.size(), 6u);
  // rowSizes counts from 0 while cell names count from 1, so index 2 is row 3.
  for (int r = 2; r < 6; ++r) EXPECT_EQ(s.rowSizes[r], 8) << "row " << r + 1;
  EXPECT_EQ(s.At("A3"), "");
  // An unstyled cell may have no entry in the map, and at() would throw, hence the count first.
  EXPECT_EQ(s.fills.count("A3") ? s.fills.at("A3").pattern : "", "");
  EXPECT_EQ(s.At("B3"), "Framework");
  EXPECT_EQ(s.At("C3"), "Key Metrics");
  EXPECT_EQ(s.At("D3"), "GLOBAL");
  EXPECT_EQ(s.At("H3"), "Last Updated");
  // The single-column headings span both heading rows, while GLOBAL spans the four columns whose
  // own headings stand in row 4.
  EXPECT_EQ(s.merges, (std::set<std::string>{"B3:B4", "C3:C4", "D3:G3", "H3:H4"}));
  const std::vector<std::string> lower{"2016 Baseline", "2017 Target", "2017 YTD", "YTD Actual vs YTD Budget B/(W)"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At(Col(3 + i) + "4"), lower[i]);
  for (const char* cell : {"B3", "D3", "G4", "H3"}) {
    EXPECT_TRUE(s.bold.at(cell)) << cell;
    EXPECT_EQ(s.align.at(cell), "center/center") << cell;
    EXPECT_TRUE(s.wrap.at(cell)) << cell;
    EXPECT_EQ(s.borders.at(cell), Sides(true, true, true, true)) << cell;
  }
  for (const char* cell : {"B3", "C5", "D5", "H5", "B6"}) {
    EXPECT_EQ(s.fonts.at(cell).name, "calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
  }
  // One metric counts as first: the category's borders all round, the label's top, the values' left,
  // right and top, the row's last update in the value style.
  EXPECT_EQ(s.At("B5"), "Grow");
  EXPECT_EQ(s.borders.at("B5"), Sides(true, true, true, true));
  EXPECT_EQ(s.align.at("B5"), "left/center");
  EXPECT_EQ(s.At("C5"), "Deposits");
  EXPECT_EQ(s.borders.at("C5"), Sides(false, false, true, false));
  EXPECT_EQ(s.fills.at("C5"), Solid("FFFFFF"));
  EXPECT_EQ(s.At("D5"), "10");
  EXPECT_EQ(s.At("F5"), "1234.5");
  EXPECT_EQ(s.numberFormats.at("F5"), "#,##0.00");
  // The status colour, here of the default "green", belongs to the ytd cell alone; the comparison
  // beside it in G5 stays white.
  EXPECT_EQ(s.fills.at("F5"), Solid("6AC17B"));
  EXPECT_EQ(s.borders.at("D5"), Sides(true, true, true, false));
  EXPECT_EQ(s.At("H5"), "Mar-2017");
  EXPECT_EQ(s.fills.at("G5"), Solid("FFFFFF"));
  // The closing row: A without style, B to H an empty top line.
  EXPECT_EQ(s.fills.count("A6") ? s.fills.at("A6").pattern : "", "");
  for (int c = 1; c < 8; ++c) EXPECT_EQ(s.borders.at(Col(c) + "6"), Sides(false, false, true, false)) << c;
  // The stored widths carry the cell padding of the file format.
  auto stored = [](double chars) { return std::floor((std::floor(chars * 7 + 0.5) + 5) / 7 * 256) / 256; };
  // For 2 characters: 2 * 7 + 5 = 19 pixels, 19 / 7 * 256 = 694.86, cut to 694, and 694 / 256 =
  // 2.7109375. The file holds this value and not 2, so a plain comparison with 2 would fail.
  EXPECT_DOUBLE_EQ(s.Width("A"), stored(2));
  EXPECT_DOUBLE_EQ(s.Width("B"), stored(20));
  EXPECT_DOUBLE_EQ(s.Width("C"), stored(30));
  EXPECT_EQ(s.Width("D"), 0);
  EXPECT_EQ(AuditRows("Scorecard", "Save Scorecard to Excel"), audited + 1);
}

TEST_F(Exports, ScorecardNumberFormatsFollowTheMetricTypeAndDecimals) {
  struct Case {
    std::string type, decimals;
    double value;
    std::string cell, format;
  };
  // A percentage is stored as a fraction, 45 as 0.45, because the % format multiplies by 100 on
  // display. Only the exact texts "0" and "1" among these cases change the decimals; an empty
  // text, "2" and " 1" with its space all give two. A marker blanks the cell but keeps its format.
  const std::vector<Case> cases{
      {"PERCENTAGE", "0", 45, "0.45", "#0%"},       {"PERCENTAGE", "1", 45.5, "0.455", "#0.0%"},
      {"PERCENTAGE", "", 12.34, "0.1234", "#0.00%"}, {"PERCENTAGE", "2", 50, "0.5", "#0.00%"},
      {"NUMERIC", "2", 7, "7", "#,##0.00"},          {"NUMERIC", "", 7.25, "7.25", "#,##0.00"},
      {"NUMERIC", "0", 1500, "1500", "#,##0"},       {"DOLLAR", "1", 2.5, "2.5", "#,##0.0"},
      {"PERCENTAGE", "0", kNA, "", "#0%"},          {"NUMERIC", " 1", 3, "3", "#,##0.00"},
  };
  List metrics;
  // All cases go into one category, so case i stands in row 5 + i.
  for (const auto& c : cases) metrics.push_back(Value(GridMetric("m", c.type, c.decimals, c.value)));
  const SeenSheet s = ReadScorecard(Scorecard({CategoryOf("All", metrics)}));
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string row = std::to_string(5 + i);
    EXPECT_EQ(s.At("F" + row), cases[i].cell) << cases[i].type << "/" << cases[i].decimals;
    EXPECT_EQ(s.numberFormats.at("F" + row), cases[i].format) << cases[i].type << "/" << cases[i].decimals;
    // Every value cell of the row carries the format: the baseline is divided as well.
    EXPECT_EQ(s.numberFormats.at("D" + row), cases[i].format) << i;
    // The baseline is 10 in each metric, so a percentage row must show 10 / 100 = 0.1 and the
    // others 10.
    EXPECT_EQ(s.At("D" + row), cases[i].type == "PERCENTAGE" ? "0.1" : "10") << i;
  }
}

TEST_F(Exports, ScorecardRegionAndCountryColumnsStatusFillsAndMarkers) {
  // The capital in "Red" is deliberate input: status words are compared with their case, so F5 has
  // to stay white.
  M first = GridMetric("Share", "NUMERIC", "0", 45, "Red");
  first.Set("RegionalData", Value(List{Value(Entry(Value(kNA), Value(3.0), "amber"))}));
  // Entries are matched to the requested names by position: the first belongs to Canada (J:K), the
  // second to USA (L:M). The first has no budget comparison at all, the second holds the marker
  // there.
  first.Set("CountryData", Value(List{Value(Entry(Value(8.0), Value(), "red")),
                                      Value(Entry(Value(9.0), Value(kNA), "green"))}));
  M second = GridMetric("Count", "NUMERIC", "0", 45, "red");
  // The flags outrank the figures: F6 and G6 must be blank although the metric carries 45 and 5.
  second.Set("NAActual", true);
  second.Set("NABudget", true);
  // The last argument sets the entry's own NAActual, which blanks the 4 in H6 but leaves the
  // comparison 5 in I6.
  second.Set("RegionalData", Value(List{Value(Entry(Value(4.0), Value(5.0), "Green", true))}));
  second.Set("CountryData", Value(List{Value(Entry(Value(), Value(), "amber", false, true)),
                                       Value(Entry(Value("x"), Value(6.0), ""))}));
  const SeenSheet s = ReadScorecard(Scorecard({CategoryOf("Serve", {Value(first), Value(second)})}, {"AME"},
                                              {"Canada", "USA"}));
  // 8 + 2 + 4 columns: the region heading over H:I, the countries' over J:K and L:M, "Last Updated" in N.
  EXPECT_EQ(s.merges, (std::set<std::string>{"B3:B4", "C3:C4", "D3:G3", "H3:I3", "J3:K3", "L3:M3", "N3:N4", "B5:B6"}));
  EXPECT_EQ(s.At("H3"), "AME");
  EXPECT_EQ(s.At("J3"), "Canada");
  EXPECT_EQ(s.At("L3"), "USA");
  EXPECT_EQ(s.At("N3"), "Last Updated");
  for (const char* c : {"H4", "J4", "L4"}) EXPECT_EQ(s.At(c), "2017 YTD") << c;
  for (const char* c : {"I4", "K4", "M4"}) EXPECT_EQ(s.At(c), "YTD Actual vs YTD Budget B/(W)") << c;
  // Rows 3 to 7 are the two heading rows, two metrics and the closing row, each with the unstyled
  // A and 13 cells from B to N.
  for (int r = 2; r < 7; ++r) EXPECT_EQ(s.rowSizes[r], 14) << "row " << r + 1;

  struct Case {
    const char* cell;
    std::string value;
    std::string fill;
  };
  const std::vector<Case> cases{
      {"F5", "45", "FFFFFF"},  // "Red" is no status word
      {"H5", "", "FFD24D"},    // the marker blanks a region value
      {"I5", "3", "FFFFFF"},
      {"J5", "8", "F74E4E"},
      {"K5", "N/A", "FFFFFF"},  // a country's missing budget comparison
      {"L5", "9", "6AC17B"},
      {"M5", "N/A", "FFFFFF"},  // the marker in a country's comparison counts as missing
      {"F6", "", "F74E4E"},     // NAActual keeps the fill of "red"
      {"G6", "", "FFFFFF"},
      {"H6", "", "FFFFFF"},     // the entry's NAActual; "Green" has no colour
      {"I6", "5", "FFFFFF"},
      {"K6", "", "FFFFFF"},     // NABudget set: blank, not "N/A"
      {"L6", "", "FFFFFF"},     // a text is no number
      {"M6", "6", "FFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.At(c.cell), c.value) << c.cell;
    EXPECT_EQ(s.fills.at(c.cell), Solid(c.fill)) << c.cell;
  }
  // The closing row draws its line across 7 + 2R + 2C = 13 cells, B to N.
  for (int c = 1; c <= 13; ++c) EXPECT_EQ(s.borders.at(Col(c) + "7"), Sides(false, false, true, false)) << c;
  // Shows that the closing line stops at N; one cell too many would appear here.
  EXPECT_EQ(s.cells.count("O7"), 0u);
}

TEST_F(Exports, ScorecardGlobalHeadingTakesTheBanksFiguresWithAPlaceChosen) {
  // A country chosen: the metric carries Canada's figures, the whole bank's stand under BusinessMetricMBR.
  M canada = GridMetric("Fig margin", "NUMERIC", "0", 62, "red");
  canada.Set("Id", "BM7");
  // The country's 150 and 250 are expected nowhere in the sheet, so taking the baseline or target
  // from the wrong record is noticed.
  canada.Set("BaseLineValue", 150.0);
  canada.Set("TargetValue", 250.0);
  canada.Set("CountryData", Value(List{Value(Entry(Value(62.0), Value(2.0), "red"))}));
  // Its Id, BM8, has no match in the bank's list. Row 6 therefore shows the defaults of
  // GridMetric, 10, 20 and 5, and its own 9.
  M other = GridMetric("Count", "NUMERIC", "0", 9);  // no bank entry: keeps its own figures
  other.Set("Id", "BM8");
  M bank{{"Id", "BM7"},           {"BaseLineValue", 500.0},          {"TargetValue", 800.0},
         {"CurrentYTDValue", 186.0}, {"CurrentYTDValueVsBudget", 4.0}, {"Display", "green"},
         {"NABaseline", false},    {"NATarget", false},               {"NAActual", false},
         {"NABudget", false}};
  Value category = CategoryOf("Serve", {Value(canada), Value(other)});
  // The bank's list sits in the category, beside BusinessMetric, and is tied to the metrics by
  // "Id" and not by position.
  category.AsM().Set("BusinessMetricMBR", Value(List{Value(bank)}));
  const SeenSheet s = ReadScorecard(Scorecard({category}, {}, {"Canada"}));
  const std::vector<std::pair<const char*, const char*>> cells{
      {"D5", "500"}, {"E5", "800"}, {"F5", "186"}, {"G5", "4"},  // the bank's
      {"H5", "62"},  {"I5", "2"},                                 // Canada's
      {"D6", "10"},  {"E6", "20"},  {"F6", "9"},   {"G6", "5"}};
  // The same metric supplies both halves of row 5: F5 is 186 from the bank's record, while H5 is
  // 62 from the country entry.
  for (const auto& [cell, value] : cells) EXPECT_EQ(s.At(cell), value) << cell;
  EXPECT_EQ(s.fills.at("F5"), Solid("6AC17B"));  // the bank's colour
}

TEST_F(Exports, ScorecardCategoriesMergeDownAndBordersFollowThePlace) {
  // Three metrics, one and none cover each place a row can have: first, middle, last, alone, and a
  // name without metrics.
  const List categories{
      CategoryOf("Grow", {Value(GridMetric("One", "NUMERIC", "0", 1)), Value(GridMetric("Two", "NUMERIC", "0", 2)),
                          Value(GridMetric("Three", "NUMERIC", "0", 3))}),
      CategoryOf("Serve", {Value(GridMetric("Four", "NUMERIC", "0", 4))}),
      CategoryOf("Empty", {}),
  };
  const SeenSheet s = ReadScorecard(Scorecard(categories));
  // Only "Grow" is merged: it starts in row 5 and has 3 metrics, so it ends in row 7. A category
  // of a single row gets no merge.
  EXPECT_EQ(s.merges, (std::set<std::string>{"B3:B4", "C3:C4", "D3:G3", "H3:H4", "B5:B7"}));
  EXPECT_EQ(s.At("B5"), "Grow");
  EXPECT_EQ(s.At("B8"), "Serve");
  const std::vector<std::string> labels{"One", "Two", "Three", "Four"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.At("C" + std::to_string(5 + i)), labels[i]);
  // Labels: top, left and right, bottom; values: left, right and top, left and right, bottom.
  EXPECT_EQ(s.borders.at("C5"), Sides(false, false, true, false));
  EXPECT_EQ(s.borders.at("C6"), Sides(true, true, false, false));
  EXPECT_EQ(s.borders.at("C7"), Sides(false, false, false, true));
  EXPECT_EQ(s.borders.at("E5"), Sides(true, true, true, false));
  EXPECT_EQ(s.borders.at("E6"), Sides(true, true, false, false));
  EXPECT_EQ(s.borders.at("E7"), Sides(false, false, false, true));
  EXPECT_EQ(s.borders.at("H7"), Sides(false, false, false, true));
  // The bottom side stays open although no further metric follows in "Serve", because the place
  // "first" wins over "last".
  EXPECT_EQ(s.borders.at("E8"), Sides(true, true, true, false));  // one metric counts as first
  // A category without metrics: its name alone, unmerged; then the closing row.
  EXPECT_EQ(s.At("B9"), "Empty");
  // Index 8 is row 9, which ends after A and B instead of being filled up to H.
  EXPECT_EQ(s.rowSizes[8], 2);
  EXPECT_EQ(s.borders.at("B10"), Sides(false, false, true, false));
}

TEST_F(Exports, ScorecardValuesOfTheWrongKindGiveBlankCells) {
  // Each field tests one wrong kind next to a valid one. "NABaseline" is a text, so the valid 50
  // is not shown, while "NATarget" is a real false and lets 60 through.
  M broken{{"Description", 5.0},          {"MetricType", "PERCENTAGE"}, {"NABaseline", "no"},
           {"BaseLineValue", 50.0},       {"TargetValue", 60.0},        {"NATarget", false},
           {"CurrentYTDValue", "45"},     {"NAActual", false},          {"Display", Value(List{})},
           {"RegionalData", "none"},      {"CountryData", Value(List{Value("x"), Value(Entry(Value(1.0), Value(2.0), "red"))})},
           {"LastUpdate", Value(M{})}};
  // The rows follow from this list: row 5 for the text, 6 and 7 for the two entries of "Odd", 8
  // for the category with a number as its name, and 9 for the closing line.
  const List categories{Value("not a category"), CategoryOf("Odd", {Value(broken), Value(7.0)}),
                        Value(M{{"Name", 3.0}, {"BusinessMetric", "none"}})};
  // The column count comes from the requested names, 8 + 2 + 4 = 14, so it holds even where
  // "RegionalData" is a text.
  const SeenSheet s = ReadScorecard(Scorecard(categories, {"AME"}, {"Canada", "USA"}));
  // The non-object category is a row without a name; the broken metric keeps its row and its columns.
  EXPECT_EQ(s.At("B5"), "");
  EXPECT_EQ(s.At("B6"), "Odd");
  EXPECT_EQ(s.At("C6"), "");
  EXPECT_EQ(s.At("D6"), "");  // "NABaseline" is no flag
  // 60 / 100, shown with two decimals because the metric has no "DecimalFormat".
  EXPECT_EQ(s.At("E6"), "0.6");
  EXPECT_EQ(s.numberFormats.at("E6"), "#0.00%");
  EXPECT_EQ(s.At("F6"), "");  // a text is no number
  EXPECT_EQ(s.fills.at("F6"), Solid("FFFFFF"));
  EXPECT_EQ(s.At("G6"), "");  // no "NABudget", no value
  EXPECT_EQ(s.At("H6"), "");
  EXPECT_EQ(s.At("J6"), "");  // the entry that is no object
  // The broken first entry keeps its place, so the second still lands under USA and does not slide
  // to Canada.
  EXPECT_EQ(s.At("L6"), "0.01");
  EXPECT_EQ(s.fills.at("L6"), Solid("F74E4E"));
  EXPECT_EQ(s.At("M6"), "0.02");
  EXPECT_EQ(s.At("N6"), "");
  // The metric that is no object: a row of blank cells in its place's styles.
  EXPECT_EQ(s.At("C7"), "");
  // The number 7.0 still counts as the second of two metrics, which makes this the last row and
  // gives it the bottom line.
  EXPECT_EQ(s.borders.at("C7"), Sides(false, false, false, true));
  EXPECT_EQ(s.rowSizes[6], 14);
  EXPECT_EQ(s.At("B8"), "");
  // The closing row follows.
  EXPECT_EQ(s.borders.at("N9"), Sides(false, false, true, false));

  // A scorecard text that does not decode gives the headings and the closing row.
  Answer a = Post(Exporter(), "/web-cb/scorecard/exportexcelmbr", R"({"SCData":"[{\"Name\":","RegionData":["AME"]})");
  const SeenSheet empty = ReadScorecard(a);
  // Two spacers, two heading rows and the closing row: 2 + 2 + 1 = 5.
  EXPECT_EQ(empty.rowSizes.size(), 5u);
  EXPECT_EQ(empty.At("H3"), "AME");
  // With one region and no country the closing line spans 7 + 2 = 9 cells, B to J, so J5 is its
  // last one.
  EXPECT_EQ(empty.borders.at("J5"), Sides(false, false, true, false));
}

TEST_F(Exports, ScorecardNamesAreUniquePerRequestAndTheFolderMustExist) {
  const List categories{CategoryOf("Grow", {Value(GridMetric("A", "NUMERIC", "0", 1))})};
  EXPECT_EQ(Written(Scorecard(categories), ""), "CB_Operational Scorecard.xlsx");
  // The first file is still in the folder, so the same request must take a new name instead of
  // overwriting it.
  EXPECT_EQ(Written(Scorecard(categories), ""), "CB_Operational Scorecard (2).xlsx");
  EXPECT_EQ(Files(base_->TemplatePath),
            (std::vector<std::string>{"CB_Operational Scorecard (2).xlsx", "CB_Operational Scorecard.xlsx"}));
  // The mask keeps the nine permission bits. Expected are read and write for the owner, read for
  // the group and nothing for others.
  EXPECT_EQ((fs::status(fs::path(base_->TemplatePath) / "CB_Operational Scorecard.xlsx").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A fresh id makes a folder name that does not exist yet. TearDown restores the real path.
  base_->TemplatePath = (fs::temp_directory_path() / ("pxq-missing-" + toolkit::ObjectId::New().Hex())).string();
  Answer missing = Scorecard(categories);
  ExpectFailure(missing, "");
  EXPECT_EQ(missing.json.AsM().GetString("Message"), "The scorecard workbook could not be saved in the template folder")
      << missing.body;
  // No answer names a folder of the server.
  EXPECT_EQ(missing.body.find(base_->TemplatePath), std::string::npos) << missing.body;
  EXPECT_EQ(missing.body.find(fs::temp_directory_path().string()), std::string::npos) << missing.body;
  // A failed export must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(base_->TemplatePath));
}

TEST_F(Exports, StagingMonthRangesAndTheHeaderRow) {
  const size_t audited = AuditRows("Metric Validation", "Save Metric Validation to Excel");
  struct Case {
    std::string from, to;
    Value scYear;
    std::vector<std::string> months;
  };
  auto year = [](int y) {
    std::vector<std::string> out;
    for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
      out.push_back(std::string(m) + "-" + std::to_string(y));
    return out;
  };
  // An empty "From" starts in January of the year of "To", and an empty "To" runs to December of
  // the year of "From". The year is taken from "SCYear" only when both are empty, as a number or
  // as digits; any other text falls back to the clock fixed in SetUp.
  const std::vector<Case> cases{
      {"", "201804", Value(), {"Jan-2018", "Feb-2018", "Mar-2018", "Apr-2018"}},
      {"201806", "", Value(), {"Jun-2018", "Jul-2018", "Aug-2018", "Sep-2018", "Oct-2018", "Nov-2018", "Dec-2018"}},
      {"201702", "201804", Value(), {"Feb-2018", "Mar-2018", "Apr-2018"}},  // the year of "To"
      {"", "", Value(2017), year(2017)},                                      // the page's scorecard year
      {"", "", Value("2016"), year(2016)},
      {"", "", Value(), year(2019)},                                          // the clock's year
      {"", "", Value("later"), year(2019)},
  };
  for (const auto& c : cases) {
    M body{{"From", c.from}, {"To", c.to}, {"BMList", Value(List{})}, {"OptionValue", ""}};
    // A nil year is left out of the body, so the default is tested with the key absent.
    if (!c.scYear.IsNil()) body.Set("SCYear", c.scYear);
    RemoveExports();
    const SeenSheet s = ReadStaging(Staging(body));
    ASSERT_EQ(s.rowSizes.size(), 1u) << c.from << "-" << c.to;
    // The five others are the name, the baseline and the three year-level columns. For "201804"
    // alone that is 4 + 5 = 9.
    EXPECT_EQ(s.rowSizes[0], int(c.months.size()) + 5) << c.from << "-" << c.to;
    std::vector<std::string> header;
    for (int i = 0; i < s.rowSizes[0]; ++i) header.push_back(s.At(Col(i) + "1"));
    // The years in these five headings stay the same for all cases, whichever year the months
    // belong to.
    std::vector<std::string> expected{"Metrics", "Baseline 2017"};
    expected.insert(expected.end(), c.months.begin(), c.months.end());
    for (const char* t : {"YTD Actual 2017", "Full Year Forecast 2017", "Target 2018"}) expected.push_back(t);
    EXPECT_EQ(header, expected) << c.from << "-" << c.to;
  }
  // The header style: bold white calibri 12 on 516380, framed, wrapped.
  const SeenSheet s = ReadStaging(Staging(M{{"BMList", Value(List{})}}));
  // Without any range all twelve months appear: 12 + 5 = 17 cells, so the last heading is in Q.
  EXPECT_EQ(s.rowSizes[0], 17);
  EXPECT_EQ(s.fills.at("A1"), Solid("516380"));
  EXPECT_EQ(s.fonts.at("Q1"), (workbook_check::SeenFont{"calibri", 12, "FFFFFF", true}));
  EXPECT_TRUE(s.wrap.at("C1"));
  EXPECT_EQ(s.borders.at("B1"), Sides(true, true, true, true));
  // Each of the seven cases made one export, and the style check above made one more: 7 + 1 = 8
  // entries.
  EXPECT_EQ(AuditRows("Metric Validation", "Save Metric Validation to Excel"), audited + cases.size() + 1);
}

// A grid line of the validation grid for the months Jan-2018 to Mar-2018.
M Line(const std::string& name, const std::vector<Value>& values, const std::vector<Value>& budgets,
       const std::vector<Value>& rags) {
  // The data keys have no dash, unlike the headings: "Jan2018" fills the column "Jan-2018".
  // "BudgetJan2018" and "RAGJan2018" carry the budget and the status of the same month.
  const char* keys[] = {"Jan2018", "Feb2018", "Mar2018"};
  // The forecast is the marker and the target a text, so G and H must read "N/A" in each mode.
  M line{{"CountryName", name}, {"BaseLine", 100.0}, {"YTDActual", 7.0}, {"FullYearForecast", kNA}, {"Target", "x"}};
  // The three lists need three entries each; a nil entry leaves its key out.
  for (size_t i = 0; i < 3; ++i) {
    if (!values[i].IsNil()) line.Set(keys[i], values[i]);
    if (!budgets[i].IsNil()) line.Set(std::string("Budget") + keys[i], budgets[i]);
    if (!rags[i].IsNil()) line.Set(std::string("RAG") + keys[i], rags[i]);
  }
  return line;
}

TEST_F(Exports, StagingModesTotalsAndStatusFills) {
  // The names probe the rule for bold rows: "GLOBAL" and "TOTAL GCNA" match, while "Total GCNA"
  // and the one with a trailing space do not.
  const List lines{
      Value(Line("GLOBAL", {Value(1.0), Value(kNA), Value("ABC")}, {Value(11.0), Value(12.0), Value(13.0)},
                 {Value("red"), Value("amber"), Value("green")})),
      Value(Line("TOTAL GCNA", {Value(2.0), Value(3.0), Value(4.0)}, {Value(kNA), Value("n"), Value(14.0)},
                 {Value(""), Value("Red"), Value(5.0)})),
      Value(Line("Total GCNA", {Value(5.0), Value(), Value(6.0)}, {Value(21.0), Value(22.0), Value()},
                 {Value("green"), Value(), Value("")})),
      Value(Line("TOTAL GCNA ", {Value(7.0), Value(8.0), Value(9.0)}, {Value(31.0), Value(32.0), Value(33.0)},
                 {Value("amber"), Value("amber"), Value("amber")})),
  };
  const List metrics{Value(M{{"DataPoint", "Deposits"}, {"DataList", Value(lines)}})};
  struct Case {
    std::string option;
    // Columns C to E of rows 3 to 6.
    std::vector<std::vector<std::string>> months;
  };
  // The option is compared with its case, so "rag" acts like the empty option and shows the
  // values. In Budget mode D3 shows 12 although its value is the marker, D5 shows 22 although its
  // value is missing, but E3 is "N/A" because its value is the text "ABC".
  const std::vector<Case> cases{
      {"", {{"1", "N/A", "N/A"}, {"2", "3", "4"}, {"5", "N/A", "6"}, {"7", "8", "9"}}},
      {"rag", {{"1", "N/A", "N/A"}, {"2", "3", "4"}, {"5", "N/A", "6"}, {"7", "8", "9"}}},
      // A text month value gives "N/A" whatever its budget; the marker as a value does not.
      {"Budget", {{"11", "12", "N/A"}, {"N/A", "N/A", "14"}, {"21", "22", "N/A"}, {"31", "32", "33"}}},
      {"RAG", {{"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}}},
  };
  for (const auto& c : cases) {
    RemoveExports();
    const SeenSheet s = ReadStaging(Staging(M{{"From", "201801"}, {"To", "201803"}, {"BMList", Value(metrics)},
                                              {"OptionValue", c.option}, {"Year", Value(List{Value("2018")})},
                                              {"BMID", Value(List{})}, {"Search", "dep"}}));
    EXPECT_EQ(s.At("A2"), "Deposits") << c.option;
    // The metric's heading row is merged up to Q although three months fill only the columns A to
    // H.
    EXPECT_EQ(s.merges, (std::set<std::string>{"A2:Q2"})) << c.option;
    EXPECT_EQ(s.fills.at("A2"), Solid("516380"));
    EXPECT_EQ(s.fonts.at("A2"), (workbook_check::SeenFont{"calibri", 12, "FFFFFF", true}));
    for (int r = 0; r < 4; ++r) {
      const std::string row = std::to_string(3 + r);
      // Rows 3 and 4 hold the two names that match exactly.
      const bool bold = r < 2;
      for (int m = 0; m < 3; ++m)
        EXPECT_EQ(s.At(Col(2 + m) + row), c.months[r][m]) << c.option << " " << Col(2 + m) + row;
      // Name, baseline and the three year-level cells: the marker and a text give "N/A".
      EXPECT_EQ(s.At("B" + row), "100");
      EXPECT_EQ(s.At("F" + row), "7");
      EXPECT_EQ(s.At("G" + row), "N/A");
      EXPECT_EQ(s.At("H" + row), "N/A");
      for (const char* col : {"A", "B", "F", "H"}) {
        EXPECT_EQ(s.bold.at(col + row), bold) << c.option << " " << col << row;
        EXPECT_EQ(s.borders.at(col + row), Sides(true, true, true, true));
        EXPECT_EQ(s.fonts.at(col + row).name, "calibri");
      }
      // In RAG mode the month cells have a style of their own and are checked below.
      if (c.option != "RAG") {
        for (int m = 0; m < 3; ++m) EXPECT_EQ(s.bold.at(Col(2 + m) + row), bold) << c.option << " " << row;
      }
    }
    if (c.option != "RAG") continue;
    // A status fill per cell, in the writer's default font, never bold; an unknown status stays unstyled.
    struct Fill {
      const char* cell;
      std::string colour;  // "" for a cell without style
    };
    // An empty status gives a white cell with borders. A missing one, a number and "Red" with its
    // capital all leave the cell out.
    const std::vector<Fill> fills{{"C3", "F74E4E"}, {"D3", "FFD24D"}, {"E3", "6AC17B"}, {"C4", "FFFFFF"},
                                  {"D4", ""},       {"E4", ""},       {"C5", "6AC17B"}, {"D5", ""},
                                  {"E5", "FFFFFF"}, {"C6", "FFD24D"}};
    for (const auto& f : fills) {
      if (f.colour.empty()) {
        EXPECT_EQ(s.cells.count(f.cell), 0u) << f.cell;
        continue;
      }
      EXPECT_EQ(s.fills.at(f.cell), Solid(f.colour)) << f.cell;
      EXPECT_FALSE(s.bold.at(f.cell)) << f.cell;
      EXPECT_EQ(s.fonts.at(f.cell).name, "Verdana") << f.cell;
      EXPECT_EQ(s.fonts.at(f.cell).size, 12) << f.cell;
      EXPECT_EQ(s.borders.at(f.cell), Sides(true, true, true, true)) << f.cell;
    }
  }
}

TEST_F(Exports, StagingValuesOfTheWrongKindShowNotAvailable) {
  const List metrics{
      Value(M{{"DataPoint", 4.0},
              {"DataList", Value(List{Value(M{{"CountryName", Value(List{})}, {"BaseLine", "100"}, {"Jan2018", Value(M{})}}),
                                      Value("not a line")})}}),
      Value(M{{"DataPoint", "No lines"}, {"DataList", "none"}}),
      Value(M{{"DataList", Value(List{Value(M{{"CountryName", "GLOBAL"}, {"Jan2018", true}})})}}),
  };
  // One month makes six columns: name, baseline, Jan-2018 and three year-level cells.
  const SeenSheet s = ReadStaging(Staging(M{{"To", "201801"}, {"BMList", Value(metrics)}}));
  // Rows 2 to 7 in order: the first metric's heading and its two lines, the second heading with no
  // lines below, then the third heading and its line. The baseline "100" gives "N/A" because a
  // text is not turned into a number, and so does the flag true as a month value.
  const std::vector<std::vector<std::string>> rows{
      {"N/A"}, {"N/A", "N/A", "N/A", "N/A", "N/A", "N/A"}, {"N/A", "N/A", "N/A", "N/A", "N/A", "N/A"},
      {"No lines"}, {"N/A"}, {"GLOBAL", "N/A", "N/A", "N/A", "N/A", "N/A"}};
  ASSERT_EQ(s.rowSizes.size(), rows.size() + 1);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      EXPECT_EQ(s.At(Col(int(c)) + std::to_string(r + 2)), rows[r][c]) << Col(int(c)) << r + 2;
  // The merges show which rows are metric headings: 2, 5 and 6.
  EXPECT_EQ(s.merges, (std::set<std::string>{"A2:Q2", "A5:Q5", "A6:Q6"}));
  // The bold of a total line depends on its name alone, so it also applies to "N/A".
  EXPECT_TRUE(s.bold.at("C7"));
}

TEST_F(Exports, StagingNamesCarryTheUtcStampAndNeverReplaceAnExport) {
  const M body{{"BMList", Value(List{})}};
  EXPECT_EQ(Written(Staging(body), "ok"), "stagingarea_20190507_101112.xlsx");
  EXPECT_EQ(Written(Staging(body), "ok"), "stagingarea_20190507_101112 (2).xlsx");
  EXPECT_EQ(Files(base_->DownloadPath),
            (std::vector<std::string>{"stagingarea_20190507_101112 (2).xlsx", "stagingarea_20190507_101112.xlsx"}));
  // A clock in another zone still names the UTC time.
  webcb::controllers::StagingAreaController::SetExportClock(
      [] { return toolkit::Time::Date(2019, 5, 7, 10, 11, 12).In(3 * 3600, "X"); });
  // Ten o'clock UTC reads as 13:11:12 in the zone three hours ahead. The name still says 101112,
  // and since two files have that stamp it gets " (3)".
  EXPECT_EQ(Written(Staging(body), "ok"), "stagingarea_20190507_101112 (3).xlsx");
  Answer a = Staging(body);
  EXPECT_EQ(a.json.AsM().Get("Total").Int(), 0);

  base_->DownloadPath = (fs::temp_directory_path() / ("pxq-missing-" + toolkit::ObjectId::New().Hex())).string();
  Answer missing = Staging(body);
  ExpectFailure(missing, "");
  EXPECT_FALSE(missing.json.AsM().GetString("Message").empty()) << missing.body;
  // A failed export hands back no file name in "Data".
  EXPECT_TRUE(missing.json.AsM().Get("Data").IsNil()) << missing.body;
  EXPECT_FALSE(fs::exists(base_->DownloadPath));

  // A payload that does not decode is answered as a failure; the audit entry is written all the same.
  const size_t before = AuditRows("Metric Validation", "Save Metric Validation to Excel");
  // The closing brace is missing, so the body itself does not decode, unlike the broken scorecard
  // text inside a valid body.
  Answer bad = Post(Exporter(), "/web-cb/stagingarea/exportxls", R"({"BMList":"x")");
  ExpectFailure(bad, "");
  EXPECT_EQ(AuditRows("Metric Validation", "Save Metric Validation to Excel"), before + 1);
}

TEST_F(Exports, BothExportsNeedTheirReadRightAndASession) {
  Browser ann = Login("ann");
  // "ann" is logged in but lacks the read right, so the refusal comes as an error answer. Without
  // a session the request is redirected with status 307 instead.
  ExpectFailure(Scorecard(ann, {CategoryOf("Grow", {})}), "Access denied");
  ExpectFailure(Staging(ann, M{{"BMList", Value(List{})}}), "Access denied");
  Browser stranger;
  EXPECT_EQ(Scorecard(stranger, {CategoryOf("Grow", {})}).status, 307);
  EXPECT_EQ(Staging(stranger, M{{"BMList", Value(List{})}}).status, 307);
  // SetUp emptied both folders, so a file found here would have been written by one of the four
  // refused requests.
  EXPECT_TRUE(Files(base_->TemplatePath).empty());
  EXPECT_TRUE(Files(base_->DownloadPath).empty());

  // The written files come below /web-cb/static/ with a login, not without one.
  const std::string scorecard = Written(Scorecard({CategoryOf("Grow", {})}), "");
  const std::string staging = Written(Staging(M{{"BMList", Value(List{})}}), "ok");
  EXPECT_EQ(Get(Exporter(), "/web-cb/static/download/" + staging).status, 200);
  // Without a session the answer is 404, the same as for a file that does not exist.
  EXPECT_EQ(Get(stranger, "/web-cb/static/download/" + staging).status, 404);
  EXPECT_EQ(Get(stranger, "/web-cb/static/template/CB_Operational%20Scorecard.xlsx").status, 404);
  EXPECT_EQ(Get(Exporter(), "/web-cb/static/template/CB_Operational%20Scorecard.xlsx").status, 200);
  // The addresses above spell out this name, with %20 for the space, so they are meaningful only
  // if the export really got it.
  EXPECT_EQ(scorecard, "CB_Operational Scorecard.xlsx");
}

}  // namespace
}  // namespace webcb_scorecard_test
