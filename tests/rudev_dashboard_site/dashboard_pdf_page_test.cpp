// rud-ev's dashboard saved as PDF in a real browser, over a seeded category with one key metric and its
// figures: the administrator opens the scorecard tab, chooses the category in the editor (its metrics'
// names, units and directions in inputs and list boxes), types and saves an agenda item and presses
// "Save as PDF". The saved file is a document on A4 pages whose texts are text (pdftotext finds the key
// metric's name and the figure the grid shows, the saved agenda item and the choices of the pickers),
// with no list box's options run together and no button's words, every page rendered by pdftoppm and
// the metric's red status printed in its colour. At 1,440 pixels the tabs fit their cards, and a chart
// without figures says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

void PdfSeed(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

void PdfFigure(const dalven::ConnectionPtr& conn, const std::string& metric, int64_t period, double actual, double budget) {
  PdfSeed(conn, "BusinessMetricsData",
      M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", metric}, {"countrycode", "GLOBAL"}, {"country", "GLOBAL"},
        {"fx", "constant"}, {"year", Value(period / 100)}, {"shortperiodnumber", Value(period)},
        {"actual", Value(actual)}, {"budget", Value(budget)}, {"forecast", Value(0.0)}});
}

class DashboardPdfPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
  // The agenda item the page saves goes again: the scorecard tests count the agenda's items.
  void TearDown() override {
    if (browser_driver::ChromiumPath().empty()) return;
    auto q = rudev_site::StartSite().app->NewQuery()->From("SharedAgenda")->Where(dalven::Eq("bdid", "PBD1"))->Delete();
    EXPECT_FALSE(q->Exec(M()));
    q->Close();
  }
};

TEST_F(DashboardPdfPageTest, ThePdfIsTextOnA4PagesWithTheTypedValuesAndNoControls) {
  rudev_site::Site& site = rudev_site::StartSite();
  const int64_t year = toolkit::Time::Now().UTC().Year();
  List metrics;
  metrics.push_back(Value(M{{"id", "PM1"}, {"DataPoint", "Printed deposits"}, {"description", "Deposits of the PDF"},
                            {"MetricType", "#"}, {"DecimalFormat", "0"}, {"valuetype", 1}, {"type", "period"},
                            {"orderindex", 1}}));
  PdfSeed(site.app, "BusinessDriverL1", M{{"_id", 7701}, {"idx", "PSC1"}, {"name", "Printed clients"},
                                      {"description", "Clients of the PDF"}, {"businessmetric", Value(metrics)},
                                      {"seq", int64_t{77}}});
  PdfFigure(site.app, "PM1", year * 100 + 3, 4321, 4000);
  PdfFigure(site.app, "PM1", year * 100 + 17, 4321, 4000);
  PdfSeed(site.app, "BusinessMetricsRAGData", M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "PM1"}, {"country", "GLOBAL"},
                                            {"fx", "constant"}, {"year", Value(year)}, {"mar", "red"}});
  PdfSeed(site.app, "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "PBD1"}, {"Name", "Print drivers"},
                                           {"parentid", "PSC1"}, {"Seq", 1}});

  const std::string keep = "w.parent.document.body.setAttribute";
  const std::vector<std::string> steps = {
      "{what: 'the scorecard tab', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the grid with the printed metric', wait: function (d) { var b = d.getElementById('sc-grid-box');"
      " var r = d.querySelector('#sc-body tr[data-metric=PM1]');"
      " return b && b.hasAttribute('data-loaded') && r && d.querySelector('#bm-category option[value=\"7701\"]'); },"
      " act: function (d, w) { var r = d.querySelector('#sc-body tr[data-metric=PM1]');"
      " " + keep + "('data-ytd', r.cells[3].textContent.trim());"
      " var c = d.getElementById('bm-category'); c.value = '7701'; c.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the category in the editor and the agenda drawn', wait: function (d) {"
      " return d.querySelector('#bm-rows tr[data-definition=PM1]') && d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') &&"
      " d.querySelector('#agenda-body tr[data-driver=PBD1] input.agenda-name'); },"
      " act: function (d) { var r = d.querySelector('#agenda-body tr[data-driver=PBD1]');"
      " r.querySelector('input.agenda-name').value = 'Print the agenda item'; r.querySelector('select.agenda-rag').value = 'green';"
      " r.querySelector('input.agenda-leads').value = 'Pat, Quinn'; d.getElementById('agenda-save').click(); }}",
      "{what: 'the agenda saved and drawn again', wait: function (d) { var s = d.getElementById('agenda-status');"
      " var i = d.querySelector('#agenda-body tr[data-driver=PBD1] input.agenda-name');"
      " return !s.hidden && s.textContent === 'The agenda is saved.' && i && i.value === 'Print the agenda item'; },"
      " act: function (d, w) { w.open = function () { return null; }; d.getElementById('dashboard-save-pdf').click(); }}",
      "{what: 'the link of the PDF', wait: function (d) { var a = d.getElementById('dashboard-pdf-link');"
      " return !a.hidden && d.getElementById('dashboard-pdf-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { var href = d.getElementById('dashboard-pdf-link').getAttribute('href');"
      " " + keep + "('data-pdf-file', href.slice(href.lastIndexOf('/') + 1)); }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string ytd = browser_driver::BodyAttribute(dom, "data-ytd");
  ASSERT_FALSE(ytd.empty());
  const std::string name = browser_driver::BodyAttribute(dom, "data-pdf-file");
  const std::filesystem::path pdf = std::filesystem::path(site.workdir) / "apps/rud-ev/assets/download" / name;
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf)) << pdf;

  const site_common::PdfReading read = site_common::ReadPdf(pdf, site.root + "/rudev-pdf-page");
  ASSERT_GT(read.Pages, 1) << read.Info;
  // Every page is A4 (portrait or landscape).
  size_t a4 = 0;
  for (size_t at = 0; (at = read.Info.find("(A4)", at)) != std::string::npos; ++at) ++a4;
  EXPECT_EQ(a4, static_cast<size_t>(read.Pages)) << read.Info;
  for (const std::string& t : {std::string("Scorecard & Initiatives"), std::string("Printed deposits"),
                               std::string("Deposits of the PDF"), ytd, std::string("Print the agenda item"),
                               std::string("Pat, Quinn"), std::string("Clients of the PDF")})
    EXPECT_NE(read.Text.find(t), std::string::npos) << t << "\n" << read.Text.substr(0, 4000);
  for (const char* t : {"NumberAmountPercent", "HigherLower", "No statusRedAmberGreen", "EditMoveRemove", "Save the agenda",
                        "Add an item"})
    EXPECT_EQ(read.Text.find(t), std::string::npos) << t << "\n" << read.Text.substr(0, 4000);
  // Every page rendered, and the metric's red status in its colour on one of them.
  ASSERT_EQ(read.Rendered.size(), static_cast<size_t>(read.Pages));
  size_t red = 0;
  for (const auto& page : read.Rendered) {
    const site_common::PixelCount c = site_common::CountPixels(page, 0xc6, 0x28, 0x28);
    EXPECT_GT(c.Inked, 0u) << page;
    red += c.Matching;
  }
  EXPECT_GT(red, 20u) << "no page shows the status red";
  std::filesystem::remove(pdf);
}

// At a 1,440-pixel window nothing of the initiatives tab or the scorecard tab sticks out of its card (the
// scorecard's grid scrolls within its own box), and a chart fed no figure other than zero says "No
// figures yet" in place of its axes until figures come.
TEST_F(DashboardPdfPageTest, TheTabsFitTheirCardsAndAChartWithoutFiguresSaysSo) {
  rudev_site::Site& site = rudev_site::StartSite();
  const std::string keep = "w.parent.document.body.setAttribute";
  const std::string outOfCard = site_common::kOutOfCard;
  const std::string show =
      "w.RudEvCharts.show('figure-lifecycle', {title: 'Initiatives by life cycle', labels: ['Acquire'], table: 'table-lifecycle',"
      " datasets: [{label: 'CB-led', data: [FIGURE]}]});";
  auto showing = [&](const std::string& figure) {
    std::string s = show;
    s.replace(s.find("FIGURE"), 6, figure);
    return s;
  };
  const std::vector<std::string> steps = {
      "{what: 'the initiatives tab with its summary at 1,440 pixels', wait: function (d, w) { var b = d.getElementById('dashboard-summary');"
      " return w.innerWidth === 1440 && b && b.hasAttribute('data-loaded') && !d.getElementById('dashboard-part-initiatives').hidden; },"
      " act: function (d, w) { " + outOfCard + " " + keep + "('data-out-initiatives', outOfCard(d, w) || 'none'); " + showing("0") + " }}",
      "{what: 'the chart without figures says so', wait: function (d, w) { var f = d.getElementById('figure-lifecycle');"
      " var note = f.querySelector('.chart-empty'), c = d.getElementById('chart-lifecycle');"
      " return note && !note.hidden && note.textContent === 'No figures yet' && !c.getClientRects().length &&"
      " !w.Chart.getChart(c) && c.getAttribute('data-drawn') === '0'; },"
      " act: function (d, w) { " + showing("3") + " }}",
      "{what: 'with a figure the chart is drawn again', wait: function (d, w) { var f = d.getElementById('figure-lifecycle');"
      " var c = d.getElementById('chart-lifecycle');"
      " return f.querySelector('.chart-empty').hidden && c.getClientRects().length && w.Chart.getChart(c) &&"
      " c.getAttribute('data-drawn') === '1'; },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the scorecard tab with its grid', wait: function (d) { var b = d.getElementById('sc-grid-box');"
      " return b && b.hasAttribute('data-loaded') && !d.getElementById('dashboard-part-scorecard').hidden &&"
      " d.getElementById('panel-sharedagenda').hasAttribute('data-loaded'); },"
      " act: function (d, w) { " + outOfCard + " " + keep + "('data-out-scorecard', outOfCard(d, w) || 'none'); }}",
  };
  const std::string dom = browser_driver::RunChromium(
      rudev_site::DriverURL("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000),
      "--dump-dom --window-size=1440,900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-out-initiatives"), "none");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-out-scorecard"), "none");
}

}  // namespace
