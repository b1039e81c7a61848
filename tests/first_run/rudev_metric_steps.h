// rud-ev's month, its metric half: the metric workbook downloaded from the metric upload page (kept as
// the walk's file "template", with the key metrics' ids as the file "metrics"), and its Non-ITO
// workbook (the file "nonito"), processed at the month's end; the workbook the test
// fills as a spreadsheet program stores what a person types, uploaded first with a value the upload
// refuses (the review names it and "Process" refuses the workbook), then as it should be, reviewed and
// staged; a figure changed on the validation page, which is then published to preview and to live; and
// the scorecard's grid showing the published values formatted as each metric says and the statuses by
// name, each compared with the grid's data read back.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_dashboard_steps.h"
#include "rudev_edits_steps.h"
#include "rudev_initiative_steps.h"
#include "rudev_report_steps.h"
#include "rudev_scorecard_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The figures typed for the deposits (summed: Singapore and Malaysia of ASIA, Kenya of AME) and the cost
// per customer (not summed: the whole bank's typed apart) of the year, by metric, place and scenario:
// the year to date, then January to March. The walk fills the workbook from them and computes from them
// what every view of the scorecard must show.
inline constexpr const char* kRudevTypedFigures = R"JSON({
 "deposits": {"SG": {"actuals": [1250.4, 410.2, 415.1, 425.1], "budget": [1200, 400, 400, 400]},
              "MY": {"actuals": [830.6, 270.3, 275.1, 285.2], "budget": [900, 300, 300, 300]},
              "KE": {"actuals": [310.5, 100.1, 102.2, 108.2], "budget": [300, 100, 100, 100]}},
 "cost": {"SG": {"actuals": [12.4, 12.1, 12.35, 12.75], "budget": [12, 12, 12, 12]},
          "MY": {"actuals": [9.85, 9.9, 9.8, 9.85], "budget": [10.25, 10.25, 10.25, 10.25]},
          "KE": {"actuals": [7.15, 7.2, 7.1, 7.15], "budget": [7, 7, 7, 7]},
          "GLOBAL": {"actuals": [11.85, 11.9, 11.8, 11.85], "budget": [12.5, 12.5, 12.5, 12.5]}}
})JSON";

// The text with its line breaks as blanks (a figure table inside a step's script).
inline std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Checks the scorecard grid's rows of the deposits and the cost against the typed figures
// (kRudevTypedFigures): the year to date, its B/(W) and B/(W) % of the deposits summed over the places
// `deposits` (JS list), of the cost for the places `cost` (the whole bank typed apart, a country its
// own; none gives "N/A"), the cost's B/(W) the other way round (lower is better); the actual of the
// grid's month (`month`: 1 January to 3 March) and that month's status.
inline std::string TypedFiguresShown(const std::string& deposits, const std::string& cost, const std::string& view,
                                     int month = 3) {
  return "(function () { var typed = " + OneLine(kRudevTypedFigures) + ";"
         "var nf = function (n, dec) { return new w.Intl.NumberFormat(undefined, {minimumFractionDigits: dec, maximumFractionDigits: dec}).format(n); };"
         "var bw = function (n, dec, pct) { var t = pct ? nf(Math.abs(n) * 100, 1) + ' %' : nf(Math.abs(n), dec); return n < 0 ? '(' + t + ')' : t; };"
         "var want = function (key, places, dec, lower) { var a = 0, b = 0, am = 0, bm = 0, any = false;"
         " places.forEach(function (p) { var f = typed[key][p]; if (!f) return; any = true; a += f.actuals[0]; b += f.budget[0];"
         "  am += f.actuals[" + std::to_string(month) + "]; bm += f.budget[" + std::to_string(month) + "]; });"
         " if (!any) return ['N/A', 'N/A', 'N/A', 'N/A', '\u2013']; var diff = lower ? b - a : a - b, march = lower ? bm - am : am - bm;"
         // The month's status by the bounds of a metric that has none set: green when better than its budget.
         " return [nf(a, dec), bw(diff, dec), bw(b ? diff / Math.abs(b) : 0, dec, true), nf(am, dec), march > 0 ? 'Green' : '\u2013']; };"
         "[[w.parent.deposits, want('deposits', " + deposits + ", 1, false)], [w.parent.cost, want('cost', " + cost + ", 2, true)]].forEach(function (m) {"
         " var tr = d.querySelector('#sc-body tr[data-metric=\"' + m[0] + '\"]'); if (!tr) throw new Error('" + view + " lists no row of ' + m[0]);"
         " var c = Array.prototype.map.call(tr.cells, function (td) { return td.textContent; });"
         " if (c.slice(3, 7).concat([c[c.length - 1]]).join(' | ') !== m[1].join(' | '))"
         "  throw new Error('" + view + " shows ' + c[0] + ' as ' + c.join(' | ') + ', typed: ' + m[1].join(' | ')); }); })();";
}

// Checks the whole bank's "Quarter on quarter" column for the grid's month (`month`: 1 to 3) against the
// typed figures, by the rules of the fresh install's metric ids (the share BM1 and the accounts BM2 compare
// three months by per cent with the three before, none typed: 0.0 %; the deposits BM3 the month less the
// month a quarter before, the cost BM4 the month before less the one a quarter before it; a month
// without figures counts 0), and the note that says so under the grid.
inline std::string QuarterOnQuarterShown(int month) {
  return "(function () { var typed = " + OneLine(kRudevTypedFigures) + ", m = " + std::to_string(month) + ";"
         "if ([w.parent.share, w.parent.accounts, w.parent.deposits, w.parent.cost].join() !== 'BM1,BM2,BM3,BM4')"
         " throw new Error('the key metrics are ' + [w.parent.share, w.parent.accounts, w.parent.deposits, w.parent.cost].join());"
         "var nf = function (n, dec) { return new w.Intl.NumberFormat(undefined, {minimumFractionDigits: dec, maximumFractionDigits: dec}).format(n); };"
         "var dep = 0; ['SG', 'MY', 'KE'].forEach(function (p) { dep += typed.deposits[p].actuals[m]; });"
         "var want = [['BM1', '0.0 %'], ['BM2', '0.0 %'], ['BM3', nf(dep, 1)], ['BM4', nf(m > 1 ? typed.cost.GLOBAL.actuals[m - 1] : 0, 2)]];"
         "var col = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (th) { return th.textContent; }).indexOf('Quarter on quarter');"
         "var got = want.map(function (x) { var tr = d.querySelector('#sc-body tr[data-metric=\"' + x[0] + '\"]'); return tr && col > 0 ? tr.cells[col].textContent : '(none)'; });"
         "if (got.join(' | ') !== want.map(function (x) { return x[1]; }).join(' | '))"
         " throw new Error('quarter on quarter shows ' + got.join(' | ') + ', the typed figures give ' + want.map(function (x) { return x[1]; }).join(' | '));"
         "var note = d.getElementById('sc-qoq-note'); if (!note || note.offsetParent === null || !/a month without figures counts as 0/.test(note.textContent))"
         " throw new Error('the grid says nothing of what quarter on quarter compares'); })();";
}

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
                         "w.parent.files.metrics = [w.parent.share, w.parent.accounts, w.parent.deposits, w.parent.cost].join(',');"),
            ReadFileStep(part, "template", "d.getElementById('nonito-template-download').click();"),
            // The Non-ITO workbook of the same dialog, for the programmes kept outside the project tool.
            PartStep(part, "the Non-ITO template offered",
                     "var st = d.getElementById('nonito-template-status'); if (st && !st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                     "var a = d.getElementById('nonito-template-link'); return !!a && /\\.xlsx$/.test(a.getAttribute('href'));",
                     FetchFile("nonito", "d.getElementById('nonito-template-link').href")),
            ReadFileStep(part, "nonito")}}};
}

// Fills the Non-ITO workbook (base64 in argv[1]) into argv[2] with one programme of the year argv[3],
// as a person types it: its go-live milestones in Singapore and in Malaysia (a row each), dates typed as
// dates, the completion as a percentage; the programme's manager and executive the analyst by her full name.
inline constexpr const char* kFillNonItoWorkbook = R"PY(import base64, datetime, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb["Sheet1"]
if ws["A1"].value != "Program Name" or ws["X1"].value != "Milestone Type":
    sys.exit("the header is " + repr([c.value for c in ws[1]]))
y = int(sys.argv[3])
programme = ["Contactless card rollout", "Everyday banking", "Digital", "Engage", "CB Led", "High", datetime.datetime(y, 1, 12),
             datetime.datetime(y, 12, 18), "Rita Analyst", "Rita Analyst", "Cards", "Tap to pay", "Medium", 0.4, 85000]
rows = [programme + ["Card wave 1", "Go live", "SG", datetime.datetime(y, 3, 2), datetime.datetime(y, 9, 30),
                     datetime.datetime(y, 3, 9), datetime.datetime(y, 10, 14), "In Progress", "Go-Live"],
        programme + ["Card wave 2", "Go live in Malaysia", "MY", datetime.datetime(y, 5, 4), datetime.datetime(y, 11, 27),
                     datetime.datetime(y, 5, 11), datetime.datetime(y, 12, 4), "Not Started", "Go-Live"]]
for r, row in enumerate(rows, start=2):
    for c, v in enumerate(row):
        cell = ws.cell(row=r, column=1 + c, value=v)
        if isinstance(v, datetime.datetime):
            cell.number_format = "dd/mm/yy"
    ws.cell(row=r, column=14).number_format = "0.0%"
    ws.cell(row=r, column=15).number_format = "#,##0"
wb.save(sys.argv[2])
print("filled %d rows" % len(rows))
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
                        "if (rows.length !== 22) throw new Error('the review shows ' + rows.length + ' rows');"
                        "var last = function (tr) { return tr.cells[tr.cells.length - 1].textContent; };"
                        "var states = Array.prototype.map.call(rows, last);"
                        "if (states.join('|') !== ['OK', 'OK', 'Mar is not a number'].concat(Array(19).fill('OK')).join('|')) throw new Error('the review says ' + states.join('|'));"
                        "if (d.getElementById('metric-upload-summary').textContent !== '22 rows read, 1 with problems.')"
                        " throw new Error('the summary says ' + d.getElementById('metric-upload-summary').textContent); return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the workbook with a refused value not processed",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden) return false;"
                    "if (st.textContent !== 'One row has problems: correct the workbook and upload it again before processing.')"
                    " throw new Error('the page says ' + st.textContent); return true;",
                    PickFile("metric-upload-file", "rudev-filled.xlsx", "March metrics corrected.xlsx", "metric-upload-send")),
           PartStep(part, "the corrected workbook reviewed",
                    Picked() + RudevStatus("metric-upload-status", "^Uploaded March metrics corrected\\.xlsx\\.") +
                        "var rows = " + reviewRows + "; if (rows.length !== 22) return false;"
                        "var cells = function (i) { return Array.prototype.map.call(rows[i].cells, function (c) { return c.textContent; }); };"
                        "var bad = Array.prototype.filter.call(rows, function (tr) { return tr.cells[tr.cells.length - 1].textContent !== 'OK'; });"
                        "if (bad.length) throw new Error('the review says ' + bad[0].textContent);"
                        "w.__review = [cells(0), cells(2)]; return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the values staged",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden || /^Processing/.test(st.textContent)) return false;"
                    "if (st.classList.contains('error')) throw new Error(st.textContent);"
                    // The share and the cost are not summed into region totals (their GLOBAL figures are
                    // typed): the page names them rather than saying every total was updated.
                    "var m = /^Staged (\\d+) values? for validation; the region totals are updated, except for (.+), which are not summed into region totals /.exec(st.textContent);"
                    "if (!m || m[2] !== " + toolkit::Quote(std::string(kRudevShare) + ", " + kRudevCost) + ") throw new Error('the page says ' + st.textContent);"
                    "w.parent.staged = Number(m[1]); return true;",
                    "")}};
}

// The staged figures on the validation page: the year and the accounts' metric picked, Singapore's
// March actual as staged, changed as a person types it and saved; the page's grid read back through its
// data route; then everything published to preview and to live, each after the page's question.
inline MonthPart TheRudevValidation(const std::string& year) {
  const std::string part = "check, change and publish the staged figures";
  const std::string march = "d.querySelector('#staging-grid tr[data-code=SG] input[data-period=\"" + year + "03\"]')";
  const std::string body = "{Year: " + year + ", FX: 'constant', SelectedScenario: 'Actuals', Region: '', Country: '', Search: '', BMID: w.parent.accounts}";
  const std::string pick =
      "var y = d.getElementById('staging-year'); y.value = '" + year + "'; y.dispatchEvent(new w.Event('change'));"
      "var m = d.getElementById('staging-metric'); m.value = w.parent.accounts; m.dispatchEvent(new w.Event('change'));";
  return {part,
          {PartStep(part, "the menu offers the validation", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Metric validation") + ";",
                    RudevMenuEntry("Metric validation") + ".click();"),
           PartStep(part, "the validation page with the key metrics",
                    OnRudevPage("/rud-ev/stagingarea/default", "Metric Validation") +
                        "if (d.getElementById('staging-year').value !== '" + year + "') { var y = d.getElementById('staging-year');"
                        " y.value = '" + year + "'; y.dispatchEvent(new w.Event('change')); return false; }"
                        "return !!d.querySelector('#staging-metric option[value=\"' + w.parent.accounts + '\"]');",
                    pick),
           PartStep(part, "Singapore's staged figures",
                    NoFailureOnPage("the validation page") + "var i = " + march + "; if (!i) return false;"
                        "var feb = d.querySelector('#staging-grid tr[data-code=SG] input[data-period=\"" + year + "02\"]');"
                        "var jan = d.querySelector('#staging-grid tr[data-code=SG] input[data-period=\"" + year + "01\"]');"
                        // February's actual was left blank beside its budget: no figure, not 0.
                        "if (jan.value !== '1,200' || feb.value !== '' || feb.placeholder !== '\u2013' || i.value !== '1,340')"
                        " throw new Error('Singapore shows ' + [jan.value, feb.value + '/' + feb.placeholder, i.value].join(' | '));"
                        "var total = Array.prototype.filter.call(d.querySelectorAll('#staging-grid tbody tr'), function (tr) { return tr.cells[0].textContent === 'TOTAL ASIA'; })[0];"
                        "if (!total || total.querySelectorAll('input').length) throw new Error('no read-only total of ASIA');"
                        // The accounts are summed: ASIA's total is Singapore's and Malaysia's.
                        "var tc = function (p) { var c = Array.prototype.filter.call(total.cells, function (td, i) { return i > 0 && d.querySelectorAll('#staging-grid thead th')[i] &&"
                        " d.querySelectorAll('#staging-grid thead th')[i].textContent === p; })[0]; return c ? c.textContent : '(none)'; };"
                        // The months' headings in the pages' form ("Jan 2026"); the year-to-date column keeps its title.
                        "var yy = '" + year.substr(2) + "';"
                        "if (tc('Jan " + year + "') !== '2,200' || tc('Mar " + year + "') !== '2,440' || tc('YTD-' + yy) !== '5,540')"
                        " throw new Error('TOTAL ASIA shows ' + total.textContent.slice(0, 300));"
                        "if (/not summed into region totals/.test(d.getElementById('staging-metric-info').textContent))"
                        " throw new Error('the summed metric is described as ' + d.getElementById('staging-metric-info').textContent);"
                        "return true;",
                    "var i = " + march + "; i.focus(); i.value = '1,360'; i.dispatchEvent(new w.Event('input', {bubbles: true}));"
                    "d.getElementById('staging-save').click();"),
           PartStep(part, "the changed figure saved",
                    RudevStatus("staging-save-status", "^Saved 1 value\\.$") + "return true;", ReadBack("stagingarea/getdata", body)),
           PartStep(part, "the grid as stored",
                    ReadBackReady() + "var block = (w.__read.data.Data || [])[0]; if (!block) throw new Error('the store answers no block');"
                        "var sg = (block.DataList || []).filter(function (r) { return r.CountryCode === 'SG'; })[0];"
                        "if (!sg || sg['" + year + "03'] !== 1360) throw new Error('the store holds Singapore as ' + JSON.stringify(sg));"
                        "var shown = d.querySelectorAll('#staging-grid tbody tr').length;"
                        "if (shown !== block.DataList.length) throw new Error('the page shows ' + shown + ' rows, the store ' + block.DataList.length);"
                        // ASIA's total follows the edit: Singapore's 1,360 and Malaysia's 1,100, on the page and as stored.
                        "var asia = block.DataList.filter(function (r) { return r.CountryName === 'TOTAL ASIA'; })[0];"
                        "if (!asia || asia['" + year + "03'] !== 2460) throw new Error('the store holds TOTAL ASIA as ' + JSON.stringify(asia));"
                        "var heads = Array.prototype.map.call(d.querySelectorAll('#staging-grid thead th'), function (th) { return th.textContent; });"
                        "var totalRow = Array.prototype.filter.call(d.querySelectorAll('#staging-grid tbody tr'), function (tr) { return tr.cells[0].textContent === 'TOTAL ASIA'; })[0];"
                        "var mar = totalRow ? totalRow.cells[heads.indexOf('Mar " + year + "')].textContent : '(none)';"
                        "if (mar !== '2,460') throw new Error('TOTAL ASIA shows March as ' + mar + ' after the save');"
                        "if (!/sums of the countries/.test(d.getElementById('staging-metric-info').textContent) ||"
                        " d.querySelectorAll('#staging-grid tr[data-code=GLOBAL] input').length)"
                        " throw new Error('the summed metric\\'s GLOBAL row is offered for typing: ' + d.getElementById('staging-metric-info').textContent);"
                        "return true;",
                    "var m = d.getElementById('staging-metric'); m.value = w.parent.deposits; m.dispatchEvent(new w.Event('change'));"
                    "d.getElementById('staging-show').click();"),
           // The deposits' totals: ASIA's the sum of Singapore and Malaysia, AME's Kenya's, GLOBAL all three,
           // for each month and the year to date, as typed.
           PartStep(part, "the deposits' region and GLOBAL totals",
                    NoFailureOnPage("the validation page") + "var typed = " + OneLine(kRudevTypedFigures) + ".deposits;"
                        "var rows = Array.prototype.slice.call(d.querySelectorAll('#staging-grid tbody tr'));"
                        "var byName = function (n) { return rows.filter(function (tr) { return tr.cells[0].textContent === n; })[0]; };"
                        "if (!byName('Kenya') || !byName('TOTAL AME') || !/sums of the countries/.test(d.getElementById('staging-metric-info').textContent)) return false;"
                        "var heads = Array.prototype.map.call(d.querySelectorAll('#staging-grid thead th'), function (th) { return th.textContent; });"
                        "var cols = [['YTD-" + year.substr(2) + "', 0], ['Jan " + year + "', 1], ['Feb " + year + "', 2], ['Mar " + year + "', 3]];"
                        "var shown = function (n) { return Math.round(n * 1e6) / 1e6; };"
                        "[['TOTAL ASIA', ['SG', 'MY']], ['TOTAL AME', ['KE']], ['GLOBAL', ['SG', 'MY', 'KE']]].forEach(function (t) {"
                        " var tr = byName(t[0]); if (!tr) throw new Error('the grid has no ' + t[0]);"
                        " cols.forEach(function (c) { var sum = 0; t[1].forEach(function (p) { sum += typed[p].actuals[c[1]]; });"
                        "  var want = shown(sum).toLocaleString('en-US', {minimumFractionDigits: 1, maximumFractionDigits: 10}), got = tr.cells[heads.indexOf(c[0])].textContent;"
                        "  if (got !== want) throw new Error(t[0] + ' shows ' + c[0] + ' as ' + got + ', the typed sum is ' + want); }); });"
                        "return true;",
                    "d.getElementById('staging-publish-preview').click();"),
           PartStep(part, "the question for the preview",
                    "var box = d.getElementById('staging-confirm'); return !box.hidden && /preview scorecard/.test(d.getElementById('staging-confirm-text').textContent);",
                    "d.getElementById('staging-confirm-yes').click();"),
           PartStep(part, "published to the preview",
                    RudevStatus("staging-publish-status", "^Published to the preview scorecard\\.$") + "return d.getElementById('staging-confirm').hidden;",
                    "d.getElementById('staging-publish-live').click();"),
           PartStep(part, "the question for live",
                    "var box = d.getElementById('staging-confirm'); return !box.hidden && /live scorecard/.test(d.getElementById('staging-confirm-text').textContent);",
                    "d.getElementById('staging-confirm-yes').click();"),
           PartStep(part, "published to live",
                    RudevStatus("staging-publish-status", "^Published to the live scorecard\\.$") + "return " + RudevMenuReady() + ";",
                    RudevMenuEntry("Scorecard tab") + ".click();")}};
}

// The scorecard's grid of the year for the whole bank: the published figures formatted as each metric
// says, the statuses by name, each as the grid's data read back holds it.
inline MonthPart TheRudevScorecard(const std::string& year) {
  const std::string part = "see the scorecard";
  const std::string row = "var row = function (id) { return d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]'); };"
                          "var cells = function (id) { return Array.prototype.map.call(row(id).cells, function (c) { return c.textContent; }); };";
  return {part,
          {PartStep(part, "the scorecard tab",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;"
                        "return !!d.querySelector('#sc-year option[value=\"" + year + "\"]');",
                    "d.getElementById('sc-year').value = '" + year + "'; d.getElementById('sc-show').click();"),
           PartStep(part, "the published figures in the grid",
                    "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + row +
                        "if (!row(w.parent.share) || !row(w.parent.accounts)) return false;"
                        "w.__cells = {share: cells(w.parent.share), accounts: cells(w.parent.accounts)};"
                        "return true;",
                    ReadBack("scorecard/getdata2", "{Region: 'GLOBAL', Country: 'GLOBAL', FX: 'constant', ForCategory: '', Year: '" + year + "', Month: ''}")),
           PartStep(part, "the grid as stored",
                    ReadBackReady() + "var metric = {}; (w.__read.data.Result || []).forEach(function (c) { (c.BusinessMetric || []).forEach(function (m) { metric[m.Id] = m; }); });"
                        "var rag = {}; (w.__read.data.BusinessMetricsRAGData || []).forEach(function (r) { if (r.Country === 'GLOBAL') rag[r.BMId] = r; });"
                        "var s = w.__cells.share, a = w.__cells.accounts, share = metric[w.parent.share], accounts = metric[w.parent.accounts];"
                        "var say = 'the share shows ' + s.join(' | ') + '; the accounts ' + a.join(' | ');"
                        // The typed 59.12 % as a percentage with the metric's two decimals, the count as a whole number.
                        "if (Math.abs(share.CurrentYTDValue - 59.12) > 1e-9 || accounts.CurrentYTDValue !== 5540) throw new Error('the store holds the years to date ' +"
                        " share.CurrentYTDValue + ' and ' + accounts.CurrentYTDValue + '; ' + say);"
                        "if (s[3] !== '59.12 %' || s[4] !== '4.12 %' || s[5] !== '7.5 %' || s[6] !== '59.12 %') throw new Error(say);"
                        // The accounts summed over Singapore and Malaysia: 2,540 + 3,000 against 4,500 + 3,600.
                        "if (a[3] !== '5,540' || a[4] !== '(2,560)' || a[5] !== '(31.6 %)') throw new Error(say);"
                        // The statuses by name: March's green, and none where no threshold gives one.
                        "var colour = function (id) { return (rag[id] || {}).Mar; };"
                        "if (colour(w.parent.share) !== 'green' || s[s.length - 1] !== 'Green') throw new Error('the share\\'s status: ' + colour(w.parent.share) + ', shown ' + s[s.length - 1]);"
                        "if (colour(w.parent.accounts) !== '' || a[a.length - 1] !== '\\u2013') throw new Error('the accounts\\' status: ' + colour(w.parent.accounts) + ', shown ' + a[a.length - 1]);"
                        // The deposits summed over the three countries of both regions; the cost as typed for the whole bank.
                        + TypedFiguresShown("['SG', 'MY', 'KE']", "['GLOBAL']", "GLOBAL") +
                        // The whole bank's region columns: AME's the deposits' year to date of Kenya, its one
                        // country, against its budget; a column whose code holds no row of a metric (the
                        // other two, and every metric typed for no region of it) no figure.
                        "var heads = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (th) { return th.textContent; });"
                        "var ke = " + OneLine(kRudevTypedFigures) + ".deposits.KE, keBw = (ke.actuals[0] - ke.budget[0]).toLocaleString('en-US', {minimumFractionDigits: 1, maximumFractionDigits: 1});"
                        "var regionCols = ['GCNA ex CF B/(W)', 'ASA ex THPH B/(W)', 'AME B/(W)'];"
                        "[[w.parent.share, ['N/A', 'N/A', 'N/A']], [w.parent.accounts, ['N/A', 'N/A', 'N/A']], [w.parent.deposits, ['N/A', 'N/A', keBw]],"
                        " [w.parent.cost, ['N/A', 'N/A', 'N/A']]].forEach(function (m) {"
                        " var c = Array.prototype.map.call(d.querySelector('#sc-body tr[data-metric=\"' + m[0] + '\"]').cells, function (td) { return td.textContent; });"
                        " var got = regionCols.map(function (t) { var i = heads.indexOf(t); return i < 0 ? '(no column ' + t + ')' : c[i]; });"
                        " if (got.join(' | ') !== m[1].join(' | ')) throw new Error(c[0] + '\\'s region columns show ' + got.join(' | ') + ', typed ' + m[1].join(' | ')); });"
                        + QuarterOnQuarterShown(3) + "return true;",
                    "d.getElementById('sc-month').value = '2'; d.getElementById('sc-grid-box').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
           // The second month: February picked, the year to date stays, the latest month and the status are
           // February's (the accounts' February is Malaysia's alone: Singapore's was left blank).
           PartStep(part, "February's figures",
                    "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + row +
                        "if (!/Feb/.test(d.querySelector('#sc-month').selectedOptions[0].textContent) || !row(w.parent.share)) return false;"
                        "var s = cells(w.parent.share), a = cells(w.parent.accounts), say = 'February shows the share ' + s.join(' | ') + '; the accounts ' + a.join(' | ');"
                        "if (s[3] !== '59.12 %' || s[6] !== '57.43 %' || s[s.length - 1] !== 'Green') throw new Error(say);"
                        "if (a[3] !== '5,540' || a[6] !== '900' || a[a.length - 1] !== '\u2013') throw new Error(say);"
                        + TypedFiguresShown("['SG', 'MY', 'KE']", "['GLOBAL']", "GLOBAL in February", 2) + QuarterOnQuarterShown(2) +
                        "return " + RudevMenuReady() + ";",
                    // The latest month again; the menu's "Initiatives" is another tab of this page: only the address changes.
                    "d.getElementById('sc-month').value = '';" + RudevMenuEntry("Initiatives") + ".click();")}};
}

// ASIA's, Singapore's and then Kenya's scorecard of the year: Singapore's own figures (the share's
// 58.47 % against a budget of 50 %, the accounts' 2,540 against 4,500, the deposits and the cost as
// typed) with their better/worse shares of the budget and Singapore's own status colours as publishing
// stored them for its code, never its region's; Kenya's deposits and cost, and no share or accounts.
inline MonthPart TheRudevCountryScorecard(const std::string& year) {
  const std::string part = "see Singapore's scorecard";
  const std::string row = "var row = function (id) { return d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]'); };"
                          "var cells = function (id) { return Array.prototype.map.call(row(id).cells, function (c) { return c.textContent; }); };";
  return {part,
          {RudevMenuOpens(part, "Scorecard tab", "the scorecard tab"),
           PartStep(part, "the region picked",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;"
                        "return !!d.querySelector('#sc-region option[value=\"ASIA\"]') && !!d.querySelector('#sc-year option[value=\"" + year + "\"]');",
                    "var r = d.getElementById('sc-region'); r.value = 'ASIA'; r.dispatchEvent(new w.Event('change'));"
                    "d.getElementById('sc-year').value = '" + year + "'; d.getElementById('sc-grid-box').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
           // The region view: the accounts summed over its countries, the share (not summed, nothing typed
           // for ASIA) without a figure.
           PartStep(part, "ASIA's figures",
                    "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + row +
                        "if (!/ASIA|Asia/.test(d.getElementById('sc-caption').textContent) || !row(w.parent.share) || !row(w.parent.accounts)) return false;"
                        "var s = cells(w.parent.share), a = cells(w.parent.accounts);"
                        "if (a[3] !== '5,540' || a[4] !== '(2,560)' || a[5] !== '(31.6 %)' || s[3] !== 'N/A')"
                        " throw new Error('ASIA shows the share ' + s.join(' | ') + '; the accounts ' + a.join(' | '));"
                        // The deposits of Singapore and Malaysia; the cost, not summed and not typed for ASIA, none.
                        + TypedFiguresShown("['SG', 'MY']", "[]", "ASIA") +
                        // The region's country columns (its countries marked as top ones; the fresh master
                        // marks none): each country's year-to-date B/(W) as typed (the cost the other way
                        // round), "N/A" where nothing was typed for it.
                        "var typed = " + OneLine(kRudevTypedFigures) + ", codes = {Singapore: 'SG', Malaysia: 'MY'};"
                        "var nf = function (n, dec) { return new w.Intl.NumberFormat(undefined, {minimumFractionDigits: dec, maximumFractionDigits: dec}).format(n); };"
                        "var bw = function (n, dec, unit) { var t = nf(Math.abs(n), dec) + unit; return n < 0 ? '(' + t + ')' : t; };"
                        "var yd = function (f, lower) { return f ? (lower ? f.budget[0] - f.actuals[0] : f.actuals[0] - f.budget[0]) : null; };"
                        "var heads = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (th) { return th.textContent; });"
                        "heads.forEach(function (h, i) { var m = /^(.+) B\\/\\(W\\)$/.exec(h); if (!m || /^YTD vs budget/.test(m[1])) return; var code = codes[m[1]];"
                        " var want = {share: code === 'SG' ? bw(58.47 - 50, 2, ' %') : 'N/A', accounts: code === 'SG' ? '(1,960)' : code === 'MY' ? '(600)' : 'N/A',"
                        "  deposits: code ? bw(yd(typed.deposits[code]), 1, '') : 'N/A', cost: code ? bw(yd(typed.cost[code], true), 2, '') : 'N/A'};"
                        " Object.keys(want).forEach(function (k) { var got = cells(w.parent[k])[i];"
                        "  if (got !== want[k]) throw new Error('ASIA\\'s column ' + h + ' shows ' + k + ' as ' + got + ', typed ' + want[k]); }); });"
                        // The total is ASIA's, whose countries' records name two regions.
                        "if (heads[3] !== 'YTD ASIA Total') throw new Error('ASIA\\'s total is titled ' + heads[3]);"
                        "return true;"),
           PartStep(part, "Singapore shown",
                    "var c = d.querySelector('#sc-country option[value=\"Singapore\"]'); if (!c) return false; return true;",
                    "d.getElementById('sc-country').value = 'Singapore'; d.getElementById('sc-year').value = '" + year + "';"
                    "d.getElementById('sc-grid-box').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
           PartStep(part, "Singapore's figures",
                    "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + row +
                        "if (!/Singapore/.test(d.getElementById('sc-caption').textContent) || !row(w.parent.share) || !row(w.parent.accounts)) return false;"
                        "w.__cells = {share: cells(w.parent.share), accounts: cells(w.parent.accounts)}; return true;",
                    ReadBack("scorecard/getdata2", "{Region: 'ASIA', Country: 'Singapore', FX: 'constant', ForCategory: '', Year: '" + year + "', Month: ''}")),
           PartStep(part, "Singapore's figures as stored",
                    ReadBackReady() + "var s = w.__cells.share, a = w.__cells.accounts, say = 'the share shows ' + s.join(' | ') + '; the accounts ' + a.join(' | ');"
                        "if (s[3] !== '58.47 %' || s[4] !== '8.47 %' || s[5] !== '16.9 %') throw new Error(say);"
                        "if (a[3] !== '2,540' || a[4] !== '(1,960)' || a[5] !== '(43.6 %)') throw new Error(say);"
                        "var rag = {}; (w.__read.data.BusinessMetricsRAGData || []).forEach(function (r) { if (r.Country !== 'SG') throw new Error('the view reads the status rows of ' + r.Country); rag[r.BMId] = r; });"
                        "var word = function (c) { return {green: 'Green', amber: 'Amber', red: 'Red'}[c] || '\u2013'; };"
                        "[[w.parent.share, s], [w.parent.accounts, a]].forEach(function (m) {"
                        " var stored = (rag[m[0]] || {}).Mar || '', shown = m[1][m[1].length - 1];"
                        " if (shown !== word(stored)) throw new Error('March of ' + m[0] + ' is stored ' + stored + ', shown ' + shown); });"
                        "if ((rag[w.parent.share] || {}).Mar !== 'green') throw new Error('the share has no green March in Singapore: ' + JSON.stringify(rag[w.parent.share]));"
                        + TypedFiguresShown("['SG']", "['SG']", "Singapore") + "return true;",
                    "var r = d.getElementById('sc-region'); r.value = 'AME'; r.dispatchEvent(new w.Event('change'));"),
           // Kenya, the one country of AME: its deposits and cost as typed, no share or accounts.
           PartStep(part, "Kenya offered", "return !!d.querySelector('#sc-country option[value=Kenya]');",
                    "d.getElementById('sc-country').value = 'Kenya'; d.getElementById('sc-grid-box').removeAttribute('data-loaded'); d.getElementById('sc-show').click();"),
           PartStep(part, "Kenya's figures",
                    "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + row +
                        "if (!/Kenya/.test(d.getElementById('sc-caption').textContent) || !row(w.parent.share)) return false;"
                        "if (cells(w.parent.share)[3] !== 'N/A' || cells(w.parent.accounts)[3] !== 'N/A')"
                        " throw new Error('Kenya shows the share ' + cells(w.parent.share).join(' | ') + '; the accounts ' + cells(w.parent.accounts).join(' | '));"
                        + TypedFiguresShown("['KE']", "['KE']", "Kenya") + "return " + RudevMenuReady() + ";",
                    RudevMenuEntry("Initiatives") + ".click();")}};
}

// The country snapshot's finance sections of the year for the whole bank and for ASIA: the deposits
// (the key metric shown there) with their year to date, budget and variance as typed and summed, at the
// metric's one decimal, in the financial table and the finance grid.
inline MonthPart TheRudevSnapshot(const std::string& year) {
  const std::string part = "see the country snapshot's finances";
  const auto pick = [&](const std::string& region) {
    return "var y = d.getElementById('finance-year'); y.value = '" + year + "';"
           "var r = d.getElementById('finance-region'); r.value = '" + region + "'; r.dispatchEvent(new w.Event('change'));"
           "d.getElementById('finance-country').value = 'GLOBAL'; d.getElementById('finance-show').click();";
  };
  const auto shown = [&](const std::string& region, const std::string& places) {
    return "var host = d.getElementById('finance'); if (host.getAttribute('data-loaded') !== '" + year + "|constant|" + region + "|GLOBAL') return false;" +
           NoFailureOnPage("the country snapshot") + "var typed = " + OneLine(kRudevTypedFigures) + ".deposits;"
           "var a = 0, b = 0; " + places + ".forEach(function (p) { a += typed[p].actuals[0]; b += typed[p].budget[0]; });"
           "var nf = function (n) { return n.toLocaleString('en-US', {minimumFractionDigits: 1, maximumFractionDigits: 1}); };"
           "var pc = ((a - b) / Math.abs(b) * 100).toLocaleString('en-US', {minimumFractionDigits: 1, maximumFractionDigits: 1}) + '%';"
           "var at = function (table, key) { var c = d.querySelector('#' + table + ' tr[data-bmid=\"' + w.parent.deposits + '\"] [data-key=' + key + ']');"
           " return c ? c.textContent : '(none)'; };"
           "var got = [at('financial-table', 'ytdactual'), at('financial-table', 'ytdbudget'), at('financial-table', 'variance'), at('finance-grid', 'CurrentYTDValue')];"
           "var want = [nf(a), nf(b), pc, nf(a)];"
           "if (got.join(' | ') !== want.join(' | ')) throw new Error('" + region + " shows the deposits as ' + got.join(' | ') + ', typed ' + want.join(' | '));"
           // No forecast was typed: the year to date has none, not 0.
           "if (at('financial-table', 'ytdforecast') !== '\u2013') throw new Error('" + region + " shows the deposits\\' forecast as ' + at('financial-table', 'ytdforecast'));"
           // The other key metrics are not chosen for the snapshot.
           "if (d.querySelector('#financial-rows tr[data-bmid=\"' + w.parent.share + '\"]')) throw new Error('the snapshot shows the share');"
           "return " + RudevMenuReady() + ";";
  };
  return {part,
          {RudevMenuOpens(part, "Country snapshot", "the country snapshot"),
           PartStep(part, "the finance filters",
                    OnRudevPage("/rud-ev/countrysnapshot/default", "Country Snapshot") +
                        "return !!d.getElementById('finance-show') && !!d.querySelector('#finance-region option[value=ASIA]') &&"
                        " !!d.querySelector('#finance-year option[value=\"" + year + "\"]');",
                    pick("GLOBAL")),
           PartStep(part, "the whole bank's deposits", shown("GLOBAL", "['SG', 'MY', 'KE']"), pick("ASIA")),
           PartStep(part, "ASIA's deposits", shown("ASIA", "['SG', 'MY']"), RudevMenuEntry("Initiatives") + ".click();")}};
}

// The Non-ITO workbook uploaded in the metric upload dialog, its rows read with the owner matched, the
// programme built and processed into the register with its progress shown; the register then holds it.
inline MonthPart TheRudevNonIto() {
  const std::string part = "process the Non-ITO workbook";
  return {part,
          {PartStep(part, "the menu offers the metric upload", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Metric upload") + ";",
                    RudevMenuEntry("Metric upload") + ".click();"),
           PartStep(part, "the Non-ITO upload form",
                    OnRudevPage("/rud-ev/metricupload/default", "Metric Upload") + "return !!d.getElementById('nonito-upload-file');",
                    PickFile("nonito-upload-file", "rudev-nonito.xlsx", "Card programme.xlsx", "nonito-upload-send")),
           PartStep(part, "the rows read with their owners",
                    Picked() + RudevStatus("nonito-upload-status", "^Uploaded Card programme\\.xlsx\\.$") +
                        "var rows = d.querySelectorAll('#nonito-upload-rows tbody tr'); if (d.getElementById('nonito-upload-review').hidden || rows.length !== 2) return false;"
                        "var c = Array.prototype.map.call(rows[0].cells, function (td) { return td.textContent; });"
                        "if (c[1] !== 'Contactless card rollout' || c[9] !== 'Rita Analyst (rita)' || c[12] !== '40 %' || c[16] !== 'SG' || c[22] !== 'Go-Live')"
                        " throw new Error('the row reads ' + c.join(' | ')); return true;",
                    "d.getElementById('nonito-assemble').click();"),
           PartStep(part, "the programme and its go-live built",
                    RudevStatus("nonito-assemble-status", "^1 initiative and 2 go-live tasks built") +
                        "return !d.getElementById('nonito-edit').hidden && d.querySelectorAll('#nonito-initiatives tbody tr').length === 1;",
                    "d.getElementById('nonito-process').click(); w.__progress = !d.getElementById('nonito-process-progress').hidden;"),
           PartStep(part, "processed into the register with its progress",
                    RudevStatus("nonito-process-status", "^Processed ") +
                        "if (!w.__progress) throw new Error('no progress was shown while processing');"
                        "if (d.getElementById('nonito-process-status').textContent !== 'Processed 1 initiative and 2 go-live tasks into the register: Contactless card rollout.')"
                        " throw new Error('the page says ' + d.getElementById('nonito-process-status').textContent);"
                        "return d.getElementById('nonito-process-progress').hidden;",
                    ReadBack("initiativemaster/getdata", kRudevRegisterPage)),
           PartStep(part, "the programme as stored",
                    ReadBackReady() + "var stored = (w.__read.data.Rows || []).map(function (r) { return r.ProgramName; }).sort();"
                        "if (stored.join(' | ') !== ['Contactless card rollout', " + toolkit::Quote(kRudevFirstRenamed) + "].sort().join(' | '))"
                        " throw new Error('the register holds ' + stored.join(' | '));"
                        // The 40 % of the workbook's percent cell is a progress of 40 in the register, not 0.4.
                        "var card = (w.__read.data.Rows || []).filter(function (r) { return r.ProgramName === 'Contactless card rollout'; })[0] || {};"
                        "if (card.ProgressCompletion !== 40) throw new Error('the register holds the progress ' + card.ProgressCompletion);"
                        "return " + RudevMenuReady() + ";",
                    RudevMenuEntry("Initiative master") + ".click();"),
           // The initiative master lists it with its 40 %, and its planned cost of 85,000.
           PartStep(part, "the programme in the initiative master",
                    OnRudevPage("/rud-ev/initiativemaster/default", "Initiative Master") +
                        "if (!d.getElementById('master-page').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the initiative master") +
                        "var tr = Array.prototype.filter.call(d.querySelectorAll('#master-rows tr[data-initiative]'), function (r) {"
                        " return r.querySelector('td[data-field=\"ProgramName\"]').textContent === 'Contactless card rollout'; })[0]; if (!tr) return false;"
                        "var p = tr.querySelector('td[data-field=\"ProgressCompletion\"]').textContent, c = tr.querySelector('td[data-field=\"PlannedCost\"]').textContent;"
                        "if (p !== '40%' || c !== '85,000') throw new Error('the master shows the progress ' + p + ', the cost ' + c);"
                        "return " + RudevMenuReady() + ";")}};
}

// The key metrics' ids the walk kept ("<share>,<accounts>,<deposits>,<cost>").
inline std::string MetricIdsOf(const std::string& seen) { return KeptText(seen, "metrics"); }

// Fills the metric workbook (base64 in argv[1]) into argv[2] for the key metrics argv[3] ("<share>,
// <accounts>,<deposits>,<cost>") of the year argv[4], as a person types it into a spreadsheet program:
// for Singapore and for the whole bank the actuals and budgets of January to March with the year to
// date, the share's as percentages (a percent cell holds the fraction its "%" shows), the accounts'
// February actual left blank; then the deposits and the cost as argv[6] (kRudevTypedFigures) gives
// them. With argv[5] "refused" the accounts' March actual is the text "n/a", which the upload refuses.
inline constexpr const char* kFillMetricWorkbook = R"PY(import base64, json, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb.active
head = [c.value for c in ws[1]][:11]
if head != ["Upload Type", "Metric", "Country", "Scenario", "Year", "FX", "Reporting Month", "YTD", "Jan", "Feb", "Mar"]:
    sys.exit("the header is " + repr(head))
share, accounts, deposits, cost = sys.argv[3].split(",")
typed = json.loads(sys.argv[6])
year = int(sys.argv[4])
rows = [
    [share, "SG", "actuals", 0.5847, [0.5521, 0.5713, 0.5847], True],
    [share, "SG", "budget", 0.5, [0.5, 0.5, 0.5], True],
    [accounts, "SG", "actuals", 2540, [1200, None, "n/a" if sys.argv[5] == "refused" else 1340], False],
    [accounts, "SG", "budget", 4500, [1500, 1500, 1500], False],
    [share, "GLOBAL", "actuals", 0.5912, [0.5614, 0.5743, 0.5912], True],
    [share, "GLOBAL", "budget", 0.55, [0.55, 0.55, 0.55], True],
    [accounts, "MY", "actuals", 3000, [1000, 900, 1100], False],
    [accounts, "MY", "budget", 3600, [1200, 1200, 1200], False],
]
for metric, key in ((deposits, "deposits"), (cost, "cost")):
    for place, scenarios in typed[key].items():
        for scenario, figures in scenarios.items():
            rows.append([metric, place, scenario, figures[0], figures[1:], False])
filled = 0
for metric, place, scenario, ytd, values, percent in rows:
    ws.append(["replace", metric, place, scenario, year, "constant", "Mar", ytd] + values)
    r = ws.max_row
    ws.cell(row=r, column=5).number_format = "0"
    for c in range(8, 12):
        if percent:
            ws.cell(row=r, column=c).number_format = "0.00%"
    filled += 1
wb.save(sys.argv[2])
print("filled %d rows" % filled)
)PY";

// The rollout map of the year after the Non-ITO programme came in: its country rows counted against the
// summary read back, the programme's go-live in Singapore among them, and the summary's chart drawn in colour.
inline MonthPart TheRudevRolloutMap(const std::string& year) {
  const std::string part = "see the rollout map";
  return {part,
          {PartStep(part, "the menu offers the rollout map", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Rollout map") + ";",
                    RudevMenuEntry("Rollout map") + ".click();"),
           PartStep(part, "the year's countries",
                    OnRudevPage("/rud-ev/map/default", "Rollout Map") + "var m = d.getElementById('rollout-map');"
                        "if (!m || m.getAttribute('data-loaded') !== '" + year + "') return false;" + NoFailureOnPage("the rollout map") +
                        "var sg = d.querySelector('#countries-rows tr[data-country=\"Singapore\"]'); if (!sg) throw new Error('the map shows ' + d.getElementById('countries-rows').textContent.slice(0, 300));"
                        "if (!(Number(sg.querySelector('[data-key=value]').textContent) >= 1)) throw new Error('Singapore counts ' + sg.querySelector('[data-key=value]').textContent + ' go-lives');"
                        "return true;",
                    ReadBack("map/getdatamapsummary", "{YearPeriod: [" + year + "]}")),
           PartStep(part, "the countries as stored",
                    ReadBackReady() + "var stored = w.__read.data || [], shown = d.querySelectorAll('#countries-rows tr[data-country]');"
                        "var sum = function (list, f) { return Array.prototype.reduce.call(list, function (n, x) { return n + f(x); }, 0); };"
                        "var storedLives = sum(stored, function (r) { return r.value || 0; }), shownLives = sum(shown, function (tr) { return Number(tr.querySelector('[data-key=value]').textContent.replace(/,/g, '')); });"
                        "if (stored.length !== shown.length || storedLives !== shownLives) throw new Error('the map shows ' + shown.length + ' countries with ' + shownLives +"
                        " ' go-lives, the store holds ' + stored.length + ' with ' + storedLives); return true;"),
           PartStep(part, "the summary's chart drawn in colour",
                    "var c = d.getElementById('summary-chart'); if (!c.hasAttribute('data-drawn') || !c.width || !c.height) return false;"
                    "return " + ColouredPixels("c") + " > 30;")}};
}

// The metric analysis of March: the share against the accounts, a bubble a country of the published
// values, as many as the analysis read back answers, drawn in colour, the table at the metrics'
// decimals; then the deposits against the cost, the three countries' rows as typed.
inline MonthPart TheRudevMetricAnalysis(const std::string& year) {
  const std::string part = "analyse the key metrics";
  const std::string body = "{XAxis: w.parent.share, YAxis: w.parent.accounts, BubbleSize: w.parent.accounts, Scenario: d.getElementById('ma-scenario').value,"
                           " FX: 'constant', Regions: [], Date: " + year + " * 100 + 3, Countries: []}";
  return {part,
          {PartStep(part, "the menu offers the metric analysis", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Metric analysis") + ";",
                    RudevMenuEntry("Metric analysis") + ".click();"),
           PartStep(part, "the analysis with the key metrics",
                    OnRudevPage("/rud-ev/metricanalysis/default", "Metric Analysis") +
                        "return d.getElementById('ma-form').hasAttribute('data-ready') && !!d.querySelector('#ma-x option[value=\"' + w.parent.share + '\"]');",
                    "d.getElementById('ma-x').value = w.parent.share; d.getElementById('ma-y').value = w.parent.accounts;"
                    "d.getElementById('ma-size').value = w.parent.accounts; d.getElementById('ma-fx').value = 'constant';"
                    "var m = d.getElementById('ma-mode'); m.value = 'single'; m.dispatchEvent(new w.Event('change'));"
                    "d.getElementById('ma-year').value = '" + year + "'; d.getElementById('ma-period').value = '3';"
                    "d.getElementById('ma-form').removeAttribute('data-answered'); d.getElementById('ma-show').click();"),
           PartStep(part, "March's bubbles",
                    "if (!d.getElementById('ma-form').hasAttribute('data-answered')) return false;" +
                        RudevStatus("ma-status", "^\\d+ bubbles? for ") +
                        "var n = Number(/^(\\d+)/.exec(d.getElementById('ma-status').textContent)[1]);"
                        "if (n < 1) throw new Error('the analysis says ' + d.getElementById('ma-status').textContent);"
                        "if (d.getElementById('ma-chart').getAttribute('data-drawn') !== String(n)) return false; w.__bubbles = n; return true;",
                    ReadBack("metricanalysis/getdatabubble", body)),
           PartStep(part, "the bubbles as stored, drawn in colour",
                    // A bubble for each group with all three values (Malaysia and ASIA hold the accounts alone).
                    ReadBackReady() + "var stored = (w.__read.data || []).filter(function (r) { return r.xn > 0 && r.yn > 0 && r.sizen > 0; }).length;"
                        "if (stored !== w.__bubbles || stored < 2) throw new Error('the chart draws ' + w.__bubbles + ' bubbles, the store answers ' + stored + ' complete groups');"
                        "var n = " + ColouredPixels("d.getElementById('ma-chart')") + ";"
                        "if (n <= 30) throw new Error('the chart has ' + n + ' coloured pixels');"
                        // The table: a row a bubble, the share at its two decimals, the accounts whole.
                        "var at = function (v, dec) { return Number(v).toLocaleString('en-GB', {minimumFractionDigits: dec, maximumFractionDigits: dec}); };"
                        "(w.__read.data || []).forEach(function (r) {"
                        " var tr = Array.prototype.filter.call(d.querySelectorAll('#ma-rows tr'), function (t) { return t.getAttribute('data-group') === String(r.country); })[0];"
                        " if (!tr) throw new Error('the table lists no ' + r.country);"
                        " var or = function (n, v, dec) { return n > 0 ? at(v, dec) : '\\u2013'; };"
                        " var shown = [tr.cells[1].textContent, tr.cells[2].textContent, tr.cells[3].textContent].join(' | '),"
                        "  want = [or(r.xn, r.x, 2), or(r.yn, r.y, 0), or(r.sizen, r.size, 0)].join(' | ');"
                        " if (shown !== want) throw new Error(r.country + ' shows ' + shown + ', the store ' + want + ' ' + JSON.stringify(r)); });"
                        "var my = (w.__read.data || []).filter(function (r) { return r.country === 'Malaysia'; })[0];"
                        "if (!my || my.xn !== 0 || !(my.yn > 0)) throw new Error('Malaysia is answered as ' + JSON.stringify(my));"
                        // Singapore's row as typed: March's 58.47 % and the 1,360 accounts of the validation page.
                        "var sg = Array.prototype.filter.call(d.querySelectorAll('#ma-rows tr'), function (t) { return t.getAttribute('data-group') === 'Singapore'; })[0];"
                        "var sgShown = sg ? [sg.cells[1].textContent, sg.cells[2].textContent, sg.cells[3].textContent].join(' | ') : '(none)';"
                        "if (sgShown !== '58.47 | 1,360 | 1,360') throw new Error('Singapore shows ' + sgShown + ', typed 58.47 | 1,360 | 1,360');"
                        "return true;",
                    "d.getElementById('ma-x').value = w.parent.deposits; d.getElementById('ma-y').value = w.parent.cost; d.getElementById('ma-size').value = w.parent.deposits;"
                    "d.getElementById('ma-form').removeAttribute('data-answered'); d.getElementById('ma-show').click();"),
           // The deposits against the cost: a bubble for each of the three countries, at the deposits' one
           // decimal and the cost's two, as typed for March.
           PartStep(part, "the deposits against the cost",
                    "if (!d.getElementById('ma-form').hasAttribute('data-answered')) return false;" +
                        RudevStatus("ma-status", "^\\d+ bubbles? for ") + "var typed = " + OneLine(kRudevTypedFigures) + ";"
                        "var at = function (v, dec) { return Number(v).toLocaleString('en-GB', {minimumFractionDigits: dec, maximumFractionDigits: dec}); };"
                        "[['Singapore', 'SG'], ['Malaysia', 'MY'], ['Kenya', 'KE']].forEach(function (c) {"
                        " var tr = Array.prototype.filter.call(d.querySelectorAll('#ma-rows tr'), function (t) { return t.getAttribute('data-group') === c[0]; })[0];"
                        " if (!tr) throw new Error('the table lists no ' + c[0] + ': ' + d.getElementById('ma-rows').textContent.slice(0, 300));"
                        " var shown = [tr.cells[1].textContent, tr.cells[2].textContent, tr.cells[3].textContent].join(' | '),"
                        "  want = [at(typed.deposits[c[1]].actuals[3], 1), at(typed.cost[c[1]].actuals[3], 2), at(typed.deposits[c[1]].actuals[3], 1)].join(' | ');"
                        " if (shown !== want) throw new Error(c[0] + ' shows ' + shown + ', typed ' + want); });"
                        "return " + RudevMenuReady() + ";")}};
}

// The metric half of the month: signed in again on rud-ev's page, the workbook uploaded and staged,
// checked, changed and published, the scorecard and the dashboard, the initiatives and their master grid,
// the dashboard's writes and its PDF, the rollout's exports, a removal, a new country, the scorecard tab's
// shared agenda and an enabler task, the access reports, the Non-ITO workbook processed into the register
// with its go-live on the rollout map, the metric analysis, and the share's status bounds set, published
// again and seen in the scorecard's colour.
inline std::vector<MonthPart> TheRudevMetricRoad(const std::string& pw, const std::string& year, const std::string& metrics) {
  std::vector<MonthPart> month = {RudevSignIn("sign in for the metrics", "admin", pw)};
  // The key metrics the set-up made (a browser run of its own).
  const std::string ids = toolkit::Quote(metrics);
  month.front().steps.insert(month.front().steps.begin(),
                             PartStep(month.front().name, "the key metrics of the set-up", "return true;",
                                      "var ids = " + ids + ".split(','); w.parent.share = ids[0]; w.parent.accounts = ids[1];"
                                      " w.parent.deposits = ids[2]; w.parent.cost = ids[3];"));
  month.push_back(TheRudevUpload());
  month.push_back(TheRudevValidation(year));
  month.push_back(TheRudevScorecard(year));
  month.push_back(TheRudevCountryScorecard(year));
  month.push_back(TheRudevSnapshot(year));
  month.push_back(TheRudevDashboard());
  month.push_back(TheRudevInitiatives(year));
  month.push_back(TheRudevInitiativeMaster());
  month.push_back(TheRudevSearch());
  month.push_back(TheRudevDashboardEdits());
  month.push_back(TheRudevRemoval());
  month.push_back(TheRudevCountry());
  month.push_back(TheRudevSharedAgenda());
  month.push_back(TheRudevEnablerTask());
  month.push_back(TheRudevAgendaItems());
  month.push_back(TheRudevTaskSearch());
  for (auto& part : TheRudevAccessReports()) month.push_back(part);
  month.push_back(TheRudevNonIto());
  month.push_back(TheRudevRolloutExports());
  month.push_back(TheRudevRolloutMap(year));
  month.push_back(TheRudevMetricAnalysis(year));
  for (auto& part : TheRudevStatusBounds(year)) month.push_back(part);
  // The menu's pages the month does not work on, looked at after it.
  month.push_back(PagesToLookAt(
      "the pages the month leaves",
      {{"the country snapshot", "/rud-ev/countrysnapshot/default", "var s = d.getElementById('snapshot'); return !!s && s.hasAttribute('data-loaded');"},
       {"the portfolio filter", "/rud-ev/businessconfig/default", "return !!d.getElementById('core-extract-load');"},
       {"the top menu settings", "/rud-ev/menusetting/default",
        "var r = d.getElementById('topmenu-rows'); return !!r && !/Loading/.test(r.textContent);"},
       {"the system administration", "/rud-ev/aclsysadmin/default",
        "var p = d.getElementById('sysadmin-page'); return !!p && p.hasAttribute('data-loaded');", "", "",
        {"tab-sa-sessions", "tab-sa-access", "tab-sa-groups", "tab-sa-reset"}},
       {"the configuration", "/rud-ev/acl/default", "return !!d.getElementById('tab-notifications');", "", "",
        {"tab-notifications", "tab-users", "tab-roles", "tab-menus", "tab-loginactivity", "tab-audittrail", "tab-usage"}},
       {"the rollout's go-live rows", "/rud-ev/map/details1", "var h = d.getElementById('rollout-map'); return !!h && h.hasAttribute('data-loaded');"},
       {"the rollout's slippage", "/rud-ev/map/slippage", "var h = d.getElementById('rollout-map'); return !!h && h.hasAttribute('data-loaded');"},
       {"the rollout's Gantt list", "/rud-ev/map/gantt", "var h = d.getElementById('rollout-gantt'); return !!h && h.hasAttribute('data-loaded');"},
       {"the country capability rollout", "/rud-ev/countrycapabilityrollout/default",
        "var s = d.getElementById('snapshot'); return !!s && s.hasAttribute('data-loaded');"},
       {"the country analysis", "/rud-ev/countryanalysis/default", "return !!d.querySelector('#countryanalysis-page form[data-metrics]');"},
       {"the overview", "/rud-ev/overview/default", "return !!d.getElementById('overview-links');"},
       {"the user records", "/rud-ev/acluser/crud",
        "var r = d.getElementById('usr-rows'); return !!d.getElementById('user-record-page') && !!r && !/Loading/.test(r.textContent);"},
       {"the groups", "/rud-ev/aclgroup/crud",
        "var r = d.getElementById('grp-rows'); return !!d.getElementById('group-page') && !!r && !/Loading/.test(r.textContent);"},
       {"the older sign-in page", "/rud-ev/login/default", "return !!d.querySelector('input[type=password]');"}}));
  return month;
}

}  // namespace first_run_test
