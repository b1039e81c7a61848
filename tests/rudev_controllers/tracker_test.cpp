// rud-ev's initiative tracker on the fixture's store: one active row per name, a removal that marks the
// first active row in place before it deletes the others (an injected failure of the delete loses
// nothing), and the slippage status of a milestone task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/helper/tracker.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// The tests call the tracker helper directly on a connection of their own, not over HTTP, and read
// the rows back through the fixture.
class Tracker : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    auto [conn, err] = base_->PrepareConnection();
    ASSERT_FALSE(err) << err.Text();
    conn_ = conn;
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion. The connection may then be
    // null, hence the test before closing it. It is closed before the base fixture is taken down.
    if (conn_) conn_->Close();
    ServerTest::TearDown();
  }
  // The rows keep the order in which AppRows gives them; the removal tests rely on it when they
  // take index 0 as the first row. Each test uses a name of its own, so rows of other tests do not
  // count.
  static std::vector<M> RowsOf(const std::string& name) {
    std::vector<M> out;
    for (M& r : AppRows("InitiativeTracker"))
      if (r.GetString("InitiativeName") == name) out.push_back(r);
    return out;
  }
  // Writes straight to the table, because SaveInitiativeTracker adds nothing when the name already
  // has an active row. Two active rows of one name can be set up only by going round it.
  void InsertActive(const std::string& name, const std::string& id) {
    auto q = conn_->NewQuery()->From("InitiativeTracker")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"InitiativeName", name}, {"InitiativeID", id}, {"IsRemoved", false},
                                             {"RemovedBy", ""}})}}));
    q->Close();
  }
  dalven::ConnectionPtr conn_;
};

TEST_F(Tracker, TheFirstSaveInsertsOneActiveRowAndASecondNothing) {
  const M row{{"InitiativeName", "Tracker one"}, {"InitiativeID", "RB-1"}, {"ClarityID", "PR1"},
              {"InitiativeType", "ITO"}, {"InsertBy", "ann"}};
  ASSERT_FALSE(rudev::helper::SaveInitiativeTracker(conn_, row));
  // The same row again: the call succeeds without an error, yet the count below must still be one.
  ASSERT_FALSE(rudev::helper::SaveInitiativeTracker(conn_, row));
  auto rows = RowsOf("Tracker one");
  ASSERT_EQ(rows.size(), 1u);
  const M& r = rows[0];
  EXPECT_EQ(r.GetString("InitiativeID"), "RB-1");
  EXPECT_EQ(r.GetString("ClarityID"), "PR1");
  EXPECT_EQ(r.GetString("InitiativeType"), "ITO");
  EXPECT_EQ(r.GetString("FileSource"), "");  // missing key: empty text
  EXPECT_EQ(r.GetString("InsertBy"), "ann");
  EXPECT_FALSE(r.Get("IsRemoved").Bool());
  EXPECT_EQ(r.GetString("RemovedBy"), "");
  ASSERT_TRUE(r.Get("InsertOn").IsTime());
  ASSERT_TRUE(r.Get("RemovedOn").IsTime());
  // Year 1 is the zero time, which stands for "not removed yet". The removal test checks for a
  // year above 2000 instead.
  EXPECT_EQ(r.Get("RemovedOn").AsTime().Local().Year(), 1);
  EXPECT_EQ(r.Get("_id").GetSpecial(), toolkit::Special::ObjectId);
}

TEST_F(Tracker, RemovingTwoActiveRowsLeavesTheFirstMarkedRemoved) {
  InsertActive("Tracker two", "A");
  InsertActive("Tracker two", "B");
  // Taken before the removal, so that the surviving row can be matched by its id. That proves the
  // first row was marked in place and not replaced by a new one.
  const auto before = RowsOf("Tracker two");
  ASSERT_EQ(before.size(), 2u);
  ASSERT_FALSE(rudev::helper::RemoveInitiativeTracker(conn_, M{{"InitiativeName", "Tracker two"}, {"RemovedBy", "ada"}}));
  auto rows = RowsOf("Tracker two");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(toolkit::ToString(rows[0].Get("_id")), toolkit::ToString(before[0].Get("_id")));
  EXPECT_EQ(rows[0].GetString("InitiativeID"), "A");
  EXPECT_TRUE(rows[0].Get("IsRemoved").Bool());
  EXPECT_EQ(rows[0].GetString("RemovedBy"), "ada");
  EXPECT_GT(rows[0].Get("RemovedOn").AsTime().Year(), 2000);

  // A re-added name gets a new active row beside the removed one.
  ASSERT_FALSE(rudev::helper::SaveInitiativeTracker(conn_, M{{"InitiativeName", "Tracker two"}, {"InitiativeID", "C"}}));
  rows = RowsOf("Tracker two");
  ASSERT_EQ(rows.size(), 2u);
  int active = 0;
  // Two rows, one with "IsRemoved" true and one with false, add 0 and 1. A removed row of the same
  // name does not stop a new save.
  for (const M& r : rows) active += r.Get("IsRemoved").Bool() ? 0 : 1;
  EXPECT_EQ(active, 1);
}

TEST_F(Tracker, NoActiveRowWritesNothing) {
  // Removing a name without an active row is no error, and it leaves no removed row behind.
  ASSERT_FALSE(rudev::helper::RemoveInitiativeTracker(conn_, M{{"InitiativeName", "Tracker none"}, {"RemovedBy", "ada"}}));
  EXPECT_TRUE(RowsOf("Tracker none").empty());
}

TEST_F(Tracker, AFailedDeleteLeavesTheMarkedRow) {
  InsertActive("Tracker three", "A");
  InsertActive("Tracker three", "B");
  toolkit::Error err;
  {
    // The rule matches a DELETE on this table alone, so the write that marks the first row still
    // goes through. The block ends the injection before the rows are read back.
    failing_store::FailOperations failing(
        [](const std::string& kind, const std::string& table) { return kind == "DELETE" && table == "InitiativeTracker"; });
    err = rudev::helper::RemoveInitiativeTracker(conn_, M{{"InitiativeName", "Tracker three"}, {"RemovedBy", "ada"}});
  }
  EXPECT_TRUE(err);
  auto rows = RowsOf("Tracker three");
  // Both rows are still there: the mark was written before the delete failed. With the opposite
  // order, a failure between the two steps could leave no record of the removal.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].Get("IsRemoved").Bool());
  EXPECT_EQ(rows[0].GetString("RemovedBy"), "ada");
}

TEST(Slippage, Table) {
  const toolkit::Time planned = toolkit::Time::Date(2026, 3, 10, 12, 0, 0);
  // With a plan of 10 March 2026, "before" is 8 February and "after" is 9 April. They serve as the
  // current time, on either side of the go-live date.
  const toolkit::Time before = planned.AddDate(0, 0, -30), after = planned.AddDate(0, 0, 30);
  // Two rules meet in the table. A planned date that has passed gives "Delay" unless the task
  // status is "C". Otherwise the latest date is compared with the plan: later is "Delay", earlier
  // is "Ahead of Schedule", equal is "No Change". An unset latest date is the zero time and so
  // counts as earlier. An unset plan does not count as passed, which is why "neither" gives "No
  // Change". Instants are compared, not clock texts: 5 * 3600 + 1800 seconds is a zone of +5:30.
  struct Case {
    const char* name;
    toolkit::Time goLive, latest, now;
    const char* taskStatus;
    const char* status;
  } cases[] = {
      {"a day later", planned, planned.AddDate(0, 0, 1), before, "Started", "Delay"},
      {"a day earlier", planned, planned.AddDate(0, 0, -1), before, "Started", "Ahead of Schedule"},
      {"one instant in two zones", planned, planned.In(5 * 3600 + 1800, "IST"), before, "Started", "No Change"},
      {"no latest date", planned, toolkit::Time(), before, "Started", "Ahead of Schedule"},
      {"neither", toolkit::Time(), toolkit::Time(), before, "Started", "No Change"},
      // A go-live whose date has passed without going live is late, whatever its plan says.
      {"passed, still started", planned, planned, after, "Started", "Delay"},
      {"passed, not started", planned, planned, after, "Not Started", "Delay"},
      {"passed, ahead of its plan", planned, planned.AddDate(0, 0, -1), after, "Started", "Delay"},
      {"passed and live", planned, planned, after, "C", "No Change"},
      {"passed and live ahead of plan", planned, planned.AddDate(0, 0, -1), after, "C", "Ahead of Schedule"},
      {"no latest date, live", planned, toolkit::Time(), after, "C", "Ahead of Schedule"},
  };
  for (const Case& c : cases) {
    rudev::MasterTaskModel task;
    task.GoLiveDate = c.goLive;
    task.LatestGoLiveDate = c.latest;
    task.TaskStatus = c.taskStatus;
    // The current time is passed in as an argument, so the cases do not depend on the day the test
    // runs.
    EXPECT_EQ(rudev::helper::CheckingSlippageStatus(task, c.now), c.status) << c.name;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
