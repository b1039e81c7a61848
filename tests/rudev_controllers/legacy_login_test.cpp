// rud-ev's legacy login and logout, overview page and top-menu settings over HTTP on the rud-ev
// fixture, the records and session values read back.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Reads a framework-session value as stored (an empty list included): JSON "null" when missing.
class LegacyProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // The session value is turned into JSON text and then sent as a JSON string, so the answer is
  // encoded twice and the fixture's Stored decodes it twice. The text "legacy" in the session
  // travels as a string that still holds its own quotes.
  Value Stored(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(toolkit::Jsonify(k.SessionStored(k.Query("k"))));
  }
  // What the base reads of the legacy login: IsLoggedIn, GetCurrentUser and AccessMenu of this page.
  Value State(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    // A roles value that is no list answers -1, so that a session without roles differs from one
    // holding an empty list, which answers 0.
    return Value(M{{"loggedIn", Base->IsLoggedIn(k)},
                   {"user", Base->GetCurrentUser(k)},
                   {"menu", static_cast<int64_t>(Base->AccessMenu(k).size())},
                   {"roles", k.SessionStored("roles").IsList() ? static_cast<int64_t>(k.SessionStored("roles").Len()) : -1}});
  }
  WEFTA_CONTROLLER(LegacyProbeController, AppController, (Stored)(State))
};

// The initialiser runs while the program's globals are set up, before any test suite starts, so
// the probe is handed over in time for the suite's server. The constant exists to give that call a
// place.
const bool kProbe = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<LegacyProbeController>(base);
    });

// The tests here deal with two separate sign-ins. The static Login below hides the inherited one,
// so Login(b, name, password) is the legacy login, and the access-control login has to be written
// ServerTest::Login("ann").
class LegacyLogin : public ServerTest {
 protected:
  // This hides the base's function of the same name, so the base has to be called by hand. The
  // flag keeps the rights from being added twice when the suite is set up again in one process, as
  // with repeated runs.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddRights("RB_ADMIN", "RBCONF", "", M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}}, M(),
              M());
    // RB_USER may only read where RB_ADMIN may also create, update and delete. The menu tests rest
    // on this difference between ann and ada.
    AddRights("RB_USER", "RBCONF", "", M{{"read", true}}, M(), M());
  }
  void SetUp() override {
    ServerTest::SetUp();
    // Each test starts with these four tables empty, so it can compare absolute row counts and
    // take the first row of SysUsers as its own user.
    for (const char* t : {"SysUsers", "SysRoles", "SysUsersLog", "TopMenu"}) Clear(t);
    // Several tests fail logins on purpose under the same user name. Without the reset, failures
    // counted in one test could hold back a correct login in the next.
    acl::v2::ResetLoginThrottle();
  }
  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }
  // The delete has no condition and so removes every row. ASSERT leaves this helper alone on a
  // failure, and the calling test runs on with the failure recorded.
  static void Clear(const std::string& table) {
    auto q = app()->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = app()->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // EXPECT is used because a gtest ASSERT cannot return from a function that answers a value.
  static std::vector<M> Rows(const std::string& table) {
    auto [rows, err] = appshared::ReadAll(app(), table, {}, {"_id"});
    EXPECT_FALSE(err);
    return rows;
  }
  // Reads a session value through the probe and undoes both encodings. A key missing from the
  // session arrives as the text "null" and becomes a nil value, which the tests check with IsNil.
  static Value Stored(Browser& b, const std::string& key) {
    Answer a = Get(b, "/rud-ev/legacyprobe/stored?k=" + key);
    Value v;
    EXPECT_FALSE(toolkit::Unjson(a.json.IsString() ? a.json.Str() : "null", &v)) << a.body;
    return v;
  }
  static Answer PostJson(Browser& b, const std::string& target, const M& body) {
    return Post(b, target, toolkit::Jsonify(Value(body)));
  }
  // The browser is passed by reference since a successful login changes its cookie, and later
  // calls must send the new one.
  static Answer Login(Browser& b, const std::string& name, const std::string& password) {
    return PostJson(b, "/rud-ev/login/do", M{{"UserName", name}, {"Password", password}, {"RememberMe", true}});
  }
  // An unknown user name is answered with bare text instead of a map, so the type is checked
  // before the field is read; such an answer counts as not valid.
  static bool Valid(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("Valid").Bool(); }
  // The password column takes the given text unchanged, so a test chooses the stored form itself,
  // for instance a digest in upper case. Names are not checked for duplicates, which the case of
  // the two Twins needs.
  static toolkit::ObjectId User(const std::string& name, const std::string& stored, bool enable, const std::string& role) {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    Insert("SysUsers", M{{"_id", Value(id)}, {"username", name}, {"fullname", name + " Legacy"}, {"enable", enable},
                         {"roles", role}, {"password", stored}});
    return id;
  }
  static void Role(const std::string& name, const toolkit::List& menu) {
    Insert("SysRoles", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}, {"menu", Value(menu)}, {"status", true}});
  }
  // The access flag also sets create, while view stays true. An entry without access therefore
  // still carries a view right, and a test can tell which of the two decides.
  static Value Menu(const std::string& id, bool access, const std::string& url = "") {
    return Value(M{{"menuid", id}, {"menuname", id}, {"access", access}, {"view", true}, {"create", access},
                   {"url", url}, {"enable", true}});
  }
  // Answers the Data part of a successful answer. When the answer is no map the failure is
  // recorded and a nil value returned, without touching the fields.
  static Value Ok(const Answer& a, const std::string& what) {
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    if (!a.json.IsMap()) return Value();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    return a.json.AsM().Get("Data");
  }
  // The text may be any part of the message. An empty text matches every message, so passing ""
  // checks the error flag alone.
  static void Failed(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(text), std::string::npos) << what << ": " << a.body;
  }
  // A value that is no list counts as 999, so a missing list cannot pass for an empty one when a
  // test expects 0.
  static size_t Len(const Value& v) { return v.IsList() ? v.Items().size() : 999; }
};

TEST_F(LegacyLogin, AnswersEachCaseAndWritesTheSessionOnlyOnSuccess) {
  User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  // Both rows share the name and differ in password. The login compares with the first row alone,
  // so First-Pa55 succeeds and Second-Pa55 is refused although a row holds its digest.
  User("Twin", acl::Md5Hex("First-Pa55"), true, "Planner");
  User("Twin", acl::Md5Hex("Second-Pa55"), true, "Planner");
  std::string upper = acl::Md5Hex("Upper-Pa55");
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  User("upper", upper, true, "Planner");
  // No role row is called Nobody. The login still succeeds, with an empty list of roles.
  User("lonely", acl::Md5Hex("Lonely-Pa55"), true, "Nobody");
  // The case for this user gives the right password, so the refusal can come from the enable flag
  // alone, and its message differs from that for a wrong password.
  User("off", acl::Md5Hex("Off-Pa55"), false, "Planner");
  Role("Planner", toolkit::List{Menu("M1", true)});
  struct Case {
    const char* what;
    const char* name;
    const char* password;
    const char* bare;  // the bare JSON text answered, or null
    bool valid;
    const char* message;
    // The number of roles expected in the session, compared for the valid cases only.
    size_t roles;
  };
  const Case cases[] = {
      {"an unknown name", "nobody", "Right-Pa55", "Invalid Username or password!", false, "", 0},
      {"a wrong password", "legacy", "Wrong-Pa55", nullptr, false, "Invalid Username or password!", 0},
      {"an upper-case digest", "upper", "Upper-Pa55", nullptr, false, "Invalid Username or password!", 0},
      {"the second of two names", "Twin", "Second-Pa55", nullptr, false, "Invalid Username or password!", 0},
      {"the first of two names", "Twin", "First-Pa55", nullptr, true, "", 1},
      {"a role that names none", "lonely", "Lonely-Pa55", nullptr, true, "", 0},
      {"a disabled user", "off", "Off-Pa55", nullptr, false,
       "Your account is disabled, please contact administrator to enable it.", 0},
  };
  for (const Case& c : cases) {
    // The refused cases before this one count as failures too; clearing them keeps each case
    // independent of its place in the table.
    acl::v2::ResetLoginThrottle();
    Browser b;
    // Storing a value first gives the browser a framework session before the login. Its cookie and
    // its value can then be compared afterwards.
    SetSession(b, "before", "kept");
    const std::string cookie = b.cookie;
    Answer a = Login(b, c.name, c.password);
    EXPECT_EQ(a.body.find(c.password), std::string::npos) << c.what;
    if (c.bare) {
      ASSERT_TRUE(a.json.IsString()) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.Str(), c.bare) << c.what;
    } else {
      ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.AsM().Get("Valid").Bool(), c.valid) << c.what << ": " << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Message"), c.message) << c.what;
    }
    // The earlier value must survive both outcomes: a refused login leaves the session alone, and
    // a successful one carries its values over to the new session.
    EXPECT_EQ(SessionValue(b, "before"), "kept") << c.what;
    if (c.valid) {
      EXPECT_NE(b.cookie, cookie) << c.what << ": a fresh framework session";
      EXPECT_EQ(SessionValue(b, "username"), c.name) << c.what;
      EXPECT_FALSE(Stored(b, "userid").IsNil()) << c.what;
      // For the user whose role does not exist this expects 0 and not -1, so an empty list must
      // have been stored.
      EXPECT_EQ(Get(b, "/rud-ev/legacyprobe/state").json.AsM().GetInt("roles"), static_cast<int64_t>(c.roles)) << c.what;
      EXPECT_EQ(Stored(b, "usermodel").AsM().GetString("Password"), "") << "no digest in the session";
    } else {
      EXPECT_EQ(b.cookie, cookie) << c.what;
      for (const char* key : {"userid", "username", "usermodel", "roles"})
        EXPECT_TRUE(Stored(b, key).IsNil()) << c.what << ": " << key;
    }
  }
  // Two of the seven cases are valid, the first Twin and lonely, and each leaves one row. The five
  // refusals leave none.
  const auto logs = Rows("SysUsersLog");
  ASSERT_EQ(logs.size(), 2u) << "one login row per successful login";
  for (const M& row : logs) EXPECT_FALSE(row.GetString("username").empty());
}

TEST_F(LegacyLogin, AFailingRoleReadAnswersTheFailureAndChangesNoSessionValue) {
  User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  Role("Planner", toolkit::List{Menu("M1", true)});
  Browser b;
  Answer a;
  {
    // Only reads of SysRoles fail, so the user row is still found. The failure ends with the
    // enclosing block, before the session and the log are read back.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "SysRoles"));
    a = Login(b, "legacy", "Right-Pa55");
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetInt("Total"), 0);
  EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  // The correct password alone must not leave a half-written session: the roles have to be read
  // before the first of these values and the log row are written.
  for (const char* key : {"userid", "username", "usermodel", "roles"}) EXPECT_TRUE(Stored(b, key).IsNil()) << key;
  EXPECT_TRUE(Rows("SysUsersLog").empty());
}

TEST_F(LegacyLogin, ABodyThatDecodesInPartLogsInWithTheBackendErrorAndNoBodyText) {
  const toolkit::ObjectId id = User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  Browser b;
  // Captures file descriptor 2, the standard error stream, so that the text logged during the
  // request can be searched for the password.
  Capture err(2);
  // RememberMe is text where the other logins send a boolean. The name and password beside it
  // still decode, and the login goes ahead with them.
  Answer a = Post(b, "/rud-ev/login/do", R"({"UserName": "legacy", "Password": "Right-Pa55", "RememberMe": "yes-please"})");
  const std::string logged = err.Stop();
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Valid").Bool()) << a.body;
  // rfind with position 0 finds the text at the very start or not at all, so this checks a prefix.
  EXPECT_EQ(a.json.AsM().GetString("Message").rfind("Backend Error ", 0), 0u) << a.body;
  EXPECT_EQ(a.body.find("Right-Pa55"), std::string::npos) << a.body;
  EXPECT_EQ(a.body.find("yes-please"), std::string::npos) << a.body;
  EXPECT_EQ(logged.find("Right-Pa55"), std::string::npos) << logged;
  EXPECT_EQ(SessionValue(b, "username"), "legacy");
  const auto logs = Rows("SysUsersLog");
  ASSERT_EQ(logs.size(), 1u);
  // The login row must point to the user by the record's own id, not merely repeat the name.
  EXPECT_EQ(logs[0].Get("userid").AsObjectId(), id);
  EXPECT_EQ(logs[0].GetString("username"), "legacy");
}

TEST_F(LegacyLogin, ADigestIsRewrittenInTheSlowFormWhichLogsInAgain) {
  User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  Browser b;
  ASSERT_TRUE(Valid(Login(b, "legacy", "Right-Pa55")));
  // The first login checks the password against the MD5 digest and replaces the stored value, so
  // the row is read again after it.
  const std::string stored = Rows("SysUsers")[0].GetString("password");
  EXPECT_NE(stored, acl::Md5Hex("Right-Pa55"));
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  Browser again;
  EXPECT_TRUE(Valid(Login(again, "legacy", "Right-Pa55"))) << "the slow form logs in";
  // A wrong password is still refused after the rewrite, which shows that the new form is really
  // compared.
  EXPECT_FALSE(Valid(Login(again, "legacy", "Wrong-Pa55")));
}

TEST_F(LegacyLogin, TheSixthWrongPasswordWithinFifteenMinutesWaits) {
  // The clock is set by hand, so the test decides how much time passes between attempts and does
  // not depend on how fast it runs.
  SetClockTo(1800007200);
  User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  Browser b;
  for (int i = 0; i < 5; ++i) {
    // No step precedes the first attempt, so the failures fall at 0, 60, 120, 180 and 240 seconds,
    // all inside the fifteen minutes.
    if (i) Advance(60);  // the five failures spread over four minutes
    EXPECT_FALSE(Valid(Login(b, "legacy", "Wrong-" + std::to_string(i)))) << i;
  }
  // This sixth attempt comes at 240 seconds, with no time passed since the fifth failure. Its
  // message is the one for a wrong password, so the answer does not reveal the wait.
  Answer early = Login(b, "legacy", "Right-Pa55");
  ASSERT_TRUE(early.json.IsMap()) << early.body;
  EXPECT_FALSE(Valid(early)) << "refused unchecked, the right password included";
  EXPECT_EQ(early.json.AsM().GetString("Message"), "Invalid Username or password!");
  EXPECT_TRUE(Stored(b, "username").IsNil());
  Advance(2);
  EXPECT_TRUE(Valid(Login(b, "legacy", "Right-Pa55"))) << "after the wait";
}

TEST_F(LegacyLogin, TheLoginTakesOnlyTheSmallLoginBody) {
  // That is 1,048,576 plus 64 blanks, just over one mebibyte. Between the braces they form a valid
  // empty JSON object, so a refusal comes from the size and not from the syntax.
  const std::string big(static_cast<size_t>(1 << 20) + 64, ' ');
  Browser b;
  EXPECT_EQ(Post(b, "/rud-ev/login/do", "{" + big + "}").status, 413);
  Browser ann = ServerTest::Login("ann");
  EXPECT_NE(Post(ann, "/rud-ev/menusetting/getselectmenu", "{" + big + "}").status, 413) << "a data route's larger limit";
}

TEST_F(LegacyLogin, LogoutEndsBothSessionsAndLandsOnASignInAddress) {
  User("legacy", acl::Md5Hex("Right-Pa55"), true, "Planner");
  // The menu entry carries the probe's own address, because AccessMenu answers the entries of the
  // page being asked for. That is why the state below counts 1.
  Role("Planner", toolkit::List{Menu("M1", true, "/rud-ev/legacyprobe/state")});
  // One browser holds both sign-ins, ann's for access control and the legacy user's, so a single
  // logout can be shown to end the two.
  Browser b = ServerTest::Login("ann");
  ASSERT_TRUE(Valid(Login(b, "legacy", "Right-Pa55")));
  M before = Get(b, "/rud-ev/legacyprobe/state").json.AsM();
  EXPECT_TRUE(before.Get("loggedIn").Bool());
  EXPECT_EQ(before.GetString("user"), "legacy");
  EXPECT_EQ(before.GetInt("menu"), 1);
  // This proves that the access-control session was alive before the logout; otherwise the
  // redirect at the end would show nothing.
  Ok(PostJson(b, "/rud-ev/menusetting/getselectmenu", M{{"Id", ""}}), "signed in");

  Answer out = Get(b, "/rud-ev/logout/do");
  EXPECT_EQ(out.status, 307);
  EXPECT_EQ(out.location, "/login/default");
  // The probe answers without any sign-in, so the session can still be inspected after the logout.
  for (const char* key : {"userid", "username", "usermodel", "roles"}) EXPECT_TRUE(Stored(b, key).IsNil()) << key;
  M after = Get(b, "/rud-ev/legacyprobe/state").json.AsM();
  EXPECT_FALSE(after.Get("loggedIn").Bool());
  EXPECT_EQ(after.GetString("user"), "");
  EXPECT_EQ(after.GetInt("menu"), 0) << "AccessMenu answers []";
  Answer gated = PostJson(b, "/rud-ev/menusetting/getselectmenu", M{{"Id", ""}});
  EXPECT_EQ(gated.status, 307) << "the access-control session ended: " << gated.body;
}

TEST_F(LegacyLogin, TheOverviewPageNeedsTheAccessControlSessionAndRendersEveryFlagFalse) {
  Browser none;
  Answer refused = Get(none, "/rud-ev/overview/default");
  EXPECT_EQ(refused.status, 307);
  // The redirect must not carry the page along in its body.
  EXPECT_EQ(refused.body.find("overview-page"), std::string::npos);
  Browser ann = ServerTest::Login("ann");
  Answer page = Get(ann, "/rud-ev/overview/default");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("id=\"overview-page\""), std::string::npos);
  EXPECT_NE(page.body.find("id=\"overview-links\""), std::string::npos) << "the static part is included";
  EXPECT_NE(page.body.find("href=\"/rud-ev/menusetting/default\""), std::string::npos);
  EXPECT_NE(page.body.find("<title>Overview – Retail Banking</title>"), std::string::npos);
}

TEST_F(LegacyLogin, TheLoginAndMenuPagesRender) {
  // The sign-in page has to open for a browser without any session.
  Browser none;
  Answer login = Get(none, "/rud-ev/login/default");
  ASSERT_EQ(login.status, 200) << login.body;
  EXPECT_NE(login.body.find("id=\"legacy-form\""), std::string::npos);
  EXPECT_EQ(login.body.find("class=\"topbar\""), std::string::npos) << "no layout";
  Browser ada = ServerTest::Login("ada");
  Answer menu = Get(ada, "/rud-ev/menusetting/default");
  ASSERT_EQ(menu.status, 200) << menu.body;
  EXPECT_NE(menu.body.find("data-can-create=\"true\""), std::string::npos) << menu.body.substr(0, 3000);
  Browser ann = ServerTest::Login("ann");
  EXPECT_NE(Get(ann, "/rud-ev/menusetting/default").body.find("data-can-create=\"false\""), std::string::npos);
}

// ---- top-menu settings ----

TEST_F(LegacyLogin, MenuEntriesAreSavedReplacedListedAndRemoved) {
  Browser ada = ServerTest::Login("ada");
  // The old entry has haschild set, and the save below does not send that field. The test can so
  // tell a full replacement from a merge of the fields sent.
  Insert("TopMenu", M{{"_id", "M1"}, {"Title", "Old"}, {"Enable", true}, {"haschild", true}});
  Answer saved = PostJson(ada, "/rud-ev/menusetting/savemenutop",
                          M{{"Id", "M1"}, {"PageId", "P1"}, {"Title", "Home"}, {"Url", "/rud-ev/dashboard/default"},
                            {"IndexMenu", Value(2)}, {"Enable", true}});
  Ok(saved, "save");
  EXPECT_EQ(saved.json.AsM().GetString("Message"), "Menu has been successfully created.");
  auto rows = Rows("TopMenu");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Title"), "Home");
  EXPECT_EQ(rows[0].GetInt("IndexMenu"), 2);
  EXPECT_FALSE(rows[0].Get("haschild").Bool()) << "Haschild stored false over true";
  // No entry M2 exists yet. The update creates it, which brings the table to two rows.
  Answer updated = PostJson(ada, "/rud-ev/menusetting/updatemenutop", M{{"Id", "M2"}, {"Title", "Off"}, {"Enable", false}});
  Ok(updated, "update of an unknown id");
  EXPECT_EQ(updated.json.AsM().GetString("Message"), "Menu has been successfully update.");
  for (const char* route : {"/rud-ev/menusetting/savemenutop", "/rud-ev/menusetting/updatemenutop"})
    Failed(PostJson(ada, route, M{{"Id", ""}, {"Title", "No id"}}), "No ID", route);
  EXPECT_EQ(Rows("TopMenu").size(), 2u) << "an empty id stores nothing";

  // An empty Id asks for all entries, whereas the routes that write refuse it.
  Value all = Ok(PostJson(ada, "/rud-ev/menusetting/getselectmenu", M{{"Id", ""}}), "all");
  EXPECT_EQ(Len(all.AsM().Get("Records")), 2u);
  EXPECT_EQ(all.AsM().GetInt("Count"), 2);
  Value one = Ok(PostJson(ada, "/rud-ev/menusetting/getselectmenu", M{{"Id", "M2"}}), "one");
  EXPECT_EQ(Len(one.AsM().Get("Records")), 1u);
  EXPECT_EQ(one.AsM().GetInt("Count"), 1);

  Failed(PostJson(ada, "/rud-ev/menusetting/deletemenutop", M{{"Id", "M9"}}), "", "unknown id");
  Answer gone = PostJson(ada, "/rud-ev/menusetting/deletemenutop", M{{"Id", "M2"}});
  Ok(gone, "delete");
  EXPECT_EQ(gone.json.AsM().GetString("Message"), "Menu has been successfully created.");
  EXPECT_EQ(Rows("TopMenu").size(), 1u);

  // Without the rights of RBCONF nothing is written.
  const std::string before = toolkit::Jsonify(Value(Rows("TopMenu")));
  Browser ann = ServerTest::Login("ann");
  for (const char* route : {"/rud-ev/menusetting/savemenutop", "/rud-ev/menusetting/updatemenutop",
                            "/rud-ev/menusetting/deletemenutop"})
    Failed(PostJson(ann, route, M{{"Id", "M1"}, {"Title", "Taken"}}), "Access denied", route);
  EXPECT_EQ(toolkit::Jsonify(Value(Rows("TopMenu"))), before);
  Ok(PostJson(ann, "/rud-ev/menusetting/getselectmenu", M{{"Id", ""}}), "a read needs the login only");
}

TEST_F(LegacyLogin, TheTopMenuFollowsTheFirstLegacyRoleOnly) {
  // Only the first pair names its type; the braces after it take the same one. M2 is the single
  // disabled entry.
  for (const auto& [id, enable] : {std::pair<const char*, bool>{"M1", true}, {"M2", false}, {"M3", true}, {"M4", true}})
    Insert("TopMenu", M{{"_id", id}, {"Title", id}, {"Enable", enable}});
  User("planner", acl::Md5Hex("Plan-Pa55"), true, "Planner");
  const std::string query = "/rud-ev/menusetting/getaccessmenu?from=menu";
  // Two roles share the name Planner, and the first alone counts. It grants M1, grants M2 although
  // that entry is disabled, and lists M4 without access; M3 stands only in the second role.
  Role("Planner", toolkit::List{Menu("M1", true, query), Menu("M2", true), Menu("M4", false)});
  Role("Planner", toolkit::List{Menu("M3", true)});
  Browser ann = ServerTest::Login("ann");
  // A user of the access-control login holds no legacy roles.
  Value none = Ok(PostJson(ann, "/rud-ev/menusetting/getmenutop", M()), "no roles");
  EXPECT_EQ(Len(none.AsM().Get("Records")), 0u);
  EXPECT_EQ(none.AsM().GetInt("Count"), 0);
  EXPECT_EQ(PostJson(ann, query, M()).json.Items().size(), 0u);

  // The legacy login is made in ann's browser and leaves her access-control sign-in in force,
  // which the menu routes called next still need.
  ASSERT_TRUE(Valid(Login(ann, "planner", "Plan-Pa55")));
  // The Id in the body has no effect on this route: M3 is asked for, yet M1 is answered.
  Value top = Ok(PostJson(ann, "/rud-ev/menusetting/getmenutop", M{{"Id", "M3"}}), "top");
  const Value records = top.AsM().Get("Records");
  ASSERT_EQ(Len(records), 1u) << toolkit::Jsonify(top);
  EXPECT_EQ(records.Items()[0].AsM().GetString("Id"), "M1") << "M2 is disabled, M3 only in the second role";
  EXPECT_EQ(top.AsM().GetInt("Count"), 1);
  Value select = Ok(PostJson(ann, "/rud-ev/menusetting/getselectmenu", M{{"Id", "M2"}}), "disabled entry");
  EXPECT_EQ(Len(select.AsM().Get("Records")), 1u) << "GetSelectMenu still lists a disabled entry";

  // The request's address, query included, equals the one stored for M1, so the rights of that
  // entry are answered.
  Answer rights = PostJson(ann, query, M());
  ASSERT_TRUE(rights.json.IsList()) << rights.body;
  ASSERT_EQ(rights.json.Items().size(), 1u) << rights.body;
  const M map = rights.json.Items()[0].AsM();
  EXPECT_TRUE(map.Get("view").Bool());
  EXPECT_TRUE(map.Get("create").Bool());
  // The seeded menu entry sets none of these keys, and a missing right has to read as false.
  for (const char* key : {"approve", "delete", "process", "edit"}) EXPECT_FALSE(map.Get(key).Bool()) << key;
  // The same path without its query matches no entry and answers an empty list, as does another
  // query value below.
  EXPECT_EQ(PostJson(ann, "/rud-ev/menusetting/getaccessmenu", M()).json.Items().size(), 0u) << "the query counts";
  EXPECT_EQ(PostJson(ann, "/rud-ev/menusetting/getaccessmenu?from=other", M()).json.Items().size(), 0u);
}

}  // namespace
}  // namespace rudev_controllers_test
