// The base controller over a request and the embedded store: the session gates, the rights and the
// rights gate, and the audit rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/web-cb/helper/log.h"
#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "dalven/connection.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/masters.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_models/store_fixture.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace {

using webcb::AccessibilityModel;
using webcb::controllers::BaseController;
using webcb::controllers::GateAnswer;
using webcb::controllers::Right;

// One request with a framework session of its own.
class Request {
 public:
  // context_ is already built, with the address of request_, when this body runs. The method and
  // address are therefore filled in afterwards, through the same request object.
  explicit Request(const std::string& url) {
    request_.Method = "GET";
    request_.URL = url;
  }
  wefta::WebContext& K() { return context_; }

 private:
  // Declared before context_ because members are built in this order and destroyed in reverse, so
  // the request outlives the context that points to it.
  wefta::HttpRequest request_;
  wefta::WebContext context_{wefta::ResponseConfig{}, nullptr, &request_, nullptr};
};

// The access control keeps one process-wide store, the one its first operation went to: the sessions
// these suites make live in the server fixture's access-control store, started first if no suite of it
// ran yet, so the server's suites find their own accounts whatever the order of the suites.
void UseSessionStore() { webcb_controllers_test::ServerTest::StartOnce(); }

// A controller wired to the test's own store. Rights, groups and audit rows go through ctx_ and
// C(), while sessions are saved by acl::v2::Save, which takes no context and uses the process-wide
// store.
class BaseGate : public webcb_test::StoreTest {
 protected:
  void SetUp() override {
    webcb_test::StoreTest::SetUp();
    UseSessionStore();
    // Both contexts are the suite's ctx_, so a right saved by Grant is what the controller reads,
    // and a row it logs is what C("acl_log") finds.
    base_.Ctx = ctx_;
    base_.AclCtx = ctx_;
  }
  // Saves a session of "ann" that runs from now for an hour (3600 times Duration::Second) and
  // returns its id. The id only counts once the test puts it under "sessionid" in the request's
  // session.
  std::string ActiveSession() {
    acl::v2::Session s;
    s.ID = toolkit::ObjectId::New().Hex();
    s.LoginID = "ann";
    s.Created = toolkit::Time::Now();
    s.Expired = toolkit::Time::Now().Add(toolkit::Duration{3600 * toolkit::Duration::Second});
    EXPECT_FALSE(acl::v2::Save(s));
    return s.ID;
  }
  // Saves one allowed row for the role and access id, with the single flag that the callback sets.
  // Url stays unset, so the row is meant to be found by its access id. The ASSERT leaves only this
  // helper: after a failed save the test is marked failed, but its body still runs on.
  void Grant(const std::string& role, const std::string& accessID, void (*grant)(AccessibilityModel&)) {
    AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = role;
    m.AccessID = accessID;
    m.AllowStatus = true;
    grant(m);
    ASSERT_FALSE(ctx_->Save(m));
  }
  // Counts with an empty filter, so every audit row is included whoever it is for. The second half
  // of the pair, the error, is dropped.
  int64_t LogRows() { return C("acl_log").Count(mongo::Document()).first; }
  BaseController base_;
};

TEST_F(BaseGate, SessionGates) {
  Request none("/web-cb/dashboard/default");
  none.K().SetSession("sessionid", toolkit::Value(std::string("no-such-session")));
  {
    // The guard ends with this block, so the session checks below see the context as the refused
    // gate left it.
    auto guard = base_.LoadBase(none.K());
    EXPECT_FALSE(guard);
    // The search text spans two fields, so it also pins that "Message" directly follows "IsError"
    // in the answer.
    EXPECT_NE(toolkit::Jsonify(guard.Answer).find(R"("IsError":true,"Message":"Session is not active")"),
              std::string::npos)
        << toolkit::Jsonify(guard.Answer);
  }
  // The page gate empties the refused id and sets NoLog on the request, and the refused visit adds
  // no audit row. The data gate further down refuses as well but keeps the id it was given.
  EXPECT_EQ(none.K().Session("sessionid").Str(), "");
  EXPECT_TRUE(none.K().Config.NoLog);
  EXPECT_EQ(LogRows(), 0);

  Request ajax("/web-cb/acl/encrypt");
  ajax.K().SetSession("sessionid", toolkit::Value(std::string("stale")));
  {
    auto guard = base_.LoadBaseAjaxServ(ajax.K());
    EXPECT_FALSE(guard);
  }
  EXPECT_EQ(ajax.K().Session("sessionid").Str(), "stale");  // left alone

  // One saved session passes both gates in turn on the same context, so passing the first does not
  // use the session up.
  Request active("/web-cb/dashboard/default");
  active.K().SetSession("sessionid", toolkit::Value(ActiveSession()));
  auto passed = base_.LoadBase(active.K());
  EXPECT_TRUE(passed);
  auto passedData = base_.LoadBaseAjaxServ(active.K());
  EXPECT_TRUE(passedData);
}

TEST_F(BaseGate, RightsGate) {
  Grant("CB_READER", "DASH", [](AccessibilityModel& m) { m.Country.Read = true; });
  Grant("CB_UPLOADER", "UPLOAD", [](AccessibilityModel& m) { m.Region.Upload = true; });
  Grant("CB_OWNER", "INI", [](AccessibilityModel& m) { m.Global.Owned = true; });
  struct Case {
    const char* role;
    const char* accessID;
    std::vector<Right> rights;
    bool passes;
  };
  // A right counts in whichever scope it was granted: Read under Country, Upload under Region and
  // Owned under Global each pass. Of several rights one is enough: CB_OWNER holds Owned but not
  // Update, and {Update, Owned} passes. Holding one right implies no other, so Upload does not
  // pass for Update.
  const Case cases[] = {
      {"CB_READER", "DASH", {Right::Read}, true},
      {"CB_READER", "DASH", {Right::Update}, false},
      {"CB_UPLOADER", "UPLOAD", {Right::Upload}, true},
      {"CB_UPLOADER", "UPLOAD", {Right::Update}, false},
      {"CB_OWNER", "INI", {Right::Update, Right::Owned}, true},
      {"CB_NOBODY", "DASH", {Right::Read}, false},
  };
  for (const Case& c : cases) {
    Request r("/web-cb/x/y");
    // The gate takes the roles from the session's "group", which is a list even for a single role.
    r.K().SetSession("group", toolkit::Value(toolkit::List{toolkit::Value(std::string(c.role))}));
    auto gate = base_.RequireRight(r.K(), c.accessID, c.rights);
    EXPECT_EQ(static_cast<bool>(gate), c.passes) << c.role << " " << c.accessID;
  }
  // This session has no "group" at all, so the request holds no role and is refused in each answer
  // form.
  Request refused("/web-cb/x/y");
  struct Form {
    GateAnswer form;
    const char* json;
  };
  const Form forms[] = {{GateAnswer::ResultInfo, R"("IsError":true,"Message":"Access denied")"},
                        {GateAnswer::CreateResult, R"("message":"Access denied")"},
                        {GateAnswer::Text, R"("Access denied")"}};
  for (const Form& f : forms) {
    // Keeps whatever the refusal prints out of the test's output. The capture is closed before the
    // ASSERT, which could otherwise leave the test with stdout still captured.
    testing::internal::CaptureStdout();
    auto gate = base_.RequireRight(refused.K(), "DASH", Right::Read, f.form);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(gate);
    EXPECT_NE(toolkit::Jsonify(gate.Answer).find(f.json), std::string::npos) << toolkit::Jsonify(gate.Answer);
  }
}

TEST_F(BaseGate, RightsByPageAddressAndPrefix) {
  AccessibilityModel m;
  m.ID = toolkit::ObjectId::New();
  m.RoleID = "CB_A";
  // The segment "pxqsponsor" begins with the session prefix "pxq". Were the prefix cut out of it,
  // the address would become "/web-cb/sponsor/default" and this row would not be found.
  m.Url = "/web-cb/pxqsponsor/default";
  m.Global.Read = true;
  ASSERT_FALSE(ctx_->Save(m));
  Request r("/web-cb/pxqsponsor/default");
  r.K().SetSession("group", toolkit::Value(toolkit::List{toolkit::Value(std::string("CB_A"))}));
  r.K().SetSession("prefix", toolkit::Value(std::string("pxq")));
  // With an empty access id the rights are looked up by the request's address.
  toolkit::M access = base_.GetAccess(r.K(), "");
  ASSERT_FALSE(access.IsNil());
  EXPECT_TRUE(access.Get("Global").AsM().Get("Read").Bool());
}

TEST_F(BaseGate, AuditRows) {
  // Without a username nothing is written.
  Request anon("/web-cb/dashboard/default");
  base_.Action(anon.K(), "Dashboard", "Open", "", "", "", "", "");
  EXPECT_EQ(LogRows(), 0);

  // The role titles that the audit row copies into "groupdescription".
  for (const char* group : {R"({"_id": "CB_A", "title": "Analysts"})", R"({"_id": "CB_B", "title": "Bankers"})"}) {
    auto [doc, jerr] = mongo::Document::FromJson(group);
    ASSERT_FALSE(jerr);
    ASSERT_FALSE(C("acl_groups").InsertOne(doc).second);
  }

  Request r("/web-cb/dashboard/default?year=2024");
  r.K().SetSession("username", toolkit::Value(std::string("ann")));
  r.K().SetSession("group",
                   toolkit::Value(toolkit::List{toolkit::Value(std::string("CB_A")), toolkit::Value(std::string("CB_B"))}));
  // The last argument, "dash", is what ends up in "sources".
  base_.Action(r.K(), "Dashboard", "Open", "page", "old", "new", "web", "dash");
  auto [doc, err] = C("acl_log").FindOne(mongo::Document());
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetString("userid").value_or(""), "ann");
  // Nothing in this session names a country, and the row then says "GLOBAL".
  EXPECT_EQ(doc->GetString("country").value_or(""), "GLOBAL");
  // Ids and titles are each joined with a comma and a space in the order of the session's list, so
  // the first title belongs to the first id.
  EXPECT_EQ(doc->GetString("group").value_or(""), "CB_A, CB_B");
  EXPECT_EQ(doc->GetString("groupdescription").value_or(""), "Analysts, Bankers");
  EXPECT_EQ(doc->GetString("requesturi").value_or(""), "/web-cb/dashboard/default?year=2024");
  EXPECT_EQ(doc->GetString("module").value_or(""), "Dashboard");
  EXPECT_EQ(doc->GetString("sources").value_or(""), "dash");

  // A failed save is a WARNING line and the caller goes on.
  BaseController broken;
  Request w("/web-cb/x");
  w.K().SetSession("username", toolkit::Value(std::string("bob")));
  testing::internal::CaptureStdout();
  // broken was given no Ctx, which is what makes the save fail. The username matters here too:
  // without one Action writes nothing and the failure would not be reached.
  broken.Action(w.K(), "M", "D", "", "", "", "", "");
  // The comma expression flushes the log before the capture is taken, so lines still held by the
  // log are part of the captured text.
  const std::string warned = (webcb::helper::Log()->Flush(), testing::internal::GetCapturedStdout());
  EXPECT_NE(warned.find("WARNING"), std::string::npos) << warned;
}

TEST_F(BaseGate, PageViewRowsAreWrittenBehindWithTheRolesTitlesOfTheirTime) {
  ASSERT_FALSE(C("acl_groups").InsertOne(mongo::Document::FromJson(R"({"_id": "CB_V", "title": "Viewers"})").first).second);
  Request r("/web-cb/dashboard/default");
  r.K().SetSession("username", toolkit::Value(std::string("val")));
  r.K().SetSession("group", toolkit::Value(toolkit::List{toolkit::Value(std::string("CB_V"))}));
  // Flushes the queue first, since page views are written behind and might not be stored yet, then
  // lists val's rows as "action:role titles".
  auto titles = [&] {
    appshared::PageViewQueue().Flush();
    std::vector<std::string> out;
    auto [cur, err] = C("acl_log").Find(mongo::Document::FromJson(R"({"userid": "val"})").first);
    EXPECT_FALSE(err) << err.Text();
    mongo::Document d;
    while (cur.Next(&d)) out.push_back(d.GetString("do").value_or("") + ":" + d.GetString("groupdescription").value_or(""));
    return out;
  };
  base_.PageAction(r.K(), "Dashboard", "Open Page");
  base_.PageAction(r.K(), "Dashboard", "Open Page");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Open Page:Viewers", "Open Page:Viewers"}));
  // The role's title read for the views is read again once the roles change.
  ASSERT_FALSE(C("acl_groups")
                   .UpdateOne(mongo::Document::FromJson(R"({"_id": "CB_V"})").first,
                              mongo::Document::FromJson(R"({"$set": {"title": "Readers"}})").first)
                   .second);
  // The first two rows were flushed by the earlier check and hold the title as text, so they keep
  // "Viewers". Only this later view picks up "Readers", which shows that a kept title does not
  // outlive a change of the roles.
  base_.PageAction(r.K(), "Dashboard", "Open Again");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Open Page:Viewers", "Open Page:Viewers", "Open Again:Readers"}));
}

TEST_F(BaseGate, AdministratorAndUsers) {
  Request r("/web-cb/x");
  r.K().SetSession("group", toolkit::Value(toolkit::List{toolkit::Value(std::string("CB_FINADMIN"))}));
  // The role is in the session but no username is, and CB_FINADMIN alone is not enough.
  EXPECT_FALSE(base_.IsAdministrator(r.K()));
  r.K().SetSession("username", toolkit::Value(std::string("ann")));
  EXPECT_TRUE(base_.IsAdministrator(r.K()));
  EXPECT_EQ(base_.GetCurrentUsername(r.K()), "ann");
  EXPECT_EQ(base_.GetCurrentUser(r.K()), "");  // no "userid"
  EXPECT_FALSE(base_.IsLoggedIn(r.K()));
  // "userid" decides whether anyone counts as logged in, yet GetCurrentUser then returns the
  // username "ann" and not "u1".
  r.K().SetSession("userid", toolkit::Value(std::string("u1")));
  EXPECT_EQ(base_.GetCurrentUser(r.K()), "ann");
  EXPECT_EQ(base_.SCTableName(2017, "BusinessDriverL1"), "cb_2017_BusinessDriverL1");
}

}  // namespace

namespace {

// The menu entry is matched by the page address without its query:
// "/web-cb/dashboard/default?year=2024" finds the entry whose Url is "/web-cb/dashboard/default".
TEST(WebcbBaseMenu, LegacyPrivilegesOfTheCurrentPage) {
  BaseController base;
  webcb::SysRolesModel role;
  webcb::Detailsmenu other;
  other.Url = "/web-cb/other";
  webcb::Detailsmenu page;
  page.Url = "/web-cb/dashboard/default";
  page.Menuid = "M7";
  page.Edit = true;
  // The entry of another page comes first, so taking the first entry instead of the matching one
  // would fail the test.
  role.Menu = {other, page};
  Request r("/web-cb/dashboard/default?year=2024");
  EXPECT_TRUE(base.AccessMenu(r.K()).empty());  // no roles
  r.K().SetSession("roles", toolkit::Value(toolkit::List{toolkit::Value(role)}));
  r.K().SetSession("username", toolkit::Value(std::string("ann")));
  auto menu = base.AccessMenu(r.K());
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].GetString("Menuid"), "M7");
  EXPECT_TRUE(menu[0].Get("Edit").Bool());
  // View was never set on the entry, so a privilege that is not granted comes out false.
  EXPECT_FALSE(menu[0].Get("View").Bool());
  EXPECT_EQ(menu[0].GetString("Username"), "ann");
  // The roles are the same but no entry has this address, so the list is empty.
  Request elsewhere("/web-cb/nowhere");
  elsewhere.K().SetSession("roles", toolkit::Value(toolkit::List{toolkit::Value(role)}));
  EXPECT_TRUE(base.AccessMenu(elsewhere.K()).empty());
}

}  // namespace
