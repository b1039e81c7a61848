// What every web-cb page shares: JSON calls to the application's routes with the session's cookie,
// the page's title, messages next to forms and fields, and buttons kept from a second click while their
// request runs. A call that the session gate turned away (its redirect to a sign-in page, or its own
// "Session is not active") fails with "Your session has ended. Sign in again.", which the messages show
// with a link to web-cb's sign-in page. Pages reach it as the namespace object WebCb.
(function () {
  "use strict";

  // What a request shows when the session gate turned it away: its 307 sends fetch on to a sign-in
  // page, which arrives where JSON was asked for.
  var SESSION_ENDED = "Your session has ended. Sign in again.";
  var SIGN_IN = "/web-cb/acluser/default";
  // The sign-in pages the gate's redirect ends at: web-cb's own, and the portal's, which takes the
  // gate's "/acluser/default" when the framework session is gone.
  var SIGN_IN_PATH = /^\/(?:web-cb\/)?(?:acluser|login)\/default\/?$|^\/main\/auth\/login\/?$/i;

  function sessionEnded() {
    var e = new Error(SESSION_ENDED);
    e.sessionEnded = true;
    return e;
  }

  // Whether the answer is a sign-in page: fetch followed a redirect to one, or HTML holding a password
  // field came where JSON was asked for.
  function isSignInAnswer(r, text) {
    if (r.redirected) {
      var path = "";
      try { path = new URL(r.url, location.href).pathname; } catch (e) { path = ""; }
      if (SIGN_IN_PATH.test(path)) return true;
    }
    var type = (r.headers && r.headers.get("Content-Type")) || "";
    var html = /text\/html/i.test(type) || /^\s*</.test(text || "");
    return html && /<input[^>]*type=["']?password/i.test(text || "");
  }

  // The fetch answer read as JSON (null for an empty body), whatever its status; a sign-in page throws
  // SESSION_ENDED (the error marked sessionEnded), any other answer that is no JSON "The server
  // answered <status>.".
  function readAnswer(r) {
    return r.text().then(function (text) {
      if (isSignInAnswer(r, text)) throw sessionEnded();
      if (!text) return null;
      try { return JSON.parse(text); } catch (e) { throw new Error("The server answered " + r.status + "."); }
    });
  }

  // Posts the body as JSON to the address, with the session's cookie; gives the answer as readAnswer
  // reads it.
  function postTo(url, body) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json", "Accept": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body)
    }).then(readAnswer);
  }

  // Posts to a route of the application ("acluser/login" goes to /web-cb/acluser/login).
  function post(route, body) {
    return postTo("/web-cb/" + String(route).replace(/^\/+/, ""), body);
  }

  function byId(id) {
    return typeof id === "string" ? document.getElementById(id) : id;
  }

  // "PXQ – <name>" from the data-page-title of the page's content (the first one in the document).
  function nameThePage() {
    var named = document.querySelector("[data-page-title]");
    var name = named ? named.getAttribute("data-page-title") : "";
    if (name) document.title = "PXQ \u2013 " + name;
  }

  // Writes the text into the element; the session's end comes with the link to the sign-in page.
  function writeMessage(into, text) {
    into.textContent = text || "";
    if (text !== SESSION_ENDED) return;
    into.textContent = "Your session has ended. ";
    into.appendChild(el("a", "Sign in again.", { href: SIGN_IN, "class": "session-ended" }));
    into.setAttribute("data-session-ended", "");
  }

  // Shows a message in the status box (role "alert" for failures); an empty text hides it.
  function showStatus(box, text, kind) {
    box = byId(box);
    if (!box) return;
    box.removeAttribute("data-session-ended");
    writeMessage(box, text);
    box.className = "form-status " + (kind || "error");
    box.hidden = !text;
  }

  function showFailure(box, text) { showStatus(box, text, "error"); }

  // The message at a field: an element "<id>-error" under it, and the field marked invalid.
  function showFieldError(field, text) {
    field = byId(field);
    if (!field) return;
    var box = document.getElementById(field.id + "-error");
    if (box) { box.textContent = text || ""; box.hidden = !text; }
    if (text) field.setAttribute("aria-invalid", "true"); else field.removeAttribute("aria-invalid");
  }

  // Keeps the button disabled while the promise runs; gives the promise.
  function busy(button, promise) {
    button = byId(button);
    if (!button) return promise;
    button.disabled = true;
    button.setAttribute("aria-busy", "true");
    var done = function () { button.disabled = false; button.removeAttribute("aria-busy"); };
    promise.then(done, done);
    return promise;
  }

  // The Data of a ResultInfo answer; throws its Message when the answer reports a failure (or is none).
  // The gate's own failure (a request the gate answered without its redirect) reads as the session's end.
  function data(res) {
    if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
    if (res.IsError && res.Message === "Session is not active") throw sessionEnded();
    if (res.IsError) throw new Error(res.Message || "The request failed.");
    return res.Data;
  }

  // A new element with its text and attributes.
  function el(tag, text, attrs) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  // Asks before a removal; true when the person agreed.
  function confirmRemoval(what) {
    return window.confirm("Remove " + what + "? This cannot be undone.");
  }

  // ---- tables: a click on a header sorts, a search box filters ----

  function sortKey(tr, col) {
    var c = tr.cells[col];
    return c ? c.textContent.trim() : "";
  }

  function order(a, b) {
    if (a !== "" && b !== "" && isFinite(a) && isFinite(b)) return Number(a) - Number(b);
    return a.localeCompare(b, undefined, { numeric: true, sensitivity: "base" });
  }

  // Gives table.grid a search box before it and sortable headers (a second click turns the order);
  // rows written later keep the chosen order and filter. Headers marked data-no-sort, or without text,
  // stay plain.
  function sortableTable(table) {
    if (!table || table.hasAttribute("data-sorting")) return;
    var head = table.tHead, body = table.tBodies[0];
    if (!head || !body || !head.rows.length) return;
    table.setAttribute("data-sorting", "");
    var sorted = -1, dir = 1, query = "", watching = null;
    var label = table.caption ? table.caption.textContent.trim() : "the table";
    var bar = el("div", null, { "class": "table-filter" });
    var box = el("input", null, { type: "search", placeholder: "Search\u2026", "aria-label": "Search " + label });
    var count = el("span", null, { "class": "filter-count", "aria-live": "polite" });
    bar.appendChild(box);
    bar.appendChild(count);
    (table.closest(".table-wrap") || table).insertAdjacentElement("beforebegin", bar);

    function refresh() {
      if (watching) watching.disconnect();
      var rows = Array.prototype.slice.call(body.rows).filter(function (tr) { return !tr.hasAttribute("data-message"); });
      if (sorted >= 0)
        rows.sort(function (a, b) { return dir * order(sortKey(a, sorted), sortKey(b, sorted)); })
            .forEach(function (tr) { body.appendChild(tr); });
      var q = query.toLowerCase(), shown = 0;
      rows.forEach(function (tr) {
        tr.hidden = q !== "" && tr.textContent.toLowerCase().indexOf(q) < 0;
        if (!tr.hidden) shown++;
      });
      count.textContent = q ? shown + " of " + rows.length + " shown" : "";
      if (watching) watching.observe(body, { childList: true });
    }
    Array.prototype.forEach.call(head.rows[0].cells, function (th, col) {
      if (th.hasAttribute("data-no-sort") || !th.textContent.trim()) return;
      th.setAttribute("data-sortable", "");
      th.tabIndex = 0;
      function sortHere() {
        dir = sorted === col ? -dir : 1;
        sorted = col;
        Array.prototype.forEach.call(head.rows[0].cells, function (o) { o.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
        refresh();
      }
      th.addEventListener("click", sortHere);
      th.addEventListener("keydown", function (ev) {
        if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); }
      });
    });
    box.addEventListener("input", function () { query = box.value.trim(); refresh(); });
    if (window.MutationObserver) watching = new MutationObserver(refresh);
    refresh();
  }

  // Replaces the rows of the table's body by one row holding the text.
  function tableMessage(tbody, columns, text) {
    tbody = byId(tbody);
    tbody.textContent = "";
    var tr = el("tr", null, { "data-message": "" });
    var td = el("td", null, { colspan: String(columns) });
    writeMessage(td, text);
    tr.appendChild(td);
    tbody.appendChild(tr);
  }

  // ---- a question in a page dialog ----

  // Asks in a dialog of the page (not the browser's confirm): the title, a text, the list of what the
  // answer touches, and two buttons (yes: o.yes, no: o.no or "Cancel"). Resolves true for yes; false for
  // no, Escape or the dialog closed otherwise. The dialog is #webcb-ask, its buttons #webcb-ask-yes and
  // #webcb-ask-no.
  function ask(o) {
    var dlg = byId("webcb-ask");
    if (!dlg) {
      dlg = el("dialog", null, { id: "webcb-ask", "class": "editor ask-dialog", "aria-labelledby": "webcb-ask-title",
                                 "aria-describedby": "webcb-ask-text" });
      var form = el("form", null, { method: "dialog" });
      form.appendChild(el("h2", null, { id: "webcb-ask-title" }));
      form.appendChild(el("p", null, { id: "webcb-ask-text" }));
      form.appendChild(el("ul", null, { id: "webcb-ask-list", "class": "ask-list" }));
      var actions = el("div", null, { "class": "form-actions" });
      actions.appendChild(el("button", null, { type: "submit", value: "yes", "class": "button", id: "webcb-ask-yes" }));
      actions.appendChild(el("button", null, { type: "submit", value: "no", "class": "button button-quiet", id: "webcb-ask-no" }));
      form.appendChild(actions);
      dlg.appendChild(form);
      document.body.appendChild(dlg);
    }
    byId("webcb-ask-title").textContent = o.title || "";
    byId("webcb-ask-text").textContent = o.text || "";
    var list = byId("webcb-ask-list");
    list.textContent = "";
    (o.items || []).forEach(function (i) { list.appendChild(el("li", i)); });
    list.hidden = !(o.items && o.items.length);
    byId("webcb-ask-yes").textContent = o.yes || "Yes";
    byId("webcb-ask-no").textContent = o.no || "Cancel";
    dlg.returnValue = "";
    return new Promise(function (resolve) {
      // The answer is the button pressed, or the dialog's closing (Escape); whichever comes first settles
      // it, so an answer never waits on the close event alone.
      var settled = false;
      var settle = function (yes) { if (!settled) { settled = true; resolve(yes); } };
      dlg.addEventListener("close", function () { settle(dlg.returnValue === "yes"); }, { once: true });
      byId("webcb-ask-yes").onclick = function () { settle(true); };
      byId("webcb-ask-no").onclick = function () { settle(false); };
      dlg.showModal();
      byId("webcb-ask-yes").focus();
    });
  }

  // ---- tabs: role=tablist buttons whose aria-controls name their panels ----

  // A tab list marked data-addressed gives each tab an address of its own: the page's address with the
  // tab's name after "#" (its id without "tab-": /web-cb/acl/default#roles), which opens that tab, and
  // which the address bar and the menu at the side follow as tabs are chosen.
  function tabAddress(tab) { return tab.id.replace(/^tab-/, ""); }

  function tabList(list) {
    var tabs = Array.prototype.slice.call(list.querySelectorAll("[role=tab]")).filter(function (t) { return !t.hidden; });
    var addressed = list.hasAttribute("data-addressed");
    function select(tab, focus, remember) {
      tabs.forEach(function (t) {
        var on = t === tab;
        t.setAttribute("aria-selected", on ? "true" : "false");
        t.tabIndex = on ? 0 : -1;
        var panel = document.getElementById(t.getAttribute("aria-controls"));
        if (panel) panel.hidden = !on;
      });
      if (focus) tab.focus();
      if (addressed && remember && location.hash !== "#" + tabAddress(tab)) {
        history.replaceState(null, "", location.pathname + location.search + "#" + tabAddress(tab));
        markCurrentEntry();
      }
    }
    function addressedTab() {
      var name = decodeURIComponent(location.hash.replace(/^#/, ""));
      return name ? tabs.filter(function (t) { return tabAddress(t) === name; })[0] : undefined;
    }
    if (addressed) window.addEventListener("hashchange", function () {
      var t = addressedTab();
      if (t) select(t, false, false);
      markCurrentEntry();
    });
    tabs.forEach(function (t, i) {
      t.addEventListener("click", function () { select(t, false, true); });
      t.addEventListener("keydown", function (ev) {
        var to = ev.key === "ArrowRight" ? i + 1 : ev.key === "ArrowLeft" ? i - 1 : -2;
        if (to === -2) return;
        ev.preventDefault();
        select(tabs[(to + tabs.length) % tabs.length], true, true);
      });
    });
    var first = (addressed && addressedTab()) ||
                tabs.filter(function (t) { return t.getAttribute("aria-selected") === "true"; })[0] || tabs[0];
    if (first) select(first, false, false);
  }

  // ---- the initiative register's reference lists ----

  // The scorecard categories, business drivers and life cycles as {id, name} lists (drivers also with
  // their category), from the initiative master's two lists; `failed` when either could not be read.
  // `categories` are those of the drivers (a driver's parent name, else the master's name);
  // `allCategories` adds the categories of the scorecard categories' master (m/getdatascorecard, by
  // their code "Idx") that no summary driver names yet, so that a record naming one shows its name;
  // without that list such a category shows its code.
  function referenceLists() {
    var master = post("m/getdatascorecard").then(function (res) {
      return res && !res.IsError && Array.isArray(res.Data) ? res.Data : [];
    }, function () { return []; });
    return Promise.all([post("initiativemaster/summarybusinessdriver"), post("initiativemaster/lclist"), master]).then(function (res) {
      var out = { categories: [], drivers: [], lifeCycles: [], failed: !Array.isArray(res[0]) || !Array.isArray(res[1]) };
      var seen = {}, named = {};
      res[2].forEach(function (c) { if (c && c.Idx && c.Name) named[c.Idx] = c.Name; });
      (Array.isArray(res[0]) ? res[0] : []).forEach(function (d) {
        if (d.Parentid && !seen[d.Parentid]) {
          seen[d.Parentid] = true;
          out.categories.push({ id: d.Parentid, name: d.Parentname || named[d.Parentid] || d.Parentid });
        }
        if (d.Idx) out.drivers.push({ id: d.Idx, name: d.Name || d.Idx, category: d.Parentid });
      });
      // Every category a record may name: the drivers' ones first, then the master's others.
      out.allCategories = out.categories.slice();
      res[2].forEach(function (c) {
        if (c && c.Idx && !seen[c.Idx]) { seen[c.Idx] = true; out.allCategories.push({ id: c.Idx, name: c.Name || c.Idx }); }
      });
      (Array.isArray(res[1]) ? res[1] : []).forEach(function (l) { out.lifeCycles.push({ id: l.LifeCycleId, name: l.Name || l.LifeCycleId }); });
      return out;
    });
  }

  // ---- the menu at the side: the session's menu tree of web-cb ----

  // Only addresses of this site are linked; anything else becomes "#".
  function localUrl(url) {
    url = String(url || "");
    if (!/^\/(?!\/)/.test(url)) return "#";
    return url;
  }

  // The configuration page's parts by the access ids of their menu entries: an entry stored with the
  // page's bare address opens the tab it names.
  var CONFIGURATION_TABS = { CONFIGUSER: "users", CONFIGROLE: "roles", APPLICATIONAUDITTRAIL: "loginactivity",
                             USERAUDITTRAIL: "audittrail", APPLICATIONUSAGEDETAILS: "usage" };
  function entryUrl(n) {
    var href = localUrl(n.url);
    return href === "/web-cb/acl/default" && CONFIGURATION_TABS[n._id] ? href + "#" + CONFIGURATION_TABS[n._id] : href;
  }

  // The menu's entries as a list. An entry without entries of its own whose address an earlier entry
  // already opens is left out (one page, one entry).
  function menuList(nodes, listed) {
    listed = listed || {};
    var ul = el("ul");
    (nodes || []).forEach(function (n) {
      var href = entryUrl(n), sub = Array.isArray(n.submenu) && n.submenu.length ? n.submenu : null;
      if (!sub && href !== "#" && listed[href]) return;
      listed[href] = true;
      var li = el("li");
      li.appendChild(el("a", n.title || n.Title || n._id, { href: href }));
      if (sub) li.appendChild(menuList(sub, listed));
      ul.appendChild(li);
    });
    return ul;
  }

  // Marks the menu's entry of the address shown (with its tab, else of the page) as the current one.
  function markCurrentEntry() {
    var links = Array.prototype.slice.call(document.querySelectorAll("#sidebar-menu a"));
    links.forEach(function (a) { a.removeAttribute("aria-current"); });
    var here = location.pathname + location.hash;
    var current = links.filter(function (a) { return a.getAttribute("href") === here; })[0] ||
                  links.filter(function (a) { return a.getAttribute("href") === location.pathname; })[0];
    if (current) current.setAttribute("aria-current", "page");
  }

  function loadSidebar() {
    var holder = document.getElementById("sidebar-menu");
    if (!holder) return;
    post("acluser/getlisttopmenu").then(function (nodes) {
      holder.textContent = "";
      if (!Array.isArray(nodes)) throw new Error(typeof nodes === "string" ? nodes : "The menu could not be read.");
      var list = menuList(nodes);
      var li = el("li");
      li.appendChild(el("a", "Log out", { href: "/web-cb/acluser/logout", id: "sidebar-logout" }));
      list.appendChild(li);
      holder.appendChild(list);
      markCurrentEntry();
      holder.setAttribute("data-loaded", "");
    }).catch(function (e) {
      holder.textContent = "";
      var p = el("p", null, { "class": "menu-message", role: "alert" });
      writeMessage(p, e.message || "The menu could not be read.");
      holder.appendChild(p);
      holder.setAttribute("data-loaded", "");
    });
  }

  // A key metric's figure as every page shows it: at the metric's decimals ("0" none, "1" one, any
  // other text two), a percentage with its sign, thousands grouped otherwise; "N/A" for the
  // not-available marker or no number.
  var NOT_AVAILABLE = 130895111188;
  function metricDecimals(m) { var f = m && m.DecimalFormat; return f === "0" ? 0 : f === "1" ? 1 : 2; }
  function metricFigure(value, m) {
    if (typeof value !== "number" || !isFinite(value) || value === NOT_AVAILABLE) return "N/A";
    var d = metricDecimals(m);
    if (m && m.MetricType === "PERCENTAGE") return value.toFixed(d) + "%";
    return value.toLocaleString("en-GB", { minimumFractionDigits: d, maximumFractionDigits: d });
  }

  // A key metric's kind by its name: "Number", "Percentage", "Amount", "Letter grade"; another code as it is.
  var METRIC_TYPE_NAMES = { NUMERIC: "Number", PERCENTAGE: "Percentage", DOLLAR: "Amount", ABC: "Letter grade" };
  function metricTypeName(code) { return METRIC_TYPE_NAMES[code] || String(code || ""); }

  // A month as every page names it to a person: "Nov 2026". Takes the year and the month (1 to 12), or
  // one text of the forms the server sends ("202611", "20261101", "2026-11", "Nov-2026"); "" for none.
  var MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  function monthLabel(year, month) {
    if (month === undefined) {
      var t = String(year === undefined || year === null ? "" : year).trim(), m;
      if ((m = /^(\d{4})-?(\d{2})(\d{2})?$/.exec(t))) { year = Number(m[1]); month = Number(m[2]); }
      else if ((m = /^([A-Za-z]{3})[- ](\d{4})$/.exec(t))) {
        year = Number(m[2]);
        month = MONTH_NAMES.map(function (n) { return n.toLowerCase(); }).indexOf(m[1].toLowerCase()) + 1;
      } else return "";
    }
    year = Number(year); month = Number(month);
    return month >= 1 && month <= 12 && year > 0 ? MONTH_NAMES[month - 1] + " " + year : "";
  }

  // The six digits ("202611") of a month picker's value ("2026-11") or of six digits themselves; "" for
  // anything else.
  function monthDigits(value) {
    var m = /^(\d{4})-?(\d{2})$/.exec(String(value === undefined || value === null ? "" : value).trim());
    return m && +m[2] >= 1 && +m[2] <= 12 ? m[1] + m[2] : "";
  }

  function startPage() {
    nameThePage();
    Array.prototype.forEach.call(document.querySelectorAll("table.grid:not([data-no-sort])"), sortableTable);
    Array.prototype.forEach.call(document.querySelectorAll("[role=tablist]"), tabList);
    loadSidebar();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", startPage);
  else startPage();

  window.WebCb = { post: post, postTo: postTo, readAnswer: readAnswer, SESSION_ENDED: SESSION_ENDED, nameThePage: nameThePage, showStatus: showStatus,
                   showFailure: showFailure, showFieldError: showFieldError, busy: busy, data: data, el: el,
                   confirmRemoval: confirmRemoval, sortableTable: sortableTable, tableMessage: tableMessage,
                   tabList: tabList, localUrl: localUrl, referenceLists: referenceLists,
                   metricDecimals: metricDecimals, metricFigure: metricFigure, monthLabel: monthLabel, metricTypeName: metricTypeName, ask: ask,
                   monthDigits: monthDigits };
})();
