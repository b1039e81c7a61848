// rud-ev's menu management over HTTP against the embedded store: the list of rud-ev's items in any letter
// case by stored index, the single reads under the JSON keys, saves in every mode (Icon, groups and
// undeclared stored keys kept), removals, the audit entries, the "RBCONF" rights and the rule that only
// rud-ev's items change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Each test starts from the same state: a single RBCONF grant for RB_ADMIN, no menu items and no
// log entries. The static helpers read and write the store directly, so a test can compare what a
// request answered with what was really stored.
class AclMenu : public ServerTest {
 protected:
  // The base's SetUp runs first, then the rights and both tables are emptied. Tests count on that:
  // Audits counts over the whole log, and several tests expect acl_access to be empty or to hold
  // exactly one row.
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    // The three maps are the scopes of one grant, the first being the global one; the other two
    // stay empty. The logins as "ada" below work through this grant, so dropping one of the four
    // rights here makes the matching requests of those tests fail.
    AddRights("RB_ADMIN", "RBCONF", "/rud-ev/acl/default",
              M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}}, M(), M());
    ClearTable("acl_access");
    ClearTable("acl_log");
  }
  // Reads the rows first and then deletes them one at a time by their own "_id", so it needs no
  // filter that matches everything. On an empty table the loop does nothing.
  static void ClearTable(const std::string& table) {
    for (const M& r : AclRows(table)) {
      auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", r.Get("_id"))})->Delete();
      q->Exec(M());
      q->Close();
    }
  }
  // A stored item as the access control keeps it: "_id" and "id", lower-case keys, and the second
  // version's list of applications.
  static void StoreItem(const std::string& id, int64_t index, const std::string& parent = "") {
    // The row carries "applications" but no "application". The test of the application names
    // relies on that difference, so adding the second key here would take away its case of an item
    // that names none.
    InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", "Item " + id}, {"category", int64_t{2}},
                              {"icon", "fa-star"}, {"parentid", parent}, {"url", "/rud-ev/" + id}, {"index", index},
                              {"group1", "g1"}, {"group2", "g2"}, {"group3", "g3"}, {"enable", true},
                              {"specialaccess1", ""}, {"specialaccess2", ""}, {"specialaccess3", ""},
                              {"specialaccess4", ""}, {"applications", Value(toolkit::List{Value("rud-ev")})}});
  }
  // Compares the id exactly, letter case included, and returns the first match.
  static M Row(const std::string& id) {
    for (const M& r : AclRows("acl_access"))
      if (r.GetString("_id") == id) return r;
    // The nil map stands for "no such row" and is what the IsNil checks look for; an empty map
    // would not say the same.
    return M::Nil();
  }
  // A body that is no JSON object fails the test with the raw body as its message. The empty map
  // returned then lets the remaining checks run instead of calling AsM on another kind of value.
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Each matching row adds 1, since the two comparisons joined by && give a bool. The user is not
  // part of the match, so entries made by other logins count as well.
  static size_t Audits(const std::string& action) {
    size_t n = 0;
    for (const M& r : AclRows("acl_log")) n += r.GetString("module") == "Menu Management" && r.GetString("do") == action;
    return n;
  }
  // Builds the body of a savemenu request. The mode is passed through untouched, which lets tests
  // send "Create", "create" or an empty text and see how each is taken.
  static std::string Save(Browser& /*b*/, const std::string& mode, const M& data) {
    return toolkit::Jsonify(Value(M{{"Mode", mode}, {"Data", Value(data)}}));
  }
  // The posted values differ from those of StoreItem on purpose: category 3 against 2, Enable
  // false against true, Icon "fa-posted" against "fa-star", Group1 "posted" against "g1".
  // Whichever value a row holds after a save therefore shows which side won. Group2, Group3 and
  // the applications are not posted at all.
  static M Edit(const std::string& id, const std::string& title, const std::string& parent) {
    return M{{"_id", id},        {"Title", title},  {"Category", int64_t{3}},  {"ParentId", parent},
             {"Url", "/u/" + id}, {"Index", int64_t{9}}, {"Enable", false},       {"Icon", "fa-posted"},
             {"Group1", "posted"}, {"SpecialAccess1", "s1"}, {"SpecialAccess4", "s4"}};
  }
};

TEST_F(AclMenu, TheListHoldsRetailItemsInAnyCaseByIndexWithStoredKeys) {
  // The rows go in with indexes 30, 10 and 20, so neither the insertion order nor the order of the
  // ids can produce the expected list by chance.
  StoreItem("RBTHIRD", 30);
  StoreItem("rbfirst", 10, "RBTHIRD");
  StoreItem("RbSecond", 20);
  StoreItem("SSDUV", 5);
  StoreItem("CBWEB", 15);
  // This id contains "RB" but does not begin with it, and it has the lowest index. A filter that
  // searched anywhere in the id would put it first in the list.
  StoreItem("XRB", 1);
  Browser b = Login("ada");
  M list = Envelope(Post(b, "/rud-ev/acl/getmenulist", ""));
  EXPECT_FALSE(list.Get("IsError").Bool()) << toolkit::Jsonify(Value(list));
  std::vector<std::string> ids;
  for (const Value& r : list.Get("Data").Items()) ids.push_back(r.AsM().GetString("id"));
  // Indexes 10, 20 and 30 remain in that order once 1 (XRB), 5 (SSDUV) and 15 (CBWEB) are filtered
  // out. The ids come back in the letter case they were stored in.
  EXPECT_EQ(ids, (std::vector<std::string>{"rbfirst", "RbSecond", "RBTHIRD"}));
  M first = list.Get("Data").Items()[0].AsM();
  EXPECT_EQ(first.GetString("title"), "Item rbfirst");
  EXPECT_EQ(first.GetString("parentid"), "RBTHIRD");
  // The list passes the stored lower-case keys on, while getmenu below answers the same item under
  // "Title" and "ParentId". Callers cannot treat the two shapes alike.
  EXPECT_FALSE(first.Has("Title"));

  M one = Envelope(Post(b, "/rud-ev/acl/getmenu", R"({"Id":"rbfirst"})"));
  ASSERT_TRUE(one.Get("Data").IsMap()) << toolkit::Jsonify(Value(one));
  EXPECT_EQ(one.Get("Data").AsM().GetString("Title"), "Item rbfirst");
  EXPECT_EQ(one.Get("Data").AsM().GetString("ParentId"), "RBTHIRD");
  EXPECT_EQ(one.Get("Data").AsM().GetString("_id"), "rbfirst");
  // Reading an unknown id is an error with a message, unlike removing one, which answers a bare
  // null.
  M missing = Envelope(Post(b, "/rud-ev/acl/getmenu", R"({"Id":"RBNONE"})"));
  EXPECT_TRUE(missing.Get("IsError").Bool());
  EXPECT_FALSE(missing.GetString("Message").empty());

  M refs = Envelope(Post(b, "/rud-ev/acl/getmenumanagementreferences", ""));
  // The references hold a blank item with its keys present and zero values in them: empty texts,
  // index 0 and Enable false.
  M blank = refs.Get("Data").AsM().Get("MenuData").AsM();
  EXPECT_EQ(blank.GetString("_id"), "");
  EXPECT_EQ(blank.GetString("Title"), "");
  EXPECT_EQ(blank.GetInt("Index"), 0);
  // The kind is checked apart from the value, so a missing Enable fails here whatever Bool gives
  // for an absent value.
  EXPECT_EQ(blank.Get("Enable").Kind(), toolkit::Kind::Bool);
  EXPECT_FALSE(blank.Get("Enable").Bool());
  EXPECT_TRUE(blank.Has("SpecialAccess4"));
}

TEST_F(AclMenu, EditsInEveryOtherModeKeepIconGroupsAndApplicationsAndOverwriteTheRest) {
  // "Create" with a capital C belongs with the edits here; the exact lower-case "create" has its
  // own test. An empty mode is accepted as long as the key is there.
  for (const char* mode : {"Create", "edit", ""}) {
    // Every pass needs a freshly stored row, or the second mode would be checked against values
    // the first one had already written. The log is left alone, so its entries add up over the
    // passes.
    ClearTable("acl_access");
    StoreItem("RBEDIT", 4);
    Browser b = Login("ada");
    M got = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, mode, Edit("RBEDIT", std::string("Edited ") + mode, "RBNOPARENT"))));
    EXPECT_FALSE(got.Get("IsError").Bool()) << mode << ": " << toolkit::Jsonify(Value(got));
    M row = Row("RBEDIT");
    ASSERT_FALSE(row.IsNil());
    EXPECT_EQ(row.GetString("title"), std::string("Edited ") + mode);
    EXPECT_EQ(row.GetString("parentid"), "RBNOPARENT") << "no check of the parent";
    EXPECT_EQ(row.GetString("url"), "/u/RBEDIT");
    EXPECT_EQ(row.GetInt("index"), 9);
    EXPECT_EQ(row.GetInt("category"), 3);
    EXPECT_FALSE(row.Get("enable").Bool());
    EXPECT_EQ(row.GetString("specialaccess1"), "s1");
    EXPECT_EQ(row.GetString("specialaccess4"), "s4");
    // The request did post an Icon and a Group1, yet the stored ones stay. The group3 check covers
    // a key that was not posted at all.
    EXPECT_EQ(row.GetString("icon"), "fa-star");
    EXPECT_EQ(row.GetString("group1"), "g1");
    EXPECT_EQ(row.GetString("group3"), "g3");
    EXPECT_EQ(toolkit::Jsonify(row.Get("applications")), "[\"rud-ev\"]") << mode;
    EXPECT_EQ(row.GetString("id"), "RBEDIT");
  }
  // One entry for each of the three modes.
  EXPECT_EQ(Audits("Save Menu Management"), 3u);
}

TEST_F(AclMenu, CreatesReplaceAnExistingRetailItemAndRefuseAnyOtherID) {
  StoreItem("RBOLD", 2);
  Browser b = Login("ada");
  // Creating over an existing id is no error. It overwrites the title and index like an edit does
  // and keeps the stored icon, groups and applications.
  M over = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, "create", Edit("RBOLD", "Created over", ""))));
  EXPECT_FALSE(over.Get("IsError").Bool()) << toolkit::Jsonify(Value(over));
  M row = Row("RBOLD");
  EXPECT_EQ(row.GetString("title"), "Created over");
  EXPECT_EQ(row.GetInt("index"), 9);
  EXPECT_EQ(row.GetString("icon"), "fa-star");
  EXPECT_EQ(row.GetString("group2"), "g2");
  EXPECT_EQ(toolkit::Jsonify(row.Get("applications")), "[\"rud-ev\"]");

  M fresh = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, "create", Edit("RBFRESH", "Fresh", "RBOLD"))));
  EXPECT_FALSE(fresh.Get("IsError").Bool());
  // With no stored row to take them from, icon and group1 end up empty: the posted "fa-posted" and
  // "posted" are dropped for new items too.
  EXPECT_EQ(Row("RBFRESH").GetString("icon"), "");
  EXPECT_EQ(Row("RBFRESH").GetString("group1"), "");
  EXPECT_EQ(Row("RBFRESH").GetString("id"), "RBFRESH");

  // Only rud-ev's items are made here: no id (which would draw a random one rud-ev never lists) and
  // another application's id are refused, nothing stored.
  const std::string before = toolkit::Jsonify(Value(AclRows("acl_access")));
  for (const char* id : {"", "CBPROBE", "cbprobe", "SSMENU", "PORTALX"}) {
    M refused = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, "create", Edit(id, "Probe", ""))));
    EXPECT_TRUE(refused.Get("IsError").Bool()) << id << " " << toolkit::Jsonify(Value(refused));
    EXPECT_EQ(refused.GetString("Message"), "Access denied") << id;
  }
  // Comparing the JSON text of the whole table catches an added row as well as a changed or
  // removed one, which a check by id would miss.
  EXPECT_EQ(toolkit::Jsonify(Value(AclRows("acl_access"))), before);
}

// The top menu lists only the items naming the application: a saved item naming none is named rud-ev's
// (a new one, one stored before without the name), one naming applications keeps them.
TEST_F(AclMenu, ASavedItemNamesTheApplicationTheTopMenuAsksFor) {
  // StoreItem fills "applications" only, so this item counts as naming no application even though
  // "rud-ev" appears in its row.
  StoreItem("RBBARE", 1);
  InsertAcl("acl_access", M{{"_id", "RBSHARED"}, {"id", "RBSHARED"}, {"title", "Shared"}, {"category", int64_t{2}},
                            {"enable", true}, {"application", Value(toolkit::List{Value("rud-ev"), Value("portal")})}});
  // A list that is present but empty is treated like a missing one: [] becomes ["rud-ev"] after
  // the save.
  InsertAcl("acl_access", M{{"_id", "RBEMPTY"}, {"id", "RBEMPTY"}, {"title", "Empty"}, {"category", int64_t{2}},
                            {"enable", true}, {"application", Value(toolkit::List{})}});
  Browser b = Login("ada");
  struct Case {
    const char* mode;
    const char* id;
    const char* named;
  };
  // The cases cover a new item, a stored one without the key, one naming two applications and one
  // with an empty list. The comparison is on JSON text, so for RBSHARED it also fails if "rud-ev"
  // were added a second time or the order changed.
  for (const Case& c : {Case{"create", "RBNEW", "[\"rud-ev\"]"}, Case{"edit", "RBBARE", "[\"rud-ev\"]"},
                        Case{"create", "RBSHARED", "[\"rud-ev\",\"portal\"]"}, Case{"edit", "RBEMPTY", "[\"rud-ev\"]"}}) {
    M got = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, c.mode, Edit(c.id, "Saved", ""))));
    EXPECT_FALSE(got.Get("IsError").Bool()) << c.id << " " << toolkit::Jsonify(Value(got));
    EXPECT_EQ(toolkit::Jsonify(Row(c.id).Get("application")), c.named) << c.id;
    EXPECT_EQ(Row(c.id).GetString("title"), "Saved") << c.id;
  }
}

TEST_F(AclMenu, AnEditOfAnUnknownIdStoresNothing) {
  Browser b = Login("ada");
  M got = Envelope(Post(b, "/rud-ev/acl/savemenu", Save(b, "edit", Edit("RBNONE", "Ghost", ""))));
  EXPECT_TRUE(got.Get("IsError").Bool());
  // The first letter is left out so that the check holds for "Not found" and "not found" alike.
  EXPECT_NE(got.GetString("Message").find("ot found"), std::string::npos) << got.GetString("Message");
  // SetUp emptied the table, so a single row here would mean that the edit had inserted the item.
  EXPECT_TRUE(AclRows("acl_access").empty());
}

TEST_F(AclMenu, RemovalsAnswerTheItemOrNullAndLeaveChildrenAndGrants) {
  StoreItem("RBPARENT", 1);
  StoreItem("RBCHILD", 2, "RBPARENT");
  // A grant that points at the item about to be removed, to show below that a removal does not
  // reach into the rights.
  AddRights("RB_USER", "RBPARENT", "/rud-ev/x", M{{"read", true}}, M(), M());
  Browser b = Login("ada");
  M removed = Envelope(Post(b, "/rud-ev/acl/removemenu", R"({"Id":"RBPARENT"})"));
  EXPECT_FALSE(removed.Get("IsError").Bool()) << toolkit::Jsonify(Value(removed));
  // The removal answers the item as it was, under the JSON keys, including the icon that saves do
  // not accept.
  EXPECT_EQ(removed.Get("Data").AsM().GetString("Title"), "Item RBPARENT");
  EXPECT_EQ(removed.Get("Data").AsM().GetString("Icon"), "fa-star");
  EXPECT_TRUE(Row("RBPARENT").IsNil());
  // The child still names RBPARENT although that row is gone: a removal neither moves children up
  // nor deletes them.
  EXPECT_EQ(Row("RBCHILD").GetString("parentid"), "RBPARENT");
  bool grant = false;
  for (const M& r : AclRows("acl_accessibility")) grant |= r.GetString("accessid") == "RBPARENT";
  EXPECT_TRUE(grant) << "the role grants on the id stay";

  // The second removal of the same id finds nothing. Its answer is null and no object, so Envelope
  // cannot be used here; it would fail on the missing map.
  Answer none = Post(b, "/rud-ev/acl/removemenu", R"({"Id":"RBPARENT"})");
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.json.IsNil()) << none.body;
  // Only the first four characters are compared, which allows for a line end after the value.
  EXPECT_EQ(none.body.substr(0, 4), "null");
  // Both requests count, also the one that removed nothing.
  EXPECT_EQ(Audits("Delete Menu Management"), 2u);
}

TEST_F(AclMenu, SavesAndRemovalsAuditAlsoWhenTheBodyDoesNotDecode) {
  Browser b = Login("ada");
  // "Index" is a number, so the text "many" cannot be decoded; below, the numeric Id fails the
  // same way and the last body is no JSON at all.
  M save = Envelope(Post(b, "/rud-ev/acl/savemenu", R"({"Mode":"create","Data":{"Index":"many"}})"));
  EXPECT_TRUE(save.Get("IsError").Bool());
  M removal = Envelope(Post(b, "/rud-ev/acl/removemenu", R"({"Id":12})"));
  EXPECT_TRUE(removal.Get("IsError").Bool());
  M broken = Envelope(Post(b, "/rud-ev/acl/removemenu", "{not json"));
  EXPECT_TRUE(broken.Get("IsError").Bool());
  EXPECT_EQ(Audits("Save Menu Management"), 1u);
  // One entry for the Id of the wrong type and one for the malformed body: the audit does not
  // depend on the body being readable.
  EXPECT_EQ(Audits("Delete Menu Management"), 2u);
  EXPECT_TRUE(AclRows("acl_access").empty());
}

TEST_F(AclMenu, BodiesWithoutTheirKeysAreRefusedAndStoreNothing) {
  StoreItem("RBSTAYS", 1);
  Browser b = Login("ada");
  struct Case {
    const char* route;
    const char* body;
  };
  // In order: no Data, no Mode, Data that is a text, Data holding just an unknown key, and no Id.
  // The second shows that a missing Mode is refused, whereas an empty one that is present counts
  // as an edit.
  const Case cases[] = {
      {"/rud-ev/acl/savemenu", R"({"Mode":"create"})"},
      {"/rud-ev/acl/savemenu", R"({"Data":{"_id":"RBSTAYS","Title":"Taken"}})"},
      {"/rud-ev/acl/savemenu", R"({"Mode":"edit","Data":"RBSTAYS"})"},
      {"/rud-ev/acl/savemenu", R"({"Mode":"create","Data":{"$where":"1"}})"},
      {"/rud-ev/acl/removemenu", "{}"},
  };
  for (const Case& c : cases) {
    M got = Envelope(Post(b, c.route, c.body));
    EXPECT_TRUE(got.Get("IsError").Bool()) << c.body;
    EXPECT_FALSE(got.GetString("Message").empty()) << c.body;
  }
  // The size must be asserted before the title is read, so a stray new row is reported as such.
  // The title check then covers the second case, which posted "Taken" for this very id.
  ASSERT_EQ(AclRows("acl_access").size(), 1u) << "nothing was created";
  EXPECT_EQ(Row("RBSTAYS").GetString("title"), "Item RBSTAYS");
}

TEST_F(AclMenu, OtherApplicationsItemsAreRefusedAndStayUnchanged) {
  StoreItem("SSDUV", 1);
  StoreItem("CBWEB", 2);
  // Both rows are copied before the requests, so the comparison at the end is against the stored
  // state and not against values repeated by hand.
  const M duv = Row("SSDUV");
  const M web = Row("CBWEB");
  Browser b = Login("ada");
  struct Case {
    const char* what;
    const char* route;
    std::string body;
  };
  // The same refusal is expected on each way to change an item: the edit, the capitalised mode,
  // the create over an existing id and the removal.
  const Case cases[] = {
      {"edit", "/rud-ev/acl/savemenu", Save(b, "edit", Edit("SSDUV", "Taken", ""))},
      {"edit in mode Create", "/rud-ev/acl/savemenu", Save(b, "Create", Edit("CBWEB", "Taken", ""))},
      {"create over", "/rud-ev/acl/savemenu", Save(b, "create", Edit("SSDUV", "Taken", ""))},
      {"removal", "/rud-ev/acl/removemenu", R"({"Id":"CBWEB"})"},
  };
  for (const Case& c : cases) {
    M got = Envelope(Post(b, c.route, c.body));
    EXPECT_TRUE(got.Get("IsError").Bool()) << c.what;
    // The exact message matters: these items do exist, so "not found" would mean that the request
    // failed for another reason.
    EXPECT_EQ(got.GetString("Message"), "Access denied") << c.what;
  }
  EXPECT_EQ(toolkit::Jsonify(Value(Row("SSDUV"))), toolkit::Jsonify(Value(duv)));
  EXPECT_EQ(toolkit::Jsonify(Value(Row("CBWEB"))), toolkit::Jsonify(Value(web)));
}

TEST_F(AclMenu, WithoutTheRightsOfRbconfNothingIsReadOrWritten) {
  StoreItem("RBKEEP", 1);
  const M kept = Row("RBKEEP");
  // ann holds RBCONF with Read and Update only.
  AddRights("RB_USER", "RBCONF", "/rud-ev/acl/default", M{{"read", true}, {"update", true}}, M(), M());
  struct Case {
    const char* user;
    const char* route;
    std::string body;
    bool denied;
  };
  // The logins come before the table of cases because the bodies built by Save take the browsers
  // as arguments.
  Browser ann = Login("ann");
  Browser eve = Login("eve");
  // Each action asks for its own right: with Read and Update, ann can list the items but can
  // neither create nor remove one. Her list request is the counter-check that her session works
  // and the refusals come from the rights. eve has no grant and is refused on all five routes.
  const Case cases[] = {
      {"eve", "/rud-ev/acl/getmenulist", "", true},
      {"eve", "/rud-ev/acl/getmenu", R"({"Id":"RBKEEP"})", true},
      {"eve", "/rud-ev/acl/getmenumanagementreferences", "", true},
      {"eve", "/rud-ev/acl/savemenu", Save(eve, "edit", Edit("RBKEEP", "Taken", "")), true},
      {"eve", "/rud-ev/acl/removemenu", R"({"Id":"RBKEEP"})", true},
      {"ann", "/rud-ev/acl/savemenu", Save(ann, "create", Edit("RBNEW", "New", "")), true},
      {"ann", "/rud-ev/acl/removemenu", R"({"Id":"RBKEEP"})", true},
      {"ann", "/rud-ev/acl/getmenulist", "", false},
  };
  for (const Case& c : cases) {
    // A reference, so the requests of one user share one session.
    Browser& b = std::string(c.user) == "ann" ? ann : eve;
    M got = Envelope(Post(b, c.route, c.body));
    EXPECT_EQ(got.Get("IsError").Bool(), c.denied) << c.user << " " << c.route;
    if (c.denied) { EXPECT_EQ(got.GetString("Message"), "Access denied") << c.user << " " << c.route; }
  }
  EXPECT_EQ(toolkit::Jsonify(Value(Row("RBKEEP"))), toolkit::Jsonify(Value(kept)));
  EXPECT_TRUE(Row("RBNEW").IsNil());
  // Missing rights stop a request before its audit entry is written, while an undecodable body
  // from a user with the rights still leaves one.
  EXPECT_EQ(Audits("Save Menu Management"), 0u) << "a refused request writes no audit entry";
  EXPECT_EQ(Audits("Delete Menu Management"), 0u);

  // This browser never logged in. The answer names the session and not the rights, so the two
  // refusals can be told apart.
  Browser anon;
  M session = Envelope(Post(anon, "/rud-ev/acl/savemenu", Save(anon, "create", Edit("RBNEW", "New", ""))));
  EXPECT_EQ(session.GetString("Message"), "Session is not active");
  EXPECT_TRUE(Row("RBNEW").IsNil());
}

}  // namespace
}  // namespace rudev_controllers_test
