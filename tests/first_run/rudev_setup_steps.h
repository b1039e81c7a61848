// rud-ev's month, its set-up half: what the first administrator does through rud-ev's own pages right
// after the first sign-in. The configuration page's menu management, role management (a role for the
// analysts with rights on the scorecard, the metric upload and the validation) and user management (a
// person of that role); the masters (a scorecard category, a life cycle with its sub life cycles, a
// business driver, a segment of the execution tracker), each added on its page and seen in its list; the category's key metrics added on the
// dashboard's scorecard tab and seen in the scorecard's grid. Every list is read back through its data
// route and counted against the rows the page shows. Also the page helpers the rud-ev walk shares.
#pragma once

#include <string>
#include <vector>

#include "month_steps.h"
#include "system_steps.h"

namespace first_run_test {

// A status line of rud-ev (RudEv.showStatus: "form-status ok|error|...") once it shows, failing the walk
// when it shows a failure; the StatusReached form goes on with the step's check.
inline std::string RudevStatus(const std::string& id, const std::string& pattern) {
  return "var st = d.getElementById('" + id + "'); if (!st || st.hidden) return false;"
         "if (st.classList.contains('error')) throw new Error('" + id + ": ' + st.textContent);"
         "if (!/" + pattern + "/.test(st.textContent)) return false;";
}

// The value of a form field set as a person types it.
inline std::string TypeInto(const std::string& id, const std::string& value) {
  return "(function (e) { if (!e) throw new Error('no field " + id + "'); e.value = " + toolkit::Quote(value) +
         "; e.dispatchEvent(new w.Event('input', {bubbles: true})); e.dispatchEvent(new w.Event('change', {bubbles: true})); })"
         "(d.getElementById('" + id + "'));";
}

// The rows of a table body that hold records (no message row).
inline std::string RecordRows(const std::string& selector) {
  return "Array.prototype.filter.call(d.querySelectorAll('" + selector + "'), function (tr) { return !tr.hasAttribute('data-message') && !tr.hidden; })";
}

// A read of the data route (its Data kept as w.__read, or the failure thrown) that the next step's
// check compares with the page: `name` the store's records as the page counts them.
inline std::string ReadBack(const std::string& route, const std::string& body = "{}") {
  return "w.__read = null; w.RudEv.post(" + toolkit::Quote(route) + ", " + body + ").then(function (r) {"
         " if (r && r.IsError) throw new Error(r.Message); w.__read = {data: r && 'Data' in r ? r.Data : r}; })"
         ".catch(function (e) { w.__read = {failure: String(e && e.message || e)}; });";
}
inline std::string ReadBackReady() {
  return "if (!w.__read) return false; if (w.__read.failure) throw new Error('the read back failed: ' + w.__read.failure);";
}

// Signs in on rud-ev's own sign-in page as the login with the password (a JavaScript literal) and
// lands on the first page of its menu.
inline MonthPart RudevSignIn(const std::string& part, const std::string& login, const std::string& secret) {
  return {part,
          {PartStep(part, "rud-ev's sign-in page",
                    std::string(kNoWarning) +
                        "if (w.location.pathname !== '/rud-ev/acluser/default') { if (!w.__toSignIn) { w.__toSignIn = true;"
                        " go(w, '/rud-ev/acluser/default'); } return false; }"
                        "var f = d.getElementById('login-form'); return f && !f.hidden && d.title === 'Sign in \\u2013 Retail Banking' &&"
                        " !d.getElementById('login-submit').disabled;",
                    "w.__toSignIn = false; d.getElementById('username').value = " + toolkit::Quote(login) +
                        "; d.getElementById('password').value = " + secret + "; d.getElementById('login-submit').click();"),
           PartStep(part, "the dashboard after the sign-in",
                    "var st = d.getElementById('login-status'); if (st && !st.hidden && w.location.pathname === '/rud-ev/acluser/default')"
                    " throw new Error(st.textContent);" +
                        OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") + "return " + RudevMenuReady() + ";")}};
}

// A master of rud-ev's masters page (RudEvMasters: <key>-page, -new, -form, -save, -status, -rows): the
// page reached from the masters' list by its link, "New", the form filled by `fill` and saved, the
// status "Saved the <noun> “<name>”." and a row holding every text of `listed`; then the master's list
// read back (`route`) and counted against the page's rows.
inline std::vector<std::string> RudevMasterSteps(const std::string& part, const std::string& noun, const std::string& link,
                                                 const std::string& path, const std::string& title, const std::string& key,
                                                 const std::string& fill, const std::string& name,
                                                 const std::vector<std::string>& listed, const std::string& route,
                                                 const std::string& total) {
  auto el = [&](const std::string& n) { return "d.getElementById('" + key + "-" + n + "')"; };
  std::string row = "Array.prototype.some.call(d.querySelectorAll('#" + key + "-rows tr'), function (tr) { var t = tr.textContent; return true";
  for (const auto& t : listed) row += " && t.indexOf(" + toolkit::Quote(t) + ") >= 0";
  row += "; })";
  return {
      PartStep(part, "the masters' page for the " + noun,
               OnRudevPage("/rud-ev/m/default", "Masters") + "return !!d.querySelector('#masters-links a[href=\"" + link + "\"]');",
               "d.querySelector('#masters-links a[href=\"" + link + "\"]').click();"),
      PartStep(part, "the " + noun + " page with its list",
               OnRudevPage(path, title) + "if (!" + el("page") + ".hasAttribute('data-listed')) return false;"
                   "if (" + el("new") + ".hidden) throw new Error('the page offers no new " + noun + "'); return true;",
               el("new") + ".click();"),
      PartStep(part, "the form for a new " + noun, "return !" + el("form") + ".hidden;", fill + el("save") + ".click();"),
      PartStep(part, "the new " + noun + " listed",
               "var fs = " + el("form-status") + "; if (fs && !fs.hidden && fs.classList.contains('error')) throw new Error(fs.textContent);" +
                   RudevStatus(key + "-status", "^Saved the " + noun + " \\u201c" + name + "\\u201d\\.$") +
                   "if (!" + el("page") + ".hasAttribute('data-listed')) return false;"
                   "if (!" + row + ") throw new Error('the list shows ' + " + el("rows") + ".textContent.slice(0, 400)); return true;",
               ReadBack(route)),
      PartStep(part, "the " + noun + " list as stored",
               ReadBackReady() + "var stored = " + total + ", shown = " + RecordRows("#" + key + "-rows tr") + ".length;"
                   "if (stored !== shown) throw new Error('the page lists ' + shown + ' rows, the store holds ' + stored); return true;",
               "go(w, '/rud-ev/m/default');")};
}

// The configuration page: a menu item, a role for the analysts with its rights and a person of it.
inline std::vector<MonthPart> TheRudevConfiguration() {
  std::vector<MonthPart> month;
  const std::string menu = "keep a menu item";
  const std::string item = "d.querySelector('#mm-rows tr[data-id=\"RBMONTHEND\"]')";
  month.push_back(
      {menu,
       {PartStep(menu, "the menu offers the configuration", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Configuration") + ";",
                 RudevMenuEntry("Configuration") + ".click();"),
        PartStep(menu, "the configuration page with its menu items",
                 OnRudevPage("/rud-ev/acl/default", "Configuration") +
                     "if (!d.getElementById('tab-menus') || !d.querySelector('#mm-rows tr[data-id=\"RBCONF\"]')) return false;"
                     "return !d.getElementById('mm-new').hidden;",
                 "d.getElementById('mm-new').click();"),
        PartStep(menu, "the new menu item's form", "return !d.getElementById('mm-form').hidden;",
                 "d.getElementById('mm-id').value = 'RBMONTHEND'; d.getElementById('mm-title-input').value = 'Month-end masters';"
                 "d.getElementById('mm-url').value = '/rud-ev/m/default'; d.getElementById('mm-parent').value = 'RBCONF';"
                 "d.getElementById('mm-index').value = '900'; d.getElementById('mm-save').click();"),
        PartStep(menu, "the item in the list",
                 RudevStatus("mm-status", "^Saved the menu item \\u201cMonth-end masters\\u201d") + "return !!" + item + ";",
                 ReadBack("acl/getmenulist")),
        PartStep(menu, "the menu items as stored",
                 ReadBackReady() + "var shown = " + RecordRows("#mm-rows tr[data-id]") + ".length, stored = w.__read.data.length;"
                     "if (shown !== stored) throw new Error('the page lists ' + shown + ' menu items, the store holds ' + stored);"
                     "var one = w.__read.data.filter(function (m) { return m._id === 'RBMONTHEND'; })[0];"
                     "if (!one || one.title !== 'Month-end masters' || one.parentid !== 'RBCONF' || one.index !== 900)"
                     " throw new Error('the store holds ' + JSON.stringify(one)); return true;",
                 "d.getElementById('tab-roles').click();")}});

  // A role for the analysts: the scorecard and its tab read everywhere, the metric upload with its upload
  // right and the validation with its update right.
  const std::string role = "give a role its rights";
  const std::string grant =
      "var tick = function (access, scope, right) { var b = d.querySelector('#rm-rights-rows tr[data-access=\"' + access + '\"]"
      " input[data-scope=\"' + scope + '\"][data-right=\"' + right + '\"]'); if (!b) throw new Error('no box ' + access + ' ' + scope + ' ' + right);"
      " b.checked = true; };"
      "['RBSCORECARD', 'RBSCORECARDTAB', 'RBMETRICUPLOAD', 'RBMETRICVALIDATION'].forEach(function (a) { tick(a, 'Global', 'Read'); });"
      "tick('RBMETRICUPLOAD', 'Global', 'Upload'); tick('RBMETRICVALIDATION', 'Global', 'Update');";
  month.push_back(
      {role,
       {PartStep(role, "the role list", "return !d.getElementById('part-roles').hidden && !!d.querySelector('#rm-rows tr[data-id=\"RB_ADMIN\"]') &&"
                                        " !d.getElementById('rm-new').hidden;",
                 "d.getElementById('rm-new').click();"),
        PartStep(role, "the new role's rights table",
                 "return !d.getElementById('rm-form').hidden && !!d.querySelector('#rm-rights-rows tr[data-access=\"RBMETRICUPLOAD\"]');",
                 "d.getElementById('rm-id').value = 'analyst'; d.getElementById('rm-title-input').value = 'Analysts';" + grant +
                     "d.getElementById('rm-save').click();"),
        PartStep(role, "the role saved",
                 RudevStatus("rm-status", "^Saved the role \\u201cAnalysts\\u201d") +
                     "return !!d.querySelector('#rm-rows tr[data-id=\"RB_ANALYST\"]') && d.getElementById('rm-form').hidden;",
                 ReadBack("acl/getrolelist")),
        PartStep(role, "the roles as stored",
                 ReadBackReady() + "var shown = " + RecordRows("#rm-rows tr[data-id]") + ".length, stored = w.__read.data.length;"
                     "if (shown !== stored) throw new Error('the page lists ' + shown + ' roles, the store holds ' + stored);"
                     "if (!w.__read.data.some(function (r) { return r._id === 'RB_ANALYST'; })) throw new Error('no stored role RB_ANALYST');"
                     "return true;",
                 "d.getElementById('tab-users').click();")}});

  const std::string user = "give a person the role";
  month.push_back(
      {user,
       {PartStep(user, "the user list", "return !d.getElementById('part-users').hidden && !!d.querySelector('#um-rows tr[data-login=\"admin\"]') &&"
                                        " !d.getElementById('um-new').hidden;",
                 "d.getElementById('um-new').click();"),
        PartStep(user, "the role offered in the user form",
                 "return !d.getElementById('um-form').hidden && !!d.querySelector('#um-role option[value=\"RB_ANALYST\"]');",
                 "d.getElementById('um-login').value = 'rita'; d.getElementById('um-fullname').value = 'Rita Analyst';"
                 "d.getElementById('um-email').value = 'rita@retail.example'; d.getElementById('um-role').value = 'RB_ANALYST';"
                 "d.getElementById('um-password').value = 'Rita-pass-2026'; d.getElementById('um-save').click();"),
        PartStep(user, "the person saved",
                 RudevStatus("um-status", "^Saved the user rita") +
                     "var r = d.querySelector('#um-rows tr[data-login=\"rita\"]'); if (!r) return false;"
                     "if (r.cells[3].textContent !== 'Analysts') throw new Error('the person\\'s role shows as ' + r.cells[3].textContent);"
                     "return true;",
                 ReadBack("acl/getuserlist")),
        PartStep(user, "the users as stored",
                 ReadBackReady() + "var shown = " + RecordRows("#um-rows tr[data-login]") + ".length, stored = w.__read.data.length;"
                     "if (shown !== stored) throw new Error('the page lists ' + shown + ' users, the store holds ' + stored);"
                     "var rita = w.__read.data.filter(function (u) { return u.loginid === 'rita'; })[0];"
                     "if (!rita || rita.groups.join() !== 'RB_ANALYST' || rita.email !== 'rita@retail.example')"
                     " throw new Error('the store holds ' + JSON.stringify(rita)); return " + RudevMenuReady() + ";",
                 RudevMenuEntry("Masters") + ".click();")}});
  return month;
}

// The scorecard category, the life cycle, the business driver and the execution tracker's segment, each
// on its master page.
inline constexpr const char* kRudevCategory = "Everyday banking";
inline constexpr const char* kRudevSegment = "Branches";
inline MonthPart TheRudevMasters() {
  const std::string part = "set up the masters";
  std::vector<std::string> steps;
  auto add = [&](std::vector<std::string> more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(RudevMasterSteps(part, "scorecard category", "/rud-ev/m/scorecard", "/rud-ev/m/scorecard", "Scorecard Categories", "category",
                       TypeInto("category-Name", kRudevCategory) + TypeInto("category-Seq", "1") +
                           TypeInto("category-Description", "Accounts, cards and deposits of personal clients"),
                       kRudevCategory, {"SC1", kRudevCategory, "Accounts, cards and deposits"}, "m/getscorecardlist",
                       "w.__read.data.length"));
  add(RudevMasterSteps(part, "life cycle", "/rud-ev/m/lifecycle", "/rud-ev/m/lifecycle", "Life Cycles", "lifecycle",
                       TypeInto("lifecycle-LifeCycleId", "ONB") + TypeInto("lifecycle-Name", "Onboard") + TypeInto("lifecycle-Seq", "1") +
                           TypeInto("lifecycle-SubLC", "Open the account\nFirst deposit"),
                       "Onboard", {"ONB", "Onboard", "Open the account, First deposit"}, "m/getlifecycledata",
                       "w.__read.data.length"));
  add(RudevMasterSteps(part, "business driver", "/rud-ev/m/businessdriver", "/rud-ev/m/businessdriver", "Business Drivers", "driver",
                       TypeInto("driver-BusinessDriverId", "DEP") + TypeInto("driver-Name", "Deposit growth") +
                           TypeInto("driver-Seq", "1") + TypeInto("driver-Type", "Core"),
                       "Deposit growth", {"DEP", "Deposit growth", "Core"}, "m/getbusinessdriverlist",
                       "(w.__read.data || []).length"));
  add(RudevMasterSteps(part, "segment", "/rud-ev/m/segment", "/rud-ev/m/segment", "Tracker Segments", "segment",
                       TypeInto("segment-Name", kRudevSegment) + TypeInto("segment-Color", "#2a7f62"),
                       kRudevSegment, {kRudevSegment, "#2a7f62"}, "m/getsegmentlist", "w.__read.data.length"));
  return {part, steps};
}

// The category's four key metrics added on the dashboard's scorecard tab, reached by the menu's
// "Scorecard tab": a percentage with two decimals, a count, deposits in USD millions with one decimal
// (both summed into region totals) and a cost per customer with two decimals, lower is better; then in
// the scorecard's grid without figures ("N/A"). Their ids are kept as w.parent.share, w.parent.accounts,
// w.parent.deposits and w.parent.cost.
inline constexpr const char* kRudevShare = "Digital share of sales";
inline constexpr const char* kRudevAccounts = "New current accounts";
inline constexpr const char* kRudevDeposits = "Deposits (USD m)";
inline constexpr const char* kRudevCost = "Cost per customer";
inline MonthPart TheRudevKeyMetrics() {
  const std::string part = "add the category's key metrics";
  const std::string fillRow =
      "var fillRow = function (tr, name, text, unit, decimals) { var set = function (k, v) { var i = tr.querySelector('[data-k=' + k + ']');"
      " if (!i) throw new Error('the definition row has no ' + k); i.value = v; i.dispatchEvent(new w.Event('change', {bubbles: true})); };"
      " set('DataPoint', name); set('Description', text); set('MetricType', unit); set('DecimalFormat', decimals); };";
  return {part,
          {PartStep(part, "the menu offers the scorecard tab", "return " + RudevMenuReady() + " && !!" + RudevMenuEntry("Scorecard tab") + ";",
                    RudevMenuEntry("Scorecard tab") + ".click();"),
           PartStep(part, "the scorecard tab with the new category",
                    OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                        "if (d.getElementById('tab-scorecard').getAttribute('aria-selected') !== 'true') throw new Error('the menu opened the tab ' +"
                        " d.querySelector('[role=tab][aria-selected=true]').id);"
                        "if (!d.getElementById('sc-grid-box').hasAttribute('data-loaded')) return false;" + NoFailureOnPage("the scorecard tab") +
                        "var o = Array.prototype.filter.call(d.getElementById('bm-category').options, function (o) { return o.textContent.indexOf(" +
                        toolkit::Quote(kRudevCategory) + ") >= 0; })[0]; if (!o) return false; w.__category = o.value; return true;",
                    "var c = d.getElementById('bm-category'); c.value = w.__category; c.dispatchEvent(new w.Event('change'));"),
           PartStep(part, "the category in the editor, without key metrics",
                    "return d.getElementById('bm-description').value === 'Accounts, cards and deposits of personal clients' &&"
                    " d.querySelectorAll('#bm-rows tr[data-definition]').length === 0;",
                    "for (var n = 0; n < 4; ++n) d.getElementById('bm-add').click();"),
           PartStep(part, "four new definition rows", "return d.querySelectorAll('#bm-rows tr[data-definition]').length === 4;",
                    fillRow + "var rows = d.querySelectorAll('#bm-rows tr[data-definition]');"
                    "fillRow(rows[0], " + toolkit::Quote(kRudevShare) + ", 'Sales closed online or in the app', '%', '2');"
                    "fillRow(rows[1], " + toolkit::Quote(kRudevAccounts) + ", 'Current accounts opened in the month', '#', '0');"
                    "fillRow(rows[2], " + toolkit::Quote(kRudevDeposits) + ", 'Deposits of personal clients at the month end', '$', '1');"
                    "fillRow(rows[3], " + toolkit::Quote(kRudevCost) + ", 'Running cost over active customers', '$', '2');"
                    // The cost is better when lower.
                    "var lower = rows[3].querySelector('[data-k=ValueType]'); lower.value = '0'; lower.dispatchEvent(new w.Event('change', {bubbles: true}));"
                    // The accounts and the deposits add up over the countries: summed into the region and whole-bank totals.
                    "[rows[1], rows[2]].forEach(function (tr) { var sum = tr.querySelector('[data-k=IsRollUp]');"
                    " if (!sum) throw new Error('the definition row offers no region totals');"
                    " sum.checked = true; sum.dispatchEvent(new w.Event('change', {bubbles: true})); });"
                    "w.parent.share = rows[0].getAttribute('data-definition'); w.parent.accounts = rows[1].getAttribute('data-definition');"
                    "w.parent.deposits = rows[2].getAttribute('data-definition'); w.parent.cost = rows[3].getAttribute('data-definition');"
                    // The deposits are shown on the country snapshot.
                    "var cs = rows[2].querySelector('[data-k=IsShowonCS]'); cs.checked = true; cs.dispatchEvent(new w.Event('change', {bubbles: true}));"
                    "d.getElementById('bm-save').click();"),
           PartStep(part, "the key metrics in the grid without figures",
                    RudevStatus("bm-status", "^The key metrics are saved\\.$") +
                        "var row = function (id) { return d.querySelector('#sc-body tr[data-metric=\"' + id + '\"]'); };"
                        "if (!row(w.parent.share) || !row(w.parent.accounts)) return false;"
                        "if (row(w.parent.share).cells[0].textContent !== " + toolkit::Quote(kRudevShare) + ") throw new Error('the grid names it ' + row(w.parent.share).cells[0].textContent);"
                        "if (!Array.prototype.slice.call(row(w.parent.accounts).cells, 1, 7).every(function (c) { return c.textContent === 'N/A'; }))"
                        " throw new Error('a metric without figures shows ' + row(w.parent.accounts).textContent); return true;",
                    ReadBack("dataprovider/getdatabusinessdriverl1flat")),
           PartStep(part, "the key metrics as stored",
                    ReadBackReady() + "var mine = w.__read.data.filter(function (m) { return m.parent && m.parent.name === " + toolkit::Quote(kRudevCategory) + "; });"
                        "var ids = mine.map(function (m) { return m.id; });"
                        "if (ids.join() !== [w.parent.share, w.parent.accounts, w.parent.deposits, w.parent.cost].join()) throw new Error('the store holds the metrics ' + ids.join() + ' in ' + JSON.stringify(w.__read.data).slice(0, 600));"
                        "var share = mine[0]; if (share.MetricType !== '%' || share.DecimalFormat !== '2')"
                        " throw new Error('the share is stored as ' + JSON.stringify(share).slice(0, 300));"
                        "var cost = mine[3]; if (cost.MetricType !== '$' || cost.DecimalFormat !== '2' || cost.valuetype !== 0 || cost.isrollup || !mine[2].isrollup)"
                        " throw new Error('the cost is stored as ' + JSON.stringify(cost).slice(0, 300));"
                        "return " + RudevMenuReady() + ";")}};
}

// The set-up after the first sign-in, in order.
inline std::vector<MonthPart> TheRudevSetUp() {
  std::vector<MonthPart> month = TheRudevConfiguration();
  month.push_back(TheRudevMasters());
  month.push_back(TheRudevKeyMetrics());
  return month;
}

}  // namespace first_run_test
