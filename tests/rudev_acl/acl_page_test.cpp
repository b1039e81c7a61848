// rud-ev's configuration page over HTTP: the view data that the page hands its view (written out as JSON
// by a test view), the audit entry of every visit, the failure guard over session values of another
// type, and the page itself in the dedicated layout with its sections shown by the rights records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/acl/acl_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

// The configuration page's handler with its view data written out by a view of its own: the handler's
// layout and include files are dropped, the view "aclviewprobe/view.html" is the JSON of the data.
class AclViewProbe : public rudev::controllers::AclController {
 public:
  using rudev::controllers::AclController::AclController;
  // Runs the page's own handler first, with its rights and audit work, and clears the layout and
  // includes afterwards. The order matters: the handler sets these values itself, so clearing them
  // earlier would have no effect.
  toolkit::Value View(wefta::WebContext& k) {
    toolkit::Value v = Default(k);
    k.Config.LayoutTemplate = "";
    k.Config.IncludeFiles = {};
    k.Config.IncludeList.reset();
    return v;
  }
  // The route that ViewData requests, /rud-ev/aclviewprobe/view, and the folder and file of the
  // view follow from the names of the class and this method in lower case. Renaming either means
  // changing those too.
  WEFTA_CONTROLLER(AclViewProbe, rudev::controllers::AppController, (View))
};

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Evaluated during static initialisation, so the probe is registered before a suite sets up its
// server. The variable mainly gives the call a place outside a function.
const bool kViewProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<AclViewProbe>(base);
    });

// View data key first, access id second. The id is mostly the key in capitals, but ConfigUser,
// ConfigRole and the two audit trails gain an "RB" in front. The keys have to match the view data
// to the letter, so "Rolout" must not be respelled here alone.
const std::vector<std::pair<std::string, std::string>> kRightsKeys = {
    {"RBMetricValidation", "RBMETRICVALIDATION"},
    {"RBScorecard", "RBSCORECARD"},
    {"RBCountrySnapshot", "RBCOUNTRYSNAPSHOT"},
    {"RBGlobalCapabilityRolout", "RBGLOBALCAPABILITYROLOUT"},
    {"RBMetricAnalysis", "RBMETRICANALYSIS"},
    {"RBMap", "RBMAP"},
    {"RBConf", "RBCONF"},
    {"ConfigUser", "RBCONFIGUSER"},
    {"ConfigRole", "RBCONFIGROLE"},
    {"ApplicationAuditTrail", "RBAPPLICATIONAUDITTRAIL"},
    {"UserAuditTrail", "RBUSERAUDITTRAIL"},
    {"RBUserManagement", "RBUSERMANAGEMENT"},
    {"RBUserManagement2", "RBUSERMANAGEMENT2"},
};

// Written into the view by SetUpTestSuite and searched for by ViewData; sharing one constant keeps
// the two in step.
constexpr const char* kOpen = "<script id=\"view-data\" type=\"application/json\">";

class AclPage : public ServerTest {
 protected:
  // This static function hides the base's, which therefore has to be called by name. The view file
  // is written once here, ahead of the first request to the probe.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    const fs::path view = fs::path(Folder()) / "apps/rud-ev/views/aclviewprobe/view.html";
    fs::create_directories(view.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the view is read.
    std::ofstream(view) << kOpen << "{{.}}</script>";
  }
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    // Writes out page view rows still queued from an earlier test, so they cannot turn up later in
    // this one.
    appshared::PageViewQueue().Flush();
  }
  // The view data of the page as the session gives it; the absent value when none was written.
  static Value ViewData(Browser& b, Answer* page = nullptr) {
    // Every call is a real visit to the page and leaves its own audit entry, which the visit
    // counts below take into account. A caller that passes "page" also gets the raw answer.
    Answer a = Get(b, "/rud-ev/aclviewprobe/view");
    if (page) *page = a;
    const size_t from = a.body.find(kOpen);
    const size_t to = a.body.rfind("</script>");
    // An empty body has neither marker and ends here with the absent value.
    if (from == std::string::npos || to == std::string::npos || to < from) return Value();
    // Takes the text between the markers. The opening one is 47 characters long, so with it at
    // position 0 and the closing tag at 49, two characters from 47 on are read, such as {}. The
    // length cannot drop below zero: a closing tag cannot start inside the opening marker, so one
    // at or after "from" lies behind the whole marker.
    auto [v, err] = toolkit::ParseJson(a.body.substr(from + std::string(kOpen).size(), to - from - std::string(kOpen).size()));
    // Text that does not parse gives the same absent value as a missing marker, so callers need
    // just one IsMap check.
    return err ? Value() : v;
  }
  // The log is not emptied between these tests, so callers take the count before a visit and
  // compare the difference.
  static size_t OpenEntries(const std::string& user) {
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Configuration" && r.GetString("do") == "Open Configuration Page" &&
           r.GetString("userid") == user;
    return n;
  }
};

// Three records but two ids: "crm" comes twice with different names, to show which of them holds,
// and "ledger" has no Type.
const char* kTwoApps =
    R"([{"_id":"crm","Name":"CRM","Type":"internal"},{"_id":"ledger","Name":"Ledger"},)"
    R"({"_id":"crm","Name":"CRM again","Type":"internal"}])";

TEST_F(AclPage, InternalApplicationsOnlyWhenTheLoginAppliesThem) {
  struct Case {
    const char* what;
    const char* apply;  // JSON, or null for none
    const char* list;   // JSON, or null for none
    bool internal;
    std::vector<std::string> keys;
  };
  // The list counts only when apply_internalapp is true. In the last case each id gives two keys,
  // the id itself and the id with "#config", so three records over two ids make four keys.
  const Case cases[] = {
      {"no apply_internalapp", nullptr, kTwoApps, false, {}},
      {"apply_internalapp false", "false", kTwoApps, false, {}},
      {"true and an empty list", "true", "[]", true, {}},
      {"true and no list", "true", nullptr, true, {}},
      {"true and two applications of one id", "true", kTwoApps, true, {"crm", "crm#config", "ledger", "ledger#config"}},
  };
  for (const Case& c : cases) {
    Browser b = Login("ann");
    // A null pointer leaves the session key unset, which is not the same as storing a JSON null
    // under it.
    if (c.apply) SetSessionJson(b, "apply_internalapp", c.apply);
    if (c.list) SetSessionJson(b, "internalapp_list", c.list);
    Value v = ViewData(b);
    ASSERT_TRUE(v.IsMap()) << c.what;
    M data = v.AsM();
    EXPECT_EQ(data.Get("InternalApp").Kind(), toolkit::Kind::Bool) << c.what;
    EXPECT_EQ(data.Get("InternalApp").Bool(), c.internal) << c.what;
    // Even without a list in the session the value is an empty map and not null.
    ASSERT_TRUE(data.Get("InternalAppList").IsMap()) << c.what << ": " << toolkit::Jsonify(data.Get("InternalAppList"));
    M list = data.Get("InternalAppList").AsM();
    std::vector<std::string> keys = list.KeyList();
    // The order of the keys is not part of what is checked, so both sides are compared sorted;
    // "crm" sorts before "crm#config" as its prefix.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys) << c.what;
    if (!c.keys.empty()) {
      EXPECT_TRUE(list.Get("crm").Bool());
      EXPECT_TRUE(list.Get("ledger").Bool());
      EXPECT_EQ(list.Get("crm#config").AsM().GetString("Name"), "CRM again") << "the later record holds";
      EXPECT_EQ(list.Get("ledger#config").AsM().GetString("Name"), "Ledger");
    }
  }
}

TEST_F(AclPage, TheThirteenRightsRecordsAreAlwaysThereAndEveryVisitIsAudited) {
  AddRights("RB_USER", "RBCONF", "/rud-ev/acl/default", M{{"read", true}, {"create", true}}, M(), M());
  struct Case {
    const char* user;
    bool confRead;
  };
  // The grant above is for RB_USER, which ann has and eve does not, so one run covers a user with
  // rights and one without.
  for (const Case& c : {Case{"ann", true}, Case{"eve", false}}) {
    const size_t before = OpenEntries(c.user);
    Browser b = Login(c.user);
    Value v = ViewData(b);
    ASSERT_TRUE(v.IsMap()) << c.user;
    M data = v.AsM();
    EXPECT_EQ(data.GetString("PageTitle"), "Configuration");
    // The records have to be there with all three scopes even for eve, who holds no grant, so that
    // the view can read a right without first testing whether its record exists.
    for (const auto& [key, accessID] : kRightsKeys) {
      ASSERT_TRUE(data.Get(key).IsMap()) << c.user << " " << key;
      for (const char* scope : {"Global", "Region", "Country"})
        EXPECT_TRUE(data.Get(key).AsM().Get(scope).IsMap()) << c.user << " " << key << " " << scope;
    }
    M conf = data.Get("RBConf").AsM();
    // The grant is stored with "read" and "create" in lower case and appears as "Read" and
    // "Create". Delete was not granted and stays false, and the RBMap check shows that a grant on
    // one id does not spill over to another.
    EXPECT_EQ(conf.Get("Global").AsM().Get("Read").Bool(), c.confRead) << c.user;
    EXPECT_EQ(conf.Get("Global").AsM().Get("Create").Bool(), c.confRead) << c.user;
    EXPECT_FALSE(conf.Get("Global").AsM().Get("Delete").Bool()) << c.user;
    EXPECT_FALSE(data.Get("RBMap").AsM().Get("Global").AsM().Get("Read").Bool()) << c.user;
    EXPECT_EQ(OpenEntries(c.user), before + 1) << c.user << ": one entry per visit";
    // Called just for the visit; its data was checked above.
    ViewData(b);
    EXPECT_EQ(OpenEntries(c.user), before + 2) << c.user;
  }
}

TEST_F(AclPage, ASessionValueOfAnotherTypeIsCaughtAndPrintedAndAnswersAnEmptyPage) {
  for (const std::pair<const char*, const char*>& bad :
       {std::pair{"apply_internalapp", "\"yes\""}, std::pair{"internalapp_list", "{\"crm\":true}"}}) {
    Browser b = Login("ann");
    // The flag is set to true first because the list is looked at only then; without it the second
    // case would never reach the bad value. In the first case the next line replaces the flag with
    // the text "yes".
    SetSessionJson(b, "apply_internalapp", "true");
    SetSessionJson(b, bad.first, bad.second);
    // The server runs in this process, so what the handler prints lands in the capture. It must be
    // ended before the next one starts, since gtest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    Answer page;
    Value v = ViewData(b, &page);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(" >>> "), std::string::npos) << bad.first << ": " << printed;
    // The printed line has to name the session key at fault, which is what makes it useful in a
    // log.
    EXPECT_NE(printed.find(bad.first), std::string::npos) << printed;
    EXPECT_EQ(page.status, 200) << bad.first;
    EXPECT_EQ(page.body, "") << bad.first;
    EXPECT_FALSE(v.IsMap());

    // The real page: an answer without the page's content, no store or system text.
    testing::internal::CaptureStdout();
    // The same bad session on the page proper. Its printed text is discarded, but the capture
    // still has to be closed for the next pass of the loop.
    Answer real = Get(b, "/rud-ev/acl/default");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(real.status, 200) << bad.first;
    EXPECT_EQ(real.body, "") << real.body.substr(0, 400);
  }
}

TEST_F(AclPage, ThePageShowsTheSectionsItsRightsAllowInTheDedicatedLayout) {
  AddRights("RB_USER", "RBCONF", "/rud-ev/acl/default", M{{"read", true}, {"update", true}}, M(), M());
  // Read is granted in the second scope only and not globally, and the audit trail section is
  // still expected below.
  AddRights("RB_USER", "RBUSERAUDITTRAIL", "/rud-ev/acl/default", M(), M{{"read", true}}, M());
  Browser ann = Login("ann");
  Answer a = Get(ann, "/rud-ev/acl/default");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("<title>Configuration – Retail Banking</title>"), std::string::npos) << a.body.substr(0, 600);
  EXPECT_NE(a.body.find("static/shared/css/rudev-admin.css"), std::string::npos);
  EXPECT_NE(a.body.find("class=\"admin-band\""), std::string::npos);
  EXPECT_NE(a.body.find("notifications-page"), std::string::npos);
  EXPECT_NE(a.body.find("id=\"menu-management\""), std::string::npos);
  // The two attributes mirror the grant on RBCONF: update was given, create was not.
  EXPECT_NE(a.body.find("data-can-update=\"true\""), std::string::npos);
  EXPECT_NE(a.body.find("data-can-create=\"false\""), std::string::npos);
  EXPECT_NE(a.body.find("id=\"tab-menus\""), std::string::npos);
  EXPECT_NE(a.body.find("id=\"audit-trail\""), std::string::npos);
  // Sections and tabs for which ann has no right are left out of the markup altogether and not
  // merely hidden.
  for (const char* absent : {"id=\"user-management\"", "id=\"role-management\"", "id=\"login-activity\"", "id=\"app-usage\"",
                             "id=\"tab-users\"", "id=\"tab-roles\""})
    EXPECT_EQ(a.body.find(absent), std::string::npos) << absent;

  // An account without a rud-ev role is sent to sign-in, with nothing of the page.
  Browser eve = Login("eve");
  // The redirect is checked together with the body, so the page cannot be sent along with it.
  Answer none = Get(eve, "/rud-ev/acl/default");
  EXPECT_EQ(none.status, 307);
  EXPECT_EQ(none.location, "/acluser/default");
  EXPECT_EQ(none.body.find("configuration-page"), std::string::npos);

  // A browser without a session is redirected as well, with an empty body.
  Browser anon;
  Answer refused = Get(anon, "/rud-ev/acl/default");
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.body, "");
}

}  // namespace
}  // namespace rudev_controllers_test
