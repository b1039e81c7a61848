// web-cb's configuration page and cipher tool in a real browser, in a window 1,366 pixels wide: the
// seeded administrator opens the page, sees the menu at the side, creates a menu item (its address 150
// characters long) in the menu management, finds it in the sorted and filtered table, changes its title
// and removes it after confirming; then seals a text and opens it again, on the tool page and on the two
// single pages. Each page shows its own title and nothing reaches past the window. A user without the
// configuration rights is shown no menu management and no cipher form.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "webcb_site/site_fixture.h"

namespace {

// Drives a real browser through the configuration and cipher pages and checks what it shows. The
// tests build JavaScript steps as strings: a step's wait function has to hold on the framed page
// before its act function works on it. Go leaves a page and Shown recognises the next one, so they
// belong together. What must outlive a page load, such as the sealed text and the measurements of
// kMeasure, is kept as attributes on the driver page's body outside the frame, and the C++ side
// reads the measurements back from the dumped DOM. This width is both the window's size and the
// limit for the measurements.
constexpr int kWindowWidth = 1366;

// Writes "path|title|window width|page width|right edge of the widest element and its name" of the
// frame's page as a line into the driver page's body.
const std::string kMeasure =
    "var W = w.innerWidth, worst = 0, what = '';"
    "Array.prototype.forEach.call(d.body.querySelectorAll('*'), function (e) {"
    "  var r = e.getBoundingClientRect(); if (!r.width || !r.height) return;"
    "  if (r.right > worst) { worst = r.right; what = e.tagName.toLowerCase() + (e.id ? '#' + e.id : ''); } });"
    "var line = [w.location.pathname, d.title, W, d.documentElement.scrollWidth, Math.ceil(worst) + ' ' + what].join('|');"
    "var top = w.parent.document.body; top.setAttribute('data-walk', (top.getAttribute('data-walk') || '') + line + ';');";

// Marks the document being left before it asks for the new address. The old page stays in the
// frame until the new one arrives, and Shown refuses a marked document, so a wait cannot pass on
// the old page. The new document has its own root element without the mark. The path is pasted
// between single quotes and must hold none itself.
std::string Go(const std::string& path) {
  return "d.documentElement.setAttribute('data-left', '1'); w.location.assign('" + path + "');";
}

// The frame shows the page of the path with its title, after the menu at the side was written.
std::string Shown(const std::string& path, const std::string& title) {
  // Yields a bare JavaScript expression of terms joined by &&, so callers can append further
  // conditions. The menu element is looked up before its attribute is asked for, because
  // hasAttribute on a missing element would throw.
  return "!d.documentElement.hasAttribute('data-left') && w.location.pathname === '" + path +
         "' && d.title === 'PXQ \\u2013 " + title + "' && d.getElementById('sidebar-menu') && "
         "d.getElementById('sidebar-menu').hasAttribute('data-loaded')";
}

// The steps that seal the text in the form of `sealPath`'s page and open it in `openPath`'s.
std::vector<std::string> SealAndOpen(const std::string& sealPath, const std::string& sealTitle,
                                     const std::string& openPath, const std::string& openTitle,
                                     const std::string& text, const std::string& next) {
  // Empty when both forms stand on one page. The second step then stays where it is, and the third
  // skips kMeasure, so the page is measured once and not twice.
  const std::string same = sealPath == openPath ? "" : Go(openPath);
  // The sealed text is awaited as lower-case hex of a length that follows from the input: 56
  // digits plus two per byte, so "both forms" with 10 bytes must give 76 and "single pages" with
  // 12 must give 80. It is copied to the parent's body because a change of page discards the
  // encrypt form. `next` runs once the opened text equals the input; an empty one ends the walk
  // there.
  return {
      "{what: 'the encrypt form of " + sealPath + "', wait: function (d, w) { return " + Shown(sealPath, sealTitle) +
          " && d.getElementById('encrypt-form'); }, act: function (d, w) { " + kMeasure +
          "d.getElementById('encrypt-text').value = '" + text + "'; d.getElementById('encrypt-submit').click(); }}",
      "{what: 'the sealed text of " + sealPath + "', wait: function (d) { var o = d.getElementById('encrypt-output');"
          " return /^[0-9a-f]{" + std::to_string(56 + 2 * text.size()) + "}$/.test(o.textContent) && "
          "!d.getElementById('encrypt-submit').disabled; }, act: function (d, w) { "
          "w.parent.document.body.setAttribute('data-sealed', d.getElementById('encrypt-output').textContent); " + same + " }}",
      "{what: 'the decrypt form of " + openPath + "', wait: function (d, w) { return " + Shown(openPath, openTitle) +
          " && d.getElementById('decrypt-form'); }, act: function (d, w) { " + (same.empty() ? "" : kMeasure) +
          "d.getElementById('decrypt-text').value = w.parent.document.body.getAttribute('data-sealed');"
          " d.getElementById('decrypt-submit').click(); }}",
      "{what: 'the opened text of " + openPath + "', wait: function (d) { return "
          "d.getElementById('decrypt-output').textContent === '" + text + "'; }, act: function (d, w) { " + next + " }}",
  };
}

class ConfigPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the site is not started for a machine without the browser,
    // and the test body does not run either.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(ConfigPageTest, TheAdministratorKeepsAMenuItemAndUsesTheCipherTool) {
  webcb_site::Site& site = webcb_site::StartSite();
  // Without a password the sign-in could not succeed, so the test stops here instead of waiting in
  // the browser.
  ASSERT_FALSE(site.adminPassword.empty());
  // The prefix "/web-cb/" has 8 characters, and 142 more make 150. With no place to break, the
  // address is a hard case for the table's width, which is why the page is measured while this row
  // is in the list.
  const std::string longUrl = "/web-cb/" + std::string(142, 'a');  // 150 characters
  // An expression and not a stored element: each step that uses it searches the table anew, so it
  // finds a redrawn row and gives null after the removal.
  const std::string row = "d.querySelector('#mm-rows tr[data-id=\"BROWSERITEM\"]')";
  // Some steps depend on their order. The Save button's state is read in the same act as the
  // click, before an answer can be handled, so it shows whether the click itself disabled the
  // button. Setting the search value from a script fires no event, hence the dispatched input
  // event. The column header is clicked twice to reach the descending order. w.confirm is replaced
  // first by a function that declines and leaves a mark, then by one that accepts; the row must
  // survive the first and vanish after the second.
  std::vector<std::string> steps = {
      "{what: 'the configuration page with its menu', wait: function (d, w) { return " +
          Shown("/web-cb/acl/default", "Configuration") +
          " && d.querySelector('#sidebar-menu a[href=\"/web-cb/acl/default\"]') && d.getElementById('sidebar-logout')"
          " && d.getElementById('tab-menus').getAttribute('aria-selected') === 'true'"
          " && !d.getElementById('part-menus').hidden && d.querySelector('#mm-rows tr:not([data-message])'); },"
          " act: function (d) { d.getElementById('mm-new').click(); }}",
      "{what: 'the new item form', wait: function (d) { return !d.getElementById('mm-form').hidden; }, act: function (d, w) {"
          " d.getElementById('mm-id').value = 'BROWSERITEM'; d.getElementById('mm-title-input').value = 'Browser item';"
          " d.getElementById('mm-url').value = '" + longUrl + "'; d.getElementById('mm-index').value = '3';"
          " d.getElementById('mm-save').click();"
          " w.parent.document.body.setAttribute('data-save-disabled', String(d.getElementById('mm-save').disabled)); }}",
      "{what: 'the new item in the list', wait: function (d) { var s = d.getElementById('mm-status'); return " + row +
          " && s.textContent.indexOf('Saved the menu item \\u201cBrowser item\\u201d') === 0 && d.getElementById('mm-form').hidden; },"
          " act: function (d, w) { " + kMeasure +
          " var th = d.querySelectorAll('#mm-table thead th')[1]; th.click(); th.click();"
          " var s = d.querySelector('#menu-management input[type=search]'); s.value = 'browser item';"
          " s.dispatchEvent(new w.Event('input')); }}",
      "{what: 'the table sorted and filtered', wait: function (d) {"
          " var th = d.querySelectorAll('#mm-table thead th')[1];"
          " var shown = Array.prototype.filter.call(d.querySelectorAll('#mm-rows tr'), function (r) { return !r.hidden; });"
          " return th.getAttribute('aria-sort') === 'descending' && shown.length === 1 && shown[0].getAttribute('data-id') === 'BROWSERITEM'; },"
          " act: function (d) { " + row + ".querySelector('button[aria-label=\"Change menu item Browser item\"]').click(); }}",
      "{what: 'the change form', wait: function (d) { return !d.getElementById('mm-form').hidden &&"
          " d.getElementById('mm-id').readOnly && d.getElementById('mm-title-input').value === 'Browser item'; },"
          " act: function (d) { d.getElementById('mm-title-input').value = 'Browser item renamed'; d.getElementById('mm-save').click(); }}",
      "{what: 'the changed title', wait: function (d) { var r = " + row + "; return r && r.cells[1].textContent === 'Browser item renamed'; },"
          " act: function (d, w) { w.confirm = function () { d.documentElement.setAttribute('data-asked', '1'); return false; };"
          " " + row + ".querySelector('button[aria-label=\"Remove menu item Browser item renamed\"]').click(); }}",
      "{what: 'a declined removal', wait: function (d) { return d.documentElement.getAttribute('data-asked') === '1' && " + row + "; },"
          " act: function (d, w) { w.confirm = function () { return true; };"
          " " + row + ".querySelector('button[aria-label=\"Remove menu item Browser item renamed\"]').click(); }}",
      "{what: 'the removal', wait: function (d) { return !" + row + " &&"
          " d.getElementById('mm-status').textContent === 'Removed the menu item \\u201cBrowser item renamed\\u201d.'; },"
          " act: function (d, w) { " + Go("/web-cb/acl/encodedecode") + " }}",
  };
  // Both forms are on this page, so these four steps add a single measurement before they move on
  // to the encrypt page.
  for (auto& s : SealAndOpen("/web-cb/acl/encodedecode", "Encode / Decode", "/web-cb/acl/encodedecode", "Encode / Decode",
                             "both forms", Go("/web-cb/acl/encrypt")))
    steps.push_back(s);
  // Here the sealed text travels from one page to another, and both pages are measured. With the
  // two pages before them this makes four measurements.
  for (auto& s : SealAndOpen("/web-cb/acl/encrypt", "Encrypt", "/web-cb/acl/decrypt", "Decrypt", "single pages", ""))
    steps.push_back(s);

  // The browser is started directly, not through RunDriver as in the other test, because this test
  // sets its own window size.
  std::string dom = browser_driver::RunChromium(
      webcb_site::DriverURL("admin", site.adminPassword, "/web-cb/acl/default", steps, 30000),
      "--dump-dom --window-size=" + std::to_string(kWindowWidth) + ",900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_NE(dom.find("data-save-disabled=\"true\""), std::string::npos) << "Save is disabled while it runs";

  std::smatch walk;
  ASSERT_TRUE(std::regex_search(dom, walk, std::regex("data-walk=\"([^\"]*)\"")));
  // A named string, because the iterator below keeps positions in it and a pointer to the
  // expression; both must live as long as the loop.
  const std::string text = walk[1].str();
  // Takes one measurement apart, for example "/web-cb/acl/encrypt|PXQ – Encrypt|1366|1366|1366
  // div;". The last number is rounded up in the browser, so an edge at 1366.2 arrives as 1367 and
  // fails.
  const std::regex line("([^|;]*)\\|([^|;]*)\\|(\\d+)\\|(\\d+)\\|(\\d+) ([^;]*);");
  std::vector<std::string> titles;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::string path = m[1].str();
    // The frame has to be exactly as wide as the window, or the two limits below would be checked
    // against a layout of another width.
    EXPECT_EQ(std::stoi(m[3].str()), kWindowWidth) << path;
    EXPECT_LE(std::stoi(m[4].str()), kWindowWidth) << path << ": the page is wider than the window";
    EXPECT_LE(std::stoi(m[5].str()), kWindowWidth) << path << ": " << m[6].str() << " reaches past the window";
    titles.push_back(browser_driver::SeenMarkup("<pre id=\"seen\">" + m[2].str() + "</pre>"));
  }
  const std::vector<std::string> expected = {"PXQ \xE2\x80\x93 Configuration", "PXQ \xE2\x80\x93 Encode / Decode",
                                             "PXQ \xE2\x80\x93 Encrypt", "PXQ \xE2\x80\x93 Decrypt"};
  // Comparing the whole list also checks the count and the order: a page that was not measured,
  // was measured twice or did not match the expression shows up here.
  EXPECT_EQ(titles, expected) << text;
}

TEST_F(ConfigPageTest, AUserWithoutTheConfigurationRightsSeesNoMenuManagementNorCipherForm) {
  // The user's one group gets the SCORECARD right alone, so the page has no configuration right to
  // go by when it decides what to show.
  webcb_site::AddGroup("CB_SCOREREADER", "Scorecard readers", false);
  webcb_site::AddRights("CB_SCOREREADER", {"SCORECARD"}, "/web-cb/scorecard/default");
  webcb_site::AddUser("cbscore", "Sc0re-pass", {"CB_SCOREREADER"});
  // The absences count for something because Shown must hold too; on a page still loading they
  // would be true at once. The pages do open for this user, and the parts are withheld in two
  // ways: the new-item button and the menu part are present but hidden, while the tab and the
  // encrypt form must not be in the document at all.
  std::vector<std::string> steps = {
      "{what: 'the configuration page without its menu part', wait: function (d, w) { return " +
          Shown("/web-cb/acl/default", "Configuration") +
          " && d.getElementById('mm-new').hidden && !d.getElementById('tab-menus')"
          " && d.getElementById('part-menus').hidden && !d.querySelector('#mm-rows button')"
          " && !d.getElementById('configuration-empty').hidden; }, act: function (d, w) { " + Go("/web-cb/acl/encrypt") + " }}",
      "{what: 'the encrypt page without its form', wait: function (d, w) { return " + Shown("/web-cb/acl/encrypt", "Encrypt") +
          " && d.getElementById('encrypt-denied') && !d.getElementById('encrypt-form'); }}",
  };
  std::string dom = webcb_site::RunDriver("cbscore", "Sc0re-pass", "/web-cb/acl/default", steps, 30000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
