// web-cb's month, its set-up half: what the first administrator does through web-cb's own pages right
// after the first sign-in, before the month's work. The masters an initiative and a key metric draw on
// (a scorecard category, a business driver filed under it, which places the category in the year's
// scorecard, a shared agenda item of that driver, a life cycle with its stage, a country, a sponsor), each
// added on its page and seen in its list, and the initiative owners' page before any role gives owners
// (TheWebcbOwner makes the person of such a role an owner later); a key metric added to a category on
// the dashboard's key-metric form and seen in the scorecard's grid; and initiatives made on the
// Initiatives page with a milestone, the key metric and the sponsor, changed, and one of them removed.
// Also the page helpers the web-cb walk shares (its menu, its pages' titles, status lines).
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"

namespace first_run_test {

// web-cb's menu at the side is loaded and offers the entry; clicking it.
inline std::string WebcbMenuReady(const std::string& title) {
  return "(function () { var n = d.getElementById('sidebar-menu'); if (!n || !n.hasAttribute('data-loaded')) return false;"
         " return Array.prototype.some.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; }); })()";
}
inline std::string WebcbMenuClick(const std::string& title) {
  return "Array.prototype.filter.call(d.querySelectorAll('#sidebar-menu a'), function (a) {"
         " return a.textContent.trim() === " + toolkit::Quote(title) + "; })[0].click();";
}

// A web-cb page reached: its path, its own title ("PXQ – <name>") and no refusal on it.
inline std::string OnPage(const std::string& path, const std::string& title) {
  return "if (/Page not available|Access denied|not found/i.test(d.title + ' ' + (d.body ? d.body.textContent.slice(0, 400) : '')))"
         " throw new Error('the page ' + w.location.pathname + ' says: ' + text(d).slice(0, 300));"
         "if (w.location.pathname !== '" + path + "' || d.title !== 'PXQ \\u2013 " + title + "') return false;";
}

// A status line's text once it shows, failing the walk when it shows a failure.
inline std::string StatusSays(const std::string& id, const std::string& pattern) {
  return "var st = d.getElementById('" + id + "'); if (!st || st.hidden) return false;"
         "if (st.classList.contains('error')) throw new Error(st.textContent);"
         "return /" + pattern + "/.test(st.textContent);";
}

// The same, going on with the step's check once the status says it (nothing is returned otherwise).
inline std::string StatusReached(const std::string& id, const std::string& pattern) {
  return "var st = d.getElementById('" + id + "'); if (!st || st.hidden) return false;"
         "if (st.classList.contains('error')) throw new Error(st.textContent);"
         "if (!/" + pattern + "/.test(st.textContent)) return false;";
}

// A link of the page (by its text) clicked.
inline std::string LinkClick(const std::string& text) {
  return "Array.prototype.filter.call(d.querySelectorAll('a'), function (a) { return a.textContent.trim() === " +
         toolkit::Quote(text) + "; })[0].click();";
}

// The form's failure, with the messages at its fields, when it shows one.
inline std::string FormFailure(const std::string& status) {
  return "var fs = d.getElementById('" + status + "'); if (fs && !fs.hidden && fs.classList.contains('error'))"
         " throw new Error(fs.textContent + ' ' + Array.prototype.filter.call(d.querySelectorAll('.field-error'), function (e) {"
         " return !e.hidden; }).map(function (e) { return e.id + ': ' + e.textContent; }).join('; '));";
}

// One record added on a master page (WebCbMasters: the elements <key>-page, -new, -form, -save,
// -status, -rows): the page with its list, "New", the form filled by `fill` and saved, then the page's
// status saying `saved` (a pattern) and a row of the list holding every text of `listed`, with the menu
// loaded; `next` acts.
inline std::vector<std::string> MasterRecordSteps(const std::string& part, const std::string& noun, const std::string& path,
                                                  const std::string& title, const std::string& key, const std::string& fill,
                                                  const std::string& saved, const std::vector<std::string>& listed,
                                                  const std::string& next) {
  auto el = [&](const std::string& name) { return "d.getElementById('" + key + "-" + name + "')"; };
  std::string row = "Array.prototype.some.call(d.querySelectorAll('#" + key + "-rows tr'), function (tr) { var t = tr.textContent; return true";
  for (const auto& t : listed) row += " && t.indexOf(" + toolkit::Quote(t) + ") >= 0";
  row += "; })";
  return {
      PartStep(part, "the " + noun + " page with its list",
               OnPage(path, title) + "if (!" + el("page") + ".hasAttribute('data-listed')) return false;"
                   "if (" + el("new") + ".hidden) throw new Error('the page offers no new " + noun + "'); return true;",
               el("new") + ".click();"),
      PartStep(part, "the form for a new " + noun, "return !" + el("form") + ".hidden;",
               fill + el("save") + ".click();"),
      PartStep(part, "the new " + noun + " listed",
               FormFailure(key + "-form-status") + "if (!" + el("page") + ".hasAttribute('data-listed')) return false;"
                   // `next` may take the menu.
                   "if (!d.getElementById('sidebar-menu').hasAttribute('data-loaded')) return false;" +
                   StatusReached(key + "-status", saved) +
                   "if (!" + row + ") throw new Error('the list shows ' + " + el("rows") + ".textContent.slice(0, 400)); return true;",
               next)};
}

// The value of a form field set as a person types it.
inline std::string SetField(const std::string& id, const std::string& value) {
  return "(function (e) { e.value = " + toolkit::Quote(value) + "; e.dispatchEvent(new w.Event('input', {bubbles: true}));"
         " e.dispatchEvent(new w.Event('change', {bubbles: true})); })(d.getElementById('" + id + "'));";
}

// The masters an initiative and a key metric draw on, each added on its page and seen in its list; the
// initiative owners' page before any role gives owners.
inline MonthPart TheWebcbMasters() {
  const std::string part = "set up the masters";
  std::vector<std::string> steps = {
      PartStep(part, "the menu offers the masters", "return " + WebcbMenuReady("Masters") + ";", WebcbMenuClick("Masters")),
      PartStep(part, "the masters' page",
               OnPage("/web-cb/m/default", "Masters") + "return !!d.getElementById('masters-links');",
               LinkClick("Scorecard categories"))};
  auto add = [&](std::vector<std::string> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  const std::string toMasters = WebcbMenuClick("Masters");
  auto backTo = [&](const std::string& link) {
    return PartStep(part, "the masters' page again for the " + link,
                    OnPage("/web-cb/m/default", "Masters") + "return !!d.getElementById('masters-links');", LinkClick(link));
  };
  add(MasterRecordSteps(part, "scorecard category", "/web-cb/m/scorecard", "Scorecard categories", "category",
                        SetField("category-Name", "Sustainable finance") +
                            SetField("category-Description", "Green lending and transition finance for clients"),
                        "Saved the category",
                        // The new category gets its code after the shipped SC1 to SC3.
                        {"SC4", "Sustainable finance", "Green lending and transition finance"}, toMasters));
  steps.push_back(backTo("Business drivers"));
  // The driver filed under the new category in this year's scorecard (the form's year), which then shows
  // the category; the shared agenda offers it as a scorecard parent.
  add(MasterRecordSteps(part, "business driver", "/web-cb/m/businessdriver", "Business drivers", "driver",
                        "if (!Array.prototype.some.call(d.getElementById('driver-ParentId').options, function (o) { return o.value === 'SC4'; }))"
                        " throw new Error('the new category is no scorecard parent to choose');" +
                            SetField("driver-BusinessDriverId", "BD4") + SetField("driver-Name", "Green lending") +
                            SetField("driver-Seq", "4") + SetField("driver-Type", "Driver") + SetField("driver-ParentId", "SC4"),
                        "Saved the business driver", {"BD4", "Green lending", "Sustainable finance"},
                        toMasters));
  steps.push_back(backTo("Shared agenda items"));
  steps.push_back(PartStep(part, "the shared agenda page with its list",
                           OnPage("/web-cb/m/sharedagenda", "Shared agenda items") +
                               "return d.getElementById('agenda-page').hasAttribute('data-listed') && !d.getElementById('agenda-new').hidden;",
                           "d.getElementById('agenda-new').click();"));
  steps.push_back(PartStep(part, "the new category offered as a scorecard parent",
                           "if (d.getElementById('agenda-form').hidden) return false;"
                           "var o = Array.prototype.filter.call(d.getElementById('agenda-SCId').options, function (o) { return o.value === 'SC4'; })[0];"
                           "if (!o) throw new Error('the scorecard parents are ' + d.getElementById('agenda-SCId').textContent);"
                           "if (o.textContent !== 'Sustainable finance') throw new Error('the parent shows as ' + o.textContent); return true;",
                           SetField("agenda-SCId", "SC4")));
  steps.push_back(PartStep(part, "the driver offered under it",
                           "return Array.prototype.some.call(d.getElementById('agenda-BDId').options, function (o) {"
                           " return o.value === 'BD4' && o.textContent === 'Green lending'; });",
                           SetField("agenda-BDId", "BD4") + SetField("agenda-Name", "Green lending pipeline review") +
                               "d.getElementById('agenda-save').click();"));
  steps.push_back(PartStep(part, "the agenda item listed under its parent and driver",
                           FormFailure("agenda-form-status") + StatusReached("agenda-status", "^Save Success") +
                               "if (!d.getElementById('agenda-page').hasAttribute('data-listed')) return false;"
                               "var tr = Array.prototype.filter.call(d.querySelectorAll('#agenda-rows tr'), function (tr) {"
                               " return tr.textContent.indexOf('Green lending pipeline review') >= 0; })[0];"
                               "if (!tr) throw new Error('the list shows ' + d.getElementById('agenda-rows').textContent.slice(0, 300));"
                               "var cells = Array.prototype.map.call(tr.cells, function (c) { return c.textContent; });"
                               "if (cells[1] !== 'Sustainable finance' || cells[2] !== 'Green lending') throw new Error('the item shows ' + cells.join(' | '));"
                               "return d.getElementById('sidebar-menu').hasAttribute('data-loaded');",
                           toMasters));
  steps.push_back(backTo("Life cycles"));
  add(MasterRecordSteps(part, "life cycle", "/web-cb/m/lifecycle", "Life cycles", "lifecycle",
                        SetField("lifecycle-LifeCycleId", "LC4") + SetField("lifecycle-Name", "Reactivate") +
                            SetField("lifecycle-Seq", "4") + SetField("lifecycle-SubLC", "LC4-1: Dormant client review"),
                        "Saved the life cycle", {"LC4", "Reactivate", "Dormant client review"},
                        toMasters));
  steps.push_back(backTo("Regions and countries"));
  add(MasterRecordSteps(part, "country", "/web-cb/region/default", "Regions and countries", "region",
                        SetField("region-Country", "Japan") + SetField("region-CountryCode", "JP") +
                            SetField("region-Region", "GCNA") + SetField("region-Major_Region", "GCNA"),
                        "Saved the country", {"Japan", "JP", "GCNA", "Active"}, WebcbMenuClick("Initiative owner")));
  // No role gives initiative owners yet: the owners' page says where they come from (the month gives the
  // analysts' role that mark and makes its person an owner).
  steps.push_back(PartStep(part, "the initiative owners' page",
                           OnPage("/web-cb/initiativeowner/default", "Initiative owners") +
                               "return d.getElementById('owner-page').hasAttribute('data-listed') && !d.getElementById('owner-new').hidden;",
                           "d.getElementById('owner-new').click();"));
  steps.push_back(PartStep(part, "no user may own initiatives yet",
                           "var st = d.getElementById('owner-status'); if (st.hidden) return false;"
                           "if (!/^No user may own initiatives yet: tick .Initiative owner. on a role under Configuration . Roles/.test(st.textContent))"
                           " throw new Error('the page says ' + st.textContent);"
                           "return d.getElementById('owner-form').hidden && " + WebcbMenuReady("PXQ Sponsor") + ";",
                           WebcbMenuClick("PXQ Sponsor")));
  add(MasterRecordSteps(part, "sponsor", "/web-cb/pxqsponsor/default", "Sponsors", "sponsor",
                        SetField("sponsor-Name", "Priya Raman"), "Saved the new sponsor", {"Priya Raman", "admin", "Active"},
                        WebcbMenuClick("Dashboard")));
  return {part, steps};
}

// A key metric added to a category on the dashboard's key-metric form, then seen in the scorecard's grid
// with its id (kept as w.parent.newMetric).
inline constexpr const char* kNewMetricCategory = "Run the bank efficiently";
inline constexpr const char* kNewMetric = "Clients served digitally";
inline constexpr const char* kNewMetricText = "Share of clients served through digital channels";
inline MonthPart TheWebcbKeyMetric() {
  const std::string part = "add a key metric";
  const std::string category = toolkit::Quote(kNewMetricCategory);
  return {part,
          {PartStep(part, "the dashboard's key metric form",
                    OnPage("/web-cb/dashboard/default", "Scorecard & Initiatives") +
                        "var p = d.getElementById('panel-scorecard'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                        // The form is on the dashboard's scorecard tab.
                        "var tab = d.getElementById('tab-scorecard'); if (tab.getAttribute('aria-selected') !== 'true') { tab.click(); return false; }"
                        "var f = d.getElementById('panel-scorecard-bm'); if (!f || f.closest('[hidden]')) throw new Error('no key metric form');"
                        "var names = Array.prototype.map.call(d.getElementById('bm-category').options, function (o) { return o.textContent; });"
                        // The category made on the masters page is the scorecard's too.
                        "if (names.indexOf(" + category + ") < 0) return false;"
                        "if (names.indexOf('Sustainable finance') < 0) throw new Error('the key metric form offers ' + names.join(', '));"
                        "return true;",
                    "var s = d.getElementById('bm-category'); s.value = Array.prototype.filter.call(s.options, function (o) {"
                    " return o.textContent === " + category + "; })[0].value; s.dispatchEvent(new w.Event('change'));"
                    "d.getElementById('bm-add').click();"),
           PartStep(part, "a row for the new key metric",
                    "var rows = d.querySelectorAll('#bm-rows tr.bm-row'); var r = rows[rows.length - 1];"
                    "return r && r.getAttribute('data-metric') === '' && r.querySelector('.bm-heading').value === '';",
                    "var rows = d.querySelectorAll('#bm-rows tr.bm-row'); var r = rows[rows.length - 1];"
                    "r.querySelector('.bm-heading').value = " + toolkit::Quote(kNewMetric) + ";"
                    "r.querySelector('.bm-text').value = " + toolkit::Quote(kNewMetricText) + ";"
                    "r.querySelector('.bm-type').value = 'NUMERIC'; r.querySelector('.bm-decimals').value = '0';"
                    "r.querySelector('.bm-direction').value = '1'; d.getElementById('bm-save').click();"),
           PartStep(part, "the key metric saved and in the scorecard's grid",
                    StatusReached("bm-status", "^The key metrics of " + std::string(kNewMetricCategory) + " are saved") +
                        "var r = Array.prototype.filter.call(d.querySelectorAll('#bm-rows tr.bm-row'), function (r) {"
                        " return r.querySelector('.bm-heading').value === " + toolkit::Quote(kNewMetric) + "; })[0];"
                        "if (!r) throw new Error('the form lost the new key metric'); var id = r.getAttribute('data-metric');"
                        "if (!/^BM\\d+$/.test(id)) return false;"
                        // The grid names a key metric by its description; no figures yet.
                        "var tr = d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]'); if (!tr) return false;"
                        "if (tr.textContent.indexOf(" + toolkit::Quote(kNewMetricText) + ") < 0 || !/N\\/A/.test(tr.textContent))"
                        " throw new Error('the grid shows the new key metric as ' + tr.textContent);"
                        "w.parent.newMetric = id; return true;")}};
}

// The person given a role marked "Initiative owner" made an initiative owner, chosen among the users of
// such roles on the initiative owners' page.
inline MonthPart TheWebcbOwner(const std::string& fullName, const std::string& login) {
  const std::string part = "make the person an initiative owner";
  std::vector<std::string> steps = {
      PartStep(part, "the menu offers the initiative owners", "return " + WebcbMenuReady("Initiative owner") + ";",
               WebcbMenuClick("Initiative owner"))};
  auto more = MasterRecordSteps(part, "initiative owner", "/web-cb/initiativeowner/default", "Initiative owners", "owner",
                                "var s = d.getElementById('owner-Name'); var o = Array.prototype.filter.call(s.options, function (o) {"
                                " return o.textContent === " + toolkit::Quote(fullName + " (" + login + ")") + "; })[0];"
                                "if (!o) throw new Error('the users offered: ' + s.textContent); s.value = o.value;",
                                "Saved the initiative owner", {fullName, login, "admin", "Active"}, "");
  steps.insert(steps.end(), more.begin(), more.end());
  return {part, steps};
}

// Initiatives kept on the Initiatives page: one made with a milestone and the new key metric, seen on
// its card with them, changed in the editor (its name and its milestone) and seen so after a reload;
// a second one made and removed. The first stays for the dashboard.
inline constexpr const char* kInitiative = "Paperless account opening";
inline constexpr const char* kInitiativeRenamed = "Paperless account opening for small firms";
inline constexpr const char* kMilestone = "Pilot in Tokyo";
inline constexpr const char* kMilestoneRenamed = "Pilot in Tokyo and Osaka";
inline constexpr const char* kSecondInitiative = "Branch queue app";

// The cards of the initiatives page named so (a JavaScript list).
inline std::string CardsNamed(const std::string& name) {
  return "Array.prototype.filter.call(d.querySelectorAll('#panel-lanes li.panel-card'), function (li) {"
         " var t = li.querySelector('.panel-card-title strong'); return t && t.textContent === " + toolkit::Quote(name) + "; })";
}

// The editor open with its lists, offering the category and the life cycle set up before.
inline std::string EditorReady() {
  return "var e = d.getElementById('initiative-editor'); if (!e || !e.open) return false;"
         "var has = function (id, text) { return Array.prototype.some.call(d.getElementById(id).options, function (o) {"
         " return o.textContent === text; }); };"
         "return has('initiative-category', " + toolkit::Quote(kNewMetricCategory) + ") && has('initiative-lifecycle', 'Reactivate');";
}

// Fills the editor for a new initiative named so (dates of this year, a high business impact, the
// sponsor set up before), in the category and life cycle.
inline std::string FillEditor(const std::string& name) {
  return "var y = new Date().getFullYear(); var pick = function (id, text) { var s = d.getElementById(id);"
         " s.value = Array.prototype.filter.call(s.options, function (o) { return o.textContent === text; })[0].value;"
         " s.dispatchEvent(new w.Event('change')); };" +
         SetField("initiative-name", name) + SetField("initiative-description", "Made by the month's walk") +
         "d.getElementById('initiative-start').value = y + '-01-15'; d.getElementById('initiative-finish').value = y + '-12-15';"
         "pick('initiative-category', " + toolkit::Quote(kNewMetricCategory) + "); pick('initiative-lifecycle', 'Reactivate');"
         "pick('initiative-sublifecycle', 'Dormant client review'); pick('initiative-impact', 'Primary');"
         "pick('initiative-business-impact', 'High'); pick('initiative-sponsor', 'Priya Raman');";
}

inline MonthPart TheWebcbInitiatives() {
  const std::string part = "keep the initiatives";
  const std::string first = CardsNamed(kInitiative), renamed = CardsNamed(kInitiativeRenamed),
                    second = CardsNamed(kSecondInitiative);
  const std::string panelReady =
      "var p = d.getElementById('panel-initiativetab'); if (!p || !p.hasAttribute('data-loaded')) return false;"
      "var ps = d.getElementById('panel-status'); if (!ps.hidden && ps.classList.contains('error')) throw new Error(ps.textContent);";
  // A card's milestone, key metric and dates as a person reads them.
  auto cardShows = [](const std::string& milestone) {
    return "var c = cards[0], y = new Date().getFullYear(), t = c.textContent;"
           "var want = ['High impact', 'sponsored by Priya Raman', '15 Jan ' + y + ' to 15 Dec ' + y, " + toolkit::Quote(milestone) + " + ' (1 Feb ' + y + ' to 30 Jun ' + y + ')',"
           " 'Key metrics: ' + " + toolkit::Quote(kNewMetric) + "];"
           "var missing = want.filter(function (x) { return t.indexOf(x) < 0; });"
           "if (missing.length) throw new Error('the card shows ' + t + ' without ' + missing.join(' and '));"
           "var lane = c.closest('.panel-lane'); if (!lane || lane.getAttribute('data-lifecycle') !== 'LC4')"
           " throw new Error('the card is not in the life cycle Reactivate');";
  };
  return {
      part,
      {PartStep(part, "the menu offers the initiatives", "return " + WebcbMenuReady("Initiatives") + ";",
                WebcbMenuClick("Initiatives")),
       PartStep(part, "the initiatives' page",
                OnPage("/web-cb/initiative/default", "Initiatives") + panelReady +
                    "if (!d.getElementById('initiatives-add')) throw new Error('no Add an initiative'); return true;",
                "d.getElementById('initiatives-add').click();"),
       PartStep(part, "the editor for a new initiative", EditorReady(), FillEditor(kInitiative)),
       PartStep(part, "the new key metric offered",
                "var b = d.querySelector('#initiative-metrics input[data-metric=\"' + w.parent.newMetric + '\"]');"
                "if (!b) return false; return /" + std::string(kNewMetricText) + "/.test(b.parentNode.textContent);",
                "var y = new Date().getFullYear();"
                "d.querySelector('#initiative-metrics input[data-metric=\"' + w.parent.newMetric + '\"]').checked = true;"
                "var m = d.querySelectorAll('#initiative-milestone-rows tr')[0].querySelectorAll('input');"
                "m[0].value = " + toolkit::Quote(kMilestone) + "; m[1].value = y + '-02-01'; m[2].value = y + '-06-30';"
                "d.getElementById('initiative-save').click();"),
       PartStep(part, "the initiative listed with its milestone and key metric",
                FormFailure("initiative-status") + "if (d.getElementById('initiative-editor').open) return false;" +
                    StatusReached("initiatives-status", "^The initiative .Paperless account opening. was saved") + panelReady +
                    "var cards = " + first + "; if (cards.length !== 1) return false;" + cardShows(kMilestone) +
                    "w.parent.initiativeNo = c.getAttribute('data-initiative'); return /^\\d+$/.test(w.parent.initiativeNo);",
                first + "[0].querySelector('button[data-action=edit]').click();"),
       PartStep(part, "the editor with the stored initiative",
                "var e = d.getElementById('initiative-editor'); if (!e.open) return false;"
                "if (d.getElementById('initiative-editor-title').textContent !== 'Change initiative ' + w.parent.initiativeNo) return false;"
                "var m = d.querySelectorAll('#initiative-milestone-rows tr input');"
                "var b = d.querySelector('#initiative-metrics input[data-metric=\"' + w.parent.newMetric + '\"]');"
                "if (d.getElementById('initiative-name').value !== " + toolkit::Quote(kInitiative) + " || !m.length ||"
                " m[0].value !== " + toolkit::Quote(kMilestone) + " || !b || !b.checked ||"
                " d.getElementById('initiative-lifecycle').value !== 'LC4')"
                " throw new Error('the editor shows ' + d.getElementById('initiative-name').value + ', ' + (m[0] && m[0].value)); return true;",
                SetField("initiative-name", kInitiativeRenamed) +
                    "d.querySelectorAll('#initiative-milestone-rows tr input')[0].value = " + toolkit::Quote(kMilestoneRenamed) + ";"
                    "d.getElementById('initiative-save').click();"),
       PartStep(part, "the change saved",
                FormFailure("initiative-status") + "if (d.getElementById('initiative-editor').open) return false;" +
                    StatusReached("initiatives-status", "was saved") + panelReady +
                    "var cards = " + renamed + "; if (cards.length !== 1) return false;"
                    "if (" + first + ".length) throw new Error('the old name is still listed');" +
                    cardShows(kMilestoneRenamed) + "return c.getAttribute('data-initiative') === w.parent.initiativeNo;",
                "w.__beforeReload = true; w.location.reload();"),
       PartStep(part, "the change kept after a reload",
                "if (w.__beforeReload) return false;" + OnPage("/web-cb/initiative/default", "Initiatives") + panelReady +
                    "var cards = " + renamed + "; if (cards.length !== 1) return false;" + cardShows(kMilestoneRenamed) +
                    "if (c.getAttribute('data-initiative') !== w.parent.initiativeNo) throw new Error('the number changed'); return true;",
                "d.getElementById('initiatives-add').click();"),
       PartStep(part, "the editor for a second initiative", EditorReady(), FillEditor(kSecondInitiative) + "d.getElementById('initiative-save').click();"),
       PartStep(part, "the second initiative listed",
                FormFailure("initiative-status") + "if (d.getElementById('initiative-editor').open) return false;" + panelReady +
                    "return " + second + ".length === 1;",
                "w.__asked = ''; w.confirm = function (q) { w.__asked = q; return true; };" + second +
                    "[0].querySelector('button[data-action=remove]').click();"),
       PartStep(part, "the second initiative removed",
                StatusReached("initiatives-status", "^Removed the initiative .Branch queue app.") + panelReady +
                    "if (!/^Remove the initiative .Branch queue app/.test(w.__asked)) throw new Error('the confirmation asked ' + w.__asked);"
                    "if (" + second + ".length) return false; return " + renamed + ".length === 1;")}};
}

// The set-up after the first sign-in, in order.
inline std::vector<MonthPart> TheWebcbSetUp() { return {TheWebcbMasters(), TheWebcbKeyMetric(), TheWebcbInitiatives()}; }

}  // namespace first_run_test
