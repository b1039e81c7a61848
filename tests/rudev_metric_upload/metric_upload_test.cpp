// rud-ev's metric upload over HTTP: the page's audit entry and rights, the history of the signed-in
// user's uploads, the template read back with the project's reader and openpyxl, and the reading of
// uploaded workbooks written by openpyxl as a spreadsheet program stores what a person types.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Reads the whole file in one pass, from the stream's start to the end iterator that {} builds. A
// file that can't be opened gives an empty string rather than a failure, so a wrong path shows up
// later as an empty upload or a failed comparison.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the error_code form of the iterator, so a folder that doesn't exist gives an empty list
// instead of throwing. The tests count on this: SetUp deletes the upload folder, and a refused
// upload may leave it uncreated.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());  // not .owners
  // Directory iteration comes in no set order, so the names are sorted before they are compared
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// The sheet holds exactly these rows, from A1 on (an empty text: no cell or an empty one).
void ExpectRows(const workbook_check::SeenSheet& sheet, const std::vector<std::vector<std::string>>& rows) {
  // A fatal assertion leaves only this helper, not the calling test. It stops the loop below from
  // running against a sheet with the wrong number of rows.
  ASSERT_EQ(sheet.rowSizes.size(), rows.size()) << sheet.name;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // One letter is enough for the columns passed here, ten at the most: r = 2 and c = 1 give
      // "B3". A sheet wider than 26 columns would need two-letter names, as the 27-title test
      // builds for "AA".
      const std::string cell = std::string(1, char('A' + c)) + std::to_string(r + 1);
      // The comparison covers the columns a row lists. The country rows of the one-metric template
      // stop at the country code, so their figure columns are not compared.
      EXPECT_EQ(sheet.At(cell), rows[r][c]) << sheet.name << " " << cell;
    }
}

// Gives the tests a common start: a user group that may read and upload metrics, no stored
// workbook and no scorecard category. Tests insert the categories they need and add or clear
// rights on top of this.
class MetricUpload : public AppRows {
 protected:
  void SetUp() override {
    // The base set-up comes first because the steps after it work on the server's folder and
    // tables.
    AppRows::SetUp();
    ClearRights();
    AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    // Several tests count the files in this folder, so what an earlier test stored must be gone.
    // Removing a folder that isn't there is no error.
    fs::remove_all(MetricFolder());
    // The tests insert categories under fixed ids such as 1, 2 and 9, and expect exact histories
    // and sheets, so rows left by another test would clash with theirs or add to their results.
    Clear("BusinessDriverL1");
  }
  // The folder where the server keeps uploaded workbooks. The tests look into it directly to see
  // what an upload stored or left out.
  static fs::path MetricFolder() { return fs::path(Folder()) / "data/rud-ev/metricfile"; }
  // Source workbooks are written here, outside MetricFolder(), so they never add to the stored
  // files the tests count. Two tests use the name two.xlsx, and each writes its own content before
  // sending it.
  static fs::path Work(const std::string& name) {
    const fs::path dir = fs::path(Folder()) / "metricupload-work";
    fs::create_directories(dir);
    return dir / name;
  }
  // Posts the files under "data-file" (or the field given); the answer's JSON map.
  static M Upload(Browser& b, const std::vector<http_test_client::FormFile>& files) {
    http_test_client::Form form;
    // An extra plain field goes with every upload made through this helper, so the server has to
    // pick the workbook out of a form that holds more than files.
    form.values.push_back({"note", "ignored"});
    form.files = files;
    Answer a = PostMultipart(b, "/rud-ev/metricupload/uploadmetricfile", form);
    // Refusals go through this check too: the server answers them with status 200 and tells of the
    // failure by IsError in the body.
    EXPECT_EQ(a.status, 200) << a.body;
    // A body that isn't a JSON map becomes an empty map, so callers can go on to their own checks
    // without a cast that might fail.
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // The name sent is separate from the path read, which lets a test send names like "a.x/../y"
  // that could not serve as a plain file name on disk.
  static M UploadPath(Browser& b, const fs::path& path, const std::string& sentName) {
    return Upload(b, {{"data-file", sentName, ReadFile(path)}});
  }
  // An answer whose Data is no list counts as no rows, so a failed upload is caught by the
  // caller's size check before a row is indexed.
  static toolkit::List Rows(const M& answer) {
    const Value d = answer.Get("Data");
    return d.IsList() ? d.Items() : toolkit::List();
  }
};

TEST_F(MetricUpload, ThePageAuditsItsOpeningAndGivesTheThreeRights) {
  // The fixture grants metric upload alone. The scorecard right is added here because the expected
  // data-rights text names Scorecard as well.
  AddRights("RB_USER", "RBSCORECARD", "", M{{"read", true}}, M(), M());
  Browser b = Login("ann");
  Answer page = Get(b, "/rud-ev/metricupload/default");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("metric-upload-dialog"), std::string::npos);
  EXPECT_NE(page.body.find("Metric Upload"), std::string::npos);
  EXPECT_NE(page.body.find("data-rights=\"MetricUpload Initiative Scorecard\""), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<title>Metric Upload"), std::string::npos);
  // Page views are written behind the request, through a queue. Without the flush the entry could
  // still be waiting when acl_log is read.
  appshared::PageViewQueue().Flush();
  std::vector<M> logged;
  for (const M& r : AclRows("acl_log"))
    if (r.GetString("module") == "Metric Upload" && r.GetString("do") == "Open Metric Upload Page") logged.push_back(r);
  // Fatal, because the next line indexes the first entry. Exactly one also shows that a single
  // opening isn't recorded twice.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].GetString("userid"), "ann");

  // A browser that never logged in has no session, so the page answers with a redirect.
  Browser none;
  Answer anon = Get(none, "/rud-ev/metricupload/default");
  EXPECT_EQ(anon.status, 307);
  // Flushed again so that an entry wrongly queued by the redirected request would be in the table
  // before the count.
  appshared::PageViewQueue().Flush();
  size_t after = 0;
  // Counts by module alone, whatever the action or user, so the single row expected is the one
  // from ann's opening above.
  for (const M& r : AclRows("acl_log")) after += r.GetString("module") == "Metric Upload";
  EXPECT_EQ(after, 1u);  // the redirect records nothing
}

TEST_F(MetricUpload, HistoryListsOnlyTheUsersFilesNewestFirstAcrossCategories) {
  Browser b = Login("ann");
  // Asked before any category exists: the history must then be an empty list and no error, not a
  // missing Data.
  Answer empty = Post(b, "/rud-ev/metricupload/getdata", "");
  ASSERT_TRUE(empty.json.IsMap()) << empty.body;
  EXPECT_FALSE(empty.json.AsM().Get("IsError").Bool());
  ASSERT_TRUE(empty.json.AsM().Get("Data").IsList()) << empty.body;
  EXPECT_TRUE(empty.json.AsM().Get("Data").Items().empty());

  // One base time for all entries, so their order depends only on the minutes added and not on how
  // fast the test runs.
  const toolkit::Time t0 = toolkit::Time::Now();
  // Builds a stored history entry. The minutes are turned into nanoseconds: 5 gives 5 * 60 *
  // 1000000000 = 300000000000. In ann's entries the digit in the name equals the minutes, so the
  // expected order can be read off the names.
  auto file = [&](const std::string& name, int minutes, const std::string& who) {
    return Value(M{{"filename", name}, {"originalfilename", name + ".xlsx"}, {"monthyear", int64_t{202401}},
                   {"uploadedat", Value(t0.Add(toolkit::Duration{int64_t{minutes} * 60 * 1000000000LL}))}, {"uploadername", who}});
  };
  // The entries of Deposits are stored out of time order, 1, 3, 2, so the stored order can't pass
  // for a sorted one. Entry x belongs to ada and is the newest of all at 9 minutes; without the
  // filter by user it would head the list.
  Insert("BusinessDriverL1",
            M{{"_id", int64_t{1}}, {"name", "Growth"}, {"seq", int64_t{1}},
              {"businessmetric",
               Value(toolkit::List{Value(M{{"DataPoint", "Deposits"},
                                           {"MetricFiles", Value(toolkit::List{file("a1", 1, "ann"), file("a3", 3, "ann"),
                                                                               file("a2", 2, "ann"), file("x", 9, "ada")})}}),
                                   Value(M{{"DataPoint", "Loans"},
                                           {"MetricFiles", Value(toolkit::List{file("b5", 5, "ann")})}})})}});
  // c4 falls between b5 and a3 of the other category. Sorting within a category and then joining
  // the lists would give b5, a3, a2, a1, c4, which the expectation below rejects.
  Insert("BusinessDriverL1",
            M{{"_id", int64_t{2}}, {"name", "Cost"}, {"seq", int64_t{2}},
              {"businessmetric", Value(toolkit::List{Value(M{{"DataPoint", "Opex"},
                                                             {"MetricFiles", Value(toolkit::List{file("c4", 4, "ann")})}})})}});
  Answer got = Post(b, "/rud-ev/metricupload/getdata", "");
  ASSERT_TRUE(got.json.IsMap()) << got.body;
  std::vector<std::string> names;
  for (const Value& r : got.json.AsM().Get("Data").Items()) {
    names.push_back(r.AsM().GetString("FileName"));
    EXPECT_EQ(r.AsM().GetString("UploadedBy"), "ann");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b5", "c4", "a3", "a2", "a1"}));
  // The newest entry, b5, shows where a history row gets its fields: Name from the category,
  // KeyMetrics from the metric's DataPoint, Period from monthyear and FileName from filename, not
  // from the original name "b5.xlsx".
  const M first = got.json.AsM().Get("Data").Items().front().AsM();
  EXPECT_EQ(first.GetString("Name"), "Growth");
  EXPECT_EQ(first.GetString("KeyMetrics"), "Loans");
  EXPECT_EQ(first.GetInt("Period"), 202401);
  EXPECT_TRUE(first.Has("_id"));
}

TEST_F(MetricUpload, TheTemplateHasTheTwentySevenStyledTitlesAndIsOverwritten) {
  REQUIRE_OPENPYXL();
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  const M answer = a.json.AsM();
  EXPECT_FALSE(answer.Get("IsError").Bool()) << a.body;
  EXPECT_EQ(answer.Get("Data").AsM().GetString("Path"), "template");
  EXPECT_EQ(answer.Get("Data").AsM().GetString("FileName"), "TemplateRBMetrics.xlsx");
  const fs::path file = fs::path(Folder()) / "apps/rud-ev/assets/template/TemplateRBMetrics.xlsx";
  const auto sheets = workbook_check::ReadWorkbook(file.string());
  // One sheet only, because SetUp emptied the category table. With coded key metrics present, the
  // template gets a second sheet that lists them.
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "Sheet 1");
  const std::vector<std::string> titles = {"Upload Type", "Metric", "Country", "Scenario", "Year", "FX",
                                           "Reporting Month", "YTD", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Q1", "Q2", "Q3", "Q4",
                                           "HY1", "HY2", "FY"};
  // The cell count must match as well as the titles, so a stray cell elsewhere on the sheet fails
  // the test even when all the titles are right.
  EXPECT_EQ(sheets[0].cells.size(), titles.size());
  ASSERT_EQ(sheets[0].rowSizes.size(), 1u);
  for (size_t c = 0; c < titles.size(); ++c) {
    // Indexes 0 to 25 give A to Z; the 27th title, FY at index 26, is in column AA.
    const std::string col = c < 26 ? std::string(1, char('A' + c)) : std::string("AA");
    const std::string cell = col + "1";
    EXPECT_EQ(sheets[0].At(cell), titles[c]) << cell;
    const auto font = sheets[0].fonts.at(cell);
    EXPECT_EQ(font, (workbook_check::SeenFont{"Calibri", 11, "FFFFFF", true})) << cell;
    EXPECT_EQ(sheets[0].fills.at(cell), (workbook_check::SeenFill{"solid", "2D6CA2"})) << cell;
  }
  // A second download must write over the first file. The same answer, with the same file name,
  // shows that no numbered copy is made.
  Answer again = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(again.body, a.body);
  // No second file and no temporary left beside it (the folder also holds the other suites' templates).
  std::vector<std::string> left;
  // rfind with position 0 finds the prefix only at the very start of the name, so a one-metric
  // template is skipped without searching the rest of the name.
  for (const std::string& e : Entries(file.parent_path()))
    if (e.find("Non ITO") == std::string::npos && e.rfind(rudev::controllers::kOneMetricTemplatePrefix, 0) != 0) left.push_back(e);
  EXPECT_EQ(left, (std::vector<std::string>{"TemplateRBMetrics.xlsx"}));
}

// Each 27-column workbook uploaded is listed in the uploader's history on every key metric its rows name,
// by code or by name, with the latest month of their rows; a metric no category holds records nothing.
TEST_F(MetricUpload, EveryWorkbookUploadedIsListedInTheHistoryOfItsKeyMetrics) {
  REQUIRE_OPENPYXL();
  Insert("BusinessDriverL1",
         M{{"_id", int64_t{7}}, {"name", "Growth"}, {"seq", int64_t{1}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM1"}, {"DataPoint", "Deposits"}}),
                                                  Value(M{{"id", "BM2"}, {"DataPoint", "Fee share"}})})}});
  // Inside this test the struct hides the fixture's Upload method, so the workbooks are sent
  // through UploadPath, which still reaches the method.
  struct Upload {
    std::string sent, rows;
  };
  // The three cases: march.xlsx names BM1 by its code for Jan and Mar 2026, so its period is the
  // later month, 202603. fees.xlsx names its metric by name, with other capitals and outer spaces,
  // and must still match "Fee share". unknown.xlsx names BM9, which no category holds.
  const std::vector<Upload> uploads = {
      {"march.xlsx", "ws.append(['replace', 'BM1', 'SG', 'actuals', '2026', 'constant', 'Jan', 1])\n"
                     "ws.append(['replace', 'BM1', 'SG', 'actuals', '2026', 'constant', 'Mar', 2])"},
      {"fees.xlsx", "ws.append(['append', ' fee SHARE ', 'SG', 'budget', '2026', 'constant', 'Feb', 3])"},
      {"unknown.xlsx", "ws.append(['replace', 'BM9', 'SG', 'actuals', '2026', 'constant', 'Feb', 4])"},
  };
  Browser b = Login("ann");
  for (const Upload& u : uploads) {
    const fs::path book = Work(u.sent);
    // The first row stands for the titles and isn't read as data, so two cells are enough for it.
    WriteWithOpenpyxl(book, "ws.append(['Upload Type', 'Metric'])\n" + u.rows);
    M answer = UploadPath(b, book, u.sent);
    // This holds for unknown.xlsx too: an unknown metric leaves no history entry, but the upload
    // itself succeeds.
    ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  }
  Answer got = Post(b, "/rud-ev/metricupload/getdata", "");
  ASSERT_TRUE(got.json.IsMap()) << got.body;
  std::vector<std::pair<std::string, int64_t>> seen;  // key metric and month
  const std::vector<std::string> stored = Entries(MetricFolder());
  for (const Value& r : got.json.AsM().Get("Data").Items()) {
    const M row = r.AsM();
    EXPECT_EQ(row.GetString("UploadedBy"), "ann");
    EXPECT_EQ(row.GetString("Name"), "Growth");
    // FileName is the name the server stored the workbook under, so it must be found in the upload
    // folder.
    EXPECT_NE(std::find(stored.begin(), stored.end(), row.GetString("FileName")), stored.end()) << row.GetString("FileName");
    seen.emplace_back(row.GetString("KeyMetrics"), row.GetInt("Period"));
  }
  // march.xlsx went up first and fees.xlsx second, so the fee entry leads although its month is
  // the earlier one: the order follows the time of upload, not the period.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"Fee share", 202602}, {"Deposits", 202603}}));  // newest first
  // The entries keep the name the workbook was sent under.
  std::vector<std::string> originals;
  // The qualifier is needed: a bare AppRows would name the fixture's base class here, not the
  // function that reads a table's rows.
  for (const M& c : ServerTest::AppRows("BusinessDriverL1"))
    for (const Value& m : c.Get("businessmetric").Items())
      for (const Value& f : m.AsM().Get("MetricFiles").Items()) originals.push_back(f.AsM().GetString("originalfilename"));
  // The loops collect the names by category and metric, so they are sorted to make the check
  // independent of that order.
  std::sort(originals.begin(), originals.end());
  EXPECT_EQ(originals, (std::vector<std::string>{"fees.xlsx", "march.xlsx"}));
}

// An upload naming key metrics of two categories is listed on both or, when the write of the second
// fails, on neither (the answer still gives the rows; the failure is logged); category 0 is one like any other.
TEST_F(MetricUpload, AnUploadIsListedOnAllItsCategoriesOrOnNone) {
  REQUIRE_OPENPYXL();
  Insert("BusinessDriverL1", M{{"_id", int64_t{0}}, {"name", "Zero"}, {"seq", int64_t{1}},
                               {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM1"}, {"DataPoint", "Deposits"}})})}});
  Insert("BusinessDriverL1", M{{"_id", int64_t{8}}, {"name", "Fees"}, {"seq", int64_t{2}},
                               {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM2"}, {"DataPoint", "Fee share"}})})}});
  // Counts the history entries over all metrics of all categories, so an entry left on either one
  // alone shows up as 1.
  auto entries = [] {
    size_t n = 0;
    for (const M& c : ServerTest::AppRows("BusinessDriverL1"))
      for (const Value& m : c.Get("businessmetric").Items()) n += m.AsM().Get("MetricFiles").Items().size();
    return n;
  };
  const fs::path book = Work("two.xlsx");
  WriteWithOpenpyxl(book, "ws.append(['Upload Type', 'Metric'])\n"
                          "ws.append(['replace', 'BM1', 'SG', 'actuals', '2026', 'constant', 'Jan', 1])\n"
                          "ws.append(['replace', 'BM2', 'SG', 'actuals', '2026', 'constant', 'Feb', 2])");
  Browser b = Login("ann");
  {
    // The second write of a category, whatever form the write takes.
    auto writes = std::make_shared<int>(0);
    // The condition is evaluated from left to right, so the counter moves only for writes to the
    // category table. It is true at the second write alone: the first one succeeds, which gives
    // the server something to undo, and any write after the second goes through again.
    failing_store::FailOperations failing([writes](const std::string& kind, const std::string& table) {
      return table == "BusinessDriverL1" && kind != "READ" && ++*writes == 2;
    });
    M answer = UploadPath(b, book, "two.xlsx");
    // Failing to record the history does not fail the upload.
    ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  }
  // Zero, not one: the entry written to the first category must be gone after the second write
  // failed.
  EXPECT_EQ(entries(), 0u);
  // The failure was bound to the block above, so the same workbook now goes through and leaves one
  // entry on each of the two categories.
  M answer = UploadPath(b, book, "two.xlsx");
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  EXPECT_EQ(entries(), 2u);
}

// The one-metric template has the ten columns the scorecard's one-metric upload reads and a row per
// country, region and the whole bank; filled and uploaded there, its rows are read back with the figures.
TEST_F(MetricUpload, TheOneMetricTemplateIsTheLayoutTheScorecardUploadReads) {
  REQUIRE_OPENPYXL();
  // The filled template is posted to the scorecard further down, which asks for its own upload
  // right.
  AddRights("RB_USER", "RBSCORECARD", "", M{{"read", true}, {"upload", true}}, M(), M());
  Insert("BusinessDriverL1",
         M{{"_id", int64_t{9}}, {"name", "Growth"}, {"seq", int64_t{1}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM3"}, {"DataPoint", "Digital actives"},
                                                          {"MetricType", "NUMERIC"}})})}});
  // The template has a row for each country and region stored, so the table must hold just the
  // three rows below for the exact comparison.
  Clear("Region");
  // Inserted in another order than expected back: the template gives the countries by name, Kenya
  // before Singapore, then the regions AME and ASIA, then GLOBAL. GLOBAL is both country and
  // region in the table but gets one row.
  for (const auto& [major, country, code] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"ASIA", "Singapore", "SG"}, {"AME", "Kenya", "KE"}, {"GLOBAL", "GLOBAL", "GLOBAL"}})
    Insert("Region", M{{"Major_Region", major}, {"Region", major}, {"Country", country}, {"CountryCode", code}});
  Browser b = Login("ann");
  // The code becomes part of the template's file name, as in TemplateRBOneMetric_BM3.xlsx, so it
  // has to match a stored key metric first. "../BM3" is refused as an unknown code and is not
  // shortened to BM3.
  for (const auto& [body, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"Metric": ""})", "Choose the key metric of the template"},
           {R"({"Metric": "BM77"})", "No key metric has the code BM77"},
           {R"({"Metric": "../BM3"})", "No key metric has the code ../BM3"}}) {
    Answer refused = Post(b, "/rud-ev/metricupload/downloadonemetrictemplate", body);
    ASSERT_TRUE(refused.json.IsMap()) << refused.body;
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << body;
    EXPECT_EQ(refused.json.AsM().GetString("Message"), message) << body;
  }
  Answer a = Post(b, "/rud-ev/metricupload/downloadonemetrictemplate", R"({"Metric": "BM3"})");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("FileName"), "TemplateRBOneMetric_BM3.xlsx");
  const fs::path file = fs::path(Folder()) / "apps/rud-ev/assets/template/TemplateRBOneMetric_BM3.xlsx";
  const auto sheets = workbook_check::ReadWorkbook(file.string());
  ASSERT_EQ(sheets.size(), 1u);
  const std::vector<std::vector<std::string>> rows = {
      {"Category", "Key metric", "Notes (not read)", "Country", "Country code", "Baseline", "Actual", "Actual YTD",
       "Full-year forecast", "Target"},
      {"Growth", "Digital actives", "", "Kenya", "KE"},
      {"Growth", "Digital actives", "", "Singapore", "SG"},
      {"Growth", "Digital actives", "", "", "AME"},
      {"Growth", "Digital actives", "", "", "ASIA"},
      {"Growth", "Digital actives", "", "GLOBAL", "GLOBAL"}};
  ExpectRows(sheets[0], rows);

  // Filled with Singapore's figures and uploaded for the metric on the scorecard.
  const fs::path filled = Work("one-metric-filled.xlsx");
  // Row 1 holds the titles and row 2 Kenya, so Singapore is row 3. Columns F to J take the
  // baseline 40, the actual 42.5, the year to date 41, the forecast 44 and the target 45.
  const std::string fill = "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.load_workbook(sys.argv[1]);"
                           " ws = wb.worksheets[0]; ws['F3'] = 40; ws['G3'] = 42.5; ws['H3'] = 41; ws['I3'] = 44; ws['J3'] = 45;"
                           " wb.save(sys.argv[2])\" '" + file.string() + "' '" + filled.string() + "'";
  // A zero result means that the shell and the script both succeeded; otherwise there would be no
  // filled workbook to upload.
  ASSERT_EQ(std::system(fill.c_str()), 0);
  http_test_client::Form form;
  // The fields that share the index [0] describe one metric of the form: its code, the month and
  // the _id of its category, 9 as inserted above. The file below carries the same index.
  form.values = {{"metric-id[0]", "BM3"}, {"date[0]", "202603"}, {"id[0]", "9"}};
  form.files = {{"file[0]", "one-metric-filled.xlsx", ReadFile(filled)}};
  Answer up = PostMultipart(b, "/rud-ev/scorecard/uploadmetrics", form);
  ASSERT_TRUE(up.json.IsMap()) << up.body;
  ASSERT_FALSE(up.json.AsM().Get("IsError").Bool()) << up.body;
  const toolkit::List groups = up.json.AsM().Get("Data").Items();
  ASSERT_EQ(groups.size(), 1u);
  const toolkit::List read = groups[0].AsM().Get("DataList").Items();
  ASSERT_EQ(read.size(), 1u) << up.body;  // the rows without an actual are passed over
  const M row = read[0].AsM();
  EXPECT_EQ(row.GetString("Country"), "Singapore");
  EXPECT_EQ(row.GetString("CountryCode"), "SG");
  EXPECT_DOUBLE_EQ(row.GetFloat64("Actual"), 42.5);
  EXPECT_DOUBLE_EQ(row.GetFloat64("Target"), 45);
  fs::remove(file);  // the template folder keeps the suite's other templates alone
}

// The template lists the scorecard's key metrics with the codes column B takes, in the scorecard's order,
// on a sheet after the one an upload is read from.
TEST_F(MetricUpload, TheTemplateListsTheKeyMetricsWithTheirCodesInScorecardOrder) {
  REQUIRE_OPENPYXL();
  // Takes the type and decimals as text and the order as a number, which is how the test stores
  // them in the category.
  auto metric = [](const std::string& id, const std::string& name, const std::string& type, const std::string& decimals,
                   int64_t order) {
    return Value(M{{"id", id}, {"DataPoint", name}, {"MetricType", type}, {"DecimalFormat", decimals}, {"orderindex", order}});
  };
  // Cost is inserted first but has seq 2, and Growth holds BM2 ahead of BM1 with order indexes 2
  // and 1. Neither the order of insertion nor the order within the list therefore gives the
  // expected BM1, BM2, BM4.
  Insert("BusinessDriverL1", M{{"_id", int64_t{2}}, {"name", "Cost"}, {"seq", int64_t{2}},
                               {"businessmetric", Value(toolkit::List{metric("BM4", "Cost per customer", "DOLLAR", "2", 1)})}});
  Insert("BusinessDriverL1",
         M{{"_id", int64_t{1}}, {"name", "Growth"}, {"seq", int64_t{1}},
           {"businessmetric", Value(toolkit::List{metric("BM2", "Fee-income share", "PERCENTAGE", "2", 2),
                                                  metric("BM1", "Deposits", "DOLLAR", "1", 1),
                                                  metric("", "Without a code", "NUMERIC", "0", 3)})}});
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const auto sheets =
      workbook_check::ReadWorkbook((fs::path(Folder()) / "apps/rud-ev/assets/template/TemplateRBMetrics.xlsx").string());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Sheet 1");
  ASSERT_EQ(sheets[0].rowSizes.size(), 1u);  // the sheet an upload is read from keeps its title row alone
  EXPECT_EQ(sheets[1].name, "Key metrics");
  // Categories follow seq and the metrics within them orderindex. "Without a code" is left out,
  // since column B of an upload could not name it by a code.
  const std::vector<std::vector<std::string>> rows = {{"Metric", "Key metric", "Category", "Metric type", "Decimals"},
                                                      {"BM1", "Deposits", "Growth", "DOLLAR", "1"},
                                                      {"BM2", "Fee-income share", "Growth", "PERCENTAGE", "2"},
                                                      {"BM4", "Cost per customer", "Cost", "DOLLAR", "2"}};
  ExpectRows(sheets[1], rows);
}

TEST_F(MetricUpload, TheTemplatePathIsWhatFollowsAssetsAndAFailedSaveKeepsWhatWasThere) {
  Browser b = Login("ann");
  // The path is a setting of the running server, so it has to be put back for the tests that come
  // after.
  const std::string saved = base_->TemplatePath;
  // What follows "assets/" in the path is answered, here "tpl".
  base_->TemplatePath = Folder() + "/x/assets/tpl";
  fs::create_directories(Folder() + "/x/assets");
  Answer a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "tpl") << a.body;
  // A path without an assets part answers an empty Path, and the download still gives its Data.
  base_->TemplatePath = Folder() + "/plain";
  a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "") << a.body;
  // A directory in the template's place cannot be replaced: the answer is a failure and it stays.
  base_->TemplatePath = Folder() + "/blocked";
  // A file can't be renamed over a directory, and the file put inside it next keeps it from being
  // removed as an empty one.
  fs::create_directories(Folder() + "/blocked/TemplateRBMetrics.xlsx");
  std::ofstream(Folder() + "/blocked/TemplateRBMetrics.xlsx/keep") << "kept";
  a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  // Restored before the fatal assertion below, which would leave the test at once and with it the
  // blocked path for later tests.
  base_->TemplatePath = saved;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // The message goes to the browser, so it must not show where the server keeps its files.
  EXPECT_EQ(a.json.AsM().GetString("Message").find(Folder()), std::string::npos) << a.body;
  EXPECT_EQ(ReadFile(Folder() + "/blocked/TemplateRBMetrics.xlsx/keep"), "kept");
  // Only the directory itself may remain: the failed save must clear away a partly written file
  // beside it.
  EXPECT_EQ(Entries(Folder() + "/blocked"), std::vector<std::string>{"TemplateRBMetrics.xlsx"});
}

TEST_F(MetricUpload, UploadedRowsReadAsASpreadsheetShowsThemAndValuesAsStored) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("rows.xlsx");
  // Row 1 looks like data but stands in the place of the titles. Row 2 has only spaces as its
  // upload type. Row 3 has formatted cells without values in B to AA. Row 4 mixes number, date and
  // percent formats and leaves J and K out before L. Row 5 ends at C. Row 6 compares ways of
  // writing a percentage.
  WriteWithOpenpyxl(book, R"PY(
ws.append(["replace", "BM9", "XX", "actuals", 2020, "na", "Jan", 5])
ws["A2"] = "   "
ws["B2"] = "BM1"
ws["A3"] = "append"
for c in range(2, 28):
    ws.cell(row=3, column=c).font = Font(bold=True)
row = ["replace ", "BM1", "ID", "actuals", 2024, "constant", datetime.datetime(2024, 3, 1), 1234.5678, 0.585]
for i, v in enumerate(row):
    ws.cell(row=4, column=i + 1, value=v)
ws["E4"].number_format = "0"
ws["G4"].number_format = "mmm"
ws["H4"].number_format = "#,##0.00"
ws["I4"].number_format = "0.0%"
ws["L4"] = 7
ws["A5"] = "append"
ws["C5"] = "SG"
ws.append(["replace", "BM1", "ID", "actuals", 2024, "constant", "Jan", 0.5, 0.12345678, "0.3", 0.4])
ws["H6"].number_format = "0%"
ws["I6"].number_format = "0.00%"
ws["J6"].number_format = "0%"
ws["K6"].number_format = '0.0"%"'
)PY");
  Browser b = Login("ann");
  const M answer = UploadPath(b, book, "rows.xlsx");
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  const toolkit::List rows = Rows(answer);
  // Rows 3 to 6 of the sheet: row 1 is skipped as titles whatever it holds, and row 2 because its
  // upload type is blank. rows[0] is therefore sheet row 3.
  ASSERT_EQ(rows.size(), 4u);
  // Every row holds the 27 keys.
  for (const Value& r : rows) EXPECT_EQ(r.AsM().Len(), 27u);
  // A cell that has a font but no value reads as empty text, so formatting alone never turns into
  // a figure.
  const M empty = rows[0].AsM();
  EXPECT_EQ(empty.GetString("UploadType"), "append");
  for (const char* key : {"Metric", "Country", "YTD", "Jan", "FY", "Fx", "ReportingMonth"})
    EXPECT_EQ(empty.GetString(key), "") << key;
  const M full = rows[1].AsM();
  EXPECT_EQ(full.GetString("UploadType"), "replace ");  // untrimmed
  EXPECT_EQ(full.GetString("Year"), "2024");
  // The cell holds the date 1 March 2024 under the format "mmm", so the month is read as it is
  // displayed.
  EXPECT_EQ(full.GetString("ReportingMonth"), "Mar");
  // The format would show 1,234.57; the stored number comes back without grouping or rounding.
  EXPECT_EQ(full.GetString("YTD"), "1234.5678");
  EXPECT_EQ(full.GetString("Jan"), "58.5");  // the percentage the cell shows, not the fraction stored
  EXPECT_EQ(full.GetString("Feb"), "");   // empty before the last cell
  EXPECT_EQ(full.GetString("Apr"), "7");
  // Beyond the last cell: blank as inside the row (no figure, never a staged zero).
  EXPECT_EQ(full.GetString("May"), "");
  EXPECT_EQ(full.GetString("FY"), "");
  // A number under a percent format is its percentage; a text, or a "%" that is quoted text, is not.
  const M percents = rows[3].AsM();
  EXPECT_EQ(percents.GetString("YTD"), "50");
  // 0.12345678 becomes 12.345678: the value is scaled by 100 but not rounded to the two decimals
  // of its format.
  EXPECT_EQ(percents.GetString("Jan"), "12.345678");
  EXPECT_EQ(percents.GetString("Feb"), "0.3");
  EXPECT_EQ(percents.GetString("Mar"), "0.4");
  const M shortRow = rows[2].AsM();
  EXPECT_EQ(shortRow.GetString("Country"), "SG");
  EXPECT_EQ(shortRow.GetString("Scenario"), "");
  EXPECT_EQ(shortRow.GetString("ReportingMonth"), "");
  EXPECT_EQ(shortRow.GetString("YTD"), "");
  // The workbook that was read stays in the upload folder, and nothing else does.
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
}

TEST_F(MetricUpload, StoredNamesAreRandomWithTheServersExtensionAndTheLastPartIsRead) {
  REQUIRE_OPENPYXL();
  const fs::path one = Work("one.xlsx"), two = Work("two.xlsx");
  WriteWithOpenpyxl(one, "ws.append(['h'])\nws.append(['append', 'BM1'])");
  WriteWithOpenpyxl(two, "ws.append(['h'])\nws.append(['replace', 'BM2'])");
  Browser b = Login("ann");
  // The same file is sent twice under the same name. Both uploads must be kept, so the stored name
  // can't come from the sent one.
  EXPECT_FALSE(UploadPath(b, one, "same.xlsx").Get("IsError").Bool());
  EXPECT_FALSE(UploadPath(b, one, "same.xlsx").Get("IsError").Bool());
  // Two parts carry the field that is read and one does not. The answer holds the rows of
  // second.xlsx alone, with BM2, and the part named other is no workbook at all, so reading it
  // would fail the upload.
  M last = Upload(b, {{"data-file", "first.xlsx", ReadFile(one)}, {"other", "x.xlsx", "not read"},
                      {"data-file", "second.xlsx", ReadFile(two)}});
  ASSERT_EQ(Rows(last).size(), 1u) << toolkit::JsonMarshal(Value(last)).first;
  EXPECT_EQ(Rows(last)[0].AsM().GetString("Metric"), "BM2");
  // The workbooks without an extension, or whose "extension" holds a path or names a script, are still
  // read; every stored name ends in the server's ".xlsx".
  EXPECT_FALSE(UploadPath(b, one, "noext").Get("IsError").Bool());
  EXPECT_FALSE(UploadPath(b, one, "a.x/../y").Get("IsError").Bool());
  EXPECT_FALSE(UploadPath(b, one, "ok.php").Get("IsError").Bool());
  std::vector<std::string> names = Entries(MetricFolder());
  // Two files from the uploads of same.xlsx, two from the form with two data-file parts, and three
  // from the odd names: 2 + 2 + 3 = 7. Both data-file parts are stored although only the last is
  // read, and the part named other is not.
  ASSERT_EQ(names.size(), 7u);
  for (const std::string& n : names) {
    struct stat st {};
    ASSERT_EQ(::stat((MetricFolder() / n).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner reads and writes,
    // the group reads, others have no access.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << n;
    // Twenty random characters and the five of ".xlsx", whatever the length of the name sent.
    EXPECT_EQ(n.size(), 25u) << n;
    EXPECT_EQ(n.substr(20), ".xlsx") << n;
  }
}

TEST_F(MetricUpload, RefusalsAndUnreadableFiles) {
  REQUIRE_OPENPYXL();
  Browser b = Login("ann");
  // A text file answers the reader's failure, without the server's folder, and is not kept.
  M text = Upload(b, {{"data-file", "notes.txt", "just text"}});
  EXPECT_TRUE(text.Get("IsError").Bool());
  EXPECT_NE(text.GetString("Message"), "");
  EXPECT_EQ(text.GetString("Message").find(Folder()), std::string::npos) << text.GetString("Message");
  EXPECT_TRUE(Entries(MetricFolder()).empty());
  // No "data-file" part: a failure, nothing stored.
  M none = Upload(b, {{"file", "a.xlsx", "x"}});
  EXPECT_TRUE(none.Get("IsError").Bool());
  EXPECT_TRUE(Entries(MetricFolder()).empty());
  // Above the cap: refused before anything is stored.
  const int64_t cap = rudev::helper::UploadMaxBytes();
  rudev::helper::SetUploadMaxBytes(8);
  // Nine bytes against a cap of eight, one byte over. The content is no workbook, so the word
  // "limit" in the message shows that the size was the reason for the refusal.
  M big = Upload(b, {{"data-file", "big.xlsx", "123456789"}});
  rudev::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(big.Get("IsError").Bool());
  EXPECT_NE(big.GetString("Message").find("limit"), std::string::npos);
  EXPECT_TRUE(Entries(MetricFolder()).empty());
  // Without the upload right: "Access denied", nothing stored.
  ClearRights();
  AddRights("RB_USER", "RBMETRICUPLOAD", "", M{{"read", true}}, M(), M());
  M denied = Upload(b, {{"data-file", "a.xlsx", "x"}});
  EXPECT_TRUE(denied.Get("IsError").Bool());
  EXPECT_EQ(denied.GetString("Message"), "Access denied");
  EXPECT_TRUE(Entries(MetricFolder()).empty());
  // Without a session: the failure, nothing stored.
  Browser anon;
  http_test_client::Form form;
  form.files.push_back({"data-file", "a.xlsx", "x"});
  // Posted directly and not through Upload, which would check the status and parse the body; here
  // only the text of the answer matters.
  Answer a = PostMultipart(anon, "/rud-ev/metricupload/uploadmetricfile", form);
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  EXPECT_TRUE(Entries(MetricFolder()).empty());
}

TEST_F(MetricUpload, AWorkbookWithoutASheetAnswersSo) {
  REQUIRE_OPENPYXL();
  // openpyxl refuses to save a workbook of no sheets: drop the sheet from a saved one's parts.
  const fs::path book = Work("sheetless.xlsx");
  WriteWithOpenpyxl(book, "ws.append(['h'])");
  // The copy is written beside the first workbook in the work folder, so neither of them counts as
  // stored.
  ASSERT_TRUE(workbook_check::WriteWithoutSheets(book.string(), book.string() + ".none.xlsx"));
  Browser b = Login("ann");
  M answer = UploadPath(b, book.string() + ".none.xlsx", "none.xlsx");
  EXPECT_TRUE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  EXPECT_NE(answer.GetString("Message"), "");
  // The file is a workbook but has nothing to read, so it is refused like an unreadable one and
  // not kept.
  EXPECT_TRUE(Entries(MetricFolder()).empty());
}

}  // namespace
}  // namespace rudev_controllers_test
