// rud-ev's user management over HTTP against the embedded store: the list of retail users in any letter
// case, the references and single reads without passwords, saves (the merge into the retail holder of the
// login id, the copy of a record, the user audit trail and the audit log as stored, the password), the
// withdrawal, the "RBCONFIGUSER" rights and the refusals of groups, records and roles a user manager may
// not touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Runs each test against a real server: accounts are put straight into the store, an actor logs in
// and posts to the ACL routes, and the stored rows are read back, so both the answer and its
// effect are checked. All helpers work on the one shared store. A test's own accounts need a login
// id beginning with "t-", because the clean-up recognises them by that prefix alone.
class AclUser : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    // Both roles get all four rights, so when a test leaves these rows alone, a refusal met by an
    // RB_USER or RB_ADMIN actor comes from the account or role asked for and not from a missing
    // right.
    const M all{{"read", true}, {"create", true}, {"update", true}, {"delete", true}};
    AddRights("RB_ADMIN", "RBCONFIGUSER", "/rud-ev/acl/default", all, M(), M());
    AddRights("RB_USER", "RBCONFIGUSER", "/rud-ev/acl/default", all, M(), M());
    // Runs before the tests as well as after them, so rows left by a run that stopped early cannot
    // upset the exact counts. It must come before AddRole, since it deletes the very roles added
    // next.
    RemoveSuiteRecords();
    AddRole("RB_OTHER", {"rud-ev"}, false);
    // RB_A is the beginning of RB_AB on purpose: the pair shows whether roles are compared whole
    // or by their start.
    AddRole("RB_A", {"rud-ev"}, false);
    AddRole("RB_AB", {"rud-ev"}, false);
  }
  void TearDown() override {
    RemoveSuiteRecords();
    ServerTest::TearDown();
  }
  // Deletes by "_id" alone; other keys in the condition are ignored.
  static void Remove(const std::string& table, const M& where) {
    auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", where.Get("_id"))})->Delete();
    q->Exec(M());
    q->Close();
  }
  // The suite's accounts (login ids beginning with "t-"), the roles it adds, the trail and the log.
  static void RemoveSuiteRecords() {
    // rfind with position 0 can match at the very start and nowhere else, so "t-hold" is deleted
    // while the fixture's own "ann" stays.
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid").rfind("t-", 0) == 0) Remove("acl_users", M{{"_id", r.Get("_id")}});
    for (const char* role : {"RB_OTHER", "RB_A", "RB_AB"}) Remove("acl_groups", M{{"_id", role}});
    // The trail and the log are emptied entirely, whoever the rows are about. Tests rely on this
    // when they expect Trail() to be empty or to hold an exact number of rows.
    for (const M& r : AclRows("acl_useraudittrail")) Remove("acl_useraudittrail", M{{"_id", r.Get("_id")}});
    for (const M& r : AclRows("acl_log")) Remove("acl_log", M{{"_id", r.Get("_id")}});
  }
  // The names and the e-mail follow the same pattern as in Data(), so posting Data() with the same
  // id and login edits none of them. The password is a plain marker, not a real hash: equality
  // with "stored-hash" proves that a save left it alone. No country or region is stored, which the
  // audit reports as "GLOBAL".
  static void Store(const std::string& id, const std::string& login, const std::vector<std::string>& groups,
                    const std::string& password = "stored-hash") {
    InsertAcl("acl_users", M{{"_id", id}, {"id", id}, {"loginid", login}, {"fullname", "Full " + id},
                             {"firstname", "First"}, {"lastname", "Last"}, {"email", id + "@bank.example"},
                             {"password", password}, {"enable", true}, {"logintype", int64_t{0}},
                             {"segment", "SEG"}, {"groups", Value(List(groups.begin(), groups.end()))}});
  }
  // The accounts and the audit trail as stored.
  static std::string AclSnapshot() {
    // Two equal snapshots mean that no account and no trail row was added, removed or altered in
    // any field. The audit log is not part of it, so equality says nothing about acl_log.
    return toolkit::Jsonify(Value(AclRows("acl_users"))) + toolkit::Jsonify(Value(AclRows("acl_useraudittrail")));
  }
  // Looks up by record id, not by login id, so a renamed account is still found: "t-pia" stays the
  // key after its login id becomes "t-pia2". An unknown id gives the nil map.
  static M Row(const std::string& id) {
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // Returns every match rather than the first, so that a second record created for a login id
  // already held shows up as a size of 2.
  static std::vector<M> OfLogin(const std::string& login) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid") == login) out.push_back(r);
    return out;
  }
  // Keeps the stored order and any duplicates, so the comparisons in the tests check the position
  // of a role as well as its presence.
  static std::vector<std::string> Groups(const M& row) {
    std::vector<std::string> out;
    for (const Value& g : row.Get("groups").Items()) out.push_back(g.Str());
    return out;
  }
  // An empty field means no filter. The row of a removal has an empty "fieldchanged" itself, so it
  // can be reached through Trail() without an argument but not picked out by name.
  static std::vector<M> Trail(const std::string& field = "") {
    std::vector<M> out;
    for (const M& r : AclRows("acl_useraudittrail"))
      if (field.empty() || r.GetString("fieldchanged") == field) out.push_back(r);
    return out;
  }
  // The log names fields differently from the trail: a role change is "Role" here and "User Role"
  // there, a new login id "LoginID" here and "UserName" there. A name from the wrong table finds
  // nothing, which would make an emptiness check pass for no reason.
  static std::vector<M> Entries(const std::string& field) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == "User Management" && r.GetString("whatchanged") == field) out.push_back(r);
    return out;
  }
  // Builds the record as the client posts it, with capitalised keys where the store uses lower
  // case. The empty password asks to keep the stored one. Country and Region are left out, so a
  // test that needs them must set them.
  static M Data(const std::string& id, const std::string& login, const std::vector<std::string>& groups) {
    return M{{"_id", id},          {"LoginID", login},     {"FullName", "Full " + id},
             {"FirstName", "First"}, {"LastName", "Last"}, {"Email", id + "@bank.example"},
             {"Enable", true},     {"LoginType", int64_t{0}}, {"Groups", Value(List(groups.begin(), groups.end()))},
             {"Password", ""}};
  }
  // Sends one save and returns its answer. An answer that is not a map fails the test but still
  // yields an empty map, so the caller can go on.
  static M Save(Browser& b, const std::string& mode, const M& data, const std::string& previous = "") {
    Answer a = Post(b, "/rud-ev/acl/saveuser",
                    toolkit::Jsonify(Value(M{{"Mode", mode}, {"Data", Value(data)}, {"PreviousGroup", previous}})));
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    // Applies to every save in the suite. The search is case-sensitive: it catches the stored key
    // "password" but lets through an error that names the form field "Password".
    EXPECT_EQ(a.body.find("password"), std::string::npos) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Uses a browser of its own, so trying a password does not disturb the session of the actor who
  // is doing the saving.
  static bool LogsIn(const std::string& login, const std::string& password) {
    Browser b;
    Answer a = Post(b, "/rud-ev/acluser/login", toolkit::Jsonify(Value(M{{"username", login}, {"password", password}})));
    return a.json.IsMap() && a.json.AsM().Get("valid").Bool();
  }
};

// The account holds CB_X, RB_USER, SS_Y; the save posts CB_X, RB_OTHER and names RB_USER as the
// previous group. RB_USER goes, CB_X and SS_Y keep their order although SS_Y was not posted, and
// RB_OTHER lands at the end.
TEST_F(AclUser, TheHolderMergeKeepsItsOtherGroupsAndPutsTheRoleAfterThem) {
  Store("t-hold", "t-hold", {"CB_X", "RB_USER", "SS_Y"});
  Browser b = Login("ada");
  M data = Data("t-hold", "t-hold", {"CB_X", "RB_OTHER"});
  data.Set("FullName", "Posted Name");
  // Posted beside the full name to show that the merge is selective: the country is taken over
  // while the name is not.
  data.Set("Country", "ID");
  M got = Save(b, "update", data, "RB_USER");
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  M row = Row("t-hold");
  EXPECT_EQ(Groups(row), (std::vector<std::string>{"CB_X", "SS_Y", "RB_OTHER"}));
  EXPECT_EQ(row.GetString("fullname"), "Full t-hold") << "the holder's full name stays";
  EXPECT_EQ(row.GetString("country"), "ID");
  EXPECT_EQ(row.GetString("segment"), "SEG");
  EXPECT_EQ(row.GetString("password"), "stored-hash");
  // The edited full name is recorded though the holder keeps its own.
  ASSERT_EQ(Trail("FullName").size(), 1u);
  EXPECT_EQ(Trail("FullName")[0].GetString("oldvalue"), "Full t-hold");
  EXPECT_EQ(Trail("FullName")[0].GetString("newvalue"), "Posted Name");
  EXPECT_EQ(Entries("FullName").size(), 1u);
  ASSERT_EQ(Trail("User Role").size(), 1u);
  // The old value lists the stored groups joined by "|", the new one the posted groups joined by
  // ",". The new value is therefore what was asked for, not the merged result: SS_Y is missing
  // from it though the account keeps it.
  EXPECT_EQ(Trail("User Role")[0].GetString("oldvalue"), "CB_X|RB_USER|SS_Y");
  EXPECT_EQ(Trail("User Role")[0].GetString("newvalue"), "CB_X,RB_OTHER");
  EXPECT_EQ(Trail("User Role")[0].GetString("typeofchange"), "Update User");
  EXPECT_EQ(Trail("User Role")[0].GetString("userid"), "ada");
  EXPECT_EQ(Trail("User Role")[0].GetString("application"), "rud-ev");
}

// The account has two retail roles and the posted one equals the previous one. The stored list
// must come back in the same order: taking RB_USER out and appending it again would give CB_X,
// RB_OTHER, RB_USER and fail here.
TEST_F(AclUser, TheHeldRoleSentAsThePreviousGroupChangesNoGroupAndWritesNoRoleRow) {
  Store("t-keep", "t-keep", {"CB_X", "RB_USER", "RB_OTHER"});
  Browser b = Login("ada");
  M got = Save(b, "update", Data("t-keep", "t-keep", {"RB_USER"}), "RB_USER");
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  EXPECT_EQ(Groups(Row("t-keep")), (std::vector<std::string>{"CB_X", "RB_USER", "RB_OTHER"}));
  EXPECT_TRUE(Trail("User Role").empty());
  EXPECT_TRUE(Entries("Role").empty());
}

// The empty record id makes this a create, yet the login id belongs to a retail account, so the
// save ends in that account. RB_USER is replaced although no previous group is sent. The audit
// still treats it as a new user, with empty old values.
TEST_F(AclUser, ACreateOverARetailHolderMergesIntoItAndSetsItsPassword) {
  Store("t-mia", "t-mia", {"RB_USER"});
  Browser b = Login("ada");
  M data = Data("", "t-mia", {"RB_OTHER"});
  data.Set("FullName", "Someone Else");
  data.Set("Email", "else@bank.example");
  data.Set("Password", "n3w secret");
  M got = Save(b, "create", data);
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  ASSERT_EQ(OfLogin("t-mia").size(), 1u) << "no second record";
  M row = Row("t-mia");
  EXPECT_EQ(Groups(row), (std::vector<std::string>{"RB_OTHER"}));
  EXPECT_EQ(row.GetString("fullname"), "Full t-mia");
  EXPECT_EQ(row.GetString("email"), "t-mia@bank.example");
  EXPECT_NE(row.GetString("password"), "stored-hash");
  EXPECT_EQ(row.GetString("password").find("n3w"), std::string::npos) << "never in the clear";
  // The two checks above show only that the stored text changed and does not contain the start of
  // the password; a successful log-in proves that it really belongs to the posted one.
  EXPECT_TRUE(LogsIn("t-mia", "n3w secret"));
  std::vector<M> rows = Trail();
  ASSERT_EQ(rows.size(), 4u);  // UserName, FullName, Email and User Role: the request's, the holder keeps its own
  for (const M& r : rows) {
    EXPECT_EQ(r.GetString("typeofchange"), "Add User");
    EXPECT_EQ(r.GetString("oldvalue"), "");
    EXPECT_EQ(r.GetString("useridchanged"), "t-mia");
  }
  EXPECT_EQ(Trail("UserName")[0].GetString("newvalue"), "t-mia");
  EXPECT_EQ(Trail("FullName")[0].GetString("newvalue"), "Someone Else");
  EXPECT_EQ(Trail("Email")[0].GetString("newvalue"), "else@bank.example");
  EXPECT_EQ(Entries("LoginID").size(), 1u);
  EXPECT_EQ(Entries("FullName").size(), 1u);
  EXPECT_EQ(Entries("Email").size(), 1u);
  EXPECT_EQ(Entries("LoginID")[0].GetString("do"), "Create New User");
}

// "t-nora" is held by an account without any retail role, so there is no retail holder to merge
// into. Neither a new record nor the renaming of "t-paul" may take that login id.
TEST_F(AclUser, ACreateOrRenameOverAnotherApplicationsLoginIDIsRefusedAndStoresNothing) {
  Store("t-nora-cb", "t-nora", {"CB_X"});
  Store("t-paul", "t-paul", {"RB_USER"});
  Browser b = Login("ada");
  struct Case {
    const char* mode;
    const char* id;
    const char* login;
  };
  for (const Case& c : {Case{"create", "", "t-nora"}, Case{"update", "t-paul", "t-nora"}}) {
    // Taken afresh for each case, so a change made by the first case cannot be mistaken for one
    // made by the second.
    const std::string before = AclSnapshot();
    M data = Data(c.id, c.login, {"RB_USER"});
    data.Set("Password", "pw-nora");
    M got = Save(b, c.mode, data);
    EXPECT_TRUE(got.Get("IsError").Bool()) << c.mode << " " << toolkit::Jsonify(Value(got));
    EXPECT_NE(got.Get("Message").Str().find("acl user is exist"), std::string::npos) << toolkit::Jsonify(Value(got));
    EXPECT_EQ(AclSnapshot(), before) << c.mode;
    EXPECT_EQ(OfLogin("t-nora").size(), 1u) << c.mode;
  }
  EXPECT_EQ(Groups(Row("t-nora-cb")), (std::vector<std::string>{"CB_X"}));
  EXPECT_EQ(Row("t-paul").GetString("loginid"), "t-paul");
}

TEST_F(AclUser, AnAccountWithMoreGroupsThanAPersonHoldsIsRefusedAndStoresNothing) {
  Store("t-quin", "t-quin", {"RB_USER"});
  Browser b = Login("ada");
  // The same role 101 times: the limit of 100 counts the items sent, not the distinct groups, so
  // repeats do not slip under it.
  std::vector<std::string> many(101, "RB_USER");
  for (const std::string& mode : {std::string("create"), std::string("update")}) {
    const std::string before = AclSnapshot();
    // The create uses a login id nobody holds and the update an existing account with its own
    // login id, so the length of the list is what remains to refuse in both modes.
    M got = Save(b, mode, Data(mode == "create" ? "" : "t-quin", mode == "create" ? "t-quinn" : "t-quin", many));
    EXPECT_TRUE(got.Get("IsError").Bool()) << mode;
    EXPECT_EQ(got.GetString("Message"), "The list \"Groups\" holds more than 100 items") << mode;
    EXPECT_EQ(AclSnapshot(), before) << mode;
  }
  EXPECT_TRUE(OfLogin("t-quinn").empty());
}

// Keeping the login id makes the account its own holder, so the merge rules apply. First and last
// name, country, region, the enabled flag and the role are taken from the post; full name, e-mail
// and login type stay as stored, so the posted login type 1 leaves 0 in place.
TEST_F(AclUser, AnUpdateKeepingTheLoginIDStoresWhatTheHolderMergeTakes) {
  Store("t-olga", "t-olga", {"RB_USER"});
  Browser b = Login("ada");
  M data = Data("t-olga", "t-olga", {"RB_OTHER"});
  data.Set("FullName", "Olga New");
  data.Set("Email", "olga.new@bank.example");
  data.Set("LoginType", int64_t{1});
  data.Set("FirstName", "Olga");
  data.Set("LastName", "Nova");
  data.Set("Country", "ID");
  data.Set("CountryCode", "ID");
  data.Set("Region", "ASIA");
  data.Set("Enable", false);
  M got = Save(b, "update", data, "RB_USER");
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  M row = Row("t-olga");
  EXPECT_EQ(row.GetString("firstname"), "Olga");
  EXPECT_EQ(row.GetString("lastname"), "Nova");
  EXPECT_EQ(row.GetString("country"), "ID");
  EXPECT_EQ(row.GetString("region"), "ASIA");
  EXPECT_FALSE(row.Get("enable").Bool());
  EXPECT_EQ(Groups(row), (std::vector<std::string>{"RB_OTHER"}));
  EXPECT_EQ(row.GetString("fullname"), "Full t-olga");
  EXPECT_EQ(row.GetString("email"), "t-olga@bank.example");
  EXPECT_EQ(row.GetInt("logintype"), 0);
  // The merge keeps the stored full name and e-mail; the audit still records the edited ones.
  ASSERT_EQ(Trail("FullName").size(), 1u);
  EXPECT_EQ(Trail("FullName")[0].GetString("oldvalue"), "Full t-olga");
  EXPECT_EQ(Trail("FullName")[0].GetString("newvalue"), "Olga New");
  ASSERT_EQ(Trail("Email").size(), 1u);
  EXPECT_EQ(Trail("Email")[0].GetString("oldvalue"), "t-olga@bank.example");
  EXPECT_EQ(Trail("Email")[0].GetString("newvalue"), "olga.new@bank.example");
  EXPECT_TRUE(Trail("UserName").empty());
  EXPECT_EQ(Entries("FullName").size(), 1u);
  EXPECT_EQ(Entries("Email").size(), 1u);
  struct Expect {
    const char* field;
    const char* oldValue;
    const char* newValue;
  };
  // The stored account has neither country nor region, hence "GLOBAL" as their old value. The
  // enabled flag is logged as a word, and roles appear by title, whereas the trail records their
  // ids.
  for (const Expect& e : {Expect{"Country", "GLOBAL", "ID"}, Expect{"Region", "GLOBAL", "ASIA"},
                          Expect{"Status", "ENABLED", "DISABLED"}, Expect{"Role", "RB_USER title", "RB_OTHER title"}}) {
    std::vector<M> got = Entries(e.field);
    ASSERT_EQ(got.size(), 1u) << e.field;
    EXPECT_EQ(got[0].GetString("do"), "Update User") << e.field;
    EXPECT_EQ(got[0].GetString("oldvalue"), e.oldValue) << e.field;
    EXPECT_EQ(got[0].GetString("newvalue"), e.newValue) << e.field;
  }
}

// Nobody holds "t-pia2", so there is nothing to merge into and the posted record is copied onto
// the account. Full name, e-mail and login type now change, unlike in a merge, and the groups
// become exactly the posted list in its order.
TEST_F(AclUser, AnUpdateToAnUnheldLoginIDStoresEveryCopiedFieldAndExactlyTheGroups) {
  Store("t-pia", "t-pia", {"RB_USER"});
  Browser b = Login("ada");
  M data = Data("t-pia", "t-pia2", {"RB_OTHER", "RB_A"});
  data.Set("FullName", "Pia Two");
  data.Set("Email", "pia2@bank.example");
  data.Set("LoginType", int64_t{1});
  data.Set("Region", "EU");
  M got = Save(b, "update", data, "RB_USER");
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  M row = Row("t-pia");
  EXPECT_EQ(row.GetString("loginid"), "t-pia2");
  EXPECT_EQ(row.GetString("fullname"), "Pia Two");
  EXPECT_EQ(row.GetString("email"), "pia2@bank.example");
  EXPECT_EQ(row.GetInt("logintype"), 1);
  EXPECT_EQ(row.GetString("region"), "EU");
  // The segment is not posted and the password is posted empty, so the copy must leave both as
  // they were.
  EXPECT_EQ(row.GetString("segment"), "SEG");
  EXPECT_EQ(row.GetString("password"), "stored-hash");
  EXPECT_EQ(Groups(row), (std::vector<std::string>{"RB_OTHER", "RB_A"}));
  // ASSERT rather than EXPECT, because the lines below index the first row and an empty list would
  // make that undefined behaviour.
  ASSERT_EQ(Trail("UserName").size(), 1u);
  EXPECT_EQ(Trail("UserName")[0].GetString("oldvalue"), "t-pia");
  EXPECT_EQ(Trail("UserName")[0].GetString("newvalue"), "t-pia2");
  EXPECT_EQ(Trail("FullName").size(), 1u);
}

// "RB_A" is contained in "RB_AB", so a check that searched the held groups as text would take the
// new role as already held, keep the old one and write no audit row.
TEST_F(AclUser, ARoleWhoseIDIsTheStartOfTheHeldOneIsAChange) {
  Store("t-quin", "t-quin", {"RB_AB"});
  Browser b = Login("ada");
  M got = Save(b, "update", Data("t-quin", "t-quin", {"RB_A"}), "RB_AB");
  EXPECT_FALSE(got.Get("IsError").Bool()) << toolkit::Jsonify(Value(got));
  EXPECT_EQ(Groups(Row("t-quin")), (std::vector<std::string>{"RB_A"}));
  ASSERT_EQ(Trail("User Role").size(), 1u);
  EXPECT_EQ(Trail("User Role")[0].GetString("oldvalue"), "RB_AB");
  EXPECT_EQ(Trail("User Role")[0].GetString("newvalue"), "RB_A");
  ASSERT_EQ(Entries("Role").size(), 1u);
  EXPECT_EQ(Entries("Role")[0].GetString("oldvalue"), "RB_AB title");
  EXPECT_EQ(Entries("Role")[0].GetString("newvalue"), "RB_A title");
}

TEST_F(AclUser, AnEmptyPasswordKeepsTheStoredOneAndBlanksAreSet) {
  Store("t-rex", "t-rex", {"RB_USER"});
  Browser b = Login("ada");
  EXPECT_FALSE(Save(b, "update", Data("t-rex", "t-rex", {"RB_USER"}), "RB_USER").Get("IsError").Bool());
  EXPECT_EQ(Row("t-rex").GetString("password"), "stored-hash");
  M data = Data("t-rex", "t-rex", {"RB_USER"});
  // Three blanks are not the same as empty: they are not trimmed away but count as a new password.
  // The checks that follow rule out the old value, the blanks in the clear and an empty string.
  data.Set("Password", "   ");
  EXPECT_FALSE(Save(b, "update", data, "RB_USER").Get("IsError").Bool());
  const std::string hash = Row("t-rex").GetString("password");
  EXPECT_NE(hash, "stored-hash");
  EXPECT_NE(hash, "   ");
  EXPECT_FALSE(hash.empty());
}

// Three removals with different ends: "t-sam" has no retail role and keeps its groups, yet gets
// its delete row; "t-sue" loses RB_USER and the lower-case rb_other but keeps CB_X; the unknown id
// answers null.
TEST_F(AclUser, RemoveTakesRetailRolesAwayAndWritesTheDeleteRow) {
  Store("t-sam", "t-sam", {"CB_X"});
  Store("t-sue", "t-sue", {"CB_X", "RB_USER", "rb_other"});
  Browser b = Login("ada");
  Answer plain = Post(b, "/rud-ev/acl/removeuser", R"({"Id":"t-sam"})");
  ASSERT_TRUE(plain.json.IsMap()) << plain.body;
  EXPECT_FALSE(plain.json.AsM().Get("IsError").Bool()) << plain.body;
  EXPECT_EQ(Groups(Row("t-sam")), (std::vector<std::string>{"CB_X"}));
  EXPECT_EQ(Row("t-sam").GetString("password"), "stored-hash");
  ASSERT_EQ(Trail().size(), 1u);
  EXPECT_EQ(Trail()[0].GetString("typeofchange"), "Delete User");
  EXPECT_EQ(Trail()[0].GetString("useridchanged"), "t-sam");
  EXPECT_EQ(Trail()[0].GetString("fieldchanged"), "");

  Answer retail = Post(b, "/rud-ev/acl/removeuser", R"({"Id":"t-sue"})");
  EXPECT_EQ(retail.body.find("password\":\"stored"), std::string::npos) << retail.body;
  EXPECT_EQ(Groups(Row("t-sue")), (std::vector<std::string>{"CB_X"}));

  Answer none = Post(b, "/rud-ev/acl/removeuser", R"({"Id":"t-nobody"})");
  // Cuts trailing line ends before comparing. If the body held nothing else, npos + 1 wraps to 0
  // and the result is an empty string, which fails the comparison cleanly.
  EXPECT_EQ(none.body.substr(0, none.body.find_last_not_of("\r\n") + 1), "null");
  EXPECT_EQ(Trail().size(), 2u);
  size_t removals = 0;
  // Each comparison adds 0 or 1. The log gets an entry for all three requests, even for the
  // unknown id, while the trail has rows for the two existing accounts only.
  for (const M& r : AclRows("acl_log")) removals += r.GetString("do") == "Remove User Management";
  EXPECT_EQ(removals, 3u);
}

// "t-tia" holds its role in lower case and must be listed; "t-ulf" has no retail role and must not
// be. The password search covers the whole body, so it holds for every listed account, the
// fixture's own included.
TEST_F(AclUser, ReadsListLowerCaseRolesAndNeverCarryAPassword) {
  Store("t-tia", "t-tia", {"rb_user"});
  Store("t-ulf", "t-ulf", {"CB_X"});
  Browser b = Login("ada");
  Answer list = Post(b, "/rud-ev/acl/getuserlist", "");
  EXPECT_EQ(list.body.find("password"), std::string::npos);
  std::vector<std::string> logins;
  for (const Value& r : list.json.AsM().Get("Data").Items()) logins.push_back(r.AsM().GetString("loginid"));
  EXPECT_NE(std::find(logins.begin(), logins.end(), "t-tia"), logins.end());
  EXPECT_EQ(std::find(logins.begin(), logins.end(), "t-ulf"), logins.end());
  EXPECT_NE(std::find(logins.begin(), logins.end(), "ann"), logins.end());

  Answer one = Post(b, "/rud-ev/acl/getuser", R"({"Id":"t-tia"})");
  EXPECT_EQ(one.body.find("password"), std::string::npos);
  EXPECT_EQ(one.json.AsM().Get("Data").AsM().GetString("fullname"), "Full t-tia");
  Answer missing = Post(b, "/rud-ev/acl/getuser", R"({"Id":"t-none"})");
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool());

  Answer refs = Post(b, "/rud-ev/acl/getusermanagementreferences", "");
  EXPECT_EQ(refs.body.find("password"), std::string::npos);
  M data = refs.json.AsM().Get("Data").AsM();
  std::vector<std::string> roles;
  for (const Value& r : data.Get("GroupList").Items()) roles.push_back(r.AsM().GetString("_id"));
  // Only retail roles are offered for choice: RB_OTHER is there, the web-cb role CB_ANALYST is
  // not.
  EXPECT_NE(std::find(roles.begin(), roles.end(), "RB_OTHER"), roles.end());
  EXPECT_EQ(std::find(roles.begin(), roles.end(), "CB_ANALYST"), roles.end());
  EXPECT_TRUE(data.Get("RegionList").IsList());
  // The references also carry a blank user record for a new entry, using the form's capitalised
  // keys.
  EXPECT_EQ(data.Get("UserData").AsM().GetString("LoginID"), "");
}

TEST_F(AclUser, UnsafeAsksAreRefusedAndChangeNothing) {
  Store("t-vic", "t-vic", {"RB_USER"});
  Store("t-wes", "t-wes", {"CB_X"});
  Store("t-xan", "t-xan", {"RB_ADMIN"});
  struct Case {
    const char* what;
    const char* actor;
    const char* mode;
    M data;
  };
  // Pairs a role the account already holds with the forbidden one and adds a password, so a save
  // that applied just the harmless part would still alter the record and be noticed.
  M withPassword = Data("t-vic", "t-vic", {"RB_USER", "admin"});
  withPassword.Set("Password", "taken");
  const std::vector<Case> cases{
      {"the portal's administrator group", "ada", "update", withPassword},
      {"a web-cb role", "ada", "update", Data("t-vic", "t-vic", {"RB_USER", "CB_ANALYST"})},
      {"a web-cb role on a create", "ada", "create", Data("", "t-new", {"RB_USER", "CB_ANALYST"})},
      {"a record without retail roles", "ada", "update", Data("t-wes", "t-wes", {"CB_X", "RB_USER"})},
      {"an administration role by a non-administrator", "ann", "update", Data("t-vic", "t-vic", {"RB_ADMIN"})},
      {"a record holding one by a non-administrator", "ann", "update", Data("t-xan", "t-xan", {"RB_USER"})},
  };
  // Covers the accounts alone; the trail is checked separately for being empty, which works
  // because the set-up clears it.
  auto users = [] {
    const std::vector<M> rows = AclRows("acl_users");
    return toolkit::Jsonify(Value(List(rows.begin(), rows.end())));
  };
  const std::string before = users();
  for (const Case& c : cases) {
    Browser b = Login(c.actor);
    // Every case names RB_USER as the previous group, even for accounts that do not hold it, such
    // as "t-wes" and "t-xan".
    M got = Save(b, c.mode, c.data, "RB_USER");
    EXPECT_TRUE(got.Get("IsError").Bool()) << c.what;
    EXPECT_EQ(got.GetString("Message"), "Access denied") << c.what << ": " << toolkit::Jsonify(Value(got));
    EXPECT_EQ(users(), before) << c.what;
    EXPECT_TRUE(Trail().empty()) << c.what;
  }
  Browser ann = Login("ann");
  Answer removal = Post(ann, "/rud-ev/acl/removeuser", R"({"Id":"t-xan"})");
  EXPECT_EQ(removal.json.AsM().GetString("Message"), "Access denied") << removal.body;
  EXPECT_EQ(Groups(Row("t-xan")), (std::vector<std::string>{"RB_ADMIN"}));
  // The administrator may.
  Browser ada = Login("ada");
  // The same edit that "ann" was refused above succeeds for "ada", so the refusal depends on the
  // actor and not on the data. It has to come after the loop, because it changes "t-vic".
  EXPECT_FALSE(Save(ada, "update", Data("t-vic", "t-vic", {"RB_ADMIN"}), "RB_USER").Get("IsError").Bool());
  EXPECT_EQ(Groups(Row("t-vic")), (std::vector<std::string>{"RB_ADMIN"}));
}

// The account also belongs to another application through CB_X. The role change alone would be
// allowed, but the password that comes with it refuses the whole save: the groups stay as they
// were too, and the answer names the field at fault.
TEST_F(AclUser, APasswordOrSignInOfASharedAccountIsRefused) {
  Store("t-yan", "t-yan", {"CB_X", "RB_USER"});
  Browser b = Login("ada");
  M data = Data("t-yan", "t-yan", {"CB_X", "RB_OTHER"});
  data.Set("Password", "other-app");
  M got = Save(b, "update", data, "RB_USER");
  EXPECT_TRUE(got.Get("IsError").Bool());
  EXPECT_EQ(got.Get("Data").AsM().GetString("Field"), "Password");
  EXPECT_EQ(Groups(Row("t-yan")), (std::vector<std::string>{"CB_X", "RB_USER"}));
  EXPECT_EQ(Row("t-yan").GetString("password"), "stored-hash");
  EXPECT_TRUE(Trail().empty());
}

TEST_F(AclUser, WithoutTheRightEveryRouteIsRefusedBeforeAnyWrite) {
  Store("t-zed", "t-zed", {"RB_USER"});
  // Drops the full rights given by the set-up; without this the read-only row added next would
  // merely stand beside them. RB_ADMIN is left with none.
  ClearRights();
  AddRights("RB_USER", "RBCONFIGUSER", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
  struct Case {
    const char* actor;
    const char* route;
    std::string body;
  };
  // The bodies are built in advance because the cases go to different routes, not just to the one
  // Save() posts to. Update and create are both tried, since each has a right of its own.
  const std::string save = toolkit::Jsonify(
      Value(M{{"Mode", "update"}, {"Data", Value(Data("t-zed", "t-zed", {"RB_OTHER"}))}, {"PreviousGroup", "RB_USER"}}));
  const std::string create = toolkit::Jsonify(
      Value(M{{"Mode", "create"}, {"Data", Value(Data("", "t-new", {"RB_OTHER"}))}, {"PreviousGroup", ""}}));
  const std::vector<Case> cases{
      {"cid", "/rud-ev/acl/getuserlist", ""},
      {"cid", "/rud-ev/acl/getusermanagementreferences", ""},
      {"cid", "/rud-ev/acl/getuser", R"({"Id":"t-zed"})"},
      {"ann", "/rud-ev/acl/saveuser", save},
      {"ann", "/rud-ev/acl/saveuser", create},
      {"ann", "/rud-ev/acl/removeuser", R"({"Id":"t-zed"})"},
      {"eve", "/rud-ev/acl/removeuser", R"({"Id":"t-zed"})"},
  };
  for (const Case& c : cases) {
    Browser b = Login(c.actor);
    Answer a = Post(b, c.route, c.body);
    // ASSERT, since the next line reads the answer as a map.
    ASSERT_TRUE(a.json.IsMap()) << c.route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << c.actor << " " << c.route;
  }
  EXPECT_EQ(Groups(Row("t-zed")), (std::vector<std::string>{"RB_USER"}));
  EXPECT_TRUE(OfLogin("t-new").empty());
  EXPECT_TRUE(Trail().empty());
  // A refused request must not leave a user management entry in the log either; entries of other
  // modules may be present and are not judged.
  for (const M& r : AclRows("acl_log")) EXPECT_NE(r.GetString("module"), "User Management") << r.GetString("do");
}

}  // namespace
}  // namespace rudev_controllers_test
