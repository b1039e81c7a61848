// The metric workbook templates over HTTP, read back with the project's reader and with openpyxl.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/metric_template.h"
#include "scorecard_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"

namespace duvev_scorecard_test {
namespace {

namespace sc = duvev::controllers::scorecard;
using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenSheet;

// Has to be the same year as the default "2019" in Ask. The metrics are saved under this year, and
// a request for another year would find none of them and fall back to the default formats.
constexpr int kTplYear = 2019;

// Each test gets a template folder of its own: SetUp points base_->TemplatePath at it, Ask has the
// server write a workbook there, Read opens the file named in the answer, and TearDown restores
// the path and deletes the folder.
class TemplateTest : public ScorecardTest {
 protected:
  void SetUp() override {
    REQUIRE_OPENPYXL();
    // The folder ends in assets/files/templates because the answer reports the part after
    // "assets"; the owner test expects "files/templates". The fresh id keeps runs from sharing
    // files, which would change the " (2)" numbering.
    folder_ = std::filesystem::temp_directory_path() / ("pxq-templates-" + toolkit::ObjectId::New().Hex()) / "assets" /
              "files" / "templates";
    std::filesystem::create_directories(folder_);
    saved_ = base_->TemplatePath;
    base_->TemplatePath = folder_.string();
    Clear(Table("Region"));
    // The year's table and the one without a year are both emptied. FinanceTemplateAndNames asks
    // for a year that is no number and counts on the yearless table knowing no metric.
    Clear(YearTable(kTplYear, "BusinessDriverL1"));
    Clear(Table("BusinessDriverL1"));
    SetSwitches({});
    // The four metrics pair the types with the decimal settings "1", "0", "3" and "", so that one
    // workbook shows the four outcomes of the format rules.
    duvev::BusinessMetric pct = Metric("BM1", "PERCENTAGE");
    pct.DecimalFormat = "1";
    duvev::BusinessMetric abc = Metric("BM2", "ABC");
    abc.DecimalFormat = "0";
    duvev::BusinessMetric three = Metric("BM3", "DOLLAR");
    three.DecimalFormat = "3";
    duvev::BusinessMetric empty = Metric("BM4", "NUMERIC");
    empty.DecimalFormat = "";
    SaveCategory(kTplYear, Category(1, "BD1", 1, {pct, abc, three, empty}));
  }
  void TearDown() override {
    base_->TemplatePath = saved_;
    std::error_code ec;
    // Three steps up from templates, through files and assets, reach the folder with the unique
    // name, so nothing of it stays behind. The error code overload keeps a failed removal from
    // throwing out of TearDown.
    std::filesystem::remove_all(folder_.parent_path().parent_path().parent_path(), ec);
  }
  // The code is the first two letters as written, so "Alpha" is stored with "Al". Major_Region is
  // the value that groups countries under one TOTAL row.
  static void Geo(const std::string& major, const std::string& country) {
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Region", "x"},
                              {"Country", country}, {"CountryCode", country.substr(0, 2)}, {"isdeleted", false}});
  }
  // The blanks around the heading are deliberate: the owner test expects "Heading BM1" in the
  // METRIC column, which shows that the template trims it.
  static List Metrics(const std::vector<std::string>& ids) {
    List out;
    for (const auto& id : ids) out.push_back(Value(M{{"datapoint", "  Heading " + id + " "}, {"metricId", id}}));
    return out;
  }
  // The business name ends up in both the file name and the sheet name. Tests that ask several
  // times pass different names, unless they want the numbered second file.
  Answer Ask(Browser& b, const std::string& option, const List& metrics, const std::string& business = "Retail",
             const std::string& year = "2019") {
    return Call(b, "getbmfiletemplatemultiple",
                Json(M{{"BusinessName", Value(List{Value(business)})}, {"DownloadOption", option},
                       {"BmName", Value(metrics)}, {"Date", "Mar 2019"}, {"SCYear", year}, {"Key", Key()}}));
  }
  // When nothing can be read the result is an empty sheet, so the caller's checks fail on the
  // missing values and no index runs out of range.
  SeenSheet Read(const Answer& a) {
    std::string name = a.json.AsM().Get("Data").AsM().GetString("FileName");
    auto sheets = workbook_check::ReadWorkbook((folder_ / name).string());
    return sheets.empty() ? SeenSheet() : sheets[0];
  }
  // Column E (owner) of the data rows: the geography order.
  static std::vector<std::string> Column(const SeenSheet& s, const std::string& col, int rows) {
    std::vector<std::string> out;
    // Row 1 holds the titles, so the data starts at row 2: six rows of column E are E2 to E7.
    for (int r = 2; r < 2 + rows; ++r) out.push_back(s.At(col + std::to_string(r)));
    return out;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.path().filename().string().front() != '.') out.push_back(e.path().filename().string());  // no owner records
    // A directory iterator gives its entries in no particular order.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path folder_;
  std::string saved_;
};

// The first flag asks for the country rows and the second for the TOTAL rows. A total is due when
// the major region changes and again at the end of the list.
TEST(TemplateRules, GeographyRowsCloseEveryMajorRegion) {
  using G = sc::TemplateGeography;
  auto names = [](const std::vector<sc::TemplateRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Country);
    return out;
  };
  // Region A has two countries and the last region one; the next list turns this round. Together
  // they cover a total after one country and after several, both inside the list and at its end.
  std::vector<G> one{{"A", "Alpha", "AL"}, {"A", "Delta", "DE"}, {"B", "Beta", "BE"}};
  EXPECT_EQ(names(sc::GeographyRows(one, true, true)),
            (std::vector<std::string>{"Alpha", "Delta", "A TOTAL", "Beta", "B TOTAL"}));
  std::vector<G> two{{"A", "Alpha", "AL"}, {"B", "Beta", "BE"}, {"B", "Gamma", "GA"}};
  EXPECT_EQ(names(sc::GeographyRows(two, true, true)),
            (std::vector<std::string>{"Alpha", "A TOTAL", "Beta", "Gamma", "B TOTAL"}));
  EXPECT_EQ(names(sc::GeographyRows(two, false, true)), (std::vector<std::string>{"A TOTAL", "B TOTAL"}));
  EXPECT_TRUE(sc::GeographyRows(two, false, false).empty());
  EXPECT_EQ(names(sc::GeographyRows({{"A", "Alpha", "AL"}}, true, true)), (std::vector<std::string>{"Alpha", "A TOTAL"}));
  // Index 1 is "A TOTAL". Its code is the major region itself, which is how an uploaded total row
  // can be told from a country.
  EXPECT_EQ(sc::GeographyRows(two, true, true)[1].Code, "A");
}

// Checks the text helpers without a server. The labels go into cells for people to read, while the
// number formats decide how a spreadsheet shows the value typed in.
TEST(TemplateRules, LabelsFormatsAndNames) {
  EXPECT_EQ(sc::TypeLabel("DOLLAR"), "Dollar Value ($)");
  EXPECT_EQ(sc::TypeLabel("PERCENTAGE"), "Percentage (%)");
  EXPECT_EQ(sc::TypeLabel("ABC"), "Alphabetical");
  EXPECT_EQ(sc::TypeLabel("numeric"), "Numeric Value");
  EXPECT_EQ(sc::DecimalLabel(""), "No Decimal");
  EXPECT_EQ(sc::DecimalLabel("2"), "0.00");
  // No label exists for three decimals. In the workbook the DECIMAL POINT cell of such a metric
  // then holds "0", as the owner test checks on H14.
  EXPECT_EQ(sc::DecimalLabel("3"), "");
  // The type decides between percent and thousands, the setting decides the places. An empty
  // setting and "3" both give two places, although DecimalLabel calls the empty one "No Decimal".
  struct { const char* type; const char* dec; const char* format; } cases[] = {
      {"PERCENTAGE", "0", "#0%"}, {"PERCENTAGE", "1", "#0.0%"}, {"PERCENTAGE", "", "#0.00%"},
      {"ABC", "0", "#,##0"},      {"DOLLAR", "1", "#,##0.0"},   {"NUMERIC", "3", "#,##0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(sc::CellNumberFormat(c.type, c.dec), c.format) << c.type << c.dec;
  EXPECT_EQ(sc::SpaceMap("Retail Banking/Asia"), "RetailBanking-Asia");
  // The literal is a, backslash, quote, b, no-break space, c. Backslash and quote together leave
  // one hyphen, and the no-break space is dropped like a plain one.
  EXPECT_EQ(sc::SpaceMap("a\\'b\u00a0c"), "a-bc");
  EXPECT_EQ(sc::AssetsPathOf("/srv/x/assets/files/templates"), "files/templates");
  EXPECT_EQ(sc::AssetsPathOf("/srv/x/templates"), "");
}

// Metrics follow each other in blocks of six rows, so block k starts at row 2 + 6k: BM1 at 2, BM2
// at 8, BM3 at 14, BM4 at 20, BM404 at 26. Row 32 must be empty.
TEST_F(TemplateTest, OwnerTemplateCellsAndStyles) {
  Geo("A", "Alpha");
  Geo("A", "Delta");
  Geo("B", "Beta");
  Browser b = Login("dora");
  // BM404 is in no category. It still gets its six rows, filled with the default labels and
  // formats.
  Answer a = Ask(b, "owner", Metrics({"BM1", "BM2", "BM3", "BM4", "BM404"}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "files/templates");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("FileName"), "Retail_Metric Owner Template_Mar 2019.xlsx");
  SeenSheet s = Read(a);
  EXPECT_EQ(s.name, "Retail");
  const std::vector<std::string> titles = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY",
                                           "COUNTRY CODE", "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::string cell = std::string(1, char('A' + c)) + "1";
    EXPECT_EQ(s.At(cell), titles[c]);
    EXPECT_EQ(s.fonts[cell], (workbook_check::SeenFont{"Calibri", 12, "000000", true})) << cell;
    EXPECT_EQ(s.fills[cell], (workbook_check::SeenFill{"solid", "A5C5F7"})) << cell;
    EXPECT_TRUE(s.wrap[cell]) << cell;
    EXPECT_EQ(s.borders[cell][0].style, "thin");
    EXPECT_EQ(s.borders[cell][3].style, "thin");
    EXPECT_EQ(s.borders[cell][0].color, "");
  }
  EXPECT_EQ(s.At("K1"), "");
  // Six rows per metric: GLOBAL, Alpha, Delta, A TOTAL, Beta, B TOTAL.
  EXPECT_EQ(Column(s, "E", 6), (std::vector<std::string>{"GLOBAL", "Alpha", "Delta", "A TOTAL", "Beta", "B TOTAL"}));
  // Row 5 is the fourth data row, "A TOTAL": region and country code both carry the major region.
  EXPECT_EQ(s.At("F5"), "A");
  EXPECT_EQ(s.At("D5"), "A");
  EXPECT_EQ(s.At("C2"), "Heading BM1");
  EXPECT_EQ(s.At("B2"), "Mar 2019");
  EXPECT_EQ(s.fonts["A2"], (workbook_check::SeenFont{"Calibri", 11, "", false}));
  EXPECT_EQ(s.fills["A2"].pattern, "");
  // BM1: percentage with one decimal.
  EXPECT_EQ(s.At("G2"), "Percentage (%)");
  EXPECT_EQ(s.At("H2"), "0.0");
  EXPECT_EQ(s.numberFormats["G2"], "#0.0%");
  // The value cell is empty but already formatted, so a number typed by the owner shows as a
  // percentage at once.
  EXPECT_EQ(s.numberFormats["I2"], "#0.0%");
  EXPECT_EQ(s.At("I2"), "");
  EXPECT_EQ(s.fonts["I2"].name, "Verdana");
  EXPECT_EQ(s.fonts["I2"].size, 12);
  EXPECT_EQ(s.fills["I2"], (workbook_check::SeenFill{"solid", "D1CFCF"}));
  EXPECT_EQ(s.numberFormats["J2"], "");
  EXPECT_EQ(s.fills["J2"], (workbook_check::SeenFill{"solid", "D1CFCF"}));
  // BM2: letters, thousands formats.
  EXPECT_EQ(s.At("G8"), "Alphabetical");
  EXPECT_EQ(s.numberFormats["G8"], "#,##0");
  EXPECT_EQ(s.At("H8"), "No Decimal");
  // BM3: decimal format 3 keeps the number 0.
  EXPECT_EQ(s.At("G14"), "Dollar Value ($)");
  EXPECT_EQ(s.At("H14"), "0");
  EXPECT_EQ(s.numberFormats["H14"], "#,##0.00");
  // BM4: empty decimal format.
  EXPECT_EQ(s.At("H20"), "No Decimal");
  EXPECT_EQ(s.numberFormats["I20"], "#,##0.00");
  // An unknown metric.
  EXPECT_EQ(s.At("G26"), "Numeric Value");
  EXPECT_EQ(s.At("H26"), "No Decimal");
  // An unknown metric is shown without decimals, unlike BM4, which is known but has an empty
  // setting and gets two.
  EXPECT_EQ(s.numberFormats["I26"], "#,##0");
  EXPECT_EQ(s.At("A32"), "");
}

// Finance has five fixed columns, BASELINE in F, twelve months from G to R and the target in S. It
// has no DATA MONTH column, so the country moves from E to D.
TEST_F(TemplateTest, FinanceTemplateAndNames) {
  Geo("A", "Alpha");
  Browser b = Login("dora");
  Answer finance = Ask(b, "finance", Metrics({"BM1"}));
  ASSERT_FALSE(finance.json.AsM().Get("IsError").Bool()) << finance.body;
  EXPECT_EQ(finance.json.AsM().Get("Data").AsM().GetString("FileName"), "Retail_Finance Team Template_2019.xlsx");
  SeenSheet s = Read(finance);
  EXPECT_EQ(s.At("F1"), "BASELINE");
  EXPECT_EQ(s.At("G1"), "Jan 2019");
  EXPECT_EQ(s.At("R1"), "Dec 2019");
  EXPECT_EQ(s.At("S1"), "FULL YEAR TARGET");
  EXPECT_EQ(s.At("T1"), "");
  EXPECT_EQ(Column(s, "D", 3), (std::vector<std::string>{"GLOBAL", "Alpha", "A TOTAL"}));
  EXPECT_EQ(s.numberFormats["S2"], "#0.0%");
  EXPECT_EQ(s.fonts["S2"].name, "Calibri");

  // An empty option gives the finance columns under the owner file name. The year is used as plain
  // text in the headings, hence "Jan soon".
  Answer other = Ask(b, "", Metrics({"BM1"}), "Retail", "soon");
  SeenSheet o = Read(other);
  EXPECT_EQ(other.json.AsM().Get("Data").AsM().GetString("FileName"), "Retail_Metric Owner Template_Mar 2019.xlsx");
  EXPECT_EQ(o.At("S1"), "FULL YEAR TARGET");
  EXPECT_EQ(o.At("G1"), "Jan soon");
  EXPECT_EQ(o.numberFormats["F2"], "#,##0");  // no year: the collection without year knows no metric

  // The same request again: a second file, the first kept.
  Answer again = Ask(b, "", Metrics({"BM1"}), "Retail", "soon");
  EXPECT_EQ(again.json.AsM().Get("Data").AsM().GetString("FileName"), "Retail_Metric Owner Template_Mar 2019 (2).xlsx");
  EXPECT_EQ(Files().size(), 3u);

  // Without metrics the workbook is still written, with its title row alone.
  Answer titlesOnly = Ask(b, "owner", List(), "Titles");
  SeenSheet t = Read(titlesOnly);
  EXPECT_EQ(t.At("A1"), "BUSINESS NAME");
  EXPECT_EQ(t.At("A2"), "");
}

// CF40 governs the country rows and CF39 the totals; with neither stored both are shown. GLOBAL
// stays in the three cases.
TEST_F(TemplateTest, SwitchesChooseTheRows) {
  Geo("A", "Alpha");
  Geo("B", "Beta");
  Browser b = Login("dora");
  struct Case {
    std::vector<std::pair<std::string, bool>> switches;
    std::vector<std::string> rows;
  } cases[] = {
      {{}, {"GLOBAL", "Alpha", "A TOTAL", "Beta", "B TOTAL"}},
      {{{"CF40", false}, {"CF39", true}}, {"GLOBAL", "A TOTAL", "B TOTAL"}},
      {{{"CF40", false}, {"CF39", false}}, {"GLOBAL"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SetSwitches(c.switches);
    // A business name per case keeps the files apart.
    Answer a = Ask(b, "owner", Metrics({"BM1"}), "Case" + std::to_string(n++));
    SeenSheet s = Read(a);
    // One row more than expected is read and must be empty, so a surplus row fails the test too.
    EXPECT_EQ(Column(s, "E", int(c.rows.size()) + 1),
              [&] { auto r = c.rows; r.push_back(""); return r; }()) << a.body;
  }
}

// This route takes one metric and answers the file name directly in Data, where the other route
// answers a map with Path and FileName.
TEST_F(TemplateTest, SingleMetricTemplate) {
  Geo("A", "Alpha");
  Browser b = Login("dora");
  Answer a = Call(b, "getbmfiletemplate",
                  Json(M{{"BusinessName", Value(List{Value("Retail Banking/Asia")})}, {"BmId", Value(List{Value("BM1")})},
                         {"BmName", Value(List{Value("Net income")})}, {"Date", "Mar 2019"}, {"Key", Key()}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const std::string name = a.json.AsM().GetString("Data");
  // Blanks are dropped from the business and the metric but kept in the date.
  EXPECT_EQ(name, "RetailBanking-Asia_Netincome_Mar 2019.xlsx");
  auto sheets = workbook_check::ReadWorkbook((folder_ / name).string());
  ASSERT_EQ(sheets.size(), 1u);
  const SeenSheet& s = sheets[0];
  // The sheet name keeps its blanks and turns the slash into an underscore, since Excel allows no
  // slash there.
  EXPECT_EQ(s.name, "Retail Banking_Asia");
  EXPECT_EQ(s.At("B1"), "METRIC 1");
  EXPECT_EQ(s.At("J1"), "FULL YEAR TARGET");
  EXPECT_TRUE(s.bold.at("A1"));
  ASSERT_GE(s.rowSizes.size(), 4u);
  EXPECT_EQ(s.rowSizes[0], 10);
  EXPECT_EQ(s.rowSizes[1], 11);
  EXPECT_EQ(s.At("D3"), "Alpha");
  EXPECT_EQ(s.At("D4"), "A TOTAL");
}

// A refused name must leave no file, neither in the template folder nor one level up, where "../x"
// would lead.
TEST_F(TemplateTest, UnsafeNamesRightsAndSession) {
  Browser admin = Login("dora");
  for (const char* bad : {"../x", "a/b", "tab\there"}) {
    Answer a = Ask(admin, "owner", Metrics({"BM1"}), bad);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << bad << " " << a.body;
  }
  EXPECT_TRUE(Files().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "x.xlsx"));

  const std::string longName(40, 'N');
  Answer cut = Ask(admin, "owner", Metrics({"BM1"}), longName);
  // Excel limits a sheet name to 31 characters, so forty are cut to 31.
  EXPECT_EQ(Read(cut).name, std::string(31, 'N'));

  // An empty business list answers null and writes nothing: the one file counted is that of the
  // long name.
  Answer none = Call(admin, "getbmfiletemplatemultiple",
                     Json(M{{"BusinessName", Value(List())}, {"DownloadOption", "owner"}, {"Key", Key()}}));
  EXPECT_TRUE(none.json.IsNil() || none.body == "null") << none.body;
  EXPECT_EQ(Files().size(), 1u);

  Browser user = Login("ann");
  Answer denied = Ask(user, "owner", Metrics({"BM1"}), "Denied");
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  // Without a session the request is redirected, so here the status is checked and not a message.
  Browser stranger;
  EXPECT_EQ(Ask(stranger, "owner", Metrics({"BM1"}), "Out").status, 307);
  EXPECT_EQ(Files().size(), 1u);
}

}  // namespace
}  // namespace duvev_scorecard_test
