// The shared agenda panel as a month uses it, walked the same way in every application that shows it
// (the one panel script, /<application>/pxq/js/sharedagenda.js): an editor gives a driver two items
// ("Add an item" after its row), saves, and after a reload of the page sees both in the order typed;
// removes the first ("Remove"), saves, and after another reload the page and the agenda read back
// through sharedagenda/getdata hold exactly the one left. A reader sees the items as text, with no
// button to change them.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "system_steps.h"

namespace first_run_test {

// An agenda item as the page shows it: "<name> | <status word> | <leads, comma separated>".
struct AgendaItem {
  std::string name, status, leads;
  std::string Shown() const { return name + " | " + status + " | " + leads; }
};

// Where the panel is: `post` the application's post helper (a JavaScript expression taking the route and
// the body, answering {Data}), `onPage` a check that holds once the page with the panel is shown (it
// returns false until then), `driver` the code of the business driver given the items.
struct AgendaPage {
  std::string post, onPage, driver;
};

// The helpers of the checks: the driver's rows (agendaRows), a row as shown (agendaShown: the inputs'
// values for an editor, the cells' texts for a reader), the agenda read back (agendaStored: every item of
// the answer in its order) and a stored item in the shown form.
inline std::string AgendaHelpers(const AgendaPage& page) {
  return "var agendaRows = function () { return Array.prototype.filter.call(d.querySelectorAll('#agenda-body tr.agenda-item'), function (tr) {"
         " return tr.getAttribute('data-driver') === " + toolkit::Quote(page.driver) + "; }); };"
         "var agendaShown = function (tr) { var i = tr.querySelector('.agenda-name');"
         " if (i) return [i.value, tr.querySelector('.agenda-rag').value, tr.querySelector('.agenda-leads').value].join(' | ');"
         " var td = tr.querySelectorAll('td'); return [td[1].textContent, td[2].textContent.trim().toLowerCase(), td[3].textContent].join(' | '); };"
         "var agendaStored = function () { var all = []; (w.__agendaRead || []).forEach(function (c) {"
         " (c.SharedAgendaDrivers || []).forEach(function (i) { all.push(i); }); }); return all; };"
         "var storedShown = function (i) { return [i.Name || '', String(i.RAG || '').toLowerCase(), (i.Leads || []).join(', ')].join(' | '); };"
         "var loaded = function () { return d.getElementById('panel-sharedagenda').hasAttribute('data-loaded') &&"
         " !/Loading/.test(d.getElementById('agenda-body').textContent); };";
}

// A status line of the panel once it says what the pattern matches, failing the walk on a failure.
inline std::string AgendaStatus(const std::string& pattern) {
  return "var st = d.getElementById('agenda-status'); if (!st || st.hidden) return false;"
         "if (st.classList.contains('error')) throw new Error('agenda-status: ' + st.textContent);"
         "if (!/" + pattern + "/.test(st.textContent)) return false;";
}

// The driver's rows show exactly the items (each "<name> | <status> | <leads>"), or the check fails.
inline std::string AgendaRowsAre(const std::vector<AgendaItem>& items) {
  std::string want;
  for (const auto& i : items) want += (want.empty() ? "" : ", ") + toolkit::Quote(i.Shown());
  return "var shown = agendaRows().map(agendaShown), want = [" + want + "];"
         "if (shown.join(' / ') !== want.join(' / ')) throw new Error('the driver\\'s rows show ' + JSON.stringify(shown) + ', not ' + JSON.stringify(want));";
}

// Types the item into the driver's row `row` (from 0), as a person does.
inline std::string AgendaType(int row, const AgendaItem& item) {
  return "(function (tr) { if (!tr) throw new Error('the driver has no row " + std::to_string(row + 1) + "');"
         " var set = function (cls, v) { var i = tr.querySelector(cls); i.value = v; i.dispatchEvent(new w.Event('input', {bubbles: true}));"
         " i.dispatchEvent(new w.Event('change', {bubbles: true})); };"
         " set('.agenda-name', " + toolkit::Quote(item.name) + "); set('.agenda-rag', " + toolkit::Quote(item.status) + ");"
         " set('.agenda-leads', " + toolkit::Quote(item.leads) + "); })(agendaRows()[" + std::to_string(row) + "]);";
}

// The agenda read back through the page's own data route (into w.__agendaRead).
inline std::string AgendaReadBack(const AgendaPage& page) {
  return "w.__agendaRead = null; w.__agendaReadFailure = null; " + page.post + "('sharedagenda/getdata', {}).then(function (r) {"
         " if (r && r.IsError) throw new Error(r.Message); w.__agendaRead = (r && 'Data' in r ? r.Data : r) || []; })"
         ".catch(function (e) { w.__agendaReadFailure = String(e && e.message || e); });";
}

// The agenda read back holds, for the driver, exactly the items in order, and as many items in all as
// the page shows rows.
inline std::string AgendaStoredAre(const AgendaPage& page, const std::vector<AgendaItem>& items) {
  std::string want;
  for (const auto& i : items) want += (want.empty() ? "" : ", ") + toolkit::Quote(i.Shown());
  return "if (w.__agendaReadFailure) throw new Error('the agenda read back failed: ' + w.__agendaReadFailure); if (!w.__agendaRead) return false;"
         "var all = agendaStored(), rows = d.querySelectorAll('#agenda-body tr.agenda-item').length;"
         "if (all.length !== rows) throw new Error('the page lists ' + rows + ' agenda rows, the store answers ' + all.length);"
         "var kept = all.filter(function (i) { return i.BDId === " + toolkit::Quote(page.driver) + " && (i.Name || i.RAG || (i.Leads || []).length); }).map(storedShown);"
         "var want = [" + want + "];"
         "if (kept.join(' / ') !== want.join(' / ')) throw new Error('the store holds for the driver ' + JSON.stringify(kept) + ', not ' + JSON.stringify(want));";
}

// The page reloaded by the act; the step's wait holds on the new page once the panel is drawn again.
inline constexpr const char* kAgendaReload = "w.__agendaBeforeReload = true; w.location.reload();";
inline std::string AgendaReloaded(const AgendaPage& page) {
  return "if (w.__agendaBeforeReload) return false;" + page.onPage + "if (!loaded()) return false;";
}

// The steps of an editor's two items; `first` and `second` are typed into the driver's one row and into
// the row "Add an item" gives it. The steps expect the page with the panel and end there with both
// items saved (the page as it was loaded again); `last` ends the last check (its return).
inline std::vector<std::string> AgendaTwoItemsSteps(const std::string& part, const AgendaPage& page, const AgendaItem& first,
                                                    const AgendaItem& second, const std::string& last = "return true;") {
  const std::string h = AgendaHelpers(page);
  return {PartStep(part, "the driver's row in the agenda",
                   h + page.onPage + "if (!loaded()) return false;" + NoFailureOnPage("the shared agenda") +
                       "var rows = agendaRows(); if (rows.length !== 1) throw new Error('the driver shows ' + rows.length + ' rows: ' + d.getElementById('agenda-body').textContent.slice(0, 300));"
                       "if (d.getElementById('agenda-actions').hidden || !rows[0].querySelector('.agenda-add')) throw new Error('the editor has no button to add an item');"
                       "return true;",
                   h + AgendaType(0, first) + "agendaRows()[0].querySelector('.agenda-add').click();"),
          PartStep(part, "a second row for the driver",
                   h + AgendaStatus("^A new item of .+ is added below its last one; save the agenda to keep it\\.$") +
                       AgendaRowsAre({first, {"", "", ""}}) + "return true;",
                   h + AgendaType(1, second) + "d.getElementById('agenda-save').click();"),
          PartStep(part, "the two items saved", h + AgendaStatus("^The agenda is saved\\.$") + "if (!loaded()) return false;" +
                                                    AgendaRowsAre({first, second}) + "return true;",
                   kAgendaReload),
          PartStep(part, "both items in order after a reload", h + AgendaReloaded(page) + AgendaRowsAre({first, second}) + "return true;",
                   AgendaReadBack(page)),
          PartStep(part, "both items as stored", h + AgendaStoredAre(page, {first, second}) + last)};
}

// The steps of the removal of the first of the two items; the steps expect the page with the panel
// showing both and end there with the second alone saved; `last` ends the last check.
inline std::vector<std::string> AgendaRemovalSteps(const std::string& part, const AgendaPage& page, const AgendaItem& first,
                                                   const AgendaItem& second, const std::string& last = "return true;") {
  const std::string h = AgendaHelpers(page);
  return {PartStep(part, "the two items to remove one of",
                   h + page.onPage + "if (!loaded()) return false;" + NoFailureOnPage("the shared agenda") + AgendaRowsAre({first, second}) +
                       "return true;",
                   h + "agendaRows()[0].querySelector('.agenda-remove').click();"),
          PartStep(part, "the first item off the page",
                   h + AgendaStatus("^The item of .+ is removed; save the agenda to store the change\\.$") +
                       AgendaRowsAre({second}) + "return true;",
                   "d.getElementById('agenda-save').click();"),
          PartStep(part, "the removal saved", h + AgendaStatus("^The agenda is saved\\.$") + "if (!loaded()) return false;" +
                                                  AgendaRowsAre({second}) + "return true;",
                   kAgendaReload),
          PartStep(part, "the one item left after a reload", h + AgendaReloaded(page) + AgendaRowsAre({second}) + "return true;",
                   AgendaReadBack(page)),
          PartStep(part, "only the item left as stored", h + AgendaStoredAre(page, {second}) + last)};
}

// A reader's view of the panel: the items as text in order, no field, no button to add, remove or save.
inline std::string AgendaReadOnly(const AgendaPage& page, const std::vector<AgendaItem>& items) {
  return AgendaHelpers(page) + "if (!loaded()) return false;" + NoFailureOnPage("the shared agenda") +
         "var p = d.getElementById('panel-sharedagenda');"
         "if (p.querySelector('#agenda-body input, #agenda-body select, .agenda-add, .agenda-remove')) throw new Error('the reader may change the agenda');"
         "if (!d.getElementById('agenda-actions').hidden) throw new Error('the reader is offered to save the agenda');" +
         AgendaRowsAre(items);
}

}  // namespace first_run_test
