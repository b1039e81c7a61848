// The dashboard's scorecard panel in a real browser: the seeded administrator signs in, sees the grid of
// a year with its figures, status colours and "N/A", switches to one major region and sees its columns,
// and saves the scorecard to a workbook, which arrives in the template folder and opens with the
// project's reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"
#include "workbook_check/workbook_check.h"

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2117;

void Save(const dalven::ConnectionPtr& conn, const std::string& table, const Value& doc) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", doc}});
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

void Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

webcb::BusinessMetricsDataModel Row(const std::string& bmid, const std::string& country, const std::string& major,
                                    double ytd, const std::string& rag) {
  webcb::BusinessMetricsDataModel r;
  r.Id = toolkit::ObjectId::New();
  r.BMId = bmid;
  r.Period = toolkit::Time::Date(kYear, 3, 1);
  r.Year = kYear;
  r.Country = r.CountryCode = country;
  r.MajorRegion = r.Region = major;
  r.ActualYTD = ytd;
  r.Budget = ytd - 1;
  r.Target = 100;
  r.Baseline = 50;
  r.RAG = rag;
  r.UpdatedDate = toolkit::Time::Date(kYear + 1, 1, 1);
  return r;
}

class ScorecardPanelPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    REQUIRE_OPENPYXL();
    webcb_site::StartSite();
  }
};

TEST_F(ScorecardPanelPageTest, TheAdministratorSeesTheGridSwitchesToARegionAndSavesTheWorkbook) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData");
  const std::string table = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  Clear(site.app, table);
  Clear(site.app, "Region");
  Clear(site.app, "BusinessMetricsData");
  for (const auto& [major, country, code] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"AME", "Canada", "CA"}, {"ASA", "India", "IN"}}) {
    Save(site.app, "Region", Value(M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", major}, {"Region", major},
                                     {"Country", country}, {"CountryCode", code}, {"IsDeleted", false}}));
  }
  webcb::BusinessMetric shown, missing;
  shown.Id = "BMP1";
  shown.DataPoint = "Panel deposits";
  shown.Description = "Panel deposits";
  shown.MetricType = "NUMERIC";
  shown.DecimalFormat = "1";
  shown.ValueType = 1;
  missing = shown;
  missing.Id = "BMP2";
  missing.DataPoint = missing.Description = "Panel without values";
  webcb::BusinessDriverL1Model category;
  category.Id = 81;
  category.Idx = "C81";
  category.Name = "Panel category";
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(shown);
  category.BusinessMetric.push_back(missing);
  Save(site.app, table, Value(&category));
  for (auto r : {Row("BMP1", "GLOBAL", "GLOBAL", 42.5, "green"), Row("BMP1", "AME", "AME", 12.5, "red"),
                 Row("BMP1", "ASA", "ASA", 7, "amber")})
    Save(site.app, "BusinessMetricsData", Value(&r));

  const std::string y = std::to_string(kYear);
  std::vector<std::string> steps = {
      "{what: 'the scorecard panel', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " return p && !p.hidden && p.getAttribute('data-loaded') === '1' && d.getElementById('sc-region').options.length > 2; },"
      " act: function (d, w) { d.getElementById('sc-year').value = '" + y + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the grid of the year', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " var r = d.querySelector('#sc-body tr[data-metric=\"BMP1\"]'), n = d.querySelector('#sc-body tr[data-metric=\"BMP2\"]');"
      " return p.getAttribute('data-loaded') === '1' && r && n && r.cells[4].textContent === '42.5' &&"
      " r.cells[4].classList.contains('rag-green') && n.cells[3].textContent === 'N/A' &&"
      " r.querySelector('td.rag-red') && r.cells[0].textContent === 'Panel category'; },"
      " act: function (d, w) { var s = d.getElementById('sc-region'); s.value = 'AME'; s.dispatchEvent(new w.Event('change'));"
      " d.getElementById('sc-show').click(); }}",
      "{what: 'the region view', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " var ths = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (t) { return t.textContent; });"
      " var r = d.querySelector('#sc-body tr[data-metric=\"BMP1\"]');"
      " return p.getAttribute('data-loaded') === '1' && ths.indexOf('AME') >= 0 && ths.indexOf('ASA') < 0 && r &&"
      " r.cells[4].textContent === '12.5' && d.getElementById('sc-country').options.length === 2; },"
      " act: function (d) { d.getElementById('sc-export').click(); }}",
      "{what: 'the workbook written', wait: function (d) { var a = d.getElementById('sc-export-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/web-cb/static/template/') === 0 &&"
      " d.getElementById('sc-export-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.parent.document.body.setAttribute('data-workbook', d.getElementById('sc-export-link').textContent); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  const std::string marker = "data-workbook=\"";
  const size_t at = dom.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::string name = dom.substr(at + marker.size(), dom.find('"', at + marker.size()) - at - marker.size());
  fs::path folder = fs::path(site.webcb->TemplatePath);
  if (folder.is_relative()) folder = fs::path(site.workdir) / folder;
  ASSERT_TRUE(fs::exists(folder / name)) << name;
  const auto sheets = workbook_check::ReadWorkbook((folder / name).string());
  ASSERT_EQ(sheets.size(), 1u);
  const auto& s = sheets[0];
  EXPECT_EQ(s.At("B5"), "Panel category");
  EXPECT_EQ(s.At("C5"), "Panel deposits");
  EXPECT_EQ(s.At("F5"), "12.5");
  EXPECT_EQ(s.fills.at("F5").color, "F74E4E");
  EXPECT_EQ(s.At("H3"), "AME");
  EXPECT_EQ(s.At("C6"), "Panel without values");
  EXPECT_EQ(s.At("F6"), "");
  fs::remove(folder / name);
}

}  // namespace
