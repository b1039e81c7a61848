// The initiative editor in headless Chromium over the whole site: a user logs in through the portal,
// creates, opens, renames, copies and removes initiatives from the initiative master page, adds a risk,
// edits a record of the pop-up kind through its own form, meets a refused save and an ended session;
// a reader is offered no change at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "browser_driver/browser_driver.h"
#include "site_common/site_common.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

// A failed insert ends this helper through ASSERT_FALSE and marks the test as failed, but the
// caller runs on; later checks may then fail for want of the record.
void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Reads the matching records into memory and closes the query before returning, so the caller
// holds plain copies of the documents. An error of the cursor gives an empty list, which is why
// callers assert the size before they index into the result.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  // An empty filter list means the whole table, so no Where is set at all.
  if (!where.empty()) q->Where(where);
  auto [cur, err] = q->Cursor();
  std::vector<M> rows;
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// An application of the site with a life cycle, and a role of it holding the given rights on
// "INITIATIVE"; gives the page key of the initiative master page.
std::string PrepareApp(const std::string& app, const std::string& roleSuffix, const M& rights, bool seedMasters) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The role's name is built from the application and the suffix, and the tests build the same
  // text again when they add their user. Both must keep the form SS_APP_, application, underscore,
  // suffix, or the user ends up without the rights granted below.
  const std::string role = "SS_APP_" + app + "_" + roleSuffix;
  if (seedMasters) {
    toolkit::ObjectId appID;
    EXPECT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
    // The application id has 24 hexadecimal digits, so substr(20) keeps the last four: the id
    // ending in 0e01 is named "Editor app 0e01".
    InsertDoc(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Editor app " + app.substr(20)}});
    // FillMapRow chooses LC1 and then SLC1 by these ids, so they must stay the same in both
    // places.
    toolkit::List sub{Value(M{{"Id", "SLC1"}, {"Name", "Scoping"}})};
    InsertDoc(site.app, "tb_" + app + "_MasterLifeCycle",
              M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation"}, {"Seq", int64_t{1}},
                {"sublc", Value(sub)}});
  }
  duvev_site::AddGroup(role, "Initiative " + roleSuffix);
  auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
  // EXPECT is used because the function returns a string; the update adds the application to the
  // group that AddGroup has just made.
  EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
  q->Close();
  // The same rights are given for global, region and country, so what a test sees does not depend
  // on which of the three levels the page asks for.
  InsertDoc(site.acl, "acl_accessibility",
            M{{"_id", role + "_INITIATIVE"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
              {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
              {"region", Value(rights)}, {"country", Value(rights)}});
  // The address starts with ModulesURL; what remains after it is the page key. A test that opens
  // another page ignores this value and encodes that page's name itself, as the overview test
  // does.
  return site.duvev->EncodeURL(app, "initiativemaster").substr(site.duvev->ModulesURL.size());
}

// Reading is granted in both cases and ownership in neither; the flag switches create, update and
// delete together. Rights(true) makes an editor, Rights(false) a reader.
M Rights(bool change) {
  return M{{"create", change}, {"read", true}, {"update", change}, {"delete", change}, {"owned", false}};
}

// JavaScript fragments of the steps.
const std::string kRows = "d.querySelectorAll('#im-table tbody tr')";
// True once the grid reports its data as loaded, and false on a document marked with data-left, so
// that a step does not act on a page that is being left. The text is a bare chain of && terms: it
// can be joined to further && terms, but needs brackets of its own before it is negated or
// combined with ||.
const std::string kLoaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('im-root') && "
                            "d.getElementById('im-root').getAttribute('data-loaded') === '1'";
// The tabs in the order of the page: index 0 is General and index 1 opens the ie-people section,
// which the keyboard steps rely on.
const std::string kTabs = "d.querySelectorAll('#ie-tabs [role=tab]')";
// The editor's element exists in the page before the editor is used, so being present is not
// enough: it must also be shown and have data-ready set to 1. The outer brackets let the text
// stand inside a larger condition.
const std::string kEditorReady = "(d.getElementById('initiative-editor') && !d.getElementById('initiative-editor').hidden && "
                                 "d.getElementById('initiative-editor').getAttribute('data-ready') === '1')";
// Gives a JavaScript expression for the array of grid rows whose second cell is exactly this name;
// the array is empty when there are none, so a step checks its length before taking an element.
// The name goes into a single-quoted JavaScript string as it is and must hold no quote or
// backslash.
std::string Named(const std::string& name) {
  return "Array.prototype.filter.call(" + kRows + ", function (tr) { return tr.cells[1] && tr.cells[1].textContent === '" +
         name + "'; })";
}
// The button of the first grid row of the initiative number held by the driver's variable.
std::string RowButton(const std::string& variable, const std::string& text) {
  // In a step, d and w are the document and window of the page under test, while the bare window
  // is the driver's own. A number kept there outlives a reload of the page. An initiative with
  // several mapping rows has several grid rows, and [0] takes the button of the first.
  return "Array.prototype.filter.call(d.querySelectorAll('tr[data-initiative=\"' + window." + variable +
         " + '\"] button'), function (b) { return b.textContent === '" + text + "'; })[0]";
}
std::string Status() { return "d.getElementById('im-status').textContent"; }
// Sets the life cycle and the business impact of map row i.
std::string FillMapRow(int i, const std::string& impact) {
  // The text declares row and lc with var, so code placed after it in the same step can go on
  // using row. It needs w in scope, and map row i, counted from 0, must already exist. Setting a
  // value from script fires no event, so the change of the life cycle is dispatched by hand, and
  // this comes before the sub life cycle is chosen because that list depends on it.
  return "var row = d.querySelectorAll('#ie-map-rows .ie-map-row')[" + std::to_string(i) +
         "]; var lc = row.querySelector('[data-part=LifeCycleId]'); lc.value = 'LC1'; "
         "lc.dispatchEvent(new w.Event('change')); row.querySelector('[data-part=SubLifeCycleId]').value = 'SLC1'; "
         "row.querySelector('[data-part=BusinessImpact]').value = '" + impact + "';"
         // Every mapping row names its scorecard category: the editor refuses one without.
         "row.querySelector('[data-part=SCCategory]').value = 'SC1';";
}

class InitiativeEditorPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp, so the site is started only where a browser can use it; the
    // test body does not run after a skip.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// One initiative with two mapping rows goes through its whole life in the browser, and the
// database, the audit log and the upload folder are checked only afterwards. The order of the
// steps matters: the risk and the file are there before the copy is made, so that the copy can be
// seen to carry both, and the copy is removed last to show that the first initiative stays.
TEST_F(InitiativeEditorPage, CreateEditRiskCopyAndRemove) {
  duvev_site::Site& site = duvev_site::StartSite();
  // Each test of this file has an application id of its own. The tables, roles and upload folders
  // carry that id in their names, which keeps the records of one test out of the counts of
  // another.
  const std::string app = "5a1b00000000000000000e01";
  const std::string key = PrepareApp(app, "EDITOR", Rights(true), true);
  duvev_site::AddUser("ieditor", "Ed1tor-pass", {"SS_APP_" + app + "_EDITOR"}, "Ida Editor");
  // The choice lists: a scorecard category of the year with a business driver and its key metric, a
  // product assignment and a sponsor (a person to choose).
  const int64_t year = toolkit::Time::Now().Year();
  // The table's name holds the year, so the category is seeded for the current year, the one the
  // new initiative will record as SCYear. The idx SC1 is the value of the option in the page.
  InsertDoc(site.app, site.duvev->SCTableNameNoKey(year, app, "BusinessDriverL1"),
            M{{"_id", int64_t{1}}, {"idx", "SC1"}, {"name", "Growth"}});
  // The three choices hang together by ids: category SC1 is the parentid of driver BD1, and BD1
  // carries the key metric BM7. The editor fills each list after the one before it has changed.
  // The comma in the metric's heading is there on purpose: the saved name is checked without it.
  InsertDoc(site.app, site.duvev->SCTableNameNoKey(year, app, "SummaryBusinessDriver"),
            M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD1"}, {"Name", "Revenue"}, {"parentid", "SC1"},
              {"parentname", "Growth"},
              {"BusinessMetrics", Value(toolkit::List{Value(M{{"id", "BM7"}, {"DataPoint", "Sales, volume"}})})}});
  // The ids are made here rather than within the inserts because the steps choose the options by
  // their hex form and the checks at the end look for the same hex in the stored records.
  const toolkit::ObjectId product = toolkit::ObjectId::New(), sponsor = toolkit::ObjectId::New();
  InsertDoc(site.app, site.duvev->AppTableNameNoKey(app, "ss_product_assignment"),
            M{{"_id", Value(product)}, {"name", "Cards"}});
  InsertDoc(site.app, site.duvev->AppTableNameNoKey(app, "PXQSponsor"),
            M{{"_id", Value(sponsor)}, {"name", "Sam Sponsor"}, {"isdeleted", false}});
  const std::string row0 = "d.querySelectorAll('#ie-map-rows .ie-map-row')[0]";

  // A step names what it waits for, the condition to wait on and the act that follows; each act
  // brings about what the next step waits for. The driver's window carries the numbers between
  // steps: ieN is the first initiative and ieC its copy. Map row 0 is filled with impact High and
  // has a driver and a key metric, row 1 with Low and has neither, so the grid must show two rows
  // under one number. The last act copies the number into the page, and the last step only waits
  // for it.
  std::vector<std::string> steps = {
      // The include files read the page's view data: the editor its rights, the upload panel its link.
      "{what: 'the grid, its create action and the include files', wait: function (d, w) { return " + kLoaded +
          " && d.getElementById('im-new') && d.getElementById('initiative-editor-root') && "
          "w.PXQ_INITIATIVE_RIGHTS && w.PXQ_INITIATIVE_RIGHTS.Global.Create === true && "
          "d.getElementById('metric-upload-link') && "
          "d.getElementById('metric-upload-link').getAttribute('href').indexOf('/duv-ev/modules/default?key=') === 0; }, "
          "act: function (d) { d.getElementById('im-new').click(); }}",
      // The editor is a dialog over the page, its sections tabs of which one shows; the arrow keys and
      // Home move between the tabs.
      "{what: 'the editor as a dialog with its sections as tabs', wait: function (d, w) { return " + kEditorReady +
          " && d.getElementById('initiative-editor-dialog').open && " + kTabs + ".length >= 8 && "
          "" + kTabs + "[0].textContent === 'General' && " + kTabs + "[0].getAttribute('aria-selected') === 'true' && "
          "!d.getElementById('ie-general').hidden && d.getElementById('ie-people').hidden && "
          "d.getElementById('ie-save') && d.getElementById('ie-save').getBoundingClientRect().height > 0 && "
          "w.innerWidth === 1440 && d.documentElement.scrollWidth <= w.innerWidth && "
          "d.getElementById('initiative-editor-dialog').getBoundingClientRect().right <= w.innerWidth && "
          "d.getElementById('initiative-editor').scrollWidth <= d.getElementById('initiative-editor').clientWidth; }, "
          "act: function (d, w) { var t = " + kTabs + "[0]; t.focus(); "
          "t.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'ArrowRight', bubbles: true})); }}",
      "{what: 'the next tab chosen by the keyboard', wait: function (d) { var t = " + kTabs + "; return "
          "t[1].getAttribute('aria-selected') === 'true' && d.activeElement === t[1] && t[1].tabIndex === 0 && "
          "t[0].tabIndex === -1 && !d.getElementById('ie-people').hidden && d.getElementById('ie-general').hidden; }, "
          "act: function (d, w) { " + kTabs + "[1].dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Home', bubbles: true})); }}",
      "{what: 'the empty editor, no wider than its panel', wait: function (d, w) { return " + kEditorReady +
          " && d.getElementById('ie-ProjectName') && d.getElementById('ie-title').textContent === 'New initiative' && "
          "d.querySelector('#ie-map-rows [data-part=LifeCycleId] option[value=LC1]') && "
          "d.getElementById('initiative-editor').scrollWidth <= d.getElementById('initiative-editor').clientWidth; }, "
          "act: function (d, w) { d.getElementById('ie-ProjectName').value = 'Editor project'; " + FillMapRow(0, "High") +
          " var c = row.querySelector('[data-part=SCCategory]'); c.value = 'SC1'; c.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the drivers of the category', wait: function (d) { return " + row0 +
          ".querySelector('[data-part=BusinessDriverId] option[value=BD1]'); }, act: function (d, w) { var b = " + row0 +
          ".querySelector('[data-part=BusinessDriverId]'); b.value = 'BD1'; b.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the key metrics of the driver', wait: function (d) { return " + row0 +
          ".querySelector('[data-part=KeyMetrics] option[value=BM7]'); }, "
          "act: function (d, w) { " + row0 + ".querySelector('[data-part=KeyMetrics] option[value=BM7]').selected = true; "
          "d.getElementById('ie-ProjectManagerID').value = '" + sponsor.Hex() + "'; "
          "d.querySelector('#ie-ProductAssignment option[value=\"" + product.Hex() + "\"]').selected = true; "
          "d.getElementById('ie-add-map').click(); " + FillMapRow(1, "Low") +
          " d.getElementById('ie-add-milestone').click(); "
          "var m = d.querySelector('#ie-milestone-rows .ie-milestone'); "
          "m.querySelector('[data-part=Milestone]').value = 'Kick-off'; "
          "m.querySelector('[data-part=MilestoneStartDate]').value = '2026-01-05'; "
          "var dt = new w.DataTransfer(); dt.items.add(new w.File(['the plan'], 'plan.txt', {type: 'text/plain'})); "
          "d.getElementById('ie-files').files = dt.files; d.getElementById('ie-FileDescription').value = 'Plan'; "
          "d.getElementById('ie-save').click(); }}",
      "{what: 'the new initiative in the grid: two rows, one number, the grid within the window', wait: function (d, w) { var r = " + Named("Editor project") +
          "; return " + kLoaded + " && r.length === 2 && r[0].getAttribute('data-initiative') && "
          "r[0].getAttribute('data-initiative') === r[1].getAttribute('data-initiative') && " + Status() +
          " === 'Created initiative ' + r[0].getAttribute('data-initiative') + '.' && "
          "d.getElementById('initiative-editor').hidden && !d.getElementById('initiative-editor-dialog').open && "
          "d.documentElement.scrollWidth <= w.innerWidth && d.getElementById('im-table-scroll').scrollWidth <= d.getElementById('im-table-scroll').clientWidth; }, "
          "act: function (d) { window.ieN = " + Named("Editor project") + "[0].getAttribute('data-initiative'); " +
          RowButton("ieN", "Open") + ".click(); }}",
      "{what: 'the initiative opened with its records, milestone and file', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-title').textContent === 'Initiative ' + window.ieN && "
          "d.getElementById('ie-ProjectName').value === 'Editor project' && "
          "d.querySelectorAll('#ie-map-rows .ie-map-row').length === 2 && "
          "d.querySelector('#ie-milestone-rows [data-part=Milestone]').value === 'Kick-off' && "
          "d.querySelector('#ie-milestone-rows [data-part=MilestoneStartDate]').value === '2026-01-05' && "
          "d.getElementById('ie-ProjectManagerID').selectedOptions[0].textContent === 'Sam Sponsor' && "
          "Array.prototype.some.call(d.querySelectorAll('#ie-map-rows [data-part=KeyMetrics] option'), "
          "function (o) { return o.value === 'BM7' && o.selected; }) && "
          "d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"]'); }, "
          "act: function (d) { d.getElementById('ie-ProjectName').value = 'Renamed project'; d.getElementById('ie-save').click(); }}",
      "{what: 'the new name in the grid', wait: function (d) { return " + kLoaded + " && " + Named("Renamed project") +
          ".length === 2 && " + Status() + " === 'Saved initiative ' + window.ieN + '.'; }, "
          "act: function (d) { " + RowButton("ieN", "Open") + ".click(); }}",
      "{what: 'the risk action', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-ProjectName').value === 'Renamed project' && d.getElementById('ie-add-risk'); }, "
          "act: function (d) { d.getElementById('ie-add-risk').click(); }}",
      "{what: 'the risk form', wait: function (d) { return d.getElementById('ie-risk-Name'); }, "
          "act: function (d) { d.getElementById('ie-risk-Name').value = 'Vendor delay'; "
          "d.getElementById('ie-risk-Priority').value = 'High'; d.getElementById('ie-risk-TargetResolution').value = '2026-06-30'; "
          "d.getElementById('ie-risk-save').click(); }}",
      "{what: 'the risk listed', wait: function (d) { var t = d.getElementById('ie-risk-table'); return t && "
          "t.textContent.indexOf('Vendor delay') >= 0 && t.textContent.indexOf('30 Jun 2026') >= 0 && "
          "d.getElementById('ie-status').textContent === 'Saved the risk Vendor delay.'; }, "
          "act: function (d) { d.getElementById('ie-close').click(); " + RowButton("ieN", "Copy") + ".click(); }}",
      "{what: 'the copy in the editor', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-title').textContent === 'Copy of initiative ' + window.ieN && "
          "d.getElementById('ie-ProjectName').value === 'Renamed project' && d.getElementById('ie-save'); }, "
          "act: function (d) { d.getElementById('ie-save').click(); }}",
      "{what: 'a second number in the grid', wait: function (d) { var c = " + Named("Renamed project") +
          ".filter(function (tr) { return tr.getAttribute('data-initiative') !== window.ieN; }); return " + kLoaded +
          " && c.length === 2 && " + Status() + " === 'Created a copy as initiative ' + c[0].getAttribute('data-initiative') + '.'; }, "
          "act: function (d) { window.ieC = " + Named("Renamed project") +
          ".filter(function (tr) { return tr.getAttribute('data-initiative') !== window.ieN; })[0].getAttribute('data-initiative'); " +
          RowButton("ieC", "Open") + ".click(); }}",
      "{what: 'the copy opened with the removal', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-title').textContent === 'Initiative ' + window.ieC && d.getElementById('ie-remove') && "
          "d.getElementById('ie-risk-table').textContent.indexOf('Vendor delay') >= 0 && "
          "d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"] input'); }, "
          "act: function (d) { var r = d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"]'); "
          "r.querySelector('input').value = 'Copied plan'; r.querySelector('button[aria-label^=\"Change the description\"]').click(); }}",
      "{what: 'the description changed', wait: function (d) { var r = d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"]'); "
          "return r && r.querySelector('input').value === 'Copied plan' && "
          "d.getElementById('ie-status').textContent === 'Changed the description of plan.txt.'; }, "
          "act: function (d) { d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"] button[aria-label^=\"Remove\"]').click(); }}",
      "{what: 'the file removal asked', wait: function (d) { return d.querySelector('#ie-file-table button[aria-label^=\"Confirm\"]'); }, "
          "act: function (d) { d.querySelector('#ie-file-table button[aria-label^=\"Confirm\"]').click(); }}",
      "{what: 'the file removed', wait: function (d) { return !d.getElementById('ie-file-table') && "
          "d.getElementById('ie-status').textContent === 'Removed the file plan.txt.'; }, "
          "act: function (d) { window.ieCopyFolder = window.ieC; d.getElementById('ie-remove').click(); }}",
      "{what: 'the confirmation', wait: function (d) { return d.getElementById('ie-remove-confirm'); }, "
          "act: function (d) { d.getElementById('ie-remove-confirm').click(); }}",
      "{what: 'the copy is gone, the first stays', wait: function (d) { return " + kLoaded + " && " + Status() +
          " === 'Removed initiative ' + window.ieC + '.' && !d.querySelector('tr[data-initiative=\"' + window.ieC + '\"]') && "
          "d.querySelectorAll('tr[data-initiative=\"' + window.ieN + '\"]').length === 2; }, "
          "act: function (d) { d.documentElement.setAttribute('data-number', window.ieN); }}",
      "{what: 'the number noted', wait: function (d) { return d.documentElement.getAttribute('data-number'); }}",
  };
  // At a 1,440-pixel window, where the dialog and the page stay within the window.
  std::string dom = browser_driver::RunChromium(
      duvev_site::DriverURL("ieditor", "Ed1tor-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 20000),
      "--dump-dom --window-size=1440,900");
  // The browser's result is settled first, and with ASSERT: after a failed step the stored records
  // would be half done, and the checks below would only add misleading failures.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  const std::string table = "tb_" + app + "_Initiative";
  // Each mapping row is stored as a record of its own under a shared InitiativeID. Two rows give
  // two records; the copy had two more, so four here would mean that its removal did not reach the
  // database.
  std::vector<M> all = Rows(site.app, table, {});
  ASSERT_EQ(all.size(), 2u) << "the copy's records went with it";
  const std::string number = all[0].GetString("InitiativeID");
  EXPECT_EQ(all[1].GetString("InitiativeID"), number);
  // The impact is what tells the two records apart. The values are collected and sorted because
  // the query sets no order: High, Low is the expected list whichever record is read first.
  std::vector<std::string> impacts;
  for (const auto& r : all) {
    EXPECT_EQ(r.GetString("ProjectName"), "Renamed project");
    EXPECT_EQ(r.GetString("LifeCycleId"), "LC1");
    EXPECT_EQ(r.GetString("SubLifeCycleId"), "SLC1");
    impacts.push_back(r.GetString("BusinessImpact"));
    // What belongs to the initiative as a whole, its milestones and risks, is held in each of its
    // records. One milestone and one risk in both records shows that the risk saved later reached
    // the second record too.
    EXPECT_EQ(r.Get("Milestones").Len(), 1u);
    EXPECT_EQ(r.Get("RiskIssues").Len(), 1u);
  }
  std::sort(impacts.begin(), impacts.end());
  EXPECT_EQ(impacts, (std::vector<std::string>{"High", "Low"}));
  // Names shown, ids stored: the chosen person, product assignment, category, driver and key metric.
  for (const auto& r : all) {
    // The chosen person is stored as a list of one hex id, while the name is kept beside it as
    // plain text.
    EXPECT_EQ(toolkit::Jsonify(r.Get("ProjectManagerID")), "[\"" + sponsor.Hex() + "\"]");
    EXPECT_EQ(r.GetString("ProjectManager"), "Sam Sponsor");
    EXPECT_EQ(toolkit::Jsonify(r.Get("ProductAssignment")), "[\"" + product.Hex() + "\"]");
    // Only map row 0, the one with impact High, was given a driver and a key metric. The record
    // with impact Low must have an empty list and has nothing more to check.
    if (r.GetString("BusinessImpact") != "High") {
      EXPECT_EQ(r.Get("KeyMetrics").Len(), 0u);
      continue;
    }
    EXPECT_EQ(r.GetString("SCCategory"), "SC1");
    EXPECT_EQ(r.GetString("BusinessDriverId"), "BD1");
    // The assertion guards the next line, which takes the first element of the list.
    ASSERT_EQ(r.Get("KeyMetrics").Len(), 1u);
    M km = r.Get("KeyMetrics").Items()[0].AsM();
    EXPECT_EQ(km.GetString("BMId"), "BM7");
    EXPECT_EQ(km.GetInt("SCYear"), year);
    // The heading was seeded as "Sales, volume"; the name stored with the initiative comes without
    // the comma.
    EXPECT_EQ(km.GetString("Name"), "Sales volume");
  }
  // The rename left one audit row of the project name.
  std::vector<M> renamed = Rows(site.acl, "acl_log",
                                {dalven::Eq("whatchanged", "Project Name"), dalven::Eq("oldvalue", "Editor project")});
  // Two records were renamed by one save, yet the log must hold a single row: the change is logged
  // for the initiative and not for each record. The log is shared by the tests of the site, and
  // the old name, used in this test alone, picks out the row.
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].GetString("newvalue"), "Renamed project");
  // The attached file lies in the initiative's folder; the copy's own copy of it was removed.
  const std::string folder = site.root + "/duv-ev/upload/" + app + "/";
  // The initiative's number is the name of its folder, so the first initiative's file must still
  // be there after the file of the same name was removed from the copy.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + number + "/plan.txt")) << folder << number;
  // The copy is gone from the database, so its number is worked out: it was created straight after
  // the first in this application and has the next number. If the first is 1, the folder looked at
  // is 2.
  const std::string copy = std::to_string(std::stoll(number) + 1);
  // The folder itself stays behind after the copy is removed. Its presence proves that the copy
  // had a folder of its own; without this check, the missing file below would prove nothing.
  EXPECT_TRUE(std::filesystem::is_directory(folder + copy)) << folder << copy;
  EXPECT_FALSE(std::filesystem::exists(folder + copy + "/plan.txt")) << folder << copy;
}

TEST_F(InitiativeEditorPage, ThePopUpFormSavesARecordOfItsKind) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e02";
  const std::string key = PrepareApp(app, "POPUP", Rights(true), true);
  duvev_site::AddUser("ipopup", "P0pup-pass", {"SS_APP_" + app + "_POPUP"}, "Pia Popup");
  // The created_by value makes this a record of the pop-up kind, so that Open leads to the pop-up
  // form and the ordinary editor stays hidden. It is seeded directly because the page's own create
  // action uses the other form.
  InsertDoc(site.app, "tb_" + app + "_Initiative",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "77"}, {"ProjectName", "Clarity project"},
              {"created_by", "GENERATEEXCEL"}, {"BusinessImpact", "Low"}, {"LifeCycleId", "LC1"}});
  // The initiative has a single record, so its number finds exactly one grid row; cell 4 of that
  // row shows the business impact.
  const std::string row = "d.querySelector('tr[data-initiative=\"77\"]')";
  // Attaching a file, changing its description and removing it each take effect at once and report
  // in the form's status line, without the save button; only the impact waits for the save.
  // RowButton reads the number from a variable, so ieP is set to 77 just before it is used. The
  // last step opens the initiative through the editor's entry function and must end in the same
  // pop-up form, now with the saved value High.
  std::vector<std::string> steps = {
      "{what: 'the record of the pop-up kind', wait: function (d) { return " + kLoaded + " && " + row + " && " + row +
          ".cells[4].textContent === 'Low'; }, act: function (d) { window.ieP = '77'; " + RowButton("ieP", "Open") + ".click(); }}",
      "{what: 'the pop-up form', wait: function (d) { var p = d.getElementById('initiative-popup'); return p && !p.hidden && "
          "p.getAttribute('data-ready') === '1' && d.getElementById('ip-BusinessImpact-0') && "
          "d.getElementById('ip-BusinessImpact-0').value === 'Low' && d.getElementById('initiative-editor').hidden && "
          "d.getElementById('initiative-popup-dialog').open && !d.getElementById('initiative-editor-dialog').open; }, "
          "act: function (d, w) { var dt = new w.DataTransfer(); dt.items.add(new w.File(['clarity notes'], 'notes.txt')); "
          "d.getElementById('ip-file').files = dt.files; d.getElementById('ip-file-description').value = 'Notes'; "
          "d.getElementById('ip-attach').click(); }}",
      "{what: 'the attached file', wait: function (d) { var r = d.querySelector('#ip-file-table tr[data-file=\"notes.txt\"]'); "
          "return r && r.querySelector('input').value === 'Notes' && d.getElementById('ip-status').textContent === 'Attached the file.'; }, "
          "act: function (d) { var r = d.querySelector('#ip-file-table tr[data-file=\"notes.txt\"]'); r.querySelector('input').value = 'Meeting notes'; "
          "r.querySelector('button[aria-label^=\"Change the description\"]').click(); }}",
      "{what: 'the changed description', wait: function (d) { var r = d.querySelector('#ip-file-table tr[data-file=\"notes.txt\"]'); "
          "return r && r.querySelector('input').value === 'Meeting notes' && "
          "d.getElementById('ip-status').textContent === 'Changed the description of notes.txt.'; }, "
          "act: function (d) { d.querySelector('#ip-file-table tr[data-file=\"notes.txt\"] button[aria-label^=\"Remove\"]').click(); }}",
      "{what: 'the file removal asked', wait: function (d) { return d.querySelector('#ip-file-table button[aria-label^=\"Confirm\"]'); }, "
          "act: function (d) { d.querySelector('#ip-file-table button[aria-label^=\"Confirm\"]').click(); }}",
      "{what: 'the file removed', wait: function (d) { return !d.querySelector('#ip-file-table tr[data-file]') && "
          "d.getElementById('ip-status').textContent === 'Removed the file notes.txt.'; }, "
          "act: function (d) { d.getElementById('ip-BusinessImpact-0').value = 'High'; d.getElementById('ip-save').click(); }}",
      "{what: 'the changed impact in the grid', wait: function (d) { return " + kLoaded + " && " + row + " && " + row +
          ".cells[4].textContent === 'High' && " + Status() + " === 'Saved initiative 77.' && "
          "d.getElementById('initiative-popup').hidden && !d.getElementById('initiative-popup-dialog').open; }, "
          "act: function (d, w) { w.DuvEvInitiativeEditor.open('77'); }}",
      // Other pages open an initiative by its number: one of the pop-up kind opens in its own form.
      "{what: 'the pop-up form from the editor entry', wait: function (d) { var p = d.getElementById('initiative-popup'); "
          "return p && !p.hidden && p.getAttribute('data-ready') === '1' && d.getElementById('ip-BusinessImpact-0') && "
          "d.getElementById('ip-BusinessImpact-0').value === 'High' && d.getElementById('initiative-editor').hidden && "
          "d.getElementById('initiative-popup-dialog').open && !d.getElementById('initiative-editor-dialog').open; }}",
  };
  std::string dom = duvev_site::RunDriver("ipopup", "P0pup-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  std::vector<M> rows = Rows(site.app, "tb_" + app + "_Initiative", {dalven::Eq("InitiativeID", "77")});
  // Still a single record: the save changed the seeded one and did not add another beside it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("BusinessImpact"), "High");
  // The form changes the impact alone. The name and created_by must come through the save
  // untouched; a lost created_by would move the record to the other form the next time it is
  // opened.
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Clarity project");
  EXPECT_EQ(rows[0].GetString("created_by"), "GENERATEEXCEL");
  // The removal is checked on both sides, the list in the record and the file on disk, since
  // either could remain without the other.
  EXPECT_EQ(rows[0].Get("Attachments").Len(), 0u);
  EXPECT_FALSE(std::filesystem::exists(site.root + "/duv-ev/upload/" + app + "/77/notes.txt"));
  // The description was given as Notes when the file was attached and then changed, so one log row
  // must hold the step from Notes to Meeting notes.
  std::vector<M> described = Rows(site.acl, "acl_log", {dalven::Eq("whatchanged", "Attachment Description"),
                                                       dalven::Eq("newvalue", "Meeting notes")});
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0].GetString("oldvalue"), "Notes");
}

// A save the server refuses leaves the form as it was with the server's message; a save after the
// session ended leads to the portal's login page.
TEST_F(InitiativeEditorPage, ARefusedSaveKeepsTheFormAndAnEndedSessionLeadsToTheLogin) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e03";
  const std::string key = PrepareApp(app, "REFUSED", Rights(true), true);
  duvev_site::AddUser("irefused", "R3fused-pass", {"SS_APP_" + app + "_REFUSED"}, "Rex Refused");
  // A category of the year for the mapping row: the page's own rule passes, the server refuses the file.
  InsertDoc(site.app, site.duvev->SCTableNameNoKey(toolkit::Time::Now().Year(), app, "BusinessDriverL1"),
            M{{"_id", int64_t{1}}, {"idx", "SC1"}, {"name", "Growth"}});
  // The limit is static and shared by the whole process, in which the site runs too. The old value
  // is kept so that it can be put back for the tests that follow.
  const int64_t limit = duvev::controllers::InitiativeController::AttachmentLimit();
  // The file in the steps holds 31 bytes of text, well over 16, and the refusal names the limit in
  // its message.
  duvev::controllers::InitiativeController::SetAttachmentLimit(16);
  // The refusal must leave everything in place: the dialog, the name, the impact, the chosen file
  // and a save button that can be pressed again. The next act ends the session by a request in the
  // background, so the page stays open with a session that no longer exists; the save is pressed
  // only once the logout has answered. Pressed earlier, it would meet the live session and be
  // refused for the file's size again.
  std::vector<std::string> steps = {
      "{what: 'the create action', wait: function (d) { return " + kLoaded + " && d.getElementById('im-new'); }, "
          "act: function (d) { d.getElementById('im-new').click(); }}",
      "{what: 'the editor', wait: function (d) { return " + kEditorReady + " && d.getElementById('ie-ProjectName') && "
          "d.querySelector('#ie-map-rows [data-part=LifeCycleId] option[value=LC1]'); }, "
          "act: function (d, w) { d.getElementById('ie-ProjectName').value = 'Too big'; " + FillMapRow(0, "Medium") +
          " var dt = new w.DataTransfer(); dt.items.add(new w.File(['more than sixteen bytes of text'], 'big.txt')); "
          "d.getElementById('ie-files').files = dt.files; d.getElementById('ie-save').click(); }}",
      "{what: 'the refusal next to the form', wait: function (d) { var a = d.getElementById('ie-alert'); return a && !a.hidden && "
          "a.getAttribute('role') === 'alert' && a.textContent.indexOf('big.txt is larger than the 16 bytes') >= 0 && "
          "!d.getElementById('initiative-editor').hidden && d.getElementById('ie-ProjectName').value === 'Too big' && "
          "d.querySelector('#ie-map-rows [data-part=BusinessImpact]').value === 'Medium' && "
          "d.getElementById('ie-files').files.length === 1 && !d.getElementById('ie-save').disabled; }, "
          "act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); "
          "w.fetch('/duv-ev/acl/logout', {credentials: 'same-origin'}).then(function () { d.getElementById('ie-save').click(); }); }}",
      "{what: 'the login page', wait: function (d, w) { return w.location.pathname === '/main/auth/login' && "
          "d.getElementById('username'); }}",
  };
  std::string dom = duvev_site::RunDriver("irefused", "R3fused-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  // The limit is restored before the first assertion, because a failed ASSERT leaves the test at
  // once and would carry the 16 bytes into later tests.
  duvev::controllers::InitiativeController::SetAttachmentLimit(limit);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // Neither attempt may leave a record: the first was refused as a whole because of its file, and
  // the second came after the session had ended.
  EXPECT_TRUE(Rows(site.app, "tb_" + app + "_Initiative", {}).empty());
}

// Another page of the register (the overview) carries the editor with the page's rights: an initiative
// opened there by its number is saved from there.
TEST_F(InitiativeEditorPage, AnotherRegisterPageOpensTheEditorByNumber) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e05";
  // The key returned here is that of the initiative master page; this test opens the overview and
  // needs only the application, the role and the rights.
  PrepareApp(app, "OVERVIEWER", Rights(true), true);
  duvev_site::AddUser("ioverview", "0verview-pass", {"SS_APP_" + app + "_OVERVIEWER"}, "Ola Overview");
  const std::string table = "tb_" + app + "_Initiative";
  // The record has a category, because the editor refuses to save a mapping row without one and
  // this test changes nothing but the name.
  InsertDoc(site.app, table,
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "9"}, {"ProjectName", "Seen elsewhere"},
              {"LifeCycleId", "LC1"}, {"SCCategory", "SC1"}, {"BusinessImpact", "Medium"}});
  // The key is made for the overview by the same cut as in PrepareApp: the address without its
  // ModulesURL prefix.
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
  // The overview has no grid of initiatives to wait for, so readiness is judged by the editor's
  // script, its root element and the rights handed to the page. Update must be true there, or the
  // save button would not be offered.
  std::vector<std::string> steps = {
      "{what: 'the overview with the editor and its rights', wait: function (d, w) { return w.DuvEvInitiativeEditor && "
          "d.getElementById('initiative-editor-root') && w.PXQ_INITIATIVE_RIGHTS && "
          "w.PXQ_INITIATIVE_RIGHTS.Global.Update === true; }, act: function (d, w) { w.DuvEvInitiativeEditor.open('9'); }}",
      "{what: 'the initiative in the editor', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-ProjectName').value === 'Seen elsewhere' && d.getElementById('ie-save') && "
          "d.querySelector('#ie-map-rows [data-part=BusinessImpact]').value === 'Medium'; }, "
          "act: function (d) { d.getElementById('ie-ProjectName').value = 'Saved elsewhere'; d.getElementById('ie-save').click(); }}",
      "{what: 'saved and closed', wait: function (d) { return d.getElementById('initiative-editor').hidden; }}",
  };
  std::string dom = duvev_site::RunDriver("ioverview", "0verview-pass", "/duv-ev/overview/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  std::vector<M> rows = Rows(site.app, table, {dalven::Eq("InitiativeID", "9")});
  // One record under number 9 means that the save from the overview changed the existing
  // initiative rather than creating a new one.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Saved elsewhere");
  // The impact was only read in the form and must come back from the save as it was.
  EXPECT_EQ(rows[0].GetString("BusinessImpact"), "Medium");
}

TEST_F(InitiativeEditorPage, AReaderIsOfferedNoChange) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e04";
  // Reading alone is granted, so every action that changes something has to be missing from the
  // page or disabled.
  const std::string key = PrepareApp(app, "READER", Rights(false), true);
  duvev_site::AddUser("ireader", "R3ader-pass", {"SS_APP_" + app + "_READER"}, "Rae Reader");
  // The risk is seeded so that the reader has a risk table to see: the list must be shown while
  // the button that adds to it is not.
  InsertDoc(site.app, "tb_" + app + "_Initiative",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "5"}, {"ProjectName", "Read me"},
              {"LifeCycleId", "LC1"}, {"RiskIssues", Value(toolkit::List{Value(M{{"_id", Value(toolkit::ObjectId::New())},
                                                                                    {"Name", "Known risk"}})})}});
  // The steps check that things are absent, which also holds on a page still being built. Each
  // such check is therefore tied to the loaded grid or the ready editor. The texts of the row's
  // buttons are joined and compared as a whole: exactly Open, so a Copy button or any other would
  // fail the step.
  std::vector<std::string> steps = {
      "{what: 'the grid without changes', wait: function (d) { var r = d.querySelector('tr[data-initiative=\"5\"]'); "
          "return " + kLoaded + " && r && !d.getElementById('im-new') && "
          "Array.prototype.map.call(r.querySelectorAll('button'), function (b) { return b.textContent; }).join() === 'Open'; }, "
          "act: function (d) { window.ieR = '5'; " + RowButton("ieR", "Open") + ".click(); }}",
      "{what: 'the editor shows the initiative without actions', wait: function (d) { return " + kEditorReady +
          " && d.getElementById('ie-ProjectName').value === 'Read me' && d.getElementById('ie-ProjectName').disabled && "
          "!d.getElementById('ie-save') && !d.getElementById('ie-remove') && !d.getElementById('ie-add-risk') && "
          "!d.getElementById('ie-add-map') && d.getElementById('ie-risk-table').textContent.indexOf('Known risk') >= 0 && "
          "d.getElementById('ie-close'); }}",
  };
  std::string dom = duvev_site::RunDriver("ireader", "R3ader-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
}

// An application that computes progress: the editor shows the progress the read computed (the finish
// date has passed: 100, whatever was stored), not as an input the save would overwrite.
TEST_F(InitiativeEditorPage, ComputedProgressIsNoInput) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e06";
  const std::string key = PrepareApp(app, "EDITOR", Rights(true), true);
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  // PrepareApp has already made the application, so the setting is added by an update. The _id is
  // stored as an ObjectId, and the filter passes the parsed id and not its hex text.
  auto u = site.app->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(appID)))->Update();
  ASSERT_FALSE(u->Exec(M{{"data", Value(M{{"configsummaryfields", Value(toolkit::List{Value(M{{"_id", "CF8"}, {"value", "calculated"}})})}})}}));
  u->Close();
  duvev_site::AddUser("icomputed", "C0mputed-pass", {"SS_APP_" + app + "_EDITOR"}, "Cora Computed");
  // Both dates lie in 2020, so the finish date has passed whenever the test runs. The stored 45
  // differs from the computed 100 on purpose: a form that showed the stored value would be caught.
  InsertDoc(site.app, "tb_" + app + "_Initiative",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "6"}, {"ProjectName", "Computed"},
              {"LifeCycleId", "LC1"}, {"ProgressCompletion", 45.0},
              {"StartDate", Value(toolkit::Time::Date(2020, 1, 1))}, {"FinishDate", Value(toolkit::Time::Date(2020, 6, 1))}});
  // The field must hold 100 and be read-only, with a note beside it that says where the figure
  // comes from. Nothing is saved in this test; it looks only at what the form shows.
  std::vector<std::string> steps = {
      "{what: 'the grid', wait: function (d) { return " + kLoaded + " && d.querySelector('tr[data-initiative=\"6\"]'); }, "
          "act: function (d) { window.ieC = '6'; " + RowButton("ieC", "Open") + ".click(); }}",
      "{what: 'the progress shown as computed', wait: function (d) { var p = d.getElementById('ie-ProgressCompletion'); return " +
          kEditorReady + " && p && p.value === '100' && p.readOnly && "
          "/Computed from the dates/.test(d.getElementById('ie-progress-computed').textContent); }}",
  };
  std::string dom = duvev_site::RunDriver("icomputed", "C0mputed-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t at = seen.find("ie-ProgressCompletion");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << (at == std::string::npos ? seen.substr(0, 3000) : seen.substr(at - 300, 900));
}

// An application whose settings give the lists of a milestone's status ("CF19"), RAG ("CF7_11") and type
// ("CF7_10") and of a risk's status ("CF33_7"): the editor offers them as list boxes (the types with
// those its milestones carry), keeps a stored value the list lacks chosen, shows a risk's status by its
// name and saves the chosen value; at 1,440 px no word of a milestone is broken.
TEST_F(InitiativeEditorPage, SettingListsAreListBoxesThatKeepStoredValues) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000e07";
  const std::string key = PrepareApp(app, "EDITOR", Rights(true), true);
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  // Builds a setting's list from pairs of shown text and stored value. The two often differ, as in
  // On track and G, which lets the checks tell a shown name from a saved value.
  auto options = [](std::initializer_list<std::pair<const char*, const char*>> list) {
    toolkit::List out;
    for (const auto& [text, value] : list) out.push_back(Value(M{{"text", text}, {"value", value}}));
    return Value(out);
  };
  auto u = site.app->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(appID)))->Update();
  // All four settings go into one list in a single update, since the field configsummaryfields is
  // written as a whole.
  ASSERT_FALSE(u->Exec(M{{"data", Value(M{{"configsummaryfields", Value(toolkit::List{
      Value(M{{"_id", "CF19"}, {"list", options({{"On track", "G"}, {"Delayed", "R"}})}}),
      Value(M{{"_id", "CF7_11"}, {"list", options({{"Green", "Green"}, {"Red", "Red"}})}}),
      Value(M{{"_id", "CF7_10"}, {"list", options({{"Go-Live", "Go-Live"}})}}),
      Value(M{{"_id", "CF33_7"}, {"list", options({{"Open", "O"}, {"Closed", "C"}})}})})}})}}));
  u->Close();
  duvev_site::AddUser("ilists", "L1sts-pass", {"SS_APP_" + app + "_EDITOR"}, "Lisa Lists");
  const toolkit::ObjectId riskID = toolkit::ObjectId::New();
  // The stored values cover both cases. Milestone status R and risk status C are in their lists,
  // while type Pilot run and RAG Amber are not and must still be offered and stay chosen when the
  // editor opens.
  InsertDoc(site.app, "tb_" + app + "_Initiative",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "7"}, {"ProjectName", "Listed"}, {"LifeCycleId", "LC1"},
              {"Milestones", Value(toolkit::List{Value(M{{"Name", "Pilot"}, {"Status", "R"}, {"Type", "Pilot run"}, {"RAG", "Amber"}})})},
              {"RiskIssues", Value(toolkit::List{Value(M{{"_id", Value(riskID)}, {"Name", "Vendor"}, {"Status", "C"}})})}});
  // This second initiative is never opened. Its milestone type Rollout must turn up in the type
  // list of initiative 7, which shows that the list also draws on the milestones of the
  // application's other initiatives.
  InsertDoc(site.app, "tb_" + app + "_Initiative",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "8"}, {"ProjectName", "Other"}, {"LifeCycleId", "LC1"},
              {"Milestones", Value(toolkit::List{Value(M{{"Name", "Wave"}, {"Type", "Rollout"}})})}});
  // Turns a field into one line of text: its tag, its value and the texts of its options. A list
  // box holding R reads "select R [Not given,On track,Delayed]"; a plain input would have empty
  // brackets, and an absent field reads "missing". So one comparison covers the kind of field, the
  // choice and the list.
  const std::string describe =
      "function describe(e) { if (!e) return 'missing'; return e.tagName.toLowerCase() + ' ' + e.value + ' [' +"
      " Array.prototype.map.call(e.options || [], function (o) { return o.textContent; }).join(',') + ']'; }";
  // JavaScript text that supplies the function brokenWords, which the second step calls on the
  // milestone.
  const std::string broken = site_common::kBrokenWords;
  // The findings are written as attributes to the body of the driver's own page, w.parent, where
  // they survive until the markup is dumped and can be compared in C++. The milestone's tab is
  // opened before its words are measured, because a hidden section has no layout. The risk's
  // status is noted before it is set to O, so the attributes show the form as it opened.
  std::vector<std::string> steps = {
      "{what: 'the grid', wait: function (d) { return " + kLoaded + " && d.querySelector('tr[data-initiative=\"7\"]'); }, "
          "act: function (d) { window.ieL = '7'; " + RowButton("ieL", "Open") + ".click(); }}",
      "{what: 'the milestone and the risk', wait: function (d) { return " + kEditorReady +
          " && d.querySelector('#ie-milestone-rows .ie-milestone') && d.getElementById('ie-risk-table'); }, "
          "act: function (d, w) { " + describe + "; " + broken + "; var top = w.parent.document.body;"
          " var m = d.querySelector('#ie-milestone-rows .ie-milestone');"
          " ['Status', 'Type', 'RAG'].forEach(function (k) { top.setAttribute('data-m-' + k.toLowerCase(), describe(m.querySelector('[data-part=' + k + ']'))); });"
          " top.setAttribute('data-risk-row', d.querySelector('#ie-risk-table tbody tr').textContent);"
          " var tab = d.querySelector('#ie-tabs [aria-controls=\"' + m.closest('[role=tabpanel]').id + '\"]'); if (tab) tab.click();"
          " top.setAttribute('data-broken', brokenWords(d, m));"
          " Array.prototype.filter.call(d.querySelectorAll('#ie-risk-table button'), function (b) { return b.textContent === 'Change'; })[0].click(); }}",
      "{what: 'the risk form', wait: function (d) { return d.getElementById('ie-risk-Status'); }, "
          "act: function (d, w) { " + describe + "; w.parent.document.body.setAttribute('data-risk-status', describe(d.getElementById('ie-risk-Status')));"
          " d.getElementById('ie-risk-Status').value = 'O'; d.getElementById('ie-risk-save').click(); }}",
      "{what: 'the risk saved', wait: function (d) { var r = d.querySelector('#ie-risk-table tbody tr');"
          " return r && r.textContent.indexOf('Open') >= 0 && /Saved the risk/.test(d.body.textContent); }}",
  };
  std::string dom = browser_driver::RunChromium(
      duvev_site::DriverURL("ilists", "L1sts-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000),
      "--dump-dom --window-size=1440,900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // R is the stored value and Delayed its name; the list has the two configured entries after the
  // empty choice.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-m-status"), "select R [Not given,On track,Delayed]");
  // Only Go-Live is configured. Pilot run comes from this initiative's own milestone and Rollout
  // from the other initiative.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-m-type"), "select Pilot run [Not given,Go-Live,Pilot run,Rollout]");
  // Amber is not among the configured colours; it is added after them and stays chosen, so a save
  // would not silently change it.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-m-rag"), "select Amber [Not given,Green,Red,Amber]");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-risk-status"), "select C [Not given,Open,Closed]");
  // The row was read before the change, when the status was C, and must show the name Closed from
  // the setting's list.
  EXPECT_NE(browser_driver::BodyAttribute(dom, "data-risk-row").find("Closed"), std::string::npos)
      << browser_driver::BodyAttribute(dom, "data-risk-row");
  // An empty text means that no broken word was found in the milestone at this window width.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-broken"), "");
  auto rows = Rows(site.app, "tb_" + app + "_Initiative", {dalven::Eq("InitiativeID", "7")});
  ASSERT_EQ(rows.size(), 1u);
  // The risk was changed in place: still one entry, which also makes it right to take the first
  // element below.
  ASSERT_EQ(rows[0].Get("RiskIssues").Len(), 1u);
  // The form offers Open and Closed, but the record must hold the option's value, O, and not the
  // text shown for it.
  EXPECT_EQ(rows[0].Get("RiskIssues").Items()[0].AsM().GetString("Status"), "O");
}

}  // namespace
