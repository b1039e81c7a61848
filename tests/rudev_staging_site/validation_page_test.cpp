// rud-ev's metric validation page through the whole site in headless Chromium: a person picks the year
// and a key metric, sees the GLOBAL row, the country rows and the major region's read-only total row,
// types "1234.5" into a cell as they would, saves and sees the message; after a reload the grid shows
// the new value, and the staged row read back from the store holds it, with its audit records. A user
// without the update right sees the grid without cells to edit; a save posted anyway (from a page whose
// check was tampered with) shows "Access denied" and changes nothing. A person publishes to preview and
// then to live, each after the page's question, sees each answer, exports and downloads the workbook,
// which both workbook readers open with the staged figure in its month; the scorecard then answers the
// published figure and its status colour. A period nothing was uploaded for shows "–", a stored 0 shows 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"

namespace rudev_site {
namespace {

using toolkit::M;
using toolkit::Value;

// Returns void because ASSERT_FALSE needs it. A failed insert ends only this helper, and the
// calling test runs on with the failure recorded under the table's name.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// A cursor error gives an empty vector, the same answer as an empty table, so a caller that
// indexes the result asserts the number of rows first.
std::vector<M> ReadRows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) (void)cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Adds one access row that ties the role to the validation page. The flags stand under "global"
// alone; the region and country maps stay empty. A flag left out of the map is a right not
// granted: M{{"read", true}} makes a reader, and adding "update" makes an editor.
void Rights(Site& s, const std::string& role, const M& flags) {
  Insert(s.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", Value(role)}, {"accessid", "RBMETRICVALIDATION"},
           {"url", "/stagingarea/default"}, {"allowstatus", true}, {"global", Value(flags)}, {"region", Value(M())},
           {"country", Value(M())}});
}

// The master, the metric and one staged value, once for the site.
void Seed(Site& s) {
  // Each test calls Seed, so that it can also run alone, but the rows go in once per process. What
  // a test saves therefore stays for the ones after it: Indovalid's March is 5 until the first
  // test makes it 1234.5. A check in another test must hold for both figures.
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  Insert(s.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", "IDV"}, {"Major_Region", "AME"},
                            {"Region", "South Asia"}, {"Country", "Indovalid"}});
  // Kenvalid shares the major region AME with Indovalid but gets no staged figure. OpenGrid
  // expects it directly below Indovalid; an order by Region would put "Africa" before "South Asia"
  // and fail there.
  Insert(s.app, "Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", "KEV"}, {"Major_Region", "AME"},
                            {"Region", "Africa"}, {"Country", "Kenvalid"}});
  // isrollup makes this a summed metric, which is why its GLOBAL row must offer no input. The page
  // checks expect its figures with two decimals: 5 as 5.00 and a stored 0 as 0.00.
  Insert(s.app, "BusinessDriverL1",
         M{{"_id", int64_t{71}}, {"name", "Validation"}, {"seq", int64_t{1}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM71"}, {"MetricType", "PERCENTAGE"},
                                                          {"DataPoint", "Validated deposits"}, {"DecimalFormat", "2"},
                                                          {"isrollup", true}})})}});
  // Indovalid's only staged period. The keyid joins metric, country, period and fx, and the tests
  // find the row again by that text. shortperiodnumber is year * 100 + month, so March 2018 is
  // 201803, the same number the cell carries in data-period. The forecast is a stored 0 on
  // purpose: the dash test tells it apart from a missing row.
  Insert(s.app, "BusinessMetricsDataTemp",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", "BM71|IDV|Mar-2018|CONSTANT"}, {"bmid", "BM71"},
           {"countrycode", "IDV"}, {"year", int64_t{2018}}, {"month", int64_t{3}}, {"shortperiodstring", "Mar-2018"},
           {"shortperiodnumber", int64_t{201803}}, {"fx", "constant"}, {"actual", 5.0}, {"budget", 2.0},
           {"forecast", 0.0}, {"majorregion", "AME"}, {"region", "South Asia"}, {"country", "Indovalid"}});
  // The same month staged for the major region itself. The AME total on the page must still equal
  // Indovalid's cell: counting this row in with the countries would give 10 instead of 5, and a
  // total read from a stale copy of it would stay at 5.00 after the first test saves 1234.5.
  Insert(s.app, "BusinessMetricsDataTemp",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", "BM71|AME|Mar-2018|CONSTANT"}, {"bmid", "BM71"},
           {"countrycode", "AME"}, {"year", int64_t{2018}}, {"month", int64_t{3}}, {"shortperiodstring", "Mar-2018"},
           {"shortperiodnumber", int64_t{201803}}, {"fx", "constant"}, {"actual", 5.0}, {"budget", 2.0},
           {"forecast", 0.0}, {"majorregion", "AME"}, {"region", "AME"}, {"country", "AME"}});
}

// The steps that open BM71's grid of 2018: the year typed, the metric picked from the list.
std::vector<std::string> OpenGrid() {
  // In each step the act runs once its wait holds; d is the document and w the window. A value set
  // from script fires no event, so the act dispatches "change" by hand. The __before flag keeps
  // the first step from acting on the old page while a reload is under way, since a reloaded
  // window no longer has it. The second step only waits: column 0 is the name, column 3 March and
  // column 13 the first quarter. Its march helper reads an input or plain text, so the step serves
  // editors and readers alike.
  return {
      "{what: 'the page and its metrics', wait: function (d, w) { return !w.__before && d.title === "
      "'Metric Validation \\u2013 Retail Banking' && d.querySelector('#staging-metric option[value=BM71]') &&"
      " d.querySelectorAll('#staging-region option').length > 1; },"
      " act: function (d, w) { var y = d.getElementById('staging-year'); y.value = '2018';"
      " y.dispatchEvent(new w.Event('change')); var m = d.getElementById('staging-metric'); m.value = 'BM71';"
      " m.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the grid of the metric', wait: function (d) { var rows = d.querySelectorAll('#staging-grid tbody tr');"
      " var names = Array.prototype.map.call(rows, function (r) { return r.cells[0].textContent; });"
      " var at = function (n) { return names.indexOf(n); }, total = rows[at('TOTAL AME')];"
      // The summed total of AME is Indovalid's March (Kenvalid has none), also after a save changed it.
      " var march = function (tr) { var i = tr.cells[3].querySelector('input'); return i ? i.value : tr.cells[3].textContent; };"
      " var head = d.querySelectorAll('#staging-grid thead th');"
      " return names[0] === 'GLOBAL' && at('Indovalid') > 0 && at('Kenvalid') === at('Indovalid') + 1 &&"
      " at('TOTAL AME') > at('Kenvalid') && head.length === 21 && head[3].textContent === 'Mar 2018' &&"
      " head[13].textContent === 'Q1-18' && total.className === 'staging-total' &&"
      " total.querySelectorAll('input').length === 0 && total.cells[3].textContent === march(rows[at('Indovalid')]); }}",
  };
}

TEST(ValidationPageSite, ACellTypedAndSavedIsShownAfterAReloadAndStored) {
  // The check stands ahead of StartSite, so a machine without Chromium skips before any site is
  // started or seeded.
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  Seed(s);
  AddGroup("RB_VALIDATE");
  AddUser("vera", "Vera-pass-1", {"RB_VALIDATE"});
  Rights(s, "RB_VALIDATE", M{{"read", true}, {"update", true}});

  std::vector<std::string> steps = OpenGrid();
  // Waiting for 5.00 ties this step to the seeded figure, so nothing may save to this cell
  // earlier. The 20 inputs are the 21 columns less the name. The "input" event bubbles, so a
  // listener on an element around the cell hears it as well. The Save button's state is noted
  // within the act, straight after the click, because by the next step the answer may already have
  // changed it.
  steps.push_back(
      "{what: 'the editable cell', wait: function (d) { var i = d.querySelector("
      "'#staging-grid tr[data-code=IDV] input[data-period=\"201803\"]'); return i && i.value === '5.00' &&"
      " d.querySelectorAll('#staging-grid tr[data-code=IDV] input').length === 20 &&"
      // BM71 is summed: its GLOBAL row, like the totals, is the countries' sum and offers no cell to type.
      " d.querySelectorAll('#staging-grid tr[data-code=GLOBAL] input').length === 0 &&"
      " !d.getElementById('staging-save').disabled; },"
      " act: function (d, w) { var i = d.querySelector('#staging-grid tr[data-code=IDV] input[data-period=\"201803\"]');"
      " i.focus(); i.value = '1234.5'; i.dispatchEvent(new w.Event('input', {bubbles: true}));"
      " d.getElementById('staging-save').click();"
      " w.__saveDisabled = d.getElementById('staging-save').disabled; }}");
  // The noted state must be true: Save is disabled from the click on, which keeps a second click
  // from posting the cell again. __before has to be set ahead of the reload, or the next step
  // could match the page that is about to go.
  steps.push_back(
      "{what: 'the saved message', wait: function (d, w) { var st = d.getElementById('staging-save-status');"
      " return w.__saveDisabled === true && !st.hidden && st.textContent === 'Saved 1 value.' &&"
      " st.className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.__before = true; w.location.reload(); }}");
  // The reload drops the picked year and metric, so the same opening steps run again. They also
  // check that the AME total now follows the saved figure.
  for (const std::string& step : OpenGrid()) steps.push_back(step);
  // The typed 1234.5 comes back as 1,234.50, with a thousands separator and two decimals. After
  // the reload it can no longer be the text left in the input.
  steps.push_back(
      "{what: 'the new value after the reload', wait: function (d) { var i = d.querySelector("
      "'#staging-grid tr[data-code=IDV] input[data-period=\"201803\"]'); return i && i.value === '1,234.50'; }}");
  const std::string dom =
      browser_driver::RunChromium(DriverURL("vera", "Vera-pass-1", "/rud-ev/stagingarea/default", steps, 15000));
  // A failed step is reported with the page's markup as the browser saw it, cut to 8000
  // characters; substr(0, n) takes a shorter text whole.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  std::vector<M> staged;
  for (const M& r : ReadRows(s.app, "BusinessMetricsDataTemp"))
    if (r.GetString("keyid") == "BM71|IDV|Mar-2018|CONSTANT") staged.push_back(r);
  // Exactly one row: the save has to change the staged row and not add a second one with the same
  // keyid. The assert also guards the staged[0] reads below.
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_DOUBLE_EQ(staged[0].Get("actual").Float(), 1234.5);
  // The budget was not typed, so it must come through the save as seeded.
  EXPECT_DOUBLE_EQ(staged[0].Get("budget").Float(), 2);
  EXPECT_EQ(staged[0].GetString("updatedby"), "vera");
  size_t records = 0;
  bool actual = false;
  for (const M& r : ReadRows(s.acl, "acl_log")) {
    // acl_log is shared by the whole site, so only this action by this user counts.
    if (r.GetString("do") != "Save Staging Area" || r.GetString("userid") != "vera") continue;
    ++records;
    // The log holds figures as text with six decimals, so 1234.5 is looked for as "1234.500000".
    // The |= keeps a match found in an earlier record.
    actual |= r.GetString("whatchanged") == "Actual" && r.GetString("newvalue") == "1234.500000";
  }
  EXPECT_EQ(records, 13u);  // only the changed cell is posted
  EXPECT_TRUE(actual);
}

// Kenvalid has no figure of March and Indovalid none of April: their cells show "–", not 0 (an empty
// cell to type into for an editor); Indovalid's stored forecast of 0 shows "0.00".
TEST(ValidationPageSite, APeriodNothingWasUploadedForShowsADashAndAStoredZeroShowsZero) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  Seed(s);
  AddGroup("RB_DASH_EDIT");
  AddUser("vic", "Vic-pass-1", {"RB_DASH_EDIT"});
  Rights(s, "RB_DASH_EDIT", M{{"read", true}, {"update", true}});
  AddGroup("RB_DASH_LOOK");
  AddUser("liv", "Liv-pass-1", {"RB_DASH_LOOK"});
  // The reader gets no update flag, so the page draws text where the editor has inputs.
  Rights(s, "RB_DASH_LOOK", M{{"read", true}});
  // Finds a country's input by code and two-digit month: cell(d, 'KEV', '03') looks for
  // data-period 201803. It gives null where the grid has no input, so the steps test the result
  // before they read its value. Each step pastes the helper in, as its functions share no scope
  // with another step's.
  const std::string cell = "var cell = function (d, code, p) { return d.querySelector('#staging-grid tr[data-code=' +"
                           " code + '] input[data-period=\"2018' + p + '\"]'); };";

  std::vector<std::string> steps = OpenGrid();
  // An editor's missing figure is an empty input with the dash as its placeholder, so the dash is
  // never a value to be saved; rows without inputs show it as text. April is a dash in GLOBAL and
  // in the total because no country has a figure there, while March's total is Indovalid's alone.
  // March is only required to be neither empty nor 0.00, since the first test may have changed it.
  steps.push_back(
      "{what: 'the cells without a figure empty, marked with a dash', wait: function (d) { " + cell +
      " var kev = cell(d, 'KEV', '03'), apr = cell(d, 'IDV', '04'), mar = cell(d, 'IDV', '03');"
      " var total = d.querySelector('#staging-grid tr.staging-total');"
      " return kev && apr && mar && kev.value === '' && kev.placeholder === '\u2013' && apr.value === '' &&"
      " mar.value !== '' && mar.value !== '0.00' &&"
      " d.querySelector('#staging-grid tr[data-code=GLOBAL]').cells[4].textContent === '\u2013' &&"
      " total.cells[4].textContent === '\u2013' && total.cells[3].textContent === mar.value; },"
      " act: function (d, w) { var sc = d.getElementById('staging-scenario'); sc.value = 'Forecast';"
      " sc.dispatchEvent(new w.Event('change')); d.getElementById('staging-show').click(); }}");
  // The grid of actuals cannot satisfy this by accident, as Indovalid's actual March is never
  // 0.00. Kenvalid has no row at all and so stays empty in this scenario too.
  steps.push_back(
      "{what: 'the stored forecast of 0 shown as 0', wait: function (d) { " + cell +
      " var mar = cell(d, 'IDV', '03'), kev = cell(d, 'KEV', '03');"
      " return mar && mar.value === '0.00' && kev.value === ''; }}");
  std::string dom =
      browser_driver::RunChromium(DriverURL("vic", "Vic-pass-1", "/rud-ev/stagingarea/default", steps, 15000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // A reader sees the same: a dash where nothing is staged.
  steps = OpenGrid();
  // Without inputs there is no placeholder, so the dash is looked for in the cell's own text.
  steps.push_back(
      "{what: 'the read-only cells', wait: function (d) { var row = function (c) { return d.querySelector("
      "'#staging-grid tr[data-code=' + c + ']'); };"
      " return row('KEV').cells[3].textContent === '\u2013' && row('IDV').cells[4].textContent === '\u2013' &&"
      " row('IDV').cells[3].textContent !== '\u2013' && row('IDV').cells[3].textContent !== '0.00' &&"
      " d.querySelectorAll('#staging-grid tbody input').length === 0; }}");
  dom = browser_driver::RunChromium(DriverURL("liv", "Liv-pass-1", "/rud-ev/stagingarea/default", steps, 15000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
}

TEST(ValidationPageSite, AUserWithoutTheRightSeesTheGridAndASavePostedAnywayIsRefused) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  Seed(s);
  AddGroup("RB_LOOK");
  AddUser("lou", "Lou-pass-1", {"RB_LOOK"});
  Rights(s, "RB_LOOK", M{{"read", true}});
  // Stays 0 when Kenvalid has no staged March row, which is the expected state before the run.
  double before = 0;
  for (const M& r : ReadRows(s.app, "BusinessMetricsDataTemp"))
    if (r.GetString("keyid") == "BM71|KEV|Mar-2018|CONSTANT") before = r.Get("actual").Float();

  std::vector<std::string> steps = OpenGrid();
  // The first half is the plain reader's page. The act then turns on the page's own can-update
  // flag and has the grid drawn again, so from here on the refusal has to come from the server.
  steps.push_back(
      "{what: 'the grid without cells to edit', wait: function (d) {"
      " return d.querySelectorAll('#staging-grid tbody input').length === 0 &&"
      " d.querySelector('#staging-grid tr[data-code=IDV]').cells[3].textContent !== '' &&"
      " d.getElementById('staging-save').disabled; },"
      " act: function (d) { d.getElementById('staging-page').setAttribute('data-can-update', 'true');"
      " d.getElementById('staging-show').click(); }}");
  // The input appearing and Save being enabled show that the grid was redrawn with the changed
  // flag. Kenvalid's March is used because it has no row: a save that got through would leave a
  // new keyid that is easy to find.
  steps.push_back(
      "{what: 'the tampered grid', wait: function (d) { return d.querySelector("
      "'#staging-grid tr[data-code=KEV] input[data-period=\"201803\"]') && !d.getElementById('staging-save').disabled; },"
      " act: function (d, w) { var i = d.querySelector('#staging-grid tr[data-code=KEV] input[data-period=\"201803\"]');"
      " i.value = '77'; i.dispatchEvent(new w.Event('input', {bubbles: true})); d.getElementById('staging-save').click(); }}");
  steps.push_back(
      "{what: 'the refusal', wait: function (d) { var st = d.getElementById('staging-save-status');"
      " return !st.hidden && st.textContent === 'Access denied' && st.className.indexOf('error') >= 0; }}");
  const std::string dom =
      browser_driver::RunChromium(DriverURL("lou", "Lou-pass-1", "/rud-ev/stagingarea/default", steps, 15000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  for (const M& r : ReadRows(s.app, "BusinessMetricsDataTemp"))
    EXPECT_NE(r.GetString("keyid"), "BM71|KEV|Mar-2018|CONSTANT") << "no row was made";
  // Together with the loop above: no figure before the run and no row after it.
  EXPECT_EQ(before, 0);
  // Both fields are tested together, since another user's accepted saves may stand in the same
  // log.
  for (const M& r : ReadRows(s.acl, "acl_log"))
    EXPECT_FALSE(r.GetString("do") == "Save Staging Area" && r.GetString("userid") == "lou");
}

TEST(ValidationPageSite, PublishingToPreviewAndLiveAfterTheQuestionAndTheExportReachTheScorecardAndTheFile) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  Site& s = StartSite();
  Seed(s);
  // These limits serve twice: they are stored with the metric for the scorecard and passed to
  // GetRAGColor for the expected colour, so both judge by the same rule.
  const M cond{{"Green.gte", 0.05}, {"Red.gt", -1.0}, {"Amber.gte", 0.05}, {"Amber.lte", -0.05}};
  // BM72 has no isrollup, so its GLOBAL row can be edited and the steps find an input there,
  // unlike for BM71. It is added here and not in Seed, so tests run earlier see BM71 alone.
  Insert(s.app, "BusinessDriverL1",
         M{{"_id", int64_t{72}}, {"name", "Published"}, {"seq", int64_t{2}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM72"}, {"MetricType", "NUMERIC"},
                                                          {"DataPoint", "Published deposits"}, {"DecimalFormat", "2"},
                                                          {"valuetype", int64_t{1}}, {"type", "period"},
                                                          {"cond", Value(cond)}})})}});
  // Period 3 is March, with 8 against 10. Period 17 lies outside the calendar months; its 42.5 is
  // the figure the scorecard must answer as CurrentYTDValue. The period numbers become 201803 and
  // 201817. No shortperiodstring is given, so the workbook's "Mar-2018" heading cannot come from
  // these rows.
  for (const auto& [period, actual, budget] : std::vector<std::tuple<int64_t, double, double>>{{3, 8, 10}, {17, 42.5, 40}})
    Insert(s.app, "BusinessMetricsDataTemp",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", "BM72|GLOBAL|" + std::to_string(period)},
             {"bmid", "BM72"}, {"countrycode", "GLOBAL"}, {"year", int64_t{2018}}, {"month", Value(period)},
             {"shortperiodnumber", Value(201800 + period)}, {"fx", "constant"}, {"actual", Value(actual)},
             {"budget", Value(budget)}, {"forecast", 0.0}, {"majorregion", "GLOBAL"}, {"region", "GLOBAL"},
             {"country", "GLOBAL"}});
  // March: 8 against 10, -20 %.
  const std::string colour = rudev::controllers::StagingAreaController::GetRAGColor(-0.2, cond);
  // Pins the colour by name; otherwise a change in GetRAGColor that also reached the scorecard
  // would go unnoticed.
  ASSERT_EQ(colour, "red");
  AddGroup("RB_PUBLISH");
  AddUser("paula", "Paula-pass-1", {"RB_PUBLISH"});
  Rights(s, "RB_PUBLISH", M{{"read", true}, {"update", true}});

  // OpenGrid is not used, as it picks BM71. Preview, live and export share one status line, and
  // both publishes share one question box, so each wait checks the wording and not just that
  // something is shown. Each click comes only after the previous answer has arrived; clicking live
  // while the preview's question is still open would mix the two up. The download link's name must
  // equal the name the page noted as exported.
  const std::vector<std::string> steps = {
      "{what: 'the page and its metrics', wait: function (d) { return d.querySelector("
      "'#staging-metric option[value=BM72]') && !d.getElementById('staging-publish-live').hidden; },"
      " act: function (d, w) { var y = d.getElementById('staging-year'); y.value = '2018';"
      " y.dispatchEvent(new w.Event('change')); var m = d.getElementById('staging-metric'); m.value = 'BM72';"
      " m.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the grid of the metric', wait: function (d) { var i = d.querySelector("
      "'#staging-grid tr[data-code=GLOBAL] input[data-period=\"201803\"]'); return i && i.value === '8.00'; },"
      " act: function (d) { d.getElementById('staging-publish-preview').click(); }}",
      "{what: 'the question for the preview', wait: function (d) { var box = d.getElementById('staging-confirm');"
      " return !box.hidden && /preview scorecard/.test(d.getElementById('staging-confirm-text').textContent); },"
      " act: function (d) { d.getElementById('staging-confirm-yes').click(); }}",
      "{what: 'the preview published', wait: function (d) { var st = d.getElementById('staging-publish-status');"
      " return !st.hidden && st.textContent === 'Published to the preview scorecard.' && /ok/.test(st.className) &&"
      " d.getElementById('staging-confirm').hidden; },"
      " act: function (d) { d.getElementById('staging-publish-live').click(); }}",
      "{what: 'the question for live', wait: function (d) { var box = d.getElementById('staging-confirm');"
      " return !box.hidden && /live scorecard/.test(d.getElementById('staging-confirm-text').textContent); },"
      " act: function (d) { d.getElementById('staging-confirm-yes').click(); }}",
      "{what: 'live published', wait: function (d) { var st = d.getElementById('staging-publish-status');"
      " return st.textContent === 'Published to the live scorecard.' && /ok/.test(st.className); },"
      " act: function (d) { d.getElementById('staging-export').click(); }}",
      "{what: 'the workbook written', wait: function (d) { var st = d.getElementById('staging-publish-status');"
      " var a = d.getElementById('staging-download'); return /^The workbook is ready: stagingarea.*\\.xlsx\\.$/"
      ".test(st.textContent) && !a.hidden && a.getAttribute('download') === d.getElementById('staging-page')"
      ".getAttribute('data-exported'); },"
      " act: function (d, w) { var a = d.getElementById('staging-download');"
      " w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) { return r.arrayBuffer().then(function (b) {"
      " w.__download = r.status + ':' + b.byteLength; }); });"
      " var post = function (route) { return w.fetch('/rud-ev/scorecard/' + route, {method: 'POST', credentials:"
      " 'same-origin', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({Year: '2018'})})"
      ".then(function (r) { return r.json(); }); };"
      " post('getdata').then(function (res) { (res.Data.Result || []).forEach(function (c) {"
      " (c.BusinessMetric || []).forEach(function (m) { if (m.Id === 'BM72') w.__ytd = m.CurrentYTDValue; }); }); });"
      " post('getdata2').then(function (res) { (res.Data.BusinessMetricsRAGData || []).forEach(function (r) {"
      " if (r.BMId === 'BM72' && r.Country === 'GLOBAL') w.__rag = r.Mar; }); }); }}",
      "{what: 'the download, the scorecard figure and its colour', wait: function (d, w) {"
      " return /^200:[1-9]/.test(w.__download || '') && w.__ytd === 42.5 && w.__rag === '" + colour + "'; }}",
  };
  // The last act starts three requests that finish in any order, each leaving its result on the
  // window, and the final wait holds only when all are there: a 200 with a non-empty body, the
  // figure 42.5 and March's colour.
  const std::string dom =
      browser_driver::RunChromium(DriverURL("paula", "Paula-pass-1", "/rud-ev/stagingarea/default", steps, 20000));
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // Both targets hold the staged rows; the answered file opens with the figure under Mar-2018.
  for (const char* table : {"BusinessMetricsData", "BusinessMetricsPreview"})
    EXPECT_EQ(ReadRows(s.app, table).size(), ReadRows(s.app, "BusinessMetricsDataTemp").size()) << table;
  namespace fs = std::filesystem;
  fs::path folder = s.rudev->DownloadPath;
  // A relative download path counts from the site's working directory, not from that of the test
  // process.
  if (folder.is_relative()) folder = fs::path(s.workdir) / folder;
  std::string written;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("stagingarea", 0) == 0) written = e.path().string();
  // Without this an export that wrote nothing would reach the workbook reader as an empty path.
  ASSERT_FALSE(written.empty());
  // Comes this late so that the page, the tables and the written file are checked even where
  // openpyxl is missing.
  if (!workbook_check::OpenpyxlMissing().empty()) GTEST_SKIP() << workbook_check::OpenpyxlMissing();
  const auto sheets = workbook_check::ReadWorkbook(written);
  ASSERT_EQ(sheets.size(), 1u);
  // Row 1 holds the period headings and GLOBAL stands in row 3, so E3 is GLOBAL's March.
  EXPECT_EQ(sheets[0].At("E1"), "Mar-2018");
  EXPECT_EQ(sheets[0].At("A3"), "GLOBAL");
  // The file holds the plain figure, 8, and not the grid's 8.00.
  EXPECT_EQ(sheets[0].At("E3"), "8");
  // Period 17's figure, the same one the scorecard answered.
  EXPECT_EQ(sheets[0].At("O3"), "42.5");
}

}  // namespace
}  // namespace rudev_site
