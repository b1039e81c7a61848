// rud-ev's dashboard after the month's values are published, walked as the administrator sees it: the
// summary's tiles and its table of key metrics by status against the summary's data read back, the
// header counts and the initiatives' panel loaded without a failure, and the summary's chart drawn. The
// steps expect the dashboard with its initiatives tab asked for (the menu's "Initiatives") and leave it there.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The pixels of the canvas (a JavaScript expression) drawn in a colour (not grey, not see-through).
inline std::string ColouredPixels(const std::string& canvas) {
  return "(function (c) { var p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
         " for (var i = 0; i < p.length; i += 4) { if (p[i + 3] < 200) continue; var hi = Math.max(p[i], p[i + 1], p[i + 2]),"
         " lo = Math.min(p[i], p[i + 1], p[i + 2]); if (hi - lo > 50) n++; } return n; })(" + canvas + ")";
}

inline MonthPart TheRudevDashboard() {
  const std::string part = "see the dashboard's summary";
  const std::string tile = "var tile = function (id) { var t = d.getElementById(id).textContent; if (!/^[\\d,]+$/.test(t))"
                           " throw new Error('the tile ' + id + ' shows ' + t); return Number(t.replace(/,/g, '')); };";
  return {part,
          {PartStep(part, "the dashboard's initiatives tab from the menu",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "if (d.getElementById('tab-initiatives').getAttribute('aria-selected') !== 'true' || d.getElementById('dashboard-part-initiatives').hidden) return false;"
                        "var s = d.getElementById('dashboard-summary'); if (!s.hasAttribute('data-loaded')) return false;" +
                        NoFailureOnPage("the dashboard") + "return true;",
                    ReadBack("dashboard/getdata")),
           PartStep(part, "the summary as stored",
                    ReadBackReady() + tile + "var g = w.__read.data || {}, st = g.MetricStatus || {};"
                        "var shown = {initiatives: tile('tile-initiatives'), metrics: tile('tile-metrics')};"
                        "if (shown.initiatives !== (g.Initiatives || 0) || shown.metrics !== (g.Metrics || 0))"
                        " throw new Error('the tiles show ' + JSON.stringify(shown) + ', the summary holds ' + g.Initiatives + ' and ' + g.Metrics);"
                        "if (shown.metrics < 2) throw new Error('the summary counts ' + shown.metrics + ' key metrics');"
                        "var rows = Array.prototype.map.call(d.querySelectorAll('#table-status tbody tr'), function (tr) { return tr.cells[0].textContent + '=' + tr.cells[1].textContent; });"
                        "var want = ['Red=' + (st.Red || 0), 'Amber=' + (st.Amber || 0), 'Green=' + (st.Green || 0), 'No status=' + (st.None || 0)];"
                        "if (rows.join() !== want.join()) throw new Error('the table of statuses shows ' + rows.join() + ', the summary holds ' + want.join());"
                        // The published greens of the whole bank's March count green (the share, and the deposits and
                        // the cost, better than their budgets); the accounts' metric, which has no status on the
                        // scorecard, counts in no colour, and the page says so.
                        "if (st.Green !== 3 || st.None !== shown.metrics - 3) throw new Error('the statuses count ' + JSON.stringify(st));"
                        "var note = d.getElementById('status-note'); if (!note || note.offsetParent === null || !/without a status .* \u201cNo status\u201d/.test(note.textContent))"
                        " throw new Error('the statuses count ' + JSON.stringify(st) + ' with no word on the key metric without a status');"
                        // Completed and overdue apart: the tile of the done ones is the summary's completed
                        // less its overdue.
                        "var cmp = g.InitiativeComparison || {}, done = tile('tile-completed'), overdue = tile('tile-overdue'), active = tile('tile-active');"
                        "if (done !== (cmp.Completed || 0) - (cmp.Overdue || 0) || overdue !== (cmp.Overdue || 0) || active !== (cmp.Active || 0))"
                        " throw new Error('the tiles show ' + [active, done, overdue].join('/') + ', the summary holds ' + JSON.stringify(cmp)); return true;"),
           PartStep(part, "the header counts and the panel",
                    tile + "var counts = ['count-cbled', 'count-bankwide', 'count-high', 'count-medium', 'count-remaining', 'count-ytd'];"
                        "if (counts.some(function (id) { return d.getElementById(id).textContent === '\\u2026'; })) return false;"
                        "counts.forEach(tile);"
                        "if (/Loading/.test(d.getElementById('panel-rows').textContent)) return false;" +
                        NoFailureOnPage("the dashboard's panel") + "return true;"),
           PartStep(part, "the chart of the statuses drawn",
                    "var c = d.querySelector('#figure-status canvas'); if (!c) throw new Error('no chart of the statuses');"
                    "if (!c.hasAttribute('data-drawn') || !c.width || !c.height) return false;"
                    "return " + ColouredPixels("c") + " > 30;")}};
}

}  // namespace first_run_test
