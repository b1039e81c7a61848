// The initiative dialog's list boxes in a real browser at 1,440 px: a milestone's type offers "Go-Live"
// even when the milestone-type master is empty, a risk's impact, severity, priority, probability and
// status and a training item's status are lists, a stored value the list lacks stays shown and chosen,
// and a chosen value is saved. No word of the risks tab is broken across lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_dashboard_site/dialog_store.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

using dialog_store::Drop;
using dialog_store::Found;
using dialog_store::Put;

// What a step leaves on the driver page about a field: its element, its choice and its options.
const char* kDescribe =
    "function describe(e) { if (!e) return 'missing'; return e.tagName.toLowerCase() + ' ' + e.value + ' [' +"
    " Array.prototype.map.call(e.options || [], function (o) { return o.textContent; }).join(',') + ']'; }";

// Seeds one initiative whose stored values include some the lists lack, then drives the dialog
// through the steps. The page runs in a frame of the driver page, so the steps write what they see
// as attributes on the parent's body, and these are read back from the dumped DOM after the
// browser has ended. What the dialog saved is then read from the store.
TEST(InitiativeDialogLists, RatingsStatesAndMilestoneTypesAreListsThatKeepStoredValues) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  rudev_site::Site& site = rudev_site::StartSite();
  rudev_site::AddRetailUser("lister", "Lister-Pass-1", "RB_LISTER", {"RBINITIATIVE"});
  // The master may hold "Go-Live" from another test of the site: the dialog offers it without the master.
  const bool hadGoLive = !Found(site.app, "MasterMilestoneType", dalven::Eq("_id", "Go-Live")).empty();
  // With the row gone, a "Go-Live" among the options can only come from the dialog itself.
  Drop(site.app, "MasterMilestoneType", dalven::Eq("_id", "Go-Live"));
  const int year = Time::Now().UTC().Year();
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // The values are picked for the lists: "Severe" and "On hold" are no standard choices, the
  // milestone's type is empty, and the risk has no Priority or Probability field at all, so those
  // two must show as not set.
  Put(site.app, "Initiative",
      M{{"_id", Value(id)}, {"InitiativeID", "P-710"}, {"ProgramName", "Lists keeper"}, {"ClarityId", "CL-L"},
        {"StartDate", Value(Time::Date(year, 1, 10))}, {"FinishDate", Value(Time::Date(year, 11, 30))},
        {"type", "CBLED"}, {"BusinessImpact", "Low"}, {"BusinessDriverImpact", "Primary"}, {"DisplayProgress", "green"},
        {"IsGlobal", false}, {"SetAsComplete", false},
        {"Milestones", Value(List{Value(M{{"Name", "Launch"}, {"Type", ""}, {"Status", "Not Started"}})})},
        {"RiskIssues", Value(List{Value(M{{"RiskName", "Stored risk"}, {"Severity", "Severe"}, {"Impact", "Medium"},
                                          {"Status", "Open"}})})},
        {"Training", Value(List{Value(M{{"TrainingDescription", "Teller course"}, {"Status", "On hold"}})})}});

  // Gives the first panel row whose heading cell is exactly the name, or null, so a wait can use
  // the result as its condition. The text is spliced into each function that calls it, because a
  // step's wait and act do not share a scope.
  const std::string row =
      "function row(d, name) { return Array.prototype.filter.call(d.querySelectorAll('#panel-rows tr[data-initiative]'),"
      " function (r) { return r.querySelector('th').textContent === name; })[0] || null; }";
  const std::string describe = kDescribe, broken = site_common::kBrokenWords;
  // A step pairs a condition to wait for with the action to take once it holds. In the risks step
  // the order matters: the five fields are described and the words measured first, and only then
  // are Impact and Priority changed and saved, so the attributes tell of the stored risk and the
  // store of the changed one.
  const std::vector<std::string> steps = {
      "{what: 'the panel lists the initiative', wait: function (d) { " + row +
          " return d.getElementById('dashboard-panel').hasAttribute('data-loaded') && row(d, 'Lists keeper'); },"
          " act: function (d) { " + row + " row(d, 'Lists keeper').querySelector('[data-edit]').click(); }}",
      "{what: 'the milestone of the edit', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && d.getElementById('initiative-name').value === 'Lists keeper' &&"
      " d.querySelector('#milestone-rows [data-milestone] [data-m=Type]'); },"
      " act: function (d, w) { " + describe + "; var top = w.parent.document.body;"
      " top.setAttribute('data-type', describe(d.querySelector('#milestone-rows [data-milestone] [data-m=Type]')));"
      " d.getElementById('initiative-tab-risks').click(); }}",
      "{what: 'the stored risk', wait: function (d) { var p = d.getElementById('initiative-part-risks');"
      " return !p.hidden && p.querySelector('[data-side-row] [data-f=Severity]'); },"
      " act: function (d, w) { " + describe + "; " + broken + "; var top = w.parent.document.body;"
      " var p = d.getElementById('initiative-part-risks'), r = p.querySelector('[data-side-row]');"
      " ['Impact', 'Severity', 'Priority', 'Probability', 'Status'].forEach(function (k) {"
      "  top.setAttribute('data-risk-' + k.toLowerCase(), describe(r.querySelector('[data-f=' + k + ']'))); });"
      " top.setAttribute('data-broken', brokenWords(d, p));"
      " r.querySelector('[data-f=Impact]').value = 'High'; r.querySelector('[data-f=Priority]').value = 'Low';"
      " p.querySelector('[data-side-save]').click(); }}",
      "{what: 'the risk saved', wait: function (d) { return d.getElementById('initiative-part-risks').getAttribute('data-saved') === '1'; },"
      " act: function (d) { d.getElementById('initiative-tab-training').click(); }}",
      "{what: 'the stored training item', wait: function (d) { var p = d.getElementById('initiative-part-training');"
      " return !p.hidden && p.querySelector('[data-side-row] [data-f=Status]'); },"
      " act: function (d, w) { " + describe + "; w.parent.document.body.setAttribute('data-training',"
      " describe(d.querySelector('#initiative-part-training [data-side-row] [data-f=Status]'))); }}",
  };
  // The window width is passed here because the check for broken words depends on how the text
  // wraps at that width.
  const std::string dom = browser_driver::RunChromium(
      rudev_site::DriverURL("lister", "Lister-Pass-1", "/rud-ev/dashboard/default", steps, 20000),
      "--dump-dom --window-size=1440,900");
  // Put back before the first fatal assertion on the browser run: a failing ASSERT returns from
  // the test, and the shared site would stay without the row.
  if (hadGoLive) Put(site.app, "MasterMilestoneType", M{{"_id", "Go-Live"}});
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  // rfind with position 0 gives 0 only when the text starts with the prefix, so further types from
  // the master may follow. The two blanks after "select" stand around an empty value: the
  // milestone has no type yet.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-type").rfind("select  [None,Go-Live", 0), 0u)
      << browser_driver::BodyAttribute(dom, "data-type");
  // The expected texts follow the form of describe: tag, value, options in brackets. Stored
  // "Medium" gives "select Medium [Not set,Low,Medium,High]", while a field without a value leaves
  // two blanks in a row.
  const struct { const char* field; const char* seen; } risks[] = {
      {"impact", "select Medium [Not set,Low,Medium,High]"},
      {"severity", "select Severe [Not set,Low,Medium,High,Severe]"},  // the stored value stays, chosen
      {"priority", "select  [Not set,Low,Medium,High]"},
      {"probability", "select  [Not set,Low,Medium,High]"},
      {"status", "select Open [Not set,Open,In Progress,Closed]"},
  };
  for (const auto& r : risks)
    EXPECT_EQ(browser_driver::BodyAttribute(dom, std::string("data-risk-") + r.field), r.seen) << r.field;
  // "On hold" is not among the standard states, so it is added at the end of the list and chosen,
  // as "Severe" is above.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-training"),
            "select On hold [Not set,Not Started,In Progress,Completed,On hold]");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-broken"), "");

  auto stored = Found(site.app, "Initiative", dalven::Eq("_id", Value(id)));
  // Fatal, since the lines below index into the result.
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored[0].Get("RiskIssues").Len(), 1u);
  const M risk = stored[0].Get("RiskIssues").Items()[0].AsM();
  // Impact and Priority were set in the page. Severity and Status were not touched there, so they
  // show that saving the risk keeps a value outside the standard list as well as one within it.
  EXPECT_EQ(risk.GetString("Impact"), "High");
  EXPECT_EQ(risk.GetString("Priority"), "Low");
  EXPECT_EQ(risk.GetString("Severity"), "Severe");
  EXPECT_EQ(risk.GetString("Status"), "Open");
  Drop(site.app, "Initiative", dalven::Eq("_id", Value(id)));
  // The test did not write these rows itself and has no id for them, so they are matched by the
  // initiative's name.
  Drop(site.app, "InitiativeTracker", dalven::Eq("InitiativeName", "Lists keeper"));
}

}  // namespace
