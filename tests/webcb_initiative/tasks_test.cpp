// web-cb's enabler tasks over HTTP on the web-cb test fixture: one task per grid cell typed by its
// driver, edits that replace a task only in "edit" mode, moves, reads and removals, the checks made
// before anything is stored, store failures that keep the old task, and the rights of each write.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Drives the task routes as a logged-in user and checks each answer against the rows read back
// from the "Task" table, so that what was answered and what was stored are compared separately.
// Request builds the posted form, Call sends it and Stored reads the result. OneTask seeds the
// task that the edit, move and removal tests work on. Accounts and rights are made once and shared
// by the tests, while the table is emptied before each one, so the expected row counts are exact.
// Injected store failures live in their own blocks and end before the rows are read again.
class EnablerTasks : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // A function-local static lasts for the whole process, so the accounts and rights are added
    // once even if the suite set-up runs again, as it does when gtest repeats the tests.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("tk-tara", {"CB_TASKPLANNER"});
    AddAccount("tk-ron", {"CB_TASKREADER"});
    AddInitiativeRights("CB_TASKPLANNER", [](webcb::AccessibilityModel& m) {
      m.Global.Create = m.Global.Read = m.Global.Update = m.Global.Delete = true;
    });
    // The reader role has Global.Read alone. A refusal for tk-ron therefore comes from the missing
    // write flags and not from a missing account.
    AddInitiativeRights("CB_TASKREADER", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
  }
  // This calls ServerTest::SetUp by name, so a SetUp declared by the direct base
  // InitiativeRegisterTest would not run for these tests.
  void SetUp() override {
    ServerTest::SetUp();
    Clear(app(), "Task");
  }

  static Answer Call(Browser& b, const std::string& route, const M& body) {
    return Post(b, "/web-cb/task/" + route, toolkit::Jsonify(Value(body)));
  }
  static Value Cell(const std::string& lifeCycle, const std::string& driver, const std::string& category) {
    return Value(M{{"LifeCycle", lifeCycle}, {"BusinessDriver", driver}, {"SCCategory", category}});
  }
  // The top-level LifeCycleId, BusinessDriverId, SCCategory and TaskType are decoys: they differ
  // from what the cells in Map carry, so a task built from the wrong level shows up. With the
  // default Mode and Id the request is a plain creation.
  static M Request(List cells, const std::string& mode = "", const std::string& id = "") {
    return M{{"Mode", mode}, {"Id", id}, {"Name", "Train the branches"}, {"Owner", "ann"}, {"Statement", "Why"},
             {"Description", "How"}, {"IsGlobal", false}, {"Region", Value(List{Value("ASIA")})},
             {"Country", Value(List{Value("SG")})}, {"TaskType", "SupportingEnablers"},
             {"LifeCycleId", "LC-posted"}, {"BusinessDriverId", "BD6"}, {"SCCategory", "SC-posted"},
             {"Map", Value(cells)}};
  }
  static std::vector<M> Stored() { return appshared::ReadAll(app(), "Task").first; }
  static std::string IdOf(const M& row) { return row.Get("_id").AsObjectId().Hex(); }
  // Succeeded reads the lower-case "success" and Failed the "IsError" flag, which belong to two
  // different answer shapes. A body that is not a JSON map gives false from both, so one is not
  // the negation of the other.
  static bool Succeeded(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("success").Bool(); }
  static bool Failed(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Call this on an empty table: the last row read is then the task just made. If nothing was
  // stored it records a failure and returns an empty id.
  static std::string OneTask(Browser& b) {
    EXPECT_TRUE(Succeeded(Call(b, "save", Request({Cell("LC1", "BD1", "SC1")}))));
    const auto rows = Stored();
    return rows.empty() ? std::string() : IdOf(rows.back());
  }
  static bool Holds(const std::vector<M>& rows, const std::string& id) {
    return std::any_of(rows.begin(), rows.end(), [&](const M& r) { return IdOf(r) == id; });
  }
};

TEST_F(EnablerTasks, OneTaskPerCellTypedExactlyByTheDriver) {
  Browser tara = Login("tk-tara");
  // "bd6" and "BD66" probe for a comparison that ignores case or matches a prefix. Every cell is
  // posted under the top-level type SupportingEnablers, yet only the cell with exactly "BD6" may
  // keep that type; the other three become KeyEnablers.
  Answer a = Call(tara, "save",
                  Request({Cell("LC1", "BD6", "SC1"), Cell("LC2", "bd6", "SC2"), Cell("LC3", "BD66", "SC3"),
                           Cell("LC4", "BD1", "SC4")}));
  ASSERT_TRUE(Succeeded(a)) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("data").IsNil());
  EXPECT_EQ(a.json.AsM().GetString("message"), "");
  const auto rows = Stored();
  ASSERT_EQ(rows.size(), 4u);
  std::set<std::string> ids;
  for (const auto& r : rows) {
    const std::string driver = r.GetString("businessdriverid");
    SCOPED_TRACE(driver);
    ids.insert(IdOf(r));
    EXPECT_EQ(r.GetString("tasktype"), driver == "BD6" ? "SupportingEnablers" : "KeyEnablers");
    EXPECT_EQ(r.GetString("name"), "Train the branches");
    EXPECT_EQ(r.GetString("owner"), "ann");
    EXPECT_EQ(toolkit::Jsonify(r.Get("Region")), "[\"ASIA\"]");
    // The decoy "LC-posted" also begins with "LC", so the prefix check needs the next line to show
    // that the value came from the cell.
    EXPECT_EQ(r.GetString("lifecycleid").substr(0, 2), "LC");
    EXPECT_NE(r.GetString("lifecycleid"), "LC-posted");
    EXPECT_NE(r.GetString("sccategory"), "SC-posted");
    EXPECT_FALSE(r.Get("datecreated").AsTime().IsZero());
    EXPECT_TRUE(r.Get("dateupdated").AsTime().IsZero());
  }
  // The set folds equal ids together, so four entries mean four distinct ids.
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(EnablerTasks, OnlyExactlyEditReplacesAndAnEmptyMapChangesNothing) {
  Browser tara = Login("tk-tara");
  const std::string old = OneTask(tara);
  // The cases share one table and run in order, so the counts build up: 1 task from the seed,
  // still 1 after both empty maps, 2 once "Edit" has added one, then 2 - 1 + 2 = 3 when "edit"
  // swaps the old task for two new ones. Reordering the cases changes the numbers.
  struct Case {
    const char* what;
    M body;
    size_t stored;
    bool oldStays;
  } cases[] = {
      {"empty map", Request({}), 1, true},
      {"empty map in edit", Request({}, "edit", old), 1, true},
      {"Edit in another case adds beside", Request({Cell("LC2", "BD2", "SC2")}, "Edit", old), 2, true},
      {"edit with two rows replaces", Request({Cell("LC3", "BD3", "SC3"), Cell("LC4", "BD6", "SC4")}, "edit", old), 3,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Call(tara, "save", c.body);
    ASSERT_TRUE(Succeeded(a)) << a.body;
    const auto rows = Stored();
    EXPECT_EQ(rows.size(), c.stored);
    EXPECT_EQ(Holds(rows, old), c.oldStays);
  }
}

TEST_F(EnablerTasks, BadCellsAndIdsAreRefusedBeforeAnythingIsStored) {
  Browser tara = Login("tk-tara");
  const std::string old = OneTask(tara);
  // The first two cases put a valid cell before the bad one. A save that checked each cell just
  // before storing it would leave a second row, which the count of one rules out.
  struct Case {
    const char* what;
    M body;
    const char* named;
  } cases[] = {
      {"a cell without a category",
       Request({Cell("LC1", "BD1", "SC1"), Value(M{{"LifeCycle", "LC2"}, {"BusinessDriver", "BD2"}})}), "SCCategory"},
      {"an empty life cycle", Request({Cell("LC1", "BD1", "SC1"), Cell("", "BD2", "SC2")}), "LifeCycle"},
      {"a driver that is no text",
       Request({Value(M{{"LifeCycle", "LC1"}, {"BusinessDriver", 6}, {"SCCategory", "SC1"}})}), "BusinessDriver"},
      {"an edit of an id that is no id", Request({Cell("LC1", "BD1", "SC1")}, "edit", "not-an-id"), "not-an-id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Call(tara, "save", c.body);
    ASSERT_TRUE(Failed(a)) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.named), std::string::npos) << a.body;
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(IdOf(rows[0]), old);
  }
  // A malformed id is refused here, whereas a well-formed id that matches no task is removed with
  // success, as ReadsRemovalsAndMoves shows.
  Answer a = Call(tara, "remove", M{{"Id", "12345"}});
  ASSERT_TRUE(Failed(a)) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("12345"), std::string::npos) << a.body;
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(EnablerTasks, AFailedStoreOrRemovalInAnEditKeepsTheOldTask) {
  Browser tara = Login("tk-tara");
  const std::string old = OneTask(tara);
  const M edit = Request({Cell("LC2", "BD2", "SC2"), Cell("LC3", "BD3", "SC3")}, "edit", old);
  {
    // The first cell is saved and the second save fails, so the edit stops before the removal: the
    // old task plus one new one makes 2.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "Task", 2));
    Answer a = Call(tara, "save", edit);
    EXPECT_TRUE(Failed(a)) << a.body;
  }
  auto rows = Stored();
  EXPECT_TRUE(Holds(rows, old));
  EXPECT_EQ(rows.size(), 2u);  // the first new task stays stored, nothing is taken back
  {
    // Now both saves work and only the removal fails, so two more tasks join the two already
    // there, giving 4. This failure comes back as a false "success" with a "message", not as
    // IsError.
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", "Task"));
    Answer a = Call(tara, "save", edit);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("message"), "");
  }
  rows = Stored();
  EXPECT_TRUE(Holds(rows, old));
  EXPECT_EQ(rows.size(), 4u);
}

TEST_F(EnablerTasks, ReadsRemovalsAndMoves) {
  Browser tara = Login("tk-tara");
  const std::string id = OneTask(tara);
  Answer a = Call(tara, "get", M{{"Id", id}});
  ASSERT_FALSE(Failed(a)) << a.body;
  M task = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(task.GetString("Id"), id);
  EXPECT_EQ(task.GetString("TaskType"), "KeyEnablers");

  // An unknown id: a blank task whose fresh id is not stored.
  const std::string unknown = toolkit::ObjectId::New().Hex();
  a = Call(tara, "get", M{{"Id", unknown}});
  ASSERT_FALSE(Failed(a)) << a.body;
  const M blank = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(blank.GetString("Name"), "");
  EXPECT_FALSE(blank.Get("IsGlobal").Bool());
  ASSERT_EQ(blank.GetString("Id").size(), 24u);
  EXPECT_NE(blank.GetString("Id"), unknown);
  EXPECT_FALSE(Holds(Stored(), blank.GetString("Id")));

  a = Call(tara, "getlist", M());
  ASSERT_FALSE(Failed(a)) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").Len(), 1u);

  // A move stores the posted task under a fresh id, then removes the old one.
  task.Set("LifeCycleId", "LC9");
  // A move keeps the type it is sent, unlike a save, which derives the type from the driver. The
  // odd text would not survive if the type were worked out again.
  task.Set("TaskType", "as posted");
  a = Call(tara, "moveupdate", task);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Res"), "OK") << a.body;
  auto rows = Stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(IdOf(rows[0]), id);
  EXPECT_EQ(rows[0].GetString("lifecycleid"), "LC9");
  EXPECT_EQ(rows[0].GetString("tasktype"), "as posted");
  const std::string moved = IdOf(rows[0]);

  // Without an id the move adds the task.
  M copy = task;
  copy.Unset("Id");
  a = Call(tara, "moveupdate", copy);
  EXPECT_EQ(a.json.AsM().GetString("Res"), "OK") << a.body;
  EXPECT_EQ(Stored().size(), 2u);
  // A body that does not decode stores nothing.
  a = Post(tara, "/web-cb/task/moveupdate", "not json");
  EXPECT_TRUE(Failed(a)) << a.body;
  EXPECT_EQ(Stored().size(), 2u);
  // A failed store is answered and keeps the old task.
  task.Set("Id", moved);
  {
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "Task"));
    a = Call(tara, "moveupdate", task);
  }
  EXPECT_TRUE(Failed(a)) << a.body;
  EXPECT_TRUE(Holds(Stored(), moved));

  // Removing an unknown id succeeds and removes nothing; removing the task removes it.
  a = Call(tara, "remove", M{{"Id", unknown}});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(Stored().size(), 2u);
  EXPECT_FALSE(Failed(Call(tara, "remove", M{{"Id", moved}})));
  EXPECT_FALSE(Holds(Stored(), moved));
}

TEST_F(EnablerTasks, WritesNeedTheirRights) {
  Browser tara = Login("tk-tara");
  const std::string id = OneTask(tara);
  // The full task is read with tara's rights so that ron's move posts a complete, valid body and
  // can fail only on the right.
  M task = Call(tara, "get", M{{"Id", id}}).json.AsM().Get("Data").AsM();
  Browser ron = Login("tk-ron");
  struct Case {
    const char* what;
    const char* route;
    M body;
  } cases[] = {
      {"save", "save", Request({Cell("LC2", "BD2", "SC2")})},
      {"edit", "save", Request({Cell("LC2", "BD2", "SC2")}, "edit", id)},
      {"move", "moveupdate", task},
      {"remove", "remove", M{{"Id", id}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Call(ron, c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << a.body;
    const auto rows = Stored();
    // The count rules out an added task and the id rules out a replaced one; an edit that got
    // through would keep the count at one and change only the id.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(IdOf(rows[0]), id);
  }
  // The read succeeds for the same user, which ties the refusals above to the write rights.
  EXPECT_FALSE(Failed(Call(ron, "get", M{{"Id", id}})));
}

}  // namespace
}  // namespace webcb_controllers_test
