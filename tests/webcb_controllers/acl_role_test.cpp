// web-cb's role administration over HTTP with the embedded store: the rights rows and grants a save
// derives from the posted rows, the save's way back when a write fails, the list's in-use marks, the
// removal of free roles only, the rights gate, and the role workbook read back by two readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/report_names.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "workbook_check/workbook_check.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

std::string Json(const M& m) { return toolkit::Jsonify(Value(m)); }

// A posted rights row: the scopes' rights named as "Global.Read", "Country.Upload", ...
M RightsRow(const std::string& accessID, const std::string& parentID, const std::string& url,
            const std::vector<std::string>& rights = {}, bool allow = false) {
  // The posted "ID" is the same fixed text in each row. A later test checks that it is not what
  // gets stored, so the server has to give the rows ids of its own.
  M row{{"ID", "posted-id"}, {"AccessID", accessID}, {"Title", "Title of " + accessID}, {"Url", url},
        {"ParentID", parentID}, {"AllowStatus", allow}};
  for (const char* scope : {"Global", "Region", "Country"}) {
    M flags;
    for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"})
      flags.Set(r, Value(false));
    // The scope is matched with its dot and at position 0. For "Country.Upload" the Global and
    // Region passes find nothing; in the Country pass the dot is at 7, so the text from 8 on,
    // "Upload", names the flag to set. A scope without a match keeps its seven flags false.
    for (const std::string& want : rights)
      if (want.rfind(std::string(scope) + ".", 0) == 0) flags.Set(want.substr(want.find('.') + 1), Value(true));
    row.Set(scope, Value(flags));
  }
  return row;
}

// Besides making requests, the helpers read the store directly, so the tests can compare what a
// route answers with what was really written. The tables are shared by the tests of the suite,
// which is why nearly each test works on a role id of its own.
class AclRoles : public ServerTest {
 protected:
  // A POSIX zone text counts hours west of UTC, so "-9" in it means nine hours east. tzset makes
  // the C library read the variable again. Both stand before the guard, so the zone is set on each
  // call.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The workbook prints local dates: the server runs nine hours east of UTC.
    ::setenv("TZ", "<+09>-9", 1);
    ::tzset();
    // Keeps the fixed-id rows and accounts below from being inserted again if the set-up runs more
    // than once in the process.
    static bool once = false;
    if (once) return;
    once = true;
    // Gives one role its rights on CONFIGROLE, the id behind the role pages. The row's id is built
    // from the role's, so "CB_ROLEADMIN" gets "r-CB_ROLEADMIN", and calling this twice for one
    // role would repeat an id.
    auto grant = [](const std::string& role, const M& rights) {
      InsertAcl("acl_accessibility", M{{"_id", "r-" + role}, {"roleid", role}, {"accessid", "CONFIGROLE"},
                                       {"allowstatus", true}, {"global", rights}});
    };
    grant("CB_ROLEADMIN", M{{"create", true}, {"read", true}, {"update", true}, {"delete", true}});
    // Reading without create, update or delete: this role may open the list but must be refused by
    // the save and remove routes.
    grant("CB_ROLEREADER", M{{"read", true}});
    AddAccount("roleadmin", {"CB_ROLEADMIN"});
    AddAccount("rolereader", {"CB_ROLEREADER"});
    // No rights row is inserted here for "CB_NOTHING", so this account can sign in and is then
    // denied even the reading routes.
    AddAccount("nobody", {"CB_NOTHING"});
    // The menu items the tests post rows for are web-cb's own (a role carries rights on those only).
    for (const char* id : {"CLOSED", "FOLDERCHILD", "FOLDERPARENT", "LEAF", "LEAFPARENT", "LOGOUT", "NEW", "NOTHING",
                           "OLDONE", "OLDTWO", "POSTEDOPEN", "REPORTS", "UPL", "UPLCHILD"})
      InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", id}, {"category", 2}, {"enable", true},
                                {"application", Value(List{Value("web-cb")})}});
    // And one of a duv-ev hosted application.
    InsertAcl("acl_access", M{{"_id", "SS_APP_6f08000000000000000000aa_INITIATIVE"},
                              {"id", "SS_APP_6f08000000000000000000aa_INITIATIVE"}, {"title", "Initiatives"},
                              {"category", 2}, {"enable", true},
                              {"application", Value(List{Value("duv-ev#6f08000000000000000000aa")})}});
  }

  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Posts the three parts a role save consists of. The id in the data is given as a user would
  // type it, such as "finance", while the helpers that read the store need the stored form
  // "CB_FINANCE".
  static Answer Save(Browser& b, const std::string& mode, const M& data, const List& rows) {
    return Post(b, "/web-cb/acl/saverole", Json(M{{"Mode", mode}, {"Data", Value(data)}, {"Accessibility", Value(rows)}}));
  }
  // The stored rows of the role, in the store's order.
  static std::vector<M> RowsOf(const std::string& roleID) {
    // The order is kept as the store gives it because the test of the posted rows pairs them with
    // its cases by index. Use Snapshot where the order must not matter.
    std::vector<M> out;
    for (const M& r : AclRows("acl_accessibility"))
      if (r.GetString("roleid") == roleID) out.push_back(r);
    return out;
  }
  // Looks the role up by its stored id and returns the nil map if there is none, so a test can
  // tell "no such role" from a role with blank fields.
  static M RoleRow(const std::string& id) {
    for (const M& r : AclRows("acl_groups"))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // The role's grants as "<access id>=<value>", in their order.
  static std::vector<std::string> Grants(const std::string& id) {
    std::vector<std::string> out;
    // Held in a named variable so that the value outlives the loop that walks its items.
    const Value grants = RoleRow(id).Get("grants");
    for (const Value& g : grants.Items())
      out.push_back(g.AsM().GetString("accessid") + "=" + toolkit::Jsonify(g.AsM().Get("accessvalue")));
    return out;
  }
  // What the store holds of a role: its record and its rows, these in the order of their ids (a row put
  // back after a failed save stands last in the store's order).
  static std::string Snapshot(const std::string& id) {
    // The set sorts the rows by their JSON text, which makes two snapshots equal even if the store
    // returns the rows in another order. Rows with different ids have different texts, so none is
    // lost by folding.
    std::set<std::string> rows;
    for (const M& r : RowsOf(id)) rows.insert(toolkit::Jsonify(Value(r)));
    // For an unknown role this is the text of the nil map with no rows behind it. A snapshot taken
    // before a refused create is therefore still useful: it changes as soon as the role or a row
    // of it is stored.
    std::string s = toolkit::Jsonify(Value(RoleRow(id)));
    for (const std::string& r : rows) s += "\n" + r;
    return s;
  }
  // The module is fixed to the role pages, so just the action is passed in. Callers compare two
  // counts, since other tests save roles too.
  static size_t AuditRows(const std::string& doing) {
    size_t n = 0;
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("module") == "Role Management" && row.GetString("do") == doing) ++n;
    return n;
  }
};

TEST_F(AclRoles, ANewRoleIsStoredUnderItsPrefixedUpperCaseIdForThisApplicationOnly) {
  Browser admin = Login("roleadmin");
  // The id is posted in lower case and without a prefix, and the record names another application.
  // Stored, it must be "CB_FINANCE" and belong to web-cb alone, whatever was posted.
  M answer = Envelope(Save(admin, "create", M{{"_id", "finance"}, {"Title", "Finance"}, {"Enable", true},
                                              {"Applications", Value(List{Value("other-app")})}},
                           List{Value(RightsRow("SCORECARD", "", "/web-cb/scorecard", {"Global.Read"}))}));
  EXPECT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  EXPECT_TRUE(answer.Get("Data").IsNil());
  M role = RoleRow("CB_FINANCE");
  ASSERT_FALSE(role.IsNil());
  EXPECT_EQ(role.GetString("title"), "Finance");
  EXPECT_EQ(toolkit::Jsonify(role.Get("applications")), R"(["web-cb"])");
  // The id as typed must not exist as a second record beside the prefixed one.
  EXPECT_TRUE(RoleRow("finance").IsNil());
}

TEST_F(AclRoles, ACreateOfAnExistingIdKeepsTheFlagsTheRouteNeverSets) {
  // Saved directly to the store, because the flags are ones the route does not set. The id already
  // has the form that "flagged" will be turned into, so the create below lands on this record.
  acl::v2::Group g;
  g.ID = "CB_FLAGGED";
  g.Title = "Flagged";
  g.IsImportant = true;
  g.IsPartOfAdmin = true;
  g.IsDisplayRiskIssues = true;
  ASSERT_FALSE(acl::v2::Save(g));
  Browser admin = Login("roleadmin");
  // One flag is posted as false and the other two are left out. All three must stay true, so
  // neither a posted value nor a missing one may overwrite them, while the title does change.
  M answer = Envelope(Save(admin, "create", M{{"_id", "flagged"}, {"Title", "Renamed"}, {"IsPartOfAdmin", false}}, {}));
  EXPECT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  M role = RoleRow("CB_FLAGGED");
  EXPECT_EQ(role.GetString("title"), "Renamed");
  EXPECT_TRUE(role.Get("isimportant").Bool());
  EXPECT_TRUE(role.Get("ispartofadmin").Bool());
  EXPECT_TRUE(role.Get("isdisplayriskissues").Bool());
}

TEST_F(AclRoles, AChangeOfAnUnknownRoleFailsAndWritesNoRow) {
  Browser admin = Login("roleadmin");
  // Counts the whole table and not just one role's rows, so a row written under any role id would
  // be noticed.
  const size_t rowsBefore = AclRows("acl_accessibility").size();
  M answer = Envelope(Save(admin, "update", M{{"_id", "nosuchrole"}},
                           List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"}))}));
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_NE(answer.GetString("Message"), "");
  EXPECT_EQ(AclRows("acl_accessibility").size(), rowsBefore);
  EXPECT_TRUE(RoleRow("CB_NOSUCHROLE").IsNil());
}

TEST_F(AclRoles, PostedRowsGiveTheirOpenStatusGrantsAndReopenedFolderParents) {
  Browser admin = Login("roleadmin");
  // Pairs a posted row with the open status it must have once stored, which is not always the
  // status posted.
  struct Case {
    M row;
    bool storedOpen;
  };
  // A row is stored open if it holds any right in any scope or was posted open. In addition a
  // folder, marked by the address "#", is opened by an open child that is itself a folder. That
  // opens FOLDERPARENT, but not LEAFPARENT, whose child has a real address.
  const std::vector<Case> cases = {
      {RightsRow("CLOSED", "CLOSEDPARENT", "/web-cb/closed"), false},       // nothing held: no grant
      {RightsRow("LOGOUT", "", "/web-cb/logout"), false},                   // granted all the same
      {RightsRow("UPL", "UPLPARENT", "/web-cb/upl", {"Country.Upload"}), true},
      {RightsRow("FOLDERPARENT", "", "#"), true},                           // reopened by its open child folder
      {RightsRow("FOLDERCHILD", "FOLDERPARENT", "#", {"Global.Read"}), true},
      {RightsRow("LEAFPARENT", "", "#"), false},                            // an open leaf does not reopen it
      {RightsRow("LEAF", "LEAFPARENT", "/web-cb/leaf", {"Region.Create"}), true},
      {RightsRow("UPLCHILD", "UPL", "/web-cb/uplchild", {"Global.Read"}), true},
      {RightsRow("POSTEDOPEN", "", "/web-cb/open", {}, true), true},        // posted open stays open
  };
  List posted;
  for (const Case& c : cases) posted.push_back(Value(c.row));
  M answer = Envelope(Save(admin, "create", M{{"_id", "rules"}, {"Title", "Rules"}}, posted));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));

  std::vector<M> rows = RowsOf("CB_RULES");
  // Fatal, because the loop below uses the positions of the cases to index the stored rows.
  ASSERT_EQ(rows.size(), cases.size());
  std::set<std::string> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    const M& want = cases[i].row;
    EXPECT_EQ(rows[i].GetString("accessid"), want.GetString("AccessID")) << i;
    EXPECT_EQ(rows[i].Get("allowstatus").Bool(), cases[i].storedOpen) << want.GetString("AccessID");
    EXPECT_EQ(rows[i].GetString("title"), want.GetString("Title"));
    EXPECT_EQ(rows[i].GetString("parentid"), want.GetString("ParentID"));
    // Jsonify puts quotes around a text, so the expected value has to include them.
    EXPECT_NE(toolkit::Jsonify(rows[i].Get("_id")), R"("posted-id")");
    ids.insert(toolkit::Jsonify(rows[i].Get("_id")));
  }
  EXPECT_EQ(ids.size(), cases.size()) << "every row has a fresh id of its own";
  // The reopened parent keeps its rights as posted (none).
  EXPECT_FALSE(rows[3].Get("global").AsM().Get("read").Bool());
  // Index 2 is UPL, the third case, whose single right is Country.Upload. A right in one scope is
  // enough to open the row, and the right itself must be stored in that scope.
  EXPECT_TRUE(rows[2].Get("country").AsM().Get("upload").Bool());
  // Traced in posted order: CLOSED gives nothing and LOGOUT is granted although its row is closed.
  // UPL brings its parent UPLPARENT, which has no row of its own. FOLDERPARENT and LEAFPARENT come
  // after their children, because the child's grant adds them. UPLCHILD's parent is UPL, already
  // granted, so it is not repeated.
  EXPECT_EQ(Grants("CB_RULES"),
            (std::vector<std::string>{"LOGOUT=15", "UPL=15", "UPLPARENT=15", "FOLDERCHILD=15", "FOLDERPARENT=15",
                                      "LEAF=15", "LEAFPARENT=15", "UPLCHILD=15", "POSTEDOPEN=15"}));

  // A second save replaces the rows as a whole.
  answer = Envelope(Save(admin, "update", M{{"_id", "rules"}, {"Title", "Rules"}},
                         List{Value(RightsRow("LEAF", "", "/web-cb/leaf", {"Global.Delete"}))}));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  rows = RowsOf("CB_RULES");
  // Nine rows shrink to one, so the rows not posted again are gone and not merely closed. The row
  // no longer names a parent, which is why LEAFPARENT also disappears from the grants.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].Get("global").AsM().Get("delete").Bool());
  EXPECT_EQ(Grants("CB_RULES"), (std::vector<std::string>{"LEAF=15"}));
}

// The audit row is owed for the attempt, not for its success. The broken body can't be parsed, so
// the row must not depend on anything read from it.
TEST_F(AclRoles, ASaveIsAuditedEvenWhenItsBodyCannotBeRead) {
  Browser admin = Login("roleadmin");
  const size_t before = AuditRows("Save Role");
  M answer = Envelope(Post(admin, "/web-cb/acl/saverole", "{not json"));
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(AuditRows("Save Role"), before + 1);
}

TEST_F(AclRoles, AFailedWritePartWayLeavesThePreviousRowsAndGrants) {
  Browser admin = Login("roleadmin");
  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "sturdy"}, {"Title", "Sturdy"}},
                             List{Value(RightsRow("OLDONE", "OLDPARENT", "/web-cb/old1", {"Global.Read"})),
                                  Value(RightsRow("OLDTWO", "", "/web-cb/old2", {"Region.Update"}))}))
                   .Get("IsError")
                   .Bool());
  // Taken once, before the loop. The later cases compare with this same text, so a case that left
  // a change behind would also make those after it fail.
  const std::string before = Snapshot("CB_STURDY");
  List five;
  for (int i = 1; i <= 5; ++i)
    five.push_back(Value(RightsRow("NEW" + std::to_string(i), "NEWPARENT", "/web-cb/new", {"Global.Create"})));
  // A case names the kind of store operation, the table and the count passed to FailNth; "what" is
  // used just for the failure message.
  struct Case {
    const char* what;
    std::string kind, table;
    int nth;
  };
  const std::vector<Case> cases = {
      {"the third new row", "SAVE", "acl_accessibility", 3},
      {"the role record", "UPDATE", "acl_groups", 1},
      {"the removal of the first previous row", "DELETE", "acl_accessibility", 1},
      {"the removal of the second previous row", "DELETE", "acl_accessibility", 2},
  };
  for (const Case& c : cases) {
    {
      // The object lives until the inner block closes, so the checks after the block read the
      // store once its lifetime is over. Keep them outside the braces.
      failing_store::FailOperations fail(failing_store::FailNth(c.kind, c.table, c.nth));
      M answer = Envelope(Save(admin, "update", M{{"_id", "sturdy"}, {"Title", "Changed"}}, five));
      EXPECT_TRUE(answer.Get("IsError").Bool()) << c.what;
    }
    EXPECT_EQ(Snapshot("CB_STURDY"), before) << c.what;
    // OLDONE brings its parent OLDPARENT, and OLDTWO has no parent, so two rows make three grants.
    // They are checked besides the snapshot so that a failure shows the grants in a readable form.
    EXPECT_EQ(Grants("CB_STURDY"), (std::vector<std::string>{"OLDONE=15", "OLDPARENT=15", "OLDTWO=15"})) << c.what;
  }
}

TEST_F(AclRoles, GetRoleOfAnUnknownIdAnswersABlankRoleAndNoRows) {
  Browser admin = Login("roleadmin");
  // An id that has no role is not an error for this route: the answer carries a blank record and
  // an empty list, and a caller has to look at "_id" to tell the difference.
  M answer = Envelope(Post(admin, "/web-cb/acl/getrole", Json(M{{"Id", "CB_NEVERSAVED"}})));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  M data = answer.Get("Data").AsM();
  EXPECT_EQ(data.Get("GroupData").AsM().GetString("_id"), "");
  EXPECT_TRUE(data.Get("AccessibilityData").Items().empty());

  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "readback"}, {"Title", "Read back"}},
                             List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read", "Country.Owned"}))}))
                   .Get("IsError")
                   .Bool());
  // Here the stored id with its prefix is posted, unlike in the save, which took "readback".
  data = Envelope(Post(admin, "/web-cb/acl/getrole", Json(M{{"Id", "CB_READBACK"}}))).Get("Data").AsM();
  EXPECT_EQ(data.Get("GroupData").AsM().GetString("Title"), "Read back");
  List rows = data.Get("AccessibilityData").Items();
  ASSERT_EQ(rows.size(), 1u);
  // The rows come back under the names they were posted with, "AccessID" and "Country", not the
  // lower-case names of the stored rows.
  EXPECT_EQ(rows[0].AsM().GetString("AccessID"), "SCORECARD");
  EXPECT_TRUE(rows[0].AsM().Get("Country").AsM().Get("Owned").Bool());
  M refs = Envelope(Post(admin, "/web-cb/acl/getrolemanagementreferences", "{}")).Get("Data").AsM();
  EXPECT_TRUE(refs.Get("GroupData").IsMap());
}

TEST_F(AclRoles, TheListMarksHeldRolesAndOnlyFreeRolesAreRemovedWithTheirRows) {
  Browser admin = Login("roleadmin");
  for (const char* id : {"held", "free"})
    ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", id}, {"Title", id}},
                               List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"}))}))
                     .Get("IsError")
                     .Bool());
  // The role is one of two the account holds, and not the first, so the in-use mark must consider
  // the whole list of an account's roles. The account is added after the saves and before the list
  // is asked for.
  AddAccount("holder", {"RB_OTHER", "CB_HELD"});

  std::map<std::string, bool> inUse;
  const Value list = Envelope(Post(admin, "/web-cb/acl/getrolelist", "{}")).Get("Data");
  for (const Value& r : list.Items()) {
    // rfind with position 0 tests the prefix: it returns 0 if the id begins with "CB_" and npos
    // otherwise.
    EXPECT_EQ(r.AsM().GetString("_id").rfind("CB_", 0), 0u);
    inUse[r.AsM().GetString("_id")] = r.AsM().Get("IsAvailableUser").Bool();
  }
  // at throws if the key is missing, so a role left out of the list fails the test. The index
  // operator would quietly insert false, and "CB_FREE" would then pass without having been listed.
  EXPECT_TRUE(inUse.at("CB_HELD"));
  EXPECT_FALSE(inUse.at("CB_FREE"));

  // Removing an unknown role answers null with no envelope, so the answer is looked at directly.
  Answer none = Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "CB_NOSUCH"}}));
  EXPECT_TRUE(none.json.IsNil()) << none.body;

  const std::string held = Snapshot("CB_HELD");
  M refused = Envelope(Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "CB_HELD"}})));
  EXPECT_TRUE(refused.Get("IsError").Bool());
  EXPECT_NE(refused.GetString("Message").find("held by users"), std::string::npos) << refused.GetString("Message");
  // The refusal must come before any deletion: the record and its rows are both still as they
  // were.
  EXPECT_EQ(Snapshot("CB_HELD"), held);

  M removed = Envelope(Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "CB_FREE"}})));
  EXPECT_FALSE(removed.Get("IsError").Bool()) << toolkit::Jsonify(Value(removed));
  EXPECT_EQ(removed.Get("Data").AsM().GetString("_id"), "CB_FREE");
  EXPECT_TRUE(RoleRow("CB_FREE").IsNil());
  // The rights rows must go with the role, or a new role of the same id would find them still
  // stored.
  EXPECT_TRUE(RowsOf("CB_FREE").empty());
}

TEST_F(AclRoles, WithoutTheRoleRightsEveryRouteIsDeniedAndNothingChanges) {
  Browser admin = Login("roleadmin");
  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "guarded"}, {"Title", "Guarded"}},
                             List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"}))}))
                   .Get("IsError")
                   .Bool());
  const std::string before = Snapshot("CB_GUARDED");
  // The list of rows is empty, so if this save were let through it would also strip the role of
  // its row. The snapshot would show that as well as the changed title.
  const std::string saveBody =
      Json(M{{"Mode", "update"}, {"Data", Value(M{{"_id", "guarded"}, {"Title", "Taken"}})}, {"Accessibility", Value(List{})}});
  const std::string createBody =
      Json(M{{"Mode", "create"}, {"Data", Value(M{{"_id", "intruder"}})}, {"Accessibility", Value(List{})}});
  Browser reader = Login("rolereader");
  Browser nobody = Login("nobody");
  struct Case {
    Browser* who;
    const char* route;
    std::string body;
  };
  // The user without rights is tried on the reading routes, the export and a save. The reader is
  // tried on the three writing calls, where reading alone must not be enough.
  const std::vector<Case> cases = {
      {&nobody, "getrolelist", "{}"},         {&nobody, "getrole", Json(M{{"Id", "CB_GUARDED"}})},
      {&nobody, "getrolemanagementreferences", "{}"}, {&nobody, "getrolemenulist", "{}"},
      {&nobody, "exportxlsrolemanagemet", "{}"},      {&nobody, "saverole", saveBody},
      {&reader, "saverole", saveBody},        {&reader, "saverole", createBody},
      {&reader, "removerole", Json(M{{"Id", "CB_GUARDED"}})},
  };
  for (const Case& c : cases) {
    M answer = Envelope(Post(*c.who, std::string("/web-cb/acl/") + c.route, c.body));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << c.route;
    EXPECT_EQ(answer.GetString("Message"), "Access denied") << c.route;
  }
  EXPECT_EQ(Snapshot("CB_GUARDED"), before);
  EXPECT_TRUE(RoleRow("CB_INTRUDER").IsNil());
  // The counter-check: the reader can list the roles, so the refusals above come from the missing
  // write rights and not from a bad login.
  EXPECT_FALSE(Envelope(Post(reader, "/web-cb/acl/getrolelist", "{}")).Get("IsError").Bool());
}

TEST_F(AclRoles, TheWorkbookListsEveryRoleWithItsPermissionText) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("roleadmin");
  // The prefix is added even to an id that already starts with "cb_", so this role is stored as
  // "CB_CB_X". The workbook takes off one prefix and the further one too, and shows "X".
  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "cb_x"}, {"Title", "X"}},
                             List{Value(RightsRow("SCORECARD", "", "/x",
                                                  {"Global.Read", "Region.Read", "Global.Update", "Region.Upload",
                                                   "Country.Upload"})),
                                  Value(RightsRow("REPORTS", "", "/y", {"Global.Create", "Country.Create"})),
                                  Value(RightsRow("NOTHING", "", "/z"))}))
                   .Get("IsError")
                   .Bool());
  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "bare"}, {"Title", "Bare"}},
                             List{Value(RightsRow("NOTHING", "", "/z"))}))
                   .Get("IsError")
                   .Bool());

  // The date and the stamp are read both before and after the exports. A run that crosses midnight
  // or the next second then still finds its values within the two bounds.
  const std::string dayBefore = appshared::ReportDate(toolkit::Time::Now().Local(), "DMY", '/');
  const std::string stampBefore = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  Answer first = Post(admin, "/web-cb/acl/exportxlsrolemanagemet", "{}");
  Answer second = Post(admin, "/web-cb/acl/exportxlsrolemanagemet", "{}");
  const std::string stampAfter = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  const std::string dayAfter = appshared::ReportDate(toolkit::Time::Now().Local(), "DMY", '/');
  ASSERT_FALSE(Envelope(first).Get("IsError").Bool()) << first.body;
  ASSERT_FALSE(Envelope(second).Get("IsError").Bool()) << second.body;
  const std::string name = first.json.AsM().GetString("Data");
  // Two exports made right after each other must not share a name, or the second would overwrite
  // the first.
  EXPECT_NE(name, second.json.AsM().GetString("Data"));
  const std::string prefix = "Role Metrics Report ";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  // The name is the 20-character prefix, 14 characters of stamp and ".xlsx". The stamp is compared
  // as text with those taken before and after, so it has to keep its fixed width.
  const std::string stamp = name.substr(prefix.size(), 14);
  EXPECT_TRUE(stamp >= stampBefore && stamp <= stampAfter) << name;
  EXPECT_EQ(name.substr(prefix.size() + 14), ".xlsx");

  const std::string path = base_->DownloadPath + "/" + name;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file-type bits that st_mode also holds. What remains must be read and write
  // for the owner, read for the group and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto sheets = workbook_check::ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const workbook_check::SeenSheet& s = sheets[0];
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Application:PXQ CB");
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_TRUE(s.At("C1") == "Run Date: " + dayBefore || s.At("C1") == "Run Date: " + dayAfter) << s.At("C1");
  EXPECT_EQ(s.At("D1"), " ");
  EXPECT_EQ(s.At("E1"), "User: roleadmin");
  for (const char* cell : {"A1", "B1", "C1", "D1", "E1"}) {
    EXPECT_TRUE(s.bold.at(cell)) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
  }
  EXPECT_EQ(s.At("A2"), "Role");
  EXPECT_EQ(s.At("B2"), "Role Description");
  EXPECT_EQ(s.At("C2"), "Permissions");
  std::map<std::string, std::string> permissions;
  // Zero means not found, since the roles start at row 3. The row number is needed later to look
  // at the format of this role's permission cell.
  int xRow = 0;
  // Row 1 holds the run's details and row 2 the headings, so the roles begin at 3. Other tests'
  // roles may be listed too, so rows are collected by role name and not expected at fixed places.
  for (int r = 3; r <= static_cast<int>(s.rowSizes.size()); ++r) {
    const std::string row = std::to_string(r);
    permissions[s.At("A" + row)] = s.At("C" + row);
    EXPECT_EQ(s.At("B" + row), "");
    if (s.At("A" + row) == "X") xRow = r;
  }
  ASSERT_NE(xRow, 0) << "CB_CB_X is written X";
  // Rights are grouped by name with the scopes' first letters in the order Global, Region,
  // Country: Global.Read and Region.Read become "Read(G,R)". An item ends with a line break.
  // NOTHING holds no right and leaves no line, which is also why BARE's text is empty.
  EXPECT_EQ(permissions.at("X"), "SCORECARD : Read(G,R), Update(G), Upload(R,C)\nREPORTS : Create(G,C)\n");
  EXPECT_EQ(permissions.at("BARE"), "");
  // The permission text has line breaks, which a spreadsheet shows as separate lines when the cell
  // wraps.
  EXPECT_TRUE(s.wrap.at("C" + std::to_string(xRow)));
  EXPECT_FALSE(s.bold.at("C" + std::to_string(xRow)));
}

TEST_F(AclRoles, AWorkbookThatCannotBeSavedAnswersAFailureAndLeavesNoFile) {
  Browser admin = Login("roleadmin");
  const std::string saved = base_->DownloadPath;
  // Using an existing regular file as the folder makes any path below it impossible to create,
  // whatever rights the test's user has.
  const std::string file = saved + "/" + kDownloadFile;  // a file where the folder should be
  base_->DownloadPath = file;
  Answer a = Post(admin, "/web-cb/acl/exportxlsrolemanagemet", "{}");
  // Put back straight after the request and before the first check, because the object is shared
  // and a check that ended the test early would leave the wrong path for the tests that follow.
  base_->DownloadPath = saved;
  M answer = Envelope(a);
  EXPECT_TRUE(answer.Get("IsError").Bool()) << a.body;
  EXPECT_NE(answer.GetString("Message"), "");
  // The file standing in for the folder must not have been deleted or replaced by a directory in
  // the attempt to save.
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

}  // namespace
}  // namespace webcb_controllers_test

namespace webcb_controllers_test {
namespace {

// A role save writes rights rows only for web-cb's own menu items: a row of another application's item
// (a duv-ev hosted application's, or one no application has) refuses the whole save with a message
// naming them, and nothing is stored; the menu list the role page builds on holds web-cb's items only;
// roles of other applications are neither shown nor removed here.
TEST_F(AclRoles, TheRowsOfASaveAreCheckedWholeBeforeAnythingIsWritten) {
  Browser admin = Login("roleadmin");
  ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "rowcheck"}, {"Title", "Rows"}},
                             List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"}))}))
                   .Get("IsError")
                   .Bool());
  const std::string before = Snapshot("CB_ROWCHECK");
  const Value good = Value(RightsRow("SCORECARD", "", "/x", {"Global.Read", "Global.Update"}));
  // Two ways of having no access id: here the key is taken out of the row, and in the next one it
  // is present with a null value. Both must give the same message.
  M noID = RightsRow("SCORECARD", "", "/y");
  noID.Unset("AccessID");
  M nullID = RightsRow("SCORECARD", "", "/y");
  nullID.Set("AccessID", Value());
  // The parentheses in List(1001, good) build 1001 copies of a valid row, one above the limit of
  // 1000, while the braces list single items. Items are counted from 1 in the message, so the bad
  // row behind one good row is "Item 2".
  const std::pair<List, std::string> cases[] = {
      {List(1001, good), "The list \"Accessibility\" holds more than 1000 items"},
      {List{good, Value(noID)}, "Item 2 of \"Accessibility\": the field \"AccessID\" is missing"},
      {List{good, Value(nullID)}, "Item 2 of \"Accessibility\": the field \"AccessID\" is missing"},
  };
  for (const auto& [rows, message] : cases) {
    M answer = Envelope(Save(admin, "edit", M{{"_id", "rowcheck"}, {"Title", "Changed"}}, rows));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << message;
    EXPECT_EQ(answer.GetString("Message"), message);
  }
  EXPECT_EQ(Snapshot("CB_ROWCHECK"), before);
  // Clears the role away again, which also shows that the refused saves left it in a removable
  // state.
  EXPECT_FALSE(Envelope(Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "CB_ROWCHECK"}}))).Get("IsError").Bool());
}

TEST_F(AclRoles, RowsOfAnotherApplicationsItemsRefuseTheWholeSave) {
  Browser admin = Login("roleadmin");
  const std::string foreign = "SS_APP_6f08000000000000000000aa_INITIATIVE";
  // In the create pass the role does not exist, so the snapshot is that of an unknown role. The
  // edit pass first makes it with a valid save and then has to find it unchanged.
  for (const std::string& mode : {std::string("create"), std::string("edit")}) {
    if (mode == "edit") {
      ASSERT_FALSE(Envelope(Save(admin, "create", M{{"_id", "outsider"}, {"Title", "Outsider"}},
                                 List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"}))}))
                       .Get("IsError")
                       .Bool());
    }
    const std::string before = Snapshot("CB_OUTSIDER");
    // The second row names an item of another application, an id close to a real one that no
    // application has, or nothing. The first row is valid in each case and must not be stored
    // alone.
    for (const std::string& other : {foreign, std::string("CONFIGUSERX"), std::string("")}) {
      M answer = Envelope(Save(admin, mode, M{{"_id", "outsider"}, {"Title", "Taken"}},
                               List{Value(RightsRow("SCORECARD", "", "/x", {"Global.Read"})),
                                    Value(RightsRow(other, "", "/y", {"Global.Read", "Global.Update"}))}));
      EXPECT_TRUE(answer.Get("IsError").Bool()) << mode << " " << other;
      EXPECT_NE(answer.GetString("Message").find("Nothing was saved"), std::string::npos) << answer.GetString("Message");
      // An empty text is found in any string, so searching the message for it would prove nothing.
      if (!other.empty()) {
        EXPECT_NE(answer.GetString("Message").find(other), std::string::npos) << answer.GetString("Message");
      }
      EXPECT_EQ(Snapshot("CB_OUTSIDER"), before) << mode << " " << other;
    }
  }
  const Value menu = Envelope(Post(admin, "/web-cb/acl/getrolemenulist", "{}")).Get("Data");
  // Shows that the list has web-cb's items in it. Without this flag an empty list would also
  // satisfy the check that the foreign item is missing.
  bool scorecard = false;
  for (const Value& item : menu.Items()) {
    EXPECT_NE(item.AsM().GetString("_id"), foreign);
    scorecard = scorecard || item.AsM().GetString("_id") == "SCORECARD";
  }
  EXPECT_TRUE(scorecard);

  // Stored directly, since the save route would put web-cb's prefix before the id. It stands for a
  // role that exists but belongs elsewhere.
  InsertAcl("acl_groups", M{{"_id", "SS_ISOLATED"}, {"id", "SS_ISOLATED"}, {"title", "duv-ev role"}});
  M shown = Envelope(Post(admin, "/web-cb/acl/getrole", Json(M{{"Id", "SS_ISOLATED"}}))).Get("Data").AsM();
  // The role exists, yet the answer is the blank record given for an unknown id, so the route does
  // not show its contents.
  EXPECT_EQ(shown.Get("GroupData").AsM().GetString("_id"), "") << toolkit::Jsonify(Value(shown));
  M removal = Envelope(Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "SS_ISOLATED"}})));
  EXPECT_TRUE(removal.Get("IsError").Bool());
  EXPECT_FALSE(RoleRow("SS_ISOLATED").IsNil());
  // The role this test made goes again (its own id: another test checks no "CB_INTRUDER" is ever stored).
  EXPECT_FALSE(Envelope(Post(admin, "/web-cb/acl/removerole", Json(M{{"Id", "CB_OUTSIDER"}}))).Get("IsError").Bool());
}

}  // namespace
}  // namespace webcb_controllers_test
