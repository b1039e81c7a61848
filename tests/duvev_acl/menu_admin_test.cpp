// Menu administration over HTTP: listing by application prefix with a role's landing flag, reading,
// creating, editing and removing items, and the rights gate of "CONFIGURATION".
#include <gtest/gtest.h>

#include <algorithm>

#include "acl_support.h"

namespace duvev_acl_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Every _id these tests may store in acl_access, which Clean walks through. A test that uses a new
// item id must add it here, or the item stays behind for later tests. The list holds stored ids,
// hence ACL1_SPLIT_STORED and not ACL1_SPLIT_ID.
const char* kItems[] = {"ACL1_SPLIT_STORED", "ACL1_MA", "ACL1_MB", "ACL1_MG", "ACL1_MO", "ACL1_CHILD", "ACL1_NEW", "ACL1_KEYED"};

// Gives each test the same four menu items and two rights rows, and reads list answers back as
// maps or plain ids. Requests go through the server while setup and checks go straight to the
// store, so a test sees what was really written and not only what was answered.
class MenuAdmin : public AclTest {
 protected:
  void SetUp() override {
    // Cleaning before as well as after removes what an interrupted run left, which would otherwise
    // collide with the fixed ids.
    Clean();
    // One item for each kind of owner: application A, application B, duv-ev itself without an id,
    // and the portal as "main". The listing and access tests depend on these four staying
    // distinct.
    Item("ACL1_MA", "Alpha", {"duv-ev#" + kAppA}, "fa-star");
    Item("ACL1_MB", "Beta", {"duv-ev#" + kAppB});
    Item("ACL1_MG", "Global", {"duv-ev"});
    Item("ACL1_MO", "Other", {"main"});
    // The role has a landing row for ACL1_MA, a plain row for ACL1_MB and none for ACL1_MG, which
    // gives the landing test its three different outcomes.
    InsertAcl("acl_accessibility", RightRow("acl1-r1", "ACL1_ROLE", "ACL1_MA", "Alpha", {}, true));
    InsertAcl("acl_accessibility", RightRow("acl1-r2", "ACL1_ROLE", "ACL1_MB", "Beta", {}, false));
  }
  void TearDown() override { Clean(); }

  // Covers only the shared fixtures. Tests that add their own roles, accounts or rights rows
  // remove those themselves.
  static void Clean() {
    for (const char* id : kItems) RemoveAcl("acl_access", "_id", Value(id));
    RemoveAcl("acl_accessibility", "roleid", Value("ACL1_ROLE"));
    RemoveAcl("acl_groups", "_id", Value("ACL1_GRANTS"));
  }
  // Stores an item with known values in the fields an edit might touch; group1 is "g1" so that a
  // test can tell whether an edit replaced it.
  static void Item(const std::string& id, const std::string& title, const std::vector<std::string>& apps,
                   const std::string& icon = "", const std::string& parent = "") {
    toolkit::List a(apps.begin(), apps.end());
    InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"category", 2}, {"icon", icon},
                              {"parentid", parent}, {"url", "/" + id}, {"index", 1}, {"group1", "g1"},
                              {"group2", ""}, {"group3", ""}, {"enable", true}, {"specialaccess1", ""},
                              {"specialaccess2", ""}, {"specialaccess3", ""}, {"specialaccess4", ""},
                              {"application", Value(a)}});
  }
  // The items of the answer by id.
  static std::map<std::string, M> Listed(const Answer& a) {
    std::map<std::string, M> out;
    for (const auto& v : a.json.AsM().Get("Data").Items()) out[v.AsM().GetString("id")] = v.AsM();
    return out;
  }
  // Keeps only this suite's items, as the store may list others. The ids come out in alphabetical
  // order because Listed returns a std::map, so expected lists must be written in that order.
  static std::vector<std::string> Mine(const Answer& a) {
    std::vector<std::string> ids;
    for (const auto& [id, item] : Listed(a))
      if (id.rfind("ACL1_", 0) == 0) ids.push_back(id);
    return ids;
  }
};

TEST_F(MenuAdmin, ListsByApplicationPrefix) {
  auto b = Login("vera");
  using V = std::vector<std::string>;
  // An empty body lists everything of duv-ev, with or without an application id, but not the
  // "main" item. An unreadable key still limits the list to items with some application id, so
  // ACL1_MG drops out. A valid key or an application id narrows it to that application.
  struct Case {
    M body;
    V expected;
  } cases[] = {
      {M(), V{"ACL1_MA", "ACL1_MB", "ACL1_MG"}},
      {M{{"Key", "not-a-page-key"}}, V{"ACL1_MA", "ACL1_MB"}},
      {M{{"Key", PageKey(kAppA, "acl")}}, V{"ACL1_MA"}},
      {M{{"applicationid", kAppB}}, V{"ACL1_MB"}},
  };
  for (const auto& c : cases) {
    Answer a = Post(b, "/duv-ev/acl/getmenulist", Json(c.body));
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(Mine(a), c.expected) << Json(c.body);
  }
  // Indexing the map yields an empty M if the item is absent, so a missing item shows up as a
  // failed comparison on the next line.
  M listed = Listed(Post(b, "/duv-ev/acl/getmenulist", "{}"))["ACL1_MA"];
  EXPECT_EQ(listed.GetString("_id"), "ACL1_MA");
  EXPECT_EQ(listed.GetString("icon"), "fa-star") << "the stored document with its stored keys";
  // The request named no role, and the landing key is added only for a role.
  EXPECT_FALSE(listed.Has("IsLandingPage"));
}

TEST_F(MenuAdmin, ARoleMarksItsLandingPage) {
  auto b = Login("vera");
  auto items = Listed(Post(b, "/duv-ev/acl/getmenulist", Json(M{{"RoleID", "ACL1_ROLE"}})));
  // Must precede the lookups below, because operator[] would insert an empty entry for a missing
  // item and hide its absence.
  ASSERT_TRUE(items.count("ACL1_MA") && items.count("ACL1_MB") && items.count("ACL1_MG"));
  EXPECT_EQ(items["ACL1_MA"].Get("IsLandingPage").Str(), "on");
  // The kind is checked along with the value: a landing item carries the text "on", a listed item
  // that is not the landing page carries a real false.
  Value b2 = items["ACL1_MB"].Get("IsLandingPage");
  EXPECT_TRUE(b2.Kind() == toolkit::Kind::Bool && !b2.Bool()) << "false, not a text";
  EXPECT_FALSE(items["ACL1_MG"].Has("IsLandingPage"));
}

TEST_F(MenuAdmin, AValueOfTheWrongKindAnswersNull) {
  auto b = Login("vera");
  // Written as raw JSON to send a number and a boolean where the route expects text. The whole
  // body is compared, since the answer is a bare null with a newline and not the usual object with
  // IsError.
  for (const char* body : {"{\"RoleID\": 3}", "{\"ApplicationID\": true}"}) {
    Answer a = Post(b, "/duv-ev/acl/getmenulist", body);
    EXPECT_EQ(a.body, "null\n") << body;
  }
}

TEST_F(MenuAdmin, EditOfAnUnknownIdStoresNothing) {
  auto b = Login("vera");
  // The mode is matched by exact spelling: "Create" with a capital is not "create", so it fails
  // just as an edit of an id that is not stored does.
  for (const char* mode : {"edit", "Create"}) {
    Answer a = Post(b, "/duv-ev/acl/savemenu",
                    Json(M{{"Mode", mode}, {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "New"}})}}));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << mode << ": " << a.body;
    EXPECT_TRUE(AclRows("acl_access", "_id", Value("ACL1_NEW")).empty()) << mode;
  }
}

TEST_F(MenuAdmin, AnEditKeepsIconGroupsAndApplications) {
  auto b = Login("vera");
  // The payload changes six fields, but only title, address and index may reach the store. Icon,
  // group and application are sent with other values on purpose, so that the checks below can tell
  // kept from overwritten.
  Answer a = Post(b, "/duv-ev/acl/savemenu",
                  Json(M{{"Mode", "edit"},
                         {"Data", Value(M{{"_id", "ACL1_MA"}, {"Title", "Alpha 2"}, {"Icon", "fa-other"},
                                          {"Group1", "changed"}, {"Url", "/alpha"}, {"Index", 7},
                                          {"Application", Value(toolkit::List{Value("duv-ev#elsewhere")})}})}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // A successful save returns no item, so the stored row has to be read separately.
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil());
  auto rows = AclRows("acl_access", "_id", Value("ACL1_MA"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("title"), "Alpha 2");
  EXPECT_EQ(rows[0].GetString("url"), "/alpha");
  EXPECT_EQ(rows[0].Get("index").Int(), 7);
  EXPECT_EQ(rows[0].GetString("icon"), "fa-star");
  EXPECT_EQ(rows[0].GetString("group1"), "g1");
  ASSERT_EQ(rows[0].Get("application").Len(), 1u);
  EXPECT_EQ(rows[0].Get("application").Items()[0].Str(), "duv-ev#" + kAppA);
}

TEST_F(MenuAdmin, ACreateIsListedUnderItsApplication) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/savemenu",
                  Json(M{{"Mode", "create"},
                         {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "New"}, {"Icon", "fa-x"}, {"Enable", true},
                                          {"Application", Value(toolkit::List{Value("duv-ev#" + kAppA)})}})}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // Spelled ApplicationID here and applicationid in the listing test; both select the application.
  auto mine = Mine(Post(b, "/duv-ev/acl/getmenulist", Json(M{{"ApplicationID", kAppA}})));
  EXPECT_NE(std::find(mine.begin(), mine.end(), "ACL1_NEW"), mine.end());
  auto rows = AclRows("acl_access", "_id", Value("ACL1_NEW"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("icon"), "") << "a new item takes no icon from the payload";
  // The payload carried only "_id"; the save must fill the "id" key as well, because reading an
  // item looks it up by that key.
  EXPECT_EQ(rows[0].GetString("id"), "ACL1_NEW");
}

TEST_F(MenuAdmin, ACreateWithoutApplicationJoinsThePagesApplication) {
  auto b = Login("dora");
  std::string key = PageKey(kAppA, "acl");
  // The key travels in the address for the save and in the body for the list below. The payload
  // names no application, so the key is the only source from which the item can get one.
  Answer a = Post(b, "/duv-ev/acl/savemenu?key=" + key,
                  Json(M{{"Mode", "create"}, {"Data", Value(M{{"_id", "ACL1_KEYED"}, {"Title", "Keyed"}})}}));
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto mine = Mine(Post(b, "/duv-ev/acl/getmenulist", Json(M{{"Key", key}})));
  EXPECT_NE(std::find(mine.begin(), mine.end(), "ACL1_KEYED"), mine.end());
}

TEST_F(MenuAdmin, ReadsByIdAndRemovesByStoredId) {
  auto b = Login("vera");
  Answer got = Post(b, "/duv-ev/acl/getmenu2", Json(M{{"Id", "ACL1_MA"}}));
  ASSERT_FALSE(got.json.AsM().Get("IsError").Bool()) << got.body;
  EXPECT_EQ(got.json.AsM().Get("Data").AsM().GetString("_id"), "ACL1_MA");
  // This route answers with capitalised field names such as "Icon", while the list returns the
  // stored lower-case keys; only "_id" is the same in both.
  EXPECT_EQ(got.json.AsM().Get("Data").AsM().GetString("Icon"), "fa-star");
  Answer unknown = Post(b, "/duv-ev/acl/getmenu2", Json(M{{"Id", "ACL1_NONE"}}));
  EXPECT_TRUE(unknown.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(unknown.json.AsM().GetString("Message").empty());

  // A child item and a group grant that both point at ACL1_MA, added so that the checks after the
  // removal can show that neither is removed with it.
  Item("ACL1_CHILD", "Child", {"duv-ev#" + kAppA}, "", "ACL1_MA");
  InsertAcl("acl_groups", M{{"_id", "ACL1_GRANTS"}, {"id", "ACL1_GRANTS"},
                            {"grants", Value(toolkit::List{Value(M{{"accessid", "ACL1_MA"}, {"accessvalue", 15}})})}});
  // Removing an unknown id answers a bare null, whereas reading one above answers an error with a
  // message.
  Answer none = Post(b, "/duv-ev/acl/removemenu", Json(M{{"Id", "ACL1_NONE"}}));
  EXPECT_EQ(none.body, "null\n");
  Answer removed = Post(b, "/duv-ev/acl/removemenu", Json(M{{"Id", "ACL1_MA"}}));
  ASSERT_FALSE(removed.json.AsM().Get("IsError").Bool()) << removed.body;
  // The answer to a removal is the item that was removed.
  EXPECT_EQ(removed.json.AsM().Get("Data").AsM().GetString("Title"), "Alpha");
  EXPECT_TRUE(AclRows("acl_access", "_id", Value("ACL1_MA")).empty());
  // Removal does not cascade: the child, the rights row and the grant all still refer to the
  // deleted id.
  EXPECT_EQ(AclRows("acl_access", "_id", Value("ACL1_CHILD")).size(), 1u);
  EXPECT_EQ(AclRows("acl_accessibility", "_id", Value("acl1-r1")).size(), 1u);
  auto group = AclRows("acl_groups", "_id", Value("ACL1_GRANTS"));
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].Get("grants").Len(), 1u);
}

// The two routes use different keys: getmenu2 searches "id" and removemenu searches "_id". With
// both keys set apart, each route must miss on the other's value, and the item is still stored at
// the end.
TEST_F(MenuAdmin, ReadIsByTheIdKeyAndRemovalByTheStoredId) {
  // An item whose two id keys differ.
  InsertAcl("acl_access", M{{"_id", "ACL1_SPLIT_STORED"}, {"id", "ACL1_SPLIT_ID"}, {"title", "Split"},
                            {"application", Value(toolkit::List{Value("duv-ev#" + kAppA)})}});
  auto b = Login("vera");
  EXPECT_FALSE(Post(b, "/duv-ev/acl/getmenu2", Json(M{{"Id", "ACL1_SPLIT_ID"}})).json.AsM().Get("IsError").Bool());
  EXPECT_TRUE(Post(b, "/duv-ev/acl/getmenu2", Json(M{{"Id", "ACL1_SPLIT_STORED"}})).json.AsM().Get("IsError").Bool());
  EXPECT_EQ(Post(b, "/duv-ev/acl/removemenu", Json(M{{"Id", "ACL1_SPLIT_ID"}})).body, "null\n");
  EXPECT_EQ(AclRows("acl_access", "_id", Value("ACL1_SPLIT_STORED")).size(), 1u);
}

TEST_F(MenuAdmin, TheBlankFormIsAnEmptyItem) {
  auto b = Login("vera");
  Answer a = Post(b, "/duv-ev/acl/getmenumanagementreferences", "");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  M blank = a.json.AsM().Get("Data").AsM().Get("MenuData").AsM();
  // Comes first so that the empty fields below are read from an item the answer really holds.
  ASSERT_FALSE(blank.IsNil()) << a.body;
  EXPECT_EQ(blank.GetString("_id"), "");
  EXPECT_EQ(blank.GetString("Title"), "");
  EXPECT_FALSE(blank.Get("Enable").Bool());
}

TEST_F(MenuAdmin, WithoutTheConfigurationRightNothingChanges) {
  auto b = Login("ann");
  std::string key = PageKey(kAppA, "acl");
  // Covers every menu route with requests that would be valid for an account holding the right, so
  // the missing right is the only reason to refuse.
  struct Case {
    const char* route;
    M body;
  } cases[] = {
      {"getmenulist", M()},
      {"getmenu2", M{{"Id", "ACL1_MA"}}},
      {"getmenumanagementreferences", M()},
      {"savemenu", M{{"Mode", "create"}, {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "x"}})}}},
      {"savemenu", M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MA"}, {"Title", "x"}})}}},
      {"removemenu", M{{"Id", "ACL1_MA"}}},
  };
  for (const auto& c : cases) {
    Answer a = Post(b, std::string("/duv-ev/acl/") + c.route + "?key=" + key, Json(c.body));
    // A refusal is reported inside the answer, with IsError and a message, while the HTTP status
    // stays 200.
    ASSERT_EQ(a.status, 200) << c.route;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << c.route;
  }
  // Looks into the store after all requests, as a refusal message alone would not prove that
  // nothing was written.
  EXPECT_TRUE(AclRows("acl_access", "_id", Value("ACL1_NEW")).empty());
  auto rows = AclRows("acl_access", "_id", Value("ACL1_MA"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("title"), "Alpha");
}

TEST_F(MenuAdmin, TheRightOfTheSectionOpensIt) {
  // A role of A with Read on CONFIGURATION may list, not save.
  const std::string role = "SS_APP_" + kAppA + "_ACL1CONFREADER";
  AddAccount("acl1confreader", {role});
  InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"ispartofadmin", false}});
  // The right is a row that links the role to the access id SS_APP_, application and
  // _CONFIGURATION; the group itself is marked as not part of the administrators, so this row is
  // what opens the list.
  InsertAcl("acl_accessibility",
            RightRow("acl1-conf", role, "SS_APP_" + kAppA + "_CONFIGURATION", "Configuration", Flags({"read"})));
  auto b = Login("acl1confreader");
  std::string key = PageKey(kAppA, "acl");
  Answer list = Post(b, "/duv-ev/acl/getmenulist?key=" + key, "{}");
  EXPECT_FALSE(list.json.AsM().Get("IsError").Bool()) << list.body;
  Answer save = Post(b, "/duv-ev/acl/savemenu?key=" + key,
                     Json(M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MA"}, {"Title", "x"}})}}));
  EXPECT_EQ(save.json.AsM().GetString("Message"), "Access denied");
  // Clean does not know these ids. The checks above are all non-fatal, so a failed one still lets
  // the removal run; an ASSERT there would return before it.
  RemoveAcl("acl_accessibility", "_id", Value("acl1-conf"));
  RemoveAcl("acl_groups", "_id", Value(role));
  RemoveAcl("acl_users", "_id", Value("u-acl1confreader"));
}

// Each route needs its own right: Read to list and read, Create or Update by the mode, Delete to remove.
TEST_F(MenuAdmin, EachRouteNeedsItsOwnRight) {
  const std::string role = "SS_APP_" + kAppA + "_ACL1CONFRIGHTS";
  AddAccount("acl1confrights", {role});
  InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"ispartofadmin", false}});
  // The login happens before any right is stored, and the loop swaps the right during the same
  // session. The table can only hold if a changed right takes effect without a new login.
  auto b = Login("acl1confrights");
  std::string key = PageKey(kAppA, "acl");
  auto call = [&](const std::string& route, const M& body) {
    return Post(b, "/duv-ev/acl/" + route + "?key=" + key, Json(body));
  };
  // One row per right. The list column stands for both reading routes, getmenulist and getmenu2.
  struct Case {
    const char* right;
    bool list, create, edit, remove;
  } cases[] = {
      {"read", true, false, false, false},
      {"create", false, true, false, false},
      {"update", false, false, true, false},
      {"delete", false, false, false, true},
  };
  for (const auto& c : cases) {
    // Earlier passes may have created ACL1_NEW or edited or removed ACL1_MA, so each pass starts
    // again from one item titled "Alpha".
    Clean();
    Item("ACL1_MA", "Alpha", {"duv-ev#" + kAppA});
    // Replaces the row of the previous pass, so that the role holds exactly one right at a time.
    RemoveAcl("acl_accessibility", "_id", Value("acl1-conf-right"));
    InsertAcl("acl_accessibility", RightRow("acl1-conf-right", role, "SS_APP_" + kAppA + "_CONFIGURATION",
                                            "Configuration", Flags({c.right})));
    // Asks only whether the request got through the rights check; another error message also
    // counts as passed. The store checks between the calls show whether the request had its
    // effect.
    auto passed = [](const Answer& a) { return a.json.AsM().GetString("Message") != "Access denied"; };
    EXPECT_EQ(passed(call("getmenulist", M())), c.list) << c.right;
    EXPECT_EQ(passed(call("getmenu2", M{{"Id", "ACL1_MA"}})), c.list) << c.right;
    EXPECT_EQ(passed(call("savemenu", M{{"Mode", "create"}, {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "New"}})}})),
              c.create)
        << c.right;
    EXPECT_EQ(AclRows("acl_access", "_id", Value("ACL1_NEW")).size(), c.create ? 1u : 0u) << c.right;
    EXPECT_EQ(passed(call("savemenu", M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MA"}, {"Title", "Edited"}})}})),
              c.edit)
        << c.right;
    EXPECT_EQ(AclRows("acl_access", "_id", Value("ACL1_MA")).at(0).GetString("title"), c.edit ? "Edited" : "Alpha")
        << c.right;
    // Removal is the last call because the edit and its check need ACL1_MA to exist.
    EXPECT_EQ(passed(call("removemenu", M{{"Id", "ACL1_MA"}})), c.remove) << c.right;
    EXPECT_EQ(AclRows("acl_access", "_id", Value("ACL1_MA")).size(), c.remove ? 0u : 1u) << c.right;
  }
  RemoveAcl("acl_accessibility", "_id", Value("acl1-conf-right"));
  RemoveAcl("acl_groups", "_id", Value(role));
  RemoveAcl("acl_users", "_id", Value("u-acl1confrights"));
}

// The administrator of A changes no items of another application or of the portal, whatever it posts.
TEST_F(MenuAdmin, ItemsOfOtherApplicationsAreOutOfReach) {
  auto b = Login("dora");
  std::string key = PageKey(kAppA, "acl");
  // The cases separate two questions: which application the payload claims and who owns the id
  // already stored. Creating over ACL1_MO while claiming application A must still be refused, so a
  // claim in the payload does not outweigh the stored owner.
  struct Case {
    const char* what;
    std::string route;
    M body;
  } cases[] = {
      {"create in B", "savemenu",
       M{{"Mode", "create"},
         {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "New"},
                          {"Application", Value(toolkit::List{Value("duv-ev#" + kAppB)})}})}}},
      {"create in the portal", "savemenu",
       M{{"Mode", "create"},
         {"Data", Value(M{{"_id", "ACL1_NEW"}, {"Title", "New"}, {"Application", Value(toolkit::List{Value("main")})}})}}},
      {"create over an item of B", "savemenu",
       M{{"Mode", "create"}, {"Data", Value(M{{"_id", "ACL1_MB"}, {"Title", "Changed"}})}}},
      {"create over an item of the portal", "savemenu",
       M{{"Mode", "create"},
         {"Data", Value(M{{"_id", "ACL1_MO"}, {"Title", "Changed"},
                          {"Application", Value(toolkit::List{Value("duv-ev#" + kAppA)})}})}}},
      {"edit of B", "savemenu", M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MB"}, {"Title", "Changed"}})}}},
      {"edit of the portal", "savemenu", M{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MO"}, {"Title", "Changed"}})}}},
      {"removal of B", "removemenu", M{{"Id", "ACL1_MB"}}},
      {"removal of the portal", "removemenu", M{{"Id", "ACL1_MO"}}},
  };
  for (const auto& c : cases) {
    Answer a = Post(b, "/duv-ev/acl/" + c.route + "?key=" + key, Json(c.body));
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << c.what << ": " << a.body;
  }
  EXPECT_TRUE(AclRows("acl_access", "_id", Value("ACL1_NEW")).empty());
  for (const char* id : {"ACL1_MB", "ACL1_MO"}) {
    auto rows = AclRows("acl_access", "_id", Value(id));
    ASSERT_EQ(rows.size(), 1u) << id;
    EXPECT_NE(rows[0].GetString("title"), "Changed") << id;
    // Still one entry, so no refused request added application A to the item's list.
    EXPECT_EQ(rows[0].Get("application").Len(), 1u) << id;
  }
  // Items of duv-ev itself are duv-ev's own administration: out of reach of A's administrator, within
  // reach of a duv-ev administrator.
  const M edit{{"Mode", "edit"}, {"Data", Value(M{{"_id", "ACL1_MG"}, {"Title", "Global 2"}})}};
  // The same body is posted twice, first by the administrator of A and then by the duv-ev
  // administrator, so the different outcome comes from the account and page and not from the data.
  Answer global = Post(b, "/duv-ev/acl/savemenu?key=" + key, Json(edit));
  EXPECT_EQ(global.json.AsM().GetString("Message"), "Access denied") << global.body;
  EXPECT_NE(AclRows("acl_access", "_id", Value("ACL1_MG")).at(0).GetString("title"), "Global 2");
  auto vera = Login("vera");
  Answer byAdministrator = Post(vera, "/duv-ev/acl/savemenu", Json(edit));
  EXPECT_FALSE(byAdministrator.json.AsM().Get("IsError").Bool()) << byAdministrator.body;
}

}  // namespace
}  // namespace duvev_acl_test
