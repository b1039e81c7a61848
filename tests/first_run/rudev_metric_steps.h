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
                        "if (rows.length !== 8) throw new Error('the review shows ' + rows.length + ' rows');"
                        "var last = function (tr) { return tr.cells[tr.cells.length - 1].textContent; };"
                        "var states = Array.prototype.map.call(rows, last);"
                        "if (states.join('|') !== 'OK|OK|Mar is not a number|OK|OK|OK|OK|OK') throw new Error('the review says ' + states.join('|'));"
                        "if (d.getElementById('metric-upload-summary').textContent !== '8 rows read, 1 with problems.')"
                        " throw new Error('the summary says ' + d.getElementById('metric-upload-summary').textContent); return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the workbook with a refused value not processed",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden) return false;"
                    "if (st.textContent !== 'One row has problems: correct the workbook and upload it again before processing.')"
                    " throw new Error('the page says ' + st.textContent); return true;",
                    PickFile("metric-upload-file", "rudev-filled.xlsx", "March metrics corrected.xlsx", "metric-upload-send")),
           PartStep(part, "the corrected workbook reviewed",
                    Picked() + RudevStatus("metric-upload-status", "^Uploaded March metrics corrected\\.xlsx\\.") +
                        "var rows = " + reviewRows + "; if (rows.length !== 8) return false;"
                        "var cells = function (i) { return Array.prototype.map.call(rows[i].cells, function (c) { return c.textContent; }); };"
                        "var bad = Array.prototype.filter.call(rows, function (tr) { return tr.cells[tr.cells.length - 1].textContent !== 'OK'; });"
                        "if (bad.length) throw new Error('the review says ' + bad[0].textContent);"
                        "w.__review = [cells(0), cells(2)]; return true;",
                    "d.getElementById('metric-process-send').click();"),
           PartStep(part, "the values staged",
                    "var st = d.getElementById('metric-process-status'); if (st.hidden || /^Processing/.test(st.textContent)) return false;"
                    "if (st.classList.contains('error')) throw new Error(st.textContent);"
                    // The share is not summed into region totals (its GLOBAL figures are typed): the page names
                    // it rather than saying every total was updated.
                    "var m = /^Staged (\\d+) values? for validation; the region totals are updated, except for (.+), which is not summed into region totals /.exec(st.textContent);"
                    "if (!m || m[2] !== " + toolkit::Quote(kRudevShare) + ") throw new Error('the page says ' + st.textContent);"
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
                        "if (jan.value !== '1,200' || feb.value !== '0' || i.value !== '1,340')"
                        " throw new Error('Singapore shows ' + [jan.value, feb.value, i.value].join(' | '));"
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
                        // The typed 59.0 % as a percentage with the metric's one decimal, the count as a whole number.
                        "if (share.CurrentYTDValue !== 59 || accounts.CurrentYTDValue !== 5540) throw new Error('the store holds the years to date ' +"
                        " share.CurrentYTDValue + ' and ' + accounts.CurrentYTDValue + '; ' + say);"
                        "if (s[3] !== '59.0 %' || s[5] !== '7.3 %' || s[6] !== '59.0 %') throw new Error(say);"
                        // The accounts summed over Singapore and Malaysia: 2,540 + 3,000 against 4,500 + 3,600.
                        "if (a[3] !== '5,540' || a[4] !== '(2,560)' || a[5] !== '(31.6 %)') throw new Error(say);"
                        // The statuses by name: March's green, and none where no threshold gives one.
                        "var colour = function (id) { return (rag[id] || {}).Mar; };"
                        "if (colour(w.parent.share) !== 'green' || s[s.length - 1] !== 'Green') throw new Error('the share\\'s status: ' + colour(w.parent.share) + ', shown ' + s[s.length - 1]);"
                        "if (colour(w.parent.accounts) !== '' || a[a.length - 1] !== '\\u2013') throw new Error('the accounts\\' status: ' + colour(w.parent.accounts) + ', shown ' + a[a.length - 1]);"
                        "return " + RudevMenuReady() + ";",
                    // The menu's "Initiatives" is another tab of this page: only the address changes.
                    RudevMenuEntry("Initiatives") + ".click();")}};
}

// Singapore's scorecard of the year: its own figures (the share's 58.5 % against a budget of 50 %, the
// accounts' 2,540 against 4,500) with their better/worse shares of the budget and Singapore's own
// status colours as publishing stored them for its code, never its region's.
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
                        " throw new Error('ASIA shows the share ' + s.join(' | ') + '; the accounts ' + a.join(' | ')); return true;"),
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
                        "if (s[3] !== '58.5 %' || s[4] !== '8.5 %' || s[5] !== '17.0 %') throw new Error(say);"
                        "if (a[3] !== '2,540' || a[4] !== '(1,960)' || a[5] !== '(43.6 %)') throw new Error(say);"
                        "var rag = {}; (w.__read.data.BusinessMetricsRAGData || []).forEach(function (r) { if (r.Country !== 'SG') throw new Error('the view reads the status rows of ' + r.Country); rag[r.BMId] = r; });"
                        "var word = function (c) { return {green: 'Green', amber: 'Amber', red: 'Red'}[c] || '\u2013'; };"
                        "[[w.parent.share, s], [w.parent.accounts, a]].forEach(function (m) {"
                        " var stored = (rag[m[0]] || {}).Mar || '', shown = m[1][m[1].length - 1];"
                        " if (shown !== word(stored)) throw new Error('March of ' + m[0] + ' is stored ' + stored + ', shown ' + shown); });"
                        "if ((rag[w.parent.share] || {}).Mar !== 'green') throw new Error('the share has no green March in Singapore: ' + JSON.stringify(rag[w.parent.share]));"
                        "return " + RudevMenuReady() + ";",
                    RudevMenuEntry("Initiatives") + ".click();")}};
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
                        "return " + RudevMenuReady() + ";")}};
}

// The key metrics' ids the walk kept ("<share>,<accounts>").
inline std::string MetricIdsOf(const std::string& seen) { return KeptText(seen, "metrics"); }

// Fills the metric workbook (base64 in argv[1]) into argv[2] for the key metrics argv[3] ("<share>,
// <accounts>") of the year argv[4], as a person types it into a spreadsheet program: for Singapore and
// for the whole bank the actuals and budgets of January to March with the year to date, the share's as
// percentages (a percent cell holds the fraction its "%" shows), the accounts' February actual left blank. With argv[5] "refused" the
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
    [share, "SG", "actuals", 0.585, [0.552, 0.571, 0.585], True],
    [share, "SG", "budget", 0.5, [0.5, 0.5, 0.5], True],
    [accounts, "SG", "actuals", 2540, [1200, None, "n/a" if sys.argv[5] == "refused" else 1340], False],
    [accounts, "SG", "budget", 4500, [1500, 1500, 1500], False],
    [share, "GLOBAL", "actuals", 0.59, [0.561, 0.574, 0.59], True],
    [share, "GLOBAL", "budget", 0.55, [0.55, 0.55, 0.55], True],
    [accounts, "MY", "actuals", 3000, [1000, 900, 1100], False],
    [accounts, "MY", "budget", 3600, [1200, 1200, 1200], False],
]
filled = 0
for metric, place, scenario, ytd, values, percent in rows:
    ws.append(["replace", metric, place, scenario, year, "constant", "Mar", ytd] + values)
    r = ws.max_row
    ws.cell(row=r, column=5).number_format = "0"
    for c in range(8, 12):
        if percent:
            ws.cell(row=r, column=c).number_format = "0.0%"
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
// values, as many as the analysis read back answers, drawn in colour.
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
                        // The table: a row a bubble, the share at its one decimal, the accounts whole.
                        "var at = function (v, dec) { return Number(v).toLocaleString('en-GB', {minimumFractionDigits: dec, maximumFractionDigits: dec}); };"
                        "(w.__read.data || []).forEach(function (r) {"
                        " var tr = Array.prototype.filter.call(d.querySelectorAll('#ma-rows tr'), function (t) { return t.getAttribute('data-group') === String(r.country); })[0];"
                        " if (!tr) throw new Error('the table lists no ' + r.country);"
                        " var or = function (n, v, dec) { return n > 0 ? at(v, dec) : '\\u2013'; };"
                        " var shown = [tr.cells[1].textContent, tr.cells[2].textContent, tr.cells[3].textContent].join(' | '),"
                        "  want = [or(r.xn, r.x, 1), or(r.yn, r.y, 0), or(r.sizen, r.size, 0)].join(' | ');"
                        " if (shown !== want) throw new Error(r.country + ' shows ' + shown + ', the store ' + want + ' ' + JSON.stringify(r)); });"
                        "var my = (w.__read.data || []).filter(function (r) { return r.country === 'Malaysia'; })[0];"
                        "if (!my || my.xn !== 0 || !(my.yn > 0)) throw new Error('Malaysia is answered as ' + JSON.stringify(my));"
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
                                      "w.parent.share = " + ids + ".split(',')[0]; w.parent.accounts = " + ids + ".split(',')[1];"));
  month.push_back(TheRudevUpload());
  month.push_back(TheRudevValidation(year));
  month.push_back(TheRudevScorecard(year));
  month.push_back(TheRudevCountryScorecard(year));
  month.push_back(TheRudevDashboard());
  month.push_back(TheRudevInitiatives(year));
  month.push_back(TheRudevInitiativeMaster());
  month.push_back(TheRudevDashboardEdits());
  month.push_back(TheRudevRemoval());
  month.push_back(TheRudevCountry());
  month.push_back(TheRudevSharedAgenda());
  month.push_back(TheRudevEnablerTask());
  month.push_back(TheRudevAgendaItems());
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
