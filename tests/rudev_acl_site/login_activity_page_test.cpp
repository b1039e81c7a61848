// rud-ev's login activity section through the whole site in headless Chromium: the retail user's twelve
// sessions of January 2018 are found by a period and the user's login id, paged (ten and two), and one
// session's actions opened from its row; once as the seeded administrator, who is answered the session
// ids, and once as a retail user with the read right of the section only, whose page carries sealed
// handles and never an id, and who still opens the session's actions with one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

void Insert(Site& s, const std::string& table, const M& doc) {
  auto q = s.acl->NewQuery()->From(table)->Insert();
  EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// The user "t-la" (Lia Amber) and twelve sessions, one a day from 3 January 2018, each with one action.
void SeedSessions(Site& s) {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  AddGroup("RB_LA_SEEN");
  AddUser("t-la", "La-pass-1", {"RB_LA_SEEN"});
  auto q = s.acl->NewQuery()->From("acl_users")->Where({dalven::Eq("loginid", "t-la")})->Update();
  EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"firstname", "Lia"}, {"lastname", "Amber"}})}}));
  q->Close();
  for (int day = 3; day < 15; ++day) {
    const std::string id = "la-session-" + std::to_string(day);
    Insert(s, "acl_sessions", M{{"_id", id}, {"id", id}, {"loginid", "t-la"}, {"country", "Indonesia"},
                                {"region", "ASIA"}, {"group", "RB_LA_SEEN"}, {"fullname", "stale"},
                                {"created", Value(Time::Date(2018, 1, day, 9))},
                                {"expired", Value(Time::Date(2018, 1, day, 17))}});
    Insert(s, "acl_log", M{{"_id", "la-log-" + std::to_string(day)}, {"sessionid", id}, {"userid", "t-la"},
                           {"module", "Dashboard"}, {"do", "Viewed day " + std::to_string(day)},
                           {"dateaccess", Value(Time::Date(2018, 1, day, 10))}});
  }
}

// Filters by the period and the user, pages to the second page, goes back and opens the newest session's
// actions; the session attribute of the rows is kept on the driver page's body.
std::vector<std::string> Steps() {
  return {
      "{what: 'the login activity tab', wait: function (d) { return d.getElementById('tab-loginactivity') &&"
      " d.getElementById('la-table').hasAttribute('data-loaded'); }, act: function (d) {"
      " d.getElementById('tab-loginactivity').click(); d.getElementById('la-start').value = '2018-01-01';"
      " d.getElementById('la-finish').value = '2018-01-31'; d.getElementById('la-login').value = 't-la';"
      " d.getElementById('la-table').removeAttribute('data-loaded'); d.getElementById('la-apply').click(); }}",
      "{what: 'the first page of the user', wait: function (d) { var rows = d.querySelectorAll('#la-rows tr[data-session]');"
      " return d.getElementById('la-table').hasAttribute('data-loaded') && !d.getElementById('part-loginactivity').hidden &&"
      " rows.length === 10 && d.getElementById('la-page').textContent === 'Page 1 of 2 (12 sessions)' &&"
      " rows[0].cells[0].textContent === 't-la' && rows[0].cells[1].textContent === 'Lia Amber' &&"
      " rows[0].cells[4].textContent === 'RB_LA_SEEN' && rows[0].cells[5].textContent === '14 Jan 2018, 09:00' &&"
      " !d.getElementById('la-next').disabled; },"
      " act: function (d) { d.getElementById('la-next').click(); }}",
      "{what: 'the second page', wait: function (d) { return d.getElementById('la-page').textContent === 'Page 2 of 2 (12 sessions)' &&"
      " d.querySelectorAll('#la-rows tr[data-session]').length === 2 && !d.getElementById('la-prev').disabled; },"
      " act: function (d) { d.getElementById('la-prev').click(); }}",
      "{what: 'the first page again', wait: function (d) { return d.getElementById('la-page').textContent === 'Page 1 of 2 (12 sessions)' &&"
      " d.querySelectorAll('#la-rows tr[data-session]').length === 10; }, act: function (d, w) {"
      " var row = d.querySelector('#la-rows tr[data-session]');"
      " w.parent.document.body.setAttribute('data-first-session', row.getAttribute('data-session'));"
      " row.querySelector('button').click(); }}",
      "{what: 'the actions of the newest session', wait: function (d) { var rows = d.querySelectorAll('#la-log-rows tr');"
      " return !d.getElementById('la-log').hidden && d.getElementById('la-log-table').hasAttribute('data-loaded') &&"
      " rows.length === 1 && rows[0].cells[2].textContent === 'Viewed day 14' && rows[0].cells[1].textContent === 'Dashboard' &&"
      " rows[0].cells[0].textContent === '14 Jan 2018, 10:00' &&"
      " d.getElementById('la-log-page').textContent === 'Page 1 of 1 (1 actions)'; }, act: function (d, w) {"
      " w.parent.document.body.setAttribute('data-page-ids', d.getElementById('login-activity').innerHTML.indexOf('la-session-') >= 0 ? 'shown' : 'none'); }}",
  };
}

// The login activity section of the dumped markup (what a failed step saw).
std::string SectionOf(const std::string& markup) {
  const size_t at = markup.find("id=\"part-loginactivity\"");
  return at == std::string::npos ? markup.substr(0, 6000) : markup.substr(at, 8000);
}

class LoginActivityPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    SeedSessions(StartSite());
  }
};

TEST_F(LoginActivityPage, TheAdministratorFiltersPagesAndOpensASessionsActions) {
  Site& s = StartSite();
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", Steps(), 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << SectionOf(browser_driver::SeenMarkup(dom));
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-first-session"), "la-session-14");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-page-ids"), "shown");
}

TEST_F(LoginActivityPage, AUserWithTheRightSeesHandlesAndStillOpensTheActions) {
  AddGroup("RB_LA_VIEWER");
  AddRights("RB_LA_VIEWER", {"RBAPPLICATIONAUDITTRAIL"}, "/rud-ev/acl/default");
  AddUser("t-la-viewer", "Viewer-pass-1", {"RB_LA_VIEWER"});
  const std::string dom = RunDriver("t-la-viewer", "Viewer-pass-1", "/rud-ev/acl/default", Steps(), 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << SectionOf(browser_driver::SeenMarkup(dom));
  const std::string handle = browser_driver::BodyAttribute(dom, "data-first-session");
  EXPECT_FALSE(handle.empty());
  EXPECT_EQ(handle.find("la-session"), std::string::npos) << handle;
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-page-ids"), "none");
}

}  // namespace
}  // namespace rudev_site
