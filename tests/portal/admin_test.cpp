// The portal's administration over HTTP: the administrator check of every data route and of the page,
// applications, groups and the rebuild of their grants, menu items and the "admin" group, users and
// their passwords, and the latest sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "apps/main/controllers/base_controller.h"
#include "apps/main/controllers/controllers.h"
#include "dalven/query.h"
#include "portal/fixture.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"

namespace portaltest {
namespace {

namespace fs = std::filesystem;
using portal::AccessGrant;
using portal::AccessMenuModel;
using portal::GroupModel;
using portal::UserModel;

// Sends requests to the administration routes through a Browser and then compares the answer with
// what the store holds. The helpers at the top write fixtures and read records back without HTTP,
// which matters because the routes blank passwords and may show grants other than the stored ones.
// Snapshot turns four collections into one text, so that a refused request can be shown to have
// changed nothing. The tests use one store and the same "admin" group, whose grants must match the
// list of menu items after an item is saved or deleted through the routes; a test that removes
// that group has to put it back.
bool IsObjectIdHex(const std::string& s) { return std::regex_match(s, std::regex("[0-9a-f]{24}")); }

// Stores an enabled item directly, without the route and its rebuild of the administrators'
// grants. The id is returned so that a caller can store items and collect their ids in one
// expression.
std::string AddItem(const std::string& id, const std::string& app, const std::string& title = "Item") {
  AccessMenuModel item;
  item.ID = id;
  item.ApplicationID = app;
  item.Title = title;
  item.Enable = true;
  item.Category = 2;
  EXPECT_FALSE(acl::v1::Save(item));
  return id;
}

// Reads the group from the store, past the routes. The failed read is an EXPECT because an ASSERT
// cannot be used in a function that returns a value; after a failure the caller gets a group with
// default values and its own checks fail as well.
GroupModel StoredGroup(const std::string& id) {
  GroupModel g;
  EXPECT_FALSE(acl::v1::FindByID(g, toolkit::Value(id))) << id;
  return g;
}

// The counterpart for users. It yields the stored password text, which the answers of the routes
// leave empty, so the password tests depend on it.
UserModel StoredUser(const std::string& id) {
  UserModel u;
  EXPECT_FALSE(acl::v1::FindByID(u, toolkit::Value(id))) << id;
  return u;
}

// Every stored document of the collections, as JSON, to see that nothing changed.
std::string Snapshot() {
  // The sessions are not among the collections, so a login between two snapshots does not count as
  // a change. Equality also needs the documents in the same order, and a snapshot is therefore
  // taken after a test's own records are in place.
  std::string out;
  for (const char* t : {"acl_groups", "acl_users", "acl_access", "applications"})
    for (const auto& d : Docs(t)) out += toolkit::Jsonify(toolkit::Value(d)) + "\n";
  return out;
}

// The ids come in the order in which the store lists the items. ExpectAdminHoldsEveryItem relies
// on that order when it compares position by position.
std::vector<std::string> AllItemIds() {
  std::vector<std::string> ids;
  for (const auto& d : Docs("acl_access")) ids.push_back(toolkit::ToString(d.Get("_id")));
  return ids;
}

// Requires one grant with the value 15 for each stored item, in the order of the items. A grant
// left over from a deleted item shows up in the count or as a different id. The count is asserted
// first, since the loop uses the index for both lists.
void ExpectAdminHoldsEveryItem() {
  GroupModel admin = StoredGroup("admin");
  std::vector<std::string> ids = AllItemIds();
  ASSERT_EQ(admin.Grants.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(admin.Grants[i].AccessID, ids[i]) << i;
    EXPECT_EQ(admin.Grants[i].AccessValue, 15) << i;
  }
}

TEST(AdministratorCheck, EveryDataRouteRefusesOthersAndChangesNothing) {
  AddGroup("ADMCHK_G", "Plain group", {"web-cb"});
  std::string userId = AddUser("admchk-user", "plain-pw", {"ADMCHK_G"});
  std::string itemId = AddItem("admchk-item", "web-cb");

  // Three callers without the right are compared: one who never signed in, one signed in as a
  // member of a plain group, and a former administrator whose session was ended. The last shows
  // that having been an administrator earlier gives nothing once the session is over.
  Browser anonymous;
  Browser plain;
  ASSERT_EQ(plain.Login("admchk-user", "plain-pw").json.GetString("Status"), "OK");
  Browser loggedOut = AdminBrowser();
  loggedOut.Get("/main/auth/dologout?Key=DONE");
  // Taken after the group, user, item and logins are in place, so that the comparison at the end
  // covers the refused requests alone.
  std::string before = Snapshot();

  struct Route {
    std::string path, body;
  };
  // The bodies name existing records and would change something if they were let through; one of
  // them would put the plain user into the "admin" group. An empty or broken body could be refused
  // for another reason and hide a missing check.
  const std::vector<Route> routes = {
      {"getapplication", "{}"},
      {"saveapplication", R"([{"_id":"admchk-app","Name":"Intruder"}])"},
      {"getgroup", "{}"},
      {"selectgroup", R"({"_id":"ADMCHK_G"})"},
      {"deletegroup", R"({"_id":"ADMCHK_G"})"},
      {"savegroup", R"({"_id":"ADMCHK_G","Title":"Taken over","Applications":["web-cb"]})"},
      {"savegroups", R"([{"_id":"","Title":"New"}])"},
      {"getaccessmenu", "{}"},
      {"selectaccessmenu", R"({"_id":"admchk-item"})"},
      {"deleteaccessmenu", R"({"_id":"admchk-item"})"},
      {"saveaccessmenu", R"({"_id":"","Title":"Intruder item","ApplicationID":"web-cb"})"},
      {"getaccessmenubyapplication", R"({"ApplicationID":"web-cb"})"},
      {"getuser", "{}"},
      {"selectuser", R"({"_id":")" + userId + R"("})"},
      {"deleteuser", R"({"_id":")" + userId + R"("})"},
      {"saveuser", R"({"_id":")" + userId + R"(","LoginID":"admchk-user","Groups":["admin"],"Password":"x"})"},
      {"getuserlog", "{}"},
  };
  // Pointers are used so that the loop works on the browsers themselves, with their sessions.
  // Three callers and seventeen routes make 51 requests.
  for (Browser* b : {&anonymous, &plain, &loggedOut}) {
    for (const auto& r : routes) {
      Response res = b->Post("/main/access/" + r.path, r.body);
      // A refusal is told in the JSON and not by the HTTP status, which stays 200. Data must be
      // empty too, so that a route does not read the records first and hand them out beside the
      // refusal.
      EXPECT_EQ(res.status, 200) << r.path;
      EXPECT_EQ(res.json.GetString("Status"), "NOK") << r.path << " " << res.body;
      EXPECT_EQ(res.json.GetString("Message"), portal::kNotAdministrator) << r.path;
      EXPECT_TRUE(toolkit::IsNilOrEmpty(res.json.Get("Data"))) << r.path << " " << res.body;
    }
  }
  // This route is not in the table because a plain signed-in user may call it. It refuses just the
  // caller without a login.
  Response anonymousItems = anonymous.Post("/main/access/getaccessmenuforcurrentuser", "{}");
  EXPECT_EQ(anonymousItems.json.GetString("Status"), "NOK") << anonymousItems.body;
  EXPECT_EQ(Snapshot(), before);

  Browser admin = AdminBrowser();
  // The same kind of request must pass for an administrator, or the refusals above would prove
  // nothing. Selecting the item also shows that the refused deletions left it there.
  EXPECT_EQ(admin.Post("/main/access/getgroup", "{}").json.GetString("Status"), "OK");
  EXPECT_EQ(admin.Post("/main/access/selectaccessmenu", R"({"_id":"admchk-item"})").json.GetString("Status"), "OK");
  (void)itemId;
}

TEST(AdministratorCheck, TheAdministrationPage) {
  AddGroup("PAGE_G", "Page group", {});
  AddUser("page-user", "page-pw", {"PAGE_G"});
  Browser anonymous;
  // The two refusals lead to different places: without a login the browser goes to the login page,
  // while a signed-in user without the right goes to the dashboard with a "NotAllowed" parameter.
  Response none = anonymous.Get("/main/access/master");
  EXPECT_EQ(none.status, 307);
  EXPECT_EQ(none.location, "/main/auth/login");

  Browser plain;
  ASSERT_EQ(plain.Login("page-user", "page-pw").json.GetString("Status"), "OK");
  Response refused = plain.Get("/main/access/master");
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.location.rfind("/main/dashboard/index?NotAllowed=", 0), 0u) << refused.location;
  // The redirect must not carry the page in its body, as a client may read the body without
  // following the location.
  EXPECT_EQ(refused.body.find("Portal administration"), std::string::npos);

  Browser admin = AdminBrowser();
  Response page = admin.Get("/main/access/master");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Portal administration"), std::string::npos);
  EXPECT_NE(page.body.find("id=\"group-form\""), std::string::npos);
  EXPECT_NE(page.body.find("/main/static/js/admin.js"), std::string::npos);
  EXPECT_NE(page.body.find("<header class=\"topbar\">"), std::string::npos) << "inside the layout";
  // The page refers to this script, so the file has to be served as well for the page to work.
  EXPECT_EQ(admin.Get("/main/static/js/admin.js").status, 200);
}

TEST(Applications, StoredOnesThenFoldersWithoutRecord) {
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/a/"));
  AddApplication(App("rud-ev", "internal", "/b/"));
  // Folders are made for both stored applications, for one without a record and for a name that
  // begins with a dot. Together they cover the three outcomes: already listed, added from the
  // folder, and left out.
  for (const char* f : {"web-cb", "rud-ev", "duv-ev", ".cache"}) fs::create_directories(P().workdir + "/apps/" + f);
  Browser admin = AdminBrowser();
  Response r = admin.Post("/main/access/getapplication", "{}");
  // The folders are removed straight after the request. An ASSERT below may leave the test early,
  // and the folders would then turn up in the lists of later tests.
  for (const char* f : {"web-cb", "rud-ev", "duv-ev", ".cache"}) fs::remove_all(P().workdir + "/apps/" + f);
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  auto apps = r.json.Get("Data").Items();
  // The four folders and two records give three entries: "web-cb" and "rud-ev" appear once
  // although they have a folder as well, "duv-ev" follows them, and ".cache" is missing.
  ASSERT_EQ(apps.size(), 3u) << r.body;
  EXPECT_EQ(apps[0].AsM().GetString("_id"), "web-cb");
  EXPECT_EQ(apps[1].AsM().GetString("_id"), "rud-ev");
  EXPECT_EQ(apps[2].AsM().GetString("_id"), "duv-ev");
  // An entry that comes from a folder has an id but no name, which is how it differs from a stored
  // record.
  EXPECT_EQ(apps[2].AsM().GetString("Name"), "");
  Clear("applications");
}

TEST(Applications, SaveGivesNewIdsAndReplacesStoredOnes) {
  Clear("applications");
  AddApplication(App("web-cb", "internal", "/a/", "https://old.example"));
  Browser admin = AdminBrowser();
  // One list holds both cases: an empty "_id" asks for a new record, a known one addresses the
  // stored record. Two documents afterwards mean that one was added and one replaced.
  Response r = admin.Post("/main/access/saveapplication",
                          R"([{"_id":"","Name":"Fresh","Type":"external"},{"_id":"web-cb","Name":"Renamed"}])");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  auto docs = Docs("applications");
  ASSERT_EQ(docs.size(), 2u);
  auto renamed = Docs("applications", {dalven::Eq("_id", "web-cb")});
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].GetString("Name"), "Renamed");
  // The posted application has no Host, and the stored one had. The empty value shows that fields
  // left out of the post are lost, unlike in groups and users, where stored keys that are not
  // posted can survive.
  EXPECT_EQ(renamed[0].GetString("Host"), "") << "a save replaces the stored record";
  auto fresh = Docs("applications", {dalven::Eq("Name", "Fresh")});
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(IsObjectIdHex(toolkit::ToString(fresh[0].Get("_id"))));
  // A body that cannot be parsed must come back as an ordinary "NOK" answer.
  EXPECT_EQ(admin.Post("/main/access/saveapplication", "{not json").json.GetString("Status"), "NOK");
  Clear("applications");
}

TEST(Groups, SaveRebuildsFullRightsOnEveryItemOfItsApplications) {
  // The elements of a braced list are evaluated from left to right, so the items are stored in the
  // order written here. The comparison of the grants below counts on that.
  std::vector<std::string> first = {AddItem("grp-a-1", "grp-app-a"), AddItem("grp-a-2", "grp-app-a")};
  std::vector<std::string> second = {AddItem("grp-b-1", "grp-app-b"), AddItem("grp-b-2", "grp-app-b"),
                                     AddItem("grp-b-3", "grp-app-b")};
  // This item belongs to an application the group is not given. It is the bait for the posted
  // grant in the next request.
  AddItem("grp-c-1", "grp-app-c");
  Browser admin = AdminBrowser();
  // The post names two applications and also a grant on an item of the third. The grants to be
  // stored must follow from the applications alone, so that a client cannot hand a group rights by
  // listing them.
  Response r = admin.Post("/main/access/savegroup",
                          R"({"_id":"","Title":"Rebuilt","Applications":["grp-app-a","grp-app-b"],)"
                          R"("Grants":[{"AccessID":"grp-c-1","AccessValue":1,"ApplicationID":"grp-app-c"}]})");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  toolkit::M data = r.json.Get("Data").AsM();
  std::string id = data.GetString("_id");
  ASSERT_TRUE(IsObjectIdHex(id)) << id;
  // Enable was not posted. A group saved with an empty id comes out enabled.
  EXPECT_TRUE(data.Get("Enable").Bool());
  ASSERT_EQ(data.Get("Grants").Len(), 1u) << "the answer shows the grants as posted";

  GroupModel g = StoredGroup(id);
  // From here on the stored group counts and not the answer, because the two differ: the answer
  // repeats the one posted grant, while the store holds the five rebuilt ones.
  EXPECT_TRUE(g.Enable);
  // The expected order is that of the posted applications, and within an application that of its
  // items: a-1, a-2, b-1, b-2, b-3. Index 0 and 1 therefore belong to "grp-app-a" and 2 to 4 to
  // "grp-app-b".
  std::vector<std::string> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  ASSERT_EQ(g.Grants.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g.Grants[i].AccessID, expected[i]);
    EXPECT_EQ(g.Grants[i].AccessValue, 15);
    EXPECT_EQ(g.Grants[i].ApplicationID, i < 2 ? "grp-app-a" : "grp-app-b");
  }

  // Saved without applications, the group loses its grants, even though the post names one on an
  // item it held before.
  Response none = admin.Post("/main/access/savegroup", R"({"_id":")" + id + R"(","Title":"Rebuilt","Enable":true,)"
                                                       R"("Grants":[{"AccessID":"grp-a-1","AccessValue":15}]})");
  ASSERT_EQ(none.json.GetString("Status"), "OK") << none.body;
  EXPECT_TRUE(StoredGroup(id).Grants.empty());

  Response selected = admin.Post("/main/access/selectgroup", R"({"_id":")" + id + R"("})");
  EXPECT_EQ(selected.json.GetString("Status"), "OK");
  EXPECT_EQ(toolkit::ToString(selected.json.PathGet("Data.Title").first), "Rebuilt");
  Response unknown = admin.Post("/main/access/selectgroup", R"({"_id":"no-such-group"})");
  EXPECT_EQ(unknown.json.GetString("Status"), "NOK");
  // Only the start of the message is compared; what follows the prefix is left open. The same
  // idiom with rfind and position 0 is used for the other error texts here.
  EXPECT_EQ(unknown.json.GetString("Message").rfind("Acl.Get: ", 0), 0u) << unknown.body;

  EXPECT_EQ(admin.Post("/main/access/deletegroup", R"({"_id":")" + id + R"("})").json.GetString("Status"), "OK");
  EXPECT_TRUE(Docs("acl_groups", {dalven::Eq("_id", id)}).empty());
}

TEST(Groups, ImportantGroupsStayAndStoredKeysAreKept) {
  // This group is written through acl::v2 directly, since the route refuses to save a group with
  // the flag IsImportant.
  acl::v2::Group important;
  important.ID = "GRP_IMPORTANT";
  important.Title = "Important";
  important.IsImportant = true;
  ASSERT_FALSE(acl::v2::Save(important));
  AddGroup("GRP_PLAIN", "Plain", {});
  Browser admin = AdminBrowser();

  struct Case {
    std::string route, body, message;
  };
  // A group is protected when the flag is set on either side. The stored flag counts although the
  // post says false, so a client cannot lift the protection by its own statement, and a posted
  // flag is refused for a plain group. The group "admin" is refused without any flag in the post.
  const std::vector<Case> cases = {
      {"savegroup", R"({"_id":"GRP_IMPORTANT","Title":"Changed","IsImportant":false})", "Cannot update this group"},
      {"deletegroup", R"({"_id":"GRP_IMPORTANT","IsImportant":false})", "Cannot delete this group"},
      {"savegroup", R"({"_id":"GRP_PLAIN","Title":"Changed","IsImportant":true})", "Cannot update this group"},
      {"deletegroup", R"({"_id":"GRP_PLAIN","IsImportant":true})", "Cannot delete this group"},
      {"savegroup", R"({"_id":"admin","Title":"Taken over"})", "Cannot update this group"},
  };
  std::string before = Snapshot();
  for (const auto& c : cases) {
    Response r = admin.Post("/main/access/" + c.route, c.body);
    EXPECT_EQ(r.json.GetString("Status"), "NOK") << c.body;
    EXPECT_EQ(r.json.GetString("Message"), c.message) << c.body;
  }
  EXPECT_EQ(Snapshot(), before);

  // The two extra flags are set in the store and are not mentioned in the request below. They
  // stand for whatever a group document holds besides the posted fields.
  acl::v2::Group keep;
  keep.ID = "GRP_KEEP";
  keep.Title = "Keep";
  keep.IsPartOfInitiativeOwner = true;
  keep.IsDisplayRiskIssues = true;
  ASSERT_FALSE(acl::v2::Save(keep));
  // Saving must put the new title into the stored document and leave the rest. If the route wrote
  // a fresh document from the post, both flags would be gone.
  Response saved = admin.Post("/main/access/savegroup", R"({"_id":"GRP_KEEP","Title":"Kept keys"})");
  ASSERT_EQ(saved.json.GetString("Status"), "OK") << saved.body;
  auto doc = Docs("acl_groups", {dalven::Eq("_id", "GRP_KEEP")});
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].GetString("title"), "Kept keys");
  EXPECT_TRUE(doc[0].Get("ispartofinitiativeowner").Bool()) << toolkit::Jsonify(toolkit::Value(doc[0]));
  EXPECT_TRUE(doc[0].Get("isdisplayriskissues").Bool());
}

TEST(Groups, SaveGroupsStopsAtTheFirstRefusal) {
  Browser admin = AdminBrowser();
  // The refused group stands in the middle, so the result shows both sides: the one before it is
  // already stored, the one after it is not reached. The list is not saved as a unit, and a caller
  // who gets "NOK" may have part of it in the store.
  Response r = admin.Post("/main/access/savegroups",
                          R"([{"_id":"GRPS_1","Title":"One"},{"_id":"GRPS_2","Title":"Two","IsImportant":true},)"
                          R"({"_id":"GRPS_3","Title":"Three"}])");
  EXPECT_EQ(r.json.GetString("Status"), "NOK");
  EXPECT_EQ(r.json.GetString("Message"), "Cannot update this group");
  EXPECT_EQ(Docs("acl_groups", {dalven::Eq("_id", "GRPS_1")}).size(), 1u);
  EXPECT_TRUE(Docs("acl_groups", {dalven::Eq("_id", "GRPS_2")}).empty());
  EXPECT_TRUE(Docs("acl_groups", {dalven::Eq("_id", "GRPS_3")}).empty());
  // The same two groups pass once the flag is gone, so the earlier refusal left nothing behind
  // that blocks them.
  Response ok = admin.Post("/main/access/savegroups", R"([{"_id":"GRPS_2","Title":"Two"},{"_id":"GRPS_3","Title":"Three"}])");
  EXPECT_EQ(ok.json.GetString("Status"), "OK") << ok.body;
  EXPECT_EQ(Docs("acl_groups", {dalven::Eq("_id", "GRPS_3")}).size(), 1u);
}

TEST(Menus, SaveAndDeleteKeepTheAdministratorsAtFullRights) {
  Browser admin = AdminBrowser();
  Response saved = admin.Post("/main/access/saveaccessmenu",
                              R"({"_id":"","Title":"Reports","Url":"/reports","ApplicationID":"menu-app","Enable":true})");
  ASSERT_EQ(saved.json.GetString("Status"), "OK") << saved.body;
  std::string id = toolkit::ToString(saved.json.PathGet("Data._id").first);
  ASSERT_TRUE(IsObjectIdHex(id)) << id;
  // The new item must be among the administrators' grants without a save of the group itself,
  // which the routes refuse for "admin". Saving an item is what rebuilds them.
  ExpectAdminHoldsEveryItem();
  auto ids = AllItemIds();
  // The comparison above would also hold if the item had been missing from both lists, so its
  // presence is checked separately.
  EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());

  Response byApp = admin.Post("/main/access/getaccessmenubyapplication", R"({"ApplicationID":"menu-app"})");
  ASSERT_EQ(byApp.json.GetString("Status"), "OK");
  ASSERT_EQ(byApp.json.Get("Data").Len(), 1u);
  Response selected = admin.Post("/main/access/selectaccessmenu", R"({"_id":")" + id + R"("})");
  EXPECT_EQ(toolkit::ToString(selected.json.PathGet("Data.Url").first), "/reports");

  Response deleted = admin.Post("/main/access/deleteaccessmenu", R"({"_id":")" + id + R"("})");
  ASSERT_EQ(deleted.json.GetString("Status"), "OK") << deleted.body;
  // Deleting needs the rebuild as much as saving does, otherwise the group would keep a grant on
  // an item that no longer exists.
  ExpectAdminHoldsEveryItem();
  for (const auto& g : StoredGroup("admin").Grants) EXPECT_NE(g.AccessID, id);
  // The second deletion finds no item and has to report that instead of answering "OK".
  Response again = admin.Post("/main/access/deleteaccessmenu", R"({"_id":")" + id + R"("})");
  EXPECT_EQ(again.json.GetString("Status"), "NOK");
  EXPECT_EQ(again.json.GetString("Message").rfind("Acl.Delete : ", 0), 0u) << again.body;
}

TEST(Menus, WithoutTheAdministratorsGroupTheItemIsSavedAndTheFailureReported) {
  Browser admin = AdminBrowser();
  // The group document is kept exactly as stored, because it is put back from this copy. The count
  // is asserted before the deletion, so the test does not remove something it cannot restore.
  auto stored = Docs("acl_groups", {dalven::Eq("_id", "admin")});
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_FALSE(Conn()->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", "admin"))->Delete()->Exec());
  // The browser signed in while the group existed, and the request still gets past the
  // administrator check: the error below comes from reading the group, not from a missing right.
  Response r = admin.Post("/main/access/saveaccessmenu", R"({"_id":"menu-orphan","Title":"Orphan","ApplicationID":"x"})");
  // The group is restored before the answer is examined. Later tests need it, and a failed check
  // must not leave the store without it.
  ASSERT_FALSE(Conn()->NewQuery()->From("acl_groups")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(stored[0])}}));
  EXPECT_EQ(r.json.GetString("Status"), "NOK");
  EXPECT_EQ(r.json.GetString("Message").rfind("Acl.Get: ", 0), 0u) << r.body;
  // The item is stored before the grants are rebuilt, and it stays when the rebuild fails. So
  // "NOK" from this route does not mean that nothing was saved.
  EXPECT_EQ(Docs("acl_access", {dalven::Eq("_id", "menu-orphan")}).size(), 1u);
  // This removes the leftover item and at the same time has the grants rebuilt, now that the group
  // is back. The check after it confirms that the administrators are complete again for the tests
  // that follow.
  ASSERT_EQ(admin.Post("/main/access/deleteaccessmenu", R"({"_id":"menu-orphan"})").json.GetString("Status"), "OK");
  ExpectAdminHoldsEveryItem();
}

TEST(Menus, CurrentUserGetsThePreparedItems) {
  AddItem("cur-item-1", "cur-app", "Mine");
  AddItem("cur-item-2", "cur-app", "Not mine");
  GroupModel g;
  g.ID = "CUR_G";
  g.Title = "Current";
  g.Enable = true;
  // The group is saved with its grant directly, as the route would rebuild the grants from whole
  // applications and include both items. Here one item of the application is granted and the other
  // is not.
  g.Grants = {AccessGrant{"cur-item-1", 2, "cur-app"}};
  ASSERT_FALSE(acl::v1::Save(g));
  AddUser("cur-user", "cur-pw", {"CUR_G"});
  Browser b;
  ASSERT_EQ(b.Login("cur-user", "cur-pw").json.GetString("Status"), "OK");
  Response r = b.Post("/main/access/getaccessmenuforcurrentuser", "{}");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body;
  auto items = r.json.Get("Data").Items();
  // One item out of two with the same application shows that the list follows the grants and not
  // the application. The stored value 2 is enough for the item to be listed.
  ASSERT_EQ(items.size(), 1u) << r.body;
  EXPECT_EQ(items[0].AsM().GetString("_id"), "cur-item-1");
}

// Saves the user over HTTP; the answer's data.
toolkit::M SaveUser(Browser& admin, const std::string& json, const std::string& status = "OK") {
  Response r = admin.Post("/main/access/saveuser", json);
  EXPECT_EQ(r.json.GetString("Status"), status) << json << " -> " << r.body;
  // The name of the hash scheme must not occur anywhere in the answer, refused or not. This covers
  // a hash under any key, where a look at "Password" would see one field.
  EXPECT_EQ(r.body.find("pbkdf2"), std::string::npos) << r.body;
  // For an expected refusal there is no record to return, so the caller gets the whole answer with
  // its message instead.
  return status == "OK" ? r.json.Get("Data").AsM() : r.json;
}

TEST(Users, SaveUserPasswordRules) {
  AddGroup("USR_G", "Users", {});
  Browser admin = AdminBrowser();

  // The "\t" stands in a raw string and reaches the route as a JSON escape, so the password posted
  // ends in a blank and a real tab character.
  toolkit::M created = SaveUser(admin, R"({"_id":"","LoginID":"usr-new","Password":"  pw-one \t","Groups":["USR_G"]})");
  std::string id = created.GetString("_id");
  ASSERT_TRUE(IsObjectIdHex(id)) << id;
  EXPECT_TRUE(created.Get("Enable").Bool());
  EXPECT_EQ(created.GetString("Password"), "");
  // The hash is taken from the store, since the answer leaves the password empty. It is the
  // reference for the repeated saves below.
  std::string hash = StoredUser(id).Password;
  EXPECT_TRUE(acl::CheckPassword("pw-one", hash).match) << "the blanks around the password are dropped";
  EXPECT_FALSE(acl::CheckPassword("  pw-one \t", hash).match);
  EXPECT_EQ(hash.find("pw-one"), std::string::npos);
  Browser user;
  EXPECT_EQ(user.Login("usr-new", "pw-one").json.GetString("Status"), "OK") << "the saved password signs in";

  // Posted back empty, as the stored text itself or as the same password: the stored hash stays.
  for (const std::string& pw : {std::string(""), hash, std::string("pw-one"), std::string(" pw-one ")}) {
    // The body is built from values because the hash is posted as text and needs proper quoting.
    SaveUser(admin, toolkit::Jsonify(toolkit::Value(toolkit::M{{"_id", toolkit::Value(id)},
                                                               {"LoginID", toolkit::Value("usr-new")},
                                                               {"Enable", toolkit::Value(true)},
                                                               {"Password", toolkit::Value(pw)}})));
    // The stored text itself is compared, not whether it matches the password: a new hash of the
    // same password would match too, and the replacement would go unnoticed.
    EXPECT_EQ(StoredUser(id).Password, hash) << "posted " << pw;
  }
  // The other direction: a password that differs from the stored one must replace the hash, or the
  // rule above would pass simply because nothing was ever changed.
  SaveUser(admin, R"({"_id":")" + id + R"(","LoginID":"usr-new","Enable":true,"Password":"pw-two"})");
  std::string changed = StoredUser(id).Password;
  EXPECT_NE(changed, hash);
  EXPECT_TRUE(acl::CheckPassword("pw-two", changed).match);

  // With the blanks dropped nothing is left, and an empty password is stored as empty text rather
  // than as the hash of an empty password.
  toolkit::M empty = SaveUser(admin, R"({"_id":"","LoginID":"usr-empty","Password":"   "})");
  EXPECT_EQ(StoredUser(empty.GetString("_id")).Password, "");

  // The id is not in the store yet, and the user is created under it. This is where it differs
  // from the first save: an empty id switches Enable on, a posted id takes over the posted value,
  // here false.
  toolkit::M fixed = SaveUser(admin, R"({"_id":"usr-fixed-id","LoginID":"usr-fixed","Enable":false,"Password":"p"})");
  EXPECT_EQ(fixed.GetString("_id"), "usr-fixed-id");
  EXPECT_FALSE(StoredUser("usr-fixed-id").Enable) << "a posted id keeps the posted Enable";

  // Reading is covered as well as saving, both for the list and for one user. The current hash is
  // searched for as a whole and by the name of its scheme.
  for (Response r : {admin.Post("/main/access/getuser", "{}"),
                     admin.Post("/main/access/selectuser", R"({"_id":")" + id + R"("})")}) {
    ASSERT_EQ(r.json.GetString("Status"), "OK");
    EXPECT_EQ(r.body.find(changed), std::string::npos);
    EXPECT_EQ(r.body.find("pbkdf2"), std::string::npos);
  }
  Response list = admin.Post("/main/access/getuser", "{}");
  for (const auto& u : list.json.Get("Data").Items()) EXPECT_EQ(u.AsM().GetString("Password"), "");
}

// The list is kept between requests while the users are unchanged: every change, through the routes
// or straight into the store, is in the next answer, and one answer's data changed by its reader does not
// reach the next.
TEST(Users, TheUserListFollowsEveryChangeOfTheUsers) {
  Browser admin = AdminBrowser();
  // Maps ids to login ids, so two lists are equal when they hold the same users under the same
  // logins, whatever the order of the rows.
  auto logins = [&]() {
    Response r = admin.Post("/main/access/getuser", "{}");
    EXPECT_EQ(r.json.GetString("Status"), "OK") << r.body;
    std::map<std::string, std::string> byId;
    for (const auto& u : r.json.Get("Data").Items()) byId[u.AsM().GetString("_id")] = u.AsM().GetString("LoginID");
    return byId;
  };
  const auto before = logins();
  EXPECT_EQ(logins(), before) << "an unchanged store answers the same list";

  std::string id = AddUser("usr-list-one", "list-pw", {});  // written straight into the store
  auto added = logins();
  ASSERT_EQ(added.count(id), 1u);
  EXPECT_EQ(added[id], "usr-list-one");
  EXPECT_EQ(added.size(), before.size() + 1);

  SaveUser(admin, R"({"_id":")" + id + R"(","LoginID":"usr-list-renamed","Enable":true})");
  EXPECT_EQ(logins()[id], "usr-list-renamed");

  // An update past the routes is the hardest case for a kept list, because no controller code runs
  // that could drop it. The number of users stays the same too, so a comparison of counts would
  // not notice this change.
  ASSERT_FALSE(Conn()->NewQuery()->From("acl_users")->Where(dalven::Eq("_id", id))->Update()->Exec(
      toolkit::M{{"data", toolkit::Value(toolkit::M{{"loginid", toolkit::Value("usr-list-direct")}})}}));
  EXPECT_EQ(logins()[id], "usr-list-direct");

  Response del = admin.Post("/main/access/deleteuser", R"({"_id":")" + id + R"("})");
  EXPECT_EQ(del.json.GetString("Status"), "OK") << del.body;
  // After the deletion the list must be equal to the first one, which also rules out that a
  // renamed entry survived beside the removed one.
  EXPECT_EQ(logins(), before);
}

TEST(Users, ImportantUsersStayAndStoredKeysAreKept) {
  AddGroup("USR_G", "Users", {});
  Browser admin = AdminBrowser();
  // Using at(0) makes a store without the administrator fail with an exception at this point
  // instead of reading past the end of an empty list.
  std::string adminId = toolkit::ToString(Docs("acl_users", {dalven::Eq("loginid", "admin")}).at(0).Get("_id"));
  // The last argument is stored under the key "country", which is read back at the end of the test
  // to see that a save over HTTP keeps it.
  std::string plainId = AddUser("usr-plain", "plain-pw", {"USR_G"}, "SG");
  std::string before = Snapshot();
  struct Case {
    std::string route, body, message;
  };
  // The rule is the one for groups: the flag protects when it is stored or when it is posted. The
  // fourth case adds a new user, who cannot be created with the flag over this route either.
  const std::vector<Case> cases = {
      {"saveuser", R"({"_id":")" + adminId + R"(","LoginID":"admin","FullName":"Hacked","IsImportant":false})",
       "Cannot update this user"},
      {"deleteuser", R"({"_id":")" + adminId + R"(","IsImportant":false})", "Cannot delete this user"},
      {"saveuser", R"({"_id":")" + plainId + R"(","LoginID":"usr-plain","IsImportant":true})", "Cannot update this user"},
      {"saveuser", R"({"_id":"","LoginID":"usr-important","IsImportant":true})", "Cannot update this user"},
      {"deleteuser", R"({"_id":")" + plainId + R"(","IsImportant":true})", "Cannot delete this user"},
  };
  for (const auto& c : cases) {
    Response r = admin.Post("/main/access/" + c.route, c.body);
    EXPECT_EQ(r.json.GetString("Status"), "NOK") << c.body;
    EXPECT_EQ(r.json.GetString("Message"), c.message) << c.body;
  }
  EXPECT_EQ(Snapshot(), before);

  // Neither a password nor a country is in the post. Both must remain: the country as an
  // undeclared key, the password because a missing one counts as no change.
  SaveUser(admin, R"({"_id":")" + plainId + R"(","LoginID":"usr-plain","FullName":"Renamed","Enable":true,"Groups":["USR_G"]})");
  auto doc = Docs("acl_users", {dalven::Eq("_id", plainId)});
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0].GetString("fullname"), "Renamed");
  EXPECT_EQ(doc[0].GetString("country"), "SG") << "keys the portal's user record does not declare stay";
  Browser b;
  EXPECT_EQ(b.Login("usr-plain", "plain-pw").json.GetString("Status"), "OK") << "the password stays";

  EXPECT_EQ(admin.Post("/main/access/deleteuser", R"({"_id":")" + plainId + R"("})").json.GetString("Status"), "OK");
  EXPECT_TRUE(Docs("acl_users", {dalven::Eq("_id", plainId)}).empty());
  Response unknown = admin.Post("/main/access/selectuser", R"({"_id":"no-such-user"})");
  EXPECT_EQ(unknown.json.GetString("Status"), "NOK");
}

// Stores the document as it stands (no record shape in between).
void InsertRaw(const std::string& table, const toolkit::M& doc) {
  auto err = Conn()->NewQuery()->From(table)->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  // An ASSERT in a helper ends the helper and not the calling test, which goes on with the failure
  // recorded.
  ASSERT_FALSE(err) << err.Text();
}

// Deletes by id without the route, so no rule of the administration stands in the way of the
// clean-up.
void RemoveRaw(const std::string& table, const std::string& id) {
  auto err = Conn()->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Delete()->Exec();
  EXPECT_FALSE(err) << err.Text();
}

TEST(Users, AnOlderDigestStaysWhenItsPasswordComesBack) {
  const std::string digest = acl::Md5Hex("old-pw");
  // Written raw so that the digest lands in the store exactly as computed, without a save that
  // would apply the current password rules to it.
  InsertRaw("acl_users", toolkit::M{{"_id", toolkit::Value("usr-md5")},
                                    {"id", toolkit::Value("usr-md5")},
                                    {"loginid", toolkit::Value("usr-md5")},
                                    {"password", toolkit::Value(digest)},
                                    {"enable", toolkit::Value(true)},
                                    {"groups", toolkit::Value(std::vector<std::string>{"USR_G"})}});
  AddGroup("USR_G", "Users", {});
  Browser admin = AdminBrowser();
  struct Case {
    std::string posted;
    bool kept;
  };
  // The four kept forms are an empty field, the digest itself, and the password with and without
  // blanks around it. The case that replaces the digest has to stay last, since the others compare
  // with the digest and would fail once it is gone.
  const std::vector<Case> cases = {
      {"", true}, {digest, true}, {"old-pw", true}, {"  old-pw\t ", true}, {"old-pw2", false},
  };
  for (const auto& c : cases) {
    SaveUser(admin, toolkit::Jsonify(toolkit::Value(toolkit::M{{"_id", toolkit::Value("usr-md5")},
                                                               {"LoginID", toolkit::Value("usr-md5")},
                                                               {"Enable", toolkit::Value(true)},
                                                               {"Groups", toolkit::Value(std::vector<std::string>{"USR_G"})},
                                                               {"Password", toolkit::Value(c.posted)}})));
    std::string stored = StoredUser("usr-md5").Password;
    if (c.kept) {
      EXPECT_EQ(stored, digest) << "posted " << c.posted;
    } else {
      EXPECT_NE(stored, digest);
      // The replacement has to accept the new password and no longer the old one; a changed text
      // alone would not show that.
      EXPECT_TRUE(acl::CheckPassword("old-pw2", stored).match);
      EXPECT_FALSE(acl::CheckPassword("old-pw", stored).match);
    }
  }
  RemoveRaw("acl_users", "usr-md5");
}

TEST(Groups, ARebuildThatCannotReadItsGroupReportsIt) {
  // The controller is called directly here, because the id belongs to no stored group and the
  // rebuild is to be seen by itself, without the save that comes before it in the route.
  portal::AccessController access(P().base);
  toolkit::Error err = access.FixGroupAccessMenuByGroupID("GRP_NEVER_STORED");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text().rfind("Acl.Get: ", 0), 0u) << err.Text();
  // A rebuild that carried on after the failed read would save an empty group under the unknown
  // id.
  EXPECT_TRUE(Docs("acl_groups", {dalven::Eq("_id", "GRP_NEVER_STORED")}).empty()) << "nothing is saved";
}

void AddSession(const std::string& id, const toolkit::Time& created) {
  // The login id is made different from the session id on purpose: "log-ulog-5" for the session
  // "ulog-5". The test can then require the one in the answer and forbid the other.
  acl::v1::Session s;
  s.ID = id;
  s.UserID = id + "-user";
  s.LoginID = "log-" + id;
  s.Created = created;
  s.Expired = created;
  ASSERT_FALSE(acl::v1::Save(s));
}

TEST(UserLog, TheHundredNewestSessionsNewestFirst) {
  // The sessions are emptied before the administrator signs in. The other way round the
  // administrator's own session would be deleted and the request refused.
  Clear("acl_sessions");
  Browser admin = AdminBrowser();
  // The 250 sessions are stored in shuffled order, so an answer in order of insertion cannot pass.
  // The generator has a fixed seed, which gives the same order in repeated runs.
  std::vector<int> order(250);
  for (int i = 0; i < 250; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // The base lies far ahead of the current time, so the administrator's own session is older than
  // all 250 and does not take a place among the newest hundred.
  const toolkit::Time base = toolkit::Time::Date(2090, 1, 1);
  // The sessions are one minute apart, and a higher number means a later one: session 249 begins
  // 249 minutes after the base.
  for (int i : order) AddSession("ulog-" + std::to_string(i), toolkit::Time::Unix(base.UnixSec() + 60 * i));
  Response r = admin.Post("/main/access/getuserlog", "{}");
  ASSERT_EQ(r.json.GetString("Status"), "OK") << r.body.substr(0, 300);
  auto items = r.json.Get("Data").Items();
  ASSERT_EQ(items.size(), 100u);
  // Named by login and times: a session's id is its holder's secret and is never answered.
  for (int k = 0; k < 100; ++k) {
    // The newest comes first, so k = 0 is session 249 and k = 99 is session 150. The sessions 0 to
    // 149 are cut off.
    EXPECT_EQ(items[k].AsM().GetString("LoginID"), "log-ulog-" + std::to_string(249 - k)) << k;
    EXPECT_EQ(items[k].AsM().GetString("_id"), "") << k;
  }
  // The quotation marks are part of the search text. Without them the id would be found inside the
  // login "log-ulog-249", which is allowed to appear.
  EXPECT_EQ(r.body.find("\"ulog-249\""), std::string::npos) << r.body.substr(0, 300);

  Clear("acl_sessions");
  // The clearing has ended the first browser's session, so a new sign-in is needed; it also
  // provides the middle one of the three sessions expected below.
  Browser again = AdminBrowser();
  // One session is dated long before the current time and one long after it, and they are stored
  // oldest first. The real login has to come out between them, and fewer than a hundred sessions
  // are answered completely.
  AddSession("ulog-old", toolkit::Time::Date(2001, 1, 1));
  AddSession("ulog-new", toolkit::Time::Date(2095, 1, 1));
  Response three = again.Post("/main/access/getuserlog", "{}");
  auto few = three.json.Get("Data").Items();
  ASSERT_EQ(few.size(), 3u) << three.body;
  EXPECT_EQ(few[0].AsM().GetString("LoginID"), "log-ulog-new");
  EXPECT_EQ(few[1].AsM().GetString("LoginID"), "admin");
  EXPECT_EQ(few[2].AsM().GetString("LoginID"), "log-ulog-old");
}

}  // namespace
}  // namespace portaltest
