// The writes after an initiative save against the embedded store: the master-task rebuild of a program
// name (each test a small fixture of "MasterTask" rows of a program name of its own), with failures
// injected into its writes and two rebuilds of one program at once, and the sibling copy onto the
// documents of one InitiativeID.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/rud-ev/controllers/initiative/remap.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/record_save.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using rudev::InitiativeModel;
using rudev::MasterTaskModel;
using rudev::Milestone;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
namespace ini = rudev::controllers::initiative;

// Builds the milestone most tests start from. The default dates lie in 2125 because a go-live
// whose end has passed is stored as "Delay"; with a nearer date the expected "No Change" would
// depend on the day the tests run. Completed keeps the model's default, and a test that needs
// another state sets the fields on the returned value.
Milestone Ms(const std::string& project, const std::string& name, std::vector<std::string> countries,
             Time start = Time::Date(2125, 1, 10), Time end = Time::Date(2125, 6, 30)) {
  Milestone m;
  m.ProjectName = project;
  m.Name = name;
  m.Country = toolkit::NullableList<std::string>(std::move(countries));
  m.StartDate = start;
  m.EndDate = end;
  m.Status = "In Progress";
  m.Type = "Go Live";
  return m;
}

// Every key of a stored row, in key order, as one text.
std::string Canon(const M& row) {
  // Sorting the keys makes two rows of equal content give equal text even if the store hands their
  // keys back in another order. A row with b = 1 and a = "x" becomes a="x";b=1; and because it
  // walks the row's own keys, those no model declares count in a comparison too.
  std::vector<std::string> keys;
  const Value names = row.Keys();
  for (const Value& k : names.Items()) keys.push_back(k.Str());
  std::sort(keys.begin(), keys.end());
  std::string s;
  for (const auto& k : keys) s += k + "=" + toolkit::Jsonify(row.Get(k)) + ";";
  return s;
}

// Isolation between tests rests on the program name: Insert stamps the current program_ on a row
// and Rows filters by it. A test can therefore change program_ to get a fresh, empty set of rows
// or to look at another program's rows, but it must do so before the Insert or Record call that is
// meant to use it.
class MasterTaskRebuild : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    auto [conn, err] = base_->PrepareConnection();
    ASSERT_FALSE(err) << err.Text();
    conn_ = conn;
    // The running test's name is part of the program name, so tests of this fixture do not see
    // each other's rows although they share one table.
    program_ = std::string("Programme ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp returned early, and conn_ is still null then.
    if (conn_) conn_->Close();
    ServerTest::TearDown();
  }

  // Only the program name and the milestones are filled. That is why rows created from this record
  // are expected with an empty InitiativeID and an empty ProgramId.
  InitiativeModel Record(std::vector<Milestone> milestones) const {
    InitiativeModel r;
    r.ProgramName = program_;
    r.Milestones = toolkit::NullableList<Milestone>(std::move(milestones));
    return r;
  }
  // The assertion sits in a helper, so on a failure it leaves the helper and not the test; the
  // checks that follow still run and report too.
  void Rebuild(std::vector<Milestone> milestones) {
    ASSERT_FALSE(ini::RebuildMasterTasks(conn_, Record(std::move(milestones))));
  }
  // A stored row of the program with the keys given.
  // The stored id of a fixture row: its name within the test's program.
  std::string Id(const std::string& name) const { return program_ + ":" + name; }
  // Takes the row by value because it rewrites two keys: the program name, and the id, which gets
  // the program as prefix. "row-a" is stored as program_ + ":row-a", so several programs can use
  // the same short name without colliding on _id. The short id has to be text; a row with another
  // kind of id must be inserted by hand.
  void Insert(M row) {
    row.Set("ProgramName", program_);
    row.Set("_id", Id(row.GetString("_id")));
    auto q = conn_->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(row)}}));
    q->Close();
  }
  // Project "P" and task "T" are the names the tests give to Ms, so this row matches such a
  // milestone unless a test changes TaskName. The baseline of 2124-01-01 and the go-live of
  // 2125-03-31 differ from the default dates of Ms, which lets a test tell a kept date from one
  // taken over from the milestone.
  static M OldRow(const std::string& id, const std::string& country, const std::string& type = "Non-ITO") {
    return M{{"_id", id},         {"ProjectName", "P"},
             {"TaskName", "T"},   {"Country", country},
             {"ProgramType", type}, {"TaskBaselineDate", Value(Time::Date(2124, 1, 1))},
             {"GoLiveDate", Value(Time::Date(2125, 3, 31))}};
  }
  // Reads the whole table and keeps the rows of the current program_, in the order the store
  // returns them. Tests that expect several rows therefore look them up by country, id or task and
  // not by position.
  std::vector<M> Rows() const {
    std::vector<M> out;
    for (M& r : AppRows("MasterTask"))
      if (r.GetString("ProgramName") == program_) out.push_back(r);
    return out;
  }
  // One text per row, sorted, so that two snapshots are equal exactly when the rows are, whatever
  // order the store reads them in.
  std::vector<std::string> Canons() const {
    std::vector<std::string> out;
    for (const M& r : Rows()) out.push_back(Canon(r));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The country must match in full: "A" does not find a row holding "A,B". The pointer leads into
  // the vector passed in, so it is good only while that vector lives unchanged; null means no such
  // row.
  static const M* WithCountry(const std::vector<M>& rows, const std::string& c) {
    for (const M& r : rows)
      if (r.GetString("Country") == c) return &r;
    return nullptr;
  }

  dalven::ConnectionPtr conn_;
  std::string program_;
};

// With nothing stored, each country gets a row of its own; the joined country text appears only
// once old rows exist to match. The milestone's end becomes the go-live date and its start the
// baseline.
TEST_F(MasterTaskRebuild, NoOldRowsAndTwoCountriesWriteTwoNewRows) {
  Rebuild({Ms("P", "T", {"A", "B"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // A new row's id is "NonITO-" and 24 lower-case hexadecimal digits, so its exact value cannot be
  // expected, only its form.
  const std::regex id("NonITO-[0-9a-f]{24}");
  for (const char* c : {"A", "B"}) {
    const M* r = WithCountry(rows, c);
    ASSERT_NE(r, nullptr) << c;
    EXPECT_TRUE(std::regex_match(r->GetString("_id"), id)) << r->GetString("_id");
    EXPECT_EQ(r->GetString("ProgramType"), "Non-ITO");
    EXPECT_EQ(r->GetString("SlippageStatus"), "No Change");
    EXPECT_EQ(r->GetString("TaskStatus"), "In Progress");
    EXPECT_EQ(r->GetString("MilestoneType"), "Go Live");
    EXPECT_EQ(r->GetString("InitiativeID"), "");
    EXPECT_EQ(r->GetString("ProgramId"), "");
    EXPECT_EQ(r->Get("GoLiveDate").AsTime(), Time::Date(2125, 6, 30));
    EXPECT_EQ(r->Get("TaskBaselineDate").AsTime(), Time::Date(2125, 1, 10));
  }
  EXPECT_NE(rows[0].GetString("_id"), rows[1].GetString("_id"));
}

// Two countries over their two old rows end in one row with the id of the milestone's first
// country. Both insertion orders are tried because the survivor must follow from the country list
// and not from the order in which the store returns the rows.
TEST_F(MasterTaskRebuild, TheNextRebuildKeepsTheRowOfTheFirstCountryWithAllCountriesJoined) {
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A row first" : "B row first");
    // The suffixes add up: the first pass uses "... a" and the second "... a b", so the second
    // starts without the first one's rows.
    program_ += aFirst ? " a" : " b";
    if (aFirst) {
      Insert(OldRow("row-a", "A"));
      Insert(OldRow("row-b", "B"));
    } else {
      Insert(OldRow("row-b", "B"));
      Insert(OldRow("row-a", "A"));
    }
    Rebuild({Ms("P", "T", {"A", "B"})});
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GetString("_id"), Id("row-a"));
    EXPECT_EQ(rows[0].GetString("Country"), "A,B");
    // The same rebuild again now meets a single row holding "A,B" and must leave it alone; without
    // this a repeated save could change the row's id each time.
    Rebuild({Ms("P", "T", {"A", "B"})});
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GetString("_id"), Id("row-a"));
    EXPECT_EQ(rows[0].GetString("Country"), "A,B");
  }
}

TEST_F(MasterTaskRebuild, RebuildsFromNothingSettleOnOneRow) {
  Rebuild({Ms("P", "T", {"A", "B"})});
  // The temporary from Rows() lives until the end of this statement, which is just long enough for
  // the pointer into it; the id is copied out for the later comparison.
  std::string idA = WithCountry(Rows(), "A")->GetString("_id");
  Rebuild({Ms("P", "T", {"A", "B"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("_id"), idA);
  EXPECT_EQ(rows[0].GetString("Country"), "A,B");
}

// The result is not one row per program: with three countries the rows of the first two survive,
// each with the full text "A,B,C", and row-c goes. Comparing the id set as a whole catches both a
// missing row and an additional id.
TEST_F(MasterTaskRebuild, ThreeCountriesOverThreeOldRowsKeepTheFirstTwo) {
  Insert(OldRow("row-a", "A"));
  Insert(OldRow("row-b", "B"));
  Insert(OldRow("row-c", "C"));
  Rebuild({Ms("P", "T", {"A", "B", "C"})});
  auto rows = Rows();
  std::set<std::string> ids;
  for (const M& r : rows) {
    ids.insert(r.GetString("_id"));
    EXPECT_EQ(r.GetString("Country"), "A,B,C");
  }
  EXPECT_EQ(ids, (std::set<std::string>{Id("row-a"), Id("row-b")}));
}

// A single country behaves unlike two: its own Non-ITO row is not reused but replaced by a new
// one, so the id changes on such a rebuild. Code that holds on to a master task's id across saves
// cannot count on it here.
TEST_F(MasterTaskRebuild, OneCountryWithItsOwnOldRowGetsANewRow) {
  Insert(OldRow("row-a", "A"));
  Rebuild({Ms("P", "T", {"A"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].GetString("_id"), Id("row-a"));
  EXPECT_EQ(rows[0].GetString("Country"), "A");
  EXPECT_EQ(rows[0].GetString("ProgramType"), "Non-ITO");
}

// No country still means one row, not none, so a milestone without countries does not vanish from
// the master tasks.
TEST_F(MasterTaskRebuild, AnEmptyCountryListWritesOneRowWithoutCountry) {
  Insert(OldRow("row-a", ""));
  Rebuild({Ms("P", "T", {})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Country"), "");
  EXPECT_NE(rows[0].GetString("_id"), Id("row-a"));  // an unmatched old row goes, whatever its country
}

TEST_F(MasterTaskRebuild, AnUnmatchedExtractRowGoesAndOtherProgrammesStay) {
  // The other task name leaves this row without a milestone to match, and its type "ITO" does not
  // protect it from removal.
  M extract = OldRow("extract-1", "SG", "ITO");
  extract.Set("TaskName", "Other task");
  Insert(extract);
  const std::string mine = program_;
  // Insert and Rows go by program_, so the name is switched for a moment to store, and later to
  // read, a row of another program. It has to be switched back before Rebuild, which would
  // otherwise rebuild the other program.
  program_ = mine + " (other)";
  Insert(OldRow("other-1", "SG"));
  program_ = mine;
  Rebuild({Ms("P", "T", {"SG"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].GetString("_id"), Id("extract-1"));
  program_ = mine + " (other)";
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].GetString("_id"), Id("other-1"));
}

TEST_F(MasterTaskRebuild, RowsWhoseIdIsNoTextGoLikeEveryUnmatchedRow) {
  // Rows another writer stored under a number, an object id and the empty text, of the milestone's
  // names and of others: none can be stored again under its id, so the rebuild leaves none of them.
  for (const Value& id : {Value(int64_t{9103701}), Value(toolkit::ObjectId::New()), Value(std::string())}) {
    // Stored by hand and not through Insert, which would turn the id into prefixed text and so
    // lose the case under test.
    M row = OldRow("", "B");
    row.Set("ProgramName", program_);
    row.Set("_id", id);
    // Just the row with the empty text id gets another task name; the ones under a number and an
    // object id keep "P" and "T" and would match the milestone by name.
    if (id.IsString()) row.Set("TaskName", "Other task");
    auto q = conn_->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(row)}}));
    q->Close();
  }
  // Proves that the three odd ids really were stored as three rows; otherwise the later count of
  // one would say nothing about their removal.
  ASSERT_EQ(Rows().size(), 3u);
  Rebuild({Ms("P", "T", {"A"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::regex_match(rows[0].GetString("_id"), std::regex("NonITO-[0-9a-f]{24}"))) << Canon(rows[0]);
  EXPECT_EQ(rows[0].GetString("Country"), "A");
}

// A row of another type, here "ITO", is updated in place even though its country "X" is not the
// milestone's. It keeps id, type, baseline and go-live date, takes the country, and gets the
// milestone's dates in the Latest... and actual date fields.
TEST_F(MasterTaskRebuild, ARowOfAnotherProgramTypeKeepsItsBaselineAndTakesTheSlippage) {
  struct Case {
    Time end;
    const char* slippage;
  };
  // The slippage compares the milestone's end with the stored go-live of 2125-03-31: 2125-06-30 is
  // later, so "Delay"; 2125-02-01 is earlier, so "Ahead of Schedule"; the same day gives "No
  // Change".
  const Case cases[] = {{Time::Date(2125, 6, 30), "Delay"},
                        {Time::Date(2125, 2, 1), "Ahead of Schedule"},
                        {Time::Date(2125, 3, 31), "No Change"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slippage);
    // The digits add up to "1", "12", "123", so each case finds just the row it inserted.
    program_ += std::to_string(++n);
    Insert(OldRow("ito-" + std::to_string(n), "X", "ITO"));
    Rebuild({Ms("P", "T", {"A"}, Time::Date(2125, 1, 5), c.end)});
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const M& r = rows[0];
    EXPECT_EQ(r.GetString("_id"), Id("ito-" + std::to_string(n)));
    EXPECT_EQ(r.GetString("ProgramType"), "ITO");
    EXPECT_EQ(r.GetString("Country"), "A");
    EXPECT_EQ(r.Get("TaskBaselineDate").AsTime(), Time::Date(2124, 1, 1));
    EXPECT_EQ(r.Get("GoLiveDate").AsTime(), Time::Date(2125, 3, 31));
    EXPECT_EQ(r.Get("LatestGoLiveDate").AsTime(), c.end);
    EXPECT_EQ(r.Get("LatestTaskActualDate").AsTime(), c.end);
    EXPECT_EQ(r.Get("TaskActualDate").AsTime(), c.end);
    EXPECT_EQ(r.Get("LatestTaskBaselineDate").AsTime(), Time::Date(2125, 1, 5));
    EXPECT_EQ(r.GetString("SlippageStatus"), c.slippage);
  }
}

// A go-live whose date has passed without going live is late from its first row on; one still ahead
// keeps the comparison of its dates.
TEST_F(MasterTaskRebuild, ANewRowOfAGoLiveWhoseDatePassedIsLate) {
  // The first end, 2020-11-30, is in the past on any run and the second, 2125-11-30, is far ahead.
  // Both rows are new and have no older date to compare with, so the passed date alone makes the
  // difference.
  Rebuild({Ms("P", "Passed", {"A"}, Time::Date(2020, 1, 5), Time::Date(2020, 11, 30)),
           Ms("P", "Ahead", {"A"}, Time::Date(2125, 1, 5), Time::Date(2125, 11, 30))});
  std::map<std::string, std::string> slippage;
  for (const M& r : Rows()) slippage[r.GetString("TaskName")] = r.GetString("SlippageStatus");
  EXPECT_EQ(slippage, (std::map<std::string, std::string>{{"Passed", "Delay"}, {"Ahead", "No Change"}}));
}

TEST_F(MasterTaskRebuild, ACompletedMilestoneMarksAnUpdatedRowC) {
  Insert(OldRow("row-x", "X"));
  Milestone done = Ms("P", "T", {"A"});
  // Completed is set together with a status text of its own, to show that the stored status is "C"
  // and not the posted "Closing".
  done.Completed = true;
  done.Status = "Closing";
  Milestone fresh = Ms("P", "Fresh", {"A"});
  // An empty status is not stored as it is; the new row gets "Not Started".
  fresh.Status = "";
  Rebuild({done, fresh});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (const M& r : rows) {
    if (r.GetString("_id") == Id("row-x")) {
      EXPECT_EQ(r.GetString("TaskStatus"), "C");
      EXPECT_EQ(r.GetString("SlippageStatus"), "No Change");  // a Non-ITO row takes the new go-live date too
    } else {
      EXPECT_EQ(r.GetString("TaskName"), "Fresh");
      EXPECT_EQ(r.GetString("TaskStatus"), "Not Started");
    }
  }
}

// The update has to work on the stored row and not write one made from the model's fields alone,
// or data put there by other writers would be lost with each save.
TEST_F(MasterTaskRebuild, AKeyNoFieldDeclaresSurvivesOnAnUpdatedRow) {
  M row = OldRow("row-x", "X", "ITO");
  row.Set("PortfolioCode", "PF-7");
  Insert(row);
  Rebuild({Ms("P", "T", {"A"})});
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("_id"), Id("row-x"));
  EXPECT_EQ(rows[0].GetString("PortfolioCode"), "PF-7");
  EXPECT_EQ(rows[0].GetString("Country"), "A");
}

// A rebuild is all or nothing. Each rule breaks it at another point: at a single update, at all of
// them, or at the removal of unmatched rows, and the rows must read as if it had never started.
TEST_F(MasterTaskRebuild, AFailedWriteHalfwayLeavesTheRowsAsBefore) {
  struct Case {
    const char* name;
    failing_store::OperationRule rule;
  };
  const Case cases[] = {{"second update", failing_store::FailNth("UPDATE", "MasterTask", 2)},
                        {"third update", failing_store::FailNth("UPDATE", "MasterTask", 3)},
                        {"every update", failing_store::FailEvery("UPDATE", "MasterTask")},
                        {"the removal", failing_store::FailNth("DELETE", "MasterTask", 1)}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_ += std::to_string(++n);
    // The three old rows cover what a half-done rebuild could damage: row-a carries an undeclared
    // key, row-b would be merged into row-a, and row-z matches no milestone and would be removed.
    M keep = OldRow("row-a", "A");
    keep.Set("PortfolioCode", "PF-1");
    Insert(keep);
    Insert(OldRow("row-b", "B"));
    M gone = OldRow("row-z", "Z");
    gone.Set("TaskName", "Unmatched");
    Insert(gone);
    const auto before = Canons();
    toolkit::Error err;
    {
      // The failure is injected while this object lives. The inner block ends it before the next
      // case inserts its own rows.
      failing_store::FailOperations fail(c.rule);
      err = ini::RebuildMasterTasks(conn_, Record({Ms("P", "T", {"A", "B"}), Ms("P", "New", {"A", "C"})}));
    }
    EXPECT_TRUE(err);
    EXPECT_EQ(Canons(), before);
  }
}

// Two rebuilds of the same program must act one after the other. Each record is built before the
// threads start, because Record reads program_, and both threads use the same connection.
TEST_F(MasterTaskRebuild, TwoRebuildsOfOneProgrammeAtOnceEndInOneOfTheirStates) {
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    program_ += "+";
    Insert(OldRow("row-a", "A"));
    InitiativeModel x = Record({Ms("P", "T", {"A", "B"}), Ms("P", "X only", {"K", "L", "M"})});
    InitiativeModel y = Record({Ms("P", "Y only", {"C"})});
    std::thread tx([&] { EXPECT_FALSE(ini::RebuildMasterTasks(conn_, x)); });
    std::thread ty([&] { EXPECT_FALSE(ini::RebuildMasterTasks(conn_, y)); });
    tx.join();
    ty.join();
    std::set<std::string> tasks;
    for (const M& r : Rows()) tasks.insert(r.GetString("TaskName") + "/" + r.GetString("Country"));
    // If y runs last, it removes everything x wrote, since no milestone of y matches. If x runs
    // last, y has already removed row-a, so x starts from nothing and writes one row per country.
    // A "T/A,B" in the result would mean that x had used row-a and y had not cleared it, which is
    // a mixture of both.
    const std::set<std::string> yLast = {"Y only/C"};
    const std::set<std::string> xLast = {"T/B", "T/A", "X only/K", "X only/L", "X only/M"};
    // x then y leaves y's row; y then x leaves x's rows (row-a went with y, so both of T's are new).
    EXPECT_TRUE(tasks == yLast || tasks == xLast) << ::testing::PrintToString(tasks);
  }
}

class SiblingCopy : public MasterTaskRebuild {
 protected:
  // The placement fields are derived from lc, so "L1" gives "SL1" and "BDL1" and siblings stored
  // with different values can be told apart field by field. The check is an EXPECT because an
  // ASSERT cannot be used in a function that returns a value.
  InitiativeModel Stored(const std::string& initiativeID, const std::string& lc, const std::string& type) {
    InitiativeModel r = rudev::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.ProgramName = "Old name";
    r.LifeCycleId = lc;
    r.SubLifeCycleId = "S" + lc;
    r.BusinessDriverId = "BD" + lc;
    r.BusinessDriverImpact = "Secondary";
    r.Type = type;
    r.BusinessImpact = "Low";
    r.SCCategory = "Old category";
    EXPECT_FALSE(rudev::SaveRecord(conn_, r));
    return r;
  }
  // Siblings are the documents sharing one InitiativeID. Each test uses a number of its own,
  // "lone-1" or "tri-1", to stay apart from the others.
  std::vector<M> Siblings(const std::string& initiativeID) const {
    std::vector<M> out;
    for (M& r : AppRows("Initiative"))
      if (r.GetString("InitiativeID") == initiativeID) out.push_back(r);
    return out;
  }
};

TEST_F(SiblingCopy, ALoneDocumentIsLeftUntouched) {
  InitiativeModel lone = Stored("lone-1", "L1", "CBLED");
  // The changes are made in memory and not saved. If the copy wrote to a lone document, the new
  // name would show up in the store; if it read the record back, the old name would return in
  // saved.
  InitiativeModel saved = lone;
  saved.ProgramName = "New name";
  saved.SCCategory = "New category";
  const std::string before = Canon(Siblings("lone-1").at(0));
  ini::CopyToSiblings(conn_, &saved);
  EXPECT_EQ(saved.Id.Hex(), lone.Id.Hex());
  EXPECT_EQ(saved.ProgramName, "New name");
  auto docs = Siblings("lone-1");
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(Canon(docs[0]), before);
}

TEST_F(SiblingCopy, ThreeSiblingsTakeTheSavedContentAndKeepTheirPlacement) {
  std::vector<InitiativeModel> stored = {Stored("tri-1", "L1", "CBLED"), Stored("tri-1", "L2", "BANKWIDE"),
                                         Stored("tri-1", "L3", "")};
  {  // a key the record does not declare, written by an import script
    auto q = conn_->NewQuery()
                 ->From("Initiative")
                 ->Where(dalven::Eq("_id", Value(stored[1].Id)))
                 ->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"ImportBatch", "B-9"}})}}));
    q->Close();
  }
  // saved is itself one of the three siblings, with content and placement both changed. "New name"
  // must reach all three documents, while the "Moved" life cycle must reach none, not even the
  // document saved came from, which keeps its stored "L1".
  InitiativeModel saved = stored[0];
  saved.ProgramName = "New name";
  saved.SCCategory = "New category";
  saved.LifeCycleId = "Moved";
  saved.Milestones = toolkit::NullableList<Milestone>({Ms("P", "T", {"A"})});
  ini::CopyToSiblings(conn_, &saved);

  auto docs = Siblings("tri-1");
  ASSERT_EQ(docs.size(), 3u);
  for (const auto& s : stored) {
    // Looked up by id, so the comparison with the stored record does not depend on the order of
    // docs.
    const M* doc = nullptr;
    for (const M& d : docs)
      if (d.Get("_id").AsObjectId().Hex() == s.Id.Hex()) doc = &d;
    ASSERT_NE(doc, nullptr) << s.Id.Hex();
    EXPECT_EQ(doc->GetString("ProgramName"), "New name");
    EXPECT_EQ(doc->GetString("SCCategory"), "New category");
    EXPECT_EQ(doc->Get("Milestones").Len(), 1u);
    EXPECT_EQ(doc->GetString("LifeCycleId"), s.LifeCycleId);
    EXPECT_EQ(doc->GetString("SubLifeCycleId"), s.SubLifeCycleId);
    EXPECT_EQ(doc->GetString("BusinessDriverId"), s.BusinessDriverId);
    EXPECT_EQ(doc->GetString("BusinessDriverImpact"), s.BusinessDriverImpact);
    // The stored key is lower-case "type" although the model's field is Type; reading "Type" here
    // would miss it.
    EXPECT_EQ(doc->GetString("type"), s.Type);
    EXPECT_EQ(doc->GetString("BusinessImpact"), s.BusinessImpact);
  }
  for (const M& d : docs)
    if (d.Get("_id").AsObjectId().Hex() == stored[1].Id.Hex()) {
      EXPECT_EQ(d.GetString("ImportBatch"), "B-9");
    }
  // The record is left as the last sibling read.
  const M& last = docs.back();
  // CopyToSiblings takes a pointer because it also changes the record. A caller that goes on using
  // saved then holds the last sibling's id and placement, not those it passed in. The check takes
  // the last document in store order as that sibling.
  EXPECT_EQ(saved.Id.Hex(), last.Get("_id").AsObjectId().Hex());
  EXPECT_EQ(saved.LifeCycleId, last.GetString("LifeCycleId"));
  EXPECT_EQ(saved.Type, last.GetString("type"));
}

}  // namespace
