// The metric file loader's page in a real browser: the seeded administrator chooses a CSV file, uploads
// it (both buttons wait while it goes), sees it in the source list, runs the loader and sees the run's
// outcome, the source list empty and the file in the done list.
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
      " done[0].cells[1].textContent === String(new Blob(['" + csv + "']).size); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/loadmetrics/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_NE(dom.find("data-upload-disabled=\"true\""), std::string::npos) << "the buttons wait during the upload";
  EXPECT_NE(dom.find("data-run-disabled=\"true\""), std::string::npos) << "the run button waits during the run";
}

}  // namespace
