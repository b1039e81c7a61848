// The metric validation page in headless Chromium over the whole site: a month's value and status of
// the whole bank changed in the grid and saved come back after the reload; published, they show on the
// scorecard page.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// These 24 hex digits are parsed into the application's ObjectId in Seed and also form part of
// every table name, access id and role below, so one value ties the seeded records together. It
// must stay a valid ObjectId text.
const std::string kValApp = "5a1b00000000000000005c07";
// Built from kValApp when the program starts. Globals of one source file are initialised in the
// order they are written, so this line has to stay below kValApp.
const std::string kValRole = "SS_APP_" + kValApp + "_MVEDITOR";

// Adds one raw document to a table. The query is closed before the error is looked at, so a failed
// insert does not leave it open, and the throw ends the test at the record that could not be
// seeded.
void ValInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// The typed counterpart of ValInsert: it hands over a pointer to the model instead of a document,
// which is why rec is a non-const reference and has to stay alive until Exec returns.
template <class T>
void ValSave(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// Reads a whole table into models, with no filter, so callers pick out their rows themselves. A
// cursor that cannot be opened gives an empty vector and no exception; callers therefore have to
// check that a row was found and not only what it holds.
template <class T>
std::vector<T> ValRows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<T> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

class ValidationPage : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so without a browser neither the site
  // is started nor any data seeded.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
  // The application with one numeric key metric of this year, a country, and the year's staged rows
  // of the whole bank and the country as an upload leaves them.
  static void Seed(duvev_site::Site& site, int year) {
    // The flag lives as long as the process: the first test to get here seeds, and later ones work
    // on the same rows with whatever earlier tests changed in them. The year of a later call is
    // then ignored. A test must not rely on a value that another test edits.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    duvev::ApplicationModel a;
    toolkit::ObjectId::FromHex(kValApp, &a.ID);
    a.Name = "Edited bank";
    if (auto err = site.duvev->Ctx->Save(a)) throw std::runtime_error(err.Text());
    duvev::BusinessMetric metric;
    // The staged rows refer to the metric by this id, and the scorecard step finds its table row
    // through it. As the only metric of the application, it is also what the waits for '1 key
    // metric' count.
    metric.Id = "BM1";
    metric.DataPoint = "Deposits";
    metric.MetricType = "NUMERIC";
    metric.ValueType = 1;
    metric.DecimalFormat = "1";
    duvev::BusinessDriverL1Model category;
    category.Id = 1;
    // This index, not the numeric id, comes back as SCId of the agenda item saved in the export
    // test.
    category.Idx = "BD1";
    category.Name = "Grow";
    category.Seq = 1;
    category.BusinessMetric = {metric};
    // The year is part of the name of this table, whereas the staged rows below share one table
    // and carry the year in the record.
    ValSave(site.app, "tb_" + kValApp + "_" + std::to_string(year) + "_BusinessDriverL1", category);
    // The country code here is the one used by the second set of staged rows.
    ValInsert(site.app, "tb_" + kValApp + "_Region",
              M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Region", "South"},
                {"Country", "India"}, {"CountryCode", "IN"}, {"isdeleted", false}});
    // Two codes times twelve months give 24 staged rows, so a range of any length within the year
    // finds data for both the bank and the country.
    for (const std::string code : {"GLOBAL", "IN"})
      for (int m = 1; m <= 12; ++m) {
        duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
        row.BMId = "BM1";
        row.CountryCode = code;
        row.Country = code == "GLOBAL" ? "GLOBAL" : "India";
        row.MajorRegion = row.Region = code == "GLOBAL" ? "GLOBAL" : "ASA";
        row.Year = year;
        // Each period is the first day of its month. The check after publishing looks for March
        // with the same construction, so both have to keep to day 1.
        row.Period = toolkit::Time::Date(year, m, 1);
        // Only January has an actual, 5. March starts with the large number and NAActual set, so
        // finding 77.5 with the flag cleared later shows that the edit changed both fields.
        row.ActualYTD = m == 1 ? 5 : 130895111188;
        row.NAActual = m != 1;
        row.Budget = 130895111188;
        row.NABudget = true;
        row.RAG = "green";
        ValSave(site.app, "tb_" + kValApp + "_BusinessMetricsDataTemp", row);
      }
    // These ids serve twice: as keys of the menu entries and as the access ids that the role's
    // grants point to. The two uses have to match.
    const std::string validation = "SS_APP_" + kValApp + "_METRICVALIDATION";
    const std::string scorecard = "SS_APP_" + kValApp + "_SCORECARDINITIATIVE";
    int index = 1;
    // Adds one access entry for each page, with index 1 for validation and 2 for the scorecard.
    // Each url comes from the same EncodeURL call that PageKey uses, so the entry and the address
    // opened by the test agree.
    for (const auto& [id, title, path] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {validation, "Metric Validation", "metricvalidation"}, {scorecard, "Scorecard", "scorecardinitiative"}})
      ValInsert(site.acl, "acl_access",
                M{{"_id", id}, {"id", id}, {"title", title}, {"category", 2}, {"icon", ""}, {"parentid", ""},
                  {"url", site.duvev->EncodeURL(kValApp, path)}, {"index", index++}, {"enable", true},
                  {"application", Value(List{Value("duv-ev#" + kValApp)})}});
    // The group has to exist first: the update below finds it by its id and only fills in the
    // grants.
    duvev_site::AddGroup(kValRole, "Validation editor", true);
    auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kValRole))->Update();
    grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", validation}, {"accessvalue", 15}}),
                                                          Value(M{{"accessid", scorecard}, {"accessvalue", 15}})})}})}});
    grant->Close();
    // One value is used for all three levels, so the role may read and update global, country and
    // region rows alike. The record covers the validation page only.
    auto all = Value(M{{"read", true}, {"update", true}});
    ValInsert(site.acl, "acl_accessibility",
              M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kValRole}, {"accessid", validation},
                {"allowstatus", true}, {"global", all}, {"country", all}, {"region", all}});
    // Comes after the group because the user is given that role. The name and password are
    // repeated in the DriverURL calls of the tests and have to be changed together.
    duvev_site::AddUser("mveditor", "Ed1tor-pass", {kValRole}, "Validation Editor");
  }
  // Cuts the leading ModulesURL off the encoded address and escapes the rest, so that it can stand
  // as the key parameter of a page address. This relies on EncodeURL putting ModulesURL in front
  // of what it returns.
  static std::string PageKey(duvev_site::Site& site, const std::string& path) {
    return wefta::PathEscape(site.duvev->EncodeURL(kValApp, path).substr(site.duvev->ModulesURL.size()));
  }
};

TEST_F(ValidationPage, EditsSavesPublishesAndTheScorecardShowsIt) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The local year is read once and used for the seed, the selectors and the database checks
  // alike.
  const int year = toolkit::Time::Now().Local().Civil().year;
  Seed(site, year);
  const std::string y = std::to_string(year);
  // Left open on purpose: each use adds a column key and the closing quote and bracket. For 2025,
  // adding Mar2025 selects the value of March and RAGMar2025 its status, both in the row of the
  // whole bank.
  const std::string cell = "#mv-grid-body tr.mv-row[data-code=\"GLOBAL\"] [data-key=\"";
  // Each step waits for a condition and then acts to bring about the next; the last only waits.
  // For 2025 both ends of the range are 202503. The open button exists before the range is
  // applied, so the second wait also reads the status text. Setting a value from script fires no
  // change event, hence the dispatched ones. Publishing waits for the saved values to be back in
  // the grid. The last wait notes on the body what it saw, so a failure can be traced.
  std::vector<std::string> steps = {
      "{what: 'the key metric', wait: function (d) { return d.querySelector('#mv-metric-body button.mv-open'); }, "
      "act: function (d) { d.getElementById('mv-from').value = '" + y + "03'; "
      "d.getElementById('mv-to').value = '" + y + "03'; d.getElementById('mv-show').click(); }}",
      "{what: 'the frame of March', wait: function (d) { var s = d.getElementById('mv-status'); "
      "return s && s.textContent.indexOf('1 key metric') >= 0 && d.querySelector('button.mv-open'); }, "
      "act: function (d) { d.querySelector('button.mv-open').click(); }}",
      "{what: 'the editable grid', wait: function (d) { return d.querySelector('" + cell + "Mar" + y + "\"]'); }, "
      "act: function (d) { var i = d.querySelector('" + cell + "Mar" + y + "\"]'); i.value = '77.5'; "
      "i.dispatchEvent(new Event('change')); var s = d.querySelector('" + cell + "RAGMar" + y + "\"]'); "
      "s.value = 'red'; s.dispatchEvent(new Event('change')); d.getElementById('mv-save').click(); }}",
      "{what: 'saved and reloaded', wait: function (d) { var s = d.getElementById('mv-grid-status'); "
      "var i = d.querySelector('" + cell + "Mar" + y + "\"]'); "
      "return s.textContent === 'Saved.' && i && i.value === '77.5' && "
      "d.querySelector('" + cell + "RAGMar" + y + "\"]').value === 'red'; }, "
      "act: function (d) { d.getElementById('mv-publish').click(); }}",
      "{what: 'published', wait: function (d) { "
      "return d.getElementById('mv-grid-status').textContent.indexOf('Published') >= 0; }, "
      "act: function (d, w) { w.location.assign('/duv-ev/modules/default?key=" + PageKey(site, "scorecardinitiative") +
          "'); }}",
      "{what: 'the scorecard with the published value', wait: function (d) { var p = d.getElementById('scorecard'); "
      "var r = d.querySelector('tr[data-metric=\"BM1\"] .scorecard-ytd'); "
      "d.body.setAttribute('data-seen-ytd', (p ? p.getAttribute('data-loaded') : 'no page') + ' ' + "
      "(r ? r.parentNode.textContent : 'no row')); "
      "return p && p.getAttribute('data-loaded') === '1' && r && r.textContent.indexOf('77.5') >= 0; }}",
  };
  std::string dom = browser_driver::RunChromium(
      duvev_site::DriverURL("mveditor", "Ed1tor-pass", "/duv-ev/modules/default?key=" + PageKey(site, "metricvalidation"),
                            steps, 20000),
      "--dump-dom --window-size=1440,900");
  const std::string seenAll = browser_driver::SeenMarkup(dom);
  // The database is read only if all the steps went through; otherwise the failure is shown with
  // the start of the page body.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seenAll.substr(seenAll.find("<body"), 600);

  const toolkit::Time march = toolkit::Time::Date(year, 3, 1);
  // The expectations inside the loops do not run when no row matches, so these flags make a
  // missing March row fail the test.
  bool staged = false, published = false;
  for (const auto& r : ValRows<duvev::BusinessMetricsDataTempModel>(site.app, "tb_" + kValApp + "_BusinessMetricsDataTemp"))
    if (r.CountryCode == "GLOBAL" && r.Period.Equal(march)) {
      staged = true;
      // 77.5 has an exact binary form, so plain equality is enough here.
      EXPECT_EQ(r.ActualYTD, 77.5);
      EXPECT_EQ(r.RAG, "red");
      EXPECT_FALSE(r.NAActual);
    }
  // Seed writes nothing to this table, so a March row here comes from publishing.
  for (const auto& r : ValRows<duvev::BusinessMetricsDataModel>(site.app, "tb_" + kValApp + "_BusinessMetricsData"))
    if (r.CountryCode == "GLOBAL" && r.Period.Equal(march)) {
      published = true;
      EXPECT_EQ(r.ActualYTD, 77.5);
    }
  EXPECT_TRUE(staged);
  EXPECT_TRUE(published);
}

// At a 1,440-pixel window the grid of a whole year shows the last three months of the range, the others a
// click away, and fits the window; the page has no initiative summary; the scorecard page with its
// analysis stays within the window too.
TEST_F(ValidationPage, TheGridShowsTheChosenMonthsAndFitsTheWindow) {
  duvev_site::Site& site = duvev_site::StartSite();
  const int year = toolkit::Time::Now().Local().Civil().year;
  Seed(site, year);
  const std::string y = std::to_string(year);
  // A piece of script put into the waits below. It uses both d and w, so a wait that includes it
  // has to take the window as its second parameter.
  const std::string fits = "d.documentElement.scrollWidth <= w.innerWidth";
  // With the range from 01 to 12 there are twelve boxes, of which October to December are ticked,
  // and nine visible headings starting with October. The width is also required to be 1440, since
  // a wider window would make the fit easier to pass. After the click January is visible while
  // February stays hidden, so one box changes one month. The hidden mark is looked up on the table
  // cell, not on the field inside it.
  std::vector<std::string> steps = {
      "{what: 'the key metric', wait: function (d) { return d.querySelector('#mv-metric-body button.mv-open'); }, "
      "act: function (d) { d.getElementById('mv-from').value = '" + y + "01'; "
      "d.getElementById('mv-to').value = '" + y + "12'; d.getElementById('mv-show').click(); }}",
      "{what: 'the frame of the year', wait: function (d) { var s = d.getElementById('mv-status'); "
      "return s && s.textContent.indexOf('1 key metric') >= 0 && d.querySelector('button.mv-open'); }, "
      "act: function (d) { d.querySelector('button.mv-open').click(); }}",
      "{what: 'the grid of the last three months, within the window', wait: function (d, w) { "
      "var boxes = d.querySelectorAll('#mv-month-choices input[type=checkbox]'); "
      "var shown = Array.prototype.filter.call(d.querySelectorAll('#mv-grid-head th[data-period]'), function (th) { return !th.hidden; }); "
      "var box = d.querySelector('#mv-grid-box .table-scroll'); "
      "return d.querySelector('#mv-grid-body tr.mv-row[data-code=\"GLOBAL\"]') && boxes.length === 12 && "
      "Array.prototype.filter.call(boxes, function (b) { return b.checked; }).map(function (b) { return b.getAttribute('data-period'); }).join() === "
      "'Oct" + y + ",Nov" + y + ",Dec" + y + "' && shown.length === 9 && shown[0].getAttribute('data-period') === 'Oct" + y + "' && "
      "box.scrollWidth <= box.clientWidth && " + fits + " && !d.querySelector('[data-initiative-summary]') && w.innerWidth === 1440; }, "
      "act: function (d, w) { var jan = d.querySelector('#mv-month-choices input[data-period=\"Jan" + y + "\"]'); "
      "jan.click(); }}",
      "{what: 'January a click away', wait: function (d) { "
      "return !d.querySelector('#mv-grid-head th[data-period=\"Jan" + y + "\"]').hidden && "
      "!d.querySelector('#mv-grid-body [data-key=\"Jan" + y + "\"]').closest('td').hidden && "
      "d.querySelector('#mv-grid-body [data-key=\"Feb" + y + "\"]').closest('td').hidden; }, "
      "act: function (d, w) { w.location.assign('/duv-ev/modules/default?key=" + PageKey(site, "scorecardinitiative") + "'); }}",
      "{what: 'the scorecard and its analysis within the window', wait: function (d, w) { var p = d.getElementById('scorecard'); "
      "var a = d.getElementById('scorecard-analysis'); return p && p.getAttribute('data-loaded') === '1' && a && "
      "a.getAttribute('data-loaded') === '1' && a.getAttribute('data-metrics') === '1' && " + fits + "; }}",
  };
  const std::string url = duvev_site::DriverURL("mveditor", "Ed1tor-pass",
                                                "/duv-ev/modules/default?key=" + PageKey(site, "metricvalidation"), steps,
                                                20000);
  // The window size given here is the one the third step insists on.
  const std::string dom = browser_driver::RunChromium(url, "--dump-dom --window-size=1440,900");
  const std::string seenAll = browser_driver::SeenMarkup(dom);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seenAll.substr(0, 3000);
}

// Follows both exports through the browser, checks that a file cannot be fetched without a
// session, then adds an agenda item and reads it back from the page and from the database.
TEST_F(ValidationPage, ExportsBothPagesAndKeepsAnAgendaItem) {
  duvev_site::Site& site = duvev_site::StartSite();
  const int year = toolkit::Time::Now().Local().Civil().year;
  Seed(site, year);
  const std::string scorecard = "/duv-ev/modules/default?key=" + PageKey(site, "scorecardinitiative");
  // 'Exported: ' is ten characters, so substring(10) leaves the file name. The fetch without
  // credentials does not follow redirects, so a login page could not pass for the file. Its status
  // is copied to the parent document because leaving the page would lose it. Both scorecard
  // exports report in the same element, so the start of the text tells the second from the first.
  // A new agenda item is taken to be the last row, and after the reload it is searched for by
  // name.
  std::vector<std::string> steps = {
      "{what: 'the key metric', wait: function (d) { return d.querySelector('#mv-metric-body button.mv-open'); }, "
      "act: function (d) { d.querySelector('button.mv-open').click(); }}",
      "{what: 'the grid', wait: function (d) { return d.querySelector('#mv-grid-body tr.mv-row[data-code=\"IN\"]'); }, "
      "act: function (d) { d.getElementById('mv-export-option').value = 'RAG'; d.getElementById('mv-export').click(); }}",
      "{what: 'the validation workbook fetched', wait: function (d) { var s = d.getElementById('mv-grid-status'); "
      "return s.getAttribute('data-fetched') === '200' && s.textContent.indexOf('Exported: stagingarea_') === 0 && "
      "!d.getElementById('mv-export-link').hidden; }, "
      "act: function (d, w) { var name = d.getElementById('mv-grid-status').textContent.substring(10); "
      "d.body.setAttribute('data-validation-file', name); "
      "w.fetch('/duv-ev/static/download/' + encodeURIComponent(name), { credentials: 'omit', redirect: 'manual' })"
      ".then(function (r) { d.body.setAttribute('data-anonymous', String(r.status)); }); }}",
      "{what: 'the workbook refused without a session', wait: function (d) { "
      "return d.body.getAttribute('data-anonymous'); }, "
      "act: function (d, w) { w.parent.document.body.setAttribute('data-anonymous', d.body.getAttribute('data-anonymous')); "
      "w.parent.document.body.setAttribute('data-validation-file', d.body.getAttribute('data-validation-file')); "
      "w.location.assign('" + scorecard + "'); }}",
      "{what: 'the scorecard and its agenda', wait: function (d) { var p = d.getElementById('scorecard'); "
      "var a = d.getElementById('scorecard-agenda'); return p && p.getAttribute('data-loaded') === '1' && a && "
      "a.getAttribute('data-loaded') === '1' && d.querySelector('button.agenda-add'); }, "
      "act: function (d) { d.getElementById('scorecard-export').click(); }}",
      "{what: 'the scorecard workbook fetched', wait: function (d) { var s = d.getElementById('scorecard-export-status'); "
      "return s.getAttribute('data-fetched') === '200' && s.textContent.indexOf('Exported: CB_Operational Scorecard') === 0; }, "
      "act: function (d) { d.getElementById('scorecard-export-headings').click(); }}",
      "{what: 'the headings workbook fetched', wait: function (d) { var s = d.getElementById('scorecard-export-status'); "
      "return s.getAttribute('data-fetched') === '200' && s.textContent.indexOf('Exported: Scorecard') === 0; }, "
      "act: function (d) { d.querySelector('button.agenda-add').click(); "
      "var rows = d.querySelectorAll('tr.agenda-item'); var r = rows[rows.length - 1]; "
      "r.querySelector('.agenda-name').value = 'Hire analysts'; r.querySelector('.agenda-leads').value = 'Ann, Bo'; "
      "r.querySelector('.agenda-rag').value = 'amber'; d.getElementById('agenda-save').click(); }}",
      "{what: 'the agenda saved', wait: function (d) { "
      "return d.getElementById('agenda-status').textContent === 'The agenda is saved.'; }, "
      "act: function (d, w) { w.location.reload(); }}",
      "{what: 'the agenda item after the reload, within the window', wait: function (d, w) { "
      "var a = d.getElementById('scorecard-agenda'); if (d.documentElement.scrollWidth > w.innerWidth) return false; "
      "if (!a || a.getAttribute('data-loaded') !== '1') return false; var names = d.querySelectorAll('.agenda-name'); "
      "for (var i = 0; i < names.length; i++) if (names[i].value === 'Hire analysts') return "
      "names[i].closest('tr').querySelector('.agenda-leads').value === 'Ann, Bo' && "
      "names[i].closest('tr').querySelector('.agenda-rag').value === 'amber'; return false; }}",
  };
  std::string dom = browser_driver::RunChromium(
      duvev_site::DriverURL("mveditor", "Ed1tor-pass", "/duv-ev/modules/default?key=" + PageKey(site, "metricvalidation"),
                            steps, 20000),
      "--dump-dom --window-size=1440,900");
  const std::string seenAll = browser_driver::SeenMarkup(dom);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seenAll.substr(seenAll.find("<body"), 800);
  // Reads the status that the steps left on the outer document: the request without a session has
  // to be answered with 404.
  EXPECT_NE(dom.find("data-anonymous=\"404\""), std::string::npos) << dom.substr(0, 2000);
  std::vector<duvev::SharedAgendaModel> items =
      ValRows<duvev::SharedAgendaModel>(site.app, "tb_" + kValApp + "_SharedAgenda");
  // Exactly one item may exist, which also makes the access to items[0] below valid.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "Hire analysts");
  EXPECT_EQ(items[0].SCId, "BD1");
  // The text 'Ann, Bo' typed into one field has to be stored as two separate leads.
  ASSERT_EQ(items[0].Leads.size(), 2u);
  EXPECT_EQ(items[0].RAG, "amber");
  EXPECT_TRUE(std::filesystem::exists(site.duvev->TemplatePath + "/CB_Operational Scorecard.xlsx"));
  // The agenda item goes again: the other pages of the suite draw the scorecard without one.
  auto q = site.app->NewQuery()->From("tb_" + kValApp + "_SharedAgenda")->Delete();
  // The delete has no filter, so it empties the whole agenda table. Exec returns an error value
  // that is false on success.
  EXPECT_FALSE(q->Exec(M()));
  q->Close();
}

}  // namespace
