// rud-ev's one-metric workbook upload over HTTP on the loopback server, with workbooks written by
// openpyxl: the upload groups, the file entries on the metrics, the stored files, the extraction's row
// rules, the period and file checks, the rights gate, a body that breaks off, concurrent uploads beside
// metric-order saves, and the upload history listing the new entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "rudev_scorecard/structure_support.h"
#include "toolkit/json.h"
#include "workbook_check/workbook_check.h"

namespace rudev_scorecard_test {
namespace {

namespace fs = std::filesystem;
using http_test_client::Form;
using http_test_client::FormFile;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRoute = "/rud-ev/scorecard/uploadmetrics";

// Binary mode keeps the bytes as they are, which the comparisons with the sent workbooks need. A
// file that cannot be opened gives an empty string.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds to the structure server an account that may upload, two categories with three metrics, two
// countries in the master and a clean file folder. The helpers build the workbook, wrap it in a
// form group, send it and read back the three places a result shows: the answer, the metric's file
// entries and the folder.
class OneMetricUpload : public StructureServer {
 protected:
  static void SetUpTestSuite() {
    StructureServer::SetUpTestSuite();
    static bool once = false;
    // Suite setup can run more than once in a process, for example when gtest repeats the tests.
    // The guard keeps the role, account and rights from being added again.
    if (once) return;
    once = true;
    AddRole("RB_SCUPLOAD", {"rud-ev"}, false);
    AddAccount("uma", {"RB_SCUPLOAD"});
    // The role may read and upload but is given no update right; the refusal test uses the
    // editor's account for the opposite case.
    AddRights("RB_SCUPLOAD", "RBSCORECARD", "", M{{"read", true}, {"upload", true}}, M(), M());
  }
  void SetUp() override {
    StructureServer::SetUp();
    // Stored files lie on disk, so they are removed here; the tests count them from zero.
    fs::remove_all(MetricFolder());
    // BM1 is known by two texts, the description "Net deposits" and the heading "Deposits", so a
    // workbook row can name it by either.
    rudev::BusinessMetric deposits = Bm("BM1", "Net deposits");
    deposits.DataPoint = "Deposits";
    rudev::BusinessMetric share = Bm("BM2", "Share of wallet");
    // This type makes the extraction multiply the figures by a hundred; BM1 and BM3 are answered
    // as "NUMERIC".
    share.MetricType = "PERCENTAGE";
    Store(Category(5, "GROW", 1, {deposits, share}));
    Store(Category(6, "RISK", 2, {Bm("BM3", "Losses")}));
    // The two countries are what a code in the workbook, such as "SG", can be resolved against.
    InsertRegion("ASA", "ASEAN", "Singapore", "SG");
    InsertRegion("GCNA", "North", "Korea", "KR");
    uploader_ = Login("uma");
  }
  static void InsertRegion(const std::string& major, const std::string& region, const std::string& country,
                           const std::string& code) {
    rudev::RegionModel r = rudev::NewRegion();
    r.Major_Region = major;
    r.Region = region;
    r.Country = country;
    r.CountryCode = code;
    auto q = base_->Ctx->Connection->NewQuery()->From("Region")->Insert();
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // calling test goes on.
    ASSERT_FALSE(q->Exec(M{{"data", Value(&r)}}));
    q->Close();
  }
  static fs::path MetricFolder() { return fs::path(ServerTest::Folder()) / "data/rud-ev/metricfile"; }
  // The names are sorted, which the binary searches in the tests depend on, and names that start
  // with a dot are left out. With the error code overload a folder that does not exist gives an
  // empty list and no exception.
  static std::vector<std::string> Files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(MetricFolder(), ec))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A workbook written by openpyxl: a header row, then the rows given as Python lists (None for an
  // empty cell); its bytes.
  static std::string Workbook(const std::string& rows) {
    const fs::path dir = fs::path(ServerTest::Folder()) / "one-metric-work";
    fs::create_directories(dir);
    // The counter gives every workbook and its script a name of their own, so one test can hold
    // several.
    const fs::path path = dir / ("book" + std::to_string(++books_) + ".xlsx");
    const fs::path script = path.string() + ".py";
    {
      // The inner block ends the stream's life, so the script is fully written before Python is
      // started.
      std::ofstream out(script);
      // `rows` is pasted into the script as it is and must be valid Python. The order of the
      // header gives the meaning of the cells in all the tests: the sixth is the baseline, the
      // seventh the actual, then year to date, full year and target.
      out << "import sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\n"
             "ws.append(['Business', 'Metric', 'Note', 'Country', 'Code', 'Baseline', 'Actual', 'YTD', 'FY', 'Target'])\n"
             "for r in [" << rows << "]:\n    ws.append(r)\nwb.save(sys.argv[1])\n";
    }
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << rows;
    return FileBytes(path);
  }
  // The text in brackets ties the four parts of a group together. The form is taken by value and
  // returned, so calls can be nested to build a form of several groups.
  static Form Group(Form form, const std::string& g, const std::string& metric, const std::string& date,
                    const std::string& id, const std::string& sentName, const std::string& bytes) {
    form.values.push_back({"metric-id[" + g + "]", metric});
    form.values.push_back({"date[" + g + "]", date});
    form.values.push_back({"id[" + g + "]", id});
    form.files.push_back({"file[" + g + "]", sentName, bytes});
    return form;
  }
  static M UploadAs(Browser& b, const Form& form) {
    Answer a = PostMultipart(b, kRoute, form);
    // A refused upload is expected to answer 200 as well; errors are told by "IsError" in the
    // body. An answer that is no JSON object comes back as an empty map.
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  M Upload(const Form& form) { return UploadAs(uploader_, form); }
  // Returns copies in stored order, oldest upload first. An empty list can mean that the metric
  // has no entries or that the category does not hold it.
  static std::vector<rudev::MetricFile> Entries(int category, const std::string& metric) {
    for (const auto& m : Stored(category).BusinessMetric)
      if (m.Id == metric) return std::vector<rudev::MetricFile>(m.MetricFiles.begin(), m.MetricFiles.end());
    return {};
  }
  // The extracted rows of the answer's item at `at`. An index past the end gives an empty list, so
  // a test fails on its size check and not on a bad access.
  static std::vector<M> DataList(const M& answer, size_t at = 0) {
    std::vector<M> out;
    const auto data = answer.Get("Data").Items();
    if (at >= data.size()) return out;
    for (const Value& v : data[at].AsM().Get("DataList").Items()) out.push_back(v.AsM());
    return out;
  }
  static std::string Text(const M& m) { return toolkit::Jsonify(Value(m)); }

  Browser uploader_;
  // Counts across the tests of the process and is not reset by SetUp.
  static inline int books_ = 0;
};

TEST_F(OneMetricUpload, AFormWithoutGroupsStoresNothingStillRemapsAndAnswersAnEmptyList) {
  // A metric placed under a driver whose list is still empty: the re-mapping fills it.
  Store(Category(7, "RISKY", 3, {Bm("BM7", "Fraud", "D1")}));
  Driver("D1", "RISKY");
  const std::string before = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  Form form;
  // A field called "date" and a file called "file" lack the bracketed group, so they belong to no
  // upload even though their names are otherwise right.
  form.values = {{"note", "x"}, {"date", "201703"}};
  form.files = {{"file", "plain.xlsx", "no group"}};
  const M r = Upload(form);
  ASSERT_FALSE(r.Get("IsError").Bool()) << Text(r);
  // The answer must be a list with nothing in it, not a null.
  ASSERT_TRUE(r.Get("Data").IsList()) << Text(r);
  EXPECT_TRUE(r.Get("Data").Items().empty());
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  // BM7 can have reached the driver's list only through the re-mapping, so it ran although no file
  // was taken.
  EXPECT_EQ(DriverLists()["D1/RISKY"], std::vector<std::string>{"BM7"});
}

TEST_F(OneMetricUpload, TwoGroupsGiveTwoEntriesTwoFilesAndTwoAnswers) {
  REQUIRE_OPENPYXL();
  const std::string a = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 1, 2, 3, 4, 5]");
  // The row stops after the actual value; the missing year to date, full year and target do not
  // keep it from being read.
  const std::string b = Workbook("['Retail', 'Losses', None, 'Korea', 'KR', 0, 9]");
  Form form = Group(Group({}, "0", "BM1", "201703", "5", "march.xlsx", a), "1", "BM3", "201704", "6", "april.xlsx", b);
  // A field of an existing group with an unknown name is passed over without failing the group.
  form.values.push_back({"other[1]", "read past"});
  const M r = Upload(form);
  ASSERT_FALSE(r.Get("IsError").Bool()) << Text(r);
  ASSERT_EQ(r.Get("Data").Len(), 2u) << Text(r);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& n : files) {
    struct stat st {};
    ASSERT_EQ(::stat((MetricFolder() / n).c_str(), &st), 0);
    // The owner may read and write, the group may read, and others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << n;
    // A stored name is 20 characters and the five of ".xlsx", whatever name was sent.
    EXPECT_EQ(n.size(), 25u) << n;
  }
  const auto e1 = Entries(5, "BM1"), e3 = Entries(6, "BM3");
  ASSERT_EQ(e1.size(), 1u);
  ASSERT_EQ(e3.size(), 1u);
  EXPECT_EQ(e1[0].OriginalFileName, "march.xlsx");
  EXPECT_EQ(e1[0].MonthYear, 201703);
  EXPECT_EQ(e1[0].UploaderName, "uma");
  EXPECT_EQ(e3[0].MonthYear, 201704);
  // BM2 shares category 5 with BM1; the upload must leave its neighbour's entries alone.
  EXPECT_TRUE(Entries(5, "BM2").empty());
  EXPECT_TRUE(std::binary_search(files.begin(), files.end(), e1[0].FileName));
  EXPECT_TRUE(std::binary_search(files.begin(), files.end(), e3[0].FileName));
  EXPECT_EQ(FileBytes(MetricFolder() / e1[0].FileName), a);

  // The answers are told apart by their metric id, so their order is not fixed by this test.
  for (const Value& v : r.Get("Data").Items()) {
    const M m = v.AsM();
    const bool first = m.GetString("MetricsID") == "BM1";
    EXPECT_EQ(m.GetString("FileName"), first ? e1[0].FileName : e3[0].FileName) << Text(m);
    EXPECT_EQ(m.GetString("OriginalFileName"), first ? "march.xlsx" : "april.xlsx");
    EXPECT_EQ(m.GetInt("MonthYear"), first ? 201703 : 201704);
    EXPECT_EQ(m.GetString("UploaderName"), "uma");
    EXPECT_EQ(m.GetString("DataPoint"), first ? "Deposits" : "Heading BM3");
    EXPECT_EQ(m.GetString("MetricType"), "NUMERIC");
    EXPECT_EQ(m.Get("DataList").Len(), 1u) << Text(m);
    // The upload time is written as a date and a time joined by a "T".
    EXPECT_NE(toolkit::Jsonify(m.Get("UploadedAt")).find('T'), std::string::npos) << Text(m);
  }
}

TEST_F(OneMetricUpload, TheRowsOfTheMetricFollowTheNameActualAndGeographyRules) {
  REQUIRE_OPENPYXL();
  // Of eleven rows six are kept, in order: 1, 2, 4, 5, 8 and 11. Row 3 is dropped because letter
  // case counts in the name, rows 6 and 7 because the actual is empty or blank, row 9 because it
  // names another metric and row 10 because it ends before the actual. The eleventh cell of row 1
  // is ignored.
  const std::string book = Workbook(
      "['Retail', 'Deposits', 'x', 'Singapore', 'SG', 1, 2, 3, 4, 5, 99],"
      "['Retail', '  Net deposits ', None, None, 'SG', 0, 6],"
      "['Retail', 'deposits', None, 'Singapore', 'SG', 0, 7],"
      "['Bank', 'Deposits', None, 'Singapore', 'GLOBAL', 0, 8],"
      "['Bank', 'Deposits', None, None, 'AME', 0, 9],"
      "['Retail', 'Deposits', None, 'Singapore', 'SG', 5, None, 1, 1, 1],"
      "['Retail', 'Deposits', None, 'Singapore', 'SG', 5, '  ', 1, 1, 1],"
      "['Retail', 'Deposits', None, 'Korea', 'KR', 'n/a', 'pending', 1],"
      "['Retail', 'Losses', None, 'Singapore', 'SG', 0, 10],"
      "['Retail', 'Deposits', None],"
      "['Retail', 'Deposits', None, 'Nowhere', 'ZZ', 0, 11]");
  // The collections that hold metric values elsewhere; they are copied as text now and compared at
  // the end.
  const char* const values[] = {"BusinessMetricsData", "BusinessMetricsDataTemp", "BusinessMetricsPreview"};
  std::vector<std::string> before;
  for (const char* t : values) before.push_back(toolkit::Jsonify(Value(AppRows(t))));
  const M r = Upload(Group({}, "g", "BM1", "201703", "5", "rows.xlsx", book));
  ASSERT_FALSE(r.Get("IsError").Bool()) << Text(r);
  const std::vector<M> rows = DataList(r);
  struct Want {
    std::string business, metric, code, major, region, country;
    double baseline, actual;
  };
  // The name is compared without its outer blanks but answered with them, as the second row shows.
  // The code decides the geography: "GLOBAL" wins over the country "Singapore" in the same row,
  // and for "ZZ" the code replaces the typed "Nowhere" in all four fields.
  const std::vector<Want> want = {
      {"Retail", "Deposits", "SG", "ASA", "ASEAN", "Singapore", 1, 2},
      {"Retail", "  Net deposits ", "SG", "ASA", "ASEAN", "Singapore", 0, 6},  // country read from the code
      {"Bank", "Deposits", "GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL", 0, 8},
      {"Bank", "Deposits", "AME", "AME", "AME", "AME", 0, 9},
      {"Retail", "Deposits", "KR", "GCNA", "North", "Korea", 0, 0},  // texts that are no numbers read 0
      {"Retail", "Deposits", "ZZ", "ZZ", "ZZ", "ZZ", 0, 11},         // a country the master lacks
  };
  ASSERT_EQ(rows.size(), want.size()) << Text(r);
  for (size_t i = 0; i < want.size(); ++i) {
    const M& x = rows[i];
    SCOPED_TRACE(Text(x));
    EXPECT_EQ(x.GetString("BusinessName"), want[i].business);
    // The scorecard category of a row is the business text of the workbook, not the name of the
    // category the metric lives in.
    EXPECT_EQ(x.GetString("ScorecardCategory"), want[i].business);
    EXPECT_EQ(x.GetString("BusinessMetric"), want[i].metric);
    EXPECT_EQ(x.GetString("CountryCode"), want[i].code);
    EXPECT_EQ(x.GetString("MajorRegion"), want[i].major);
    EXPECT_EQ(x.GetString("Region"), want[i].region);
    EXPECT_EQ(x.GetString("Country"), want[i].country);
    EXPECT_DOUBLE_EQ(x.GetFloat64("Baseline"), want[i].baseline);
    EXPECT_DOUBLE_EQ(x.GetFloat64("Actual"), want[i].actual);
    // The period 201703 becomes the first day of its month at midnight; the first 19 characters
    // leave out whatever follows the seconds.
    EXPECT_EQ(x.GetString("Period").substr(0, 19), "2017-03-01T00:00:00");
    EXPECT_EQ(x.GetInt("Year"), 2017);
    EXPECT_EQ(x.GetInt("SCId"), 5);
    EXPECT_EQ(x.GetString("BMId"), "BM1");
    // The description comes from the stored metric, so it is the same even for rows that name the
    // metric by its heading.
    EXPECT_EQ(x.GetString("BusinessMetricDescription"), "Net deposits");
    EXPECT_EQ(x.GetString("CreatedBy"), "uma");
    EXPECT_EQ(x.GetString("UpdatedBy"), "uma");
    EXPECT_EQ(x.GetString("Id").size(), 24u);
    // The extraction leaves the exchange rate text and the month at their empty values; year and
    // period carry the date.
    EXPECT_EQ(x.GetString("FX"), "");
    EXPECT_EQ(x.GetInt("Month"), 0);
  }
  // These three are checked on the first row because it is the one kept row that fills all ten
  // columns.
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("ActualYTD"), 3);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("FullYearForecast"), 4);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("Target"), 5);
  EXPECT_NE(rows[0].GetString("Id"), rows[1].GetString("Id"));
  // The rows are answered, never stored.
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(toolkit::Jsonify(Value(AppRows(values[i]))), before[i]) << values[i];
}

TEST_F(OneMetricUpload, APercentageMetricsFiguresAreMultipliedByAHundred) {
  REQUIRE_OPENPYXL();
  // Fractions are answered as percentages: 0.5 becomes 50, 0.25 becomes 25, 0.125 becomes 12.5, 1
  // becomes 100 and 0.03 becomes 3.
  const std::string book = Workbook("['Retail', 'Share of wallet', None, 'Singapore', 'SG', 0.5, 0.25, 0.125, 1, 0.03]");
  const M r = Upload(Group({}, "0", "BM2", "201812", "5", "share.xlsx", book));
  ASSERT_FALSE(r.Get("IsError").Bool()) << Text(r);
  EXPECT_EQ(r.Get("Data").Items()[0].AsM().GetString("MetricType"), "PERCENTAGE");
  const std::vector<M> rows = DataList(r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("Actual"), 25);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("Baseline"), 50);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("ActualYTD"), 12.5);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("FullYearForecast"), 100);
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("Target"), 3);
  // December is the highest month accepted and must not roll over into the next year.
  EXPECT_EQ(rows[0].GetString("Period").substr(0, 10), "2018-12-01");
}

TEST_F(OneMetricUpload, AMetricMissingFromItsCategoryKeepsTheCategoryAndFailsAtTheExtraction) {
  REQUIRE_OPENPYXL();
  const std::string book = Workbook("['Retail', 'Losses', None, 'Korea', 'KR', 0, 9]");
  const std::string before = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  // No category holds BM9: the category read's error.
  M r = Upload(Group({}, "0", "BM9", "201703", "5", "a.xlsx", book));
  EXPECT_TRUE(r.Get("IsError").Bool()) << Text(r);
  EXPECT_NE(r.GetString("Message"), "");
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  // The file is written before the metric is looked up, so it stays although the upload failed.
  // The counts go on to 2 and 3 below because the folder is not cleared in between.
  EXPECT_EQ(Files().size(), 1u);
  // BM3 lives in category 6, which holds no entry of the file: the reader's error, no path of the server.
  r = Upload(Group({}, "0", "BM3", "201703", "5", "b.xlsx", book));
  EXPECT_TRUE(r.Get("IsError").Bool()) << Text(r);
  EXPECT_NE(r.GetString("Message"), "");
  // The reader works on a path of the server, which must not reach the user in the error text.
  EXPECT_EQ(r.GetString("Message").find(ServerTest::Folder()), std::string::npos) << Text(r);
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  EXPECT_EQ(Files().size(), 2u);
  // A group whose category does not exist is passed over; its file stays.
  r = Upload(Group({}, "0", "BM1", "201703", "77", "c.xlsx", book));
  EXPECT_FALSE(r.Get("IsError").Bool()) << Text(r);
  // A group that is passed over adds no item, so the answer is a success with an empty list.
  EXPECT_TRUE(r.Get("Data").Items().empty());
  EXPECT_EQ(Files().size(), 3u);
}

TEST_F(OneMetricUpload, AFileThatIsNoWorkbookIsStoredAndRecordedThenFailsWithTheReadersError) {
  M r = Upload(Group({}, "0", "BM1", "201703", "5", "notes.txt", "just some text"));
  EXPECT_TRUE(r.Get("IsError").Bool()) << Text(r);
  EXPECT_NE(r.GetString("Message"), "");
  EXPECT_EQ(r.GetString("Message").find(ServerTest::Folder()), std::string::npos) << Text(r);
  const auto entries = Entries(5, "BM1");
  // The entry is saved before the workbook is opened, and the reader's failure does not take it
  // back.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].OriginalFileName, "notes.txt");
  EXPECT_EQ(Files(), std::vector<std::string>{entries[0].FileName});
  EXPECT_EQ(entries[0].FileName.substr(20), ".xlsx");  // the server's extension, never the sent one
}

TEST_F(OneMetricUpload, AWorkbookWithoutASheetIsRecordedAndFailsTheExtractionClearly) {
  REQUIRE_OPENPYXL();
  // openpyxl saves no workbook of no sheets: the sheet list is dropped from a saved one's parts.
  const fs::path dir = fs::path(ServerTest::Folder()) / "one-metric-work";
  const fs::path src = dir / "sheeted.xlsx", out = dir / "sheetless.xlsx";
  {
    const std::string bytes = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 0, 1]");
    // Workbook has to run first, since it creates the folder this file goes into. The unnamed
    // stream closes at the end of the statement, so the file is complete when its sheets are taken
    // out.
    std::ofstream(src, std::ios::binary) << bytes;
  }
  ASSERT_TRUE(workbook_check::WriteWithoutSheets(src.string(), out.string()));
  const M r = Upload(Group({}, "0", "BM1", "201703", "5", "none.xlsx", FileBytes(out)));
  EXPECT_TRUE(r.Get("IsError").Bool()) << Text(r);
  EXPECT_EQ(r.GetString("Message"), "The workbook has no sheet");
  // As with any other unreadable file, both the entry and the stored file remain.
  EXPECT_EQ(Entries(5, "BM1").size(), 1u);
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(OneMetricUpload, TwoFilePartsInOneGroupWriteTwoFilesAndRecordTheLater) {
  REQUIRE_OPENPYXL();
  const std::string first = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 0, 1]");
  const std::string later = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 0, 2]");
  Form form = Group({}, "0", "BM1", "201703", "5", "first.xlsx", first);
  // A second file part for group "0", whose metric, date and category are sent once and serve
  // both.
  form.files.push_back({"file[0]", "later.xlsx", later});
  const M r = Upload(form);
  ASSERT_FALSE(r.Get("IsError").Bool()) << Text(r);
  // Each file part is written as it comes, so the first file remains in the folder although no
  // entry names it.
  EXPECT_EQ(Files().size(), 2u);
  const auto entries = Entries(5, "BM1");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].OriginalFileName, "later.xlsx");
  EXPECT_EQ(FileBytes(MetricFolder() / entries[0].FileName), later);
  ASSERT_EQ(DataList(r).size(), 1u);
  // The workbooks differ only in the actual, 1 and 2, so the 2 shows that the later one was
  // extracted.
  EXPECT_DOUBLE_EQ(DataList(r)[0].GetFloat64("Actual"), 2);
}

TEST_F(OneMetricUpload, APeriodThatIsNoYearAndMonthFailsBeforeAnythingIsStored) {
  const std::string before = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  // In turn: too short, month 13, month 0, a letter, too long and empty.
  for (const char* date : {"2017", "201713", "201700", "20170a", "2017031", ""}) {
    SCOPED_TRACE(date);
    // The first group is sound: nothing of it is stored either.
    Form form = Group(Group({}, "0", "BM1", "201703", "5", "a.xlsx", "x"), "1", "BM3", date, "6", "b.xlsx", "y");
    const M r = Upload(form);
    EXPECT_TRUE(r.Get("IsError").Bool()) << Text(r);
    EXPECT_NE(r.GetString("Message").find("year and month"), std::string::npos) << Text(r);
  }
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  // The folder stays empty even for the sound first group, so the periods of all groups are
  // checked before the first file is stored.
  EXPECT_TRUE(Files().empty());
}

TEST_F(OneMetricUpload, StoredNamesTakeTheServersExtension) {
  // The names cover a slash, capitals, no extension, an overlong one, a bare dot and endings of
  // other file types.
  for (const std::string sent : {"x.a/b", "book.XLSX", "noext", "a.toolongextension", "a.", "ok.php", "a.xlsx.sh"}) {
    SCOPED_TRACE(sent);
    // Clearing the folder each time leaves one file to look at, while the entries on the metric go
    // on piling up.
    fs::remove_all(MetricFolder());
    // The content is no workbook, so the extraction fails; file and entry are already stored by
    // then, and the answer is not needed.
    Upload(Group({}, "0", "BM1", "201703", "5", sent, "not a workbook"));
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size(), 25u);
    EXPECT_EQ(files[0].substr(20), ".xlsx");
    // The newest entry is the last one. It keeps the sent name unchanged, slash included, because
    // that name is not used for the file on disk.
    EXPECT_EQ(Entries(5, "BM1").back().OriginalFileName, sent);
  }
}

TEST_F(OneMetricUpload, RefusalsStoreNothing) {
  const std::string before = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  // The content is nine bytes long, one more than the cap set below.
  const Form form = Group({}, "0", "BM1", "201703", "5", "a.xlsx", "123456789");
  // Above the upload cap.
  const int64_t cap = rudev::helper::UploadMaxBytes();
  // The cap is shared by the whole process, so it is put back right after the request and before
  // the checks; the other requests here need the usual limit.
  rudev::helper::SetUploadMaxBytes(8);
  M big = Upload(form);
  rudev::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(big.Get("IsError").Bool()) << Text(big);
  EXPECT_NE(big.GetString("Message").find("limit"), std::string::npos) << Text(big);
  // Without Upload on "RBSCORECARD" (the editor has Read and Update).
  M denied = UploadAs(editor_, form);
  EXPECT_TRUE(denied.Get("IsError").Bool());
  EXPECT_EQ(denied.GetString("Message"), "Access denied");
  // Without a session.
  Browser anon;
  Answer a = PostMultipart(anon, kRoute, form);
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  // A body that is no multipart form.
  Answer json = Post(uploader_, kRoute, R"({"metric-id[0]":"BM1","id[0]":5,"date[0]":"201703"})");
  ASSERT_TRUE(json.json.IsMap()) << json.body;
  EXPECT_TRUE(json.json.AsM().Get("IsError").Bool()) << json.body;
  // A body that breaks off before its end.
  auto [body, type] = http_test_client::MultipartBody(form);
  // The body loses its last 20 bytes while the content type still names the same boundary, so the
  // closing boundary never arrives complete.
  Answer cut = Post(uploader_, kRoute, body.substr(0, body.size() - 20), type);
  ASSERT_TRUE(cut.json.IsMap()) << cut.body;
  EXPECT_TRUE(cut.json.AsM().Get("IsError").Bool()) << cut.body;
  // One comparison at the end covers all five refusals: none may have added an entry or left a
  // file.
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  EXPECT_TRUE(Files().empty());
}

TEST_F(OneMetricUpload, TwentyConcurrentUploadsKeepEveryEntryBesideMetricOrderSaves) {
  REQUIRE_OPENPYXL();
  const std::string book = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 0, 1]");
  constexpr int kUploads = 20;
  std::vector<std::thread> threads;
  // One slot for each thread and a last one for the order saves. No two threads write the same
  // slot, so no lock is needed, and the texts are read only after the joins.
  std::vector<std::string> failures(kUploads + 1);
  for (int i = 0; i < kUploads; ++i)
    threads.emplace_back([&, i] {
      // Each thread works on its own copy of the logged-in browser and so does not share the
      // object with the others.
      Browser b = uploader_;
      const M r = UploadAs(b, Group({}, "0", "BM1", "201703", "5", "u" + std::to_string(i) + ".xlsx", book));
      if (r.Get("IsError").Bool() || r.Get("Data").Len() != 1) failures[i] = Text(r);
    });
  // The order saves change the same category the uploads add their entries to. If either side
  // wrote back a stale copy, an entry or an order number would be lost.
  threads.emplace_back([&] {
    for (int n = 0; n < 10; ++n) {
      const M r = Send("saveorderdata", R"([{"SectionIndex":0,"Description":"Net deposits","OrderIndex":)" +
                                            std::to_string(n + 1) + "}]");
      if (r.Get("IsError").Bool()) failures[kUploads] = Text(r);
    }
  });
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  const auto entries = Entries(5, "BM1");
  // All twenty uploads go to one metric, so a smaller count means that one save overwrote another.
  EXPECT_EQ(entries.size(), size_t(kUploads));
  std::vector<std::string> sent;
  for (const auto& e : entries) sent.push_back(e.OriginalFileName);
  std::sort(sent.begin(), sent.end());
  // No name may occur twice: twenty entries could otherwise hide a lost upload behind a repeated
  // one.
  EXPECT_EQ(std::unique(sent.begin(), sent.end()), sent.end());
  EXPECT_EQ(Files().size(), size_t(kUploads));
  // One thread sends the order numbers 1 to 10 one after the other, so 10 has to be the last,
  // whatever the uploads did in between.
  EXPECT_EQ(Stored(5).BusinessMetric[0].OrderIndex, 10);
}

TEST_F(OneMetricUpload, TheUploadHistoryListsTheNewEntriesNewestFirst) {
  REQUIRE_OPENPYXL();
  const std::string book = Workbook("['Retail', 'Deposits', None, 'Singapore', 'SG', 0, 1]");
  ASSERT_FALSE(Upload(Group({}, "0", "BM1", "201703", "5", "older.xlsx", book)).Get("IsError").Bool());
  ASSERT_FALSE(Upload(Group({}, "0", "BM1", "201704", "5", "newer.xlsx", book)).Get("IsError").Bool());
  Answer h = Post(uploader_, "/rud-ev/metricupload/getdata", "");
  ASSERT_TRUE(h.json.IsMap()) << h.body;
  const auto items = h.json.AsM().Get("Data").Items();
  ASSERT_EQ(items.size(), 2u) << h.body;
  const auto entries = Entries(5, "BM1");
  ASSERT_EQ(entries.size(), 2u);
  // The metric keeps its entries oldest first and the history lists them newest first, so the
  // first item is matched with the second entry.
  EXPECT_EQ(items[0].AsM().GetString("FileName"), entries[1].FileName);
  EXPECT_EQ(items[0].AsM().GetInt("Period"), 201704);
  EXPECT_EQ(items[1].AsM().GetString("FileName"), entries[0].FileName);
  // The history names the metric by its heading, not by its description "Net deposits".
  EXPECT_EQ(items[0].AsM().GetString("KeyMetrics"), "Deposits");
  EXPECT_EQ(items[0].AsM().GetString("UploadedBy"), "uma");
}

}  // namespace
}  // namespace rudev_scorecard_test
