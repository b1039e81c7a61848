// web-cb's metric workbook upload and the staging of its rows, over HTTP on web-cb's loopback server:
// workbooks from the template routes filled with openpyxl, posted as the upload page posts them, and
// the staged rows, notifications and audit entries read back from the stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "webcb_scorecard/scorecard_support.h"
#include "webcb_scorecard/upload_support.h"

namespace webcb_scorecard_test {
namespace {

namespace fs = std::filesystem;

// A staged row's country code and month.
std::pair<std::string, int> K(const char* code, int month) { return {code, month}; }

// A copy of the map's entries (an M shares them).
M Copy(const Value& v) {
  M out;
  for (const auto& e : v.AsM().Entries()) out.Set(e.key, e.value);
  return out;
}

class UploadAndStaging : public MetricUpload {
 protected:
  void SetUp() override {
    MetricUpload::SetUp();
    if (IsSkipped()) return;
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsNotification"}) Clear(t);
  }

  static Answer Upload(const std::string& bytes, const std::string& option = "owner", const std::string& date = "201803",
                       const std::string& name = "Retail_Metric Owner Template_Mar 2018.xlsx",
                       const std::string& year = "2018") {
    return Send(Uploader(), "uploadmetricstemplate", bytes, name,
                {{"date", date}, {"downloadOption", option}, {"SCYear", year}});
  }
  static List Results(const Answer& a) {
    EXPECT_FALSE(IsError(a)) << a.body;
    Value d = Json(a).Get("Data");
    return d.IsList() ? d.Items() : List();
  }
  // Posts the upload's results to the staging route as the page does.
  static Answer Stage(const List& items, const std::string& option = "owner", Browser* b = nullptr) {
    M body{{"Data", Value(items)}, {"UploadOptions", option}, {"SCYear", "2018"}};
    return Post(b ? *b : Uploader(), "/web-cb/scorecard/processbmdata", toolkit::Jsonify(Value(body)));
  }
  static std::vector<M> Files(const std::string& bmid) {
    std::vector<M> out;
    for (const auto& r : Rows("cb_2018_BusinessDriverL1"))
      for (const auto& m : r.Get("businessmetric").Items())
        if (m.AsM().GetString("id") == bmid && m.AsM().Get("MetricFiles").IsList())
          for (const auto& f : m.AsM().Get("MetricFiles").Items()) out.push_back(f.AsM());
    return out;
  }
  static std::vector<M> Rows(const std::string& table) {
    auto [rows, err] = appshared::FetchAll(Store()->NewQuery()->From(table));
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }
  // A staged row of BM1 for the geography and month of 2018.
  static webcb::BusinessMetricsDataTempModel StagedRow(const std::string& code, int month, double ytd,
                                                       const std::string& rag, double budget = 7,
                                                       const std::string& bmid = "BM1") {
    webcb::BusinessMetricsDataTempModel r = webcb::NewBusinessMetricsDataTempModel();
    r.BMId = bmid;
    r.CountryCode = r.Country = code;
    r.Period = toolkit::Time::Date(2018, month, 1);
    r.Year = 2018;
    r.ActualYTD = ytd;
    r.RAG = rag;
    r.Budget = budget;
    r.Baseline = 11;
    r.Target = 22;
    r.Actual = 3;
    return r;
  }
  static void SaveStaged(webcb::BusinessMetricsDataTempModel r) {
    auto q = Store()->NewQuery()->From("BusinessMetricsDataTemp")->Save();
    auto err = q->Exec(M{{"data", Value(&r)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  // The staged rows of BM1 by country code and month.
  static std::map<std::pair<std::string, int>, std::vector<M>> Staged(const std::string& bmid = "BM1") {
    std::map<std::pair<std::string, int>, std::vector<M>> out;
    for (const auto& r : Rows("BusinessMetricsDataTemp"))
      if (r.GetString("bmid") == bmid)
        out[{r.GetString("countrycode"), r.Get("period").AsTime().UTC().Civil().month}].push_back(r);
    return out;
  }
  static size_t AuditCount(const std::string& action, const std::string& what = "") {
    size_t n = 0;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const auto& r : AclRows("acl_log"))
      if (r.GetString("do") == action && (what.empty() || r.GetString("whatchanged") == what)) ++n;
    return n;
  }
};

// ---- the upload ----

TEST_F(UploadAndStaging, EachRunOfADataPointGivesOneResultAndOneEntry) {
  const fs::path tpl = Template("owner", {"Deposits", "Loans"});
  // Deposits rows 2-7, Loans 8-13; row 9 names Deposits again, row 11 names " Loans" with blanks.
  const std::string book = FillWithOpenpyxl(tpl, {{"I2", Value(5.0)}, {"C9", Value("Deposits")}, {"C11", Value(" Loans")}});
  const size_t audits = AuditCount("Upload Metrics Data");
  const List results = Results(Upload(book));
  EXPECT_EQ(AuditCount("Upload Metrics Data"), audits + 1);
  std::vector<std::string> ids;
  for (const auto& r : results) ids.push_back(r.AsM().GetString("MetricsID"));
  // Deposits (2-7), Loans (8), Deposits (9), Loans (10; 11 matches nothing, 12-13 follow 10).
  EXPECT_EQ(ids, (std::vector<std::string>{"BM1", "BM3", "BM1", "BM3"}));
  ASSERT_EQ(Files("BM1").size(), 2u);
  ASSERT_EQ(Files("BM3").size(), 2u);
  const M first = results.at(0).AsM();
  for (const char* key : {"FileName", "OriginalFileName", "MonthYear", "UploadedAt", "UploaderName", "DataList",
                          "MetricsID", "DataPoint", "MetricType"})
    EXPECT_TRUE(first.Has(key)) << key;
  EXPECT_FALSE(first.Has("finCol"));
  EXPECT_EQ(first.GetString("OriginalFileName"), "Retail_Metric Owner Template_Mar 2018.xlsx");
  EXPECT_EQ(first.GetInt("MonthYear"), 201803);
  EXPECT_EQ(first.GetString("UploaderName"), "uploader");
  toolkit::Time at;
  EXPECT_TRUE(toolkit::Time::ParseRFC3339(first.GetString("UploadedAt"), &at)) << first.GetString("UploadedAt");
  EXPECT_EQ(Files("BM1").front().GetString("filename"), first.GetString("FileName"));
  EXPECT_TRUE(fs::exists(fs::path(folder_) / first.GetString("FileName")));
  // The rows of the metric, the session's name on them.
  const List deposits = first.Get("DataList").Items();
  ASSERT_EQ(deposits.size(), 7u);
  EXPECT_EQ(deposits.front().AsM().GetString("CreatedBy"), "uploader");
  EXPECT_DOUBLE_EQ(deposits.front().AsM().GetFloat64("ActualYTD"), 5);
  // The summary driver of the category holds the metrics with their new entries.
  const auto drivers = Rows("cb_2018_SummaryBusinessDriver");
  ASSERT_EQ(drivers.size(), 1u);
  const List held = drivers.front().Get("BusinessMetrics").Items();
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held.front().AsM().Get("MetricFiles").Items().size(), 2u);
}

TEST_F(UploadAndStaging, TheAnswerNamesUnmatchedMetricsAndStatusesWithoutAColour) {
  const fs::path tpl = Template("owner", {"Deposits", "Loans"});
  // Deposits rows 2-7 (GLOBAL, CA, US, ...), Loans 8-13: row 8 names "loans", statuses typed in J.
  const std::string book = FillWithOpenpyxl(
      tpl, {{"C8", Value("loans")}, {"J2", Value("G")}, {"J3", Value("Rd")}, {"J4", Value(" g ")}, {"J9", Value("amber")}});
  const Answer a = Upload(book);
  const List results = Results(a);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(Json(a).GetString("Message"),
            "\"loans\" matches no key metric of the year (the name must be the same, letter case and blanks "
            "included): its rows were not read.\n"
            "Row 3 (Deposits, CA): the status \"Rd\" has no colour on the scorecard (write R, A or G, or red, amber "
            "or green).\n"
            "Row 4 (Deposits, US): the status \" g \" has no colour on the scorecard (write R, A or G, or red, amber "
            "or green).");
  // A workbook whose metrics and statuses all fit says nothing more.
  const Answer clean = Upload(FillWithOpenpyxl(tpl, {{"J3", Value("r")}}));
  Results(clean);
  EXPECT_EQ(Json(clean).GetString("Message"), "");
}

TEST_F(UploadAndStaging, UploadRefusalsAndEmptyAnswers) {
  // A twin of Deposits in a later category is never matched.
  webcb::BusinessMetric twin = Metric("BM8");
  twin.DataPoint = "Deposits ";
  SaveCategory(2018, Category(5, 2, {twin}));
  SaveDriver("C5");
  const fs::path owner = Template("owner", {"Deposits", "Loans"});
  {
    const List r = Results(Upload(ReadBytes(owner)));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].AsM().GetString("MetricsID"), "BM1");
    EXPECT_TRUE(Files("BM8").empty());
  }
  // A later row of another month fails the upload; the entries recorded before it stay.
  {
    const std::string book = FillWithOpenpyxl(owner, {{"B9", Value("Apr 2018")}});
    const size_t before = Files("BM3").size();
    Answer a = Upload(book);
    EXPECT_TRUE(IsError(a)) << a.body;
    EXPECT_EQ(Message(a), "Date upload not identical with data month file");
    EXPECT_EQ(Files("BM3").size(), before + 1);
  }
  // Rows of the month naming no metric of the year.
  EXPECT_TRUE(Results(Upload(ReadBytes(Template("owner", {"Unknown"})))).empty());
  // Finance: the file name must hold the year; a header-only workbook answers nothing.
  const fs::path finance = Template("finance", {"Deposits"});
  Answer misnamed = Upload(ReadBytes(finance), "finance", "201803", "finance.xlsx");
  EXPECT_TRUE(IsError(misnamed));
  EXPECT_EQ(Message(misnamed), "Invalid Scorecard year data file");
  EXPECT_TRUE(Results(Upload(ReadBytes(Template("finance", {})), "finance", "201803", "fin 2018.xlsx")).empty());
  const List fin = Results(Upload(ReadBytes(finance), "finance", "201803", "Finance_2018.xlsx"));
  ASSERT_EQ(fin.size(), 1u);
  List want;
  for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    want.push_back(Value(std::string(m) + "2018"));
  EXPECT_EQ(toolkit::Jsonify(fin[0].AsM().Get("finCol")), toolkit::Jsonify(Value(want)));
  // Another kind reads the finance layout, without the name check and without "finCol".
  const List other = Results(Upload(ReadBytes(finance), "budget", "201803", "x.xlsx"));
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0].AsM().Has("finCol"));
  EXPECT_TRUE(other[0].AsM().Get("DataList").Items().front().AsM().Has("Jan2018"));

  // Without the right nothing is stored or staged.
  Browser ann = Login("ann");
  const size_t files = StoredFiles().size();
  Answer denied = Send(ann, "uploadmetricstemplate", ReadBytes(owner), "o.xlsx");
  EXPECT_EQ(Message(denied), "Access denied");
  EXPECT_EQ(StoredFiles().size(), files);
  Answer deniedStage = Stage(List{Value(M{{"MetricsID", "BM1"}, {"FileName", "x"}})}, "owner", &ann);
  EXPECT_EQ(Message(deniedStage), "Access denied");
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
}

TEST_F(UploadAndStaging, TheResultsToStageAreCheckedItemByItemBeforeAnythingIsRecorded) {
  List tooMany;
  for (int i = 0; i < 1001; ++i) tooMany.push_back(Value(M{{"MetricsID", "BM1"}, {"FileName", "x.xlsx"}}));
  const struct {
    List items;
    const char* refusal;  // a part of the message
  } cases[] = {
      {tooMany, "The list \"Data\" holds more than 1000 items"},
      {List{Value(M{{"MetricsID", "BM1"}, {"FileName", "x.xlsx"}}), Value(M{{"FileName", "x.xlsx"}})},
       "Item 2 of \"Data\": the field \"MetricsID\" is missing"},
      {List{Value(M{{"MetricsID", "BM1"}, {"FileName", Value(int64_t{3})}})}, "the field \"FileName\" must be a text"},
      {List{Value("BM1")}, "Item 1 of \"Data\": it is no object"},
  };
  const size_t audited = AuditCount("Process Metrics Data");
  for (const auto& c : cases) {
    Answer a = Stage(c.items);
    EXPECT_TRUE(IsError(a)) << a.body.substr(0, 300);
    EXPECT_NE(Message(a).find(c.refusal), std::string::npos) << Message(a);
  }
  EXPECT_EQ(AuditCount("Process Metrics Data"), audited);
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
}

TEST_F(UploadAndStaging, AReadingThatStopsMakesNoEntryAfterIt) {
  // Deposits rows 2-7, Loans 8-13: the extraction of Deposits fails on the region master, so the upload
  // stops with Deposits' entry recorded and Loans never reached.
  const std::string book = ReadBytes(Template("owner", {"Deposits", "Loans"}));
  const size_t deposits = Files("BM1").size(), loans = Files("BM3").size();
  Answer a;
  {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "Region"));
    a = Upload(book);
  }
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_EQ(Message(a), "The region master could not be read");
  EXPECT_EQ(Files("BM1").size(), deposits + 1);
  EXPECT_EQ(Files("BM3").size(), loans);

  // A failed save of Deposits' category: no store text in the answer, and nothing after it.
  {
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "cb_2018_BusinessDriverL1", 1));
    a = Upload(book);
  }
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_EQ(Message(a), "The uploaded workbook could not be recorded on its key metrics");
  EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  EXPECT_EQ(Files("BM1").size(), deposits + 1);
  EXPECT_EQ(Files("BM3").size(), loans);
}

TEST_F(UploadAndStaging, AWorkbookWithoutASheetIsRefusedAndRecordsNothing) {
  // The owner workbook with its list of sheets emptied.
  const fs::path tpl = Template("owner", {"Deposits"});
  const fs::path dir = fs::temp_directory_path() / ("pxq-nosheet-" + toolkit::ObjectId::New().Hex());
  fs::create_directories(dir);
  WriteBytes(dir / "strip.py",
            "import re, sys, zipfile\n"
            "src = zipfile.ZipFile(sys.argv[1]); dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
            "for i in src.infolist():\n"
            "    data = src.read(i.filename)\n"
            "    if i.filename == 'xl/workbook.xml':\n"
            "        data = re.sub(rb'<sheets>.*</sheets>', b'<sheets/>', data, flags=re.S)\n"
            "    dst.writestr(i, data)\n"
            "dst.close()\n");
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "strip.py").string() + " '" + tpl.string() + "' " +
                         (dir / "none.xlsx").string())
                            .c_str()),
            0);
  const std::string book = ReadBytes(dir / "none.xlsx");
  fs::remove_all(dir);
  Answer a = Upload(book);
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_EQ(Message(a), "The workbook has no sheet");
  EXPECT_TRUE(Files("BM1").empty());
}

TEST_F(UploadAndStaging, UploadsOfOneYearAtOnceKeepBothEntries) {
  const std::string book = ReadBytes(Template("owner", {"Deposits"}));
  std::vector<std::thread> uploads;
  std::vector<Answer> answers(4);
  for (size_t i = 0; i < answers.size(); ++i)
    uploads.emplace_back([&, i] {
      Browser b = Login("uploader");
      answers[i] = Send(b, "uploadmetricstemplate", book, "o.xlsx", {{"date", "201803"}, {"downloadOption", "owner"}, {"SCYear", "2018"}});
    });
  for (auto& t : uploads) t.join();
  for (const auto& a : answers) EXPECT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(Files("BM1").size(), answers.size());
}

// ---- the staging ----

TEST_F(UploadAndStaging, OwnerRowsMergeIntoTheStagedRows) {
  // Staged: GLOBAL with a value and a colour, CA twice for the month, US with a value.
  SaveStaged(StagedRow("GLOBAL", 3, 40, "green"));
  SaveStaged(StagedRow("CA", 3, 1, "red"));
  SaveStaged(StagedRow("CA", 3, 2, "red"));
  SaveStaged(StagedRow("US", 3, 9, "amber"));
  SaveStaged(StagedRow("US", 4, 9, "amber"));  // another month: untouched
  const fs::path tpl = Template("owner", {"Deposits"});
  // Rows: 2 GLOBAL (nothing: untouched), 3 CA (a value), 4 US (a colour only), 5 AME TOTAL (new), 6 SG, 7 ASA.
  const std::string book =
      FillWithOpenpyxl(tpl, {{"I3", Value(12.5)}, {"J4", Value("R")}, {"I5", Value(3.0)}, {"J5", Value("g")}});
  const List results = Results(Upload(book));
  ASSERT_EQ(results.size(), 1u);
  const size_t adds = AuditCount("Add Key Metrics Data "), updates = AuditCount("Update Key Metrics Data ");
  Answer a = Stage(results);
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(Json(a).GetString("Data"), "5f3c0e9a1b7d4c2e8a6f0b3d9e1c7a42bm1s");
  auto staged = Staged();
  // Nothing uploaded for GLOBAL: the staged row stays as it was.
  ASSERT_EQ(staged[K("GLOBAL", 3)].size(), 1u);
  EXPECT_DOUBLE_EQ(staged[K("GLOBAL", 3)][0].GetFloat64("actualytd"), 40);
  // CA: two staged rows become one with the new value and the staged figures.
  ASSERT_EQ(staged[K("CA", 3)].size(), 1u);
  const M ca = staged[K("CA", 3)][0];
  EXPECT_DOUBLE_EQ(ca.GetFloat64("actualytd"), 12.5);
  EXPECT_EQ(ca.GetString("rag"), "red");
  EXPECT_DOUBLE_EQ(ca.GetFloat64("budget"), 7);
  EXPECT_EQ(ca.GetString("source"), results[0].AsM().GetString("FileName"));
  // US: a colour only.
  ASSERT_EQ(staged[K("US", 3)].size(), 1u);
  EXPECT_DOUBLE_EQ(staged[K("US", 3)][0].GetFloat64("actualytd"), 9);
  EXPECT_EQ(staged[K("US", 3)][0].GetString("rag"), "red");
  EXPECT_EQ(staged[K("US", 4)].size(), 1u);
  // AME: nothing was staged.
  ASSERT_EQ(staged[K("AME", 3)].size(), 1u);
  const M ame = staged[K("AME", 3)][0];
  EXPECT_DOUBLE_EQ(ame.GetFloat64("actualytd"), 3);
  for (const char* f : {"budget", "baseline", "fullyearforecast", "target", "actual"})
    EXPECT_DOUBLE_EQ(ame.GetFloat64(f), kMarker) << f;
  EXPECT_TRUE(ame.Get("nabudget").Bool());
  EXPECT_EQ(AuditCount("Add Key Metrics Data "), adds + 2);        // its YTD Actual and RAG
  // CA: YTD Actual twice and RAG once (the empty colour against the first staged one); US: RAG.
  EXPECT_EQ(AuditCount("Update Key Metrics Data "), updates + 4);
  // One notification with the rows that brought a value.
  const auto notices = Rows("BusinessMetricsNotification");
  ASSERT_EQ(notices.size(), 1u);
  const M n = notices[0];
  EXPECT_EQ(n.GetString("bmid"), "BM1");
  EXPECT_EQ(n.GetString("bmname"), "Deposits");
  EXPECT_EQ(n.GetString("type"), "owner");
  EXPECT_EQ(n.GetString("updated_by"), "uploader");
  EXPECT_EQ(n.GetString("source"), results[0].AsM().GetString("FileName"));
  EXPECT_TRUE(n.Get("period").AsTime().Equal(toolkit::Time::Date(2018, 3, 1)));
  EXPECT_TRUE(n.Get("hasopen_by").IsList());
  EXPECT_TRUE(n.Get("hasopen_by").Items().empty());
  std::vector<std::string> listed;
  for (const auto& r : n.Get("bmdata").Items()) listed.push_back(r.AsM().GetString("countrycode"));
  EXPECT_EQ(listed, (std::vector<std::string>{"CA", "AME"}));
}

TEST_F(UploadAndStaging, FinanceRowsStageEachMonth) {
  webcb::BusinessMetricsDataTempModel staged2 = StagedRow("GLOBAL", 2, 40, "green", 70);
  staged2.FullYearForecast = 600;
  SaveStaged(staged2);
  const fs::path tpl = Template("finance", {"Deposits"});
  // GLOBAL: Jan and Mar budgets, a baseline (so February, budget blank, keeps its staged budget);
  // CA: nothing at all (no month staged).
  const std::string book = FillWithOpenpyxl(tpl, {{"F2", Value(5.0)}, {"G2", Value(1.0)}, {"I2", Value(3.0)}});
  const List results = Results(Upload(book, "finance", "201803", "Finance 2018.xlsx"));
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(IsError(Stage(results, "finance")));
  auto staged = Staged();
  size_t global = 0;
  for (const auto& [key, rows] : staged)
    if (key.first == "GLOBAL") global += rows.size();
  EXPECT_EQ(global, 12u);
  EXPECT_TRUE(staged[K("CA", 1)].empty());
  ASSERT_EQ(staged[K("GLOBAL", 2)].size(), 1u);
  const M feb = staged[K("GLOBAL", 2)][0];
  EXPECT_DOUBLE_EQ(feb.GetFloat64("budget"), 70);
  EXPECT_DOUBLE_EQ(feb.GetFloat64("baseline"), 5);
  EXPECT_DOUBLE_EQ(feb.GetFloat64("actualytd"), 40);
  // Neither workbook has a forecast: a month keeps the staged one, and the marker where none was staged.
  EXPECT_DOUBLE_EQ(feb.GetFloat64("fullyearforecast"), 600);
  const M jan = staged[K("GLOBAL", 1)][0];
  EXPECT_DOUBLE_EQ(jan.GetFloat64("budget"), 1);
  EXPECT_DOUBLE_EQ(jan.GetFloat64("actualytd"), kMarker);
  EXPECT_DOUBLE_EQ(jan.GetFloat64("fullyearforecast"), kMarker);
  EXPECT_TRUE(jan.Get("naactual").Bool());
  EXPECT_EQ(jan.GetInt("year"), 2018);
  const auto notices = Rows("BusinessMetricsNotification");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].GetString("type"), "finance");
  EXPECT_TRUE(notices[0].Get("period").AsTime().IsZero());
  std::vector<int> months;
  for (const auto& r : notices[0].Get("bmdata").Items()) months.push_back(r.AsM().Get("period").AsTime().UTC().Civil().month);
  EXPECT_EQ(months, (std::vector<int>{1, 3}));
}

TEST_F(UploadAndStaging, TheStagedRowsComeFromTheStoredWorkbookOnly) {
  const fs::path tpl = Template("owner", {"Deposits", "Loans"});
  const std::string book = FillWithOpenpyxl(tpl, {{"I2", Value(5.0)}});
  List results = Results(Upload(book));
  ASSERT_EQ(results.size(), 2u);
  // The page's rows edited: a changed value, a foreign metric, an extra country, another author.
  M item = Copy(results[0]);
  List edited;
  for (const auto& r : item.Get("DataList").Items()) {
    M x = Copy(r);
    x.Set("ActualYTD", Value(999.0));
    x.Set("BMId", "BM3");
    x.Set("CreatedBy", "mallory");
    edited.push_back(Value(x));
  }
  M extra = Copy(edited.front());
  extra.Set("CountryCode", "XX");
  edited.push_back(Value(extra));
  item.Set("DataList", Value(edited));
  // Three items: the edited one, Loans (whose rows are all blank: no notification) and a file its
  // metric does not know.
  M unknown = Copy(results[1]);
  unknown.Set("FileName", "elsewhere.xlsx");
  const size_t counted = AuditCount("Process Metrics Data", "( 3 ) Metrics");
  Answer a = Stage(List{Value(item), results[1], Value(unknown)});
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_NE(Message(a).find("elsewhere.xlsx"), std::string::npos) << a.body;
  EXPECT_EQ(AuditCount("Process Metrics Data", "( 3 ) Metrics"), counted + 1);
  const auto rows = Rows("BusinessMetricsDataTemp");
  ASSERT_EQ(rows.size(), 1u);  // GLOBAL of Deposits: the only row with a value
  EXPECT_EQ(rows[0].GetString("bmid"), "BM1");
  EXPECT_DOUBLE_EQ(rows[0].GetFloat64("actualytd"), 5);
  EXPECT_EQ(rows[0].GetString("createdby"), "uploader");
  EXPECT_EQ(Rows("BusinessMetricsNotification").size(), 1u);

  // Two good items: the answer names both.
  Clear("BusinessMetricsDataTemp");
  Answer two = Stage(List{results[0], results[1]});
  ASSERT_FALSE(IsError(two)) << two.body;
  EXPECT_EQ(Json(two).GetString("Data"), "5f3c0e9a1b7d4c2e8a6f0b3d9e1c7a42bm1sbm3s");
}

TEST_F(UploadAndStaging, AFailedSaveKeepsTheStagedRow) {
  SaveStaged(StagedRow("GLOBAL", 3, 40, "green"));
  const fs::path tpl = Template("owner", {"Deposits"});
  const List results = Results(Upload(FillWithOpenpyxl(tpl, {{"I2", Value(5.0)}})));
  Answer a;
  {
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "BusinessMetricsDataTemp"));
    a = Stage(results);
  }
  EXPECT_TRUE(IsError(a)) << a.body;
  EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  auto staged = Staged();
  ASSERT_EQ(staged[K("GLOBAL", 3)].size(), 1u);
  EXPECT_DOUBLE_EQ(staged[K("GLOBAL", 3)][0].GetFloat64("actualytd"), 40);
  EXPECT_TRUE(Rows("BusinessMetricsNotification").empty());
}

// ---- the page ----

TEST_F(UploadAndStaging, ThePageAndTheHistoryOfTheMaster) {
  Answer page = Get(Uploader(), "/web-cb/metricupload/default");
  EXPECT_EQ(page.status, 200) << page.body.substr(0, 500);
  EXPECT_NE(page.body.find("data-page-title=\"Metric upload\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"mu-upload\""), std::string::npos) << "the upload right shows the upload";
  EXPECT_GT(AuditCount("Open Metric Upload Page"), 0u);
  Browser ann = Login("ann");
  Answer plain = Get(ann, "/web-cb/metricupload/default");
  EXPECT_EQ(plain.status, 200) << plain.body.substr(0, 2000);
  EXPECT_NE(plain.body.find("id=\"mu-history\""), std::string::npos);
  EXPECT_EQ(plain.body.find("id=\"mu-upload\""), std::string::npos);

  // The master's entries: one workbook that fed three metrics, and another user's upload.
  Clear("BusinessDriverL1");
  auto entry = [](const std::string& user, int64_t at) {
    webcb::MetricFile f;
    f.FileName = user == "uploader" ? "Shared.xlsx" : "Other.xlsx";
    f.OriginalFileName = "book.xlsx";
    f.MonthYear = 201803;
    f.UploadedAt = toolkit::Time::Unix(at, 0);
    f.UploaderName = user;
    return f;
  };
  std::vector<webcb::BusinessMetric> metrics;
  for (int i = 0; i < 3; ++i) {
    webcb::BusinessMetric m = Metric("BM" + std::to_string(40 + i));
    m.MetricFiles.push_back(entry("uploader", 1000 + i));
    m.MetricFiles.push_back(entry("someone", 2000 + i));
    metrics.push_back(m);
  }
  webcb::BusinessDriverL1Model master = Category(6, 1, metrics);
  auto q = Store()->NewQuery()->From("BusinessDriverL1")->Save();
  ASSERT_FALSE(q->Exec(M{{"data", Value(&master)}}));
  q->Close();
  // An upload of the year goes to the yearly copy, which the history does not read.
  ASSERT_FALSE(IsError(Upload(ReadBytes(Template("owner", {"Deposits"})))));
  Answer history = Post(Uploader(), "/web-cb/metricupload/getdata", "{}");
  ASSERT_FALSE(IsError(history)) << history.body;
  const List rows = Json(history).Get("Data").Items();
  ASSERT_EQ(rows.size(), 3u) << history.body;
  std::vector<std::string> names;
  for (const auto& r : rows) {
    EXPECT_EQ(r.AsM().GetString("FileName"), "Shared.xlsx");
    EXPECT_EQ(r.AsM().GetString("UploadedBy"), "uploader");
    EXPECT_EQ(r.AsM().GetInt("Period"), 201803);
    EXPECT_EQ(r.AsM().GetInt("_id"), 6);
    names.push_back(r.AsM().GetString("KeyMetrics"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Metric BM42", "Metric BM41", "Metric BM40"}));  // newest first
  Answer none = Post(ann, "/web-cb/metricupload/getdata", "{}");
  EXPECT_TRUE(Json(none).Get("Data").Items().empty()) << none.body;
}

TEST_F(UploadAndStaging, TheHistoryOfAYearAddsTheUploadsRecordedOnItsCopy) {
  Clear("BusinessDriverL1");
  webcb::BusinessMetric m = Metric("BM50");
  webcb::MetricFile f;
  f.FileName = "Master.xlsx";
  f.OriginalFileName = "book.xlsx";
  f.MonthYear = 201802;
  f.UploadedAt = toolkit::Time::Unix(1000, 0);
  f.UploaderName = "uploader";
  m.MetricFiles.push_back(f);
  webcb::BusinessDriverL1Model master = Category(7, 1, {m});
  auto q = Store()->NewQuery()->From("BusinessDriverL1")->Save();
  ASSERT_FALSE(q->Exec(M{{"data", Value(&master)}}));
  q->Close();
  const List results = Results(Upload(ReadBytes(Template("owner", {"Deposits", "Loans"}))));
  ASSERT_EQ(results.size(), 2u);
  const std::string stored = results[0].AsM().GetString("FileName");
  const std::vector<std::string> masterOnly{"Master.xlsx"}, withYear{stored, stored, "Master.xlsx"};
  struct Case {
    const char* body;
    const std::vector<std::string>& files;  // newest first
  } cases[] = {
      {"{}", masterOnly},
      {"{\"SCYear\": 2018}", withYear},
      {"{\"SCYear\": \"2018\"}", withYear},
      {"{\"SCYear\": 2016}", masterOnly},  // a year without a copy
      {"{\"SCYear\": \"20x8\"}", masterOnly},
  };
  for (const auto& c : cases) {
    Answer history = Post(Uploader(), "/web-cb/metricupload/getdata", c.body);
    ASSERT_FALSE(IsError(history)) << c.body << ": " << history.body;
    std::vector<std::string> files;
    for (const auto& r : Json(history).Get("Data").Items()) files.push_back(r.AsM().GetString("FileName"));
    EXPECT_EQ(files, c.files) << c.body;
  }
  Browser ann = Login("ann");
  Answer other = Post(ann, "/web-cb/metricupload/getdata", "{\"SCYear\": 2018}");
  EXPECT_TRUE(Json(other).Get("Data").Items().empty()) << other.body;
}

}  // namespace
}  // namespace webcb_scorecard_test
