// rud-ev's dashboard keyword search in a real browser: the seeded administrator types a keyword, sees the
// suggestions in the ranking order, picks one with the arrow keys and Enter, reads the result lists with
// their snippets and opens a hit's stored initiative and a hit's stored task (fields the search's answer
// does not carry).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Drives the search box of the running site through headless Chromium, with rows written straight
// into the site's own store. The fixture skips the test where no browser is installed and
// otherwise starts the site before any row goes in. The single test is a chain of JavaScript
// steps, each naming a state to wait for and mostly an action that leads to the next state, so
// their order matters. Its rows are worded so that every text the page must show can be worked out
// from them. A failed step is reported with the markup the browser last saw.
class RudevSearchPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, and it returns before the site is
    // started.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = rudev_site::StartSite().app->NewQuery()->From(table)->Insert();
    // Exec's result converts to true on an error. ASSERT leaves only this helper, so a failed
    // insert is recorded while the calling test goes on.
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
};

// The keyword is typed as "ZEPHYR" and must match whatever the case. Three short texts hold it,
// and in descending byte order they are "zephyr rollout", "Zephyr ledger" and "Ann Zephyrson". The
// problem statement and the task's description hold it too, but long texts are not suggested.
TEST_F(RudevSearchPageTest, SuggestionsPickedWithTheKeyboardOpenTheResultListsWithSnippets) {
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The problem statement is longer than a snippet on purpose: the list must show "Zephyr ledger
  // replaces three old systems and" (44 bytes, since "their" would bring it to 50), while the
  // opened record must show the ending about nightly batch runs. The countries are stored under a
  // milestone and expected as "SG, MY".
  Insert("Initiative",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "9901"}, {"InitiativeType", "KeyEnablers"},
           {"ProgramName", "Zephyr ledger"}, {"ProgramManager", "Ann Zephyrson"}, {"AccountableExecutive", "Bo Lund"},
           {"ProblemStatement", "The branches wait too long; the Zephyr ledger replaces three old systems and their "
                                "nightly batch runs across every country"},
           {"ProgramDescription", "One ledger for every branch"}, {"StartDate", Value(toolkit::Time::Date(2026, 3, 2))},
           {"Milestones", Value(toolkit::List{Value(M{{"Country", Value(toolkit::List{Value("SG"), Value("MY")})}})})}});
  // The task's name lacks "ledger", so once "Zephyr ledger" is picked the task is found by its
  // description alone. Together with the program name and the problem statement, that makes the
  // three places the status line must count.
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "zephyr rollout"}, {"owner", "Cy Moss"},
                   {"statement", ""}, {"description", "Train the branches on the Zephyr ledger"}, {"sccategory", "SCZ"}});
  // The task's scorecard category, named by the categories' master.
  Insert("BusinessDriverL1", M{{"_id", Value(int32_t{9201})}, {"idx", "SCZ"}, {"name", "Zephyr category"}});

  // A JavaScript expression that joins the suggestion texts with "|", so a single comparison
  // checks their number, order and case.
  const std::string options = "Array.prototype.map.call(d.querySelectorAll('#search-suggestions [role=option] .suggestion-text'), "
                              "function (o) { return o.textContent; }).join('|')";
  // The keys Down, Down, Up, Down mark the first, second, first and second entry, so both
  // directions are tried before Enter picks "Zephyr ledger". The first step installs the error
  // listener before it types, which lets the last step check the whole run. The opened task must
  // show "Zephyr category", the name stored for its code "SCZ", and not the code itself.
  const std::vector<std::string> steps = {
      "{what: 'the dashboard with its search box', wait: function (d, w) { return w.location.pathname === "
      "'/rud-ev/dashboard/default' && d.getElementById('search-keyword'); },"
      " act: function (d, w) { w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); });"
      " var i = d.getElementById('search-keyword'); i.focus(); i.value = 'ZEPHYR';"
      " i.dispatchEvent(new w.Event('input', {bubbles: true})); }}",
      "{what: 'the suggestions in descending order', wait: function (d) { return " + options +
          " === 'zephyr rollout|Zephyr ledger|Ann Zephyrson'; },"
          " act: function (d, w) { var i = d.getElementById('search-keyword');"
          " function key(k) { i.dispatchEvent(new w.KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true})); }"
          " key('ArrowDown'); key('ArrowDown'); key('ArrowUp'); key('ArrowDown'); }}",
      "{what: 'the second suggestion marked', wait: function (d) { var s = d.querySelectorAll('#search-suggestions [role=option]');"
      " return s.length === 3 && s[1].getAttribute('aria-selected') === 'true' && s[0].getAttribute('aria-selected') === 'false' &&"
      " d.getElementById('search-keyword').getAttribute('aria-activedescendant') === s[1].id; },"
      " act: function (d, w) { d.getElementById('search-keyword').dispatchEvent("
      "new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true})); }}",
      "{what: 'the result lists with their snippets', wait: function (d) { var p = d.getElementById('panel-search');"
      " var st = d.querySelector('[data-list=ProblemStatement] .search-found');"
      " var name = d.querySelector('[data-list=ProjectName] .search-found');"
      " var desc = d.querySelector('[data-list=TaskDesc] .search-found');"
      " return p.getAttribute('data-searched') === '1' && d.getElementById('search-keyword').value === 'Zephyr ledger' &&"
      " d.getElementById('search-suggestions').hidden && name && name.textContent === 'Zephyr ledger' &&"
      " st && st.textContent === 'Zephyr ledger replaces three old systems and' &&"
      " desc && desc.textContent === 'Zephyr ledger' &&"
      " d.getElementById('search-status').textContent.indexOf('3 places hold') === 0; },"
      " act: function (d) { d.querySelector('[data-list=ProblemStatement] .search-open').click(); }}",
      "{what: 'the hit\\'s stored initiative', wait: function (d) { var g = d.getElementById('search-record');"
      " function f(n) { var e = d.querySelector('#search-record-fields [data-field=\"' + n + '\"]'); return e ? e.textContent : ''; }"
      " return g.open && g.getAttribute('data-loaded') === '1' && d.getElementById('search-record-title').textContent === 'Initiative: Zephyr ledger' &&"
      " f('Initiative number') === '9901' && f('Start') === '2 Mar 2026' && f('Countries') === 'SG, MY' &&"
      " f('Problem statement').indexOf('nightly batch runs across every country') > 0 &&"
      " d.getElementById('search-record-status').hidden; },"
      " act: function (d) { d.getElementById('search-record-close').click();"
      " d.querySelector('[data-list=TaskDesc] .search-open').click(); }}",
      "{what: 'the hit\\'s stored task', wait: function (d) { var g = d.getElementById('search-record');"
      " function f(n) { var e = d.querySelector('#search-record-fields [data-field=\"' + n + '\"]'); return e ? e.textContent : ''; }"
      " return g.open && g.getAttribute('data-loaded') === '1' && d.getElementById('search-record-title').textContent === 'Task: zephyr rollout' &&"
      " f('Owner') === 'Cy Moss' && f('Description') === 'Train the branches on the Zephyr ledger' &&"
      " f('Scorecard category') === 'Zephyr category'; }}",
      "{what: 'no script error on the way', wait: function (d, w) { return w.__errors && w.__errors.length === 0; }}",
  };
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 15000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // Long pages are shown from their content element on, so the limited excerpt is not used up by
  // the frame. If that element is missing, the excerpt starts at 0, because substr with npos would
  // throw and hide the real failure.
  const size_t main = seen.find("id=\"content\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);
}

}  // namespace
