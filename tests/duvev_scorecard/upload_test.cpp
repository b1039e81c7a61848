// The metric workbook upload over HTTP: multipart forms carrying workbooks written with the workbook
// layer, the two checks, the upload's extraction and the refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/metric_upload.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/form_sender.h"
#include "failing_store/failing_store.h"
#include "wefta/http.h"
#include "workbook_check/workbook_check.h"
#include "scorecard_support.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "xlsx/workbook.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Agrees with the defaults of Send (year "2018", date "201803") and with the "Mar 2018" that Owner
// writes. Changing one of them alone makes rows miss their metrics or the month check refuse the
// file.
constexpr int kUpYear = 2018;
// The number stored where a numeric value is missing. MetricValue shows it as "N/A", and the tests
// expect it for empty cells and for the text "NaN".
constexpr double kNA = 130895111188.0;

// One cell: a text, a number or nothing.
struct C {
  // None is the default, so C() or a resized row holds a place in the row without writing a cell.
  enum Kind { None, Text, Number } kind = None;
  std::string text;
  double number = 0;
  C() = default;
  // The constructors are implicit so that a row can be written as a plain list of texts and
  // numbers. The const char* one is needed: a literal going through std::string would take two
  // user conversions, which the language does not allow.
  C(const char* t) : kind(Text), text(t) {}
  C(std::string t) : kind(Text), text(std::move(t)) {}
  C(double n) : kind(Number), number(n) {}
};
using Row = std::vector<C>;

// Returns the bytes of an .xlsx file with these rows, ready to be sent as a form file. The library
// saves to a path, so the bytes go through a temporary file that is deleted before returning.
std::string Workbook(const std::vector<Row>& rows) {
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The column comes from the position in the row. A cell of kind None is left unwritten, and
      // the cells after it keep their columns.
      const C& cell = rows[r][c];
      if (cell.kind == C::Text) sheet->SetText(int(r), int(c), cell.text);
      if (cell.kind == C::Number) sheet->SetNumber(int(r), int(c), cell.number);
    }
  const std::string path = std::filesystem::temp_directory_path() / ("pxq-upload-" + toolkit::ObjectId::New().Hex() + ".xlsx");
  book.Save(path);
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  std::filesystem::remove(path);
  return bytes;
}

// The order is the layout of the owner workbook and Owner follows it: the value is the ninth cell,
// the status the tenth.
const Row kOwnerTitles = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
                          "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};

// The region is a fixed "x" on purpose: a real region in the results can then only have come from
// the Region table.
Row Owner(const std::string& metric, const std::string& country, const std::string& code, C ytd, C rag,
          const std::string& denomination = "Numeric Value", const std::string& month = "Mar 2018") {
  return {"Retail", month, metric, "x", country, code, denomination, "No Decimal", ytd, rag};
}

// SetUp stores a small set of metrics and one country, Send posts a workbook to one of the three
// upload routes, and the helpers read back the three traces an upload can leave: files in the
// folder, results in the answer, and file records on the metric.
class UploadTest : public ScorecardTest {
 protected:
  void SetUp() override {
    folder_ = base_->UploadMetricPath;
    std::filesystem::create_directories(folder_);
    // The tests compare StoredFiles with exact counts, so the folder has to start empty.
    for (const auto& e : std::filesystem::directory_iterator(folder_)) std::filesystem::remove_all(e.path());
    for (const char* t : {"BusinessMetricsData", "Region"}) Clear(Table(t));
    // The following year is cleared as well, because ChainIdFollowsTheEarlierYear saves a category
    // there.
    for (int y : {kUpYear, kUpYear + 1}) Clear(YearTable(y, "BusinessDriverL1"));
    // The one known country. Code IN leads to India, South and ASA; a code such as NW leads
    // nowhere.
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Region", "South"},
                              {"Country", "India"}, {"CountryCode", "IN"}, {"isdeleted", false}});
    duvev::BusinessMetric deposits = Metric("BM1");
    deposits.DataPoint = "Deposits";
    deposits.Description = "All\ndeposits";
    duvev::BusinessMetric share = Metric("BM2", "PERCENTAGE");
    // Stored with blanks around it. A cell "Share" matches this metric in the finance test, while
    // a cell " Share " does not in the owner test: the blanks in the workbook count.
    share.DataPoint = " Share ";
    duvev::BusinessMetric letters = Metric("BM3", "ABC");
    letters.DataPoint = "Letters";
    SaveCategory(kUpYear, Category(1, "BD1", 1, {deposits, share, letters}));
    // Same text as BM1 but in a second category, to show that an upload of "Deposits" is recorded
    // on the first one alone.
    duvev::BusinessMetric twin = Metric("BM9");
    twin.DataPoint = "Deposits";
    SaveCategory(kUpYear, Category(2, "BD2", 2, {twin}));
  }
  // Posts a multipart form, as the page does. The date is year and month without a hyphen, and the
  // file name matters too: its ending is checked, and for finance also the year in it.
  Answer Send(Browser& b, const std::string& route, const std::string& bytes, const std::string& option,
              const std::string& filename = "owner.xlsx", const std::string& date = "201803",
              const std::string& year = "2018") {
    Form form;
    form.values = {{"date", date}, {"downloadOption", option}, {"SCYear", year}, {"Key", Key()}};
    form.files = {{"file", filename, bytes}};
    return duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/scorecard/" + route, form);
  }
  size_t StoredFiles() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) (void)e, ++n;
    return n;
  }
  // An answer that is no JSON map, such as a redirect, counts as no error here, so the tests
  // without a session compare the status instead.
  static bool IsError(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Gives an empty list when Data is missing or is no list, so a caller should check IsError first
  // to tell a refusal from an upload without matches.
  static List Results(const Answer& a) {
    Value d = a.json.IsMap() ? a.json.AsM().Get("Data") : Value();
    return d.IsList() ? d.Items() : List();
  }
  // The file records of one metric, addressed by category id and position in the category:
  // Files(1, 0) is BM1 and Files(2, 0) its twin BM9. No category or no records gives an empty
  // vector.
  static std::vector<M> Files(int category, size_t metric) {
    for (const auto& r : Rows(YearTable(kUpYear, "BusinessDriverL1")))
      if (r.GetInt("_id") == category) {
        Value files = r.Get("businessmetric").Items().at(metric).AsM().Get("MetricFiles");
        std::vector<M> out;
        if (files.IsList())
          for (const auto& f : files.Items()) out.push_back(f.AsM());
        return out;
      }
    return {};
  }
  std::string folder_;
};

// The smallest valid workbook. It shows the difference between the routes: the two checks delete
// the file once they have answered, the upload keeps it.
TEST_F(UploadTest, TitleOnlyWorkbook) {
  Browser b = Login("dora");
  const std::string bytes = Workbook({kOwnerTitles});
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics"}) {
    Answer a = Send(b, route, bytes, "owner");
    ASSERT_FALSE(IsError(a)) << route << " " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "");
    M payload = a.json.AsM().Get("Data").AsM().Get("payload").AsM();
    // The stored name is generated: twenty characters and ".xlsx" make 25. The user's own name
    // travels beside it as "original-file".
    EXPECT_EQ(payload.GetString("file").size(), 25u);
    EXPECT_EQ(payload.GetString("original-file"), "owner.xlsx");
    // The key "exist" is there only when something has been published already, so its absence
    // means that there is nothing to confirm.
    EXPECT_FALSE(a.json.AsM().Get("Data").AsM().Has("exist"));
    EXPECT_EQ(StoredFiles(), 0u) << route;
  }
  Answer up = Send(b, "uploadmetricstemplate", bytes, "owner");
  ASSERT_FALSE(IsError(up)) << up.body;
  EXPECT_TRUE(Results(up).empty());
  EXPECT_EQ(StoredFiles(), 1u);  // the upload keeps its workbook
}

TEST_F(UploadTest, AWorkbookPastTheRowCapIsRefusedAtTheFieldAndRemoved) {
  const std::string path = folder_ + "-rows.xlsx";
  // Asks for 400000 rows, four times the 100,000 named in the refusal.
  ASSERT_TRUE(workbook_check::WriteHostileFile(path, workbook_check::Hostile::ManyRows, 400000));
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function instead of building a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Deleted before the first request, so it cannot be mistaken for an upload that was kept.
  std::filesystem::remove(path);
  Browser b = Login("dora");
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics", "uploadmetricstemplate"}) {
    Answer a = Send(b, route, bytes, "owner");
    EXPECT_TRUE(IsError(a)) << route << " " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The workbook holds more than 100,000 rows; split it") << route;
    EXPECT_EQ(StoredFiles(), 0u) << route << ": a refused upload is not kept";
  }
}

// The check warns about metrics that already have published values for the month. Deposits appears
// twice in the workbook but is named once, and Loans, which was not published, is left out.
TEST_F(UploadTest, OwnerCheckNamesPublishedMetricsOnce) {
  duvev::BusinessMetricsDataModel published = Published("BM1", "GLOBAL", "GLOBAL", kUpYear, 3, 5);
  published.BusinessMetric = "Deposits";
  SaveRow(published);
  Browser b = Login("dora");
  const std::string bytes = Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 1.0, "G"),
                                      Owner("Loans", "GLOBAL", "GLOBAL", 1.0, "G"),
                                      Owner("Deposits", "India", "IN", 1.0, "G")});
  Answer a = Send(b, "checkuploadmetrics", bytes, "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"),
            "Deposits - Mar 2018\n have already been uploaded, are you sure you want to upload again?");
  M exist = a.json.AsM().Get("Data").AsM().Get("exist").AsM();
  EXPECT_EQ(exist.Len(), 1u);
  EXPECT_EQ(StoredFiles(), 0u);

  // With "2018-03" the check finds nothing to warn about, but the upload itself refuses the date,
  // because it does not agree with the "Mar 2018" in the rows.
  Answer hyphen = Send(b, "checkuploadmetrics", bytes, "owner", "owner.xlsx", "2018-03");
  EXPECT_EQ(hyphen.json.AsM().GetString("Message"), "") << hyphen.body;
  Answer up = Send(b, "uploadmetricstemplate", bytes, "owner", "owner.xlsx", "2018-03");
  EXPECT_EQ(up.json.AsM().GetString("Message"), "Date upload not identical with data month file");
  // The refusal comes before the file is recorded on the metric.
  EXPECT_TRUE(Files(1, 0).empty());
}

// Follows odd rows through the extraction: missing values, status spellings, total rows, unknown
// codes and a row that ends early. A result is a run of rows of one metric, so Deposits, met again
// after Letters, opens a second result.
TEST_F(UploadTest, OwnerExtraction) {
  Browser b = Login("dora");
  // Nine cells, so the status cell does not exist at all, and the country is empty while its code
  // is known.
  Row shortRow = {"Retail", "Mar 2018", "Deposits", "x", "", "IN", "Numeric Value", "No Decimal", 3.0};
  const std::string bytes = Workbook({
      kOwnerTitles,
      Owner("Deposits", "GLOBAL", "GLOBAL", C(), "R"),
      Owner("Deposits", "India", "IN", "NaN", "a"),
      Owner("Deposits", "ASA TOTAL", "ASA", 12.5, "G"),
      Owner("Deposits", "Nowhere", "NW", 1.0, "Amber"),
      Owner("Deposits", "India", "IN", 2.0, C()),
      shortRow,
      Owner(" Share ", "GLOBAL", "GLOBAL", 0.125, "g"),
      Owner("Letters", "GLOBAL", "GLOBAL", C(), "G", "Alphabetical"),
      Owner("Deposits", "GLOBAL", "GLOBAL", 9.0, "G"),
  });
  // Two dots in the name: the type is taken from the last one, and the full name must come back
  // unchanged as OriginalFileName.
  Answer a = Send(b, "uploadmetricstemplate", bytes, "owner", "a.b.xlsx");
  ASSERT_FALSE(IsError(a)) << a.body;
  List results = Results(a);
  ASSERT_EQ(results.size(), 3u) << a.body;  // Deposits, Letters, Deposits again (" Share " never matches untrimmed)
  M first = results[0].AsM();
  EXPECT_EQ(first.GetString("MetricsID"), "BM1");
  EXPECT_EQ(first.GetString("OriginalFileName"), "a.b.xlsx");
  EXPECT_EQ(first.GetString("FileName").size(), 25u);
  // Position 20 is where the generated part ends and the extension begins.
  EXPECT_EQ(first.GetString("FileName").substr(20), ".xlsx");
  EXPECT_EQ(first.GetInt("MonthYear"), 201803);
  List rows = first.Get("DataList").Items();
  ASSERT_EQ(rows.size(), 7u);
  auto row = [&](int i) { return rows[i].AsM(); };
  // The empty cell of this row and the text "NaN" of the next both become the "not available"
  // number, so later steps have one value to test for.
  EXPECT_EQ(row(0).GetFloat64("ActualYTD"), kNA);
  // Single letters and words in either case end up as the lower-case words red, amber and green.
  EXPECT_EQ(row(0).GetString("RAG"), "red");
  EXPECT_EQ(row(0).GetString("Country"), "GLOBAL");
  EXPECT_EQ(row(1).GetFloat64("ActualYTD"), kNA);
  EXPECT_EQ(row(1).GetString("RAG"), "amber");
  // The geography is looked up by country code: IN gives ASA and South, and the "x" in the REGION
  // cell is ignored.
  EXPECT_EQ(row(1).GetString("MajorRegion"), "ASA");
  EXPECT_EQ(row(1).GetString("Region"), "South");
  EXPECT_EQ(row(2).GetFloat64("ActualYTD"), 12.5);
  EXPECT_EQ(row(2).GetString("RAG"), "green");
  // In a total row the country becomes the code, so "ASA TOTAL" is stored as ASA, and the major
  // region is the same.
  EXPECT_EQ(row(2).GetString("Country"), "ASA");
  EXPECT_EQ(row(2).GetString("MajorRegion"), "ASA");
  EXPECT_EQ(row(3).GetString("RAG"), "amber");
  // With an unknown code the country also takes the code, not the text "Nowhere" from the
  // workbook.
  EXPECT_EQ(row(3).GetString("Country"), "NW");
  EXPECT_EQ(row(4).GetString("RAG"), "");
  EXPECT_EQ(row(5).GetString("RAG"), "");  // no tenth cell
  EXPECT_EQ(row(5).GetString("Country"), "India");  // empty country, known code
  // A month is stored as its first day.
  EXPECT_EQ(row(0).GetString("Period").substr(0, 10), "2018-03-01");
  EXPECT_EQ(row(0).GetInt("Year"), 2018);
  EXPECT_EQ(row(0).GetInt("SCId"), 1);
  EXPECT_EQ(row(0).GetString("ChainId"), "");
  // Taken from the session, as no cell of the workbook names a user.
  EXPECT_EQ(row(0).GetString("CreatedBy"), "dora");

  M letters = results[1].AsM();
  EXPECT_EQ(letters.GetString("MetricsID"), "BM3");
  M l = letters.Get("DataList").Items().at(0).AsM();
  // A text metric has its value in the Str field. Its missing value is a fixed text, and the
  // numeric field is left out of the row.
  EXPECT_EQ(l.GetString("ActualYTDStr"), "___NOT_AVAILABLE___");
  EXPECT_FALSE(l.Has("ActualYTD"));

  // Interrupted runs: two results and two file records on Deposits; the twin in BD2 gets none.
  EXPECT_EQ(results[2].AsM().GetString("MetricsID"), "BM1");
  EXPECT_EQ(Files(1, 0).size(), 2u);
  EXPECT_TRUE(Files(2, 0).empty());
}

// The answer's message names each metric text of the workbook that matched no key metric (the exact
// match kept) and each owner row whose status the scorecard cannot colour.
TEST_F(UploadTest, TheAnswerNamesUnmatchedMetricsAndStatusesWithoutAColour) {
  Browser b = Login("dora");
  // Sheet rows are counted from 1 and the title is row 1, so "deposits" is row 2, "Rd" row 3, " g
  // " row 4 and "Amber" row 5. The last is accepted in spite of its capital, while the blanks
  // around "g" are not forgiven.
  const std::string bytes = Workbook({kOwnerTitles, Owner("deposits", "GLOBAL", "GLOBAL", 1.0, "G"),
                                      Owner("Deposits", "India", "IN", 2.0, "Rd"),
                                      Owner("Deposits", "GLOBAL", "GLOBAL", 3.0, " g "),
                                      Owner("Deposits", "ASA TOTAL", "ASA", 4.0, "Amber")});
  Answer a = Send(b, "uploadmetricstemplate", bytes, "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  ASSERT_EQ(Results(a).size(), 1u);
  EXPECT_EQ(a.json.AsM().GetString("Message"),
            "\"deposits\" matches no key metric of the year (the name must be the same, letter case and blanks "
            "included): its rows were not read.\n"
            "Row 3 (Deposits, IN): the status \"Rd\" has no colour on the scorecard (write R, A or G, or red, amber "
            "or green).\n"
            "Row 4 (Deposits, GLOBAL): the status \" g \" has no colour on the scorecard (write R, A or G, or red, "
            "amber or green).");
  // The counter-check: a lower-case "r" and an exact metric name leave the message empty.
  Answer clean = Send(b, "uploadmetricstemplate", Workbook({kOwnerTitles, Owner("Deposits", "India", "IN", 2.0, "r")}),
                      "owner");
  ASSERT_FALSE(IsError(clean)) << clean.body;
  EXPECT_EQ(clean.json.AsM().GetString("Message"), "");
}

// The scorecard year of the form is a whole number or 0: "2018x" names no year's categories, so its
// rows match no metric and no file is recorded on the 2018 metrics.
TEST_F(UploadTest, AYearThatIsNoWholeNumberCountsAsZero) {
  Browser b = Login("dora");
  const std::string bytes = Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 9.0, "G")});
  // A year that cannot be read is not an error. The upload succeeds with an empty result, which is
  // why the file records are checked as well.
  Answer bad = Send(b, "uploadmetricstemplate", bytes, "owner", "owner.xlsx", "201803", "2018x");
  ASSERT_FALSE(IsError(bad)) << bad.body;
  EXPECT_TRUE(Results(bad).empty()) << bad.body;
  EXPECT_TRUE(Files(1, 0).empty());
  // The same bytes with a proper year do match, so the year alone made the difference above.
  Answer good = Send(b, "uploadmetricstemplate", bytes, "owner", "owner.xlsx", "201803", "2018");
  ASSERT_FALSE(IsError(good)) << good.body;
  EXPECT_EQ(Results(good).size(), 1u) << good.body;
  EXPECT_EQ(Files(1, 0).size(), 1u);
}

// Excel holds 12.5 % as 0.125, and the scorecard stores 12.5. The row keeps the denomination
// "Numeric Value", so the scaling must follow the type of the stored metric and not the text in
// the cell.
TEST_F(UploadTest, PercentageScaling) {
  Browser b = Login("dora");
  duvev::BusinessMetric share = Metric("BM2", "PERCENTAGE");
  share.DataPoint = "Share";
  SaveCategory(kUpYear, Category(3, "BD3", 3, {share}));
  Answer a = Send(b, "uploadmetricstemplate",
                  Workbook({kOwnerTitles, Owner("Share", "GLOBAL", "GLOBAL", 0.125, "g")}), "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  List results = Results(a);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_DOUBLE_EQ(results[0].AsM().Get("DataList").Items()[0].AsM().GetFloat64("ActualYTD"), 12.5);
}

// Covers three kinds of metric in one finance workbook and the rule that the file name must carry
// the scorecard year. Columns by index: 0 to 4 identify the row, 5 is the baseline, 6 to 17 are
// the months, 18 is the target.
TEST_F(UploadTest, FinanceExtractionAndYearCheck) {
  Browser b = Login("dora");
  Row titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
  for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    titles.push_back(std::string(m) + " 2018");
  titles.push_back("FULL YEAR TARGET");
  Row numbers = {"Retail", "Deposits", "x", "GLOBAL", "GLOBAL", 0.5, 1.125, -1.125, C(), 4.0};
  // Ten cells are given, up to April. Growing the row to 18 leaves May to December empty and puts
  // the 100 pushed next at index 18, the target.
  numbers.resize(18);
  numbers.push_back(100.0);
  Row letters = {"Retail", "Letters", "x", "GLOBAL", "GLOBAL", "A", "B", C()};
  letters.resize(19);
  // Baseline 12.5 %, January 3.012 % and February 40.09 %, written as the fractions Excel holds.
  Row share = {"Retail", "Share", "x", "GLOBAL", "GLOBAL", 0.125, 0.03012, 0.4009};
  share.resize(19);
  const std::string bytes = Workbook({titles, numbers, letters, share});

  // The content is the same as in the accepted upload below; only the name lacks "2018". The
  // refusal leaves no file record.
  Answer wrongName = Send(b, "uploadmetricstemplate", bytes, "finance", "finance.xlsx");
  EXPECT_EQ(wrongName.json.AsM().GetString("Message"), "Invalid Scorecard year data file");
  EXPECT_TRUE(Files(1, 0).empty());

  Answer a = Send(b, "uploadmetricstemplate", bytes, "finance", "Retail_Finance Team Template_2018.xlsx");
  ASSERT_FALSE(IsError(a)) << a.body;
  List results = Results(a);
  // A percentage's monthly budget is scaled whole: 0.03012 is 3.012 %, not 3 %.
  ASSERT_EQ(results.size(), 3u) << a.body;
  for (const Value& r : results) {
    M row = r.AsM().Get("DataList").Items().at(0).AsM();
    // The percentage rows are found by metric id and not by position, so this loop does not depend
    // on the order of the results.
    if (row.GetString("BMId") != "BM2") continue;
    EXPECT_DOUBLE_EQ(row.GetFloat64("Jan2018"), 3.012);
    EXPECT_DOUBLE_EQ(row.GetFloat64("Feb2018"), 40.09);
    EXPECT_DOUBLE_EQ(row.GetFloat64("Baseline"), 12.5);
  }
  // With the percentage result removed, Deposits and Letters remain in workbook order, and the
  // checks below can use fixed positions.
  results.erase(std::remove_if(results.begin(), results.end(), [](const Value& r) {
    return r.AsM().Get("DataList").Items().at(0).AsM().GetString("BMId") == "BM2"; }), results.end());
  ASSERT_EQ(results.size(), 2u) << a.body;
  M n = results[0].AsM().Get("DataList").Items().at(0).AsM();
  // The months keep the decimals they were uploaded with.
  EXPECT_DOUBLE_EQ(n.GetFloat64("Jan2018"), 1.125);
  EXPECT_DOUBLE_EQ(n.GetFloat64("Feb2018"), -1.125);
  // March was left empty in the workbook: its key is present and holds the "not available" number.
  EXPECT_EQ(n.GetFloat64("Mar2018"), kNA);
  EXPECT_EQ(n.GetFloat64("Baseline"), 0.5);
  EXPECT_EQ(n.GetFloat64("Target"), 100);
  // Lists the keys under which the months are stored in a row, January first, so index 2 is
  // "Mar2018".
  EXPECT_EQ(results[0].AsM().Get("finCol").Items().size(), 12u);
  EXPECT_EQ(results[0].AsM().Get("finCol").Items()[2].Str(), "Mar2018");
  M l = results[1].AsM().Get("DataList").Items().at(0).AsM();
  // For a text metric the baseline and the target move to fields ending in Str, while a month
  // keeps its plain key and holds the text there.
  EXPECT_EQ(l.GetString("BaselineStr"), "A");
  EXPECT_EQ(l.GetString("Jan2018"), "B");
  EXPECT_EQ(l.GetString("Feb2018"), "___NOT_AVAILABLE___");
  EXPECT_EQ(l.GetString("TargetStr"), "___NOT_AVAILABLE___");
}

TEST_F(UploadTest, FinanceCheckListsFilledMonthsOfThisYear) {
  // The year is read from the clock, because this route lists published months of the current
  // year; a fixed year would make the test fail later.
  const int y = CurrentYear();
  for (int month : {1, 2, 3}) {
    duvev::BusinessMetricsDataModel p = Published("BM1", "GLOBAL", "GLOBAL", y, month, 5);
    p.BusinessMetric = "Deposits";
    SaveRow(p);
    // A new id turns the second save into a second row. With the old id it would replace the
    // first.
    p.Id = toolkit::ObjectId::New();
    SaveRow(p);  // two values of one month: listed once
  }
  // After the five identifying cells come the baseline, January, an empty February and March.
  // February is published too but must not be listed, as the workbook brings nothing for it.
  Row row = {"Retail", "Deposits", "x", "GLOBAL", "GLOBAL", 1.0, 1.0, C(), 3.0};
  row.resize(19);
  Browser b = Login("dora");
  // A title row of two cells is enough for this check.
  Answer a = Send(b, "checkuploadfinancemetrics", Workbook({{"BUSINESS NAME", "METRIC"}, row}), "finance");
  ASSERT_FALSE(IsError(a)) << a.body;
  const std::string ys = std::to_string(y);
  EXPECT_EQ(a.json.AsM().GetString("Message"),
            "Deposits - [Jan " + ys + ", Mar " + ys + "]\n had been uploaded, are you sure you want to upload again?");
  EXPECT_EQ(StoredFiles(), 0u);
}

// BM50 replaces BM1 in the following year and points back to it through ChainId. Data of 2018
// uploaded under the 2019 scorecard must keep that link to the earlier metric.
TEST_F(UploadTest, ChainIdFollowsTheEarlierYear) {
  duvev::BusinessMetric next = Metric("BM50");
  next.DataPoint = "Deposits";
  next.ChainId = "BM1";
  SaveCategory(kUpYear + 1, Category(1, "BD1", 1, {next}));
  // The third argument is the scorecard year and the fourth the year of the data. The chain is
  // followed when they differ; with equal years, as in the next line, the answer is empty.
  EXPECT_EQ(duvev::controllers::scorecard::getChainID(*base_, "BM50", kUpYear + 1, kUpYear, Key()), "BM1");
  EXPECT_EQ(duvev::controllers::scorecard::getChainID(*base_, "BM50", kUpYear, kUpYear, Key()), "");
  Browser b = Login("dora");
  // December 2018 is uploaded with scorecard year 2019, so the metric is looked up in the 2019
  // categories while its period stays in 2018.
  Answer a = Send(b, "uploadmetricstemplate",
                  Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 1.0, "G", "Numeric Value", "Dec 2018")}),
                  "owner", "o.xlsx", "201812", "2019");
  ASSERT_FALSE(IsError(a)) << a.body;
  ASSERT_EQ(Results(a).size(), 1u) << a.body;
  EXPECT_EQ(Results(a)[0].AsM().Get("DataList").Items()[0].AsM().GetString("ChainId"), "BM1");
}

// The full circle: the server writes a template, another program fills and saves it, and the
// upload has to read the result. It shows that the layout written and the layout read agree.
TEST_F(UploadTest, DownloadedTemplateFilledByOpenpyxlUploads) {
  REQUIRE_OPENPYXL();
  // This fixture leaves the configured template path as it is, so the folder may not exist yet.
  std::filesystem::create_directories(base_->TemplatePath);
  Browser b = Login("dora");
  Answer t = Call(b, "getbmfiletemplatemultiple",
                  Json(M{{"BusinessName", Value(List{Value("Retail")})}, {"DownloadOption", "owner"},
                         {"BmName", Value(List{Value(M{{"datapoint", "Deposits"}, {"metricId", "BM1"}})})},
                         {"Date", "Mar 2018"}, {"SCYear", "2018"}, {"Key", Key()}}));
  ASSERT_FALSE(IsError(t)) << t.body;
  const std::string path = base_->TemplatePath + "/" + t.json.AsM().Get("Data").AsM().GetString("FileName");
  // GLOBAL, India, ASA TOTAL: the person fills the year-to-date values and the status of two rows.
  const std::string script = "import openpyxl,sys\n"
                             "wb=openpyxl.load_workbook(sys.argv[1]); ws=wb.worksheets[0]\n"
                             "ws['I2']=12.5; ws['J2']='G'; ws['I3']=7; ws['J3']='r'\n"
                             "wb.save(sys.argv[1])\n";
  const std::string scriptPath = path + ".py";
  {
    FILE* f = std::fopen(scriptPath.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
  }
  // The quotes are needed because the template's file name contains blanks.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + scriptPath + "' '" + path + "'").c_str()), 0);
  std::string bytes;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  std::filesystem::remove(scriptPath);
  // Removed so that a later request for the same template gets the plain name and not one with "
  // (2)".
  std::filesystem::remove(path);
  Answer a = Send(b, "uploadmetricstemplate", bytes, "owner", "Retail_Metric Owner Template_Mar 2018.xlsx");
  ASSERT_FALSE(IsError(a)) << a.body;
  List results = Results(a);
  ASSERT_EQ(results.size(), 1u) << a.body;
  List rows = results[0].AsM().Get("DataList").Items();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].AsM().GetFloat64("ActualYTD"), 12.5);
  EXPECT_EQ(rows[0].AsM().GetString("RAG"), "green");
  EXPECT_EQ(rows[1].AsM().GetFloat64("ActualYTD"), 7);
  EXPECT_EQ(rows[1].AsM().GetString("RAG"), "red");
  EXPECT_EQ(rows[1].AsM().GetString("Country"), "India");
  // The third row was left as downloaded, so it arrives with a missing value but is still part of
  // the result.
  EXPECT_EQ(rows[2].AsM().GetFloat64("ActualYTD"), kNA);
  EXPECT_EQ(rows[2].AsM().GetString("Country"), "ASA");
}

// ---- staged rows from an upload ----

std::vector<M> AclLog(const dalven::ConnectionPtr& acl, const std::string& action) {
  std::vector<M> rows;
  auto q = acl->NewQuery()->From("acl_log")->Where(dalven::Eq("do", action));
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Second half of the way: UploadTest turns a workbook into results, and Process posts these back
// to be stored as staged rows, with a notice per stored result and audit records. Its helpers
// plant staged rows beforehand and read them afterwards.
class ProcessTest : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsNotification", "BusinessMetricsUpload"}) Clear(Table(t));
    // The audit log is reached through its own connection and is not among the tables cleared
    // above. The tests count its records exactly, so the Scorecard ones are deleted here.
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Scorecard"))->Delete();
    q->Exec(M());
    q->Close();
  }
  // The data is usually the result list of a previous Send, passed on unchanged or altered by the
  // test.
  Answer Process(Browser& b, const List& data, const std::string& option) {
    return Call(b, "processbmdata",
                Json(M{{"Data", Value(data)}, {"UploadOptions", option}, {"SCYear", kUpYear}, {"Key", Key()}}));
  }
  // Plants a staged BM1 row for the first of a month. The budget of 77 is a marker: finding it
  // later proves that the field was carried over from this row.
  static void Staged(const std::string& country, int month, double ytd, const std::string& rag) {
    duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
    r.BMId = "BM1";
    r.CountryCode = country;
    r.Period = toolkit::Time::Date(kUpYear, month, 1);
    r.ActualYTD = ytd;
    r.Budget = 77;
    r.RAG = rag;
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Save();
    q->Exec(M{{"data", Value(&r)}});
    q->Close();
  }
  // Filters by country code. The stored field names are lower case, unlike the keys in the
  // answers.
  static std::vector<M> StagedOf(const std::string& code) {
    std::vector<M> out;
    for (const auto& r : Rows(Table("BusinessMetricsDataTemp")))
      if (r.GetString("countrycode") == code) out.push_back(r);
    return out;
  }
};

// The answer starts with 32 characters, followed by one piece per metric. With no data there is no
// such piece, but the request is still audited as "( 0 ) Metrics".
TEST_F(ProcessTest, EmptyDataAnswersThePrefixAlone) {
  Browser b = Login("dora");
  Answer a = Process(b, List(), "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Data").size(), 32u);
  std::vector<M> log = AclLog(acl_, "Process Metrics Data");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("whatchanged"), "( 0 ) Metrics");
  // A body that is no JSON is refused and still adds an audit record, which is why the count rises
  // to two.
  Answer bad = Post(b, "/duv-ev/scorecard/processbmdata?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(IsError(bad));
  EXPECT_EQ(AclLog(acl_, "Process Metrics Data").size(), 2u);
}

// A malformed list has to be refused as a whole, before the request is audited and before a row is
// staged.
TEST_F(ProcessTest, TheResultsToStageAreCheckedItemByItemBeforeAnythingIsRecorded) {
  Browser b = Login("dora");
  List tooMany;
  // One item past the limit of 1000.
  for (int i = 0; i < 1001; ++i) tooMany.push_back(Value(M{{"MetricsID", "BM1"}, {"FileName", "x.xlsx"}}));
  const struct {
    List items;
    const char* refusal;  // a part of the message
  } cases[] = {
      {tooMany, "The list \"Data\" holds more than 1000 items"},
      {List{Value(M{{"MetricsID", "BM1"}})}, "Item 1 of \"Data\": the field \"FileName\" is missing"},
      {List{Value(M{{"MetricsID", List{}}, {"FileName", "x.xlsx"}})}, "the field \"MetricsID\" must be a text"},
  };
  for (const auto& c : cases) {
    Answer a = Process(b, c.items, "owner");
    ASSERT_TRUE(IsError(a)) << a.body.substr(0, 300);
    // Compares a part of the message, so its wording around the reason may change.
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  EXPECT_TRUE(AclLog(acl_, "Process Metrics Data").empty());
  EXPECT_TRUE(Rows(Table("BusinessMetricsDataTemp")).empty());
}

// Five rows, each with a different fate: GLOBAL is new, IN has neither value nor status, ASA meets
// two staged rows, NW has a status alone, and ZZ has a value with a status that means nothing.
TEST_F(ProcessTest, OwnerRowsMergeWithStagedRowsFromTheStoredWorkbook) {
  Staged("ASA", 3, 40, "red");
  Staged("ASA", 3, 41, "red");  // two staged rows of one month: both replaced
  Browser b = Login("dora");
  Answer up = Send(b, "uploadmetricstemplate",
                   Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 12.5, "G"),
                             Owner("Deposits", "India", "IN", C(), C()),
                             Owner("Deposits", "ASA TOTAL", "ASA", "NaN", "green"),
                             Owner("Deposits", "Nowhere", "NW", C(), "a"),
                             Owner("Deposits", "Zero", "ZZ", 3.0, "0")}),
                   "owner");
  ASSERT_FALSE(IsError(up)) << up.body;
  List data = Results(up);
  ASSERT_EQ(data.size(), 1u);
  // The page edits what it posts back: none of it reaches the staged rows.
  M forged = data[0].AsM();
  List rows = forged.Get("DataList").Items();
  M first = rows[0].AsM();
  // These changes imitate a tampered page. The checks on 12.5 and on "dora" below show that the
  // rows are read again from the stored workbook and the user from the session.
  first.Set("ActualYTD", 999.0);
  first.Set("CreatedBy", "mallory");
  rows[0] = Value(first);
  forged.Set("DataList", Value(rows));
  Answer a = Process(b, List{Value(forged)}, "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  // After the prefix comes the metric id in lower case with an "s".
  EXPECT_EQ(a.json.AsM().GetString("Data").substr(32), "bm1s");

  std::vector<M> global = StagedOf("GLOBAL");
  ASSERT_EQ(global.size(), 1u);
  EXPECT_EQ(global[0].GetFloat64("actualytd"), 12.5);
  EXPECT_EQ(global[0].GetString("rag"), "green");
  EXPECT_EQ(global[0].GetString("createdby"), "dora");
  // GLOBAL had no staged row to take a budget from, and an owner workbook brings none, so the
  // budget is "not available".
  EXPECT_EQ(global[0].GetFloat64("budget"), kNA);
  EXPECT_TRUE(StagedOf("IN").empty());  // no value, no status: skipped
  std::vector<M> asa = StagedOf("ASA");
  ASSERT_EQ(asa.size(), 1u);
  // The first match fills the missing value; the second is then a change (audited) and the value stays.
  EXPECT_EQ(asa[0].GetFloat64("actualytd"), 40);
  EXPECT_EQ(AclLog(acl_, "Update Key Metrics Data ").size(), 3u);  // YTD Actual 41 -> 40; RAG RED -> GREEN twice
  EXPECT_EQ(asa[0].GetString("rag"), "green");
  // The owner workbook has no budget, so the 77 of the staged row must survive the replacement.
  EXPECT_EQ(asa[0].GetFloat64("budget"), 77);
  std::vector<M> nw = StagedOf("NW");
  ASSERT_EQ(nw.size(), 1u);
  // A status without a value is enough for a row to be stored.
  EXPECT_EQ(nw[0].GetFloat64("actualytd"), kNA);
  EXPECT_EQ(StagedOf("ZZ").at(0).GetString("rag"), "");

  std::vector<M> notices = Rows(Table("BusinessMetricsNotification"));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].GetString("type"), "owner");
  EXPECT_EQ(notices[0].GetString("source"), forged.GetString("FileName"));
  std::vector<std::string> codes;
  for (const auto& r : notices[0].Get("bmdata").Items()) codes.push_back(r.AsM().GetString("countrycode"));
  // The notice lists rows that end up with a value. ASA is in because it took 40 from the staged
  // row, NW is out because it has a status only, and IN was not stored at all.
  EXPECT_EQ(codes, (std::vector<std::string>{"GLOBAL", "ASA", "ZZ"}));
  EXPECT_EQ(AclLog(acl_, "Add Key Metrics Data ").size(), 6u);  // value and status of GLOBAL, NW and ZZ
}

// The item is well formed, so it passes the checks on the list, but its file name is on record for
// no metric. Processing needs that record to find the workbook and stops before it writes.
TEST_F(ProcessTest, UnrecordedFileWritesNothing) {
  Browser b = Login("dora");
  Answer a = Process(b, List{Value(M{{"MetricsID", "BM1"}, {"FileName", "nothere.xlsx"}, {"DataPoint", "Deposits"},
                                     {"DataList", Value(List{Value(M{{"BMId", "BM1"}, {"CountryCode", "GLOBAL"}})})}})},
                     "owner");
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_TRUE(Rows(Table("BusinessMetricsDataTemp")).empty());
  EXPECT_TRUE(Rows(Table("BusinessMetricsNotification")).empty());
}

// A finance row spreads over one staged row per month, and the new budget has to join the actual
// value that an owner upload may have staged before.
TEST_F(ProcessTest, FinanceMonthsAndAFailedSave) {
  Browser b = Login("dora");
  Row titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
  // The month titles stay empty, and the values still land in January and March: the columns are
  // read by position.
  titles.resize(19);
  Row global = {"Retail", "Deposits", "x", "GLOBAL", "GLOBAL", C(), 1.125, C(), 3.0};
  global.resize(19);
  const std::string bytes = Workbook({titles, global});
  Staged("GLOBAL", 3, 40, "amber");
  Answer up = Send(b, "uploadmetricstemplate", bytes, "finance", "Retail_Finance Team Template_2018.xlsx");
  ASSERT_FALSE(IsError(up)) << up.body;
  {
    // The save of the merged March row fails: the staged March row stays.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("BusinessMetricsDataTemp"), 2));
    Answer failed = Process(b, Results(up), "Owner");  // any text but "owner": the finance rules
    EXPECT_TRUE(IsError(failed)) << failed.body;
  }
  std::vector<M> march;
  for (const auto& r : StagedOf("GLOBAL"))
    if (r.Get("period").AsTime().Equal(toolkit::Time::Date(kUpYear, 3, 1))) march.push_back(r);
  // The old March row must still be there with its 40, neither removed nor doubled.
  ASSERT_EQ(march.size(), 1u);
  EXPECT_EQ(march[0].GetFloat64("actualytd"), 40);

  // Start over from the same state, this time without a failure, so that the two runs can be
  // compared.
  Clear(Table("BusinessMetricsDataTemp"));
  Staged("GLOBAL", 3, 40, "amber");
  Answer a = Process(b, Results(up), "finance");
  ASSERT_FALSE(IsError(a)) << a.body;
  std::map<int, M> byMonth;
  // Months are read in UTC; in a local zone the first of a month could fall into the month before.
  for (const auto& r : StagedOf("GLOBAL")) byMonth[r.Get("period").AsTime().UTC().Civil().month] = r;
  ASSERT_EQ(byMonth.size(), 2u);  // January and March; the empty months are skipped
  EXPECT_DOUBLE_EQ(byMonth[1].GetFloat64("budget"), 1.125);  // as uploaded
  // No staged row existed for January, so its actual value is "not available".
  EXPECT_EQ(byMonth[1].GetFloat64("actualytd"), kNA);
  EXPECT_EQ(byMonth[3].GetFloat64("budget"), 3);
  EXPECT_EQ(byMonth[3].GetFloat64("actualytd"), 40);  // kept from the staged row it replaced
  EXPECT_EQ(byMonth[3].GetString("rag"), "amber");
  std::vector<M> notices = Rows(Table("BusinessMetricsNotification"));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].GetString("type"), "finance");
  EXPECT_EQ(notices[0].Get("bmdata").Items().size(), 2u);
}

// Two key metrics of one owner upload: the answer names both in order; two rows of one country and month
// are both kept under their own ids; a text metric's added value is audited as the stored text and a
// changed one against "N/A". A user without the Upload right, or without a session, writes nothing.
TEST_F(ProcessTest, TwoMetricsOfOneUploadATextMetricAndTheRefusals) {
  // Built by hand, as Staged writes numeric BM1 rows. A text metric without a value carries the
  // placeholder text and, in the numeric field, the "not available" number.
  duvev::BusinessMetricsDataTempModel letters = duvev::NewBusinessMetricsDataTempModel();
  letters.BMId = "BM3";
  letters.CountryCode = "IN";
  letters.Period = toolkit::Time::Date(kUpYear, 3, 1);
  letters.ActualYTDStr = "___NOT_AVAILABLE___";
  letters.ActualYTD = kNA;
  letters.RAG = "red";
  {
    auto q = app_->NewQuery()->From(Table("BusinessMetricsDataTemp"))->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&letters)}}));
    q->Close();
  }
  Browser b = Login("dora");
  Answer up = Send(b, "uploadmetricstemplate",
                   Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 5.0, "G"),
                             Owner("Deposits", "GLOBAL", "GLOBAL", 6.0, "A"),
                             Owner("Letters", "GLOBAL", "GLOBAL", C(), "G", "Alphabetical"),
                             Owner("Letters", "India", "IN", "Done", "R", "Alphabetical")}),
                   "owner");
  ASSERT_FALSE(IsError(up)) << up.body;
  ASSERT_EQ(Results(up).size(), 2u) << up.body;

  // Refused before anything is written.
  Browser ann = Login("ann");
  // The same data is accepted from dora further down, so the refusal depends on the user alone.
  Answer denied = Process(ann, Results(up), "owner");
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  Browser stranger;
  EXPECT_EQ(Process(stranger, Results(up), "owner").status, 307);
  // A refused user leaves not even the audit record of the request, and the one staged row is the
  // one planted above.
  EXPECT_TRUE(AclLog(acl_, "Process Metrics Data").empty());
  EXPECT_EQ(Rows(Table("BusinessMetricsDataTemp")).size(), 1u);

  Answer a = Process(b, Results(up), "owner");
  ASSERT_FALSE(IsError(a)) << a.body;
  // One piece for each metric, in the order of the results.
  EXPECT_EQ(a.json.AsM().GetString("Data").substr(32), "bm1sbm3s");
  std::vector<M> deposits, text;
  for (const auto& r : Rows(Table("BusinessMetricsDataTemp")))
    (r.GetString("bmid") == "BM1" ? deposits : text).push_back(r);
  ASSERT_EQ(deposits.size(), 2u);
  EXPECT_NE(toolkit::Jsonify(deposits[0].Get("_id")), toolkit::Jsonify(deposits[1].Get("_id")));
  // The sum of 5 and 6 proves that both rows are there without relying on the order in which the
  // store returns them.
  EXPECT_EQ(deposits[0].GetFloat64("actualytd") + deposits[1].GetFloat64("actualytd"), 11);
  ASSERT_EQ(text.size(), 2u);
  std::map<std::string, M> byCode;
  for (const auto& r : text) byCode[r.GetString("countrycode")] = r;
  EXPECT_EQ(byCode["GLOBAL"].GetString("actualytdstr"), "___NOT_AVAILABLE___");
  EXPECT_EQ(byCode["GLOBAL"].GetString("rag"), "green");
  EXPECT_EQ(byCode["IN"].GetString("actualytdstr"), "Done");

  // Narrows the audit records of an action to one changed field, as value and status are audited
  // separately.
  auto audited = [&](const std::string& action, const std::string& what) {
    std::vector<M> out;
    for (const auto& r : AclLog(acl_, action))
      if (r.GetString("whatchanged") == what) out.push_back(r);
    return out;
  };
  std::vector<std::string> added;
  for (const auto& r : audited("Add Key Metrics Data ", "YTD Actual")) added.push_back(r.GetString("newvalue"));
  // The store promises no order, so the list is sorted before the comparison.
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"5", "6", "___NOT_AVAILABLE___"}));
  std::vector<M> changed = audited("Update Key Metrics Data ", "YTD Actual");
  ASSERT_EQ(changed.size(), 1u);
  // The old value was the placeholder text, and the audit shows it as "N/A"; an added value above
  // keeps the placeholder itself.
  EXPECT_EQ(changed[0].GetString("oldvalue"), "N/A");
  EXPECT_EQ(changed[0].GetString("newvalue"), "Done");
  EXPECT_EQ(AclLog(acl_, "Process Metrics Data").size(), 3u);  // the request, then one per result
  // One notice per result; the text metric's lists only its row with a value.
  std::map<std::string, M> notices;
  for (const auto& n : Rows(Table("BusinessMetricsNotification"))) notices[n.GetString("bmid")] = n;
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices["BM1"].Get("bmdata").Items().size(), 2u);
  // GLOBAL was staged for its status, but it has no value and so does not appear in the notice.
  ASSERT_EQ(notices["BM3"].Get("bmdata").Items().size(), 1u);
  EXPECT_EQ(notices["BM3"].Get("bmdata").Items()[0].AsM().GetString("countrycode"), "IN");
}

// Two finance rows of one country both take the id of the month's staged row, so the later one's values
// stay for each month (the staged row's actual with them); a result none of whose rows is saved writes
// no notice.
TEST_F(ProcessTest, TheLaterFinanceRowOfACountryWinsAndNoRowsNoNotice) {
  // The two months get different actual values, 40 and 41, so a mix-up between months would show.
  Staged("GLOBAL", 1, 40, "amber");
  Staged("GLOBAL", 2, 41, "amber");
  Browser b = Login("dora");
  Row titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
  titles.resize(19);
  // Both rows are for GLOBAL: the first brings 1 and 2 for January and February, the later one 3
  // and 4.
  Row first = {"Retail", "Deposits", "x", "GLOBAL", "GLOBAL", C(), 1.0, 2.0};
  Row later = {"Retail", "Deposits", "x", "GLOBAL", "GLOBAL", C(), 3.0, 4.0};
  first.resize(19);
  later.resize(19);
  Answer up = Send(b, "uploadmetricstemplate", Workbook({titles, first, later}), "finance",
                   "Retail_Finance Team Template_2018.xlsx");
  ASSERT_FALSE(IsError(up)) << up.body;
  Answer a = Process(b, Results(up), "finance");
  ASSERT_FALSE(IsError(a)) << a.body;
  std::map<int, std::vector<double>> byMonth;
  for (const auto& r : StagedOf("GLOBAL")) {
    const int month = r.Get("period").AsTime().UTC().Civil().month;
    byMonth[month].push_back(r.GetFloat64("budget"));
    EXPECT_EQ(r.GetFloat64("actualytd"), month == 1 ? 40 : 41);
  }
  // One row per month, with the budgets 3 and 4 of the later workbook row.
  EXPECT_EQ(byMonth, (std::map<int, std::vector<double>>{{1, {3}}, {2, {4}}}));

  Clear(Table("BusinessMetricsDataTemp"));
  Clear(Table("BusinessMetricsNotification"));
  // A row with neither value nor status is extracted by the upload but skipped by the processing,
  // so there is nothing to give notice of.
  Answer none = Send(b, "uploadmetricstemplate",
                     Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", C(), C())}), "owner");
  ASSERT_FALSE(IsError(none)) << none.body;
  Answer p = Process(b, Results(none), "owner");
  ASSERT_FALSE(IsError(p)) << p.body;
  EXPECT_TRUE(Rows(Table("BusinessMetricsDataTemp")).empty());
  EXPECT_TRUE(Rows(Table("BusinessMetricsNotification")).empty());
}

TEST_F(UploadTest, HistoryListsTheUsersOwnUploadsNewestFirst) {
  // Static, so the account is added once per process even if the test is repeated in it.
  static bool added = false;
  if (!added) {
    AddAccount("zed", {"SS_APP_" + duvev_controllers_test::kAppA + "_ADMIN"});
    added = true;
  }
  Browser dora = Login("dora");
  Browser zed = Login("zed");
  // The history has a route of its own and takes the scorecard year as a number, where the upload
  // form sends it as text.
  auto history = [&](Browser& b, int year) {
    return Post(b, "/duv-ev/metricupload/getdata", Json(M{{"Key", Key()}, {"SCYear", year}}));
  };
  EXPECT_TRUE(Results(history(dora, kUpYear)).empty());
  const std::string bytes = Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 1.0, "G")});
  for (const char* name : {"first.xlsx", "second.xlsx", "third.xlsx"})
    ASSERT_FALSE(IsError(Send(dora, "uploadmetricstemplate", bytes, "owner", name)));
  // An upload of another user to the same metric. It must be absent from dora's list and be the
  // single entry in zed's.
  ASSERT_FALSE(IsError(Send(zed, "uploadmetricstemplate", bytes, "owner", "zed.xlsx")));
  Answer a = history(dora, kUpYear);
  List rows = Results(a);
  ASSERT_EQ(rows.size(), 3u) << a.body;
  std::vector<std::string> files;
  for (const auto& r : rows) {
    EXPECT_EQ(r.AsM().GetString("Name"), "Category BD1");
    EXPECT_EQ(r.AsM().GetString("KeyMetrics"), "Deposits");
    EXPECT_EQ(r.AsM().GetInt("Period"), 201803);
    EXPECT_EQ(r.AsM().GetString("UploadedBy"), "dora");
  }
  auto at = [&](int i) {
    toolkit::Time t;
    EXPECT_TRUE(toolkit::Time::ParseRFC3339(rows[i].AsM().GetString("UploadedDate"), &t));
    return t;
  };
  // Written as "not before" so that two uploads with the same time stamp also pass.
  EXPECT_FALSE(at(0).Before(at(1)));
  EXPECT_FALSE(at(1).Before(at(2)));
  EXPECT_EQ(Results(history(zed, kUpYear)).size(), 1u);
  // The list is bound to the scorecard year: nothing was uploaded for the next one.
  EXPECT_TRUE(Results(history(dora, kUpYear + 1)).empty());
  Browser stranger;
  EXPECT_EQ(history(stranger, kUpYear).status, 307);
}

// These two methods only format their argument, so the controller can be built here without a
// base.
TEST(MetricValueText, ShortestDecimals) {
  duvev::controllers::ScorecardController c(nullptr);
  EXPECT_EQ(c.MetricValue(kNA), "N/A");
  EXPECT_EQ(c.MetricValue(2), "2");
  EXPECT_EQ(c.MetricValue(1234.5), "1234.5");
  // A small number is written out in full and not with an exponent.
  EXPECT_EQ(c.MetricValue(0.000001), "0.000001");
  EXPECT_EQ(c.MetricValueStr("___NOT_AVAILABLE___"), "N/A");
  EXPECT_EQ(c.MetricValueStr("green"), "green");
}

// Goes through the reasons for a refusal in turn: name, content, unpacked size, upload size, form
// type, right and session. After a refused file the folder must be empty again.
TEST_F(UploadTest, RefusedFilesLeaveNothing) {
  Browser b = Login("dora");
  const std::string good = Workbook({kOwnerTitles});
  // The first and the third case hold a valid workbook under a wrong name, so the name alone must
  // be enough to refuse; the last has a proper name and content that is no workbook.
  struct Case {
    std::string name, bytes;
  } cases[] = {{"book.xlsm", good}, {"book.csv", "a,b\n"}, {"book", good}, {"fake.xlsx", "not a zip at all"}};
  for (const auto& c : cases) {
    Answer a = Send(b, "uploadmetricstemplate", c.bytes, "owner", c.name);
    EXPECT_TRUE(IsError(a)) << c.name << " " << a.body;
    EXPECT_EQ(StoredFiles(), 0u) << c.name;
    // The answer names the problem, never where the server kept the file.
    EXPECT_EQ(a.body.find(folder_), std::string::npos) << c.name << " " << a.body;
  }
  // A zip bomb: the styles part of a real workbook padded to 40 MB of blanks (a few kB compressed).
  {
    const std::string dir = std::filesystem::temp_directory_path() / ("pxq-bomb-" + toolkit::ObjectId::New().Hex());
    std::filesystem::create_directories(dir);
    {
      FILE* f = std::fopen((dir + "/in.xlsx").c_str(), "wb");
      std::fwrite(good.data(), 1, good.size(), f);
      std::fclose(f);
    }
    // Copies the workbook entry by entry and puts 40 MB of blanks in front of the style sheet. The
    // other parts stay as they were, so the file is still built like a real workbook.
    const std::string script =
        "import zipfile,sys\n"
        "src=zipfile.ZipFile(sys.argv[1]); dst=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
        "for i in src.infolist():\n"
        "  d=src.read(i.filename)\n"
        "  if i.filename=='xl/styles.xml': d=d.replace(b'<styleSheet', b' '*(40<<20)+b'<styleSheet',1)\n"
        "  dst.writestr(i.filename,d)\n"
        "dst.close()\n";
    {
      FILE* f = std::fopen((dir + "/bomb.py").c_str(), "wb");
      std::fwrite(script.data(), 1, script.size(), f);
      std::fclose(f);
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/bomb.py " + dir + "/in.xlsx " + dir + "/bomb.xlsx").c_str()), 0);
    std::string bomb;
    {
      FILE* f = std::fopen((dir + "/bomb.xlsx").c_str(), "rb");
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bomb.append(buf, n);
      std::fclose(f);
    }
    std::filesystem::remove_all(dir);
    // Proves that the file is small when sent, below 1 MiB, and grows only when it is unpacked.
    EXPECT_LT(bomb.size(), 1u << 20);
    for (const char* route : {"checkuploadmetrics", "uploadmetricstemplate"}) {
      Answer a = Send(b, route, bomb, "owner", "bomb.xlsx");
      EXPECT_TRUE(IsError(a)) << route << " " << a.body;
      EXPECT_EQ(StoredFiles(), 0u) << route;
      // The reader's refusal names the stored file on the server: the answer names the problem only.
      EXPECT_EQ(a.json.AsM().GetString("Message"), "The uploaded file is not an Excel workbook (.xlsx) that can be read")
          << route;
      EXPECT_EQ(a.body.find(folder_), std::string::npos) << route << " " << a.body;
    }
  }
  const int64_t limit = duvev::controllers::scorecard::MetricUploadLimit();
  // One byte less than the workbook holds, so a file just over the limit is tested without sending
  // a large one.
  duvev::controllers::scorecard::SetMetricUploadLimit(int64_t(good.size()) - 1);
  Answer big = Send(b, "uploadmetricstemplate", good, "owner");
  // Set back before the checks that follow: the limit holds for the whole process, and later
  // uploads would be refused.
  duvev::controllers::scorecard::SetMetricUploadLimit(limit);
  EXPECT_TRUE(IsError(big)) << big.body;
  EXPECT_EQ(StoredFiles(), 0u);

  // A JSON body instead of a form, so no file can be found in it.
  Answer notMultipart = Call(b, "uploadmetricstemplate", Json(M{{"Key", Key()}}));
  EXPECT_TRUE(IsError(notMultipart)) << notMultipart.body;

  Browser user = Login("ann");
  EXPECT_EQ(Send(user, "uploadmetricstemplate", good, "owner").json.AsM().GetString("Message"), "Access denied");
  Browser stranger;
  EXPECT_EQ(Send(stranger, "checkuploadmetrics", good, "owner").status, 307);
  EXPECT_EQ(StoredFiles(), 0u);
}

// One finance month of an extracted row: the month's value is the budget, a row without the month's key
// stores a budget of 0, a numeric month with nothing available is skipped, a text metric keeps its texts.
TEST(FinanceMonthRow, TheMonthsValueBecomesTheBudget) {
  using duvev::controllers::scorecard::FinanceMonthRow;
  using duvev::controllers::scorecard::kNotAvailableNumber;
  using duvev::controllers::scorecard::kNotAvailableText;
  const double na = kNotAvailableNumber;
  // When kept is false the row is not looked at, so the numbers of such a case carry no meaning.
  struct Case {
    const char* what;
    M row;
    bool alpha;
    bool kept;
    double budget, baseline, target;
    std::string budgetText;
  };
  // A fresh map per case (maps share their entries when copied).
  auto with = [&](std::initializer_list<std::pair<const char*, Value>> more) {
    M m{{"BMId", "BM1"}, {"CountryCode", "IN"}, {"Country", "India"}};
    for (const auto& [k, v] : more) m.Set(k, v);
    return m;
  };
  // The first case has a value for March, which must not be taken for February: the budget is 0,
  // not "not available". The second rounds 12.34567891 to 12.345679. The third has nothing in
  // month, baseline and target, which is what makes a numeric month be skipped.
  const std::vector<Case> cases = {
      {"without the month's key", with({{"Baseline", Value(5.0)}, {"Target", Value(9.0)}, {"Mar2024", Value(4.0)}}), false,
       true, 0, 5, 9, kNotAvailableText},
      {"the month's value, six places", with({{"Feb2024", Value(12.34567891)}, {"Baseline", Value(na)}, {"Target", Value(na)}}),
       false, true, 12.345679, na, na, kNotAvailableText},
      {"nothing available", with({{"Feb2024", Value(na)}, {"Baseline", Value(na)}, {"Target", Value(na)}}), false, false, 0,
       0, 0, ""},
      {"a text metric", with({{"Feb2024", Value("Done")}, {"BaselineStr", Value("Open")}, {"TargetStr", Value("Closed")}}),
       true, true, na, na, na, "Done"},
  };
  for (const auto& c : cases) {
    duvev::BusinessMetricsDataTempModel row;
    toolkit::Error err;
    const bool kept = FinanceMonthRow(c.row, "Feb2024", c.alpha, "fin.xlsx", &row, &err);
    EXPECT_FALSE(err) << c.what << ": " << err.Text();
    // Stops at a wrong answer, since the fields of the row are checked only after this.
    ASSERT_EQ(kept, c.kept) << c.what;
    if (!kept) continue;
    EXPECT_EQ(row.Budget, c.budget) << c.what;
    EXPECT_EQ(row.Baseline, c.baseline) << c.what;
    EXPECT_EQ(row.Target, c.target) << c.what;
    EXPECT_EQ(row.BudgetStr, c.budgetText) << c.what;
    // The month key "Feb2024" is also the source of the period, the first of February 2024, and of
    // the year.
    EXPECT_TRUE(row.Period.Equal(toolkit::Time::Date(2024, 2, 1))) << c.what;
    EXPECT_EQ(row.Year, 2024) << c.what;
    EXPECT_EQ(row.Source, "fin.xlsx") << c.what;
    EXPECT_EQ(row.BMId, "BM1") << c.what;
    EXPECT_EQ(row.CountryCode, "IN") << c.what;
    // The row gets an id of its own, ready to be saved.
    EXPECT_FALSE(row.Id.IsZero()) << c.what;
  }
}

// ---- A run of the processing: its unit, its record and its audit ----

constexpr const char* kRunA = "5f00000000000000000000a1";
// Two ids, because a run id may be used once. Both have the 24 hex digits of an object id, which
// the route requires.
constexpr const char* kRunB = "5f00000000000000000000b2";

// Adds a run id to the processing. With it the page can ask how a run is going, and the tests can
// ask how it ended, also after a failure or a restart of the server.
class RunTest : public ProcessTest {
 protected:
  Answer ProcessRun(Browser& b, const List& data, const std::string& id) {
    return Call(b, "processbmdata",
                Json(M{{"Data", Value(data)}, {"UploadOptions", "owner"}, {"SCYear", kUpYear}, {"Key", Key()}, {"UploadID", id}}));
  }
  // A refusal comes back as a map with the single key Refused, holding the answer's text, so a
  // test can tell it from a state and print the reason.
  static M StateOf(Browser& b, const std::string& id) {
    Answer a = Call(b, "processbmdatastate", Json(M{{"UploadID", id}, {"Key", Key()}}));
    Value d = a.json.IsMap() && !a.json.AsM().Get("IsError").Bool() ? a.json.AsM().Get("Data") : Value();
    return d.IsMap() ? d.AsM() : M{{"Refused", a.body}};
  }
  // GLOBAL (a staged row of March: replaced) and India (none: added) of one owner workbook.
  Answer UploadTwoCountries(Browser& b) {
    return Send(b, "uploadmetricstemplate",
                Workbook({kOwnerTitles, Owner("Deposits", "GLOBAL", "GLOBAL", 12.5, "G"), Owner("Deposits", "India", "IN", 7.0, "red")}),
                "owner");
  }
  // What an upload of UploadTwoCountries over the staged GLOBAL row of 40 left: all of it or none.
  static void ExpectWholeOrNone(bool stored) {
    std::vector<M> global = StagedOf("GLOBAL");
    // The count is one in both outcomes: the staged row is either replaced or left alone, but not
    // doubled.
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].GetFloat64("actualytd"), stored ? 12.5 : 40);
    EXPECT_EQ(StagedOf("IN").size(), stored ? 1u : 0u);
    EXPECT_EQ(Rows(Table("BusinessMetricsNotification")).size(), stored ? 1u : 0u);
    EXPECT_EQ(AclLog(acl_, "Add Key Metrics Data ").size(), stored ? 2u : 0u);  // India's value and status
    EXPECT_EQ(AclLog(acl_, "Update Key Metrics Data ").size(), stored ? 2u : 0u);  // GLOBAL's value and status
  }
};

// A write of the upload that fails stores nothing of it (no staged row, no removal of the row it
// replaces, no notice, no audit of a value) and its run reads "failed"; the next run stores it whole, and
// its audit records reach the log. A run id is used once, and only its user reads its state.
TEST_F(RunTest, AFailedWriteStoresNothingOfTheUploadAndTheRunSaysSo) {
  Staged("GLOBAL", 3, 40, "amber");
  Browser b = Login("dora");
  Answer up = UploadTwoCountries(b);
  ASSERT_FALSE(IsError(up)) << up.body;
  {
    // Fails the save of the notice and not of a staged row, so the test shows that the staged rows
    // and the audit depend on it too.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", Table("BusinessMetricsNotification"), 1));
    Answer a = ProcessRun(b, Results(up), kRunA);
    EXPECT_TRUE(IsError(a)) << a.body;
  }
  ExpectWholeOrNone(false);
  M failed = StateOf(b, kRunA);
  EXPECT_EQ(failed.GetString("State"), "failed");
  EXPECT_EQ(failed.GetString("Message"), "injected failure");

  // The results of the same upload are posted again under a new id; the failed run has not used up
  // the workbook.
  Answer a = ProcessRun(b, Results(up), kRunB);
  ASSERT_FALSE(IsError(a)) << a.body;
  ExpectWholeOrNone(true);
  M done = StateOf(b, kRunB);
  EXPECT_EQ(done.GetString("State"), "done");
  // Rows counts the staged rows, two countries, while Done and Total count the results, here the
  // one metric.
  EXPECT_EQ(done.GetFloat64("Rows"), 2);
  EXPECT_EQ(done.GetFloat64("Done"), 1);
  EXPECT_EQ(done.GetFloat64("Total"), 1);

  // Both refusals concern the id: one already used, one that is no object id.
  EXPECT_TRUE(IsError(ProcessRun(b, Results(up), kRunB)));  // the same run twice
  EXPECT_TRUE(IsError(ProcessRun(b, Results(up), "not-an-id")));
  Browser other = Login("carl");
  EXPECT_TRUE(StateOf(other, kRunB).Has("Refused"));
}

// The page's looks at a run while it goes on: a first look answers the running run, a look that names
// what it has seen waits for news; the store unit is held meanwhile (until the run's record has been
// read twice while it waits), so the looks meet the run running.
TEST_F(RunTest, LooksAtARunningRunAnswerItsProgress) {
  Browser b = Login("dora");
  Answer up = UploadTwoCountries(b);
  ASSERT_FALSE(IsError(up)) << up.body;
  // Shared by the test and the server's threads. The mutex guards the three fields; reads counts
  // looks at the run record once the save is being held.
  struct Hold {
    std::mutex mu;
    std::condition_variable cv;
    bool holding = false, released = false;
    int reads = 0;
  };
  // A shared pointer, which the callback copies, so the state lives as long as either side needs
  // it.
  auto hold = std::make_shared<Hold>();
  const std::string staged = Table("BusinessMetricsDataTemp"), runs = Table("BusinessMetricsUpload");
  // Used to pause the store and not to break it: the callback returns false, so no operation
  // fails. The first save of a staged row waits here until the run record has been read twice.
  failing_store::FailOperations held([hold, staged, runs](const std::string& kind, const std::string& table) {
    std::unique_lock<std::mutex> lk(hold->mu);
    if (kind == "READ" && table == runs && hold->holding && ++hold->reads >= 2) {
      hold->released = true;
      hold->cv.notify_all();
    }
    // Once holding is set, later saves pass straight through.
    if (kind == "SAVE" && table == staged && !hold->holding) {
      hold->holding = true;
      hold->cv.notify_all();
      // Waiting gives up the mutex, so the reads that are to end the wait can get in. The two
      // minutes keep a missing read from blocking the test for good.
      hold->cv.wait_for(lk, std::chrono::minutes(2), [&] { return hold->released; });
    }
    return false;
  });
  Answer processed;
  std::thread processing([&] {
    // The thread works on a copy of the browser, as the test goes on using the original for its
    // looks.
    Browser own = b;
    processed = ProcessRun(own, Results(up), kRunA);
  });
  {
    std::unique_lock<std::mutex> lk(hold->mu);
    // From here on the run is known to be inside its store step, so the first look cannot come too
    // early.
    hold->cv.wait_for(lk, std::chrono::minutes(2), [&] { return hold->holding; });
  }
  Answer first = Call(b, "processbmdatastate", Json(M{{"UploadID", kRunA}, {"Key", Key()}, {"Seen", ""}}));
  ASSERT_TRUE(first.json.IsMap()) << first.body;
  M st = first.json.AsM().Get("Data").AsM();
  EXPECT_EQ(st.GetString("State"), "running") << first.body;
  // The step names the number of staged rows, two for the two countries.
  EXPECT_EQ(st.GetString("Step"), "Storing 2 staged rows");
  // Sends back the mark of the first answer. The server can then tell that this state has been
  // seen and wait for a newer one.
  Answer next = Call(b, "processbmdatastate", Json(M{{"UploadID", kRunA}, {"Key", Key()}, {"Seen", st.GetString("Mark")}}));
  processing.join();
  EXPECT_FALSE(IsError(processed)) << processed.body;
  EXPECT_TRUE(hold->released);
  ASSERT_TRUE(next.json.IsMap()) << next.body;
  const std::string after = next.json.AsM().Get("Data").AsM().GetString("State");
  // The second read releases the save, so the run may or may not have finished when this look is
  // answered; both states are right.
  EXPECT_TRUE(after == "running" || after == "done") << next.body;
  EXPECT_EQ(StateOf(b, kRunA).GetString("State"), "done");
}

// The crash tests: a real server process (this binary again, as a child over a store folder of its
// own) is killed at a named point of the processing, then started again over the same files, and the
// second process checks what the first left.
class RunKillChild : public RunTest {
 protected:
  // Only the first process of a crash test may clear the tables. A checking process must find the
  // store exactly as the kill left it.
  void SetUp() override {
    if (ChildRole().empty()) GTEST_SKIP() << "runs only as a child of a crash test";
    // The checks read the store as the kill left it; a loop seeds it only when it starts afresh.
    const bool freshLoop = ChildRole() == "loop" &&
                           !std::filesystem::exists(std::string(std::getenv("PXQ_TEST_SERVER_FOLDER")) + "/journal") &&
                           Rows(Table("BusinessMetricsUpload")).empty();
    // A loop that was killed before its first acknowledgement has no journal but may have recorded
    // a run; then it is not seeded again either.
    if (ChildRole() == "stage" || freshLoop) RunTest::SetUp();
  }
};

// The server is expected to be killed inside ProcessRun, so getting past that call means the named
// point was not reached.
TEST_F(RunKillChild, Stage) {
  Staged("GLOBAL", 3, 40, "amber");
  Browser b = Login("dora");
  Answer up = UploadTwoCountries(b);
  ASSERT_FALSE(IsError(up)) << up.body;
  Answer a = ProcessRun(b, Results(up), kRunA);
  ADD_FAILURE() << "the server was not stopped: " << a.body;
}

// Of the three points only "upload-stored" lies after the store, so the upload must be there
// whole. At the other two nothing of it may remain, even when its audit records had already been
// written.
TEST_F(RunKillChild, Check) {
  const bool stored = ChildRole() == "check:upload-stored";
  Browser b = Login("dora");
  // The state is asked for before the rows are counted: reading it through the route is what
  // settles a run that was cut short and removes its audit records.
  EXPECT_EQ(StateOf(b, kRunA).GetString("State"), stored ? "done" : "failed");
  ExpectWholeOrNone(stored);
}

TEST_F(RunTest, AServerKilledWhileItProcessesAnUploadLeavesItWholeOrNone) {
  // The children run this same binary, and without the skip a child could start children of its
  // own.
  if (!ChildRole().empty()) GTEST_SKIP();
  for (const char* point : {"upload-before-store", "upload-audit-stored", "upload-stored"}) {
    SCOPED_TRACE(point);
    std::string tmpl = (std::filesystem::temp_directory_path() / "pxq-upload-kill-XXXXXX").string();
    // mkdtemp replaces the six X in place, so tmpl holds the real folder name afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    int st = RunServerChild("RunKillChild.Stage", tmpl, "stage", point);
    // The child must have died from SIGKILL. A normal exit would mean that the kill point was
    // missed, and the check below would prove nothing.
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << ChildLog(tmpl);
    // Same folder, but no kill point. The role carries the name of the point so that Check knows
    // which outcome to expect.
    st = RunServerChild("RunKillChild.Check", tmpl, std::string("check:") + point, "");
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ChildLog(tmpl);
    std::filesystem::remove_all(tmpl);
  }
}

// The kill loop (tests/kill_loops/upload_publish.sh): a server process that uploads, processes and
// publishes owner workbooks of key metric BM1 in a loop, each upload i bringing the values i * 1000 + c for
// the countries c; it writes "u i <run id>" and "p i" into folder/journal (synced) once a processing or a
// publish is answered. The script kills it at a random moment, and the check runs in the next process.
constexpr int kLoopCountries = 20;
constexpr int kLoopRounds = 400;  // bounded: a loop nobody kills ends by itself

// The folder comes from the environment of the child process and outlives it, so the next process
// finds the same journal.
std::string LoopJournal() { return std::string(std::getenv("PXQ_TEST_SERVER_FOLDER")) + "/journal"; }

// Eighteen fixed characters and the round as six hex digits: round 26 ends in "00001a". The loop
// and its check get the number back from position 18.
std::string LoopRunId(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "5f0000000000000000%06x", i);
  return buf;
}

// Called after the answer has arrived, and synced before it returns: a line in the journal means
// that the server had promised the result. The reverse does not hold, as a kill can fall between
// answer and line.
void LoopAcknowledge(const std::string& line) {
  // Append mode keeps the lines of the processes that ran before.
  int fd = ::open(LoopJournal().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  const std::string text = line + "\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ::fsync(fd);
  ::close(fd);
}

TEST_F(RunKillChild, Loop) {
  if (ChildRole() != "loop") GTEST_SKIP();
  // The next free round. It is raised past what the journal and the run records name, because a
  // run id cannot be used twice.
  int first = 1;
  {
    std::ifstream in(LoopJournal());
    for (std::string kind; in >> kind;) {
      int i = 0;
      std::string rest;
      in >> i;
      // Drops whatever follows the number, so the next read starts at a new line.
      std::getline(in, rest);
      first = std::max(first, i + 1);
    }
  }
  // A run the kill cut short keeps its id: the loop goes on after the last run recorded.
  for (const M& run : Rows(Table("BusinessMetricsUpload")))
    first = std::max(first, int(std::strtol(run.Get("_id").AsObjectId().Hex().substr(18).c_str(), nullptr, 16)) + 1);
  Browser b = Login("dora");
  for (int i = first; i < first + kLoopRounds; ++i) {
    std::vector<Row> rows = {kOwnerTitles};
    // The value tells the round: round 3 writes 3000 for GLOBAL and 3007 for country 7. The status
    // of GLOBAL changes every round as well.
    rows.push_back(Owner("Deposits", "GLOBAL", "GLOBAL", double(i * 1000), i % 2 ? "G" : "R"));
    for (int c = 1; c <= kLoopCountries; ++c)
      rows.push_back(Owner("Deposits", "Country " + std::to_string(c), "C" + std::to_string(c), double(i * 1000 + c), "A"));
    Answer up = Send(b, "uploadmetricstemplate", Workbook(rows), "owner");
    ASSERT_FALSE(IsError(up)) << up.body;
    List data;
    // Passes on the results of BM1 alone, the one metric that the loop publishes.
    for (const Value& r : Results(up))
      if (r.AsM().GetString("MetricsID") == "BM1") data.push_back(r);
    Answer a = ProcessRun(b, data, LoopRunId(i));
    ASSERT_FALSE(IsError(a)) << a.body;
    LoopAcknowledge("u " + std::to_string(i));
    // Publishes March 2018 alone, moving the rows just staged into the published table.
    Answer p = Post(b, "/duv-ev/stagingarea/publish",
                    Json(M{{"SCYear", kUpYear}, {"To", "201803"}, {"From", "201803"},
                           {"BMList", Value(List{Value(M{{"BMId", "BM1"}, {"MetricType", "NUMERIC"}})})}, {"Key", Key()}}));
    ASSERT_TRUE(p.json.IsMap() && !p.json.AsM().Get("IsError").Bool()) << p.body;
    LoopAcknowledge("p " + std::to_string(i));
  }
}

// After a kill of the loop: the store opens, every acknowledged processing is stored whole with its
// audit records, no run is left open, the staged rows are those of one stored run (no half upload), and
// every published period holds one row, from a run no older than the last acknowledged publish.
TEST_F(RunKillChild, LoopCheck) {
  // The role decides, so an ordinary run of the whole binary passes over this check.
  if (ChildRole() != "loop-check") GTEST_SKIP();
  std::vector<int> acknowledged;
  int lastPublish = 0;
  {
    std::ifstream in(LoopJournal());
    for (std::string kind; in >> kind;) {
      int i = 0;
      in >> i;
      if (kind == "u") acknowledged.push_back(i);
      // The rounds rise, so the last such line holds the highest published round.
      if (kind == "p") lastPublish = i;
    }
  }
  Browser b = Login("dora");
  // Read through the route first: a run the kill cut short reads "failed" there, its audit records
  // removed.
  std::map<int, std::string> states;
  // This pass must be finished before the audit records are counted, since asking for the state is
  // what cleans up after a run that was cut short.
  for (const M& run : Rows(Table("BusinessMetricsUpload"))) {
    const std::string id = run.Get("_id").AsObjectId().Hex();
    states[int(std::strtol(id.substr(18).c_str(), nullptr, 16))] = StateOf(b, id).GetString("State");
  }
  std::map<std::string, size_t> auditsOf;  // value audit records by workbook
  for (const char* action : {"Add Key Metrics Data ", "Update Key Metrics Data "})
    for (const M& log : AclLog(acl_, action)) ++auditsOf[log.GetString("sources")];
  for (const M& run : Rows(Table("BusinessMetricsUpload"))) {
    const std::string id = run.Get("_id").AsObjectId().Hex();
    const int i = int(std::strtol(id.substr(18).c_str(), nullptr, 16));
    size_t audits = 0;
    // A run is tied to its audit records through its workbooks: the run lists their stored names
    // and a record names its source.
    for (const Value& f : run.Get("files").Items()) audits += auditsOf[f.Str()];
    EXPECT_TRUE(states[i] == "done" || states[i] == "failed") << i << " " << states[i];
    if (states[i] == "done") {
      EXPECT_GT(audits, 0u) << "run " << i << " is stored without its audit records";
    } else {
      EXPECT_EQ(audits, 0u) << "run " << i << " failed but its audit records are stored";
    }
  }
  // Read again after the states were settled, to print the stored record when an acknowledged run
  // turns out wrong.
  std::map<int, std::string> stored;
  for (const M& run : Rows(Table("BusinessMetricsUpload")))
    stored[int(std::strtol(run.Get("_id").AsObjectId().Hex().substr(18).c_str(), nullptr, 16))] =
        toolkit::Jsonify(Value(run));
  // A run missing from the map reads as an empty state and fails here as well.
  for (int i : acknowledged) EXPECT_EQ(states[i], "done") << "acknowledged run " << i << ": " << stored[i];
  // Can be one higher than the last acknowledged round, when the kill came after the store but
  // before the journal line.
  int latestDone = 0;
  for (const auto& [i, state] : states)
    if (state == "done") latestDone = std::max(latestDone, i);

  // The staged rows: one per geography, all of the latest stored run.
  std::map<std::string, int> staged;
  for (const M& r : Rows(Table("BusinessMetricsDataTemp"))) {
    EXPECT_EQ(staged.count(r.GetString("countrycode")), 0u) << "two staged rows of " << r.GetString("countrycode");
    // Whole thousands give the round back: 3007 gives 3. This works as long as there are fewer
    // than 1000 countries.
    staged[r.GetString("countrycode")] = int(r.GetFloat64("actualytd")) / 1000;
  }
  // Nothing needs to be staged if the kill came before the first run was stored. Otherwise there
  // are 21 rows, the twenty countries and GLOBAL.
  if (latestDone > 0) {
    EXPECT_EQ(staged.size(), size_t(kLoopCountries + 1));
    for (const auto& [code, run] : staged) EXPECT_EQ(run, latestDone) << code;
  }
  // The published rows: one per geography, none older than the last acknowledged publish.
  std::map<std::string, int> published;
  for (const M& r : Rows(Table("BusinessMetricsData"))) {
    EXPECT_EQ(published.count(r.GetString("countrycode")), 0u) << "two published rows of " << r.GetString("countrycode");
    published[r.GetString("countrycode")] = int(r.GetFloat64("actualytd")) / 1000;
  }
  // Without an acknowledged publish the table may still be empty, so the number of rows is checked
  // only after one.
  if (lastPublish > 0) {
    EXPECT_EQ(published.size(), size_t(kLoopCountries + 1));
  }
  for (const auto& [code, run] : published) {
    // A newer round than the acknowledged one is allowed, as a publish can finish without its line
    // being written. An older one would mean that a promised publish was lost.
    EXPECT_GE(run, lastPublish) << code;
    // Published rows come from staged ones, so they cannot be ahead of the latest stored run.
    EXPECT_LE(run, latestDone) << code;
  }
}

}  // namespace
}  // namespace duvev_scorecard_test
