// web-cb's dashboard after the month's values are published, walked as the administrator sees it: the
// summary and the header counts, every panel the dashboard shows loaded without a failure, the charts
// drawn, the analyses of the published key metric opened with their charts and their tables, and the
// dashboard saved as PDF through its own button (the PDF kept as the walk's file "dashboard"). The
// steps expect the page the scorecard part ends on (the dashboard, with `w.parent.bmid` the key metric
// published) and leave the id of the metric's analysis there.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"

namespace first_run_test {

// Shared JavaScript of the dashboard's checks, defined by the first step's wait (window.dash):
// - failures(d): the texts of every shown failure on the page (a status line marked as an error);
// - inked(c): how many of a canvas's pixels are drawn in a colour (neither white, black nor grey),
//   which axes, grid lines and labels alone never are;
// - near(c, rgb): how many of its pixels are within a few steps of the colour (a "#rrggbb" text);
// - loaded(d, id): the element's data-loaded mark is set, and not "failed".
inline constexpr const char* kDashboardHelpers =
    "if (!window.dash) window.dash = {"
    " failures: function (d) { return Array.prototype.filter.call(d.querySelectorAll('.form-status.error'), function (s) {"
    "  return !s.hidden && s.offsetParent !== null && s.textContent.trim(); }).map(function (s) { return s.id + ': ' + s.textContent.trim(); }); },"
    " pixels: function (c) { var x = c.getContext('2d'); return x.getImageData(0, 0, c.width, c.height).data; },"
    " inked: function (c) { var p = dash.pixels(c), n = 0; for (var i = 0; i < p.length; i += 4) {"
    "  if (p[i + 3] < 200) continue; var hi = Math.max(p[i], p[i + 1], p[i + 2]), lo = Math.min(p[i], p[i + 1], p[i + 2]);"
    "  if (hi - lo > 50) n++; } return n; },"
    " near: function (c, rgb) { var p = dash.pixels(c), n = 0, r = parseInt(rgb.substr(1, 2), 16), g = parseInt(rgb.substr(3, 2), 16),"
    "  b = parseInt(rgb.substr(5, 2), 16); for (var i = 0; i < p.length; i += 4) if (p[i + 3] > 200 && Math.abs(p[i] - r) < 8 &&"
    "  Math.abs(p[i + 1] - g) < 8 && Math.abs(p[i + 2] - b) < 8) n++; return n; },"
    " loaded: function (d, id) { var e = d.getElementById(id); if (!e) throw new Error('the dashboard has no ' + id);"
    "  return e.hasAttribute('data-loaded') && e.getAttribute('data-loaded') !== 'failed'; }"
    "};";

// The status colours of web-cb's stylesheet: the scorecard's status cells (.rag-green) and the charts'
// and the tiles' green (WebCbChart, .tile-green).
inline constexpr const char* kScorecardGreen = "#2e7d32";
inline constexpr const char* kChartGreen = "#2e8b57";

// The failure texts shown on the page, as a thrown failure of the step.
inline std::string NoFailureShown(const std::string& where) {
  return "var f = dash.failures(d); if (f.length) throw new Error(" + toolkit::Quote(where + " shows a failure: ") +
         " + f.join('; '));";
}

// A chart on the dashboard drawn: its canvas exists, is marked drawn and has coloured marks on it.
inline std::string ChartDrawn(const std::string& id, const std::string& what) {
  return "(function () { var c = d.getElementById('" + id + "'); if (!c) throw new Error(" + toolkit::Quote("no chart of " + what) + ");"
         " if (!c.hasAttribute('data-drawn')) return false;"
         " if (dash.inked(c) < 30) throw new Error(" + toolkit::Quote("the chart of " + what + " is blank (") +
         " + c.getAttribute('data-drawn') + ' marks): ' + (c.closest('section') || c).textContent.replace(/\\s+/g, ' ').slice(0, 400)); return true; })()";
}

inline std::vector<MonthPart> TheWebcbDashboard() {
  std::vector<MonthPart> month;
  // The summary: the tiles hold figures (the published month's green key metrics among them), the
  // header counts, the panels each loaded without a failure, and the summary's charts drawn.
  const std::string sum = "see the dashboard's summary and panels";
  const std::string tile = "(function (id) { var t = d.getElementById(id).textContent; if (!/^\\d+$/.test(t))"
                           " throw new Error('the tile ' + id + ' shows ' + t); return Number(t); })";
  month.push_back(
      {sum,
       {PartStep(sum, "the summary's tiles",
                 std::string(kDashboardHelpers) + "if (!dash.loaded(d, 'dashboard-tiles')) return false;" + NoFailureShown("the summary") +
                     "var metrics = " + tile + "('tile-metrics'), green = " + tile + "('tile-green');"
                     "['tile-initiatives', 'tile-active', 'tile-completed', 'tile-overdue', 'tile-red', 'tile-amber', 'tile-bankwide', 'tile-cbled'].forEach(" + tile + ");"
                     "if (!metrics) throw new Error('the summary counts no key metric');"
                     "if (!green) throw new Error('the summary counts no green key metric of the published month');"
                     "return true;"),
        PartStep(sum, "the header counts",
                 "if (!dash.loaded(d, 'header-counts')) return false;" + NoFailureShown("the header counts") +
                     "['count-cbled', 'count-bankwide', 'count-high', 'count-medium', 'count-remaining', 'count-finished'].forEach(" + tile + ");"
                     "return true;"),
        // Each count under a label that says what it counts: the summary's by the dashboard's completion
        // rule (the dates, or the set-complete flag), the header's by the finish date alone.
        PartStep(sum, "the counts say what they count",
                 "var label = function (id) { return d.getElementById(id).parentNode.querySelector('.tile-label').textContent; };"
                 "var want = {'tile-active': 'Initiatives still within their dates', 'tile-completed': 'Initiatives set complete', 'tile-overdue': 'Initiatives past their end dates, not set complete',"
                 " 'count-remaining': 'Finish date later this year', 'count-finished': 'Finish date passed this year'};"
                 "Object.keys(want).forEach(function (id) { if (label(id) !== want[id]) throw new Error('the count ' + id + ' is labelled ' + label(id)); });"
                 "if (!/whatever progress it records/.test(d.getElementById('dashboard-completion-rule').textContent))"
                 " throw new Error('the summary does not say how it counts completion'); return true;"),
        // Every country of the metric status per country once, under its own major region of the master
        // (the region page's list, as the store holds it).
        PartStep(sum, "the metric status per country by region",
                 "if (w.__master === undefined) { w.__master = null; w.WebCb.post('region/getdata', {}).then(function (r) {"
                 " w.__master = r.Data || []; }); } if (!w.__master) return false;"
                 "var own = {}; w.__master.forEach(function (r) { if (!r.IsDeleted) own[r.Country] = r.Major_Region; });"
                 "var seen = {}; Array.prototype.forEach.call(d.querySelectorAll('#dashboard-country-rows tr:not([data-message])'), function (tr) {"
                 " var country = tr.cells[0].textContent, major = tr.cells[1].textContent;"
                 " if (seen[country]) throw new Error(country + ' is listed under ' + seen[country] + ' and ' + major); seen[country] = major;"
                 " if (own[country] !== undefined && own[country] !== major) throw new Error(country + ' is listed under ' + major + ', its region is ' + own[country]); });"
                 "if (!Object.keys(seen).length) throw new Error('the metric status per country lists no country'); return true;"),
        PartStep(sum, "the panels loaded",
                 "var ids = ['panel-scorecard', 'panel-initiativetab', 'panel-sharedagenda', 'task-panel', 'dashboard-scinit', 'dashboard-edits'];"
                 "var waiting = ids.filter(function (id) { return !dash.loaded(d, id); }); if (waiting.length) return false;" +
                     NoFailureShown("the dashboard") +
                     "var empty = Array.prototype.filter.call(d.querySelectorAll('#panel-sharedagenda td, #panel-initiativetab td, #task-panel td'),"
                     " function (td) { return /Loading/.test(td.textContent); }); if (empty.length) return false;"
                     // The key metric form shows the first category's key metrics to whoever may change them.
                     "if (!d.querySelector('.bm-frame').hidden && !d.querySelector('#bm-rows tr.bm-row'))"
                     " throw new Error('the key metric form shows ' + d.getElementById('bm-rows').textContent);"
                     "return true;"),
        PartStep(sum, "the summary's charts drawn",
                 "return " + ChartDrawn("chart-status", "the metric statuses") + " && " + ChartDrawn("chart-lifecycles", "the life cycles") +
                     " && " + ChartDrawn("chart-regions", "the regions") + " && " + ChartDrawn("chart-panel-lifecycles", "the panel's life cycles") +
                     " && (function () { var n = dash.near(d.getElementById('chart-status'), '" + kChartGreen + "');"
                     " if (!n) throw new Error('the chart of the metric statuses has no bar in the status green'); return true; })();",
                 "var c = w.WebCbScorecard.categories().filter(function (c) { return (c.BusinessMetric || []).some(function (m) {"
                 " return m.Id === w.parent.bmid; }); })[0]; d.getElementById('detail-category').value = c.Idx;"
                 " d.getElementById('detail-show').click();"),
        PartStep(sum, "the scorecard detail of the published metric's category",
                 "if (d.getElementById('panel-scorecard-detail').getAttribute('data-loaded') !== '1') return false;" +
                     NoFailureShown("the scorecard detail") +
                     "return !!d.querySelector('#detail-rows tr.detail-row, #detail-rows tr[data-message]');")}});
  // The analyses of the published key metric: its country analysis, the chosen country's trend line,
  // the full-year ranking and the ranking of every key metric, each a chart with coloured marks and its
  // table a click away.
  const std::string an = "open the analyses of the published key metric";
  const std::string sections = "['an-countries', 'an-ranking', 'an-trend', 'an-metrics']";
  month.push_back(
      {an,
       {PartStep(an, "the analysis panel offers the key metric",
                 "var tab = d.getElementById('tab-analyses'); if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return false; }"
                 "var m = d.querySelector('#an-metric option[value=\"' + w.parent.bmid + '\"]');"
                 "if (!m || !d.querySelector('#an-country option')) return false;"
                 "d.getElementById('panel-scorecard-analysis').scrollIntoView(); return true;",
                 "d.getElementById('an-metric').value = w.parent.bmid; d.getElementById('an-show').click();"),
        PartStep(an, "the four analyses with their charts",
                 "if (d.getElementById('panel-scorecard-analysis').getAttribute('data-loaded') !== '1') return false;" +
                     NoFailureShown("the metric analysis") +
                     "var missing = " + sections + ".filter(function (id) { return !d.getElementById(id); });"
                     "if (missing.length) throw new Error('the analysis lacks ' + missing.join(', '));"
                     "var rows = function (id) { return d.querySelectorAll('#' + id + '-rows tr:not([data-message])').length; };"
                     "['an-countries', 'an-ranking', 'an-metrics'].forEach(function (id) { if (!rows(id)) throw new Error("
                     " d.getElementById(id + '-title').textContent + ' has no row: ' + d.getElementById(id + '-status').textContent); });"
                     "return " + ChartDrawn("an-countries-chart", "the country analysis") + " && " +
                     ChartDrawn("an-ranking-chart", "the full-year ranking") + " && " + ChartDrawn("an-trend-chart", "the trend line") +
                     " && " + ChartDrawn("an-metrics-chart", "the metrics ranking") + ";",
                 "Array.prototype.forEach.call(d.querySelectorAll('#an-sections details.chart-table > summary'), function (s) { s.click(); });"),
        PartStep(an, "each analysis's table a click away",
                 "return " + sections + ".every(function (id) { var t = d.getElementById(id + '-table'), box = t.closest('details');"
                 " if (!box.open) return false; if (t.offsetParent === null) throw new Error('the table of ' + id + ' stays hidden');"
                 " if (!/\\S/.test(d.getElementById(id + '-rows').textContent)) throw new Error('the table of ' + id + ' is empty');"
                 " return true; });")}});

  // The dashboard saved as PDF through its button; the page offers the PDF's link (and opens it).
  const std::string pdf = "save the dashboard as PDF";
  month.push_back(
      {pdf,
       {PartStep(pdf, "the dashboard's Save as PDF",
                 "var tab = d.getElementById('tab-summary'); if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return false; }"
                 "var b = d.getElementById('dashboard-save-pdf'); return !!b && !b.disabled;",
                 "w.open = function (href) { w.__opened = href; return null; }; d.getElementById('dashboard-save-pdf').click();"),
        PartStep(pdf, "the PDF is ready",
                 "var st = d.getElementById('dashboard-pdf-status'); if (st.hidden) return false;"
                 "if (st.classList.contains('error')) throw new Error(st.textContent);"
                 "if (st.textContent !== 'The PDF is ready.') return false;"
                 "var a = d.getElementById('dashboard-pdf-link'); if (a.hidden || !/\\.pdf$/.test(a.getAttribute('href')))"
                 " throw new Error('the PDF\\'s link: ' + a.getAttribute('href'));"
                 "if (w.__opened !== a.href) throw new Error('the page opened ' + w.__opened + ', not the PDF');"
                 "return true;",
                 FetchFile("dashboard", "d.getElementById('dashboard-pdf-link').href")),
        ReadFileStep(pdf, "dashboard")}});
  return month;
}

}  // namespace first_run_test
