// The master pages in headless Chromium, over the whole site with the repository's views: a country is
// added on the geography page, then the region master and both life-cycle pages of an application open
// with their data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace {

using toolkit::M;
using toolkit::Value;

// One id ties the seeded data together: it is part of the table names, of the role name and of the
// page key, so all three have to be built from it.
const std::string kApp = "5a1b00000000000000000d4d";

// The record is passed under "data", and a falsy result from Exec means it was stored.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Selects on one equal field. A failed read gives an empty list, which the caller's check on the
// number of rows turns into a test failure.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key,
                    const std::string& value) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq(key, value));
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

class MasterPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the site is not started, and the test body does not run
    // either.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(MasterPagesTest, GeographyRegionAndLifeCyclePages) {
  // SetUp makes the same call but drops the result; here it is kept for its database connection
  // and its key encoding.
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string role = "SS_APP_" + kApp + "_ADMIN";
  duvev_site::AddGroup(role, "Masters administrator", true);
  // The geography is duv-ev's own: its writes take a duv-ev administrator.
  duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
  // The user needs both groups: the first gives the rights on the application, the second allows
  // saving the country.
  duvev_site::AddUser("mastersadmin", "M4sters-pass", {role, "SS_ADMIN"}, "Masters Admin");
  // KENYA is the text the region step waits for in the table.
  Insert(site.app, "tb_" + kApp + "_Region",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "AFRICA"}, {"Region", "East"},
           {"Country", "KENYA"}, {"CountryCode", "KE"}, {"isdeleted", false}});
  // "Ideation stage" is what the life-cycle master step waits for.
  Insert(site.app, "tb_" + kApp + "_MasterLifeCycle",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation stage"}, {"Seq", 1}});
  // The second stage brings the life-cycle page to the two children its step waits for, and its
  // name is looked up in the final markup.
  Insert(site.app, "tb_" + kApp + "_MasterLifeCycle",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC2"}, {"Name", "Delivery stage"}, {"Seq", 2}});

  // Cutting off the modules URL leaves the bare key. It is escaped because it goes into a query
  // string, and that in turn into quoted script text.
  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(kApp, "masters").substr(site.duvev->ModulesURL.size()));
  // Builds the script that moves the window on to another page with the same key. It uses `w`, so
  // a step that includes it must take `w` as the second parameter of its `act`.
  auto go = [&](const std::string& path) { return "w.location.assign('" + path + "?key=" + key + "');"; };
  // Each step waits for its page to be ready and then acts, and the action brings up what the next
  // step waits for, so the order is fixed. The first saves a country, the next three each open
  // another page, and the last only waits. `data-loaded` equal to "1" is the sign that a page has
  // its data.
  std::vector<std::string> steps = {
      "{what: 'the geography page', wait: function (d) { var p = d.getElementById('geography-master'); "
      "return p && p.getAttribute('data-loaded') === '1'; }, act: function (d) {"
      "d.getElementById('geo-country').value = 'ATLANTIS';"
      "d.getElementById('geo-country-code').value = 'AT';"
      "d.getElementById('geo-cluster').value = 'OCEAN';"
      "d.getElementById('geo-enable').checked = true;"
      "d.getElementById('geo-save').click(); }}",
      "{what: 'the added country in the list', wait: function (d) { var t = d.getElementById('geo-table'); "
      "return t && !t.hidden && t.textContent.indexOf('ATLANTIS') >= 0; }, act: function (d, w) { " +
          go("/duv-ev/region/default") + " }}",
      "{what: 'the region master', wait: function (d) { var p = d.getElementById('region-master'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.getElementById('region-table').textContent.indexOf('KENYA') >= 0 "
      "&& d.getElementById('sidebar'); }, act: function (d, w) { " + go("/duv-ev/m/default") + " }}",
      "{what: 'the life-cycle master', wait: function (d) { var p = d.getElementById('lifecycle-master'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.getElementById('lc-table').textContent.indexOf('Ideation stage') >= 0; }, "
      "act: function (d, w) { " + go("/duv-ev/m/lifecycle") + " }}",
      "{what: 'the life-cycle page', wait: function (d) { var p = d.getElementById('lifecycle-page'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.getElementById('lc-stages').children.length === 2; }}",
  };
  std::string dom = duvev_site::RunDriver("mastersadmin", "M4sters-pass", "/duv-ev/geography/default?key=" + key, steps, 10000);
  // An empty failure text means that every step was reached. Otherwise the message shows the first
  // 4000 characters of the page the driver last saw.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Delivery stage"), std::string::npos);
  // The life-cycle page shows no rights of its own.
  for (const char* flag : {"data-view=\"false\"", "data-create=\"false\"", "data-delete=\"false\"", "data-process=\"false\""})
    EXPECT_NE(seen.find(flag), std::string::npos) << flag;

  // Reads the store as well as the page: the click on save must have left exactly one record, with
  // the code and cluster inputs under `country_abbreviation` and `region_cluster`.
  auto added = Rows(site.app, "ss_geography", "country", "ATLANTIS");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].GetString("country_abbreviation"), "AT");
  EXPECT_EQ(added[0].GetString("region_cluster"), "OCEAN");
  EXPECT_TRUE(added[0].Get("enable").Bool());
}

}  // namespace
