// rud-ev's productivity reconciliation (BaseController::ReconGPUser) against the embedded store, run
// directly and by the user saves: one pseudo-group record per entitled login id, none for the others,
// ordinary accounts untouched, a failed delete printed with nothing lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A record counts as a pseudo-group record only when this is the one entry in its groups.
constexpr const char* kPseudoGroup = "GROUP_PRODUCTIVITY";

// Accounts made here have login ids starting with "gp-" and roles have the title "recon-suite".
// Clean finds its rows by these marks, so a new test has to keep to them or it leaves rows behind
// for other suites.
class RetailRecon : public ServerTest {
 protected:
  // Cleaning on both sides covers rows left by a run that broke off. In TearDown it comes before
  // the base's, while the fixture's store is still there.
  void SetUp() override {
    ServerTest::SetUp();
    Clean();
  }
  void TearDown() override {
    Clean();
    ServerTest::TearDown();
  }
  // Takes the id as a Value so that it matches whatever type was stored. Role also calls it for
  // ids that may not exist yet.
  static void Drop(const std::string& table, const Value& id) {
    auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    q->Exec(M());
    q->Close();
  }
  // rfind with position 0 tests whether the text starts with the prefix. Records made by the
  // reconciliation carry the login id of their account, so they are caught too.
  static void Clean() {
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid").rfind("gp-", 0) == 0) Drop("acl_users", r.Get("_id"));
    for (const M& r : AclRows("acl_groups"))
      if (r.GetString("title") == "recon-suite") Drop("acl_groups", r.Get("_id"));
  }
  // Drops a role of the same id before inserting it, so a test can define one again with other
  // access ids and not end up with two.
  static void Role(const std::string& id, const std::vector<std::string>& accessIDs) {
    List grants;
    for (const auto& a : accessIDs) grants.push_back(Value(M{{"accessid", a}, {"access", 15}}));
    Drop("acl_groups", Value(id));
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", "recon-suite"}, {"applications", Value(List{Value("rud-ev")})},
                              {"grants", Value(grants)}});
  }
  // First and last names are derived from the full name, "Bob Last" giving "F Bob Last", so a
  // copied record shows which account it came from. The account is enabled, unlike the records the
  // reconciliation makes.
  static void Account(const std::string& id, const std::string& login, const std::vector<std::string>& groups,
                      const std::string& name) {
    InsertAcl("acl_users", M{{"_id", id}, {"id", id}, {"loginid", login}, {"fullname", name}, {"firstname", "F " + name},
                             {"lastname", "L " + name}, {"logintype", int64_t{1}}, {"enable", true},
                             {"groups", Value(List(groups.begin(), groups.end()))}});
  }
  // A bare record with no names, as a leftover to be found by the reconciliation. Its login id
  // need not belong to an account.
  static void Pseudo(const std::string& login) {
    const std::string id = toolkit::ObjectId::New().Hex();
    InsertAcl("acl_users", M{{"_id", id}, {"id", id}, {"loginid", login}, {"groups", Value(List{Value(kPseudoGroup)})}});
  }
  // Requires exactly one group, so an account that holds the pseudo group beside others is not
  // returned.
  static std::vector<M> PseudoOf(const std::string& login) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_users")) {
      if (r.GetString("loginid") != login) continue;
      const List& g = r.Get("groups").Items();
      if (g.size() == 1 && g[0].IsString() && g[0].Str() == kPseudoGroup) out.push_back(r);
    }
    return out;
  }
  // The groups of every record of the login id one after another, as the portal merges its account.
  static std::vector<std::string> Merged(const std::string& login) {
    std::vector<std::string> out;
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid") == login)
        for (const Value& g : r.Get("groups").Items()) out.push_back(g.Str());
    return out;
  }
  // Saves through the real route as ada and returns the answer's envelope. It needs GrantSaves to
  // have run in the test, as ada has to hold the right to update users.
  static M SaveUser(const std::string& id, const std::string& login, const std::vector<std::string>& groups,
                    const std::string& previous) {
    Browser b = Login("ada");
    M data{{"_id", id},        {"LoginID", login}, {"FullName", "n"}, {"Enable", true}, {"LoginType", int64_t{1}},
           {"Groups", Value(List(groups.begin(), groups.end()))}};
    Answer a = Post(b, "/rud-ev/acl/saveuser",
                    toolkit::Jsonify(Value(M{{"Mode", "update"}, {"Data", Value(data)}, {"PreviousGroup", previous}})));
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static void GrantSaves() {
    ClearRights();
    AddRights("RB_ADMIN", "RBCONFIGUSER", "/rud-ev/acl/default",
              M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}}, M(), M());
  }
};

TEST_F(RetailRecon, WithoutAnEntitlingRoleEveryPseudoRecordGoes) {
  // RBSCORECARD does not entitle anyone to productivity, so gp-ann's record must go although the
  // account exists; gp-stray has no account at all.
  Role("RB_GPX", {"RBSCORECARD"});
  Account("gp-ann-1", "gp-ann", {"RB_GPX"}, "Ann");
  Pseudo("gp-ann");
  Pseudo("gp-stray");
  base_->ReconGPUser();
  EXPECT_TRUE(PseudoOf("gp-ann").empty());
  EXPECT_TRUE(PseudoOf("gp-stray").empty());
  // Goes over the whole table and not just the two logins, since with no entitled user no pseudo
  // record may remain.
  for (const M& r : AclRows("acl_users")) {
    const List& g = r.Get("groups").Items();
    EXPECT_FALSE(g.size() == 1 && g[0].IsString() && g[0].Str() == kPseudoGroup) << r.GetString("loginid");
  }
}

TEST_F(RetailRecon, EntitledLoginsGetOneRecordWithTheNamesOfTheLastRecordRead) {
  // The second access id entitles although it is written in mixed case, with underscores and a
  // further word, so the match cannot be a plain comparison with "RBGROUPPRODUCTIVITY".
  Role("RB_GPE", {"RBSCORECARD", "rb_GroupProductivity_menu"});
  Account("gp-bob-1", "gp-bob", {"RB_GPE"}, "Bob First");
  // A second account with the same login id: the two together must still yield a single pseudo
  // record.
  Account("gp-bob-2", "gp-bob", {"RB_GPE", "CB_X"}, "Bob Last");
  Account("gp-cy-1", "gp-cy", {"RB_OTHERROLE"}, "Cy");
  base_->ReconGPUser();
  std::vector<M> bob = PseudoOf("gp-bob");
  ASSERT_EQ(bob.size(), 1u);
  // The last of the login id's records the store answered gives the names.
  std::string last;
  // Overwrites "last" on each match, so the name is taken from the order in which the store
  // answers and not assumed from the order of insertion.
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "gp-bob" && r.GetString("fullname").rfind("Bob", 0) == 0) last = r.GetString("fullname");
  EXPECT_EQ(bob[0].GetString("fullname"), last);
  EXPECT_EQ(bob[0].GetString("firstname"), "F " + last);
  EXPECT_EQ(bob[0].GetInt("logintype"), 1);
  // 24 characters is the length of an object id written in hex.
  EXPECT_EQ(bob[0].GetString("_id").size(), 24u);
  // The new record is disabled although both accounts it stands for are enabled.
  EXPECT_FALSE(bob[0].Get("enable").Bool());
  EXPECT_TRUE(PseudoOf("gp-cy").empty());
}

TEST_F(RetailRecon, AnOrdinaryAccountHoldingTheGroupBesideOthersSurvives) {
  // Has the pseudo group as its second entry. A delete that only asked whether the group occurs in
  // the list would take this real account with it.
  Account("gp-dan-1", "gp-dan", {"CB_X", kPseudoGroup}, "Dan");
  Pseudo("gp-dan");
  base_->ReconGPUser();
  std::vector<std::string> left;
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "gp-dan") left.push_back(r.GetString("_id"));
  EXPECT_EQ(left, (std::vector<std::string>{"gp-dan-1"}));
}

TEST_F(RetailRecon, SavesKeepExactlyOneRecordPerLoginAndTheSameMergedAccount) {
  GrantSaves();
  Role("RB_GPE", {"RBGROUPPRODUCTIVITY"});
  Account("gp-eli-1", "gp-eli", {"RB_GPE"}, "Eli");
  Account("gp-fay-1", "gp-fay", {"RB_GPE"}, "Fay");
  // The save runs the reconciliation for everyone: fay gets her record below without having been
  // saved herself.
  M first = SaveUser("gp-eli-1", "gp-eli", {"RB_GPE"}, "RB_GPE");
  EXPECT_FALSE(first.Get("IsError").Bool()) << toolkit::Jsonify(Value(first));
  const std::vector<std::string> merged = Merged("gp-eli");
  ASSERT_EQ(PseudoOf("gp-eli").size(), 1u);
  ASSERT_EQ(PseudoOf("gp-fay").size(), 1u);
  // Remembering the id lets the check after the second save tell a record that was left in place
  // from one deleted and made anew, which a count alone could not.
  const std::string kept = PseudoOf("gp-eli")[0].GetString("_id");
  EXPECT_FALSE(SaveUser("gp-eli-1", "gp-eli", {"RB_GPE"}, "RB_GPE").Get("IsError").Bool());
  EXPECT_EQ(PseudoOf("gp-eli").size(), 1u);
  EXPECT_EQ(PseudoOf("gp-fay").size(), 1u);
  EXPECT_EQ(PseudoOf("gp-eli")[0].GetString("_id"), kept);
  // Same groups in the same order, so a repeated save changes nothing for whoever reads the merged
  // account.
  EXPECT_EQ(Merged("gp-eli"), merged);
  // RB_GPE from the account plus the pseudo group from its record.
  EXPECT_EQ(merged.size(), 2u);

  // Taken out of the last productivity role, the user loses the record at the next save.
  Role("RB_GPN", {"RBSCORECARD"});
  // Only eli changes role, so his record goes and fay's has to stay.
  EXPECT_FALSE(SaveUser("gp-eli-1", "gp-eli", {"RB_GPN"}, "RB_GPE").Get("IsError").Bool());
  EXPECT_TRUE(PseudoOf("gp-eli").empty());
  EXPECT_EQ(PseudoOf("gp-fay").size(), 1u);
}

TEST_F(RetailRecon, AFailedDeleteIsPrintedAndLosesNoRecord) {
  Role("RB_GPE", {"RBGROUPPRODUCTIVITY"});
  Account("gp-gil-1", "gp-gil", {"RB_GPE"}, "Gil");
  // This run makes gil's record, so there is a rightful one to lose when the next run fails.
  base_->ReconGPUser();
  ASSERT_EQ(PseudoOf("gp-gil").size(), 1u);
  // Gives the next run something to delete; without it the injected failure might never be
  // reached.
  Pseudo("gp-stray");
  const size_t before = AclRows("acl_users").size();
  std::string printed;
  {
    // Only deletes on acl_users fail, and only until the end of this block; reads and inserts go
    // on working.
    failing_store::FailWrites fail(
        [](const std::string& command, const std::string& table) { return command == "DELETE" && table == "acl_users"; });
    Capture out(1);
    // Returns normally in spite of the failure. The error is visible only in the printed text.
    base_->ReconGPUser();
    printed = out.Stop();
  }
  EXPECT_NE(printed.find("ERR ReconGPUser : "), std::string::npos) << printed;
  EXPECT_NE(printed.find("injected failure"), std::string::npos) << printed;
  // The same count as before means that the stray record is still there and that no second record
  // was inserted for gil.
  EXPECT_EQ(AclRows("acl_users").size(), before);
  EXPECT_EQ(PseudoOf("gp-gil").size(), 1u);
  base_->ReconGPUser();  // the next run completes
  // With the failure lifted, the leftover is removed and gil still has exactly one record, so an
  // interrupted run needs no repair by hand.
  EXPECT_TRUE(PseudoOf("gp-stray").empty());
  EXPECT_EQ(PseudoOf("gp-gil").size(), 1u);
}

}  // namespace
}  // namespace rudev_controllers_test
