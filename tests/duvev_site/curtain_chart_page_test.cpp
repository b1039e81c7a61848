// The overview page's curtain chart in headless Chromium: a person signs in at the portal, opens the
// overview, picks the seeded scorecard year and sees its key metrics with their figures beside the
// initiatives of their drivers, then chooses the initiatives generated from workbooks and sees only those.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// ASSERT_FALSE returns from the function it stands in, so it needs a function that returns
// nothing, and a failed insert ends this helper while its caller goes on with the test marked as
// failed.
void CurtainPageInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class CurtainChartPageTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so without Chromium the
  // site is not started here.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// An application with one year of two key metrics (one with a row and a series), three initiatives (one
// generated from a workbook) and a reader of it; gives the overview's page key.
std::string CurtainPageSeed(const std::string& app) {
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  // This function returns a string, so it checks with EXPECT; an ASSERT would not compile here.
  EXPECT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  CurtainPageInsert(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Curtained"}});
  const toolkit::Time march = toolkit::Time::Date(2030, 3, 1);
  auto metric = [](const std::string& id, const std::string& heading, const std::string& driver) {
    // The bdid is what ties a metric to initiatives: it must equal their BusinessDriverId, so BM1
    // (D1) stands beside P1 and G1, and BM2 (D2) beside P2.
    return Value(M{{"id", id}, {"DataPoint", heading}, {"DecimalFormat", "0.0"}, {"MetricType", "NUMERIC"},
                   {"bdid", driver}, {"valuetype", 1}});
  };
  CurtainPageInsert(site.app, site.duvev->SCTableNameNoKey(2030, app, "BusinessDriverL1"),
                    M{{"_id", 1}, {"idx", "C1"}, {"name", "Growth"}, {"seq", 1},
                      {"businessmetric", Value(List{metric("BM1", "Digital sales", "D1"),
                                                    metric("BM2", "Branch visits", "D2")})}});
  // Only BM1 gets a period row. One of its two values is a number and the other a string, and the
  // chart must count both: the test expects data-points to be 2.
  CurtainPageInsert(site.app, site.duvev->AppTableNameNoKey(app, "ScorecardPeriod"),
                    M{{"_id", "2030|GLOBAL|BM1"}, {"year", 2030}, {"country", "GLOBAL"}, {"bmid", "BM1"},
                      {"period", Value(march)},
                      {"actual_data", Value(List{Value(M{{"periodstr", "Feb"}, {"value", 40}}),
                                                 Value(M{{"periodstr", "Mar"}, {"value", "42.5"}})})}});
  // The figures differ so that each cell can be told apart: 42.5 is the actual, and 42.5 - 40.0 =
  // 2.5 is the distance to the budget, which neither target nor baseline would give. BM2 has no
  // such row and must show n/a.
  CurtainPageInsert(site.app, site.duvev->AppTableNameNoKey(app, "BusinessMetricsData"),
                    M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"period", Value(march)}, {"year", 2030},
                      {"country", "GLOBAL"}, {"actualytd", 42.5}, {"budget", 40.0}, {"target", 60.0}, {"baseline", 30.0},
                      {"rag", "Green"}, {"naactual", false}, {"nabudget", false}, {"nabaseline", false},
                      {"natarget", false}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  auto initiative = [&](const std::string& id, const std::string& name, const std::string& driver, bool generated) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"LifeCycleId", "LC1"}, {"BusinessDriverId", driver},
          {"SCCategory", "C1"}, {"type", "Digital"}, {"BusinessImpact", "High"}};
    // This is the value the test later chooses in the page's origin list; the other initiatives
    // carry no created_by at all.
    if (generated) doc.Set("created_by", "GENERATEEXCEL");
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    CurtainPageInsert(site.app, initiatives, doc);
  };
  initiative("P1", "Paperless onboarding", "D1", false);
  initiative("P2", "Branch refit", "D2", false);
  initiative("G1", "Imported roadmap", "D1", true);

  const std::string role = "SS_APP_" + app + "_VIEWER";
  duvev_site::AddGroup(role, "Viewer");
  {
    // The group exists by now, so its applications are set by an update; the entry names this
    // application under the duv-ev prefix.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  M rights{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  CurtainPageInsert(site.acl, "acl_accessibility",
                    M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
                      {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                      {"region", Value(rights)}, {"country", Value(rights)}});
  duvev_site::AddUser("curtainviewer", "Curt4in-pass", {role}, "Cora Viewer");
  // EncodeURL gives a whole address that starts with ModulesURL; cutting that prefix off leaves
  // the page key, which the caller still has to escape for a query string.
  return site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
}

// The names of the initiatives the chart lists (beside a metric, or without one), sorted, joined by "|".
const std::string kCurtainNames =
    "function (d, where) { return Array.prototype.map.call(d.querySelectorAll(where + ' .curtain-initiative'), "
    "function (li) { return li.firstChild.textContent; }).sort().join('|'); }";

// The chart raises data-loaded with each load, and the steps wait for exactly 1, 2 and 3. Without
// the count, a step could read the rows of the load before it and pass or fail on old figures.
TEST_F(CurtainChartPageTest, MetricsOfTheYearBesideTheirInitiativesAndTheGeneratedOnes) {
  const std::string key = CurtainPageSeed("5a1b0000000000000000a9f5");
  // Each step is a JavaScript text of its own, so the function has to be declared again inside
  // every wait that uses it.
  const std::string names = "var names = " + kCurtainNames + "; ";
  const std::string loaded = "d.getElementById('curtain-chart').getAttribute('data-loaded')";
  // Setting a value from script fires no change event. The year is therefore followed by a click
  // on the show button, while the origin list gets its change event by hand.
  std::vector<std::string> steps = {
      "{what: 'the chart of the current year', wait: function (d) { return " + loaded + " === '1'; }, "
      "act: function (d) { d.getElementById('curtain-year').value = '2030'; d.getElementById('curtain-show').click(); }}",
      "{what: 'the metrics of 2030 beside their initiatives', wait: function (d) { " + names +
          "var bm1 = d.querySelector('#curtain-rows tr[data-metric=\"BM1\"]'); "
          "var bm2 = d.querySelector('#curtain-rows tr[data-metric=\"BM2\"]'); "
          "return " + loaded + " === '2' && bm1 && bm2 && bm1.cells[0].textContent === 'Digital sales' && "
          "bm1.cells[2].textContent === '42.5' && bm1.cells[5].textContent === '2.5' && "
          "bm1.cells[6].textContent === 'Green' && bm1.querySelector('.curtain-series').getAttribute('data-points') === '2' && "
          "bm2.cells[2].textContent === 'n/a' && "
          "names(d, '#curtain-rows tr[data-metric=\"BM1\"]') === 'Imported roadmap|Paperless onboarding' && "
          "names(d, '#curtain-rows tr[data-metric=\"BM2\"]') === 'Branch refit'; }, "
          "act: function (d, w) { var o = d.getElementById('curtain-origin'); o.value = 'GENERATEEXCEL'; "
          "o.dispatchEvent(new w.Event('change', {bubbles: true})); }}",
      "{what: 'only the generated initiatives', wait: function (d) { " + names +
          "return " + loaded + " === '3' && names(d, '#curtain-chart') === 'Imported roadmap' && "
          "d.querySelector('#curtain-rows tr[data-metric=\"BM1\"]'); }}",
  };
  std::string dom = duvev_site::RunDriver("curtainviewer", "Curt4in-pass",
                                          "/duv-ev/overview/default?key=" + wefta::PathEscape(key), steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // Choosing the generated initiatives filters the initiatives and not the metrics: Branch refit
  // is gone by the last step, yet the row of its metric, Branch visits, must still be in the page.
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("Branch visits"), std::string::npos);
}

}  // namespace
