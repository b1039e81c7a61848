// The module registry page and the configuration page in a real browser: an administrator signs in
// through the portal, creates a module and a configuration item through the pages' forms and finds
// both listed; the records are stored.
#include <gtest/gtest.h>

#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/convert.h"

namespace {

using toolkit::M;

std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

class CataloguePages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
    duvev_site::AddGroup(kRole, "Catalogue administrator", true);
    duvev_site::AddUser("catadmin", "Catalogue-pass-1", {kRole}, "Catalogue Admin");
  }
  const std::string kRole = "SS_APP_5a1b00000000000000000c01_ADMIN";
};

TEST_F(CataloguePages, RegistryPageCreatesAndListsAModule) {
  std::string dom = duvev_site::RunDriver(
      "catadmin", "Catalogue-pass-1", "/duv-ev/modules/default",
      {"{what: 'the registry page, loaded', wait: function (d) { var r = d.getElementById('module-rows'); "
       "return d.getElementById('module-form') && r && r.textContent.indexOf('Loading') === -1; }, "
       "act: function (d) { d.getElementById('module-name').value = 'Browser module'; "
       "d.getElementById('module-param').value = 'browser_module'; d.getElementById('module-type').value = 'primary'; "
       "d.getElementById('module-path').value = 'browsermodule'; d.getElementById('module-save').click(); }}",
       "{what: 'the new module listed', wait: function (d) { var r = d.querySelector('#module-rows tr[data-id]'); "
       "return r && r.textContent.indexOf('Browser module') !== -1; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Module registry"), std::string::npos);
  bool stored = false;
  for (const auto& r : Rows(duvev_site::StartSite().app, "ss_modules"))
    if (r.GetString("name") == "Browser module" && r.GetString("type") == "primary" &&
        toolkit::ToString(r.Get("_id")).rfind("M", 0) == 0)
      stored = true;
  EXPECT_TRUE(stored);
}

TEST_F(CataloguePages, ConfigurationPageCreatesAndListsAnItem) {
  std::string dom = duvev_site::RunDriver(
      "catadmin", "Catalogue-pass-1", "/duv-ev/config/default",
      {"{what: 'the configuration page, loaded', wait: function (d) { var r = d.getElementById('config-rows'); "
       "return d.getElementById('config-form') && r && r.textContent.indexOf('Loading') === -1; }, "
       "act: function (d) { d.getElementById('config-name').value = 'Browser item'; "
       "d.getElementById('config-value').value = 'calculated'; d.getElementById('config-enable').checked = true; "
       "d.getElementById('config-options').value = 'y=Yes\\nn=No'; d.getElementById('config-save').click(); }}",
       "{what: 'the new item listed', wait: function (d) { var r = d.querySelector('#config-rows tr[data-id]'); "
       "return r && d.getElementById('config-rows').textContent.indexOf('Browser item') !== -1; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  bool stored = false;
  for (const auto& r : Rows(duvev_site::StartSite().app, "ss_config_general"))
    if (r.GetString("name") == "Browser item" && r.GetString("value") == "calculated" && r.Get("enable").Bool() &&
        toolkit::ToString(r.Get("_id")).rfind("CF", 0) == 0 && r.Get("list").Len() == 2)
      stored = true;
  EXPECT_TRUE(stored);
}

}  // namespace
