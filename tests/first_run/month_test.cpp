// A programme office's month on a fresh install, end to end in the browser: the real server program on
// an empty store in a copy of the shipped webapp folder, driven through the pages only (the test writes
// nothing into the store). The month is a list of named parts, each a list of driver steps; a part that
// does not come true fails the walk with the part's name and the step's. Later parts are appended to
// the list (TheMonth below). Screenshots of the overview and the scorecard, and the first page of the
// overview's PDF rendered by pdftoppm, are written into build/e2e-shots/. Skipped without Chromium.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "month_steps.h"

namespace first_run_test {
namespace {

// The name ties the two walks together: the month types it into the application form, then looks
// for it on the access page's heading, on the portal's card list and in the title of each router
// page. It goes into the JavaScript both quoted by toolkit::Quote and pasted bare into the title
// in BankRouterStep, so a name with a quote or a backslash would need escaping there first.
constexpr const char* kBank = "Month Bank";

// A page of the month's application opened through the page router.
std::string BankRouterStep(const std::string& part, const std::string& what, const std::string& module,
                           const std::string& act, const std::string& more) {
  // The modules opened from the menu share the address /duv-ev/modules/default, so the path cannot
  // tell whether the right one has arrived; the data-module attribute of the element `page` does,
  // and until it matches the wait returns false. `more` runs after that test and has to end in its
  // own return, or the wait yields undefined and does not come true. The act stands before the
  // condition here, the reverse of PartStep. The doubled backslash hands on the six characters of
  // a JavaScript escape for an en dash, not the dash itself.
  return PageStep(part + ": " + what, "/duv-ev/modules/default", std::string(kBank) + " \\u2013 " + module, act,
                  "var p = d.getElementById('page'); if (!p || p.getAttribute('data-module') !== '" + module +
                      "') return false; " + more);
}

// The steps that look at the pages whose addresses an earlier step kept in w.parent.linked (in order):
// each waits for its path and its `ready` (JavaScript), then opens the next.
std::vector<std::string> KeptAddressSteps(const std::string& part, const std::vector<std::pair<std::string, std::string>>& pages) {
  // Entry i of `pages` belongs to w.parent.linked[i], so the two lists must have the same order.
  // The caller's own last act has to open linked[0]; the steps here start by waiting for that page
  // and open the rest.
  std::vector<std::string> steps;
  // With five pages, step 0 waits for the first path and opens linked[1], and step 4 waits for the
  // last and does nothing more, which keeps the index inside the list. The comparison is with
  // location.pathname alone, so a query string in the kept address, such as an application's key,
  // does not matter.
  for (size_t i = 0; i < pages.size(); ++i)
    steps.push_back(PartStep(part, pages[i].first,
                             "if (w.location.pathname !== " + toolkit::Quote(pages[i].first) + ") return false; " + pages[i].second,
                             i + 1 < pages.size() ? "go(w, w.parent.linked[" + std::to_string(i + 1) + "]);" : ""));
  return steps;
}

// The first page of the walk: the seeded administrator signs in.
MonthPart SignIn(const std::string& part, const std::string& secret) {
  // One step that waits for the form and then fills and sends it. `secret` is pasted as it stands,
  // so it must already be a JavaScript literal with its quotes. kNoWarning comes first in the
  // wait: a sign-in page reached with NotAllowed or permission in its query or text throws there
  // and fails the part, instead of being filled in as if nothing had happened. The pictures at the
  // end of the test take steps[0] of this part, so the whole sign-in has to stay in its first
  // step.
  return {part, {PartStep(part, "the sign-in form", std::string(kNoWarning) +
                                                       "return w.location.pathname === '/main/auth/login' && d.getElementById('login-form');",
                          "d.getElementById('username').value = 'admin'; d.getElementById('password').value = " + secret +
                              "; d.getElementById('login-submit').click();")}};
}

// The month, in order. `pw` is the administrator's password as a JavaScript literal.
std::vector<MonthPart> TheMonth(const std::string& pw) {
  // A piece of JavaScript, not a finished selector: it opens a single-quoted string, breaks off to
  // splice in w.parent.appID and opens the string again, and the place that uses it supplies the
  // rest and the closing quote. The id exists only while the walk runs, once the step that sees
  // the saved application has stored it on w.parent. A variable on w itself would be lost with the
  // page at the next navigation.
  const std::string app = "'#app-list tr[data-app-id=\"' + w.parent.appID + '\"]";
  // The order of the parts is a chain. The countries must exist before the application can offer
  // them, the application before its role, the categories before the key metrics, and the metrics
  // before the initiatives that link to them. Inside the chain the last act of one step usually
  // opens what the next step waits for, so a part put in between has to leave the browser where
  // the following wait expects it.
  std::vector<MonthPart> month;
  month.push_back(SignIn("sign in with the first password", pw));
  // The countries every hosted application chooses from, on duv-ev's geography page.
  const std::string geo = "fill the geography";
  // The act that fills the geography form and saves it. Name, code and region differ per country,
  // while the region code and the cluster AFRICA are the same for both. The arguments are pasted
  // between single quotes, so a name with an apostrophe would end the JavaScript string early.
  auto country = [](const std::string& name, const std::string& code, const std::string& region) {
    return "d.getElementById('geo-country').value = '" + name + "'; d.getElementById('geo-country-code').value = '" + code + "';"
           "d.getElementById('geo-region').value = '" + region + "'; d.getElementById('geo-region-code').value = 'AF';"
           "d.getElementById('geo-cluster').value = 'AFRICA'; d.getElementById('geo-enable').checked = true;"
           "d.getElementById('geo-save').click();";
  };
  // The wait that follows a saved country, shared by the geography page and the application's
  // region page, whose status line and table have different ids. For Kenya with code KE the status
  // has to begin with "Added Kenya (KE)" and the table has to contain Kenya. The name also serves
  // as a regular expression, so characters special to one would change what is matched.
  auto added = [](const std::string& status, const std::string& table, const std::string& name, const std::string& code) {
    // The failed class is tested before the message: a refused save then throws with the page's
    // own text, where returning false would let the step wait until its time ran out. Asking for
    // the table row as well as the status makes sure the list was redrawn before the form is used
    // for the next country.
    return "var st = d.getElementById('" + status + "'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
           "return st.textContent.indexOf('Added " + name + " (" + code + ")') === 0 && /" + name + "/.test(d.getElementById('" + table +
           "').textContent);";
  };
  // The form is touched only when data-loaded is 1, since values typed earlier could be lost when
  // the page fills itself. Kenya's confirmation carries the act that enters Ghana, so the second
  // save starts after the first is done. The closing history.back() returns to duv-ev's dashboard,
  // which is the page the next part waits for; another last act here would leave that part
  // waiting.
  month.push_back(
      {geo,
       {CardStep(geo + ": the portal's list", kDuvEvEntry),
        PartStep(geo, "duv-ev's dashboard (no application to search)",
                 "if (w.location.pathname !== '/duv-ev/dashboard/default' || !d.getElementById('dashboard-geography-link')) return false;"
                 "if (!d.getElementById('app-search').hidden) throw new Error('a search box on duv-ev\\'s own page'); return true;",
                 "d.getElementById('dashboard-geography-link').click();"),
        PartStep(geo, "the geography page",
                 "var p = d.getElementById('geography-master');"
                 "return w.location.pathname === '/duv-ev/geography/default' && p && p.getAttribute('data-loaded') === '1';",
                 country("Kenya", "KE", "East Africa")),
        PartStep(geo, "Kenya added", added("geo-form-status", "geo-table", "Kenya", "KE"), country("Ghana", "GH", "West Africa")),
        PartStep(geo, "Ghana added", added("geo-form-status", "geo-table", "Ghana", "GH"), "w.history.back();")}});
  // Much of what later parts expect is typed here. The period 2025 to 2026 gives the scorecard its
  // year list, the stage Delivery and the category Financial are picked by label in the initiative
  // editor, and the driver Revenue becomes an option once Financial is chosen. Two stage rows and
  // two category rows are added first, because the fill addresses them by index. The application
  // is saved without countries on purpose, so the status must say so, and the Countries tab must
  // then offer exactly two boxes, Kenya and Ghana.
  month.push_back(
      {"create a hosted application with its set-up",
       {PartStep("create a hosted application with its set-up", "duv-ev's dashboard",
                 "return w.location.pathname === '/duv-ev/dashboard/default' && d.getElementById('dashboard-applications-link');",
                 "d.getElementById('dashboard-applications-link').click();"),
        PartStep("create a hosted application with its set-up", "the application list",
                 "return w.location.pathname === '/duv-ev/application/default' && d.getElementById('app-new') &&"
                 " !/Loading/.test(d.getElementById('app-list-status').textContent);",
                 "d.getElementById('app-new').click();"),
        PartStep("create a hosted application with its set-up", "the form offers the shipped pages",
                 "return d.getElementById('app-name') && d.querySelectorAll('#app-module-list input[type=checkbox]').length === 8;",
                 "d.getElementById('app-name').value = " + toolkit::Quote(kBank) + ";"
                 "d.getElementById('app-period-from').value = '2025'; d.getElementById('app-period-to').value = '2026';"
                 "Array.prototype.forEach.call(d.querySelectorAll('#app-module-list input[type=checkbox]'), function (c) { c.checked = true; });"
                 // The life cycle's two stages and the scorecard's two categories with their drivers.
                 "d.getElementById('app-stage-add').click(); d.getElementById('app-stage-add').click();"
                 "d.getElementById('app-category-add').click(); d.getElementById('app-category-add').click();"
                 "var fill = function (li, values) { Object.keys(values).forEach(function (k) {"
                 " li.querySelector('[data-field=' + k + ']').value = values[k]; }); };"
                 "var stages = d.querySelectorAll('#app-stage-rows li'), cats = d.querySelectorAll('#app-category-rows li');"
                 "fill(stages[0], {Name: 'Discovery', Seq: '1'}); fill(stages[1], {Name: 'Delivery', Seq: '2'});"
                 "fill(cats[0], {Name: 'Financial', Seq: '1', Drivers: 'Revenue, Cost'});"
                 "fill(cats[1], {Name: 'Clients', Seq: '2', Drivers: 'Retention'});"
                 "d.getElementById('app-save').click();"),
        // Saved without countries: the status says where they go and opens that tab.
        PartStep("create a hosted application with its set-up", "the application listed with its access page",
                 "var f = d.getElementById('app-form'); var id = f && f.getAttribute('data-saved-id');"
                 "var row = id && d.querySelector('#app-list tr[data-app-id=\"' + id + '\"]');"
                 "if (!row || !row.querySelector('a[data-action=access][href]')) return false;"
                 "var st = d.getElementById('app-status').textContent;"
                 "if (st.indexOf('0 countries). No country yet: add them on the Countries tab.') < 0) throw new Error('the status: ' + st);"
                 "w.parent.appID = id; return d.getElementById('app-open-countries');",
                 "d.getElementById('app-open-countries').click();"),
        PartStep("create a hosted application with its set-up", "the Countries tab opened",
                 "return !d.getElementById('tab-geography').hidden && d.getElementById('tab-overview').hidden &&"
                 " d.querySelectorAll('#app-country-list input[type=checkbox]').length === 2;",
                 "d.querySelector(" + app + " a[data-action=access]').click();")}});
  // Both tables of the access page must be loaded before anything is pressed. The role gets the
  // name OFFICE, and the user form's option is found by a value ending in _OFFICE, so whatever the
  // server puts in front does not matter. The administrator then gives this role to the account
  // admin, the one the walk is signed in with, and the later parts work in the application under
  // it. The last act asks for the user metrics, whose result is what the next part waits for
  // first.
  month.push_back(
      {"give a role",
       {PartStep("give a role", "every button New of the access page shows its form",
                 "var r = d.getElementById('rm-table'), m = d.getElementById('mm-table');"
                 "if (!(w.location.pathname === '/duv-ev/acl/default' && r && r.getAttribute('data-loaded') === '1' &&"
                 " m && m.getAttribute('data-loaded') === '1')) return false;" + browser_driver::EveryNewButtonWorks()),
        PartStep("give a role", "the application's access page names the application and its pages",
                 "var r = d.getElementById('rm-table'), m = d.getElementById('mm-table');"
                 "if (!(w.location.pathname === '/duv-ev/acl/default' && r && r.getAttribute('data-loaded') === '1' &&"
                 " m && m.getAttribute('data-loaded') === '1')) return false;"
                 "var h = d.getElementById('acl-application');"
                 "if (!h || h.textContent !== " + toolkit::Quote(kBank) + ") throw new Error('the heading: ' + d.querySelector('h1').textContent);"
                 "Array.prototype.forEach.call(d.querySelectorAll('#mm-rows tr'), function (tr) {"
                 " if (tr.cells.length > 1 && /key=/.test(tr.cells[1].textContent)) throw new Error('a page key as an address: ' + tr.cells[1].textContent.slice(0, 80)); });"
                 "return true;",
                 "d.getElementById('rm-new').click();"),
        // Every right of the new application is offered, "Initiatives" among them.
        PartStep("give a role", "the role form offers the initiatives' rights",
                 "var f = d.getElementById('rm-form'); if (!f || f.hidden || f.getAttribute('data-ready') !== '1') return false;"
                 "if (!/Initiatives/.test(d.getElementById('rm-rights-rows').textContent))"
                 " throw new Error('no rights row for the initiatives: ' + d.getElementById('rm-rights-rows').textContent.slice(0, 400));"
                 "return true;",
                 "d.getElementById('rm-name').value = 'OFFICE';"
                 "d.getElementById('rm-title-input').value = 'Programme office';"
                 "d.getElementById('rm-admin').checked = true;"
                 "Array.prototype.forEach.call(d.querySelectorAll('#rm-rights-rows input[type=checkbox]'),"
                 " function (c) { c.checked = true; });"
                 "d.getElementById('rm-save').click();"),
        PartStep("give a role", "the role listed",
                 "return /OFFICE/.test(d.getElementById('rm-rows').textContent) && d.getElementById('rm-form').hidden;",
                 "d.getElementById('um-new').click();"),
        PartStep("give a role", "the user form offers the role",
                 "return !d.getElementById('um-form').hidden && d.querySelector('#um-role option[value$=\"_OFFICE\"]');",
                 "d.getElementById('um-loginid').value = 'admin';"
                 "d.getElementById('um-role').value = d.querySelector('#um-role option[value$=\"_OFFICE\"]').value;"
                 "d.getElementById('um-save').click();"),
        PartStep("give a role", "the administrator holds the role",
                 "var s = d.getElementById('um-status');"
                 "if (s && s.className === 'error' && s.textContent) throw new Error(s.textContent);"
                 "return d.getElementById('um-form').hidden && /Programme office/.test(d.getElementById('um-rows').textContent);",
                 "d.getElementById('um-metrics').click();")}});
  // The access reports of the access page: the user metrics and the role metrics workbooks, fetched.
  const std::string reports = "run the access reports";
  // The act that downloads a report's workbook inside the page and keeps its answer as text, for
  // the following step to judge. Fetching leaves the access page in place, so the walk can go on
  // to press the next report's button; same-origin credentials send the session's cookie with the
  // request.
  auto fetched = [](const std::string& link) {
    // The report is set to null before the request, because the second workbook's wait would
    // otherwise be satisfied at once by the first one's answer. The text is the status and the
    // size, for example "200 6120". The waits ask for 200, a space and a digit from 1 to 9, so
    // "404 35" fails on the status and "200 0" fails as an empty body. Holding this on w is enough
    // here, as the page does not change between the act and the wait.
    return "var a = d.getElementById('" + link + "'); w.__report = null; w.fetch(a.href, {credentials: 'same-origin'}).then(function (r) {"
           " return r.arrayBuffer().then(function (b) { w.__report = r.status + ' ' + b.byteLength; }); });";
  };
  // The two reports take turns: link shown, workbook fetched, then the button for the next report.
  // A link counts as ready when it is no longer hidden and its address ends in .xlsx, so a link
  // without a file does not pass. The final act signs out, which the following sign-in part relies
  // on.
  month.push_back(
      {reports,
       {PartStep(reports, "the user metrics report",
                 "var a = d.getElementById('um-download'); var st = d.getElementById('um-status');"
                 "if (st && st.className === 'error' && st.textContent) throw new Error(st.textContent);"
                 "return a && !a.hidden && /\\.xlsx$/.test(a.getAttribute('href'));",
                 fetched("um-download")),
        PartStep(reports, "the user metrics workbook", "if (!w.__report) return false;"
                                                       "if (!/^200 [1-9]/.test(w.__report)) throw new Error('the workbook: ' + w.__report); return true;",
                 "d.getElementById('rm-metrics').click();"),
        PartStep(reports, "the role metrics report",
                 "var a = d.getElementById('rm-download'); var st = d.getElementById('rm-metrics-status');"
                 "if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return a && !a.hidden && /\\.xlsx$/.test(a.getAttribute('href'));",
                 fetched("rm-download")),
        PartStep(reports, "the role metrics workbook", "if (!w.__report) return false;"
                                                       "if (!/^200 [1-9]/.test(w.__report)) throw new Error('the workbook: ' + w.__report); return true;",
                 "d.getElementById('logout-link').click();")}});
  // The first wait of this part is where kNoWarning has its use: the sign-out just before leads to
  // the sign-in page, and being sent there as a refused page would show in the address or the text
  // and end the walk. The password is still the first one, as the month does not change it.
  month.push_back(SignIn("sign in again (signed out with no warning)", pw));
  // The card on the portal's list is now the application's own, where the earlier parts used
  // duv-ev's. The menu page and the initiative master have the same address, and it is
  // BankRouterStep's data-module check that tells when the second has replaced the first. A wait
  // may return an element instead of true: a found element counts as true and null as not yet.
  month.push_back(
      {"open the application",
       {CardStep("open the application: the portal's list", kBank),
        PartStep("open the application", "its menu",
                 "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Initiative Master") + ";",
                 MenuClick("Initiative Master")),
        BankRouterStep("open the application", "the initiative master's router page", "initiativemaster",
                       "d.getElementById('im-editor-link').click();", "return d.getElementById('im-editor-link');")}});
  // The application's regions: its countries under their major region, from the data master.
  const std::string regions = "fill the regions";
  // The application's counterpart of `country`, with the fields of its region form. Name and code
  // repeat the geography entries, and the major region AFRICA is the spelling that later parts and
  // the filled template depend on: the template has a place "AFRICA TOTAL", and the scorecard is
  // asked for the region AFRICA.
  auto region = [](const std::string& name, const std::string& code, const std::string& r) {
    return "d.getElementById('region-major').value = 'AFRICA'; d.getElementById('region-region').value = '" + r + "';"
           "d.getElementById('region-country').value = '" + name + "'; d.getElementById('region-code').value = '" + code + "';"
           "d.getElementById('region-save').click();";
  };
  // The route is menu, router page, region page, and the form is filled once the page says it is
  // loaded. `added` is used again with this page's ids. The last step has no act, because the next
  // part begins by pressing a menu entry from where this one ends. Both countries have to be in
  // place before the metric template is downloaded, since the template is expected to carry a row
  // for each of them.
  month.push_back(
      {regions,
       {PartStep(regions, "the menu", "return " + MenuReady("Data Master") + ";", MenuClick("Data Master")),
        BankRouterStep(regions, "the data master's router page", "datamaster", "d.getElementById('datamaster-region-link').click();",
                       "return d.getElementById('datamaster-region-link');"),
        PartStep(regions, "the region master",
                 "var p = d.getElementById('region-master');"
                 "return w.location.pathname === '/duv-ev/region/default' && p && p.getAttribute('data-loaded') === '1';",
                 region("Kenya", "KE", "East Africa")),
        PartStep(regions, "Kenya added", added("region-form-status", "region-table", "Kenya", "KE"), region("Ghana", "GH", "West Africa")),
        PartStep(regions, "Ghana added", added("region-form-status", "region-table", "Ghana", "GH"))}});
  const std::string sponsors = "fill the sponsors";
  // A sponsor needs the button New to be visible, not just present, so the step waits for it to
  // lose its hidden state. Failure and success appear in different places: an error shows in the
  // form's status, the confirmation in the page's. The confirmation is compared whole, full stop
  // included, and the name must also be in the list. No later part reads this sponsor.
  month.push_back(
      {sponsors,
       {PartStep(sponsors, "the menu", "return " + MenuReady("PXQ Sponsor") + ";", MenuClick("PXQ Sponsor")),
        BankRouterStep(sponsors, "the sponsors' router page", "pxqsponsor", "d.getElementById('pxqsponsor-link').click();",
                       "return d.getElementById('pxqsponsor-link');"),
        PartStep(sponsors, "the sponsor master",
                 "var p = d.getElementById('sponsor-master');"
                 "return w.location.pathname === '/duv-ev/pxqsponsor/default' && p && p.getAttribute('data-loaded') === '1' &&"
                 " !d.getElementById('sp-new').hidden;",
                 "d.getElementById('sp-new').click();"),
        PartStep(sponsors, "the sponsor form", "return !d.getElementById('sp-form').hidden;",
                 "d.getElementById('sp-name').value = 'Office of the CFO'; d.getElementById('sp-save').click();"),
        PartStep(sponsors, "the sponsor listed",
                 "var st = d.getElementById('sp-status'), f = d.getElementById('sp-form-status');"
                 "if (f.classList.contains('failed')) throw new Error(f.textContent);"
                 "return st.textContent === 'Added Office of the CFO.' && /Office of the CFO/.test(d.getElementById('sp-rows').textContent);")}});
  // A key metric in each category of this year's scorecard: the first category's id is 0.
  auto metric = [](const std::string& part, int category, const std::string& heading, const std::string& kind,
                   const std::string& decimals) {
    // `category` counts from 0, as selectedIndex does, and the step's name shows it plus one.
    // Setting selectedIndex from a script raises no change event, so the step sends one itself;
    // without it the page would not learn that the category changed. The metric counts as saved
    // when its heading stands both in the configuration's list and in the scorecard grid, which
    // shows that the grid was redrawn too. The heading is quoted for the field but pasted bare
    // into the regular expressions.
    return std::vector<std::string>{
        PartStep(part, "the configuration's category " + std::to_string(category + 1),
                 "var c = d.getElementById('config-category'); if (!(c && c.options.length >= 2 &&"
                 " d.getElementById('scorecard').getAttribute('data-loaded') === '1')) return false;"
                 // The categories' source, said and linked.
                 "var src = d.getElementById('config-category-source'), a = d.getElementById('config-category-link');"
                 "if (!src || !/Scorecard categories/.test(src.textContent) || !a || a.getAttribute('href') !== '/duv-ev/application/default')"
                 " throw new Error('where the categories come from: ' + (src ? src.textContent : 'nothing')); return true;",
                 "d.getElementById('scorecard-config-details').open = true;"
                 "var c = d.getElementById('config-category'); c.selectedIndex = " + std::to_string(category) + ";"
                 "c.dispatchEvent(new Event('change'));"
                 "d.getElementById('config-metric-heading').value = " + toolkit::Quote(heading) + ";"
                 "d.getElementById('config-metric-kind').value = '" + kind + "';"
                 "d.getElementById('config-metric-decimals').value = '" + decimals + "';"
                 "d.getElementById('config-metric-save').click();"),
        PartStep(part, "the key metric " + heading + " saved",
                 "var st = d.getElementById('config-metric-status');"
                 "if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return /" + heading + "/.test(d.getElementById('config-metric-rows').textContent) &&"
                 " /" + heading + "/.test(d.getElementById('scorecard-rows').textContent);")};
  };
  // The part is pushed with its menu step alone, and the loops and pushes below add to it through
  // month.back(). They must all run before another part is pushed, or their steps would land in
  // the wrong part.
  month.push_back(
      {"fill the key metrics (one in the first category)",
       {PartStep("fill the key metrics (one in the first category)", "the menu", "return " + MenuReady("Scorecard") + ";",
                 MenuClick("Scorecard"))}});
  // Category 0 is Financial. Net revenue is a plain number without decimals, which is why the
  // scorecard later shows 1300 and not 1300.0, and it is the metric the initiatives link to
  // through the driver Revenue.
  for (auto& s : metric("fill the key metrics (one in the first category)", 0, "Net revenue", "NUMERIC", "0"))
    month.back().steps.push_back(s);
  // Category 1 is Clients. Client retention is a percentage with one decimal, so the value the
  // template holds as 0.585 is shown as 58.5 in the staged rows and as 58.5% on the scorecard.
  // This second kind is what exercises the conversion between a fraction and its percentage. The
  // loop can start without a menu step, because the metric before it was saved on the same page.
  for (auto& s : metric("fill the key metrics (one in the first category)", 1, "Client retention", "PERCENTAGE", "1"))
    month.back().steps.push_back(s);
  // Leaving the scorecard for the initiative master belongs to this part although its name speaks
  // of metrics, so a failure here is reported under that name. The router page is then waited for
  // until its list is loaded and the editor's script has defined DuvEvInitiativeEditor; before
  // that, a click on New could find nothing to open.
  month.back().steps.push_back(PartStep("fill the key metrics (one in the first category)", "back to the initiative master",
                                        "return " + MenuReady("Initiative Master") + ";", MenuClick("Initiative Master")));
  // The initiatives are made on the module page itself: its buttons open the editor there.
  month.back().steps.push_back(BankRouterStep("fill the key metrics (one in the first category)", "the initiative master's router page",
                                              "initiativemaster", "",
                                              "var s = d.getElementById('im-root'); return s && s.getAttribute('data-loaded') === '1' &&"
                                              " d.getElementById('im-new') && w.DuvEvInitiativeEditor;"));
  // The check is limited to #content, so buttons outside the module's own area are left alone. The
  // step has no act, and the next part starts by waiting for the initiative editor to be open, so
  // that part depends on the state this check leaves the page in.
  month.back().steps.push_back(PartStep("fill the key metrics (one in the first category)", "every button New of the module page",
                                        browser_driver::EveryNewButtonWorks("#content")));
  // The editor's rule, at its fields: a finish before the start, no category, a progress of 140.
  const std::string rule = "the editor refuses a finish before the start, no category and a progress of 140";
  // Three mistakes are sent in one save: a finish of 2026-02-01 before a start of 2026-03-01, an
  // empty category and a progress of 140. The messages are joined in a fixed order, and while all
  // three are empty the joined text is two bars with blanks, which means not answered yet. Once
  // any message is there the full text must match, so a save that reports only the first mistake
  // fails. The life cycle is set properly, to keep a fourth message out. That nothing was stored
  // shows again later, when the first real initiative must bring the count to 1.
  month.push_back(
      {rule,
       {PartStep(rule, "the editor of a new initiative",
                 "var e = d.getElementById('initiative-editor'); return e && !e.hidden && e.getAttribute('data-ready') === '1' &&"
                 " d.getElementById('ie-ProjectName') && d.querySelector('#initiative-editor [data-part=SCCategory]');",
                 "d.getElementById('ie-ProjectName').value = 'Not to be stored';"
                 "var lc = d.querySelector('#initiative-editor [data-part=LifeCycleId]'); lc.selectedIndex = 1; lc.dispatchEvent(new Event('change'));"
                 "var cat = d.querySelector('#initiative-editor [data-part=SCCategory]'); cat.value = ''; cat.dispatchEvent(new Event('change'));"
                 "d.getElementById('ie-StartDate').value = '2026-03-01'; d.getElementById('ie-FinishDate').value = '2026-02-01';"
                 "d.getElementById('ie-ProgressCompletion').value = '140'; d.getElementById('ie-save').click();"),
        PartStep(rule, "each message at its field, nothing stored",
                 "var at = function (id) { var p = d.getElementById(id); return p ? p.textContent : ''; };"
                 "var cat = d.querySelector('#initiative-editor [data-part=SCCategory]');"
                 "var seen = [at('ie-FinishDate-error'), at('ie-ProgressCompletion-error'), at(cat.id + '-error')].join(' | ');"
                 "if (seen === ' |  | ') return false;"
                 "if (seen !== 'The finish cannot come before the start. | Give the progress as a number from 0 to 100. | Choose the scorecard category.')"
                 " throw new Error('the messages: ' + seen);"
                 "if (/Created initiative/.test(d.getElementById('im-status').textContent)) throw new Error('stored');"
                 "return true;",
                 "d.getElementById('ie-close').click();"),
        PartStep(rule, "the editor closed", "return d.getElementById('initiative-editor').hidden;")}});

  // Two initiatives made in the editor; the grid and the summary count them.
  auto create = [](const std::string& part, const std::string& name, int count) {
    // The order follows what the form depends on. The category decides which drivers are offered
    // and the driver decides which key metrics are, so after each choice the walk waits until the
    // wanted option exists, and the save comes last. `pick` finds an option by its label, throws
    // if there is none and sends the change event that a script's assignment does not raise.
    // `count` is the number of initiatives the summary must show after this one, not the number
    // being made. The grid's fourth cell must read Delivery, the name of the stage.
    return std::vector<std::string>{
        PartStep(part, "the master offers a new initiative",
                 "var s = d.getElementById('im-root'); if (!s || s.getAttribute('data-loaded') !== '1') return false;"
                 "if (/does not show initiatives/.test(s.textContent)) throw new Error('the role is refused the initiatives');"
                 "return d.getElementById('im-new') && w.DuvEvInitiativeEditor;",
                 "d.getElementById('im-new').click();"),
        PartStep(part, "the editor", "var e = d.getElementById('initiative-editor');"
                                     "return e && !e.hidden && e.getAttribute('data-ready') === '1' && d.getElementById('ie-ProjectName');",
                 "d.getElementById('ie-ProjectName').value = " + toolkit::Quote(name) + ";"
                 "var pick = function (part, label) { var sel = d.querySelector('#initiative-editor [data-part=' + part + ']');"
                 " var o = Array.prototype.filter.call(sel.options, function (o) { return o.textContent === label; })[0];"
                 " if (!o) throw new Error('no ' + label + ' among ' + sel.textContent); sel.value = o.value;"
                 " sel.dispatchEvent(new Event('change')); };"
                 "pick('LifeCycleId', 'Delivery'); pick('SCCategory', 'Financial'); pick('Type', 'Led by the business');"
                 // Dates inside the scorecard year: the overview counts the year's initiatives.
                 "d.getElementById('ie-StartDate').value = '2026-01-15'; d.getElementById('ie-FinishDate').value = '2026-12-31';"),
        // The category's business driver carries its key metrics: the initiative is linked to one.
        PartStep(part, "the business driver of the category",
                 "var sel = d.querySelector('#initiative-editor [data-part=BusinessDriverId]');"
                 "return sel && Array.prototype.some.call(sel.options, function (o) { return o.textContent === 'Revenue'; });",
                 "var sel = d.querySelector('#initiative-editor [data-part=BusinessDriverId]');"
                 "sel.value = Array.prototype.filter.call(sel.options, function (o) { return o.textContent === 'Revenue'; })[0].value;"
                 "sel.dispatchEvent(new Event('change'));"),
        PartStep(part, "the driver's key metric",
                 "var sel = d.querySelector('#initiative-editor [data-part=KeyMetrics]');"
                 "return sel && Array.prototype.some.call(sel.options, function (o) { return o.textContent === 'Net revenue'; });",
                 "var sel = d.querySelector('#initiative-editor [data-part=KeyMetrics]');"
                 "Array.prototype.forEach.call(sel.options, function (o) { o.selected = o.textContent === 'Net revenue'; });"
                 "d.getElementById('ie-save').click();"),
        PartStep(part, "the initiative in the grid and the summary",
                 "var st = d.getElementById('im-status'); if (d.querySelector('#initiative-editor .form-status.failed, #initiative-editor [role=alert]:not(:empty)'))"
                 " { var a = d.querySelector('#initiative-editor [role=alert]'); if (a && a.textContent) throw new Error(a.textContent); }"
                 "if (!st || !/Created initiative/.test(st.textContent)) return false;"
                 "if (!/" + name + "/.test(d.getElementById('im-table').textContent)) return false;"
                 // The life cycle by its name, without its code.
                 "var row = Array.prototype.filter.call(d.querySelectorAll('#im-table tbody tr'), function (tr) {"
                 " return tr.textContent.indexOf(" + toolkit::Quote(name) + ") >= 0; })[0];"
                 "if (row.cells[3].textContent !== 'Delivery') throw new Error('the life cycle: ' + row.cells[3].textContent);"
                 "var c = d.querySelector('[data-initiative-summary] [data-count=Initiative] dd');"
                 "if (!c || c.textContent !== '" + std::to_string(count) + "') return false;"
                 // Initiatives without a finish date are not completed.
                 "var done = d.querySelector('[data-initiative-summary] [data-count=Initiatives_YTDCompleted] dd').textContent,"
                 " left = d.querySelector('[data-initiative-summary] [data-count=Initiatives_YTDRemaining] dd').textContent;"
                 "if (done !== '0' || left !== '" + std::to_string(count) + "') throw new Error('completed ' + done + ', remaining ' + left);"
                 "return true;")};
  };
  // Ledger move is the first stored initiative, so the summary must show 1, with 0 completed and 1
  // remaining. It stays to the end of the month and gets the milestone, the risk and the tracking.
  month.push_back({"create two initiatives", create("create two initiatives", "Ledger move", 1)});
  // The steps join the same part, and the expected count of 2 includes Ledger move. With a fresh
  // part here the failure message would lose the common name; with a count of 1 the step would
  // wait in vain, as both initiatives stay stored.
  for (auto& s : create("create two initiatives", "Branch refit", 2)) month.back().steps.push_back(s);
  // The master grid: an inline save, a copy in the editor, a removal, a filter; the summary follows.
  const std::string grid = "edit one, copy one, remove one, filter the grid";
  // An expression for the grid row of one initiative, for use inside waits and acts, so it ends
  // without a semicolon. It gives undefined when no row has the name, which the waits turn into
  // true or false with an exclamation mark in front.
  auto rowOf = [](const std::string& name) {
    // The second cell must equal the name. A search for contained text would confuse Ledger move
    // with "Ledger move, copy", and Branch refit with "Branch refit, phase one", which are both in
    // the grid during this part. Testing that the cell exists first lets rows with a single cell,
    // such as a message across the table, pass by without an error.
    return "Array.prototype.filter.call(d.querySelectorAll('#im-table tbody tr'), function (tr) {"
           " return tr.cells[1] && tr.cells[1].textContent === " + toolkit::Quote(name) + "; })[0]";
  };
  // An expression for the button with this label inside a row, built on the text that rowOf gives.
  // The acts that use it add the click, and the wait of the same step has to have seen the row
  // first: on a missing row the expression would throw.
  auto button = [](const std::string& row, const std::string& label) {
    // The row's expression is put in parentheses so that querySelectorAll applies to its whole
    // result. The label is compared in full, which keeps a button such as Remove apart from the
    // "Confirm removal" that appears after it.
    return "Array.prototype.filter.call((" + row + ").querySelectorAll('button'), function (b) { return b.textContent === '" + label + "'; })[0]";
  };
  // A condition that the summary shows n initiatives. It reads the page's figure and does not
  // count the grid's rows, so the two can be checked against each other in one wait.
  auto count = [](int n) {
    // The function that calls itself turns two statements into one expression, so it can stand
    // behind && in a longer condition. A summary that is not drawn yet gives null, which counts as
    // not yet. The comparison is between texts, so "3" matches and " 3" would not.
    return "(function () { var c = d.querySelector('[data-initiative-summary] [data-count=Initiative] dd'); return c && c.textContent === '" +
           std::to_string(n) + "'; })()";
  };
  // The figures follow the actions: two initiatives, three after the copy, two again after the
  // removal, one row under the filter Branch and two when it is cleared. The removal takes two
  // clicks, the second on a button that appears after the first. The new name "Branch refit, phase
  // one" lasts beyond this part, since the workbooks are searched for it. Clearing the filter
  // matters for the next part, which looks for Ledger move, a row the filter hides.
  month.push_back(
      {grid,
       {PartStep(grid, "the row's inline edit", "return !!" + rowOf("Branch refit") + ";", button(rowOf("Branch refit"), "Edit") + ".click();"),
        PartStep(grid, "the name field", "return d.querySelector('#im-table tbody input[id^=im-edit-]');",
                 "var i = d.querySelector('#im-table tbody input[id^=im-edit-]'); i.value = 'Branch refit, phase one';"
                 "Array.prototype.filter.call(i.closest('tr').querySelectorAll('button'), function (b) { return b.textContent === 'Save'; })[0].click();"),
        PartStep(grid, "saved inline", "var st = d.getElementById('im-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                                       "return /Saved initiative/.test(st.textContent) && !!" + rowOf("Branch refit, phase one") + ";",
                 button(rowOf("Ledger move"), "Copy") + ".click();"),
        PartStep(grid, "the copy in the editor", "var e = d.getElementById('initiative-editor');"
                                                 "return e && !e.hidden && e.getAttribute('data-ready') === '1' && d.getElementById('ie-ProjectName').value === 'Ledger move';",
                 "d.getElementById('ie-ProjectName').value = 'Ledger move, copy'; d.getElementById('ie-save').click();"),
        PartStep(grid, "the copy saved and counted", "var st = d.getElementById('im-status');"
                                                     "return /Created a copy/.test(st.textContent) && !!" + rowOf("Ledger move, copy") + " && " + count(3) + ";",
                 button(rowOf("Ledger move, copy"), "Remove") + ".click();"),
        PartStep(grid, "the removal asks", "return Array.prototype.some.call(d.querySelectorAll('#im-table button'), function (b) { return b.textContent === 'Confirm removal'; });",
                 "Array.prototype.filter.call(d.querySelectorAll('#im-table button'), function (b) { return b.textContent === 'Confirm removal'; })[0].click();"),
        PartStep(grid, "removed and counted", "var st = d.getElementById('im-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                                              "return /Removed/.test(st.textContent) && !" + rowOf("Ledger move, copy") + " && " + count(2) + ";",
                 "d.getElementById('im-name').value = 'Branch'; d.getElementById('im-apply').click();"),
        PartStep(grid, "the filtered grid", "var rows = d.querySelectorAll('#im-table tbody tr');"
                                            "return d.getElementById('im-root').getAttribute('data-loaded') === '1' && rows.length === 1 &&"
                                            " rows[0].cells[1].textContent === 'Branch refit, phase one';",
                 "d.getElementById('im-name').value = ''; d.getElementById('im-apply').click();"),
        PartStep(grid, "the whole grid again", "return d.querySelectorAll('#im-table tbody tr').length === 2;")}});

  // One initiative gets a milestone, a comment and an attached file with the editor's save, then a risk.
  const std::string more = "give an initiative milestones, a comment, an attachment and a risk";
  // A script may not type a path into a file field, so the file is made in the page and handed
  // over through a DataTransfer. Milestone, comment and file go out with one save of the editor,
  // while the risk has its own save button. The editor is then opened again, because only the
  // reopened form shows what was stored and not what was typed. Later checks rest on these values:
  // the attachment's text "the plan", the milestone Design and the risk Vendor delay.
  month.push_back(
      {more,
       {PartStep(more, "the initiative opened", "return !!" + rowOf("Ledger move") + ";", button(rowOf("Ledger move"), "Open") + ".click();"),
        PartStep(more, "the editor of the stored initiative",
                 "var e = d.getElementById('initiative-editor'); return e && !e.hidden && e.getAttribute('data-ready') === '1' &&"
                 " d.getElementById('ie-add-milestone') && d.getElementById('ie-files');",
                 "d.getElementById('ie-add-milestone').click();"
                 "var ms = d.querySelectorAll('#ie-milestone-rows fieldset'); ms[ms.length - 1].querySelector('input').value = 'Design';"
                 "d.getElementById('ie-new-comment').value = 'Kick-off held';"
                 "var t = new w.DataTransfer(); t.items.add(new w.File(['the plan'], 'plan.txt', {type: 'text/plain'}));"
                 "d.getElementById('ie-files').files = t.files; d.getElementById('ie-FileDescription').value = 'The plan';"
                 "d.getElementById('ie-save').click();"),
        PartStep(more, "saved", "var st = d.getElementById('im-status');"
                                "var a = d.querySelector('#initiative-editor [role=alert]'); if (a && a.textContent && !d.getElementById('initiative-editor').hidden) throw new Error(a.textContent);"
                                "return /Saved initiative/.test(st.textContent) && d.getElementById('initiative-editor').hidden;",
                 button(rowOf("Ledger move"), "Open") + ".click();"),
        // The comment is the signed-in user's; the milestone and the file with its description are kept.
        PartStep(more, "the milestone, the comment and the file kept",
                 "var e = d.getElementById('initiative-editor'); if (!(e && !e.hidden && e.getAttribute('data-ready') === '1')) return false;"
                 "var ms = Array.prototype.map.call(d.querySelectorAll('#ie-milestone-rows fieldset input'), function (i) { return i.value; });"
                 "if (ms.indexOf('Design') < 0) throw new Error('no milestone Design');"
                 "var c = d.getElementById('ie-comment-list').textContent;"
                 "if (!/^admin .*Kick-off held/.test(c)) throw new Error('the comment: ' + c);"
                 "var file = d.querySelector('#ie-file-table tr[data-file=\"plan.txt\"]'); if (!file) throw new Error('no attached plan.txt');"
                 // The description as stored: the one typed with the file's place in the request.
                 "var desc = file.querySelector('input[aria-label=\"Description of plan.txt\"]');"
                 "var shown = desc ? desc.value : file.cells[1].textContent;"
                 "if (shown !== 'The plan0') throw new Error('the description of plan.txt: ' + shown);"
                 // The file downloads under its own name from the link of its row.
                 "var link = file.querySelector('a[data-download=\"plan.txt\"]'); if (!link) throw new Error('no download link of plan.txt');"
                 "return d.getElementById('ie-add-risk');",
                 FetchFile("attachment", "d.querySelector('#ie-file-table a[data-download=\"plan.txt\"]').href")),
        ReadFileStep(more, "attachment", "d.getElementById('ie-add-risk').click();"),
        PartStep(more, "the risk form", "return d.getElementById('ie-risk-Name');",
                 "d.getElementById('ie-risk-Name').value = 'Vendor delay'; d.getElementById('ie-risk-Description').value = 'The vendor is late';"
                 "d.getElementById('ie-risk-save').click();"),
        PartStep(more, "the risk listed", "var t = d.getElementById('ie-risk-table'); return t && /Vendor delay/.test(t.textContent);",
                 "d.getElementById('ie-close').click();"),
        PartStep(more, "the editor closed", "return d.getElementById('initiative-editor').hidden;")}});

  // The grid's workbooks of the initiatives and of the risks and issues (the test opens them).
  const std::string exports = "export initiatives and risks";
  // `kind` picks the entry in the export menu, `name` is what the walk keeps the workbook under
  // and `said` is a pattern the finished export's status must match. The test later asks FileOf
  // for the same names, so the two places have to agree. The lambda holds a reference to
  // `exports`, which is fine while it is used inside this function.
  auto exportOf = [&](const std::string& kind, const std::string& name, const std::string& said) {
    // data-exported is emptied before the menu is opened. The three exports run on the same page,
    // and without this the mark of the previous one would let the wait pass while its old link is
    // still shown, and the wrong workbook would be kept. After the mark appears, a status without
    // the expected words is an error and not a reason to wait. ReadFileStep then holds the walk
    // until the asynchronous fetch has stored the file.
    return std::vector<std::string>{
        PartStep(exports, "the export menu for " + name, "return d.getElementById('im-export-button');",
                 "d.getElementById('im-export').setAttribute('data-exported', '');"
                 "d.getElementById('im-export-button').click();"
                 "d.querySelector('#im-export-menu [data-kind=" + kind + "]').click();"),
        PartStep(exports, "the workbook of the " + name,
                 "var st = d.getElementById('im-export-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "if (!d.getElementById('im-export').getAttribute('data-exported')) return false;"
                 "if (!/" + said + "/.test(st.textContent)) throw new Error('the status: ' + st.textContent); return true;",
                 FetchFile(name, "d.getElementById('im-export-link').href")),
        ReadFileStep(exports, name)};
  };
  // The part starts with the initiatives' export; the other two join it below. None of the three
  // needs a menu step, because the editor was closed on the grid's own page.
  month.push_back({exports, exportOf("UI", "initiatives", "is ready")});
  // The risks' status has to say that every risk column is in the workbook. The test relies on
  // that when it looks up the column "Risk Name", and its script stops with an error if the
  // heading is missing.
  for (auto& st : exportOf("RISKISSUE", "risks", "every risk column")) month.back().steps.push_back(st);
  // The same for the milestones, whose workbook is searched for the column "Milestone Name" and
  // must hold Design beside Ledger move.
  for (auto& st : exportOf("MILESTONES", "milestones", "every milestone column")) month.back().steps.push_back(st);

  // The adoption page says how an initiative becomes tracked and links to the editor; its export of no
  // row says it holds its headings only. Ledger move, ticked "Tracked initiative", is then listed.
  const std::string adoption = "track an initiative on the adoption page";
  // The empty list has to be seen before anything is ticked, so the message, the hint and the
  // export of headings come first. The walk then follows the page's own link to the editor, ticks
  // Ledger move, saves and comes back by the menu. The list must now read exactly Ledger move;
  // Branch refit was not ticked, so its appearance would be an error. The dots around "Tracked
  // initiative" in the pattern stand for whichever quotation marks the page uses. The last act
  // opens the detail tab, which the tab steps appended afterwards expect.
  month.push_back(
      {adoption,
       {PartStep(adoption, "the menu", "return " + MenuReady("Adoption Module") + ";", MenuClick("Adoption Module")),
        BankRouterStep(adoption, "no initiative tracked yet: the page says how one is", "adoptionmodule",
                       "d.getElementById('am-export').click();",
                       "var rows = d.getElementById('am-rows'); if (!rows || /Loading/.test(rows.textContent)) return false;"
                       "if (!/No tracked initiative matches\\. An initiative is listed once .Tracked initiative. is ticked in its editor\\./.test(rows.textContent))"
                       " throw new Error('the empty list: ' + rows.textContent);"
                       "var hint = d.getElementById('am-tracked-hint'), a = d.getElementById('am-editor-link');"
                       "if (!hint || !/Tracked initiative/.test(hint.textContent) || !a || !/\\/duv-ev\\/modules\\/default\\?key=/.test(a.getAttribute('href')))"
                       " throw new Error('the hint: ' + (hint ? hint.textContent : 'none'));"
                       "return !d.getElementById('am-export').hidden;"),
        PartStep(adoption, "the empty export says so",
                 "var st = d.getElementById('am-status').textContent; if (!/is ready/.test(st)) return false;"
                 "if (!/With no tracked initiative it holds its headings only/.test(st)) throw new Error('the status: ' + st); return true;",
                 "d.getElementById('am-editor-link').click();"),
        PartStep(adoption, "the editor's page from the link",
                 "return !!" + rowOf("Ledger move") + " && d.getElementById('page') && d.getElementById('page').getAttribute('data-module') === 'initiativemaster';",
                 button(rowOf("Ledger move"), "Open") + ".click();"),
        PartStep(adoption, "Ledger move ticked as tracked",
                 "var e = d.getElementById('initiative-editor'); return e && !e.hidden && e.getAttribute('data-ready') === '1' && d.getElementById('ie-IsInitiativeTracked');",
                 "d.getElementById('ie-IsInitiativeTracked').checked = true; d.getElementById('ie-save').click();"),
        PartStep(adoption, "saved",
                 "var st = d.getElementById('im-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return /Saved initiative/.test(st.textContent) && d.getElementById('initiative-editor').hidden;",
                 MenuClick("Adoption Module")),
        BankRouterStep(adoption, "Ledger move listed as tracked", "adoptionmodule", TabClick("am-tab-detail"),
                       "var rows = d.querySelectorAll('#am-rows tr[data-initiative]'); if (!rows.length) return false;"
                       "var names = Array.prototype.map.call(rows, function (tr) { return tr.cells[0].textContent; }).join(', ');"
                       "if (names !== 'Ledger move') throw new Error('listed: ' + names); return true;")}});
  // Its other tabs, looked at.
  for (auto& s : TabSteps(adoption, "the adoption page", {"am-tab-detail", "am-tab-analysis"}))
    month.back().steps.push_back(std::move(s));

  // The owner template of March for both key metrics, read by the walk (the test fills it in between).
  month.push_back(
      {"download the metric templates",
       {PartStep("download the metric templates", "the menu", "return " + MenuReady("Metric Upload") + ";", MenuClick("Metric Upload")),
        PartStep("download the metric templates", "the upload page lists the key metrics",
                 "var p = d.getElementById('metric-upload'); return w.location.pathname === '/duv-ev/metricupload/default' && p &&"
                 " p.getAttribute('data-loaded') === '1' && d.querySelectorAll('#mu-metrics input[type=checkbox]').length === 2;",
                 "d.getElementById('mu-year').value = '2026'; d.getElementById('mu-month').value = '202603';"
                 "d.getElementById('mu-option').value = 'owner';"
                 "Array.prototype.forEach.call(d.querySelectorAll('#mu-metrics input[type=checkbox]'), function (c) { c.checked = true; });"
                 "d.getElementById('mu-template').click();"),
        PartStep("download the metric templates", "the template is ready",
                 "var st = d.getElementById('mu-template-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "var a = d.getElementById('mu-template-link'); return a && !a.hidden && a.getAttribute('href');",
                 FetchFile("template", "d.getElementById('mu-template-link').href")),
        ReadFileStep("download the metric templates", "template")}});
  // The year list must be exactly 2026,2025: the period typed when the application was created,
  // with the newest year first. A year outside the period or a reversed order fails at once, since
  // by then the scorecard says it is loaded. The step has no act, and the next part leaves by the
  // menu.
  month.push_back(
      {"open the scorecard",
       {PartStep("open the scorecard", "the menu", "return " + MenuReady("Scorecard") + ";", MenuClick("Scorecard")),
        BankRouterStep("open the scorecard", "the scorecard's years are the application's", "scorecardinitiative", "",
                       "var p = d.getElementById('scorecard'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                       "var years = Array.prototype.map.call(d.querySelectorAll('#scorecard-year option'), function (o) { return o.value; }).join(',');"
                       "if (years !== '2026,2025') throw new Error('the year list: ' + years); return true;")}});
  // The analysis and the summary load apart from each other and have their own marks, so each is
  // waited for in its own step. "2 | 2" is two key metrics and two initiatives. In the drivers'
  // table the figures after the name are metrics and initiatives: "Financial 1 2" is Net revenue
  // with both initiatives, "Clients 1 0" is Client retention with none. The copy made and removed
  // earlier must not be counted, or Financial would show 3.
  month.push_back(
      {"open the overview",
       {PartStep("open the overview", "the menu", "return " + MenuReady("Overview") + ";", MenuClick("Overview")),
        BankRouterStep("open the overview", "the overview's router page", "overview",
                       "d.getElementById('overview-link').click();", "return d.getElementById('overview-link');"),
        PartStep("open the overview", "the driver analysis answers",
                 "if (w.location.pathname !== '/duv-ev/overview/default') return false;"
                 "var a = d.getElementById('overview-analysis'); if (!a || a.getAttribute('data-loaded') !== '1') return false;"
                 "var s = d.getElementById('analysis-status-line');"
                 "if (s.classList.contains('failed')) throw new Error('the analysis: ' + s.textContent); return true;"),
        // The summary counts the two initiatives saved, both under the category "Financial".
        PartStep("open the overview", "the summary counts the initiatives saved",
                 "var p = d.getElementById('overview-summary'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                 "var st = d.getElementById('summary-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "var seen = [d.getElementById('summary-metrics').textContent, d.getElementById('summary-initiatives').textContent].join(' | ');"
                 "if (seen !== '2 | 2') throw new Error('key metrics | initiatives: ' + seen);"
                 "var drivers = Array.prototype.map.call(d.querySelectorAll('#summary-drivers tbody tr'), function (tr) {"
                 " return Array.prototype.map.call(tr.cells, function (c) { return c.textContent; }).join(' '); }).join(', ');"
                 "if (drivers !== 'Financial 1 2, Clients 1 0') throw new Error('the drivers: ' + drivers); return true;")}});
  // The header's search: suggestions while typing, then the results of the keyword.
  const std::string find = "search";
  // Setting a field's value raises no input event, so the step sends one to start the suggestions.
  // data-suggested must equal the typed word, which makes sure that the list belongs to it and not
  // to an earlier state. The word is in small letters and still has to find Ledger move. The
  // results must be one list, ProjectName, with one row; the removed "Ledger move, copy" would
  // show up as a second.
  month.push_back(
      {find,
       {PartStep(find, "the search box in the header", "var f = d.getElementById('app-search'); return f && !f.hidden;",
                 "var i = d.getElementById('app-search-input'); i.focus(); i.value = 'ledger'; i.dispatchEvent(new w.Event('input'));"),
        PartStep(find, "the suggestions",
                 "var b = d.getElementById('app-search-suggestions');"
                 "if (b.hidden || d.getElementById('app-search').getAttribute('data-suggested') !== 'ledger') return false;"
                 "var seen = Array.prototype.map.call(b.querySelectorAll('button'), function (x) { return x.textContent; }).join(', ');"
                 "if (seen !== 'Ledger move') throw new Error('suggested: ' + seen); return true;",
                 "d.getElementById('app-search-submit').click();"),
        PartStep(find, "the results",
                 "var p = d.getElementById('search-results'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                 "var st = d.getElementById('search-results-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "var seen = Array.prototype.map.call(p.querySelectorAll('table.search-list'), function (t) {"
                 " return t.getAttribute('data-list') + ': ' + Array.prototype.map.call(t.querySelectorAll('tbody tr'), function (tr) {"
                 " return tr.cells[0].textContent; }).join('; '); }).join(' | ');"
                 "if (seen !== 'ProjectName: Ledger move') throw new Error('the results: ' + seen); return true;",
                 "d.getElementById('search-results-close').click();"),
        PartStep(find, "the results closed", "return !d.getElementById('search-results');")}});
  // The links are counted by the end of their address, so the check holds whatever stands in front
  // of /acl/logout. The number is judged only once the sidebar is loaded, since a control drawn
  // there could arrive later and a count taken too soon would miss it. Both none and two are
  // failures.
  month.push_back(
      {"sign out",
       {PartStep("sign out", "one sign-out control on the page",
                 "var n = d.querySelectorAll('a[href$=\"/acl/logout\"]').length;"
                 "if (d.getElementById('sidebar').getAttribute('data-loaded') !== '1') return false;"
                 "if (n !== 1) throw new Error(n + ' sign-out controls'); return true;",
                 "d.getElementById('logout-link').click();")}});
  // The session ended with the previous act, so the portal's list needs a new sign-in, again with
  // the check for a warning on the way.
  month.push_back(SignIn("sign in once more (signed out with no warning)", pw));
  // The card must still be there in a new session, which shows that the application and the
  // administrator's access to it were stored and did not live in the earlier session alone.
  month.push_back({"the portal's list after the month",
                   {CardStep("the portal's list after the month", kBank)}});
  return month;
}

// The second half of the month, after the test filled the template as a spreadsheet program stores what
// a person types (the workbook is offered at /main/static/month-filled.xlsx, as a person picks a file):
// upload, process, the staged rows, an edit, save and publish, the scorecard's values and statuses.
std::vector<MonthPart> TheMonthAfterUpload(const std::string& pw) {
  // This half runs as a walk of its own, so it signs in again and takes nothing from what the
  // first walk kept on w.parent; it finds the application by its card. What it does need is in the
  // store: the application, its regions, the two key metrics and the two initiatives. The filled
  // workbook must already be in place when it starts.
  std::vector<MonthPart> month;
  month.push_back(SignIn("sign in for the upload", pw));
  const std::string up = "upload the filled templates and process them";
  // Year, month and the option owner repeat the choices the template was made with. The fetch in
  // the act ends after the act has returned, so filePicked tells the next step when the file field
  // is filled. The page's confirm is replaced by one that agrees, as no one is there to answer it.
  // In the rows read, 58.5 is right and 5850 would mean the percentage was multiplied by 100
  // twice. Going back at the end returns to the module page, where the next part looks for the
  // menu.
  month.push_back(
      {up,
       {CardStep(up + ": the portal's list", kBank),
        PartStep(up, "the menu", "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Metric Upload") + ";",
                 MenuClick("Metric Upload")),
        PartStep(up, "the upload page",
                 "var p = d.getElementById('metric-upload'); return w.location.pathname === '/duv-ev/metricupload/default' && p &&"
                 " p.getAttribute('data-loaded') === '1';",
                 "d.getElementById('mu-year').value = '2026'; d.getElementById('mu-month').value = '202603';"
                 "d.getElementById('mu-option').value = 'owner';"
                 "w.fetch('/main/static/month-filled.xlsx').then(function (r) { return r.blob(); }).then(function (b) {"
                 " var t = new w.DataTransfer(); t.items.add(new w.File([b], 'month-filled.xlsx'));"
                 " d.getElementById('mu-file').files = t.files; w.parent.filePicked = true; });"),
        PartStep(up, "the workbook chosen", "return w.parent.filePicked === true;",
                 "w.confirm = function () { return true; }; d.getElementById('mu-upload').click();"),
        // The rows read show what the template's cells show: 1234 and 58.5 (the cell holds 0.585).
        PartStep(up, "the rows read",
                 "var st = d.getElementById('mu-upload-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "if (d.getElementById('metric-upload').getAttribute('data-stage') !== 'uploaded') return false;"
                 "var t = d.getElementById('mu-row-body').textContent;"
                 "if (!/1234/.test(t) || !/58\\.5/.test(t) || /5850/.test(t)) throw new Error('the rows read: ' + t); return true;",
                 "d.getElementById('mu-process').click();"),
        PartStep(up, "processed",
                 "var st = d.getElementById('mu-process-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return d.getElementById('metric-upload').getAttribute('data-stage') === 'processed';",
                 "w.history.back();")}});
  const std::string mv = "see the staged rows, edit one, save, publish";
  // Opens the values of one key metric from the validation list, finding the row by text contained
  // in it. The wait before it counts two metric rows, so the row is there when the button is
  // pressed.
  auto openValues = [&](const std::string& heading) {
    return "var b = Array.prototype.filter.call(d.querySelectorAll('#mv-metric-body tr.mv-metric'), function (tr) {"
           " return tr.textContent.indexOf(" + toolkit::Quote(heading) + ") >= 0; })[0]; b.querySelector('button.mv-open').click();";
  };
  // The March actual of the whole bank (the GLOBAL row) of the metric shown.
  const std::string actual = "(function () { var r = d.querySelector('#mv-grid-body tr.mv-row');"
                             " return r && Array.prototype.filter.call(r.querySelectorAll('input.mv-edit'), function (i) {"
                             " return / actual$/.test(i.getAttribute('aria-label')) && i.value !== ''; })[0]; })()";
  // Net revenue arrives as 1234, is changed to 1300 and is saved before it is published; the saved
  // value is read back from the redrawn grid. The edit leaves the region and the countries at
  // 1234, so the scorecard can later show whether it mixes up the whole bank's figure with theirs.
  // Client retention is published unchanged. Its step also tests the grid's title, because the
  // field found right after the click could still belong to Net revenue and its value would then
  // be reported as wrong.
  month.push_back(
      {mv,
       {PartStep(mv, "the menu", "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Metric Validation") + ";",
                 MenuClick("Metric Validation")),
        PartStep(mv, "the validation page",
                 "return w.location.pathname === '/duv-ev/stagingarea/default' && d.querySelectorAll('#mv-metric-body tr.mv-metric').length === 2;",
                 "d.getElementById('mv-year').value = '2026'; d.getElementById('mv-from').value = '202603';"
                 "d.getElementById('mv-to').value = '202603'; d.getElementById('mv-show').click();"),
        PartStep(mv, "the key metrics of March", "return d.querySelectorAll('#mv-metric-body tr.mv-metric').length === 2 &&"
                                                  " /2 key metric/.test(d.getElementById('mv-status').textContent);",
                 openValues("Net revenue")),
        PartStep(mv, "Net revenue's staged March", "var i = " + actual + "; if (!i) return false;"
                                                    "if (i.value !== '1234') throw new Error('staged: ' + i.value); return true;",
                 "var i = " + actual + "; i.value = '1300'; i.dispatchEvent(new Event('change')); d.getElementById('mv-save').click();"),
        PartStep(mv, "saved", "var st = d.getElementById('mv-grid-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                              "var i = " + actual + "; return st.textContent === 'Saved.' && i && i.value === '1300';",
                 "d.getElementById('mv-publish').click();"),
        PartStep(mv, "Net revenue published",
                 "var st = d.getElementById('mv-grid-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return st.textContent === 'Published to the scorecard.';",
                 openValues("Client retention")),
        PartStep(mv, "Client retention's staged March", "var i = " + actual + "; if (!i || !/retention/.test(d.getElementById('mv-grid-title').textContent)) return false;"
                                                         "if (i.value !== '58.5') throw new Error('staged: ' + i.value); return true;",
                 "d.getElementById('mv-publish').click();"),
        PartStep(mv, "Client retention published",
                 "var st = d.getElementById('mv-grid-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "return st.textContent === 'Published to the scorecard.';")}});
  const std::string sc = "see the scorecard's values and statuses for March";
  // The region and country rows of the grid: name, year-to-date and status, in order.
  const std::string parts =
      "Array.prototype.map.call(d.querySelectorAll('#scorecard-rows tr.scorecard-part'), function (tr) {"
      " var rag = tr.querySelector('.rag'); return tr.cells[0].textContent.trim() + ' ' + tr.cells[3].textContent + ' ' +"
      " (rag ? rag.className.replace('rag ', '') : 'none'); }).join(', ')";
  // Finds a metric's own row by its heading. Region and country rows have another class and are
  // read through `parts`, so they cannot be taken for it. Without a match the expression is
  // undefined, and the first wait that uses it returns false for that case before reading any
  // cell.
  auto scoreRow = [](const std::string& heading) {
    return "Array.prototype.filter.call(d.querySelectorAll('#scorecard-rows tr.scorecard-metric'), function (tr) {"
           " return tr.textContent.indexOf(" + toolkit::Quote(heading) + ") >= 0; })[0]";
  };
  // The colours come from the filled template: for the whole bank G and A, for AFRICA A and R, for
  // Kenya G twice. So Net revenue shows 1300 in green while AFRICA below it shows 1234 in amber.
  // Before Show is pressed, the step sets data-loaded to 0, or the next wait could pass on the
  // grid already shown. With Kenya chosen, the whole bank must still read 1300, so the choice adds
  // rows and does not replace the total. The export comes last because the test expects the region
  // and country headings in the workbook.
  month.push_back(
      {sc,
       {PartStep(sc, "the menu", "return " + MenuReady("Scorecard") + ";", MenuClick("Scorecard")),
        PartStep(sc, "the grid of 2026",
                 "var p = d.getElementById('scorecard'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                 "var a = " + scoreRow("Net revenue") + ", b = " + scoreRow("Client retention") + "; if (!a || !b) return false;"
                 "var seen = [a.querySelector('.scorecard-ytd').textContent, a.querySelector('.rag') && a.querySelector('.rag').className,"
                 " b.querySelector('.scorecard-ytd').textContent, b.querySelector('.rag') && b.querySelector('.rag').className].join(' | ');"
                 "if (seen !== '1300 | rag rag-green | 58.5% | rag rag-amber') throw new Error('the scorecard: ' + seen);"
                 // The categories by their names.
                 "var heads = Array.prototype.map.call(d.querySelectorAll('#scorecard-rows th[scope=rowgroup]'), function (h) { return h.textContent; }).join(', ');"
                 "if (heads !== 'Financial, Clients') throw new Error('the categories: ' + heads);"
                 // A new application shows its regions: the workbook's AFRICA TOTAL rows under each metric.
                 "var seenParts = " + parts + ";"
                 "if (seenParts !== 'AFRICA 1234 rag-amber, AFRICA 58.5% rag-red') throw new Error('the region rows: ' + seenParts);"
                 "if (d.getElementById('scorecard-status').textContent) throw new Error('the status says ' + d.getElementById('scorecard-status').textContent);"
                 "return Array.prototype.some.call(d.getElementById('scorecard-region').options, function (o) { return o.value === 'AFRICA'; });",
                 "d.getElementById('scorecard-region').value = 'AFRICA'; d.getElementById('scorecard-country').value = 'Kenya';"
                 "d.getElementById('scorecard').setAttribute('data-loaded', '0'); d.getElementById('scorecard-show').click();"),
        // Kenya's rows as the workbook held them (1234 green, 58.5 green), the whole bank's beside them.
        PartStep(sc, "the region and the country chosen",
                 "var p = d.getElementById('scorecard'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
                 "var seenParts = " + parts + ";"
                 "if (seenParts.indexOf('Kenya') < 0) return false;"
                 "if (seenParts !== 'AFRICA 1234 rag-amber, Kenya 1234 rag-green, AFRICA 58.5% rag-red, Kenya 58.5% rag-green')"
                 " throw new Error('the region and country rows: ' + seenParts);"
                 "var a = " + scoreRow("Net revenue") + "; if (a.querySelector('.scorecard-ytd').textContent !== '1300')"
                 " throw new Error('the whole bank with Kenya chosen: ' + a.querySelector('.scorecard-ytd').textContent);"
                 "return true;",
                 "d.getElementById('scorecard-export').click();"),
        PartStep(sc, "the scorecard exported",
                 "var st = d.getElementById('scorecard-export-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "var a = d.getElementById('scorecard-export-link'); return a && !a.hidden && /^Exported/.test(st.textContent);",
                 FetchFile("scorecard", "d.getElementById('scorecard-export-link').href")),
        ReadFileStep(sc, "scorecard")}});
  const std::string pdf = "save the dashboard as PDF";
  // The three figures of a place are red, amber and green. Ghana is red for Net revenue and green
  // for Client retention, so 1 0 1; Kenya is green twice, so 0 0 2. AFRICA has its own rows, amber
  // and red, so 1 1 0, where adding up the countries would give 1 0 3. The figures depend on both
  // metrics being published in this walk. They are checked before the PDF is asked for, so a wrong
  // number is reported as such and not first met in the file.
  month.push_back(
      {pdf,
       {PartStep(pdf, "the menu", "return " + MenuReady("Overview") + ";", MenuClick("Overview")),
        BankRouterStep(pdf, "the overview's router page", "overview", "d.getElementById('overview-link').click();",
                       "return d.getElementById('overview-link');"),
        PartStep(pdf, "the summary", "var p = d.getElementById('overview-summary');"
                                     "return w.location.pathname === '/duv-ev/overview/default' && p && p.getAttribute('data-loaded') === '1';"),
        // The major region counts the statuses of its own "AFRICA TOTAL" rows (amber, red), as the page says,
        // not the sum of its countries' (Ghana red and green, Kenya green twice).
        PartStep(pdf, "the region totals as the page explains them",
                 "var rows = function (id) { return Array.prototype.map.call(d.querySelectorAll('#' + id + ' tbody tr'), function (tr) {"
                 " return Array.prototype.map.call(tr.cells, function (c) { return c.textContent; }).join(' '); }).join(', '); };"
                 "if (!/<region> TOTAL/.test(d.getElementById('summary-regions-hint').textContent)) throw new Error('no hint on the region totals');"
                 "var c = rows('summary-countries'), r = rows('summary-regions');"
                 "if (c !== 'Ghana AFRICA 1 0 1, Kenya AFRICA 0 0 2') throw new Error('the countries: ' + c);"
                 "if (r !== 'AFRICA 1 1 0') throw new Error('the major regions: ' + r);"
                 "if (d.getElementById('summary-initiatives').textContent !== '2') throw new Error('initiatives: ' + d.getElementById('summary-initiatives').textContent);"
                 "return true;",
                 "d.getElementById('summary-pdf').click();"),
        PartStep(pdf, "the PDF is ready",
                 "var st = d.getElementById('summary-pdf-status'); if (st.classList.contains('failed')) throw new Error(st.textContent);"
                 "var a = d.getElementById('summary-pdf-link'); return a && !a.hidden && a.getAttribute('href');",
                 FetchFile("dashboard", "d.getElementById('summary-pdf-link').href")),
        ReadFileStep(pdf, "dashboard")}});
  // The pages the scorecard's and the data master's router pages link to, which the month does not
  // work on, looked at after it (each at the address its link holds, with the application's key).
  const std::string linked = "the pages the router pages link to";
  // An act that adds the addresses of some links, found by their ids, to w.parent.linked. It
  // appends, so two pages can fill one list, and the first of them must set the list to empty
  // beforehand. Addresses are read from the href property, which gives them in full, and they are
  // taken while the page with the links is still open.
  const auto keep = [](const std::vector<std::string>& ids) {
    // The ids become the items of a JavaScript array: two of them give two quoted texts with a
    // comma and a blank between, and the first gets no comma in front.
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + toolkit::Quote(id);
    return "w.parent.linked = (w.parent.linked || []).concat([" + list + "].map(function (id) { return d.getElementById(id).href; }));";
  };
  // Five entries for five kept links, in the order in which they are collected: three from the
  // scorecard's router page, then two from the data master's. Each has the path and the wait for
  // its page. Where a page marks itself with data-loaded the wait reads that; for the two analysis
  // pages it asks that the word Loading is gone from the visible text. A link added to one of the
  // `keep` calls needs its entry at the same position here.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"/duv-ev/scorecardinitiative/default",
       "var p = d.getElementById('scorecard-initiatives'); return !!p && p.getAttribute('data-loaded') === '1';"},
      {"/duv-ev/metricanalysis/default", "return !!d.getElementById('metric-analysis') && !/Loading/.test(d.body.innerText);"},
      {"/duv-ev/countryanalysis/default", "return !!d.getElementById('country-analysis') && !/Loading/.test(d.body.innerText);"},
      {"/duv-ev/m/default", "var p = d.getElementById('lifecycle-master'); return !!p && p.getAttribute('data-loaded') === '1';"},
      {"/duv-ev/m/lifecycle", "var p = d.getElementById('lifecycle-page'); return !!p && p.getAttribute('data-loaded') === '1';"}};
  // The scorecard's act empties the list, keeps three links and only then presses the menu, since
  // the links are gone once the page has changed. The data master's act adds two more and opens
  // linked[0], the page the first of the appended steps waits for. The waits look for the last
  // link of each group before the act reads them.
  MonthPart links{linked,
                  {PartStep(linked, "the menu", "return " + MenuReady("Scorecard") + ";", MenuClick("Scorecard")),
                   BankRouterStep(linked, "the scorecard's links", "scorecardinitiative",
                                  "w.parent.linked = [];" + keep({"scorecard-initiatives-link", "scorecard-metricanalysis-link",
                                                                   "scorecard-countryanalysis-link"}) + MenuClick("Data Master"),
                                  "return !!d.getElementById('scorecard-countryanalysis-link');"),
                   BankRouterStep(linked, "the data master's links", "datamaster",
                                  keep({"datamaster-lifecycle-link", "datamaster-clientlifecycle-link"}) + "go(w, w.parent.linked[0]);",
                                  "return !!d.getElementById('datamaster-clientlifecycle-link');")}};
  // Moving the steps spares copying long texts, and the vector they come from is not used again.
  // They must be appended before the part is pushed, as the push takes a copy.
  for (auto& step : KeptAddressSteps(linked, pages)) links.steps.push_back(std::move(step));
  month.push_back(links);
  // The application's staging review and initiative import, at the addresses its row on the editor's
  // list links to, and the step-by-step editor.
  const std::string own = "the application's own pages";
  // The first wait is simply true, so the address is opened at once from wherever the part before
  // has ended. The second step asks for a row with a staging link and for one with an import link,
  // then reads both from the row of the first staging link. It replaces w.parent.linked, whose
  // addresses from the part before have been used by now, and adds the step-by-step editor, which
  // is given by its path and not taken from a link.
  MonthPart ownPages{own,
                     {PartStep(own, "the address of the editor's list", "return true;", "go(w, '/duv-ev/application/default');"),
                      PartStep(own, "the editor's row with its links",
                               "return w.location.pathname === '/duv-ev/application/default' && !!d.querySelector("
                               "'#app-list tr[data-app-id] a[data-action=staging][href]') && !!d.querySelector("
                               "'#app-list tr[data-app-id] a[data-action=import][href]');",
                               "var row = d.querySelector('#app-list tr[data-app-id] a[data-action=staging]').closest('tr');"
                               "w.parent.linked = [row.querySelector('a[data-action=staging]').href, row.querySelector('a[data-action=import]').href,"
                               " '/duv-ev/application/defaultbeta']; go(w, w.parent.linked[0]);")}};
  // The same order as in the list just kept: staging, import, step-by-step editor. The import page
  // is ready when its element is there, while the other two must also have lost the word Loading.
  for (auto& step : KeptAddressSteps(own, {{"/duv-ev/initiativestaging/default",
                                            "return !!d.getElementById('initiative-staging') && !/Loading/.test(d.body.innerText);"},
                                           {"/duv-ev/initiative/import", "return !!d.getElementById('initiative-import');"},
                                           {"/duv-ev/application/defaultbeta",
                                            "return !!d.getElementById('application-editor') && !/Loading/.test(d.body.innerText);"}}))
    ownPages.steps.push_back(std::move(step));
  month.push_back(ownPages);
  // duv-ev's and the portal's administration pages the month does not work on, looked at after it.
  month.push_back(PagesToLookAt(
      "the pages the month leaves",
      {{"the general configuration", "/duv-ev/config/default",
        "var r = d.getElementById('config-rows'); return !!r && !/Loading/.test(r.textContent);"},
       {"the portal's administration", "/main/access/master", "var a = d.getElementById('admin'); return !!a && a.dataset.ready === '1';"},
       {"the portal's password form", "/main/account/password", "return !!d.getElementById('password-form');"}}));
  return month;
}

// Fills the owner template (base64 in argv[1]) into argv[2]: every row's year-to-date actual (column I)
// and status (column J), a percent row as the fraction its cell holds. Checks the percent cells' format.
const char* kFillTemplate = R"PY(import base64, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb.active
filled = 0
for row in ws.iter_rows(min_row=2):
    kind = row[6].value
    if not kind:
        continue
    # The statuses per row: the whole bank, the countries and the major region's own "AFRICA TOTAL" row.
    place = row[4].value
    if kind == "Percentage (%)":
        if not row[8].number_format.endswith("%"):
            sys.exit("the percent cell's format is " + row[8].number_format)
        row[8].value = 0.585
        row[9].value = {"GLOBAL": "A", "Ghana": "G", "Kenya": "G", "AFRICA TOTAL": "R"}[place]
    else:
        row[8].value = 1234
        row[9].value = {"GLOBAL": "G", "Ghana": "R", "Kenya": "G", "AFRICA TOTAL": "A"}[place]
    filled += 1
wb.save(sys.argv[2])
print("filled %d rows" % filled)
)PY";

// Opens the three workbooks (base64 files in argv[1] to argv[3]) and prints, per workbook, the project
// names found in its first sheet (in any column), sorted, and of the risks' and the milestones' workbooks
// the project and the name of each row that has a risk or milestone name.
const char* kReadExports = R"PY(import base64, io, sys, openpyxl
for label, path, named in (("initiatives", sys.argv[1], None), ("risks", sys.argv[2], "Risk Name"),
                           ("milestones", sys.argv[3], "Milestone Name")):
    wb = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(path).read())))
    ws = wb.worksheets[0]
    header = [c.value for c in ws[1]]
    names, items = set(), []
    for row in ws.iter_rows(min_row=2, values_only=True):
        for v in row:
            if v in ("Ledger move", "Branch refit, phase one"):
                names.add(v)
        if named:
            if named not in header:
                sys.exit(label + ": no column " + named + " in " + repr(header))
            item = row[header.index(named)]
            if item:
                items.append(row[header.index("Project")] + " / " + item)
    print(label + ": " + "; ".join(sorted(names)) + ("" if not named else " (" + "; ".join(sorted(items)) + ")"))
)PY";

// Prints the scorecard workbook (base64 in argv[1]): the headings over the region and country columns,
// then per key metric row the whole bank's, the region's and the country's year-to-date actuals as their
// cells show them (a percent cell holds the fraction).
const char* kReadScorecard = R"PY(import base64, io, sys, openpyxl
ws = openpyxl.load_workbook(io.BytesIO(base64.b64decode(open(sys.argv[1]).read()))).worksheets[0]
def shown(c):
    return "%g%%" % (c.value * 100) if "%" in c.number_format else "%g" % c.value
print("headings: %s | %s | %s" % (ws["D3"].value, ws["H3"].value, ws["J3"].value))
for r in range(5, ws.max_row + 1):
    if isinstance(ws.cell(r, 6).value, (int, float)):
        print(" ".join(shown(ws.cell(r, c)) for c in (6, 8, 10)))
)PY";

// Adds nothing to FirstRun; it gives the test a suite name of its own and hands on what the test
// uses from it, such as root_ for its files and webapp_ for the copy of the webapp folder.
class MonthWalk : public FirstRun {};

// One test holds both walks, because the second works on what the first has stored and on a
// workbook made from the first one's download. An ASSERT guards what the following lines cannot do
// without, such as a finished walk or a kept file; an EXPECT lets the rest go on, so one run can
// report several differences. The pictures come last and show the application with its published
// figures.
TEST_F(MonthWalk, AProgrammeOfficesMonthRunsThroughThePages) {
  std::string password = FirstPassword();
  // A missing or cut password is reported here, and not later as a sign-in that mysteriously
  // fails.
  ASSERT_EQ(password.size(), 20u);
  // The quoted form goes into the page's script as a literal. SignIn pastes it without adding
  // quotes, so the plain password must not be passed on in its place.
  const std::string pw = toolkit::Quote(password);
  // The walk gives back two texts: the driver's failure, empty when it went through, and the page
  // it ended on. The kept files, the watcher's findings and a failed step's message are all read
  // out of that second text.
  auto [failure, seen] = Walk(StepsOf(TheMonth(pw)));
  // MonthFailure prefers the message a step wrote into the page over the driver's report, which
  // may name a later step that merely ran out of time. The page is cut to 4000 characters, as it
  // can hold whole workbooks in base64.
  ASSERT_EQ(MonthFailure(failure, seen), "") << seen.substr(0, 4000);
  // The findings are written by the walk's last steps, so this is worth reading only after the
  // line above has shown that the walk reached its end. An empty list is the two characters of an
  // empty JSON array.
  EXPECT_EQ(Problems(seen), "[]") << "problems on the way";

  // The template, filled as a spreadsheet program stores what a person types: 1234 in a number cell,
  // 58.5 typed into a percent cell (its format shows "%") is held as 0.585.
  ASSERT_TRUE(FileOf(seen, "template", root_ / "template.b64")) << "the walk read no template";
  WriteFile(root_ / "fill.py", kFillTemplate);
  // The folder is the one the server offers under /main/static/, which is how the second walk can
  // fetch the workbook by address and put it into the file field.
  const fs::path filled = webapp_ / "apps/main/assets/month-filled.xlsx";
  // The script gets the template and the target as its arguments. Its normal output and its errors
  // go into one file, so a message such as the one about a wrong percent format can be shown when
  // the command fails.
  const std::string fill = "/usr/bin/python3 " + (root_ / "fill.py").string() + " " + (root_ / "template.b64").string() + " " +
                           filled.string() + " > " + (root_ / "fill.out").string() + " 2>&1";
  ASSERT_EQ(std::system(fill.c_str()), 0) << ReadFile(root_ / "fill.out");
  // Eight rows are two key metrics times four places: GLOBAL, Ghana, Kenya and AFRICA TOTAL. A
  // missing country or region row would change the number, and a place unknown to the script's
  // tables would already have stopped it with an error. As the error output shares the file, a
  // stray warning would fail this line as well.
  EXPECT_EQ(ReadFile(root_ / "fill.out"), "filled 8 rows\n");

  // The workbooks of the grid open with openpyxl and list the initiatives; a fresh application switches
  // no risk or milestone field, so its workbooks have every risk and milestone column, holding the risk
  // and the milestone the editor stored.
  ASSERT_TRUE(FileOf(seen, "initiatives", root_ / "initiatives.b64")) << "the walk read no initiatives' workbook";
  ASSERT_TRUE(FileOf(seen, "risks", root_ / "risks.b64")) << "the walk read no risks' workbook";
  ASSERT_TRUE(FileOf(seen, "milestones", root_ / "milestones.b64")) << "the walk read no milestones' workbook";
  WriteFile(root_ / "read.py", kReadExports);
  // The order of the three files matters: the script takes the first as the initiatives and looks
  // for "Risk Name" in the second and "Milestone Name" in the third. Swapped files would end it
  // with a message about a missing column.
  const std::string read = "/usr/bin/python3 " + (root_ / "read.py").string() + " " + (root_ / "initiatives.b64").string() +
                           " " + (root_ / "risks.b64").string() + " " + (root_ / "milestones.b64").string() + " > " +
                           (root_ / "read.out").string() + " 2>&1";
  ASSERT_EQ(std::system(read.c_str()), 0) << ReadFile(root_ / "read.out");
  // Before the brackets stand the projects found anywhere in the sheet, inside them the project
  // and name of each risk or milestone. Branch refit appears in the risks' and the milestones'
  // workbooks although it has neither, so a project without entries still has its row there. The
  // script sorts both lists, which makes the text independent of the order of the rows.
  EXPECT_EQ(ReadFile(root_ / "read.out"),
            "initiatives: Branch refit, phase one; Ledger move\n"
            "risks: Branch refit, phase one; Ledger move (Ledger move / Vendor delay)\n"
            "milestones: Branch refit, phase one; Ledger move (Ledger move / Design)\n");

  // The attached file, downloaded from the editor's link, holds the bytes uploaded.
  ASSERT_TRUE(FileOf(seen, "attachment", root_ / "attachment.b64")) << "the walk downloaded no attachment";
  // The file was kept as base64, since a page's attribute can carry text and not raw bytes.
  // Decoding it with the command line tool keeps the bytes as they are.
  ASSERT_EQ(std::system(("base64 -d " + (root_ / "attachment.b64").string() + " > " + (root_ / "attachment").string()).c_str()), 0);
  // The same eight bytes the editor step put into plan.txt, with no line end after them. An error
  // page or a changed encoding would not match.
  EXPECT_EQ(ReadFile(root_ / "attachment"), "the plan");

  // It must come after the workbook has been filled, since its upload step fetches that file. The
  // password is the same, and StepsOf puts a new watcher at the front, so the findings of this
  // walk are its own.
  auto [after, seenAfter] = Walk(StepsOf(TheMonthAfterUpload(pw)));
  // The same reading as after the first walk: the step's own message first, then the driver's.
  ASSERT_EQ(MonthFailure(after, seenAfter), "") << seenAfter.substr(0, 4000);
  EXPECT_EQ(Problems(seenAfter), "[]") << "problems on the way";

  // The scorecard's workbook, exported with AFRICA and Kenya chosen, holds what the page showed: the
  // whole bank's figures under GLOBAL, the region's and Kenya's as the owner workbook held them.
  ASSERT_TRUE(FileOf(seenAfter, "scorecard", root_ / "scorecard.b64")) << "the walk read no scorecard workbook";
  WriteFile(root_ / "scorecard.py", kReadScorecard);
  // The same pattern as for the other scripts, with one file to read and both outputs caught
  // together, so the assertion after it can show what went wrong.
  const std::string readScorecard = "/usr/bin/python3 " + (root_ / "scorecard.py").string() + " " +
                                    (root_ / "scorecard.b64").string() + " > " + (root_ / "scorecard.out").string() + " 2>&1";
  ASSERT_EQ(std::system(readScorecard.c_str()), 0) << ReadFile(root_ / "scorecard.out");
  // The columns are the whole bank, the region and the country. The first row shows that the edit
  // to 1300 reached the bank's figure alone, while AFRICA and Kenya keep the 1234 from the
  // template. In the second the cells hold 0.585 with a percent format, which the script
  // multiplies by 100 and prints as 58.5%; a cell that held 58.5 would come out as 5850%.
  EXPECT_EQ(ReadFile(root_ / "scorecard.out"),
            "headings: GLOBAL | AFRICA | Kenya\n"
            "1300 1234 1234\n"
            "58.5% 58.5% 58.5%\n");

  // The dashboard's PDF: pdftoppm renders its pages into the screenshots.
  ASSERT_TRUE(FileOf(seenAfter, "dashboard", root_ / "dashboard.b64")) << "the walk read no PDF";
  // The PDF stays with the test's working files, while its pages go to the folder of the
  // screenshots. `page` is a prefix and not a file: pdftoppm adds a hyphen, the number and the
  // extension.
  const fs::path pdfFile = root_ / "dashboard.pdf", page = ShotFolder() / "dashboard-pdf";
  // Passing an error code keeps a failed removal from throwing and ending the test. The value is
  // not looked at, because a page left behind would show in the count below.
  std::error_code gone;
  // The pages of an earlier run have to go first. If that PDF had three pages and this one has
  // two, the third picture would remain and the count of rendered pages would not match the PDF's.
  for (const fs::path& old : PagesOf(page, ".png")) fs::remove(old, gone);
  // RenderPdf also decodes the base64 into pdfFile, so the checks below depend on this call. At 60
  // dots per inch an A4 page is about 496 by 702 pixels, enough to look at and small to store. An
  // empty text means success; otherwise the comparison prints what pdftoppm said.
  ASSERT_EQ(RenderPdf(root_ / "dashboard.b64", pdfFile, "-png -r 60", page), "");
  // rfind with position 0 can match only at the very start, so this tests the beginning of the
  // file without searching the rest of it.
  EXPECT_EQ(ReadFile(pdfFile).rfind("%PDF-", 0), 0u);
  // pdftoppm pads page numbers to the width of the last one, so the name with a plain 1 is right
  // for up to nine pages. From ten pages on the first file would end in -01.
  EXPECT_TRUE(fs::exists(page.string() + "-1.png")) << "pdftoppm rendered no page";
  // Its pages are A4 (pdftoppm rendered each) with the overview's texts as text.
  const PdfPages pdfRead = ReadPdfPages(pdfFile);
  // This has to stand beside the next two checks: with an unreadable PDF the counts could all be 0
  // and would then agree with each other.
  EXPECT_GT(pdfRead.Pages, 0);
  // The pictures are counted on the disk and the pages read from the PDF itself, so a page that
  // was not rendered is noticed.
  EXPECT_EQ(PagesOf(page, ".png").size(), static_cast<size_t>(pdfRead.Pages));
  // Comparing the two counts asks for A4 throughout without fixing how many pages there are, so
  // the test stays valid when the overview grows by one.
  EXPECT_EQ(pdfRead.A4, pdfRead.Pages);
  // Every page A4, the key metrics' names and figures as text: the bank's net revenue in its latest month
  // (in the pages' one month form) and the countries' statuses as the page showed them.
  EXPECT_EQ(WalkPdf(pdfFile, "duv-ev", "overview",
                    {"Scorecard summary", "The year at a glance", "Net revenue Mar 2026 1300", "Client retention Mar 2026",
                     "Ghana AFRICA 1 0 1", "Kenya AFRICA 0 0 2"}),
            "");

  // The pictures for the month's readers: the overview and the scorecard as a signed-in person sees them.
  std::vector<std::string> toBank = {kWatcher, SignIn("sign in", pw).steps[0], CardStep("the portal's list", kBank)};
  // A copy of the common start, made so that the steps added for the overview do not end up in the
  // scorecard's route below. The start has its own watcher and sign-in, so each picture's route
  // can be walked from the beginning.
  std::vector<std::string> overview = toBank;
  // The menu entry leads to the router page and not yet to the overview's own address. The path is
  // tested along with the entry, so the click comes after the application's card has opened.
  overview.push_back(Step("the menu", "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Overview") + ";",
                          MenuClick("Overview")));
  // This step and the next are the last two of the route, and the hub route below is made by
  // cutting exactly those two off. A step added after this point would have to change that number
  // too.
  overview.push_back(Step("the router page", "return d.getElementById('overview-link');", "d.getElementById('overview-link').click();"));
  // The picture waits for the analysis to say it is loaded and not just for the address, since the
  // page arrives before its figures do.
  overview.push_back(Step("the overview", "var a = d.getElementById('overview-analysis'); return w.location.pathname === '/duv-ev/overview/default'"
                                          " && a && a.getAttribute('data-loaded') === '1';"));
  // The route ends on the overview's own page, so that is what the picture shows. It has to be
  // taken after the second walk, or the published March figures would be missing from it.
  Shot(overview, "overview.png");
  // The overview's router page shows the overview itself.
  std::vector<std::string> hub(overview.begin(), overview.end() - 2);
  // The condition on the analysis is the same as before but the path is the module page's, which
  // is the point of this picture: the overview has to load there, without its link being followed.
  hub.push_back(Step("the router page with the overview", "var a = d.getElementById('overview-analysis'); return "
                     "w.location.pathname === '/duv-ev/modules/default' && a && a.getAttribute('data-loaded') === '1';"));
  Shot(hub, "overview-hub.png");
  // Starts again from the common steps, untouched by the two overview routes.
  std::vector<std::string> scorecard = toBank;
  scorecard.push_back(Step("the menu", "return w.location.pathname === '/duv-ev/modules/default' && " + MenuReady("Scorecard") + ";",
                           MenuClick("Scorecard")));
  // No path is tested here: the scorecard's element is enough to tell the page from the menu page
  // the click came from, and data-loaded tells that its grid is filled.
  scorecard.push_back(Step("the scorecard", "var p = d.getElementById('scorecard'); return p && p.getAttribute('data-loaded') === '1';"));
  Shot(scorecard, "scorecard.png");
}

}  // namespace
}  // namespace first_run_test
