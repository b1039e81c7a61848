// The Non-ITO section of rud-ev's metric upload dialog through the whole site in headless Chromium: on a
// fresh site (the template folder made at start) the person downloads the Non-ITO template, fills two
// milestone rows in a spreadsheet program (openpyxl here, storing typed dates as date cells under
// "dd/mm/yy", a cost as a number and 58.5 % as 0.585 under a percent format), uploads the workbook through
// the dialog and sees the two rows with the users their owner names were matched to.
#include <gtest/gtest.h>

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

TEST(NonITOUploadSite, TheTemplateIsFilledUploadedAndItsRowsShownWithTheirOwners) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "no Chromium";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no openpyxl";
  Site& s = StartSite();
  const fs::path tplDir = fs::path(s.workdir) / "apps/rud-ev/assets/template";
  const fs::path tpl = tplDir / "Non ITO Upload Template v2.xlsx";
  ASSERT_TRUE(fs::is_directory(tplDir)) << "the template folder is made at start";
  ASSERT_FALSE(fs::exists(tpl));
  AddRetailUser("nina", "Nina-pass-1", "RB_NONITO", {"RBMETRICUPLOAD", "RBINITIATIVE_NONITO"});
  // Two owners of the retail role.
  for (const auto& [id, first, last] : std::vector<std::array<std::string, 3>>{{"jtan", "Jane", "Tan"}, {"bolim", "Bo", "Lim"}}) {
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
  std::string dom = RunDriver("nina", "Nina-pass-1", "/rud-ev/metricupload/default", download, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  ASSERT_TRUE(fs::exists(tpl));
  EXPECT_NE(dom.find("data-fetched=\"200:" + std::to_string(fs::file_size(tpl)) + "\""), std::string::npos);

  // Opened and filled as a person fills it.
  const fs::path filled = fs::path(s.root) / "nonito-filled.xlsx";
  const fs::path script = fs::path(s.root) / "nonito-fill.py";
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
  const std::string fill = "/usr/bin/python3 '" + script.string() + "' '" + tpl.string() + "' '" + filled.string() + "'";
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
  dom = RunDriver("nina", "Nina-pass-1", "/rud-ev/metricupload/default", upload, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  size_t stored = 0;
  for (const auto& e : fs::directory_iterator(fs::path(s.workdir) / "data/rud-ev/nonito"))
    stored += e.path().extension() == ".xlsx";
  EXPECT_EQ(stored, 1u);
}

}  // namespace
}  // namespace rudev_site
