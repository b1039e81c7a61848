// The metric-analysis page in headless Chromium over the whole site: below the bubble chart it shows
// each of its parts for the seeded scorecard year (the contents, the initiative search, the initiatives
// of the chart's metrics, the scorecard, the status chart, the business drivers and one driver's
// detail, the supporting enablers, the metric uploads and the initiative dialog), and the parts work
// together: a metric put on an axis from the scorecard lists its initiatives, an initiative opens its
// dialog, a driver's detail follows the summary's button.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The id is both parsed into the application's ID and pasted as text into table names, access ids
// and the role, so the seeded rows belong together only while all of them are built from this
// constant.
const std::string kPartsApp = "5a1b00000000000000005cc7";
// The role id contains the application id, and the same text keys the group, its grants, its
// accessibility rows and the user's list of roles below.
const std::string kPartsRole = "SS_APP_" + kPartsApp + "_ANALYST";

// Inserts one document and throws when the insert reports an error, so the test stops at the row
// that could not be seeded instead of at a page that misses it. The query is closed before the
// error is looked at, which closes it in both cases.
void InsertPartsDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Builds a metric whose id is what the rest of the test refers to: BM7 here is the BMId in an
// initiative's KeyMetrics and the data-metric of the scorecard's row.
duvev::BusinessMetric PartsMetric(const std::string& id, const std::string& heading) {
  duvev::BusinessMetric m;
  m.Id = id;
  m.DataPoint = heading;
  m.MetricType = "NUMERIC";
  m.ValueType = 1;
  return m;
}

class MetricAnalysisParts : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so no site is started and nothing is
  // seeded when there is no browser.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

TEST_F(MetricAnalysisParts, EachPartShowsTheYearsScorecard) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The address opened below names no year, so the data is seeded for the current local one. The
  // same number goes into the drivers' table name, the initiatives' dates and the expected text of
  // the uploads part.
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel app;
  // The ID is set before the save, so the application is stored under the id that the table names
  // and the page key use.
  toolkit::ObjectId::FromHex(kPartsApp, &app.ID);
  app.Name = "Analysis bank";
  if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

  duvev::BusinessDriverL1Model grow;
  grow.Id = 1;
  grow.Idx = "BD1";
  grow.Name = "Grow the franchise";
  grow.Description = "More clients in every market";
  grow.Seq = 1;
  // Two metrics here and one in the second driver give the numbers the first step expects: 2 and 1
  // in the drivers' rows, and 3 as the sum over the four bars of the status chart.
  grow.BusinessMetric = {PartsMetric("BM7", "Net new clients"), PartsMetric("BM8", "Client deposits")};
  duvev::BusinessDriverL1Model serve;
  serve.Id = 2;
  serve.Idx = "BD2";
  serve.Name = "Serve them well";
  serve.Seq = 2;
  serve.BusinessMetric = {PartsMetric("BM9", "Complaints closed")};
  // The year is part of this table's name, between the application id and BusinessDriverL1, so
  // each scorecard year has its own drivers. The initiatives' table below has no year in its name,
  // and an initiative carries its dates instead.
  for (auto* c : {&grow, &serve}) {
    auto q = site.app->NewQuery()->From("tb_" + kPartsApp + "_" + std::to_string(year) + "_BusinessDriverL1")->Save();
    auto err = q->Exec(M{{"data", Value(c)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }
  // The two initiatives differ in id, name and metrics, and share everything else. They run from 1
  // January to 1 December of the scorecard year, and their manager is the login name of the user
  // added below.
  auto initiative = [&](const std::string& id, const std::string& name, const std::string& category, List metrics) {
    InsertPartsDoc(site.app, "tb_" + kPartsApp + "_Initiative",
                   M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name},
                     {"SCCategory", category}, {"KeyMetrics", Value(metrics)}, {"IsGlobal", true},
                     {"StartDate", Value(toolkit::Time::Date(year, 1, 1))},
                     {"FinishDate", Value(toolkit::Time::Date(year, 12, 1))}, {"ProgressCompletion", 40.0},
                     {"ProjectManagerID", Value(List{Value("analyst")})}});
  };
  // This initiative is tied to BM7, so it must appear in that metric's scorecard row and in the
  // axis tab once BM7 is chosen, and must be absent from the enablers.
  initiative("INI-1", "Open branches", "BD1", List{Value(M{{"BMId", "BM7"}, {"DirectIndirect", 1}})});
  // With an empty metric list the initiative belongs to a driver but to no metric, which is the
  // case the supporting enablers part has to list.
  initiative("INI-2", "Train the staff", "BD1", List{});

  // One access id joins three records: the menu item, the role's grant and the role's landing page
  // row. A different spelling in one of them would break the link.
  const std::string access = "SS_APP_" + kPartsApp + "_METRICANALYSIS";
  InsertPartsDoc(site.acl, "acl_access",
                 M{{"_id", access}, {"id", access}, {"title", "Analysis"}, {"category", 2}, {"icon", ""},
                   {"parentid", ""}, {"url", site.duvev->EncodeURL(kPartsApp, "scorecardinitiative")}, {"index", 1},
                   {"enable", true}, {"application", Value(List{Value("duv-ev#" + kPartsApp)})}});
  // The group is added before the update below, because the update selects it by its _id and puts
  // the grant into the existing record.
  duvev_site::AddGroup(kPartsRole, "Analyst", false);
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kPartsRole))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", access}, {"accessvalue", 1}})})}})}});
  grant->Close();
  // This row ties the role to the menu item and marks that item as its landing page. The next
  // insert uses the same table for the role's rights on initiatives.
  InsertPartsDoc(site.acl, "acl_accessibility",
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kPartsRole}, {"accessid", access},
                   {"islandingpage", true}, {"allowstatus", true}});
  // Read is the one right that is granted. The same set is stored for the global, region and
  // country scopes, so the role gets no create, update, delete or owned right from any of them.
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  InsertPartsDoc(site.acl, "acl_accessibility",
                 M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kPartsRole},
                   {"accessid", "SS_APP_" + kPartsApp + "_INITIATIVE"}, {"global", Value(read)},
                   {"region", Value(read)}, {"country", Value(read)}});
  // The login name and password must match those given to the driver's address below, and the name
  // must also match the ProjectManagerID of the initiatives.
  duvev_site::AddUser("analyst", "An4lyst-pass", {kPartsRole}, "Ana Analyst");

  // The encoded address starts with ModulesURL. Cutting off that many characters leaves the page
  // key, which is then escaped so that it can stand in a query string.
  const std::string key = wefta::PathEscape(
      site.duvev->EncodeURL(kPartsApp, "scorecardinitiative").substr(site.duvev->ModulesURL.size()));
  const std::string y = std::to_string(year);
  // True once all eight sections exist and carry data-loaded 1. A section that is not there yet
  // gives null, which counts as not loaded, so the wait goes on instead of failing on a missing
  // element.
  const std::string loaded =
      "['ma-search', 'ma-axis-initiatives', 'ma-scorecard', 'ma-summary-chart', 'ma-drivers', 'ma-driver-detail', "
      "'ma-enablers', 'ma-uploads'].every(function (id) { var s = d.getElementById(id); "
      "return s && s.getAttribute('data-loaded') === '1'; })";
  // This script text is pasted into the last step, which then calls outOfCard(d, w). An empty
  // result is written as 'none', so that a check that found nothing differs from one that never
  // ran.
  const std::string outOfCard = site_common::kOutOfCard;
  // The steps form a chain: each act makes the change that the next wait looks for, so their order
  // matters. Clicking BM7's ma-x button in the first step, for example, is what gives ma-x the
  // value BM7 in the second. The search for 'train' matches one of the two seeded initiatives,
  // hence '1 of 2'.
  std::vector<std::string> steps = {
      // Every part is there and shows the year.
      "{what: 'every part of the page with the year\\'s scorecard', wait: function (d) { if (!(" + loaded +
          ")) return false; "
          "var text = function (sel) { var e = d.querySelector(sel); return e ? e.textContent : ''; }; "
          "var bars = d.querySelectorAll('#ma-summary-svg rect.ma-summary-bar'); var total = 0; "
          "for (var i = 0; i < bars.length; i++) total += Number(bars[i].getAttribute('data-count')); "
          "return d.querySelectorAll('#ma-contents-list a').length === 9 && "
          "text('#ma-scorecard tbody[data-category=\"BD1\"] .ma-sc-category-name') === 'Grow the franchise · 2 key metrics' && "
          "text('#ma-scorecard tr.ma-sc-metric[data-metric=\"BM7\"] .ma-sc-metric-name') === 'Net new clients' && "
          "text('#ma-scorecard tr.ma-sc-metric[data-metric=\"BM7\"] .ma-sc-initiatives').indexOf('Open branches') >= 0 && "
          "d.querySelector('#ma-scorecard tr.ma-sc-metric-detail[data-metric=\"BM7\"] .ma-sc-quarters') && "
          "d.querySelector('#ma-scorecard tr.ma-sc-metric[data-metric=\"BM9\"]') && "
          "bars.length === 4 && total === 3 && "
          "text('#ma-drivers-rows tr.ma-driver[data-category=\"BD1\"] td:nth-child(2)') === '2' && "
          "text('#ma-drivers-rows tr.ma-driver[data-category=\"BD2\"] td:nth-child(2)') === '1' && "
          "text('#ma-driver-detail-name') === 'Grow the franchise' && "
          "text('#ma-enablers-list').indexOf('Train the staff') >= 0 && "
          "text('#ma-enablers-list').indexOf('Open branches') < 0 && "
          "text('#ma-search-status') === '2 of 2 initiatives.' && "
          "text('#ma-axis-panel-x') === 'No key metric chosen for this axis yet.' && "
          "text('#ma-uploads-rows') === 'No uploads in " + y + ".' && "
          "d.getElementById('ma-uploads-link').getAttribute('href').indexOf('/duv-ev/metricupload/default?key=') === 0 && "
          "!d.getElementById('ma-initiative-dialog').open; }, "
          "act: function (d) { d.querySelector('#ma-scorecard tr.ma-sc-metric[data-metric=\"BM7\"] "
          "button[data-input=\"ma-x\"]').click(); }}",
      // The scorecard's axis button: the metric is on the chart's form and its tab lists its initiative.
      "{what: 'the horizontal axis with its initiative', wait: function (d) { var p = d.getElementById('ma-axis-panel-x'); "
      "return d.getElementById('ma-x').value === 'BM7' && p.getAttribute('data-metric') === 'BM7' && "
      "p.querySelector('li.ma-axis-initiative button') && "
      "p.querySelector('li.ma-axis-initiative button').textContent === 'Open branches'; }, "
      "act: function (d) { d.querySelector('#ma-axis-panel-x li.ma-axis-initiative button').click(); }}",
      // The initiative dialog.
      "{what: 'the initiative dialog', wait: function (d) { var g = d.getElementById('ma-initiative-dialog'); "
      "return g.open && d.getElementById('ma-initiative-dialog-title').textContent === 'Open branches' && "
      "d.getElementById('ma-initiative-metrics').textContent === 'Net new clients' && "
      "d.getElementById('ma-initiative-drivers').textContent === 'Grow the franchise'; }, "
      "act: function (d, w) { d.getElementById('ma-initiative-close').click(); var s = d.getElementById('ma-search-text'); "
      "s.value = 'train'; s.dispatchEvent(new w.Event('input')); }}",
      // The search.
      "{what: 'the search for train', wait: function (d) { var r = d.querySelectorAll('#ma-search-results li.ma-search-result'); "
      "return !d.getElementById('ma-initiative-dialog').open && r.length === 1 && "
      "r[0].querySelector('button').textContent === 'Train the staff' && "
      "d.getElementById('ma-search-status').textContent === '1 of 2 initiatives.'; }, "
      "act: function (d) { d.querySelector('#ma-drivers-rows tr.ma-driver[data-category=\"BD2\"] button').click(); }}",
      // The detail follows the summary's button.
      "{what: 'the detail of the second driver', wait: function (d) { var s = d.getElementById('ma-driver-detail'); "
      "return s.getAttribute('data-category') === 'BD2' && "
      "d.getElementById('ma-driver-detail-name').textContent === 'Serve them well' && "
      "d.querySelector('#ma-driver-detail-box li[data-metric=\"BM9\"]').textContent.indexOf('Complaints closed') === 0; }, "
      "act: function (d, w) { " + outOfCard + " d.body.setAttribute('data-out-of-card', outOfCard(d, w) || 'none'); "
      "d.body.setAttribute('data-parts-seen', '1'); }}",
  };
  // At a 1,440-pixel window, where nothing of the parts sticks out of its card.
  std::string dom = browser_driver::RunChromium(
      duvev_site::DriverURL("analyst", "An4lyst-pass", "/duv-ev/metricanalysis/default?key=" + key, steps, 15000),
      "--dump-dom --window-size=1440,900");
  // Stops here when a step failed, since the attributes checked below are written by the last step
  // and would only add misleading failures. The page's markup is cut to 6000 characters to keep
  // the message readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The last act sets this mark after it has written the card measurement, so finding it shows
  // that the whole chain ran to its end.
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("data-parts-seen=\"1\""), std::string::npos);
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-out-of-card"), "none");
}

}  // namespace
