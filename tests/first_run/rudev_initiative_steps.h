// rud-ev's month, its initiatives: two initiatives made in the dashboard's dialog (one with two milestones
// in Singapore and the category's share as its key metric, filed under the month's category and life
// cycle stage), one of them changed after a risk is saved in its risks tab and a file attached in its
// attachments tab and downloaded again through the row's link; the dashboard's panel and summary count
// them as the store holds them. Then the initiative master's grid: names for the codes, its search, its sort by name both ways,
// a field saved inline, and its workbook exported and kept as the walk's file "master". The steps expect
// the dashboard and end on the initiative master.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

inline constexpr const char* kRudevFirstInitiative = "Mobile account opening";
inline constexpr const char* kRudevFirstRenamed = "Mobile account opening in the app";
inline constexpr const char* kRudevSecondInitiative = "Branch queue tablets";
inline constexpr const char* kRudevFirstDescription = "Customers open a current account on their phone in minutes";
inline constexpr const char* kRudevFirstProblem = "Opening an account takes 9 days in a branch";
// The body of the register's first page read back (initiativemaster/getdata).
inline constexpr const char* kRudevRegisterPage = "{Page: 1, PageSize: 50, Sort: '', Desc: false, Filter: ''}";

// The panel's row of the initiative named, as JavaScript.
inline std::string PanelRow(const std::string& name) {
  return "(Array.prototype.filter.call(d.querySelectorAll('#panel-rows tr[data-initiative]'), function (r) {"
         " return r.querySelector('th').textContent === " + toolkit::Quote(name) + "; })[0] || null)";
}

// The dialog opened by "Add", with its lists of the month's masters.
inline std::string DialogReady() {
  return "var g = d.getElementById('initiative-dialog'); if (!g.open || g.getAttribute('data-mode') !== 'new') return false;"
         "return !!d.querySelector('#initiative-category option[value=SC1]') && !!d.querySelector('#initiative-lifecycle option[value=ONB]');";
}

// The dialog's first fields filled: the name, the dates of the year, the impacts and the category and
// life cycle of the month's masters.
inline std::string FillInitiative(const std::string& name, const std::string& year, const std::string& impact) {
  return "d.getElementById('initiative-name').value = " + toolkit::Quote(name) + ";"
         "d.getElementById('initiative-start').value = '" + year + "-02-01'; d.getElementById('initiative-finish').value = '" + year + "-11-30';"
         "d.getElementById('initiative-impact').value = '" + impact + "'; d.getElementById('initiative-driver-impact').value = 'Primary';"
         "d.getElementById('initiative-type').value = 'CBLED'; d.getElementById('initiative-status').value = 'green';"
         "var c = d.getElementById('initiative-category'); c.value = 'SC1'; c.dispatchEvent(new w.Event('change'));"
         "var l = d.getElementById('initiative-lifecycle'); l.value = 'ONB'; l.dispatchEvent(new w.Event('change'));";
}

inline constexpr const char* kRudevRisk = "Core system cut-over";
inline constexpr const char* kRudevAttachment = "launch-plan.pdf";
inline constexpr const char* kRudevAttachmentText = "the launch plan of the mobile account opening";

// The first initiative open in the dialog for its edit: a risk saved in the risks tab, a file attached
// in the attachments tab and downloaded again; `then` acts once the download holds the file.
inline std::vector<std::string> RudevInitiativeParts(const std::string& part, const std::string& year, const std::string& then) {
  const std::string sidePart = "d.getElementById('initiative-part-risks')";
  return {
      PartStep(part, "the risks tab without risks",
               "var p = " + sidePart + "; if (p.hidden || !d.getElementById('initiative-part-details').hidden) return false;"
               "var rows = p.querySelectorAll('[data-side-row]'); if (rows.length) throw new Error('a new initiative shows ' + rows.length + ' risks');"
               "return true;",
               "var p = " + sidePart + "; p.querySelector('[data-side-add]').click(); var r = p.querySelector('[data-side-row]');"
               "r.querySelector('[data-f=RiskName]').value = " + toolkit::Quote(kRudevRisk) + "; r.querySelector('[data-f=Severity]').value = 'High';"
               "r.querySelector('[data-f=Mitigation]').value = 'A weekend cut-over with a fallback';"
               "r.querySelector('[data-f=TargetResolutionDate]').value = '" + year + "-04-30'; p.querySelector('[data-side-save]').click();"),
      PartStep(part, "the risk saved",
               "var p = " + sidePart + ", s = p.querySelector('[data-side-status]'); if (s.hidden) return false;"
               "if (s.classList.contains('error')) throw new Error(s.textContent);"
               "return p.getAttribute('data-saved') === '1' && s.textContent === 'The risks and issues are saved.';",
               "d.getElementById('initiative-tab-attachments').click();"),
      PartStep(part, "the attachments tab without files",
               "return !d.getElementById('initiative-part-attachments').hidden && !!d.querySelector('#attachment-rows [data-message]');",
               "var input = d.getElementById('attachment-files'), t = new w.DataTransfer();"
               "t.items.add(new w.File([" + toolkit::Quote(kRudevAttachmentText) + "], " + toolkit::Quote(kRudevAttachment) + ", {type: 'application/pdf'}));"
               "input.files = t.files; input.dispatchEvent(new w.Event('change'));"),
      PartStep(part, "the file's description asked", "return !!d.getElementById('attachment-description-0');",
               "d.getElementById('attachment-description-0').value = 'The launch plan'; d.getElementById('attachment-upload').click();"),
      PartStep(part, "the file attached",
               RudevStatus("attachment-status", "^The file is attached\\.$") +
                   "var r = d.querySelector('#attachment-rows tr[data-attachment=\"" + std::string(kRudevAttachment) + "\"]'); if (!r) return false;"
                   "if (r.cells[1].textContent !== 'The launch plan' || r.cells[2].textContent !== 'admin')"
                   " throw new Error('the attachment is listed as ' + r.textContent); return true;",
               "w.__downloaded = null; var a = d.querySelector('#attachment-rows tr[data-attachment=\"" + std::string(kRudevAttachment) + "\"] a');"
               "if (a.pathname !== '/rud-ev/initiative/downloadattachment') throw new Error('the link is ' + a.href);"
               "w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) { return r.text().then(function (t) { w.__downloaded = r.status + ' ' + t; }); });"),
      PartStep(part, "the attachment downloaded again",
               "if (w.__downloaded === null) return false;"
               "if (w.__downloaded !== '200 ' + " + toolkit::Quote(kRudevAttachmentText) + ") throw new Error('the download answered ' + w.__downloaded.slice(0, 200));"
               "return true;",
               "d.getElementById('initiative-tab-details').click();" + then),
  };
}

inline MonthPart TheRudevInitiatives(const std::string& year) {
  const std::string part = "make and change initiatives";
  const std::string panelLoaded = "if (!d.getElementById('dashboard-panel').hasAttribute('data-loaded') || /Loading/.test(d.getElementById('panel-rows').textContent)) return false;";
  MonthPart made{part,
          {PartStep(part, "the initiatives tab offers Add",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "var tab = d.getElementById('tab-initiatives'); if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return false; }" +
                        panelLoaded + "return !d.getElementById('initiative-add').hidden;",
                    "d.getElementById('initiative-add').click();"),
           PartStep(part, "the dialog with the month's masters", DialogReady(),
                    FillInitiative(kRudevFirstInitiative, year, "High") +
                        // The description and the problem statement the keyword search finds.
                        "d.getElementById('initiative-description').value = " + toolkit::Quote(kRudevFirstDescription) + ";"
                        "d.getElementById('initiative-problem').value = " + toolkit::Quote(kRudevFirstProblem) + ";" +
                        "d.getElementById('milestone-add').click(); d.getElementById('milestone-add').click();"),
           PartStep(part, "two milestone rows and the category's key metrics",
                    "if (d.querySelectorAll('#milestone-rows [data-milestone]').length !== 2) return false;"
                    "var metrics = Array.prototype.map.call(d.querySelectorAll('#initiative-metrics [data-metric]'), function (m) { return m.getAttribute('data-metric'); });"
                    "if (metrics.length < 2) return false;"
                    "if (metrics.join() !== [w.parent.share, w.parent.accounts, w.parent.deposits, w.parent.cost].join()) throw new Error('the category offers the key metrics ' + metrics.join());"
                    "return !!d.querySelector('#initiative-stage option[value=\"ONB.1\"]');",
                    "var rows = d.querySelectorAll('#milestone-rows [data-milestone]');"
                    "[['Design', '" + year + "-02-01', '" + year + "-05-31'], ['Launch', '" + year + "-06-01', '" + year + "-11-30']].forEach(function (m, i) {"
                    " var r = rows[i]; r.querySelector('[data-m=Name]').value = m[0]; r.querySelector('[data-m=StartDate]').value = m[1];"
                    " r.querySelector('[data-m=EndDate]').value = m[2];"
                    " Array.prototype.forEach.call(r.querySelector('[data-m=Country]').options, function (o) { o.selected = o.value === 'Singapore'; }); });"
                    "d.querySelector('#initiative-metrics [data-metric=\"' + w.parent.share + '\"]').checked = true;"
                    "d.getElementById('initiative-stage').value = 'ONB.1'; d.getElementById('initiative-save').click();"),
           PartStep(part, "the first initiative in the panel",
                    "var st = d.getElementById('initiative-dialog-status'); if (st && !st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                    "if (d.getElementById('initiative-dialog').open) return false;" + panelLoaded +
                        "var r = " + PanelRow(kRudevFirstInitiative) + "; if (!r) return false;"
                        "if (r.cells[1].textContent !== 'CB-led') throw new Error('the type shows as ' + r.cells[1].textContent); return true;",
                    "d.getElementById('initiative-add').click();"),
           // The second initiative ran through the year before (past its end date, not set complete); the
           // analyst its programme manager, accountable executive and technology lead, whom the search finds.
           PartStep(part, "the dialog again", "if (!d.querySelector('#initiative-techlead option[value=rita]')) return false;" + DialogReady(),
                    FillInitiative(kRudevSecondInitiative, year, "Medium") +
                        "d.getElementById('initiative-start').value = '" + std::to_string(std::stoi(year) - 1) + "-02-01';"
                        "d.getElementById('initiative-finish').value = '" + std::to_string(std::stoi(year) - 1) + "-11-30';"
                        "['initiative-manager', 'initiative-executive', 'initiative-techlead'].forEach(function (id) { d.getElementById(id).value = 'rita'; });"
                        "d.getElementById('initiative-save').click();"),
           PartStep(part, "the second initiative in the panel",
                    "var st = d.getElementById('initiative-dialog-status'); if (st && !st.hidden && st.classList.contains('error')) throw new Error(st.textContent);"
                    "if (d.getElementById('initiative-dialog').open) return false;" + panelLoaded +
                        "return !!" + PanelRow(kRudevSecondInitiative) + ";",
                    PanelRow(kRudevFirstInitiative) + ".querySelector('[data-edit]').click();"),
           PartStep(part, "the first initiative's edit filled from the store",
                    "var g = d.getElementById('initiative-dialog'); if (!g.open || g.getAttribute('data-mode') !== 'edit') return false;"
                    "if (d.getElementById('initiative-name').value !== " + toolkit::Quote(kRudevFirstInitiative) + ") return false;"
                    "if (d.querySelectorAll('#milestone-rows [data-milestone]').length !== 2 || !d.querySelector('#initiative-metrics [data-metric=\"' + w.parent.share + '\"]').checked)"
                    " throw new Error('the edit lost the milestones or the key metric'); return true;",
                    "d.getElementById('initiative-tab-risks').click();")}};
  // The risk and the attachment, then the details renamed and saved (which keeps both).
  for (auto& step : RudevInitiativeParts(part, year, "d.getElementById('initiative-name').value = " + toolkit::Quote(kRudevFirstRenamed) +
                                                          "; d.getElementById('initiative-save').click();"))
    made.steps.push_back(step);
  const std::vector<std::string> after = {
           PartStep(part, "the change in the panel",
                    "if (d.getElementById('initiative-dialog').open) return false;" + panelLoaded +
                        "if (!" + PanelRow(kRudevFirstRenamed) + ") return false; if (" + PanelRow(kRudevFirstInitiative) + ") throw new Error('the old name stays');"
                        "return true;",
                    ReadBack("initiativemaster/getdata", kRudevRegisterPage)),
           PartStep(part, "the initiatives as stored",
                    "if (!w.__read) return false; if (w.__read.failure) throw new Error(w.__read.failure);"
                        "var stored = w.__read.data.Rows || [], shown = d.querySelectorAll('#panel-rows tr[data-initiative]').length;"
                        "if (stored.length !== 2 || shown !== 2) throw new Error('the panel shows ' + shown + ' initiatives, the store holds ' + stored.length + ': ' + JSON.stringify(w.__read.data).slice(0, 300));"
                        "var first = stored.filter(function (r) { return r.ProgramName === " + toolkit::Quote(kRudevFirstRenamed) + "; })[0];"
                        "if (!first || (first.Milestones || []).length !== 2) throw new Error('the store holds ' + JSON.stringify(first).slice(0, 300));"
                        "w.__number = first.InitiativeID;"
                        "if (d.getElementById('tile-initiatives').textContent !== '2') throw new Error('the summary counts ' + d.getElementById('tile-initiatives').textContent);"
                        // Completed and overdue apart, from the typed dates: none is set complete; the second ended
                        // last year, the first ends on 30 November (its milestones too) and is overdue once that
                        // day has passed (within a day of it either count holds).
                        "var now = new Date(), end = new Date(" + year + ", 10, 30), day = 864e5, overdue = [1 + (now - end > day ? 1 : 0)];"
                        "if (Math.abs(now - end) <= day) overdue.push(1, 2);"
                        "var tiles = ['tile-active', 'tile-completed', 'tile-overdue'].map(function (id) { return d.getElementById(id).textContent; });"
                        "if (!overdue.some(function (n) { return tiles.join() === [2 - n, 0, n].join(); }))"
                        " throw new Error('the summary shows active, set complete and overdue as ' + tiles.join(' / ') + ', the typed dates give ' + overdue.map(function (n) { return [2 - n, 0, n].join(' / '); }).join(' or '));"
                        "return true;",
                    ReadBack("dashboard/initiativerecords", "{InitiativeID: w.__number}")),
      PartStep(part, "the risk and the attachment as stored",
               ReadBackReady() + "var first = (w.__read.data || [])[0] || {};"
                   "var risks = (first.RiskIssues || []).map(function (r) { return r.RiskName + '/' + r.Severity; }), files = (first.Attachments || []).map(function (a) { return a.FileName; });"
                   "if (risks.join() !== " + toolkit::Quote(std::string(kRudevRisk) + "/High") + " || files.join() !== " + toolkit::Quote(kRudevAttachment) + ")"
                   " throw new Error('the store holds the risks ' + JSON.stringify(first.RiskIssues) + ' and the attachments ' + JSON.stringify(first.Attachments));"
                   "return " + RudevMenuReady() + ";",
               RudevMenuEntry("Initiative master") + ".click();")};
  made.steps.insert(made.steps.end(), after.begin(), after.end());
  return made;
}

inline MonthPart TheRudevInitiativeMaster() {
  const std::string part = "work in the initiative master";
  const std::string loaded = "if (!d.getElementById('master-page').hasAttribute('data-loaded')) return false;";
  const std::string names = "var names = function () { return Array.prototype.map.call(d.querySelectorAll('#master-rows tr[data-initiative]'),"
                            " function (tr) { return tr.querySelector('td[data-field=\"ProgramName\"]').textContent; }); };";
  const std::string first = "(Array.prototype.filter.call(d.querySelectorAll('#master-rows tr[data-initiative]'), function (tr) {"
                            " return tr.querySelector('td[data-field=\"ProgramName\"]').textContent === " + toolkit::Quote(kRudevFirstRenamed) + "; })[0])";
  auto searchFor = [&](const std::string& text) {
    return "var s = d.getElementById('master-search'); s.value = " + toolkit::Quote(text) + "; d.getElementById('master-search-form').requestSubmit();";
  };
  return {part,
          {PartStep(part, "the grid with names for the codes",
                    OnRudevPage("/rud-ev/initiativemaster/default", "Initiative Master") + loaded + NoFailureOnPage("the initiative master") +
                        "var r = " + first + "; if (!r) return false;"
                        "var cell = function (f) { return r.querySelector('td[data-field=\"' + f + '\"]').textContent; };"
                        "if (cell('SCCategory') !== " + toolkit::Quote(kRudevCategory) + " || cell('LifeCycleId') !== 'Onboard' || cell('Milestones') !== 'Design, Launch')"
                        " throw new Error('the row shows ' + [cell('SCCategory'), cell('LifeCycleId'), cell('Milestones')].join(' | '));"
                        "return d.querySelectorAll('#master-rows tr[data-initiative]').length === 2;",
                    searchFor("tablets")),
           PartStep(part, "the search",
                    loaded + names + "var n = names(); if (n.length !== 1) return false;"
                        "if (n[0] !== " + toolkit::Quote(kRudevSecondInitiative) + ") throw new Error('the search shows ' + n.join()); return true;",
                    searchFor("")),
           PartStep(part, "the whole list again", loaded + names + "return names().length === 2;",
                    "d.querySelector('#master-table th[data-sort=ProgramName]').click();"),
           PartStep(part, "sorted by name",
                    loaded + names + "if (d.querySelector('#master-table th[data-sort=ProgramName]').getAttribute('aria-sort') !== 'ascending') return false;"
                        "if (names().join('|') !== [" + toolkit::Quote(kRudevSecondInitiative) + ", " + toolkit::Quote(kRudevFirstRenamed) + "].join('|'))"
                        " throw new Error('the order is ' + names().join('|')); return true;",
                    "d.querySelector('#master-table th[data-sort=ProgramName]').click();"),
           PartStep(part, "sorted by name the other way",
                    loaded + names + "if (d.querySelector('#master-table th[data-sort=ProgramName]').getAttribute('aria-sort') !== 'descending') return false;"
                        "if (names()[0] !== " + toolkit::Quote(kRudevFirstRenamed) + ") throw new Error('the order is ' + names().join('|')); return true;",
                    first + ".querySelector('button[data-action=\"edit\"]').click();"),
           PartStep(part, "the row as fields", "return !!d.getElementById('edit-ProgressCompletion');",
                    // Figures with their decimals: a progress of 62.5 % and a planned cost of 495,000.75.
                    "var i = d.getElementById('edit-ProgressCompletion'); i.value = '62.5'; d.getElementById('edit-PlannedCost').value = '495000.75';"
                    "i.closest('tr').querySelector('button[data-action=\"save\"]').click();"),
           PartStep(part, "the field saved inline",
                    loaded + RudevStatus("master-status", "^Saved ") + "var r = " + first + "; if (!r) return false;"
                        "var p = r.querySelector('td[data-field=\"ProgressCompletion\"]').textContent, c = r.querySelector('td[data-field=\"PlannedCost\"]').textContent;"
                        "if (p !== '62.5%' || c !== '495,000.75') throw new Error('the progress shows ' + p + ', the cost ' + c);"
                        "return true;",
                    "d.getElementById('master-export').click();"),
           PartStep(part, "the workbook offered",
                    "var n = d.getElementById('master-page').getAttribute('data-exported');"
                    "return !!n && /^Initiative Master \\d{14}\\.xlsx$/.test(n) && !d.getElementById('master-download').hidden;",
                    FetchFile("master", "d.getElementById('master-download').href")),
           ReadFileStep(part, "master")}};
}

// The dashboard's keyword search asked for a word (of any initiative type).
inline std::string AskSearch(const std::string& word) {
  return "d.getElementById('panel-search').removeAttribute('data-searched'); d.getElementById('search-keyword').value = " +
         toolkit::Quote(word) + "; d.getElementById('search-type').value = ''; d.getElementById('search-form').requestSubmit();";
}
// The lists holding hits once the search answered, each "list=initiative or task,…", exactly `lists`.
inline std::string FoundIn(const std::string& word, const std::string& lists) {
  return "if (d.getElementById('panel-search').getAttribute('data-searched') !== '1') return false;"
         "var st = d.getElementById('search-status'); if (st.classList.contains('error')) throw new Error(st.textContent);"
         "var got = Array.prototype.map.call(d.querySelectorAll('#search-results table[data-list]'), function (t) {"
         " return t.getAttribute('data-list') + '=' + Array.prototype.map.call(t.querySelectorAll('tbody tr'), function (tr) { return tr.cells[1].textContent; }).sort().join(','); });"
         "if (got.join(' ; ') !== " + toolkit::Quote(lists) + ") throw new Error('\u201c" + word + "\u201d is found in ' + got.join(' ; ') + ': ' + st.textContent);"
         "return true;";
}

// The dashboard's keyword search: each word found where it stands, with the initiative it belongs to, in
// the list of its field (the name, the description, the problem statement, the three people fields, an
// attached file's name), and in no other list.
inline MonthPart TheRudevSearch() {
  const std::string part = "search the initiatives";
  const auto ask = AskSearch;
  const auto found = FoundIn;
  const std::string first = kRudevFirstRenamed;
  return {part,
          {PartStep(part, "the menu offers the initiatives", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Initiatives") + ";",
                    RudevMenuEntry("Initiatives") + ".click();"),
           PartStep(part, "the search on the dashboard",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") + "return !!d.getElementById('search-form');", ask("phone")),
           PartStep(part, "a word of the description", found("phone", "ProjectDescription=" + first), ask("takes 9 days")),
           PartStep(part, "words of the problem statement", found("takes 9 days", "ProblemStatement=" + first), ask("tablets")),
           PartStep(part, "a word of a name",
                    found("tablets", std::string("ProjectName=") + kRudevSecondInitiative), ask("account")),
           // "account" stands in the first initiative's name, description and problem statement.
           PartStep(part, "a word of every field",
                    found("account", "ProjectName=" + first + " ; ProblemStatement=" + first + " ; ProjectDescription=" + first), ask("Rita")),
           // The analyst is the second initiative's manager, executive and technology lead.
           PartStep(part, "a name of the people fields",
                    found("Rita", std::string("ProjectManager=") + kRudevSecondInitiative + " ; AccountExecutive=" + kRudevSecondInitiative +
                                      " ; TechnologyLead=" + kRudevSecondInitiative),
                    ask("launch-plan")),
           PartStep(part, "the name of an attached file", found("launch-plan", "Filenames=" + first), "")}};
}

// The keyword search for the enabler task (named "Branch staff onboarded on the app", owned by "Branch
// heads", described "Every branch adviser opens accounts on the app"): a word of each of its fields
// found in that field's list alone, each hit naming the task.
inline MonthPart TheRudevTaskSearch() {
  const std::string part = "search the tasks";
  const std::string task = "Branch staff onboarded on the app";
  return {part,
          {PartStep(part, "the menu offers the initiatives", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Initiatives") + ";",
                    RudevMenuEntry("Initiatives") + ".click();"),
           PartStep(part, "the search on the dashboard",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") + "return !!d.getElementById('search-form');",
                    AskSearch("onboarded")),
           PartStep(part, "a word of the task's name", FoundIn("onboarded", "TaskName=" + task), AskSearch("Branch heads")),
           PartStep(part, "the task's owner", FoundIn("Branch heads", "TaskOwner=" + task), AskSearch("adviser")),
           PartStep(part, "a word of the task's description", FoundIn("adviser", "TaskDesc=" + task), "")}};
}

// Prints each row of the initiative master workbook (base64 in argv[1]) below its titles: the programme
// name, the scorecard category and the milestone's name, the progress and the planned cost with their
// number formats, and the milestone's start and end as the workbook holds them (date-time texts).
inline constexpr const char* kReadMasterWorkbook = R"PY(import base64, io, sys, openpyxl
ws = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(sys.argv[1]).read()))).worksheets[0]
rows = list(ws.iter_rows(values_only=True))
head = [str(c or "") for c in rows[0]]
at = {h: i for i, h in enumerate(head)}
cells = list(ws.iter_rows(min_row=2))
for r, line in sorted(zip(rows[1:], cells), key=lambda x: str(x[0][at["Milestones Name"]])):
    figures = ["%r %s" % (line[at[h]].value, line[at[h]].number_format) for h in ("Progress Completion", "Planned Cost")]
    days = ["%r" % line[at[h]].value for h in ("Milestones Start Date", "Milestones End Date")]
    print(" | ".join([str(r[at[h]] or "") for h in ("Program Name", "Scorecard Category", "Milestones Name")] + figures + days))
)PY";

}  // namespace first_run_test
