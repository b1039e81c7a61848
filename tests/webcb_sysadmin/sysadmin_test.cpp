// web-cb's system administration over HTTP on the controllers' loopback server with the embedded store:
// users saved (ids, passwords in the slow form, what an existing user keeps, a taken login id, refused
// payloads), users and menu items deleted (a deleted user's session ends), the four lists and their
// failures, menu items and groups saved, read and deleted, the reset mail sent over STARTTLS to a local
// SMTP server, and every route refused without a session or to a user who is no administrator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/session_handles.h"
#include "failing_store/failing_store.h"
#include "mail/smtp_sink.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using mail_test::SmtpSink;
using toolkit::M;
using toolkit::Value;

// Posts JSON to the aclsysadmin routes, mostly as the administrator root, and compares both the
// answer and the rows left in the store. AsAdmin signs in and passes on to Call, ExpectInfo and
// ExpectResult check the two shapes an answer can have, and Row and AclRows read the tables
// without going through the routes. The sink and the root account are made once for the suite and
// the store is not emptied between tests, so rows of one test can still be there in another. For
// that reason totals are compared with counts taken in the same test, and refusals with a snapshot
// taken just before.
const char* kSender = "noreply@bank.example";
const char* kMailPassword = "sysadmin-mail-Pa55";
const char* kResetBase = "http://pxq.bank.example/web-cb";

class SysAdmin : public ServerTest {
 protected:
  // This function hides the base class's one of the same name, so the base has to be called by
  // hand, and first, because AddAccount needs what it sets up. The early return keeps an existing
  // sink and avoids adding root twice.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    if (sink_) return;
    sink_ = std::make_unique<SmtpSink>(true, kSender, kMailPassword);
    AddAccount("root", {"CB_ADMIN"});
  }
  // Ends the sink with the suite instead of leaving it to the destruction of statics at program
  // exit.
  static void TearDownTestSuite() { sink_.reset(); }
  // The base's SetUp runs first, then the mail settings are written again for the test at hand.
  // The sink's start error is asserted here, so a sink that could not start stops a test with its
  // own reason instead of a later missing mail.
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(sink_->StartError(), "");
    base_->Mail.Host = sink_->HostSetting();
    base_->Mail.Sender = kSender;
    base_->Mail.Password = kMailPassword;
    base_->Mail.CAFile = sink_->CAFile();
    base_->PasswordResetBaseURL = kResetBase;
  }

  // The browser carries the session, if there is one. A browser that never signed in may be passed
  // too, which is how the refusal test reaches the routes without a session.
  static Answer Call(Browser& b, const std::string& route, const Value& body) {
    return Post(b, "/web-cb/aclsysadmin/" + route, toolkit::Jsonify(body));
  }
  // Signs in anew on each call, so each call also leaves one more session of root in the store.
  // The tests of the session list have to reckon with that.
  static Answer AsAdmin(const std::string& route, const Value& body) {
    Browser b = Login("root");
    return Call(b, route, body);
  }
  // An answer that is no JSON object becomes an empty map, so the lookups that follow fail an
  // expectation instead of reading a value of the wrong kind.
  static M Map(const Answer& a) { return a.json.IsMap() ? a.json.AsM() : M(); }
  // The stored row of the table with the id; the nil map when there is none.
  static M Row(const std::string& table, const std::string& id) {
    for (const M& r : AclRows(table))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // Anything but a list gives an empty vector, so a missing field fails the comparison with the
  // expected texts.
  static std::vector<std::string> Texts(const Value& v) {
    std::vector<std::string> out;
    if (v.IsList())
      for (const Value& x : v.Items()) out.push_back(toolkit::ToString(x));
    return out;
  }
  // Asks the access library directly and not over HTTP. A sign-in counts only when there is no
  // error and a session id came back.
  static bool SignsIn(const std::string& login, const std::string& password) {
    auto [sid, info, err] =
        acl::v2::Login(login, password, false, "", "", "", "", {}, "", "", "", "", false, "", {}, false);
    return !err && !sid.empty();
  }
  // Checks answers with the capitalised keys IsError and Message; the message must match in full.
  // The ASSERT leaves only this helper, so a test that reads on must cope with an answer that is
  // no object.
  static void ExpectInfo(const Answer& a, bool isError, const std::string& message, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).Get("IsError").Bool(), isError) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Message"), message) << what << ": " << a.body;
  }
  // The counterpart for answers with the lower-case keys success and message. The flag has the
  // opposite sense: true means that the call worked.
  static void ExpectResult(const Answer& a, bool success, const std::string& message, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).Get("success").Bool(), success) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("message"), message) << what << ": " << a.body;
  }

  static std::unique_ptr<SmtpSink> sink_;
};

// A static data member declared in the class needs this one definition outside it. It stays null
// until SetUpTestSuite fills it.
std::unique_ptr<SmtpSink> SysAdmin::sink_;

TEST_F(SysAdmin, ANewUserGetsAThirteenCharacterIdAndItsPasswordInTheSlowForm) {
  Answer a = AsAdmin("savedatauser", Value(M{{"loginid", "nina"}, {"fullname", "Nina New"}, {"email", "nina@bank.example"},
                                             {"enable", true}, {"groups", Value(toolkit::List{Value("CB_ANALYST")})},
                                             {"password", "Nina-pass-1"}, {"oldpassword", ""}}));
  ExpectResult(a, true, "Insert Success", "save");
  // The save answers in both shapes at once: the outer success and message, and under data a
  // second map with IsError and Message.
  M info = Map(a).Get("data").IsMap() ? Map(a).Get("data").AsM() : M();
  EXPECT_FALSE(info.Get("IsError").Bool()) << a.body;
  EXPECT_EQ(info.GetString("Message"), "Save data user") << a.body;

  // The payload carried no id, so the server chose one, and the row has to be found by its login
  // id.
  std::string id;
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "nina") id = r.GetString("_id");
  ASSERT_EQ(id.size(), 13u) << id;
  // The last of the thirteen characters is limited to 0, 1 or 2.
  EXPECT_NE(std::string("012").find(id.back()), std::string::npos) << id;
  M row = Row("acl_users", id);
  EXPECT_EQ(row.GetString("fullname"), "Nina New");
  EXPECT_EQ(row.GetString("email"), "nina@bank.example");
  EXPECT_EQ(Texts(row.Get("groups")), std::vector<std::string>{"CB_ANALYST"});
  EXPECT_TRUE(row.Get("enable").Bool());
  EXPECT_EQ(row.GetInt("logintype"), 0);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix. The rest of the stored text is left open.
  EXPECT_EQ(row.GetString("password").rfind("pbkdf2-sha256$", 0), 0u) << row.GetString("password");
  EXPECT_TRUE(SignsIn("nina", "Nina-pass-1"));

  // Without a password a new user has none.
  a = AsAdmin("savedatauser", Value(M{{"loginid", "nopass"}, {"enable", true}, {"groups", Value(toolkit::List{})},
                                      {"password", ""}}));
  ExpectResult(a, true, "Insert Success", "save without password");
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "nopass") {
      EXPECT_EQ(r.GetString("password"), "");
    }
}

TEST_F(SysAdmin, AnExistingUserKeepsWhatThePayloadDoesNotCarryAndItsPasswordUnlessANewOneDiffers) {
  // The row holds fields that the payload below does not carry, such as the country, the login
  // type 1 and a grant, to show that a save merges into the stored user and does not replace it.
  InsertAcl("acl_users", M{{"_id", "u-lara"}, {"id", "u-lara"}, {"loginid", "lara"}, {"fullname", "Lara Ldap"},
                           {"firstname", "Lara"}, {"lastname", "Ldap"}, {"country", "Kenya"}, {"countrycode", "KE"},
                           {"region", "AME"}, {"segment", "CB"}, {"logintype", 1}, {"isimportant", true},
                           {"enable", true}, {"groups", Value(toolkit::List{Value("CB_LEGACY")})},
                           {"grants", Value(toolkit::List{Value(M{{"accessid", "DASH"}, {"accessvalue", 2}})})}});
  AddAccount("kim", {"CB_ANALYST"});
  // Gives kim a known password first; the cases below are measured against the stored form it
  // leaves. Accounts made by AddAccount have "u-" and the login id as their id.
  ASSERT_FALSE(acl::v2::ChangePassword("u-kim", "Kim-pass-1"));
  const std::string kimHash = Row("acl_users", "u-kim").GetString("password");

  Answer a = AsAdmin("savedatauser", Value(M{{"_id", "u-lara"}, {"loginid", "lara"}, {"fullname", "Lara L."},
                                             {"email", "lara@bank.example"}, {"enable", true},
                                             {"groups", Value(toolkit::List{Value("CB_ANALYST")})}}));
  ExpectResult(a, true, "Insert Success", "save lara");
  M lara = Row("acl_users", "u-lara");
  EXPECT_EQ(lara.GetString("fullname"), "Lara L.");
  EXPECT_EQ(lara.GetInt("logintype"), 1);
  EXPECT_EQ(lara.GetString("country"), "Kenya");
  EXPECT_EQ(lara.GetString("countrycode"), "KE");
  EXPECT_EQ(lara.GetString("region"), "AME");
  EXPECT_EQ(lara.GetString("firstname"), "Lara");
  EXPECT_TRUE(lara.Get("isimportant").Bool());
  EXPECT_EQ(Texts(lara.Get("groups")), std::vector<std::string>{"CB_ANALYST"});
  // The grants must still be a list before its items are counted. The groups, which the payload
  // did carry, are replaced and not added to.
  ASSERT_TRUE(lara.Get("grants").IsList());
  EXPECT_EQ(lara.Get("grants").Items().size(), 1u);

  struct Case {
    const char* what;
    const char* password;
    const char* oldpassword;
    bool changes;
  };
  // The second case sends the same text as new and old password although it is not kim's current
  // one. Nothing changes, so equality of the two payload fields is enough to keep the stored
  // password. The changing case comes last, so that the sign-in after the loop can use it.
  const Case cases[] = {
      {"empty password", "", "", false},
      {"password equal to the old one", "Kim-other-2", "Kim-other-2", false},
      {"new password", "Kim-new-3", "Kim-pass-1", true},
  };
  for (const Case& c : cases) {
    // Read again on each turn, so that a case is compared with the state just before it and not
    // with the start of the test.
    const std::string before = Row("acl_users", "u-kim").GetString("password");
    a = AsAdmin("savedatauser", Value(M{{"_id", "u-kim"}, {"loginid", "kim"}, {"enable", true},
                                        {"groups", Value(toolkit::List{Value("CB_ANALYST")})}, {"password", c.password},
                                        {"oldpassword", c.oldpassword}}));
    ExpectResult(a, true, "Insert Success", c.what);
    const std::string after = Row("acl_users", "u-kim").GetString("password");
    EXPECT_EQ(after != before, c.changes) << c.what;
  }
  EXPECT_NE(Row("acl_users", "u-kim").GetString("password"), kimHash);
  EXPECT_TRUE(SignsIn("kim", "Kim-new-3"));
}

// The system administration manages web-cb's own users only: a user holding a role of another
// application (duv-ev's, the portal's "admin") is neither changed, given a password nor deleted here,
// and no role of another application is given; nothing is stored.
TEST_F(SysAdmin, UsersOfOtherApplicationsAndTheirRolesStayOutOfReach) {
  // This account holds one role of web-cb and one of another application. The foreign role alone
  // is enough to put it out of reach.
  AddAccount("shared", {"CB_ANALYST", "SS_APP_6f08000000000000000000aa_ISOREADER"});
  AddAccount("portaladmin", {"admin"});
  AddAccount("plain", {"CB_ANALYST"});
  struct Case {
    const char* what;
    const char* route;
    M body;
  };
  // The first two cases and the last aim at accounts that hold a foreign role. The other two use a
  // user web-cb may edit and a user still to be made, and are refused only for the role they would
  // be given.
  const Case cases[] = {
      {"a shared account's password", "savedatauser",
       M{{"_id", "u-shared"}, {"loginid", "shared"}, {"enable", true},
         {"groups", Value(toolkit::List{Value("CB_ANALYST")})}, {"password", "Taken-over-1"}}},
      {"the portal administrator's details", "savedatauser",
       M{{"_id", "u-portaladmin"}, {"loginid", "portaladmin"}, {"fullname", "Taken"}, {"enable", false},
         {"groups", Value(toolkit::List{Value("CB_ANALYST")})}}},
      {"a role of duv-ev given", "savedatauser",
       M{{"_id", "u-plain"}, {"loginid", "plain"}, {"enable", true},
         {"groups", Value(toolkit::List{Value("CB_ANALYST"), Value("SS_ADMIN")})}}},
      {"the portal's administrators' role given to a new user", "savedatauser",
       M{{"loginid", "newcomer"}, {"enable", true}, {"groups", Value(toolkit::List{Value("admin")})},
         {"password", "Newcomer-1"}}},
      {"a shared account deleted", "deletedatauser", M{{"userid", "u-shared"}}},
  };
  // The whole table is kept as text, after the accounts were added, so a change to any field of
  // any user shows up and not only a row more or less.
  const std::string before = toolkit::Jsonify(Value(AclRows("acl_users")));
  for (const Case& c : cases) {
    Answer a = AsAdmin(c.route, Value(c.body));
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_TRUE(Map(a).Get("IsError").Bool()) << c.what << ": " << a.body;
    // Only part of the message is compared, because the cases go through different routes.
    EXPECT_NE(Map(a).GetString("Message").find("Access denied"), std::string::npos) << c.what << ": " << a.body;
  }
  EXPECT_EQ(toolkit::Jsonify(Value(AclRows("acl_users"))), before);
  EXPECT_FALSE(SignsIn("shared", "Taken-over-1"));
}

TEST_F(SysAdmin, RefusedUserPayloadsStoreNothing) {
  AddAccount("taken", {});
  // Counted after the account above was added, so that each refused payload must leave exactly
  // this number of users.
  const size_t users = AclRows("acl_users").size();
  // The body is ready-made text and not a map, because one case has to send JSON that breaks off
  // in the middle.
  struct Case {
    const char* what;
    std::string body;
    const char* message;  // the answer's Message starts with it
  };
  const Value none(toolkit::List{});
  // The cases cover a login id in use, for a new user and for an existing one, wrong types for
  // enable and groups, a broken body and a login id of one blank, which counts as none. A text
  // "true" is not accepted for the truth value, and one number in the list spoils the groups.
  const Case cases[] = {
      {"a login id another user holds", toolkit::Jsonify(Value(M{{"loginid", "taken"}, {"enable", true}, {"groups", none}})),
       "110. save user found : acl user is exist"},
      {"another user's login id on an existing user",
       toolkit::Jsonify(Value(M{{"_id", "u-root"}, {"loginid", "taken"}, {"enable", true}, {"groups", none}})),
       "110. save user found : acl user is exist"},
      {"no enable", toolkit::Jsonify(Value(M{{"loginid", "e1"}, {"groups", none}})), "enable must be true or false"},
      {"enable as a text", toolkit::Jsonify(Value(M{{"loginid", "e2"}, {"enable", "true"}, {"groups", none}})),
       "enable must be true or false"},
      {"groups as a text", toolkit::Jsonify(Value(M{{"loginid", "e3"}, {"enable", true}, {"groups", "CB_ADMIN"}})),
       "groups must be a list of role ids"},
      {"a number among the groups",
       toolkit::Jsonify(Value(M{{"loginid", "e4"}, {"enable", true}, {"groups", Value(toolkit::List{Value(7)})}})),
       "groups must be a list of role ids"},
      {"a body that does not decode", "{\"loginid\": ", "get payload found : "},
      {"no login id", toolkit::Jsonify(Value(M{{"loginid", " "}, {"enable", true}, {"groups", none}})),
       "110. save user found : Enter a login ID."},
  };
  for (const Case& c : cases) {
    Browser b = Login("root");
    Answer a = Post(b, "/web-cb/aclsysadmin/savedatauser", c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_TRUE(Map(a).Get("IsError").Bool()) << c.what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Message").rfind(c.message, 0), 0u) << c.what << ": " << a.body;
    EXPECT_EQ(AclRows("acl_users").size(), users) << c.what;
  }
  // The row count cannot show a renamed user, so root's login id is checked separately.
  EXPECT_EQ(Row("acl_users", "u-root").GetString("loginid"), "root");

  // A disabled user is stored as such.
  Answer a = AsAdmin("savedatauser", Value(M{{"loginid", "off"}, {"enable", false}, {"groups", none}}));
  ExpectResult(a, true, "Insert Success", "disabled user");
  bool found = false;
  // Becomes true only if the row exists and is disabled; a row that was never stored leaves it
  // false.
  for (const M& r : AclRows("acl_users"))
    if (r.GetString("loginid") == "off") found = !r.Get("enable").Bool();
  EXPECT_TRUE(found);

  // A store failure names its cause.
  Browser b = Login("root");
  {
    // The injected failure lasts until the closing brace and hits operations on the users' table
    // other than reads. The check for a taken login id can therefore still run, and it is the
    // write that fails.
    failing_store::FailOperations failing(
        [](const std::string& kind, const std::string& table) { return kind != "READ" && table == "acl_users"; });
    a = Call(b, "savedatauser", Value(M{{"loginid", "fails"}, {"enable", true}, {"groups", none}}));
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(Map(a).Get("IsError").Bool());
  EXPECT_EQ(Map(a).GetString("Message").rfind("110. save user found : ", 0), 0u) << a.body;
  // The route's own prefix was checked above; this shows that the store's text is passed on behind
  // it.
  EXPECT_NE(Map(a).GetString("Message").find("injected failure"), std::string::npos) << a.body;
}

TEST_F(SysAdmin, DeletesUsersAndMenuItemsAndADeletedUsersSessionEnds) {
  AddAccount("gone", {"CB_ANALYST"});
  // The session must exist before the user is deleted, and its id is kept so that it can be looked
  // up at the end.
  Browser gone = Login("gone");
  const std::string sid = SessionValue(gone, "sessionid");
  ASSERT_FALSE(sid.empty());
  // The application list tells whose menu item a row is. This one names web-cb and may be deleted;
  // the next one names another application and must stay.
  InsertAcl("acl_access", M{{"_id", "OLDMENU"}, {"id", "OLDMENU"}, {"title", "Old"},
                            {"application", Value(toolkit::List{Value("web-cb")})}});
  InsertAcl("acl_access", M{{"_id", "DUVEVMENU"}, {"id", "DUVEVMENU"}, {"title", "duv-ev's"},
                            {"application", Value(toolkit::List{Value("duv-ev#6f08000000000000000000aa")})}});

  struct Case {
    const char* route;
    const char* key;
    const char* id;
    bool isError;
    std::string message;  // the Message starts with it
  };
  // An empty id and a body without the key get the same answer, while an id that matches no row
  // gets another one. The null key stands for the missing field and is left out of the body below.
  const Case cases[] = {
      {"deletedatauser", "userid", "u-gone", false, "Delete data user"},
      {"deletedatauser", "userid", "", true, "User ID not found"},
      {"deletedatauser", nullptr, nullptr, true, "User ID not found"},
      {"deletedatauser", "userid", "u-nobody", true, "delete user found : "},
      {"deletedatamenu", "Id", "OLDMENU", false, "Delete data Menu"},
      {"deletedatamenu", "Id", "", true, "Menu ID not found"},
      {"deletedatamenu", "Id", "NOMENU", true, "delete menu found : "},
      {"deletedatamenu", "Id", "DUVEVMENU", true, "delete menu found : Access denied"},
  };
  for (const Case& c : cases) {
    M body;
    if (c.key) body.Set(c.key, c.id);
    Answer a = AsAdmin(c.route, Value(body));
    const std::string what = std::string(c.route) + " " + (c.id ? c.id : "(no key)");
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(Map(a).Get("IsError").Bool(), c.isError) << what << ": " << a.body;
    EXPECT_EQ(Map(a).GetString("Message").rfind(c.message, 0), 0u) << what << ": " << a.body;
  }
  EXPECT_TRUE(Row("acl_users", "u-gone").IsNil());
  EXPECT_TRUE(Row("acl_access", "OLDMENU").IsNil());
  EXPECT_FALSE(Row("acl_access", "DUVEVMENU").IsNil());
  Advance(1);  // the session ended at the clock's second
  EXPECT_FALSE(acl::v2::IsSessionIDActive(sid));
}

// Whether the stored account holds one of web-cb's roles.
bool WebcbAccount(const M& account) {
  // An account without a list of groups counts as foreign. For example, CB_ANALYST makes the
  // answer true, while RB_USER alone or an empty list gives false. One matching role is enough,
  // whatever other roles stand beside it.
  const Value groups = account.Get("groups");
  if (groups.IsList())
    for (const Value& g : groups.Items())
      if (g.IsString() && g.Str().size() >= 3 && (g.Str().rfind("CB_", 0) == 0 || g.Str().rfind("cb_", 0) == 0)) return true;
  return false;
}

TEST_F(SysAdmin, ListsAnswerTheStoredRowsWithoutPasswords) {
  AddAccount("lister", {"CB_ANALYST"});
  // Other applications' accounts and roles: the portal's administration lists them, web-cb's does not.
  AddAccount("rbonly", {"RB_USER"});
  // An account without any role is not web-cb's either and must be missing from the list.
  AddAccount("nobody", {});
  InsertAcl("acl_groups", M{{"_id", "RB_LISTED"}, {"id", "RB_LISTED"}, {"title", "rud-ev's"}});
  Answer a = AsAdmin("getdatauser", Value(M()));
  ExpectInfo(a, false, "Get data user", "all users");
  ASSERT_TRUE(Map(a).Get("Data").IsList()) << a.body;
  const auto& rows = Map(a).Get("Data").Items();
  EXPECT_EQ(Map(a).GetInt("Total"), static_cast<int64_t>(rows.size()));
  size_t own = 0;
  // Adds 1 for each account that holds a role of web-cb. The expected number is counted from the
  // store because other tests leave accounts behind.
  for (const M& u : AclRows("acl_users")) own += WebcbAccount(u);
  EXPECT_EQ(rows.size(), own);
  // The names are searched with their quotation marks, so that only a whole JSON text matches and
  // not a part of a longer name.
  for (const char* foreign : {"\"rbonly\"", "\"nobody\"", "\"portaladmin\""}) EXPECT_EQ(a.body.find(foreign), std::string::npos) << foreign;
  for (const Value& r : rows) {
    EXPECT_FALSE(r.AsM().Has("password")) << toolkit::Jsonify(r);
    EXPECT_EQ(r.AsM().GetString("id"), r.AsM().GetString("_id"));
  }
  // Covers the whole answer, in case a stored password turns up under some other key.
  EXPECT_EQ(a.body.find("pbkdf2"), std::string::npos);

  // An empty userid is a condition that no user meets and gives 0 rows, whereas a body without the
  // key, as above, lists them all.
  a = AsAdmin("getdatauser", Value(M{{"userid", ""}}));
  ExpectInfo(a, false, "Get data user", "empty userid");
  EXPECT_EQ(Map(a).GetInt("Total"), 0) << a.body;
  a = AsAdmin("getdatauser", Value(M{{"userid", "u-lister"}}));
  EXPECT_EQ(Map(a).GetInt("Total"), 1) << a.body;

  struct Case {
    const char* route;
    const char* message;
    const char* table;
  };
  const Case lists[] = {{"getdataaccess", "Get data access", "acl_access"},
                        {"getdatagroup", "Get data group", "acl_groups"},
                        {"getdatasession", "Get data session login", "acl_sessions"}};
  // The menu items all; the roles and sessions only web-cb's.
  auto owned = [](const char* table) {
    // Works out the expected total from the stored rows: roles by their prefix, sessions through
    // the groups of their user, menu items without any condition. A session whose user no longer
    // exists adds nothing.
    size_t n = 0;
    for (const M& r : AclRows(table)) {
      if (std::string(table) == "acl_groups") n += r.GetString("_id").rfind("CB_", 0) == 0;
      else if (std::string(table) == "acl_sessions") {
        for (const M& u : AclRows("acl_users"))
          if (u.GetString("_id") == r.GetString("userid")) n += WebcbAccount(u);
      } else {
        ++n;
      }
    }
    return static_cast<int64_t>(n);
  };
  // A session of an account that holds only RB_USER. It lies in the same table as web-cb's
  // sessions and must not be listed.
  InsertAcl("acl_sessions", M{{"_id", "s-rbonly"}, {"userid", "u-rbonly"}, {"loginid", "rbonly"}, {"created", Value(toolkit::Time::NowUTC())}});
  for (const Case& c : lists) {
    a = AsAdmin(c.route, Value(M()));
    ExpectInfo(a, false, c.message, c.route);
    // The count is taken after the call, so the session that AsAdmin has just opened for root is
    // in both numbers.
    EXPECT_EQ(Map(a).GetInt("Total"), owned(c.table)) << c.route;
    EXPECT_EQ(a.body.find(c.table == std::string("acl_groups") ? "RB_LISTED" : "\"rbonly\""), std::string::npos) << a.body;
  }

  // Sessions come newest login first.
  Login("lister");
  // Moving the clock between the sign-ins gives the sessions different start times. The last one
  // is opened by AsAdmin for the request itself, which is why root is expected at the top.
  Advance(5);
  Login("lister");
  Advance(5);
  a = AsAdmin("getdatasession", Value(M()));
  ASSERT_TRUE(Map(a).Get("Data").IsList()) << a.body;
  const auto& sessions = Map(a).Get("Data").Items();
  ASSERT_GE(sessions.size(), 3u);
  // The times are compared as JSON text, which relies on their being written in one form whose
  // text order is also the order in time. Equal neighbours are allowed.
  for (size_t i = 1; i < sessions.size(); ++i)
    EXPECT_GE(toolkit::Jsonify(sessions[i - 1].AsM().Get("created")), toolkit::Jsonify(sessions[i].AsM().Get("created")));
  EXPECT_EQ(sessions[0].AsM().GetString("loginid"), "root");

  // A query that fails, and a fetch that fails.
  for (const Case& c : {Case{"getdatauser", "Get data user", "acl_users"}, lists[0], lists[1], lists[2]}) {
    Browser b = Login("root");
    {
      // The gate reads the session first: on the sessions' table only the list's own read (the second) fails.
      const bool sessions = std::string(c.table) == "acl_sessions";
      failing_store::FailOperations failing(sessions ? failing_store::FailNth("READ", c.table, 2)
                                                     : failing_store::FailEvery("READ", c.table));
      a = Call(b, c.route, Value(M()));
    }
    ExpectInfo(a, true, "109. Cursor found error", c.route);
    EXPECT_TRUE(Map(a).Get("Data").IsMap()) << c.route << ": " << a.body;
    {
      const std::string table = c.table;
      // Only a fetch without any condition fails, which lets reads that filter, such as looking up
      // one session or user, go through.
      failing_store::FailFetches failing(
          [table](const std::string& t, const dalven::Filters& where) { return t == table && where.empty(); });
      a = Call(b, c.route, Value(M()));
    }
    ExpectInfo(a, true, "115. injected failure", c.route);
  }
}

// The sessions' list pages on the server when its page asks: newest log-in first unless a sort is named,
// the search literal and blind to letter case, Total the sessions the search selects; a request that asks
// no page gets every session as before.
TEST_F(SysAdmin, TheSessionsListPagesSortsAndSearchesOnTheServer) {
  // The 120 sessions start one minute apart, from pg-000 at 08:00 to pg-119 at 09:59, and each
  // expires an hour after its start. They belong to root and so count as sessions of a web-cb
  // account.
  const toolkit::Time t0 = toolkit::Time::Date(2024, 3, 1, 8);
  for (int i = 0; i < 120; ++i) {
    char n[8];
    // Three digits with leading zeros make the text order of the login ids equal to their number
    // order, which the cases sorted by loginid need. The buffer has room for the digits and the
    // closing null.
    std::snprintf(n, sizeof n, "%03d", i);
    InsertAcl("acl_sessions", M{{"_id", std::string("pg-") + n}, {"userid", "u-root"}, {"loginid", std::string("pager-") + n},
                                {"fullname", std::string("Pager ") + n},
                                {"created", Value(t0.Add(toolkit::Duration{i * toolkit::Duration::Minute}))},
                                {"expired", Value(t0.Add(toolkit::Duration{(i + 60) * toolkit::Duration::Minute}))}});
  }
  auto ids = [](const Answer& a) {
    std::vector<std::string> out;
    // Each row names its session by a handle sealed for web-cb, which opens to the stored id.
    for (const Value& r : Map(a).Get("Data").AsM().Get("Rows").Items()) {
      // The answer must not show the stored id itself. The handle is opened here so that the cases
      // can be written with the plain ids.
      const std::string handle = r.AsM().GetString("_id");
      auto [id, err] = appshared::OpenSessionHandle("web-cb", handle);
      EXPECT_FALSE(err) << handle;
      EXPECT_EQ(handle.find("pg-"), std::string::npos) << handle;
      out.push_back(id);
    }
    return out;
  };
  struct Case {
    M ask;
    int64_t total;
    size_t rows;
    std::string first, last;
  };
  // Without a PageSize a page holds 50 rows, so 120 matches leave 20 for page 3. The search
  // PAGER-01 finds the ten sessions 010 to 019; sorted downwards in pages of 4, page 3 skips eight
  // and holds 011 and 010. The search for "Pager 11" matches the full name, and a search by the
  // stored id finds nothing.
  const Case cases[] = {
      {M{{"Page", 1}, {"Filter", "pager-"}}, 120, 50, "pg-119", "pg-070"},              // the first page, newest first
      {M{{"Page", 2}, {"Filter", "pager-"}}, 120, 50, "pg-069", "pg-020"},              // a middle page
      {M{{"Page", 3}, {"Filter", "pager-"}}, 120, 20, "pg-019", "pg-000"},              // the last page
      {M{{"Page", 4}, {"Filter", "pager-"}}, 120, 0, "", ""},                           // past the last
      {M{{"Page", 1}, {"PageSize", 4}, {"Sort", "loginid"}, {"Filter", "PAGER-01"}}, 10, 4, "pg-010", "pg-013"},
      {M{{"Page", 3}, {"PageSize", 4}, {"Sort", "loginid"}, {"Desc", true}, {"Filter", "pager-01"}}, 10, 2, "pg-011", "pg-010"},
      {M{{"Page", 1}, {"Sort", "expired"}, {"Filter", "Pager 11"}}, 10, 10, "pg-110", "pg-119"},
      {M{{"Page", 1}, {"Filter", "pager-0.*"}}, 0, 0, "", ""},                          // the search taken literally
      {M{{"Page", 1}, {"Filter", "pg-11"}}, 0, 0, "", ""},                              // never searched by the session id
  };
  for (const Case& c : cases) {
    const std::string what = toolkit::Jsonify(Value(c.ask));
    Answer a = AsAdmin("getdatasession", Value(c.ask));
    ExpectInfo(a, false, "Get data session login", what);
    EXPECT_EQ(Map(a).GetInt("Total"), c.total) << what;
    const M page = Map(a).Get("Data").AsM();
    // The total stands both beside the data and inside the page object, and both must give the
    // number of matches and not the number of rows on the page.
    EXPECT_EQ(page.GetInt("Total"), c.total) << what;
    EXPECT_EQ(page.GetInt("Page"), c.ask.GetInt("Page")) << what;
    const std::vector<std::string> got = ids(a);
    ASSERT_EQ(got.size(), c.rows) << what << ": " << a.body;
    // The page past the end has no rows, and reading the first or last element of an empty vector
    // is undefined.
    if (c.rows) {
      EXPECT_EQ(got.front(), c.first) << what;
      EXPECT_EQ(got.back(), c.last) << what;
    }
  }
  // A sort the list lacks, and a page that is no number, are refused before anything is read.
  Answer a = AsAdmin("getdatasession", Value(M{{"Page", 1}, {"Sort", "password"}}));
  ExpectInfo(a, true, "The grid cannot be sorted by password", "a sort the list lacks");
  a = AsAdmin("getdatasession", Value(M{{"Page", 1}, {"Sort", "_id"}}));
  ExpectInfo(a, true, "The grid cannot be sorted by _id", "nor sorted by the session id");
  a = AsAdmin("getdatasession", Value(M{{"Page", "first"}}));
  EXPECT_TRUE(Map(a).Get("IsError").Bool()) << a.body;
  // No page asked: every session of web-cb's accounts, newest first, as before.
  a = AsAdmin("getdatasession", Value(M()));
  ExpectInfo(a, false, "Get data session login", "no page");
  ASSERT_TRUE(Map(a).Get("Data").IsList()) << a.body;
  // Counted from the store after the call, so it includes the 120 planted sessions and the one
  // opened for this request.
  size_t own = 0;
  for (const M& session : AclRows("acl_sessions"))
    for (const M& u : AclRows("acl_users"))
      if (u.GetString("_id") == session.GetString("userid")) own += WebcbAccount(u);
  EXPECT_EQ(Map(a).Get("Data").Items().size(), own);
  EXPECT_EQ(Map(a).GetInt("Total"), static_cast<int64_t>(own));
}

TEST_F(SysAdmin, SavesMenuItemsKeepingWhatThePayloadDoesNotCarry) {
  struct Case {
    Value index;
    int64_t stored;
  };
  // A fraction is rounded to the nearest whole number, 2.6 to 3; a text holding a number is
  // converted, "4" to 4; any other text is stored as 0 and the save still succeeds.
  const Case cases[] = {{Value(2.6), 3}, {Value("4"), 4}, {Value("four"), 0}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "MENU" + std::to_string(++n);
    Answer a = AsAdmin("savemenu", Value(M{{"ID", id}, {"Title", "Menu " + id}, {"ParentId", "TOP"}, {"Url", "/web-cb/x/default"},
                                           {"Index", c.index}, {"Group1", "G1"}, {"Enable", true}}));
    ExpectInfo(a, false, "Save data user", id);
    EXPECT_TRUE(Map(a).Get("Data").IsNil()) << a.body;
    M row = Row("acl_access", id);
    EXPECT_EQ(row.GetInt("index"), c.stored) << id;
    // The payload has no category, so the 2 comes from the server.
    EXPECT_EQ(row.GetInt("category"), 2) << id;
    EXPECT_EQ(row.GetString("parentid"), "TOP") << id;
  }

  // The icon, the second group and the special access are fields the save below does not send. The
  // application list names web-cb, which makes the item one this administration may change.
  InsertAcl("acl_access", M{{"_id", "KEEPER"}, {"id", "KEEPER"}, {"title", "Keeper"}, {"icon", "fa-star"},
                            {"group2", "G2"}, {"specialaccess1", "S1"}, {"category", 2}, {"enable", true},
                            {"application", Value(toolkit::List{Value("web-cb")})}});
  Answer a = AsAdmin("savemenu", Value(M{{"ID", "KEEPER"}, {"Title", "Keeper 2"}, {"Index", 1}, {"Enable", false}}));
  ExpectInfo(a, false, "Save data user", "keeper");
  M row = Row("acl_access", "KEEPER");
  EXPECT_EQ(row.GetString("title"), "Keeper 2");
  // A false in the payload is taken as a value and overwrites the stored true; it is not mistaken
  // for a missing field.
  EXPECT_FALSE(row.Get("enable").Bool());
  EXPECT_EQ(row.GetString("icon"), "fa-star");
  EXPECT_EQ(row.GetString("group2"), "G2");
  EXPECT_EQ(row.GetString("specialaccess1"), "S1");
  EXPECT_EQ(Texts(row.Get("application")), std::vector<std::string>{"web-cb"});

  const size_t items = AclRows("acl_access").size();
  // The absent value stands for a payload without the key, so it is not set in the body. Unlike
  // the group's valueEnable, the text "true" is refused here.
  for (const Value& enable : {Value("true"), Value()}) {
    M body{{"ID", "NOENABLE"}, {"Title", "No"}};
    if (!enable.IsAbsent()) body.Set("Enable", enable);
    a = AsAdmin("savemenu", Value(body));
    ExpectInfo(a, true, "Enable must be true or false", "enable " + toolkit::Jsonify(enable));
  }
  EXPECT_EQ(AclRows("acl_access").size(), items);
}

// A menu item made here is web-cb's: it names web-cb, so that this administration changes and removes it
// afterwards and web-cb's lists show it. Another application's group reads as none.
TEST_F(SysAdmin, ANewMenuItemStaysWebcbsAndAnotherApplicationsGroupReadsAsNone) {
  // The item does not name an application. The server has to add web-cb on the first save,
  // otherwise the second save and the removal below would be refused.
  const M item{{"ID", "MENUMADE"}, {"Title", "Made"}, {"ParentId", ""}, {"Url", "/web-cb/x/default"}, {"Index", 1}, {"Enable", true}};
  ExpectInfo(AsAdmin("savemenu", Value(item)), false, "Save data user", "new item");
  EXPECT_EQ(Texts(Row("acl_access", "MENUMADE").Get("application")), std::vector<std::string>{"web-cb"});
  M again = item;
  again.Set("Title", "Made again");
  ExpectInfo(AsAdmin("savemenu", Value(again)), false, "Save data user", "the item changed");
  EXPECT_EQ(Row("acl_access", "MENUMADE").GetString("title"), "Made again");
  ExpectInfo(AsAdmin("deletedatamenu", Value(M{{"Id", "MENUMADE"}})), false, "Delete data Menu", "the item removed");
  EXPECT_TRUE(Row("acl_access", "MENUMADE").IsNil());

  InsertAcl("acl_groups", M{{"_id", "RB_ELSEWHERE"}, {"id", "RB_ELSEWHERE"}, {"title", "rud-ev's own"}});
  Answer group = AsAdmin("getgroupbyid", Value(M{{"id", "RB_ELSEWHERE"}}));
  // The group does exist, yet the answer is the same as for an unknown one, and the next check
  // makes sure that its title does not slip out either.
  ExpectResult(group, false, "Group User Not Found", "another application's group");
  EXPECT_EQ(group.body.find("rud-ev's own"), std::string::npos) << group.body;
}

TEST_F(SysAdmin, SavesReadsAndDeletesGroups) {
  // The groups grant web-cb's own menu items.
  for (const char* id : {"A", "B", "Y"})
    InsertAcl("acl_access", M{{"_id", id}, {"id", id}, {"title", id}, {"category", 2}, {"enable", true},
                              {"application", Value(toolkit::List{Value("web-cb")})}});
  struct Case {
    const char* id;
    const char* listRole;
    const char* valueEnable;
    std::vector<std::string> grants;
    bool enabled;
  };
  // The list is split at its commas, and an empty text still yields one grant with an empty id.
  // The group is enabled only by the exact text "true", so "True" stores a disabled group without
  // an error.
  const Case cases[] = {
      {"CB_G-TWO", "A,B", "true", {"A", "B"}, true},
      {"CB_G-EMPTY", "", "true", {""}, true},
      {"CB_G-CAPITAL", "A", "True", {"A"}, false},
  };
  for (const Case& c : cases) {
    const M body{{"Id", c.id}, {"Name", std::string("Group ") + c.id}, {"listRole", c.listRole}, {"valueEnable", c.valueEnable}};
    Answer a = AsAdmin("savegroupuser", Value(body));
    ExpectResult(a, true, "success", c.id);
    // The answer repeats the payload under data. Both sides are turned into JSON text, so the
    // comparison covers all of its fields.
    EXPECT_EQ(toolkit::Jsonify(Map(a).Get("data")), toolkit::Jsonify(Value(body))) << a.body;
    M row = Row("acl_groups", c.id);
    ASSERT_FALSE(row.IsNil()) << c.id;
    EXPECT_EQ(row.Get("enable").Bool(), c.enabled) << c.id;
    std::vector<std::string> ids;
    ASSERT_TRUE(row.Get("grants").IsList()) << c.id;
    for (const Value& g : row.Get("grants").Items()) {
      ids.push_back(g.AsM().GetString("accessid"));
      // The payload cannot choose the access value: a grant made here gets 15.
      EXPECT_EQ(g.AsM().GetInt("accessvalue"), 15) << c.id;
    }
    EXPECT_EQ(ids, c.grants) << c.id;
  }

  // An existing group keeps its owner, applications and flags; its grants are replaced.
  InsertAcl("acl_groups", M{{"_id", "CB_G-OLD"}, {"id", "CB_G-OLD"}, {"title", "Old"}, {"owner", "ops"}, {"grouptype", 1},
                            {"ispartofadmin", true}, {"applications", Value(toolkit::List{Value("web-cb")})},
                            {"grants", Value(toolkit::List{Value(M{{"accessid", "X"}, {"accessvalue", 2}})})}});
  Answer a = AsAdmin("savegroupuser", Value(M{{"Id", "CB_G-OLD"}, {"Name", "Renamed"}, {"listRole", "Y"}, {"valueEnable", "true"}}));
  ExpectResult(a, true, "success", "CB_G-OLD");
  M old = Row("acl_groups", "CB_G-OLD");
  EXPECT_EQ(old.GetString("title"), "Renamed");
  EXPECT_EQ(old.GetString("owner"), "ops");
  EXPECT_EQ(old.GetInt("grouptype"), 1);
  EXPECT_TRUE(old.Get("ispartofadmin").Bool());
  EXPECT_EQ(Texts(old.Get("applications")), std::vector<std::string>{"web-cb"});
  ASSERT_EQ(old.Get("grants").Items().size(), 1u);
  EXPECT_EQ(old.Get("grants").Items()[0].AsM().GetString("accessid"), "Y");

  // The record form of one group.
  a = AsAdmin("getgroupbyid", Value(M{{"id", "CB_G-TWO"}}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(Map(a).GetString("_id"), "CB_G-TWO") << a.body;
  EXPECT_EQ(Map(a).GetString("Title"), "Group CB_G-TWO") << a.body;
  ASSERT_TRUE(Map(a).Get("Grants").IsList()) << a.body;
  EXPECT_EQ(Map(a).Get("Grants").Items()[1].AsM().GetString("AccessID"), "B") << a.body;
  ExpectResult(AsAdmin("getgroupbyid", Value(M{{"id", "CB_G-NONE"}})), false, "Group User Not Found", "unknown group");

  // Deleting: a group a user lists stays, a free one goes, an unknown one is not found.
  AddAccount("member", {"CB_G-TWO"});
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "CB_G-TWO"}})), false, "Delete Group Failed", "group with a member");
  EXPECT_FALSE(Row("acl_groups", "CB_G-TWO").IsNil());
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "CB_G-EMPTY"}})), true, "Delete Group Success", "free group");
  EXPECT_TRUE(Row("acl_groups", "CB_G-EMPTY").IsNil());
  ExpectResult(AsAdmin("deletegroup", Value(M{{"id", "CB_G-NONE"}})), false, "Group User Not Found", "unknown group");

  // Failures: a body that does not decode answers the decoder's text alone; a failed store "gagal".
  Browser b = Login("root");
  for (const char* route : {"savegroupuser", "getgroupbyid", "deletegroup"}) {
    a = Post(b, std::string("/web-cb/aclsysadmin/") + route, "{\"id\": ");
    // Here the answer is a bare JSON text instead of an object. Its wording comes from the
    // decoder, so it is only required not to be empty.
    ASSERT_TRUE(a.json.IsString()) << route << ": " << a.body;
    EXPECT_NE(a.json.Str(), "") << route;
  }
  {
    // Reads still work, so the request gets as far as writing the group and fails there.
    failing_store::FailOperations failing(
        [](const std::string& kind, const std::string& table) { return kind != "READ" && table == "acl_groups"; });
    a = Call(b, "savegroupuser", Value(M{{"Id", "CB_G-FAIL"}, {"Name", "F"}, {"listRole", "A"}, {"valueEnable", "true"}}));
  }
  ExpectResult(a, false, "gagal", "failed save");
  EXPECT_TRUE(Row("acl_groups", "CB_G-FAIL").IsNil());

  // Only web-cb's roles, granting only web-cb's items: another application's role is neither saved nor
  // deleted, and a grant of an item of no web-cb menu refuses the save.
  InsertAcl("acl_groups", M{{"_id", "SS_ELSEWHERE"}, {"id", "SS_ELSEWHERE"}, {"title", "duv-ev's"}});
  // Taken after the foreign group was planted, so one comparison at the end covers both refused
  // saves and the refused deletion.
  const std::string groups = toolkit::Jsonify(Value(AclRows("acl_groups")));
  // The first body aims at another application's role. The second is for a role of web-cb, but one
  // of its two items is foreign, and that refuses the whole save: the valid grant for A is not
  // stored on its own.
  for (const M& body : {M{{"Id", "SS_ELSEWHERE"}, {"Name", "Taken"}, {"listRole", "A"}, {"valueEnable", "true"}},
                        M{{"Id", "CB_G-TWO"}, {"Name", "Wider"}, {"listRole", "A,SS_APP_6f08000000000000000000aa_INITIATIVE"},
                          {"valueEnable", "true"}}}) {
    a = AsAdmin("savegroupuser", Value(body));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(Map(a).Get("success").Bool()) << a.body;
  }
  a = AsAdmin("deletegroup", Value(M{{"id", "SS_ELSEWHERE"}}));
  EXPECT_FALSE(Map(a).Get("success").Bool()) << a.body;
  EXPECT_EQ(toolkit::Jsonify(Value(AclRows("acl_groups"))), groups);

  // More items than a role holds rows: refused before any item is looked up, nothing stored.
  std::string many = "first";
  for (int i = 0; i < 1001; ++i) many += ",Y";
  ExpectResult(AsAdmin("savegroupuser", Value(M{{"Id", "CB_G-MANY"}, {"Name", "Many"}, {"listRole", many}, {"valueEnable", "true"}})),
               false, "The list \"listRole\" holds more than 1000 items", "many grants");
  EXPECT_TRUE(Row("acl_groups", "CB_G-MANY").IsNil());
}

TEST_F(SysAdmin, SendsTheResetMailOverStartTls) {
  InsertAcl("acl_users", M{{"_id", "u-mia"}, {"id", "u-mia"}, {"loginid", "mia"}, {"email", "mia@bank.example"},
                           {"enable", true}, {"logintype", 0}, {"groups", Value(toolkit::List{})}});
  // The sink is shared by the whole suite, so the number of mails is compared with the count at
  // this point and not with zero.
  const size_t mails = sink_->Events("MAIL").size();
  ExpectResult(AsAdmin("resetpasswordbyadmin", Value(M{{"baseurl", "http://localhost/web-cb"}})), false,
               "Data is not complete", "no email");
  ExpectResult(AsAdmin("resetpasswordbyadmin", Value(M{{"email", "nobody@bank.example"}, {"baseurl", "x"}})), false,
               "Username not found", "unknown address");
  EXPECT_EQ(sink_->Events("MAIL").size(), mails);

  // The payload's baseurl names another host on purpose. The link must be built on the configured
  // base, and the foreign host may not appear anywhere in the raw mail. The message of a
  // successful call is the address itself.
  ExpectResult(AsAdmin("resetpasswordbyadmin", Value(M{{"email", "mia@bank.example"}, {"baseurl", "http://elsewhere.example"}})),
               true, "mia@bank.example", "known address");
  auto m = sink_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->tls);
  EXPECT_EQ(m->to, std::vector<std::string>{"mia@bank.example"});
  EXPECT_EQ(m->headers.GetString("Subject"), "[no-reply] Self password reset");
  // Fetches the user's token from the store by its purpose, to check that the mailed link carries
  // that very token.
  auto [token, terr] = acl::v2::GetToken("u-mia", "ChangePassword");
  ASSERT_FALSE(terr);
  EXPECT_NE(m->body.find(std::string(kResetBase) + "/acluser/confirmreset?1=u-mia&2=" + token.ID), std::string::npos)
      << m->body;
  EXPECT_EQ(m->raw.find("elsewhere.example"), std::string::npos);
}

TEST_F(SysAdmin, WithoutASessionOrAsNoAdministratorEveryRouteRefusesAndChangesNothing) {
  // The rows exist so that a route that wrongly let the caller through would find something to
  // change.
  AddAccount("victim", {});
  InsertAcl("acl_access", M{{"_id", "VMENU"}, {"id", "VMENU"}, {"title", "V"}});
  InsertAcl("acl_groups", M{{"_id", "VGROUP"}, {"id", "VGROUP"}, {"title", "V"}});
  // Names the kind of answer a route gives. Info is checked by IsError and Message; Result and
  // Reset are both checked by success and message.
  enum Form { Info, Result, Reset };
  struct Case {
    const char* route;
    M body;
    Form form;
  };
  const Value none(toolkit::List{});
  const std::vector<Case> cases = {
      {"savedatauser", M{{"_id", "u-victim"}, {"loginid", "victim"}, {"enable", false}, {"groups", none}, {"password", "x"}}, Info},
      {"deletedatauser", M{{"userid", "u-victim"}}, Info},
      {"resetpasswordbyadmin", M{{"email", "victim@bank.example"}, {"baseurl", "x"}}, Reset},
      {"getdatauser", M(), Info},
      {"getdataaccess", M(), Info},
      {"getdatagroup", M(), Info},
      {"getdatasession", M(), Info},
      {"savemenu", M{{"ID", "VMENU"}, {"Title", "Changed"}, {"Enable", false}}, Info},
      {"deletedatamenu", M{{"Id", "VMENU"}}, Info},
      {"savegroupuser", M{{"Id", "VGROUP"}, {"Name", "Changed"}, {"listRole", "A"}, {"valueEnable", "true"}}, Result},
      {"getgroupbyid", M{{"id", "VGROUP"}}, Result},
      {"deletegroup", M{{"id", "VGROUP"}}, Result},
  };
  auto snapshot = [] {
    // The session table is left out because signing in as ann adds a row to it. The tokens are
    // included, since a reset that went through would leave one there.
    std::string s;
    for (const char* t : {"acl_users", "acl_access", "acl_groups", "acl_tokens"})
      for (const M& r : AclRows(t)) s += toolkit::Jsonify(Value(r));
    return s;
  };
  const std::string before = snapshot();
  const size_t mails = sink_->Events("MAIL").size();
  // The empty name stands for a browser without a session and ann for a signed-in user who is no
  // administrator. The two get different messages, the same ones on each route.
  for (const char* who : {"", "ann"}) {
    const std::string message = *who ? "Access denied" : "Session is not active";
    for (const Case& c : cases) {
      // Each call gets a browser of its own, so no route depends on what an earlier call did to
      // the session.
      Browser b = *who ? Login(who) : Browser();
      Answer a = Call(b, c.route, Value(c.body));
      const std::string what = std::string(c.route) + " as " + (*who ? who : "nobody");
      ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
      if (c.form == Info) {
        ExpectInfo(a, true, message, what);
      } else {
        ExpectResult(a, false, message, what);
      }
    }
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(sink_->Events("MAIL").size(), mails);
}

TEST_F(SysAdmin, ThePageIsForAdministratorsOnly) {
  Browser admin = Login("root");
  Answer page = Get(admin, "/web-cb/aclsysadmin/default");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("data-page-title=\"System administration\""), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("id=\"sa-user-table\""), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("id=\"sa-session-table\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"sidebar\""), std::string::npos);
  // Also makes sure that the notice shown to other users is not in the administrator's page.
  EXPECT_EQ(page.body.find("sysadmin-denied"), std::string::npos);

  Browser analyst = Login("ann");
  page = Get(analyst, "/web-cb/aclsysadmin/default");
  // A signed-in user without the right gets an ordinary page with a notice, not an error status.
  // Neither the table nor the page's script may be in it.
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("id=\"sysadmin-denied\""), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("sa-user-table"), std::string::npos);
  EXPECT_EQ(page.body.find("aclsysadmin.js"), std::string::npos);

  Browser nobody;
  page = Get(nobody, "/web-cb/aclsysadmin/default");
  // Without a session there is no page at all: the answer is a temporary redirect to the sign-in
  // address.
  EXPECT_EQ(page.status, 307);
  EXPECT_NE(page.location.find("/acluser/default"), std::string::npos) << page.location;
}

}  // namespace
}  // namespace webcb_controllers_test
