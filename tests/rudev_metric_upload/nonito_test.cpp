// rud-ev's Non-ITO workbook over HTTP: the two templates read back with the project's reader and
// openpyxl, and the upload of workbooks written by openpyxl as a spreadsheet program stores what a
// person types, read into row records with the owners' login ids.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "failing_store/failing_store.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "workbook_check/workbook_check.h"
#include "xlsx/reader.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// The order is the column order: index 0 stands in A and index 23 in X, so `kTitles[c]` belongs to
// `Col(c)`. The older template carries the first 23 of them. `Openpyxl` writes each title between
// single quotes into a Python list, so a title holding a single quote would break the script.
const std::vector<std::string> kTitles = {
    "Program Name",         "Scorecard Category",    "RB Driver",           "RB Pillar",
    "Initiative Type",      "Business Impact",       "Program Start Date",  "Program End Date",
    "Program Manager",      "Accountable Executive", "Problem Statement",   "Program Description",
    "Program Classification", "Progress Completion", "Planned Cost",        "Project Name",
    "Milestone Name",       "Milestone Countries",   "Baseline Start Date", "Baseline End Date",
    "Milestone Start Date", "Milestone End Date",    "Milestone Status",    "Milestone Type"};

// Turns a zero-based column index into its letter: 0 gives "A", 23 gives "X". It makes one letter
// only, so `c` has to stay within 0 to 25.
std::string Col(int c) { return std::string(1, char('A' + c)); }

// Reads in binary mode so that the bytes sent or compared are exactly those on disk. A file that
// can't be opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted, because a directory iterator promises no order. The error code keeps a missing folder
// from throwing: it then gives an empty list, which lets the refusal tests check a folder that may
// never have been created. Names beginning with a dot are passed over.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` as Python with `wb` a new workbook whose sheet `ws` holds the 24 titles in row 1 (unless
// the body makes its own), then saves it at `path`.
void Openpyxl(const fs::path& path, const std::string& body, bool titles = true) {
  // The script lies beside the workbook under its name plus ".py", as in titles.xlsx.py.
  const fs::path script = path.string() + ".py";
  {
    // The enclosing block closes the stream, and so flushes the script to disk, before Python is
    // started on it.
    std::ofstream out(script);
    out << "import sys, datetime, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\n";
    if (titles) {
      out << "ws.append([";
      for (const auto& t : kTitles) out << "'" << t << "',";
      out << "])\n";
    }
    // The body is pasted at the top level of the script, so its lines must begin in the first
    // column. It may use `wb`, `ws`, `datetime` and `sys`; the save at the end uses the first
    // argument as its path.
    out << body << "\nwb.save(sys.argv[1])\n";
  }
  // Both paths stand in single quotes for the shell, so blanks in them do no harm, but a single
  // quote would end the argument early.
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
  // A failing script ends this helper only: a fatal gtest assertion returns from the function it
  // stands in, so the calling test goes on. That is also why the function returns void. The body
  // is printed to show which script failed.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << body;
}

// Fixture for the template routes and base of the upload fixture. It sets the rights, removes the
// files an earlier test may have written and empties the three master tables, so a file found or a
// list entry read comes from the running test.
class NonITO : public AppRows {
 protected:
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    AddRights("RB_USER", "RBINITIATIVE_NONITO", "/rud-ev/initiative/default", M{{"read", true}, {"upload", true}}, M(),
              M());
    // Tests take `names[0]` as the file just stored and read the absence of the template as
    // "nothing written", so both have to be gone beforehand. Removing something that doesn't exist
    // is no error here.
    fs::remove_all(UploadFolder());
    fs::remove(TemplateFile());
    for (const char* t : {"BusinessDriverL1", "SummaryBusinessDriver", "MasterLifeCycle"}) Clear(t);
  }
  // The same folder as the `NonITOFilePath` line of app.conf, taken from `Folder()`. The two have
  // to agree, or the tests would look in the wrong place.
  static fs::path UploadFolder() { return fs::path(Folder()) / "data/rud-ev/nonito"; }
  // Both template routes write to this one path, so the file holds the workbook of whichever route
  // finished last.
  static fs::path TemplateFile() {
    return fs::path(Folder()) / "apps/rud-ev/assets/template/Non ITO Upload Template v2.xlsx";
  }
  // Workbooks made by the tests go into a folder of their own, apart from the upload folder, so
  // they never count among the stored files. Creating the folder again when it exists does
  // nothing.
  static fs::path Work(const std::string& name) {
    const fs::path dir = fs::path(Folder()) / "nonito-work";
    fs::create_directories(dir);
    return dir / name;
  }
  // Posts the parts in the order given and returns the answer's map. Refusals are expected with
  // status 200 as well: tests tell them by `IsError` and `Message`. An answer that isn't a JSON
  // map becomes an empty map after the status check.
  static M Upload(Browser& b, const std::vector<http_test_client::FormFile>& files) {
    http_test_client::Form form;
    // An ordinary form value travels with the files, so each upload through this helper also has a
    // part that isn't a file.
    form.values.push_back({"note", "passed over"});
    form.files = files;
    Answer a = PostMultipart(b, "/rud-ev/metricupload/uploadnonito", form);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // `path` is the local file whose bytes are sent, `sent` the file name the server sees. The two
  // are independent, and "data-file" is the part name the route reads.
  static M UploadFile(Browser& b, const fs::path& path, const std::string& sent = "filled.xlsx") {
    return Upload(b, {{"data-file", sent, ReadBytes(path)}});
  }
  // Gives an empty vector both for an empty list and for `Data` that is no list. A test that needs
  // to tell these apart has to check `IsList` itself.
  static std::vector<M> Rows(const M& answer) {
    std::vector<M> out;
    const Value d = answer.Get("Data");
    if (d.IsList())
      for (const Value& v : d.Items()) out.push_back(v.AsM());
    return out;
  }
  // The key is "name" in BusinessDriverL1 but "Name" in the other two tables. The lists come back
  // in the order of the ids: Growth, Cost, Growth fill B2 to B4 of the guide sheet.
  static void Masters() {
    Insert("BusinessDriverL1", M{{"_id", int64_t{1}}, {"name", "Growth"}});
    Insert("BusinessDriverL1", M{{"_id", int64_t{2}}, {"name", "Cost"}});
    Insert("BusinessDriverL1", M{{"_id", int64_t{3}}, {"name", "Growth"}});  // stored twice, listed twice
    Insert("SummaryBusinessDriver", M{{"_id", int64_t{1}}, {"Name", "Digital"}});
    Insert("MasterLifeCycle", M{{"_id", int64_t{1}}, {"Name", "Engage"}});
    Insert("MasterLifeCycle", M{{"_id", int64_t{2}}, {"Name", "Serve"}});
  }
};

TEST_F(NonITO, TheTemplateHasTwoStyledSheetsAndTheGuideLists) {
  REQUIRE_OPENPYXL();
  Masters();
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/downloadnonitotemplate", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const M data = a.json.AsM().Get("Data").AsM();
  // The path is given as the part below the assets folder: the file lies in assets/template, so
  // "template" is left.
  EXPECT_EQ(data.GetString("Path"), "template");
  EXPECT_EQ(data.GetString("FileName"), "Non ITO Upload Template v2.xlsx");
  const auto sheets = workbook_check::ReadWorkbook(TemplateFile().string());
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Sheet1");
  EXPECT_EQ(sheets[1].name, "Sheet2");
  // Title row, colours and widths are the same on both sheets; they differ only below row 1.
  for (const auto& s : sheets)
    for (int c = 0; c < 24; ++c) {
      const std::string cell = Col(c) + "1";
      EXPECT_EQ(s.At(cell), kTitles[c]) << s.name << " " << cell;
      EXPECT_EQ(s.fills.at(cell), (workbook_check::SeenFill{"solid", "2D6CA2"})) << cell;
      EXPECT_EQ(s.fonts.at(cell).color, "FFFFFF") << cell;
      EXPECT_FALSE(s.fonts.at(cell).bold) << cell;
      // The width as stored for 25 characters (the writer adds the cell padding).
      EXPECT_DOUBLE_EQ(s.Width(Col(c)), std::floor((25 * 7 + 5) / 7.0 * 256) / 256) << s.name << " " << Col(c);
    }
  EXPECT_EQ(sheets[0].cells.size(), 24u);  // titles only on the data sheet
  // One entry per row, so this says that the sheet has a single row and that it holds 24 cells.
  EXPECT_EQ(sheets[0].rowSizes, std::vector<int>{24});
  // Column Y is the first one past the titles; no width may be set there.
  EXPECT_EQ(sheets[0].Width("Y"), 0);
  const auto& g = sheets[1];
  // B, C and D come from the master tables, each list starting in row 2 under its title. The other
  // columns hold fixed texts that need no stored data.
  const std::map<std::string, std::string> expected = {
      {"A2", "Free Text"},   {"B2", "Growth"},      {"B3", "Cost"},        {"B4", "Growth"},
      {"C2", "Digital"},     {"D2", "Engage"},      {"D3", "Serve"},       {"E2", "Bank Wide"},
      {"E3", "RB Led Initiative"}, {"F2", "Low"},   {"F3", "Medium"},      {"F4", "High"},
      {"G2", "DD/MM/YY"},    {"H2", "DD/MM/YY"},    {"I2", "Free Text"},   {"J2", "Free Text"},
      {"K2", "Free Text"},   {"L2", "Free Text"},   {"M2", "Small"},       {"M3", "Medium"},
      {"M4", "Large"},       {"N2", "%"},           {"O2", "$"},           {"P2", "Free Text"},
      {"Q2", "Free Text"},   {"R2", "Country Name(s) (if multiple separate by comma)"},
      {"S2", "DD/MM/YY"},    {"T2", "DD/MM/YY"},    {"U2", "DD/MM/YY"},    {"V2", "DD/MM/YY"},
      {"W2", "Not Started"}, {"W3", "In Progress"}, {"W4", "Completed"},   {"X2", "Go-Live"},
      {"X3", "etc."}};
  for (const auto& [cell, text] : expected) {
    EXPECT_EQ(g.At(cell), text) << cell;
    EXPECT_EQ(g.fills.at(cell).pattern, "") << cell;  // guide entries carry no style
  }
  // The count closes the gap the loop leaves: 24 titles and 35 guide entries make 59 cells, so an
  // extra entry anywhere on the sheet fails here.
  EXPECT_EQ(g.cells.size(), 24u + expected.size());
}

// `Masters()` is left out on purpose: the tables cleared in `SetUp` stay empty. Only B to D lose
// their entries, while a fixed one such as E2 stays.
TEST_F(NonITO, EmptyMastersLeaveTheirColumnsWithTitlesAndThePathFollowsAssets) {
  REQUIRE_OPENPYXL();
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/downloadnonitotemplate", "");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const auto sheets = workbook_check::ReadWorkbook(TemplateFile().string());
  ASSERT_EQ(sheets.size(), 2u);
  for (const char* cell : {"B2", "C2", "D2"}) EXPECT_EQ(sheets[1].cells.count(cell), 0u) << cell;
  EXPECT_EQ(sheets[1].At("E2"), "Bank Wide");

  const std::string saved = base_->TemplatePath;
  // A template path without an assets folder in it leaves no part to report, so `Path` is empty
  // although the file is written. The old value is put back directly after the call, before any
  // check, so nothing later runs with the changed path.
  base_->TemplatePath = Folder() + "/plain-templates";
  a = Post(b, "/rud-ev/metricupload/downloadnonitotemplate", "");
  base_->TemplatePath = saved;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Path"), "");
  EXPECT_TRUE(fs::exists(Folder() + "/plain-templates/Non ITO Upload Template v2.xlsx"));

  Browser none;
  Answer anon = Post(none, "/rud-ev/metricupload/downloadnonitotemplate", "");
  EXPECT_NE(anon.body.find("Session is not active"), std::string::npos) << anon.body;
}

// Both routes have to read the master lists before they touch the file. As `SetUp` removed the
// template, a file found here could only come from a route that wrote in spite of the failed read.
TEST_F(NonITO, AFailingMasterReadWritesNoFile) {
  Masters();
  Browser b = Login("ann");
  for (const char* route : {"/rud-ev/metricupload/downloadnonitotemplate", "/rud-ev/metricupload/downloadnonitotemplateold"}) {
    // Lives for one pass of the loop, so each route meets a freshly armed failure and the store
    // works normally again afterwards.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "MasterLifeCycle"));
    Answer a = Post(b, route, "");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The master lists for the guide sheet could not be read") << route;
    EXPECT_FALSE(fs::exists(TemplateFile())) << route;
  }
}

TEST_F(NonITO, TheOlderTemplateHasTwentyThreeColumnsAndPreparedDateCells) {
  REQUIRE_OPENPYXL();
  Masters();
  Browser b = Login("ann");
  Answer a = Post(b, "/rud-ev/metricupload/downloadnonitotemplateold", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // This route answers the bare file name as `Data`, where the current one answers a map of `Path`
  // and `FileName`.
  EXPECT_EQ(a.json.AsM().GetString("Data"), "Non ITO Upload Template v2.xlsx");
  const auto sheets = workbook_check::ReadWorkbook(TemplateFile().string());
  ASSERT_EQ(sheets.size(), 2u);
  // The sheet names have a blank here and none in the current template. The concurrency test uses
  // this to tell which route wrote the file.
  EXPECT_EQ(sheets[0].name, "Sheet 1");
  EXPECT_EQ(sheets[1].name, "Sheet 2");
  for (const auto& s : sheets) {
    for (int c = 0; c < 23; ++c) {
      const std::string cell = Col(c) + "1";
      EXPECT_EQ(s.At(cell), kTitles[c]) << cell;
      EXPECT_EQ(s.fonts.at(cell), (workbook_check::SeenFont{"Calibri", 11, "FFFFFF", true})) << cell;
      EXPECT_EQ(s.fills.at(cell), (workbook_check::SeenFill{"solid", "2D6CA2"})) << cell;
    }
    EXPECT_EQ(s.cells.count("X1"), 0u);  // no "Milestone Type"
  }
  const auto& d = sheets[0];
  // Rows 2 to 1002 are 1001 prepared rows, each with a format in the six date columns, which makes
  // 6006 cells to check.
  for (int r = 2; r <= 1002; ++r)
    for (const char* c : {"G", "H", "S", "T", "U", "V"}) {
      const std::string cell = c + std::to_string(r);
      // Fatal, because `at` on the next line throws for a missing key, and because one missing
      // cell is enough to report out of thousands.
      ASSERT_EQ(d.numberFormats.count(cell), 1u) << cell;
      EXPECT_EQ(d.numberFormats.at(cell), "dd/mm/yy") << cell;
      EXPECT_EQ(d.fonts.at(cell).name, "Calibri") << cell;
    }
  EXPECT_EQ(d.numberFormats.count("G1003"), 0u);
  // The prepared rows reach V; a row without cells follows them.
  ASSERT_EQ(d.rowSizes.size(), 1003u);
  // The index is the row number less one: entry 0 is the title row with A to W, entry 1 is row 2
  // with A to V, entry 1001 is row 1002 and entry 1002 is the row without cells.
  EXPECT_EQ(d.rowSizes[0], 23);
  EXPECT_EQ(d.rowSizes[1], 22);
  EXPECT_EQ(d.rowSizes[1001], 22);
  EXPECT_EQ(d.rowSizes[1002], 0);
  EXPECT_EQ(d.numberFormats.count("A2"), 0u);
  const auto& g = sheets[1];
  // The three lists don't each start in row 2 as in the current template. One row count runs on
  // through them: B takes rows 2 to 4, C goes on in 5 and D in 6 and 7.
  const std::map<std::string, std::string> guide = {{"A2", "Free Text"}, {"B2", "Growth"}, {"B3", "Cost"},
                                                    {"B4", "Growth"},    {"C5", "Digital"}, {"D6", "Engage"},
                                                    {"D7", "Serve"}};
  for (const auto& [cell, text] : guide) EXPECT_EQ(g.At(cell), text) << cell;
  EXPECT_EQ(g.cells.size(), 23u + guide.size());
  EXPECT_EQ(g.cells.count("E2"), 0u);  // no fixed guide entries
}

// Both routes replace the same path, so the file may come from either, but never from a mixture of
// the two. Each thread has its own browser, and several rounds give the timing a chance to vary.
TEST_F(NonITO, TheTwoTemplateRoutesAtOnceLeaveOneWholeFile) {
  Masters();
  Browser b1 = Login("ann"), b2 = Login("ann");
  for (int round = 0; round < 3; ++round) {
    std::thread t1([&] { Post(b1, "/rud-ev/metricupload/downloadnonitotemplate", ""); });
    std::thread t2([&] { Post(b2, "/rud-ev/metricupload/downloadnonitotemplateold", ""); });
    t1.join();
    t2.join();
    auto [reader, err] = xlsx::Reader::Open(TemplateFile().string());
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(reader.SheetCount(), 2);
    // The first sheet's name shows which route came last; the second sheet's name then has to
    // belong to the same template.
    const bool current = reader.SheetName(0) == "Sheet1";
    EXPECT_EQ(reader.SheetName(1), current ? "Sheet2" : "Sheet 2");
    for (const auto& n : Names(TemplateFile().parent_path()))  // no temporary left beside it
      EXPECT_TRUE(n == "Non ITO Upload Template v2.xlsx" || n == "TemplateRBMetrics.xlsx") << n;
  }
}

// Adds users to the access store, against which the upload resolves the names in the manager and
// executive columns to login ids.
class NonITOUpload : public NonITO {
 protected:
  void SetUp() override {
    NonITO::SetUp();
    // The owners: users of a retail role; the last one repeats a name key of the first one's.
    InsertAcl("acl_users", M{{"_id", "u-jtan"}, {"loginid", "jtan"}, {"fullname", "Jane Tan"}, {"firstname", "Jane"},
                             {"lastname", "Tan"}, {"groups", Value(toolkit::List{Value("RB_USER")})}});
    InsertAcl("acl_users", M{{"_id", "u-bo"}, {"loginid", "bo"}, {"fullname", "Bo Lim"}, {"firstname", "Bo"},
                             {"lastname", "Lim"}, {"groups", Value(toolkit::List{Value("RB_USER")})}});
    // This user's only group is CB_ANALYST, so the name "Cee Bee" exists but must not be resolved:
    // the owner rows expect an empty id for it.
    InsertAcl("acl_users", M{{"_id", "u-cbx"}, {"loginid", "cbx"}, {"fullname", "Cee Bee"}, {"firstname", "Cee"},
                             {"lastname", "Bee"}, {"groups", Value(toolkit::List{Value("CB_ANALYST")})}});
  }
  // Takes out by id exactly the users `SetUp` put in, and does so before the base class tears
  // down, while `acl_` is still needed for the queries. The result of a delete is dropped, so it
  // can't fail a test.
  void TearDown() override {
    for (const char* id : {"u-jtan", "u-bo", "u-cbx"}) {
      auto q = acl_->NewQuery()->From("acl_users")->Where({dalven::Eq("_id", id)})->Delete();
      (void)q->Exec();
      q->Close();
    }
    NonITO::TearDown();
  }
};

TEST_F(NonITOUpload, ATitleOnlyWorkbookAnswersNoRowsAndNotesTheStoredFile) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("titles.xlsx");
  Openpyxl(book, "");
  Browser b = Login("ann");
  const M answer = UploadFile(b, book);
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  // Needed before the next check, since `Rows` would also be empty if `Data` were null or missing.
  // A workbook without rows has to answer an empty list.
  ASSERT_TRUE(answer.Get("Data").IsList());
  EXPECT_TRUE(Rows(answer).empty());
  const auto names = Names(UploadFolder());
  ASSERT_EQ(names.size(), 1u);
  // The session keeps the full path of the stored file, not just its name.
  EXPECT_EQ(SessionValue(b, "uploadednonitofilename"), (UploadFolder() / names[0]).string());
  struct stat st {};
  ASSERT_EQ(::stat((UploadFolder() / names[0]).c_str(), &st), 0);
  // The mask drops the file type bits that `stat` also reports and leaves the permissions: the
  // owner reads and writes, the group reads, others get nothing. The folder below additionally
  // needs the execute bit to be entered.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(UploadFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // A stored name is 20 characters followed by the five of ".xlsx", 25 in all; the name sent,
  // filled.xlsx, isn't kept.
  EXPECT_EQ(names[0].size(), 25u);
  EXPECT_EQ(names[0].substr(20), ".xlsx");
}

TEST_F(NonITOUpload, RowsAreReadColumnByColumnWithTheirOwners) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("rows.xlsx");
  // Row 2: every column, the dates as a spreadsheet stores typed dates under a format with a text
  // section; row 3: no programme name; row 4: ends in V; row 5: ends in W; row 6: ends in D; row 7
  // stays without cells (only a height); rows 8 to 11: owner spellings.
  Openpyxl(book, R"PY(
ws.cell(row=1, column=1, value="First row is passed over")
full = ["Alpha", "Growth", "Digital", "Engage", "Bank Wide", "High", datetime.datetime(2024, 3, 1),
        datetime.datetime(2024, 12, 31), "  Jane Tan ", "Tan, Jane", "Slow", "Faster", "Large", 0.585, 125000,
        "Proj", "Go live", "ID,SG", datetime.datetime(2024, 4, 1), datetime.datetime(2024, 5, 2),
        datetime.datetime(2024, 4, 3), datetime.datetime(2024, 5, 4), "In Progress", "Go-Live"]
for i, v in enumerate(full):
    ws.cell(row=2, column=i + 1, value=v)
for c in "GHSTUV":
    ws[c + "2"].number_format = "dd/mm/yy;@"
ws["N2"].number_format = "0.0%"
ws["O2"].number_format = "#,##0"
ws.cell(row=3, column=2, value="Growth")
ws.cell(row=3, column=24, value="Go-Live")
ws.cell(row=4, column=1, value="EndsInV")
ws.cell(row=4, column=22, value="x")
ws.cell(row=5, column=1, value="EndsInW")
ws.cell(row=5, column=23, value="Completed")
ws.cell(row=6, column=1, value="EndsInD")
ws.cell(row=6, column=4, value="Serve")
ws.row_dimensions[7].height = 30
for r, (pm, ae) in enumerate([("JaneTan", "Tan,Jane"), ("jane tan", "Bo Lim"), ("   ", "Cee Bee"), ("Lim, Bo", "Nobody")]):
    ws.cell(row=8 + r, column=1, value="Owner%d" % r)
    ws.cell(row=8 + r, column=9, value=pm)
    ws.cell(row=8 + r, column=10, value=ae)
)PY");
  Browser b = Login("ann");
  const M answer = UploadFile(b, book);
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  const auto rows = Rows(answer);
  // Eight of the rows below the titles remain: 2, 4, 5, 6 and 8 to 11. Row 3 falls out for its
  // missing programme name, row 7 because it has no cells. The indexes below therefore run behind
  // the sheet: `rows[1]` is row 4 and `rows[4]` is row 8.
  ASSERT_EQ(rows.size(), 8u) << toolkit::JsonMarshal(answer.Get("Data")).first;
  // 24 columns and the two bank ids; short rows carry all 26 keys too.
  for (const M& r : rows) EXPECT_EQ(r.Len(), 26u);
  const M& full = rows[0];
  // Dates come back as dd/mm/yy text, so 1 March 2024 reads "01/03/24". Progress and cost come
  // back as stored, not as displayed: 0.585 rather than 58.5%, and 125000 without its separator.
  // The manager's outer blanks are gone, and both spellings, "Jane Tan" and "Tan, Jane", lead to
  // jtan.
  const std::map<std::string, std::string> expect = {
      {"ProgramName", "Alpha"},          {"ScorecardCategory", "Growth"}, {"RBDriver", "Digital"},
      {"RBPillar", "Engage"},            {"InitiativeType", "Bank Wide"}, {"BusinessImpact", "High"},
      {"ProgramStartDate", "01/03/24"},  {"ProgramEndDate", "31/12/24"},  {"ProgramManager", "Jane Tan"},
      {"AccountableExecutive", "Tan, Jane"}, {"ProblemStatement", "Slow"}, {"ProgramDescription", "Faster"},
      {"ProgramClassification", "Large"}, {"ProgressCompletion", "0.585"}, {"PlannedCost", "125000"},
      {"ProjectName", "Proj"},           {"MilestoneName", "Go live"},    {"MilestoneCountries", "ID,SG"},
      {"BaselineStartDate", "01/04/24"}, {"BaselineEndDate", "02/05/24"}, {"MilestoneStartDate", "03/04/24"},
      {"MilestoneEndDate", "04/05/24"},  {"MilestoneStatus", "In Progress"}, {"MilestoneType", "Go-Live"},
      {"ProgramManagerBankId", "jtan"},  {"AccountableExecutiveBankId", "jtan"}};
  for (const auto& [key, text] : expect) EXPECT_EQ(full.GetString(key), text) << key;

  // Ends in V: W and X missing read "0"; ends in W: X reads "0".
  EXPECT_EQ(rows[1].GetString("ProgramName"), "EndsInV");
  EXPECT_EQ(rows[1].GetString("MilestoneStatus"), "0");
  EXPECT_EQ(rows[1].GetString("MilestoneType"), "0");
  // Text in a date column is handed on as it stands; it is not refused or turned into a date.
  EXPECT_EQ(rows[1].GetString("MilestoneEndDate"), "x");
  EXPECT_EQ(rows[1].GetString("ProblemStatement"), "");  // inside the row: empty, not "0"
  EXPECT_EQ(rows[2].GetString("MilestoneStatus"), "Completed");
  EXPECT_EQ(rows[2].GetString("MilestoneType"), "0");
  // Ends in D: the displayed columns beyond it read "", the stored ones "0".
  const M& shortRow = rows[3];
  EXPECT_EQ(shortRow.GetString("RBPillar"), "Serve");
  for (const char* key : {"InitiativeType", "BusinessImpact", "ProgramStartDate", "ProgramEndDate",
                          "BaselineStartDate", "BaselineEndDate", "MilestoneStartDate", "MilestoneEndDate"})
    EXPECT_EQ(shortRow.GetString(key), "") << key;
  for (const char* key : {"ProgramManager", "AccountableExecutive", "ProblemStatement", "PlannedCost",
                          "MilestoneCountries", "MilestoneStatus", "MilestoneType"})
    EXPECT_EQ(shortRow.GetString(key), "0") << key;
  // The manager itself reads "0" here, which matches no user, so the id stays empty.
  EXPECT_EQ(shortRow.GetString("ProgramManagerBankId"), "");

  // Owners: exact after blank removal, letter case counting, only users of a retail role.
  struct Case {
    std::string pm, pmId, ae, aeId;
  };
  // Entry i belongs to sheet row 8 + i. "JaneTan" equals "Jane Tan" once blanks are removed, "jane
  // tan" fails on letter case, a cell of blanks becomes an empty name without an id, and "Nobody"
  // is no user at all.
  const std::vector<Case> owners = {{"JaneTan", "jtan", "Tan,Jane", "jtan"},
                                    {"jane tan", "", "Bo Lim", "bo"},
                                    {"", "", "Cee Bee", ""},
                                    {"Lim, Bo", "bo", "Nobody", ""}};
  for (size_t i = 0; i < owners.size(); ++i) {
    const M& r = rows[4 + i];
    EXPECT_EQ(r.GetString("ProgramManager"), owners[i].pm) << i;
    EXPECT_EQ(r.GetString("ProgramManagerBankId"), owners[i].pmId) << i;
    EXPECT_EQ(r.GetString("AccountableExecutive"), owners[i].ae) << i;
    EXPECT_EQ(r.GetString("AccountableExecutiveBankId"), owners[i].aeId) << i;
  }
}

// The part named "other" stands between the two data-file parts and leaves no file behind, so two
// files are stored, not three. Of the two, the later one supplies the rows and the session key.
TEST_F(NonITOUpload, TwoPartsAreBothStoredAndTheSecondIsRead) {
  REQUIRE_OPENPYXL();
  const fs::path one = Work("one.xlsx"), two = Work("two.xlsx");
  Openpyxl(one, "ws.append(['First'])");
  Openpyxl(two, "ws.append(['Second'])");
  Browser b = Login("ann");
  const M answer = Upload(b, {{"data-file", "one.xlsx", ReadBytes(one)}, {"other", "x.xlsx", ReadBytes(one)},
                              {"data-file", "two.XLSX", ReadBytes(two)}});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  ASSERT_EQ(Rows(answer).size(), 1u);
  EXPECT_EQ(Rows(answer)[0].GetString("ProgramName"), "Second");
  const auto names = Names(UploadFolder());
  EXPECT_EQ(names.size(), 2u);
  const std::string noted = SessionValue(b, "uploadednonitofilename");
  EXPECT_EQ(fs::path(noted).parent_path(), UploadFolder());
  // Comparing the bytes shows which of the two stored files the session points to.
  EXPECT_EQ(ReadBytes(noted), ReadBytes(two));
  // The ending is accepted in capitals and kept as it was sent.
  EXPECT_EQ(fs::path(noted).extension(), ".XLSX");
}

// The template's 1001 prepared rows hold formats but no values. Only row 5 gets a programme name,
// so one row has to come back, not a thousand empty ones.
TEST_F(NonITOUpload, AWorkbookFromTheOlderTemplateDropsItsPreparedRows) {
  REQUIRE_OPENPYXL();
  Browser b = Login("ann");
  Answer t = Post(b, "/rud-ev/metricupload/downloadnonitotemplateold", "");
  ASSERT_FALSE(t.json.AsM().Get("IsError").Bool()) << t.body;
  const fs::path filled = Work("old-filled.xlsx");
  // Fills a copy: the template is the first argument and the copy the second, so the served file
  // stays as the route wrote it. The Python code stands in double quotes for the shell and
  // therefore uses single quotes inside.
  const std::string cmd = "/usr/bin/python3 -c \"import openpyxl, sys, datetime; wb = openpyxl.load_workbook(sys.argv[1]);"
                          " ws = wb['Sheet 1']; ws['A5'] = 'Legacy'; ws['G5'] = datetime.datetime(2024, 2, 29);"
                          " ws['W5'] = 'Completed'; wb.save(sys.argv[2])\" '" +
                          TemplateFile().string() + "' '" + filled.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const M answer = UploadFile(b, filled);
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  const auto rows = Rows(answer);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("ProgramName"), "Legacy");
  EXPECT_EQ(rows[0].GetString("ProgramStartDate"), "29/02/24");
  EXPECT_EQ(rows[0].GetString("MilestoneStatus"), "Completed");
  EXPECT_EQ(rows[0].GetString("MilestoneType"), "0");  // the older template has no column X
}

// The configuration file is rewritten while the application runs, and the next upload has to
// follow it, so the key can't be read just once at the start.
TEST_F(NonITOUpload, TheFolderFollowsTheConfigurationKey) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("folder.xlsx");
  Openpyxl(book, "ws.append(['Alpha'])");
  const fs::path conf = fs::path(Folder()) / "apps/rud-ev/conf/app.conf";
  const std::string original = ReadBytes(conf);
  const std::string line = "NonITOFilePath=data/rud-ev/nonito\n";
  // Fatal, because `replace` with a position that wasn't found would throw inside `withLine`.
  ASSERT_NE(original.find(line), std::string::npos);
  // Starts from the original text each time, so the cases don't build on one another. The stream
  // is a temporary that closes at the end of its statement, so the file is complete before the
  // upload is sent.
  auto withLine = [&](const std::string& replacement) {
    std::string text = original;
    text.replace(text.find(line), line.size(), replacement);
    std::ofstream(conf, std::ios::trunc) << text;
  };
  struct Case {
    std::string what, line;
    fs::path folder;
  };
  // A missing key and an empty one are different cases: without the key the folder is nonito
  // inside the application, with an empty value it is the base folder itself. An absolute path is
  // taken as it is, and its closing slash doesn't show in the stored path.
  const std::vector<Case> cases = {
      {"absent", "", fs::path(Folder()) / "apps/rud-ev/nonito"},
      {"empty", "NonITOFilePath=\n", fs::path(Folder())},
      {"absolute", "NonITOFilePath=" + Folder() + "/elsewhere/\n", fs::path(Folder()) / "elsewhere"},
  };
  Browser b = Login("ann");
  for (const Case& c : cases) {
    withLine(c.line);
    const M answer = UploadFile(b, book);
    // Put back before the fatal check below, which could otherwise leave the test with the changed
    // configuration in place.
    std::ofstream(conf, std::ios::trunc) << original;
    ASSERT_FALSE(answer.Get("IsError").Bool()) << c.what << toolkit::JsonMarshal(Value(answer)).first;
    const fs::path noted = SessionValue(b, "uploadednonitofilename");
    EXPECT_EQ(noted.parent_path(), c.folder) << c.what;
    EXPECT_TRUE(fs::is_regular_file(noted)) << c.what;
    // These folders lie outside the one `SetUp` clears, so the file has to be removed here.
    fs::remove(noted);
  }
}

TEST_F(NonITOUpload, AWorkbookWithoutASheetAnswersSo) {
  REQUIRE_OPENPYXL();
  // openpyxl refuses to save a workbook of no sheets: drop the sheet from a saved one's parts.
  const fs::path book = Work("sheetless.xlsx"), none = Work("none.xlsx");
  Openpyxl(book, "");
  // Copies the workbook part by part and changes only xl/workbook.xml, where the list of sheets is
  // replaced by an empty one. The `re.S` flag lets the pattern match across line breaks. The
  // result is still a readable zip archive, so the refusal comes from the missing sheet.
  const std::string cmd = "/usr/bin/python3 -c \"import zipfile,sys,re\n"
                          "src=zipfile.ZipFile(sys.argv[1]); out=zipfile.ZipFile(sys.argv[2],'w')\n"
                          "for i in src.infolist():\n"
                          "  d=src.read(i.filename)\n"
                          "  if i.filename=='xl/workbook.xml': d=re.sub(rb'<sheets>.*</sheets>',b'<sheets/>',d,flags=re.S)\n"
                          "  out.writestr(i,d)\n"
                          "out.close()\" '" + book.string() + "' '" + none.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Browser b = Login("ann");
  const M answer = UploadFile(b, none);
  EXPECT_TRUE(answer.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(answer)).first;
  EXPECT_EQ(answer.GetString("Message"), "The workbook holds no sheet");
  EXPECT_EQ(SessionValue(b, "uploadednonitofilename"), "");
}

TEST_F(NonITOUpload, RefusalsStoreNothingAndKeepTheSessionKey) {
  REQUIRE_OPENPYXL();
  const fs::path book = Work("ok.xlsx");
  Openpyxl(book, "ws.append(['Alpha'])");
  Browser b = Login("ann");
  // A value set beforehand shows both kinds of unwanted change: a refused upload may neither
  // overwrite the key nor clear it.
  SetSession(b, "uploadednonitofilename", "earlier");
  struct Case {
    std::string what;
    std::vector<http_test_client::FormFile> files;
    std::string message;
  };
  const std::string bytes = ReadBytes(book);
  // In the second case a good workbook comes before the refused file and still must not be stored,
  // so all parts have to be checked before the first one is written. In the third the name is
  // right and only the content gives it away. The messages are fragments to be found within the
  // answer.
  const std::vector<Case> cases = {
      {"a .csv", {{"data-file", "rows.csv", "a,b\n"}}, "Only .xlsx"},
      {"a .csv after a workbook", {{"data-file", "ok.xlsx", bytes}, {"data-file", "rows.csv", "a,b\n"}}, "Only .xlsx"},
      {"not a workbook", {{"data-file", "fake.xlsx", "just text"}}, "not an .xlsx"},
      {"no data-file part", {{"file", "ok.xlsx", bytes}}, "data-file"},
  };
  for (const Case& c : cases) {
    const M answer = Upload(b, c.files);
    EXPECT_TRUE(answer.Get("IsError").Bool()) << c.what;
    EXPECT_NE(answer.GetString("Message").find(c.message), std::string::npos) << c.what << ": " << answer.GetString("Message");
    EXPECT_TRUE(Names(UploadFolder()).empty()) << c.what;
    EXPECT_EQ(SessionValue(b, "uploadednonitofilename"), "earlier") << c.what;
  }
  // Above the cap.
  const int64_t cap = rudev::helper::UploadMaxBytes();
  // One byte less than the workbook's size is the tightest cap that still refuses it. The cap is
  // set outside the test's own objects, so the old value goes back right after the upload, before
  // the checks.
  rudev::helper::SetUploadMaxBytes(static_cast<int64_t>(bytes.size()) - 1);
  const M big = UploadFile(b, book);
  rudev::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(big.Get("IsError").Bool());
  EXPECT_TRUE(Names(UploadFolder()).empty());
  // Without the Upload right of the Non-ITO initiatives.
  ClearRights();
  AddRights("RB_USER", "RBINITIATIVE_NONITO", "", M{{"read", true}}, M(), M());
  // The upload right on RBMETRICUPLOAD is granted on purpose: it must not stand in for the one
  // missing on RBINITIATIVE_NONITO, where only read is left.
  AddRights("RB_USER", "RBMETRICUPLOAD", "", M{{"read", true}, {"upload", true}}, M(), M());
  const M denied = UploadFile(b, book);
  EXPECT_TRUE(denied.Get("IsError").Bool());
  EXPECT_EQ(denied.GetString("Message"), "Access denied");
  EXPECT_TRUE(Names(UploadFolder()).empty());
  EXPECT_EQ(SessionValue(b, "uploadednonitofilename"), "earlier");
  // Without a session.
  Browser anon;
  http_test_client::Form form;
  form.files.push_back({"data-file", "ok.xlsx", bytes});
  // Posted directly, because `Upload` expects status 200 and returns only the JSON map, while this
  // check looks for the message in the raw body.
  Answer a = PostMultipart(anon, "/rud-ev/metricupload/uploadnonito", form);
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  EXPECT_TRUE(Names(UploadFolder()).empty());
}

}  // namespace
}  // namespace rudev_controllers_test
