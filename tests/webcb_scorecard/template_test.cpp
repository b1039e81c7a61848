// The owner, finance and single-metric workbooks of web-cb over HTTP on its loopback server, read back
// with the project's reader and with openpyxl: region blocks, headers, cells, styles, number formats,
// labels, names, refusals, store failures, parallel requests for one name and the protected download.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"
#include "workbook_check/workbook_check.h"

namespace webcb_scorecard_test {
namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;
using workbook_check::SeenFill;
using workbook_check::SeenFont;
using workbook_check::SeenSheet;

// Each test starts with an emptied template folder, three countries in two major regions and one
// category of five metrics. Ask sends a request, Written checks the answer and yields the file
// name, and Read opens that file from the folder. With these regions a metric takes six rows:
// GLOBAL, Canada, USA, AME TOTAL, Singapore, ASA TOTAL. Most row numbers in the tests follow from
// that, so a change to the regions shifts them.
class Templates : public ScorecardServer {
 protected:
  void SetUp() override {
    ScorecardServer::SetUp();
    REQUIRE_OPENPYXL();
    std::error_code ec;
    // Leftover workbooks would change the names the tests expect, because a name already taken
    // gets a suffix such as " (2)". The error code keeps a failed removal from throwing.
    fs::remove_all(Folder(), ec);
    SetRegions({{"AME", "Canada", "CA"}, {"AME", "USA", "US"}, {"ASA", "Singapore", "SG"}});
    Clear("BusinessDriverL1");
    // Replaces the NUMERIC type and the decimal "1" that Metric sets by default.
    auto metric = [](const std::string& id, const std::string& type, const std::string& decimal) {
      webcb::BusinessMetric m = Metric(id);
      m.MetricType = type;
      m.DecimalFormat = decimal;
      return m;
    };
    // The five metrics combine the types with the decimals "1", "3", "0" and an empty one. The
    // owner workbook test ties each pair to a label and a number format, so these values and its
    // table must change together.
    webcb::BusinessDriverL1Model c = Category(1, 1,
                                              {metric("BP1", "PERCENTAGE", "1"), metric("BD3", "DOLLAR", "3"),
                                               metric("BN0", "NUMERIC", ""), metric("BPE", "PERCENTAGE", ""),
                                               metric("BD0", "DOLLAR", "0")});
    // The query is written out because SaveCategory puts a year into the table name, while this
    // table has none. The category is lent by address and lives until Exec is done.
    auto q = Store()->NewQuery()->From("BusinessDriverL1")->Save();
    auto err = q->Exec(M{{"data", Value(&c)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }

  // Reads the path anew on each call, so a test that replaces TemplatePath also redirects Files
  // and Read.
  static fs::path Folder() { return fs::path(base_->TemplatePath); }
  // The workbooks of the template folder (the owner records, dot files, left out).
  static std::vector<std::string> Files() {
    std::vector<std::string> out;
    // With an error code a missing folder yields no entries instead of an exception, so "no
    // folder" and "no workbooks" both give an empty list.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder(), ec))
      if (e.path().filename().string().front() != '.') out.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The headings are sent with blanks in front and a tab behind. The tests expect "Heading BP1" in
  // the cell, so they also check that the text is trimmed.
  static List Metrics(const std::vector<std::string>& ids) {
    List out;
    for (const auto& id : ids) out.push_back(Value(M{{"datapoint", "  Heading " + id + "\t"}, {"metricId", id}}));
    return out;
  }
  // The default date holds a slash on purpose: the cell must show "Mar/2018" as sent, while the
  // file name must read "Mar-2018".
  static M Multiple(const std::string& option, const List& metrics, const std::string& business = "Retail",
                    const std::string& year = "2018") {
    return M{{"BusinessName", Value(List{Value(business)})}, {"DownloadOption", option},
             {"BmName", Value(metrics)},                     {"Date", "Mar/2018"},
             {"SCYear", year}};
  }
  static Answer Ask(Browser& b, const std::string& route, const M& body) {
    return Post(b, "/web-cb/scorecard/" + route, toolkit::Jsonify(Value(body)));
  }
  static Answer Ask(const std::string& route, const M& body) {
    // One session serves all tests that use this overload. A test that needs another user, or no
    // session, passes its own Browser to the overload above.
    static Browser analyst = Login("ann");
    return Ask(analyst, route, body);
  }
  // The answered file name, after checking the answer is a success.
  static std::string Written(const Answer& a) {
    // EXPECT with an early return is used because gtest's ASSERT macros only work in functions
    // that return void.
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return "";
    const M m = a.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(m.GetString("Message"), "") << a.body;
    return m.GetString("Data");
  }
  static SeenSheet Read(const std::string& name) {
    auto sheets = workbook_check::ReadWorkbook((Folder() / name).string());
    EXPECT_EQ(sheets.size(), 1u) << name;
    // Returns an empty sheet when nothing could be read, so the caller's checks fail one by one
    // instead of indexing an empty vector.
    return sheets.empty() ? SeenSheet() : sheets[0];
  }
  // Works for the single-letter columns A to Z: 'D' and 8 give "D8".
  static std::string Cell(char col, int row) { return std::string(1, col) + std::to_string(row); }
  static std::vector<std::string> Column(const SeenSheet& s, char col, int rows) {
    std::vector<std::string> out;
    // Starts at row 2, below the header, so seven rows are rows 2 to 8.
    for (int r = 2; r < 2 + rows; ++r) out.push_back(s.At(Cell(col, r)));
    return out;
  }
  // A refusal is still a JSON map: IsError is set, Message contains the given part and Data is
  // nil. The ASSERT leaves only this helper, and the calling test goes on.
  static void ExpectRefused(const Answer& a, const std::string& part) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(part), std::string::npos) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // The name as a path segment of a URL.
  static std::string UrlPath(const std::string& name) {
    std::string out;
    // The unsigned type keeps std::isalnum defined for bytes above 127 and limits the hex form to
    // two digits.
    for (unsigned char c : name) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        out += char(c);
      } else {
        // Room for the percent sign, two digits and the terminating zero: a space becomes %20, an
        // opening bracket %28.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", c);
        out += buf;
      }
    }
    return out;
  }
  // Counts the log rows for owner template downloads. The caller compares the count before and
  // after a request, so rows left by earlier requests do not matter.
  static size_t AuditRows() {
    size_t n = 0;
    for (const auto& r : AclRows("acl_log"))
      if (r.GetString("module") == "Scorecard" && r.GetString("do") == "Download Template Metric Owner") ++n;
    return n;
  }
};

// Expects GLOBAL first, then the major regions in ascending order with their countries ascending
// inside each, and a TOTAL row whose code is the region itself. Bravo (B), Delta (A), Alpha (A)
// must therefore read GLOBAL, Alpha, Delta, A TOTAL, Bravo, B TOTAL. An empty master leaves GLOBAL
// alone.
TEST_F(Templates, RegionBlocksCloseEveryMajorRegionAfterItsLastCountry) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    Rows master;  // stored in another order than the blocks read it
    std::vector<std::string> regions, countries, codes;
  } cases[] = {
      {{{"B", "Bravo", "BR"}, {"A", "Delta", "DE"}, {"A", "Alpha", "AL"}},
       {"GLOBAL", "A", "A", "A", "B", "B"},
       {"GLOBAL", "Alpha", "Delta", "A TOTAL", "Bravo", "B TOTAL"},
       {"GLOBAL", "AL", "DE", "A", "BR", "B"}},
      {{{"B", "Gamma", "GA"}, {"B", "Beta", "BE"}, {"A", "Alpha", "AL"}},
       {"GLOBAL", "A", "A", "B", "B", "B"},
       {"GLOBAL", "Alpha", "A TOTAL", "Beta", "Gamma", "B TOTAL"},
       {"GLOBAL", "AL", "A", "BE", "GA", "B"}},
      {{{"A", "Alpha", "AL"}}, {"GLOBAL", "A", "A"}, {"GLOBAL", "Alpha", "A TOTAL"}, {"GLOBAL", "AL", "A"}},
      {{}, {"GLOBAL"}, {"GLOBAL"}, {"GLOBAL"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Every row counts, the first one stored is marked deleted.
    Clear("Region");
    // The rows are written here and not through SetRegions, which stores the flag as false in
    // every row and under a different spelling.
    for (size_t i = 0; i < c.master.size(); ++i)
      Insert("Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", c.master[i][0]}, {"Region", c.master[i][0]},
                         {"Country", c.master[i][1]}, {"CountryCode", c.master[i][2]}, {"isdeleted", i == 0}});
    const size_t rows = c.countries.size();
    // The counter gives each case its own business name and so its own file: Case0, Case1 and so
    // on.
    SeenSheet s = Read(Written(Ask("getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1", "BD3"}), "Case" + std::to_string(n++)))));
    for (int block = 0; block < 2; ++block) {
      std::vector<std::string> d, e, f;
      for (size_t r = 0; r < rows; ++r) {
        // The second metric's block follows the first without a gap. With six rows per block it
        // begins at row 2 + 6 = 8.
        const int row = 2 + block * int(rows) + int(r);
        d.push_back(s.At(Cell('D', row)));
        e.push_back(s.At(Cell('E', row)));
        f.push_back(s.At(Cell('F', row)));
      }
      EXPECT_EQ(d, c.regions) << block;
      EXPECT_EQ(e, c.countries) << block;
      EXPECT_EQ(f, c.codes) << block;
    }
    // The second heading must sit on the first row of its block, and the row after both blocks
    // must be empty. With six rows per block these are C8 and A14.
    EXPECT_EQ(s.At(Cell('C', 2 + int(rows))), "Heading BD3");
    EXPECT_EQ(s.At(Cell('A', 2 + 2 * int(rows))), "");
  }
}

// Six metrics of six rows each fill rows 2 to 37 below the header, in the order of the request.
TEST_F(Templates, OwnerWorkbookCellsStylesFormatsAndLabels) {
  const size_t before = AuditRows();
  const std::string name = Written(Ask("getbmfiletemplatemultiple",
                                       Multiple("owner", Metrics({"BP1", "BD3", "BN0", "BPE", "BX404", "BD0"}))));
  EXPECT_EQ(name, "Retail_Metric Owner Template_Mar-2018.xlsx");
  // One request must log exactly one row.
  EXPECT_EQ(AuditRows(), before + 1);
  SeenSheet s = Read(name);
  EXPECT_EQ(s.name, "Retail");
  const std::vector<std::string> titles = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY",
                                           "COUNTRY CODE", "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::string cell = Cell(char('A' + c), 1);
    EXPECT_EQ(s.At(cell), titles[c]);
    EXPECT_EQ(s.fonts[cell], (SeenFont{"Calibri", 12, "000000", true})) << cell;
    EXPECT_EQ(s.fills[cell], (SeenFill{"solid", "A5C5F7"})) << cell;
    EXPECT_TRUE(s.wrap[cell]) << cell;
    for (int side = 0; side < 4; ++side) EXPECT_EQ(s.borders[cell][side].style, "thin") << cell << side;
  }
  EXPECT_EQ(s.At("K1"), "");
  // Rows 2-7 are BP1's block: GLOBAL, Canada, USA, AME TOTAL, Singapore, ASA TOTAL.
  EXPECT_EQ(s.At("A2"), "Retail");
  EXPECT_EQ(s.At("B2"), "Mar/2018");  // the date as sent
  EXPECT_EQ(s.At("C2"), "Heading BP1");
  // Row 3, Canada in the first block, stands for the descriptive columns A to H: no fill, and thin
  // borders without a colour of their own.
  for (char col : std::string("ABCDEFGH")) {
    const std::string cell = Cell(col, 3);
    EXPECT_EQ(s.fonts[cell], (SeenFont{"Calibri", 11, "", false})) << cell;
    EXPECT_EQ(s.fills[cell].pattern, "") << cell;
    for (int side = 0; side < 4; ++side) {
      EXPECT_EQ(s.borders[cell][side].style, "thin") << cell << side;
      EXPECT_EQ(s.borders[cell][side].color, "") << cell << side;
    }
  }
  // YTD ACTUAL and RAG stay empty and look different from the rest: grey fill and Verdana 12.
  for (char col : std::string("IJ")) {
    const std::string cell = Cell(col, 4);
    EXPECT_EQ(s.fonts[cell], (SeenFont{"Verdana", 12, "", false})) << cell;
    EXPECT_EQ(s.fills[cell], (SeenFill{"solid", "D1CFCF"})) << cell;
    EXPECT_EQ(s.borders[cell][0].style, "thin") << cell;
    EXPECT_EQ(s.At(cell), "") << cell;
  }
  EXPECT_EQ(s.numberFormats["J4"], "");

  // Label and format are checked apart because they do not run in step. An empty decimal and "0"
  // both read "No Decimal", yet the empty one keeps two places (#,##0.00) and "0" keeps none
  // (#,##0). The unknown BX404 is shown as a numeric metric without decimals. The blocks begin at
  // 2, 8, 14 and so on, six rows apart.
  struct Case {
    int row;  // the first row of the metric's block
    const char *denomination, *decimal, *format;
  } cases[] = {
      {2, "Percentage (%)", "0.0", "#0.0%"},
      {8, "Dollar Value ($)", "0", "#,##0.00"},  // decimal "3": the number 0, no label
      {14, "Numeric Value", "No Decimal", "#,##0.00"},
      {20, "Percentage (%)", "No Decimal", "#0.00%"},
      {26, "Numeric Value", "No Decimal", "#,##0"},  // not in the master
      {32, "Dollar Value ($)", "No Decimal", "#,##0"},
  };
  for (const Case& c : cases) {
    for (int r = c.row; r < c.row + 6; ++r) {
      EXPECT_EQ(s.At(Cell('G', r)), c.denomination) << r;
      EXPECT_EQ(s.At(Cell('H', r)), c.decimal) << r;
      for (char col : std::string("GHI")) EXPECT_EQ(s.numberFormats[Cell(col, r)], c.format) << col << r;
      EXPECT_EQ(s.At(Cell('I', r)), "") << r;
    }
  }
  // The first row after the last block: 2 + 6 * 6 = 38.
  EXPECT_EQ(s.At("A38"), "");
  EXPECT_TRUE(s.merges.empty());
  EXPECT_TRUE(s.widths.empty());
}

// The finance file name ends in SCYear, where the owner's ends in the date. Its layout has no
// month, denomination, decimal or RAG column.
TEST_F(Templates, FinanceWorkbookAndTheNamesOfTheOptions) {
  const std::string name = Written(Ask("getbmfiletemplatemultiple", Multiple("finance", Metrics({"BP1", "BN0"}))));
  EXPECT_EQ(name, "Retail_Finance Team Template_2018.xlsx");
  SeenSheet s = Read(name);
  std::vector<std::string> titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
  for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    titles.push_back(std::string(m) + " 2018");
  titles.push_back("FULL YEAR TARGET");
  for (size_t c = 0; c < titles.size(); ++c) {
    EXPECT_EQ(s.At(Cell(char('A' + c), 1)), titles[c]);
    EXPECT_EQ(s.fills[Cell(char('A' + c), 1)], (SeenFill{"solid", "A5C5F7"}));
  }
  // Five descriptive columns, the baseline, twelve months and the target make 19, so S is the last
  // column and T must be empty.
  EXPECT_EQ(s.At("T1"), "");
  // Seven rows are read, one more than a block, so the last GLOBAL shows where the second metric
  // starts.
  EXPECT_EQ(Column(s, 'D', 7), (std::vector<std::string>{"GLOBAL", "Canada", "USA", "AME TOTAL", "Singapore",
                                                          "ASA TOTAL", "GLOBAL"}));
  EXPECT_EQ(s.At("B2"), "Heading BP1");
  // F to S are the value columns. Row 3 lies in BP1's block (rows 2 to 7) and row 9 in BN0's (rows
  // 8 to 13), so each column is checked with both formats.
  for (char col = 'F'; col <= 'S'; ++col) {
    EXPECT_EQ(s.numberFormats[Cell(col, 3)], "#0.0%") << col;
    EXPECT_EQ(s.numberFormats[Cell(col, 9)], "#,##0.00") << col;
    EXPECT_EQ(s.fonts[Cell(col, 3)], (SeenFont{"Calibri", 11, "", false})) << col;
    EXPECT_EQ(s.borders[Cell(col, 3)][2].style, "thin") << col;
    EXPECT_EQ(s.At(Cell(col, 3)), "") << col;
  }
  EXPECT_EQ(s.At("T2"), "");
  EXPECT_EQ(s.fills["F3"].pattern, "");

  // "Owner" is not "owner": the owner's name, the finance layout.
  const std::string capital = Written(Ask("getbmfiletemplatemultiple", Multiple("Owner", Metrics({"BP1"}))));
  EXPECT_EQ(capital, "Retail_Metric Owner Template_Mar-2018.xlsx");
  // Column S tells the layouts apart, as the owner layout ends at J.
  EXPECT_EQ(Read(capital).At("S1"), "FULL YEAR TARGET");

  // No metrics: the header row alone.
  SeenSheet header = Read(Written(Ask("getbmfiletemplatemultiple", Multiple("owner", List(), "Header"))));
  EXPECT_EQ(header.At("J1"), "RAG");
  EXPECT_EQ(header.rowSizes.size(), 1u);
}

// The file name joins the first business, the first metric and the date, with blanks dropped and
// slashes turned into hyphens: "Net income" becomes "Netincome" and "03/2018" becomes "03-2018".
// The second metric only adds rows.
TEST_F(Templates, SingleMetricWorkbook) {
  const std::string name = Written(Ask("getbmfiletemplate",
                                       M{{"BusinessName", Value(List{Value("Trade Finance/Cash")})},
                                         {"BmId", Value(List{Value("BP1"), Value("BD0")})},
                                         {"BmName", Value(List{Value("Net income"), Value(" Fees ")})},
                                         {"Date", "03/2018"}}));
  EXPECT_EQ(name, "TradeFinance-Cash_Netincome_03-2018.xlsx");
  SeenSheet s = Read(name);
  // The sheet name keeps its blank and takes an underscore for the slash, which Excel does not
  // allow there. Cell A2 below still holds the name as sent.
  EXPECT_EQ(s.name, "Trade Finance_Cash");
  const std::vector<std::string> titles = {"BUSINESS NAME", "METRIC 1", "REGION", "COUNTRY", "COUNTRY CODE",
                                           "BASELINE", "MONTHLY ACTUAL", "YTD ACTUAL", "FULL ACTUAL FORECAST",
                                           "FULL YEAR TARGET"};
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::string cell = Cell(char('A' + c), 1);
    EXPECT_EQ(s.At(cell), titles[c]);
    EXPECT_EQ(s.fonts[cell], (SeenFont{"Calibri", 11, "", true})) << cell;
    EXPECT_EQ(s.borders[cell][0].style, "") << cell;
    EXPECT_EQ(s.fills[cell].pattern, "") << cell;
  }
  // The header and two blocks of six rows. Data rows have 11 cells against the header's 10, so
  // column K carries a font and a number format but no title.
  ASSERT_EQ(s.rowSizes.size(), 13u);
  EXPECT_EQ(s.rowSizes[0], 10);
  for (size_t r = 1; r < s.rowSizes.size(); ++r) EXPECT_EQ(s.rowSizes[r], 11) << r;
  EXPECT_EQ(s.At("A2"), "Trade Finance/Cash");
  // Row 8 opens the second metric's block, and the blanks around " Fees " are gone.
  EXPECT_EQ(s.At("B8"), "Fees");
  EXPECT_EQ(s.At("D5"), "AME TOTAL");
  EXPECT_EQ(s.numberFormats["K2"], "#0.0%");
  EXPECT_EQ(s.numberFormats["F8"], "#,##0");
  EXPECT_EQ(s.fonts["K2"], (SeenFont{"Calibri", 11, "", false}));
  EXPECT_EQ(s.borders["K2"][0].style, "");
  EXPECT_EQ(s.At("K2"), "");

  // A shorter BmId: the metric without an id is unknown.
  SeenSheet shorter = Read(Written(Ask("getbmfiletemplate", M{{"BusinessName", Value(List{Value("Short")})},
                                                              {"BmId", Value(List{Value("BP1")})},
                                                              {"BmName", Value(List{Value("One"), Value("Two")})},
                                                              {"Date", "Mar 2018"}})));
  // Ids and names pair up by position. "One" gets BP1's percent format; "Two" has no id and gets
  // the same plain format as an unknown metric.
  EXPECT_EQ(shorter.numberFormats["F2"], "#0.0%");
  EXPECT_EQ(shorter.numberFormats["F8"], "#,##0");
}

// Path separators, "..", control characters and empty lists must each be refused, with the
// offending field named in the message.
TEST_F(Templates, UnsafeOrMissingNamesAreRefusedAndWriteNothing) {
  const fs::path outside = Folder().parent_path();
  // The year with a control character is written as two adjacent literals because a hex escape
  // takes in every hex digit that follows: "\x0118" would be read as a single escape.
  struct Case {
    const char* route;
    M body;
    const char* part;
  } cases[] = {
      {"getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}), "../x"), "BusinessName"},
      {"getbmfiletemplatemultiple", Multiple("finance", Metrics({"BP1"}), "a\\b"), "BusinessName"},
      {"getbmfiletemplatemultiple", Multiple("finance", Metrics({"BP1"}), "Retail", "20\x01" "18"), "SCYear"},
      {"getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}), "tab\there"), "BusinessName"},
      {"getbmfiletemplatemultiple", M{{"BusinessName", Value(List())}, {"DownloadOption", "owner"}}, "BusinessName"},
      {"getbmfiletemplate", M{{"BusinessName", Value(List{Value("..")})}, {"BmId", Value(List{Value("BP1")})},
                              {"BmName", Value(List{Value("x")})}, {"Date", "Mar 2018"}}, "BusinessName"},
      {"getbmfiletemplate", M{{"BusinessName", Value(List{Value("Retail")})}, {"BmId", Value(List{Value("BP1")})},
                              {"BmName", Value(List{Value("a\\b")})}, {"Date", "Mar 2018"}}, "BmName"},
      {"getbmfiletemplate", M{{"BusinessName", Value(List())}, {"BmName", Value(List{Value("x")})}}, "BusinessName"},
      {"getbmfiletemplate", M{{"BusinessName", Value(List{Value("Retail")})}, {"BmName", Value(List())}}, "BmName"},
  };
  for (const Case& c : cases) ExpectRefused(Ask(c.route, c.body), c.part);
  EXPECT_TRUE(Files().empty());
  // Joined to the folder as it stands, "../x" would land one level up, so the parent folder is
  // checked, and the working directory as well.
  EXPECT_FALSE(fs::exists(outside / "x_Metric Owner Template_Mar-2018.xlsx"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x_Metric Owner Template_Mar-2018.xlsx"));

  // A long business name: the file keeps it, the sheet is cut to what the format allows.
  const std::string longName(40, 'N');
  const std::string name = Written(Ask("getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}), longName)));
  EXPECT_EQ(name, longName + "_Metric Owner Template_Mar-2018.xlsx");
  // Excel allows 31 characters in a sheet name, so nine of the 40 are cut from the sheet and none
  // from the file name.
  EXPECT_EQ(Read(name).name, std::string(31, 'N'));
}

TEST_F(Templates, AFailingRegionReadAnswersItsErrorAndWritesNoFile) {
  // Declared at test scope, so it lives through both requests below.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "Region"));
  // Both routes need the regions, so both must answer with the injected text. The first element
  // spells out its type because the braced list takes its element type from it.
  for (const auto& [route, body] :
       {std::pair<const char*, M>{"getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}))},
        {"getbmfiletemplate", M{{"BusinessName", Value(List{Value("Retail")})}, {"BmId", Value(List{Value("BP1")})},
                                {"BmName", Value(List{Value("x")})}, {"Date", "Mar 2018"}}}}) {
    Answer a = Ask(route, body);
    ExpectRefused(a, "injected failure");
  }
  // Files skips names that begin with a dot, so this covers workbooks only.
  EXPECT_TRUE(Files().empty());
}

TEST_F(Templates, ATemplateFolderThatCannotBeWrittenAnswersTheFailure) {
  // A file where the folder should be: neither the folder nor a workbook can be made.
  const std::string saved = base_->TemplatePath;
  const fs::path blocker = fs::current_path() / "template-blocker";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // request is sent.
  std::ofstream(blocker) << "not a folder";
  base_->TemplatePath = (blocker / "template").string();
  Answer a = Ask("getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"})));
  // The path is put back before anything is checked, because the other tests share the same server
  // object.
  base_->TemplatePath = saved;
  ExpectRefused(a, "template folder");
  // "not a folder" is 12 bytes long, so the file in the way must be unchanged.
  EXPECT_EQ(fs::file_size(blocker), 12u);
  fs::remove(blocker);
}

TEST_F(Templates, ParallelRequestsForOneNameGetTheirOwnFilesWhichOnlyASignedInUserDownloads) {
  // Two users of web-cb (an account without a web-cb role is refused by the application's gate).
  static const bool seeded = [] {
    AddAccount("tess", {"CB_TEMPLATES"});
    return true;
  }();
  (void)seeded;
  Browser ann = Login("ann"), eve = Login("tess");
  // Each thread has its own session and writes its own answer, and both answers are read only
  // after the joins, so no lock is needed. The requests differ only in the metric, which later
  // shows whose data a file holds.
  Answer first, second;
  std::thread one([&] { first = Ask(ann, "getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}))); });
  std::thread two([&] { second = Ask(eve, "getbmfiletemplatemultiple", Multiple("owner", Metrics({"BD0"}))); });
  one.join();
  two.join();
  const std::string a = Written(first), b = Written(second);
  EXPECT_NE(a, b);
  const std::string plain = "Retail_Metric Owner Template_Mar-2018.xlsx",
                    again = "Retail_Metric Owner Template_Mar-2018 (2).xlsx";
  // Either request may come first, so both ways of sharing out the two names are accepted. What
  // matters is that one gets the plain name and the other " (2)" before the extension.
  EXPECT_TRUE((a == plain && b == again) || (a == again && b == plain)) << a << " / " << b;
  EXPECT_EQ(Read(a).At("C2"), "Heading BP1");
  EXPECT_EQ(Read(b).At("C2"), "Heading BD0");
  EXPECT_EQ(Files().size(), 2u);

  // The first answer may be the one with the suffix, so the name has to be encoded: " (2)" becomes
  // "%20%282%29".
  const std::string target = "/web-cb/static/template/" + UrlPath(a);
  Answer fetched = Get(ann, target);
  EXPECT_EQ(fetched.status, 200) << target;
  std::ifstream in(Folder() / a, std::ios::binary);
  // The extra brackets around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty());
  // Compared with == inside EXPECT_TRUE, so that a mismatch prints the size and not the binary
  // content of both workbooks.
  EXPECT_TRUE(fetched.body == bytes) << "the download differs from the file (" << fetched.body.size() << " bytes)";
  // A Browser that never logged in gets 404 for the file but a 307 redirect from the scorecard
  // route. The file count staying at two shows that the redirected request wrote no workbook.
  Browser stranger;
  EXPECT_EQ(Get(stranger, target).status, 404);
  // Without a session the routes write nothing.
  Answer out = Ask(stranger, "getbmfiletemplatemultiple", Multiple("owner", Metrics({"BP1"}), "Stranger"));
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(Files().size(), 2u);
}

}  // namespace
}  // namespace webcb_scorecard_test
