// The user save over HTTP: which record a save goes to, the merge of groups, the per-field audit, the
// password, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "acl/v2/acl.h"
#include "users_fixture.h"

namespace duvev_acl_users_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Each test starts from three roles and no users of its own. Cleanup comes from the inherited
// TearDown, which deletes by prefix, so a login id must start with "t25_", a user id with "t25"
// and a role id must come from Role(). A row named otherwise would outlive its test and change the
// counts in a later one.
class UserSave : public UsersTest {
 protected:
  // Application B gets a viewer role but no editor role; a test that needs B's "EDIT" adds it
  // itself.
  void SetUp() override {
    AddRole(Role(kAppA, "VIEW"), "A Viewer", {"duv-ev#" + kAppA});
    AddRole(Role(kAppA, "EDIT"), "A Editor", {"duv-ev#" + kAppA});
    AddRole(Role(kAppB, "VIEW"), "B Viewer", {"duv-ev#" + kAppB});
  }

  // Builds the Data part of the request with the form's own field names, such as "LoginID", where
  // the stored records use "loginid". Password is left out by default, so a save built from plain
  // Data says nothing about it.
  static M Data(const std::string& id, const std::string& login, const std::vector<std::string>& groups,
                M extra = M()) {
    M d{{"_id", id},          {"LoginID", login},     {"FirstName", "Fay"}, {"LastName", "Ray"},
        {"FullName", "Fay Ray"}, {"Email", login + "@bank"}, {"Enable", true},
        {"Groups", Value(List(groups.begin(), groups.end()))}, {"LoginType", 0}, {"Region", ""}, {"Country", ""}};
    // Set runs after the defaults, so an entry in extra replaces the default of the same name:
    // M{{"Email", ""}} sends a blank address instead of login + "@bank".
    for (const auto& e : extra.Entries()) d.Set(e.key, e.value);
    return d;
  }
  // previous is the id of the role being replaced, and key names the application page the save
  // comes from. Either may be empty; without a key the application has to follow from the groups.
  // Going through Call also checks that the answer does not mention a password.
  static Answer Save(Browser& b, const std::string& mode, const M& data, const std::string& previous,
                     const std::string& key) {
    return Call(b, "saveuser", M{{"Mode", mode}, {"Data", Value(data)}, {"PreviousGroup", previous}, {"Key", key}});
  }
  static void ExpectOK(const Answer& a) {
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  // A refusal is recognised by IsError together with a non-empty Message, whatever the HTTP
  // status. Whether anything was written is left to the caller to check.
  static void ExpectRefused(const Answer& a) {
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message"), "");
  }
  // A user manager of A who is no administrator, with the USERMANAGEMENT rights given; its login id.
  static std::string Manager(const std::string& name, const std::vector<std::string>& rights) {
    // The "M" keeps these role ids apart from the seeded ones: the name "read" gives a role id
    // ending in "_T25Mread". TearDown still finds it by its prefix.
    const std::string role = Role(kAppA, "M" + name);
    AddRole(role, "Manager " + name, {"duv-ev#" + kAppA});
    // All four rights are written out as false first, so a right that is not listed is an explicit
    // refusal and not a missing field.
    M flags{{"create", false}, {"read", false}, {"update", false}, {"delete", false}};
    for (const auto& r : rights) flags.Set(r, true);
    // The row ties the role to A's USERMANAGEMENT access id. Its own id starts with "t25-", which
    // is what TearDown looks for in this table.
    InsertAcl("acl_accessibility", M{{"_id", "t25-row-" + name},
                                     {"roleid", role},
                                     {"accessid", "SS_APP_" + kAppA + "_USERMANAGEMENT"},
                                     {"global", Value(flags)},
                                     {"region", Value(M())},
                                     {"country", Value(M())}});
    const std::string login = "t25_mgr_" + name;
    AddUser("t25-mgr-" + name, login, {role});
    return login;
  }
  // Field label -> the audit-trail row about the user.
  static std::map<std::string, M> TrailByField(const std::string& id) {
    // Keyed by field, so if a user has several rows for one field, the one read last remains. Use
    // it where a test makes a single save per user; for "nothing was written", TrailOf is the
    // direct check.
    std::map<std::string, M> out;
    for (const auto& r : TrailOf(id)) out[r.GetString("fieldchanged")] = r;
    return out;
  }
};

// A create with a blank id must store one record under a generated id, with trimmed names, and
// write one audit row per filled field.
TEST_F(UserSave, CreateWithKeyForNewLogin) {
  auto b = Login("vera");
  M d = Data("", "t25_new", {Role(kAppA, "VIEW")}, M{{"FirstName", "  Ann "}, {"LastName", " Lee"}, {"Region", "ASIA"}});
  ExpectOK(Save(b, "create", d, "", KeyOf(kAppA)));
  auto users = UsersOf("t25_new");
  ASSERT_EQ(users.size(), 1u);
  M u = users[0];
  std::string id = u.GetString("_id");
  // The generated id has 32 characters and is stored twice, as "_id" and as "id"; both must agree.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(u.GetString("id"), id);
  EXPECT_EQ(Texts(u.Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW")}));
  EXPECT_EQ(u.GetString("firstname"), "Ann");
  EXPECT_EQ(u.GetString("lastname"), "Lee");
  // No Password was sent, so the new record holds an empty one and not some default.
  EXPECT_EQ(u.GetString("password"), "");
  EXPECT_EQ(u.GetString("region"), "ASIA");  // the audit's "GLOBAL" is never stored
  EXPECT_EQ(u.GetString("country"), "");

  auto trail = TrailByField(id);
  std::set<std::string> fields;
  // A new user has no earlier values, so each row must show "-" as the old one. The application
  // comes from the page key and carries the "duv-ev#" prefix, as in the role's application list.
  for (const auto& [f, row] : trail) {
    fields.insert(f);
    EXPECT_EQ(row.GetString("oldvalue"), "-") << f;
    EXPECT_EQ(row.GetString("typeofchange"), "Create New User") << f;
    EXPECT_EQ(row.GetString("application"), "duv-ev#" + kAppA) << f;
  }
  // The sets are compared whole, so an extra row fails as much as a missing one. Country was sent
  // blank and has no row, while Region, sent as "ASIA", has one.
  EXPECT_EQ(fields, (std::set<std::string>{"LoginID", "FirstName", "LastName", "FullName", "Email", "Region",
                                           "Status", "User Role"}));
  EXPECT_EQ(trail["FirstName"].GetString("newvalue"), "  Ann ");  // audited as sent
  EXPECT_EQ(trail["Status"].GetString("newvalue"), "ENABLED");
  // The audit shows the role's title, not its id, which is why the roles in SetUp have distinct
  // titles.
  EXPECT_EQ(trail["User Role"].GetString("newvalue"), "A Viewer");
  EXPECT_FALSE(LogRows("Create New User", "LoginID").empty());
}

// The record holds roles of A alone, so the save stays on it: stored {VIEW}, previous VIEW,
// submitted {EDIT} gives {EDIT} under the same id.
TEST_F(UserSave, UpdateViewerToEditorKeepsTheRecord) {
  // The names and the address equal the defaults in Data, so the role is the change under test.
  // Without them FirstName would go from nothing to "Fay" and be audited.
  AddUser("t25-x1", "t25_x", {Role(kAppA, "VIEW")}, M{{"firstname", "Fay"}, {"lastname", "Ray"}, {"fullname", "Fay Ray"},
                                                      {"email", "t25_x@bank"}});
  auto b = Login("vera");
  ExpectOK(Save(b, "update", Data("t25-x1", "t25_x", {Role(kAppA, "EDIT")}), Role(kAppA, "VIEW"), KeyOf(kAppA)));
  auto users = UsersOf("t25_x");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].GetString("_id"), "t25-x1");
  EXPECT_EQ(Texts(users[0].Get("groups")), (std::vector<std::string>{Role(kAppA, "EDIT")}));
  // The request carried no Password, so the hash given by AddUser must still be there.
  EXPECT_EQ(users[0].GetString("password"), kFastHash);
  auto trail = TrailByField("t25-x1");
  // The check has to stop the test here, because operator[] on the map would add an empty row for
  // a missing field and the next lines would report a misleading difference.
  ASSERT_TRUE(trail.count("User Role"));
  EXPECT_EQ(trail["User Role"].GetString("newvalue"), "A Editor");
  EXPECT_EQ(trail["User Role"].GetString("oldvalue"), "A Viewer");
  EXPECT_EQ(trail["User Role"].GetString("typeofchange"), "Update User");
  EXPECT_FALSE(trail.count("FirstName"));  // unchanged fields write nothing
}

// The stored record has roles of A and B, and the save comes from A's page. The old record must
// keep both roles, and the result goes to a second record with the same login id that holds {A
// EDIT} alone.
TEST_F(UserSave, RecordWithAnotherApplicationsGroupStoresANewRecord) {
  AddUser("t25-y1", "t25_y", {Role(kAppA, "VIEW"), Role(kAppB, "VIEW")});
  auto b = Login("vera");
  ExpectOK(Save(b, "update", Data("t25-y1", "t25_y", {Role(kAppA, "EDIT")}), Role(kAppA, "VIEW"), KeyOf(kAppA)));
  M old = UserByID("t25-y1");
  EXPECT_EQ(Texts(old.Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW"), Role(kAppB, "VIEW")}));
  auto users = UsersOf("t25_y");
  ASSERT_EQ(users.size(), 2u);
  // The order in which the two records are read is not fixed, so the new one is picked as the one
  // whose id is not the submitted id.
  M fresh = users[0].GetString("_id") == "t25-y1" ? users[1] : users[0];
  EXPECT_EQ(fresh.GetString("_id").size(), 32u);
  EXPECT_EQ(Texts(fresh.Get("groups")), (std::vector<std::string>{Role(kAppA, "EDIT")}));
  EXPECT_EQ(fresh.GetString("password"), "");  // a new id has no password
  // The audit row is filed under the submitted id, not under the new record's id, yet its type of
  // change is that of a new user.
  auto trail = TrailByField("t25-y1");
  ASSERT_TRUE(trail.count("User Role"));
  EXPECT_EQ(trail["User Role"].GetString("typeofchange"), "Create New User");
}

// The same split as in the test before, now with a password in the request. It must follow the new
// record; setting it on the submitted id would change the login of the record that also serves B.
TEST_F(UserSave, ThePasswordGoesToTheRecordStoredUnderANewId) {
  AddUser("t25-v1", "t25_v", {Role(kAppA, "VIEW"), Role(kAppB, "VIEW")});
  auto b = Login("vera");
  ExpectOK(Save(b, "update", Data("t25-v1", "t25_v", {Role(kAppA, "EDIT")}, M{{"Password", "Split-off-7"}}),
                Role(kAppA, "VIEW"), KeyOf(kAppA)));
  EXPECT_EQ(UserByID("t25-v1").GetString("password"), kFastHash);  // the submitted id's record keeps its own
  auto users = UsersOf("t25_v");
  ASSERT_EQ(users.size(), 2u);
  M fresh = users[0].GetString("_id") == "t25-v1" ? users[1] : users[0];
  std::string stored = fresh.GetString("password");
  // rfind with position 0 tests for a prefix: it yields 0 only if the text starts with the given
  // piece.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  // The prefix shows the form alone; checking the plain password against the stored text proves
  // that the hash was made from it.
  auto [ok, err] = acl::v2::checkloginbasic("Split-off-7", stored);
  EXPECT_TRUE(ok) << err.Text();
}

// What matters is where GROUP_PRODUCTIVITY stands in the list. Between two roles of A it leads to
// a new record holding {VIEW, EDIT}, and the old one keeps {VIEW}. At the end of the list it is
// stored along with VIEW on the same record.
TEST_F(UserSave, ProductivityGroupInTheMiddle) {
  struct Case {
    std::vector<std::string> submitted;
    bool newRecord;
    std::vector<std::string> stored;
  };
  const std::string a = Role(kAppA, "VIEW"), bRole = Role(kAppA, "EDIT");
  for (const Case& c : {Case{{a, "GROUP_PRODUCTIVITY", bRole}, true, {a, bRole}},
                        Case{{a, "GROUP_PRODUCTIVITY"}, false, {a, "GROUP_PRODUCTIVITY"}}}) {
    AddUser("t25-p1", "t25_p", {a});
    auto b = Login("vera");
    ExpectOK(Save(b, "update", Data("t25-p1", "t25_p", c.submitted), "", KeyOf(kAppA)));
    auto users = UsersOf("t25_p");
    if (c.newRecord) {
      ASSERT_EQ(users.size(), 2u);
      EXPECT_EQ(Texts(UserByID("t25-p1").Get("groups")), (std::vector<std::string>{a}));
      M fresh = users[0].GetString("_id") == "t25-p1" ? users[1] : users[0];
      EXPECT_EQ(Texts(fresh.Get("groups")), c.stored);
    } else {
      ASSERT_EQ(users.size(), 1u);
      EXPECT_EQ(users[0].GetString("_id"), "t25-p1");
      EXPECT_EQ(Texts(users[0].Get("groups")), c.stored);
    }
    // Both cases use the id "t25-p1", and gtest runs SetUp and TearDown once per test, not per
    // case. TearDown clears the users and also the roles, so SetUp must follow to put the roles
    // back.
    TearDown();
    SetUp();
  }
}

// A "User Role" row is due when the submitted list has a role id that the record did not hold.
// Going from {VIEW, EDIT} to {VIEW} adds none, so no row; going from {VIEW} to {VIEW, EDIT} adds
// one.
TEST_F(UserSave, UserRoleRowComparesGroupIdsExactly) {
  struct Case {
    std::vector<std::string> before, submitted;
    bool rowWritten;
  };
  const std::string view = Role(kAppA, "VIEW"), edit = Role(kAppA, "EDIT");
  for (const Case& c : {Case{{view, edit}, {view}, false},              // removal only
                        Case{{edit + "2"}, {edit}, true},               // a leading piece of an old id
                        Case{{view}, {view}, false},                    // unchanged
                        Case{{view}, {view, edit}, true}}) {            // one added
    AddUser("t25-r1", "t25_r", c.before);
    auto b = Login("vera");
    ExpectOK(Save(b, "update", Data("t25-r1", "t25_r", c.submitted), "", KeyOf(kAppA)));
    EXPECT_EQ(TrailByField("t25-r1").count("User Role"), c.rowWritten ? 1u : 0u) << c.submitted.size();
    TearDown();
    SetUp();
  }
}

// Three steps on the password: a blank one leaves the stored hash alone, a filled one replaces it,
// and on a create it lands on the new record.
TEST_F(UserSave, Passwords) {
  AddUser("t25-w1", "t25_w", {Role(kAppA, "VIEW")});
  auto b = Login("vera");
  ExpectOK(Save(b, "update", Data("t25-w1", "t25_w", {Role(kAppA, "VIEW")}, M{{"Password", ""}}), "", KeyOf(kAppA)));
  // The form sends Password blank when it is not being changed, so blank must mean "keep" and not
  // "clear".
  EXPECT_EQ(UserByID("t25-w1").GetString("password"), kFastHash);

  ExpectOK(Save(b, "update", Data("t25-w1", "t25_w", {Role(kAppA, "VIEW")}, M{{"Password", "N3w-secret"}}), "",
                KeyOf(kAppA)));
  std::string stored = UserByID("t25-w1").GetString("password");
  EXPECT_NE(stored, kFastHash);
  EXPECT_EQ(stored.find("N3w-secret"), std::string::npos);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);  // the salted form
  // Logging in with the new password shows that the stored form is one the login accepts, not
  // merely a different text.
  auto [sid, info, err] =
      acl::v2::Login("t25_w", "N3w-secret", false, "", "", "", "", {}, "", "", "", "", false, "", {}, false);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_FALSE(sid.empty());

  // On a new record the password goes to the record actually stored.
  ExpectOK(Save(b, "create", Data("ignored-id", "t25_w2", {Role(kAppA, "VIEW")}, M{{"Password", "Other-9"}}), "",
                KeyOf(kAppA)));
  // A create does not take over the submitted id: the record is found by its login id, and nothing
  // exists under "ignored-id". In update mode an unknown id is refused instead, as
  // RefusalsWriteNothing checks.
  auto users = UsersOf("t25_w2");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_NE(users[0].GetString("password"), "");
  EXPECT_TRUE(UserByID("ignored-id").IsNil());
}

TEST_F(UserSave, LoginTypeAndFieldsTheFormDoesNotEdit) {
  auto b = Login("vera");
  // These values are in the request but must not reach the record, either on a create or on an
  // update. Each differs from the expected stored value, so copying one of them would show.
  M extra{{"LoginType", 2},
          {"IsImportant", true},
          {"Grants", Value(List{Value(M{{"AccessID", "X"}, {"AccessValue", 15}})})},
          {"LoginConf", Value(M{{"k", "v"}})}};
  ExpectOK(Save(b, "create", Data("", "t25_lt", {Role(kAppA, "VIEW")}, extra), "", KeyOf(kAppA)));
  auto users = UsersOf("t25_lt");
  ASSERT_EQ(users.size(), 1u);
  // The new record gets the plain defaults: login type 0 although 2 was sent, no mark, and empty
  // grants and settings.
  EXPECT_EQ(users[0].GetInt("logintype"), 0);
  EXPECT_FALSE(users[0].Get("isimportant").Bool());
  EXPECT_EQ(users[0].Get("grants").Len(), 0u);
  EXPECT_EQ(users[0].Get("loginconf").Len(), 0u);

  // Onto an existing record: its own grants, settings and mark stay.
  AddUser("t25-g1", "t25_g", {Role(kAppA, "VIEW")},
          M{{"grants", Value(List{Value(M{{"accessid", "KEEP"}, {"accessvalue", 2}})})}, {"isimportant", false}});
  ExpectOK(Save(b, "update", Data("t25-g1", "t25_g", {Role(kAppA, "VIEW")}, extra), "", KeyOf(kAppA)));
  M kept = UserByID("t25-g1");
  EXPECT_FALSE(kept.Get("isimportant").Bool());
  // The length is asserted before Items()[0] is read. One grant "KEEP" means that the submitted
  // grant "X" neither replaced it nor was added to it.
  ASSERT_EQ(kept.Get("grants").Len(), 1u);
  EXPECT_EQ(kept.Get("grants").Items()[0].AsM().GetString("accessid"), "KEEP");
}

// The manager may create and update users in A, but may not hand out a role marked as part of the
// administrators. One submitted role of that kind refuses the whole save, so the ordinary role
// beside it is not saved either.
TEST_F(UserSave, OnlyAnAdministratorGivesAnAdministratorRole) {
  const std::string manager = Role(kAppA, "UMGR"), adminRole = Role(kAppA, "BOSS");
  AddRole(manager, "Manager", {"duv-ev#" + kAppA});
  // The last argument sets "ispartofadmin", the one difference that matters between this role and
  // the others here.
  AddRole(adminRole, "Boss", {"duv-ev#" + kAppA}, true);
  AddUser("t25-m1", "t25_mgr", {manager});
  // create and update are both granted, so the refusal below can only be about the role being
  // given and not about a missing right.
  M flags{{"create", true}, {"read", true}, {"update", true}, {"delete", false}};
  InsertAcl("acl_accessibility", M{{"_id", "t25-row"}, {"roleid", manager}, {"accessid", "SS_APP_" + kAppA + "_USERMANAGEMENT"},
                                   {"global", Value(flags)}, {"region", Value(M())}, {"country", Value(M())}});
  AddUser("t25-t1", "t25_target", {Role(kAppA, "VIEW")});
  auto b = Login("t25_mgr");
  Answer refused = Save(b, "update", Data("t25-t1", "t25_target", {Role(kAppA, "VIEW"), adminRole}), "", KeyOf(kAppA));
  ExpectRefused(refused);
  EXPECT_EQ(Texts(UserByID("t25-t1").Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW")}));
  EXPECT_TRUE(TrailOf("t25-t1").empty());
  // The same updater may give an ordinary role, and the administrator the administrator role.
  ExpectOK(Save(b, "update", Data("t25-t1", "t25_target", {Role(kAppA, "VIEW"), Role(kAppA, "EDIT")}), "", KeyOf(kAppA)));
  auto root = Login("vera");
  ExpectOK(Save(root, "update", Data("t25-t1", "t25_target", {Role(kAppA, "VIEW"), adminRole}), "", KeyOf(kAppA)));
  // Before this save the target held {VIEW, EDIT}. With A's key and no previous group, the
  // submitted list replaces A's roles, so EDIT is gone and {VIEW, BOSS} remains.
  EXPECT_EQ(Texts(UserByID("t25-t1").Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW"), adminRole}));
}

// Each manager tries both a create and an update, so a save that checked the wrong right would
// show in the "create" and "update" cases, where exactly one of the two may pass.
TEST_F(UserSave, TheModeChoosesTheRightChecked) {
  struct Case {
    std::string name;
    std::vector<std::string> rights;
    bool mayCreate, mayUpdate;
  };
  for (const Case& c : {Case{"read", {"read"}, false, false}, Case{"create", {"read", "create"}, true, false},
                        Case{"update", {"read", "update"}, false, true}}) {
    AddUser("t25-u1", "t25_subject", {Role(kAppA, "VIEW")});
    auto b = Login(Manager(c.name, c.rights));
    Answer created = Save(b, "create", Data("", "t25_fresh", {Role(kAppA, "VIEW")}), "", KeyOf(kAppA));
    Answer updated = Save(b, "update", Data("t25-u1", "t25_subject", {Role(kAppA, "EDIT")}), "", KeyOf(kAppA));
    EXPECT_EQ(created.json.AsM().Get("IsError").Bool(), !c.mayCreate) << c.name << " " << created.body;
    // The count shows what was stored, so an answer that reports an error after writing the record
    // would still fail here.
    EXPECT_EQ(UsersOf("t25_fresh").size(), c.mayCreate ? 1u : 0u) << c.name;
    EXPECT_EQ(updated.json.AsM().Get("IsError").Bool(), !c.mayUpdate) << c.name << " " << updated.body;
    EXPECT_EQ(Texts(UserByID("t25-u1").Get("groups")),
              (std::vector<std::string>{Role(kAppA, c.mayUpdate ? "EDIT" : "VIEW")}))
        << c.name;
    // A permitted update writes its audit rows, so an empty trail is expected only where the
    // update was refused.
    if (!c.mayUpdate) {
      EXPECT_TRUE(TrailOf("t25-u1").empty()) << c.name;
    }
    // The next case needs "t25-u1" back with VIEW and no "t25_fresh", since a second create of
    // that login id in A would be refused as taken.
    TearDown();
    SetUp();
  }
}

// Here the protection lies in the record being changed and not in the role being given: the user
// to be saved or removed already holds an administrator role.
TEST_F(UserSave, AnAdministratorsRecordIsChangedAndRemovedByAdministratorsOnly) {
  const std::string adminRole = Role(kAppA, "BOSS");
  AddRole(adminRole, "Boss", {"duv-ev#" + kAppA}, true);
  AddUser("t25-b1", "t25_boss", {adminRole, Role(kAppA, "VIEW")});
  // The manager has all four rights, so none of the refusals can come from a missing one.
  auto b = Login(Manager("all", {"read", "create", "update", "delete"}));
  // Neither the password nor the roles of an administrator move for a user manager.
  for (const auto& groups : {std::vector<std::string>{Role(kAppA, "VIEW")}, std::vector<std::string>{adminRole}}) {
    ExpectRefused(Save(b, "update", Data("t25-b1", "t25_boss", groups, M{{"Password", "Taken-over-1"}}), "",
                       KeyOf(kAppA)));
    ExpectRefused(Save(b, "create", Data("", "t25_boss", groups, M{{"Password", "Taken-over-1"}}), "", KeyOf(kAppA)));
  }
  M boss = UserByID("t25-b1");
  EXPECT_EQ(boss.GetString("password"), kFastHash);
  EXPECT_EQ(Texts(boss.Get("groups")), (std::vector<std::string>{adminRole, Role(kAppA, "VIEW")}));
  // A single record shows that the refused creates did not store a second one beside it.
  EXPECT_EQ(UsersOf("t25_boss").size(), 1u);
  EXPECT_TRUE(TrailOf("t25-b1").empty());
  Answer removal = Call(b, "removeuser", M{{"Id", "t25-b1"}, {"Key", KeyOf(kAppA)}});
  EXPECT_TRUE(removal.json.AsM().Get("IsError").Bool()) << removal.body;
  EXPECT_FALSE(UserByID("t25-b1").IsNil());
  EXPECT_TRUE(TrailOf("t25-b1").empty());

  // An administrator may do both.
  auto root = Login("vera");
  ExpectOK(Save(root, "update", Data("t25-b1", "t25_boss", {adminRole}, M{{"Password", "Given-by-root-1"}}), "",
                KeyOf(kAppA)));
  // The hash only has to differ from the seeded one; the Passwords test covers its form.
  EXPECT_NE(UserByID("t25-b1").GetString("password"), kFastHash);
  Answer removed = Call(root, "removeuser", M{{"Id", "t25-b1"}, {"Key", KeyOf(kAppA)}});
  EXPECT_FALSE(removed.json.AsM().Get("IsError").Bool()) << removed.body;
  EXPECT_TRUE(UserByID("t25-b1").IsNil());
}

// Removal takes the whole record, so every application in it counts. A user of B is refused, and
// so is one of A and B, since B would lose its user too. GROUP_PRODUCTIVITY belongs to no
// application and does not stand in the way.
TEST_F(UserSave, AUserManagerRemovesOnlyUsersOfItsApplication) {
  AddUser("t25-other", "t25_other", {Role(kAppB, "VIEW")});
  AddUser("t25-mixed", "t25_mixed", {Role(kAppA, "VIEW"), Role(kAppB, "VIEW")});
  AddUser("t25-own", "t25_own", {Role(kAppA, "VIEW"), "GROUP_PRODUCTIVITY"});
  // "delete" is granted and "update" is not, so removal must depend on the delete right.
  auto b = Login(Manager("remover", {"read", "delete"}));
  for (const char* id : {"t25-other", "t25-mixed"}) {
    Answer refused = Call(b, "removeuser", M{{"Id", id}, {"Key", KeyOf(kAppA)}});
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << id << " " << refused.body;
    EXPECT_FALSE(UserByID(id).IsNil()) << id;
    EXPECT_TRUE(TrailOf(id).empty()) << id;
  }
  Answer removed = Call(b, "removeuser", M{{"Id", "t25-own"}, {"Key", KeyOf(kAppA)}});
  EXPECT_FALSE(removed.json.AsM().Get("IsError").Bool()) << removed.body;
  EXPECT_TRUE(UserByID("t25-own").IsNil());
}

TEST_F(UserSave, RefusalsWriteNothing) {
  AddUser("t25-f1", "t25_f", {Role(kAppA, "VIEW")});
  auto b = Login("vera");
  struct Case {
    const char* what;
    std::string mode;
    M data;
    std::string previous, key;
  };
  // Each row breaks one thing: the key, the source of the application, the shape of a group id,
  // the type of Groups or the user id. "SS_APPX" and "SS_APP" are too short to contain an
  // application between the underscores.
  std::vector<Case> cases{
      {"key that does not open", "update", Data("t25-f1", "t25_f", {Role(kAppA, "EDIT")}), "", "00ff"},
      {"no key and no group", "update", Data("t25-f1", "t25_f", {}), "", ""},
      {"short SS_APP group", "update", Data("t25-f1", "t25_f", {"SS_APPX"}), "", KeyOf(kAppA)},
      {"short previous group", "update", Data("t25-f1", "t25_f", {Role(kAppA, "EDIT")}), "SS_APP", ""},
      {"bad mode data", "update", M{{"_id", "t25-f1"}, {"Groups", "not a list"}}, "", KeyOf(kAppA)},
      {"unknown id", "update", Data("t25-none", "t25_f", {Role(kAppA, "EDIT")}), "", KeyOf(kAppA)},
  };
  // The user is not reset between cases: as each refusal must leave it unchanged, the next case
  // starts from the same record, and a write by one would fail its own checks.
  for (const auto& c : cases) {
    ExpectRefused(Save(b, c.mode, c.data, c.previous, c.key));
    EXPECT_EQ(Texts(UserByID("t25-f1").Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW")})) << c.what;
    EXPECT_EQ(UsersOf("t25_f").size(), 1u) << c.what;
    EXPECT_TRUE(TrailOf("t25-f1").empty()) << c.what;
  }
  // Call builds its body from an M and so cannot send broken JSON; this request is posted
  // directly.
  Answer bad = Post(b, "/duv-ev/acl/saveuser", "{not json");
  ExpectRefused(bad);
}

// With an empty key the application comes from the submitted role. The request names "t25-c1", a
// record of A, but gives a role of B, so it must land on "t25-c2", B's record with the same login
// id.
TEST_F(UserSave, WithoutKeyStoresIntoTheTargetApplicationsRecord) {
  AddUser("t25-c1", "t25_c", {Role(kAppA, "VIEW")});
  AddUser("t25-c2", "t25_c", {Role(kAppB, "VIEW")}, M{{"grants", Value(List{Value(M{{"accessid", "B"}, {"accessvalue", 1}})})}});
  auto b = Login("vera");
  const std::string bEdit = Role(kAppB, "EDIT");
  AddRole(bEdit, "B Editor", {"duv-ev#" + kAppB});
  ExpectOK(Save(b, "update", Data("t25-c1", "t25_c", {bEdit}), Role(kAppA, "VIEW"), ""));
  // The previous group is a role of A, yet it must not be taken from A's record, because the save
  // was directed at B.
  EXPECT_EQ(Texts(UserByID("t25-c1").Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW")}));
  M target = UserByID("t25-c2");
  EXPECT_EQ(Texts(target.Get("groups")), (std::vector<std::string>{bEdit}));
  EXPECT_EQ(target.Get("grants").Items()[0].AsM().GetString("accessid"), "B");  // its own grants stay
  // Still two records: B already had one for this login id, so none was added.
  EXPECT_EQ(UsersOf("t25_c").size(), 2u);
}

// A login id is held once per application: a second user of the same login id in the same application,
// or a changed login id that meets another user there, is refused with the field named, and nothing is
// written. The same login id in another application is a record of its own.
TEST_F(UserSave, ALoginIdIsTakenOncePerApplication) {
  // The full name differs from the "Fay Ray" that Data sends, so a refused save that still
  // overwrote the holder would show.
  AddUser("t25-d1", "t25_dup", {Role(kAppA, "VIEW")}, M{{"fullname", "First Holder"}});
  AddUser("t25-d2", "t25_other", {Role(kAppA, "VIEW")});
  auto b = Login("vera");
  struct Case {
    const char* what;
    std::string mode;
    M data;
    std::string previous, key;
  };
  // Both ways to a duplicate, a new user and a rename, are tried with and without a key, since the
  // application is found differently in each.
  const std::vector<Case> refused{
      {"new user, page key of A", "create", Data("", "t25_dup", {Role(kAppA, "EDIT")}), "", KeyOf(kAppA)},
      {"new user, role of A, no key", "create", Data("", "t25_dup", {Role(kAppA, "EDIT")}), "", ""},
      {"another user renamed to it", "update", Data("t25-d2", "t25_dup", {Role(kAppA, "VIEW")}), "", KeyOf(kAppA)},
      {"renamed without key", "update", Data("t25-d2", "t25_dup", {Role(kAppA, "VIEW")}), Role(kAppA, "VIEW"), ""},
  };
  for (const auto& c : refused) {
    Answer a = Save(b, c.mode, c.data, c.previous, c.key);
    ExpectRefused(a);
    EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Field"), "LoginID") << c.what << ": " << a.body;
    auto holders = UsersOf("t25_dup");
    ASSERT_EQ(holders.size(), 1u) << c.what;
    EXPECT_EQ(holders[0].GetString("_id"), "t25-d1") << c.what;
    EXPECT_EQ(holders[0].GetString("fullname"), "First Holder") << c.what;
    EXPECT_EQ(Texts(holders[0].Get("groups")), (std::vector<std::string>{Role(kAppA, "VIEW")})) << c.what;
    // For the renames this is the record being edited; it must keep its old login id.
    EXPECT_EQ(UserByID("t25-d2").GetString("loginid"), "t25_other") << c.what;
    EXPECT_TRUE(TrailOf("t25-d1").empty()) << c.what;
    EXPECT_TRUE(TrailOf("t25-d2").empty()) << c.what;
  }

  // Saving a user under its own login id is no duplicate; the login id in B is another record.
  ExpectOK(Save(b, "update", Data("t25-d1", "t25_dup", {Role(kAppA, "EDIT")}), Role(kAppA, "VIEW"), KeyOf(kAppA)));
  ExpectOK(Save(b, "create", Data("", "t25_dup", {Role(kAppB, "VIEW")}), "", ""));
  auto holders = UsersOf("t25_dup");
  ASSERT_EQ(holders.size(), 2u);
  // A set makes the comparison independent of the order of the records. Two records and two groups
  // mean that A's and B's roles were not merged.
  std::set<std::string> groups;
  for (const auto& h : holders)
    for (const auto& g : Texts(h.Get("groups"))) groups.insert(g);
  EXPECT_EQ(groups, (std::set<std::string>{Role(kAppA, "EDIT"), Role(kAppB, "VIEW")}));
  // ...and once there, B refuses it a second time.
  ExpectRefused(Save(b, "create", Data("", "t25_dup", {Role(kAppB, "VIEW")}), "", ""));
  EXPECT_EQ(UsersOf("t25_dup").size(), 2u);
}

// E-mail addresses: a malformed one is refused with the field named and nothing written; an empty one
// is allowed (the field is optional); blanks around an address are dropped.
TEST_F(UserSave, MalformedEmailAddressesAreRefused) {
  auto b = Login("vera");
  // The forms cover a missing part, a second "@", inner blanks, misplaced dots, and hyphens or
  // other characters a domain may not hold. A domain without a dot is not among them: "ann@bank"
  // is accepted below, and Data relies on that.
  for (const char* bad : {"not-an-email", "@bank", "ann@", "ann@@bank", "ann@bank@home", "ann lee@bank",
                          "ann@ba nk", ".ann@bank", "ann.@bank", "an..n@bank", "ann@.bank", "ann@bank.",
                          "ann@ba..nk", "ann@-bank", "ann@bank-", "ann@ba_nk", "<ann>@bank", "ann@[bank]"}) {
    Answer a = Save(b, "create", Data("", "t25_mail", {Role(kAppA, "VIEW")}, M{{"Email", bad}}), "", KeyOf(kAppA));
    ExpectRefused(a);
    EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Field"), "Email") << bad << ": " << a.body;
    EXPECT_TRUE(UsersOf("t25_mail").empty()) << bad;
  }
  struct Good {
    const char* given;
    const char* stored;
  };
  // Each good address gets a login id of its own, because a second create under the same one would
  // be refused as taken.
  int n = 0;
  for (const Good& g : {Good{"ann@bank", "ann@bank"}, Good{"ann.lee+tag@mail.bank.example", "ann.lee+tag@mail.bank.example"},
                        Good{"  ann@bank.example  ", "ann@bank.example"}, Good{"", ""}}) {
    const std::string login = "t25_mail" + std::to_string(n++);
    ExpectOK(Save(b, "create", Data("", login, {Role(kAppA, "VIEW")}, M{{"Email", g.given}}), "", KeyOf(kAppA)));
    auto users = UsersOf(login);
    ASSERT_EQ(users.size(), 1u) << g.given;
    EXPECT_EQ(users[0].GetString("email"), g.stored);
  }
  // A user without a login id is refused too.
  Answer blank = Save(b, "create", Data("", "  ", {Role(kAppA, "VIEW")}), "", KeyOf(kAppA));
  ExpectRefused(blank);
  // Data makes the address from the login id, here "  @bank", which without its blanks is one of
  // the refused forms. The answer must still name LoginID, so the login id has to be reported
  // ahead of the address.
  EXPECT_EQ(blank.json.AsM().Get("Data").AsM().GetString("Field"), "LoginID") << blank.body;
  EXPECT_TRUE(UsersOf("  ").empty());
}

}  // namespace
}  // namespace duvev_acl_users_test
