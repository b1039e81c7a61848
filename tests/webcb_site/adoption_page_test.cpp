// The adoption module's page in a real browser: the seeded administrator opens it, filters the tracked
// initiatives by geography and country, sees the rows with their metric statuses, and exports the list:
// the answered workbook is downloaded from below /web-cb/static/download/.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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

// One pass through the page: the tables are filled first, then the steps filter, export and filter
// again, and the C++ side checks the markup left at the end. The outcome of the download travels
// in that markup as an attribute.
class AdoptionPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
  // With no condition on the query the whole table is emptied. A failed assertion returns from
  // this helper, not from the test that called it.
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
  // What is not a parameter is the same for each initiative: tracked, KeyEnablers, no region. The
  // milestone's end on 30 June 2024 is what the row shows as "Jun 2024"; the finish date in March
  // would give another month. The texts are built from the name, so "Ghana cards" has the problem
  // "Ghana cards problem".
  static M Initiative(const std::string& id, const std::string& name, bool global, const std::string& country,
                      const std::string& milestoneCountry) {
    List milestones{Value(M{{"Name", "Go-live"}, {"EndDate", Value(toolkit::Time::Date(2024, 6, 30))},
                            {"Country", Value(List{Value(milestoneCountry)})}})};
    return M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"InitiativeType", "KeyEnablers"},
             {"IsInitiativeTracked", true}, {"IsGlobal", global}, {"ProjectName", name},
             {"ProblemStatement", name + " problem"}, {"ProjectDescription", name + " benefit"},
             {"MetricBenchmark", name + " brief"}, {"UsefulResources", "https://intranet.example/" + id},
             {"Region", Value(List{})}, {"Country", Value(List{Value(country)})},
             {"FinishDate", Value(toolkit::Time::Date(2024, 3, 15))}, {"Milestones", Value(milestones)}};
  }
};

TEST_F(AdoptionPageTest, TheAdministratorFiltersSeesTheMetricStatusesAndDownloadsTheWorkbook) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The site's other pages read the demonstration initiatives: they are back once this test ends.
  webcb_site::KeptTable keptInitiatives("Initiative");
  webcb_site::KeptTable keptValues("MilestoneValue");
  // Emptied after both tables are kept, so that the awaited counts, two rows and then one, come
  // from this test's own initiatives.
  Clear("Initiative");
  Clear("MilestoneValue");
  // Both are global, so the geography GLOBAL keeps the two of them and it is the country Kenya
  // that brings the list down to one.
  Insert("Initiative", Initiative("I-KE", "Kenya wallets", true, "Kenya", "Kenya"));
  Insert("Initiative", Initiative("I-GH", "Ghana cards", true, "Ghana", "Ghana"));
  // Both values belong to I-KE: its row must show two marks, green before red, and the status
  // summary must count one green.
  for (auto [metric, name, rag] : {std::tuple{"m1", "Active users", "green"}, std::tuple{"m2", "Branches", "red"}})
    Insert("MilestoneValue", M{{"_id", Value(toolkit::ObjectId::New())}, {"initiativeid", "I-KE"},
                               {"metricid", metric}, {"metricname", name}, {"country", "Kenya"},
                               {"year", int64_t(2024)}, {"latestrag", rag}});

  // A bare expression without a semicolon, so that a step can append .length or end the statement
  // itself.
  const std::string rows = "d.querySelectorAll('#adoption-rows tr[data-initiative]')";
  std::vector<std::string> steps = {
      "{what: 'the adoption page listing both initiatives', wait: function (d, w) { return w.location.pathname === "
      "'/web-cb/adoptionmodule/default' && d.title === 'PXQ \\u2013 Adoption module' &&"
      " d.getElementById('adoption-page').hasAttribute('data-listed') && " + rows + ".length === 2; },"
      " act: function (d) { d.getElementById('adoption-geography').value = 'GLOBAL';"
      " d.getElementById('adoption-country').value = 'Kenya'; d.getElementById('adoption-show').click(); }}",
      "{what: 'the Kenyan initiative alone with its two metric statuses', wait: function (d) {"
      " var r = " + rows + "; if (r.length !== 1 || r[0].getAttribute('data-initiative') !== 'I-KE') return false;"
      " var marks = r[0].querySelectorAll('li[data-metric]');"
      " return marks.length === 2 && marks[0].getAttribute('data-rag') === 'green' &&"
      " marks[0].textContent.indexOf('Green') >= 0 && marks[0].textContent.indexOf('Active users') >= 0 &&"
      " marks[1].getAttribute('data-rag') === 'red' && r[0].cells[3].textContent === 'Jun 2024' &&"
      " d.querySelector('#adoption-status-rows tr[data-rag=\"green\"] td').textContent === '1'; },"
      " act: function (d) { d.getElementById('adoption-export').click(); }}",
      "{what: 'the workbook answered and offered for download', wait: function (d) {"
      " var box = d.getElementById('adoption-download'), link = d.getElementById('adoption-download-link');"
      " return !box.hidden && /^Adoption Module \\d{14}( \\(\\d+\\))?\\.xlsx$/.test(link.textContent) &&"
      " link.getAttribute('href').indexOf('/web-cb/static/download/') === 0; },"
      " act: function (d, w) { fetch(d.getElementById('adoption-download-link').href, {credentials: 'same-origin'})"
      ".then(function (r) { return r.arrayBuffer().then(function (b) { var u = new Uint8Array(b);"
      " w.parent.document.body.setAttribute('data-download', r.status + ' ' + (u.length > 100 && u[0] === 0x50 && u[1] === 0x4b)); }); })"
      ".catch(function (e) { w.parent.document.body.setAttribute('data-download', 'failed ' + e); }); }}",
      "{what: 'the workbook downloaded', wait: function (d, w) { return w.parent.document.body.hasAttribute('data-download'); },"
      " act: function (d) { d.getElementById('adoption-country').value = 'Nowhere'; d.getElementById('adoption-show').click(); }}",
      // No initiative listed: the page says how one becomes tracked and links to the editor's page.
      "{what: 'the empty list says how an initiative is tracked', wait: function (d) {"
      " var m = d.querySelector('#adoption-rows tr[data-message] td'); if (!m || " + rows + ".length) return false;"
      " var a = m.querySelector('a'), hint = d.getElementById('adoption-editor-link');"
      " return /No tracked initiative matches these filters\\. An initiative is listed once .Tracked initiative. is ticked in its editor\\./.test(m.textContent) &&"
      " a && a.getAttribute('href') === '/web-cb/initiative/default' && hint && hint.getAttribute('href') === '/web-cb/initiative/default'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/adoptionmodule/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  // The attribute holds the status and then the result of the byte check, so a 200 with an HTML
  // page would read "200 false", and a fetch that threw would begin with "failed".
  EXPECT_NE(dom.find("data-download=\"200 true\""), std::string::npos) << "a zip file came back";
}

}  // namespace
