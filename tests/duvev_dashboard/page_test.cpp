// Entering a hosted application in headless Chromium, over the whole site with the repository's views:
// from the dashboard's landing route to the role's landing page (the router's overview page) and on to
// the overview page; an administrator without an application sees the dashboard's default view.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

const std::string kApp = "5a1b00000000000000000e5e";

void InsertInto(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class DashboardPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(DashboardPagesTest, FromThePortalToTheOverview) {
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kApp, &appID));
  InsertInto(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Entrance"}});
  const std::string prefix = "SS_APP_" + kApp;
  const std::string role = prefix + "_VIEWER";
  const std::string overviewKey = site.duvev->EncodeURL(kApp, "overview").substr(site.duvev->ModulesURL.size());
  for (const auto& [id, title, url, index] :
       std::vector<std::tuple<std::string, std::string, std::string, int>>{
           {prefix + "_HOME", "Home", "/modules/default?key=" + site.duvev->EncodeURL(kApp, "home").substr(site.duvev->ModulesURL.size()), 0},
           {prefix + "_OVERVIEW", "Overview", "/modules/default?key=" + overviewKey, 1}})
    InsertInto(site.acl, "acl_access", M{{"_id", id}, {"id", id}, {"title", title}, {"url", url},
                                         {"category", int64_t{2}}, {"enable", true}, {"index", int64_t{index}},
                                         {"parentid", ""}});
  duvev_site::AddGroup(role, "Viewer");
  // The role's grants and its application, and the overview marked as its landing page.
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    toolkit::List grants{Value(M{{"accessid", prefix + "_HOME"}}), Value(M{{"accessid", prefix + "_OVERVIEW"}})};
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"grants", Value(grants)},
                                             {"applications", Value(toolkit::List{Value("duv-ev#" + kApp)})}})}}));
    q->Close();
  }
  M scope{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  InsertInto(site.acl, "acl_accessibility",
             M{{"_id", role + "#overview"}, {"roleid", role}, {"accessid", prefix + "_OVERVIEW"}, {"parentid", ""},
               {"islandingpage", true}, {"index", int64_t{0}}, {"global", Value(scope)}, {"region", Value(scope)},
               {"country", Value(scope)}});
  duvev_site::AddUser("entrant", "Entr4nce-pass", {role}, "Eli Entrant");

  std::vector<std::string> steps = {
      "{what: 'the router overview page with its link', wait: function (d) { return d.getElementById('overview-link'); }, "
      "act: function (d) { d.getElementById('overview-link').click(); }}",
      "{what: 'the overview page and its panels', wait: function (d) { var p = d.getElementById('overview-panels'); "
      "return p && p.querySelectorAll('section.overview-panel').length === 6 && d.getElementById('sidebar'); }}",
  };
  std::string dom = duvev_site::RunDriver("entrant", "Entr4nce-pass", "/duv-ev/dashboard/default?app=" + kApp, steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  for (const char* id : {"overview-summary", "overview-analysis", "overview-changedashboard",
                         "overview-dashboardmanagement", "overview-actionitems", "overview-imageupload"})
    EXPECT_NE(seen.find(id), std::string::npos) << id;
  EXPECT_NE(seen.find("The panels below show what your role allows."), std::string::npos);
}

TEST_F(DashboardPagesTest, AnAdministratorWithoutAnApplicationSeesTheDefaultView) {
  const std::string role = "SS_APP_" + kApp + "_CHIEF";
  duvev_site::AddGroup(role, "Chief", true);
  duvev_site::AddUser("chief", "Ch1ef-pass", {role}, "Chief Admin");
  std::vector<std::string> steps = {
      "{what: 'the dashboard default view', wait: function (d) { return d.getElementById('dashboard-portal-link'); }}",
  };
  std::string dom = duvev_site::RunDriver("chief", "Ch1ef-pass", "/duv-ev/dashboard/default", steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("Open an application from the portal"), std::string::npos);
}

}  // namespace
