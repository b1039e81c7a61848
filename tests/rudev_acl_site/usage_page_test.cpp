// rud-ev's application usage section and the login activity's workbooks through the whole site in
// headless Chromium, on a fresh site (the download folder made by the start-up alone): the seeded
// administrator filters the usage details by a user and a period, exports the usage workbook, then in
// the login activity section exports the user's sessions and one session's actions, and fetches each
// offered file with the session. openpyxl opens the three files, whose rows are the seeded records;
// another user of rud-ev (a reader of the section, no administrator) is refused each link with 404.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/shared/report_workbook.h"
#include "apps/shared/session_handles.h"
#include "browser_driver/browser_driver.h"
#include "http_client/http_client.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "workbook_check/workbook_check.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

void PutUsageRecord(Site& s, const std::string& table, const M& doc) {
  auto q = s.acl->NewQuery()->From(table)->Insert();
  EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// The user "t-au" (Una Sage) with one session on 7 March 2017 and two actions in it; another user's
// action the day after.
void SeedUsage(Site& s) {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  AddGroup("RB_AU_SEEN");
  AddUser("t-au", "Au-pass-1", {"RB_AU_SEEN"});
  auto q = s.acl->NewQuery()->From("acl_users")->Where({dalven::Eq("loginid", "t-au")})->Update();
  EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"firstname", "Una"}, {"lastname", "Sage"}})}}));
  q->Close();
  PutUsageRecord(s, "acl_sessions",
                 M{{"_id", "au-session-1"}, {"id", "au-session-1"}, {"loginid", "t-au"}, {"country", "Indonesia"},
                   {"region", "ASIA"}, {"group", "RB_AU_SEEN"}, {"created", Value(Time::Date(2017, 3, 7, 14, 5, 9))},
                   {"expired", Value(Time::Date(2017, 3, 7, 22, 5, 9))}});
  const struct {
    const char* id;
    const char* user;
    const char* module;
    const char* action;
    const char* oldValue;
    const char* newValue;
    Time at;
  } actions[] = {{"au-log-1", "t-au", "Dashboard", "view page", "", "", Time::Date(2017, 3, 7, 14, 10)},
                 {"au-log-2", "t-au", "Metrics", "save value", "01-01-0001", "12", Time::Date(2017, 3, 7, 14, 20)},
                 {"au-log-3", "t-au-else", "Dashboard", "view page", "", "", Time::Date(2017, 3, 8, 9)}};
  for (const auto& a : actions)
    PutUsageRecord(s, "acl_log",
                   M{{"_id", a.id}, {"sessionid", std::string(a.user) == "t-au" ? "au-session-1" : "au-session-2"},
                     {"userid", a.user}, {"fullname", "Una Sage"}, {"country", "Indonesia"}, {"group", "RB_AU_SEEN"},
                     {"groupdescription", "Seen role"}, {"module", a.module}, {"do", a.action}, {"whatchanged", "value"},
                     {"oldvalue", a.oldValue}, {"newvalue", a.newValue}, {"dateaccess", Value(a.at)},
                     {"expiredtime", Value(Time::Date(2017, 3, 7, 22, 5, 9))}, {"requesturi", "/rud-ev/dashboard/default"},
                     {"sources", "page"}});
}

// The steps that click the export button once `ready` holds, wait for the link it offers and fetch the
// file with the session; the file's name, the link and what arrived are kept on the driver page's body
// under data-file-<key>, data-link-<key> and data-got-<key>. `then` acts once the file arrived.
std::vector<std::string> ExportThenFetch(const std::string& button, const std::string& link, const std::string& key,
                                         const std::string& ready, const std::string& then) {
  return {
      "{what: 'the export button " + button + "', wait: function (d) { var b = d.getElementById('" + button +
          "'); return b && !b.disabled && (" + ready + "); }, act: function (d) { d.getElementById('" + link +
          "').hidden = true; d.getElementById('" + button + "').click(); }}",
      "{what: 'the workbook of " + button + " offered', wait: function (d) { var a = d.getElementById('" + link + "');"
          " return !a.hidden && a.href.indexOf('/rud-ev/static/download/') > 0; },"
          " act: function (d, w) { var a = d.getElementById('" + link + "'); var top = w.parent.document.body;"
          " top.setAttribute('data-file-" + key + "', decodeURIComponent(a.href.split('/rud-ev/static/download/')[1]));"
          " top.setAttribute('data-link-" + key + "', a.getAttribute('href'));"
          " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.arrayBuffer().then(function (b) {"
          "   var u = new Uint8Array(b); top.setAttribute('data-got-" + key + "', r.status + ' ' + String.fromCharCode(u[0], u[1])); }); }); }}",
      "{what: 'the workbook of " + button + " received', wait: function (d, w) {"
          " return w.parent.document.body.hasAttribute('data-got-" + key + "'); }, act: function (d) { " + then + " }}",
  };
}

std::vector<std::string> UsageSteps() {
  std::vector<std::string> steps = {
      "{what: 'the usage tab', wait: function (d) { return d.getElementById('tab-usage') &&"
      " d.getElementById('au-table').hasAttribute('data-loaded') && d.querySelector('#au-login-list option'); },"
      " act: function (d) { d.getElementById('tab-usage').click(); d.getElementById('au-login').value = 't-au';"
      " d.getElementById('au-start').value = '2017-03-01'; d.getElementById('au-finish').value = '2017-03-31';"
      " d.getElementById('au-table').removeAttribute('data-loaded'); d.getElementById('au-apply').click(); }}",
  };
  const std::string filtered =
      "!d.getElementById('part-usage').hidden && d.getElementById('au-table').hasAttribute('data-loaded') &&"
      " d.querySelectorAll('#au-rows tr[data-user]').length === 2 &&"
      " d.querySelector('#au-rows tr[data-user]').cells[6].textContent === 'save value' &&"
      " d.querySelector('#au-rows tr[data-user]').cells[1].textContent === 't-au' &&"
      " d.getElementById('au-page').textContent === 'Page 1 of 1 (2 actions)'";
  const std::string toSessions =
      "d.getElementById('tab-loginactivity').click(); d.getElementById('la-start').value = '2017-03-01';"
      " d.getElementById('la-finish').value = '2017-03-31'; d.getElementById('la-login').value = 't-au';"
      " d.getElementById('la-table').removeAttribute('data-loaded'); d.getElementById('la-apply').click();";
  for (const auto& step : ExportThenFetch("au-export", "au-download", "usage", filtered, toSessions)) steps.push_back(step);
  const std::string sessions =
      "!d.getElementById('part-loginactivity').hidden && d.getElementById('la-table').hasAttribute('data-loaded') &&"
      " d.querySelectorAll('#la-rows tr[data-session]').length === 1 &&"
      " d.querySelector('#la-rows tr[data-session]').cells[0].textContent === 't-au'";
  const std::string openLog = "d.querySelector('#la-rows tr[data-session] button').click();";
  for (const auto& step : ExportThenFetch("la-export", "la-download", "sessions", sessions, openLog)) steps.push_back(step);
  const std::string actions =
      "!d.getElementById('la-log').hidden && d.getElementById('la-log-table').hasAttribute('data-loaded') &&"
      " d.querySelectorAll('#la-log-rows tr').length === 2";
  for (const auto& step : ExportThenFetch("la-log-export", "la-log-download", "actions", actions, "")) steps.push_back(step);
  return steps;
}

std::vector<std::vector<std::string>> SheetRows(const workbook_check::SeenSheet& s, int columns) {
  std::vector<std::vector<std::string>> out;
  for (int row = 1; row <= static_cast<int>(s.rowSizes.size()); ++row) {
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) cells.push_back(s.At(std::string(1, static_cast<char>('A' + c)) + std::to_string(row)));
    out.push_back(cells);
  }
  return out;
}

class UsagePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    SeedUsage(StartSite());
  }
};

TEST_F(UsagePage, TheAdministratorFiltersTheUsageAndDownloadsTheThreeWorkbooks) {
  REQUIRE_OPENPYXL();
  Site& s = StartSite();
  // The site's copy of webapp/ holds no download folder: the start made it.
  EXPECT_TRUE(std::filesystem::is_directory(s.rudev->DownloadPath)) << s.rudev->DownloadPath;
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", UsageSteps(), 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  const struct {
    const char* key;
    const char* title;
  } files[] = {{"usage", "Application Usage Details "},
               {"sessions", "Application Audit Trail "},
               {"actions", "Application Audit Trails Details "}};
  std::map<std::string, workbook_check::SeenSheet> sheets;
  for (const auto& f : files) {
    SCOPED_TRACE(f.key);
    const std::string file = browser_driver::BodyAttribute(dom, std::string("data-file-") + f.key);
    EXPECT_EQ(file.rfind(f.title, 0), 0u) << file;
    EXPECT_EQ(browser_driver::BodyAttribute(dom, std::string("data-got-") + f.key), "200 PK");
    auto read = workbook_check::ReadWorkbook(s.rudev->DownloadPath + "/" + file);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "Sheet1");
    sheets[f.key] = read[0];
  }

  // The usage: the two actions of the user, newest first, the time in UTC.
  const auto usage = SheetRows(sheets["usage"], 11);
  ASSERT_EQ(usage.size(), 3u);
  EXPECT_EQ(usage[1], (std::vector<std::string>{"t-au", "Una Sage", "Indonesia", "Seen role", "save value", "value", "",
                                                "12", "Tuesday, March  7 2017, 14:20:00 PM", "/rud-ev/dashboard/default",
                                                "page"}));
  EXPECT_EQ(usage[2][4], "view page");
  EXPECT_TRUE(sheets["usage"].bold["A1"]);

  // The sessions: the id leaves the server sealed, for the administrator too.
  const auto sessions = SheetRows(sheets["sessions"], 4);
  ASSERT_EQ(sessions.size(), 2u);
  ASSERT_EQ(sessions[1].size(), 4u);
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", sessions[1][0]).first, "au-session-1");
  EXPECT_EQ(std::vector<std::string>(sessions[1].begin() + 1, sessions[1].end()),
            (std::vector<std::string>{"t-au", "Tuesday, March  7 2017, 14:05:09 PM", "Tuesday, March  7 2017, 22:05:09 PM"}));

  // The actions: the session's details as the row showed them, then its actions in title case, newest
  // first, in the server's zone.
  const auto log = SheetRows(sheets["actions"], 7);
  ASSERT_EQ(log.size(), 11u);
  EXPECT_EQ(log[0][1], "au-session-1");
  EXPECT_EQ(log[1][1], "t-au");
  EXPECT_EQ(log[2][1], "Una Sage");
  EXPECT_EQ(log[3][1], "Indonesia");
  EXPECT_EQ(log[5][1], "Tuesday, March  7 2017, 14:05:09 PM");
  EXPECT_EQ(log[6][1], "Tuesday, March  7 2017, 22:05:09 PM");
  EXPECT_EQ(log[8][0], "Action");
  EXPECT_EQ(log[9][0], "Save Value");
  EXPECT_EQ(log[9][2], "");
  EXPECT_EQ(log[9][4], appshared::LongDateTime(Time::Date(2017, 3, 7, 14, 20).Local()));
  EXPECT_EQ(log[10][0], "View Page");

  // Another reader of the section, no administrator, gets none of the files.
  AddRetailUser("t-au-reader", "Reader-pass-1", "RB_AU_READER", {"RBAPPLICATIONAUDITTRAIL"});
  http_test_client::Browser reader;
  http_test_client::Answer in = http_test_client::Exchange(
      reader, s.port, "POST", "/rud-ev/acluser/login",
      toolkit::Jsonify(Value(M{{"username", "t-au-reader"}, {"password", "Reader-pass-1"}})), "application/json");
  ASSERT_TRUE(in.json.IsMap() && in.json.AsM().Get("valid").Bool()) << in.body;
  for (const auto& f : files) {
    const std::string link = browser_driver::BodyAttribute(dom, std::string("data-link-") + f.key);
    http_test_client::Answer a = http_test_client::Exchange(reader, s.port, "GET", link, "");
    EXPECT_EQ(a.status, 404) << f.key << " " << a.body.substr(0, 200);
    EXPECT_NE(a.body.rfind("PK", 0), 0u) << f.key;
  }
}

}  // namespace
}  // namespace rudev_site
