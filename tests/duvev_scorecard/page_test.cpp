// The scorecard page in headless Chromium over the whole site: opened from the application's menu, it
// shows a seeded key metric's whole-bank year-to-date value with its status colour, and another year
// from the year picker; a key metric added through its configuration and moved to the first place
// shows first in the grid.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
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

const std::string kApp = "5a1b00000000000000005c01";
const std::string kRole = "SS_APP_" + kApp + "_SCADMIN";

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

template <class T>
void Save(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// A menu entry of the application granted to the role.
void MenuEntry(duvev_site::Site& site, const std::string& id, const std::string& title, const std::string& path,
               int index) {
  auto q = site.acl->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", id))->Delete();
  q->Exec(M());
  q->Close();
  Insert(site.acl, "acl_access",
         M{{"_id", id}, {"id", id}, {"title", title}, {"category", 2}, {"icon", ""}, {"parentid", ""},
           {"url", site.duvev->EncodeURL(kApp, path)}, {"index", index}, {"enable", true},
           {"application", Value(List{Value("duv-ev#" + kApp)})}});
}

class ScorecardPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

TEST_F(ScorecardPage, OpensFromTheMenuShowsTheGridAndPicksAnotherYear) {
  duvev_site::Site& site = duvev_site::StartSite();
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel app;
  toolkit::ObjectId::FromHex(kApp, &app.ID);
  app.Name = "Scorecard bank";
  if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  metric.DataPoint = "Customer deposits";
  metric.MetricType = "NUMERIC";
  metric.ValueType = 1;
  metric.DecimalFormat = "1";
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow the franchise";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  Save(site.app, "tb_" + kApp + "_" + std::to_string(year) + "_BusinessDriverL1", category);
  duvev::BusinessDriverL1Model earlier;
  earlier.Id = 2;
  earlier.Idx = "BD2";
  earlier.Name = "Last year's category";
  earlier.Seq = 1;
  earlier.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
  Save(site.app, "tb_" + kApp + "_" + std::to_string(year - 1) + "_BusinessDriverL1", earlier);

  duvev::BusinessMetricsDataModel row = duvev::NewBusinessMetricsDataModel();
  row.BMId = "BM1";
  row.Country = row.CountryCode = row.MajorRegion = row.Region = "GLOBAL";
  row.Year = year;
  row.Period = toolkit::Time::Date(year, 2, 1);
  row.ActualYTD = 123.4;
  row.Budget = 100;
  row.Target = 150;
  row.RAG = "amber";
  Save(site.app, "tb_" + kApp + "_BusinessMetricsData", row);

  const std::string overview = "SS_APP_" + kApp + "_OVERVIEW";
  const std::string scorecard = "SS_APP_" + kApp + "_SCORECARDINITIATIVE";
  MenuEntry(site, overview, "Overview", "overview", 1);
  MenuEntry(site, scorecard, "Scorecard", "scorecardinitiative", 2);
  duvev_site::AddGroup(kRole, "Scorecard administrator", true);
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kRole))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", overview}, {"accessvalue", 15}}),
                                                        Value(M{{"accessid", scorecard}, {"accessvalue", 15}})})}})}});
  grant->Close();
  Insert(site.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole}, {"accessid", overview},
           {"islandingpage", true}, {"allowstatus", true}});
  duvev_site::AddUser("scorecardadmin", "Sc0recard-pass", {kRole}, "Scorecard Admin");

  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(kApp, "overview").substr(site.duvev->ModulesURL.size()));
  const std::string y = std::to_string(year), last = std::to_string(year - 1);
  std::vector<std::string> steps = {
      "{what: 'the menu with the scorecard', wait: function (d) { var m = d.getElementById('sidebar-menu'); "
      "if (!m) return false; var links = m.querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Scorecard') >= 0) return true; return false; }, act: function (d) { "
      "var links = d.getElementById('sidebar-menu').querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Scorecard') >= 0) { links[i].click(); return; } }}",
      "{what: 'the grid of this year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p && p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + y + "'; }, "
      "act: function (d, w) { var r = d.querySelector('tr[data-metric=\"BM1\"]'); "
      "d.body.setAttribute('data-seen-ytd', r ? r.querySelector('.scorecard-ytd').textContent : ''); "
      "var s = r ? r.querySelector('.rag') : null; "
      "d.body.setAttribute('data-seen-rag', s ? s.className + ' ' + w.getComputedStyle(s).backgroundColor : ''); "
      "var sel = d.getElementById('scorecard-year'); sel.value = '" + last + "'; "
      "sel.dispatchEvent(new Event('change')); }}",
      "{what: 'the grid of last year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p && p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + last + "' && "
      "d.getElementById('scorecard-rows').textContent.indexOf(\"Last year's category\") >= 0; }, "
      "act: function (d) { var sel = d.getElementById('scorecard-year'); sel.value = '" + y + "'; "
      "sel.dispatchEvent(new Event('change')); }}",
      // The configuration: a new key metric for the category, then moved to the first place.
      "{what: 'the configuration of this year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + y + "' && "
      "d.querySelector('#config-metric-rows tr[data-metric=\"BM1\"]'); }, act: function (d) { "
      "d.getElementById('scorecard-config-details').open = true; "
      "d.getElementById('config-metric-heading').value = 'Net new clients'; "
      "d.getElementById('config-metric-kind').value = 'NUMERIC'; "
      "d.getElementById('config-metric-save').click(); }}",
      "{what: 'the added key metric in the grid, second', wait: function (d) { "
      "var r = d.querySelectorAll('#scorecard-rows tr.scorecard-metric'); "
      "return r.length === 2 && r[1].textContent.indexOf('Net new clients') >= 0 && "
      "d.querySelectorAll('#config-metric-rows tr[data-metric]').length === 2; }, act: function (d) { "
      "var rows = d.querySelectorAll('#config-metric-rows tr[data-metric]'); "
      "rows[1].querySelector('button.config-first').click(); }}",
      "{what: 'the added key metric first in the grid', wait: function (d) { "
      "var r = d.querySelectorAll('#scorecard-rows tr.scorecard-metric'); "
      "return r.length === 2 && r[0].textContent.indexOf('Net new clients') >= 0 && "
      "r[1].textContent.indexOf('Customer deposits') >= 0; }}",
  };
  std::string dom = duvev_site::RunDriver("scorecardadmin", "Sc0recard-pass", "/duv-ev/modules/default?key=" + key,
                                          steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("data-seen-ytd=\"123.4\""), std::string::npos) << seen.substr(0, 3000);
  // The amber status has its colour (the stylesheet's amber ground).
  EXPECT_NE(seen.find("data-seen-rag=\"rag rag-amber rgb(255, 241, 209)\""), std::string::npos) << seen.substr(0, 3000);

  // Stored: two metrics, the new one numbered and first by its order index.
  std::vector<M> stored;
  auto q = site.app->NewQuery()->From("tb_" + kApp + "_" + y + "_BusinessDriverL1");
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&stored, 0, true);
  q->Close();
  ASSERT_EQ(stored.size(), 1u);
  List metrics = stored[0].Get("businessmetric").Items();
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[1].AsM().GetString("DataPoint"), "Net new clients");
  EXPECT_EQ(metrics[1].AsM().GetString("id").rfind("BM", 0), 0u);
  EXPECT_LT(metrics[1].AsM().GetInt("orderindex"), metrics[0].AsM().GetInt("orderindex"));
}

}  // namespace
