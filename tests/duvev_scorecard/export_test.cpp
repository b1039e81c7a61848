// The scorecard and metric validation workbook exports over HTTP, written into temporary folders and
// read back with the project's reader and with openpyxl; and the shared agenda of the scorecard page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/shared/agenda_audit.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "scorecard_support.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"
#include "workbook_check/workbook_check.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
namespace fs = std::filesystem;
using workbook_check::SeenBorders;

// Stands for a figure that is not available. The tests post it as an ordinary number and expect
// the workbooks to show an empty cell or "N/A" in its place, while the pre-export hands it back as
// a number. Exact comparison works, because a double holds a whole number of this size without
// rounding.
constexpr double kExpNA = 130895111188.0;

// Points the shared base_ at a fresh folder for each test, so file counts and names such as "...
// (2).xlsx" start from empty folders. base_ outlives the test, so its two paths are saved and put
// back.
class ExportTest : public ScorecardTest {
 protected:
  void SetUp() override {
    REQUIRE_OPENPYXL();
    // root_ stays empty if set-up ends before this line, and TearDown relies on that. The new
    // object id in the name keeps test runs out of each other's folders.
    root_ = fs::temp_directory_path() / ("pxq-exports-" + toolkit::ObjectId::New().Hex());
    fs::create_directories(root_ / "template");
    fs::create_directories(root_ / "download");
    savedTemplate_ = base_->TemplatePath;
    savedDownload_ = base_->DownloadPath;
    base_->TemplatePath = (root_ / "template").string();
    base_->DownloadPath = (root_ / "download").string();
  }
  void TearDown() override {
    // Comes before the early return, so a clock fixed by one test is dropped in every case and
    // cannot set the year or file name of a later one.
    duvev::controllers::staging::SetExportClock({});
    // With root_ empty the saved paths were never filled, and restoring them would overwrite the
    // paths of base_ with empty strings.
    if (root_.empty()) return;
    base_->TemplatePath = savedTemplate_;
    base_->DownloadPath = savedDownload_;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // An answer that is no object, such as null, counts as failed too. A passed
  // ASSERT_FALSE(Failed(a)) therefore also means that a.json may be read as a map afterwards.
  static bool Failed(const Answer& a) { return !a.json.IsMap() || a.json.AsM().Get("IsError").Bool(); }
  // The key travels in the query, escaped so that reserved characters in it cannot split the
  // address; the body is sent as JSON.
  static Answer Route(Browser& b, const std::string& path, const M& body) {
    return Post(b, path + "?key=" + wefta::PathEscape(Key()), Json(body));
  }
  // Gives bare file names, sorted because directory_iterator promises no order.
  static std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().front() != '.') out.push_back(e.path().filename().string());  // no owner records
    std::sort(out.begin(), out.end());
    return out;
  }
  // A key metric as the scorecard grid gives it (with the page's LastUpdate).
  static M GridMetric(const std::string& description, const std::string& type, const std::string& decimals,
                      double ytd, const std::string& display = "green") {
    // Baseline, target and budget are the same for each metric, so cells differ by year-to-date
    // value, type, decimals and status alone. The empty region and country lists leave a workbook
    // with the GLOBAL columns only, unless a test sets them.
    return M{{"Description", description}, {"MetricType", type}, {"DecimalFormat", decimals},
             {"NABaseline", false}, {"NATarget", false}, {"NAActual", false}, {"NABudget", false},
             {"BaseLineValue", 10.0}, {"TargetValue", 20.0}, {"CurrentYTDValue", ytd},
             {"CurrentYTDValueVsBudget", 5.0}, {"Display", display}, {"RegionalData", Value(List{})},
             {"CountryData", Value(List{})}, {"LastUpdate", "Mar-2017"}};
  }
  // One region's or country's figures. It holds no name: its place in the list ties it to a
  // heading.
  static M Part(double ytd, double vsBudget, const std::string& rag, bool naBudget = false) {
    return M{{"NAActual", false}, {"NABudget", naBudget}, {"CurrentYTDValue", ytd},
             {"CurrentYTDValueVsBudget", vsBudget}, {"Rag", rag}};
  }
  // "Data" holds a file name without a folder, so opening it under template also proves that the
  // export was written there.
  workbook_check::SeenSheet ReadMbr(const Answer& a) {
    const std::string name = a.json.AsM().GetString("Data");
    auto sheets = workbook_check::ReadWorkbook((root_ / "template" / name).string());
    return sheets.at(0);
  }

  fs::path root_;
  std::string savedTemplate_, savedDownload_;
};

// The slots are left, right, top and bottom, in that order. Sides passed as false keep their
// default, so comparing with the result checks that those lines are absent as well as that the
// others are thin.
SeenBorders Sides(bool left, bool right, bool top, bool bottom) {
  SeenBorders b;
  if (left) b[0].style = "thin";
  if (right) b[1].style = "thin";
  if (top) b[2].style = "thin";
  if (bottom) b[3].style = "thin";
  return b;
}

// Rows 3 and 4 are headings, so the single metric of "Grow" lands in row 5, the three of "Serve"
// in rows 6 to 8, and the closing row is 9. The cell addresses below follow from these counts.
TEST_F(ExportTest, ScorecardWorkbookWithoutRegionsAndCountries) {
  Browser b = Login("dora");
  // The status is matched by case: "Red" here leaves F5 white, while "red" in the next category
  // colours F6.
  List categories{Value(M{{"Name", "Grow"}, {"BusinessMetric", Value(List{Value(GridMetric("Deposits", "NUMERIC", "2", 1234.5, "Red"))})}}),
                  Value(M{{"Name", "Serve"},
                          {"BusinessMetric", Value(List{Value(GridMetric("Share", "PERCENTAGE", "1", 45.5, "red")),
                                                        Value(GridMetric("Count", "NUMERIC", "", 7, "amber")),
                                                        Value(GridMetric("Grade", "NUMERIC", "0", kExpNA))})}})};
  // SCData carries the categories as JSON text inside the JSON body. The next test sends the same
  // structure as a real list under "Data", so both ways in are covered.
  Answer a = Route(b, "/duv-ev/scorecard/exportexcelmbr",
                   M{{"SCData", toolkit::JsonString(Value(categories))}});
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Data"), "CB_Operational Scorecard.xlsx");
  auto s = ReadMbr(a);
  EXPECT_EQ(s.name, "Sheet1");
  // Headings in B to H of rows 3 and 4, "Last Updated" in H.
  EXPECT_EQ(s.At("B3"), "Framework");
  EXPECT_EQ(s.At("C3"), "Key Metrics");
  EXPECT_EQ(s.At("D3"), "GLOBAL");
  EXPECT_EQ(s.At("H3"), "Last Updated");
  EXPECT_EQ(s.At("D4"), "2016 Baseline");
  EXPECT_EQ(s.At("E4"), "2017 Target");
  EXPECT_EQ(s.At("F4"), "2017 YTD");
  EXPECT_EQ(s.At("G4"), "YTD Actual vs YTD Budget B/(W)");
  for (const char* m : {"B3:B4", "C3:C4", "D3:G3", "H3:H4"}) EXPECT_TRUE(s.merges.count(m)) << m;
  EXPECT_TRUE(s.bold["B3"]);
  EXPECT_EQ(s.fonts["B3"].name, "calibri");
  EXPECT_EQ(s.borders["D4"], Sides(true, true, true, true));
  // One metric: no merge of B, label top only, values left, right and top; "Red" is white.
  EXPECT_EQ(s.At("B5"), "Grow");
  EXPECT_EQ(s.borders["C5"], Sides(false, false, true, false));
  // The only metric of a category gets the borders of a first row and no bottom line; the top
  // border of whatever row follows closes it.
  EXPECT_EQ(s.borders["D5"], Sides(true, true, true, false));
  EXPECT_EQ(s.numberFormats["D5"], "#,##0.00");
  EXPECT_EQ(s.fills["F5"].color, "FFFFFF");
  EXPECT_EQ(s.At("H5"), "Mar-2017");
  // Three metrics: B merged, the middle row left and right, the last row bottom.
  EXPECT_TRUE(s.merges.count("B6:B8"));
  EXPECT_EQ(s.borders["D7"], Sides(true, true, false, false));
  EXPECT_EQ(s.borders["D8"], Sides(false, false, false, true));
  EXPECT_EQ(s.borders["C7"], Sides(true, true, false, false));
  // A percentage is stored as a fraction, 45.5 / 100 = 0.455, because a percent format multiplies
  // by 100 on display: "#0.0%" shows 45.5% again. The single decimal comes from DecimalFormat "1".
  EXPECT_EQ(std::stod(s.At("F6")), 0.455);
  EXPECT_EQ(s.numberFormats["F6"], "#0.0%");
  EXPECT_EQ(s.fills["F6"].color, "F74E4E");
  // An empty DecimalFormat gives two decimals, the same as "2" does in D5.
  EXPECT_EQ(s.numberFormats["F7"], "#,##0.00");
  EXPECT_EQ(s.fills["F7"].color, "FFD24D");
  EXPECT_EQ(s.At("F8"), "");  // the marker: an empty cell
  // The number format is set even though the cell was left empty, and "0" means no decimals.
  EXPECT_EQ(s.numberFormats["F8"], "#,##0");
  // The closing row, and the widths.
  EXPECT_EQ(s.borders["B9"], Sides(false, false, true, false));
  EXPECT_EQ(s.borders["H9"], Sides(false, false, true, false));
  EXPECT_NEAR(s.Width("A"), 2, 1);  // the stored width carries the cell padding
  EXPECT_NEAR(s.Width("B"), 20, 1);
  EXPECT_NEAR(s.Width("C"), 30, 1);
}

// Each region or country adds two columns after G: ASA takes H and I, India J and K, Japan L and
// M. "Last Updated" therefore moves from H to N.
TEST_F(ExportTest, ScorecardWorkbookRegionsCountriesAndBadInput) {
  Browser b = Login("dora");
  M metric = GridMetric("Deposits", "NUMERIC", "0", 100);
  metric.Set("RegionalData", Value(List{Value(Part(40, kExpNA, "green"))}));
  // The first part belongs to India and the second to Japan, by position in the posted CountryData
  // names. Both carry the marker as budget difference and differ in NABudget, which decides
  // between "N/A" in K5 and an empty M5.
  metric.Set("CountryData", Value(List{Value(Part(30, kExpNA, "amber")), Value(Part(20, kExpNA, "red", true))}));
  List categories{Value(M{{"Name", "Grow"}, {"BusinessMetric", Value(List{Value(metric)})}})};
  Answer a = Route(b, "/duv-ev/scorecard/exportexcelmbr",
                   M{{"Data", Value(categories)}, {"RegionData", Value(List{Value("ASA")})},
                     {"CountryData", Value(List{Value("India"), Value("Japan")})}});
  ASSERT_FALSE(Failed(a)) << a.body;
  auto s = ReadMbr(a);
  EXPECT_EQ(s.At("H3"), "ASA");
  EXPECT_TRUE(s.merges.count("H3:I3"));
  EXPECT_EQ(s.At("J3"), "India");
  EXPECT_EQ(s.At("L3"), "Japan");
  EXPECT_EQ(s.At("N3"), "Last Updated");
  EXPECT_EQ(s.At("H4"), "2017 YTD");
  EXPECT_EQ(s.At("I4"), "YTD Actual vs YTD Budget B/(W)");
  EXPECT_EQ(s.fills["H5"].color, "6AC17B");
  EXPECT_EQ(s.At("I5"), "");     // a region's marker: empty
  EXPECT_EQ(s.At("K5"), "N/A");  // a country's marker with NABudget false
  EXPECT_EQ(s.At("M5"), "");     // NABudget true: empty
  // An identical second request writes a second file under a name of its own.
  Answer again = Route(b, "/duv-ev/scorecard/exportexcelmbr",
                       M{{"Data", Value(categories)}, {"RegionData", Value(List{Value("ASA")})},
                         {"CountryData", Value(List{Value("India"), Value("Japan")})}});
  EXPECT_EQ(again.json.AsM().GetString("Data"), "CB_Operational Scorecard (2).xlsx");
  // This count of two is what the refused request below is measured against.
  EXPECT_EQ(Files(root_ / "template").size(), 2u);

  // A "Display" that is no text: null and no file.
  M bad = GridMetric("Deposits", "NUMERIC", "0", 1);
  bad.Set("Display", 3.0);
  Answer nul = Route(b, "/duv-ev/scorecard/exportexcelmbr",
                     M{{"Data", Value(List{Value(M{{"Name", "G"}, {"BusinessMetric", Value(List{Value(bad)})}})})}});
  // The answer must be a plain null. Failed() would accept an error object as well, so it is not
  // used here.
  EXPECT_TRUE(nul.json.IsNil()) << nul.body;
  EXPECT_EQ(Files(root_ / "template").size(), 2u);
  // A body that is not JSON: the heading and closing rows as well.
  Answer junk = Post(b, "/duv-ev/scorecard/exportexcelmbr?key=" + wefta::PathEscape(Key()), "{oops");
  ASSERT_FALSE(Failed(junk)) << junk.body;
  EXPECT_EQ(ReadMbr(junk).At("H3"), "Last Updated");
  // An undecodable SCData: the heading and closing rows.
  Answer empty = Route(b, "/duv-ev/scorecard/exportexcelmbr", M{{"SCData", "[{oops"}});
  ASSERT_FALSE(Failed(empty)) << empty.body;
  auto e = ReadMbr(empty);
  EXPECT_EQ(e.At("H3"), "Last Updated");
  // Without metrics the closing row comes straight after the headings, in row 5, and nothing
  // follows it.
  EXPECT_EQ(e.borders["B5"], Sides(false, false, true, false));
  EXPECT_EQ(e.At("B6"), "");
}

TEST_F(ExportTest, HeaderOnlyScorecardWorkbook) {
  Browser b = Login("dora");
  Answer a = Route(b, "/duv-ev/scorecard/getdataexportexcel", M{{"anything", "ignored"}});
  // This route answers with "Status" OK or NOK rather than "IsError", so Failed() does not fit and
  // the status is compared directly.
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK");
  EXPECT_EQ(a.json.AsM().GetString("Data"), "Scorecard.xlsx");
  auto s = workbook_check::ReadWorkbook((root_ / "download" / "Scorecard.xlsx").string()).at(0);
  EXPECT_EQ(s.At("A1"), "Scorecard Categories");
  EXPECT_EQ(s.At("G1"), "Last Updated");
  for (const char* m : {"A1:A2", "B1:B2", "C1:F1", "G1:G2"}) EXPECT_TRUE(s.merges.count(m)) << m;
  for (const char* c : {"A", "B", "C", "G"}) EXPECT_NEAR(s.Width(c), 25, 1) << c;
  for (const char* c : {"A1", "C1", "H1"}) {
    EXPECT_EQ(s.fills[c].color, "333F4F") << c;
    EXPECT_EQ(s.fonts[c].color, "FFFFFF") << c;
  }
  // A folder that cannot be written (it lies under a plain file): the failure, and no file.
  fs::remove(root_ / "download" / "Scorecard.xlsx");
  { std::ofstream(root_ / "download" / "blocker") << "x"; }
  // A path that runs through a plain file cannot be created by any user. Withdrawn permissions
  // would not stop a test run as root.
  base_->DownloadPath = (root_ / "download" / "blocker" / "inside").string();
  Answer nok = Route(b, "/duv-ev/scorecard/getdataexportexcel", M());
  EXPECT_EQ(nok.json.AsM().GetString("Status"), "NOK") << nok.body;
  EXPECT_FALSE(nok.json.AsM().GetString("Message").empty());
  base_->DownloadPath = (root_ / "download").string();
  // The blocker lies in the folder being counted, so it has to go before the count can show that
  // the request left no file.
  fs::remove(root_ / "download" / "blocker");
  EXPECT_TRUE(Files(root_ / "download").empty());
}

// The rows of one metric as the page's grid gives them.
M Row(const std::string& name, Value jan, Value feb, const std::string& rag = "red") {
  // Each month has three keys: the bare month for the value, and the same name after "Budget" and
  // "RAG". OptionValue picks which set the workbook shows. The figures 3, 9 and 11 differ so that
  // a value in the wrong column is noticed, and the texts "x" and "A" stand where a number
  // belongs.
  return M{{"CountryName", name}, {"CountryCode", name}, {"BaseLine", 3.0}, {"YTDActual", kExpNA},
           {"FullYearForecast", Value("x")}, {"Target", 9.0},
           {"Jan2026", jan}, {"Feb2026", feb}, {"BudgetJan2026", 11.0}, {"BudgetFeb2026", Value("A")},
           {"RAGJan2026", rag}, {"RAGFeb2026", ""}, {"Mar2026", 1.0}, {"BudgetMar2026", 1.0}, {"RAGMar2026", ""}};
}

TEST_F(ExportTest, ValidationWorkbook) {
  // Fixes both the time stamp in the file name and the year used when the request gives no range.
  duvev::controllers::staging::SetExportClock([] { return toolkit::Time::Date(2026, 3, 4, 5, 6, 7); });
  Browser b = Login("dora");
  // Row 1 holds the titles and row 2 the metric's name, so GLOBAL is row 3, India row 4 and TOTAL
  // ASA row 5.
  List metrics{Value(M{{"BMId", "BM1"}, {"DataPoint", "Deposits"},
                       {"DataList", Value(List{Value(Row("GLOBAL", 5.0, Value("B"))), Value(Row("India", kExpNA, 7.0)),
                                               Value(Row("TOTAL ASA", 1.0, 2.0, "amber"))})}})};
  // Without From and To: January to December of the clock's year.
  Answer a = Route(b, "/duv-ev/stagingarea/exportxls", M{{"BMList", Value(metrics)}, {"To", "202603"}, {"From", ""}});
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "ok");
  const std::string name = a.json.AsM().GetString("Data");
  EXPECT_EQ(name, "stagingarea_20260304_050607.xlsx");
  auto s = workbook_check::ReadWorkbook((root_ / "download" / name).string()).at(0);
  // Only the month titles follow the range; the years in the other titles stay at 2017 and 2018
  // with the clock in 2026.
  const std::vector<std::string> titles{"Metrics", "Baseline 2017", "Jan-2026", "Feb-2026", "Mar-2026",
                                        "YTD Actual 2017", "Full Year Forecast 2017", "Target 2018"};
  const char* cols = "ABCDEFGH";
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(s.At(std::string(1, cols[i]) + "1"), titles[i]);
  EXPECT_EQ(s.fills["A1"].color, "516380");
  EXPECT_EQ(s.fonts["A1"].color, "FFFFFF");
  EXPECT_TRUE(s.wrap["A1"]);
  EXPECT_EQ(s.At("A2"), "Deposits");
  // The metric's row is merged over 17 columns, A to Q, as wide as a full year needs: 2 leading
  // columns, 12 months and 3 closing ones. It keeps that width with just three months shown.
  EXPECT_TRUE(s.merges.count("A2:Q2"));
  EXPECT_EQ(s.At("A3"), "GLOBAL");
  EXPECT_TRUE(s.bold["A3"]);  // a total row
  EXPECT_EQ(s.At("B3"), "3");
  EXPECT_EQ(s.At("C3"), "5");
  EXPECT_EQ(s.At("D3"), "N/A");  // a text month value
  EXPECT_EQ(s.At("F3"), "N/A");  // the marker
  EXPECT_EQ(s.At("G3"), "N/A");  // a text forecast
  EXPECT_EQ(s.At("H3"), "9");
  EXPECT_EQ(s.At("C4"), "N/A");
  EXPECT_FALSE(s.bold["A4"]);
  EXPECT_EQ(s.borders["A4"], Sides(true, true, true, true));
  EXPECT_EQ(s.fonts["A4"].size, 12);

  // The statuses: colours, no texts, total rows alike; budgets.
  Answer rag = Route(b, "/duv-ev/stagingarea/exportxls",
                     M{{"BMList", Value(metrics)}, {"To", "202602"}, {"OptionValue", "RAG"}});
  ASSERT_FALSE(Failed(rag)) << rag.body;
  EXPECT_NE(rag.json.AsM().GetString("Data"), name);  // the same second: a name of its own
  auto r = workbook_check::ReadWorkbook((root_ / "download" / rag.json.AsM().GetString("Data")).string()).at(0);
  // With RAG the month cells take their fill from the RAG keys and hold no value. To is 202602
  // here, so C and D are the only month columns.
  EXPECT_EQ(r.fills["C3"].color, "F74E4E");
  EXPECT_EQ(r.At("C3"), "");
  // February's status is an empty string, which gives a white fill.
  EXPECT_EQ(r.fills["D3"].color, "FFFFFF");
  // Row 5 is TOTAL ASA, whose January status is amber.
  EXPECT_EQ(r.fills["C5"].color, "FFD24D");
  Answer budget = Route(b, "/duv-ev/stagingarea/exportxls",
                        M{{"BMList", Value(metrics)}, {"To", "202602"}, {"OptionValue", "Budget"}});
  auto bw = workbook_check::ReadWorkbook((root_ / "download" / budget.json.AsM().GetString("Data")).string()).at(0);
  // January's budget is the number 11, while February's is the text "A" and becomes "N/A", just as
  // a text month value does.
  EXPECT_EQ(bw.At("C3"), "11");
  EXPECT_EQ(bw.At("D3"), "N/A");

  // No range: the clock's year; From after To: no month columns; no metrics: the title row only.
  Answer year = Route(b, "/duv-ev/stagingarea/exportxls", M{{"BMList", Value(List{})}});
  auto y = workbook_check::ReadWorkbook((root_ / "download" / year.json.AsM().GetString("Data")).string()).at(0);
  EXPECT_EQ(y.At("C1"), "Jan-2026");
  // Twelve months starting at C end at N.
  EXPECT_EQ(y.At("N1"), "Dec-2026");
  EXPECT_EQ(y.rowSizes.size(), 1u);
  Answer none = Route(b, "/duv-ev/stagingarea/exportxls",
                      M{{"BMList", Value(metrics)}, {"To", "202602"}, {"From", "202605"}});
  auto n = workbook_check::ReadWorkbook((root_ / "download" / none.json.AsM().GetString("Data")).string()).at(0);
  // With no month columns the year-to-date column moves up to C, so the "N/A" in C3 below comes
  // from the marker in YTDActual.
  EXPECT_EQ(n.At("C1"), "YTD Actual 2017");
  EXPECT_EQ(n.At("C3"), "N/A");

  // A body that is not JSON: the decoder's text, nothing written.
  const size_t files = Files(root_ / "download").size();
  Answer bad = Post(b, "/duv-ev/stagingarea/exportxls?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(Failed(bad));
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
  EXPECT_EQ(Files(root_ / "download").size(), files);
  // A month value that is missing: the failure guard, nothing written.
  M broken = Row("India", 1.0, 2.0);
  // To is 202602, so the export needs this key. A missing key fails the whole export, whereas a
  // text under the key merely shows "N/A".
  broken.Unset("Feb2026");
  Answer guard = Route(b, "/duv-ev/stagingarea/exportxls",
                       M{{"BMList", Value(List{Value(M{{"DataPoint", "D"}, {"DataList", Value(List{Value(broken)})}})})},
                         {"To", "202602"}});
  EXPECT_TRUE(guard.json.IsNil()) << guard.body;
  EXPECT_EQ(Files(root_ / "download").size(), files);
}

TEST_F(ExportTest, PreExportFillsOnlyEmptyEntries) {
  // Without stored data for BM1, the row that the pre-export builds has no figures, which is why
  // the marker is expected in Feb2026.
  for (const char* t : {"BusinessMetricsDataTemp"}) Clear(Table(t));
  Clear(YearTable(2026, "BusinessDriverL1"));
  SaveCategory(2026, Category(1, "C1", 1, {Metric("BM1"), Metric("BM2")}));
  // Removes the grants already stored for this access id, so that the record inserted below alone
  // decides what may be read at global, region and country level.
  auto q = acl_->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", "SS_APP_" + kAppA + "_METRICVALIDATION"))->Delete();
  q->Exec(M());
  q->Close();
  auto scope = Value(M{{"read", true}});
  InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "SS_APP_" + kAppA + "_ADMIN"},
                                   {"accessid", "SS_APP_" + kAppA + "_METRICVALIDATION"}, {"allowstatus", true},
                                   {"global", scope}, {"region", scope}, {"country", scope}});
  // The clock's year is the one under which the categories were saved above.
  duvev::controllers::staging::SetExportClock([] { return toolkit::Time::Date(2026, 6, 1); });
  Browser b = Login("dora");
  Answer none = Route(b, "/duv-ev/stagingarea/preexportexcel", M{{"BMList", Value(List{})}});
  // This route answers with a bare list. Failed() would call that a failure, so IsList is checked
  // instead.
  ASSERT_TRUE(none.json.IsList()) << none.body;
  EXPECT_TRUE(none.json.Items().empty());
  // Already has a row in DataList and a field the export does not use. Both must come back
  // unchanged, which shows that a filled entry is passed through and not rebuilt.
  const M kept{{"BMId", "BM2"}, {"DataPoint", "Two"}, {"Extra", 1.0},
               {"DataList", Value(List{Value(M{{"CountryName", "Mine"}})})}};
  Answer a = Route(b, "/duv-ev/stagingarea/preexportexcel",
                   M{{"BMList", Value(List{Value(M{{"BMId", "BM1"}, {"DataPoint", "One"}, {"DataList", Value(List{})}}),
                                           Value(kept)})},
                     {"To", "202602"}, {"Key", Key()}});
  ASSERT_TRUE(a.json.IsList()) << a.body;
  // The answer keeps the posted order: index 0 is BM1, which was filled, and index 1 is BM2, which
  // was kept.
  ASSERT_EQ(a.json.Items().size(), 2u);
  List rows = a.json.Items()[0].AsM().Get("DataList").Items();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].AsM().GetString("CountryName"), "GLOBAL");
  EXPECT_EQ(rows[0].AsM().GetFloat64("Feb2026"), kExpNA);
  M second = a.json.Items()[1].AsM();
  EXPECT_EQ(second.Get("DataList").Items().size(), 1u);
  EXPECT_EQ(second.Get("DataList").Items()[0].AsM().GetString("CountryName"), "Mine");
  EXPECT_EQ(second.GetFloat64("Extra"), 1);
}

// Covers two refusals: without a session each route redirects with 307, and a signed-in user
// without the right gets a message. The empty folders at the end show that the rights are checked
// before a file is written.
TEST_F(ExportTest, ExportsNeedASessionAndTheirRights) {
  Browser none;
  for (const char* route : {"/duv-ev/scorecard/exportexcelmbr", "/duv-ev/scorecard/getdataexportexcel",
                            "/duv-ev/stagingarea/preexportexcel", "/duv-ev/stagingarea/exportxls"})
    EXPECT_EQ(Route(none, route, M()).status, 307) << route;
  Browser ann = Login("ann");
  for (const char* route : {"/duv-ev/scorecard/exportexcelmbr", "/duv-ev/stagingarea/preexportexcel",
                            "/duv-ev/stagingarea/exportxls"}) {
    Answer a = Route(ann, route, M());
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route << a.body;
  }
  // Tested apart from the loop because this route reports a refusal through "Status" and not
  // through the "Access denied" message checked above.
  Answer r = Route(ann, "/duv-ev/scorecard/getdataexportexcel", M());
  EXPECT_EQ(r.json.AsM().GetString("Status"), "NOK") << r.body;
  EXPECT_TRUE(Files(root_ / "download").empty());
  EXPECT_TRUE(Files(root_ / "template").empty());
}

// ---- the shared agenda ----

class AgendaTest : public ScorecardTest {
 protected:
  void SetUp() override {
    // No clock is fixed in this fixture, so the categories are saved under the real current year,
    // where the agenda page looks for them.
    year_ = toolkit::Time::Now().Local().Year();
    Clear(Table("SharedAgenda"));
    Clear(YearTable(year_, "BusinessDriverL1"));
    // C2 is saved before C1, so a listing that starts with C1 cannot simply be following the order
    // of insertion.
    SaveCategory(year_, Category(2, "C2", 2, {Metric("BM2")}));
    SaveCategory(year_, Category(1, "C1", 1, {Metric("BM1")}));
  }
  // Id is left out when empty, which makes the item a new one. Passing the id of a stored item
  // updates that record and keeps its id.
  static M Item(const std::string& bd, const std::string& name, std::vector<std::string> leads, const std::string& rag,
                const std::string& scid = "C1", const std::string& id = "") {
    List l;
    for (auto& s : leads) l.push_back(Value(s));
    M m{{"BDId", bd}, {"Name", name}, {"Leads", Value(l)}, {"RAG", rag}, {"SCId", scid}};
    if (!id.empty()) m.Set("Id", id);
    return m;
  }
  // Here the key goes into the body, not into the query as in the export routes.
  static Answer SaveAgenda(Browser& b, const List& items) {
    return Post(b, "/duv-ev/sharedagenda/save", Json(M{{"SharedAgendaList", Value(items)}, {"Key", Key()}}));
  }
  // Reads the table directly and not through the listing route, so items whose category is unknown
  // are seen too.
  static std::vector<duvev::SharedAgendaModel> Stored() {
    std::vector<duvev::SharedAgendaModel> rows;
    auto q = app_->NewQuery()->From(Table("SharedAgenda"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Old and new value of each agenda change in the log. Set-up does not clear the log, so the
  // tests compare with a count taken earlier instead of expecting an exact total.
  static std::vector<std::pair<std::string, std::string>> Audits() {
    std::vector<M> rows;
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", "Update Shared Agenda"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : rows) out.emplace_back(r.GetString("oldvalue"), r.GetString("newvalue"));
    return out;
  }
  static bool Failed(const Answer& a) { return !a.json.IsMap() || a.json.AsM().Get("IsError").Bool(); }
  int year_ = 0;
};

TEST_F(AgendaTest, SaveAuditsTheChangesAndReplacesTheAgenda) {
  Browser b = Login("dora");
  const size_t before = Audits().size();
  Answer first = SaveAgenda(b, List{Value(Item("D1", "Hire", {"A", "B"}, "red")), Value(Item("D2", "", {}, ""))});
  ASSERT_FALSE(Failed(first)) << first.body;
  std::vector<std::pair<std::string, std::string>> audits = Audits();
  ASSERT_EQ(audits.size(), before + 3);  // name, leads and status of D1; nothing of the empty D2
  // The rows past the earlier count are the new ones. They are sorted because the order of the
  // three does not matter; capitals sort before small letters, giving "A,B", "Hire", "red".
  std::vector<std::pair<std::string, std::string>> added(audits.begin() + before, audits.end());
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::pair<std::string, std::string>>{{"", "A,B"}, {"", "Hire"}, {"", "red"}}));
  std::vector<duvev::SharedAgendaModel> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  // The order of the two stored rows is not relied on, so D1 is looked up by its BDId.
  const duvev::SharedAgendaModel* hire = stored[0].BDId == "D1" ? &stored[0] : &stored[1];
  EXPECT_EQ(hire->CreatedBy, "dora");
  const std::string id = hire->Id.Hex();

  // Leads in the other order: one row; unchanged otherwise: UpdatedBy and UpdatedDate renewed.
  Answer second = SaveAgenda(b, List{Value(Item("D1", "Hire", {"B", "A"}, "red", "C1", id))});
  ASSERT_FALSE(Failed(second)) << second.body;
  audits = Audits();
  ASSERT_EQ(audits.size(), before + 4);
  EXPECT_EQ(audits.back(), std::make_pair(std::string("A,B"), std::string("B,A")));
  stored = Stored();
  ASSERT_EQ(stored.size(), 1u);  // D2 was not posted
  EXPECT_EQ(stored[0].Id.Hex(), id);
  EXPECT_EQ(stored[0].UpdatedBy, "dora");
  EXPECT_FALSE(stored[0].UpdatedDate.IsZero());
  // Posting the same item again changes nothing, so the total stays at 3 + 1 = 4 new rows.
  ASSERT_FALSE(Failed(SaveAgenda(b, List{Value(Item("D1", "Hire", {"B", "A"}, "red", "C1", id))})));
  EXPECT_EQ(Audits().size(), before + 4);

  // An empty list: the whole agenda goes, no audit row.
  ASSERT_FALSE(Failed(SaveAgenda(b, List{})));
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Audits().size(), before + 4);
}

// Three items are saved, but C9 is no category of this year, so its item is stored without being
// listed.
TEST_F(AgendaTest, ListedByCategoryAndAFailedSaveKeepsTheAgenda) {
  Browser b = Login("dora");
  ASSERT_FALSE(Failed(SaveAgenda(b, List{Value(Item("D1", "One", {}, "green", "C1")),
                                         Value(Item("D2", "Two", {}, "amber", "C2")),
                                         Value(Item("D3", "Lost", {}, "", "C9"))})));
  Answer list = Post(b, "/duv-ev/sharedagenda/getdata", Json(M{{"Key", Key()}}));
  ASSERT_FALSE(Failed(list)) << list.body;
  List cats = list.json.AsM().Get("Data").Items();
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0].AsM().GetString("Idx"), "C1");
  ASSERT_EQ(cats[0].AsM().Get("SharedAgendaDrivers").Items().size(), 1u);
  M one = cats[0].AsM().Get("SharedAgendaDrivers").Items()[0].AsM();
  EXPECT_EQ(one.GetString("Name"), "One");
  // An object id written as hexadecimal text has 24 digits, so the listing hands out ids that a
  // later save can send back.
  EXPECT_EQ(one.GetString("Id").size(), 24u);
  EXPECT_EQ(cats[1].AsM().Get("SharedAgendaDrivers").Items().size(), 1u);
  EXPECT_EQ(Stored().size(), 3u);  // C9's item is stored though not listed

  // A failing save of the second item: every item of the previous agenda stays.
  {
    // The block limits the failure to this one request; the second SAVE on the agenda table is the
    // one that fails.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("SharedAgenda"), 2));
    // The items carry no Id, so D1 is written as a new record before D4 fails. Old items are
    // removed only once all saves have succeeded, which leaves 3 old rows plus 1 new: "One" twice
    // and no "New".
    Answer f = SaveAgenda(b, List{Value(Item("D1", "One", {}, "green")), Value(Item("D4", "New", {}, ""))});
    EXPECT_TRUE(Failed(f)) << f.body;
  }
  std::vector<std::string> names;
  for (const auto& s : Stored()) names.push_back(s.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Lost", "One", "One", "Two"}));  // the first save added its own copy

  // A year without categories: an empty list.
  Clear(YearTable(year_, "BusinessDriverL1"));
  Answer empty = Post(b, "/duv-ev/sharedagenda/getdata", Json(M{{"Key", Key()}}));
  ASSERT_FALSE(Failed(empty)) << empty.body;
  EXPECT_TRUE(empty.json.AsM().Get("Data").Items().empty());
}

TEST_F(AgendaTest, ABodyWithoutTheListOrWithABadItemIsRefusedAndTheAgendaStays) {
  Browser b = Login("dora");
  ASSERT_FALSE(Failed(SaveAgenda(b, List{Value(Item("D1", "One", {"A"}, "green"))})));
  const size_t audits = Audits().size();
  List tooMany;
  // The "<=" makes one item more than the limit, 1001 for a limit of 1000, the smallest list that
  // must be refused.
  for (size_t i = 0; i <= appshared::kMaxAgendaItems; ++i) tooMany.push_back(Value(Item("D1", "One", {}, "")));
  // This item and the next two are each broken in a single field and otherwise valid. They are
  // named "Two", so one stored by mistake would show against the expected "One".
  M noDriver = Item("D1", "Two", {}, "red");
  noDriver.Unset("BDId");
  M numberName = Item("D1", "Two", {}, "red");
  numberName.Set("Name", Value(int64_t{2}));
  M textLeads = Item("D1", "Two", {}, "red");
  textLeads.Set("Leads", "A, B");
  struct Case {
    M body;
    const char* refusal;  // a part of the message
  };
  // A missing list and a null one get the same refusal. In the case with two items the first is
  // valid and the second is not: items are numbered from 1 in the message, and the valid one must
  // not be stored either, so the whole list is checked before the first save.
  const std::vector<Case> cases = {
      {M{{"Key", Key()}}, "\"SharedAgendaList\" is missing"},
      {M{{"Key", Key()}, {"SharedAgendaList", Value()}}, "\"SharedAgendaList\" is missing"},
      {M{{"Key", Key()}, {"SharedAgendaList", "all"}}, "\"SharedAgendaList\" must be a list of objects"},
      {M{{"Key", Key()}, {"SharedAgendaList", Value(tooMany)}}, "The list \"SharedAgendaList\" holds more than 1000 items"},
      {M{{"Key", Key()}, {"SharedAgendaList", Value(List{Value(Item("D2", "Kept?", {}, "")), Value(noDriver)})}},
       "Item 2 of \"SharedAgendaList\": the field \"BDId\" is missing"},
      {M{{"Key", Key()}, {"SharedAgendaList", Value(List{Value(numberName)})}}, "the field \"Name\" must be a text"},
      {M{{"Key", Key()}, {"SharedAgendaList", Value(List{Value(textLeads)})}}, "the field \"Leads\" must be a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Answer a = Post(b, "/duv-ev/sharedagenda/save", Json(c.body));
    ASSERT_TRUE(Failed(a)) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
    // Checked after every case, so a refusal that still changed the agenda or the log is traced to
    // the body that caused it.
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Name, "One");
    EXPECT_EQ(Audits().size(), audits);
  }
}

TEST_F(AgendaTest, SaveNeedsASessionAndTheRight) {
  Browser b = Login("dora");
  // An accepted empty list would wipe the agenda. The item stored here makes that visible, as the
  // final count must still be one.
  ASSERT_FALSE(Failed(SaveAgenda(b, List{Value(Item("D1", "One", {}, "green"))})));
  Browser none;
  EXPECT_EQ(SaveAgenda(none, List{}).status, 307);
  Browser ann = Login("ann");
  Answer denied = SaveAgenda(ann, List{});
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  EXPECT_EQ(Stored().size(), 1u);
}

}  // namespace
}  // namespace duvev_scorecard_test
