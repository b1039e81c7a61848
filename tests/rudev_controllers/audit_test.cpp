// rud-ev's audit trail over HTTP against the embedded store: Action writes nothing without a signed-in
// user, registers a new pair of module and action in "acl_action" once before its first record, fills
// the record from the session (groups and their titles, GLOBAL for no country, the URI as received),
// writes no record when the catalogue insert fails and tries again next time, answers unchanged when the
// record's save fails (one WARNING line), and keeps one catalogue row for 20 concurrent first calls.
// MasterAclActionByApp loads rows whose "app" begins with "rud-ev" in any case. Page views' rows go
// through the write-behind queue.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;

// Each test uses module names of its own (AuditFirst, AuditRace and so on), so its row counts do
// not depend on what another test has written; a new test needs a fresh name too.
class Audit : public ServerTest {
 protected:
  // Reads the whole table and filters it here by exact text. Rows keep the order AclRows gives
  // them, which is what lets a test take logs[1] as the later record.
  static std::vector<M> Rows(const std::string& table, const std::string& key, const std::string& value) {
    std::vector<M> out;
    for (M& row : AclRows(table))
      if (row.GetString(key) == value) out.push_back(row);
    return out;
  }
  // The values go into the query string unescaped, so module and action must be plain URL
  // characters. Tests append further parameters with "&".
  static std::string ActionTarget(const std::string& module, const std::string& action) {
    return "/rud-ev/auditprobe/action?module=" + module + "&do=" + action;
  }
};

// Covers both ways of having no user: a browser that never signed in, then a session whose
// username is the empty string. The catalogue is checked beside the log because registering the
// pair has to wait for the user check as well.
TEST_F(Audit, NoSignedInUserWritesNothing) {
  Browser none;
  Answer a = Get(none, ActionTarget("AuditNobody", "Open"));
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(Rows("acl_log", "module", "AuditNobody").empty());
  EXPECT_TRUE(Rows("acl_action", "modules", "AuditNobody").empty());
  SetSession(none, "username", "");
  Get(none, ActionTarget("AuditNobody", "Open"));
  EXPECT_TRUE(Rows("acl_log", "module", "AuditNobody").empty());
  EXPECT_TRUE(Rows("acl_action", "modules", "AuditNobody").empty());
}

TEST_F(Audit, ANewPairIsCataloguedOnceAndTheRecordFilledFromTheSession) {
  Browser b = Login("ann");
  SetSession(b, "fullname", "Ann Lee");
  // Kept in a variable because the stored requesturi is compared with it below, query string and
  // parameter order included.
  const std::string target = ActionTarget("AuditFirst", "Open") + "&what=w&old=o&new=n&stype=st&src=s1";
  ASSERT_EQ(Get(b, target).status, 200);
  auto catalogue = Rows("acl_action", "modules", "AuditFirst");
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0].GetString("app"), "rud-ev");
  EXPECT_EQ(catalogue[0].GetString("name"), "Open");
  // The in-memory catalogue key is app, module and action run together with no separator: "rud-ev"
  // + "AuditFirst" + "Open".
  EXPECT_TRUE(base_->AclAction.Contains("rud-evAuditFirstOpen"));
  auto logs = Rows("acl_log", "module", "AuditFirst");
  ASSERT_EQ(logs.size(), 1u);
  const M& row = logs[0];
  EXPECT_EQ(row.GetString("userid"), "ann");
  EXPECT_EQ(row.GetString("fullname"), "Ann Lee");
  EXPECT_EQ(row.GetString("do"), "Open");
  // The session has no country yet, so the fallback is recorded; the second call below comes after
  // "ID" is set and must record that instead.
  EXPECT_EQ(row.GetString("country"), "GLOBAL");
  EXPECT_EQ(row.GetString("group"), "RB_USER");
  EXPECT_EQ(row.GetString("groupdescription"), "RB_USER title");
  EXPECT_EQ(row.GetString("whatchanged"), "w");
  EXPECT_EQ(row.GetString("oldvalue"), "o");
  EXPECT_EQ(row.GetString("newvalue"), "n");
  EXPECT_EQ(row.GetString("sourcetype"), "st");
  EXPECT_EQ(row.GetString("sources"), "s1");
  EXPECT_EQ(row.GetString("requesturi"), target);
  EXPECT_EQ(row.GetString("sessionid"), SessionValue(b, "sessionid"));
  ASSERT_TRUE(row.Get("dateaccess").IsTime());

  SetSession(b, "country", "ID");
  ASSERT_EQ(Get(b, ActionTarget("AuditFirst", "Open")).status, 200);
  // Still one row: the second call finds the pair registered, so it only adds a log record.
  EXPECT_EQ(Rows("acl_action", "modules", "AuditFirst").size(), 1u);
  logs = Rows("acl_log", "module", "AuditFirst");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].GetString("country"), "ID");
}

TEST_F(Audit, GroupsJoinedAndOnlyStoredGroupsTitled) {
  Browser b = Login("ann");
  // The group list is written as JSON so that the session holds a real list, not one text with
  // commas in it.
  SetSessionJson(b, "group", "[\"RB_ADMIN\", \"RB_NOSUCH\"]");
  ASSERT_EQ(Get(b, ActionTarget("AuditGroups", "Open")).status, 200);
  auto logs = Rows("acl_log", "module", "AuditGroups");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].GetString("group"), "RB_ADMIN, RB_NOSUCH");
  // RB_NOSUCH has no stored group, so it stays in "group" but adds neither a title nor a trailing
  // separator here.
  EXPECT_EQ(logs[0].GetString("groupdescription"), "RB_ADMIN title");
}

TEST_F(Audit, CatalogueRowsInCapitalsLoadUnderTheirOwnAppText) {
  Browser b = Login("ann");
  // Registers one pair through Action before the load, for the last check: reloading the catalogue
  // must not lose a pair that was added at run time.
  ASSERT_EQ(Get(b, ActionTarget("AuditKept", "Open")).status, 200);
  // These two rows are inserted behind Action's back, so the in-memory catalogue can learn of them
  // only through MasterAclActionByApp.
  InsertAcl("acl_action", M{{"app", "RUD-EV"}, {"modules", "AuditLoad"}, {"name", "Open"}});
  InsertAcl("acl_action", M{{"app", "web-cb"}, {"modules", "AuditLoad"}, {"name", "Other"}});
  ASSERT_FALSE(base_->MasterAclActionByApp());
  // The app filter ignores case but the key keeps the stored spelling. The row is therefore found
  // under "RUD-EV" and not under "rud-ev", while the web-cb row is not loaded at all.
  EXPECT_TRUE(base_->AclAction.Contains("RUD-EVAuditLoadOpen"));
  EXPECT_FALSE(base_->AclAction.Contains("rud-evAuditLoadOpen"));
  EXPECT_FALSE(base_->AclAction.Contains("web-cbAuditLoadOther"));
  // A pair registered before is stored, so the load keeps it.
  EXPECT_TRUE(base_->AclAction.Contains("rud-evAuditKeptOpen"));
}

TEST_F(Audit, AFailedCatalogueInsertWritesNoRecordAndTheNextCallTriesAgain) {
  Browser b = Login("ann");
  {
    // Reads still pass, so only the insert fails. The injection lasts as long as this object, so
    // the closing brace must come before the retry below.
    failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
      return table == "acl_action" && kind != "READ";
    });
    Capture err(2);
    ASSERT_EQ(Get(b, ActionTarget("AuditRetry", "Open")).status, 200);
    err.Stop();
  }
  EXPECT_TRUE(Rows("acl_log", "module", "AuditRetry").empty());
  EXPECT_TRUE(Rows("acl_action", "modules", "AuditRetry").empty());
  // The key must not be remembered after a failed insert. If it were, the next call would take the
  // pair as registered and the catalogue row would never be written.
  EXPECT_FALSE(base_->AclAction.Contains("rud-evAuditRetryOpen"));
  ASSERT_EQ(Get(b, ActionTarget("AuditRetry", "Open")).status, 200);
  EXPECT_EQ(Rows("acl_action", "modules", "AuditRetry").size(), 1u);
  EXPECT_EQ(Rows("acl_log", "module", "AuditRetry").size(), 1u);
}

TEST_F(Audit, AFailedRecordSaveIsOneWarningAndTheAnswerIsUnchanged) {
  Browser b = Login("ann");
  // The first call succeeds and registers the pair, so the second one has only its log record left
  // to save; its answer is the yardstick for the failed call.
  const Answer good = Get(b, ActionTarget("AuditWarn", "Open"));
  std::string logged;
  Answer failed;
  {
    failing_store::FailOperations failing(
        [](const std::string& kind, const std::string& table) { return table == "acl_log" && kind != "READ"; });
    Capture err(2);
    failed = Get(b, ActionTarget("AuditWarn", "Open"));
    logged = err.Stop();
  }
  EXPECT_EQ(failed.status, good.status);
  EXPECT_EQ(failed.body, good.body);
  // The one row is from the first call; the failed save left none.
  EXPECT_EQ(Rows("acl_log", "module", "AuditWarn").size(), 1u);
  EXPECT_NE(logged.find("WARNING"), std::string::npos) << logged;
  EXPECT_NE(logged.find("audit row of ann was not saved"), std::string::npos) << logged;
}

TEST_F(Audit, TwentyConcurrentFirstCallsLeaveOneCatalogueRow) {
  std::vector<Browser> browsers;
  // All logins are finished before a thread starts, so the first calls for the pair are what runs
  // concurrently, each with its own browser.
  for (int i = 0; i < 20; ++i) browsers.push_back(Login("ann"));
  std::vector<std::thread> threads;
  std::vector<int> status(20);
  // The index is captured by value because the loop goes on changing it. Each thread writes its
  // own element of the presized vector, so no lock is needed, and the vector is read only after
  // the joins.
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&, i] { status[i] = Get(browsers[i], ActionTarget("AuditRace", "Open")).status; });
  for (auto& t : threads) t.join();
  for (int s : status) EXPECT_EQ(s, 200);
  EXPECT_EQ(Rows("acl_action", "modules", "AuditRace").size(), 1u);
  // Losing the race to register must not cost a caller its record: 20 calls leave 20 log rows
  // beside the single catalogue row.
  EXPECT_EQ(Rows("acl_log", "module", "AuditRace").size(), 20u);
}

TEST_F(Audit, APageViewGoesThroughTheWriteBehindQueue) {
  Browser b = Login("ann");
  ASSERT_EQ(Get(b, "/rud-ev/auditprobe/pageaction?module=AuditPage&do=Open").status, 200);
  // The answer can arrive before the queued row is stored, so the queue is flushed before the
  // table is read.
  appshared::PageViewQueue().Flush();
  auto logs = Rows("acl_log", "module", "AuditPage");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].GetString("userid"), "ann");
  EXPECT_EQ(Rows("acl_action", "modules", "AuditPage").size(), 1u);
}

}  // namespace
}  // namespace rudev_controllers_test
