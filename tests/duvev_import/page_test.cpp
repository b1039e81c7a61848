// The import page in headless Chromium on the whole site: an administrator opens it for an
// application, uploads a workbook through the page's file picker and follows the run's log to its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/object_id.h"

namespace {

// Used for the stored record, the row selector in the page and the name of the initiative
// collection, so all three must agree. FromHex needs the full 24 hex digits.
const char* const kPageApp = "5a1b0000000000000000c0de";

// Writes a one-sheet workbook with openpyxl and gives its bytes.
std::string WorkbookBytes(const std::string& folder) {
  // The function returns a value, so it can use EXPECT but not ASSERT. If Python fails and writes
  // no workbook, the result is empty and the caller's check on the bytes ends the test.
  const std::string script = folder + "/make.py", path = folder + "/page.xlsx";
  std::ofstream(script) << "from openpyxl import Workbook\n"
                           "wb = Workbook()\nws = wb.active\nws.title = 'Initiative Master'\n"
                           "ws.append(['Project', 'Start Date', 'End Date', 'Project Manager', 'Initiative Group'])\n"
                           "ws.append(['Browser initiative', '01-15-18', '12-30-18', 'Page Manager', 'Digital'])\n"
                           "wb.save('" + path + "')\n";
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "'").c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Goes through the whole path: the application and accounts are stored, the browser uploads the
// workbook and waits for the log, and then the saved initiative is read straight from the store.
TEST(ImportPage, AnUploadThroughThePageShowsTheRunsLogToItsEnd) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  duvev_site::Site& site = duvev_site::StartSite();
  duvev::ApplicationModel app;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kPageApp, &app.ID));
  app.Name = "Import page";
  duvev::ConfigGeneralModel group;
  group.ID = "CF17";
  group.Name = "Initiative Group";
  // The option's text is what the workbook's Initiative Group cell holds.
  duvev::ConfigListExtended digital;
  digital.Text = "Digital";
  digital.Value = "DIG";
  group.List.push_back(digital);
  app.ConfigSummaryFields.push_back(group);
  ASSERT_FALSE(site.duvev->Ctx->Save(app));
  duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
  duvev_site::AddUser("importadmin", "Import-pass-1", {"SS_ADMIN"}, "Import Admin");
  // The full name equals the workbook's Project Manager cell, so the import has a person to match
  // with it.
  duvev_site::AddUser("pagemanager", "Manager-pass-1", {"SS_ADMIN"}, "Page Manager");

  std::string bytes = WorkbookBytes(site.root);
  ASSERT_FALSE(bytes.empty());
  // The workbook travels inside the step's script as decimal byte values. The cast keeps them
  // between 0 and 255; an xlsx file is a zip archive, so the list starts with 80,75 for "PK".
  std::string array = "new Uint8Array([";
  for (size_t i = 0; i < bytes.size(); ++i) array += (i ? "," : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
  array += "])";

  // Each step names what it waits for, and its wait function gives something truthy once the page
  // is ready; the first two then act. The file goes in through a DataTransfer because a script
  // cannot construct a FileList directly. The last step asks for three things: the finished run's
  // name equals the log shown, the log reports success for row 2, and it ends with the count line.
  // The pattern has to keep the log's own spelling of that line.
  const std::vector<std::string> steps = {
      // The administrator finds the import page from the application's row in the application editor.
      "{what: 'the import link of the application', wait: function (d) { return d.querySelector(\"#app-list "
      "tr[data-app-id='" + std::string(kPageApp) + "'] a[data-action=import][href]\"); }, act: function (d, w) { "
      "w.location.assign(d.querySelector(\"#app-list tr[data-app-id='" + std::string(kPageApp) +
          "'] a[data-action=import]\").getAttribute('href')); }}",
      "{what: 'the import page', wait: function (d, w) { return w.location.pathname === '/duv-ev/initiative/import' && "
      "d.getElementById('import-file') && "
      "d.title.indexOf('Import initiatives') >= 0; }, act: function (d, w) { "
      "var f = new w.File([" + array + "], 'plan.xlsx', {type: 'application/octet-stream'}); "
      "var dt = new w.DataTransfer(); dt.items.add(f); d.getElementById('import-file').files = dt.files; "
      "d.getElementById('import-upload').click(); }}",
      "{what: 'the log to its end', wait: function (d) { var done = d.getElementById('initiative-import')"
      ".getAttribute('data-run-done'); var log = d.getElementById('import-log').textContent; "
      "return done && done === d.getElementById('import-log-name').textContent && "
      "log.indexOf('>>> 2 Success') >= 0 && /### 1 of 1 initaitives\\(s\\) processed\\n$/.test(log); }}",
  };
  std::string dom = duvev_site::RunDriver("importadmin", "Import-pass-1", "/duv-ev/application/default", steps, 20000);
  // An empty failure text means that the steps went through; otherwise the start of the markup
  // seen is printed.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Import_Initiative_"), std::string::npos);
  // The markup is escaped, so the log's angle brackets appear as entities. The row is 2 because
  // the header takes row 1.
  EXPECT_NE(seen.find("&lt;ROW-2 : `Initiative Master`&gt;"), std::string::npos) << seen.substr(0, 6000);
  EXPECT_NE(seen.find("INSERTING Initiative `Browser initiative`"), std::string::npos);

  auto q = site.app->NewQuery()->From(std::string("tb_") + kPageApp + "_Initiative");
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  std::vector<toolkit::M> rows;
  cur->Fetch(&rows, 0, true);
  q->Close();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Browser initiative");
  EXPECT_EQ(rows[0].GetString("ProjectManager"), "Page Manager");
}

}  // namespace
