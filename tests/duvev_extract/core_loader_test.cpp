// The core-project loader against the embedded store, with users in the access-control database.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::CoreExtractResult;
using duvev::controllers::ExtractSettings;
using duvev::controllers::TextMap;
using duvev_controllers_test::Capture;
using toolkit::M;

// The tests address columns from 0, so the highest one in use, 60, is the last of the 61.
constexpr size_t kCoreColumns = 61;
const std::string kAppYes = "5a1b0000000000000000c3c3";
const std::string kAppApproval = "5a1b0000000000000000d4d4";

// A value that is no list gives an empty result, so a missing field and an empty list look alike
// here. An entry that is not a text becomes a marker instead of being dropped, so that the
// comparison fails visibly.
std::vector<std::string> Texts(const toolkit::Value& v) {
  std::vector<std::string> out;
  if (!v.IsList()) return out;
  for (const toolkit::Value& e : v.Items()) out.push_back(e.IsString() ? e.Str() : "<not a text>");
  return out;
}

// Each test writes a text file from a few chosen columns, runs the loader on it and compares the
// stored rows. The settings and user maps are members that Load passes on with each call, so a
// test can change them before loading.
class CoreLoader : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    Drop("RawCoreExtract");
    // The in-scope tables keep their entries from one load to the next, so without this the
    // entries of an earlier test would be counted too.
    for (const std::string& app : {kAppA, kAppB, kAppYes, kAppApproval}) Drop("tb_" + app + "_Inscope");
    // "Unit A" and "Unit Led" share one application, which shows that the type of a row follows
    // its unit and not the application. "Unit None" is listed but has an empty id, and its rows
    // must be skipped like those of an unlisted unit.
    settings_.AppMap = {{"Unit A", kAppA},        {"Unit B", kAppB},   {"Unit Yes", kAppYes},
                        {"Unit Approval", kAppApproval}, {"Unit None", ""}, {"Unit Led", kAppA}};
    // Rows of these applications are read from the project's columns, for example the sponsor from
    // 24 instead of 8. kAppA is left out on purpose, so that both ways are covered.
    settings_.ProjectLevelApps = {kAppB, kAppYes, kAppApproval};
    settings_.YesFilterApp = kAppYes;
    settings_.ApprovalFilterApp = kAppApproval;
    settings_.CbLedPortals = {"Unit Led", "Unit Elsewhere"};
    settings_.CompliancePortal = "Unit Yes";
    // The keys are the application id followed directly by the user id, or by the full name in
    // UserID. A person is therefore known in one application alone: "pm1" is found for kAppA and
    // not for kAppB.
    users_.MasterUser = {{kAppA + "pm1", "Pat Manager"}, {kAppA + "ae1", "Alex Exec"}};
    users_.UserID = {{kAppA + "Terry Lead", "tl1"}};
  }
  // A core row of the unit for the project (column 18) named `name` (column 19).
  static std::string Core(const std::string& unit, const std::string& name, std::map<size_t, std::string> more = {}) {
    more[1] = unit;
    more[19] = name;
    // The default goes in when the column was not given at all, so a test may still pass an empty
    // text for it.
    if (!more.count(18)) more[18] = "PRJ-" + name;
    if (!more.count(4)) more[4] = "PRG-" + name;
    return Row(kCoreColumns, more);
  }
  std::string File(const std::vector<std::string>& rows) const {
    std::string content = Header(kCoreColumns) + "\n";
    for (const std::string& r : rows) content += r + "\n";
    return WriteFile("core.txt", content);
  }
  std::pair<CoreExtractResult, toolkit::Error> Load(const std::vector<std::string>& rows) const {
    return base_->CoreExtractRAW(Folder(), File(rows), users_.MasterUser, users_.UserID, settings_);
  }
  static std::map<std::string, M> ByName() {
    std::map<std::string, M> out;
    // Rows with the same project name fall together and the last one read stays. Tests that need
    // every row read Stored directly.
    for (const M& row : Stored("RawCoreExtract")) out[row.GetString("ProjectName")] = row;
    return out;
  }
  ExtractSettings settings_;
  duvev::controllers::UserMaps users_;
};

TEST_F(CoreLoader, AHeaderOnlyFileStoresNothing) {
  Capture out(1);
  auto [result, err] = Load({});
  // The capture ends before the first check, so the text holds what the load printed and nothing
  // from the checks.
  std::string printed = out.Stop();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(result.AppWillGenerate.empty());
  EXPECT_TRUE(result.ProgramProjectID.empty());
  // The column count is taken from the header, and both in-scope messages appear even though there
  // is no application to write a table for.
  EXPECT_EQ(printed, "Path Core Extract :  " + Folder() + "/core.txt\n**********>  61  <*********\n"
                     "Insert Master Inscope each Portal\n[Done] Insert Master Inscope each Portal\n");
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
}

TEST_F(CoreLoader, UnitsAndScreening) {
  struct Case {
    std::string unit, name;
    std::map<size_t, std::string> columns;
    bool stored;
  };
  // Column 32 must be "yes" in any case of letters, but as a whole and without trimming: "YES"
  // passes, while "y" and "yes " with its blank do not. Column 34 must be "Approved", and "yes" in
  // column 32 does not replace it. "plain1" fails both conditions and is still stored, because
  // each filter applies to its own application.
  const std::vector<Case> cases = {
      {"Unit X", "unmapped", {}, false},
      {"Unit None", "empty id", {}, false},
      {"Unit Yes", "yes1", {{32, "Yes"}}, true},
      {"Unit Yes", "yes2", {{32, "YES"}}, true},
      {"Unit Yes", "yes3", {{32, "no"}}, false},
      {"Unit Yes", "yes4", {{32, "y"}}, false},
      {"Unit Yes", "yes5", {{32, ""}}, false},
      {"Unit Yes", "yes6", {{32, "yes "}}, false},
      {"Unit Approval", "appr1", {{34, "Approved"}}, true},
      {"Unit Approval", "appr2", {{34, "Pending"}}, false},
      {"Unit Approval", "appr3", {{32, "yes"}}, false},
      {"Unit A", "plain1", {{32, "no"}, {34, "Pending"}}, true},
      {"Unit B", "plain2", {}, true},
  };
  std::vector<std::string> rows;
  // All cases go into one file, so the test also shows that a skipped row does not stop those
  // after it.
  for (const Case& c : cases) rows.push_back(Core(c.unit, c.name, c.columns));
  auto [result, err] = Load(rows);
  ASSERT_FALSE(err) << err.Text();
  std::map<std::string, M> stored = ByName();
  for (const Case& c : cases) EXPECT_EQ(stored.count(c.name), c.stored ? 1u : 0u) << c.name;
  EXPECT_EQ(result.AppWillGenerate, (TextMap{{"Unit A", kAppA}, {"Unit B", kAppB}, {"Unit Yes", kAppYes},
                                             {"Unit Approval", kAppApproval}}));
  // A skipped row must leave no trace in the project map either, whether its unit is unknown or
  // the filter rejected it.
  EXPECT_EQ(result.ProgramProjectID.count("PRJ-unmapped"), 0u);
  EXPECT_EQ(result.ProgramProjectID.count("PRJ-yes3"), 0u);
}

TEST_F(CoreLoader, FieldsOfTheRecord) {
  // The first two rows hold different texts in the program and project columns, such as "Sponsor8"
  // and "Sponsor24", so a value shows which column it was read from. The last two serve for the
  // type and progress rules.
  std::vector<std::string> rows = {
      Core("Unit A", "program row",
           {{4, "P4"}, {5, "Program five"}, {6, "Name in file"}, {7, "pm1"}, {8, "Sponsor8"}, {10, "Exec in file"},
            {11, "ae9"}, {14, "Problem14"}, {15, "Desc15"}, {20, "pm20"}, {24, "Sponsor24"}, {29, "Driver"},
            {35, "2019-03-05 10:00"}, {36, "05/03/2019"}, {41, "Desc41"}, {42, "100.5"}, {43, "0.25"},
            {46, "Problem46"}, {50, "Green"}, {58, "Terry Lead"}}),
      Core("Unit B", "project row",
           {{4, "P4"}, {5, "Program five"}, {6, "pm6"}, {7, "pm1"}, {14, "Problem14"}, {15, "Desc15"},
            {20, "Manager20"}, {21, "pm21"}, {22, "Exec22"}, {23, ""}, {24, "Sponsor24"}, {41, "Desc41"},
            {42, "abc"}, {43, "7"}, {46, "Problem46"}, {50, "AMBER"}, {58, "Unknown Lead"}}),
      Core("Unit Led", "led", {{50, "blue"}}),
      Core("Unit Yes", "compliance", {{32, "yes"}, {50, ""}}),
  };
  auto [result, err] = Load(rows);
  ASSERT_FALSE(err) << err.Text();
  std::map<std::string, M> stored = ByName();
  // Fatal, because operator[] below would quietly create an empty record for a missing name, and
  // the checks would then report field errors instead of the missing row.
  ASSERT_EQ(stored.size(), 4u);

  const M& p = stored["program row"];
  // The order of the keys is compared as well, so a field that is added to the record or moved
  // within it has to be changed here too.
  EXPECT_EQ(p.KeyList(), (std::vector<std::string>{
                             "_id", "ProgramID", "ProjectID", "SCCategory", "App", "LifeCycleId", "TechnologyLead",
                             "TechnologyLeadArray", "TechnologyLeadID", "Stakeholder", "StakeholderID", "ProgramName",
                             "ProjectName", "StartDate", "FinishDate", "ProjectDescription", "ProjectManager",
                             "ProjectManagerID", "AccountableExecutive", "AccountableExecutiveID", "PlannedCost",
                             "DisplayProgress", "ProblemStatement", "ProjectDriver", "ProjectDriverMulti", "Type",
                             "CBLedInitiatives", "Sponsor", "InScope"}));
  EXPECT_EQ(p.GetString("ProgramID"), "P4");
  EXPECT_EQ(p.GetString("ProjectID"), "PRJ-program row");
  EXPECT_EQ(p.GetString("ProgramName"), "Program five");
  EXPECT_EQ(p.GetString("App"), kAppA);
  EXPECT_EQ(p.GetString("ProjectManager"), "Pat Manager");  // from the user map
  EXPECT_EQ(Texts(p.Get("ProjectManagerID")), (std::vector<std::string>{"pm1"}));
  EXPECT_EQ(p.GetString("AccountableExecutive"), "Exec in file");  // ae9 is not in the map
  EXPECT_EQ(Texts(p.Get("AccountableExecutiveID")), (std::vector<std::string>{"ae9"}));
  EXPECT_EQ(p.GetString("Sponsor"), "Sponsor8");
  EXPECT_EQ(p.GetString("ProblemStatement"), "Problem14");
  EXPECT_EQ(p.GetString("ProjectDescription"), "Desc15");
  EXPECT_EQ(p.GetString("ProjectDriver"), "Driver");
  // The time of day is dropped: 10:00 becomes midnight UTC. The finish date has its parts in
  // another order and gives the zero time, without failing the load.
  EXPECT_EQ(p.Get("StartDate").AsTime().UTC().RFC3339Nano(), "2019-03-05T00:00:00Z");
  EXPECT_TRUE(p.Get("FinishDate").AsTime().IsZero());
  // The sum of columns 42 and 43: 100.5 + 0.25 = 100.75. In the project row "abc" counts as 0, so
  // 0 + 7 gives 7.
  EXPECT_DOUBLE_EQ(p.GetFloat64("PlannedCost"), 100.75);
  // The colour is put into small letters behind a digit: 3 for green, 2 for amber. Any other text
  // tried here, "blue" or an empty one, becomes "1red".
  EXPECT_EQ(p.GetString("DisplayProgress"), "3green");
  EXPECT_EQ(p.GetString("TechnologyLead"), "Terry Lead");
  // Found through the name in column 58: kAppA + "Terry Lead" leads to "tl1". For a name that is
  // not in the map the list holds one empty text and is not itself empty, as the project row
  // shows.
  EXPECT_EQ(Texts(p.Get("TechnologyLeadID")), (std::vector<std::string>{"tl1"}));
  EXPECT_EQ(p.GetString("Type"), "BANKWIDE");
  EXPECT_FALSE(p.Get("CBLedInitiatives").Bool());

  const M& q = stored["project row"];
  // For a project-level application the project stands in for its program: id and name come from
  // columns 18 and 19, although 4 and 5 are filled.
  EXPECT_EQ(q.GetString("ProgramID"), "PRJ-project row");
  EXPECT_EQ(q.GetString("ProgramName"), "project row");
  EXPECT_EQ(q.GetString("ProjectManager"), "Manager20");  // pm21 of B is not in the map
  EXPECT_EQ(Texts(q.Get("ProjectManagerID")), (std::vector<std::string>{"pm21"}));
  EXPECT_EQ(q.GetString("AccountableExecutive"), "Exec22");
  EXPECT_EQ(Texts(q.Get("AccountableExecutiveID")), (std::vector<std::string>{""}));
  EXPECT_EQ(q.GetString("Sponsor"), "Sponsor24");
  EXPECT_EQ(q.GetString("ProblemStatement"), "Problem46");
  EXPECT_EQ(q.GetString("ProjectDescription"), "Desc41");
  EXPECT_DOUBLE_EQ(q.GetFloat64("PlannedCost"), 7);
  EXPECT_EQ(q.GetString("DisplayProgress"), "2amber");
  EXPECT_EQ(Texts(q.Get("TechnologyLeadID")), (std::vector<std::string>{""}));

  EXPECT_EQ(stored["led"].GetString("DisplayProgress"), "1red");
  // The unit is in CbLedPortals, which gives this type and sets the flag. The compliance unit has
  // a type of its own and sets the flag too; other units are BANKWIDE without it.
  EXPECT_EQ(stored["led"].GetString("Type"), "CBLED");
  EXPECT_TRUE(stored["led"].Get("CBLedInitiatives").Bool());
  EXPECT_EQ(stored["compliance"].GetString("DisplayProgress"), "1red");
  EXPECT_EQ(stored["compliance"].GetString("Type"), "FCCCOMPLIANCE");
  EXPECT_TRUE(stored["compliance"].Get("CBLedInitiatives").Bool());

  EXPECT_EQ(result.ProgramProjectID.at("PRJ-project row"), "P4");  // column 4 also for project-level rows
}

TEST_F(CoreLoader, InScopeListsAndTables) {
  struct Case {
    std::string name, column;
    std::vector<std::string> list;
  };
  // "&amp" is taken out before the text is split at ";". So "C&amp;D" becomes "C;D" and gives two
  // entries, while "A &amp B" keeps the blanks from both sides. Empty pieces are dropped before
  // trimming: ";;" gives nothing, but the blank piece in "; ;" survives as an empty text. Trimming
  // removes blanks and leaves the tab, and repeated entries stay in the row's list.
  const std::vector<Case> cases = {{"three", " Alpha ; Beta ; Alpha ", {"Alpha", "Beta", "Alpha"}},
                                   {"amp", "A &amp B", {"A  B"}},
                                   {"amp before separator", "C&amp;D", {"C", "D"}},
                                   {"two separators", ";;", {}},
                                   {"one blank", "; ;", {""}},
                                   {"tab kept", "\tE ", {"\tE"}},
                                   {"empty", "", {}}};
  std::vector<std::string> rows;
  for (const Case& c : cases) rows.push_back(Core("Unit A", c.name, {{60, c.column}}));
  rows.push_back(Core("Unit B", "other app", {{60, "Alpha;Zeta"}}));
  Capture out(1);
  auto [result, err] = Load(rows);
  std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  std::map<std::string, M> stored = ByName();
  for (const Case& c : cases) EXPECT_EQ(Texts(stored[c.name].Get("InScope")), c.list) << c.name;

  std::vector<std::string> idsA, idsB;
  // The table has one record for each distinct entry of the application, so "Alpha" is there once
  // although one row names it twice. "Alpha" of Unit B goes into that application's own table.
  for (const M& r : Stored("tb_" + kAppA + "_Inscope")) idsA.push_back(r.GetString("_id"));
  for (const M& r : Stored("tb_" + kAppB + "_Inscope")) idsB.push_back(r.GetString("_id"));
  std::sort(idsA.begin(), idsA.end());
  std::sort(idsB.begin(), idsB.end());
  // The empty entry of "; ;" gets no record (the store needs an id).
  EXPECT_EQ(idsA, (std::vector<std::string>{"\tE", "A  B", "Alpha", "Beta", "C", "D"}));
  EXPECT_EQ(idsB, (std::vector<std::string>{"Alpha", "Zeta"}));
  // The printed number counts the distinct entries, including the empty one: Alpha, Beta, "A  B",
  // C, D, the empty text and the entry with the tab make 7, although 6 records are stored.
  EXPECT_NE(printed.find("Inscope in :  tb_" + kAppA + "_Inscope >>>> 7\n"), std::string::npos) << printed;

  // The tables only grow: a second load adds its new entries to the old ones.
  Drop("RawCoreExtract");
  ASSERT_FALSE(Load({Core("Unit B", "again", {{60, "Omega"}})}).second);
  // Alpha and Zeta from the first load and Omega from the second.
  EXPECT_EQ(Stored("tb_" + kAppB + "_Inscope").size(), 3u);
}

TEST_F(CoreLoader, TwoRowsOfOneProjectAreBothStored) {
  auto [result, err] = Load({Core("Unit A", "first", {{18, "PRJ"}, {4, "P-old"}}),
                             Core("Unit A", "second", {{18, "PRJ"}, {4, "P-new"}})});
  ASSERT_FALSE(err);
  std::vector<M> rows = Stored("RawCoreExtract");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].Get("_id").AsObjectId().Hex(), rows[1].Get("_id").AsObjectId().Hex());
  // Both rows name the project "PRJ", and the map can hold one program for it: the later row wins
  // with "P-new".
  EXPECT_EQ(result.ProgramProjectID, (TextMap{{"PRJ", "P-new"}}));
}

TEST_F(CoreLoader, FailuresAreReturned) {
  {
    auto [result, err] = base_->CoreExtractRAW(Folder(), "absent.txt", users_.MasterUser, users_.UserID, settings_);
    EXPECT_TRUE(err);
  }
  // A file that can be loaded, so that the error in the next block comes from the controller's
  // store access and not from reading the file.
  const std::string name = File({Core("Unit A", "never")});
  {
    auto [result, err] = RefusedBase().CoreExtractRAW(Folder(), name, users_.MasterUser, users_.UserID, settings_);
    EXPECT_TRUE(err);
    EXPECT_TRUE(result.AppWillGenerate.empty());
  }
  EXPECT_TRUE(Stored("RawCoreExtract").empty());

  std::vector<std::string> rows;
  for (int i = 1; i <= 4; ++i) rows.push_back(Core("Unit A", "r" + std::to_string(i)));
  toolkit::Error err;
  CoreExtractResult result;
  {
    // A copy, so that the small batch size does not stay set on the shared controller.
    duvev::controllers::BaseController b = *base_;
    b.ExtractSaveBatch = 1;  // one save per row
    // The failure is limited to this block. With one save per row, the third save belongs to "r3";
    // with larger batches the four rows might never reach a third save.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "RawCoreExtract", 3));
    std::tie(result, err) = b.CoreExtractRAW(Folder(), File(rows), users_.MasterUser, users_.UserID, settings_);
  }
  EXPECT_EQ(err.Text(), "injected failure");
  // A failed load reports no applications, even though two rows had been stored by then.
  EXPECT_TRUE(result.AppWillGenerate.empty());
  std::vector<std::string> names;
  for (const M& row : Stored("RawCoreExtract")) names.push_back(row.GetString("ProjectName"));
  // What was saved before the failure stays in the table, and the load stops there: "r4" is not
  // tried after "r3" has failed.
  EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2"}));
}

}  // namespace
}  // namespace duvev_extract_test
