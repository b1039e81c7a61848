// The adoption detail in a real browser: the seeded administrator opens an initiative's adoption detail
// from the list, adds a metric with a January value for one country, saves, and sees the analysis show
// it.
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
using toolkit::Value;

// The page is worked by a list of scripted steps that run in the browser against the started site;
// the C++ side fills the tables beforehand and judges the markup that comes back. The helpers
// write straight to the site's store, past the page.
class AdoptionDetailPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, and returning here means that this test
    // starts no site where there is no browser.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // Deletes every row, since the query has no condition. ASSERT_FALSE needs a void function and
  // leaves just this helper: the failure is recorded, but the calling test goes on.
  static void Clear(const std::string& table) {
    auto q = webcb_site::StartSite().app->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = webcb_site::StartSite().app->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
};

TEST_F(AdoptionDetailPageTest, TheAdministratorAddsAMetricWithAJanuaryValueAndSeesItAnalysed) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The site's other pages read the demonstration initiatives: they are back once this test ends.
  webcb_site::KeptTable keptInitiatives("Initiative");
  webcb_site::KeptTable keptValues("MilestoneValue");
  // Must come after the two KeptTable objects, which need the rows while they are still there.
  Clear("Initiative");
  Clear("MilestoneValue");
  // The milestone ends on 31 May 2024 and the initiative finishes on 15 March, so the "May 2024"
  // awaited as go-live has to come from the milestone. It names two countries, while the steps
  // wait for three Value rows, one more than that.
  List milestones{Value(M{{"Name", "Go-live"}, {"EndDate", Value(toolkit::Time::Date(2024, 5, 31))},
                          {"Country", Value(List{Value("Kenya"), Value("Ghana")})}})};
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "I-DT"},
                         {"InitiativeType", "KeyEnablers"}, {"IsInitiativeTracked", true}, {"IsGlobal", true},
                         {"ProjectName", "Detail wallets"}, {"Region", Value(List{})},
                         {"Country", Value(List{Value("Kenya")})},
                         {"FinishDate", Value(toolkit::Time::Date(2024, 3, 15))}, {"Milestones", Value(milestones)}});

  // A step's act follows once its wait returns true; the last step has no act and is the closing
  // check. A value set by script fires no event, so the name and the January field each get an
  // input event before the save click. The page has to report 3 saved records, as many as there
  // are Value rows, although a single value was typed.
  std::vector<std::string> steps = {
      "{what: 'the list with the initiative and its detail button', wait: function (d) {"
      " return d.getElementById('adoption-page').hasAttribute('data-listed') &&"
      " !!d.querySelector('#adoption-rows tr[data-initiative=\"I-DT\"] button[data-detail]'); },"
      " act: function (d) { d.querySelector('#adoption-rows tr[data-initiative=\"I-DT\"] button[data-detail]').click(); }}",
      "{what: 'the detail of the year without a metric', wait: function (d) { var p = d.getElementById('adoption-detail');"
      " return !p.hidden && p.hasAttribute('data-loaded') && !!d.getElementById('adoption-detail-empty'); },"
      " act: function (d) { d.getElementById('adoption-detail-year').value = '2024'; d.getElementById('adoption-detail-add').click(); }}",
      "{what: 'a new metric with a row per country', wait: function (d) {"
      " return d.querySelectorAll('.adoption-metric tr[data-kind=\"Value\"]').length === 3 && !!d.getElementById('adoption-metric-0-MetricName') &&"
      " !!d.querySelector('.adoption-metric tr[data-country=\"Kenya\"][data-kind=\"Value\"] input'); },"
      " act: function (d, w) { var name = d.getElementById('adoption-metric-0-MetricName'); name.value = 'Active wallets';"
      " name.dispatchEvent(new w.Event('input')); var jan = d.querySelector('.adoption-metric tr[data-country=\"Kenya\"][data-kind=\"Value\"] input');"
      " jan.value = '42'; jan.dispatchEvent(new w.Event('input')); d.getElementById('adoption-detail-save').click(); }}",
      "{what: 'saved, and the analysis shows the January value', wait: function (d) {"
      " var p = d.getElementById('adoption-detail'), a = d.getElementById('adoption-analysis');"
      " if (p.getAttribute('data-saved') !== '3' || !a.hasAttribute('data-analysed')) return false;"
      " var s = d.getElementById('adoption-detail-status'); var sum = d.querySelector('#adoption-analysis-rows tr[data-family=\"Sum\"]');"
      " var value = d.querySelector('#adoption-analysis-rows tr[data-family=\"Month\"]');"
      " var golive = d.querySelector('#adoption-golive-rows tr[data-country=\"Kenya\"] td');"
      " var metric = d.getElementById('adoption-analysis-metric').selectedOptions[0];"
      " return s.textContent === 'Saved: 3 records.' && !!sum && !!value && !!golive && !!metric &&"
      " sum.cells[1].textContent === '42' && value.cells[1].textContent === '42' && value.cells[2].textContent === 'n/a' &&"
      " metric.textContent === 'Active wallets' && golive.textContent === 'May 2024'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/adoptionmodule/default", steps, 12000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // Shows the end of the markup. The length is tested first because size() is unsigned: with 5000
  // bytes the start would wrap around and substr would throw std::out_of_range.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << (seen.size() > 9000 ? seen.substr(seen.size() - 9000) : seen);
}

}  // namespace
