// The role save over HTTP: role ids and scope, the role-level and rights audit rows, right rows and
// grants, and a failed save that changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "acl_support.h"
#include "toolkit/json.h"

namespace duvev_acl_test {
namespace {

using toolkit::M;
using toolkit::Value;

// For example, "ACL1R" gives "SS_APP_", the application id and "_ACL1R". The requests send the
// short name in lower case, "acl1r", and the tests look up the upper-case id built here.
std::string AppRole(const std::string& app, const std::string& name) { return "SS_APP_" + app + "_" + name; }

// Drives the save route and then reads the store, since the answer to a good save carries no data.
// Roles are made by the tests themselves, so the fixture just registers access items once and
// wipes the known role ids around each test.
class RoleSave : public AclTest {
 protected:
  // The base setup must be called by name, as this static function hides it. Without the items
  // registered here the saves below would be refused, because a right row may name only items of
  // the role's own application.
  static void SetUpTestSuite() {
    AclTest::SetUpTestSuite();
    // The access items of application A that the rows name.
    AddAccessItems("duv-ev#" + kAppA, {"ACL1_ADDED", "ACL1_FOLDER", "ACL1_LEAF", "ACL1_M", "ACL1_ONE", "ACL1_PA",
                                       "ACL1_PARENT", "ACL1_PLAIN", "ACL1_REPORTS", "ACL1_THREE", "ACL1_TWO", "LOGOUT"});
  }
  void SetUp() override {
    // Wiping before the test as well covers a run that ended without its TearDown; a leftover role
    // would turn a create into "Role already exists".
    for (const auto& id : Ids()) Forget(id);
  }
  void TearDown() override {
    for (const auto& id : Ids()) Forget(id);
  }
  static std::vector<std::string> Ids() {
    // A test that saves under another id has to add it here, or its role, rows and audit trail
    // stay in the store.
    return {"SS_ACL1VIEWER", AppRole(kAppA, "ACL1ADMIN"), AppRole(kAppA, "ACL1R"), AppRole(kAppA, "ACL1OFF"),
            AppRole(kAppA, "ACL1ON")};
  }
  // The three removals are independent: right rows and audit rows are found by the role's id, so
  // they go even when the role itself was not stored, as after a refused save.
  static void Forget(const std::string& role) {
    RemoveAcl("acl_groups", "_id", Value(role));
    RemoveAcl("acl_accessibility", "roleid", Value(role));
    RemoveAcl("acl_useraudittrail", "useridchanged", Value(role));
  }

  // A requested right row: the global rights named, the other scopes as given.
  static M Row(const std::string& access, const std::string& title, std::initializer_list<const char*> global = {},
               const std::string& url = "/x", const std::string& parent = "", bool allow = false) {
    // All seven rights are sent, off unless named, and the names must match the spelling in the
    // list: {"Read"} gives Read true and six false. Region, Segment and ProductAssignment are left
    // out, so a test that needs one of them sets it on the returned map.
    M g;
    for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}) g.Set(r, false);
    for (const char* r : global) g.Set(r, true);
    return M{{"AccessID", access}, {"Title", title}, {"Url", url}, {"ParentID", parent}, {"AllowStatus", allow},
             {"IsLandingPage", false}, {"Global", Value(g)}};
  }
  // The page key travels in the body alone here, not in the query string.
  static Answer Save(ServerTest::Browser& b, const M& body) { return Post(b, "/duv-ev/acl/saverole", Json(body)); }
  // Builds a save for application A. The role map is copied before _id is set, so a caller can
  // reuse one map for several saves; an _id already in it is overwritten.
  static M AppSave(const std::string& mode, const std::string& name, const M& role, const toolkit::List& rows) {
    M data = role;
    data.Set("_id", name);
    return M{{"Mode", mode}, {"Key", PageKey(kAppA, "acl")}, {"Data", Value(data)}, {"Accessibility", Value(rows)}};
  }
  static std::vector<M> Audit(const std::string& role) { return AclRows("acl_useraudittrail", "useridchanged", Value(role)); }
  // The field must match exactly. For a right it is the row's title and the right's name, such as
  // "Folder : Read", so renaming a row changes what to look for.
  static std::vector<M> AuditOf(const std::string& role, const std::string& field) {
    std::vector<M> out;
    for (const auto& r : Audit(role))
      if (r.GetString("fieldchanged") == field) out.push_back(r);
    return out;
  }
  // Creates the role "acl1r" of application A, titled "Before" and enabled, with the rows ACL1_ONE
  // (Read) and ACL1_TWO (Update), forgets its audit rows, and reads its stored right rows and record.
  static void CreateTwoRowRole(ServerTest::Browser& b, std::vector<M>* rows, std::vector<M>* role) {
    // The results go out through pointers because ASSERT macros need a function returning void. A
    // failed one leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    const std::string id = AppRole(kAppA, "ACL1R");
    ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "Before"}, {"Enable", true}},
                                 {Value(Row("ACL1_ONE", "One", {"Read"})), Value(Row("ACL1_TWO", "Two", {"Update"}))}))
                     .json.AsM().Get("IsError").Bool());
    // The create wrote audit rows of its own; with these gone, ExpectAsBefore can demand an empty
    // trail after the failed edit.
    RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));
    *rows = AclRows("acl_accessibility", "roleid", Value(id));
    *role = AclRows("acl_groups", "_id", Value(id));
    ASSERT_EQ(role->size(), 1u);
  }
  // The role's stored record and right rows are those read before, and no audit row was written.
  static void ExpectAsBefore(const std::string& role, const std::vector<M>& rowsBefore,
                             const std::vector<M>& roleBefore) {
    auto rowsAfter = AclRows("acl_accessibility", "roleid", Value(role));
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
    std::map<std::string, std::string> before, after;
    // Keyed by row id, so the order of reading does not matter. An accepted save gives rows new
    // ids, so rows rewritten with equal content would still fail the comparison; undoing a save
    // has to bring back the old ids too.
    for (const auto& r : rowsBefore) before[r.Get("_id").AsObjectId().Hex()] = toolkit::Jsonify(Value(r));
    for (const auto& r : rowsAfter) after[r.Get("_id").AsObjectId().Hex()] = toolkit::Jsonify(Value(r));
    EXPECT_EQ(after, before);
    auto roleAfter = AclRows("acl_groups", "_id", Value(role));
    ASSERT_EQ(roleAfter.size(), 1u);
    ASSERT_EQ(roleBefore.size(), 1u);
    EXPECT_EQ(toolkit::Jsonify(Value(roleAfter[0])), toolkit::Jsonify(Value(roleBefore[0])));
    EXPECT_TRUE(Audit(role).empty());
  }
  // Sets of ids show whether a save replaced the rows: equal sets mean the rows were left alone or
  // put back, disjoint sets mean they were written anew.
  static std::set<std::string> RowIds(const std::string& role) {
    std::set<std::string> ids;
    for (const auto& r : AclRows("acl_accessibility", "roleid", Value(role))) ids.insert(r.Get("_id").AsObjectId().Hex());
    return ids;
  }
};

TEST_F(RoleSave, AGlobalRoleIsStoredForTheWholeApplication) {
  auto b = Login("vera");
  // "SS" with the short name "Acl1Viewer" gives the id "SS_ACL1VIEWER": the case is folded and no
  // application id goes in.
  Answer a = Save(b, M{{"Mode", "create"},
                       {"ApplicationID", "SS"},
                       {"Data", Value(M{{"_id", "Acl1Viewer"}, {"Title", "Viewer"}, {"Enable", true},
                                        {"Applications", Value(toolkit::List{Value("duv-ev")})}})},
                       {"Accessibility", Value(toolkit::List())}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil());
  auto roles = AclRows("acl_groups", "_id", Value("SS_ACL1VIEWER"));
  ASSERT_EQ(roles.size(), 1u);
  ASSERT_EQ(roles[0].Get("applications").Len(), 1u);
  EXPECT_EQ(roles[0].Get("applications").Items()[0].Str(), "duv-ev");
  EXPECT_EQ(roles[0].GetString("title"), "Viewer");
  auto rows = Audit("SS_ACL1VIEWER");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    // The audit row names duv-ev with a trailing "#" and nothing behind it, while the role's own
    // list holds plain "duv-ev". A search for one form does not match the other.
    EXPECT_EQ(r.GetString("application"), "duv-ev#");
    EXPECT_EQ(r.GetString("typeofchange"), "Create New Role");
    EXPECT_EQ(r.GetString("userid"), "vera");
    EXPECT_EQ(r.GetString("sessionid"), "vera");
  }
  auto app = AuditOf("SS_ACL1VIEWER", "Application");
  ASSERT_EQ(app.size(), 1u);
  // A new role has no earlier value, which role-level audit rows write as "-", not as an empty
  // string.
  EXPECT_EQ(app[0].GetString("oldvalue"), "-");
  EXPECT_EQ(app[0].GetString("newvalue"), "duv-ev");
  auto title = AuditOf("SS_ACL1VIEWER", "Title");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].GetString("newvalue"), "Viewer");
  EXPECT_EQ(title[0].GetString("oldvalue"), "-");
  // The save also leaves its application id in the session, so a later request in that session can
  // see it.
  EXPECT_EQ(SessionValue(b, "_APPID"), "SS");
}

TEST_F(RoleSave, AnApplicationRoleTakesItsIdFromThePageKey) {
  auto b = Login("dora");
  // The request names no application besides the page key; both the id and the stored applications
  // list must come from that key.
  Answer a = Save(b, AppSave("create", "acl1admin", M{{"Title", "Admins"}}, {}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const std::string id = AppRole(kAppA, "ACL1ADMIN");
  auto roles = AclRows("acl_groups", "_id", Value(id));
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0].GetString("id"), id);
  EXPECT_EQ(roles[0].Get("applications").Items().at(0).Str(), "duv-ev#" + kAppA);
  // An application role gets no "Application" audit row on creation, unlike the global role above,
  // which gets one.
  EXPECT_TRUE(AuditOf(id, "Application").empty());
  for (const auto& r : Audit(id)) {
    EXPECT_EQ(r.GetString("application"), "duv-ev#" + kAppA);
    EXPECT_EQ(r.GetString("group"), AppRole(kAppA, "ADMIN")) << "the acting user's role of the application";
  }
}

TEST_F(RoleSave, StatusRowOnlyForAnEnabledNewRole) {
  auto b = Login("vera");
  // Creating a role switched off leaves no status trace; a row appears just for the step to
  // enabled, written as "-" to "ENABLED".
  ASSERT_FALSE(Save(b, AppSave("create", "acl1off", M{{"Title", "Off"}, {"Enable", false}}, {})).json.AsM().Get("IsError").Bool());
  EXPECT_TRUE(AuditOf(AppRole(kAppA, "ACL1OFF"), "Status").empty());
  ASSERT_FALSE(Save(b, AppSave("create", "acl1on", M{{"Title", "On"}, {"Enable", true}}, {})).json.AsM().Get("IsError").Bool());
  auto status = AuditOf(AppRole(kAppA, "ACL1ON"), "Status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].GetString("newvalue"), "ENABLED");
  EXPECT_EQ(status[0].GetString("oldvalue"), "-");
}

TEST_F(RoleSave, CreatingAnExistingRoleIsRefused) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "First"}}, {Value(Row("ACL1_M", "Menu", {"Read"}))}))
                   .json.AsM().Get("IsError").Bool());
  auto before = AclRows("acl_groups", "_id", Value(id));
  auto rowsBefore = RowIds(id);
  // The count is taken after the first create, whose own audit rows are legitimate; the refused
  // create must add none.
  size_t auditBefore = Audit(id).size();
  // The second request has a new title and no rows, so treating it as an edit would show in the
  // title and empty the row set.
  Answer again = Save(b, AppSave("create", "acl1r", M{{"Title", "Second"}}, {}));
  EXPECT_TRUE(again.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(again.json.AsM().GetString("Message"), "Role already exists");
  auto after = AclRows("acl_groups", "_id", Value(id));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].GetString("title"), "First");
  EXPECT_EQ(RowIds(id), rowsBefore);
  EXPECT_EQ(Audit(id).size(), auditBefore);
}

TEST_F(RoleSave, AnUpdateOfAnUnknownRoleWritesNothing) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  // An edit does not create a missing role. The request carries a valid row, so a row stored
  // before the role was looked up would show below.
  Answer a = Save(b, AppSave("edit", "acl1r", M{{"Title", "Ghost"}}, {Value(Row("ACL1_M", "Menu", {"Read"}))}));
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value(id)).empty());
  EXPECT_TRUE(RowIds(id).empty());
  EXPECT_TRUE(Audit(id).empty());
}

TEST_F(RoleSave, AnUpdateAuditsOnlyWhatChanged) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  M role{{"Title", "Reports role"}, {"Enable", true}};
  M reports = Row("ACL1_REPORTS", "Reports", {"Read"});
  M pa = Row("ACL1_PA", "Products", {});
  // The Products row has no global right but all seven Segment rights, so the later steps can show
  // that these neither cause audit rows nor hide a change in another scope.
  M segment;
  for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}) segment.Set(r, true);
  pa.Set("Segment", Value(segment));
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", role, {Value(reports), Value(pa)})).json.AsM().Get("IsError").Bool());
  RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));

  // No change: no audit row, yet new row ids.
  auto firstIds = RowIds(id);
  ASSERT_EQ(firstIds.size(), 2u);
  // The audit compares contents while the store replaces rows: an unchanged save writes no audit
  // row yet gives both rows new ids. Nothing should therefore keep a row id across saves.
  ASSERT_FALSE(Save(b, AppSave("edit", "acl1r", role, {Value(reports), Value(pa)})).json.AsM().Get("IsError").Bool());
  EXPECT_TRUE(Audit(id).empty());
  auto secondIds = RowIds(id);
  ASSERT_EQ(secondIds.size(), 2u);
  for (const auto& oid : secondIds) EXPECT_EQ(firstIds.count(oid), 0u) << "every right row gets a new id";

  // Region.Read of Reports switched on.
  M reports2 = reports;
  // The stored Reports row has no Region at all. Sending six rights as false adds no audit row,
  // since a missing scope compares like one with all rights off; only Read counts as a change.
  M region;
  for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}) region.Set(r, false);
  region.Set("Read", true);
  reports2.Set("Region", Value(region));
  ASSERT_FALSE(Save(b, AppSave("edit", "acl1r", role, {Value(reports2), Value(pa)})).json.AsM().Get("IsError").Bool());
  auto rows = Audit(id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("typeofchange"), "Accessibility Region");
  EXPECT_EQ(rows[0].GetString("fieldchanged"), "Reports : Read");
  EXPECT_EQ(rows[0].GetString("newvalue"), "ENABLED");
  EXPECT_EQ(rows[0].GetString("oldvalue"), "DISABLED");
  // Cleared so that the next step can again expect exactly one row.
  RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));

  // ProductAssignment.Upload alone, whatever the Segment rights.
  M pa2 = pa;
  M upload;
  for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}) upload.Set(r, false);
  upload.Set("Upload", true);
  pa2.Set("ProductAssignment", Value(upload));
  // This sends reports2, not reports: the comparison is with the last save, so the older map would
  // add a second audit row for Region Read going off.
  ASSERT_FALSE(Save(b, AppSave("edit", "acl1r", role, {Value(reports2), Value(pa2)})).json.AsM().Get("IsError").Bool());
  rows = Audit(id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("typeofchange"), "Accessibility ProductAssignment");
  EXPECT_EQ(rows[0].GetString("fieldchanged"), "Products : Upload");
}

TEST_F(RoleSave, AGlobalRoleUpdateStillWritesItsApplicationRow) {
  auto b = Login("vera");
  // No "Applications" in the role. The create still stores it for "duv-ev", which shows as the old
  // value after the edit.
  M body{{"Mode", "create"}, {"ApplicationID", "SS"}, {"Data", Value(M{{"_id", "acl1viewer"}, {"Title", "Viewer"}})},
         {"Accessibility", Value(toolkit::List())}};
  ASSERT_FALSE(Save(b, body).json.AsM().Get("IsError").Bool());
  RemoveAcl("acl_useraudittrail", "useridchanged", Value("SS_ACL1VIEWER"));
  body.Set("Mode", "edit");
  ASSERT_FALSE(Save(b, body).json.AsM().Get("IsError").Bool());
  auto rows = Audit("SS_ACL1VIEWER");
  // The same body is saved twice, so nothing of the role differs. The single row arises because
  // the old value is read from the stored role and the new one from the request, giving "duv-ev"
  // to "-".
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("fieldchanged"), "Application");
  EXPECT_EQ(rows[0].GetString("typeofchange"), "Update New Role");
  EXPECT_EQ(rows[0].GetString("oldvalue"), "duv-ev");
  EXPECT_EQ(rows[0].GetString("newvalue"), "-") << "the request's role named no application";
}

TEST_F(RoleSave, RowsAndGrants) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  // All five rows are sent with AllowStatus false. Parent has no right of its own and is named as
  // ParentID by Folder (Read) and Leaf (Create); Plain and Logout have no rights either. So an
  // open status or a grant found later was worked out by the save.
  toolkit::List rows{Value(Row("ACL1_PLAIN", "Plain", {}, "/plain")),
                     Value(Row("LOGOUT", "Logout", {}, "/acl/logout")),
                     Value(Row("ACL1_PARENT", "Parent", {}, "#")),
                     Value(Row("ACL1_FOLDER", "Folder", {"Read"}, "#", "ACL1_PARENT")),
                     Value(Row("ACL1_LEAF", "Leaf", {"Create"}, "/leaf", "ACL1_PARENT"))};
  Answer a = Save(b, AppSave("create", "acl1r", M{{"Title", "Rows"}}, rows));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;

  std::map<std::string, M> stored;
  // Keyed by access item; since five rows were sent, a size of five also shows that none was lost
  // or merged.
  for (const auto& r : AclRows("acl_accessibility", "roleid", Value(id))) stored[r.GetString("accessid")] = r;
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_FALSE(stored["ACL1_PLAIN"].Get("allowstatus").Bool()) << "stored as sent";
  EXPECT_EQ(stored["ACL1_PLAIN"].GetString("title"), "Plain");
  EXPECT_TRUE(stored["ACL1_FOLDER"].Get("allowstatus").Bool());
  EXPECT_TRUE(stored["ACL1_PARENT"].Get("allowstatus").Bool()) << "a folder with a right opens its parent";
  EXPECT_TRUE(stored["ACL1_LEAF"].Get("allowstatus").Bool());

  auto roles = AclRows("acl_groups", "_id", Value(id));
  ASSERT_EQ(roles.size(), 1u);
  std::map<std::string, int64_t> grants;
  size_t count = 0;
  for (const auto& g : roles[0].Get("grants").Items()) {
    // The map would hide a repeated grant by overwriting it, so the entries are counted beside it.
    // Parent is reached from two children and must still give one entry.
    grants[g.AsM().GetString("accessid")] = g.AsM().Get("accessvalue").Int();
    ++count;
  }
  EXPECT_EQ(count, grants.size()) << "a grant already held is widened, not repeated";
  // Plain has no right and no child, so it gets no grant. Logout has no right either but is
  // granted all the same.
  EXPECT_EQ(grants.count("ACL1_PLAIN"), 0u);
  EXPECT_EQ(grants["LOGOUT"], 15);
  EXPECT_EQ(grants["ACL1_FOLDER"], 15);
  // Folder was sent with Read and Leaf with Create, yet both hold the same value, so the grant
  // does not tell which single right was given.
  EXPECT_EQ(grants["ACL1_LEAF"], 15);
  EXPECT_EQ(grants["ACL1_PARENT"], 15);

  // Rights audit of a create: one row per right switched on, old value empty.
  auto folder = AuditOf(id, "Folder : Read");
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].GetString("typeofchange"), "Accessibility Global");
  EXPECT_EQ(folder[0].GetString("newvalue"), "ENABLED");
  // On a create the old value of a right is empty. It is "DISABLED" when an edit switches a right
  // on, and role-level rows use "-", so these three forms are kept apart.
  EXPECT_EQ(folder[0].GetString("oldvalue"), "");
}

TEST_F(RoleSave, AFailedRowWriteLeavesTheRoleAsItWas) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  std::vector<M> rowsBefore, roleBefore;
  ASSERT_NO_FATAL_FAILURE(CreateTwoRowRole(b, &rowsBefore, &roleBefore));

  // The third row is larger than the store takes one document.
  std::string huge(17 * 1024 * 1024, 'x');
  // The title of the third row is 17 MiB long. The edit also changes the role's title and status
  // and the rights of both old rows, so any part of it that stays behind shows up in the
  // comparison.
  Answer a = Save(b, AppSave("edit", "acl1r", M{{"Title", "After"}, {"Enable", false}},
                             {Value(Row("ACL1_ONE", "One", {})), Value(Row("ACL1_TWO", "Two", {"Create"})),
                              Value(Row("ACL1_THREE", huge, {"Read"}))}));
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  // The store's own wording is checked, so a refusal by an earlier validation cannot pass for the
  // failed write this test is about.
  EXPECT_NE(a.json.AsM().GetString("Message").find("maximum document size"), std::string::npos)
      << "the third row is the write that fails: " << a.json.AsM().GetString("Message");

  ExpectAsBefore(id, rowsBefore, roleBefore);
}

TEST_F(RoleSave, AFailedRoleWriteTakesBackTheNewRows) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  std::vector<M> rowsBefore, roleBefore;
  ASSERT_NO_FATAL_FAILURE(CreateTwoRowRole(b, &rowsBefore, &roleBefore));

  // Every right row is written and the previous rows are gone before the role itself fails to store.
  std::string huge(17 * 1024 * 1024, 'x');
  // The oversized text is now in the role's Owner and both rows are small, so the failure comes at
  // a later step than in the test above. ACL1_TWO is left out, so it has to be restored, and
  // ACL1_THREE has to vanish.
  Answer a = Save(b, AppSave("edit", "acl1r", M{{"Title", "After"}, {"Owner", huge}},
                             {Value(Row("ACL1_ONE", "One", {})), Value(Row("ACL1_THREE", "Three", {"Create"}))}));
  // The output is cut to 200 characters because the message might carry the huge text.
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 200);
  EXPECT_EQ(a.json.AsM().GetString("Message").rfind("Acl.Save", 0), 0u)
      << "the role's own write is the one that fails: " << a.json.AsM().GetString("Message").substr(0, 200);

  // The old rows were already deleted at the point of failure, so equality here means they were
  // put back with their ids and contents.
  ExpectAsBefore(id, rowsBefore, roleBefore);
}

TEST_F(RoleSave, AnUpdateComparesANewRowWithNoRights) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "R"}}, {Value(Row("ACL1_ONE", "One", {"Read"}))}))
                   .json.AsM().Get("IsError").Bool());
  RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));
  // ACL1_ONE is sent unchanged and must stay silent. ACL1_ADDED has no stored row to compare with,
  // so it counts as having had all rights off, and just its Delete is audited.
  ASSERT_FALSE(Save(b, AppSave("edit", "acl1r", M{{"Title", "R"}},
                               {Value(Row("ACL1_ONE", "One", {"Read"})), Value(Row("ACL1_ADDED", "Added", {"Delete"}))}))
                   .json.AsM().Get("IsError").Bool());
  auto rows = Audit(id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("typeofchange"), "Accessibility Global");
  EXPECT_EQ(rows[0].GetString("fieldchanged"), "Added : Delete");
  EXPECT_EQ(rows[0].GetString("newvalue"), "ENABLED");
  EXPECT_EQ(rows[0].GetString("oldvalue"), "DISABLED");
}

TEST_F(RoleSave, AStoredRoleWithoutApplicationsAuditsItsApplicationAsADash) {
  // Inserted directly because the save route cannot produce this state: a global role created
  // without applications is stored with "duv-ev".
  InsertAcl("acl_groups", M{{"_id", "SS_ACL1VIEWER"}, {"id", "SS_ACL1VIEWER"}, {"title", "Viewer"},
                            {"applications", Value(toolkit::List())}});
  auto b = Login("vera");
  Answer a = Save(b, M{{"Mode", "edit"}, {"ApplicationID", "SS"},
                       {"Data", Value(M{{"_id", "acl1viewer"}, {"Title", "Viewer"},
                                        {"Applications", Value(toolkit::List{Value("duv-ev")})}})},
                       {"Accessibility", Value(toolkit::List())}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto app = AuditOf("SS_ACL1VIEWER", "Application");
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].GetString("oldvalue"), "-");
  EXPECT_EQ(app[0].GetString("newvalue"), "duv-ev");
  auto stored = AclRows("acl_groups", "_id", Value("SS_ACL1VIEWER"));
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].Get("applications").Len(), 1u);
  EXPECT_EQ(stored[0].Get("applications").Items()[0].Str(), "duv-ev");
}

TEST_F(RoleSave, RightRowsThatAreNoListAreRefused) {
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "R"}}, {Value(Row("ACL1_ONE", "One", {"Read"}))}))
                   .json.AsM().Get("IsError").Bool());
  auto before = RowIds(id);
  for (const Value& rows : {Value(M{{"AccessID", "ACL1_ONE"}}), Value("ACL1_ONE"), Value(int64_t(3))}) {
    // Starts from a well-formed edit and replaces just the rows, so the wrong kind (a map, a text,
    // a number) is the one reason left for a refusal.
    M body = AppSave("edit", "acl1r", M{{"Title", "R"}}, {});
    body.Set("Accessibility", rows);
    Answer a = Save(b, body);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    // An accepted save would give the rows new ids, so equal ids prove that the rows were not even
    // rewritten with the same content.
    EXPECT_EQ(RowIds(id), before) << a.body;
  }
  auto role = AclRows("acl_groups", "_id", Value(id));
  ASSERT_EQ(role.size(), 1u);
  // The single grant comes from Read on ACL1_ONE; a save that took the bad value for an empty list
  // would have emptied it.
  EXPECT_EQ(role[0].Get("grants").Len(), 1u) << "the grants stay";
}

// The rows name only access items of the role's own application: an item of web-cb (its user and role
// administration, its configuration, its initiative register), of another hosted application or of no
// application refuses the save whole with a message naming them; nothing is stored, nor is a new role
// made.
TEST_F(RoleSave, RowsOfAnotherApplicationsItemsAreRefusedWhole) {
  // Registering these items makes them real items of other applications, so ownership is what
  // refuses them. ACL1_NOWHERE in the loop below is left unregistered to cover an unknown item.
  AddAccessItems("web-cb", {"CONFIGUSER", "CONFIGROLE", "APPCONFIG", "INITIATIVEMASTER"});
  AddAccessItems("duv-ev#" + kAppB, {"ACL1_OFB"});
  auto b = Login("vera");
  const std::string id = AppRole(kAppA, "ACL1R");
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "R"}}, {Value(Row("ACL1_ONE", "One", {"Read"}))}))
                   .json.AsM().Get("IsError").Bool());
  const auto rowsBefore = AclRows("acl_accessibility", "roleid", Value(id));
  const auto roleBefore = AclRows("acl_groups", "_id", Value(id));
  RemoveAcl("acl_useraudittrail", "useridchanged", Value(id));
  for (const char* foreign : {"CONFIGUSER", "CONFIGROLE", "APPCONFIG", "INITIATIVEMASTER", "ACL1_OFB", "ACL1_NOWHERE"}) {
    for (const char* mode : {"edit", "create"}) {
      // The create uses the free name "acl1on"; with "acl1r" it could fail as "Role already
      // exists" and prove nothing about the rows. The std::string makes this a comparison of text
      // rather than of pointers.
      const char* name = std::string(mode) == "edit" ? "acl1r" : "acl1on";
      // The first row is valid on its own, so a save that skipped just the foreign row would show
      // as a changed role or a new one.
      Answer a = Save(b, AppSave(mode, name, M{{"Title", "Taken"}},
                                 {Value(Row("ACL1_ONE", "One", {"Read"})),
                                  Value(Row(foreign, "Foreign", {"Create", "Read", "Update", "Delete"}))}));
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << foreign << " " << mode << ": " << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message").find(foreign), std::string::npos) << a.body;
    }
    // Checked after both modes of each item. It also requires an empty audit trail, so a refused
    // save must not be logged under this role.
    ExpectAsBefore(id, rowsBefore, roleBefore);
    EXPECT_TRUE(AclRows("acl_groups", "_id", Value(AppRole(kAppA, "ACL1ON"))).empty()) << foreign;
  }
}

TEST_F(RoleSave, AKeyThatDoesNotOpenIsRefused) {
  auto b = Login("vera");
  M body = AppSave("create", "acl1r", M{{"Title", "x"}}, {});
  body.Set("Key", "not-a-page-key");
  Answer a = Save(b, body);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  // This is the id that an empty application id would give: "SS_APP_", nothing, "_ACL1R". A key
  // that fails to open must not be taken for no application and stored there.
  EXPECT_TRUE(AclRows("acl_groups", "_id", Value("SS_APP__ACL1R")).empty());
}

// A role needs an application (a page key, an application id, or "SS" for duv-ev itself) and a short
// name; otherwise nothing is stored, and a retry gets the same answer, not "Role already exists".
TEST_F(RoleSave, ARoleWithoutApplicationOrNameIsRefused) {
  auto b = Login("vera");
  // The stored id has to be spelled out per case, since a refused request has none: an empty name
  // under A gives "SS_APP_", A's id and a final "_", and two blanks under "SS" give "SS_" and two
  // blanks.
  struct Case {
    const char* what;
    M body;
    std::string field;  // the field the answer names, "" for none
    std::string stored;  // the id such a role would have been stored under
  };
  auto data = [](const std::string& name) { return Value(M{{"_id", name}, {"Title", "Managers"}}); };
  const std::vector<Case> cases{
      {"no key and no application", M{{"Mode", "create"}, {"Key", ""}, {"ApplicationID", ""}, {"Data", data("acl1r")}},
       "", "SS_APP__ACL1R"},
      {"neither given at all", M{{"Mode", "create"}, {"Data", data("acl1r")}}, "", "SS_APP__ACL1R"},
      {"an empty short name", M{{"Mode", "create"}, {"Key", PageKey(kAppA, "acl")}, {"Data", data("")}}, "_id",
       AppRole(kAppA, "")},
      {"a blank short name", M{{"Mode", "create"}, {"ApplicationID", "SS"}, {"Data", data("  ")}}, "_id", "SS_  "},
  };
  for (const auto& c : cases) {
    // The second attempt detects a half-done first one: a role stored despite its error answer
    // would now be reported as existing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Answer a = Save(b, c.body);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.what << ": " << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message"), "Role already exists") << c.what;
      EXPECT_NE(a.json.AsM().GetString("Message"), "") << c.what;
      Value field = a.json.AsM().Get("Data");
      // Data need not be a map in a refusal, so anything else is read as no field. Refusals for
      // the name point to "_id"; those for a missing application name no field.
      EXPECT_EQ(field.IsMap() ? field.AsM().GetString("Field") : std::string(), c.field) << c.what;
    }
    EXPECT_TRUE(AclRows("acl_groups", "_id", Value(c.stored)).empty()) << c.what;
    EXPECT_TRUE(AclRows("acl_accessibility", "roleid", Value(c.stored)).empty()) << c.what;
    EXPECT_TRUE(Audit(c.stored).empty()) << c.what;
  }
  // The refusal of an existing role names the short name's field.
  ASSERT_FALSE(Save(b, AppSave("create", "acl1r", M{{"Title", "First"}}, {})).json.AsM().Get("IsError").Bool());
  // The first create succeeded, so this refusal is about the name being taken, and it points to
  // the same "_id" field as an empty name does.
  Answer again = Save(b, AppSave("create", "acl1r", M{{"Title", "Second"}}, {}));
  EXPECT_EQ(again.json.AsM().GetString("Message"), "Role already exists");
  EXPECT_EQ(again.json.AsM().Get("Data").AsM().GetString("Field"), "_id") << again.body;
}

}  // namespace
}  // namespace duvev_acl_test
