// web-cb's access activity parts of the configuration page in a real browser: the seeded administrator
// opens the login activity, filters it by a user of the picker and pages through that user's sessions,
// then exports the usage details and fetches the workbook from the download folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

class ActivityPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(ActivityPagesTest, TheAdministratorFiltersAndPagesTheLoginsAndExportsTheUsage) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // Twelve sessions of one user of the application, a day apart, and one audit record of each.
  webcb_site::AddUser("brw_amy", "Amy-pass-1", {"CB_VIEWER"}, "Amy Browser");
  for (int i = 1; i <= 12; ++i) {
    const std::string id = "brw-session-" + std::to_string(i);
    toolkit::Time created = toolkit::Time::Date(2017, 3, i, 9);
    Insert(site.acl, "acl_sessions", M{{"_id", id}, {"id", id}, {"loginid", "brw_amy"}, {"fullname", "Amy Browser"},
                                       {"country", "NL"}, {"group", "CB_VIEWER"}, {"created", Value(created)},
                                       {"expired", Value(toolkit::Time::Date(2017, 3, i, 10))}});
    Insert(site.acl, "acl_log", M{{"_id", "brw-log-" + std::to_string(i)}, {"userid", "brw_amy"},
                                  {"fullname", "Amy Browser"}, {"do", "Open Page"}, {"module", "Dashboard"},
                                  {"dateaccess", Value(created)}, {"sessionid", id}});
  }
  const std::string rows = "d.querySelectorAll('#la-rows tr:not([data-message])')";
  std::vector<std::string> steps = {
      "{what: 'the configuration page', wait: function (d, w) { return d.title === 'PXQ \\u2013 Configuration' &&"
          " d.getElementById('tab-loginactivity'); }, act: function (d) { d.getElementById('tab-loginactivity').click(); }}",
      "{what: 'the login activity with its pickers', wait: function (d) { return !d.getElementById('part-loginactivity').hidden &&"
          " d.getElementById('la-filters').hasAttribute('data-loaded') && d.getElementById('la-table').hasAttribute('data-loaded') &&"
          " d.querySelector('#la-login option[value=\"brw_amy\"]'); },"
          " act: function (d) { d.getElementById('la-login').value = 'brw_amy'; d.getElementById('la-apply').click(); }}",
      "{what: 'the first page of her sessions', wait: function (d) { var r = " + rows + ";"
          " return d.getElementById('la-table').hasAttribute('data-loaded') && r.length === 10 &&"
          " r[0].cells[0].textContent === 'brw_amy' && d.getElementById('la-page').textContent === 'Page 1 of 2 (12 sessions)'; },"
          " act: function (d) { d.getElementById('la-next').click(); }}",
      "{what: 'the second page', wait: function (d) { var r = " + rows + "; return r.length === 2 &&"
          " d.getElementById('la-page').textContent === 'Page 2 of 2 (12 sessions)' && d.getElementById('la-next').disabled; },"
          " act: function (d) { d.getElementById('tab-usage').click(); }}",
      "{what: 'the usage details', wait: function (d) { return !d.getElementById('part-usage').hidden &&"
          " d.getElementById('ud-table').hasAttribute('data-loaded'); },"
          " act: function (d) { d.getElementById('ud-login').value = 'brw_amy'; d.getElementById('ud-export').click(); }}",
      "{what: 'the workbook link', wait: function (d) { var a = d.getElementById('ud-download');"
          " return !a.hidden && /^Download Application Usage Details \\d{14}\\.xlsx$/.test(a.textContent); },"
          " act: function (d, w) { var a = d.getElementById('ud-download');"
          " w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) { return r.arrayBuffer().then(function (b) {"
          " d.documentElement.setAttribute('data-fetched', r.status + ' ' + b.byteLength + ' ' + a.textContent.slice(9)); }); }); }}",
      "{what: 'the workbook fetched', wait: function (d) { return /^200 [1-9]/.test(d.documentElement.getAttribute('data-fetched') || ''); },"
          " act: function (d, w) { w.parent.document.body.setAttribute('data-file', d.documentElement.getAttribute('data-fetched')); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/acl/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const size_t at = dom.find("data-file=\"200 ");
  ASSERT_NE(at, std::string::npos);
  const size_t name = dom.find(' ', at + 15) + 1;
  const std::string file = dom.substr(name, dom.find('"', name) - name);
  EXPECT_TRUE(std::filesystem::is_regular_file(site.webcb->DownloadPath + "/" + file)) << file;
}

}  // namespace
