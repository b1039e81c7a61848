// rud-ev's month, the dashboard's writes: a comment written on the renamed initiative with its log,
// the initiative moved to the life cycle's other stage, a row of the execution tracker under the segment
// kept on the masters' page, a row of the driver summary under the scorecard category, the dashboard
// saved as PDF (kept as the walk's file "dashboardpdf"), and the second initiative removed after its
// confirmation, the panel and the store agreeing afterwards; later in the month the global capability
// rollout's go-lives exported as PDF and picture (the files "rolloutpdf" and "rolloutpng").
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "rudev_initiative_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {

// The steps type this text once and then look for it in three places: the listed comment's first
// cell, the log and the stored record's CommentList. The listed cell and the stored comment must
// equal it exactly. The log's text must begin with "InsertPilot branches asked for the app first",
// because textContent joins neighbouring elements without a space. Sharing the constant keeps the
// typed text and the three checks the same when the wording changes.
inline constexpr const char* kRudevComment = "Pilot branches asked for the app first";

// The selected option of the dashboard's pick of initiatives, by the program name.
inline std::string EditsOption(const std::string& name) {
  // Gives a JavaScript expression for the option element, or null when no option fits. The name
  // must stand at the very start of the option's text and be followed by " (", so a name that
  // merely begins another does not match: "Mobile account opening (" is not found in an option
  // starting "Mobile account opening in the app (". The outer parentheses let callers put "!!"
  // before it or ".value" after it. Reading ".value" needs a check that the option is there first,
  // since on null it throws.
  return "(Array.prototype.filter.call(d.getElementById('edits-initiative').options, function (o) {"
         " return o.textContent.indexOf(" + toolkit::Quote(name + " (") + ") === 0; })[0] || null)";
}

// The dashboard's writes; the steps expect the initiative master and end on the dashboard.
inline MonthPart TheRudevDashboardEdits() {
  // These steps count what earlier ones left, so they depend on the store's state: two
  // initiatives, the renamed one at "Onboard / Open the account" with two milestones and no
  // comments, one segment, one life cycle, and no tracker or driver rows. That places them after
  // TheRudevInitiatives and before TheRudevRemoval, which leaves one initiative. They cannot be
  // run twice over the same store: the second time the stage would read "Onboard / First deposit"
  // and the stage check would throw.
  const std::string part = "comment, move, track and save the dashboard";
  // This is a complete JavaScript statement with its own early return, so it has to be joined in
  // between statements and never inside an expression. It asks for two signs together, the panel's
  // data-loaded attribute and rows that no longer say "Loading", and returns false while either is
  // lacking. It guards the choice of the initiative at the start and the click that saves the PDF
  // near the end, where a status chip marked Green must be in the rows as well.
  const std::string panelLoaded = "if (!d.getElementById('dashboard-panel').hasAttribute('data-loaded') || /Loading/.test(d.getElementById('panel-rows').textContent)) return false;";
  // Each step's last script prepares what the next step checks, so steps cannot be reordered
  // freely. The register's read-back yields the moved initiative's InitiativeID, kept in
  // w.__number, and the next request for its record uses it. The comment is written before the
  // move so that the move can be shown to keep it. Change events are dispatched by hand because
  // setting a select's value from script fires none. Comparisons are strict about type: the
  // tracker's "3" is expected back as the text '3', while the driver's sequence "1" is expected as
  // the number 1.
  return {part,
          {PartStep(part, "the menu offers the initiatives", "return " + RudevMenuReady() + ";", RudevMenuEntry("Initiatives") + ".click();"),
           PartStep(part, "the renamed initiative to comment on",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") + panelLoaded +
                        "if (d.getElementById('dashboard-part-initiatives').hidden) return false; return !!" + EditsOption(kRudevFirstRenamed) + ";",
                    "var s = d.getElementById('edits-initiative'); s.value = " + EditsOption(kRudevFirstRenamed) + ".value;"
                    "s.dispatchEvent(new w.Event('change'));"),
           PartStep(part, "its comments and stage",
                    "if (!d.getElementById('initiative-edits').hasAttribute('data-loaded') || d.getElementById('edits-detail').hidden) return false;" +
                        NoFailureOnPage("the comments") +
                        "var stage = d.getElementById('edits-stage').textContent; if (stage !== 'Onboard / Open the account') throw new Error('the stage shows ' + stage);"
                        "return d.getElementById('edits-comment-rows').textContent === 'No comments yet.';",
                    "d.getElementById('edits-comment').value = " + toolkit::Quote(kRudevComment) + "; d.getElementById('edits-comment-save').click();"),
           PartStep(part, "the comment listed under its author",
                    RudevStatus("edits-comment-status", "^The comment is saved\\.$") +
                        "var rows = d.querySelectorAll('#edits-comment-rows tr'); if (rows.length !== 1 || rows[0].cells[0].textContent !== " +
                        toolkit::Quote(kRudevComment) + " || rows[0].cells[1].textContent !== 'admin') throw new Error('the comments show ' + d.getElementById('edits-comment-rows').textContent);"
                        "return true;",
                    "d.querySelector('#edits-comment-rows tr button').click();"),
           PartStep(part, "the comment's log",
                    "var l = d.getElementById('edits-log'); if (l.hidden || !l.hasAttribute('data-entries')) return false;"
                    "if (l.getAttribute('data-entries') !== '1' || d.getElementById('edits-log-rows').textContent.indexOf('Insert' + " + toolkit::Quote(kRudevComment) + ") !== 0)"
                    " throw new Error('the log shows ' + d.getElementById('edits-log-rows').textContent); return true;",
                    "var s = d.getElementById('edits-move-lifecycle'); s.value = 'ONB'; s.dispatchEvent(new w.Event('change'));"
                    "d.getElementById('edits-move-stage').value = 'ONB.2'; d.getElementById('edits-move-save').click();"),
           PartStep(part, "the initiative at its new stage, still chosen",
                    RudevStatus("edits-move-status", "^Moved to Onboard\\.$") +
                        "var p = d.getElementById('edits-initiative'), shown = p.options[p.selectedIndex].textContent;"
                        "if (shown.indexOf(" + toolkit::Quote(std::string(kRudevFirstRenamed) + " (") + ") !== 0) throw new Error('the pick shows ' + shown);"
                        "if (d.getElementById('edits-stage').textContent !== 'Onboard / First deposit') return false;"
                        "if (d.querySelectorAll('#edits-comment-rows tr').length !== 1) throw new Error('the move lost the comment'); return true;",
                    ReadBack("initiativemaster/getdata", kRudevRegisterPage)),
           PartStep(part, "the move and the comment as stored",
                    ReadBackReady() + "var stored = w.__read.data.Rows || [];"
                        "var mine = stored.filter(function (r) { return r.ProgramName === " + toolkit::Quote(kRudevFirstRenamed) + "; });"
                        "if (stored.length !== 2 || mine.length !== 1) throw new Error('the store holds ' + stored.length + ' initiatives, ' + mine.length + ' of the moved one');"
                        "var m = mine[0]; w.__number = m.InitiativeID;"
                        "if (m.LifeCycleId !== 'ONB' || m.SubLifeCycleId !== 'ONB.2' || (m.Milestones || []).length !== 2)"
                        " throw new Error('the moved initiative is stored as ' + JSON.stringify(m).slice(0, 400));"
                        "return true;",
                    ReadBack("dashboard/initiativerecords", "{InitiativeID: w.__number}")),
           PartStep(part, "the comment kept by the move",
                    ReadBackReady() + "var records = w.__read.data || [], m = records[0] || {}, c = (m.CommentList || [])[0] || {};"
                        "if (records.length !== 1 || (m.CommentList || []).length !== 1 || c.Comment !== " + toolkit::Quote(kRudevComment) + " || c.Username !== 'admin')"
                        " throw new Error('the store holds ' + records.length + ' records, the comments ' + JSON.stringify(m.CommentList));"
                        "return true;",
                    "d.getElementById('tab-tracker').click();"),
           // The segment kept on the masters' page is offered; a row under it is tracked.
           PartStep(part, "the execution tracker",
                    "if (d.getElementById('dashboard-part-tracker').hidden || !d.getElementById('tracker-panel').hasAttribute('data-loaded')) return false;" +
                        NoFailureOnPage("the execution tracker") + "return !d.getElementById('tracker-add').hidden;",
                    "d.getElementById('tracker-add').click();"),
           PartStep(part, "the tracker's form with the segment and the life cycle",
                    "if (d.getElementById('tracker-form').hidden) return false;"
                    "var s = d.getElementById('tracker-form-status'); if (!s.hidden && s.textContent) throw new Error('the form says ' + s.textContent);"
                    "var seg = d.getElementById('tracker-segment'), lc = d.getElementById('tracker-lifecycle');"
                    "if (seg.options.length !== 2 || seg.options[1].textContent !== " + toolkit::Quote(kRudevSegment) + ")"
                    " throw new Error('the segments offered: ' + Array.prototype.map.call(seg.options, function (o) { return o.textContent; }).join());"
                    "return lc.options.length === 2;",
                    "var seg = d.getElementById('tracker-segment'), lc = d.getElementById('tracker-lifecycle');"
                    "seg.value = seg.options[1].value; lc.value = lc.options[1].value;" +
                        TypeInto("tracker-deliverable", "Card onboarding") + TypeInto("tracker-ytd", "3") +
                        "d.getElementById('tracker-save').click();"),
           PartStep(part, "the tracker row listed",
                    RudevStatus("tracker-status", "^The row Card onboarding is saved\\.$") +
                        "var rows = " + RecordRows("#tracker-rows tr") + ";"
                        "if (rows.length !== 1 || rows[0].cells[0].textContent !== " + toolkit::Quote(kRudevSegment) + " || rows[0].cells[2].textContent !== 'Card onboarding')"
                        " throw new Error('the tracker shows ' + d.getElementById('tracker-rows').textContent.slice(0, 300)); return true;",
                    ReadBack("dashboard/getdatatracker", "{SearchKeyword: ''}")),
           PartStep(part, "the tracker as stored",
                    ReadBackReady() + "var t = w.__read.data || {}, shown = " + RecordRows("#tracker-rows tr") + ".length;"
                        "var row = (t.trackers || [])[0] || {}, seg = (t.segments || [])[0] || {};"
                        "if ((t.trackers || []).length !== shown || (t.segments || []).length !== 1 || (t.lifeCycles || []).length !== 1 ||"
                        " row.SegmentId !== seg.Id || row.LCId !== 'ONB' || row.YtdRollouts !== '3')"
                        " throw new Error('the tracker shows ' + shown + ' rows, the store holds ' + JSON.stringify(t).slice(0, 300)); return true;",
                    "d.getElementById('tab-initiatives').click();"),
           PartStep(part, "the driver summary's editor",
                    "if (d.getElementById('dashboard-part-initiatives').hidden || !d.getElementById('driver-editor').hasAttribute('data-loaded')) return false;"
                    "return d.getElementById('driver-pick').options.length === 1;",
                    "d.getElementById('driver-name').value = 'Deposit growth levers'; d.getElementById('driver-code').value = 'SBD1';"
                    "d.getElementById('driver-category').value = 'Business Enablement'; d.getElementById('driver-seq').value = '1';"
                    // The row belongs to the walk's scorecard category (the shared agenda and the enabler tasks find it so).
                    "var parent = d.getElementById('driver-parent'); parent.value = 'SC1'; if (parent.value !== 'SC1') throw new Error('the scorecard categories offered: ' +"
                    " Array.prototype.map.call(parent.options, function (o) { return o.textContent; }).join());"
                    "d.getElementById('driver-save').click();"),
           PartStep(part, "the driver row saved and chosen",
                    RudevStatus("driver-status", "^The row Deposit growth levers is saved\\.$") +
                        "var p = d.getElementById('driver-pick'); if (p.value === '') return false;"
                        "if (p.options[p.selectedIndex].textContent !== 'SBD1 \\u2013 Deposit growth levers') throw new Error('the pick shows ' + p.options[p.selectedIndex].textContent);"
                        "return true;",
                    ReadBack("dashboard/getpaneldata", "{Primary: true, Secondary: true, Low: true, Medium: true, High: true, CBLead: true, BankWide: true,"
                                                       " IsExellerator: true, IsOperationalExcellence: true, InitiativeType: '', DisplayColor: ''}")),
           PartStep(part, "the driver row as stored",
                    "if (!w.__read) return false; if (w.__read.failure) throw new Error(w.__read.failure);"
                    "var rows = (w.__read.data && w.__read.data.AllSummaryBusinessDriver) || [];"
                    "if (rows.length !== 1 || rows[0].Idx !== 'SBD1' || rows[0].Name !== 'Deposit growth levers' || rows[0].Category !== 'Business Enablement' || rows[0].Seq !== 1 ||"
                    " rows[0].Parentid !== 'SC1' || rows[0].Parentname !== " + toolkit::Quote(kRudevCategory) + ")"
                    " throw new Error('the store holds the drivers ' + JSON.stringify(rows).slice(0, 300)); return true;"),
           PartStep(part, "the panel with the statuses",
                    "if (d.getElementById('dashboard-part-initiatives').hidden) return false;" + panelLoaded +
                        "return !!d.querySelector('#panel-rows .status-chip[data-status=Green]');",
                    "d.getElementById('dashboard-save-pdf').click();"),
           PartStep(part, "the PDF offered",
                    RudevStatus("dashboard-pdf-status", "\\S") + "var a = d.getElementById('dashboard-pdf-link');"
                        "if (a.hidden || !d.getElementById('dashboard-pdf-status').classList.contains('ok')) return false;"
                        "if (a.getAttribute('href').indexOf('/rud-ev/static/download/') !== 0) throw new Error('the link is ' + a.getAttribute('href')); return true;",
                    FetchFile("dashboardpdf", "d.getElementById('dashboard-pdf-link').href")),
           ReadFileStep(part, "dashboardpdf")}};
}

// The global capability rollout reached by the menu once the month's go-lives are in the register: its
// rows counted against the store and the totals above them (in all and by class), the first and the last kept (the walk's file "rolloutrows", base64 of
// {count, first, last}, each row its cells' texts), and the go-lives exported as PDF and picture (the
// files "rolloutpdf" and "rolloutpng"). The steps expect a page with rud-ev's menu and end on the rollout.
inline MonthPart TheRudevRolloutExports() {
  // The steps need at least two go-lives in the register, so that the first and the last row kept
  // for later are different rows. The read-back sends empty lists and an empty status as its
  // filters, and its count is compared with the rows on the page, so the page has to be showing
  // its list unfiltered too. The picture is asked for only by the script handed to the step that
  // reads the PDF, which keeps the two exports one after the other.
  const std::string part = "export the global rollout";
  // A JavaScript expression for the table's real rows. A row with a .placeholder element inside it
  // is dropped, so an empty table that shows one such row counts as 0 and not as 1; the comparison
  // with the store then stays right, and the check for fewer than two go-lives reports the true
  // number. querySelector looks only at descendants, so the class counts when it is on something
  // within the row, not on the row itself.
  const std::string rows = RecordRows("#rollout-rows tr") + ".filter(function (tr) { return !tr.querySelector('.placeholder'); })";
  // The totals are recounted from the rows' data-status. With two rows of one class, "total" and
  // that class must show 2 and every other total 0; commas are taken out first, so "1,204" reads
  // as 1204. btoa accepts only characters up to code 255, hence the detour through
  // encodeURIComponent and unescape: what is kept is base64 of UTF-8 JSON. The files object on the
  // parent window is created only when absent, so files already kept there stay. window.open is
  // replaced before the first export so that no window opens, and the steps fetch each file
  // through the page's link.
  return {part,
          {PartStep(part, "the menu offers the rollout", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Global capability rollout") + ";",
                    RudevMenuEntry("Global capability rollout") + ".click();"),
           PartStep(part, "the global capability rollout",
                    OnRudevPage("/rud-ev/globalcapabilityrolout/default", "Global Capability Rollout") +
                        "if (!d.getElementById('rollout').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the rollout") +
                        "return true;",
                    ReadBack("globalcapabilityrolout/getdata", "{ProgramId: [], ProjectId: [], Country: [], Year: [], Status: ''}")),
           PartStep(part, "the go-lives as stored",
                    ReadBackReady() + "var stored = (w.__read.data.data || []).length, shown = " + rows + ";"
                        "if (stored !== shown.length) throw new Error('the rollout shows ' + shown.length + ' go-lives, the store holds ' + stored);"
                        "if (shown.length < 2) throw new Error('the rollout lists ' + shown.length + ' go-lives');"
                        // The totals above the table count the rows it lists, in all and by class.
                        "var counted = {total: shown.length}; shown.forEach(function (tr) { var c = tr.getAttribute('data-status'); counted[c] = (counted[c] || 0) + 1; });"
                        "Array.prototype.forEach.call(d.querySelectorAll('#rollout-totals td[data-total]'), function (td) {"
                        " var k = td.getAttribute('data-total'), n = Number(td.textContent.replace(/,/g, ''));"
                        " if (n !== (counted[k] || 0)) throw new Error('the totals show ' + k + ' ' + td.textContent + ', the table lists ' + (counted[k] || 0)); });"
                        "var cells = function (tr) { return Array.prototype.map.call(tr.cells, function (c) { return c.textContent; }); };"
                        "var kept = JSON.stringify({count: shown.length, first: cells(shown[0]), last: cells(shown[shown.length - 1])});"
                        "w.parent.files = w.parent.files || {}; w.parent.files.rolloutrows = w.btoa(unescape(encodeURIComponent(kept))); return true;",
                    "w.open = function () { return null; }; d.getElementById('rollout-export-pdf').click();"),
           PartStep(part, "the rollout's PDF offered",
                    "var a = d.getElementById('rollout-export-pdf-link'); var b = d.getElementById('rollout-export-box');"
                    "if (b.classList.contains('error')) throw new Error(b.textContent); if (!a) return false;"
                    "if (!/^\\/rud-ev\\//.test(a.getAttribute('href'))) throw new Error('the link is ' + a.getAttribute('href')); return true;",
                    FetchFile("rolloutpdf", "d.getElementById('rollout-export-pdf-link').href")),
           ReadFileStep(part, "rolloutpdf", "d.getElementById('rollout-export-png').click();"),
           PartStep(part, "the rollout's picture offered",
                    "var a = d.getElementById('rollout-export-png-link'); var b = d.getElementById('rollout-export-box');"
                    "if (b.classList.contains('error')) throw new Error(b.textContent); if (!a) return false;"
                    "if (!/^\\/rud-ev\\//.test(a.getAttribute('href'))) throw new Error('the link is ' + a.getAttribute('href')); return true;",
                    FetchFile("rolloutpng", "d.getElementById('rollout-export-png-link').href")),
           ReadFileStep(part, "rolloutpng")}};
}

// The second initiative removed from the dashboard's dialog after its confirmation; the panel, the
// summary and the store then agree on the one left.
inline MonthPart TheRudevRemoval() {
  // The end state is checked exactly: the store's names, joined, must equal the renamed first
  // initiative, so one comparison covers both the count and the name, and a leftover initiative
  // would show up as a second name after a comma. Parts that count two initiatives or look for the
  // second one, such as the initiative master's grid, the keyword search for "tablets" and the
  // dashboard's writes, therefore have to run before this one.
  const std::string part = "remove an initiative";
  // Matters most after the dialog is closed. While the panel reloads, the removed initiative's row
  // is missing anyway, and its absence would prove nothing. The step therefore waits for this
  // guard first, and then also wants the renamed initiative's row to be present, so that an empty
  // panel does not pass for a successful removal. The statement returns from the script by itself,
  // so whatever is joined after it runs only on a loaded panel.
  const std::string panelLoaded = "if (!d.getElementById('dashboard-panel').hasAttribute('data-loaded') || /Loading/.test(d.getElementById('panel-rows').textContent)) return false;";
  const std::string question = std::string("Remove the initiative \\u201c") + kRudevSecondInitiative + "\\u201d? This cannot be undone.";
  // Built and spliced in the same way as the question, so the same limits on the name apply. It is
  // compared with the dialog's whole status text, final full stop included, and only after a
  // status marked as an error has been thrown with its own words; a refused removal is thus
  // reported by the page's message and not as a mismatch with this sentence.
  const std::string said = std::string("Removed the initiative \\u201c") + kRudevSecondInitiative + "\\u201d.";
  return {part,
          {PartStep(part, "the dashboard's panel",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "var tab = d.getElementById('tab-initiatives'); if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return false; }" +
                        panelLoaded + "return !!" + PanelRow(kRudevSecondInitiative) + ";",
                    PanelRow(kRudevSecondInitiative) + ".querySelector('[data-edit]').click();"),
           PartStep(part, "the initiative opened with its remove button",
                    "var g = d.getElementById('initiative-dialog'); if (!g.open || g.getAttribute('data-mode') !== 'edit') return false;"
                    "return d.getElementById('initiative-name').value === " + toolkit::Quote(kRudevSecondInitiative) + " && !d.getElementById('initiative-remove').hidden;",
                    "w.__asked = []; w.confirm = function (q) { w.__asked.push(q); return true; }; d.getElementById('initiative-remove').click();"),
           PartStep(part, "removed after its confirmation",
                    "var s = d.getElementById('initiative-dialog-status'); if (s.hidden || !s.textContent) return false;"
                    "if (s.classList.contains('error')) throw new Error(s.textContent);"
                    "if (w.__asked.join() !== '" + question + "') throw new Error('the page asked ' + JSON.stringify(w.__asked));"
                    "if (s.textContent !== '" + said + "') throw new Error('the dialog says ' + s.textContent);"
                    "return d.getElementById('initiative-cancel').textContent === 'Close';",
                    "d.getElementById('initiative-cancel').click();"),
           PartStep(part, "the panel without it",
                    "if (d.getElementById('initiative-dialog').open) return false;" + panelLoaded +
                        "if (" + PanelRow(kRudevSecondInitiative) + ") return false; return !!" + PanelRow(kRudevFirstRenamed) + ";",
                    ReadBack("initiativemaster/getdata", kRudevRegisterPage)),
           PartStep(part, "the panel, the summary and the store agree",
                    ReadBackReady() + "var stored = (w.__read.data.Rows || []).map(function (r) { return r.ProgramName; });"
                        "var shown = d.querySelectorAll('#panel-rows tr[data-initiative]').length;"
                        "if (stored.join() !== " + toolkit::Quote(kRudevFirstRenamed) + " || shown !== 1)"
                        " throw new Error('the panel shows ' + shown + ' initiatives, the store holds ' + stored.join(' | '));"
                        "if (d.getElementById('tile-initiatives').textContent !== '1') return false;"
                        "return " + RudevMenuReady() + ";")}};
}

}  // namespace first_run_test
