// rud-ev's month, the scorecard tab's own lists and the masters that colour and place its figures: the
// shared agenda (an item of the category's summary driver added, changed and removed, each save read back
// through sharedagenda/getdata and matched with the page's rows; then the driver given two items, the
// first removed later in the month, agenda_steps.h), an enabler task added in a cell and
// changed in place (read back through the dashboard's panel answer), the country added on the country
// master and then offered by the scorecard's pickers and the validation grid, and the share's status
// bounds set on their master, published again and seen in the scorecard's colour of March, the stored
// bounds matched with the page's.
#pragma once

#include <string>
#include <vector>

#include "agenda_steps.h"
#include "month_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The summary driver of the walk's category (made on the dashboard's driver editor) and the country the
// walk adds.
inline constexpr const char* kRudevDriverCode = "SBD1";
inline constexpr const char* kRudevNewCountry = "Vietnam";

// The step that opens the menu's entry `title` once the menu offers it ("the menu offers <what>").
inline std::string RudevMenuOpens(const std::string& part, const std::string& title, const std::string& what) {
  return PartStep(part, "the menu offers " + what, "return " + RudevMenuReady() + " && !!" + RudevMenuEntry(title) + ";",
                  RudevMenuEntry(title) + ".click();");
}

// The country master reached by the menu's "Masters": Vietnam added to ASEAN in ASIA (its code typed in
// small letters, kept in capitals), listed, and the list read back.
inline MonthPart TheRudevCountry() {
  const std::string part = "add a country";
  std::vector<std::string> steps = {RudevMenuOpens(part, "Masters", "the masters")};
  for (auto& s : RudevMasterSteps(part, "country", "/rud-ev/m/region", "/rud-ev/m/region", "Countries and Regions", "country",
                                  TypeInto("country-Country", kRudevNewCountry) + TypeInto("country-CountryCode", "vn") +
                                      TypeInto("country-Region", "ASEAN") + TypeInto("country-Major_Region", "ASIA") +
                                      TypeInto("country-Latitude", "14.06") + TypeInto("country-Longitude", "108.28"),
                                  kRudevNewCountry, {"VN", kRudevNewCountry, "ASEAN", "ASIA", "14.06", "108.28"}, "m/getregionlist",
                                  "w.__read.data.length"))
    steps.push_back(s);
  return {part, steps};
}

// The scorecard's region picker offers the new country under its major region.
inline std::string RudevCountryOffered() {
  return "var r = d.getElementById('sc-region'); if (!Array.prototype.some.call(r.options, function (o) { return o.value === 'ASIA'; })) return false;"
         "var before = r.value; r.value = 'ASIA'; r.dispatchEvent(new w.Event('change'));"
         "var offered = Array.prototype.map.call(d.getElementById('sc-country').options, function (o) { return o.value; });"
         "r.value = before; r.dispatchEvent(new w.Event('change'));"
         "if (offered.indexOf(" + toolkit::Quote(kRudevNewCountry) + ") < 0) throw new Error('the scorecard offers in ASIA ' + offered.join());";
}

// The rows of the shared agenda, each as the page shows it, and the items of the agenda read back.
inline constexpr const char* kRudevAgendaShown =
    "var agendaRow = function () { return d.querySelector('#agenda-body tr.agenda-item[data-driver=\"SBD1\"]'); };"
    "var shownItem = function () { var tr = agendaRow(); return [tr.querySelector('.agenda-name').value, tr.querySelector('.agenda-rag').value,"
    " tr.querySelector('.agenda-leads').value].join(' | '); };"
    "var storedItems = function () { var all = []; (w.__read.data || []).forEach(function (c) { (c.SharedAgendaDrivers || []).forEach(function (i) { all.push(i); }); }); return all; };"
    "var matchShown = function () { var all = storedItems(), shown = d.querySelectorAll('#agenda-body tr.agenda-item').length;"
    " if (all.length !== shown) throw new Error('the page lists ' + shown + ' agenda rows, the store answers ' + all.length);"
    " return all.filter(function (i) { return i.CreatedBy; }); };";

// Types the item of the category's driver and saves the agenda.
inline std::string RudevAgendaItem(const std::string& name, const std::string& rag, const std::string& leads) {
  return "var tr = d.querySelector('#agenda-body tr.agenda-item[data-driver=\"SBD1\"]');"
         "var set = function (cls, v) { var i = tr.querySelector(cls); i.value = v; i.dispatchEvent(new w.Event('input', {bubbles: true}));"
         " i.dispatchEvent(new w.Event('change', {bubbles: true})); };"
         "set('.agenda-name', " + toolkit::Quote(name) + "); set('.agenda-rag', " + toolkit::Quote(rag) + "); set('.agenda-leads', " +
         toolkit::Quote(leads) + ");"
         "d.getElementById('agenda-save').click();";
}

// The agenda saved and drawn again with the item as typed; then read back.
inline std::string RudevAgendaSaved(const std::string& shown) {
  return RudevStatus("agenda-status", "^The agenda is saved\\.$") + kRudevAgendaShown +
         "if (!d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') || !agendaRow()) return false;"
         "if (shownItem() !== " + toolkit::Quote(shown) + ") throw new Error('the agenda shows ' + shownItem()); return true;";
}

// The item stored as the page shows it (`name` "" for none stored).
inline std::string RudevAgendaStored(const std::string& name, const std::string& rag, const std::string& leads) {
  std::string check = ReadBackReady() + kRudevAgendaShown + "var kept = matchShown();";
  if (name.empty())
    return check + "if (kept.length) throw new Error('the store still holds ' + JSON.stringify(kept).slice(0, 300));";
  return check + "var one = kept[0] || {};"
                 "if (kept.length !== 1 || one.Name !== " + toolkit::Quote(name) + " || one.RAG !== " + toolkit::Quote(rag) +
         " || (one.Leads || []).join(', ') !== " + toolkit::Quote(leads) + " || one.SCId !== 'SC1' || one.BDId !== 'SBD1' || one.CreatedBy !== 'admin')"
         " throw new Error('the store holds the agenda items ' + JSON.stringify(kept).slice(0, 400));";
}

// The shared agenda of the scorecard tab: the category's driver offers an item, which is added, changed
// and removed (emptied), each save read back; the country added in the set-up is offered by the pickers.
inline MonthPart TheRudevSharedAgenda() {
  const std::string part = "keep the shared agenda";
  const std::string first = "Open accounts in the app", changed = "Open accounts and cards in the app";
  return {part,
          {RudevMenuOpens(part, "Scorecard tab", "the scorecard tab"),
           PartStep(part, "the agenda with the category's driver",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "if (!d.getElementById('panel-sharedagenda').hasAttribute('data-loaded')) return false;" +
                        NoFailureOnPage("the shared agenda") + kRudevAgendaShown +
                        "if (!agendaRow()) throw new Error('the agenda shows ' + d.getElementById('agenda-body').textContent.slice(0, 300));"
                        "if (agendaRow().parentNode.querySelector('th[scope=rowgroup]').textContent !== " + toolkit::Quote(kRudevCategory) + ")"
                        " throw new Error('the agenda\\'s category is ' + agendaRow().parentNode.querySelector('th').textContent);"
                        "if (shownItem() !== ' |  | ') throw new Error('the driver\\'s new item shows ' + shownItem());"
                        "if (d.getElementById('agenda-actions').hidden) throw new Error('no save button for the administrator');" +
                        RudevCountryOffered() + "return true;",
                    RudevAgendaItem(first, "amber", "Rita Analyst, Branch heads")),
           PartStep(part, "the item listed", RudevAgendaSaved(first + " | amber | Rita Analyst, Branch heads"), ReadBack("sharedagenda/getdata")),
           PartStep(part, "the item as stored", RudevAgendaStored(first, "amber", "Rita Analyst, Branch heads") + "return true;",
                    RudevAgendaItem(changed, "green", "Rita Analyst")),
           PartStep(part, "the item changed", RudevAgendaSaved(changed + " | green | Rita Analyst"), ReadBack("sharedagenda/getdata")),
           PartStep(part, "the change as stored", RudevAgendaStored(changed, "green", "Rita Analyst") + "return true;",
                    RudevAgendaItem("", "", "")),
           PartStep(part, "the item removed", RudevAgendaSaved(" |  | "), ReadBack("sharedagenda/getdata")),
           PartStep(part, "the agenda as stored without it", RudevAgendaStored("", "", "") + "return true;")}};
}

// The two items the administrator gives the category's driver on the scorecard tab's agenda, the first
// of which is removed later in the month.
inline AgendaPage RudevAgendaPage() {
  return {"w.RudEv.post", OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives"), kRudevDriverCode};
}
inline AgendaItem RudevAgendaFirst() { return {"Pilot the app in ten branches", "amber", "Rita Analyst"}; }
inline AgendaItem RudevAgendaSecond() { return {"Train branch advisers on the app", "green", "Branch heads, Rita Analyst"}; }

// The driver given two items on the scorecard tab, saved and seen in order after a reload and as stored.
inline MonthPart TheRudevAgendaItems() {
  const std::string part = "give a driver two agenda items";
  return {part, AgendaTwoItemsSteps(part, RudevAgendaPage(), RudevAgendaFirst(), RudevAgendaSecond(), "return " + RudevMenuReady() + ";")};
}

// The first of the two removed on the scorecard tab (reached by the menu), saved, and after a reload
// the page and the store hold the second alone.
inline MonthPart TheRudevAgendaRemoval() {
  const std::string part = "remove an agenda item";
  std::vector<std::string> steps = {RudevMenuOpens(part, "Scorecard tab", "the scorecard tab")};
  for (auto& s : AgendaRemovalSteps(part, RudevAgendaPage(), RudevAgendaFirst(), RudevAgendaSecond(), "return " + RudevMenuReady() + ";"))
    steps.push_back(s);
  return {part, steps};
}

// An enabler task added in the cell of the life cycle, the category and its driver, listed by names,
// then changed in place; each time the panel's tasks read back.
inline MonthPart TheRudevEnablerTask() {
  const std::string part = "keep an enabler task";
  const std::string name = "Branch staff on the app", renamed = "Branch staff onboarded on the app";
  const std::string panel = "{Region: [], Country: [], Low: true, Medium: true, High: true, Primary: true, Secondary: true, CBLead: true,"
                            " BankWide: true, IsExellerator: true, IsOperationalExcellence: true, Task: true, StartDate: '', EndDate: ''}";
  const std::string row = "var taskRows = " + RecordRows("#task-rows tr[data-task]") + ";"
                          "var cellsOf = function (tr) { return Array.prototype.slice.call(tr.cells, 0, 6).map(function (c) { return c.textContent; }).join(' | '); };";
  auto listed = [&](const std::string& n, const std::string& owner) {
    return row + "if (!d.getElementById('task-panel').hasAttribute('data-loaded')) return false;"
                 "var want = " + toolkit::Quote(n + " | " + owner + " | Key enabler | Onboard | " + kRudevCategory + " | Deposit growth levers") + ";"
                 "if (taskRows.length !== 1 || cellsOf(taskRows[0]) !== want) throw new Error('the tasks show ' + taskRows.map(cellsOf).join('; ') + ', not ' + want);";
  };
  auto stored = [&](const std::string& n, const std::string& owner) {
    return ReadBackReady() + row + "var tasks = (w.__read.data && w.__read.data.TaskList) || [], t = tasks[0] || {};"
           "if (tasks.length !== taskRows.length) throw new Error('the page lists ' + taskRows.length + ' tasks, the store answers ' + tasks.length);"
           "if (t.Name !== " + toolkit::Quote(n) + " || t.Owner !== " + toolkit::Quote(owner) + " || t.LifeCycleId !== 'ONB' || t.SCCategory !== 'SC1' ||"
           " t.BusinessDriverId !== 'SBD1' || t.TaskType !== 'KeyEnablers' || taskRows[0].getAttribute('data-task') !== t.Id)"
           " throw new Error('the store holds the task ' + JSON.stringify(t).slice(0, 400));";
  };
  return {part,
          {PartStep(part, "the task form with the cell's masters",
                    "if (!d.getElementById('task-panel').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the enabler tasks") +
                        "if (d.getElementById('task-form').hidden) throw new Error('no task form for the administrator');"
                        "return !!d.querySelector('#task-lifecycle option[value=\"ONB\"]') && !!d.querySelector('#task-category option[value=\"SC1\"]');",
                    "d.getElementById('task-lifecycle').value = 'ONB'; var c = d.getElementById('task-category'); c.value = 'SC1';"
                    "c.dispatchEvent(new w.Event('change')); var dr = d.getElementById('task-driver'); dr.value = 'SBD1';"
                    "if (dr.value !== 'SBD1') throw new Error('the drivers offered: ' + Array.prototype.map.call(dr.options, function (o) { return o.textContent; }).join());" +
                        TypeInto("task-name", name) + TypeInto("task-owner", "Rita Analyst") +
                        TypeInto("task-description", "Every branch adviser opens accounts on the app") + "d.getElementById('task-save').click();"),
           PartStep(part, "the task listed by names", RudevStatus("task-status", "^The task is saved\\.$") + listed(name, "Rita Analyst") + "return true;",
                    ReadBack("dashboard/getpaneldata", panel)),
           PartStep(part, "the task as stored", stored(name, "Rita Analyst") + "w.__task = t.Id; return true;",
                    "d.querySelector('#task-rows tr[data-task] [data-edit-task]').click();"),
           PartStep(part, "the task's editor",
                    "var e = d.querySelector('#task-rows tr.task-editor[data-task-editor=edit]'); if (!e) return false;"
                    "if (d.getElementById('task-edit-name').value !== " + toolkit::Quote(name) + ") throw new Error('the editor shows ' + d.getElementById('task-edit-name').value);"
                    "return true;",
                    TypeInto("task-edit-name", renamed) + TypeInto("task-edit-owner", "Branch heads") + "d.getElementById('task-edit-save').click();"),
           PartStep(part, "the task changed",
                    RudevStatus("task-list-status", "^The task " + renamed + " is changed\\.$") + listed(renamed, "Branch heads") +
                        "if (d.querySelector('#task-rows tr.task-editor')) return false; return true;",
                    ReadBack("dashboard/getpaneldata", panel)),
           PartStep(part, "the change as stored", stored(renamed, "Branch heads") + "return " + RudevMenuReady() + ";")}};
}

// The share's status bounds set on their master (an amber band of 5 to 10 per cent better than budget,
// green above 10) and the cost's (better when lower: green above 5 per cent under budget, amber up to
// it, red for the rest), the list read back; the figures published again; March of the share, 7.5 %
// better than budget, then amber on the scorecard as the published status rows hold it, and the cost
// green for the whole bank, red in Singapore and amber in Malaysia, each view as its own status rows hold it.
inline std::vector<MonthPart> TheRudevStatusBounds(const std::string& year) {
  const std::string part = "set the share's status bounds";
  const std::string shareRow = "d.querySelector('#bounds-rows tr[data-key$=\"/' + w.parent.share + '\"]')";
  const std::string cells = "Array.prototype.slice.call(" + shareRow + ".cells, 3, 7).map(function (c) { return c.textContent; }).join(' | ')";
  const std::string costRow = "d.querySelector('#bounds-rows tr[data-key$=\"/' + w.parent.cost + '\"]')";
  // The statuses the grid shows for the share and the cost, kept as w.__status.
  const std::string shown = "var st = function (id) { var tr = d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]'); return tr ? tr.cells[tr.cells.length - 1].textContent : null; };"
                            "w.__status = {share: st(w.parent.share), cost: st(w.parent.cost)}; if (w.__status.share === null || w.__status.cost === null) return false;";
  // The view's March statuses as published for `code` and as shown, against the colours the typed
  // figures and the bounds give (`share`, `cost`: the words shown).
  const auto published = [](const std::string& code, const std::string& share, const std::string& cost) {
    return ReadBackReady() + "var rag = {}; (w.__read.data.BusinessMetricsRAGData || []).forEach(function (r) { if (r.Country === '" + code + "') rag[r.BMId] = r.Mar || ''; });"
           "var word = function (c) { return {green: 'Green', amber: 'Amber', red: 'Red'}[c] || '\\u2013'; };"
           "var got = [word(rag[w.parent.share]), w.__status.share, word(rag[w.parent.cost]), w.__status.cost].join(' | '),"
           " want = [" + toolkit::Quote(share) + ", " + toolkit::Quote(share) + ", " + toolkit::Quote(cost) + ", " + toolkit::Quote(cost) + "].join(' | ');"
           "if (got !== want) throw new Error('" + code + "\\'s March of the share and the cost is stored and shown ' + got + ', the bounds give ' + want);";
  };
  // A country of ASIA (the region picked) shown on the scorecard tab.
  const auto country = [](const std::string& name) {
    return "d.getElementById('sc-country').value = " + toolkit::Quote(name) + "; d.getElementById('sc-grid-box').removeAttribute('data-loaded'); d.getElementById('sc-show').click();";
  };
  std::vector<MonthPart> month{
      {part,
       {RudevMenuOpens(part, "Masters", "the masters"),
        PartStep(part, "the masters' page for the status bounds",
                 OnRudevPage("/rud-ev/m/default", "Masters") + "return !!d.querySelector('#masters-links a[href=\"/rud-ev/m/statusbounds\"]');",
                 "d.querySelector('#masters-links a[href=\"/rud-ev/m/statusbounds\"]').click();"),
        PartStep(part, "the key metrics without bounds",
                 OnRudevPage("/rud-ev/m/statusbounds", "Status Bounds") + "if (!d.getElementById('bounds-page').hasAttribute('data-listed')) return false;" +
                     NoFailureOnPage("the status bounds") + "if (!" + shareRow + ") throw new Error('the list shows ' + d.getElementById('bounds-rows').textContent.slice(0, 300));"
                     "if (" + cells + " !== '\\u2014 | \\u2014 | \\u2014 | \\u2014') throw new Error('the share\\'s bounds show ' + " + cells + ");"
                     "return true;",
                 shareRow + ".querySelector('.bounds-edit').click();"),
        PartStep(part, "the share's bounds form", "return !d.getElementById('bounds-form').hidden;",
                 TypeInto("bounds-Green", "10") + TypeInto("bounds-Red", "0") + TypeInto("bounds-AmberLow", "5") + TypeInto("bounds-AmberHigh", "10") +
                     "d.getElementById('bounds-save').click();"),
        PartStep(part, "the bounds listed",
                 RudevStatus("bounds-status", std::string("^Saved the status bounds \\u201c") + kRudevShare + "\\u201d\\.$") +
                     "if (!d.getElementById('bounds-page').hasAttribute('data-listed') || !d.getElementById('bounds-form').hidden) return false;"
                     "if (" + cells + " !== '10 % | 0 % | 5 % | 10 %') throw new Error('the share\\'s bounds show ' + " + cells + "); return true;",
                 ReadBack("m/getstatusboundslist")),
        PartStep(part, "the bounds as stored",
                 ReadBackReady() + "var rows = w.__read.data || [], shown = d.querySelectorAll('#bounds-rows tr[data-key]').length;"
                     "if (rows.length !== shown) throw new Error('the page lists ' + shown + ' key metrics, the store holds ' + rows.length);"
                     "var b = rows.filter(function (r) { return r.MetricId === w.parent.share; })[0] || {};"
                     "if (!b.HasBounds || b.Green !== 0.1 || b.Red !== 0 || b.AmberLow !== 0.05 || b.AmberHigh !== 0.1)"
                     " throw new Error('the store holds the share\\'s bounds ' + JSON.stringify(b)); return true;",
                 ReadBack("m/getscorecardlist")),
        // The bounds as the category's metric definition holds them, which publishing reads: the amber band
        // runs from "Amber.lte" up to "Amber.gte".
        PartStep(part, "the bounds in the metric's definition",
                 ReadBackReady() + "var m = {}; (w.__read.data || []).forEach(function (c) { (c.BusinessMetric || []).forEach(function (x) {"
                     " if (x.Id === w.parent.share) m = x; }); });"
                     "var c = m.Cond || {}; if (c['Green.gte'] !== 0.1 || c['Red.gt'] !== 0 || c['Amber.lte'] !== 0.05 || c['Amber.gte'] !== 0.1)"
                     " throw new Error('the metric\\'s Cond holds ' + JSON.stringify(m.Cond)); return true;",
                 costRow + ".querySelector('.bounds-edit').click();"),
        // The cost, better when lower: green above 5 % under its budget, amber from at budget to 5 % under
        // it, red for anything above it (a red bound of -100 %: red above it, as the page says).
        PartStep(part, "the cost's bounds form", "return !d.getElementById('bounds-form').hidden && !!" + costRow + ";",
                 TypeInto("bounds-Green", "5") + TypeInto("bounds-Red", "-100") + TypeInto("bounds-AmberLow", "0") + TypeInto("bounds-AmberHigh", "5") +
                     "d.getElementById('bounds-save').click();"),
        PartStep(part, "the cost's bounds saved",
                 RudevStatus("bounds-status", std::string("^Saved the status bounds \\u201c") + kRudevCost + "\\u201d\\.$") +
                     "return d.getElementById('bounds-page').hasAttribute('data-listed') && d.getElementById('bounds-form').hidden;",
                 ReadBack("m/getstatusboundslist")),
        PartStep(part, "the cost's bounds as stored",
                 ReadBackReady() + "var b = (w.__read.data || []).filter(function (r) { return r.MetricId === w.parent.cost; })[0] || {};"
                     "if (!b.HasBounds || b.Green !== 0.05 || b.Red !== -1 || b.AmberLow !== 0 || b.AmberHigh !== 0.05)"
                     " throw new Error('the store holds the cost\\'s bounds ' + JSON.stringify(b)); return " + RudevMenuReady() + ";",
                 RudevMenuEntry("Metric validation") + ".click();"),
        PartStep(part, "the validation page",
                 OnRudevPage("/rud-ev/stagingarea/default", "Metric Validation") +
                     "if (d.getElementById('staging-year').value !== '" + year + "') { var y = d.getElementById('staging-year');"
                     " y.value = '" + year + "'; y.dispatchEvent(new w.Event('change')); return false; }"
                     "return !!d.querySelector('#staging-metric option[value=\"' + w.parent.accounts + '\"]');",
                 "var m = d.getElementById('staging-metric'); m.value = w.parent.accounts; m.dispatchEvent(new w.Event('change'));"),
        // The country added on its master has its row among ASIA's, without figures (an empty cell marked "–":
        // nothing was uploaded for it).
        PartStep(part, "the new country in the validation grid",
                 NoFailureOnPage("the validation page") + "if (!d.querySelector('#staging-grid tr[data-code=SG]')) return false;"
                     "var vn = d.querySelector('#staging-grid tr[data-code=VN]');"
                     "if (!vn) throw new Error('the grid lists ' + Array.prototype.map.call(d.querySelectorAll('#staging-grid tbody tr'), function (tr) { return tr.cells[0].textContent; }).join());"
                     "var march = vn.querySelector('input[data-period=\"" + year + "03\"]');"
                     "if (vn.cells[0].textContent.indexOf(" + toolkit::Quote(kRudevNewCountry) + ") < 0 || !march || march.value !== '' || march.placeholder !== '\\u2013')"
                     " throw new Error('the new country\\'s row shows ' + vn.textContent.slice(0, 200));"
                     "var b = d.getElementById('staging-publish-live'); return !!b && !b.disabled;",
                 "d.getElementById('staging-publish-live').click();"),
        PartStep(part, "the question for live",
                 "var box = d.getElementById('staging-confirm'); return !box.hidden && /live scorecard/.test(d.getElementById('staging-confirm-text').textContent);",
                 "d.getElementById('staging-confirm-yes').click();"),
        PartStep(part, "published again",
                 RudevStatus("staging-publish-status", "^Published to the live scorecard\\.$") + "return " + RudevMenuReady() + ";",
                 RudevMenuEntry("Scorecard tab") + ".click();"),
        PartStep(part, "the scorecard of the year",
                 OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                     "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;"
                     "return !!d.querySelector('#sc-year option[value=\"" + year + "\"]');",
                 "d.getElementById('sc-year').value = '" + year + "'; d.getElementById('sc-show').click();"),
        // The whole bank: the share 7.5 % better than budget (amber), the cost 5.2 % under it (green).
        PartStep(part, "March of the share in amber",
                 "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard") + shown + "return true;",
                 ReadBack("scorecard/getdata2", "{Region: 'GLOBAL', Country: 'GLOBAL', FX: 'constant', ForCategory: '', Year: '" + year + "', Month: ''}")),
        PartStep(part, "the colour as published", published("GLOBAL", "Amber", "Green") + "return !!d.querySelector('#sc-region option[value=ASIA]');",
                 "var r = d.getElementById('sc-region'); r.value = 'ASIA'; r.dispatchEvent(new w.Event('change'));"),
        PartStep(part, "ASIA's countries offered", "return !!d.querySelector('#sc-country option[value=Malaysia]');", country("Singapore")),
        // Singapore: the share 16.9 % better (green), the cost 6.25 % over its budget (red).
        PartStep(part, "Singapore's colours",
                 "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded') || !/Singapore/.test(d.getElementById('sc-caption').textContent)) return false;" +
                     NoFailureOnPage("the scorecard") + shown + "return true;",
                 ReadBack("scorecard/getdata2", "{Region: 'ASIA', Country: 'Singapore', FX: 'constant', ForCategory: '', Year: '" + year + "', Month: ''}")),
        PartStep(part, "Singapore's colours as published", published("SG", "Green", "Red") + "return true;", country("Malaysia")),
        // Malaysia: no share typed (no status), the cost 3.9 % under its budget (amber).
        PartStep(part, "Malaysia's colours",
                 "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded') || !/Malaysia/.test(d.getElementById('sc-caption').textContent)) return false;" +
                     NoFailureOnPage("the scorecard") + shown + "return true;",
                 ReadBack("scorecard/getdata2", "{Region: 'ASIA', Country: 'Malaysia', FX: 'constant', ForCategory: '', Year: '" + year + "', Month: ''}")),
        PartStep(part, "Malaysia's colours as published", published("MY", "\u2013", "Amber") + "return " + RudevMenuReady() + ";")}}};
  return month;
}

}  // namespace first_run_test
