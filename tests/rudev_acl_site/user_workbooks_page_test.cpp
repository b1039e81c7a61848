// rud-ev's user workbooks through the whole site in headless Chromium: on a fresh site the seeded
// administrator opens the user section of /rud-ev/acl/default, exports the user report, the user list
// and the login activity, and fetches each offered file with the session; openpyxl opens each file and
// finds the seeded administrator in it. The same link fetched without a session is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "http_client/http_client.h"
#include "rudev_site/site_fixture.h"
#include "workbook_check/workbook_check.h"

namespace rudev_site {
namespace {

// The steps that export the workbook of the button and fetch the offered file with the session; the
// file's name and what arrived are kept on the driver page under data-file-<key> and data-got-<key>.
std::vector<std::string> ExportAndFetch(const std::string& button, const std::string& key, const std::string& next) {
  return {
      "{what: 'the export button " + button + "', wait: function (d) { var b = d.getElementById('" + button +
          "'); return b && !b.disabled && !d.getElementById('part-users').hidden; },"
          " act: function (d) { d.getElementById('um-download').hidden = true; d.getElementById('" + button + "').click(); }}",
      "{what: 'the workbook of " + button + " offered', wait: function (d) { var a = d.getElementById('um-download');"
          " return !a.hidden && a.href.indexOf('/rud-ev/static/download/') > 0; },"
          " act: function (d, w) { var a = d.getElementById('um-download'); var top = w.parent.document.body;"
          " top.setAttribute('data-file-" + key + "', decodeURIComponent(a.href.split('/rud-ev/static/download/')[1]));"
          " top.setAttribute('data-link-" + key + "', a.getAttribute('href'));"
          " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.arrayBuffer().then(function (b) {"
          "   var u = new Uint8Array(b); top.setAttribute('data-got-" + key + "', r.status + ' ' + String.fromCharCode(u[0], u[1])); }); }); }}",
      "{what: 'the workbook of " + button + " received', wait: function (d, w) {"
          " return w.parent.document.body.hasAttribute('data-got-" + key + "'); }" + next + "}",
  };
}

// The value of a data attribute of the driver page's body in the dumped markup.
std::string Attribute(const std::string& dom, const std::string& name) {
  const std::string marker = name + "=\"";
  const size_t at = dom.find(marker);
  if (at == std::string::npos) return "";
  const size_t end = dom.find('"', at + marker.size());
  std::string v = dom.substr(at + marker.size(), end - at - marker.size());
  for (size_t p = v.find("&amp;"); p != std::string::npos; p = v.find("&amp;", p + 1)) v.replace(p, 5, "&");
  return v;
}

class UserWorkbooksPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
};

TEST_F(UserWorkbooksPage, TheAdministratorExportsTheThreeWorkbooksAndDownloadsThem) {
  REQUIRE_OPENPYXL();
  Site& s = StartSite();
  std::vector<std::string> steps = {
      "{what: 'the configuration page', wait: function (d) { return d.getElementById('tab-users') &&"
      " d.querySelector('#um-rows tr[data-login]'); }, act: function (d) { d.getElementById('tab-users').click(); }}",
  };
  const struct {
    const char* button;
    const char* key;
    const char* title;
  } exports[] = {{"um-export-report", "report", "User Metrics Report "},
                 {"um-export-list", "list", "User Management Users Report "},
                 {"um-export-activity", "activity", "User Login Activity "}};
  for (const auto& e : exports)
    for (const std::string& step : ExportAndFetch(e.button, e.key, "")) steps.push_back(step);
  const std::string dom = RunDriver("admin", s.adminPassword, "/rud-ev/acl/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  for (const auto& e : exports) {
    SCOPED_TRACE(e.key);
    const std::string file = Attribute(dom, std::string("data-file-") + e.key);
    EXPECT_EQ(file.rfind(e.title, 0), 0u) << file;
    EXPECT_EQ(Attribute(dom, std::string("data-got-") + e.key), "200 PK");
    auto sheets = workbook_check::ReadWorkbook(s.rudev->DownloadPath + "/" + file);
    ASSERT_EQ(sheets.size(), 1u);
    bool admin = false;
    for (const auto& [cell, value] : sheets[0].cells) admin = admin || value == "admin";
    EXPECT_TRUE(admin) << "the seeded administrator is listed";

    // The link without a session gets no workbook.
    http_test_client::Browser nobody;
    http_test_client::Answer a =
        http_test_client::Exchange(nobody, s.port, "GET", Attribute(dom, std::string("data-link-") + e.key), "");
    EXPECT_NE(a.status, 200) << a.body.substr(0, 200);
    EXPECT_NE(a.body.rfind("PK", 0), 0u);
  }
}

}  // namespace
}  // namespace rudev_site
