// The analysis panels of the scorecard page in headless Chromium over the whole site: opened through the
// page router, they analyse a seeded key metric and show its countries beside last year and the
// month's ranking, then a country's trend line and the ranking of every metric of the year.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/metric_data.h"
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

const std::string kApp = "5a1b00000000000000005ca1";
// Built from kApp at static initialisation, which works because constants in one source file are
// initialised in the order they are written.
const std::string kRole = "SS_APP_" + kApp + "_ANALYST";

// Inserts one document and throws on an error, which gtest reports as a failure of the test. The
// query is closed before the error is looked at, so it is released on both paths.
void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Like InsertDoc but for a model: it hands over the record's address, so the record has to stay
// alive until Exec returns.
template <class T>
void SaveDoc(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

class ScorecardAnalysisPage : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so without Chromium the site is not started
  // and nothing is seeded.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

// The countries chart and the ranking chart of March against the analysis route's own answer (run in the
// page): the same countries in the same order with their year to date, the ranking's shares of the
// target in the series of their status.
const std::string kCompareCharts =
    "function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); } var bad = []; "
    "var ca = w.__answer.CountryAnalysis, rank = w.__answer.FullYearRanking[2]; "
    "if (!same(w.__countries.labels, ca.map(function (c) { return c.Name; }))) bad.push('country labels'); "
    "if (!same(w.__countries.series[0].data, ca.map(function (c) { return c.NAActual ? null : Number(c.Actual); }))) "
    "  bad.push('country figures'); "
    "if (!same(w.__ranking.labels, rank.map(function (c, i) { return (i + 1) + '. ' + c.Name; }))) bad.push('ranking labels'); "
    "w.__ranking.series.forEach(function (s) { "
    "  if (!same(s.data, rank.map(function (c) { return String(c.RAG).toLowerCase() === s.status ? "
    "      Math.round(Number(c.ActualPercentage) * 1000) / 10 : null; }))) bad.push('ranking ' + s.label); }); "
    "if (w.__ranking.series.map(function (s) { return s.status; }).join() !== 'amber,green') bad.push('ranking statuses'); "
    "d.body.setAttribute('data-chart-faults', bad.join('; ') || 'none');";

// Seeds an application, one metric, its rows and a user allowed to open the page, then drives the
// browser through a list of steps. The steps leave what they saw in data-seen attributes on the
// body, and the checks at the end read those from the returned markup.
TEST_F(ScorecardAnalysisPage, ShowsTheCountriesBesideLastYearAndTheRanking) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The table name, the rows and the month key all derive from the current year, so the test does
  // not go stale when the year changes.
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel app;
  // The id is set by hand because the table names, the role and the access entry below are all
  // built from the same hex string.
  toolkit::ObjectId::FromHex(kApp, &app.ID);
  app.Name = "Analysis bank";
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
  // The metric is copied into the category here, so its fields have to be set before this line.
  category.BusinessMetric = {metric};
  // Categories live in a table per year, while the regions and the metric rows below share one
  // table per application across years.
  SaveDoc(site.app, "tb_" + kApp + "_" + std::to_string(year) + "_BusinessDriverL1", category);

  const std::string regions = "tb_" + kApp + "_Region", data = "tb_" + kApp + "_BusinessMetricsData";
  for (const char* country : {"France", "Spain"})
    InsertDoc(site.app, regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "EUR"}, {"Country", country}});
  // March: France 80 of 100 (last year 55), Spain 120 of 100 (no row last year).
  struct Seed {
    // The GLOBAL seed gives the metric its reference month for the yearly ranking. It has no entry
    // among the regions, and the countries table is expected to show two rows, France and Spain.
    const char* country;
    int year;
    double actual;
    const char* rag;
  } seeds[] = {{"France", year, 80, "amber"}, {"France", year - 1, 55, "red"}, {"Spain", year, 120, "green"},
               {"GLOBAL", year, 200, "green"}};
  for (const auto& s : seeds) {
    // Starting from the model's constructor function gives the fields that are not set here its
    // initial values rather than whatever a bare struct would hold.
    duvev::BusinessMetricsDataModel row = duvev::NewBusinessMetricsDataModel();
    row.BMId = "BM7";
    row.Country = s.country;
    // The first two letters serve as a code, Fr or Sp. It must not be empty, since the yearly
    // ranking leaves out a current row without a code.
    row.CountryCode = std::string(s.country).substr(0, 2);
    row.MajorRegion = row.Region = std::string(s.country) == "GLOBAL" ? "GLOBAL" : "EUR";
    row.Year = s.year;
    row.Period = toolkit::Time::Date(s.year, 3, 1);
    row.ActualYTD = s.actual;
    row.Target = 100;
    // The ranking chart puts a country in the series of its status. March holds amber and green,
    // which is why kCompareCharts expects just those two; France's red belongs to last year.
    row.RAG = s.rag;
    SaveDoc(site.app, data, row);
  }

  const std::string scorecard = "SS_APP_" + kApp + "_SCORECARDINITIATIVE";
  // An access entry with this id may exist already, so it is removed before the insert below
  // reuses the id.
  auto drop = site.acl->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", scorecard))->Delete();
  drop->Exec(M());
  drop->Close();
  InsertDoc(site.acl, "acl_access",
            M{{"_id", scorecard}, {"id", scorecard}, {"title", "Scorecard"}, {"category", 2}, {"icon", ""},
              {"parentid", ""}, {"url", site.duvev->EncodeURL(kApp, "scorecardinitiative")}, {"index", 1},
              {"enable", true}, {"application", Value(List{Value("duv-ev#" + kApp)})}});
  duvev_site::AddGroup(kRole, "Analyst", false);
  // The update needs the group to exist, so it follows AddGroup. It grants the role access to the
  // scorecard entry inserted above.
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kRole))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", scorecard}, {"accessvalue", 1}})})}})}});
  grant->Close();
  // Marks the scorecard as the landing page of the role, tied to it by the same access id.
  InsertDoc(site.acl, "acl_accessibility",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole}, {"accessid", scorecard},
              {"islandingpage", true}, {"allowstatus", true}});
  // Added last, once the role it is given has been set up.
  duvev_site::AddUser("analyst", "An4lyst-pass", {kRole}, "Metric Analyst");

  // The page router takes the encoded part of the address as its key. The common modules prefix is
  // cut off by length, and the rest is escaped because it travels in a query string.
  const std::string key =
      wefta::PathEscape(site.duvev->EncodeURL(kApp, "scorecardinitiative").substr(site.duvev->ModulesURL.size()));
  // Month keys are year, month and day run together, so March 2024 would be 20240301. The same
  // string is the option chosen in the month list, the period the panel reports and the period
  // posted to the route.
  const std::string march = std::to_string(year) + "0301";
  // A step's wait has to hold before its act runs, and the act triggers what the next wait looks
  // for. Waiting for data-period as well as data-loaded keeps the second step from reading figures
  // loaded before the month changed. The March charts are stored on the window before the ranking
  // switches to April, as that redraw would replace them; the third step compares them once the
  // route's answer has arrived too.
  std::vector<std::string> steps = {
      "{what: 'the analysis panel with the metric', wait: function (d) { var p = d.getElementById('scorecard-analysis'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.querySelector('#analysis-metric option[value=\"BM7\"]'); }, "
      "act: function (d) { var m = d.getElementById('analysis-month'); m.value = '" + march + "'; "
      "m.dispatchEvent(new Event('change')); }}",
      "{what: 'the countries of March beside last year', wait: function (d) { var p = d.getElementById('scorecard-analysis'); "
      "return p.getAttribute('data-loaded') === '1' && p.getAttribute('data-period') === '" + march + "' && "
      "d.querySelectorAll('#analysis-country-rows tr.analysis-country').length === 2; }, act: function (d, w) { "
      "var fr = d.querySelector('#analysis-country-rows tr[data-country=\"France\"]'); "
      "d.body.setAttribute('data-seen-france', fr.querySelector('.analysis-actual').textContent + '|' + "
      "fr.querySelector('.analysis-last-year').textContent); "
      "var es = d.querySelector('#analysis-country-rows tr[data-country=\"Spain\"]'); "
      "d.body.setAttribute('data-seen-spain', es.querySelector('.analysis-last-year').textContent); "
      "var ranks = d.querySelectorAll('#analysis-ranking-rows tr.analysis-rank'); var names = []; "
      "for (var i = 0; i < ranks.length; i++) names.push(ranks[i].getAttribute('data-country')); "
      "d.body.setAttribute('data-seen-ranking', names.join(',')); "
      // The charts of March, kept to compare with the route's own answer.
      "w.__countries = JSON.parse(d.querySelector('#analysis-countries-figure canvas').getAttribute('data-chart')); "
      "w.__ranking = JSON.parse(d.querySelector('#analysis-ranking-figure canvas').getAttribute('data-chart')); "
      "w.DuvEv.post('scorecardanalysis/getdata', {BusinessMetrics: 'BM7', Period: '" + march + "', SCYear: " +
      std::to_string(year) + ", Key: w.DuvEv.pageKey()}).then(function (r) { w.__answer = r.Data; }); "
      "var r = d.getElementById('analysis-ranking-month'); r.value = '4'; r.dispatchEvent(new Event('change')); }}",
      "{what: 'an empty April', wait: function (d, w) { "
      "return w.__answer && d.getElementById('analysis-ranking-rows').textContent.indexOf('No country has a value for April') >= 0; }, "
      "act: function (d, w) { " + kCompareCharts + " d.getElementById('analysis-trend-country').value = 'France'; "
      "d.getElementById('analysis-trend-show').click(); }}",
      "{what: 'the trend line of France', wait: function (d) { var p = d.getElementById('scorecard-analysis'); "
      "return p.getAttribute('data-trend') === '1' && p.getAttribute('data-trend-country') === 'France'; }, "
      "act: function (d, w) { var rows = d.querySelectorAll('#analysis-trend-rows tr.analysis-trend-month'); var seen = []; "
      "for (var i = 0; i < rows.length; i++) seen.push(rows[i].querySelector('td').textContent); "
      "d.body.setAttribute('data-seen-trend', seen.slice(0, 4).join(',')); "
      // The trend chart: year to date, target and budget by month, as the trend route answers them.
      "var c = JSON.parse(d.querySelector('#analysis-trend-figure canvas').getAttribute('data-chart')); "
      "d.body.setAttribute('data-seen-chart', c.series.map(function (s) { return s.label; }).join('/') + ':' + "
      "c.series[0].data.slice(0, 4).join(',') + ':' + c.series[1].data.slice(0, 4).join(',')); }}",
      "{what: 'the metrics ranking of the year', wait: function (d) { var p = d.getElementById('scorecard-analysis'); "
      "return p.getAttribute('data-metrics') === '1' && "
      "d.querySelector('#analysis-metrics-rows tr.analysis-metric-country[data-country=\"France\"]'); }, "
      "act: function (d) { var fr = d.querySelector('#analysis-metrics-rows tr.analysis-metric-country[data-country=\"France\"]'); "
      "d.body.setAttribute('data-seen-metric', d.querySelector('#analysis-metrics-rows tr.analysis-metric').textContent + '|' + "
      "fr.querySelector('.analysis-metric-last-year').textContent + '|' + fr.querySelector('.analysis-metric-change').textContent); }}",
  };
  std::string dom = duvev_site::RunDriver("analyst", "An4lyst-pass", "/duv-ev/modules/default?key=" + key, steps, 15000);
  // Checked first, so a step that never came true is reported by itself instead of as a row of
  // missing attributes.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("data-seen-france=\"80|55\""), std::string::npos) << seen.substr(0, 3000);
  // Spain has no row last year, so its cell must read N/A and not 0.
  EXPECT_NE(seen.find("data-seen-spain=\"N/A\""), std::string::npos) << seen.substr(0, 3000);
  // France has March only: the months before it have no value.
  EXPECT_NE(seen.find("data-seen-trend=\"N/A,N/A,80,N/A\""), std::string::npos) << seen.substr(0, 3000);
  // JavaScript joins null as an empty string, so the values null, null, 80, null become ",,80,".
  // Gaps in the line thus stay distinct from zeros.
  EXPECT_NE(seen.find("data-seen-chart=\"Year to date/Target/Budget:,,80,:,,100,\""), std::string::npos)
      << seen.substr(0, 3000);
  // kCompareCharts writes "none" when it collected no mismatch. Had it not run, the attribute
  // would be absent and this check would fail as well. It compares shares as percentages to one
  // decimal: 0.8 becomes 80.
  EXPECT_NE(seen.find("data-chart-faults=\"none\""), std::string::npos) << seen.substr(0, 3000);
  // The metric's latest global month is March (its global row), France up from 55 to 80: 45.5 %.
  EXPECT_NE(seen.find("data-seen-metric=\"Net new clients · March " + std::to_string(year) + "|55|45.5 %\""),
            std::string::npos)
      << seen.substr(0, 3000);
  // Spain's 120 % ranks before France's 80 %.
  EXPECT_NE(seen.find("data-seen-ranking=\"Spain,France\""), std::string::npos) << seen.substr(0, 3000);
}

}  // namespace
