// web-cb's dashboard page over HTTP with the embedded store: the page frame every page of web-cb is
// rendered in (session gate, audit row, access maps handed to the view, layout and include files in
// order), the landing target of the user's first allowed page, and the role flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "failing_store/failing_store.h"
#include "toolkit/m.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;

// Where each text appears in the body, in the order given; fails when one is missing or out of order.
void ExpectInOrder(const std::string& body, const std::vector<std::string>& texts, const std::string& what) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = body.find(t, at);
    ASSERT_NE(found, std::string::npos) << what << ": " << t << " missing or out of order";
    at = found + t.size();
  }
}

M Rights(bool read, bool create) { return M{{"read", read}, {"create", create}}; }

class DashboardPage : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    // A role with every right on the dashboard's five ids; a role that reads the dashboard only.
    for (const char* id : {"DASHBOARD", "SCORECARD", "INITIATIVE", "SHAREDAGENDA", "METRICCOUNTRYANALYSIS"})
      InsertAcl("acl_accessibility", M{{"_id", std::string("dash-all-") + id}, {"roleid", "CB_DASHALL"},
                                       {"accessid", id}, {"allowstatus", true}, {"global", Rights(true, true)},
                                       {"url", "/dashboard/default"}, {"index", 1}});
    InsertAcl("acl_accessibility", M{{"_id", "dash-only"}, {"roleid", "CB_DASHONLY"}, {"accessid", "DASHBOARD"},
                                     {"allowstatus", true}, {"country", Rights(true, false)},
                                     {"url", "/dashboard/default"}, {"index", 1}});
    AddAccount("dashall", {"CB_DASHALL"});
    AddAccount("dashonly", {"CB_DASHONLY"});
  }

  // A role's row of the access-control rights: allowed or not, its page and sort key.
  static void AddLandingRow(const std::string& id, const std::string& role, bool allowed, const std::string& url,
                            int index) {
    InsertAcl("acl_accessibility", M{{"_id", id}, {"roleid", role}, {"accessid", "DASHBOARD"},
                                     {"allowstatus", allowed}, {"global", Rights(true, false)},
                                     {"url", url}, {"index", index}});
  }

  static size_t AuditRows(const std::string& user) {
    size_t n = 0;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("userid") == user && row.GetString("module") == "Dashboard" &&
          row.GetString("do") == "Open Scorecard & Initiatives Page")
        ++n;
    return n;
  }
};

const std::vector<std::string> kIncludeMarkers = {
    "shared/initiative_summary.html",           "shared/initiative_chart.html",
    "shared/metric_upload.html",                "dashboard/initiative.html",
    "dashboard/scorecard_initiative.html",      "dashboard/scorecard_analysis.html",
    "dashboard/scorecard_countryanalysis.html", "dashboard/scorecard_fullyearranking.html",
    "dashboard/scorecard_fullyearprojection.html", "dashboard/scorecard_metriccountryranking.html",
    "dashboard/scorecard_detail.html",          "dashboard/scorecard_detail_form.html",
    "dashboard/sharedagenda.html",              "dashboard/search.html",
    "dashboard/initiativeTab.html",             "dashboard/scorecard.html",
    "dashboard/scorecard_bm.html",              "dashboard/task.html",
    "dashboard/modalclone.html"};

TEST_F(DashboardPage, RendersInTheApplicationLayoutWithItsIncludesRightsAndAuditRow) {
  struct Case {
    const char* user;
    bool tiles;        // DASHBOARD read: the summary tiles
    bool geography;    // SCORECARD read: the counts by region and country
    bool addButton;    // INITIATIVE create: the editor's button
  };
  const Case cases[] = {{"dashall", true, true, true}, {"dashonly", true, false, false}};
  for (const Case& c : cases) {
    Browser b = Login(c.user);
    const size_t before = AuditRows(c.user);
    Answer page = Get(b, "/web-cb/dashboard/default");
    ASSERT_EQ(page.status, 200) << c.user << ": " << page.body;
    EXPECT_EQ(AuditRows(c.user), before + 1) << c.user;
    // The application's layout (no layout set), the page, then its include files in order.
    std::vector<std::string> order = {"<nav id=\"sidebar\"", "id=\"dashboard-page\""};
    for (const std::string& inc : kIncludeMarkers) order.push_back("data-include=\"" + inc + "\"");
    ExpectInOrder(page.body, order, c.user);
    EXPECT_EQ(page.body.find("id=\"dashboard-tiles\"") != std::string::npos, c.tiles) << c.user;
    EXPECT_EQ(page.body.find("id=\"dashboard-denied\"") != std::string::npos, !c.tiles) << c.user;
    EXPECT_EQ(page.body.find("id=\"dashboard-geography\"") != std::string::npos, c.geography) << c.user;
    EXPECT_EQ(page.body.find("id=\"dashboard-add-initiative\"") != std::string::npos, c.addButton) << c.user;
  }
  // Without a session: the redirect to the login alone, no audit row.
  Browser none;
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  const size_t before = AclRows("acl_log").size();
  Answer refused = Get(none, "/web-cb/dashboard/default");
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.location, "/acluser/default");
  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  EXPECT_EQ(AclRows("acl_log").size(), before);
}

TEST_F(DashboardPage, SendsEachUserToTheFirstPageTheirRolesAllow) {
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    AddLandingRow("land-a2", "CB_LANDA", true, "/scorecard/default", 2);
    AddLandingRow("land-a1", "CB_LANDA", true, "/dashboard/default", 1);
    AddLandingRow("land-b1", "CB_LANDB", true, "/scorecard/default", 1);
    AddLandingRow("land-c1", "XX_LANDC", true, "/dashboard/default", 1);
    AddLandingRow("land-d1", "CB_LANDD", false, "/dashboard/default", 1);
    AddLandingRow("land-d2", "CB_LANDD", false, "/scorecard/default", 2);
    // Rows of roles not held, or held but not of the application, come first and never decide.
    AddLandingRow("land-e5", "CB_LANDE", true, "/dashboard/default", 5);
    AddLandingRow("land-e0", "CB_NOTHELD", true, "/scorecard/default", 0);
    AddLandingRow("land-x0", "XX_LANDE", true, "/acl/default", 0);
    // A url that already names the application, as the menu's rows hold it.
    AddLandingRow("land-f1", "CB_LANDF", true, "/web-cb/scorecard/default", 1);
    AddAccount("landa", {"CB_LANDA"});
    AddAccount("landb", {"CB_LANDB"});
    AddAccount("landc", {"XX_LANDC"});
    AddAccount("landd", {"CB_LANDD"});
    AddAccount("lande", {"XX_LANDE", "CB_LANDE"});
    AddAccount("landf", {"CB_LANDF"});
  }
  struct Case {
    const char* user;
    const char* path;
    const char* redirectTo;  // "" for the page itself
  };
  const Case cases[] = {
      {"landa", "/web-cb/dashboard/default", ""},
      {"landa", "/web-cb/dashboard/default?x=1", "/web-cb/dashboard/default"},
      {"landb", "/web-cb/dashboard/default", "/web-cb/scorecard/default"},
      // An account without a web-cb role is sent to sign-in by the application's gate, unaudited.
      {"landc", "/web-cb/dashboard/default", "/acluser/default"},
      {"landd", "/web-cb/dashboard/default", "/web-cb"},
      {"lande", "/web-cb/dashboard/default", ""},
      {"landf", "/web-cb/dashboard/default", "/web-cb/scorecard/default"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.user) + " " + c.path;
    Browser b = Login(c.user);
    const size_t before = AuditRows(c.user);
    Answer page = Get(b, c.path);
    if (*c.redirectTo) {
      EXPECT_EQ(page.status, 307) << what;
      EXPECT_EQ(page.location, c.redirectTo) << what;
    } else {
      EXPECT_EQ(page.status, 200) << what;
      EXPECT_EQ(page.location, "") << what;
    }
    // Redirected or not, the visit of a web-cb user is audited once.
    EXPECT_EQ(AuditRows(c.user), before + (std::string(c.user) == "landc" ? 0 : 1)) << what;
  }
}

TEST_F(DashboardPage, RoleFlagsFollowTheAdministratorRoles) {
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    int n = 0;
    for (const char* role : {"CB_ADMIN", "CB_PRODADMIN", "CB_FINADMIN", "CB_PLAIN"})
      AddLandingRow(std::string("flags-") + std::to_string(n++), role, true, "/dashboard/default", 1);
    AddAccount("flagadmin", {"CB_ADMIN"});
    AddAccount("flagprod", {"CB_PRODADMIN"});
    AddAccount("flagfin", {"CB_FINADMIN"});
    AddAccount("flagplain", {"CB_PLAIN"});
  }
  struct Case {
    const char* user;
    bool clearUsername;  // the session's "username" emptied after the login
    bool finAdmin;       // IsFINADMIN
    bool prodAdmin;      // IsProdADMIN
  };
  const Case cases[] = {
      {"flagadmin", false, false, false}, {"flagprod", false, false, true}, {"flagfin", false, false, false},
      {"flagfin", true, true, false},     {"flagplain", false, true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.user) + (c.clearUsername ? " without username" : "");
    Browser b = Login(c.user);
    SetSession(b, "country", "SINGAPORE");
    if (c.clearUsername) SetSession(b, "username", "");
    Answer page = Get(b, "/web-cb/dashboard/default");
    ASSERT_EQ(page.status, 200) << what << ": " << page.body;
    auto flag = [&](const char* name, bool v) { return std::string(name) + "=\"" + (v ? "true" : "false") + "\""; };
    EXPECT_NE(page.body.find(flag("data-finadmin", c.finAdmin)), std::string::npos) << what;
    EXPECT_NE(page.body.find(flag("data-prodadmin", c.prodAdmin)), std::string::npos) << what;
    EXPECT_NE(page.body.find(flag("data-dedicated", false)), std::string::npos) << what;
    EXPECT_NE(page.body.find("data-user-country=\"SINGAPORE\""), std::string::npos) << what;
  }
}

// The scorecard panels follow the access maps: every panel and its editing controls for a user who may
// change the scorecard and the agenda, the panels read-only for one who only reads them, the frames alone
// (hidden) for a reader of the dashboard only, and, when the rights cannot
// be read at all (no maps), the scorecard, analysis, detail and agenda read-only without the key-metric
// form's controls showing. The page renders in every case.
TEST_F(DashboardPage, ScorecardPanelsFollowTheAccessMapsAndRenderWithoutThem) {
  struct Case {
    const char* user;
    bool failRights;
    bool panels;      // the scorecard grid, analysis, detail and agenda with their content
    bool formShown;   // the key-metric form not hidden
    const char* agendaUpdate;
    const char* detailUpdate;
  };
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    // A role that reads the dashboard and changes the scorecard and the agenda.
    for (const char* id : {"DASHBOARD", "SCORECARD", "SHAREDAGENDA"})
      InsertAcl("acl_accessibility", M{{"_id", std::string("dash-edit-") + id}, {"roleid", "CB_DASHEDIT"},
                                       {"accessid", id}, {"allowstatus", true},
                                       {"region", M{{"read", true}, {"update", true}}},
                                       {"url", "/dashboard/default"}, {"index", 1}});
    AddAccount("dashedit", {"CB_DASHEDIT"});
  }
  const Case cases[] = {
      {"dashedit", false, true, true, "1", "1"},
      {"dashall", false, true, false, "", ""},  // reads and creates, changes nothing
      {"dashonly", false, false, false, nullptr, nullptr},
      {"dashedit", true, true, false, "", ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.user) + (c.failRights ? " without rights maps" : "");
    Browser b = Login(c.user);
    std::unique_ptr<failing_store::FailOperations> failing;
    // The page reads its five rights maps first, then its landing target: the maps' reads fail, the
    // landing target's passes.
    auto reads = std::make_shared<int>(0);
    if (c.failRights)
      failing = std::make_unique<failing_store::FailOperations>([reads](const std::string& kind, const std::string& table) {
        return kind == "READ" && table == "acl_accessibility" && ++*reads <= 5;
      });
    Answer page = Get(b, "/web-cb/dashboard/default");
    failing.reset();
    ASSERT_EQ(page.status, 200) << what << ": " << page.body.substr(0, 2000);
    auto has = [&](const std::string& text) { return page.body.find(text) != std::string::npos; };
    for (const char* id : {"id=\"sc-grid\"", "id=\"an-form\"", "id=\"detail-pickers\"", "id=\"agenda-body\""})
      EXPECT_EQ(has(id), c.panels) << what << " " << id;
    EXPECT_EQ(has("<div class=\"bm-frame\">"), c.formShown) << what;
    EXPECT_EQ(has("<div class=\"bm-frame\" hidden>"), !c.formShown) << what;
    if (c.agendaUpdate) {
      EXPECT_TRUE(has(std::string("data-agenda-update=\"") + c.agendaUpdate + "\"")) << what;
    }
    if (c.detailUpdate) {
      EXPECT_TRUE(has(std::string("data-detail-update=\"") + c.detailUpdate + "\"")) << what;
    }
    EXPECT_FALSE(has("template:")) << what;
  }
}

}  // namespace
}  // namespace webcb_controllers_test
