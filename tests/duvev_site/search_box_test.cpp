// The header's keyword search in headless Chromium over the whole site: on a page of a hosted
// application, typing offers suggestions from the initiatives the user may see and from the tasks; a
// suggestion picked shows the results panel with each list that holds the keyword; a keyword nothing
// holds says so.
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

// An error from Exec converts to true, so ASSERT_FALSE passes only when the insert worked. A fatal
// assertion leaves this helper alone: the calling test is marked failed but runs on to its next
// line.
void InsertSearchDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class SearchBoxPage : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
  // Chromium never pays for building the site. With Chromium present the site is built here, and
  // the call in the test body gets the same one.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(SearchBoxPage, SuggestsWhileTypingAndShowsTheResults) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The id has the 24 hex digits of an ObjectId. The same text goes into the role, the grant, the
  // access id and the table names below, so all of them must be built from this one constant to
  // meet in the same application.
  const std::string app = "5a1b00000000000000005e01";
  const std::string role = "SS_APP_" + app + "_SEARCHER";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  InsertSearchDoc(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Search app"}});
  duvev_site::AddGroup(role, "Searcher");
  // AddGroup stores the role without grants, so this update has to follow it. It lists the
  // application as "duv-ev#5a1b00000000000000005e01", the module's name and the application's id
  // joined by "#".
  auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
  q->Close();
  // Read is the one right given, and the same set serves the global, region and country scopes of
  // the record below.
  const M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // The record ties the role to one access id of the application. Its own _id starts with the
  // role, ending in "_SEARCHER_INITIATIVE", while accessid leaves the role out and ends in
  // "5e01_INITIATIVE".
  InsertSearchDoc(site.acl, "acl_accessibility",
                  M{{"_id", role + "_INITIATIVE"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
                    {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)},
                    {"region", Value(read)}, {"country", Value(read)}});
  duvev_site::AddUser("searcher", "S3arch-pass", {role}, "Sue Searcher");
  const std::string initiatives = "tb_" + app + "_Initiative";
  // The keyword stands in two fields here: at the start of ProjectName and in the middle of
  // ProjectDescription. The results are expected to show the description from the keyword on,
  // "ledger to the new platform", without "Moves the general".
  InsertSearchDoc(site.app, initiatives,
                  M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "1"}, {"InitiativeType", "KeyEnablers"},
                    {"ProjectName", "Ledger move"}, {"ProjectManager", "Lee Manager"},
                    {"ProjectDescription", "Moves the general ledger to the new platform"}});
  // Nothing in this record holds "led", so a suggestion or result naming it means the search
  // matched too much. It also has no ProjectDescription, which takes the search over a record that
  // lacks one of the searched fields.
  InsertSearchDoc(site.app, initiatives,
                  M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "2"}, {"InitiativeType", "KeyEnablers"},
                    {"ProjectName", "Branch refit"}, {"ProjectManager", "Bo Builder"}});
  // The task keeps its text in the field "name", yet the results panel lists it under TaskName.
  InsertSearchDoc(site.app, "tb_" + app + "_Task",
                  M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Reconcile the ledger"}, {"owner", "Tia Task"}});
  // EncodeURL gives a whole address that starts with ModulesURL. Dropping that many characters
  // leaves the key alone, which goes into the query of the page opened below.
  const std::string key = site.duvev->EncodeURL(app, "initiativemaster").substr(site.duvev->ModulesURL.size());

  // This script expression is pasted into the steps and reads their parameter d, so it works only
  // inside a function that has one. It flattens the panel to one string: rows are joined by "; "
  // and lists by " | ", as in "ProjectName: Ledger move / an initiative". map is borrowed from
  // Array because a NodeList has none.
  const std::string lists = "Array.prototype.map.call(d.querySelectorAll('#search-results table.search-list'), function (t) {"
                            " return t.getAttribute('data-list') + ': ' + Array.prototype.map.call(t.querySelectorAll('tbody tr'),"
                            " function (tr) { return tr.cells[0].textContent + ' / ' + tr.cells[1].textContent; }).join('; '); }).join(' | ')";
  // A wait returns false while the page is not ready and throws with what it saw once the page has
  // settled on a wrong answer. The data-suggested mark and the keyword in the title keep a step
  // from judging the answer to an earlier search. Setting a value by script fires no event, hence
  // the dispatched input event. "Ledger move" is held in one place, the project name; "LEDGER" is
  // found in three: that name, the description and the task.
  std::vector<std::string> steps = {
      "{what: 'the search box in the header', wait: function (d) { var f = d.getElementById('app-search');"
      " return f && !f.hidden && f.closest('header.topbar') && d.getElementById('im-root'); },"
      " act: function (d, w) { var i = d.getElementById('app-search-input'); i.focus(); i.value = 'led';"
      " i.dispatchEvent(new w.Event('input')); }}",
      // One suggestion per text, from the initiative's name and the task's (the descending order of the
      // texts), none from the other initiative.
      "{what: 'the suggestions while typing', wait: function (d) { var b = d.getElementById('app-search-suggestions');"
      " if (b.hidden || d.getElementById('app-search').getAttribute('data-suggested') !== 'led') return false;"
      " var seen = Array.prototype.map.call(b.querySelectorAll('button'), function (x) { return x.textContent; }).join(', ');"
      " if (seen !== 'Reconcile the ledger, Ledger move') throw new Error('suggested: ' + seen);"
      " return d.getElementById('app-search-input').getAttribute('aria-expanded') === 'true'; },"
      " act: function (d) { Array.prototype.filter.call(d.querySelectorAll('#app-search-suggestions button'), function (x) {"
      " return x.textContent === 'Ledger move'; })[0].click(); }}",
      "{what: 'the results of the suggestion picked', wait: function (d) { var p = d.getElementById('search-results');"
      " if (!p || p.getAttribute('data-loaded') !== '1') return false;"
      " var st = d.getElementById('search-results-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
      " var seen = " + lists + ";"
      " if (seen !== 'ProjectName: Ledger move / an initiative') throw new Error('the lists: ' + seen);"
      " return d.getElementById('app-search-suggestions').hidden && /Ledger move/.test(d.getElementById('search-results-title').textContent)"
      " && /1 place holds/.test(st.textContent); },"
      " act: function (d) { d.getElementById('app-search-input').value = 'LEDGER'; d.getElementById('app-search-submit').click(); }}",
      // A search of its own: the texts that hold the keyword, whatever their letter case, with the record
      // they belong to.
      "{what: 'the results of a keyword', wait: function (d) { var p = d.getElementById('search-results');"
      " if (p.getAttribute('data-loaded') !== '1' || !/LEDGER/.test(d.getElementById('search-results-title').textContent)) return false;"
      " var seen = " + lists + ";"
      " if (seen !== 'ProjectName: Ledger move / an initiative | ProjectDescription: ledger to the new platform / Ledger move"
      " | TaskName: Reconcile the ledger / a task') throw new Error('the lists: ' + seen); return true; },"
      " act: function (d) { d.getElementById('app-search-input').value = 'nowhere'; d.getElementById('app-search-submit').click(); }}",
      "{what: 'nothing found', wait: function (d) { var p = d.getElementById('search-results');"
      " if (p.getAttribute('data-loaded') !== '1' || !/nowhere/.test(d.getElementById('search-results-title').textContent)) return false;"
      " var st = d.getElementById('search-results-status').textContent;"
      " if (!/^No initiative or task holds/.test(st)) throw new Error(st);"
      " return !d.querySelector('#search-results table'); },"
      " act: function (d) { d.getElementById('search-results-close').click(); }}",
      "{what: 'the panel closed', wait: function (d) { return !d.getElementById('search-results'); }}",
  };
  // The login and the opening of the page run ahead of these steps. The wait is 20000 milliseconds
  // here instead of the default 8000.
  std::string dom = duvev_site::RunDriver("searcher", "S3arch-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 20000);
  // An empty failure text means that the steps ran through. Otherwise the message shows the first
  // 8000 characters of the markup the driver saw.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
}

}  // namespace
