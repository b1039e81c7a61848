// The risk loader against the embedded store.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::ExtractSettings;
using duvev_controllers_test::Capture;
using toolkit::M;

constexpr size_t kRiskColumns = 44;

// Every test starts with an empty RawRisk and one set of settings: two units with an app, and one
// mapped to an empty id. Only the app of Unit B is listed as project level, which changes where
// its ProgramID is taken from.
class RiskLoader : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    // The tests compare exact row counts, so rows left by an earlier test would break them.
    Drop("RawRisk");
    settings_.AppMap = {{"Unit A", kAppA}, {"Unit B", kAppB}, {"Unit Empty", ""}};
    settings_.ProjectLevelApps = {kAppB};
  }
  // A risk row of the unit named `name`, with further columns.
  static std::string Risk(const std::string& unit, const std::string& name, std::map<size_t, std::string> more = {}) {
    // The unit and the name overwrite whatever the caller passed for columns 1 and 36. Columns 4
    // and 15 get a default built from the name only when the caller gave none, so a test can set
    // its own ids.
    more[1] = unit;
    more[36] = name;
    if (!more.count(4)) more[4] = "PRG-" + name;
    if (!more.count(15)) more[15] = "PRJ-" + name;
    return Row(kRiskColumns, more);
  }
  // Writes the header line and then the given rows, and returns the file name for the loader call.
  // An empty list gives a file that holds the header alone.
  std::string File(const std::vector<std::string>& rows) const {
    std::string content = Header(kRiskColumns) + "\n";
    for (const std::string& r : rows) content += r + "\n";
    return WriteFile("risks.txt", content);
  }
  // The stored rows by their name.
  static std::map<std::string, M> ByName() {
    // Keyed by name, so two rows of the same name would count as one. The tests give each row a
    // name of its own for that reason.
    std::map<std::string, M> out;
    for (const M& row : Stored("RawRisk")) out[row.GetString("Name")] = row;
    return out;
  }
  ExtractSettings settings_;
};

TEST_F(RiskLoader, StoresTheRowsOfMappedUnitsWithTheirTranslatedCodes) {
  struct Status {
    std::string text, stored;
  };
  // The codes are matched with their exact case: "OPEN" is stored as "Open", while "Open" and
  // "open" give an empty status. Likewise "cancelled" is known and "CANCELLED" is not. An unknown
  // code does not drop the row.
  const std::vector<Status> statuses = {{"OPEN", "Open"},       {"Open", ""},       {"open", ""},
                                        {"cancelled", "Canceled"}, {"CANCELLED", ""}, {"WORK_IN_PROGRESS", "WorkinProgress"},
                                        {"CLOSED", "Closed"},   {"", ""}};
  std::vector<std::string> rows;
  for (size_t i = 0; i < statuses.size(); ++i)
    rows.push_back(Risk("Unit A", "s" + std::to_string(i), {{43, statuses[i].text}}));
  // Three ways to have no app: a unit absent from the map, a unit mapped to an empty id, and a
  // unit that differs from its map entry only in case.
  rows.push_back(Risk("Unit X", "absent"));
  rows.push_back(Risk("Unit Empty", "empty id"));
  rows.push_back(Risk("unit a", "other case"));
  rows.push_back(Risk("Unit A", "codes", {{40, "HIGH"}, {41, "LOW"}, {42, "MEDIUM"}, {16, "Desc"}, {37, " d "}, {38, "sym"}}));
  // Rows rebuilt from two lines: the description (column 37) holds a line break.
  for (const std::string& unit : {std::string("Unit X"), std::string("Unit A")}) {
    // The marker shows where to cut the finished line: its two characters are replaced by one line
    // feed, so the row continues on a second line in the middle of its description.
    std::string whole = Risk(unit, "rebuilt " + unit, {{37, "first@@second"}});
    size_t at = whole.find("@@");
    rows.push_back(whole.substr(0, at) + "\n" + whole.substr(at + 2));
  }
  ASSERT_FALSE(base_->RiskIssueRAW(Folder(), File(rows), settings_));

  std::map<std::string, M> stored = ByName();
  // Eight status rows, the "codes" row and the rebuilt row of Unit A make ten. The size has to be
  // read before the lookups below, because indexing the map with a missing name would add that
  // name.
  EXPECT_EQ(stored.size(), statuses.size() + 2);
  for (size_t i = 0; i < statuses.size(); ++i)
    EXPECT_EQ(stored["s" + std::to_string(i)].GetString("Status"), statuses[i].stored) << statuses[i].text;
  for (const char* skipped : {"absent", "empty id", "other case", "rebuilt Unit X"}) EXPECT_EQ(stored.count(skipped), 0u) << skipped;

  const M& codes = stored["codes"];
  EXPECT_EQ(codes.GetString("Impact"), "High");
  EXPECT_EQ(codes.GetString("Probability"), "Low");
  EXPECT_EQ(codes.GetString("Priority"), "Medium");
  EXPECT_EQ(codes.GetString("Category"), "");
  EXPECT_EQ(codes.GetString("ProjectDescription"), "Desc");
  // The blanks around the text are part of the stored value.
  EXPECT_EQ(codes.GetString("Description"), " d ");
  EXPECT_EQ(codes.GetString("Symptoms"), "sym");
  EXPECT_EQ(codes.GetString("App"), kAppA);

  const M& rebuilt = stored["rebuilt Unit A"];
  // A column rebuilt from the first line of its row begins with the joint.
  EXPECT_EQ(rebuilt.GetString("Description"), " \nfirst \nsecond");
  EXPECT_EQ(rebuilt.GetString("App"), kAppA);
  // The rebuilt row comes after the one-line rows.
  std::vector<M> inOrder = Stored("RawRisk");
  ASSERT_FALSE(inOrder.empty());
  EXPECT_EQ(inOrder.back().GetString("Name"), "rebuilt Unit A");
}

TEST_F(RiskLoader, TheRecordIsStoredInItsOrderWithANewIdPerRow) {
  ASSERT_FALSE(base_->RiskIssueRAW(Folder(), File({Risk("Unit A", "one"), Risk("Unit A", "two")}), settings_));
  std::vector<M> rows = Stored("RawRisk");
  ASSERT_EQ(rows.size(), 2u);
  // The list is compared as a sequence, so a field that is added, dropped or moved makes this
  // fail.
  EXPECT_EQ(rows[0].KeyList(), (std::vector<std::string>{"_id", "ProgramID", "ProjectID", "ProjectDescription", "Name",
                                                      "Description", "Symptoms", "Priority", "Status", "Probability",
                                                      "Category", "Impact", "TargetResolution", "App"}));
  EXPECT_FALSE(rows[0].Get("_id").AsObjectId().IsZero());
  EXPECT_NE(rows[0].Get("_id").AsObjectId().Hex(), rows[1].Get("_id").AsObjectId().Hex());
}

TEST_F(RiskLoader, TargetResolutionAndProgramID) {
  struct Target {
    std::string text, want;
  };
  // Only the date part is kept: 10:00 on 5 March becomes midnight UTC of that day. Text in another
  // date form, or none, gives the first day of year 1 and the row is stored all the same.
  const std::vector<Target> targets = {{"2019-03-05 10:00", "2019-03-05T00:00:00Z"},
                                       {"05/03/2019", "0001-01-01T00:00:00Z"},
                                       {"", "0001-01-01T00:00:00Z"}};
  std::vector<std::string> rows;
  for (size_t i = 0; i < targets.size(); ++i) rows.push_back(Risk("Unit A", "t" + std::to_string(i), {{39, targets[i].text}}));
  rows.push_back(Risk("Unit A", "program", {{4, "P4"}, {15, "P15"}}));
  // The same two ids as in the row above, but for the project level app: P15 from column 15 fills
  // both fields, and P4 is not used.
  rows.push_back(Risk("Unit B", "project level", {{4, "P4"}, {15, "P15"}}));
  ASSERT_FALSE(base_->RiskIssueRAW(Folder(), File(rows), settings_));
  std::map<std::string, M> stored = ByName();
  for (size_t i = 0; i < targets.size(); ++i)
    EXPECT_EQ(stored["t" + std::to_string(i)].Get("TargetResolution").AsTime().UTC().RFC3339Nano(), targets[i].want)
        << targets[i].text;
  EXPECT_EQ(stored["program"].GetString("ProgramID"), "P4");
  EXPECT_EQ(stored["program"].GetString("ProjectID"), "P15");
  EXPECT_EQ(stored["project level"].GetString("ProgramID"), "P15");
  EXPECT_EQ(stored["project level"].GetString("ProjectID"), "P15");
}

// The folder is passed with a slash at its end, yet the printed path has a single one before the
// file name. The column count is printed for a file without rows too.
TEST_F(RiskLoader, WritesThePathAndTheColumnCount) {
  const std::string name = File({});
  Capture out(1);
  EXPECT_FALSE(base_->RiskIssueRAW(Folder() + "/", name, settings_));
  EXPECT_EQ(out.Stop(), "Path Risk :  " + Folder() + "/risks.txt\n**********>  44  <*********\n");
  EXPECT_TRUE(Stored("RawRisk").empty());
}

TEST_F(RiskLoader, AFailedFifthSaveKeepsTheFourBeforeAndIsReturned) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 7; ++i) rows.push_back(Risk("Unit A", "r" + std::to_string(i)));
  const std::string name = File(rows);
  toolkit::Error err;
  {
    // The batch size is changed on a copy, so the shared base keeps its own for the other tests.
    duvev::controllers::BaseController b = *base_;
    b.ExtractSaveBatch = 1;  // one save per row
    // Saves one to four pass and the one for r5 is refused; r6 and r7 must not be stored after it.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "RawRisk", 5));
    err = b.RiskIssueRAW(Folder(), name, settings_);
  }
  EXPECT_EQ(err.Text(), "injected failure");
  std::vector<std::string> names;
  for (const M& row : Stored("RawRisk")) names.push_back(row.GetString("Name"));
  EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
}

// Saved in batches: a batch the store refuses is saved again row by row, so the failure still leaves
// exactly the rows before the failing one.
TEST_F(RiskLoader, AFailedBatchKeepsTheRowsBeforeTheFailingOne) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 8; ++i) rows.push_back(Risk("Unit A", "r" + std::to_string(i)));
  const std::string name = File(rows);
  duvev::controllers::BaseController b = *base_;
  // Eight rows in batches of three: r1 to r3, r4 to r6, then r7 and r8. Refusing the second insert
  // therefore hits r4 to r6.
  b.ExtractSaveBatch = 3;
  {
    // A refused batch whose rows then save one by one: everything is stored, nothing fails.
    failing_store::FailOperations fail(failing_store::FailNth("INSERT", "RawRisk", 2));
    EXPECT_FALSE(b.RiskIssueRAW(Folder(), name, settings_));
  }
  EXPECT_EQ(Stored("RawRisk").size(), 8u);
  // The first half has stored all eight names, which would hide what the failing load keeps.
  Drop("RawRisk");
  toolkit::Error err;
  {
    // The second batch and every single save fail: the first batch stays.
    int inserts = 0;  // the rule is copied into every connection: it counts here
    failing_store::FailOperations fail([&inserts](const std::string& kind, const std::string& table) {
      if (table != "RawRisk") return false;
      if (kind == "SAVE") return true;
      // Only inserts into RawRisk are counted, so the second batch is the one refused. As every
      // single save is refused too, r4 already fails on its own and only r1 to r3 remain.
      return kind == "INSERT" && ++inserts == 2;
    });
    err = b.RiskIssueRAW(Folder(), name, settings_);
  }
  EXPECT_EQ(err.Text(), "injected failure");
  std::vector<std::string> names;
  for (const M& row : Stored("RawRisk")) names.push_back(row.GetString("Name"));
  EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2", "r3"}));
}

TEST_F(RiskLoader, AMissingFileAndARefusedConnectionFailButNoFileNameSucceeds) {
  EXPECT_TRUE(base_->RiskIssueRAW(Folder(), "absent.txt", settings_));
  const std::string name = File({Risk("Unit A", "never")});
  // A base whose store connection is refused; the file is there and readable, so the failure comes
  // from the store and not from the reading.
  const auto refused = RefusedBase();
  EXPECT_TRUE(refused.RiskIssueRAW(Folder(), name, settings_));
  // No file name: nothing is opened at all, so even the refused address succeeds.
  EXPECT_FALSE(refused.RiskIssueRAW(Folder(), "", settings_));
  EXPECT_TRUE(Stored("RawRisk").empty());
}

}  // namespace
}  // namespace duvev_extract_test
