// The Gantt chart workbook over HTTP (/duv-ev/dashboard/exportrealxls) with the dashboard's clock set,
// read back with the project's reader and with openpyxl (cell by cell), comments and the sheet view
// through openpyxl alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/app.h"
#include "workbook_check/workbook_check.h"
#include "xlsx/cell_name.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using workbook_check::SeenSheet;

// Checks the Gantt chart export from stored data to finished file: a test inserts initiatives,
// posts an export request as a logged-in user and compares the cells, merges, fills, fonts and
// borders of the workbook with expected values. The fixture seeds roles, accounts and the
// application's record once, then empties the initiative table and fixes the clock ahead of each
// test, so bars, the today column and file names can be predicted. Data has to be inserted before
// the export runs, since the workbook is a snapshot. The sheet comes from one reader; comments and
// grid lines need a second read of the same file. Expected positions are computed from dates,
// which ties them to a chart starting on 1 January 2019.
const std::string kGanttApp = "5a1b0000000000000000ca71";
// Three roles separate the access cases: the reader has a read right on initiatives, the owner a
// rights row with nothing but "owned" set, and the bare role no rights row. The export is expected
// to work for the first and to be denied for the other two.
const std::string kGanttReader = "SS_APP_" + kGanttApp + "_PLANNER";
const std::string kGanttOwner = "SS_APP_" + kGanttApp + "_OWNER";
const std::string kGanttBare = "SS_APP_" + kGanttApp + "_BARE";
// The expected colours depend on this day, so moving it changes the cells several tests look for.
// A plan that finished on 31 May, for instance, shows an overrun from 1 to 14 June, and 15 June is
// the today column.
const Time kGanttNow = Time::Date(2019, 6, 15, 12);

Value GD(int y, int m, int d) { return Value(Time::Date(y, m, d)); }

// The column of a day in a chart whose header starts on 1 January 2019 (ungrouped: days from E).
int DayCol(int y, int m, int d, int first = 4) {
  // Columns count from 0, so the default of 4 is E. 1 February 2019 lies 31 days after the start
  // and gives 35, column AJ. Grouped sheets have one more fixed column in front, so a caller
  // passes 5 for them.
  return first + static_cast<int>(toolkit::DaysFromCivil(y, m, d) - toolkit::DaysFromCivil(2019, 1, 1));
}
// Takes the row as the sheet shows it, from 1, but the column from 0 as DayCol gives it; CellName
// counts both from 0. At(3, 4) is "E3".
std::string At(int row, int col) { return xlsx::CellName(row - 1, col); }

// Error output is merged into the result, so a Python traceback lands in the returned string,
// where the caller's JSON parse fails and prints it. The exit status is dropped, and a pipe that
// cannot be opened gives an empty string.
std::string GanttRun(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// What openpyxl reads of the first sheet's comments and grid lines.
struct SeenNotes {
  // Starts as true so that a failed read cannot satisfy the test that expects the grid lines to be
  // off.
  bool grid = true;
  std::map<std::string, std::pair<std::string, std::string>> comments;  // cell -> (author, text)
};
// Has Python print the findings as one JSON object and parses that. Output that does not parse
// fails the expectation with the raw text shown; then, as for JSON other than an object, the
// defaults come back with no comments.
SeenNotes ReadNotes(const std::string& path) {
  // Grid lines count as shown unless the flag is explicitly False. The path travels as an argument
  // in single quotes, which carries a name with spaces such as "... (2).xlsx" through the shell;
  // it must hold no single quote itself.
  const std::string out = GanttRun(
      "/usr/bin/python3 -c \"import sys, json, openpyxl; ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]; "
      "c = {x.coordinate: [x.comment.author, x.comment.text] for r in ws.iter_rows() for x in r if x.comment}; "
      "print(json.dumps({'grid': ws.sheet_view.showGridLines is not False, 'comments': c}))\" '" + path + "'");
  auto [v, err] = toolkit::ParseJson(out);
  SeenNotes notes;
  EXPECT_FALSE(err) << out;
  if (err || !v.IsMap()) return notes;
  notes.grid = v.AsM().Get("grid").Bool();
  const M comments = v.AsM().Get("comments").AsM();
  for (const auto& cell : comments.KeyList()) {
    const Value pair = comments.Get(cell);
    notes.comments[cell] = {pair.Items().at(0).Str(), pair.Items().at(1).Str()};
  }
  return notes;
}

// Fixture of the export tests. Its state outside the database is the clock in the server's
// controller and the set of paths found in the download folder; both are taken up in SetUp and
// settled in TearDown.
class GanttTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Keeps the inserts to one round per process even if the suite's set-up runs again, as with a
    // repeated run. The rows have fixed ids, so a second round would insert the same ones again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole(kGanttReader, kGanttApp, {});
    AddRights(kGanttReader, "SS_APP_" + kGanttApp + "_INITIATIVE", false, true);
    AddRole(kGanttOwner, kGanttApp, {});
    // AddRights has no parameter for "owned", so this row is written out by hand. Read is false
    // and owned true at all three levels, global, region and country, which makes it the
    // owned-only right that RefusalsWriteNothing expects to be denied.
    M owned{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", true}};
    InsertAcl("acl_accessibility", M{{"_id", kGanttOwner + "#INITIATIVE"}, {"roleid", kGanttOwner},
                                     {"accessid", "SS_APP_" + kGanttApp + "_INITIATIVE"}, {"parentid", ""},
                                     {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(owned)},
                                     {"region", Value(owned)}, {"country", Value(owned)}});
    AddRole(kGanttBare, kGanttApp, {});
    AddAccount("gantt-gina", {kGanttReader});
    AddAccount("gantt-otto", {kGanttOwner});
    AddAccount("gantt-bert", {kGanttBare});
    toolkit::ObjectId id;
    toolkit::ObjectId::FromHex(kGanttApp, &id);
    // Pairs the stored five shift values with the labels the grouped chart shows: "X" comes out as
    // "Shift X". A value that is not listed, such as the "Z" in the grouped layout test, gets an
    // empty label.
    List shifts{Value(M{{"text", "Shift X"}, {"value", "X"}}), Value(M{{"text", "Shift Y"}, {"value", "Y"}})};
    // The two switches decide lines of the milestone comments. Changing one would alter the exact
    // text expected in MilestoneMarksAndComments, where the owner is the last line.
    List summary{Value(M{{"_id", "CF7_8"}, {"enable", true}}), Value(M{{"_id", "CF7_6"}, {"enable", false}}),
                 Value(M{{"_id", "CF43"}, {"enable", true}, {"list", Value(shifts)}})};
    Insert("ss_application", M{{"_id", Value(id)}, {"name", "Gantt"}, {"configsummaryfields", Value(summary)}});
  }

  // The snapshot in found_ lets TearDown delete just what appeared during the test. A test that
  // needs another time may set its own clock after this, as TwoExportsInOneSecondGiveTwoFiles
  // does.
  void SetUp() override {
    Clear(Table());
    Controller()->SetClock([] { return kGanttNow; });
    found_ = Entries();
  }
  // The workbooks (and their owner records) a test wrote go again: at the same clock the next export
  // would get a numbered name.
  void TearDown() override {
    // The clock sits in the controller the whole process shares, so the fixed one must not outlast
    // the test.
    Controller()->SetClock(nullptr);
    std::error_code ec;
    // Entries() returns a complete set first, so deleting inside the loop disturbs no directory
    // walk. A folder can go before its own contents come up; removing a path that is already gone
    // is no error, and the error code keeps other failures from throwing.
    for (const auto& name : Entries())
      if (!found_.count(name)) std::filesystem::remove_all(name, ec);
  }
  // Every path under the download folder, the owner records' folder included.
  static std::set<std::string> Entries() {
    // With the error code a missing folder gives an empty set instead of an exception. Unlike
    // Folder(), this walks into subfolders and takes hidden names too.
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(base_->DownloadPath, ec))
      names.insert(e.path().string());
    return names;
  }
  std::set<std::string> found_;

  // Returns the instance the running server uses, since server and tests share a process; a clock
  // set on it applies to the next request. The lookups with at() throw if the application or the
  // controller is not registered under these names.
  static std::shared_ptr<duvev::controllers::DashboardController> Controller() {
    return std::dynamic_pointer_cast<duvev::controllers::DashboardController>(
        wefta::Apps().at("duv-ev")->Controllers().at("dashboardcontroller"));
  }
  static std::string Table() { return base_->AppTableNameNoKey(kGanttApp, "Initiative"); }
  // The query has no filter, so the whole table is emptied.
  static void Clear(const std::string& table) {
    auto q = app_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  // The ASSERT leaves this helper only: the failure is recorded, but the calling test goes on.
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // An initiative with the fields the chart reads; `more` adds or replaces fields.
  static toolkit::ObjectId Initiative(const std::string& id, const std::string& name, const M& more = {}) {
    // The defaults go in first and `more` after them, so a test can replace any default, "_id"
    // included. That is why the returned id is read back from the document.
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name},
          {"Sponsor", "Sam"}, {"AccountableExecutive", "Ada"}, {"DisplayProgress", "Green"}};
    for (const auto& k : more.KeyList()) doc.Set(k, more.Get(k));
    Insert(Table(), doc);
    return doc.Get("_id").AsObjectId();
  }
  static Answer Export(Browser& b, M body) {
    // The page key is set whatever the body holds, while years given by the test are kept. The
    // default start matches the one DayCol counts from; with another StartYear its columns no
    // longer fit.
    body.Set("Key", KeyOf(kGanttApp, "overview"));
    if (!body.Has("StartYear")) body.Set("StartYear", "2019-01-01");
    if (!body.Has("EndYear")) body.Set("EndYear", "2019-12-31");
    return Post(b, "/duv-ev/dashboard/exportrealxls", toolkit::Jsonify(Value(body)));
  }
  // The exported workbook's sheet, read both ways.
  static SeenSheet Exported(const Answer& a, std::string* path = nullptr) {
    // A refused export answers with an object instead of a file name. The check then fails with
    // the body shown and an empty sheet is returned, on which later map lookups with at() throw.
    // `path` receives the full path for a second read through ReadNotes.
    EXPECT_TRUE(a.json.IsString()) << a.body;
    if (!a.json.IsString()) return {};
    const std::string file = base_->DownloadPath + "/" + a.json.Str();
    if (path) *path = file;
    auto sheets = workbook_check::ReadWorkbook(file);
    EXPECT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets.at(0).name, "Sheet1");
    return sheets.at(0);
  }
  // Lists the top level only and, having no error code, throws if the folder is missing. Comparing
  // two results shows whether a request left a visible file behind.
  static std::set<std::string> Folder() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
      if (e.path().filename().string().front() != '.') names.insert(e.path().filename().string());  // no owner records
    return names;
  }
  // The text has to match the logged one to the letter, "Gant" included. Nothing here clears the
  // log, so tests compare the count before and after instead of expecting a fixed number.
  static size_t Audits() { return AclRowsWhere("acl_log", "do", "Export Gant Chart Excel").size(); }
};

// The width the file stores for a width in characters (the writer adds the cell padding).
double Stored(double chars) { return std::floor((std::floor(chars * 7 + 0.5) + 5) / 7 * 256) / 256; }

// A cell without a fill gives an empty string instead of the exception at() would throw, so a test
// can expect "" for "no fill".
std::string FillOf(const SeenSheet& s, const std::string& cell) {
  auto it = s.fills.find(cell);
  return it == s.fills.end() ? "" : it->second.color;
}

// INI-2 is inserted ahead of INI-1, yet "First" has to come out on row 4 and "Second" on row 5. Of
// the two INI-5 documents the one inserted first supplies the row, which is why its flag in A8 is
// green and not red.
TEST_F(GanttTest, UngroupedLayoutHeaderAndFixedColumns) {
  REQUIRE_OPENPYXL();
  Initiative("INI-2", "Second", M{{"Sponsor", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m-M\xC3\xBCller"}, {"DisplayProgress", "amber"}});
  Initiative("INI-1", "First", M{{"DisplayProgress", "YELLOW"}});
  Initiative("INI-3", "Third", M{{"DisplayProgress", ""}});
  Initiative("INI-4", "Fourth", M{{"DisplayProgress", "purple"}});
  Initiative("INI-5", "Fifth", M{{"DisplayProgress", "Green"}});
  Initiative("INI-5", "Fifth again", M{{"DisplayProgress", "Red"}});  // one row per InitiativeID, the first
  Browser b = Login("gantt-gina");
  const size_t audits = Audits();
  std::string path;
  Answer a = Export(b, M{{"EndYear", "2020-06-30"}});
  const SeenSheet s = Exported(a, &path);
  // The name carries local time, so the expected stamp is built from the clock's Local() and holds
  // in whatever zone the test runs. No number follows it, because TearDown removed the workbooks
  // that earlier tests wrote at the same second.
  EXPECT_EQ(a.json.Str(), "Ganttchart_" + [] {
    const Time t = kGanttNow.Local();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d_%02d_%02d", t.Year(), t.Month(), t.Day(), t.Civil().hour,
                  t.Civil().minute, t.Civil().second);
    return std::string(buf);
  }() + ".xlsx");
  EXPECT_EQ(Audits(), audits + 1);

  EXPECT_EQ(s.At("A1"), "Project Name");
  EXPECT_EQ(s.At("C1"), "Sponsor");
  EXPECT_EQ(s.At("D1"), "Accountable Executive");
  for (const char* m : {"A1:B3", "C1:C3", "D1:D3"}) EXPECT_TRUE(s.merges.count(m)) << m;
  EXPECT_TRUE(s.bold.at("A1"));
  EXPECT_EQ(s.align.at("A1"), "left/center");
  // 731 day columns from E: 2019 and 2020 in row 1, the months merged per year, day numbers as text.
  const int last = 4 + 731 - 1;
  // 365 + 366 = 731 days: 2019 takes columns 4 to 368, and 2020 starts at 369 and ends at 734, the
  // value of `last`.
  EXPECT_EQ(s.At("E1"), "2019");
  EXPECT_EQ(s.At(At(1, 4 + 365)), "2020");
  EXPECT_TRUE(s.merges.count("E1:" + At(1, 4 + 364)));
  EXPECT_TRUE(s.merges.count(At(1, 4 + 365) + ":" + At(1, last)));
  EXPECT_EQ(s.At("E2"), "January-2019");
  EXPECT_TRUE(s.merges.count("E2:AI2"));
  EXPECT_EQ(s.At(At(2, DayCol(2019, 2, 1))), "February-2019");
  // 2020 is a leap year, so February spans 29 columns. A day too few here would shift the months
  // after it.
  EXPECT_TRUE(s.merges.count(At(2, DayCol(2020, 2, 1)) + ":" + At(2, DayCol(2020, 2, 29))));
  EXPECT_EQ(s.At(At(2, DayCol(2020, 12, 1))), "December-2020");
  EXPECT_EQ(s.At("E3"), "1");
  EXPECT_EQ(s.At(At(3, DayCol(2019, 1, 31))), "31");
  EXPECT_EQ(s.At(At(3, last)), "31");
  // The header ends with the last day. The next column is used for the chart's right border, but
  // from row 4 down.
  EXPECT_FALSE(s.cells.count(At(3, last + 1)));
  EXPECT_EQ(s.align.at("E1"), "center/center");
  EXPECT_TRUE(s.bold.at(At(3, last)));
  EXPECT_EQ(s.borders.at(At(3, last))[0], (workbook_check::SeenBorder{"thin", "000000"}));

  // One row per InitiativeID, sorted by it.
  const std::vector<std::string> names = {"First", "Second", "Third", "Fourth", "Fifth"};
  // The header takes rows 1 to 3, so the first initiative is on row 4.
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(s.At("B" + std::to_string(4 + i)), names[i]);
    EXPECT_EQ(s.At("A" + std::to_string(4 + i)), "\xE2\x96\xA0");
  }
  EXPECT_EQ(s.At("B10"), "Legend");  // rows 4 to 8, the legend two below the last
  // Flags: Wingdings in the progress colour; "yellow" as amber, unknown and empty white.
  const std::map<std::string, std::string> flags = {{"A4", "FF9900"}, {"A5", "FF9900"}, {"A6", "FFFFFF"},
                                                    {"A7", "FFFFFF"}, {"A8", "00A800"}};
  for (const auto& [cell, color] : flags) {
    EXPECT_EQ(s.fonts.at(cell).name, "Wingdings") << cell;
    EXPECT_EQ(s.fonts.at(cell).color, color) << cell;
    EXPECT_EQ(s.borders.at(cell)[2], (workbook_check::SeenBorder{"thin", "000000"})) << cell;
  }
  EXPECT_EQ(s.At("C4"), "Sam");
  EXPECT_TRUE(s.bold.at("C4"));
  // Widths: A 2.5, B 15 (every name shorter), C the sponsor's bytes (more than its characters), D 20,
  // the day columns 3.
  EXPECT_DOUBLE_EQ(s.Width("A"), Stored(2.5));
  // Worked through Stored: 15 * 7 + 5 = 110, 110 / 7 * 256 = 4022.86, cut to 4022, and 4022 / 256
  // = 15.7109375. Comparing with the plain 15 would fail.
  EXPECT_DOUBLE_EQ(s.Width("B"), Stored(15));
  EXPECT_DOUBLE_EQ(s.Width("C"), Stored(23));  // 19 characters, 23 bytes
  EXPECT_DOUBLE_EQ(s.Width("D"), Stored(20));
  EXPECT_DOUBLE_EQ(s.Width("E"), Stored(3));
  EXPECT_DOUBLE_EQ(s.Width(xlsx::ColumnName(last)), Stored(3));
  EXPECT_FALSE(ReadNotes(path).grid);
}

// The five shift column moves the rest one to the right: flag in B, name in C, days from F. An
// initiative gets one row per five shift it lists, so these seven documents give seven rows:
// "Pilot" has two and "Empty" none.
TEST_F(GanttTest, GroupedLayoutByFiveShift) {
  REQUIRE_OPENPYXL();
  Initiative("G-1", "Pilot", M{{"FiveShifts", Value(List{Value("X"), Value("Y")})}});
  Initiative("G-2", "alpha", M{{"FiveShifts", Value(List{Value("X")})}});
  // A missing field, a null and a list holding one empty string all end up under "Others", while
  // an empty list gives no row at all.
  Initiative("G-3", "Missing");
  Initiative("G-4", "Null", M{{"FiveShifts", Value()}});
  Initiative("G-5", "Blank", M{{"FiveShifts", Value(List{Value("")})}});
  Initiative("G-6", "Empty", M{{"FiveShifts", Value(List{})}});
  Initiative("G-7", "Zulu", M{{"FiveShifts", Value(List{Value("Z")})}});
  Browser b = Login("gantt-gina");
  const SeenSheet s = Exported(Export(b, M{{"FiveShift", "yes"}}));
  EXPECT_EQ(s.At("A1"), "Five Shifts");
  EXPECT_TRUE(s.merges.count("A1:A3"));
  EXPECT_TRUE(s.merges.count("B1:C3"));
  EXPECT_EQ(s.At("B1"), "Project Name");
  EXPECT_EQ(s.At("F1"), "2019");
  // Sorted by five shift, then by the name in lower case; the empty list is left out.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Others", "Blank"}, {"", "Missing"}, {"", "Null"}, {"Shift X", "alpha"}, {"", "Pilot"}, {"Shift Y", "Pilot"}, {"", "Zulu"}};
  // The groups follow the stored values "", X, Y, Z; sorted by label, the empty label of Z would
  // come first. In Shift X "alpha" precedes "Pilot" because case is ignored; by bytes the capital
  // P would win. A label stands in the first row of its group, and the rows below it read empty.
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string r = std::to_string(4 + i);
    EXPECT_EQ(s.At("A" + r), rows[i].first) << r;
    EXPECT_EQ(s.At("C" + r), rows[i].second) << r;
  }
  // Seven data rows fill 4 to 10 and row 11 stays blank.
  EXPECT_EQ(s.At("C12"), "Legend");
  EXPECT_TRUE(s.merges.count("A4:A6"));
  EXPECT_TRUE(s.merges.count("A7:A8"));
  // rfind with position 0 returns 0 just when the range begins with "A9". Row 9 is the second row
  // of "Pilot", the only one of Shift Y.
  for (const auto& m : s.merges) EXPECT_NE(m.rfind("A9", 0), 0u) << "a single row stays unmerged: " << m;
  EXPECT_TRUE(s.cells.count("A10"));  // a value outside the list: an empty label
  // The initiative under two five shifts is bold in both rows, the others not.
  EXPECT_TRUE(s.bold.at("C8"));
  EXPECT_TRUE(s.bold.at("C9"));
  EXPECT_FALSE(s.bold.at("C7"));
  EXPECT_TRUE(s.bold.at("A4"));  // the group label
  EXPECT_EQ(s.fonts.at("B4").name, "Wingdings");
  // The widest label decides, here 7 characters. The header "Five Shifts" has 11 and is not
  // counted.
  EXPECT_DOUBLE_EQ(s.Width("A"), Stored(7));  // "Shift X"
  EXPECT_DOUBLE_EQ(s.Width("B"), Stored(2.5));
  EXPECT_DOUBLE_EQ(s.Width("E"), Stored(20));
  EXPECT_DOUBLE_EQ(s.Width("F"), Stored(3));
}

// Rows follow the ids, so B-1 is on row 4 and B-8 on row 11. The cases look at the edges of the
// bars, where a shift by one day shows. Finish dates belong to the bar: B-2 is filled on 31 August
// and empty on 1 September.
TEST_F(GanttTest, BarsCellByCell) {
  REQUIRE_OPENPYXL();
  // The completed date of B-5. Its bar is expected to run to the finish date, 31 July, so 1
  // January 2000 is not taken as an end. The completed date of B-4, 30 April, does count and
  // carries the bar past its finish date of 31 March.
  const Value limit = GD(2000, 1, 1);
  // Finished on paper on 31 May but not set complete by 15 June: the planned days have the
  // past-completion colour, the overrun colour fills 1 to 14 June, and the days after today stay
  // empty.
  Initiative("B-1", "Overdue", M{{"StartDate", GD(2019, 3, 1)}, {"FinishDate", GD(2019, 5, 31)}});
  Initiative("B-2", "Running", M{{"StartDate", GD(2019, 6, 1)}, {"FinishDate", GD(2019, 8, 31)}});
  Initiative("B-3", "Done", M{{"StartDate", GD(2019, 2, 1)}, {"FinishDate", GD(2019, 3, 31)}, {"SetAsComplete", true}});
  Initiative("B-4", "Done late", M{{"StartDate", GD(2019, 2, 1)}, {"FinishDate", GD(2019, 3, 31)}, {"SetAsComplete", true},
                                   {"CompletedDate", GD(2019, 4, 30)}});
  // Though set complete, this one is expected in the in-progress colour; its plan lies wholly
  // after the clock's day.
  Initiative("B-5", "Done at limit", M{{"StartDate", GD(2019, 7, 1)}, {"FinishDate", GD(2019, 7, 31)}, {"SetAsComplete", true},
                                       {"CompletedDate", limit}});
  // An earlier revised end stops the bar on 10 August and leaves light grey up to the old finish,
  // 11 to 20 August. For B-7 the revised end is later: 1 to 10 May are dark grey, and the overrun
  // starts on 11 May, counted from the revised end and not from the original one.
  Initiative("B-6", "Revised early", M{{"StartDate", GD(2019, 7, 1)}, {"FinishDate", GD(2019, 8, 20)},
                                       {"RevisedEndDate", GD(2019, 8, 10)}});
  Initiative("B-7", "Revised late", M{{"StartDate", GD(2019, 3, 1)}, {"FinishDate", GD(2019, 4, 30)},
                                      {"RevisedEndDate", GD(2019, 5, 10)}});
  Initiative("B-8", "No start");
  Browser b = Login("gantt-gina");
  const SeenSheet s = Exported(Export(b, M{}));
  struct Case {
    int row;
    int m, d;
    const char* fill;  // "" no fill
  };
  const std::vector<Case> cases = {
      {4, 2, 28, ""},        {4, 3, 1, "1BAF5C"},   {4, 5, 31, "1BAF5C"},  {4, 6, 1, "FF9334"},
      {4, 6, 14, "FF9334"},  {4, 6, 16, ""},        {5, 5, 31, ""},        {5, 6, 1, "C0E6CA"},
      {5, 8, 31, "C0E6CA"},  {5, 9, 1, ""},         {6, 2, 1, "32C1F0"},   {6, 3, 31, "32C1F0"},
      {6, 4, 1, ""},         {7, 4, 30, "32C1F0"},  {7, 5, 1, ""},         {8, 7, 1, "C0E6CA"},
      {8, 7, 31, "C0E6CA"},  {9, 8, 10, "C0E6CA"},  {9, 8, 11, "D9D9D9"},  {9, 8, 20, "D9D9D9"},
      {9, 8, 21, ""},        {10, 4, 30, "1BAF5C"}, {10, 5, 1, "404040"},  {10, 5, 10, "404040"},
      {10, 5, 11, "FF9334"}, {11, 3, 1, ""},
  };
  // Filled cells are also checked for the grey bottom line, which the bar's fill must not replace.
  for (const auto& c : cases) {
    const std::string cell = At(c.row, DayCol(2019, c.m, c.d));
    EXPECT_EQ(FillOf(s, cell), c.fill) << "row " << c.row << " " << c.m << "-" << c.d << " " << cell;
    if (*c.fill) { EXPECT_EQ(s.borders.at(cell)[3], (workbook_check::SeenBorder{"thin", "CCCCCC"})) << cell; }
  }
  // Day cells without a bar keep the grey bottom line.
  EXPECT_EQ(s.borders.at(At(11, DayCol(2019, 3, 1)))[3], (workbook_check::SeenBorder{"thin", "CCCCCC"}));
  // Closing: the today column rows 4 to the last data row, the right border after the last day, the
  // bottom border below the last row.
  const int today = DayCol(2019, 6, 15), last = DayCol(2019, 12, 31);
  // The today column wins over a bar: row 5 is in progress on 15 June and still has to show the
  // today colour. The header cell above it keeps its day number and gets no fill.
  for (int row = 4; row <= 11; ++row) EXPECT_EQ(FillOf(s, At(row, today)), "B12330") << row;
  EXPECT_EQ(FillOf(s, At(3, today)), "");
  EXPECT_EQ(s.At(At(3, today)), "15");
  // The right edge is drawn as border 0, the left one, of the column after the last day, and the
  // bottom edge as border 2, the top one, of the row below the data.
  EXPECT_EQ(s.borders.at(At(4, last + 1))[0], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at(At(11, last + 1))[0], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at("A12")[2], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at(At(12, last))[2], (workbook_check::SeenBorder{"thin", "000000"}));
}

// Nine milestones give seven marks: "First" and "Second" share 10 April, where the later one in
// the list wins, and "Outside" ends in 2021, beyond the chart.
TEST_F(GanttTest, MilestoneMarksAndComments) {
  REQUIRE_OPENPYXL();
  // By default a milestone has neither RAG nor status, which gives the neutral mark colour
  // expected for "Launch" and "Early". `more` is applied last and can replace a default.
  auto ms = [](const std::string& name, Value end, M more = {}) {
    M m{{"Name", name}, {"StartDate", GD(2019, 5, 1)}, {"EndDate", end}, {"Type", "Go-live"}, {"Owner", "Olga"},
        {"Region", Value(List{Value("ASA")})}, {"Country", Value(List{})}};
    for (const auto& k : more.KeyList()) m.Set(k, more.Get(k));
    return Value(m);
  };
  Initiative("M-1", "Marked", M{{"StartDate", GD(2019, 3, 1)}, {"FinishDate", GD(2019, 8, 31)},
                                {"Milestones", Value(List{ms("First", GD(2019, 4, 10), M{{"RAG", "amber"}}),
                                                          ms("Second", GD(2019, 4, 10), M{{"Status", "COMPLETED"}, {"RAG", "red"}}),
                                                          ms("Launch", GD(2019, 5, 5)),
                                                          ms("Today", GD(2019, 6, 15), M{{"RAG", "blue"}}),
                                                          ms("Say \"hi\" \\ there\nnext line", GD(2019, 7, 1), M{{"RAG", "AMBER"}}),
                                                          ms("Outside", GD(2021, 1, 1))})}});
  Initiative("M-2", "Overdue", M{{"StartDate", GD(2019, 3, 1)}, {"FinishDate", GD(2019, 4, 30)},
                                 {"Milestones", Value(List{ms("Early", GD(2019, 2, 10)), ms("On bar", GD(2019, 3, 20), M{{"RAG", "Amber"}}),
                                                           ms("Done", GD(2019, 4, 1), M{{"Completed", true}})})}});
  Browser b = Login("gantt-gina");
  std::string path;
  const SeenSheet s = Exported(Export(b, M{}), &path);
  const SeenNotes notes = ReadNotes(path);
  struct Mark {
    int row, m, d;
    const char* fill;
    const char* font;
  };
  // Completion outranks RAG: "Second" is red but completed and gets the completed colour, as
  // "Done" does through its flag. "AMBER" and "Amber" give the same colour, so case does not
  // matter. A mark ahead of the bar, "Early" on 10 February, still fills its cell in the bar's
  // colour. An empty font means that the mark's colour is not checked.
  const std::vector<Mark> marks = {
      {4, 4, 10, "C0E6CA", "1565C0"}, {4, 5, 5, "C0E6CA", "757575"}, {4, 6, 15, "B12330", ""},
      {4, 7, 1, "C0E6CA", "A06001"},  {5, 2, 10, "1BAF5C", "757575"}, {5, 3, 20, "1BAF5C", "A06001"},
      {5, 4, 1, "1BAF5C", "1565C0"},
  };
  for (const auto& m : marks) {
    const std::string cell = At(m.row, DayCol(2019, m.m, m.d));
    EXPECT_EQ(s.At(cell), "\xE2\x97\x86") << cell;
    EXPECT_EQ(FillOf(s, cell), m.fill) << cell;
    if (*m.font) { EXPECT_EQ(s.fonts.at(cell).color, m.font) << cell; }
    ASSERT_TRUE(notes.comments.count(cell)) << cell;
    EXPECT_EQ(notes.comments.at(cell).first, "Milestone");
  }
  // One mark and one comment per end date, and none outside the chart's days.
  EXPECT_EQ(notes.comments.size(), marks.size());
  // Finding "Second" and not "First" shows that the later milestone replaces the comment and is
  // not appended to it.
  EXPECT_NE(notes.comments.at(At(4, DayCol(2019, 4, 10))).second.find("Second"), std::string::npos);
  EXPECT_EQ(notes.comments.at(At(4, DayCol(2019, 4, 10))).second.find("First"), std::string::npos);
  // The example comment, exactly: the owner shown (CF7_8 enabled, CF7_6 not).
  EXPECT_EQ(notes.comments.at(At(4, DayCol(2019, 5, 5))).second,
            " :  \n Launch  \n Region : ASA  \n Country :  \n Start Date : 2019-05-01 \n End Date : 2019-05-05"
            " \n Type : Go-live \n Owner : Olga");
  // Quotes and backslashes stand literally; a line feed of the name becomes a line of its own.
  EXPECT_EQ(notes.comments.at(At(4, DayCol(2019, 7, 1))).second.rfind(" :  \n Say \"hi\" \\ there \n next line  \n Region", 0), 0u);
}

// Grouped rows: a milestone of a five shift only in its row; one without five shift in every row, except
// where the row's own last milestone before it has the same later end.
TEST_F(GanttTest, GroupedMilestonesByFiveShift) {
  REQUIRE_OPENPYXL();
  auto ms = [](const std::string& name, const std::string& shift, Value end) {
    return Value(M{{"Name", name}, {"FiveShift", shift}, {"StartDate", GD(2019, 3, 1)}, {"EndDate", end}});
  };
  // Row X takes "Own X", drops "Common A" for its equal end, skips "Own Y" and takes "Common B":
  // two marks. Row Y skips "Own X", so "Common A" stays, followed by "Own Y" and "Common B": three
  // marks. That makes the five comments counted at the end.
  Initiative("S-1", "Shared", M{{"FiveShifts", Value(List{Value("X"), Value("Y")})}, {"StartDate", GD(2019, 3, 1)},
                                {"FinishDate", GD(2019, 8, 31)},
                                {"Milestones", Value(List{ms("Own X", "X", GD(2019, 4, 10)), ms("Common A", "", GD(2019, 4, 10)),
                                                          ms("Own Y", "Y", GD(2019, 5, 5)), ms("Common B", "", GD(2019, 6, 1))})}});
  Browser b = Login("gantt-gina");
  std::string path;
  const SeenSheet s = Exported(Export(b, M{{"FiveShift", "yes"}}), &path);
  const SeenNotes notes = ReadNotes(path);
  // Looks a comment up with the days starting at column 5, as grouped sheets need. "(none)" tells
  // an absent comment from an empty one.
  auto note = [&](int row, int m, int d) {
    auto it = notes.comments.find(At(row, DayCol(2019, m, d, 5)));
    return it == notes.comments.end() ? std::string("(none)") : it->second.second;
  };
  // The checks below read rows 4 and 5 as these two groups, so another order ends the test here.
  ASSERT_EQ(s.At("A4"), "Shift X");
  ASSERT_EQ(s.At("A5"), "Shift Y");
  EXPECT_NE(note(4, 4, 10).find("Own X"), std::string::npos);  // the common one of the same end is left out
  EXPECT_EQ(note(4, 5, 5), "(none)");
  EXPECT_NE(note(4, 6, 1).find("Common B"), std::string::npos);
  EXPECT_NE(note(5, 4, 10).find("Common A"), std::string::npos);
  EXPECT_NE(note(5, 5, 5).find("Own Y"), std::string::npos);
  EXPECT_NE(note(5, 6, 1).find("Common B"), std::string::npos);
  EXPECT_EQ(notes.comments.size(), 5u);
}

// Without data the header's row 3 counts as the last one. The legend's title is two rows below it,
// as in a filled chart, and the entries start on row 6.
TEST_F(GanttTest, LegendWithoutInitiatives) {
  REQUIRE_OPENPYXL();
  Browser b = Login("gantt-gina");
  const SeenSheet s = Exported(Export(b, M{}));
  EXPECT_EQ(s.At("B5"), "Legend");
  EXPECT_TRUE(s.bold.at("B5"));
  const std::vector<std::pair<std::string, std::string>> legend = {
      {"On Track", "00A800"},  {"At Risk", "FF9900"},          {"Mgmt Support Required", "A80000"},
      {"Delayed or Re-baselined", "808080"}, {"Current Date", "B12330"}, {"Completed", "32C1F0"},
      {"In Progress", "C0E6CA"}, {"Past Completion Date", "1BAF5C"}, {"Earlier Revised End Date", "D9D9D9"},
      {"Delayed Revised End Date", "404040"}, {"Overrun", "FF9334"}};
  for (size_t i = 0; i < legend.size(); ++i) {
    const std::string r = std::to_string(6 + i);
    EXPECT_EQ(s.At("B" + r), legend[i].first);
    EXPECT_EQ(s.borders.at("A" + r)[1], (workbook_check::SeenBorder{"thin", "000000"})) << r;
    // The first four entries explain the flags and show their colour in the font of the mark; the
    // others explain bars and show it as the fill of the cell. A new flag entry would move this
    // bound.
    if (i < 4) {
      EXPECT_EQ(s.At("A" + r), "\xE2\x96\xA0");
      EXPECT_EQ(s.fonts.at("A" + r).name, "Wingdings");
      EXPECT_EQ(s.fonts.at("A" + r).color, legend[i].second) << r;
    } else {
      EXPECT_EQ(FillOf(s, "A" + r), legend[i].second) << r;
    }
  }
  // With no rows the today column and the right border lie on rows 3 and 4, and the bottom border,
  // drawn last, on row 4.
  const int today = DayCol(2019, 6, 15), last = DayCol(2019, 12, 31);
  EXPECT_EQ(FillOf(s, At(3, today)), "B12330");
  EXPECT_EQ(s.At(At(3, today)), "15");
  EXPECT_EQ(s.borders.at(At(3, last + 1))[0], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at(At(4, last + 1))[0], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at("A4")[2], (workbook_check::SeenBorder{"thin", "000000"}));
  EXPECT_EQ(s.borders.at(At(4, today))[2], (workbook_check::SeenBorder{"thin", "000000"}));
}

TEST_F(GanttTest, FiltersSelectTheInitiatives) {
  Initiative("F-1", "Tagged", M{{"Tag3", true}, {"ProjectClassification", "Core"}});
  // The id is kept because the InitiativeId filter takes the database id in hex, not the "F-2"
  // stored as InitiativeID.
  const auto second = Initiative("F-2", "Amber", M{{"DisplayProgress", "Amber"}, {"ProjectClassification", "Core"}});
  Initiative("F-3", "Other", M{{"Tag3", false}, {"ProjectClassification", "Edge"}});
  Browser b = Login("gantt-gina");
  struct Case {
    M body;
    std::vector<std::string> names;
  };
  // Values within one list are alternatives, while different filters must hold together: Tag3 with
  // "Edge" selects nothing, because the one "Edge" initiative has Tag3 set to false. The Tag
  // filter names the field that has to be true.
  const std::vector<Case> cases = {
      {M{}, {"Tagged", "Amber", "Other"}},
      {M{{"Tag", "Tag3"}}, {"Tagged"}},
      {M{{"DisplayProgress", Value(List{Value("Amber"), Value("Red")})}}, {"Amber"}},
      {M{{"ProjectClassification", Value(List{Value("Core")})}}, {"Tagged", "Amber"}},
      {M{{"InitiativeId", Value(List{Value(second.Hex())})}}, {"Amber"}},
      {M{{"Tag", "Tag3"}, {"ProjectClassification", Value(List{Value("Edge")})}}, {}},
  };
  for (const auto& c : cases) {
    // The clock stands still, so exports after the first get numbered names. The file is therefore
    // opened under the name in the answer.
    Answer a = Export(b, c.body);
    ASSERT_TRUE(a.json.IsString()) << toolkit::Jsonify(Value(c.body)) << ": " << a.body;
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + a.json.Str());
    std::vector<std::string> names;
    // The legend's row depends on the number of hits, so names are collected until it appears; the
    // limit of 20 ends the loop should it never do so. With no hits row 4 is the blank one and the
    // legend is on row 5.
    for (int r = 4; sheets[0].At("B" + std::to_string(r)) != "Legend" && r < 20; ++r) {
      if (sheets[0].At("A" + std::to_string(r)).empty()) continue;  // the blank row above the legend
      names.push_back(sheets[0].At("B" + std::to_string(r)));
    }
    EXPECT_EQ(names, c.names) << toolkit::Jsonify(Value(c.body));
  }
}

// The audit count and the folder's names are taken ahead of the first refusal and compared at the
// very end, so a trace left by one of the refused requests in between shows up there.
TEST_F(GanttTest, RefusalsWriteNothing) {
  Initiative("R-1", "Any");
  Browser b = Login("gantt-gina");
  const size_t audits = Audits();
  const std::set<std::string> files = Folder();
  struct Case {
    const char* what;
    M body;
    std::string message;  // empty: any text
  };
  // The years 1990 to 2034 have 16,436 days. With four fixed columns and the border column that
  // makes 16,441, above the 16,384 columns a worksheet can hold; one year less needs 16,076 and
  // fits.
  const std::vector<Case> cases = {
      {"Tag11", M{{"Tag", "Tag11"}}, "Tag must be one of Tag1 to Tag10"},
      {"unreadable start", M{{"StartYear", "2019-13-01"}}, ""},
      {"start no date", M{{"StartYear", "soon"}, {"EndYear", "soon"}}, ""},
      {"end before start", M{{"StartYear", "2020-01-01"}, {"EndYear", "2019-12-31"}}, ""},
      {"beyond the columns", M{{"StartYear", "1990-01-01"}, {"EndYear", "2034-12-31"}}, ""},
      {"no object id", M{{"InitiativeId", Value(List{Value("nope")})}}, ""},
  };
  for (const auto& c : cases) {
    Answer a = Export(b, c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.what;
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty()) << c.what;
    if (!c.message.empty()) { EXPECT_EQ(a.json.AsM().GetString("Message"), c.message); }
  }
  // 44 years still fit: 4 fixed columns, 16,071 days and the border column.
  Answer fits = Export(b, M{{"StartYear", "1990-01-01"}, {"EndYear", "2033-12-31"}});
  ASSERT_TRUE(fits.json.IsString()) << fits.body;
  // Removed at once because Folder() is later compared with the names from before. Its owner
  // record is hidden from that list and goes in TearDown.
  std::filesystem::remove(base_->DownloadPath + "/" + fits.json.Str());
  // Without the Read right on initiatives (an owned-only right is not enough).
  for (const char* who : {"gantt-bert", "gantt-otto"}) {
    Browser other = Login(who);
    Answer denied = Export(other, M{});
    ASSERT_TRUE(denied.json.IsMap()) << denied.body;
    EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << who;
  }
  // A download folder that does not exist.
  const std::string folder = base_->DownloadPath;
  // The server reads the same object, so the path is changed for one request and put back ahead of
  // the assertions. A failing ASSERT returns at once and would otherwise leave later tests with
  // the wrong folder.
  base_->DownloadPath = folder + "/missing";
  Answer lost = Export(b, M{});
  base_->DownloadPath = folder;
  ASSERT_TRUE(lost.json.IsMap()) << lost.body;
  EXPECT_TRUE(lost.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
  EXPECT_EQ(Audits(), audits + 1);  // the one export that fitted
  EXPECT_EQ(Folder(), files);
  // A browser that never logged in is redirected and gets no JSON error, so the status is checked
  // here and not the body.
  Browser nobody;
  EXPECT_EQ(Export(nobody, M{}).status, 307);
}

// Replaces the clock SetUp put in; TearDown takes this one out as well. With time standing still
// both exports want the same name, and the second has to move aside without overwriting the first.
// Numbering starts at 2.
TEST_F(GanttTest, TwoExportsInOneSecondGiveTwoFiles) {
  Controller()->SetClock([] { return Time::Date(2019, 6, 15, 12, 0, 7); });
  Browser b = Login("gantt-gina");
  Answer first = Export(b, M{});
  Answer second = Export(b, M{});
  ASSERT_TRUE(first.json.IsString()) << first.body;
  ASSERT_TRUE(second.json.IsString()) << second.body;
  EXPECT_NE(first.json.Str(), second.json.Str());
  const std::string stamp = "Ganttchart_" + [] {
    const Time t = Time::Date(2019, 6, 15, 12, 0, 7).Local();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d_%02d_%02d", t.Year(), t.Month(), t.Day(), t.Civil().hour,
                  t.Civil().minute, t.Civil().second);
    return std::string(buf);
  }();
  EXPECT_EQ(first.json.Str(), stamp + ".xlsx");
  EXPECT_EQ(second.json.Str(), stamp + " (2).xlsx");
  EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/" + first.json.Str()));
  EXPECT_TRUE(std::filesystem::exists(base_->DownloadPath + "/" + second.json.Str()));
}

}  // namespace
}  // namespace duvev_dashboard_test
