// rud-ev's initiative removal over HTTP on the rud-ev fixture: /rud-ev/initiative/remove with the
// documents, the master tasks and the tracker rows read back from the embedded store, the audit rows from
// "acl_log"; failures injected into the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_initiative/register_writes.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr const char* kRemove = "/rud-ev/initiative/remove";

// Tests here count rows over whole collections, so each starts with the three collections and the
// audit log empty. Two accounts mark the border of the permission: "nod" holds every right but
// Delete, "rem" holds Delete alone.
class Removal : public rudev_initiative_test::RegisterWriteTest {
 protected:
  static void SetUpTestSuite() {
    RegisterWriteTest::SetUpTestSuite();
    // The suite's set-up can run again in the same process, for instance with --gtest_repeat; the
    // flag keeps the roles, accounts and rights from being added a second time.
    static bool once = false;
    if (once) return;
    once = true;
    AddWriter("RB_NODELETE", "nod", M{{"create", true}, {"read", true}, {"update", true}});
    // The remover's Delete in the country scope only: any scope counts.
    AddRole("RB_REMOVER", {"rud-ev"}, false);
    AddAccount("rem", {"RB_REMOVER"});
    // The last three arguments are the rights by scope: global, region and country. Only the third
    // is filled here.
    AddRights("RB_REMOVER", "RBINITIATIVE", "", M(), M(), M{{"delete", true}});
  }

  void SetUp() override {
    RegisterWriteTest::SetUp();
    for (const char* t : {"Initiative", "MasterTask", "InitiativeTracker"}) Clear(t);
    ClearAudit();
  }

  // The id is chosen here and returned because the removal addresses a document by _id. The number
  // is no key: two calls with the same number make two sibling documents.
  static toolkit::ObjectId AddInitiative(const std::string& number, const std::string& name) {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp("Initiative", M{{"_id", Value(id)}, {"InitiativeID", number}, {"ProgramName", name}});
    return id;
  }
  // Master tasks are tied to an initiative by program name alone, and their ids are text, not
  // object ids.
  static void AddTask(const std::string& name) {
    InsertApp("MasterTask", M{{"_id", "NonITO-" + toolkit::ObjectId::New().Hex()}, {"ProgramName", name}});
  }
  static void AddTracker(const std::string& name) {
    // An open tracker row: not removed, no remover and the zero time. A removal has to change all
    // three, so an untouched row can be recognised.
    InsertApp("InitiativeTracker", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeName", name},
                                     {"IsRemoved", false}, {"RemovedBy", ""}, {"RemovedOn", Value(Time())}});
  }
  // Compares the full text, so an empty value counts the rows whose name is empty and does not
  // stand for "any".
  static size_t Count(const std::string& table, const std::string& key, const std::string& value) {
    size_t n = 0;
    for (const auto& r : AppRows(table))
      if (r.GetString(key) == value) ++n;
    return n;
  }
  // The id is put into the JSON text unescaped, which lets tests send malformed ids; it must not
  // contain quotes or backslashes, or the body itself would no longer parse.
  static Answer RemoveId(Browser& b, const std::string& id) { return Post(b, kRemove, "{\"Id\": \"" + id + "\"}"); }
  // Success is more than IsError being false: the message is empty and Data is nil.
  static void ExpectSuccess(const Answer& a) {
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
};

// The "Other" rows are the control: a removal that matched too widely would take or mark them as
// well.
TEST_F(Removal, TheLastDocumentOfANameTakesItsTasksAndMarksItsTrackerRow) {
  const auto id = AddInitiative("R-1", "Refit");
  AddInitiative("R-2", "Other");
  AddTask("Refit");
  AddTask("Refit");
  AddTask("Other");
  AddTracker("Refit");
  AddTracker("Other");
  Browser b = Login("rem");
  const Time before = Time::Now();
  ExpectSuccess(RemoveId(b, id.Hex()));
  EXPECT_EQ(Count("Initiative", "ProgramName", "Refit"), 0u);
  EXPECT_EQ(Count("Initiative", "ProgramName", "Other"), 1u);
  EXPECT_EQ(Count("MasterTask", "ProgramName", "Refit"), 0u);
  EXPECT_EQ(Count("MasterTask", "ProgramName", "Other"), 1u);
  for (const auto& r : AppRows("InitiativeTracker")) {
    SCOPED_TRACE(r.GetString("InitiativeName"));
    const bool refit = r.GetString("InitiativeName") == "Refit";
    EXPECT_EQ(r.Get("IsRemoved").Bool(), refit);
    EXPECT_EQ(r.GetString("RemovedBy"), refit ? "rem" : "");
    // The stamp is compared in whole seconds with one second of slack, so rounding between the
    // test's clock reading and the stored time cannot fail the test.
    if (refit) { EXPECT_GE(r.Get("RemovedOn").AsTime().UnixSec(), before.UnixSec() - 1); }
  }
  // The action is looked up by its exact text. If its spelling changes in the application but not
  // here, Audit returns no rows and the size check fails.
  const auto rows = Audit("Remove Inititative");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("module"), "Inititative");
  EXPECT_EQ(rows[0].GetString("whatchanged"), "Program Name");
  EXPECT_EQ(rows[0].GetString("oldvalue"), "Refit");
  EXPECT_EQ(rows[0].GetString("newvalue"), "");
}

// Tasks and tracker row belong to the program name, not to one document, so they stay while
// another document still bears that name. The removal itself is audited all the same.
TEST_F(Removal, ASiblingThatKeepsTheNameKeepsItsTasksAndTrackerRow) {
  const auto id = AddInitiative("R-1", "Refit");
  AddInitiative("R-1", "Refit");  // the other classification row of one initiative
  AddTask("Refit");
  AddTracker("Refit");
  Browser b = Login("rem");
  ExpectSuccess(RemoveId(b, id.Hex()));
  EXPECT_EQ(Count("Initiative", "ProgramName", "Refit"), 1u);
  EXPECT_EQ(Count("MasterTask", "ProgramName", "Refit"), 1u);
  ASSERT_EQ(AppRows("InitiativeTracker").size(), 1u);
  EXPECT_FALSE(AppRows("InitiativeTracker").front().Get("IsRemoved").Bool());
  EXPECT_EQ(Audit("Remove Inititative").size(), 1u);
}

// An empty name is handled like any other name. After the first removal E-2 still bears it and its
// task stays; after the second none does and that task goes. "Named" shows that an empty name does
// not act as a filter that matches everything.
TEST_F(Removal, AnEmptyProgramNameTouchesOnlyRowsOfTheEmptyNameWhenItWasTheLast) {
  const auto first = AddInitiative("E-1", "");
  const auto second = AddInitiative("E-2", "");
  AddTask("");
  AddTask("Named");
  Browser b = Login("rem");
  ExpectSuccess(RemoveId(b, first.Hex()));
  EXPECT_EQ(Count("MasterTask", "ProgramName", ""), 1u);  // E-2 keeps the empty name
  ExpectSuccess(RemoveId(b, second.Hex()));
  EXPECT_EQ(Count("MasterTask", "ProgramName", ""), 0u);
  EXPECT_EQ(Count("MasterTask", "ProgramName", "Named"), 1u);
}

TEST_F(Removal, RemovingTwiceAnswersNotFoundWithoutASecondAuditRowAndNoTrackerRowIsNoFailure) {
  const auto id = AddInitiative("R-1", "Untracked");
  Browser b = Login("rem");
  ExpectSuccess(RemoveId(b, id.Hex()));
  // "ot found" leaves out the first letter so that either capitalisation of the message passes.
  ExpectFailure(RemoveId(b, id.Hex()), "ot found");
  EXPECT_EQ(Audit("Remove Inititative").size(), 1u);
  EXPECT_TRUE(AppRows("InitiativeTracker").empty());
}

TEST_F(Removal, RefusalsChangeNothing) {
  const auto id = AddInitiative("R-1", "Refit");
  AddTask("Refit");
  Browser nod = Login("nod");  // every right but Delete
  ExpectFailure(RemoveId(nod, id.Hex()), "Access denied");
  Browser b = Login("rem");
  // The list runs from empty through too short and non-hexadecimal to a text of 23 hexadecimal
  // digits, one short of a valid id, and one with path characters in front.
  for (const char* bad : {"", "0", "not-an-id", "0123456789abcdef0123456", "../0123456789abcdef012345"}) {
    SCOPED_TRACE(bad);
    ExpectFailure(RemoveId(b, bad), "24 hexadecimal digits");
  }
  // An empty text is found in any message, so this checks just that a numeric Id is answered as a
  // failure.
  ExpectFailure(Post(b, kRemove, R"({"Id": 7})"), "");
  // This id is well formed but belongs to no document, so it gets past the format check and fails
  // at the lookup.
  ExpectFailure(RemoveId(b, toolkit::ObjectId::New().Hex()), "ot found");
  // A browser that has not logged in gets another kind of answer, so the body is searched as text
  // and not read as a ResultInfo.
  Browser none;
  EXPECT_NE(RemoveId(none, id.Hex()).body.find("Session is not active"), std::string::npos);
  EXPECT_EQ(AppRows("Initiative").size(), 1u);
  EXPECT_EQ(AppRows("MasterTask").size(), 1u);
  EXPECT_TRUE(Audit("Remove Inititative").empty());
}

// The document is the last of its name, so the removal does reach the tasks; with a sibling left
// they would not be deleted and the injected failure would not occur.
TEST_F(Removal, AFailedTaskDeletionChangesNothing) {
  const auto id = AddInitiative("R-1", "Refit");
  AddTask("Refit");
  AddTracker("Refit");
  Browser b = Login("rem");
  {
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", "MasterTask"));
    ExpectFailure(RemoveId(b, id.Hex()), "injected failure");
  }
  // The removal's writes are one unit: the document, its tasks, its open tracker row and no audit row.
  EXPECT_EQ(AppRows("Initiative").size(), 1u);
  EXPECT_TRUE(Audit("Remove Inititative").empty());
  EXPECT_EQ(AppRows("MasterTask").size(), 1u);
  EXPECT_FALSE(AppRows("InitiativeTracker").front().Get("IsRemoved").Bool());
  // No audit row may be left waiting either, or the log could later report a removal that did not
  // happen.
  EXPECT_TRUE(AclRows(rudev::controllers::initiative::kPendingSaveAudit).empty());
}

// The counterpart to the test before: here the deletion of the document itself fails, and the
// tasks must still be there whichever of the two the unit deletes first.
TEST_F(Removal, AFailedDocumentDeletionChangesNothing) {
  const auto id = AddInitiative("R-1", "Refit");
  AddTask("Refit");
  Browser b = Login("rem");
  {
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", "Initiative"));
    ExpectFailure(RemoveId(b, id.Hex()), "injected failure");
  }
  EXPECT_EQ(AppRows("Initiative").size(), 1u);
  EXPECT_EQ(AppRows("MasterTask").size(), 1u);
  EXPECT_TRUE(Audit("Remove Inititative").empty());
}

}  // namespace
