// web-cb's master pages in a real browser: the seeded administrator opens the masters' page and then
// each master's page, saves one record through each of the five forms (a scorecard category, a business
// driver, a shared agenda item under a driver of the summary, a life cycle with a sub-stage, a country)
// and sees it in the page's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

class MastersPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

std::string GoTo(const std::string& path) {
  return "d.documentElement.setAttribute('data-left', '1'); w.location.assign('" + path + "');";
}

// The frame shows the master page of the path with its title and its listed records.
std::string MasterListed(const std::string& path, const std::string& title, const std::string& key) {
  return "!d.documentElement.hasAttribute('data-left') && w.location.pathname === '" + path +
         "' && d.title === 'PXQ \\u2013 " + title + "' && d.getElementById('" + key +
         "-page').hasAttribute('data-listed') && !d.getElementById('" + key + "-new').hidden";
}

// A row of the master's list holding the text.
std::string HasMasterRow(const std::string& key, const std::string& text) {
  return "Array.prototype.some.call(d.querySelectorAll('#" + key + "-rows tr'), function (tr) { "
         "return tr.textContent.indexOf('" + text + "') >= 0; })";
}

// Sets the form's inputs ("field", "value" pairs) as a person would, dispatching the change events.
std::string FillMaster(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string js;
  for (const auto& [field, value] : values)
    js += "var e = d.getElementById('" + key + "-" + field + "'); e.value = '" + value +
          "'; e.dispatchEvent(new w.Event('input', {bubbles: true})); e.dispatchEvent(new w.Event('change', {bubbles: true}));";
  return js;
}

// The steps of one master: open its page, open its form, fill it (`before` runs first and may wait for
// a choice list) and save, then see the saved record listed with the answer's message; `next` leaves.
std::vector<std::string> SaveOneRecord(const std::string& path, const std::string& title, const std::string& key,
                                 const std::vector<std::pair<std::string, std::string>>& values,
                                 const std::string& listedText, const std::string& next,
                                 const std::vector<std::string>& between = {}) {
  std::vector<std::string> steps = {
      "{what: 'the " + title + " page with its list', wait: function (d, w) { return " + MasterListed(path, title, key) +
          "; }, act: function (d) { d.getElementById('" + key + "-new').click(); }}",
  };
  for (const std::string& s : between) steps.push_back(s);
  steps.push_back("{what: 'the " + title + " form', wait: function (d) { return !d.getElementById('" + key +
                  "-form').hidden; }, act: function (d, w) { " + FillMaster(key, values) + " d.getElementById('" + key +
                  "-save').click(); }}");
  steps.push_back("{what: 'the saved record in the " + title + " list', wait: function (d) { var s = d.getElementById('" +
                  key + "-status'); return s.className.indexOf('ok') >= 0 && !s.hidden && d.getElementById('" + key +
                  "-form').hidden && d.getElementById('" + key + "-page').hasAttribute('data-listed') && " +
                  HasMasterRow(key, listedText) + "; }, act: function (d, w) { " + next + " }}");
  return steps;
}

TEST_F(MastersPageTest, TheAdministratorSavesARecordThroughEachMasterAndSeesItListed) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // A business driver of the summary for the agenda item to hang under.
  auto q = site.app->NewQuery()->From("SummaryBusinessDriver")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BRBD1"},
                                           {"Name", "Browser driver"}, {"parentid", "BRSC"},
                                           {"parentname", "Browser parent"}})}}));
  q->Close();

  std::vector<std::string> steps = {
      "{what: 'the masters page', wait: function (d, w) { return w.location.pathname === '/web-cb/m/default' && "
      "d.title === 'PXQ \\u2013 Masters' && d.querySelectorAll('#masters-links a').length === 5; }, "
      "act: function (d, w) { " + GoTo("/web-cb/m/scorecard") + " }}",
  };
  auto add = [&](std::vector<std::string> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(SaveOneRecord("/web-cb/m/scorecard", "Scorecard categories", "category",
              {{"Name", "Browser category"}, {"Description", "Saved in a browser"}}, "Browser category",
              GoTo("/web-cb/m/businessdriver")));
  add(SaveOneRecord("/web-cb/m/businessdriver", "Business drivers", "driver",
              {{"BusinessDriverId", "BRD9"}, {"Name", "Browser business driver"}, {"Seq", "-5"}, {"Type", "Core"}},
              "Browser business driver", GoTo("/web-cb/m/sharedagenda")));
  add(SaveOneRecord("/web-cb/m/sharedagenda", "Shared agenda items", "agenda",
              {{"Name", "Browser agenda item"}, {"RAG", "A"}, {"Leads", "Ann, Bo"}, {"Seq", "1"}}, "Browser agenda item",
              GoTo("/web-cb/m/lifecycle"),
              {"{what: 'the scorecard parents to choose from', wait: function (d) { return "
               "d.querySelector('#agenda-SCId option[value=\"BRSC\"]'); }, act: function (d, w) { " +
                   FillMaster("agenda", {{"SCId", "BRSC"}}) + " }}",
               "{what: 'the drivers of the chosen parent', wait: function (d) { return "
               "d.querySelector('#agenda-BDId option[value=\"BRBD1\"]'); }, act: function (d, w) { " +
                   FillMaster("agenda", {{"BDId", "BRBD1"}}) + " }}"}));
  add(SaveOneRecord("/web-cb/m/lifecycle", "Life cycles", "lifecycle",
              {{"LifeCycleId", "BRLC"}, {"Name", "Browser life cycle"}, {"Seq", "9"}, {"SubLC", "BRLC.1: Browser stage"}},
              "Browser stage", GoTo("/web-cb/region/default")));
  add(SaveOneRecord("/web-cb/region/default", "Regions and countries", "region",
              {{"Country", "Browserland"}, {"CountryCode", "BL"}, {"Region", "Browser region"}, {"Major_Region", "ASA"}},
              "Browserland", ""));
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/m/default", steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Saved the country"), std::string::npos) << "the answer's message is shown";
  EXPECT_NE(seen.find("Browser region"), std::string::npos);
}

}  // namespace
