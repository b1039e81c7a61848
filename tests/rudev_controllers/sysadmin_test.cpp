// rud-ev's system administration, group maintenance and user-record routes over HTTP on the controllers'
// loopback server with the embedded store: users saved (ids, passwords in the slow form, an LDAP user
// saved back, refused payloads), deleted (its sessions ended), the four lists, menu items and groups
// saved, read and deleted, the reset mail to a local SMTP server, every route refused to a user who is no
// administrator (holding every "RBCONF" right among them) with nothing changed; the category-scoped group
// and user-record routes with their rights, categories and administration groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acl/v1/acl.h"
#include "apps/shared/account_admin.h"
#include "apps/shared/session_handles.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "mail/smtp_sink.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace rudev_controllers_test {
namespace {

using mail_test::SmtpSink;
using toolkit::M;
using toolkit::Value;

// The sink and the server's configuration are given the same sender and password, so a mail gets
// through only if the server signs in with the configured pair.
const char* kSender = "noreply@retail.example";
const char* kMailPassword = "sysadmin-mail-Pa55";
const char* kAppBase = "http://pxq.retail.example/rud-ev";

M AllFlags() {
  return M{{"create", true}, {"read", true}, {"update", true}, {"delete", true},
           {"owned", true},  {"curtain", true}, {"upload", true}};
}

// Holds the accounts, the mail sink and the helpers that the system administration, group and
// user-record tests share. The group and user-record fixtures derive from it and add only their
// own route prefix and rows.
class SysAdmin : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // gtest calls this once for each fixture class that inherits it. The check keeps the mail
    // settings from being appended again and the roles and accounts from being added twice.
    if (sink_) return;
    // The configuration is read completely before the same path is opened for writing, because
    // opening the output stream empties the file. The old text is then written back ahead of the
    // mail settings.
    std::ifstream in(std::filesystem::path(Folder()) / "apps/rud-ev/conf/app.conf", std::ios::binary);
    std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sink_ = std::make_unique<SmtpSink>(true, kSender, kMailPassword);
    std::ofstream out(std::filesystem::path(Folder()) / "apps/rud-ev/conf/app.conf", std::ios::binary);
    out << conf << "mailHost=" << sink_->HostSetting() << "\nmailSender=" << kSender << "\nmailPassword=" << kMailPassword
        << "\nmailCAFile=" << sink_->CAFile() << "\nappBaseUrl=" << kAppBase << "\n";
    // A manager of users and roles who is no administrator: every right of every "RBCONF" entry.
    AddRole("RB_MANAGER", {"rud-ev"}, false);
    // max gets every flag on these entries, so a refusal on an aclsysadmin route shows that rights
    // alone do not open it, while the group and user-record tests use the same account as an
    // ordinary manager.
    for (const char* id : {"RBCONF", "RBCONFIGUSER", "RBCONFIGROLE"}) AddRights("RB_MANAGER", id, "", AllFlags(), AllFlags(), AllFlags());
    AddAccount("max", {"RB_MANAGER"});
    AddRights("RB_ADMIN", "RBCONFIGUSER", "", AllFlags(), M(), M());
    AddRights("RB_ADMIN", "RBCONFIGROLE", "", AllFlags(), M(), M());
  }
  void SetUp() override {
    ServerTest::SetUp();
    // A sink that did not start would otherwise show up only later, as a mail that never comes.
    ASSERT_EQ(sink_->StartError(), "");
    acl::v1::ResetLoginThrottle();
  }

  static Answer Call(Browser& b, const std::string& route, const Value& body) {
    return Post(b, "/rud-ev/aclsysadmin/" + route, toolkit::Jsonify(body));
  }
  // Each call signs ada in afresh and so adds a session. Tests that look at the session list have
  // to allow for these extra rows.
  static Answer AsAdmin(const std::string& route, const Value& body) {
    Browser b = Login("ada");
    return Call(b, route, body);
  }
  // An answer that is no JSON object becomes an empty map, so chained reads give empty values.
  // Tests that depend on the shape assert IsMap themselves or go through one of the Expect
  // helpers.
  static M Map(const Answer& a) { return a.json.IsMap() ? a.json.AsM() : M(); }
  // Returns a nil map when the table has no such row, which is how the tests check with IsNil that
  // a record is gone or was never made.
  static M Row(const std::string& table, const std::string& id) {
    for (const M& r : AclRows(table))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // Anything but a list gives an empty result, so a missing field and an empty list look alike
  // here.
  static std::vector<std::string> Texts(const Value& v) {
    std::vector<std::string> out;
    if (v.IsList())
      for (const Value& x : v.Items()) out.push_back(toolkit::ToString(x));
    return out;
  }
  // Order, blanks and duplicates are kept, so a comparison checks the grants exactly as they are
  // stored.
  static std::vector<std::string> GrantIDs(const M& row) {
    std::vector<std::string> out;
    const Value g = row.Get("grants");
    if (g.IsList())
      for (const Value& x : g.Items()) out.push_back(x.AsM().GetString("accessid"));
    return out;
  }
  // Signs in through the access control itself and not over HTTP. The throttle is reset first, so
  // a false result speaks of the credentials and not of earlier attempts.
  static bool SignsIn(const std::string& login, const std::string& password) {
    acl::v1::ResetLoginThrottle();
    auto [sid, err] = acl::v1::Login(login, password);
    return !err && !sid.empty();
  }
  // For the answers with "IsError" and "Message". A failed ASSERT leaves only this helper and the
  // calling test goes on, which is why `what` is put into each message.
  static void ExpectInfo(const Answer& a, bool isError, const std::string& message, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).Get("IsError").Bool(), isError) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Message"), message) << what << ": " << a.body;
  }
  // For the answers with lower-case "success" and "message". The system administration routes use
  // both this form and the "IsError" form, at times on one route: a save answers this one when it
  // succeeds and the other when it is refused.
  static void ExpectResult(const Answer& a, bool success, const std::string& message, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).Get("success").Bool(), success) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("message"), message) << what << ": " << a.body;
  }
  // For the "Status" answers of the group and user-record routes. Only the start of the message is
  // compared, so "Acl.Get: " accepts whatever follows it, and an empty start accepts any message.
  static void ExpectStatus(const Answer& a, const std::string& status, const std::string& messageStart,
                           const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Status"), status) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Message").rfind(messageStart, 0), 0u) << what << ": " << a.body;
  }
  // Stores the document in place of one of its id ("id" beside "_id", as the access control stores it).
  static void Put(const std::string& table, M doc) {
    // The row is dropped before it is inserted, so a test can put a known document over one that
    // an earlier test changed. The document is taken by value because "id" is added to it.
    const std::string id = doc.GetString("_id");
    Drop(table, id);
    doc.Set("id", id);
    InsertAcl(table, doc);
  }
  // Deleting an id that is not stored must pass without an error, because Put calls this for rows
  // that may not exist yet and UserRecords calls it for rows a test already deleted.
  static void Drop(const std::string& table, const std::string& id) {
    auto q = acl_->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  // Every table of the access control as JSON, to tell that nothing changed.
  static std::string AclSnapshot() {
    // The sessions are left out on purpose: each sign-in adds one, so a snapshot with them would
    // differ even when a route wrote nothing.
    std::string s;
    for (const char* t : {"acl_users", "acl_groups", "acl_access", "acl_tokens"}) s += toolkit::Jsonify(Value(AclRows(t)));
    return s;
  }

  // Static, so one sink with one address and certificate serves every fixture derived from this
  // class, matching the settings written once into the configuration.
  static std::unique_ptr<SmtpSink> sink_;
};

std::unique_ptr<SmtpSink> SysAdmin::sink_;

TEST_F(SysAdmin, ANewUserGetsAThirteenCharacterIdAndItsPasswordInTheSlowFormAndNothingPrintsIt) {
  // The capture covers just the save. The login id is expected in what was printed, which proves
  // that the capture saw the route's output and gives the missing password its meaning.
  Capture out(1);
  // The empty "oldpassword" differs from "password", and that difference is what makes the route
  // set the password.
  Answer a = AsAdmin("savedatauser", Value(M{{"loginid", "nina"}, {"fullname", "Nina New"}, {"email", "nina@retail.example"},
                                             {"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER")})},
                                             {"password", "Nina-pass-1"}, {"oldpassword", ""}}));
  const std::string printed = out.Stop();
  ExpectResult(a, true, "Insert Success", "save");
  // On success the outer answer carries a second result under "data", with its own "IsError" and
  // "Message", so both levels are checked.
  M info = Map(a).Get("data").IsMap() ? Map(a).Get("data").AsM() : M();
  EXPECT_FALSE(info.Get("IsError").Bool()) << a.body;
  EXPECT_EQ(info.GetString("Message"), "Save data user") << a.body;
  EXPECT_EQ(printed.find("Nina-pass-1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("nina"), std::string::npos) << printed;

  std::string id;
  // The test finds the new id through the login id in the table.
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "nina") id = r.GetString("_id");
  ASSERT_EQ(id.size(), 13u) << id;
  EXPECT_NE(std::string("012").find(id.back()), std::string::npos) << id;
  M row = Row("acl_users", id);
  EXPECT_EQ(row.GetString("fullname"), "Nina New");
  EXPECT_EQ(Texts(row.Get("groups")), std::vector<std::string>{"RB_USER"});
  EXPECT_TRUE(row.Get("enable").Bool());
  EXPECT_EQ(row.GetInt("logintype"), 0);
  EXPECT_EQ(row.GetString("password").rfind("pbkdf2-sha256$", 0), 0u) << row.GetString("password");
  // The stored hash must stay out of the output as well as the plain password.
  EXPECT_EQ(printed.find(row.GetString("password")), std::string::npos);
  EXPECT_TRUE(SignsIn("nina", "Nina-pass-1"));

  // Equal passwords, and both missing, keep the stored one: a new user so saved has none.
  a = AsAdmin("savedatauser", Value(M{{"loginid", "nopass"}, {"enable", true}, {"groups", Value(toolkit::List{})}}));
  ExpectResult(a, true, "Insert Success", "save without password");
  // With "password" equal to "oldpassword" the route sees no change. The account is still made,
  // but its stored password is empty even though the payload carried one.
  a = AsAdmin("savedatauser", Value(M{{"loginid", "same"}, {"enable", true}, {"groups", Value(toolkit::List{})},
                                      {"password", "Same-pass-1"}, {"oldpassword", "Same-pass-1"}}));
  ExpectResult(a, true, "Insert Success", "save with equal passwords");
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "nopass" || r.GetString("loginid") == "same") {
      EXPECT_EQ(r.GetString("password"), "");
    }

  // A second user of a taken login id is refused.
  a = AsAdmin("savedatauser", Value(M{{"loginid", "nina"}, {"enable", true}, {"groups", Value(toolkit::List{})}}));
  // The refusal is the bare result, not the one wrapped under "data", so the check is ExpectInfo
  // where the saves above used ExpectResult.
  ExpectInfo(a, true, "110. save user found : acl user is exist", "taken login id");
}

TEST_F(SysAdmin, AnLdapUserSavedBackIsBasicWithoutGrantsAndKeepsItsPasswordAndUndeclaredKeys) {
  // The row starts with login type 1, a grant of its own and an "appcategory" that the payload
  // below does not mention, so the test can tell what a save resets from what it keeps.
  InsertAcl("acl_users", M{{"_id", "u-lara"}, {"id", "u-lara"}, {"loginid", "lara"}, {"fullname", "Lara Ldap"},
                           {"appcategory", "RB"}, {"logintype", 1}, {"enable", true},
                           {"groups", Value(toolkit::List{Value("RB_USER")})},
                           {"grants", Value(toolkit::List{Value(M{{"accessid", "RBDASH"}, {"accessvalue", 2}})})}});
  ASSERT_FALSE(acl::v1::ChangePassword("u-lara", "Lara-pass-1"));
  // The hash is noted before the save, so that an unchanged password can be compared byte for byte
  // afterwards.
  const std::string hash = Row("acl_users", "u-lara").GetString("password");
  // Neither password field is sent, which counts as equal, so the hash stays. The login type goes
  // from 1 to 0 and the grants are emptied although the payload names neither.
  Answer a = AsAdmin("savedatauser", Value(M{{"_id", "u-lara"}, {"loginid", "lara"}, {"fullname", "Lara L."},
                                             {"enable", false}, {"groups", Value(toolkit::List{Value("RB_USER")})}}));
  ExpectResult(a, true, "Insert Success", "save lara");
  M lara = Row("acl_users", "u-lara");
  EXPECT_EQ(lara.GetString("fullname"), "Lara L.");
  EXPECT_EQ(lara.GetInt("logintype"), 0);
  EXPECT_TRUE(GrantIDs(lara).empty()) << toolkit::Jsonify(Value(lara));
  EXPECT_FALSE(lara.Get("enable").Bool());
  EXPECT_EQ(lara.GetString("appcategory"), "RB");
  EXPECT_EQ(lara.GetString("password"), hash);

  // A new password that differs from "oldpassword" is set.
  a = AsAdmin("savedatauser", Value(M{{"_id", "u-lara"}, {"loginid", "lara"}, {"enable", true},
                                      {"groups", Value(toolkit::List{Value("RB_USER")})}, {"password", "Lara-pass-2"},
                                      {"oldpassword", "Lara-pass-1"}}));
  ExpectResult(a, true, "Insert Success", "new password");
  EXPECT_TRUE(SignsIn("lara", "Lara-pass-2"));
}

TEST_F(SysAdmin, RefusedPayloadsAndOtherApplicationsRecordsWriteNothing) {
  // The account is made before the snapshot, so its own row is not taken for a change.
  AddAccount("cora", {"CB_ANALYST"});
  const std::string before = AclSnapshot();
  struct Case {
    const char* what;
    const char* route;
    Value body;
    // An empty message stands for a body that could not be read: then only the prefix "get payload
    // found : " is checked, because the rest is the parser's own text.
    const char* message;
  };
  // Apart from the last two kinds of body, each payload is wrong in one respect, so that its
  // message can be tied to one rule. The foreign records belong to web-cb, whose roles and menu
  // items start with "CB".
  const std::vector<Case> cases = {
      {"enable a text", "savedatauser", Value(M{{"loginid", "x1"}, {"enable", "true"}, {"groups", Value(toolkit::List{})}}),
       "enable must be true or false"},
      {"enable missing", "savedatauser", Value(M{{"loginid", "x2"}, {"groups", Value(toolkit::List{})}}),
       "enable must be true or false"},
      {"groups no list", "savedatauser", Value(M{{"loginid", "x3"}, {"enable", true}, {"groups", "RB_USER"}}),
       "groups must be a list of role ids"},
      {"a number among groups", "savedatauser",
       Value(M{{"loginid", "x4"}, {"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER"), Value(7)})}}),
       "groups must be a list of role ids"},
      {"another application's role", "savedatauser",
       Value(M{{"loginid", "x5"}, {"enable", true}, {"groups", Value(toolkit::List{Value("CB_ANALYST")})}}),
       "Access denied: the role CB_ANALYST is another application's; it is changed there or at the portal."},
      {"another application's user", "savedatauser",
       Value(M{{"_id", "u-cora"}, {"loginid", "cora"}, {"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER")})}}),
       "Access denied: the user cora is another application's; it is changed there or at the portal."},
      {"menu Enable a text", "savemenu", Value(M{{"ID", "RBNEW"}, {"Title", "New"}, {"Enable", "yes"}}),
       "Enable must be true or false"},
      {"another application's menu item", "savemenu", Value(M{{"ID", "CBDASH"}, {"Title", "Dash"}, {"Enable", true}}),
       "Access denied: the menu item CBDASH is another application's; it is changed there or at the portal."},
      {"delete another application's user", "deletedatauser", Value(M{{"userid", "u-cora"}}),
       "delete user found : Access denied: the user cora is another application's; it is changed there or at the portal."},
      {"a body that is no object", "savemenu", Value(toolkit::List{}), ""},
      {"a second account of a login id", "savedatauser",
       Value(M{{"loginid", "cora"}, {"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER")})}}),
       "110. save user found : acl user is exist"},
      {"a user renamed to another account's login id", "savedatauser",
       Value(M{{"_id", "u-ann"}, {"loginid", "cora"}, {"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER")})}}),
       "110. save user found : acl user is exist"},
      {"no login id", "savedatauser", Value(M{{"enable", true}, {"groups", Value(toolkit::List{Value("RB_USER")})}}),
       "110. save user found : Enter a login ID."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = AsAdmin(c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(Map(a).Get("IsError").Bool()) << a.body;
    if (*c.message) EXPECT_EQ(Map(a).GetString("Message"), c.message) << a.body;
    else EXPECT_EQ(Map(a).GetString("Message").rfind("get payload found : ", 0), 0u) << a.body;
  }
  // One comparison after the loop covers all cases: a write by any of them would show here.
  EXPECT_EQ(AclSnapshot(), before);
}

TEST_F(SysAdmin, DeleteDataUserRemovesTheUserAndEndsItsSessions) {
  InsertAcl("acl_users", M{{"_id", "u-dora"}, {"id", "u-dora"}, {"loginid", "dora"}, {"enable", true},
                           {"logintype", 0}, {"groups", Value(toolkit::List{Value("RB_USER")})}});
  ASSERT_FALSE(acl::v1::ChangePassword("u-dora", "Dora-pass-1"));
  auto [sid, lerr] = acl::v1::Login("dora", "Dora-pass-1");
  ASSERT_FALSE(lerr);
  // The session is shown to be active before the delete, so its end can be put down to the delete.
  ASSERT_TRUE(acl::v1::IsSessionIDActive(sid));
  // An empty id and a missing one are answered alike, before any record is looked for.
  ExpectInfo(AsAdmin("deletedatauser", Value(M{{"userid", ""}})), true, "User ID not found", "empty id");
  ExpectInfo(AsAdmin("deletedatauser", Value(M())), true, "User ID not found", "no id");
  ExpectInfo(AsAdmin("deletedatauser", Value(M{{"userid", "u-dora"}})), false, "Delete data user", "delete");
  EXPECT_TRUE(Row("acl_users", "u-dora").IsNil());
  // The session ended at the delete: it is not active a second later.
  Advance(1);
  EXPECT_FALSE(acl::v1::IsSessionIDActive(sid));
  // The user is gone by now, so the second delete passes the id check and fails in the access
  // control, whose text follows the route's prefix.
  Answer again = AsAdmin("deletedatauser", Value(M{{"userid", "u-dora"}}));
  EXPECT_EQ(Map(again).GetString("Message").rfind("delete user found : Acl.Delete : ", 0), 0u) << again.body;
}

// The accounts holding a rud-ev role, and rud-ev's roles, as stored.
size_t RudevRows(const std::vector<M>& rows, const char* key) {
  size_t n = 0;
  for (const M& r : rows) {
    const std::string text = toolkit::Jsonify(r.Get(key));
    n += text.find("\"RB_") != std::string::npos || text.find("\"rb_") != std::string::npos;
  }
  return n;
}

TEST_F(SysAdmin, TheListsAnswerTheRecordsWithoutPasswordsAndSessionsNewestFirst) {
  Answer all = AsAdmin("getdatauser", Value(M()));
  ExpectInfo(all, false, "Get data user", "all users");
  // Only rud-ev's accounts: the portal's, web-cb's and duv-ev's are the portal's administration's.
  EXPECT_EQ(Map(all).GetInt("Total"), static_cast<int64_t>(RudevRows(AclRows("acl_users"), "groups")));
  // The names are searched with their quotes, so a longer text that merely contains one of them
  // does not count.
  for (const char* foreign : {"\"cid\"", "\"dov\"", "\"eve\""}) EXPECT_EQ(all.body.find(foreign), std::string::npos) << foreign;
  EXPECT_NE(all.body.find("\"ann\""), std::string::npos) << all.body;
  ExpectInfo(AsAdmin("getdatauser", Value(M{{"userid", "u-cid"}})), false, "Get data user", "another application's user");
  // Asking for another application's user is not refused. It answers an empty list, exactly as an
  // unknown id does below.
  EXPECT_EQ(Map(AsAdmin("getdatauser", Value(M{{"userid", "u-cid"}}))).GetInt("Total"), 0);
  EXPECT_EQ(all.body.find("\"password\""), std::string::npos) << all.body;
  EXPECT_EQ(all.body.find("pbkdf2"), std::string::npos);

  Answer one = AsAdmin("getdatauser", Value(M{{"userid", "u-ann"}}));
  ExpectInfo(one, false, "Get data user", "one user");
  ASSERT_EQ(Map(one).GetInt("Total"), 1) << one.body;
  EXPECT_EQ(Map(one).Get("Data").Items()[0].AsM().GetString("loginid"), "ann");

  Answer none = AsAdmin("getdatauser", Value(M{{"userid", "u-nobody"}}));
  ExpectInfo(none, false, "Get data user", "unknown user");
  EXPECT_EQ(Map(none).GetInt("Total"), 0);
  // No match must be an empty JSON list and not null.
  EXPECT_EQ(toolkit::Jsonify(Map(none).Get("Data")), "[]");

  Answer bad = AsAdmin("getdatauser", Value("text"));
  EXPECT_EQ(Map(bad).GetString("Message").rfind("get payload found : ", 0), 0u) << bad.body;

  // Only rud-ev's menu items ("RB…", any case): web-cb's, duv-ev's and the portal's are listed there.
  InsertAcl("acl_access", M{{"_id", "CBLISTONLY"}, {"title", "web-cb's"}, {"application", Value(toolkit::List{Value("web-cb")})}});
  // This item has a lower-case id and no "application" at all, so it can be listed only on account
  // of its id.
  InsertAcl("acl_access", M{{"_id", "rbListLower"}, {"title", "rud-ev's"}});
  Answer access = AsAdmin("getdataaccess", Value(M()));
  ExpectInfo(access, false, "Get data access", "menu items");
  size_t rudevItems = 0;
  // The same ownership rule that the applications share gives the expected count, each own item
  // adding 1.
  for (const M& r : AclRows("acl_access")) rudevItems += appshared::OwnMenuID(appshared::Application::RudEv, r.GetString("_id"));
  EXPECT_EQ(Map(access).GetInt("Total"), static_cast<int64_t>(rudevItems)) << access.body;
  EXPECT_EQ(access.body.find("CBLISTONLY"), std::string::npos) << access.body;
  EXPECT_NE(access.body.find("rbListLower"), std::string::npos) << access.body;
  Answer groups = AsAdmin("getdatagroup", Value(M()));
  ExpectInfo(groups, false, "Get data group", "groups");
  std::vector<M> idRows;
  // Each role id is wrapped in a list under one key, the shape RudevRows searches, so roles and
  // accounts are counted by the same rule.
  for (const M& g : AclRows("acl_groups")) idRows.push_back(M{{"id", Value(toolkit::List{g.Get("_id")})}});
  EXPECT_EQ(Map(groups).GetInt("Total"), static_cast<int64_t>(RudevRows(idRows, "id")));
  EXPECT_EQ(groups.body.find("\"CB_ANALYST\""), std::string::npos) << groups.body;

  // Two sessions one after the other: the later is listed first; another application's is not listed.
  SetClockTo(ClockNow() + 10);
  Browser first = Login("ann");
  Browser foreign = Login("cid");
  Advance(5);
  Browser later = Login("ada");
  Answer sessions = Call(later, "getdatasession", Value(M()));
  ExpectInfo(sessions, false, "Get data session login", "sessions");
  const auto rows = Map(sessions).Get("Data").Items();
  // There are at least two rows, ann's and ada's. The sign-ins made earlier in the test may add
  // more, so the exact number is not fixed.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(Map(sessions).GetInt("Total"), static_cast<int64_t>(rows.size()));
  // Neighbours are compared for "not older", so sessions made in the same instant may stand in
  // either order.
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_GE(rows[i - 1].AsM().Get("created").AsTime().UnixNano(), rows[i].AsM().Get("created").AsTime().UnixNano());
  EXPECT_EQ(rows[0].AsM().GetString("loginid"), "ada");
  for (const Value& r : rows) EXPECT_NE(r.AsM().GetString("loginid"), "cid") << sessions.body;
}

// The sessions' list is the shared one: a page asked is sorted, searched and paged on the server (its cases
// are web-cb's sysadmin suite's); here the route answers the first, a middle and the last page, and no page.
TEST_F(SysAdmin, TheSessionsListAnswersThePageItsPageAsksFor) {
  // A fixed start with one session a minute makes the order certain: number 29 is the newest and
  // 00 the oldest.
  const toolkit::Time t0 = toolkit::Time::Date(2024, 5, 1, 8);
  for (int i = 0; i < 30; ++i) {
    // The number is padded to two digits, so "09" sorts before "10" as text too.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    // Sessions of a rud-ev account; one of another application's beside each is never listed nor counted.
    InsertAcl("acl_sessions", M{{"_id", "cp-" + n}, {"userid", "u-cid"}, {"loginid", "rpager-cb-" + n},
                                {"fullname", "Rud Pager " + n}, {"created", Value(t0.Add(toolkit::Duration{i * toolkit::Duration::Minute}))},
                                {"expired", Value(t0.Add(toolkit::Duration{(i + 1) * toolkit::Duration::Hour}))}});
    InsertAcl("acl_sessions", M{{"_id", "rp-" + n}, {"userid", "u-ann"}, {"loginid", "rpager-" + n}, {"fullname", "Rud Pager " + n},
                                {"created", Value(t0.Add(toolkit::Duration{i * toolkit::Duration::Minute}))},
                                {"expired", Value(t0.Add(toolkit::Duration{(i + 1) * toolkit::Duration::Hour}))}});
  }
  // Each page is given by its first and last id. With ten rows a page and the newest first, page 2
  // skips 29 to 20 and runs from 19 to 10.
  const std::pair<int64_t, std::vector<std::string>> pages[] = {
      {1, {"rp-29", "rp-20"}}, {2, {"rp-19", "rp-10"}}, {3, {"rp-09", "rp-00"}}};
  for (const auto& [page, ends] : pages) {
    // The filter is in capitals while the login ids are in lower case, so the search must ignore
    // case.
    Answer a = AsAdmin("getdatasession", Value(M{{"Page", page}, {"PageSize", int64_t(10)}, {"Filter", "RPAGER-"}}));
    ExpectInfo(a, false, "Get data session login", "page " + std::to_string(page));
    const M data = Map(a).Get("Data").AsM();
    EXPECT_EQ(data.GetInt("Total"), 30);
    const auto& rows = data.Get("Rows").Items();
    ASSERT_EQ(rows.size(), 10u) << a.body;
    // Sessions are named by handles sealed for rud-ev: they open to the stored ids and never hold them.
    EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows.front().AsM().GetString("_id")).first, ends[0]);
    EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", rows.back().AsM().GetString("_id")).first, ends[1]);
    EXPECT_EQ(a.body.find("\"rp-"), std::string::npos) << a.body;
  }
  // "rud pager 1" matches the full names ending in 10 to 19, ten rows, and not 01, where a 0
  // follows the space. Sorted by name in ascending order, 10 comes first although it is the oldest
  // of them.
  Answer sorted = AsAdmin("getdatasession", Value(M{{"Page", int64_t(1)}, {"Sort", "fullname"}, {"Filter", "rud pager 1"}}));
  const auto& rows = Map(sorted).Get("Data").AsM().Get("Rows").Items();
  ASSERT_EQ(rows.size(), 10u) << sorted.body;
  EXPECT_EQ(rows.front().AsM().GetString("loginid"), "rpager-10");
  // Without "Page" the answer keeps its plain form: "Data" is the list itself and not a map with
  // "Total" and "Rows".
  Answer whole = AsAdmin("getdatasession", Value(M()));
  ASSERT_TRUE(Map(whole).Get("Data").IsList()) << whole.body;
  // The whole list: the sessions of rud-ev's accounts, none of another application's.
  size_t own = 0;
  // The expected count looks up the account of each stored session and adds 1 when it holds one of
  // rud-ev's roles. A session whose account no longer exists adds nothing.
  for (const M& session : AclRows("acl_sessions"))
    own += RudevRows({Row("acl_users", session.GetString("userid"))}, "groups");
  EXPECT_EQ(Map(whole).Get("Data").Items().size(), own);
  EXPECT_EQ(whole.body.find("rpager-cb-"), std::string::npos);
  for (const Value& r : Map(whole).Get("Data").Items()) {
    auto [id, err] = appshared::OpenSessionHandle("rud-ev", r.AsM().GetString("_id"));
    EXPECT_FALSE(err) << whole.body.substr(0, 300);
    // The opened id is searched for in the whole body, so it may not appear under another key
    // either.
    EXPECT_EQ(whole.body.find("\"" + id + "\""), std::string::npos) << id;
  }
  // Neither searched nor sorted by the session id.
  Answer byID = AsAdmin("getdatasession", Value(M{{"Page", int64_t(1)}, {"Filter", "rp-1"}}));
  EXPECT_EQ(Map(byID).Get("Data").AsM().GetInt("Total"), 0) << byID.body;
  // Sorting by the id is refused with an error and not quietly ignored.
  Answer sortedByID = AsAdmin("getdatasession", Value(M{{"Page", int64_t(1)}, {"Sort", "_id"}}));
  EXPECT_TRUE(Map(sortedByID).Get("IsError").Bool()) << sortedByID.body;
}

TEST_F(SysAdmin, MenuItemsAreSavedKeepingWhatThePayloadDoesNotCarryAndDeleted) {
  // The old row has an icon and an application that the payload does not carry. Both must still be
  // there after the save.
  InsertAcl("acl_access", M{{"_id", "RBSYSNEW"}, {"title", "Old"}, {"icon", "fa-star"}, {"application", "rud-ev"}});
  // "Index" is sent as text and must be stored as the number 7.
  Answer a = AsAdmin("savemenu", Value(M{{"ID", "RBSYSNEW"}, {"Title", "Sys new"}, {"ParentId", "RBCONF"},
                                         {"Url", "/sys/new"}, {"Index", "7"}, {"Group1", "admin"}, {"Enable", true}}));
  ExpectInfo(a, false, "Save data user", "save menu");
  M item = Row("acl_access", "RBSYSNEW");
  EXPECT_EQ(item.GetString("title"), "Sys new");
  // The payload names no category, yet the saved item must have 2.
  EXPECT_EQ(item.GetInt("category"), 2);
  EXPECT_EQ(item.GetString("parentid"), "RBCONF");
  EXPECT_EQ(item.GetInt("index"), 7);
  EXPECT_EQ(item.GetString("icon"), "fa-star");
  EXPECT_EQ(item.GetString("application"), "rud-ev");
  EXPECT_TRUE(item.Get("enable").Bool());

  ExpectInfo(AsAdmin("deletedatamenu", Value(M{{"Id", ""}})), true, "Menu ID not found", "no id");
  ExpectInfo(AsAdmin("deletedatamenu", Value(M{{"Id", "RBSYSNEW"}})), false, "Delete data Menu", "delete");
  EXPECT_TRUE(Row("acl_access", "RBSYSNEW").IsNil());
  // The first delete removed the item, so this one gets past the check for an empty id and fails
  // in the access control.
  Answer again = AsAdmin("deletedatamenu", Value(M{{"Id", "RBSYSNEW"}}));
  EXPECT_EQ(Map(again).GetString("Message").rfind("delete menu found : Acl.Delete : ", 0), 0u) << again.body;
}

TEST_F(SysAdmin, SaveGroupUserGrantsThePiecesAfterTheFirstCommaAndOnlyTrueEnables) {
  // Both items are stored first, so the grants name menu items that exist.
  InsertAcl("acl_access", M{{"_id", "RBGA"}, {"title", "A"}});
  InsertAcl("acl_access", M{{"_id", "RBGB"}, {"title", "B"}});
  struct Case {
    const char* listRole;
    const char* valueEnable;
    std::vector<std::string> grants;
    bool enabled;
  };
  // The list is cut at its commas and the first piece is dropped. "RBGA,RBGB" loses RBGA and
  // grants only RBGB, while ",RBGA,,RBGA" loses its empty first piece and grants RBGA, a blank and
  // RBGA again. Blanks and duplicates are kept, and "True" with a capital does not enable.
  const std::vector<Case> cases = {{",RBGA,RBGB", "true", {"RBGA", "RBGB"}, true},
                                   {"RBGA,RBGB", "true", {"RBGB"}, true},
                                   {"", "True", {}, false},
                                   {",RBGA,,RBGA", "false", {"RBGA", "", "RBGA"}, false}};
  // All cases save the same role, so each also shows that a save replaces the grants of the one
  // before. The last case's grants are what the refused save further down must leave in place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listRole);
    Answer a = AsAdmin("savegroupuser", Value(M{{"Id", "RB_SYSGROUP"}, {"Name", "Sys group"}, {"listRole", c.listRole},
                                                {"valueEnable", c.valueEnable}}));
    ExpectResult(a, true, "success", "save");
    // The answer gives back the list as it was sent, not the grants made from it.
    EXPECT_EQ(Map(a).Get("data").AsM().GetString("listRole"), c.listRole) << a.body;
    M g = Row("acl_groups", "RB_SYSGROUP");
    EXPECT_EQ(GrantIDs(g), c.grants) << toolkit::Jsonify(Value(g));
    EXPECT_EQ(g.Get("enable").Bool(), c.enabled);
    EXPECT_EQ(g.GetString("title"), "Sys group");
  }
  // Only rud-ev's roles, granting only rud-ev's menu items.
  ExpectResult(AsAdmin("savegroupuser", Value(M{{"Id", "CB_ANALYST"}, {"Name", "x"}, {"listRole", ""}})), false,
               "Access denied: the role CB_ANALYST is another application's; it is changed there or at the portal.", "role");
  // The role is rud-ev's own, so the refusal can only come from the granted item CBDASH.
  Answer foreign = AsAdmin("savegroupuser", Value(M{{"Id", "RB_SYSGROUP"}, {"Name", "x"}, {"listRole", ",CBDASH"}}));
  EXPECT_FALSE(Map(foreign).Get("success").Bool()) << foreign.body;
  EXPECT_TRUE(GrantIDs(Row("acl_groups", "RB_SYSGROUP")) == (std::vector<std::string>{"RBGA", "", "RBGA"}));
  // A body that is no object is answered with a plain JSON string and not with a result object.
  EXPECT_EQ(AsAdmin("savegroupuser", Value("x")).json.IsString(), true);
}

TEST_F(SysAdmin, GroupsAreReadByIdAndDeletedOnlyWithoutMembers) {
  AddRole("RB_HELD", {"rud-ev"}, false);
  AddRole("RB_FREE", {"rud-ev"}, false);
  // hal is the member that keeps RB_HELD from being deleted. RB_FREE has none.
  AddAccount("hal", {"RB_HELD"});
  Answer g = AsAdmin("getgroupbyid", Value(M{{"id", "RB_HELD"}}));
  ASSERT_TRUE(g.json.IsMap()) << g.body;
  EXPECT_EQ(Map(g).GetString("_id"), "RB_HELD") << g.body;
  EXPECT_TRUE(Map(g).Has("Grants")) << g.body;
  ExpectResult(AsAdmin("getgroupbyid", Value(M{{"id", "RB_NONE"}})), false, "Group User Not Found", "unknown read");
  // The portal's and web-cb's roles are not rud-ev's system administration's to read.
  for (const char* foreign : {"admin", "CB_ANALYST"}) {
    // The foreign roles are made sure to exist, so "Not Found" comes from the rule about whose
    // role it is and not from an empty table.
    if (Row("acl_groups", foreign).IsNil()) Put("acl_groups", M{{"_id", foreign}, {"title", foreign}});
    ExpectResult(AsAdmin("getgroupbyid", Value(M{{"id", foreign}})), false, "Group User Not Found", foreign);
  }

  // A role with members answers a general failure, while an unknown role has a message of its own.
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "RB_HELD"}})), false, "Delete Group Failed", "held");
  EXPECT_FALSE(Row("acl_groups", "RB_HELD").IsNil());
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "RB_NONE"}})), false, "Group User Not Found", "unknown delete");
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "RB_FREE"}})), true, "Delete Group Success", "free");
  EXPECT_TRUE(Row("acl_groups", "RB_FREE").IsNil());
  // Reading a foreign role answers as if there were none, but deleting it names the application
  // boundary, so the two messages differ on purpose.
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "CB_ANALYST"}})), false,
               "Access denied: the role CB_ANALYST is another application's; it is changed there or at the portal.", "foreign");
  EXPECT_FALSE(Row("acl_groups", "CB_ANALYST").IsNil());
}

TEST_F(SysAdmin, TheAdministratorsResetMailIsTheUsersOwn) {
  InsertAcl("acl_users", M{{"_id", "u-rita"}, {"id", "u-rita"}, {"loginid", "rita"}, {"email", "rita@retail.example"},
                           {"enable", true}, {"logintype", 0}, {"groups", Value(toolkit::List{Value("RB_USER")})}});
  // rita has a working password first, so this is a reset of a normal account.
  ASSERT_FALSE(acl::v1::ChangePassword("u-rita", "Rita-pass-1"));
  Answer a = AsAdmin("resetpasswordbyadmin", Value(M{{"email", "rita@retail.example"}, {"baseurl", kAppBase}}));
  ExpectResult(a, true, "rita@retail.example", "reset");
  // The token the route made is read back from the access control, so the link in the mail can be
  // compared with the real token.
  auto [token, terr] = acl::v1::GetToken("u-rita", "ChangePassword");
  ASSERT_FALSE(terr);
  // The mail is taken from the sink, which waits for it, so the test does not rely on the mail
  // having arrived when the route answers.
  auto mail = sink_->WaitForMail();
  ASSERT_TRUE(mail);
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"rita@retail.example"});
  EXPECT_EQ(mail->headers.GetString("Subject"), "[no-reply] Self password reset");
  // The link joins the base address, the user's id as parameter 1 and the token's id as parameter
  // 2, and has to match as a whole.
  EXPECT_NE(mail->body.find(std::string("<a href='") + kAppBase + "/acluser/confirmreset?1=u-rita&2=" + token.ID + "'>Click</a>"),
            std::string::npos)
      << mail->body;
  // An administrator is told an address no account has.
  Answer unknown = AsAdmin("resetpasswordbyadmin", Value(M{{"email", "nobody@retail.example"}, {"baseurl", kAppBase}}));
  EXPECT_FALSE(Map(unknown).Get("success").Bool()) << unknown.body;
}

TEST_F(SysAdmin, NoOneButAnAdministratorReachesAnyRouteAndNothingChanges) {
  AddRole("RB_VICTIM", {"rud-ev"}, false);
  // The payloads below aim at this account and its role, which exist, so a route that let one
  // through would leave a visible change or show the mail address.
  InsertAcl("acl_users", M{{"_id", "u-vic"}, {"id", "u-vic"}, {"loginid", "vic"}, {"email", "vic@retail.example"},
                           {"enable", true}, {"logintype", 0}, {"groups", Value(toolkit::List{Value("RB_VICTIM")})}});
  // Taken after the role and the account are made, so just the calls in the loop can alter it.
  const std::string before = AclSnapshot();
  struct Route {
    const char* name;
    Value body;
    // The number picks the names of the answer's fields. Forms 1 and 2 are checked in the same
    // way, with lower-case "success" and "message".
    int form;  // 0 ResultInfo, 1 CreateResult, 2 reset
  };
  const std::vector<Route> routes = {
      {"savedatauser", Value(M{{"_id", "u-vic"}, {"loginid", "vic"}, {"enable", true}, {"groups", Value(toolkit::List{Value("RB_ADMIN")})},
                               {"password", "Taken-over-1"}}), 0},
      {"deletedatauser", Value(M{{"userid", "u-vic"}}), 0},
      {"resetpasswordbyadmin", Value(M{{"email", "vic@retail.example"}, {"baseurl", kAppBase}}), 2},
      {"getdatauser", Value(M()), 0},
      {"getdataaccess", Value(M()), 0},
      {"getdatagroup", Value(M()), 0},
      {"getdatasession", Value(M()), 0},
      {"savemenu", Value(M{{"ID", "RBEVIL"}, {"Title", "Evil"}, {"Enable", true}}), 0},
      {"deletedatamenu", Value(M{{"Id", "RBCONF"}}), 0},
      {"savegroupuser", Value(M{{"Id", "RB_VICTIM"}, {"Name", "x"}, {"listRole", ",RBCONF"}, {"valueEnable", "true"}}), 1},
      {"getgroupbyid", Value(M{{"id", "RB_ADMIN"}}), 1},
      {"deletegroup", Value(M{{"id", "RB_VICTIM"}}), 1},
  };
  // The callers are a manager with every right on the configuration entries, a plain rud-ev user,
  // two accounts of other applications, and the empty name for a browser that never signed in.
  for (const char* who : {"max", "ann", "cid", "eve", ""}) {
    for (const Route& r : routes) {
      SCOPED_TRACE(std::string(who) + " " + r.name);
      Browser b = *who ? Login(who) : Browser{};
      Answer a = Call(b, r.name, r.body);
      // A signed-in caller is told that access is denied, a browser without a session that the
      // session is not active. The whole message is compared, so no detail may be added to it.
      const std::string expected = *who ? "Access denied" : "Session is not active";
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      if (r.form == 0) {
        EXPECT_TRUE(Map(a).Get("IsError").Bool()) << a.body;
        EXPECT_EQ(Map(a).GetString("Message"), expected) << a.body;
      } else {
        EXPECT_FALSE(Map(a).Get("success").Bool()) << a.body;
        EXPECT_EQ(Map(a).GetString("message"), expected) << a.body;
      }
      // Even a refusal must not contain the account's mail address, which the reset payload itself
      // carries.
      EXPECT_EQ(a.body.find("vic@retail.example"), std::string::npos);
    }
  }
  // No token was made for the account (the snapshot holds "acl_tokens").
  EXPECT_EQ(AclSnapshot(), before);
}

TEST_F(SysAdmin, OnlyTheUserAndGroupSavesAndTheGroupReadAndDeleteWriteTheRequestLine) {
  // The flag tells whether the route writes its request line to the server's log. Both directions
  // are checked, so a change to the logging of any listed route fails here.
  const std::vector<std::pair<std::string, bool>> routes = {
      {"savedatauser", true},   {"savegroupuser", true},  {"getgroupbyid", true},  {"deletegroup", true},
      {"default", false},       {"deletedatauser", false}, {"resetpasswordbyadmin", false}, {"getdatauser", false},
      {"getdataaccess", false}, {"getdatagroup", false},  {"getdatasession", false}, {"savemenu", false},
      {"deletedatamenu", false}};
  Browser b = Login("ada");
  // The payload holds nothing but a password. The calls need not succeed, as only their traces in
  // the log count, and the marker must not be among them.
  for (const auto& [route, on] : routes) Call(b, route, Value(M{{"password", "Line-Secret-77"}}));
  const std::string log = ServerLogText();
  for (const auto& [route, on] : routes) {
    SCOPED_TRACE(route);
    // The client's address right after the route ties the match to a complete request line, so a
    // route name that only begins the same does not count.
    EXPECT_EQ(log.find("/rud-ev/aclsysadmin/" + route + " 127.0.0.1:") != std::string::npos, on) << log;
  }
  EXPECT_EQ(log.find("Line-Secret-77"), std::string::npos);
}

// ---- the group maintenance ----

class GroupRoutes : public SysAdmin {
 protected:
  // The same browser can be used for several calls, unlike with AsAdmin, so a test can change its
  // session in between.
  static Answer Group(Browser& b, const std::string& route, const Value& body) {
    return Post(b, "/rud-ev/aclgroup/" + route, toolkit::Jsonify(body));
  }
  // Runs before each test and puts the rows back into a known state, so titles and grants changed
  // by one test do not reach the next.
  void SetUp() override {
    SysAdmin::SetUp();
    for (const char* item : {"RBOLD", "RBDASH", "RBNEW"}) Put("acl_access", M{{"_id", item}, {"title", item}});
    // The one ordinary group of the session's category. Its grant on RBOLD lets a save show that
    // grants are replaced and not merged.
    Put("acl_groups", M{{"_id", "RB_CAT"}, {"title", "Retail cat"}, {"appcategory", "RB"}, {"applications", Value(toolkit::List{Value("rud-ev")})},
                              {"grants", Value(toolkit::List{Value(M{{"accessid", "RBOLD"}, {"accessvalue", 15}})})}});
    // These four groups are each out of a plain manager's reach for a reason of their own: another
    // category, no category, the portal's administrators, and an administration group inside the
    // right category.
    Put("acl_groups", M{{"_id", "FOT_CAT"}, {"title", "Fot cat"}, {"appcategory", "FOT"}});
    Put("acl_groups", M{{"_id", "NO_CAT"}, {"title", "No cat"}});
    Put("acl_groups", M{{"_id", "admin"}, {"title", "Portal admin"}, {"ispartofadmin", true}});
    Put("acl_groups", M{{"_id", "RB_CATADMIN"}, {"title", "Cat admin"}, {"appcategory", "RB"}, {"ispartofadmin", true}});
  }
  // An answer without a list gives no ids, so a refused call and an empty group list look the
  // same. The status is checked separately where that matters.
  static std::vector<std::string> ListedIDs(const Answer& a) {
    std::vector<std::string> ids;
    const Value d = Map(a).Get("Data");
    if (d.IsList())
      for (const Value& g : d.Items()) ids.push_back(g.AsM().GetString("_id"));
    return ids;
  }
};

TEST_F(GroupRoutes, TheListHoldsOnlyTheCategorysGroupsAndReadsAndFailuresAnswerTheResult) {
  Browser b = Login("max");
  Answer list = Group(b, "getgroup", Value(M()));
  ExpectStatus(list, "OK", "", "list");
  std::vector<std::string> ids = ListedIDs(list);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "RB_CAT"), ids.end()) << list.body;
  // RB_USER is one of rud-ev's roles by its id and is still not listed, since the list goes by
  // category.
  for (const char* other : {"FOT_CAT", "NO_CAT", "admin", "RB_USER"})
    EXPECT_EQ(std::find(ids.begin(), ids.end(), other), ids.end()) << other;

  Answer one = Group(b, "selectgroup", Value(M{{"_id", "RB_CAT"}}));
  ExpectStatus(one, "OK", "", "select");
  // The answer writes "Title" with a capital while the stored row has "title", so tests on answers
  // and tests on rows use different keys.
  EXPECT_EQ(Map(one).Get("Data").AsM().GetString("Title"), "Retail cat") << one.body;
  // An unknown id fails with the access control's own text. Only a stored group outside the
  // caller's reach answers "Access denied".
  ExpectStatus(Group(b, "selectgroup", Value(M{{"_id", "RB_NOPE"}})), "NOK", "Acl.Get: ", "unknown select");
  ExpectStatus(Group(b, "deletegroup", Value(M{{"_id", "RB_NOPE"}})), "NOK", "Acl.Delete : ", "unknown delete");
  ExpectStatus(Group(b, "selectgroup", Value(M{{"_id", "FOT_CAT"}})), "NOK", "Access denied", "other category");
  ExpectStatus(Group(b, "selectgroup", Value(M{{"_id", "RB_CATADMIN"}})), "NOK", "Access denied", "administration group");
  ExpectStatus(Group(b, "selectgroup", Value("x")), "NOK", "", "bad body");

  // A second session of the same account, with another prefix set in it, moves the view to the FOT
  // category. The category thus comes from the session and not from the account.
  Browser fot = Login("max");
  SetSession(fot, "prefix", "web-fot");
  EXPECT_EQ(ListedIDs(Group(fot, "getgroup", Value(M()))), std::vector<std::string>{"FOT_CAT"});

  Browser plain = Login("ann");
  ExpectStatus(Group(plain, "getgroup", Value(M())), "NOK", "Access denied", "no right");
}

TEST_F(GroupRoutes, SavesMakeNewIdsReplaceGrantsKeepTheCategoryAndNeverReachThePortalsAdministrators) {
  Browser b = Login("max");
  // An empty "_id" asks for a new group, and the id made for it comes back in the answer's "Data".
  Answer made = Group(b, "savegroup", Value(M{{"_id", ""}, {"Title", "Made"}, {"Enable", true},
                                              {"Grants", Value(toolkit::List{Value(M{{"AccessID", "RBDASH"}, {"AccessValue", 2}})})}}));
  ExpectStatus(made, "OK", "", "new");
  // A new group is one of rud-ev's roles: "RB_" and an object id's 24 lower-case hex digits.
  const std::string id = Map(made).Get("Data").AsM().GetString("_id");
  ASSERT_EQ(id.size(), 27u) << made.body;
  EXPECT_EQ(id.rfind("RB_", 0), 0u) << id;
  for (char c : id.substr(3)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c))) << id;
  // The payload carried no category, so "RB" was taken from the session. That is also what makes
  // the new group appear in the list below.
  EXPECT_EQ(Row("acl_groups", id).GetString("appcategory"), "RB");
  EXPECT_NE(toolkit::Jsonify(Group(b, "getgroup", Value(M())).json).find(id), std::string::npos);

  Answer saved = Group(b, "savegroup", Value(M{{"_id", "RB_CAT"}, {"Title", "Retail cat 2"}, {"Enable", true},
                                               {"Grants", Value(toolkit::List{Value(M{{"AccessID", "RBNEW"}, {"AccessValue", 15}})})}}));
  ExpectStatus(saved, "OK", "", "existing");
  M cat = Row("acl_groups", "RB_CAT");
  // RBOLD is gone and only RBNEW is left: the sent grants take the place of the stored ones.
  EXPECT_EQ(GrantIDs(cat), std::vector<std::string>{"RBNEW"});
  EXPECT_EQ(cat.GetString("title"), "Retail cat 2");
  // A save without a category must not clear the stored one, or the group would drop out of its
  // own list.
  EXPECT_EQ(cat.GetString("appcategory"), "RB");

  // Taken after the permitted saves, so it covers just the refused calls that follow.
  const std::string before = AclSnapshot();
  ExpectStatus(Group(b, "savegroup", Value(M{{"_id", "admin"}, {"Title", "Mine"}, {"IsPartOfAdmin", true}})), "NOK",
               "Access denied", "portal admin save");
  ExpectStatus(Group(b, "deletegroup", Value(M{{"_id", "admin"}})), "NOK", "Access denied", "portal admin delete");
  ExpectStatus(Group(b, "savegroup", Value(M{{"_id", "RB_CATADMIN"}, {"Title", "Mine"}})), "NOK", "Access denied",
               "category admin group");
  // The flag alone is refused, even for a new group that has no stored row to check against.
  ExpectStatus(Group(b, "savegroup", Value(M{{"_id", ""}, {"Title", "Sneaky"}, {"IsPartOfAdmin", true}})), "NOK",
               "Access denied", "new admin group");
  ExpectStatus(Group(b, "savegroup", Value(M{{"_id", "FOT_CAT"}, {"Title", "Mine"}})), "NOK", "Access denied", "other category");
  EXPECT_EQ(AclSnapshot(), before);

  // An administrator may change the category's administration group.
  Browser admin = Login("ada");
  // The same group was refused to max above, so the difference lies in the caller and not in the
  // group.
  ExpectStatus(Group(admin, "savegroup", Value(M{{"_id", "RB_CATADMIN"}, {"Title", "Cat admin 2"}, {"IsPartOfAdmin", true}})),
               "OK", "", "admin saves");
}

// A role manager (no administrator) makes and changes only rud-ev's roles, granting only rud-ev's items:
// another application's role id, the portal's, or a grant on another application's item is refused whole.
TEST_F(GroupRoutes, ARoleManagerReachesOnlyRudevsRolesAndItems) {
  // The item exists in the store, so a refused grant on it comes from its being another
  // application's and not from its being unknown.
  Put("acl_access", M{{"_id", "CBDASH"}, {"title", "web-cb's dashboard"}});
  Browser b = Login("max");
  // Two grants that differ only in the item's owner let the cases below separate a refused role id
  // from a refused grant.
  const Value cbGrant(toolkit::List{Value(M{{"AccessID", "CBDASH"}, {"AccessValue", 15}})});
  const Value rbGrant(toolkit::List{Value(M{{"AccessID", "RBDASH"}, {"AccessValue", 15}})});
  struct Case {
    const char* route;
    Value body;
  };
  // Each rule is tried alone where possible. CB_FINADMIN with rud-ev's grant can fail only for its
  // id, and RB_CAT with web-cb's grant only for the item. One case sends "Grants" as a text, which
  // is no list and must be refused as well.
  const std::vector<Case> cases = {
      {"savegroup", Value(M{{"_id", "CB_FINADMIN"}, {"Title", "Finance"}, {"Grants", cbGrant}})},
      {"savegroup", Value(M{{"_id", "CB_FINADMIN"}, {"Title", "Finance"}, {"Grants", rbGrant}})},
      {"savegroup", Value(M{{"_id", "SS_ADMIN2"}, {"Title", "duv-ev admin"}, {"Grants", rbGrant}})},
      {"savegroup", Value(M{{"_id", "SS_APP_7_ADMIN"}, {"Title", "hosted admin"}})},
      {"savegroup", Value(M{{"_id", "portalgrp"}, {"Title", "portal"}})},
      {"savegroup", Value(M{{"_id", "NO_CAT"}, {"Title", "stored portal group"}})},
      {"savegroup", Value(M{{"_id", ""}, {"Title", "new with web-cb's item"}, {"Grants", cbGrant}})},
      {"savegroup", Value(M{{"_id", "RB_CAT"}, {"Title", "own with web-cb's item"}, {"Grants", cbGrant}})},
      {"savegroup", Value(M{{"_id", "RB_CAT"}, {"Grants", "CBDASH"}})},
      {"deletegroup", Value(M{{"_id", "NO_CAT"}})},
      {"selectgroup", Value(M{{"_id", "NO_CAT"}})},
  };
  const std::string before = AclSnapshot();
  for (const Case& c : cases) {
    Answer a = Group(b, c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(Map(a).GetString("Status"), "NOK") << c.route << " " << toolkit::Jsonify(c.body) << ": " << a.body;
  }
  EXPECT_EQ(AclSnapshot(), before);
  // None of the refused saves may have made its role, not even an empty one.
  for (const char* id : {"CB_FINADMIN", "SS_ADMIN2", "SS_APP_7_ADMIN", "portalgrp"}) EXPECT_TRUE(Row("acl_groups", id).IsNil()) << id;
}

TEST_F(GroupRoutes, TheGrantsOfASaveAreCheckedWholeBeforeAnythingIsRead) {
  Browser b = Login("max");
  // A grant that is valid by itself, so each case below fails only for the fault built into it.
  const Value grant(M{{"AccessID", "RBDASH"}, {"AccessValue", int64_t{15}}});
  // The first list is one item over the limit of 1000. In the other two the first grant is good
  // and the second is not, and since the messages count from 1 they name item 2.
  const std::pair<toolkit::List, std::string> cases[] = {
      {toolkit::List(1001, grant), "The list \"Grants\" holds more than 1000 items"},
      {toolkit::List{grant, Value(M{{"AccessValue", int64_t{15}}})}, "Item 2 of \"Grants\": the field \"AccessID\" is missing"},
      {toolkit::List{grant, Value(M{{"AccessID", "RBNEW"}, {"AccessValue", "all"}})},
       "Item 2 of \"Grants\": the field \"AccessValue\" must be a number"},
  };
  for (const auto& [grants, message] : cases)
    ExpectStatus(Group(b, "savegroup", Value(M{{"_id", "RB_CAT"}, {"Title", "Changed"}, {"Grants", Value(grants)}})), "NOK",
                 message, message);
  // The title sent with each refused save was "Changed", so the old one shows that no part of the
  // payload was stored.
  EXPECT_EQ(Row("acl_groups", "RB_CAT").GetString("title"), "Retail cat");
}

TEST_F(GroupRoutes, AFailedSaveAnswersNokWithTheAccessControlsText) {
  Browser b = Login("max");
  Answer a;
  {
    // The rule spares reads, so the save gets through its checks and fails only when it writes to
    // the groups. The surrounding block ends the rule before the row is read again.
    failing_store::FailOperations failing(
        [](const std::string& kind, const std::string& table) { return kind != "READ" && table == "acl_groups"; });
    a = Group(b, "savegroup", Value(M{{"_id", "RB_CAT"}, {"Title", "Not saved"}}));
  }
  ExpectStatus(a, "NOK", "Acl.Save: ", "a failed save");
  EXPECT_EQ(Row("acl_groups", "RB_CAT").GetString("title"), "Retail cat");
}

TEST_F(SysAdmin, ASessionListThatCannotStartOrBeReadSaysSo) {
  Browser b = Login("ada");
  Answer a;
  {
    // The gate reads the session first: only the list's own read (the second) fails.
    failing_store::FailOperations failing(failing_store::FailNth("READ", "acl_sessions", 2));
    a = Call(b, "getdatasession", Value(M()));
  }
  ExpectInfo(a, true, "109. Cursor found error", "query");
  // On an error "Data" is an object and not a list, so a reader of the answer has to look at
  // "IsError" first.
  EXPECT_TRUE(Map(a).Get("Data").IsMap()) << a.body;
  {
    // Here the query starts and the failure comes while rows are fetched, which has a message
    // number of its own. The rule matches only reads without a filter, so the filtered look-up of
    // the caller's session still works.
    failing_store::FailFetches failing(
        [](const std::string& t, const dalven::Filters& where) { return t == "acl_sessions" && where.empty(); });
    a = Call(b, "getdatasession", Value(M()));
  }
  ExpectInfo(a, true, "115. injected failure", "fetch");
}

TEST_F(GroupRoutes, ADeleteAnswersThePayloadAndLeavesMembersAndRightsRows) {
  // mia is a member of the group, which would stop the delete on the system administration's
  // route. This route deletes the group all the same.
  AddAccount("mia", {"RB_CAT"});
  AddRights("RB_CAT", "RBDASH", "", M{{"read", true}}, M(), M());
  Browser b = Login("max");
  Answer a = Group(b, "deletegroup", Value(M{{"_id", "RB_CAT"}, {"Title", "as sent"}}));
  ExpectStatus(a, "OK", "", "delete");
  // "Data" is the payload and not the stored group: the title reads "as sent" where the row had
  // "Retail cat".
  EXPECT_EQ(Map(a).Get("Data").AsM().GetString("Title"), "as sent") << a.body;
  // The stored group had a grant. The answer shows none because the payload sent none.
  EXPECT_TRUE(Map(a).Get("Data").AsM().Get("Grants").IsNil() || Map(a).Get("Data").AsM().Get("Grants").Items().empty());
  EXPECT_TRUE(Row("acl_groups", "RB_CAT").IsNil());
  // The account still names the deleted group, and the rights row below stays too. Code that reads
  // either must cope with a role that no longer exists.
  EXPECT_EQ(Texts(Row("acl_users", "u-mia").Get("groups")), std::vector<std::string>{"RB_CAT"});
  bool rights = false;
  for (const M& r : AclRows("acl_accessibility")) rights = rights || r.GetString("roleid") == "RB_CAT";
  EXPECT_TRUE(rights);
}

// ---- the user-record routes ----

class UserRecords : public SysAdmin {
 protected:
  // The records a test made go again when it ends: the user lists of the other tests hold every
  // record of their category.
  void TearDown() override {
    // A record that its test already deleted is dropped again here, which Drop accepts.
    for (const auto& id : made_) Drop("acl_users", id);
    made_.clear();
    SysAdmin::TearDown();
  }
  // Static because AddRecord is, and emptied after every test so that ids are not carried over.
  static inline std::vector<std::string> made_;

  static Answer User(Browser& b, const std::string& route, const Value& body) {
    return Post(b, "/rud-ev/acluser/" + route, toolkit::Jsonify(body));
  }
  static void AddRecord(const std::string& id, const std::string& login, const std::string& category,
                        const std::vector<std::string>& groups) {
    toolkit::List g(groups.begin(), groups.end());
    M doc{{"_id", id}, {"id", id}, {"loginid", login}, {"fullname", login + " Full"}, {"enable", true}, {"logintype", 0},
          {"groups", Value(g)}};
    // With an empty category the key is left out altogether, so the record has no category and not
    // a blank one.
    if (!category.empty()) doc.Set("appcategory", category);
    // The id is noted before the row is written, so TearDown removes it whatever happens
    // afterwards.
    made_.push_back(id);
    Put("acl_users", doc);
  }
  // Reads the answer's key "LoginID". The stored rows call the same field "loginid".
  static std::vector<std::string> Logins(const Answer& a) {
    std::vector<std::string> out;
    const Value d = Map(a).Get("Data");
    if (d.IsList())
      for (const Value& u : d.Items()) out.push_back(u.AsM().GetString("LoginID"));
    return out;
  }
};

TEST_F(UserRecords, TheListHoldsTheCategorysUsersWithoutPasswords) {
  // The three records have the same role and differ in their category alone, so the category must
  // be what decides the list.
  AddRecord("ur-rb", "rbuser", "RB", {"RB_USER"});
  AddRecord("ur-fot", "fotuser", "FOT", {"RB_USER"});
  AddRecord("ur-none", "nocat", "", {"RB_USER"});
  // The account gets a real hash, so there is something for the search for "pbkdf2" in the answer
  // to find.
  ASSERT_FALSE(acl::v1::ChangePassword("ur-rb", "Rb-pass-1"));
  Browser b = Login("max");
  Answer rb = User(b, "getuser", Value(M()));
  ExpectStatus(rb, "OK", "", "RB");
  const std::vector<std::string> logins = Logins(rb);
  EXPECT_NE(std::find(logins.begin(), logins.end(), "rbuser"), logins.end()) << rb.body;
  for (const char* other : {"fotuser", "nocat", "ann", "ada"})
    EXPECT_EQ(std::find(logins.begin(), logins.end(), other), logins.end()) << other;
  EXPECT_EQ(rb.body.find("pbkdf2"), std::string::npos) << rb.body;
  // The password field is still part of each listed record, but empty.
  EXPECT_EQ(Map(rb).Get("Data").Items()[0].AsM().GetString("Password"), "");
  Browser fot = Login("max");
  SetSession(fot, "prefix", "web-fot");
  // The exact comparison shows that with the other prefix only the FOT record is listed, not the
  // RB one and not the one without a category.
  EXPECT_EQ(Logins(User(fot, "getuser", Value(M()))), std::vector<std::string>{"fotuser"});
  ExpectStatus(User(b, "selectuser", Value(M{{"_id", "ur-missing"}})), "NOK", "Acl.Get: ", "unknown");
  ExpectStatus(User(b, "selectuser", Value(M{{"_id", "ur-fot"}})), "NOK", "Access denied", "other category");
  Browser plain = Login("ann");
  ExpectStatus(User(plain, "getuser", Value(M())), "NOK", "Access denied", "no right");
}

TEST_F(UserRecords, SavesFollowThePasswordRuleAndTheCategory) {
  AddRecord("ur-sam", "sam", "RB", {"RB_USER"});
  ASSERT_FALSE(acl::v1::ChangePassword("ur-sam", "Sam-pass-1"));
  // The hash serves twice: as the value every kept save must leave in place, and as one of the
  // passwords sent.
  const std::string hash = Row("acl_users", "ur-sam").GetString("password");
  Browser b = Login("max");
  auto body = [](const std::string& password, const std::string& fullName) {
    return Value(M{{"_id", "ur-sam"}, {"LoginID", "sam"}, {"FullName", fullName}, {"Password", password}, {"Enable", true},
                   {"Groups", Value(toolkit::List{Value("RB_USER")})}});
  };
  // Empty, the stored hash sent back, the stored password typed again: the password stays.
  for (const std::string& kept : {std::string(""), hash, std::string("  Sam-pass-1 ")}) {
    // The full name carries the length of the password sent, so each round writes a different name
    // and proves that the save took place while the password stayed.
    Answer a = User(b, "saveuser", body(kept, "Sam " + std::to_string(kept.size())));
    ExpectStatus(a, "OK", "", "keep");
    EXPECT_EQ(Map(a).Get("Data").AsM().GetString("Password"), "") << a.body;
    EXPECT_EQ(Row("acl_users", "ur-sam").GetString("password"), hash);
  }
  // The last round sent "  Sam-pass-1 ", two spaces, ten characters and one space, so the name
  // ends in 13.
  EXPECT_EQ(Row("acl_users", "ur-sam").GetString("fullname"), "Sam 13");
  EXPECT_EQ(Row("acl_users", "ur-sam").GetString("appcategory"), "RB");

  // The new password is sent with a space on either side, and the sign-in below uses it without
  // them: it is trimmed before it is stored.
  ExpectStatus(User(b, "saveuser", body(" Sam-pass-2 ", "Sam")), "OK", "", "new password");
  EXPECT_EQ(Row("acl_users", "ur-sam").GetString("password").rfind("pbkdf2-sha256$", 0), 0u);
  EXPECT_TRUE(SignsIn("sam", "Sam-pass-2"));

  // A new user gets its given password, an object id and the session's category.
  Answer made = User(b, "saveuser", Value(M{{"_id", ""}, {"LoginID", "newbie"}, {"Password", "Newbie-pass-1"}, {"Enable", true},
                                            {"Groups", Value(toolkit::List{Value("RB_USER")})}}));
  ExpectStatus(made, "OK", "", "new user");
  const std::string id = Map(made).Get("Data").AsM().GetString("_id");
  // A new user has the bare 24-character id, without the "RB_" that new groups get.
  EXPECT_EQ(id.size(), 24u) << made.body;
  EXPECT_EQ(Row("acl_users", id).GetString("appcategory"), "RB");
  EXPECT_TRUE(SignsIn("newbie", "Newbie-pass-1"));

  // Another category's user, and an administrator's account or group, are out of reach.
  AddRecord("ur-fox", "fox", "FOT", {"RB_USER"});
  // boss is in the right category and is out of reach only because of the administrators' group,
  // while fox has an ordinary role and fails on the category.
  AddRecord("ur-boss", "boss", "RB", {"RB_ADMIN"});
  const std::string before = AclSnapshot();
  ExpectStatus(User(b, "saveuser", Value(M{{"_id", "ur-fox"}, {"LoginID", "fox"}, {"Password", "Stolen-1"}})), "NOK",
               "Access denied", "other category");
  ExpectStatus(User(b, "saveuser", Value(M{{"_id", "ur-boss"}, {"LoginID", "boss"}, {"Password", "Stolen-1"}})), "NOK",
               "Access denied", "an administrator's account");
  // sam may be changed by this manager, so the refusal can come only from the group being given.
  ExpectStatus(User(b, "saveuser", Value(M{{"_id", "ur-sam"}, {"LoginID", "sam"}, {"Groups", Value(toolkit::List{Value("RB_ADMIN")})}})),
               "NOK", "Access denied", "given the administrators' group");
  ExpectStatus(User(b, "deleteuser", Value(M{{"_id", "ur-fox"}})), "NOK", "Access denied", "delete other category");
  EXPECT_EQ(AclSnapshot(), before);
}

// A user manager (no administrator) gives only rud-ev's roles, changes only rud-ev's accounts, sets a
// password only on an account that is rud-ev's alone, and never makes a second account of a login id.
TEST_F(UserRecords, AUserManagerGivesOnlyRudevsRolesAndMakesNoSecondAccount) {
  AddRecord("ur-sam", "sam", "RB", {"RB_USER"});
  // An account shared with web-cb, holding one role of each application. Its password may not be
  // set here, but its rud-ev roles may change.
  AddRecord("ur-mix", "mixi", "RB", {"CB_X", "RB_USER"});
  // The category is RB, yet none of the roles is rud-ev's, so the category alone does not make the
  // account changeable.
  AddRecord("ur-cb", "cbonly", "RB", {"CB_ANALYST"});
  Browser b = Login("max");
  auto groups = [](std::initializer_list<const char*> ids) {
    toolkit::List out;
    for (const char* id : ids) out.push_back(Value(id));
    return Value(out);
  };
  struct Case {
    const char* what;
    Value body;
  };
  // The new accounts have login ids of their own, so the check after the loop can tell whether one
  // of them was made. The last two cases have no usable login id: a body without any field, and
  // one of blanks only.
  const std::vector<Case> cases = {
      {"the portal's administrators", Value(M{{"_id", ""}, {"LoginID", "probe1"}, {"Password", "Probe-pass-1"}, {"Groups", groups({"admin"})}})},
      {"web-cb's administrators", Value(M{{"_id", ""}, {"LoginID", "probe2"}, {"Password", "Probe-pass-1"}, {"Groups", groups({"CB_ADMIN"})}})},
      {"a rud-ev role beside others'", Value(M{{"_id", ""}, {"LoginID", "probe3"}, {"Password", "Probe-pass-1"},
                                               {"Groups", groups({"RB_USER", "CB_ADMIN", "admin"})}})},
      {"a hosted application's administrators", Value(M{{"_id", ""}, {"LoginID", "probe4"}, {"Groups", groups({"RB_USER", "SS_APP_7_ADMIN"})}})},
      {"web-cb's role to a rud-ev account", Value(M{{"_id", "ur-sam"}, {"LoginID", "sam"}, {"Groups", groups({"RB_USER", "CB_ADMIN"})}})},
      {"a password on a shared account", Value(M{{"_id", "ur-mix"}, {"LoginID", "mixi"}, {"Password", "Taken-over-1"},
                                                 {"Groups", groups({"CB_X", "RB_USER"})}})},
      {"an account of another application", Value(M{{"_id", "ur-cb"}, {"LoginID", "cbonly"}, {"Groups", groups({"RB_USER"})}})},
      {"a second account of the portal's administrator", Value(M{{"_id", ""}, {"LoginID", "ada"}, {"Groups", groups({"RB_USER"})}})},
      {"a second account of web-cb's reader", Value(M{{"_id", ""}, {"LoginID", "cid"}, {"Password", "Probe-pass-1"}, {"Groups", groups({"RB_USER"})}})},
      {"a rename to another account's login id", Value(M{{"_id", "ur-sam"}, {"LoginID", "cid"}, {"Groups", groups({"RB_USER"})}})},
      {"no role of rud-ev", Value(M{{"_id", ""}, {"LoginID", "probe5"}, {"Groups", groups({})}})},
      {"an empty body", Value(M())},
      {"a blank login id", Value(M{{"_id", ""}, {"LoginID", "  "}, {"Groups", groups({"RB_USER"})}})},
  };
  const std::string before = AclSnapshot();
  for (const Case& c : cases) {
    Answer a = User(b, "saveuser", c.body);
    // The messages differ from rule to rule, so any text is accepted here. The status and the
    // unchanged tables are what counts.
    ExpectStatus(a, "NOK", "", c.what);
  }
  EXPECT_EQ(AclSnapshot(), before);
  // The empty name at the end stands for the two cases without a login id, which must not have
  // left a nameless account behind.
  for (const char* login : {"probe1", "probe2", "probe3", "probe4", "probe5", ""})
    for (const M& r : AclRows("acl_users")) EXPECT_NE(r.GetString("loginid"), login);

  // What a user manager may do: give rud-ev's roles to a shared account, whose other groups stay.
  ExpectStatus(User(b, "saveuser", Value(M{{"_id", "ur-mix"}, {"LoginID", "mixi"}, {"Enable", true}, {"Groups", groups({"CB_X", "RB_OTHER"})}})),
               "OK", "", "own role on a shared account");
  EXPECT_EQ(Texts(Row("acl_users", "ur-mix").Get("groups")), (std::vector<std::string>{"CB_X", "RB_OTHER"}));
}

TEST_F(UserRecords, ADeleteAnswersTheRecordAsSent) {
  AddRecord("ur-del", "deli", "RB", {"RB_USER"});
  Browser b = Login("max");
  // The stored record has the login id "deli" and another full name. The answer must show the
  // payload's values, so its login id is empty.
  Answer a = User(b, "deleteuser", Value(M{{"_id", "ur-del"}, {"FullName", "as sent"}}));
  ExpectStatus(a, "OK", "", "delete");
  EXPECT_EQ(Map(a).Get("Data").AsM().GetString("FullName"), "as sent");
  EXPECT_EQ(Map(a).Get("Data").AsM().GetString("LoginID"), "");
  EXPECT_TRUE(Row("acl_users", "ur-del").IsNil());
}

}  // namespace
}  // namespace rudev_controllers_test
