// web-cb's dashboard page over HTTP with the embedded store: the page frame every page of web-cb is
// rendered in (session gate, audit row, access maps handed to the view, layout and include files in
// order), the landing target of the user's first allowed page, and the role flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  static size_t AuditRows(const std::string& user) {
    size_t n = 0;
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
  const size_t before = AclRows("acl_log").size();
  Answer refused = Get(none, "/web-cb/dashboard/default");
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.location, "/acluser/default");
  EXPECT_EQ(AclRows("acl_log").size(), before);
}

}  // namespace
}  // namespace webcb_controllers_test
