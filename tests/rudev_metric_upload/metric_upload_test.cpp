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
#include <string>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/query.h"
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

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());  // not .owners
  std::sort(names.begin(), names.end());
  return names;
}

// Writes a workbook with openpyxl: `body` is Python run with `wb` a new workbook and `ws` its sheet;
// the file is saved at `path`.
void WriteWithOpenpyxl(const fs::path& path, const std::string& body) {
  const fs::path script = path.string() + ".py";
  {
    std::ofstream out(script);
    out << "import sys, datetime, openpyxl\nfrom openpyxl.styles import Font\nwb = openpyxl.Workbook()\n"
           "ws = wb.active\n"
        << body << "\nwb.save(sys.argv[1])\n";
  }
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << body;
}

class MetricUpload : public AppRows {
 protected:
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    fs::remove_all(MetricFolder());
    Clear("BusinessDriverL1");
  }
  static fs::path MetricFolder() { return fs::path(Folder()) / "data/rud-ev/metricfile"; }
  static fs::path Work(const std::string& name) {
    const fs::path dir = fs::path(Folder()) / "metricupload-work";
    fs::create_directories(dir);
    return dir / name;
  }
  // Posts the files under "data-file" (or the field given); the answer's JSON map.
  static M Upload(Browser& b, const std::vector<http_test_client::FormFile>& files) {
    http_test_client::Form form;
    form.values.push_back({"note", "ignored"});
    form.files = files;
    Answer a = PostMultipart(b, "/rud-ev/metricupload/uploadmetricfile", form);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static M UploadPath(Browser& b, const fs::path& path, const std::string& sentName) {
    return Upload(b, {{"data-file", sentName, ReadFile(path)}});
  }
  static toolkit::List Rows(const M& answer) {
    const Value d = answer.Get("Data");
    return d.IsList() ? d.Items() : toolkit::List();
  }
};

TEST_F(MetricUpload, ThePageAuditsItsOpeningAndGivesTheThreeRights) {
  AddRights("RB_USER", "RBSCORECARD", "", M{{"read", true}}, M(), M());
  Browser b = Login("ann");
  Answer page = Get(b, "/rud-ev/metricupload/default");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("metric-upload-dialog"), std::string::npos);
  EXPECT_NE(page.body.find("Metric Upload"), std::string::npos);
  EXPECT_NE(page.body.find("data-rights=\"MetricUpload Initiative Scorecard\""), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<title>Metric Upload"), std::string::npos);
  appshared::PageViewQueue().Flush();
  std::vector<M> logged;
  for (const M& r : AclRows("acl_log"))
    if (r.GetString("module") == "Metric Upload" && r.GetString("do") == "Open Metric Upload Page") logged.push_back(r);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].GetString("userid"), "ann");

  Browser none;
  Answer anon = Get(none, "/rud-ev/metricupload/default");
  EXPECT_EQ(anon.status, 307);
  appshared::PageViewQueue().Flush();
  size_t after = 0;
  for (const M& r : AclRows("acl_log")) after += r.GetString("module") == "Metric Upload";
  EXPECT_EQ(after, 1u);  // the redirect records nothing
}

TEST_F(MetricUpload, HistoryListsOnlyTheUsersFilesNewestFirstAcrossCategories) {
  Browser b = Login("ann");
  Answer empty = Post(b, "/rud-ev/metricupload/getdata", "");
  ASSERT_TRUE(empty.json.IsMap()) << empty.body;
  EXPECT_FALSE(empty.json.AsM().Get("IsError").Bool());
  ASSERT_TRUE(empty.json.AsM().Get("Data").IsList()) << empty.body;
  EXPECT_TRUE(empty.json.AsM().Get("Data").Items().empty());

  const toolkit::Time t0 = toolkit::Time::Now();
  auto file = [&](const std::string& name, int minutes, const std::string& who) {
    return Value(M{{"filename", name}, {"originalfilename", name + ".xlsx"}, {"monthyear", int64_t{202401}},
                   {"uploadedat", Value(t0.Add(toolkit::Duration{int64_t{minutes} * 60 * 1000000000LL}))}, {"uploadername", who}});
  };
  Insert("BusinessDriverL1",
            M{{"_id", int64_t{1}}, {"name", "Growth"}, {"seq", int64_t{1}},
              {"businessmetric",
               Value(toolkit::List{Value(M{{"DataPoint", "Deposits"},
                                           {"MetricFiles", Value(toolkit::List{file("a1", 1, "ann"), file("a3", 3, "ann"),
                                                                               file("a2", 2, "ann"), file("x", 9, "ada")})}}),
                                   Value(M{{"DataPoint", "Loans"},
                                           {"MetricFiles", Value(toolkit::List{file("b5", 5, "ann")})}})})}});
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
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "Sheet 1");
  const std::vector<std::string> titles = {"Upload Type", "Metric", "Country", "Scenario", "Year", "FX",
                                           "Reporting Month", "YTD", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Q1", "Q2", "Q3", "Q4",
                                           "HY1", "HY2", "FY"};
  EXPECT_EQ(sheets[0].cells.size(), titles.size());
  ASSERT_EQ(sheets[0].rowSizes.size(), 1u);
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::string col = c < 26 ? std::string(1, char('A' + c)) : std::string("AA");
    const std::string cell = col + "1";
    EXPECT_EQ(sheets[0].At(cell), titles[c]) << cell;
    const auto font = sheets[0].fonts.at(cell);
    EXPECT_EQ(font, (workbook_check::SeenFont{"Calibri", 11, "FFFFFF", true})) << cell;
    EXPECT_EQ(sheets[0].fills.at(cell), (workbook_check::SeenFill{"solid", "2D6CA2"})) << cell;
  }
  Answer again = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(again.body, a.body);
  EXPECT_EQ(Entries(file.parent_path()).size(), 1u);  // no second file, no temporary left
}

TEST_F(MetricUpload, TheTemplatePathIsWhatFollowsAssetsAndAFailedSaveKeepsWhatWasThere) {
  Browser b = Login("ann");
  const std::string saved = base_->TemplatePath;
  base_->TemplatePath = Folder() + "/x/assets/tpl";
  fs::create_directories(Folder() + "/x/assets");
  Answer a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "tpl") << a.body;
  base_->TemplatePath = Folder() + "/plain";
  a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "") << a.body;
  // A directory in the template's place cannot be replaced: the answer is a failure and it stays.
  base_->TemplatePath = Folder() + "/blocked";
  fs::create_directories(Folder() + "/blocked/TemplateRBMetrics.xlsx");
  std::ofstream(Folder() + "/blocked/TemplateRBMetrics.xlsx/keep") << "kept";
  a = Post(b, "/rud-ev/metricupload/downloadmetricfiletemplate", "");
  base_->TemplatePath = saved;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message").find(Folder()), std::string::npos) << a.body;
  EXPECT_EQ(ReadFile(Folder() + "/blocked/TemplateRBMetrics.xlsx/keep"), "kept");
  EXPECT_EQ(Entries(Folder() + "/blocked"), std::vector<std::string>{"TemplateRBMetrics.xlsx"});
}

TEST_F(MetricUpload, UploadedRowsReadAsASpreadsheetShowsThemAndValuesAsStored) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("rows.xlsx");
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
  ASSERT_EQ(rows.size(), 4u);
  // Every row holds the 27 keys.
  for (const Value& r : rows) EXPECT_EQ(r.AsM().Len(), 27u);
  const M empty = rows[0].AsM();
  EXPECT_EQ(empty.GetString("UploadType"), "append");
  for (const char* key : {"Metric", "Country", "YTD", "Jan", "FY", "Fx", "ReportingMonth"})
    EXPECT_EQ(empty.GetString(key), "") << key;
  const M full = rows[1].AsM();
  EXPECT_EQ(full.GetString("UploadType"), "replace ");  // untrimmed
  EXPECT_EQ(full.GetString("Year"), "2024");
  EXPECT_EQ(full.GetString("ReportingMonth"), "Mar");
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
  EXPECT_EQ(percents.GetString("Jan"), "12.345678");
  EXPECT_EQ(percents.GetString("Feb"), "0.3");
  EXPECT_EQ(percents.GetString("Mar"), "0.4");
  const M shortRow = rows[2].AsM();
  EXPECT_EQ(shortRow.GetString("Country"), "SG");
  EXPECT_EQ(shortRow.GetString("Scenario"), "");
  EXPECT_EQ(shortRow.GetString("ReportingMonth"), "");
  EXPECT_EQ(shortRow.GetString("YTD"), "");
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
}

TEST_F(MetricUpload, StoredNamesAreRandomWithASafeExtensionAndTheLastPartIsRead) {
  REQUIRE_OPENPYXL();
  const fs::path one = Work("one.xlsx"), two = Work("two.xlsx");
  WriteWithOpenpyxl(one, "ws.append(['h'])\nws.append(['append', 'BM1'])");
  WriteWithOpenpyxl(two, "ws.append(['h'])\nws.append(['replace', 'BM2'])");
  Browser b = Login("ann");
  EXPECT_FALSE(UploadPath(b, one, "same.xlsx").Get("IsError").Bool());
  EXPECT_FALSE(UploadPath(b, one, "same.xlsx").Get("IsError").Bool());
  M last = Upload(b, {{"data-file", "first.xlsx", ReadFile(one)}, {"other", "x.xlsx", "not read"},
                      {"data-file", "second.xlsx", ReadFile(two)}});
  ASSERT_EQ(Rows(last).size(), 1u) << toolkit::JsonMarshal(Value(last)).first;
  EXPECT_EQ(Rows(last)[0].AsM().GetString("Metric"), "BM2");
  // The workbooks without an extension, or whose "extension" holds a path, are still read.
  EXPECT_FALSE(UploadPath(b, one, "noext").Get("IsError").Bool());
  EXPECT_FALSE(UploadPath(b, one, "a.x/../y").Get("IsError").Bool());
  std::vector<std::string> names = Entries(MetricFolder());
  ASSERT_EQ(names.size(), 6u);
  int bare = 0, xlsx = 0;
  for (const std::string& n : names) {
    struct stat st {};
    ASSERT_EQ(::stat((MetricFolder() / n).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << n;
    if (n.size() == 20) ++bare;
    else if (n.size() == 25 && n.substr(20) == ".xlsx") ++xlsx;
    else ADD_FAILURE() << n;
  }
  EXPECT_EQ(bare, 2);
  EXPECT_EQ(xlsx, 4);
}

TEST_F(MetricUpload, RefusalsAndUnreadableFiles) {
  REQUIRE_OPENPYXL();
  Browser b = Login("ann");
  // A text file is stored and answers the reader's failure, without the server's folder.
  M text = Upload(b, {{"data-file", "notes.txt", "just text"}});
  EXPECT_TRUE(text.Get("IsError").Bool());
  EXPECT_NE(text.GetString("Message"), "");
  EXPECT_EQ(text.GetString("Message").find(Folder()), std::string::npos) << text.GetString("Message");
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
  // No "data-file" part: a failure, nothing stored.
  M none = Upload(b, {{"file", "a.xlsx", "x"}});
  EXPECT_TRUE(none.Get("IsError").Bool());
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
  // Above the cap: refused before anything is stored.
  const int64_t cap = rudev::helper::UploadMaxBytes();
  rudev::helper::SetUploadMaxBytes(8);
  M big = Upload(b, {{"data-file", "big.xlsx", "123456789"}});
  rudev::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(big.Get("IsError").Bool());
  EXPECT_NE(big.GetString("Message").find("limit"), std::string::npos);
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
  // Without the upload right: "Access denied", nothing stored.
  ClearRights();
  AddRights("RB_USER", "RBMETRICUPLOAD", "", M{{"read", true}}, M(), M());
  M denied = Upload(b, {{"data-file", "a.xlsx", "x"}});
  EXPECT_TRUE(denied.Get("IsError").Bool());
  EXPECT_EQ(denied.GetString("Message"), "Access denied");
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
  // Without a session: the failure, nothing stored.
  Browser anon;
  http_test_client::Form form;
  form.files.push_back({"data-file", "a.xlsx", "x"});
  Answer a = PostMultipart(anon, "/rud-ev/metricupload/uploadmetricfile", form);
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  EXPECT_EQ(Entries(MetricFolder()).size(), 1u);
}

TEST_F(MetricUpload, AWorkbookWithoutASheetAnswersSo) {
  REQUIRE_OPENPYXL();
  // openpyxl refuses to save a workbook of no sheets: drop the sheet from a saved one's parts.
  const fs::path book = Work("sheetless.xlsx");
  WriteWithOpenpyxl(book, "ws.append(['h'])");
  ASSERT_TRUE(workbook_check::WriteWithoutSheets(book.string(), book.string() + ".none.xlsx"));
  Browser b = Login("ann");
  M answer = UploadPath(b, book.string() + ".none.xlsx", "none.xlsx");
  EXPECT_TRUE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  EXPECT_NE(answer.GetString("Message"), "");
}

}  // namespace
}  // namespace rudev_controllers_test
