// The scorecard page in headless Chromium over the whole site: opened from the application's menu, it
// shows a seeded key metric's whole-bank year-to-date value with its status colour, and another year
// from the year picker; a key metric added through its configuration and moved to the first place
// shows first in the grid.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Must be 24 hex digits, because it is read as an ObjectId. It is also part of the table names,
// the menu ids and the role. The other tests take ids of their own, which keeps their tables
// apart.
const std::string kApp = "5a1b00000000000000005c01";
// Built from kApp, so it has to stay below it: constants of one source file are initialised in the
// order they are written.
const std::string kRole = "SS_APP_" + kApp + "_SCADMIN";

// Stores a plain document. The query is closed before the error is looked at, so it is closed on
// the failing path too. Throwing stops the test at the seed that went wrong, not later at a page
// that lacks data.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// The same for a model record. The query receives a pointer to the record, so the caller needs a
// named variable that lives until the call returns.
template <class T>
void Save(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// A menu entry of the application granted to the role.
void MenuEntry(duvev_site::Site& site, const std::string& id, const std::string& title, const std::string& path,
               int index) {
  // An entry with this id is removed first so that the insert cannot meet a duplicate. Finding
  // nothing to remove is the normal case.
  auto q = site.acl->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", id))->Delete();
  q->Exec(M());
  q->Close();
  // The address and the application are those of kApp, whatever id is passed; a test with another
  // application has to change both afterwards. The caller puts the id into the role's grants
  // itself.
  Insert(site.acl, "acl_access",
         M{{"_id", id}, {"id", id}, {"title", title}, {"category", 2}, {"icon", ""}, {"parentid", ""},
           {"url", site.duvev->EncodeURL(kApp, path)}, {"index", index}, {"enable", true},
           {"application", Value(List{Value("duv-ev#" + kApp)})}});
}

// The tests seed the store, run a list of browser steps as a user of their own, and then check
// both the markup that comes back and the rows left in the store.
class ScorecardPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without the browser reports
    // skipped tests and not failed ones.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  }
};

TEST_F(ScorecardPage, OpensFromTheMenuShowsTheGridAndPicksAnotherYear) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The page is expected to open on the current year: the second step below waits for this year
  // before it has chosen one.
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel app;
  // The id is set by hand because the tables and menu addresses are built from kApp; a record
  // under another id would not belong to them.
  toolkit::ObjectId::FromHex(kApp, &app.ID);
  app.Name = "Scorecard bank";
  app.PeriodFrom = year - 1;  // the year list is the application's years
  app.PeriodTo = year;
  if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

  // The one seeded metric. Its Id ties it to the data row below through BMId, and it is also how
  // the steps find its line, by data-metric.
  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  metric.DataPoint = "Customer deposits";
  metric.MetricType = "NUMERIC";
  metric.ValueType = 1;
  metric.DecimalFormat = "1";
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow the franchise";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  // The year is part of the table name, so each year has its own categories. Choosing a year in
  // the page therefore has to bring up another table.
  Save(site.app, "tb_" + kApp + "_" + std::to_string(year) + "_BusinessDriverL1", category);
  // Last year has a category without metrics. It is recognised by its name, which the third step
  // waits for.
  duvev::BusinessDriverL1Model earlier;
  earlier.Id = 2;
  earlier.Idx = "BD2";
  earlier.Name = "Last year's category";
  earlier.Seq = 1;
  earlier.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
  Save(site.app, "tb_" + kApp + "_" + std::to_string(year - 1) + "_BusinessDriverL1", earlier);

  duvev::BusinessMetricsDataModel row = duvev::NewBusinessMetricsDataModel();
  row.BMId = "BM1";
  // All four geography fields say GLOBAL, which makes this the row of the whole bank.
  row.Country = row.CountryCode = row.MajorRegion = row.Region = "GLOBAL";
  row.Year = year;
  row.Period = toolkit::Time::Date(year, 2, 1);
  // Together with the metric's format "1" this is expected on the page as the text 123.4, and the
  // amber status as the class rag-amber.
  row.ActualYTD = 123.4;
  row.Budget = 100;
  row.Target = 150;
  row.RAG = "amber";
  Save(site.app, "tb_" + kApp + "_BusinessMetricsData", row);

  const std::string overview = "SS_APP_" + kApp + "_OVERVIEW";
  const std::string scorecard = "SS_APP_" + kApp + "_SCORECARDINITIATIVE";
  MenuEntry(site, overview, "Overview", "overview", 1);
  MenuEntry(site, scorecard, "Scorecard", "scorecardinitiative", 2);
  duvev_site::AddGroup(kRole, "Scorecard administrator", true);
  // The group has to exist before this update, which finds it by its id and writes the grants for
  // both menu entries.
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kRole))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", overview}, {"accessvalue", 15}}),
                                                        Value(M{{"accessid", scorecard}, {"accessvalue", 15}})})}})}});
  grant->Close();
  // Makes the overview the role's landing page. The browser starts there and has to reach the
  // scorecard through the menu.
  Insert(site.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole}, {"accessid", overview},
           {"islandingpage", true}, {"allowstatus", true}});
  duvev_site::AddUser("scorecardadmin", "Sc0recard-pass", {kRole}, "Scorecard Admin");

  // The encoded address begins with ModulesURL. Cutting that off leaves the key alone, and
  // escaping it lets its characters pass through the query string unchanged.
  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(kApp, "overview").substr(site.duvev->ModulesURL.size()));
  const std::string y = std::to_string(year), last = std::to_string(year - 1);
  // Each step waits for a state of the page and then acts on it. Since the page moves on, the
  // second step copies what must be checked later into data-seen attributes of the body before it
  // picks last year. The fourth step adds a metric, which must appear second, and the fifth
  // presses its button for the first place, after which the order must be reversed.
  std::vector<std::string> steps = {
      "{what: 'the menu with the scorecard', wait: function (d) { var m = d.getElementById('sidebar-menu'); "
      "if (!m) return false; var links = m.querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Scorecard') >= 0) return true; return false; }, act: function (d) { "
      "var links = d.getElementById('sidebar-menu').querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Scorecard') >= 0) { links[i].click(); return; } }}",
      "{what: 'the grid of this year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p && p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + y + "'; }, "
      "act: function (d, w) { var r = d.querySelector('tr[data-metric=\"BM1\"]'); "
      "d.body.setAttribute('data-seen-years', Array.prototype.map.call(d.querySelectorAll('#scorecard-year option'),"
      " function (o) { return o.value; }).join(',')); "
      "d.body.setAttribute('data-seen-ytd', r ? r.querySelector('.scorecard-ytd').textContent : ''); "
      "d.body.setAttribute('data-seen-status', d.getElementById('scorecard-status').textContent); "
      "var s = r ? r.querySelector('.rag') : null; "
      "d.body.setAttribute('data-seen-rag', s ? s.className + ' ' + w.getComputedStyle(s).backgroundColor : ''); "
      "var sel = d.getElementById('scorecard-year'); sel.value = '" + last + "'; "
      "sel.dispatchEvent(new Event('change')); }}",
      "{what: 'the grid of last year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p && p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + last + "' && "
      "d.getElementById('scorecard-rows').textContent.indexOf(\"Last year's category\") >= 0; }, "
      "act: function (d) { var sel = d.getElementById('scorecard-year'); sel.value = '" + y + "'; "
      "sel.dispatchEvent(new Event('change')); }}",
      // The configuration: a new key metric for the category, then moved to the first place.
      "{what: 'the configuration of this year', wait: function (d) { var p = d.getElementById('scorecard'); "
      "return p.getAttribute('data-loaded') === '1' && p.getAttribute('data-year') === '" + y + "' && "
      "d.querySelector('#config-metric-rows tr[data-metric=\"BM1\"]'); }, act: function (d) { "
      "d.getElementById('scorecard-config-details').open = true; "
      "d.getElementById('config-metric-heading').value = 'Net new clients'; "
      "d.getElementById('config-metric-kind').value = 'NUMERIC'; "
      "d.getElementById('config-metric-save').click(); }}",
      "{what: 'the added key metric in the grid, second', wait: function (d) { "
      "var r = d.querySelectorAll('#scorecard-rows tr.scorecard-metric'); "
      "return r.length === 2 && r[1].textContent.indexOf('Net new clients') >= 0 && "
      "d.querySelectorAll('#config-metric-rows tr[data-metric]').length === 2; }, act: function (d) { "
      "var rows = d.querySelectorAll('#config-metric-rows tr[data-metric]'); "
      "rows[1].querySelector('button.config-first').click(); }}",
      "{what: 'the added key metric first in the grid', wait: function (d) { "
      "var r = d.querySelectorAll('#scorecard-rows tr.scorecard-metric'); "
      "return r.length === 2 && r[0].textContent.indexOf('Net new clients') >= 0 && "
      "r[1].textContent.indexOf('Customer deposits') >= 0; }}",
  };
  // The start address holds the overview's key, so a missing menu entry stops the run at the first
  // step.
  std::string dom = duvev_site::RunDriver("scorecardadmin", "Sc0recard-pass", "/duv-ev/modules/default?key=" + key,
                                          steps, 15000);
  // The result names the step that did not come through, if there is one. It is asserted first
  // because the checks below make no sense on a half-finished run; the markup in the message is
  // cut to a readable length.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // The copied values are looked for as attributes in the returned markup. That is why quotes
  // inside a value appear as &quot; in the status text below.
  EXPECT_NE(seen.find("data-seen-ytd=\"123.4\""), std::string::npos) << seen.substr(0, 3000);
  // The picker must offer the two years from PeriodFrom to PeriodTo, the newest first.
  EXPECT_NE(seen.find("data-seen-years=\"" + y + "," + last + "\""), std::string::npos) << seen.substr(0, 3000);
  // The application switches no region or country view on: the page says so and where they are turned on.
  EXPECT_NE(seen.find("data-seen-status=\"This application's scorecard shows the whole bank only: its region and "
                      "country views are off. An administrator turns the views on in the application editor (Modules "
                      "and scorecard, &quot;Scorecard views&quot;).\""),
            std::string::npos)
      << seen.substr(0, 3000);
  // The amber status has its colour (the stylesheet's amber ground).
  EXPECT_NE(seen.find("data-seen-rag=\"rag rag-amber rgb(255, 241, 209)\""), std::string::npos) << seen.substr(0, 3000);

  // Stored: two metrics, the new one numbered and first by its order index.
  std::vector<M> stored;
  // Reads this year's categories back to see that the two changes made in the page were stored.
  auto q = site.app->NewQuery()->From("tb_" + kApp + "_" + y + "_BusinessDriverL1");
  auto [cur, err] = q->Cursor();
  // If the read fails the vector stays empty and the next assertion reports it.
  if (!err && cur) cur->Fetch(&stored, 0, true);
  q->Close();
  ASSERT_EQ(stored.size(), 1u);
  List metrics = stored[0].Get("businessmetric").Items();
  ASSERT_EQ(metrics.size(), 2u);
  // Moving the metric did not reorder the stored list: the new one is still at index 1. Its place
  // in the grid comes from its lower orderindex, checked below.
  EXPECT_EQ(metrics[1].AsM().GetString("DataPoint"), "Net new clients");
  // Searching backwards from position 0 can only match at the start, so this checks that the
  // generated id begins with "BM".
  EXPECT_EQ(metrics[1].AsM().GetString("id").rfind("BM", 0), 0u);
  EXPECT_LT(metrics[1].AsM().GetInt("orderindex"), metrics[0].AsM().GetInt("orderindex"));
}


// Lets the bytes of a workbook be written into a step's script as plain text, where the page's
// atob turns them back. Three bytes become four characters of six bits each, and a shorter rest is
// padded with "=". Empty input gives an empty string.
std::string Base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size and not i < size - 2, because the size is unsigned and the subtraction
  // would wrap around for input shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter where char is signed: a byte such as 0xFF would become -1, and its sign
    // bits would overwrite the other two bytes.
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += t[n >> 18];
    out += t[(n >> 12) & 63];
    out += t[(n >> 6) & 63];
    out += t[n & 63];
  }
  // After the loop one, two or no bytes are left; with none left neither branch runs and no
  // padding is added.
  if (i + 1 == in.size()) {
    // One byte fills two characters. For "M", which is 77, the top six bits give 19, "T", and the
    // remaining two bits give 16, "Q", so the result is "TQ==".
    uint32_t n = uint8_t(in[i]) << 16;
    out += t[n >> 18];
    out += t[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    // Two bytes fill three characters, the last with two zero bits at its end: "Ma" becomes
    // "TWE=".
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += t[n >> 18];
    out += t[(n >> 12) & 63];
    out += t[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

TEST_F(ScorecardPage, MetricUploadPageUploadsProcessesAndListsTheUpload) {
  duvev_site::Site& site = duvev_site::StartSite();
  // An application of its own, so the tables seeded and counted here hold nothing of the other
  // tests.
  const std::string app = "5a1b00000000000000005c02";
  const std::string role = "SS_APP_" + app + "_MUADMIN";
  // Year and month come from one reading of the clock, so the forms of the month used below agree
  // even if the test runs across midnight at the end of a month.
  const toolkit::Time now = toolkit::Time::Now().UTC();
  const int year = now.Civil().year, month = now.Civil().month;
  // Six digits and the terminating zero fit. March 2024 would be "202403", the form the page's
  // month field takes.
  char yyyymm[8];
  std::snprintf(yyyymm, sizeof yyyymm, "%04d%02d", year, month);
  // The workbook names the month in words. The names are fixed here so that no locale changes
  // them, and month counts from 1, hence the minus one: month 3 of 2024 gives "Mar 2024".
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string monthText = std::string(names[month - 1]) + " " + std::to_string(year);

  duvev::ApplicationModel a;
  toolkit::ObjectId::FromHex(app, &a.ID);
  a.Name = "Upload bank";
  if (auto err = site.duvev->Ctx->Save(a)) throw std::runtime_error(err.Text());
  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  // The METRIC column of the workbook has to match this text exactly, letter case included, for a
  // row to be read.
  metric.DataPoint = "Deposits";
  metric.MetricType = "NUMERIC";
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  Save(site.app, "tb_" + app + "_" + std::to_string(year) + "_BusinessDriverL1", category);
  // Gives the geography that the India row of the workbook names, under the same country code.
  Insert(site.app, "tb_" + app + "_Region",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Region", "South"}, {"Country", "India"},
           {"CountryCode", "IN"}, {"isdeleted", false}});
  // A published value of the month: the check asks before the upload goes on.
  duvev::BusinessMetricsDataModel published = duvev::NewBusinessMetricsDataModel();
  published.BMId = "BM1";
  published.BusinessMetric = "Deposits";
  // The same month as the upload. It is what makes the page ask for confirmation, and the question
  // is expected to start with this metric and month.
  published.Period = toolkit::Time::Date(year, month, 1);
  Save(site.app, "tb_" + app + "_BusinessMetricsData", published);
  duvev_site::AddGroup(role, "Upload administrator", true);
  duvev_site::AddUser("uploadadmin", "Upl0ad-pass", {role}, "Upload Admin");

  // The upload is built in memory: titles in row 0, two good rows below them and one that must be
  // refused.
  xlsx::Workbook book;
  auto [sheet, serr] = book.AddSheet("Retail");
  // The order of the titles fixes the columns: 8 is the year-to-date value and 9 the status,
  // counted from 0.
  const char* titles[] = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
                          "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
  for (int c = 0; c < 10; ++c) sheet->SetText(0, c, titles[c]);
  const char* countries[][2] = {{"GLOBAL", "GLOBAL"}, {"India", "IN"}};
  for (int r = 0; r < 2; ++r) {
    sheet->SetText(r + 1, 0, "Retail");
    sheet->SetText(r + 1, 1, monthText);
    sheet->SetText(r + 1, 2, "Deposits");
    sheet->SetText(r + 1, 3, "x");
    sheet->SetText(r + 1, 4, countries[r][0]);
    sheet->SetText(r + 1, 5, countries[r][1]);
    sheet->SetText(r + 1, 6, "Numeric Value");
    sheet->SetText(r + 1, 7, "No Decimal");
    // The two rows carry 10 and 11. Their sum, 21, is checked in the store at the end; had the
    // refused row with its 5 been taken, it would be 26.
    sheet->SetNumber(r + 1, 8, 10.0 + r);
    sheet->SetText(r + 1, 9, "G");
  }
  // A row whose metric differs from the key metric's only in letter case: named at the upload, not read.
  for (int c = 0; c < 10; ++c) sheet->SetText(3, c, std::vector<std::string>{"Retail", monthText, "deposits", "x", "India",
                                                                             "IN", "Numeric Value", "No Decimal", "5", "G"}[c]);
  // The new id in the name keeps test runs that share the temporary folder from writing to the
  // same file.
  const std::string path = std::filesystem::temp_directory_path() / ("pxq-mu-" + toolkit::ObjectId::New().Hex() + ".xlsx");
  // Save returns an error, so false means the workbook was written.
  ASSERT_FALSE(book.Save(path));
  std::string bytes;
  {
    // Opened in binary mode because a workbook is a zip file whose bytes must arrive unchanged.
    FILE* f = std::fopen(path.c_str(), "rb");
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  // The bytes are in memory by now and go to the browser inside the script, so the file is no
  // longer needed.
  std::filesystem::remove(path);

  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(app, "metricupload").substr(site.duvev->ModulesURL.size()));
  // A script cannot give a file input a path, so the first step builds a File from the decoded
  // bytes and hands it over through a DataTransfer. It replaces confirm before pressing upload, so
  // that the question is recorded and answered without a dialog. The second step throws if the
  // notes or the status are wrong, which reports the text found where a plain false would end in a
  // timeout.
  std::vector<std::string> steps = {
      // A metric page: no initiative summary beside it.
      "{what: 'the metric upload page with the key metrics of the year', wait: function (d) { var p = d.getElementById('metric-upload'); "
      "return p && p.getAttribute('data-loaded') === '1' && d.querySelector('#mu-metrics input[value=\"BM1\"]') && "
      "!d.querySelector('[data-initiative-summary]'); }, "
      "act: function (d, w) { d.getElementById('mu-month').value = '" + std::string(yyyymm) + "'; "
      "d.getElementById('mu-template').click(); "
      "var b = w.atob('" + Base64(bytes) + "'); var u = new Uint8Array(b.length); "
      "for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); "
      "var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'owner.xlsx')); d.getElementById('mu-file').files = dt.files; "
      "w.confirm = function (q) { d.body.setAttribute('data-asked', q); return true; }; "
      "d.getElementById('mu-upload').click(); }}",
      "{what: 'the rows read from the workbook', wait: function (d) { "
      "if (!(d.getElementById('metric-upload').getAttribute('data-stage') === 'uploaded' && "
      "d.querySelectorAll('#mu-row-body tr.mu-row').length === 2 && !d.getElementById('mu-template-link').hidden)) return false; "
      // The row of "deposits" is named under the status.
      "var n = d.getElementById('mu-upload-notes'); "
      "if (n.hidden || n.querySelectorAll('li').length !== 1 || n.textContent.indexOf('\"deposits\" matches no key metric of the year') !== 0) "
      "throw new Error('the notes: ' + n.textContent); "
      "if (!/^Uploaded: 1 key metric\\(s\\) read\\. Not everything/.test(d.getElementById('mu-upload-status').textContent)) "
      "throw new Error('the status: ' + d.getElementById('mu-upload-status').textContent); return true; }, "
      "act: function (d) { d.getElementById('mu-process').click(); }}",
      "{what: 'the progress of the processing, then the processed upload and its history', wait: function (d) { "
      "var p = d.getElementById('metric-upload'); "
      "return p.getAttribute('data-stage') === 'processed' && p.getAttribute('data-progress-step') && "
      "d.querySelectorAll('#mu-history-body tr.mu-upload').length === 1; }}",
  };
  // The processing's store unit is held until the run's record has been read twice meanwhile: the first
  // read answers a look of the page with the running run, and a second read comes only from the page's
  // next look, sent once it has shown that answer (or from a look that shows it already), so the page has
  // shown the run's progress before the run ends. The wait's limit only guards against a hang.
  struct Hold {
    // Guards the flags and the counter below, which are touched from the operations of the
    // processing and from those of the page's looks.
    std::mutex mu;
    std::condition_variable cv;
    // holding is set by the first store of a staged row and stays set, so later ones pass straight
    // through. released is set by the second read and doubles as the proof that the wait did not
    // just run out.
    bool holding = false, released = false;
    // Counts reads of the run's record only while the store is held; earlier ones say nothing
    // about a running run.
    int reads = 0;
  };
  // Shared between the test and the callback's own copy, so the state lasts as long as either of
  // them.
  auto hold = std::make_shared<Hold>();
  const std::string stagedTable = "tb_" + app + "_BusinessMetricsDataTemp", runTable = "tb_" + app + "_BusinessMetricsUpload";
  // The failure hook serves here to delay an operation: it returns false in every case, so nothing
  // fails.
  failing_store::FailOperations held([hold, stagedTable, runTable](const std::string& kind, const std::string& table) {
    std::unique_lock<std::mutex> lk(hold->mu);
    // The order of the conditions matters. The counter goes up only for a read of the run's table
    // while the store is held, since the tests before it cut the evaluation short.
    if (kind == "READ" && table == runTable && hold->holding && ++hold->reads >= 2) {
      hold->released = true;
      hold->cv.notify_all();
    }
    if (kind == "SAVE" && table == stagedTable && !hold->holding) {
      hold->holding = true;
      // Waiting gives up the mutex, so the reads can enter the callback and count. The condition
      // also covers a wake-up without a reason. If the limit runs out the processing goes on with
      // released still false.
      hold->cv.wait_for(lk, std::chrono::minutes(2), [&] { return hold->released; });
    }
    return false;
  });
  // Opened as the application's menu opens it: through the page router.
  std::string dom = duvev_site::RunDriver("uploadadmin", "Upl0ad-pass", "/duv-ev/modules/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // The confirm question, recorded by the replaced function, has to name the metric and the month
  // whose value would be overlaid by the upload.
  EXPECT_NE(seen.find("data-asked=\"Deposits - " + monthText), std::string::npos) << dom.substr(0, 3000);
  EXPECT_NE(seen.find("Processed"), std::string::npos);
  // Fails if the wait ended by its time limit and not by the page's second look.
  EXPECT_TRUE(hold->released);
  // The step shown while the processing was held. It counts the two accepted rows, without the
  // refused one.
  EXPECT_NE(seen.find("data-progress-step=\"Storing 2 staged rows\""), std::string::npos) << seen.substr(0, 3000);
  EXPECT_NE(seen.find("data-progress=\"1/1\""), std::string::npos);

  // The processed rows are expected in the staging table of this application, which started
  // without any.
  std::vector<M> staged;
  auto q = site.app->NewQuery()->From("tb_" + app + "_BusinessMetricsDataTemp");
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&staged, 0, true);
  q->Close();
  ASSERT_EQ(staged.size(), 2u);
  double sum = 0;
  for (const auto& r : staged) sum += r.GetFloat64("actualytd");
  // 10 for GLOBAL and 11 for India.
  EXPECT_EQ(sum, 21);
}

// The metric upload page as a person uses it: opened from the application's menu, it writes an owner
// template that the browser downloads through the protected static folder; the template, filled by
// openpyxl, is uploaded (the check's question answered), its rows shown and processed, and the upload is
// in the history.
TEST_F(ScorecardPage, MetricUploadTemplateDownloadedFilledAndUploaded) {
  // The command gives 0 only if the interpreter exists and can import the module, so either one
  // missing skips the test. Its output is thrown away because a failed import is no error here.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "/usr/bin/python3 does not import openpyxl (python3-openpyxl)";
  duvev_site::Site& site = duvev_site::StartSite();
  // Separate from the other upload test, so that its one history entry and its staged rows are
  // counted alone.
  const std::string app = "5a1b00000000000000005c04";
  const std::string role = "SS_APP_" + app + "_MUWALKER";
  // As in the other upload test, one UTC reading supplies the month for the page, the template's
  // name and the published value.
  const toolkit::Time now = toolkit::Time::Now().UTC();
  const int year = now.Civil().year, month = now.Civil().month;
  char yyyymm[8];
  std::snprintf(yyyymm, sizeof yyyymm, "%04d%02d", year, month);
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string monthText = std::string(names[month - 1]) + " " + std::to_string(year);

  duvev::ApplicationModel a;
  toolkit::ObjectId::FromHex(app, &a.ID);
  a.Name = "Template bank";
  if (auto err = site.duvev->Ctx->Save(a)) throw std::runtime_error(err.Text());
  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  metric.DataPoint = "Deposits";
  metric.MetricType = "NUMERIC";
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  Save(site.app, "tb_" + app + "_" + std::to_string(year) + "_BusinessDriverL1", category);
  Insert(site.app, "tb_" + app + "_Region",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Region", "South"}, {"Country", "India"},
           {"CountryCode", "IN"}, {"isdeleted", false}});
  // A value already published for the month, so that this upload has to pass the confirm question
  // too.
  duvev::BusinessMetricsDataModel published = duvev::NewBusinessMetricsDataModel();
  published.BMId = "BM1";
  published.BusinessMetric = "Deposits";
  published.Period = toolkit::Time::Date(year, month, 1);
  Save(site.app, "tb_" + app + "_BusinessMetricsData", published);
  // The application's menu holds the metric upload page (through the page router).
  const std::string entry = "SS_APP_" + app + "_METRICUPLOAD";
  // Inserted directly and not through MenuEntry, which would write the address and the application
  // of kApp.
  Insert(site.acl, "acl_access",
         M{{"_id", entry}, {"id", entry}, {"title", "Metric Upload"}, {"category", 2}, {"icon", ""}, {"parentid", ""},
           {"url", site.duvev->EncodeURL(app, "metricupload")}, {"index", 1}, {"enable", true},
           {"application", Value(List{Value("duv-ev#" + app)})}});
  duvev_site::AddGroup(role, "Metric uploader", true);
  // Grants the entry to the group made just above; the menu step of the download run depends on
  // it.
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", entry}, {"accessvalue", 15}})})}})}});
  grant->Close();
  duvev_site::AddUser("muwalker", "Mu-walk3r", {role}, "Mu Walker");

  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(app, "metricupload").substr(site.duvev->ModulesURL.size()));
  // A condition in the page's script, used by both browser runs. The outer parentheses let it be
  // joined to other conditions with &&. It waits for the metric's checkbox as well as the loaded
  // mark, because the steps act on the filled page.
  const std::string loaded = "(d.getElementById('metric-upload') && "
                             "d.getElementById('metric-upload').getAttribute('data-loaded') === '1' && "
                             "d.querySelector('#mu-metrics input[value=\"BM1\"]'))";
  // The download: the page writes the template and the browser fetches the link it shows.
  std::vector<std::string> download = {
      "{what: 'the menu with the metric upload', wait: function (d) { var m = d.getElementById('sidebar-menu'); "
      "return m && Array.prototype.some.call(m.querySelectorAll('a'), function (a) { return a.textContent === 'Metric Upload'; }); }, "
      "act: function (d) { d.documentElement.setAttribute('data-left', '1'); Array.prototype.filter.call("
      "d.getElementById('sidebar-menu').querySelectorAll('a'), function (a) { return a.textContent === 'Metric Upload'; })[0].click(); }}",
      "{what: 'the page from the menu (the router forwards to it)', wait: function (d, w) { "
      "return !d.documentElement.hasAttribute('data-left') && w.location.pathname === '/duv-ev/metricupload/default' && " +
      loaded + "; }, "
      "act: function (d) { d.getElementById('mu-month').value = '" + std::string(yyyymm) + "'; "
      "d.getElementById('mu-option').value = 'owner'; d.getElementById('mu-business').value = 'Retail'; "
      "d.getElementById('mu-template').click(); }}",
      "{what: 'the template link', wait: function (d) { var l = d.getElementById('mu-template-link'); return l && !l.hidden && "
      "l.getAttribute('href'); }, act: function (d, w) { var l = d.getElementById('mu-template-link'); "
      "w.fetch(l.href, {credentials: 'same-origin'}).then(function (r) { if (!r.ok) throw new Error('status ' + r.status); "
      "return r.arrayBuffer(); }).then(function (b) { var u = new Uint8Array(b); "
      "d.body.setAttribute('data-template', l.textContent); "
      "d.body.setAttribute('data-zip', String.fromCharCode(u[0], u[1])); d.body.setAttribute('data-bytes', String(b.byteLength)); "
      "}).catch(function (e) { d.body.setAttribute('data-bytes', 'failed: ' + e.message); }); }}",
      "{what: 'the template downloaded', wait: function (d) { return d.body.hasAttribute('data-bytes'); }}",
  };
  // The run starts on the very page that the menu leads to, so the address alone cannot show that
  // the click worked. The first step marks the old document with data-left, and the second waits
  // for a document without it. A failed download also sets data-bytes, to a text with the reason,
  // so the run ends and the size check below shows it.
  std::string dom = duvev_site::RunDriver("muwalker", "Mu-walk3r", "/duv-ev/metricupload/default?key=" + key, download, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  std::smatch m;
  // The match refers to positions inside seen, so the name is copied out of it before the next
  // search reuses m and before seen is assigned again.
  ASSERT_TRUE(std::regex_search(seen, m, std::regex("data-template=\"([^\"]+)\""))) << seen.substr(0, 3000);
  const std::string name = m[1].str();
  // The name is made of the business typed into the page, the kind of template and the month, for
  // example "Retail_Metric Owner Template_Mar 2024.xlsx".
  EXPECT_EQ(name, "Retail_Metric Owner Template_" + monthText + ".xlsx");
  ASSERT_TRUE(std::regex_search(seen, m, std::regex("data-bytes=\"([^\"]+)\""))) << seen.substr(0, 3000);
  const std::string path = site.workdir + "/apps/duv-ev/assets/template/" + name;
  // Asserted before the size is taken, because file_size throws for a file that is not there.
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  // Both sizes are compared as text, so a failed download shows its reason here next to the
  // expected number.
  EXPECT_EQ(m[1].str(), std::to_string(std::filesystem::file_size(path))) << "the browser got the written template";
  // A workbook is a zip file, which starts with the letters PK. A login or error page sent in its
  // place would not.
  EXPECT_NE(seen.find("data-zip=\"PK\""), std::string::npos);

  // The person fills the year-to-date value and the status of every row.
  const std::string filled = std::filesystem::temp_directory_path() / ("pxq-mu-" + toolkit::ObjectId::New().Hex() + ".xlsx");
  const std::string scriptPath = filled + ".py";
  {
    // Row 1 holds the titles, so the data starts in row 2. openpyxl counts columns from 1: 9 is
    // the year-to-date value and 10 the status. The values are 10, 20, 30 and so on, and the
    // script prints the number of data rows once the copy is saved.
    const std::string script = "import openpyxl,sys\n"
                               "wb=openpyxl.load_workbook(sys.argv[1]); ws=wb.worksheets[0]\n"
                               "for r in range(2, ws.max_row + 1):\n"
                               "    ws.cell(row=r, column=9).value = 10 * (r - 1)\n"
                               "    ws.cell(row=r, column=10).value = 'G'\n"
                               "wb.save(sys.argv[2]); print(ws.max_row - 1)\n";
    FILE* f = std::fopen(scriptPath.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
  }
  int rows = 0;
  {
    // The paths stand in single quotes because the template's name contains spaces.
    FILE* p = ::popen(("/usr/bin/python3 '" + scriptPath + "' '" + path + "' '" + filled + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    // The printed count is needed below for the rows in the page, the rows in the store and the
    // expected sum.
    ASSERT_EQ(std::fscanf(p, "%d", &rows), 1);
    // pclose waits for the script and gives its exit status, so the copy is complete before it is
    // read.
    ASSERT_EQ(::pclose(p), 0);
  }
  // Fewer than two rows would mean that the template lacks the whole bank or the seeded country.
  ASSERT_GE(rows, 2) << "GLOBAL and the geography rows";
  std::string bytes;
  {
    FILE* f = std::fopen(filled.c_str(), "rb");
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  // Script and copy are removed once the bytes are in memory, which are what the next run uploads.
  std::filesystem::remove(scriptPath);
  std::filesystem::remove(filled);

  // The page has to show as many rows as the script filled, so a row lost in reading the workbook
  // stops the run at this step.
  const std::string uploaded = "d.getElementById('metric-upload').getAttribute('data-stage') === 'uploaded' && "
                               "d.querySelectorAll('#mu-row-body tr.mu-row').length === " + std::to_string(rows);
  // The second run uploads the filled workbook under the template's own name, quoted so that it
  // forms a valid script string. Its last step also checks how the history shows the time:
  // something like "5 Mar 2024, 14:07" must be present, and nothing of the form 2024-03-05.
  std::vector<std::string> upload = {
      "{what: 'the page', wait: function (d) { return " + loaded + "; }, "
      "act: function (d, w) { d.getElementById('mu-month').value = '" + std::string(yyyymm) + "'; "
      "var b = w.atob('" + Base64(bytes) + "'); var u = new Uint8Array(b.length); "
      "for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i); "
      "var dt = new w.DataTransfer(); dt.items.add(new w.File([u], " + toolkit::Quote(name) + ")); "
      "d.getElementById('mu-file').files = dt.files; "
      "w.confirm = function (q) { d.body.setAttribute('data-asked', q); return true; }; "
      "d.getElementById('mu-upload').click(); }}",
      "{what: 'the rows read from the filled template', wait: function (d) { return " + uploaded + " && "
      "d.getElementById('mu-row-body').textContent.indexOf('India') >= 0; }, "
      "act: function (d) { d.body.setAttribute('data-rows', d.getElementById('mu-row-body').textContent); "
      "d.getElementById('mu-process').click(); }}",
      "{what: 'the result and the history', wait: function (d) { "
      "return d.getElementById('metric-upload').getAttribute('data-stage') === 'processed' && "
      "d.getElementById('mu-process-status').textContent.indexOf('Processed') === 0 && "
      "d.querySelectorAll('#mu-history-body tr.mu-upload').length === 1 && "
      "d.querySelector('#mu-history-body tr.mu-upload').textContent.indexOf('Deposits') >= 0 && "
      // The upload's time in the pages' one form of a time, never the stored ISO text.
      "/\\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d{2}:\\d{2}/.test(d.querySelector('#mu-history-body tr.mu-upload').textContent) && "
      "!/\\d{4}-\\d{2}-\\d{2}/.test(d.querySelector('#mu-history-body tr.mu-upload').textContent); }}",
  };
  // This run enters through the module router, where the first one opened the page's own address.
  // dom and seen are assigned anew, so the checks below concern the upload alone.
  dom = duvev_site::RunDriver("muwalker", "Mu-walk3r", "/duv-ev/modules/default?key=" + key, upload, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("data-asked=\"Deposits - " + monthText), std::string::npos) << seen.substr(0, 3000);
  EXPECT_NE(seen.find("India"), std::string::npos);

  std::vector<M> staged;
  auto q = site.app->NewQuery()->From("tb_" + app + "_BusinessMetricsDataTemp");
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&staged, 0, true);
  q->Close();
  // One staged row for each row of the template, however many the geography produced.
  ASSERT_EQ(staged.size(), static_cast<size_t>(rows));
  double sum = 0;
  for (const auto& r : staged) {
    sum += r.GetFloat64("actualytd");
    // The workbook says "G" and the store must hold the full word "green".
    EXPECT_EQ(r.GetString("rag"), "green") << toolkit::Jsonify(Value(r));
  }
  // The script wrote 10 times 1, 2, up to rows, which adds up to 10 * rows * (rows + 1) / 2. With
  // three rows that is 10 + 20 + 30 = 60.
  EXPECT_EQ(sum, 10.0 * rows * (rows + 1) / 2);
}

// The metric validation page: opened from the application's menu, it lists a key metric with the
// unread notice of its upload; opening the notice takes it off the list, and the metric's grid shows the
// staged values by geography.
TEST_F(ScorecardPage, MetricValidationShowsTheNoticeAndTheGrid) {
  duvev_site::Site& site = duvev_site::StartSite();
  // Its own application again, so the staged rows and the single notice below are the only ones in
  // its tables.
  const std::string app = "5a1b00000000000000005c03";
  const std::string role = "SS_APP_" + app + "_MVADMIN";
  // The staged rows and the category table take this year, and the grid's month heading is checked
  // against it at the end.
  const int year = toolkit::Time::Now().Local().Civil().year;

  duvev::ApplicationModel a;
  toolkit::ObjectId::FromHex(app, &a.ID);
  a.Name = "Validation bank";
  if (auto err = site.duvev->Ctx->Save(a)) throw std::runtime_error(err.Text());
  duvev::BusinessMetric metric;
  metric.Id = "BM1";
  metric.DataPoint = "Deposits";
  metric.MetricType = "NUMERIC";
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Name = "Grow";
  category.Seq = 1;
  category.BusinessMetric = {metric};
  Save(site.app, "tb_" + app + "_" + std::to_string(year) + "_BusinessDriverL1", category);
  Insert(site.app, "tb_" + app + "_Region",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Region", "South"}, {"Country", "India"},
           {"CountryCode", "IN"}, {"isdeleted", false}});
  // What a processed owner upload leaves: staged rows of January and their notice.
  for (const auto& [code, ytd] : std::vector<std::pair<std::string, double>>{{"GLOBAL", 321.5}, {"IN", 12}}) {
    duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
    row.BMId = "BM1";
    row.CountryCode = code;
    row.Year = year;
    row.Period = toolkit::Time::Date(year, 1, 1);
    row.ActualYTD = ytd;
    row.Budget = 130895111188;
    row.RAG = "green";
    Save(site.app, "tb_" + app + "_BusinessMetricsDataTemp", row);
  }
  // The notice that the page must show as unread. Its type picks the button the second step looks
  // for, and the person, the file and the time make up the sentence checked below.
  duvev::BusinessMetricsNotificationModel notice = duvev::NewBusinessMetricsNotificationModel();
  notice.BMId = "BM1";
  notice.BMName = "Deposits";
  notice.Type = "owner";
  notice.Source = "owner.xlsx";
  notice.Updated_By = "uploader";
  notice.Updated_Date = toolkit::Time::Now();
  Save(site.app, "tb_" + app + "_BusinessMetricsNotification", notice);

  const std::string overview = "SS_APP_" + app + "_OVERVIEW";
  const std::string validation = "SS_APP_" + app + "_METRICVALIDATION";
  MenuEntry(site, overview, "Overview", "overview", 1);
  MenuEntry(site, validation, "Metric Validation", "metricvalidation", 2);
  // The menu entries carry the application of kApp; point them at this one.
  for (const auto& [id, path] : std::vector<std::pair<std::string, std::string>>{{overview, "overview"},
                                                                              {validation, "metricvalidation"}}) {
    // Both fields are changed together: the address decides which application the link opens, and
    // the application field which one the entry belongs to.
    auto u = site.acl->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", id))->Update();
    u->Exec(M{{"data", Value(M{{"url", site.duvev->EncodeURL(app, path)},
                               {"application", Value(List{Value("duv-ev#" + app)})}})}});
    u->Close();
  }
  duvev_site::AddGroup(role, "Validation administrator", true);
  // The grants name the two entries by id, so it makes no difference that the entries were changed
  // after they were inserted.
  auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
  grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", overview}, {"accessvalue", 15}}),
                                                        Value(M{{"accessid", validation}, {"accessvalue", 15}})})}})}});
  grant->Close();
  // The overview is the landing page, so the run starts there and goes on through the menu.
  Insert(site.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", role}, {"accessid", overview},
           {"islandingpage", true}, {"allowstatus", true}});
  // The validation page gets a record of its own with read rights for the whole bank, the
  // countries and the regions. The grid is expected to show both a GLOBAL row and a country row.
  Insert(site.acl, "acl_accessibility",
         M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", role}, {"accessid", validation}, {"allowstatus", true},
           {"global", Value(M{{"read", true}})}, {"country", Value(M{{"read", true}})}, {"region", Value(M{{"read", true}})}});
  duvev_site::AddUser("validationadmin", "Val1date-pass", {role}, "Validation Admin");

  const std::string key = wefta::PathEscape(site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size()));
  const std::string y = std::to_string(year);
  // The third step waits until the notice is open and its button gone while the metric is still
  // listed, then copies the text before opening the grid. The last step joins the cells of the
  // GLOBAL row into one string. It takes the value of inputs and pickers, since their content is
  // not part of the text, and the placeholder of an empty input.
  std::vector<std::string> steps = {
      "{what: 'the menu with the metric validation', wait: function (d) { var m = d.getElementById('sidebar-menu'); "
      "if (!m) return false; var links = m.querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Metric Validation') >= 0) return true; return false; }, act: function (d) { "
      "var links = d.getElementById('sidebar-menu').querySelectorAll('a'); for (var i = 0; i < links.length; i++) "
      "if (links[i].textContent.indexOf('Metric Validation') >= 0) { links[i].click(); return; } }}",
      "{what: 'the key metric with its unread owner notice', wait: function (d) { "
      "return d.getElementById('metric-validation') && "
      "d.querySelector('#mv-metric-body tr.mv-metric[data-bmid=\"BM1\"] button.mv-notice[data-type=\"owner\"]'); }, "
      "act: function (d) { d.querySelector('button.mv-notice').click(); }}",
      "{what: 'the notice opened and off the list', wait: function (d) { "
      "return !d.getElementById('mv-notice').hidden && d.querySelector('#mv-metric-body tr.mv-metric') && "
      "!d.querySelector('button.mv-notice'); }, "
      "act: function (d) { d.body.setAttribute('data-seen-notice', d.getElementById('mv-notice-text').textContent); "
      "d.querySelector('button.mv-open').click(); }}",
      "{what: 'the grid of the metric', wait: function (d) { "
      "return d.querySelector('#mv-grid-body tr.mv-row[data-code=\"IN\"]') && "
      "d.querySelector('#mv-grid-body tr.mv-row[data-code=\"GLOBAL\"]'); }, "
      // The month cells are inputs (an empty one shows "N/A") and status pickers.
      "act: function (d) { var row = d.querySelector('#mv-grid-body tr.mv-row[data-code=\"GLOBAL\"]'); "
      "d.body.setAttribute('data-seen-global', Array.prototype.map.call(row.children, function (c) { "
      "var i = c.querySelector('input, select'); if (!i) return c.textContent; "
      "return i.value || (i.tagName === 'INPUT' ? i.placeholder : ''); }).join('')); }}",
  };
  std::string dom = duvev_site::RunDriver("validationadmin", "Val1date-pass", "/duv-ev/modules/default?key=" + key,
                                          steps, 15000);
  // Asserted first because the copied attributes exist only if the steps that write them were
  // reached.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("uploader uploaded owner.xlsx"), std::string::npos) << seen.substr(0, 3000);
  // The notice's time in the pages' one form of a time.
  EXPECT_TRUE(std::regex_search(seen, std::regex(
      R"(data-seen-notice="uploader uploaded owner\.xlsx on \d{1,2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2}\.")")))
      << seen.substr(0, 3000);
  // The cells follow each other without a separator: the name GLOBAL, an empty cell shown as N/A,
  // the staged 321.5 with two decimals, and the status.
  EXPECT_NE(seen.find("data-seen-global=\"GLOBALN/A321.50green"), std::string::npos) << seen.substr(0, 3000);
  EXPECT_NE(seen.find("Jan-" + y), std::string::npos);

  // The notice is read back to see what opening it changed in the store.
  std::vector<M> notices;
  auto q = site.app->NewQuery()->From("tb_" + app + "_BusinessMetricsNotification");
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&notices, 0, true);
  q->Close();
  // Opening the notice takes it off the list but does not delete it: the record stays and gets the
  // login name of the reader in hasopen_by.
  ASSERT_EQ(notices.size(), 1u);
  // Exactly one reader, asserted before the first element is taken; a second entry would mean that
  // one opening was recorded twice.
  ASSERT_EQ(notices[0].Get("hasopen_by").Items().size(), 1u);
  EXPECT_EQ(notices[0].Get("hasopen_by").Items()[0].Str(), "validationadmin");
}

}  // namespace
