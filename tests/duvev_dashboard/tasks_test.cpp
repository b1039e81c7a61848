// The tasks of the life-cycle grid over HTTP: one task per selected cell, edits that replace a task,
// moves, reads and removals, the checks made before anything is stored, failures that lose nothing,
// and the rights of each write.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const std::string kTaskApp = "5a1b0000000000000000ac72";
// Serves both to read and clear the tasks and to pick the writes that are made to fail, so it has
// to be the very name the controller writes to.
const std::string kTaskTable = "tb_" + kTaskApp + "_Task";

// Tests act through the HTTP routes and then look at the table itself with Stored, so an answer
// that claims success is checked against what was really kept.
class TasksTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kTaskApp, "Task bank");
    // Two roles that differ in the write rights alone. Both can read, so a refusal for READER
    // comes from a missing create, update or delete right.
    struct RoleRights {
      const char* role;
      bool create, update, del;
    } roles[] = {{"PLANNER", true, true, true}, {"READER", false, false, false}};
    for (const auto& r : roles) {
      const std::string id = "SS_APP_" + kTaskApp + "_" + r.role;
      AddRole(id, kTaskApp, {});
      // The rights are granted on the application's INITIATIVE access entry; the task routes have
      // no entry of their own here.
      InsertAcl("acl_accessibility",
                M{{"_id", id + "#INITIATIVE"}, {"roleid", id}, {"accessid", "SS_APP_" + kTaskApp + "_INITIATIVE"},
                  {"global", Value(M{{"create", r.create}, {"read", true}, {"update", r.update}, {"delete", r.del},
                                     {"owned", false}})}});
      AddAccount(std::string("tasks-") + r.role, {id});
    }
  }
  // Tests compare exact row counts, and OneTask takes the last row as its own, so each test has to
  // start with no tasks.
  void SetUp() override {
    auto q = app_->NewQuery()->From(kTaskTable)->Delete();
    q->Exec(M());
    q->Close();
  }

  // The application key travels in the query string, as the body is taken up by the task itself.
  static std::string Route(const std::string& name) { return "/duv-ev/task/" + name + "?key=" + QueryKey(kTaskApp, "overview"); }
  static Answer Call(Browser& b, const std::string& name, const M& body) {
    return Post(b, Route(name), toolkit::Jsonify(Value(body)));
  }
  // One selected place in the grid. Its names differ from the stored ones: LifeCycle ends up as
  // lifecycleid and BusinessDriver as businessdriverid.
  static Value Cell(const std::string& lifeCycle, const std::string& driver, const std::string& category) {
    return Value(M{{"LifeCycle", lifeCycle}, {"BusinessDriver", driver}, {"SCCategory", category}});
  }
  // TaskType, LifeCycleId, BusinessDriverId and SCCategory are decoys: the stored task has to take
  // these from its cell, and a value such as "LC-request" in the table would show that the
  // request's own field was used.
  static M Request(List cells) {
    return M{{"Name", "Train the branches"}, {"Owner", "ann"}, {"Statement", "Why"}, {"Description", "How"},
             {"IsGlobal", true}, {"Region", Value(List{Value("EUR")})}, {"Country", Value(List{Value("FR")})},
             {"TaskType", "Made up"}, {"LifeCycleId", "LC-request"}, {"BusinessDriverId", "BD-request"},
             {"SCCategory", "SC-request"}, {"Map", Value(cells)}};
  }
  // Reads the rows past the controller. A cursor that cannot be opened yields an empty list.
  static std::vector<M> Stored() {
    std::vector<M> rows;
    auto q = app_->NewQuery()->From(kTaskTable);
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  static std::string StoredId(const M& row) { return row.Get("_id").AsObjectId().Hex(); }
  // Succeeded and Failed look at different fields and are not opposites: a body that is no map
  // gives false for both, and so does a map with neither flag set.
  static bool Succeeded(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("success").Bool(); }
  static bool Failed(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // One stored task, made by a save of one cell.
  static std::string OneTask(Browser& b, const std::string& driver = "BD1") {
    EXPECT_TRUE(Succeeded(Call(b, "save", Request({Cell("LC1", driver, "SC1")}))));
    std::vector<M> rows = Stored();
    // The last row is the new task as long as the table was empty before the call. If nothing was
    // stored, the empty string is returned and the EXPECT above has already reported it.
    return rows.empty() ? std::string() : StoredId(rows.back());
  }
};

// The task type depends on the whole driver id, case included: BD6 gives SupportingEnablers, while
// BD60 and bd6 both give KeyEnablers.
TEST_F(TasksTest, OneTaskPerCellTypedByItsDriver) {
  Browser b = Login("tasks-PLANNER");
  Answer a = Call(b, "save", Request({Cell("LC1", "BD6", "SC1"), Cell("LC2", "BD60", "SC2"), Cell("LC3", "bd6", "SC3")}));
  ASSERT_TRUE(Succeeded(a)) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("data").IsNil());
  std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> ids;
  for (const auto& r : rows) {
    ids.insert(StoredId(r));
    EXPECT_EQ(r.GetString("name"), "Train the branches");
    EXPECT_EQ(r.GetString("owner"), "ann");
    EXPECT_EQ(r.GetString("statement"), "Why");
    EXPECT_EQ(r.GetString("description"), "How");
    EXPECT_TRUE(r.Get("IsGlobal").Bool());
    EXPECT_EQ(toolkit::Jsonify(r.Get("Region")), "[\"EUR\"]");
    EXPECT_EQ(toolkit::Jsonify(r.Get("Country")), "[\"FR\"]");
    // A new task has a creation date but a zero update date.
    EXPECT_TRUE(r.Get("dateupdated").AsTime().IsZero()) << toolkit::Jsonify(Value(r));
    EXPECT_FALSE(r.Get("datecreated").AsTime().IsZero());
    const std::string driver = r.GetString("businessdriverid");
    EXPECT_EQ(r.GetString("tasktype"), driver == "BD6" ? "SupportingEnablers" : "KeyEnablers") << driver;
    EXPECT_EQ(r.GetString("lifecycleid").substr(0, 2), "LC");
    EXPECT_NE(r.GetString("lifecycleid"), "LC-request");
    EXPECT_NE(r.GetString("sccategory"), "SC-request");
  }
  // A set drops duplicates, so three entries mean that each cell got an id of its own.
  EXPECT_EQ(ids.size(), 3u);
}

// Replacing means storing the new tasks and removing the old one, and it takes the exact mode
// "edit" and at least one cell. Without that second condition, an empty map would remove the task
// and put nothing in its place.
TEST_F(TasksTest, EditsReplaceOnlyInEditMode) {
  Browser b = Login("tasks-PLANNER");
  const std::string old = OneTask(b);
  // "Edit" with a capital is no edit: the task is added and the old one stays.
  M req = Request({Cell("LC2", "BD2", "SC2")});
  req.Set("Mode", "Edit");
  req.Set("Id", old);
  ASSERT_TRUE(Succeeded(Call(b, "save", req)));
  EXPECT_EQ(Stored().size(), 2u);
  // An edit with an empty map changes nothing.
  req = Request({});
  req.Set("Mode", "edit");
  req.Set("Id", old);
  ASSERT_TRUE(Succeeded(Call(b, "save", req)));
  EXPECT_EQ(Stored().size(), 2u);
  // An edit with two cells replaces the one task by two.
  req = Request({Cell("LC3", "BD3", "SC3"), Cell("LC4", "BD6", "SC4")});
  req.Set("Mode", "edit");
  req.Set("Id", old);
  Answer a = Call(b, "save", req);
  ASSERT_TRUE(Succeeded(a)) << a.body;
  std::vector<M> rows = Stored();
  // Two tasks were there; the old one goes and two come, which makes 3.
  EXPECT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_NE(StoredId(r), old);
}

TEST_F(TasksTest, BadCellsAndFailedRemovalsLoseNothing) {
  Browser b = Login("tasks-PLANNER");
  const std::string old = OneTask(b);
  // The third cell lacks its category: nothing is stored.
  List cells{Cell("LC1", "BD1", "SC1"), Cell("LC2", "BD2", "SC2"), Value(M{{"LifeCycle", "LC3"}, {"BusinessDriver", "BD3"}})};
  Answer a = Call(b, "save", Request(cells));
  EXPECT_TRUE(Failed(a)) << a.body;
  EXPECT_EQ(Stored().size(), 1u);
  // An edit whose id is no id stores nothing either.
  M req = Request({Cell("LC2", "BD2", "SC2")});
  req.Set("Mode", "edit");
  req.Set("Id", "not-an-id");
  EXPECT_TRUE(Failed(Call(b, "save", req)));
  EXPECT_EQ(Stored().size(), 1u);
  // A removal the store refuses: the new tasks are stored and the old one is kept.
  req.Set("Id", old);
  {
    // The DELETE fails just while this object lives, and the braces end that after the one call.
    failing_store::FailWrites fail([](const std::string& command, const std::string& table) {
      return command == "DELETE" && table == kTaskTable;
    });
    a = Call(b, "save", req);
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  // The answer must not claim success although the new task is stored, since the edit was only
  // half done.
  EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("message"), "");
  std::vector<M> rows = Stored();
  // The old task and the new one: on a failed removal the data is there twice instead of being
  // lost, which works only if storing comes before removing.
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const M& r) { return StoredId(r) == old; }));
}

TEST_F(TasksTest, ReadsAndRemovals) {
  Browser b = Login("tasks-PLANNER");
  const std::string id = OneTask(b, "BD6");
  Answer a = Call(b, "get", M{{"Id", id}});
  ASSERT_FALSE(Failed(a)) << a.body;
  M task = a.json.AsM().Get("Data").AsM();
  // The answer names the id "Id", while the stored row has it under "_id".
  EXPECT_EQ(task.GetString("Id"), id) << a.body;
  EXPECT_EQ(task.GetString("TaskType"), "SupportingEnablers");
  EXPECT_EQ(task.GetString("LifeCycleId"), "LC1");
  // An unknown id: a blank task with a new id, not stored.
  a = Call(b, "get", M{{"Id", "5a1b0000000000000000ee77"}});
  ASSERT_FALSE(Failed(a)) << a.body;
  task = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(task.GetString("Name"), "");
  // 24 characters is the length of an ObjectId in hex.
  EXPECT_EQ(task.GetString("Id").size(), 24u);
  EXPECT_NE(task.GetString("Id"), "5a1b0000000000000000ee77");
  EXPECT_EQ(Stored().size(), 1u);
  // Removing an unknown id succeeds; removing the task removes it.
  EXPECT_FALSE(Failed(Call(b, "remove", M{{"Id", "5a1b0000000000000000ee77"}})));
  EXPECT_EQ(Stored().size(), 1u);
  // Text that is no ObjectId is an error, unlike a well-formed id that matches nothing.
  EXPECT_TRUE(Failed(Call(b, "remove", M{{"Id", "nope"}})));
  EXPECT_FALSE(Failed(Call(b, "remove", M{{"Id", id}})));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(TasksTest, MovesWriteTheCopyFirst) {
  Browser b = Login("tasks-PLANNER");
  const std::string id = OneTask(b);
  // The task is sent back just as "get" returned it, Id included, since that Id tells the move
  // which task to take away.
  M task = Call(b, "get", M{{"Id", id}}).json.AsM().Get("Data").AsM();
  task.Set("LifeCycleId", "LC9");
  Answer a = Call(b, "moveupdate", M{{"Data", Value(task)}});
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Res"), "OK") << a.body;
  std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 1u);
  // A move does not update in place: the task is stored under a new id and the old row goes, so
  // the earlier id is no longer valid.
  EXPECT_NE(StoredId(rows[0]), id);
  EXPECT_EQ(rows[0].GetString("lifecycleid"), "LC9");
  const std::string moved = StoredId(rows[0]);
  // A task without an id (its id sent as "_id" carries none) is added.
  M copy = task;
  copy.Unset("Id");
  copy.Set("_id", moved);
  // With no Id there is nothing to remove, so the row count goes up from 1 to 2.
  EXPECT_EQ(Call(b, "moveupdate", M{{"Data", Value(copy)}}).json.AsM().GetString("Res"), "OK");
  EXPECT_EQ(Stored().size(), 2u);
  // A save the store refuses: a failure, and the old task is still there.
  task.Set("Id", moved);
  {
    failing_store::FailWrites fail([](const std::string& command, const std::string& table) {
      // Here the SAVE is refused, not the DELETE. If the old task were removed first, it would be
      // gone by the time the save fails.
      return command == "SAVE" && table == kTaskTable;
    });
    a = Call(b, "moveupdate", M{{"Data", Value(task)}});
  }
  EXPECT_TRUE(Failed(a)) << a.body;
  rows = Stored();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const M& r) { return StoredId(r) == moved; }));
}

// The planner prepares the task and the bodies, and the reader then sends them, so the requests
// are sound and the missing right is the one reason to refuse them.
TEST_F(TasksTest, WritesNeedTheirRights) {
  Browser planner = Login("tasks-PLANNER");
  const std::string id = OneTask(planner);
  M task = Call(planner, "get", M{{"Id", id}}).json.AsM().Get("Data").AsM();
  Browser reader = Login("tasks-READER");
  M edit = Request({Cell("LC2", "BD2", "SC2")});
  edit.Set("Mode", "edit");
  edit.Set("Id", id);
  struct RightCase {
    const char* what;
    const char* route;
    M body;
  } cases[] = {
      {"save", "save", Request({Cell("LC2", "BD2", "SC2")})},
      {"edit", "save", edit},
      {"move", "moveupdate", M{{"Data", Value(task)}}},
      {"remove", "remove", M{{"Id", id}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Call(reader, c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << a.body;
    std::vector<M> rows = Stored();
    // Checked after each case: one row with the first id means that nothing was added, replaced or
    // removed, and the next case can use the same task.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(StoredId(rows[0]), id);
  }
  // Reading needs only the page's own check.
  EXPECT_FALSE(Failed(Call(reader, "get", M{{"Id", id}})));
}

}  // namespace
}  // namespace duvev_dashboard_test
