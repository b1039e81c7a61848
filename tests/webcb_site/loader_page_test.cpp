// The metric file loader's page in a real browser: the seeded administrator chooses a CSV file, uploads
// it (both buttons wait while it goes), sees it in the source list, runs the loader and sees the run's
// outcome, the source list empty and the file in the done list; the page lists the columns a file holds
// and shows a failed file under its own name with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "webcb_site/site_fixture.h"

namespace {

class LoaderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

// The rows of a folder's list that name files (not the "No CSV files." line).
std::string FileRows(const std::string& folder) {
  return "d.querySelectorAll('#loader-" + folder + "-rows tr:not([data-message])')";
}

TEST_F(LoaderPageTest, TheAdministratorUploadsACsvFileRunsTheLoaderAndFindsTheFileDone) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  const std::string csv =
      "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\\n01-Mar-19,Browser metric,Asia,Singapore,SG,17\\n";
  std::vector<std::string> steps = {
      "{what: 'the loader page with its four lists', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/loadmetrics/default' && d.title === 'PXQ \\u2013 Metric file loader' && "
      "d.getElementById('loader-page').hasAttribute('data-listed') && d.getElementById('loader-upload-form'); },"
      " act: function (d, w) { var dt = new w.DataTransfer();"
      " dt.items.add(new w.File(['" + csv + "'], 'browser-metrics.csv', {type: 'text/csv'}));"
      " d.getElementById('loader-files').files = dt.files; d.getElementById('loader-upload-submit').click();"
      " w.parent.document.body.setAttribute('data-upload-disabled', String(d.getElementById('loader-upload-submit').disabled"
      " && d.getElementById('loader-run').disabled)); }}",
      "{what: 'the uploaded file in the source list', wait: function (d) { var s = d.getElementById('loader-status');"
      " return s.className.indexOf('ok') >= 0 && s.textContent.indexOf('browser-metrics.csv') >= 0 &&"
      " d.getElementById('loader-page').hasAttribute('data-listed') &&"
      " d.querySelector('#loader-source-rows tr[data-name=\"browser-metrics.csv\"]') &&"
      " !d.getElementById('loader-run').disabled; },"
      " act: function (d, w) { d.getElementById('loader-run').click();"
      " w.parent.document.body.setAttribute('data-run-disabled', String(d.getElementById('loader-run').disabled)); }}",
      "{what: 'the run outcome and the file in the done list', wait: function (d) {"
      " var s = d.getElementById('loader-status'), loaded = d.querySelector('#loader-summary-rows tr[data-key=\"FilesDone\"] td');"
      " var done = " + FileRows("done") + ";"
      " return s.textContent.indexOf('Run finished: 1 file loaded, 0 files failed') === 0 && s.className.indexOf('ok') >= 0 &&"
      " !d.getElementById('loader-outcome').hidden && loaded && loaded.textContent === '1' &&"
      " d.getElementById('loader-page').hasAttribute('data-listed') && " + FileRows("source") + ".length === 0 &&"
      " done.length === 1 && /^[0-9a-f]{24}\\.csv$/.test(done[0].cells[0].textContent) &&"
      " done[0].cells[1].textContent === String(new Blob(['" + csv + "']).size) &&"
      // The file's time in the pages' one form of a time (UTC).
      " /^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$/.test(done[0].cells[2].textContent); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/loadmetrics/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_NE(dom.find("data-upload-disabled=\"true\""), std::string::npos) << "the buttons wait during the upload";
  EXPECT_NE(dom.find("data-run-disabled=\"true\""), std::string::npos) << "the run button waits during the run";
}

// The page says which columns a metric file holds; a file that does not fit is listed as failed under
// its own name, with the reason the run kept for it.
TEST_F(LoaderPageTest, ThePageListsTheColumnsAndAFailedFileUnderItsOwnNameWithItsReason) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  std::vector<std::string> steps = {
      "{what: 'the expected columns', wait: function (d, w) { return w.location.pathname === '/web-cb/loadmetrics/default' &&"
      " d.getElementById('loader-page').hasAttribute('data-listed') && d.getElementById('loader-columns-table'); },"
      " act: function (d, w) { var cols = Array.prototype.map.call(d.querySelectorAll('#loader-columns-table tbody tr'), function (tr) {"
      " return tr.cells[1].textContent; }).join(',');"
      " if (cols !== 'PERIOD,METRIC,REGION,COUNTRY,COUNTRY_CODE,VALUE') throw new Error('the page lists ' + cols);"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File(['01-Mar-19,Browser metric,Asia,Singapore\\n'], 'four-columns.csv', {type: 'text/csv'}));"
      " d.getElementById('loader-files').files = dt.files; d.getElementById('loader-upload-submit').click(); }}",
      "{what: 'the file uploaded', wait: function (d) { var s = d.getElementById('loader-status');"
      " return s.className.indexOf('ok') >= 0 && d.getElementById('loader-page').hasAttribute('data-listed') &&"
      " !d.getElementById('loader-run').disabled && d.querySelector('#loader-source-rows tr[data-name=\"four-columns.csv\"]'); },"
      " act: function (d) { d.getElementById('loader-run').click(); }}",
      "{what: 'the failed file under its own name with its reason', wait: function (d) {"
      " var s = d.getElementById('loader-status'); if (!/Run finished with problems: 0 files loaded, 1 file failed/.test(s.textContent)) return false;"
      " if (!d.getElementById('loader-page').hasAttribute('data-listed')) return false;"
      " var rows = Array.prototype.filter.call(" + FileRows("failed") + ", function (tr) { return tr.cells[0].textContent === 'four-columns.csv'; });"
      " if (rows.length !== 1) throw new Error('the failed list shows ' + d.getElementById('loader-failed-rows').textContent);"
      " var why = rows[0].cells[3].textContent;"
      " if (why !== 'record on line 1: 4 fields, 6 needed') throw new Error('the reason shown is ' + why);"
      " return true; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/loadmetrics/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
