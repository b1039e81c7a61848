// The initiative master page in headless Chromium over the whole site: a reader logs in through the
// portal, filters, sorts and pages the grid, sees the summary counts, and opens the same page from the
// application menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

const std::string kPageApp = "5a1b00000000000000000d1b";

void InsertRow(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

TEST(InitiativeMasterPage, FilterSortPageAndTheMenu) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kPageApp, &appID));
  InsertRow(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Register"}});
  const std::string prefix = "SS_APP_" + kPageApp;
  const std::string role = prefix + "_MASTERREADER";
  const std::string routerKey = site.duvev->EncodeURL(kPageApp, "initiativemaster").substr(site.duvev->ModulesURL.size());
  InsertRow(site.acl, "acl_access",
            M{{"_id", prefix + "_INITIATIVEMASTER"}, {"id", prefix + "_INITIATIVEMASTER"}, {"title", "Initiative Master"},
              {"url", "/modules/default?key=" + routerKey}, {"category", int64_t{2}}, {"enable", true},
              {"index", int64_t{0}}, {"parentid", ""}});
  duvev_site::AddGroup(role, "Master reader");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    toolkit::List grants{Value(M{{"accessid", prefix + "_INITIATIVEMASTER"}})};
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"grants", Value(grants)},
                                             {"applications", Value(toolkit::List{Value("duv-ev#" + kPageApp)})}})}}));
    q->Close();
  }
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  for (const char* access : {"_INITIATIVE", "_INITIATIVEMASTER"})
    InsertRow(site.acl, "acl_accessibility",
              M{{"_id", role + access}, {"roleid", role}, {"accessid", prefix + access}, {"parentid", ""},
                {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)}, {"region", Value(read)},
                {"country", Value(read)}});
  duvev_site::AddUser("mreader", "M4ster-pass", {role}, "Mia Reader");
  const std::string table = "tb_" + kPageApp + "_Initiative";
  for (int i = 1; i <= 11; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    InsertRow(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", n},
                                 {"ProjectName", "Alpha " + n}, {"LifeCycleId", "LC1"}, {"BusinessImpact", "High"}});
  }
  InsertRow(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "12"},
                               {"ProjectName", "Beta"}, {"LifeCycleId", "LC2"}, {"created_by", "GENERATEEXCEL"}});
  InsertRow(site.app, "tb_" + kPageApp + "_MasterLifeCycle",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation"}});

  const std::string rows = "d.querySelectorAll('#im-table tbody tr')";
  const std::string loaded = "d.getElementById('im-root') && d.getElementById('im-root').getAttribute('data-loaded') === '1'";
  const std::string firstName = "(" + rows + "[0] && " + rows + "[0].cells[1].textContent)";
  const std::string sortName = "d.querySelector('th[data-field=\"ProjectName\"] button').click();";
  std::vector<std::string> steps = {
      "{what: 'the grid, the summary and the chart', wait: function (d) { return " + loaded + " && " + rows +
          ".length === 10 && d.getElementById('im-page-info').textContent.indexOf('of 12') >= 0 && "
          "d.querySelector('[data-initiative-summary][data-loaded=\"1\"] [data-count=\"Initiative\"] dd').textContent === '12' && "
          "d.querySelector('[data-initiative-chart] li[data-lifecycle=\"LC1\"]').textContent.indexOf('Ideation') >= 0 && "
          "d.title === 'PXQ \\u2013 Initiative Master'; }, "
          "act: function (d) { d.getElementById('im-name').value = 'bet'; d.getElementById('im-filter').requestSubmit(); }}",
      "{what: 'the filtered grid', wait: function (d) { return " + loaded + " && " + rows + ".length === 1 && " + firstName +
          " === 'Beta' && " + rows + "[0].textContent.indexOf('Clarity') >= 0; }, "
          "act: function (d) { d.getElementById('im-name').value = ''; d.getElementById('im-filter').requestSubmit(); }}",
      "{what: 'all rows again', wait: function (d) { return " + loaded + " && " + rows + ".length === 10; }, act: function (d) { " +
          sortName + " }}",
      "{what: 'sorted ascending', wait: function (d) { return " + loaded + " && " + firstName +
          " === 'Alpha 01' && d.querySelector('th[data-field=\"ProjectName\"]').getAttribute('aria-sort') === 'ascending'; }, "
          "act: function (d) { " + sortName + " }}",
      "{what: 'sorted descending', wait: function (d) { return " + loaded + " && " + firstName + " === 'Beta'; }, "
          "act: function (d) { d.getElementById('im-next').click(); }}",
      "{what: 'the second page', wait: function (d) { return " + loaded + " && " + rows + ".length === 2 && " + firstName +
          " === 'Alpha 02' && d.getElementById('im-page-info').textContent.indexOf('11\\u201312 of 12') >= 0; }, "
          "act: function (d) { Array.prototype.filter.call(d.querySelectorAll('#sidebar a'), function (a) { "
          "return a.textContent.indexOf('Initiative Master') >= 0; })[0].click(); }}",
      "{what: 'the page from the menu', wait: function (d, w) { return w.location.pathname === '/duv-ev/modules/default' && " +
          loaded + " && " + rows + ".length === 10 && "
          "d.querySelector('[data-initiative-summary][data-loaded=\"1\"] [data-count=\"Initiative\"] dd').textContent === '12'; }}",
  };
  std::string dom = duvev_site::RunDriver("mreader", "M4ster-pass", "/duv-ev/initiativemaster/default?key=" + routerKey,
                                          steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
