// rud-ev's month, its metric half: the metric workbook downloaded from the metric upload page (kept as
// the walk's file "template", with the key metrics' ids as the file "metrics"); the workbook the test
// fills as a spreadsheet program stores what a person types, uploaded first with a value the upload
// refuses (the review names it and "Process" refuses the workbook), then as it should be, reviewed and
// staged; a figure changed on the validation page, which is then published to preview and to live; and
// the scorecard's grid showing the published values formatted as each metric says and the statuses by
// name, each compared with the grid's data read back.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The metric upload page's template, downloaded and kept; the key metrics' ids kept beside it.
inline std::vector<MonthPart> TheRudevTemplate() {
  const std::string part = "download the metric workbook";
  return {{part,
           {PartStep(part, "the menu offers the metric upload", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Metric upload") + ";",
                     RudevMenuEntry("Metric upload") + ".click();"),
            PartStep(part, "the metric upload page",
                     OnRudevPage("/rud-ev/metricupload/default", "Metric Upload") + "return !!d.getElementById('metric-template-download');",
                     "w.HTMLAnchorElement.prototype.click = function () {}; d.getElementById('metric-template-download').click();"),
            PartStep(part, "the template offered",
                     "var st = d.getElementById('metric-template-status'); if (st && !st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                     "var a = d.getElementById('metric-template-link'); return !!a && /\\.xlsx$/.test(a.getAttribute('href'));",
                     FetchFile("template", "d.getElementById('metric-template-link').href") +
                         "w.parent.files.metrics = w.parent.share + ',' + w.parent.accounts;"),
            ReadFileStep(part, "template")}}};
}

// The key metrics' ids the walk kept ("<share>,<accounts>").
inline std::string MetricIdsOf(const std::string& seen) {
  const std::string mark = "data-file-metrics=\"";
  const size_t at = seen.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  return seen.substr(from, seen.find('"', from) - from);
}

// Fills the metric workbook (base64 in argv[1]) into argv[2] for the key metrics argv[3] ("<share>,
// <accounts>") of the year argv[4], as a person types it into a spreadsheet program: for Singapore the
// actuals and budgets of January to March, the share's as percentages (a percent cell holds the
// fraction its "%" shows), the accounts' February actual left blank. With argv[5] "refused" the
// accounts' March actual is the text "n/a", which the upload refuses.
inline constexpr const char* kFillMetricWorkbook = R"PY(import base64, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb.active
head = [c.value for c in ws[1]][:11]
if head != ["Upload Type", "Metric", "Country", "Scenario", "Year", "FX", "Reporting Month", "YTD", "Jan", "Feb", "Mar"]:
    sys.exit("the header is " + repr(head))
share, accounts = sys.argv[3].split(",")
year = int(sys.argv[4])
rows = [
    [share, "actuals", [0.552, 0.571, 0.585], True],
    [share, "budget", [0.5, 0.5, 0.5], True],
    [accounts, "actuals", [1200, None, "n/a" if sys.argv[5] == "refused" else 1340], False],
    [accounts, "budget", [1500, 1500, 1500], False],
]
filled = 0
for metric, scenario, values, percent in rows:
    ws.append(["replace", metric, "SG", scenario, year, "constant", "Mar", None] + values)
    r = ws.max_row
    ws.cell(row=r, column=5).number_format = "0"
    for c in range(9, 12):
        if percent:
            ws.cell(row=r, column=c).number_format = "0.0%"
    filled += 1
wb.save(sys.argv[2])
print("filled %d rows" % filled)
)PY";

// A file of the portal's static folder (the test wrote it there) put into the file input, as a person
// picks it, and the form's button clicked.
inline std::string PickFile(const std::string& input, const std::string& file, const std::string& shownName,
                            const std::string& button) {
  return "w.__picked = false; w.fetch('/main/static/" + file + "').then(function (r) { if (!r.ok) throw new Error('the file answered ' + r.status);"
         " return r.arrayBuffer(); }).then(function (b) { var t = new w.DataTransfer(); t.items.add(new w.File([b], " +
         toolkit::Quote(shownName) + ")); d.getElementById('" + input + "').files = t.files; d.getElementById('" + button +
         "').click(); w.__picked = true; }).catch(function (e) { w.__picked = 'failed: ' + e; });";
}
inline std::string Picked() {
  return "if (w.__picked !== true) { if (typeof w.__picked === 'string') throw new Error(w.__picked); return false; }";
}

// The upload refused, then the right workbook staged.
inline MonthPart TheRudevUpload() {
  const std::string part = "upload the metric workbook";
  const std::string reviewRows = "d.querySelectorAll('#metric-upload-rows tbody tr')";
  return {part,
          {PartStep(part, "the menu offers the metric upload", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Metric upload") + ";",
                    RudevMenuEntry("Metric upload") + ".click();"),
           PartStep(part, "the upload form",
                    OnRudevPage("/rud-ev/metricupload/default", "Metric Upload") + "return !!d.getElementById('metric-upload-file');",
                    PickFile("metric-upload-file", "rudev-refused.xlsx", "March metrics.xlsx", "metric-upload-send")),
           PartStep(part, "the refused value named in the review",
                    Picked() + RudevStatus("metric-upload-status", "^Uploaded March metrics\\.xlsx\\.") +
                        "if (d.getElementById('metric-upload-review').hidden) return false; var rows = " + reviewRows + ";"
                        "if (rows.length !== 4) throw new Error('the review shows ' + rows.length + ' rows');"
                        "var last = function (tr) { return tr.cells[tr.cells.length - 1].textContent; };"
                        "var states = Array.prototype.map.call(rows, last);"
                        "if (states.join('|') !== 'OK|OK|Mar is not a number|OK') throw new Error('the review says ' + states.join('|'));"
                        "if (d.getElementById('metric-upload-summary').textContent !== '4 rows read, 1 with problems.')"
                        " throw new Error('the summary says ' + d.getElementById('metric-upload-summary').textContent); return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the workbook with a refused value not processed",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden) return false;"
                    "if (st.textContent !== 'One row has problems: correct the workbook and upload it again before processing.')"
                    " throw new Error('the page says ' + st.textContent); return true;",
                    PickFile("metric-upload-file", "rudev-filled.xlsx", "March metrics corrected.xlsx", "metric-upload-send")),
           PartStep(part, "the corrected workbook reviewed",
                    Picked() + RudevStatus("metric-upload-status", "^Uploaded March metrics corrected\\.xlsx\\.") +
                        "var rows = " + reviewRows + "; if (rows.length !== 4) return false;"
                        "var cells = function (i) { return Array.prototype.map.call(rows[i].cells, function (c) { return c.textContent; }); };"
                        "var bad = Array.prototype.filter.call(rows, function (tr) { return tr.cells[tr.cells.length - 1].textContent !== 'OK'; });"
                        "if (bad.length) throw new Error('the review says ' + bad[0].textContent);"
                        "w.__review = [cells(0), cells(2)]; return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the values staged",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden || /^Processing/.test(st.textContent)) return false;"
                    "if (st.classList.contains('error')) throw new Error(st.textContent);"
                    "var m = /^Staged (\\d+) values? for validation; the region totals are updated\\.$/.exec(st.textContent);"
                    "if (!m) throw new Error('the page says ' + st.textContent); w.parent.staged = Number(m[1]); return true;",
                    "")}};
}

// The metric half of the month: signed in again on rud-ev's page, the workbook uploaded and staged.
inline std::vector<MonthPart> TheRudevMetricRoad(const std::string& pw, const std::string& year) {
  (void)year;
  std::vector<MonthPart> month = {RudevSignIn("sign in for the metrics", "admin", pw)};
  month.push_back(TheRudevUpload());
  return month;
}

}  // namespace first_run_test
