// Action and MasterAclActionByApp over HTTP against the embedded store.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audit_server.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"

namespace duvev_audit_test {
namespace {

using duvev_controllers_test::Capture;
using failing_store::FailWrites;
using duvev_controllers_test::kAppA;
using toolkit::M;
using toolkit::Value;

// A module name no other test uses.
std::string Fresh(const std::string& stem) { return stem + "-" + toolkit::ObjectId::New().Hex(); }

class ActionTest : public AuditTest {
 protected:
  // This hides the base's static function of the same name, so the base has to be called by hand;
  // it brings up the store that the inserts need.
  static void SetUpTestSuite() {
    AuditTest::SetUpTestSuite();
    // GoogleTest can run the suite's set-up more than once in a process, for instance when tests
    // are repeated; the flag keeps the account and the role from being inserted again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    const std::string role = "SS_APP_" + kAppA + "_AUDITOR";
    AddAccount("audra", {role});
    InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"title", "Auditor"}});
  }
};

// One call of Action with its change arguments; records is the number of rows expected in the log
// and also in the catalogue.
struct ChangeCase {
  const char* name;
  const char* what;
  const char* oldValue;
  const char* newValue;
  size_t records;
};

// Equal old and new values count as no change and write nothing, three empty texts included. The
// label "-" marks a page visit and is recorded whatever the values are.
TEST_F(ActionTest, WritesOnlyTheCallsThatRecordSomething) {
  const ChangeCase cases[] = {
      {"page visit", "-", "-", "-", 1},
      {"equal values with a real label", "Metric Type", "Monthly", "Monthly", 0},
      {"equal values with the label -", "-", "Monthly", "Monthly", 1},
      {"three empty change arguments", "", "", "", 0},
      {"a real change", "Metric Type", "Monthly", "Yearly", 1},
      {"an addition", "Metric Type", "-", "Yearly", 1},
  };
  Browser b = Login("audra");
  for (const auto& c : cases) {
    // A new module name for each case means the row counts below belong to this call alone.
    std::string module = Fresh("Table");
    Act(b, module, c.what, c.oldValue, c.newValue);
    auto logs = AclRows("acl_log", "module", module);
    EXPECT_EQ(logs.size(), c.records) << c.name;
    EXPECT_EQ(AclRows("acl_action", "modules", module).size(), c.records) << c.name;
    // Cases that expect no record have no row to compare, and indexing an empty list would be
    // undefined.
    if (logs.size() != 1) continue;
    EXPECT_EQ(logs[0].GetString("whatchanged"), c.what) << c.name;
    EXPECT_EQ(logs[0].GetString("oldvalue"), c.oldValue) << c.name;
    EXPECT_EQ(logs[0].GetString("newvalue"), c.newValue) << c.name;
  }
}

TEST_F(ActionTest, PageVisitRecordCarriesTheSessionAndTheRequest) {
  Browser b = Login("audra");
  std::string module = Fresh("Scorecard");
  Act(b, module, "-", "-", "-", "Open Scorecard Page");
  auto logs = AclRows("acl_log", "module", module);
  ASSERT_EQ(logs.size(), 1u);
  const M& r = logs[0];
  EXPECT_EQ(r.GetString("userid"), "audra");
  EXPECT_EQ(r.GetString("do"), "Open Scorecard Page");
  EXPECT_EQ(r.GetString("country"), "GLOBAL");  // the portal's login left no country
  EXPECT_EQ(r.GetString("countrycode"), "");
  EXPECT_EQ(r.GetString("group"), "SS_APP_" + kAppA + "_AUDITOR");
  EXPECT_EQ(r.GetString("groupdescription"), "Auditor");
  EXPECT_FALSE(r.GetString("sessionid").empty());
  // rfind with position 0 checks the start only, since the remaining query arguments follow the
  // module.
  EXPECT_EQ(r.GetString("requesturi").rfind("/duv-ev/auditprobe/action?module=" + module, 0), 0u)
      << r.GetString("requesturi");
  EXPECT_TRUE(r.Get("dateaccess").IsTime());
  EXPECT_GT(r.Get("dateaccess").AsTime().UnixSec(), 1600000000);
  EXPECT_FALSE(r.Get("_id").AsObjectId().IsZero());

  auto catalogue = AclRows("acl_action", "modules", module);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].GetString("app"), "duv-ev#");  // "app_id" is "" after the login
  EXPECT_EQ(catalogue[0].GetString("name"), "Open Scorecard Page");
}

TEST_F(ActionTest, CountryOfTheSessionIsRecorded) {
  Browser b = Login("audra");
  SetSession(b, "country", "SINGAPORE");
  std::string module = Fresh("Country");
  Act(b, module, "-", "-", "-");
  auto logs = AclRows("acl_log", "module", module);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].GetString("country"), "SINGAPORE");
}

// The loop covers both an empty username and one that was unset. As the catalogue stays empty too,
// the user has to be checked before the action is registered.
TEST_F(ActionTest, WithoutUsernameNothingIsWrittenNotEvenTheCatalogue) {
  for (bool empty : {false, true}) {
    Browser b = Login("audra");
    if (empty) {
      SetSession(b, "username", "");
    } else {
      EXPECT_EQ(Probe(b, "unset?k=username").status, 200);
    }
    std::string module = Fresh("NoUser");
    Act(b, module, "-", "-", "-");
    EXPECT_TRUE(AclRows("acl_log", "module", module).empty()) << empty;
    EXPECT_TRUE(AclRows("acl_action", "modules", module).empty()) << empty;
  }
}

// "app_id" is used whenever it holds a text, even an empty one; "_APPID" counts only when the
// first key is unset.
TEST_F(ActionTest, MissingAppIdFallsBackToTheOtherSessionKey) {
  Browser b = Login("audra");
  EXPECT_EQ(Probe(b, "unset?k=app_id").status, 200);
  SetSession(b, "_APPID", "5a1b");
  std::string module = Fresh("Fallback");
  Act(b, module, "-", "-", "-");
  auto catalogue = AclRows("acl_action", "modules", module);
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].GetString("app"), "duv-ev#5a1b");
  // The in-memory key joins app, module and action without separators; "Open Page" is the default
  // action of Act.
  EXPECT_EQ(base_->AclAction.count("duv-ev#5a1b" + module + "Open Page"), 1u);

  // A text under "app_id" wins over the other key.
  SetSession(b, "app_id", "5a1c");
  std::string second = Fresh("Fallback");
  Act(b, second, "-", "-", "-");
  auto again = AclRows("acl_action", "modules", second);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].GetString("app"), "duv-ev#5a1c");

  // So does an empty text, as the portal's login stores it.
  SetSession(b, "app_id", "");
  std::string third = Fresh("Fallback");
  Act(b, third, "-", "-", "-");
  auto empty = AclRows("acl_action", "modules", third);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].GetString("app"), "duv-ev#");
}

// Twenty simultaneous first calls must share one catalogue entry but still leave one log row each.
TEST_F(ActionTest, ConcurrentFirstCallsRegisterOnceAndARestartReloads) {
  Browser b = Login("audra");
  std::string module = Fresh("Concurrent");
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      // Probe takes its browser by reference, so each thread uses a copy; the copies still carry
      // the same session.
      Browser mine = b;
      auto a = Probe(mine, "action?module=" + module + "&do=Open%20Page&what=-&old=-&new=-");
      if (a.status == 200) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 20);
  EXPECT_EQ(AclRows("acl_action", "modules", module).size(), 1u);
  EXPECT_EQ(AclRows("acl_log", "module", module).size(), 20u);

  // A new process: the catalogue comes back from the store, so the next call adds no entry.
  auto restarted = std::make_shared<duvev::controllers::BaseController>(*base_);
  // This stale entry shows whether the load replaces the set or merely adds to it; it must be gone
  // afterwards.
  restarted->AclAction = {"left over from an earlier load"};
  ASSERT_FALSE(restarted->MasterAclActionByApp());
  EXPECT_EQ(restarted->AclAction.count("duv-ev#" + module + "Open Page"), 1u);
  EXPECT_EQ(restarted->AclAction.count("left over from an earlier load"), 0u);
  // The probe's Action route runs on the reloaded base until the null below restores the shared
  // one. Without that reset, later tests would keep using this copy.
  UseBase(restarted);
  Act(b, module, "-", "-", "-");
  UseBase(nullptr);
  EXPECT_EQ(AclRows("acl_action", "modules", module).size(), 1u);
  EXPECT_EQ(AclRows("acl_log", "module", module).size(), 21u);
}

TEST_F(ActionTest, LoadOfAnUnreachableStoreGivesTheError) {
  auto broken = std::make_shared<duvev::controllers::BaseController>(*base_);
  // No folder can be created under /proc, so the store cannot be opened. The change is made on a
  // copy, which leaves the shared base usable.
  broken->Host = "embedded:/proc/no-such-folder/store";
  EXPECT_TRUE(broken->MasterAclActionByApp());
}

TEST_F(ActionTest, FailedAuditWriteIsLoggedAsAnError) {
  Browser b = Login("audra");
  std::string module = Fresh("FailedLog");
  std::string logged;
  {
    // Only the log table is refused, so the catalogue write before it succeeds. The block ends the
    // rule before the rows are read and later tests write.
    FailWrites fail([](const std::string&, const std::string& table) { return table == "acl_log"; });
    Capture err(2);
    Act(b, module, "-", "-", "-");
    logged = err.Stop();
  }
  EXPECT_NE(logged.find("ERROR"), std::string::npos) << logged;
  EXPECT_NE(logged.find("injected failure"), std::string::npos) << logged;
  EXPECT_TRUE(AclRows("acl_log", "module", module).empty());
  // The catalogue entry was stored before the audit record failed.
  EXPECT_EQ(AclRows("acl_action", "modules", module).size(), 1u);
}

// The in-memory set must not keep a key whose store failed. Otherwise the next call would take the
// action for registered and never write its catalogue row.
TEST_F(ActionTest, FailedCatalogueStoreDropsTheRecordAndIsTriedAgain) {
  Browser b = Login("audra");
  std::string module = Fresh("FailedCatalogue");
  std::string logged;
  {
    FailWrites fail([](const std::string&, const std::string& table) { return table == "acl_action"; });
    Capture err(2);
    Act(b, module, "-", "-", "-");
    logged = err.Stop();
  }
  EXPECT_NE(logged.find("ERROR"), std::string::npos) << logged;
  EXPECT_TRUE(AclRows("acl_log", "module", module).empty());
  EXPECT_EQ(base_->AclAction.count("duv-ev#" + module + "Open Page"), 0u);

  // The same call without the fault writes both rows, which shows that nothing of the failed
  // attempt blocks it.
  Act(b, module, "-", "-", "-");
  EXPECT_EQ(AclRows("acl_action", "modules", module).size(), 1u);
  EXPECT_EQ(AclRows("acl_log", "module", module).size(), 1u);
}

// A login time that is text cannot be recorded as a time, so the record is dropped; the handler
// must still reach its own answer, "done".
TEST_F(ActionTest, LoginTimeThatIsNoPointInTimeWritesNothingAndTheHandlerGoesOn) {
  Browser b = Login("audra");
  SetSession(b, "logintime", "yesterday");
  std::string module = Fresh("BadTime");
  {
    Capture out(1), err(2);
    auto a = Probe(b, "action?module=" + module + "&do=x&what=-&old=-&new=-");
    EXPECT_EQ(a.status, 200);
    // The type is tested first, so that an answer of another kind fails the comparison instead of
    // being read as text.
    EXPECT_EQ(a.json.IsString() ? a.json.Str() : "", "done");
  }
  EXPECT_TRUE(AclRows("acl_log", "module", module).empty());
}

}  // namespace
}  // namespace duvev_audit_test
