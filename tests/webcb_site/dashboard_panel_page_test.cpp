// The dashboard's initiative panel in a real browser: the seeded administrator narrows the panel to a
// region, admits the global initiatives, sets a date window and leaves out the initiatives led by
// commercial banking, and each time sees the initiative lanes and the header counts follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Fixture for the browser test below. SetUp either skips the test or starts the site, and the test
// body then calls StartSite again to get the Site it reads the password and the store from.
class DashboardPanelPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so the site is not started on a machine without the
    // browser, and googletest then leaves the test body out as well.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(DashboardPanelPageTest, TheAdministratorsFiltersNarrowTheInitiativesAndTheHeaderCounts) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The site's other pages read the initiatives: they are put back when the test ends.
  webcb_site::KeptTable kept("Initiative");
  {
    // There is no filter, so the whole table is emptied and the exact lane lists and counts below
    // depend on the three inserted rows alone. It has to come after the KeptTable above, or the
    // original rows would be gone before they were kept.
    auto q = site.app->NewQuery()->From("Initiative")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  // Read once, so the three initiatives' dates are offsets from one moment. Being relative to the
  // current day, they keep their place in the filter windows whenever the test runs.
  const Time today = Time::Now();
  // The lambda returns nothing because ASSERT_FALSE needs a void function. A failed assertion
  // leaves only the lambda: the test is marked as failed but goes on with the next insert.
  auto insert = [&](const std::string& number, const std::string& name, const std::string& type,
                    const std::string& impact, int startDays, int finishDays, const M& more) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", number}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"BusinessDriverImpact", "Primary"}, {"BusinessImpact", impact},
          {"type", type}, {"LifeCycleId", "LC1"}, {"StartDate", Value(today.AddDate(0, 0, startDays))},
          {"FinishDate", Value(today.AddDate(0, 0, finishDays))}};
    // The extra fields are set last, so one with the name of a base field would win over it. The
    // calls below only add new ones.
    for (const auto& e : more.Entries()) doc.Set(e.key, e.value);
    auto q = site.app->NewQuery()->From("Initiative")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  };
  // The one initiative of region ASA. Its attachment is stored as "801+hub plan.pdf" while the
  // first step expects "hub plan.pdf" on the card, so the number and the plus sign must not be
  // shown.
  insert("801", "Asia payments hub", "CBLED", "High", -30, 400,
         M{{"Region", Value(List{Value("ASA")})}, {"Attachments", Value(List{Value(M{{"filename", "801+hub plan.pdf"}})})}});
  // Runs from 400 to 200 days ago, which makes it the only one inside the window of 450 to 150
  // days ago that a later step sets.
  insert("802", "Americas treasury portal", "BANKWIDE", "Medium", -400, -200, M{{"Region", Value(List{Value("AME")})}});
  // Its region list is empty, so choosing ASA alone must leave it out, and it comes back only when
  // GLOBAL is chosen too.
  insert("803", "Global data platform", "CBLED", "High", -100, 100, M{{"IsGlobal", true}, {"Region", Value(List())}});

  // The lanes' initiative names, sorted and joined, and a header count.
  const std::string names =
      "Array.prototype.map.call(d.querySelectorAll('#panel-lanes .panel-card-title strong'), function (e) { return "
      "e.textContent; }).sort().join('|')";
  // Gives a JavaScript expression, not a number. The text is compared with ===, so the expected
  // counts are passed as strings such as "2".
  auto count = [](const std::string& id) { return "d.getElementById('count-" + id + "').textContent"; };
  // Joins the lane names and four header counts into one condition, so a step passes only when all
  // five agree at the same moment. The list is placed between single quotes and must hold none
  // itself; its names must be in sorted order and separated by "|", as the page expression joins
  // them.
  auto shows = [&](const std::string& list, const std::string& cbled, const std::string& bankwide,
                   const std::string& high, const std::string& medium) {
    return names + " === '" + list + "' && " + count("cbled") + " === '" + cbled + "' && " + count("bankwide") +
           " === '" + bankwide + "' && " + count("high") + " === '" + high + "' && " + count("medium") + " === '" +
           medium + "'";
  };
  // Setting a value from a script raises no change event, so each act sends one after it has set
  // its filters. The text uses w, so an act that includes it must take the window as its second
  // parameter.
  const std::string change = "d.getElementById('panel-filters').dispatchEvent(new w.Event('change', {bubbles: true}));";
  // Takes a JavaScript array literal and sets every option on or off by it, so earlier choices do
  // not linger: "['ASA']" selects that one alone and "[]" clears the selection.
  auto pick = [](const std::string& values) {
    return "Array.prototype.forEach.call(d.getElementById('panel-region').options, function (o) { o.selected = " +
           values + ".indexOf(o.value) >= 0; });";
  };
  // 864e5 is the number of milliseconds in a day, and the first ten characters of the ISO text are
  // the UTC date, the form a date field takes. The browser's clock is used here, not the test's,
  // but initiative 802 lies 50 days inside both ends of its window, so a day's difference changes
  // nothing.
  auto dayFrom = [](int days) { return "new Date(Date.now() + (" + std::to_string(days) + ") * 864e5).toISOString().slice(0, 10)"; };
  // Each act prepares the state that the next wait describes, so the order matters. Filters stay
  // set until an act undoes them: the region is cleared when the dates are set, and the dates are
  // cleared when the commercial banking box is unchecked. That step expects 0 for cbled but still
  // 2 for high, so the box changes the lanes and the cbled count and not the impact counts. The
  // last step has only a wait, as nothing follows it.
  std::vector<std::string> steps = {
      "{what: 'the panel with every initiative and the header counts', wait: function (d, w) { return "
      "w.location.pathname === '/web-cb/dashboard/default' && d.getElementById('panel-initiativetab') && "
      "d.getElementById('panel-initiativetab').hasAttribute('data-loaded') && "
      "d.querySelectorAll('#panel-region option[value=ASA]').length === 1 && " +
          shows("Americas treasury portal|Asia payments hub|Global data platform", "2", "1", "2", "1") +
          " && d.querySelector('.panel-card-files li').textContent === 'hub plan.pdf' && "
          "d.getElementById('chart-panel-lifecycles').hasAttribute('data-drawn'); },"
          " act: function (d, w) { " + pick("['ASA']") + " " + change + " }}",
      "{what: 'one region: its initiative and its counts', wait: function (d) { return " +
          shows("Asia payments hub", "1", "0", "1", "0") + "; },"
          " act: function (d, w) { " + pick("['ASA', 'GLOBAL']") + " " + change + " }}",
      "{what: 'the region and the global ones', wait: function (d) { return " +
          shows("Asia payments hub|Global data platform", "2", "0", "2", "0") + "; },"
          " act: function (d, w) { " + pick("[]") + " d.getElementById('panel-start').value = " + dayFrom(-450) +
          "; d.getElementById('panel-end').value = " + dayFrom(-150) + "; " + change + " }}",
      "{what: 'a date window: the initiative finishing in it, both last counts alike', wait: function (d) { return " +
          shows("Americas treasury portal", "0", "1", "0", "1") + " && " + count("remaining") + " === '1' && " +
          count("finished") + " === '1'; },"
          " act: function (d, w) { d.getElementById('panel-start').value = ''; d.getElementById('panel-end').value = '';"
          " d.getElementById('panel-cblead').checked = false; " + change + " }}",
      "{what: 'without the initiatives led by commercial banking', wait: function (d) { return " +
          shows("Americas treasury portal", "0", "1", "2", "1") + "; },"
          " act: function (d, w) { d.getElementById('panel-start').value = " + dayFrom(10) +
          "; d.getElementById('panel-end').value = " + dayFrom(-10) + "; " + change + " }}",
      "{what: 'a window ending before it starts: the message at the field', wait: function (d) { return "
      "!d.getElementById('panel-end-error').hidden && d.getElementById('panel-end').getAttribute('aria-invalid') === 'true'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 15000);
  // An empty text from FailureOf means that the steps passed. Otherwise the start of the page's
  // markup is printed with it, cut to keep the log readable.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
}

}  // namespace
