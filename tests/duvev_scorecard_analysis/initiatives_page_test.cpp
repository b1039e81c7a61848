// The scorecard-initiative and metric-analysis pages in headless Chromium over the whole site: both are
// opened from the links of the scorecard page; the first shows a seeded category's metric with the
// initiatives that carry it, the second draws the bubbles of a seeded period.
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
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Other tests may share the site, so this application has its own id, and the table, role and
// access names below are built from it. The order matters: the role's initializer reads the id,
// and constants in one file are initialized from top to bottom.
const std::string kInitiativesApp = "5a1b00000000000000005cb2";
const std::string kInitiativesRole = "SS_APP_" + kInitiativesApp + "_PLANNER";

// Closes the query before looking at the error, then throws, so the browser is never started on
// incomplete data.
void InsertInitiativesDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

class ScorecardInitiativePages : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so without a browser the site is not
    // started and nothing is seeded.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

// The seeding comes first, in full, because the pages are only reached through the user's rights:
// application, category, initiative and metric rows, then the menu entry, group, grants and user.
// After that one browser run goes through the steps in a single session, and its final markup is
// the only thing judged.
TEST_F(ScorecardInitiativePages, OpenedFromTheScorecardPage) {
  duvev_site::Site& site = duvev_site::StartSite();
  // Taken once and used for the table name, the initiative's dates and the period, so the seeds
  // agree with each other.
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel app;
  // The id has to be the fixed one, since the tables and access ids are named after it; a
  // generated id would leave them without an application.
  toolkit::ObjectId::FromHex(kInitiativesApp, &app.ID);
  app.Name = "Planning bank";
  if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

  duvev::BusinessMetric metric;
  metric.Id = "BM7";
  metric.DataPoint = "Net new clients";
  metric.MetricType = "NUMERIC";
  metric.ValueType = 1;
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow the franchise";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  {
    // The category goes into the table of the current year, as the definitions are kept per year.
    auto q = site.app->NewQuery()->From("tb_" + kInitiativesApp + "_" + std::to_string(year) + "_BusinessDriverL1")->Save();
    auto err = q->Exec(M{{"data", Value(&category)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }
  // Two values tie the initiative to the category above: SCCategory equals its Idx, BD1, and the
  // BMId in KeyMetrics equals the metric's Id, BM7. If either differed, the page step waiting for
  // the initiative under that metric would not succeed. The single link with DirectIndirect 1 is
  // what the page counts as one direct initiative.
  InsertInitiativesDoc(
      site.app, "tb_" + kInitiativesApp + "_Initiative",
      M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "INI-1"}, {"ProjectName", "Open branches"},
        {"SCCategory", "BD1"}, {"KeyMetrics", Value(List{Value(M{{"BMId", "BM7"}, {"DirectIndirect", 1}})})},
        {"IsGlobal", true}, {"StartDate", Value(toolkit::Time::Date(year, 1, 1))},
        {"FinishDate", Value(toolkit::Time::Date(year, 12, 1))}, {"ProgressCompletion", 40.0},
        {"ProjectManagerID", Value(List{Value("planner")})}});
  // Bubbles of March: France and Spain.
  const int64_t march = int64_t(year) * 100 + 3;
  // Each country needs a row for all three metrics, which become x, y and size of its bubble. The
  // values are different throughout, so a mix-up of axes or countries changes the final text.
  struct Bubble {
    const char* country;
    const char* bmid;
    double actual;
  } bubbles[] = {{"France", "BM7", 10}, {"France", "BM8", 4}, {"France", "BM9", 2},
                 {"Spain", "BM7", 6},   {"Spain", "BM8", 8},  {"Spain", "BM9", 5}};
  for (const auto& b : bubbles)
    InsertInitiativesDoc(site.app, "tb_" + kInitiativesApp + "_BusinessMetricsData",
                         M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", b.bmid}, {"country", b.country},
                           {"countrycode", std::string(b.country).substr(0, 2)}, {"majorregion", "EUR"},
                           {"shortperiodnumber", march}, {"fx", "USD"}, {"actual", b.actual}});

  // This id joins the menu entry, the grant and the landing page; the three must name it
  // identically.
  const std::string scorecard = "SS_APP_" + kInitiativesApp + "_SCORECARDINITIATIVE";
  InsertInitiativesDoc(site.acl, "acl_access",
                       M{{"_id", scorecard}, {"id", scorecard}, {"title", "Scorecard"}, {"category", 2}, {"icon", ""},
                         {"parentid", ""}, {"url", site.duvev->EncodeURL(kInitiativesApp, "scorecardinitiative")},
                         {"index", 1}, {"enable", true},
                         {"application", Value(List{Value("duv-ev#" + kInitiativesApp)})}});
  duvev_site::AddGroup(kInitiativesRole, "Planner", false);
  // The update needs the group to exist, so it comes after AddGroup.
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kInitiativesRole))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", scorecard}, {"accessvalue", 1}})})}})}});
  grant->Close();
  // Marks the scorecard as the role's landing page, which is where the browser run begins.
  InsertInitiativesDoc(site.acl, "acl_accessibility",
                       M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kInitiativesRole}, {"accessid", scorecard},
                         {"islandingpage", true}, {"allowstatus", true}});
  // Reading alone is enough for this test, and it is given at global, region and country level.
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  InsertInitiativesDoc(site.acl, "acl_accessibility",
                       M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kInitiativesRole},
                         {"accessid", "SS_APP_" + kInitiativesApp + "_INITIATIVE"}, {"global", Value(read)},
                         {"region", Value(read)}, {"country", Value(read)}});
  // The user name is the one in the initiative's ProjectManagerID; the page shows the display name
  // given here in its place, which the second step looks for.
  duvev_site::AddUser("planner", "Pl4nner-pass", {kInitiativesRole}, "Paula Planner");

  // The key is what remains of the encoded address after ModulesURL. It is escaped because it is
  // placed in a query string, where some characters would otherwise be read differently.
  const std::string key = wefta::PathEscape(
      site.duvev->EncodeURL(kInitiativesApp, "scorecardinitiative").substr(site.duvev->ModulesURL.size()));
  // Each step waits until its condition holds and then acts, and the action usually loads another
  // page, so a condition must not already be true on the page being left. That is why the third
  // step, after going back, also demands that the initiatives element is gone. The data-loaded
  // marks hold a step until the data has arrived, not just the empty frame. The last action copies
  // the table rows into an attribute of the body, sorted, so the result does not depend on row
  // order.
  std::vector<std::string> steps = {
      "{what: 'the scorecard page with its links', wait: function (d) { "
      "return d.getElementById('scorecard-initiatives-link'); }, "
      "act: function (d) { d.getElementById('scorecard-initiatives-link').click(); }}",
      "{what: 'the metric with its initiative', wait: function (d) { var p = d.getElementById('scorecard-initiatives'); "
      "if (!p || p.getAttribute('data-loaded') !== '1') return false; "
      "var row = d.querySelector('tr.si-metric[data-metric=\"BM7\"]'); "
      "return row && row.querySelector('.si-metric-name').textContent === 'Net new clients' && "
      "row.querySelector('.si-direct').textContent === '1' && "
      "row.querySelector('.si-metric-initiatives').textContent.indexOf('Open branches') >= 0 && "
      "row.querySelector('.si-metric-initiatives').textContent.indexOf('Paula Planner') >= 0 && "
      "d.querySelector('.si-category[data-category=\"BD1\"] h2').textContent === 'Grow the franchise'; }, "
      "act: function (d, w) { w.history.back(); }}",
      "{what: 'back on the scorecard page', wait: function (d) { return d.getElementById('scorecard-metricanalysis-link') && "
      "!d.getElementById('scorecard-initiatives'); }, "
      "act: function (d) { d.getElementById('scorecard-metricanalysis-link').click(); }}",
      "{what: 'the bubble form', wait: function (d) { return d.getElementById('ma-filter') && d.getElementById('ma-show'); }, "
      "act: function (d) { d.getElementById('ma-x').value = 'BM7'; d.getElementById('ma-y').value = 'BM8'; "
      "d.getElementById('ma-size').value = 'BM9'; d.getElementById('ma-period').value = '" + std::to_string(march) + "'; "
      "d.getElementById('ma-show').click(); }}",
      "{what: 'the bubbles of March', wait: function (d) { var box = d.getElementById('ma-chart-box'); "
      "return box && box.getAttribute('data-loaded') === '1' && d.querySelectorAll('#ma-chart circle.ma-bubble').length === 2; }, "
      "act: function (d) { var rows = d.querySelectorAll('#ma-rows tr.ma-bubble-row'); var seen = []; "
      "for (var i = 0; i < rows.length; i++) { var c = rows[i].cells; "
      "seen.push(c[0].textContent + ':' + c[1].textContent + '/' + c[2].textContent + '/' + c[3].textContent); } "
      "seen.sort(); d.body.setAttribute('data-seen-bubbles', seen.join(',')); }}",
  };
  std::string dom = duvev_site::RunDriver("planner", "Pl4nner-pass", "/duv-ev/modules/default?key=" + key, steps, 15000);
  // A step that never came true is reported first, with the start of the markup to show where the
  // run stood; the bubble check would say little in that case.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // Country, then x/y/size: France has 10 for BM7, 4 for BM8 and 2 for BM9.
  EXPECT_NE(seen.find("data-seen-bubbles=\"France:10/4/2,Spain:6/8/5\""), std::string::npos) << seen.substr(0, 3000);
}

}  // namespace
