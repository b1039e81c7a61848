// ReconGPUser against the embedded store: productivity records follow the roles' grants.
#include <gtest/gtest.h>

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
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A record whose groups are exactly this one is a productivity record; the group beside others
// marks an ordinary account.
const char* kGP = "GROUP_PRODUCTIVITY";

class ReconTest : public AuditTest {
 protected:
  // Cleaning on both sides also removes what an interrupted earlier test left, and keeps these
  // roles from entitling anyone in later tests.
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }

  // Removes what the suite adds: its roles and every record of its login ids.
  static void Clean() {
    for (const auto& g : AclRows("acl_groups", "title", "recon-suite")) DeleteAcl("acl_groups", M{{"_id", g.Get("_id")}});
    // Deleting by login id takes the account and its productivity records together, as both carry
    // the same loginid.
    for (const char* login : {"gp-ann", "gp-bob", "gp-cy", "gp-dan", "gp-stray"}) DeleteAcl("acl_users", M{{"loginid", login}});
  }
  // The old role is deleted first, so calling this again with the same id replaces its grants; the
  // tests use that to withdraw an entitlement.
  static void Role(const std::string& id, const std::vector<std::string>& accessIDs) {
    List grants;
    for (const auto& a : accessIDs) grants.push_back(Value(M{{"accessid", a}, {"access", 15}}));
    DeleteAcl("acl_groups", M{{"_id", id}});
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", "recon-suite"}, {"grants", Value(grants)}});
  }
  // The predictable id "u-" + login lets a test delete the account alone and leave the
  // productivity record of the same login.
  static void Account(const std::string& login, const std::vector<std::string>& groups, int loginType = 1) {
    List g(groups.begin(), groups.end());
    InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login},
                             {"fullname", "Full " + login}, {"firstname", "First " + login},
                             {"lastname", "Last " + login}, {"logintype", loginType}, {"enable", true},
                             {"email", login + "@bank.example"}, {"groups", Value(g)}});
  }
  // Plants a productivity record directly, without an account behind it, for the run to find and
  // remove.
  static void Productivity(const std::string& login, const std::vector<std::string>& groups) {
    List g(groups.begin(), groups.end());
    std::string id = toolkit::ObjectId::New().Hex();
    InsertAcl("acl_users", M{{"_id", id}, {"id", id}, {"loginid", login}, {"groups", Value(g)}});
  }
  // The records of the login id whose groups are exactly the productivity group.
  static std::vector<M> ProductivityOf(const std::string& login) {
    std::vector<M> out;
    for (const auto& r : AclRows("acl_users", "loginid", login)) {
      const auto& g = r.Get("groups").Items();
      if (g.size() == 1 && g[0].IsString() && g[0].Str() == kGP) out.push_back(r);
    }
    return out;
  }
  // Status 200 shows only that the route answered. A failure inside the run is printed, so tests
  // for that capture the output around this call.
  static void Run() {
    Browser b;
    EXPECT_EQ(Probe(b, "recon").status, 200);
  }
};

// The grant "SS_APP_r1_GroupProductivity_Menu" entitles despite its mixed case and its suffix.
// gp-bob qualifies through one of two roles, while gp-cy holds only a role without such a grant.
TEST_F(ReconTest, EntitledHoldersGetOneRecordEach) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_SCORECARD", "SS_APP_r1_GroupProductivity_Menu"});
  Account("gp-ann", {"SS_APP_r1_EDITOR"}, 1);
  Account("gp-bob", {"SS_APP_r1_EDITOR", "SS_APP_r1_OTHER"}, 0);
  Account("gp-cy", {"SS_APP_r1_OTHER"});
  Run();

  auto ann = ProductivityOf("gp-ann");
  ASSERT_EQ(ann.size(), 1u);
  const M& r = ann[0];
  EXPECT_EQ(r.GetString("fullname"), "Full gp-ann");
  EXPECT_EQ(r.GetString("firstname"), "First gp-ann");
  EXPECT_EQ(r.GetString("lastname"), "Last gp-ann");
  EXPECT_EQ(r.GetInt("logintype"), 1);
  std::string id = r.GetString("id");
  toolkit::ObjectId parsed;
  // The new record has an id of its own in ObjectId form, not the account's "u-gp-ann".
  EXPECT_TRUE(toolkit::ObjectId::FromHex(id, &parsed)) << id;
  // Names and login type are copied from the account, but its email and its enabled state are not,
  // although the account has both.
  EXPECT_EQ(r.GetString("email"), "");
  EXPECT_EQ(r.GetString("password"), "");
  EXPECT_FALSE(r.Get("enable").Bool());
  EXPECT_EQ(ProductivityOf("gp-bob").size(), 1u);
  EXPECT_EQ(ProductivityOf("gp-bob")[0].GetInt("logintype"), 0);
  EXPECT_TRUE(ProductivityOf("gp-cy").empty());
  // The users' own records are untouched.
  EXPECT_EQ(AclRows("acl_users", "loginid", "gp-ann").size(), 2u);
}

// gp-ann is entitled twice, by an upper-case and a lower-case grant, and still gets one record,
// also after a second run.
TEST_F(ReconTest, RepeatedRunsAndTwoEntitlingRolesKeepOneRecord) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_GROUPPRODUCTIVITY"});
  Role("SS_APP_r2_VIEWER", {"SS_APP_r2_groupproductivity"});
  Account("gp-ann", {"SS_APP_r1_EDITOR", "SS_APP_r2_VIEWER"});
  Account("gp-bob", {"SS_APP_r1_EDITOR"});
  Run();
  Run();
  EXPECT_EQ(ProductivityOf("gp-ann").size(), 1u);
  EXPECT_EQ(ProductivityOf("gp-bob").size(), 1u);
  // An unchanged id shows that the third run left the record alone; deleting and inserting it anew
  // would give another id.
  std::string before = ProductivityOf("gp-ann")[0].GetString("id");
  Run();
  EXPECT_EQ(ProductivityOf("gp-ann")[0].GetString("id"), before);  // kept, not made again
}

TEST_F(ReconTest, LosingTheEntitlementRemovesTheRecord) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_GROUPPRODUCTIVITY"});
  Account("gp-ann", {"SS_APP_r1_EDITOR"});
  Account("gp-bob", {"SS_APP_r1_EDITOR"});
  Run();
  ASSERT_EQ(ProductivityOf("gp-ann").size(), 1u);

  // The user goes.
  DeleteAcl("acl_users", M{{"_id", "u-gp-bob"}});
  Run();
  EXPECT_TRUE(ProductivityOf("gp-bob").empty());
  EXPECT_EQ(ProductivityOf("gp-ann").size(), 1u);

  // The grant goes: no entitling role is left, so every productivity record of the suite goes.
  Productivity("gp-stray", {kGP});
  // With this grant replaced, the list of entitled users is empty, a case in which the run still
  // has to remove records instead of stopping early.
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_SCORECARD"});
  Run();
  EXPECT_TRUE(ProductivityOf("gp-ann").empty());
  EXPECT_TRUE(ProductivityOf("gp-stray").empty());
  EXPECT_EQ(AclRows("acl_users", "loginid", "gp-ann").size(), 1u);  // the user's own record stays
}

// No role of this test entitles anyone, so the run removes what it takes for a productivity
// record. gp-dan holds two groups and must not be mistaken for one; gp-stray holds just the one
// and goes.
TEST_F(ReconTest, UserRecordHoldingTheGroupBesideRolesSurvives) {
  Account("gp-dan", {"SS_APP_x_VIEWER", kGP});
  Productivity("gp-stray", {kGP});
  Run();
  EXPECT_EQ(AclRows("acl_users", "loginid", "gp-dan").size(), 1u);
  EXPECT_TRUE(ProductivityOf("gp-stray").empty());
}

// Removal comes before saving, and its failure ends the run. Hence gp-ann, who is entitled, gets
// no record until a run without the fault.
TEST_F(ReconTest, FailedRemovalIsPrintedAndSavesNothing) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_GROUPPRODUCTIVITY"});
  Account("gp-ann", {"SS_APP_r1_EDITOR"});
  std::string printed;
  {
    // The rule must end with the block, since the next run and the clean-up after the test delete
    // from the same table.
    FailWrites fail([](const std::string& command, const std::string& table) {
      return command == "DELETE" && table == "acl_users";
    });
    Capture out(1);
    Run();
    printed = out.Stop();
  }
  EXPECT_NE(printed.find("ERR ReconGPUser :  injected failure"), std::string::npos) << printed;
  EXPECT_TRUE(ProductivityOf("gp-ann").empty());

  Run();  // the next run completes
  EXPECT_EQ(ProductivityOf("gp-ann").size(), 1u);
}

TEST_F(ReconTest, FailedSaveIsPrinted) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_GROUPPRODUCTIVITY"});
  Account("gp-ann", {"SS_APP_r1_EDITOR"});
  std::string printed;
  {
    // The save reaches the store as an "UPDATE" command, so this rule lets the removal pass and
    // stops only the step after it.
    FailWrites fail([](const std::string& command, const std::string&) { return command == "UPDATE"; });
    Capture out(1);
    Run();
    printed = out.Stop();
  }
  EXPECT_NE(printed.find("ERR ReconGPUser :  injected failure"), std::string::npos) << printed;
  EXPECT_TRUE(ProductivityOf("gp-ann").empty());
}

TEST_F(ReconTest, OverlappingRunsOfTwoProcessesMakeOneRecordPerLogin) {
  Role("SS_APP_r1_EDITOR", {"SS_APP_r1_GROUPPRODUCTIVITY"});
  Account("gp-ann", {"SS_APP_r1_EDITOR"});
  Account("gp-bob", {"SS_APP_r1_EDITOR"});
  Account("gp-cy", {"SS_APP_r1_EDITOR"});
  // A second base built from the same settings stands for another server process: it shares no lock.
  auto other = std::make_shared<duvev::controllers::BaseController>();
  // Just the settings are carried over. The base starts out as a new object, so the runs can be
  // kept apart only by what the store itself offers.
  other->APP_NAME = base_->APP_NAME;
  other->Host = base_->Host;
  other->AclDatabase = base_->AclDatabase;
  other->Database = base_->Database;
  std::vector<std::thread> threads;
  // Four rounds start two threads each, so eight runs overlap, four on each base.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { base_->ReconGPUser(); });
    threads.emplace_back([&] { other->ReconGPUser(); });
  }
  for (auto& t : threads) t.join();
  // Exactly one record per login rules out both a duplicate from two runs inserting at once and a
  // loss from one run removing what another has saved.
  for (const char* login : {"gp-ann", "gp-bob", "gp-cy"}) EXPECT_EQ(ProductivityOf(login).size(), 1u) << login;
}

}  // namespace
}  // namespace duvev_audit_test
