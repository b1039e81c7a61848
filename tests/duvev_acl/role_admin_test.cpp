// Role administration over HTTP: the role list, one role, the blank role, removal, and the rights
// gate of "ROLEMANAGEMENT".
#include <gtest/gtest.h>

#include <algorithm>

#include "acl_support.h"
#include "toolkit/object_id.h"

namespace duvev_acl_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Gives the id a hosted application's role is stored under: "SS_APP_", the application id, "_" and
// the name as passed. The name must be in upper case already, because the save route stores
// "acl1new" under "ACL1NEW" and this helper changes no case.
std::string AppRole(const std::string& app, const std::string& name) { return "SS_APP_" + app + "_" + name; }

// Keeps the two applications for the whole suite and rebuilds roles, right rows and account before
// each test. The role ids contain "ACL1", which is how Mine tells them from other roles in the
// store; a new test role needs that mark and an entry in Ids.
class RoleAdmin : public AclTest {
 protected:
  // This hides the base class's static function of the same name, so the base setup runs only
  // through the explicit call.
  static void SetUpTestSuite() {
    AclTest::SetUpTestSuite();
    // The hosted applications A and B.
    for (const auto& id : {kAppA, kAppB}) {
      toolkit::ObjectId oid;
      ASSERT_TRUE(toolkit::ObjectId::FromHex(id, &oid));
      // Removing first lets the insert succeed when an interrupted run left the application
      // behind, since _id is unique.
      RemoveApp("ss_application", "_id", Value(oid));
      InsertApp("ss_application", M{{"_id", Value(oid)}, {"name", "App " + id.substr(22)}});
    }
    // The recreate test saves a row for ACL1_NEWMENU, and a row naming an item the application
    // does not own refuses the whole save.
    AddAccessItems("duv-ev#" + kAppA, {"ACL1_NEWMENU"});
  }
  static void TearDownTestSuite() {
    for (const auto& id : {kAppA, kAppB}) {
      toolkit::ObjectId oid;
      if (toolkit::ObjectId::FromHex(id, &oid)) RemoveApp("ss_application", "_id", Value(oid));
    }
  }
  void SetUp() override {
    // Starts from nothing even if an earlier run ended before its TearDown; leftover ids would
    // collide with the inserts below.
    Clean();
    Role("SS_ACL1GLOBAL", {"duv-ev"}, "Global viewers");
    Role(AppRole(kAppA, "ACL1LANDED"), {"duv-ev#" + kAppA}, "Landed");
    Role(AppRole(kAppA, "ACL1PLAIN"), {"duv-ev#" + kAppA}, "Plain");
    Role(AppRole(kAppB, "ACL1OTHER"), {"duv-ev#" + kAppB}, "Other");
    // This role belongs to "main", neither to duv-ev nor to a hosted application, so the role list
    // must leave it out.
    Role("ACL1_PORTAL", {"main"}, "Portal");
    // The final true marks the row as the role's landing page. The list shows its title without
    // the leading dashes, "Overview", while getrole returns "-- -- Overview" as stored.
    InsertAcl("acl_accessibility", RightRow("acl1-land", AppRole(kAppA, "ACL1LANDED"), "ACL1_M", "-- -- Overview", {}, true));
    InsertAcl("acl_accessibility", RightRow("acl1-noland", AppRole(kAppA, "ACL1PLAIN"), "ACL1_M", "Menu", {}, false));
    // No other fixture account holds a role, so ACL1LANDED counts as used and ACL1PLAIN does not.
    AddAccount("acl1holder", {AppRole(kAppA, "ACL1LANDED")});
  }
  void TearDown() override { Clean(); }

  static std::vector<std::string> Ids() {
    // The last three ids are not made by SetUp but by single tests. A role missing here would
    // survive Clean and disturb later tests.
    return {"SS_ACL1GLOBAL", AppRole(kAppA, "ACL1LANDED"), AppRole(kAppA, "ACL1PLAIN"), AppRole(kAppB, "ACL1OTHER"),
            "ACL1_PORTAL", AppRole(kAppA, "ACL1NEW"), AppRole(kAppA, "ACL1READER"), AppRole(kAppA, "ACL1UPDATER")};
  }
  static void Clean() {
    for (const auto& id : Ids()) {
      // The role id sits under a different field in each collection. Removing a role leaves its
      // right rows and audit rows in place, so all three are cleared separately.
      RemoveAcl("acl_groups", "_id", Value(id));
      RemoveAcl("acl_accessibility", "roleid", Value(id));
      RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));
    }
    for (const char* u : {"u-acl1holder", "u-acl1reader", "u-acl1updater"}) RemoveAcl("acl_users", "_id", Value(u));
  }
  static void Role(const std::string& id, const std::vector<std::string>& apps, const std::string& title,
                   bool admin = false) {
    toolkit::List a(apps.begin(), apps.end());
    // Writes the role straight to the store, past the save route, so the id is kept as passed and
    // tests can count audit rows from zero. Both id fields are filled: Mine reads "id", the store
    // lookups use "_id".
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"enable", true},
                              {"applications", Value(a)}, {"ispartofadmin", admin},
                              {"grants", Value(toolkit::List())}});
  }
  static std::vector<M> Mine(const Answer& a) {
    std::vector<M> out;
    for (const auto& v : a.json.AsM().Get("Data").Items())
      if (v.AsM().GetString("id").find("ACL1") != std::string::npos) out.push_back(v.AsM());
    return out;
  }
  static std::vector<std::string> IdsOf(const std::vector<M>& roles) {
    std::vector<std::string> ids;
    for (const auto& r : roles) ids.push_back(r.GetString("id"));
    return ids;
  }
};

TEST_F(RoleAdmin, WithoutAKeyTheListHoldsEveryApplicationsRolesSorted) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/getrolelist", "{}");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  std::vector<std::string> expected{"SS_ACL1GLOBAL", AppRole(kAppA, "ACL1LANDED"), AppRole(kAppA, "ACL1PLAIN"),
                                    AppRole(kAppB, "ACL1OTHER")};
  // Whether A's or B's roles come first depends on their application ids, so the expectation is
  // sorted instead of written in order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(IdsOf(Mine(a)), expected);
  std::vector<std::string> all;
  for (const auto& v : a.json.AsM().Get("Data").Items()) all.push_back(v.AsM().GetString("_id"));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST_F(RoleAdmin, TheListShowsLandingPagesAndUse) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/getrolelist", Json(M{{"Key", PageKey(kAppA, "acl")}}));
  auto roles = Mine(a);
  // The key narrows the list to A, so the duv-ev role and B's role drop out. The assertion also
  // guards the indexing of roles below.
  ASSERT_EQ(IdsOf(roles), (std::vector<std::string>{AppRole(kAppA, "ACL1LANDED"), AppRole(kAppA, "ACL1PLAIN")}));
  EXPECT_EQ(roles[0].GetString("landingpage"), "Overview");
  EXPECT_TRUE(roles[0].Get("IsAvailableUser").Bool());
  EXPECT_EQ(roles[1].GetString("landingpage"), "Not Yet Set");
  // The kind is tested too, so a missing field or a null cannot pass for false.
  Value unused = roles[1].Get("IsAvailableUser");
  EXPECT_TRUE(unused.Kind() == toolkit::Kind::Bool && !unused.Bool());
  EXPECT_EQ(roles[0].GetString("title"), "Landed") << "the stored document's keys";
}

TEST_F(RoleAdmin, ABadKeyListsNothingAndAKeyOfAnotherKindIsRefused) {
  auto b = Login("vera");
  // An unreadable key gives an empty list without an error here, while the save route refuses such
  // a key.
  Answer bad = Post(b, "/duv-ev/acl/getrolelist", Json(M{{"Key", "not-a-page-key"}}));
  ASSERT_FALSE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
  EXPECT_EQ(bad.json.AsM().Get("Data").Len(), 0u);
  // A page key that is no text is refused before anything is read.
  Answer number = Post(b, "/duv-ev/acl/getrolelist", "{\"Key\": 7}");
  ASSERT_TRUE(number.json.IsMap()) << number.body;
  EXPECT_TRUE(number.json.AsM().Get("IsError").Bool()) << number.body;
  EXPECT_EQ(number.json.AsM().GetString("Message").rfind("Invalid page key", 0), 0u) << number.body;
  EXPECT_TRUE(number.json.AsM().Get("Data").IsNil()) << number.body;
}

TEST_F(RoleAdmin, GetRoleGivesTheRoleWithItsRows) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/getrole", Json(M{{"Id", AppRole(kAppA, "ACL1LANDED")}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  M data = a.json.AsM().Get("Data").AsM();
  EXPECT_EQ(data.Get("GroupData").AsM().GetString("_id"), AppRole(kAppA, "ACL1LANDED"));
  EXPECT_EQ(data.Get("GroupData").AsM().GetString("Title"), "Landed");
  ASSERT_EQ(data.Get("AccessibilityData").Len(), 1u);
  EXPECT_EQ(data.Get("AccessibilityData").Items()[0].AsM().GetString("Title"), "-- -- Overview");

  // An unknown id is no error: the answer is a blank role without rows, so a client can tell the
  // case by the empty _id.
  Answer unknown = Post(b, "/duv-ev/acl/getrole", Json(M{{"Id", "SS_NO_SUCH_ROLE"}}));
  ASSERT_FALSE(unknown.json.AsM().Get("IsError").Bool()) << unknown.body;
  M empty = unknown.json.AsM().Get("Data").AsM();
  EXPECT_EQ(empty.Get("GroupData").AsM().GetString("_id"), "");
  EXPECT_EQ(empty.Get("GroupData").AsM().GetString("Title"), "");
  EXPECT_EQ(empty.Get("AccessibilityData").Len(), 0u);

  Answer blank = Post(b, "/duv-ev/acl/getrolemanagementreferences", "");
  EXPECT_EQ(blank.json.AsM().Get("Data").AsM().Get("GroupData").AsM().GetString("_id"), "");
}

TEST_F(RoleAdmin, RemovingARoleLeavesItsRowsAndARecreateReplacesThem) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1LANDED");
  Answer a = Post(b, "/duv-ev/acl/removerole", Json(M{{"Id", id}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("_id"), id);
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value(id)).empty());
  // The right row outlives its role, so the old rights are still stored when the same id is
  // created again.
  EXPECT_EQ(AclRows("acl_accessibility", "roleid", Value(id)).size(), 1u);
  auto audit = AclRows("acl_useraudittrail", "useridchanged", Value(id));
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].GetString("typeofchange"), "Remove Role Management");
  EXPECT_EQ(audit[0].GetString("fieldchanged"), "ID");
  EXPECT_EQ(audit[0].GetString("newvalue"), "-");
  EXPECT_EQ(audit[0].GetString("oldvalue"), id);
  auto users = AclRows("acl_users", "_id", Value("u-acl1holder"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].Get("groups").Len(), 1u) << "memberships stay";

  // "acl1landed" with A's key resolves to the removed role's id, so this create meets the row left
  // behind.
  M save{{"Mode", "create"},
         {"Key", PageKey(kAppA, "acl")},
         {"Data", Value(M{{"_id", "acl1landed"}, {"Title", "Landed again"}})},
         {"Accessibility",
          Value(toolkit::List{Value(M{{"AccessID", "ACL1_NEWMENU"}, {"Title", "New menu"}, {"Url", "/n"}})})}};
  Answer again = Post(b, "/duv-ev/acl/saverole", Json(save));
  ASSERT_FALSE(again.json.AsM().Get("IsError").Bool()) << again.body;
  auto rows = AclRows("acl_accessibility", "roleid", Value(id));
  // One row, not two: the create dropped the stale ACL1_M row and stored the new one. Had it just
  // added its row, the old right would have come back with the role.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("accessid"), "ACL1_NEWMENU");
}

TEST_F(RoleAdmin, RemovingAnUnknownRoleAnswersNullAndWritesNothing) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/removerole", Json(M{{"Id", AppRole(kAppA, "ACL1NEW")}}));
  // The raw text is compared because the answer is a bare JSON null with a newline, without the
  // usual IsError and Message fields.
  EXPECT_EQ(a.body, "null\n");
  EXPECT_TRUE(AclRows("acl_useraudittrail", "useridchanged", Value(AppRole(kAppA, "ACL1NEW"))).empty());
}

TEST_F(RoleAdmin, AReaderCannotSaveAndOnlyAnAdministratorGrantsAdmin) {
  const std::string reader = AppRole(kAppA, "ACL1READER"), updater = AppRole(kAppA, "ACL1UPDATER");
  const std::string access = "SS_APP_" + kAppA + "_ROLEMANAGEMENT";
  Role(reader, {"duv-ev#" + kAppA}, "Reader");
  Role(updater, {"duv-ev#" + kAppA}, "Updater");
  InsertAcl("acl_accessibility", RightRow("acl1-rm-r", reader, access, "Roles", Flags({"read"})));
  InsertAcl("acl_accessibility", RightRow("acl1-rm-u", updater, access, "Roles", Flags({"read", "create", "update"})));
  AddAccount("acl1reader", {reader});
  AddAccount("acl1updater", {updater});
  std::string key = PageKey(kAppA, "acl");
  auto body = [&](const std::string& mode, const std::string& name, bool admin) {
    return Json(M{{"Mode", mode}, {"Key", key}, {"Data", Value(M{{"_id", name}, {"Title", "T"}, {"IsPartOfAdmin", admin}})},
                  {"Accessibility", Value(toolkit::List())}});
  };

  auto r = Login("acl1reader");
  Answer list = Post(r, "/duv-ev/acl/getrolelist?key=" + key, Json(M{{"Key", key}}));
  EXPECT_FALSE(list.json.AsM().Get("IsError").Bool()) << list.body;
  Answer denied = Post(r, "/duv-ev/acl/saverole?key=" + key, body("create", "acl1new", false));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  Answer removeDenied = Post(r, "/duv-ev/acl/removerole?key=" + key, Json(M{{"Id", AppRole(kAppA, "ACL1PLAIN")}}));
  EXPECT_EQ(removeDenied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1PLAIN"))).size(), 1u);
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1NEW"))).empty());

  auto u = Login("acl1updater");
  // The updater may create, so the refusal comes from the admin flag alone; the same body without
  // the flag succeeds below.
  Answer asAdmin = Post(u, "/duv-ev/acl/saverole?key=" + key, body("create", "acl1new", true));
  EXPECT_TRUE(asAdmin.json.AsM().Get("IsError").Bool()) << asAdmin.body;
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1NEW"))).empty());
  Answer plain = Post(u, "/duv-ev/acl/saverole?key=" + key, body("create", "acl1new", false));
  EXPECT_FALSE(plain.json.AsM().Get("IsError").Bool()) << plain.body;
  // The update right covers this edit; raising the role to admin is what gets refused.
  Answer raise = Post(u, "/duv-ev/acl/saverole?key=" + key, body("edit", "acl1new", true));
  EXPECT_TRUE(raise.json.AsM().Get("IsError").Bool()) << raise.body;
  auto stored = AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1NEW")));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0].Get("ispartofadmin").Bool());
  // This looks through the whole trail, not one role's rows, so such a row left by another test
  // would fail it.
  EXPECT_TRUE(AclRows("acl_useraudittrail", "fieldchanged", Value("Is Part of Admin")).empty());
}

TEST_F(RoleAdmin, WithoutTheRoleManagementRightEveryRouteIsDenied) {
  auto b = Login("ann");
  std::string key = PageKey(kAppA, "acl");
  const std::string plain = AppRole(kAppA, "ACL1PLAIN");
  struct Case {
    const char* route;
    M body;
  } cases[] = {
      {"getrolelist", M{{"Key", key}}},
      {"getrolemanagementreferences", M()},
      {"getrole", M{{"Id", plain}}},
      {"saverole", M{{"Mode", "create"}, {"Key", key}, {"Data", Value(M{{"_id", "acl1new"}, {"Title", "New"}})}}},
      {"saverole", M{{"Mode", "edit"}, {"Key", key}, {"Data", Value(M{{"_id", "acl1plain"}, {"Title", "Changed"}})}}},
      {"removerole", M{{"Id", plain}}},
  };
  for (const auto& c : cases) {
    Answer a = Post(b, std::string("/duv-ev/acl/") + c.route + "?key=" + key, Json(c.body));
    // A denial comes with HTTP status 200; the refusal is in IsError and Message, so a client that
    // checks the status alone would miss it.
    ASSERT_EQ(a.status, 200) << c.route;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << c.route;
  }
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1NEW"))).empty());
  auto stored = AclRows("acl_groups", "_id", Value(plain));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("title"), "Plain");
}

// The administrator of A neither saves nor removes roles of B or of the portal.
TEST_F(RoleAdmin, RolesOfOtherApplicationsAreOutOfReach) {
  auto b = Login("dora");
  std::string key = PageKey(kAppA, "acl");
  const std::string other = AppRole(kAppB, "ACL1OTHER");
  // The body asks for B while the query carries A's key. "acl1other" then resolves to A's id for
  // that name, which is not stored, and an edit of an unknown role fails.
  Answer save = Post(b, "/duv-ev/acl/saverole?key=" + key,
                     Json(M{{"Mode", "edit"}, {"ApplicationID", kAppB},
                            {"Data", Value(M{{"_id", "acl1other"}, {"Title", "Taken over"}, {"IsPartOfAdmin", true}})},
                            {"Accessibility", Value(toolkit::List())}}));
  // The save goes to the page key's application (A), which holds no such role: refused, B untouched.
  EXPECT_TRUE(save.json.AsM().Get("IsError").Bool()) << save.body;
  // removerole takes the full id, so these requests do reach for roles outside A, unlike the save
  // above, which is redirected into A.
  for (const std::string& id : {other, std::string("ACL1_PORTAL")}) {
    Answer removed = Post(b, "/duv-ev/acl/removerole?key=" + key, Json(M{{"Id", id}}));
    EXPECT_EQ(removed.json.AsM().GetString("Message"), "Access denied") << id << ": " << removed.body;
    EXPECT_EQ(AclRows("acl_groups", "_id", Value(id)).size(), 1u) << id;
    EXPECT_TRUE(AclRows("acl_useraudittrail", "useridchanged", Value(id)).empty()) << id;
  }
  auto stored = AclRows("acl_groups", "_id", Value(other));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("title"), "Other");
  EXPECT_FALSE(stored[0].Get("ispartofadmin").Bool());
  // A role of duv-ev itself is duv-ev's own administration: A's administrator cannot remove it.
  Answer removedGlobal = Post(b, "/duv-ev/acl/removerole?key=" + key, Json(M{{"Id", "SS_ACL1GLOBAL"}}));
  EXPECT_EQ(removedGlobal.json.AsM().GetString("Message"), "Access denied") << removedGlobal.body;
  EXPECT_EQ(AclRows("acl_groups", "_id", Value("SS_ACL1GLOBAL")).size(), 1u);
}

}  // namespace
}  // namespace duvev_acl_test
