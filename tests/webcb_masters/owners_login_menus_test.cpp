// web-cb's initiative owners, legacy login and logout and top-menu settings over HTTP on the web-cb test
// fixture, the records, audit rows and session keys read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Drives the owner, legacy login and top-menu routes through HTTP, then checks the outcome against
// the stored rows, the audit trail and the session keys instead of trusting the answer alone. Two
// accounts shared by the suite stand for the rights: olga may do everything, rolf may read. Each
// test starts with the application tables, the access-control log and the login throttle emptied,
// and then seeds its own users, roles and menus. Candidate users and groups live in the
// access-control store, outside that reset, so the helpers replace them by id.
class OwnersLoginMenusTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // GoogleTest may run suite setup again in one process, for example with --gtest_repeat. The
    // flag keeps the accounts and access rows from being added a second time, while the base setup
    // above still runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("olga", {"CB_OWNER_ADMIN"});
    AddAccount("rolf", {"CB_OWNER_READER"});
    // Each access id gets two records, one with all four rights for CB_OWNER_ADMIN and one with
    // read alone for CB_OWNER_READER, so four are saved in total.
    for (const char* access : {"INITIATIVEOWNER", "APPCONFIG"}) {
      webcb::AccessibilityModel all;
      all.ID = toolkit::ObjectId::New();
      all.RoleID = "CB_OWNER_ADMIN";
      all.AccessID = access;
      all.AllowStatus = true;
      all.Global.Read = all.Global.Create = all.Global.Update = all.Global.Delete = true;
      ASSERT_FALSE(base_->AclCtx->Save(all));
      // The copy carries over AccessID and AllowStatus. It needs an ID of its own to be a separate
      // record, and Global is reset before Read is set, otherwise the reader would inherit create,
      // update and delete.
      webcb::AccessibilityModel read = all;
      read.ID = toolkit::ObjectId::New();
      read.RoleID = "CB_OWNER_READER";
      read.Global = {};
      read.Global.Read = true;
      ASSERT_FALSE(base_->AclCtx->Save(read));
    }
  }

  void SetUp() override {
    ServerTest::SetUp();
    // The accounts and access records from suite setup are not in these tables, so they outlast
    // the reset.
    for (const char* t : {"InitiativeOwner", "SysUsers", "SysRoles", "SysUsersLog", "TopMenu"}) Clear(app(), t);
    // Must come before acl_log is cleared: rows still queued by an earlier test would otherwise be
    // written after the clear and turn up in this test's Audits().
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    Clear(acl_, "acl_log");
    // Failed logins are counted outside the tables, and several tests use the name "legacy", so
    // wrong passwords from one test could hold up a login in the next.
    acl::v2::ResetLoginThrottle();
  }

  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }
  // With no filter the Where clause is left out and the whole table is emptied. A failed ASSERT
  // here leaves this helper, not the calling test.
  static void Clear(const dalven::ConnectionPtr& c, const std::string& table, const dalven::Filters& where = {}) {
    auto q = c->NewQuery()->From(table);
    if (!where.empty()) q->Where(where);
    q->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const dalven::ConnectionPtr& c, const std::string& table, const M& doc) {
    auto q = c->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Uses EXPECT because the ASSERT macros need a function returning void. After a read error the
  // caller still gets whatever rows came back, so tests check the size before indexing where the
  // count is in question.
  static std::vector<M> Rows(const dalven::ConnectionPtr& c, const std::string& table) {
    auto [rows, err] = appshared::ReadAll(c, table, {}, {"_id"});
    EXPECT_FALSE(err);
    return rows;
  }
  // Puts the whole table in one JSON string, so comparing it before and after a refused write
  // catches an added, removed or altered row in any field.
  static std::string RawAll(const std::string& table) {
    toolkit::List list;
    for (auto& r : Rows(app(), table)) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  // Flushes the queue first, so rows from requests already answered are present, then keeps the
  // "do" texts of the Initiative Owner module. Rows that other modules log, whatever their number,
  // do not disturb the exact lists the tests compare.
  static std::vector<std::string> Audits() {
    std::vector<std::string> out;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("module") == "Initiative Owner") out.push_back(r.GetString("do"));
    return out;
  }
  // Drops one trailing newline from the raw body so that bare answers can be compared exactly with
  // "null" or "[]". The parsed json is left as it was.
  static Answer PostJson(Browser& b, const std::string& target, const M& body) {
    Answer a = Post(b, target, toolkit::Jsonify(Value(body)));
    if (!a.body.empty() && a.body.back() == '\n') a.body.pop_back();
    return a;
  }
  // Checks the IsError/Data envelope and hands back Data. An answer that is not a map is recorded
  // as a failure and yields a nil Value, so the test carries on with that.
  static Value Ok(const Answer& a, const std::string& what) {
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    if (!a.json.IsMap()) return Value();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    return a.json.AsM().Get("Data");
  }
  // The text is matched as a substring, so callers give the telling part of the message and not
  // its full wording.
  static void Failed(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(text), std::string::npos) << what << ": " << a.body;
  }
  // Anything but a list gives an empty vector, so a null Data and an empty list count alike in the
  // size checks.
  static std::vector<M> Maps(const Value& list) {
    std::vector<M> out;
    if (list.IsList())
      for (const Value& v : list.Items()) out.push_back(v.AsM());
    return out;
  }
  // An access-control user who may own initiatives through the groups.
  static void Candidate(const std::string& login, const std::string& name, const std::vector<std::string>& groups) {
    // The id is derived from the login, "pia" giving "own-pia", so a repeated call replaces the
    // user left by an earlier test instead of adding a second one with the same full name.
    Clear(acl_, "acl_users", {dalven::Eq("_id", "own-" + login)});
    // The password and reset token are recognisable texts, so the candidates test can search the
    // answer for a leak.
    InsertAcl("acl_users", M{{"_id", "own-" + login}, {"id", "own-" + login}, {"loginid", login}, {"fullname", name},
                             {"password", "stored-secret-hash"}, {"resettoken", "tok-secret"},
                             {"groups", Value(toolkit::List(groups.begin(), groups.end()))}});
  }
  // Two groups are flagged as owner groups and CB_OWN_VIEW is not, which gives the tests a group
  // whose members must stay out. Each is deleted before it is inserted, so leftovers from a test
  // that stopped early do no harm.
  static void OwnerGroups() {
    for (const auto& [id, flagged] : {std::pair<const char*, bool>{"CB_OWN_PM", true}, {"CB_OWN_AE", true},
                                      {"CB_OWN_VIEW", false}}) {
      Clear(acl_, "acl_groups", {dalven::Eq("_id", id)});
      InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", id}, {"ispartofinitiativeowner", flagged}});
    }
  }
  // SetUp does not touch acl_groups, so tests that call OwnerGroups() drop the groups again at
  // their end.
  static void DropOwnerGroups() {
    for (const char* id : {"CB_OWN_PM", "CB_OWN_AE", "CB_OWN_VIEW"}) Clear(acl_, "acl_groups", {dalven::Eq("_id", id)});
  }
  // A legacy user of "SysUsers" with the stored password form.
  static toolkit::ObjectId LegacyUser(const std::string& name, const std::string& stored, bool enable,
                                      const std::string& role) {
    // The stored text goes in as given, without hashing, so the caller decides the digest form.
    // The id is returned for comparison with the userid in the login log.
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    Insert(app(), "SysUsers", M{{"_id", Value(id)}, {"username", name}, {"fullname", name + " Legacy"},
                                {"enable", enable}, {"roles", role}, {"password", stored}});
    return id;
  }
  // Each call makes a new id, so two calls with one name give two role rows; the top-menu test
  // relies on this.
  static void LegacyRole(const std::string& name, const toolkit::List& menu) {
    Insert(app(), "SysRoles", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}, {"menu", Value(menu)},
                                {"status", true}});
  }
  // The access flag sets both "access" and "create", while "view" stays true. A right made with
  // access false therefore still has view, which shows that access is what decides whether a menu
  // appears.
  static Value MenuRight(const std::string& id, bool access, const std::string& url = "") {
    return Value(M{{"menuid", id}, {"menuname", id}, {"access", access}, {"view", true}, {"create", access},
                   {"url", url}, {"enable", true}});
  }
  static Answer LegacyLogin(Browser& b, const std::string& name, const std::string& password) {
    return PostJson(b, "/web-cb/login/do", M{{"UserName", name}, {"Password", password}, {"RememberMe", true}});
  }
};

// ---- initiative owners ----

TEST_F(OwnersLoginMenusTest, TheCandidatesAreTheUsersOfFlaggedRolesEachOnceWithoutSecrets) {
  Browser olga = Login("olga");
  // Pia's user record names two groups, but with no group records in place neither counts as
  // flagged, and the list must be empty.
  DropOwnerGroups();
  Candidate("pia", "Pia Lund", {"CB_OWN_PM", "CB_OWN_AE"});
  EXPECT_TRUE(Maps(Ok(PostJson(olga, "/web-cb/initiativeowner/getdata", M()), "no flagged role")).empty());

  OwnerGroups();
  // Viv belongs to the unflagged group alone and must be missing. Pia is in both flagged groups
  // and must appear once, so the expected logins are abe and pia; sorting makes the answer's order
  // irrelevant.
  Candidate("viv", "Viv Only", {"CB_OWN_VIEW"});
  Candidate("abe", "Abe Ames", {"CB_OWN_AE"});
  Answer a = PostJson(olga, "/web-cb/initiativeowner/getdata", M());
  auto users = Maps(Ok(a, "candidates"));
  std::vector<std::string> logins;
  for (const M& u : users) logins.push_back(u.GetString("loginid"));
  std::sort(logins.begin(), logins.end());
  EXPECT_EQ(logins, (std::vector<std::string>{"abe", "pia"})) << a.body;
  // The quoted key is searched for as well, so even a blank password field in the answer fails the
  // test.
  for (const char* secret : {"stored-secret-hash", "tok-secret", "\"password\""})
    EXPECT_EQ(a.body.find(secret), std::string::npos) << secret;
  DropOwnerGroups();
}

TEST_F(OwnersLoginMenusTest, AnOwnerIsCreatedChangedAndSoftDeletedWithItsAuditRows) {
  OwnerGroups();
  Candidate("pia", "Pia Lund", {"CB_OWN_PM"});
  Candidate("abe", "Abe Ames", {"CB_OWN_AE"});
  Browser olga = Login("olga");

  // An empty InitiativeOwnerID asks for a new owner, and Name is looked up among the candidates'
  // full names. When nobody matches, neither a row nor an audit entry may be left.
  Failed(PostJson(olga, "/web-cb/initiativeowner/save", M{{"InitiativeOwnerID", ""}, {"Name", "Nobody Known"}}),
         "Not found", "unknown full name");
  EXPECT_TRUE(Rows(app(), "InitiativeOwner").empty());
  EXPECT_TRUE(Audits().empty());

  Ok(PostJson(olga, "/web-cb/initiativeowner/save", M{{"InitiativeOwnerID", ""}, {"Name", "Pia Lund"}}), "new");
  auto rows = Rows(app(), "InitiativeOwner");
  ASSERT_EQ(rows.size(), 1u);
  // The request carried just the full name; the login id was taken from the matching candidate.
  EXPECT_EQ(rows[0].GetString("loginid"), "pia");
  EXPECT_EQ(rows[0].GetString("name"), "Pia Lund");
  EXPECT_EQ(rows[0].GetString("created_by"), "olga");
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Create New Initiative Owner"}));
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();
  // Kept as JSON text so the date can be compared exactly after the update, which must leave the
  // creator and creation date alone.
  const std::string created = toolkit::Jsonify(rows[0].Get("created_date"));

  // A filled id changes the existing row. The new name brings its own login id, so "pia" becomes
  // "abe" while the row count stays at one.
  Ok(PostJson(olga, "/web-cb/initiativeowner/save", M{{"InitiativeOwnerID", id}, {"Name", "Abe Ames"}}), "update");
  rows = Rows(app(), "InitiativeOwner");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("loginid"), "abe");
  EXPECT_EQ(rows[0].GetString("name"), "Abe Ames");
  EXPECT_EQ(rows[0].GetString("created_by"), "olga");
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("created_date")), created);
  EXPECT_EQ(rows[0].GetString("updated_by"), "olga");

  auto listed = Maps(Ok(PostJson(olga, "/web-cb/initiativeowner/get", M{{"InitiativeOwnerID", id}}), "get"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].GetString("LoginID"), "abe");
  Failed(PostJson(olga, "/web-cb/initiativeowner/get", M{{"InitiativeOwnerID", "abc"}}),
         "InitiativeOwnerID is not 24 hexadecimal digits", "malformed get");

  // Deleting an id that matches no row answers a bare null instead of the envelope, yet it still
  // writes an audit row. That is why the list at the end holds "Delete Initiative Owner" twice.
  EXPECT_EQ(PostJson(olga, "/web-cb/initiativeowner/delete", M{{"InitiativeOwnerID", toolkit::ObjectId::New().Hex()}}).body,
            "null");
  Answer gone = PostJson(olga, "/web-cb/initiativeowner/delete", M{{"InitiativeOwnerID", id}});
  EXPECT_TRUE(Ok(gone, "delete").AsM().Get("IsDeleted").Bool());
  // The row stays in the table and is marked by isdeleted.
  EXPECT_TRUE(Rows(app(), "InitiativeOwner")[0].Get("isdeleted").Bool());
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Create New Initiative Owner", "Update Initiative Owner",
                                                "Delete Initiative Owner", "Delete Initiative Owner"}));
  DropOwnerGroups();
}

TEST_F(OwnersLoginMenusTest, OwnerWritesWithoutTheRightAreRefusedWithoutAuditRows) {
  OwnerGroups();
  Candidate("pia", "Pia Lund", {"CB_OWN_PM"});
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // Written straight to the table, since rolf has no right to create one through the route.
  Insert(app(), "InitiativeOwner", M{{"_id", Value(id)}, {"loginid", "pia"}, {"name", "Pia Lund"}});
  const std::string before = RawAll("InitiativeOwner");
  Browser rolf = Login("rolf");
  // The two bodies cover both paths of save, create with an empty id and update with an existing
  // one; each must be refused.
  for (const M& body : {M{{"InitiativeOwnerID", ""}, {"Name", "Pia Lund"}}, M{{"InitiativeOwnerID", id.Hex()}, {"Name", "Pia Lund"}}})
    Failed(PostJson(rolf, "/web-cb/initiativeowner/save", body), "Access denied", "save");
  Failed(PostJson(rolf, "/web-cb/initiativeowner/delete", M{{"InitiativeOwnerID", id.Hex()}}), "Access denied", "delete");
  EXPECT_EQ(RawAll("InitiativeOwner"), before);
  EXPECT_TRUE(Audits().empty());
  DropOwnerGroups();
}

TEST_F(OwnersLoginMenusTest, TheOwnerPageIsAuditedAndGetsTheThreeRightsMaps) {
  Browser olga = Login("olga");
  Answer page = Get(olga, "/web-cb/initiativeowner/default");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("data-page-title=\"Initiative owners\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"owner-form\""), std::string::npos);
  for (const char* inc : {"id=\"sidebar-menu\"", "data-page-title=\"Initiative owners\""})
    EXPECT_NE(page.body.find(inc), std::string::npos) << inc;
  // Read before rolf opens the page, so exactly one entry, from olga's visit, is expected.
  EXPECT_EQ(Audits(), (std::vector<std::string>{"Open Initiative Owner Master Page"}));
  Browser rolf = Login("rolf");
  Answer readOnly = Get(rolf, "/web-cb/initiativeowner/default");
  EXPECT_EQ(readOnly.body.find("id=\"owner-form\""), std::string::npos);
}

// ---- legacy login and logout ----

TEST_F(OwnersLoginMenusTest, TheLegacyLoginAnswersAsTheOlderLoginDid) {
  LegacyUser("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  // Two rows share one username. The login considers the first and does not go on to the second,
  // so First-Pa55 is accepted and Second-Pa55 refused.
  LegacyUser("Twin", acl::Md5Hex("First-Pa55"), true, "Planner");
  LegacyUser("Twin", acl::Md5Hex("Second-Pa55"), true, "Planner");
  // The right digest in capitals: the stored text is compared with its letter case, so the correct
  // password still fails.
  std::string upper = acl::Md5Hex("Upper-Pa55");
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  LegacyUser("upper", upper, true, "Planner");
  // No role row is named "Nobody". The login succeeds all the same, with an empty roles list in
  // the session.
  LegacyUser("lonely", acl::Md5Hex("Lonely-Pa55"), true, "Nobody");
  LegacyUser("off", acl::Md5Hex("Off-Pa55"), false, "Planner");
  LegacyRole("Planner", toolkit::List{MenuRight("M1", true)});
  // When bare is set the answer is a plain JSON string and message is not looked at. The valid
  // flag steers the session checks in either form.
  struct Case {
    const char* what;
    const char* name;
    const char* password;
    const char* bare;     // the bare JSON text answered, or null
    bool valid;
    const char* message;
  };
  const Case cases[] = {
      {"a name in other letter case", "LEGACY", "Right-Pa55", "Invalid Username or password!", false, ""},
      {"a wrong password", "legacy", "Wrong-Pa55", nullptr, false, "Invalid Username or password!"},
      {"an upper-case digest", "upper", "Upper-Pa55", nullptr, false, "Invalid Username or password!"},
      {"the second of two names", "Twin", "Second-Pa55", nullptr, false, "Invalid Username or password!"},
      {"the first of two names", "Twin", "First-Pa55", nullptr, true, ""},
      {"a role that names none", "lonely", "Lonely-Pa55", nullptr, true, ""},
      {"a disabled user", "off", "Off-Pa55", nullptr, false,
       "Your account is disabled, please contact administrator to enable it."},
  };
  for (const Case& c : cases) {
    // Keeps the failures of one case from counting against the next, as with the two Twin cases in
    // a row.
    acl::v2::ResetLoginThrottle();
    Browser b;
    Answer a = LegacyLogin(b, c.name, c.password);
    EXPECT_EQ(a.body.find(c.password), std::string::npos) << c.what;
    if (c.bare) {
      ASSERT_TRUE(a.json.IsString()) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.Str(), c.bare) << c.what;
    } else {
      ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.AsM().Get("Valid").Bool(), c.valid) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Message"), c.message) << c.what;
    }
    EXPECT_EQ(SessionValue(b, "username"), c.valid ? c.name : "") << c.what;
    if (c.valid) {
      Value roles = SessionStored(b, "roles");
      EXPECT_TRUE(roles.IsList()) << c.what;
      // 99 matches neither expected size, so a value that is not a list fails here without Items()
      // being called on it. Planner gives one role, lonely's unknown role none.
      EXPECT_EQ(roles.IsList() ? roles.Items().size() : 99u, std::string(c.name) == "lonely" ? 0u : 1u) << c.what;
      EXPECT_EQ(SessionStored(b, "usermodel").AsM().GetString("Password"), "") << "no digest in the session";
    } else {
      // Nil, not an empty list: this tells a refused login from lonely's valid login without
      // roles.
      EXPECT_TRUE(SessionStored(b, "roles").IsNil()) << c.what;
    }
  }
  // The two valid cases are Twin with the first password and lonely.
  EXPECT_EQ(Rows(app(), "SysUsersLog").size(), 2u) << "one login row per successful login";

  // A body that does not decode: the answer and the log line leave the body (and its password) out.
  Browser b;
  // The closing brace is left out, so decoding fails after the password has been sent. The message
  // need only start with "Backend Error ", which rfind at position 0 checks.
  Answer broken = Post(b, "/web-cb/login/do", "{\"UserName\": \"legacy\", \"Password\": \"Body-Secret-99\"");
  ASSERT_TRUE(broken.json.IsMap()) << broken.body;
  EXPECT_FALSE(broken.json.AsM().Get("Valid").Bool());
  EXPECT_EQ(broken.json.AsM().GetString("Message").rfind("Backend Error ", 0), 0u) << broken.body;
  EXPECT_EQ(broken.body.find("Body-Secret-99"), std::string::npos) << broken.body;
  EXPECT_EQ(ServerLogText().find("Body-Secret-99"), std::string::npos);
}

TEST_F(OwnersLoginMenusTest, ALegacyDigestIsRewrittenInTheSlowFormAndTheSessionRenewed) {
  const toolkit::ObjectId id = LegacyUser("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  LegacyRole("Planner", toolkit::List{MenuRight("M1", true)});
  Browser b;
  // A value set before the login must survive while the cookie changes. Renewing the session id
  // means that a cookie known before the login does not lead to the logged-in session.
  SetSession(b, "before", "kept");
  const std::string cookie = b.cookie;
  Answer a = LegacyLogin(b, "legacy", "Right-Pa55");
  EXPECT_TRUE(a.json.AsM().Get("Valid").Bool()) << a.body;
  EXPECT_NE(b.cookie, cookie) << "a fresh framework session";
  EXPECT_EQ(SessionValue(b, "before"), "kept");
  // A successful login with an MD5 digest replaces the stored text with a salted slow hash of the
  // same password. The second browser below then proves that the rewritten form is accepted too.
  const std::string stored = Rows(app(), "SysUsers")[0].GetString("password");
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  EXPECT_TRUE(acl::CheckPassword("Right-Pa55", stored).match);
  EXPECT_EQ(Rows(app(), "SysUsersLog")[0].Get("userid").AsObjectId(), id);

  Browser again;
  EXPECT_TRUE(LegacyLogin(again, "legacy", "Right-Pa55").json.AsM().Get("Valid").Bool()) << "the slow form logs in";

  // Logout empties the four keys and sends the browser to /login/default.
  Answer out = Get(again, "/web-cb/logout/do");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/login/default");
  for (const char* key : {"userid", "username", "usermodel", "roles"})
    EXPECT_TRUE(SessionStored(again, key).IsNil()) << key;
}

TEST_F(OwnersLoginMenusTest, WrongLegacyPasswordsAreThrottledAsAtTheOtherLogins) {
  // The test sets the clock itself, so the wait is passed by Advance() and does not depend on how
  // long the hashing takes.
  SetClockTo(1800007200);
  LegacyUser("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  Browser b;
  const uint64_t work = acl::PasswordHashWork();
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(LegacyLogin(b, "legacy", "Wrong-" + std::to_string(i)).json.AsM().Get("Valid").Bool()) << i;
  EXPECT_GT(acl::PasswordHashWork(), work) << "each check did the slow hash work";
  // The sixth attempt must wait: refused unchecked, the right password included.
  Answer early = LegacyLogin(b, "legacy", "Right-Pa55");
  EXPECT_FALSE(early.json.AsM().Get("Valid").Bool()) << early.body;
  // The waiting answer has the same text as a wrong password, so the caller cannot tell from it
  // that the password was right.
  EXPECT_EQ(early.json.AsM().GetString("Message"), "Invalid Username or password!");
  EXPECT_EQ(SessionValue(b, "username"), "");
  Advance(2);
  EXPECT_TRUE(LegacyLogin(b, "legacy", "Right-Pa55").json.AsM().Get("Valid").Bool()) << "after the wait";

  // An unknown name costs the same hash work as a known one.
  acl::v2::ResetLoginThrottle();
  // The counter is read just before the attempt, so the difference belongs to this one login. At
  // least a full round of iterations must be spent, or a quick refusal would reveal which names
  // exist.
  const uint64_t before = acl::PasswordHashWork();
  LegacyLogin(b, "nobody-here", "Wrong");
  EXPECT_GE(acl::PasswordHashWork() - before, static_cast<uint64_t>(acl::kPasswordIterations));
}

// ---- top-menu settings ----

TEST_F(OwnersLoginMenusTest, MenuEntriesAreSavedReplacedListedAndRemoved) {
  Browser olga = Login("olga");
  // The seeded row has haschild true and the save does not send that field. It reads false
  // afterwards, which shows that the row is replaced as a whole and not merged.
  Insert(app(), "TopMenu", M{{"_id", "M1"}, {"Title", "Old"}, {"Enable", true}, {"haschild", true}});
  Answer saved = PostJson(olga, "/web-cb/menusetting/savemenutop",
                          M{{"Id", "M1"}, {"PageId", "P1"}, {"Title", "Home"}, {"Url", "/web-cb/dashboard/default"},
                            {"IndexMenu", Value(2)}, {"Enable", true}});
  Ok(saved, "save");
  EXPECT_EQ(saved.json.AsM().GetString("Message"), "Menu has been successfully created.");
  auto rows = Rows(app(), "TopMenu");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Title"), "Home");
  EXPECT_FALSE(rows[0].Get("haschild").Bool());
  // No M2 exists yet, so the update adds it; the listing that follows counts two records.
  Answer updated = PostJson(olga, "/web-cb/menusetting/updatemenutop", M{{"Id", "M2"}, {"Title", "Off"}, {"Enable", false}});
  EXPECT_EQ(updated.json.AsM().GetString("Message"), "Menu has been successfully update.");
  Failed(PostJson(olga, "/web-cb/menusetting/savemenutop", M{{"Id", ""}, {"Title", "No id"}}), "No ID", "empty id");

  // An empty Id means every entry here, although the same value is refused when saving. M2 is
  // disabled and is still listed, so this route does not filter on Enable.
  Value all = Ok(PostJson(olga, "/web-cb/menusetting/getselectmenu", M{{"Id", ""}}), "all");
  EXPECT_EQ(Maps(all.AsM().Get("Records")).size(), 2u);
  EXPECT_EQ(all.AsM().GetInt("Count"), 2);
  Value one = Ok(PostJson(olga, "/web-cb/menusetting/getselectmenu", M{{"Id", "M2"}}), "one");
  EXPECT_EQ(all.AsM().GetInt("Count"), 2);
  EXPECT_EQ(one.AsM().GetInt("Count"), 1);

  // Unlike the owner delete, which answers null, an unknown menu id is reported as an error.
  Failed(PostJson(olga, "/web-cb/menusetting/deletemenutop", M{{"Id", "M9"}}), "Not found", "unknown id");
  Answer gone = PostJson(olga, "/web-cb/menusetting/deletemenutop", M{{"Id", "M2"}});
  Ok(gone, "delete");
  EXPECT_EQ(gone.json.AsM().GetString("Message"), "Menu has been successfully deleted.");
  EXPECT_EQ(Rows(app(), "TopMenu").size(), 1u);

  const std::string before = RawAll("TopMenu");
  Browser rolf = Login("rolf");
  for (const char* route : {"/web-cb/menusetting/savemenutop", "/web-cb/menusetting/updatemenutop", "/web-cb/menusetting/deletemenutop"})
    Failed(PostJson(rolf, route, M{{"Id", "M1"}, {"Title", "Taken"}}), "Access denied", route);
  EXPECT_EQ(RawAll("TopMenu"), before);
}

TEST_F(OwnersLoginMenusTest, TheTopMenuFollowsTheFirstLegacyRoleOnly) {
  // M2 is the one entry switched off in the menu table itself.
  for (const auto& [id, enable] : {std::pair<const char*, bool>{"M1", true}, {"M2", false}, {"M3", true}, {"M4", true}})
    Insert(app(), "TopMenu", M{{"_id", id}, {"Title", id}, {"Enable", enable}});
  LegacyUser("planner", acl::Md5Hex("Plan-Pa55"), true, "Planner");
  const std::string query = "/web-cb/menusetting/getaccessmenu?from=menu";
  // Two role rows share the name Planner, and the first one found counts. Of its rights M1 passes,
  // M2 is granted but its entry is disabled, and M4 is enabled but has no access. M3 is granted by
  // the second row alone, so the menu holds just M1.
  LegacyRole("Planner", toolkit::List{MenuRight("M1", true, query), MenuRight("M2", true), MenuRight("M4", false)});
  LegacyRole("Planner", toolkit::List{MenuRight("M3", true)});
  Browser olga = Login("olga");
  // Without legacy roles both answers are empty.
  Value none = Ok(PostJson(olga, "/web-cb/menusetting/getmenutop", M()), "no roles");
  EXPECT_EQ(Maps(none.AsM().Get("Records")).size(), 0u);
  EXPECT_EQ(none.AsM().GetInt("Count"), 0);
  EXPECT_EQ(PostJson(olga, query, M()).body, "[]");

  // The legacy login runs in olga's browser, adding legacy roles to the session that the menu
  // routes read; her own account gave none.
  ASSERT_TRUE(LegacyLogin(olga, "planner", "Plan-Pa55").json.AsM().Get("Valid").Bool());
  // The Id in the body has no effect: M3 is asked for and M1 still comes back.
  Value top = Ok(PostJson(olga, "/web-cb/menusetting/getmenutop", M{{"Id", "M3"}}), "top");
  auto records = Maps(top.AsM().Get("Records"));
  ASSERT_EQ(records.size(), 1u) << toolkit::Jsonify(top);
  EXPECT_EQ(records[0].GetString("Id"), "M1");
  EXPECT_EQ(top.AsM().GetInt("Count"), 1);

  // The address with its query equals the url stored in M1's right, so that single right is
  // returned.
  Answer rights = PostJson(olga, query, M());
  auto maps = Maps(rights.json);
  ASSERT_EQ(maps.size(), 1u) << rights.body;
  EXPECT_TRUE(maps[0].Get("view").Bool());
  EXPECT_TRUE(maps[0].Get("create").Bool());
  EXPECT_EQ(PostJson(olga, "/web-cb/menusetting/getaccessmenu", M()).body, "[]") << "the query is part of the link";
  EXPECT_EQ(PostJson(olga, "/web-cb/menusetting/getaccessmenu?from=other", M()).body, "[]");
}

TEST_F(OwnersLoginMenusTest, TheLoginAndMenuPagesRender) {
  Browser none;
  Answer login = Get(none, "/web-cb/login/default");
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_NE(login.body.find("id=\"legacy-form\""), std::string::npos);
  EXPECT_EQ(login.body.find("id=\"sidebar-menu\""), std::string::npos) << "no layout";
  Browser olga = Login("olga");
  Answer menu = Get(olga, "/web-cb/menusetting/default");
  ASSERT_EQ(menu.status, 200) << menu.body;
  EXPECT_NE(menu.body.find("data-page-title=\"Top menu settings\""), std::string::npos);
  EXPECT_NE(menu.body.find("id=\"topmenu-form\""), std::string::npos);
  // With read access the page is still requested, but the form for changing entries must be
  // absent.
  Browser rolf = Login("rolf");
  EXPECT_EQ(Get(rolf, "/web-cb/menusetting/default").body.find("id=\"topmenu-form\""), std::string::npos);
}

}  // namespace
}  // namespace webcb_controllers_test
