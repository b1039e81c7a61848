// rud-ev's role administration over HTTP against the embedded store: the rights rows and grants a save
// derives from the posted rows, the save's way back when a write fails, the refusals (another
// application's items or roles, "IsPartOfAdmin" without an administrator, "RBCONFIGROLE" missing), the
// list's in-use marks and the removal, the rights a holder of a saved role then has and the menu it is
// shown, and the role workbook read back by two readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/shared/report_names.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// GetAccess of the session for ?id, as the role suite reads a holder's rights: /rud-ev/roleprobe/access.
class RoleProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  Value Access(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetAccess(k, k.Query("id")));
  }
  WEFTA_CONTROLLER(RoleProbeController, AppController, (Access))
};
const bool kRoleProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<RoleProbeController>(base);
    });

std::string RoleJson(const M& m) { return toolkit::Jsonify(Value(m)); }

// A posted rights row: the scopes' rights named as "Global.Read", "Country.Masked", ...
M PostedRow(const std::string& accessID, const std::string& parentID, const std::string& url,
            const std::vector<std::string>& rights = {}) {
  M row{{"ID", "posted-id"}, {"AccessID", accessID}, {"Title", "Title of " + accessID}, {"Url", url},
        {"ParentID", parentID}, {"AllowStatus", false}, {"RoleID", "RB_ELSEWHERE"}};
  for (const char* scope : {"Global", "Region", "Country"}) {
    M flags;
    for (const char* r : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Masked", "Upload"})
      flags.Set(r, Value(false));
    for (const std::string& want : rights)
      if (want.rfind(std::string(scope) + ".", 0) == 0) flags.Set(want.substr(want.find('.') + 1), Value(true));
    row.Set(scope, Value(flags));
  }
  return row;
}

// The suite's own roles begin with "RB_T" or are "RB_NEW ROLE".
bool IsSuiteRole(const std::string& id) { return id.rfind("RB_T", 0) == 0 || id == "RB_NEW ROLE"; }

class AclRole : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    // rud-ev's menu items the rows are posted for, one web-cb item and the logout entry.
    int64_t index = 0;
    for (const char* id : {"RBA", "RBB", "RBPARENT", "RBFOLDER", "RBLEAF", "RBMASK", "RBOLD1", "RBOLD2", "RBN1", "RBN2",
                           "RBN3", "RBN4", "RBGROUPPRODUCTIVITY"})
      InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", std::string("Item ") + id}, {"url", "/rud-ev/x"},
                                {"index", ++index}, {"category", 2}, {"enable", true},
                                {"application", Value(List{Value("rud-ev")})}});
    InsertAcl("acl_access", M{{"_id", "CBFOREIGN"}, {"id", "CBFOREIGN"}, {"title", "web-cb item"},
                              {"application", Value(List{Value("web-cb")})}});
    AddRole("RB_TNONE", {"rud-ev"}, false);
    AddAccount("nora", {"RB_TNONE"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    const M all{{"read", true}, {"create", true}, {"update", true}, {"delete", true}};
    AddRights("RB_ADMIN", "RBCONFIGROLE", "/rud-ev/acl/default", all, M(), M());
    AddRights("RB_USER", "RBCONFIGROLE", "/rud-ev/acl/default", all, M(), M());
    RemoveSuiteRoles();
  }
  void TearDown() override {
    RemoveSuiteRoles();
    ClearRights();
    AddRights("RB_USER", "RBDASH", "/dashboard/default", M{{"read", true}}, M(), M());
    ServerTest::TearDown();
  }
  static void RemoveWhere(const std::string& table, const dalven::Filters& where) {
    auto q = acl_->NewQuery()->From(table)->Where(where)->Delete();
    q->Exec(M());
    q->Close();
  }
  static void RemoveSuiteRoles() {
    for (const M& r : AclRows("acl_groups"))
      if (IsSuiteRole(r.GetString("_id")) && r.GetString("_id") != "RB_TNONE")
        RemoveWhere("acl_groups", {dalven::Eq("_id", r.Get("_id"))});
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid").rfind("t-", 0) == 0) RemoveWhere("acl_users", {dalven::Eq("_id", r.Get("_id"))});
  }
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static M Save(Browser& b, const std::string& mode, const M& data, const List& rows) {
    return Envelope(Post(b, "/rud-ev/acl/saverole",
                         RoleJson(M{{"Mode", mode}, {"Data", Value(data)}, {"Accessibility", Value(rows)}})));
  }
  static std::vector<M> RowsOf(const std::string& roleID) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_accessibility"))
      if (r.GetString("roleid") == roleID) out.push_back(r);
    return out;
  }
  static M RoleRow(const std::string& id) {
    for (const M& r : AclRows("acl_groups"))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  static std::vector<std::string> Grants(const std::string& id) {
    std::vector<std::string> out;
    const Value grants = RoleRow(id).Get("grants");
    for (const Value& g : grants.Items())
      out.push_back(g.AsM().GetString("accessid") + "=" + toolkit::Jsonify(g.AsM().Get("accessvalue")));
    return out;
  }
  // The role's record and its rows (in the order of their ids).
  static std::string Snapshot(const std::string& id) {
    std::set<std::string> rows;
    for (const M& r : RowsOf(id)) rows.insert(toolkit::Jsonify(Value(r)));
    std::string s = toolkit::Jsonify(Value(RoleRow(id)));
    for (const std::string& r : rows) s += "\n" + r;
    return s;
  }
  static size_t AuditRows(const std::string& doing) {
    size_t n = 0;
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("module") == "Role Management" && row.GetString("do") == doing) ++n;
    return n;
  }
  static M RowOf(const std::string& roleID, const std::string& accessID) {
    for (const M& r : RowsOf(roleID))
      if (r.GetString("accessid") == accessID) return r;
    return M::Nil();
  }
};

TEST_F(AclRole, ACreateStoresThePrefixedUpperCaseIdForRudevOnlyAndDropsPostedGrants) {
  Browser admin = Login("ada");
  M answer = Save(admin, "create",
                  M{{"_id", "new role"}, {"Title", "New role"}, {"Enable", true},
                    {"Applications", Value(List{Value("web-cb")})},
                    {"Grants", Value(List{Value(M{{"AccessID", "CBFOREIGN"}, {"AccessValue", 15}})})}},
                  List{Value(PostedRow("RBA", "", "/rud-ev/a", {"Global.Read"}))});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
  M role = RoleRow("RB_NEW ROLE");
  ASSERT_FALSE(role.IsNil());
  EXPECT_EQ(role.GetString("title"), "New role");
  EXPECT_EQ(toolkit::Jsonify(role.Get("applications")), R"(["rud-ev"])");
  EXPECT_EQ(Grants("RB_NEW ROLE"), (std::vector<std::string>{"RBA=15"}));
  std::vector<M> rows = RowsOf("RB_NEW ROLE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(toolkit::Jsonify(rows[0].Get("_id")), R"("posted-id")");
}

TEST_F(AclRole, PostedRowsGiveTheirOpenStatusAndGrants) {
  Browser admin = Login("ada");
  struct Case {
    M row;
    bool storedOpen;
  };
  const std::vector<Case> cases = {
      {PostedRow("RBMASK", "", "/rud-ev/mask", {"Global.Masked", "Region.Masked", "Country.Masked"}), false},
      {PostedRow("LOGOUT", "", "/rud-ev/acluser/logout"), false},
      {PostedRow("RBA", "RBPARENT", "/rud-ev/a", {"Region.Upload"}), true},
      {PostedRow("RBB", "RBPARENT", "/rud-ev/b", {"Country.Curtain"}), true},
      {PostedRow("RBPARENT", "", "#"), false},   // its open leaves do not open it
      {PostedRow("RBOLD1", "", "#"), true},      // opened by its open folder
      {PostedRow("RBFOLDER", "RBOLD1", "#", {"Global.Owned"}), true},
      {PostedRow("RBOLD2", "", "#"), false},     // its folder is not open: nothing changes
      {PostedRow("RBLEAF", "RBOLD2", "#", {"Global.Masked"}), false},
  };
  List posted;
  for (const Case& c : cases) posted.push_back(Value(c.row));
  M answer = Save(admin, "create", M{{"_id", "trules"}, {"Title", "Rules"}}, posted);
  ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
  std::vector<M> rows = RowsOf("RB_TRULES");
  ASSERT_EQ(rows.size(), cases.size());
  std::set<std::string> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("accessid"), cases[i].row.GetString("AccessID")) << i;
    EXPECT_EQ(rows[i].Get("allowstatus").Bool(), cases[i].storedOpen) << cases[i].row.GetString("AccessID");
    EXPECT_EQ(rows[i].GetString("roleid"), "RB_TRULES");
    ids.insert(toolkit::Jsonify(rows[i].Get("_id")));
  }
  EXPECT_EQ(ids.size(), cases.size()) << "every row has a fresh id of its own";
  EXPECT_TRUE(rows[0].Get("global").AsM().Get("masked").Bool()) << "Masked is stored as posted";
  EXPECT_EQ(Grants("RB_TRULES"),
            (std::vector<std::string>{"LOGOUT=15", "RBA=15", "RBPARENT=15", "RBB=15", "RBFOLDER=15", "RBOLD1=15"}));

  // A second save with fewer rows leaves only those.
  answer = Save(admin, "update", M{{"_id", "trules"}, {"Title", "Rules"}},
                List{Value(PostedRow("RBB", "", "/rud-ev/b", {"Global.Delete"}))});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
  rows = RowsOf("RB_TRULES");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].Get("global").AsM().Get("delete").Bool());
  EXPECT_EQ(Grants("RB_TRULES"), (std::vector<std::string>{"RBB=15"}));
}

TEST_F(AclRole, AnEditOfAnUnknownRoleAnswersNotFoundAndWritesOnlyTheAudit) {
  Browser admin = Login("ada");
  const size_t rowsBefore = AclRows("acl_accessibility").size();
  const size_t audits = AuditRows("Save Role");
  M answer = Save(admin, "update", M{{"_id", "tnosuch"}}, List{Value(PostedRow("RBA", "", "/x", {"Global.Read"}))});
  EXPECT_TRUE(answer.Get("IsError").Bool());
  const std::string message = answer.GetString("Message");
  ASSERT_GE(message.size(), 9u);
  EXPECT_EQ(message.substr(message.size() - 9), "Not found") << message;
  EXPECT_EQ(AclRows("acl_accessibility").size(), rowsBefore);
  EXPECT_TRUE(RoleRow("RB_TNOSUCH").IsNil());
  EXPECT_EQ(AuditRows("Save Role"), audits + 1);
}

TEST_F(AclRole, ACreateOverAnExistingRoleAnswersRoleAlreadyExistsAndChangesNothing) {
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "ttaken"}, {"Title", "Taken"}},
                    List{Value(PostedRow("RBA", "", "/x", {"Global.Read"}))})
                   .Get("IsError")
                   .Bool());
  const std::string before = Snapshot("RB_TTAKEN");
  M answer = Save(admin, "create", M{{"_id", "TTaken"}, {"Title", "Other"}}, List{});
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(answer.GetString("Message"), "Role already exists");
  EXPECT_EQ(Snapshot("RB_TTAKEN"), before);
}

TEST_F(AclRole, TheFlagsTheRouteNeverSetsSurviveAndOnlyAnAdministratorChangesIsPartOfAdmin) {
  InsertAcl("acl_groups", M{{"_id", "RB_TFLAGS"}, {"id", "RB_TFLAGS"}, {"title", "Flags"}, {"isimportant", true},
                            {"isdisplayriskissues", true}, {"applications", Value(List{Value("rud-ev")})}});
  Browser user = Login("ann");  // holds the role rights, no administrator
  M answer = Save(user, "update", M{{"_id", "tflags"}, {"Title", "Renamed"}, {"IsImportant", false}}, List{});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
  M role = RoleRow("RB_TFLAGS");
  EXPECT_EQ(role.GetString("title"), "Renamed");
  EXPECT_TRUE(role.Get("isimportant").Bool());
  EXPECT_TRUE(role.Get("isdisplayriskissues").Bool());

  const std::string before = Snapshot("RB_TFLAGS");
  answer = Save(user, "update", M{{"_id", "tflags"}, {"Title", "Admin"}, {"IsPartOfAdmin", true}}, List{});
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(answer.GetString("Message"), "Access denied");
  EXPECT_EQ(Snapshot("RB_TFLAGS"), before);
  answer = Save(user, "create", M{{"_id", "tnewadmin"}, {"IsPartOfAdmin", true}}, List{});
  EXPECT_EQ(answer.GetString("Message"), "Access denied");
  EXPECT_TRUE(RoleRow("RB_TNEWADMIN").IsNil());

  Browser admin = Login("ada");
  answer = Save(admin, "update", M{{"_id", "tflags"}, {"Title", "Admin"}, {"IsPartOfAdmin", true}}, List{});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
  EXPECT_TRUE(RoleRow("RB_TFLAGS").Get("ispartofadmin").Bool());
  // The user may change the role's other fields as long as the flag stays.
  answer = Save(user, "update", M{{"_id", "tflags"}, {"Title", "Kept"}, {"IsPartOfAdmin", true}}, List{});
  EXPECT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
}

TEST_F(AclRole, AFailedWritePartWayLeavesTheEarlierRowsAndGrants) {
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tsturdy"}, {"Title", "Sturdy"}},
                    List{Value(PostedRow("RBOLD1", "RBPARENT", "/rud-ev/old1", {"Global.Read"})),
                         Value(PostedRow("RBOLD2", "", "/rud-ev/old2", {"Region.Update"}))})
                   .Get("IsError")
                   .Bool());
  const std::string before = Snapshot("RB_TSTURDY");
  List four;
  for (const char* id : {"RBN1", "RBN2", "RBN3", "RBN4", "RBGROUPPRODUCTIVITY"})
    four.push_back(Value(PostedRow(id, "RBA", "/rud-ev/new", {"Global.Create"})));
  struct Case {
    const char* what;
    std::string kind, table;
    int nth;
  };
  const std::vector<Case> cases = {
      {"the third new row", "SAVE", "acl_accessibility", 3},
      {"the removal of the first earlier row", "DELETE", "acl_accessibility", 1},
      {"the removal of the second earlier row", "DELETE", "acl_accessibility", 2},
      {"the role record", "UPDATE", "acl_groups", 1},
  };
  for (const Case& c : cases) {
    {
      failing_store::FailOperations fail(failing_store::FailNth(c.kind, c.table, c.nth));
      M answer = Save(admin, "update", M{{"_id", "tsturdy"}, {"Title", "Changed"}}, four);
      EXPECT_TRUE(answer.Get("IsError").Bool()) << c.what;
    }
    EXPECT_EQ(Snapshot("RB_TSTURDY"), before) << c.what;
    EXPECT_EQ(Grants("RB_TSTURDY"), (std::vector<std::string>{"RBOLD1=15", "RBPARENT=15", "RBOLD2=15"})) << c.what;
  }
}

TEST_F(AclRole, ReadsAnswerBlankForUnknownOrForeignRolesAndTheRowsOfOwnOnes) {
  Browser admin = Login("ada");
  for (const char* id : {"RB_TNEVER", "CB_ANALYST", "admin"}) {
    M answer = Envelope(Post(admin, "/rud-ev/acl/getrole", RoleJson(M{{"Id", id}})));
    ASSERT_FALSE(answer.Get("IsError").Bool()) << RoleJson(answer);
    M data = answer.Get("Data").AsM();
    EXPECT_EQ(data.Get("GroupData").AsM().GetString("_id"), "") << id;
    EXPECT_TRUE(data.Get("AccessibilityData").Items().empty()) << id;
  }
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tread"}, {"Title", "Read back"}},
                    List{Value(PostedRow("RBA", "", "/x", {"Global.Read", "Country.Owned"}))})
                   .Get("IsError")
                   .Bool());
  M data = Envelope(Post(admin, "/rud-ev/acl/getrole", RoleJson(M{{"Id", "RB_TREAD"}}))).Get("Data").AsM();
  EXPECT_EQ(data.Get("GroupData").AsM().GetString("Title"), "Read back");
  List rows = data.Get("AccessibilityData").Items();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].AsM().Get("Country").AsM().Get("Owned").Bool());
  M refs = Envelope(Post(admin, "/rud-ev/acl/getrolemanagementreferences", "{}")).Get("Data").AsM();
  EXPECT_TRUE(refs.Get("GroupData").IsMap());
  const Value menu = Envelope(Post(admin, "/rud-ev/acl/getrolemenulist", "{}")).Get("Data");
  std::set<std::string> items;
  for (const Value& item : menu.Items()) items.insert(item.AsM().GetString("_id"));
  EXPECT_TRUE(items.count("RBA"));
  EXPECT_FALSE(items.count("CBFOREIGN"));
}

TEST_F(AclRole, TheListMarksHeldRolesAndARemovalLeavesRowsAndMemberships) {
  Browser admin = Login("ada");
  for (const char* id : {"theld", "tfree"})
    ASSERT_FALSE(Save(admin, "create", M{{"_id", id}, {"Title", id}},
                      List{Value(PostedRow("RBA", "", "/x", {"Global.Read"}))})
                     .Get("IsError")
                     .Bool());
  AddAccount("t-holder", {"CB_ANALYST", "RB_THELD"});
  std::map<std::string, bool> inUse;
  const Value list = Envelope(Post(admin, "/rud-ev/acl/getrolelist", "{}")).Get("Data");
  for (const Value& r : list.Items()) {
    EXPECT_EQ(r.AsM().GetString("_id").rfind("RB_", 0), 0u) << r.AsM().GetString("_id");
    inUse[r.AsM().GetString("_id")] = r.AsM().Get("IsAvailableUser").Bool();
  }
  EXPECT_TRUE(inUse.at("RB_THELD"));
  EXPECT_FALSE(inUse.at("RB_TFREE"));
  EXPECT_FALSE(inUse.count("CB_ANALYST"));

  Answer none = Post(admin, "/rud-ev/acl/removerole", RoleJson(M{{"Id", "RB_TNOSUCH"}}));
  EXPECT_TRUE(none.json.IsNil()) << none.body;
  const size_t audits = AuditRows("Remove Role");
  M removed = Envelope(Post(admin, "/rud-ev/acl/removerole", RoleJson(M{{"Id", "RB_THELD"}})));
  ASSERT_FALSE(removed.Get("IsError").Bool()) << RoleJson(removed);
  EXPECT_EQ(removed.Get("Data").AsM().GetString("_id"), "RB_THELD");
  EXPECT_EQ(AuditRows("Remove Role"), audits + 1);
  EXPECT_TRUE(RoleRow("RB_THELD").IsNil());
  EXPECT_EQ(RowsOf("RB_THELD").size(), 1u) << "its rows stay";
  bool listed = false;
  const Value after = Envelope(Post(admin, "/rud-ev/acl/getrolelist", "{}")).Get("Data");
  for (const Value& r : after.Items())
    listed = listed || r.AsM().GetString("_id") == "RB_THELD";
  EXPECT_FALSE(listed);
  bool member = false;
  for (const M& u : AclRows("acl_users"))
    if (u.GetString("loginid") == "t-holder") {
      const Value groups = u.Get("groups");
      for (const Value& g : groups.Items()) member = member || g.Str() == "RB_THELD";
    }
  EXPECT_TRUE(member) << "the memberships stay";

  for (const char* id : {"admin", "CB_ANALYST"}) {
    const std::string before = toolkit::Jsonify(Value(RoleRow(id)));
    M refused = Envelope(Post(admin, "/rud-ev/acl/removerole", RoleJson(M{{"Id", id}})));
    EXPECT_TRUE(refused.Get("IsError").Bool()) << id;
    EXPECT_EQ(refused.GetString("Message"), "Access denied") << id;
    EXPECT_EQ(toolkit::Jsonify(Value(RoleRow(id))), before) << id;
  }
}

TEST_F(AclRole, WithoutTheRoleRightsEveryRouteIsDeniedAndNothingChanges) {
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tguarded"}, {"Title", "Guarded"}},
                    List{Value(PostedRow("RBA", "", "/x", {"Global.Read"}))})
                   .Get("IsError")
                   .Bool());
  const M readOnly{{"read", true}};
  AddRole("RB_TREADER", {"rud-ev"}, false);
  AddRights("RB_TREADER", "RBCONFIGROLE", "/rud-ev/acl/default", readOnly, M(), M());
  AddAccount("t-reader", {"RB_TREADER"});
  const std::string before = Snapshot("RB_TGUARDED");
  const size_t audits = AuditRows("Save Role") + AuditRows("Remove Role");
  const std::string saveBody = RoleJson(
      M{{"Mode", "update"}, {"Data", Value(M{{"_id", "tguarded"}, {"Title", "Taken"}})}, {"Accessibility", Value(List{})}});
  const std::string createBody =
      RoleJson(M{{"Mode", "create"}, {"Data", Value(M{{"_id", "tintruder"}})}, {"Accessibility", Value(List{})}});
  Browser nobody = Login("nora");
  Browser reader = Login("t-reader");
  struct Case {
    Browser* who;
    const char* route;
    std::string body;
  };
  const std::vector<Case> cases = {
      {&nobody, "getrolelist", "{}"},
      {&nobody, "getrole", RoleJson(M{{"Id", "RB_TGUARDED"}})},
      {&nobody, "getrolemanagementreferences", "{}"},
      {&nobody, "getrolemenulist", "{}"},
      {&nobody, "exportxlsrolemanagemet", "{}"},
      {&nobody, "saverole", saveBody},
      {&nobody, "removerole", RoleJson(M{{"Id", "RB_TGUARDED"}})},
      {&reader, "saverole", saveBody},
      {&reader, "saverole", createBody},
      {&reader, "removerole", RoleJson(M{{"Id", "RB_TGUARDED"}})},
  };
  for (const Case& c : cases) {
    M answer = Envelope(Post(*c.who, std::string("/rud-ev/acl/") + c.route, c.body));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << c.route;
    EXPECT_EQ(answer.GetString("Message"), "Access denied") << c.route;
  }
  EXPECT_EQ(Snapshot("RB_TGUARDED"), before);
  EXPECT_TRUE(RoleRow("RB_TINTRUDER").IsNil());
  EXPECT_EQ(AuditRows("Save Role") + AuditRows("Remove Role"), audits) << "a refusal writes nothing";
  EXPECT_FALSE(Envelope(Post(reader, "/rud-ev/acl/getrolelist", "{}")).Get("IsError").Bool());
}

TEST_F(AclRole, BodiesThatDoNotDecodeAreAuditedAndRowsOfOtherItemsRefuseTheWholeSave) {
  Browser admin = Login("ada");
  const size_t audits = AuditRows("Save Role");
  EXPECT_TRUE(Envelope(Post(admin, "/rud-ev/acl/saverole", "{not json")).Get("IsError").Bool());
  EXPECT_TRUE(Envelope(Post(admin, "/rud-ev/acl/saverole", R"({"Mode":"create","Data":"x"})")).Get("IsError").Bool());
  EXPECT_EQ(AuditRows("Save Role"), audits + 2);
  for (const std::string& other : {std::string("CBFOREIGN"), std::string("RBNOITEM"), std::string("")}) {
    M answer = Save(admin, "create", M{{"_id", "tforeign"}, {"Title", "Foreign"}},
                    List{Value(PostedRow("RBA", "", "/x", {"Global.Read"})),
                         Value(PostedRow(other, "", "/y", {"Global.Read"}))});
    EXPECT_TRUE(answer.Get("IsError").Bool()) << other;
    if (!other.empty()) {
      EXPECT_NE(answer.GetString("Message").find(other), std::string::npos) << answer.GetString("Message");
    }
    EXPECT_TRUE(RoleRow("RB_TFOREIGN").IsNil()) << other;
    EXPECT_TRUE(RowsOf("RB_TFOREIGN").empty()) << other;
  }
}

TEST_F(AclRole, AHolderOfASavedRoleHasItsRightsAndItsMenuItems) {
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tholder"}, {"Title", "Holder"}, {"Enable", true}},
                    List{Value(PostedRow("RBA", "", "/rud-ev/a", {"Global.Read", "Region.Upload"})),
                         Value(PostedRow("RBB", "", "/rud-ev/b", {"Country.Delete"})),
                         Value(PostedRow("RBMASK", "", "/rud-ev/mask", {"Global.Masked"})),
                         Value(PostedRow("LOGOUT", "", "/rud-ev/acluser/logout"))})
                   .Get("IsError")
                   .Bool());
  AddAccount("t-member", {"RB_THOLDER"});
  Browser member = RetailLogin("t-member");
  M a = Envelope(Get(member, "/rud-ev/roleprobe/access?id=RBA"));
  EXPECT_TRUE(a.Get("Global").AsM().Get("Read").Bool());
  EXPECT_TRUE(a.Get("Region").AsM().Get("Upload").Bool());
  EXPECT_FALSE(a.Get("Global").AsM().Get("Create").Bool());
  EXPECT_TRUE(Envelope(Get(member, "/rud-ev/roleprobe/access?id=RBB")).Get("Country").AsM().Get("Delete").Bool());
  M masked = Envelope(Get(member, "/rud-ev/roleprobe/access?id=RBMASK"));
  EXPECT_FALSE(masked.Get("AllowStatus").Bool());
  EXPECT_FALSE(masked.Get("Global").AsM().Get("Masked").Bool());

  Answer menu = Post(member, "/rud-ev/acluser/getlisttopmenu", "{}");
  std::set<std::string> shown;
  std::function<void(const Value&)> walk = [&](const Value& list) {
    for (const Value& item : list.Items()) {
      if (!item.IsMap()) continue;
      shown.insert(item.AsM().GetString("_id"));
      walk(item.AsM().Get("children"));
      walk(item.AsM().Get("Children"));
    }
  };
  walk(menu.json);
  EXPECT_TRUE(shown.count("RBA")) << menu.body;
  EXPECT_TRUE(shown.count("RBB")) << menu.body;
  EXPECT_FALSE(shown.count("RBMASK")) << menu.body;
}

TEST_F(AclRole, ASaveThatChangesTheGrantsReconcilesTheProductivityRecords) {
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tgp"}, {"Title", "Productivity"}}, List{}).Get("IsError").Bool());
  AddAccount("t-gp", {"RB_TGP"});
  auto pseudo = [] {
    size_t n = 0;
    for (const M& r : AclRows("acl_users")) {
      if (r.GetString("loginid") != "t-gp") continue;
      const Value groups = r.Get("groups");
      if (groups.Items().size() == 1 && groups.Items()[0].Str() == "GROUP_PRODUCTIVITY") ++n;
    }
    return n;
  };
  ASSERT_EQ(pseudo(), 0u);
  ASSERT_FALSE(Save(admin, "update", M{{"_id", "tgp"}, {"Title", "Productivity"}},
                    List{Value(PostedRow("RBGROUPPRODUCTIVITY", "", "/rud-ev/gp", {"Global.Read"}))})
                   .Get("IsError")
                   .Bool());
  EXPECT_EQ(pseudo(), 1u) << "the holder is entitled to the productivity group now";
  ASSERT_FALSE(Save(admin, "update", M{{"_id", "tgp"}, {"Title", "Productivity"}}, List{}).Get("IsError").Bool());
  EXPECT_EQ(pseudo(), 0u) << "and no longer";
}

TEST_F(AclRole, TheWorkbookListsEveryRoleWithItsPermissionText) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "trb_x"}, {"Title", "X"}},
                    List{Value(PostedRow("RBA", "", "/x", {"Global.Create", "Region.Create"})),
                         Value(PostedRow("RBB", "", "/y", {"Region.Read", "Global.Masked"})),
                         Value(PostedRow("RBMASK", "", "/z", {"Country.Masked"}))})
                   .Get("IsError")
                   .Bool());
  ASSERT_FALSE(Save(admin, "create", M{{"_id", "tbare"}, {"Title", "Bare"}}, List{Value(PostedRow("RBMASK", "", "/z"))})
                   .Get("IsError")
                   .Bool());
  const std::string dayBefore = appshared::ReportDate(toolkit::Time::Now().Local(), "DMY", '/');
  const std::string stampBefore = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  Answer first = Post(admin, "/rud-ev/acl/exportxlsrolemanagemet", "{}");
  Answer second = Post(admin, "/rud-ev/acl/exportxlsrolemanagemet", "{}");
  const std::string stampAfter = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  const std::string dayAfter = appshared::ReportDate(toolkit::Time::Now().Local(), "DMY", '/');
  ASSERT_FALSE(Envelope(first).Get("IsError").Bool()) << first.body;
  ASSERT_FALSE(Envelope(second).Get("IsError").Bool()) << second.body;
  const std::string name = first.json.AsM().GetString("Data");
  EXPECT_NE(name, second.json.AsM().GetString("Data")) << "two exports, two files";
  const std::string prefix = "Role Metrics Report ";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  const std::string stamp = name.substr(prefix.size(), 14);
  EXPECT_TRUE(stamp >= stampBefore && stamp <= stampAfter) << name;
  EXPECT_EQ(name.substr(prefix.size() + 14), ".xlsx");

  const std::string path = base_->DownloadPath + "/" + name;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  auto sheets = workbook_check::ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const workbook_check::SeenSheet& s = sheets[0];
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(s.At("A1"), "Application:PXQ RB");
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_TRUE(s.At("C1") == "Run Date: " + dayBefore || s.At("C1") == "Run Date: " + dayAfter) << s.At("C1");
  EXPECT_EQ(s.At("D1"), " ");
  EXPECT_EQ(s.At("E1"), "User: ada");
  for (const char* cell : {"A1", "B1", "C1", "D1", "E1"}) {
    EXPECT_TRUE(s.bold.at(cell)) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
  }
  EXPECT_EQ(s.At("A2"), "Role");
  EXPECT_EQ(s.At("B2"), "Role Description");
  EXPECT_EQ(s.At("C2"), "Permissions");
  std::map<std::string, std::string> permissions;
  int xRow = 0;
  for (int r = 3; r <= static_cast<int>(s.rowSizes.size()); ++r) {
    const std::string row = std::to_string(r);
    permissions[s.At("A" + row)] = s.At("C" + row);
    EXPECT_EQ(s.At("B" + row), "");
    EXPECT_EQ(s.At("A" + row).find("RB_"), std::string::npos) << s.At("A" + row);
    if (s.At("A" + row) == "TX") xRow = r;
  }
  ASSERT_NE(xRow, 0) << "RB_TRB_X is written TX";
  EXPECT_EQ(permissions.at("TX"), "RBA : Create(G,R)\nRBB : Read(R)\n");
  EXPECT_EQ(permissions.at("TBARE"), "");
  EXPECT_TRUE(permissions.count("ADMIN")) << "the fixture's roles are listed too";
  EXPECT_TRUE(s.wrap.at("C" + std::to_string(xRow)));
  EXPECT_FALSE(s.bold.at("C" + std::to_string(xRow)));
  EXPECT_EQ(s.fonts.at("C" + std::to_string(xRow)).name, "Calibri");
}

TEST_F(AclRole, AWorkbookThatCannotBeSavedAnswersAFailureAndLeavesNoFile) {
  Browser admin = Login("ada");
  const std::string saved = base_->DownloadPath;
  const std::string blocked = Folder() + "/not-a-folder";
  { FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  base_->DownloadPath = blocked;  // a file where the folder should be
  Answer a = Post(admin, "/rud-ev/acl/exportxlsrolemanagemet", "{}");
  base_->DownloadPath = saved;
  M answer = Envelope(a);
  EXPECT_TRUE(answer.Get("IsError").Bool()) << a.body;
  EXPECT_NE(answer.GetString("Message"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
  for (const auto& e : std::filesystem::directory_iterator(Folder()))
    EXPECT_EQ(e.path().filename().string().find("Role Metrics Report"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace rudev_controllers_test
