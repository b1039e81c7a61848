// rud-ev's portfolio filter page through the whole site in headless Chromium, as the seeded
// administrator: four small extract files chosen in the import dialog and uploaded, the import run by
// the loader that the registration started on the site's extract folder (fake "java" and "mongo" first
// on the PATH, the loader's scripts where the registration looks for them), its progress followed to
// 100 and the run shown in the history; then two of the imported portfolios ticked and saved, and seen
// ticked on the next visit. The stored run, flag and selection are read back. A run on a server with
// neither program leaves the header saying so: its state, its own percentage and why.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "consoleapp/data_extractor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_site {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

const char* kScriptNames[] = {"rb 0 fix_task_program_id.js", "rb 1 import_data_clarity.js",
                              "rb 2 import_data_NON_ito.js", "rb 3 map_lifecycle_to_initiative.js",
                              "rb 4 populate_all_project_into_collection.js", "rb 5 populate master task.js"};

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  EXPECT_FALSE(err) << err.Text();
  if (cur) {
    EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    cur->Close();
  }
  q->Close();
  return rows;
}

// A step that gives the file input the four extracts and sends them.
std::string ChooseAndSend() {
  // Each file's lines, joined with a line feed made in the page.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"core_project.csv",
       "'PROJECT_ID|PROGRAM_ID|PROGRAM_NAME|TOTAL_CAPEX_SPEND|PORTFOLIO_NAME', '11|500|Alpha|1.5|Cards',"
       " '12|600|Beta|2|Loans', '13|700|Gamma|3|Deposits', ''"},
      {"impacted_countries.csv", "'PROJECT_ID|COUNTRY', '11|SG', ''"},
      {"milestones.csv", "'PROJECT_ID|TASK', '11|Go live', ''"},
      {"project_risk.csv", "'PROJECT_ID|RISK', '12|High', ''"},
  };
  std::string add;
  for (const auto& [name, lines] : files)
    add += " dt.items.add(new w.File([[" + lines + "].join(String.fromCharCode(10))], '" + name + "'));";
  return "{what: 'the import dialog', wait: function (d) { return d.title === 'Portfolio Filter \\u2013 Retail Banking' &&"
         " d.getElementById('clarity-upload-files') && d.getElementById('clarity-import-flag').textContent === 'idle'; },"
         " act: function (d, w) { var dt = new w.DataTransfer();" +
         add +
         " d.getElementById('clarity-upload-files').files = dt.files; d.getElementById('clarity-upload-send').click(); }}";
}

TEST(ImportSite, TheExtractsAreImportedAndTwoPortfoliosKept) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  // The loader's programs and scripts where the registration points it (the working folder's
  // ../consoleapp/apps/rb).
  const fs::path rb = fs::path(s.root) / "consoleapp/apps/rb";
  WriteFile(rb / "xlsbcsv/xlsbcsv.jar", "jar");
  for (const char* name : kScriptNames) WriteFile(rb / name, "// script\n");
  WriteFile(fs::path(s.root) / "bin/java", "#!/bin/bash\nexit 0\n");
  WriteFile(fs::path(s.root) / "bin/mongo", "#!/bin/bash\ncat > /dev/null\nexit 0\n");
  for (const char* p : {"java", "mongo"}) fs::permissions(fs::path(s.root) / "bin" / p, fs::perms::owner_all);
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (s.root + "/bin:" + path).c_str(), 1);
  consoleapp::DataExtractor* loader = consoleapp::ScheduledLoader("data/rud-ev/extract");
  ASSERT_NE(loader, nullptr) << "the registration started no loader on the extract folder";

  std::vector<std::string> steps = {
      ChooseAndSend(),
      "{what: 'the upload answered', wait: function (d) { var s = d.getElementById('clarity-upload-status');"
      " return !s.hidden && s.textContent.indexOf('Files delivered') === 0; }}",
      "{what: 'the progress at 100 and the run in the history', wait: function (d) {"
      " var bar = d.getElementById('clarity-import-progress');"
      " var row = d.querySelector('#clarity-history tbody tr[data-status]');"
      " return !bar.hidden && bar.value === 100 && d.getElementById('clarity-import-flag').textContent === 'idle' &&"
      " row && row.getAttribute('data-status') === 'COMPLETED' && row.textContent.indexOf('rud-ev') >= 0 &&"
      " row.textContent.indexOf('100 %') >= 0 && row.cells[3].textContent === 'Project portfolio import' &&"
      " row.cells[4].textContent === 'Completed' && /^\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}$/.test(row.cells[0].textContent); },"
      " act: function (d) { d.getElementById('portfolio-reload').click(); }}",
      "{what: 'the imported portfolios', wait: function (d) {"
      " var names = Array.prototype.map.call(d.querySelectorAll('#portfolio-rows label'), function (l) { return l.textContent; });"
      " return names.join(',') === 'Cards,Deposits,Loans'; },"
      " act: function (d) { Array.prototype.forEach.call(d.querySelectorAll('#portfolio-rows input'), function (b) {"
      " b.checked = b.value !== 'Deposits'; }); d.getElementById('portfolio-save').click(); }}",
      "{what: 'the selection saved', wait: function (d) { var s = d.getElementById('portfolio-status');"
      " return !s.hidden && s.textContent === '2 portfolios kept.'; }}",
  };
  // The browser's clock runs ahead whenever the page only waits for its timers, while the import takes
  // real seconds (the loader's pause before a run): the page polls many times in that while, so the
  // step's wait and the run's budget are counted in hours of the browser's clock.
  std::string dom = browser_driver::RunChromium(
      DriverURL("admin", s.adminPassword, "/rud-ev/businessconfig/default", steps, 20000000, SignIn::Retail),
      "--dump-dom --virtual-time-budget=100000000");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // The stored run and flag.
  auto runs = Rows(s.app, "Process");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].GetString("Status"), "COMPLETED");
  EXPECT_EQ(runs[0].GetString("App"), "rud-ev");
  auto flags = Rows(s.app, "Flag");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_FALSE(flags[0].Get("status").Bool());
  // The stored selection.
  std::vector<std::string> kept;
  for (const M& r : Rows(s.app, "PortfolioFilter")) kept.push_back(r.GetString("PORTFOLIO_NAME"));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"Cards", "Loans"}));

  // The next visit shows them ticked.
  std::vector<std::string> again = {
      "{what: 'the ticked portfolios', wait: function (d) {"
      " var on = Array.prototype.filter.call(d.querySelectorAll('#portfolio-rows input'), function (b) { return b.checked; })"
      ".map(function (b) { return b.value; });"
      " return d.querySelectorAll('#portfolio-rows input').length === 3 && on.join(',') === 'Cards,Loans'; }}",
  };
  dom = RunDriver("admin", s.adminPassword, "/rud-ev/businessconfig/default", again, 20000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  ::setenv("PATH", path.c_str(), 1);
}


TEST(ImportSite, AfterAFailedRunTheHeaderShowsItsStateItsPercentageAndWhy) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  consoleapp::DataExtractor* loader = consoleapp::ScheduledLoader("data/rud-ev/extract");
  ASSERT_NE(loader, nullptr) << "the registration started no loader on the extract folder";
  const fs::path rb = fs::path(s.root) / "consoleapp/apps/rb";
  for (const char* name : kScriptNames) WriteFile(rb / name, "// script\n");
  size_t failedBefore = 0;
  for (const M& r : Rows(s.app, "Process")) failedBefore += r.GetString("Status") == "FAIL";

  // A run on a server without "java" and without "mongo": the PATH holds only an empty folder while the
  // loader runs (it runs in this process); the flag up and four extracts in the folder start it.
  auto flag = s.app->NewQuery()->From("Flag")->Where({dalven::Eq("name", Value("Upload Clarity"))})->Delete();
  ASSERT_FALSE(flag->Exec());
  flag->Close();
  auto up = s.app->NewQuery()->From("Flag")->Insert();
  ASSERT_FALSE(up->Exec(M{{"data", Value(M{{"name", "Upload Clarity"}, {"status", true}})}}));
  up->Close();
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  fs::create_directories(fs::path(s.root) / "empty-bin");
  ::setenv("PATH", (s.root + "/empty-bin").c_str(), 1);
  const fs::path extract = fs::path(s.workdir) / "data/rud-ev/extract";
  WriteFile(extract / "core_project.csv", "PROJECT_ID|PROGRAM_ID|PROGRAM_NAME|PORTFOLIO_NAME\n21|900|Delta|Cards\n");
  WriteFile(extract / "impacted_countries.csv", "PROJECT_ID|COUNTRY\n21|SG\n");
  WriteFile(extract / "milestones.csv", "PROJECT_ID|TASK\n21|Go live\n");
  WriteFile(extract / "project_risk.csv", "PROJECT_ID|RISK\n21|Low\n");
  // Each handled folder event is a chance for the run; the failed run is what is waited for.
  auto failed = [&] {
    size_t n = 0;
    for (const M& r : Rows(s.app, "Process")) n += r.GetString("Status") == "FAIL";
    return n > failedBefore;
  };
  while (!failed())
    if (!loader->WaitHandled(loader->HandledEvents() + 1, toolkit::Duration{120 * toolkit::Duration::Second})) break;
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(failed()) << "the loader made no failed run";

  const std::string why =
      "The server has no Java runtime on its PATH: the converter could not run; The mongo shell is not on the "
      "server's PATH: script 1 could not run";
  // The text as a JavaScript string between single quotes.
  std::string jsWhy;
  for (char c : why) jsWhy += c == '\'' ? std::string("\\'") : std::string(1, c);
  std::vector<std::string> steps = {
      "{what: 'the failed run in the header and first in the history', wait: function (d) {"
      " var row = d.querySelector('#clarity-history tbody tr[data-status]');"
      " var bar = d.getElementById('clarity-import-progress'), m = d.getElementById('clarity-import-message');"
      " return d.getElementById('clarity-import-flag').textContent === 'idle' &&"
      " d.getElementById('clarity-import-last').textContent === '\\u00b7 last run FAIL' &&"
      " !bar.hidden && bar.value === 10 && d.getElementById('clarity-import-percent').textContent === '10 %' &&"
      " !m.hidden && m.textContent === '" + jsWhy + "' &&"
      " row && row.getAttribute('data-status') === 'FAIL' && row.textContent.indexOf('" + jsWhy + "') >= 0; }}",
  };
  std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/businessconfig/default", steps, 20000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // The store as the other test of the site expects it: no run of this one.
  auto runs = s.app->NewQuery()->From("Process")->Where({dalven::Eq("Message", Value(why))})->Delete();
  ASSERT_FALSE(runs->Exec());
  runs->Close();
}

}  // namespace
}  // namespace rudev_site
