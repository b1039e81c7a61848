// Every button "New …" of web-cb's pages does what it says: the administrator opens each page that has
// one, clicks each such button, and sees the form or dialog it names ("New category" shows the form
// "New category").
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "toolkit/format.h"
#include "webcb_site/site_fixture.h"

namespace {

class NewButtonsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(NewButtonsPageTest, EveryNewButtonOfEveryPageShowsWhatItNames) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The pages (and the tab of a page with tabs), and the button each shows once its list is read.
  struct Part {
    std::string path, tab, button;
  };
  const std::vector<Part> parts = {
      {"/web-cb/m/scorecard", "", "category-new"},
      {"/web-cb/m/businessdriver", "", "driver-new"},
      {"/web-cb/m/sharedagenda", "", "agenda-new"},
      {"/web-cb/m/lifecycle", "", "lifecycle-new"},
      {"/web-cb/region/default", "", "region-new"},
      {"/web-cb/pxqsponsor/default", "", "sponsor-new"},
      {"/web-cb/initiativeowner/default", "", "owner-new"},
      {"/web-cb/menusetting/default", "", "topmenu-new"},
      {"/web-cb/acl/default", "users", "um-new"},
      {"/web-cb/acl/default", "roles", "rm-new"},
      {"/web-cb/acl/default", "menus", "mm-new"},
      {"/web-cb/aclsysadmin/default", "sa-users", "sa-user-new"},
      {"/web-cb/aclsysadmin/default", "sa-access", "sa-access-new"},
      {"/web-cb/aclsysadmin/default", "sa-groups", "sa-group-new"},
  };
  std::vector<std::string> steps;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    const bool leaves = i + 1 < parts.size() && parts[i + 1].path != p.path;
    const std::string next =
        leaves ? "d.documentElement.setAttribute('data-left', '1'); w.location.assign('" + parts[i + 1].path + "');" : "";
    const std::string tab = p.tab.empty() ? ""
                                          : "var t = d.getElementById('tab-" + p.tab + "'); if (!t) return false;"
                                            " if (t.getAttribute('aria-selected') !== 'true') { t.click(); return false; }";
    steps.push_back("{what: " + toolkit::Quote("every button New of " + p.path + (p.tab.empty() ? "" : " (" + p.tab + ")")) +
                    ", wait: function (d, w) { if (d.documentElement.hasAttribute('data-left') || w.location.pathname !== '" + p.path +
                    "') return false; " + tab + " var b = d.getElementById('" + p.button +
                    "'); if (!b || b.hidden || b.closest('[hidden]')) return false; " +
                    browser_driver::EveryNewButtonWorks(p.tab.empty() ? "body" : "#part-" + p.tab) + " }" +
                    (next.empty() ? "" : ", act: function (d, w) { " + next + " }") + "}");
  }
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, parts.front().path, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

}  // namespace
