// The metric upload page in a real browser: the seeded administrator chooses the year and month,
// downloads the owner workbook of a key metric, fills it (with openpyxl, as a person fills it in a
// spreadsheet program), uploads it, confirms the question about the month already published, stages the
// rows and sees the outcome; the staged rows and the notification are then in the store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

constexpr const char* kYear = "2119";
constexpr const char* kTable = "cb_2119_BusinessDriverL1";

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

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table));
  EXPECT_FALSE(err) << err.Text();
  return rows;
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MetricUploadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "openpyxl is missing";
    webcb_site::StartSite();
  }
};

// The page's steps up to the chosen year, month and metric.
std::string ChooseYearAndMonth() {
  return std::string("{what: 'the upload page', wait: function (d, w) { return w.location.pathname === "
                     "'/web-cb/metricupload/default' && d.title === 'PXQ \\u2013 Metric upload' && "
                     "d.getElementById('metric-upload').getAttribute('data-loaded') === '1' &&"
                     " d.getElementById('mu-month').type === 'month'; },"
                     " act: function (d, w) { d.getElementById('mu-year').value = '") +
         kYear +
         "'; d.getElementById('mu-year').dispatchEvent(new w.Event('change'));"
         " d.getElementById('mu-month').value = '" + kYear + "-03'; }}";
}

TEST_F(MetricUploadPageTest, TheAdministratorDownloadsFillsUploadsAndStagesAnOwnerWorkbook) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The year's one category with one key metric, its summary driver, and a published value of the month.
  Clear(site.app, kTable);
  Clear(site.app, "cb_2119_SummaryBusinessDriver");
  for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsNotification"}) Clear(site.app, t);
  webcb::BusinessMetric metric;
  metric.Id = "BMW1";
  metric.DataPoint = "Browser deposits";
  metric.MetricType = "NUMERIC";
  metric.DecimalFormat = "1";
  webcb::BusinessDriverL1Model category;
  category.Id = 71;
  category.Idx = "C71";
  category.Name = "Browser category";
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(metric);
  Save(site.app, kTable, Value(&category));
  webcb::SummaryBusinessDriverModel driver;
  driver.Id = toolkit::ObjectId::New();
  driver.Idx = "D71";
  driver.Parentid = "C71";
  Save(site.app, "cb_2119_SummaryBusinessDriver", Value(&driver));
  webcb::BusinessMetricsDataModel live;
  live.Id = toolkit::ObjectId::New();
  live.BMId = "BMW1";
  live.BusinessMetric = "Browser deposits";
  live.Period = toolkit::Time::Date(2119, 3, 1);
  live.CountryCode = "GLOBAL";
  Save(site.app, "BusinessMetricsData", Value(&live));

  // First visit: the workbook of the metric is written and offered for download.
  std::vector<std::string> download = {
      ChooseYearAndMonth(),
      "{what: 'the key metric of the year', wait: function (d) {"
      " return d.querySelector('#mu-metrics input[value=\"BMW1\"]'); },"
      " act: function (d) { d.getElementById('mu-template').click(); }}",
      "{what: 'the download link', wait: function (d) { var a = d.getElementById('mu-template-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/web-cb/static/template/') === 0 &&"
      " d.getElementById('mu-template-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.parent.document.body.setAttribute('data-workbook', d.getElementById('mu-template-link').textContent); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/metricupload/default", download, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string marker = "data-workbook=\"";
  const size_t at = dom.find(marker);
  ASSERT_NE(at, std::string::npos);
  const std::string name = dom.substr(at + marker.size(), dom.find('"', at + marker.size()) - at - marker.size());
  fs::path tpl = fs::path(site.webcb->TemplatePath);
  if (tpl.is_relative()) tpl = fs::path(site.workdir) / tpl;
  ASSERT_TRUE(fs::exists(tpl / name)) << name;

  // The person fills the GLOBAL row's year-to-date actual and status, and adds a row whose metric differs
  // from the key metric's only in letter case.
  const fs::path filled = fs::temp_directory_path() / ("pxq-page-" + toolkit::ObjectId::New().Hex() + ".xlsx");
  const std::string fill = "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.load_workbook(sys.argv[1]);"
                           " ws = wb.worksheets[0]; ws['I2'] = 42; ws['J2'] = 'g';"
                           " ws.append(['x', ws['B2'].value, 'browser deposits', 'x', 'GLOBAL', 'GLOBAL', 'Numeric Value', 'No Decimal', 5, 'G']);"
                           " wb.save(sys.argv[2])\" '" +
                           (tpl / name).string() + "' '" + filled.string() + "'";
  ASSERT_EQ(std::system(fill.c_str()), 0);
  const std::string bytes = ReadBytes(filled);
  fs::remove(filled);
  ASSERT_FALSE(bytes.empty());

  // Second visit: the upload, the question confirmed, the rows staged.
  std::vector<std::string> upload = {
      ChooseYearAndMonth(),
      "{what: 'the workbook chosen', wait: function (d) { return d.querySelector('#mu-metrics input[value=\"BMW1\"]'); },"
      " act: function (d, w) { var b = w.atob('" + toolkit::Base64Encode(bytes) + "'), u = new w.Uint8Array(b.length);"
      " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'Browser owner.xlsx'));"
      " d.getElementById('mu-file').files = dt.files;"
      " d.getElementById('mu-upload').click(); }}",
      // The question about the month already published, asked in the page with its list.
      "{what: 'the question in the page', wait: function (d) { var q = d.getElementById('webcb-ask'); return q && q.open; },"
      " act: function (d, w) { w.parent.document.body.setAttribute('data-question', d.getElementById('webcb-ask-list').textContent);"
      " d.getElementById('webcb-ask-yes').click(); }}",
      "{what: 'the rows read', wait: function (d) { if (!(d.getElementById('metric-upload').getAttribute('data-stage') === 'uploaded' &&"
      " d.querySelectorAll('#mu-row-body tr.mu-row').length > 0 && !d.getElementById('mu-process').hidden)) return false;"
      // The row of "browser deposits" is named below the status.
      " var n = d.getElementById('mu-upload-notes');"
      " if (n.hidden || n.querySelectorAll('li').length !== 1 || n.textContent.indexOf('\"browser deposits\" matches no key metric') !== 0)"
      "  throw new Error('the notes: ' + n.textContent); return true; },"
      " act: function (d) { d.getElementById('mu-process').click(); }}",
      "{what: 'the rows staged and the upload in the history', wait: function (d) {"
      " var s = d.getElementById('mu-process-status');"
      " return d.getElementById('metric-upload').getAttribute('data-stage') === 'staged' && s.className.indexOf('ok') >= 0 &&"
      " Array.prototype.some.call(d.querySelectorAll('#mu-history-body tr.mu-upload'),"
      // The upload's time in the pages' one form of a time, never the stored ISO text.
      "   function (tr) { return tr.textContent.indexOf('Browser deposits') >= 0 &&"
      "   /\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}/.test(tr.textContent) && !/\\d{4}-\\d{2}-\\d{2}/.test(tr.textContent); }); }}",
  };
  dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/metricupload/default", upload, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_NE(dom.find("data-question=\"Browser deposits - Mar 2119"), std::string::npos) << "the question was asked";

  // The staged row of the GLOBAL row, and one notification for the metric.
  std::vector<M> staged;
  for (const auto& r : Rows(site.app, "BusinessMetricsDataTemp"))
    if (r.GetString("bmid") == "BMW1") staged.push_back(r);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].GetString("countrycode"), "GLOBAL");
  EXPECT_DOUBLE_EQ(staged[0].GetFloat64("actualytd"), 42);
  EXPECT_EQ(staged[0].GetString("rag"), "green");
  std::vector<M> notices;
  for (const auto& r : Rows(site.app, "BusinessMetricsNotification"))
    if (r.GetString("bmid") == "BMW1") notices.push_back(r);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].GetString("updated_by"), "admin");
}

}  // namespace
