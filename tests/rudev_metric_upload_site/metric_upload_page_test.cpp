// rud-ev's metric upload page through the whole site in headless Chromium: on a fresh site (the template
// folder made at start) the person downloads the template, fills it in a spreadsheet program (openpyxl
// here, storing what a person types: 1234, 58.5 % held as 0.585, a year cell with a number format),
// uploads it through the dialog and sees its rows for review (A to G as the spreadsheet shows them, the
// values as stored, a percent cell as the percentage it shows) and their uploads in the history list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev_site {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// A rud-ev role with the Read and Upload rights on the metric upload, and its one holder.
void AddUploader(Site& s, const std::string& role, const std::string& login, const std::string& password) {
  AddGroup(role);
  AddUser(login, password, {role});
  Insert(s.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", role}, {"accessid", "RBMETRICUPLOAD"},
           {"url", "/metricupload/default"}, {"allowstatus", true},
           {"global", Value(M{{"read", true}, {"upload", true}})}, {"region", Value(M())}, {"country", Value(M())}});
}

// A step's script (d the frame's document, w its window) that puts the workbook's bytes into the upload
// dialog's file field under the name and sends it.
std::string UploadScript(const std::string& bytes, const std::string& name) {
  return "var b = w.atob('" + toolkit::Base64Encode(bytes) + "'), u = new w.Uint8Array(b.length);"
         " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
         " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], '" + name + "'));"
         " d.getElementById('metric-upload-file').files = dt.files; d.getElementById('metric-upload-send').click();";
}

TEST(MetricUploadSite, TheTemplateIsFilledUploadedAndItsRowsReviewed) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  const fs::path tplDir = fs::path(s.workdir) / "apps/rud-ev/assets/template";
  fs::create_directories(tplDir);
  AddGroup("RB_METRICS");
  AddUser("mona", "Mona-pass-1", {"RB_METRICS"});
  Insert(s.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "RB_METRICS"}, {"accessid", "RBMETRICUPLOAD"},
           {"url", "/metricupload/default"}, {"allowstatus", true},
           {"global", Value(M{{"read", true}, {"upload", true}})}, {"region", Value(M())}, {"country", Value(M())}});
  // A category with the key metric, and an earlier upload of mona's recorded on it.
  Insert(s.app, "BusinessDriverL1",
         M{{"_id", int64_t{41}}, {"name", "Browser growth"}, {"seq", int64_t{1}},
           {"businessmetric",
            Value(toolkit::List{Value(M{{"bmid", "BM41"}, {"metrictype", "Percentage"}, {"DataPoint", "Browser deposits"},
                                        {"orderindex", int64_t{1}},
                                        {"MetricFiles", Value(toolkit::List{Value(M{
                                            {"filename", "earlier-upload.xlsx"}, {"monthyear", int64_t{202402}},
                                            {"uploadedat", Value(toolkit::Time::Now())}, {"uploadername", "mona"}})})}})})}});

  // First visit: the template is written and offered; the link fetches the workbook with the session.
  std::vector<std::string> download = {
      "{what: 'the dialog', wait: function (d) { return d.title === 'Metric Upload \\u2013 Retail Banking' &&"
      " d.getElementById('metric-template-download'); },"
      " act: function (d, w) { w.HTMLAnchorElement.prototype.click = function () {};"
      " d.getElementById('metric-template-download').click(); }}",
      "{what: 'the download link', wait: function (d) { var a = d.getElementById('metric-template-link');"
      " return a && a.getAttribute('href') === '/rud-ev/static/template/TemplateRBMetrics.xlsx'; },"
      " act: function (d, w) { w.fetch(d.getElementById('metric-template-link').href, {credentials: 'same-origin'})"
      ".then(function (r) { return r.arrayBuffer().then(function (b) {"
      " w.parent.document.body.setAttribute('data-fetched', r.status + ':' + b.byteLength); }); }); }}",
      "{what: 'the workbook fetched', wait: function (d, w) {"
      " return /^200:[1-9]/.test(w.parent.document.body.getAttribute('data-fetched') || ''); }}",
  };
  std::string dom = browser_driver::RunChromium(DriverURL("mona", "Mona-pass-1", "/rud-ev/metricupload/default", download, 20000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  ASSERT_TRUE(fs::exists(tplDir / "TemplateRBMetrics.xlsx"));

  // The person fills one row.
  const fs::path filled = fs::path(s.root) / "filled.xlsx";
  const std::string fill =
      "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.load_workbook(sys.argv[1]); ws = wb.worksheets[0];"
      " ws.append(['replace', 'BM41', 'ID', 'actuals', 2024, 'constant', 'Mar', 1234, 0.585]);"
      " ws['E2'].number_format = '0'; ws['I2'].number_format = '0.0%'; wb.save(sys.argv[2])\" '" +
      (tplDir / "TemplateRBMetrics.xlsx").string() + "' '" + filled.string() + "'";
  ASSERT_EQ(std::system(fill.c_str()), 0);
  const std::string bytes = site_common::ReadBytes(filled);
  ASSERT_FALSE(bytes.empty());

  // The metric-file folder as it stands: other tests of the binary may have left workbooks there.
  const fs::path stored = fs::path(s.workdir) / "data/rud-ev/metricfile";
  auto storedNames = [&stored] {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(stored, ec))
      if (e.path().filename().string()[0] != '.') names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = storedNames();

  // Second visit: the upload through the dialog, the rows for review, the history.
  std::vector<std::string> upload = {
      "{what: 'the upload form', wait: function (d) { return d.getElementById('metric-upload-file'); },"
      " act: function (d, w) { var b = w.atob('" + toolkit::Base64Encode(bytes) + "'), u = new w.Uint8Array(b.length);"
      " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'Browser metrics.xlsx'));"
      " d.getElementById('metric-upload-file').files = dt.files;"
      " d.getElementById('metric-upload-send').click(); }}",
      "{what: 'the row for review', wait: function (d) { var rows = d.querySelectorAll('#metric-upload-rows tbody tr');"
      " if (rows.length !== 1 || d.getElementById('metric-upload-review').hidden) return false;"
      " var c = Array.prototype.map.call(rows[0].cells, function (td) { return td.textContent; });"
      " return c[1] === 'replace' && c[2] === 'BM41' && c[3] === 'Percentage' && c[6] === '2024' && c[8] === 'Mar' &&"
      " c[9] === '1234' && c[10] === '58.5' && c[11] === '' && c[c.length - 1] === 'OK' &&"
      " d.getElementById('metric-upload-status').className.indexOf('ok') >= 0; }}",
      "{what: 'the history', wait: function (d) { return Array.prototype.some.call("
      " d.querySelectorAll('#metric-history tbody tr'), function (tr) {"
      " return tr.textContent.indexOf('earlier-upload.xlsx') >= 0 && tr.textContent.indexOf('Browser deposits') >= 0 &&"
      " tr.textContent.indexOf('Feb 2024') >= 0; }); }}",
  };
  dom = browser_driver::RunChromium(DriverURL("mona", "Mona-pass-1", "/rud-ev/metricupload/default", upload, 20000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The workbook stays in the metric-file folder under its random name: one file more than before.
  size_t count = 0;
  for (const auto& name : storedNames()) count += !before.count(name);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(storedNames().size(), before.size() + 1);
}

std::vector<M> ReadRows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) (void)cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// A workbook typed in a spreadsheet program is uploaded, its rows reviewed and processed through the
// dialog: the page says how many values were staged, and the staged and total rows hold what was typed
// under the month and geography of the rows. "Process" before any upload says why nothing happens. The
// reading answers "0" for the value columns after a row's last cell, so each row stages 19 values.
TEST(MetricUploadSite, TheReviewedRowsAreProcessedIntoStagedValuesAndRegionTotals) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  AddUploader(s, "RB_PROCESS", "pia", "Pia-pass-1");
  Insert(s.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", "IDP"}, {"Major_Region", "AME"},
                            {"Region", "South Asia"}, {"Country", "Indoprocess"}});
  Insert(s.app, "BusinessDriverL1",
         M{{"_id", int64_t{42}}, {"name", "Processing"}, {"seq", int64_t{2}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM42"}, {"MetricType", "PERCENTAGE"},
                                                          {"DataPoint", "Processed share"}, {"isrollup", true}})})}});

  const fs::path filled = fs::path(s.root) / "process.xlsx";
  const std::string write =
      "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet 1';"
      " ws.append(['Upload Type', 'Metric', 'Country', 'Scenario', 'Year', 'FX', 'Reporting Month', 'YTD', 'Jan', 'Feb']);"
      " ws.append(['replace', 'BM42', 'IDP', 'actuals', 2025, 'constant', 'Feb', None, 0.585, 1234]);"
      " ws.append(['replace', 'BM42', 'IDP', 'budget', 2025, 'constant', 'Feb', None, 0.6]);"
      " ws['I2'].number_format = '0.0%'; ws['I3'].number_format = '0.0%'; ws['E2'].number_format = '0';"
      " wb.save(sys.argv[1])\" '" + filled.string() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0);
  const std::string bytes = site_common::ReadBytes(filled);

  std::vector<std::string> steps = {
      "{what: 'the process button', wait: function (d) { return d.getElementById('metric-process-send'); },"
      " act: function (d) { d.getElementById('metric-process-send').click(); }}",
      "{what: 'the refusal without rows', wait: function (d) { var st = d.getElementById('metric-process-status');"
      " return !st.hidden && st.textContent.indexOf('no reviewed rows') >= 0; },"
      " act: function (d, w) { " + UploadScript(bytes, "Processed metrics.xlsx") + " }}",
      "{what: 'the rows for review', wait: function (d) { var rows = d.querySelectorAll('#metric-upload-rows tbody tr');"
      " return rows.length === 2 && !d.getElementById('metric-upload-review').hidden &&"
      " rows[0].cells[rows[0].cells.length - 1].textContent === 'OK' &&"
      " rows[1].cells[rows[1].cells.length - 1].textContent === 'OK'; },"
      " act: function (d) { d.getElementById('metric-process-send').click(); }}",
      "{what: 'the answer', wait: function (d) { var st = d.getElementById('metric-process-status');"
      " return !st.hidden && st.textContent.indexOf('Staged 3 values') === 0 && st.className.indexOf('ok') >= 0 &&"
      " d.getElementById('metric-process-progress').hidden; }}",
  };
  const std::string dom =
      browser_driver::RunChromium(DriverURL("pia", "Pia-pass-1", "/rud-ev/metricupload/default", steps, 8000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  std::map<std::string, M> staged;
  for (const M& r : ReadRows(s.app, "BusinessMetricsDataTemp"))
    if (r.GetString("bmid") == "BM42") staged[r.GetString("keyid")] = r;
  ASSERT_TRUE(staged.count("BM42|IDP|Jan-2025|CONSTANT"));
  const M jan = staged["BM42|IDP|Jan-2025|CONSTANT"];
  // The percent cells as the percentages they show.
  EXPECT_DOUBLE_EQ(jan.Get("actual").Float(), 58.5);
  EXPECT_DOUBLE_EQ(jan.Get("budget").Float(), 60);
  EXPECT_EQ(jan.GetInt("shortperiodnumber"), 202501);
  EXPECT_EQ(jan.GetInt("latestyearmonth"), 20252);
  EXPECT_EQ(jan.GetString("majorregion"), "AME");
  EXPECT_EQ(jan.GetString("country"), "Indoprocess");
  EXPECT_EQ(jan.GetString("createdby"), "pia");
  EXPECT_DOUBLE_EQ(staged["BM42|IDP|Feb-2025|CONSTANT"].Get("actual").Float(), 1234);
  // The periods after the rows' last cells were left blank: nothing is staged for them (no zeros).
  for (const char* period : {"Mar", "Dec", "Q1", "HY1", "FY"})
    EXPECT_FALSE(staged.count(std::string("BM42|IDP|") + period + "-2025|CONSTANT")) << period;
  for (const char* code : {"AME", "GLOBAL"}) {
    const M total = staged[std::string("BM42|") + code + "|Jan-2025|CONSTANT"];
    EXPECT_DOUBLE_EQ(total.Get("actual").Float(), 58.5) << code;
    EXPECT_DOUBLE_EQ(total.Get("budget").Float(), 60) << code;
    EXPECT_EQ(total.GetString("countrycode"), code);
  }
}

// Column B named by the key metric's name as the template's "Key metrics" sheet lists it: the review shows
// the code; a name no key metric has is refused at review; the history lists the upload under the metric.
TEST(MetricUploadSite, AKeyMetricNamedByItsNameIsTakenUnderItsCode) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  AddUploader(s, "RB_NAMED", "nina", "Nina-pass-1");
  Insert(s.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", "NMD"}, {"Major_Region", "AME"},
                            {"Region", "South Asia"}, {"Country", "Namedland"}});
  Insert(s.app, "BusinessDriverL1",
         M{{"_id", int64_t{61}}, {"name", "Named growth"}, {"seq", int64_t{3}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM61"}, {"MetricType", "DOLLAR"},
                                                          {"DataPoint", "Named deposits"}, {"isrollup", true}})})}});
  const fs::path filled = fs::path(s.root) / "named.xlsx";
  const std::string write =
      "/usr/bin/python3 -c \"import openpyxl, sys; wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet 1';"
      " ws.append(['Upload Type', 'Metric', 'Country', 'Scenario', 'Year', 'FX', 'Reporting Month', 'YTD', 'Jan']);"
      " ws.append(['replace', ' named DEPOSITS ', 'NMD', 'actuals', 2025, 'constant', 'Jan', None, 12.5]);"
      " ws.append(['replace', 'Unheard of', 'NMD', 'actuals', 2025, 'constant', 'Jan', None, 3]);"
      " wb.save(sys.argv[1])\" '" + filled.string() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0);
  const std::string bytes = site_common::ReadBytes(filled);
  std::vector<std::string> steps = {
      "{what: 'the upload form', wait: function (d) { return d.getElementById('metric-upload-file') &&"
      " d.getElementById('metric-template-hint').textContent.indexOf('Key metrics') >= 0; },"
      " act: function (d, w) { " + UploadScript(bytes, "Named metrics.xlsx") + " }}",
      "{what: 'the name taken as its code, the unknown name refused', wait: function (d) {"
      " var rows = d.querySelectorAll('#metric-upload-rows tbody tr'); if (rows.length !== 2) return false;"
      " var a = Array.prototype.map.call(rows[0].cells, function (td) { return td.textContent; });"
      " var b = Array.prototype.map.call(rows[1].cells, function (td) { return td.textContent; });"
      " return a[2] === 'BM61' && a[3] === 'DOLLAR' && a[a.length - 1] === 'OK' &&"
      " b[2] === 'Unheard of' && b[b.length - 1].indexOf('Metric Unheard of is not a key metric') >= 0; }}",
      "{what: 'the upload in the history under its key metric and month', wait: function (d) { return Array.prototype.some.call("
      " d.querySelectorAll('#metric-history tbody tr'), function (tr) { return tr.cells.length === 6 &&"
      " tr.cells[0].textContent === 'Named growth' && tr.cells[1].textContent === 'Named deposits' &&"
      " tr.cells[2].textContent === 'Jan 2025' && tr.cells[5].textContent === 'nina'; }); }}",
  };
  const std::string dom =
      browser_driver::RunChromium(DriverURL("nina", "Nina-pass-1", "/rud-ev/metricupload/default", steps, 8000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
}  // namespace rudev_site
