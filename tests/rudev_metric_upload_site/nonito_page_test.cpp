// The Non-ITO section of rud-ev's metric upload dialog through the whole site in headless Chromium: on a
// fresh site (the template folder made at start) the person downloads the Non-ITO template, fills two
// milestone rows in a spreadsheet program (openpyxl here, storing typed dates as date cells under
// "dd/mm/yy", a cost as a number and 58.5 % as 0.585 under a percent format), uploads the workbook through
// the dialog and sees the two rows with the users their owner names were matched to. Then the whole
// import: the rows built into initiatives and go-live tasks, one renamed, processed into the register.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/json.h"
#include "site_common/site_common.h"
#include "toolkit/m.h"

namespace rudev_site {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// The dialog is driven in two browser runs with the spreadsheet work between them, and the steps
// hang on files left on disk: the first run's click makes the server write the template, Python
// fills a copy of it, and the second run uploads that copy. Neither half can be moved or run
// alone.
TEST(NonITOUploadSite, TheTemplateIsFilledUploadedAndItsRowsShownWithTheirOwners) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  // The shell command exits with 0 only when the import succeeds. Both skips stand before the site
  // is started, so a machine without the browser or the library reports a skip and not a failure.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  const fs::path tplDir = fs::path(s.workdir) / "apps/rud-ev/assets/template";
  const fs::path tpl = tplDir / "Non ITO Upload Template v2.xlsx";
  // The folder has to be there while the workbook is not yet. Together the two checks show that
  // the click in the dialog, and not the start of the site, writes the file. They hold only in a
  // work folder where nobody has asked for the template before.
  ASSERT_TRUE(fs::is_directory(tplDir)) << "the template folder is made at start";
  ASSERT_FALSE(fs::exists(tpl));
  AddRetailUser("nina", "Nina-pass-1", "RB_NONITO", {"RBMETRICUPLOAD", "RBINITIATIVE_NONITO"});
  // Two owners of the retail role.
  for (const auto& [id, first, last] : std::vector<std::array<std::string, 3>>{{"jtan", "Jane", "Tan"}, {"bolim", "Bo", "Lim"}}) {
    // Written straight into the users' table, so the owners exist before any workbook is read. The
    // sheet names one as "Jane Tan", the stored fullname, and the other as "Lim, Bo", last name
    // first. The page must resolve them to jtan and bolim, so both ways of writing a name are
    // covered.
    auto q = s.acl->NewQuery()->From("acl_users")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "owner-" + id}, {"id", "owner-" + id}, {"loginid", id},
                                            {"fullname", first + " " + last}, {"firstname", first}, {"lastname", last},
                                            {"enable", true}, {"groups", Value(toolkit::List{Value("RB_NONITO")})}})}}));
    q->Close();
  }

  // The template from the dialog; the link fetches the workbook with the session.
  std::vector<std::string> download = {
      "{what: 'the Non-ITO section', wait: function (d) { return d.getElementById('nonito-template-download'); },"
      " act: function (d, w) { w.HTMLAnchorElement.prototype.click = function () {};"
      " d.getElementById('nonito-template-download').click(); }}",
      "{what: 'the download link', wait: function (d) { var a = d.getElementById('nonito-template-link');"
      " return a && a.getAttribute('href') === '/rud-ev/static/template/Non%20ITO%20Upload%20Template%20v2.xlsx'; },"
      " act: function (d, w) { w.fetch(d.getElementById('nonito-template-link').href, {credentials: 'same-origin'})"
      ".then(function (r) { return r.arrayBuffer().then(function (b) {"
      " w.parent.document.body.setAttribute('data-fetched', r.status + ':' + b.byteLength); }); }); }}",
      "{what: 'the workbook fetched', wait: function (d, w) {"
      " return /^200:[1-9]/.test(w.parent.document.body.getAttribute('data-fetched') || ''); }}",
  };
  // The anchor's own click is replaced by an empty function, so the dialog's download starts no
  // real browser download. The link's address is fetched by script instead, and the status and
  // byte count go into the data-fetched attribute of the outer page's body, where they can be
  // found in the returned markup.
  std::string dom = RunDriver("nina", "Nina-pass-1", "/rud-ev/metricupload/default", download, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  ASSERT_TRUE(fs::exists(tpl));
  // Ties what the browser received to the file on disk: for a template of 9000 bytes the attribute
  // must read 200:9000. A shortened body or an error page would give another count or status.
  EXPECT_NE(dom.find("data-fetched=\"200:" + std::to_string(fs::file_size(tpl)) + "\""), std::string::npos);

  // Opened and filled as a person fills it.
  const fs::path filled = fs::path(s.root) / "nonito-filled.xlsx";
  const fs::path script = fs::path(s.root) / "nonito-fill.py";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the script. The script first asserts the template's sheets and a few of its
  // cells, then writes from row 2, below the headings. Number formats change only the display:
  // column 14 holds 0.585 and shows as 58.5 %.
  std::ofstream(script) << R"PY(
import sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ["Sheet1", "Sheet2"], wb.sheetnames
ws = wb["Sheet1"]
assert ws["A1"].value == "Program Name" and ws["X1"].value == "Milestone Type"
assert wb["Sheet2"]["W4"].value == "Completed"
rows = [["Branch refresh", "Growth", "Digital", "Engage", "Bank Wide", "High", datetime.datetime(2025, 1, 6),
         datetime.datetime(2025, 12, 19), "Jane Tan", "Lim, Bo", "Old branches", "Refit", "Large", 0.585, 125000,
         "Refit wave 1", "Go live", "SG,ID", datetime.datetime(2025, 2, 3), datetime.datetime(2025, 6, 30),
         datetime.datetime(2025, 2, 10), datetime.datetime(2025, 7, 14), "In Progress", "Go-Live"],
        ["Branch refresh", "Growth", "Digital", "Engage", "Bank Wide", "High", datetime.datetime(2025, 1, 6),
         datetime.datetime(2025, 12, 19), "Jane Tan", "Nobody Known", "Old branches", "Refit", "Large", 0.585, 125000,
         "Refit wave 2", "Pilot", "MY", datetime.datetime(2025, 7, 1), datetime.datetime(2025, 9, 30),
         datetime.datetime(2025, 7, 1), datetime.datetime(2025, 10, 1), "Not Started", "Pilot"]]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        cell = ws.cell(row=2 + r, column=1 + c, value=v)
        if isinstance(v, datetime.datetime):
            cell.number_format = "dd/mm/yy"
    ws.cell(row=2 + r, column=14).number_format = "0.0%"
    ws.cell(row=2 + r, column=15).number_format = "#,##0"
wb.save(sys.argv[2])
)PY";
  // The script takes the template as its first argument and the target as its second, so the
  // template itself stays as the site wrote it. The single quotes keep each path one shell word
  // even with the spaces in the template's name.
  const std::string fill = "/usr/bin/python3 '" + script.string() + "' '" + tpl.string() + "' '" + filled.string() + "'";
  // A failed assert inside the script ends Python with a non-zero status, so a template whose
  // layout has changed stops the test here and not later in the browser.
  ASSERT_EQ(std::system(fill.c_str()), 0);
  const std::string bytes = site_common::ReadBytes(filled);
  ASSERT_FALSE(bytes.empty());

  // Uploaded through the dialog: the two rows, their owners and their dates as the spreadsheet shows them.
  std::vector<std::string> upload = {
      "{what: 'the Non-ITO upload form', wait: function (d) { return d.getElementById('nonito-upload-file'); },"
      " act: function (d, w) { var b = w.atob('" + toolkit::Base64Encode(bytes) + "'), u = new w.Uint8Array(b.length);"
      " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'Branch plan.xlsx'));"
      " d.getElementById('nonito-upload-file').files = dt.files;"
      " d.getElementById('nonito-upload-send').click(); }}",
      "{what: 'the two rows with their owners', wait: function (d) {"
      " var rows = d.querySelectorAll('#nonito-upload-rows tbody tr');"
      " if (rows.length !== 2 || d.getElementById('nonito-upload-review').hidden) return false;"
      " var c = function (r) { return Array.prototype.map.call(rows[r].cells, function (td) { return td.textContent; }); };"
      " var a = c(0), b = c(1);"
      " return a[1] === 'Branch refresh' && a[7] === '06/01/25' && a[8] === '19/12/25' &&"
      " a[9] === 'Jane Tan (jtan)' && a[10] === 'Lim, Bo (bolim)' && a[12] === '58.5 %' && a[13] === '125,000' &&"
      " a[14] === 'Refit wave 1' && a[16] === 'SG,ID' && a[17] === '03/02/25' && a[18] === '30/06/25' && a[20] === '14/07/25' &&"
      " a[21] === 'In Progress' && a[22] === 'Go-Live' && a.length === 23 &&"
      " b[10] === 'Nobody Known (no user of that name)' && b[14] === 'Refit wave 2' && b[19] === '01/07/25' &&"
      " d.getElementById('nonito-upload-status').className.indexOf('ok') >= 0 &&"
      " /2 milestones read, 1 owner name matches no user/.test(d.getElementById('nonito-upload-summary').textContent); }}",
  };
  // A script cannot set a file input from a path, so the step builds a File from base64 and hands
  // it over through a DataTransfer. Cell positions are the page's, not the sheet's: the start date
  // is column 7 and cell 7, but the completion is column 14 and cell 12, and the milestone type is
  // column 24 and cell 22. Only "Nobody Known" stays unmatched, hence the one name in the summary.
  dom = RunDriver("nina", "Nina-pass-1", "/rud-ev/metricupload/default", upload, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // Adding the comparison counts 1 for each workbook and 0 for other files. The expected single
  // file needs a folder without earlier uploads, and it shows that one upload is kept once.
  size_t stored = 0;
  for (const auto& e : fs::directory_iterator(fs::path(s.workdir) / "data/rud-ev/nonito"))
    stored += e.path().extension() == ".xlsx";
  EXPECT_EQ(stored, 1u);
}


// Reads a whole table, with no limit on the rows. Errors are not passed on: a failed cursor gives
// an empty list, so a caller has to check the number of rows or compare the full content before it
// trusts a loop over them.
std::vector<M> NonITOStoreRows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) (void)cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// Turns a stored value into text for a plain comparison. A missing field, or a date kept as a
// string, becomes "(no time)", which equals no expected date and shows up in the failure message.
std::string StoredTime(const Value& v) { return v.IsTime() ? v.AsTime().RFC3339Nano() : "(no time)"; }

// The whole import in the dialog: the template downloaded and filled with two programmes (one with a
// go-live milestone for two countries and a pilot, one with a go-live milestone for one country), the
// workbook uploaded, the built initiatives reviewed and one of them renamed, the lot processed. The
// store then holds the initiatives with the days typed, the types and impacts typed, their go-live
// rows under the edited name, and tracker rows naming the stored workbook; the dashboard panel lists
// both programmes.
TEST(NonITOUploadSite, TheWholeImportIsReviewedEditedAndProcessedIntoTheRegister) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  const fs::path tpl = fs::path(s.workdir) / "apps/rud-ev/assets/template/Non ITO Upload Template v2.xlsx";
  AddRetailUser("nora", "Nora-pass-1", "RB_NONITO_IMPORT", {"RBMETRICUPLOAD", "RBINITIATIVE_NONITO", "RBINITIATIVE"});
  // The checks at the end count whole tables (two initiatives, three tasks, two trackers), so rows
  // left by anything earlier have to go first.
  for (const char* t : {"Initiative", "MasterTask", "InitiativeTracker"}) {
    auto q = s.app->NewQuery()->From(t)->Delete();
    (void)q->Exec();
    q->Close();
  }
  // With the old copy gone, the existence check after the browser run proves that this run's click
  // wrote the template. Removing a file that is not there is no error.
  fs::remove(tpl);

  std::vector<std::string> download = {
      "{what: 'the Non-ITO section', wait: function (d) { return d.getElementById('nonito-template-download'); },"
      " act: function (d, w) { w.HTMLAnchorElement.prototype.click = function () {};"
      " d.getElementById('nonito-template-download').click(); }}",
      "{what: 'the download link', wait: function (d) { return d.getElementById('nonito-template-link'); }}",
  };
  // Waiting for the link is enough here, because the workbook is then read from disk; the fetch
  // through the session belongs to the other test.
  std::string dom = RunDriver("nora", "Nora-pass-1", "/rud-ev/metricupload/default", download, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  ASSERT_TRUE(fs::exists(tpl));

  const fs::path filled = fs::path(s.root) / "nonito-import.xlsx";
  const fs::path script = fs::path(s.root) / "nonito-import.py";
  // Each row repeats its programme's fields, and rows of the same programme are to become one
  // initiative with several milestones. The data varies on purpose: "SG, MY" has a space after the
  // comma, "go-live" is in lower case, the owners are empty, and the Pilot row must yield no
  // go-live task. That gives two tasks for Branch refresh and one for Card launch.
  std::ofstream(script) << R"PY(
import sys, datetime, openpyxl
D = datetime.datetime
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Sheet1"]
rows = [["Branch refresh", "Growth", "Digital", "Engage", "Bank Wide", "High", D(2025, 1, 6), D(2025, 12, 19),
         "", "", "Old branches", "Refit", "Large", 0.585, 125000, "Refit wave 1", "Go live", "SG, MY",
         D(2025, 2, 3), D(2025, 6, 30), D(2025, 2, 10), D(2025, 7, 14), "In Progress", "Go-Live"],
        ["Branch refresh", "Growth", "Digital", "Engage", "Bank Wide", "High", D(2025, 1, 6), D(2025, 12, 19),
         "", "", "Old branches", "Refit", "Large", 0.585, 125000, "Refit wave 2", "Pilot", "MY",
         D(2025, 7, 1), D(2025, 9, 30), D(2025, 7, 1), D(2025, 10, 1), "Not Started", "Pilot"],
        ["Card launch", "Growth", "Digital", "Engage", "RB Led Initiative", "Low", D(2025, 3, 1), D(2025, 11, 28),
         "", "", "No card", "Launch", "Small", 0.1, 5000, "Cards", "Launch", "SG",
         D(2025, 4, 1), D(2025, 8, 29), D(2025, 4, 2), D(2025, 9, 5), "Completed", "go-live"]]
for r, row in enumerate(rows):
    for c, v in enumerate(row):
        cell = ws.cell(row=2 + r, column=1 + c, value=v)
        if isinstance(v, datetime.datetime):
            cell.number_format = "dd/mm/yy"
    ws.cell(row=2 + r, column=14).number_format = "0.0%"
    ws.cell(row=2 + r, column=15).number_format = "#,##0"
wb.save(sys.argv[2])
)PY";
  const std::string fill = "/usr/bin/python3 '" + script.string() + "' '" + tpl.string() + "' '" + filled.string() + "'";
  ASSERT_EQ(std::system(fill.c_str()), 0);
  const std::string bytes = site_common::ReadBytes(filled);

  // The first step calls the page's converters directly and has no action, so one wrong result
  // keeps its wait from ever being met. Days come before months, which is why 01/13/25 gives null;
  // 29/02 is accepted for 2024 but not for 2025, and 45663 is a spreadsheet day number for 6
  // January 2025. Empty text is valid and gives an empty date or 0, while unreadable text gives
  // null.
  std::vector<std::string> walk = {
      // The page's reading of displayed dates and stored numbers, the forms the assembly takes.
      "{what: 'the conversions of dates and numbers', wait: function (d, w) { var n = w.RudEvNonITO;"
      " if (!n || !n.toRFC3339) return false;"
      " var dates = [['06/01/25', '2025-01-06T00:00:00Z'], ['6/1/2025', '2025-01-06T00:00:00Z'], ['2025-01-06', '2025-01-06T00:00:00Z'],"
      " ['2025-01-06 00:00:00', '2025-01-06T00:00:00Z'], ['6 Jan 2025', '2025-01-06T00:00:00Z'], ['06-Jan-25', '2025-01-06T00:00:00Z'],"
      " ['45663', '2025-01-06T00:00:00Z'], ['29/02/24', '2024-02-29T00:00:00Z'], ['', ''], ['31/02/25', null], ['01/13/25', null],"
      " ['x', null], ['29/02/25', null]];"
      " var nums = [['0.585', 0.585], ['125000', 125000], ['125,000', 125000], ['58.5 %', 0.585], ['', 0], ['0', 0], ['abc', null], ['1.2.3', null]];"
      " return dates.every(function (c) { return n.toRFC3339(c[0]) === c[1]; }) &&"
      " nums.every(function (c) { var v = n.toNumber(c[0]); return c[1] === null ? v === null : Math.abs(v - c[1]) < 1e-12; }); }}",
      "{what: 'the Non-ITO upload form', wait: function (d) { return d.getElementById('nonito-upload-file'); },"
      " act: function (d, w) { var b = w.atob('" + toolkit::Base64Encode(bytes) + "'), u = new w.Uint8Array(b.length);"
      " for (var i = 0; i < b.length; i++) u[i] = b.charCodeAt(i);"
      " var dt = new w.DataTransfer(); dt.items.add(new w.File([u], 'Import.xlsx'));"
      " d.getElementById('nonito-upload-file').files = dt.files;"
      " d.getElementById('nonito-upload-send').click(); }}",
      "{what: 'the three rows read', wait: function (d) {"
      " return d.querySelectorAll('#nonito-upload-rows tbody tr').length === 3 && !d.getElementById('nonito-upload-review').hidden; },"
      " act: function (d) { d.getElementById('nonito-assemble').click(); }}",
      "{what: 'two initiatives and three go-live tasks built', wait: function (d) {"
      " var st = d.getElementById('nonito-assemble-status');"
      " return !d.getElementById('nonito-edit').hidden && d.querySelectorAll('#nonito-initiatives tbody tr').length === 2 &&"
      " d.querySelectorAll('#nonito-tasks tbody tr').length === 3 && st.className.indexOf('ok') >= 0 &&"
      " /2 initiatives and 3 go-live tasks built/.test(st.textContent); },"
      " act: function (d, w) { var rows = d.querySelectorAll('#nonito-initiatives tbody tr');"
      " for (var i = 0; i < rows.length; i++) { var name = rows[i].querySelector('input[type=text]');"
      " if (name.value === 'Card launch') { name.value = 'Card launch 2027'; name.dispatchEvent(new w.Event('change')); } } }}",
      "{what: 'the renamed programme carried to its task', wait: function (d) {"
      " var cells = Array.prototype.map.call(d.querySelectorAll('#nonito-tasks tbody tr td:first-child'), function (td) { return td.textContent; });"
      " var latest = Array.prototype.map.call(d.querySelectorAll('#nonito-tasks tbody tr'), function (tr) { return tr.cells[6].textContent; });"
      // The latest go-live in the pages' one form of a day.
      " return cells.join('|') === 'Branch refresh|Branch refresh|Card launch 2027' &&"
      " latest.every(function (t) { return /^\\d{1,2} [A-Z][a-z]{2} \\d{4}$/.test(t); }); },"
      " act: function (d) { d.getElementById('nonito-process').click(); }}",
      "{what: 'the processing outcome', wait: function (d) { var st = d.getElementById('nonito-process-status');"
      " return !st.hidden && st.className.indexOf('ok') >= 0 &&"
      " st.textContent === 'Processed 2 initiatives and 3 go-live tasks into the register: Branch refresh, Card launch 2027.'; },"
      " act: function (d, w) { var all = {Primary: true, Secondary: true, Low: true, Medium: true, High: true, CBLead: true,"
      " BankWide: true, IsExellerator: true, IsOperationalExcellence: true, InitiativeType: 'Non-ITO', DisplayColor: 'green'};"
      " var panel = function (f, attr) { return w.fetch('/rud-ev/dashboard/getpaneldata', {method: 'POST', credentials: 'same-origin',"
      " headers: {'Content-Type': 'application/json'}, body: JSON.stringify(f)}).then(function (r) { return r.json(); }).then(function (a) {"
      " var names = (a.Project || []).map(function (p) { return p.ProgramName; }).sort();"
      " d.body.setAttribute(attr, a.Project ? names.join('|') : JSON.stringify(a).slice(0, 300)); }); };"
      " var noHigh = JSON.parse(JSON.stringify(all)); noHigh.High = false;"
      " var noBank = JSON.parse(JSON.stringify(all)); noBank.BankWide = false;"
      " panel(all, 'data-panel'); panel(noHigh, 'data-panel-no-high'); panel(noBank, 'data-panel-no-bankwide'); }}",
      "{what: 'the panel lists both, by impact and type as typed', wait: function (d, w) {"
      " return d.body.getAttribute('data-panel') === 'Branch refresh|Card launch 2027' &&"
      " d.body.getAttribute('data-panel-no-high') === 'Card launch 2027' &&"
      " d.body.getAttribute('data-panel-no-bankwide') === 'Card launch 2027'; }}",
  };
  // Setting an input's value by script fires no event, so the rename step dispatches "change"
  // itself; without it the task row would keep the old name. In the last steps each panel request
  // gets its own copy of the filter. Turning off High or BankWide must drop Branch refresh and
  // leave Card launch 2027, and the names are sorted so the order of the answer does not matter.
  dom = RunDriver("nora", "Nora-pass-1", "/rud-ev/metricupload/default", walk, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // Picks the newest workbook, since the folder may hold earlier uploads. The emptiness test has
  // to come first in the condition: asking for the write time of an empty path would throw. If
  // none is found the text stays empty and the tracker check below fails.
  std::string workbook;
  for (const auto& e : fs::directory_iterator(fs::path(s.workdir) / "data/rud-ev/nonito"))
    if (e.path().extension() == ".xlsx" && (workbook.empty() || fs::last_write_time(e.path()) > fs::last_write_time(workbook)))
      workbook = e.path().string();

  const std::vector<M> initiatives = NonITOStoreRows(s.app, "Initiative");
  ASSERT_EQ(initiatives.size(), 2u);
  // The rows may come in either order, so each is recognised by its name and the flag picks the
  // expected values. A row that is not Branch refresh must carry the edited name, which proves
  // that the rename reached the store and not only the page.
  for (const M& m : initiatives) {
    EXPECT_EQ(m.GetString("InitiativeType"), "Non-ITO");
    EXPECT_EQ(m.GetString("DisplayProgress"), "green");
    const bool branch = m.GetString("ProgramName") == "Branch refresh";
    if (!branch) { EXPECT_EQ(m.GetString("ProgramName"), "Card launch 2027"); }
    // The typed labels are stored as codes: "Bank Wide" becomes BANKWIDE and "RB Led Initiative"
    // becomes CBLED.
    EXPECT_EQ(m.GetString("type"), branch ? "BANKWIDE" : "CBLED");  // the record stores its Type as "type"
    EXPECT_EQ(m.GetString("BusinessImpact"), branch ? "High" : "Low");
    // The completion in per cent as the register keeps it: 58.5 % typed is 58.5, not 0.585.
    EXPECT_NEAR(m.GetFloat64("ProgressCompletion"), branch ? 58.5 : 10, 1e-9);
    EXPECT_EQ(StoredTime(m.Get("StartDate")), branch ? "2025-01-06T00:00:00Z" : "2025-03-01T00:00:00Z");
    const toolkit::List& ms = m.Get("Milestones").Items();
    ASSERT_EQ(ms.size(), branch ? 2u : 1u);
    const M first = ms[0].AsM();
    // The sheet has two pairs of dates for each milestone, and they must not be swapped. For Refit
    // wave 1 the baseline runs from 3 February to 30 June and the other pair from 10 February to
    // 14 July.
    EXPECT_EQ(StoredTime(first.Get("BaselineStartDate")), branch ? "2025-02-03T00:00:00Z" : "2025-04-01T00:00:00Z");
    EXPECT_EQ(StoredTime(first.Get("BaselineEndDate")), branch ? "2025-06-30T00:00:00Z" : "2025-08-29T00:00:00Z");
    EXPECT_EQ(StoredTime(first.Get("StartDate")), branch ? "2025-02-10T00:00:00Z" : "2025-04-02T00:00:00Z");
    EXPECT_EQ(StoredTime(first.Get("EndDate")), branch ? "2025-07-14T00:00:00Z" : "2025-09-05T00:00:00Z");
    // Statuses are translated too: "In Progress" is stored as Started and "Completed" as C.
    EXPECT_EQ(first.GetString("Status"), branch ? "Started" : "C");
    // Milestones keep the order of the sheet, so the second one is Refit wave 2, ending on 1
    // October.
    if (branch) { EXPECT_EQ(StoredTime(ms[1].AsM().Get("EndDate")), "2025-10-01T00:00:00Z"); }
  }
  std::vector<std::string> tasks;
  for (const M& t : NonITOStoreRows(s.app, "MasterTask")) {
    // One text per task makes the whole table comparable in a single check, whatever order the
    // store returns. The date is the milestone's baseline end, 30 June for Refit wave 1 and not
    // its 14 July end, and the country codes are written out as names. A task made from the Pilot
    // row would appear as a fourth entry.
    tasks.push_back(t.GetString("ProgramName") + "/" + t.GetString("Country") + "/" + StoredTime(t.Get("GoLiveDate")));
    // Card launch was typed as "go-live", so this also checks that the type is stored in its one
    // spelling.
    EXPECT_EQ(t.GetString("MilestoneType"), "Go-Live");
    EXPECT_EQ(t.GetString("ProgramType"), "Non-ITO");
  }
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<std::string>{"Branch refresh/Malaysia/2025-06-30T00:00:00Z", "Branch refresh/Singapore/2025-06-30T00:00:00Z",
                                             "Card launch 2027/Singapore/2025-08-29T00:00:00Z"}));
  // There is one tracker for each initiative and not for each sheet row: three rows were uploaded
  // and two trackers are expected. Each names the stored workbook by its full path and the login
  // of the person who processed it.
  const std::vector<M> trackers = NonITOStoreRows(s.app, "InitiativeTracker");
  ASSERT_EQ(trackers.size(), 2u);
  for (const M& t : trackers) {
    EXPECT_EQ(t.GetString("FileSource"), workbook);
    EXPECT_EQ(t.GetString("InsertBy"), "nora");
  }
}

}  // namespace
}  // namespace rudev_site
