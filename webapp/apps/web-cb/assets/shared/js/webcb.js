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

  // ---- tabs: role=tablist buttons whose aria-controls name their panels ----

  function tabList(list) {
    var tabs = Array.prototype.slice.call(list.querySelectorAll("[role=tab]")).filter(function (t) { return !t.hidden; });
    function select(tab, focus) {
      tabs.forEach(function (t) {
        var on = t === tab;
        t.setAttribute("aria-selected", on ? "true" : "false");
        t.tabIndex = on ? 0 : -1;
        var panel = document.getElementById(t.getAttribute("aria-controls"));
        if (panel) panel.hidden = !on;
      });
      if (focus) tab.focus();
    }
    tabs.forEach(function (t, i) {
      t.addEventListener("click", function () { select(t, false); });
      t.addEventListener("keydown", function (ev) {
        var to = ev.key === "ArrowRight" ? i + 1 : ev.key === "ArrowLeft" ? i - 1 : -2;
        if (to === -2) return;
        ev.preventDefault();
        select(tabs[(to + tabs.length) % tabs.length], true);
      });
    });
    var first = tabs.filter(function (t) { return t.getAttribute("aria-selected") === "true"; })[0] || tabs[0];
    if (first) select(first, false);
  }

  // ---- the initiative register's reference lists ----

  // The scorecard categories, business drivers and life cycles as {id, name} lists (drivers also with
  // their category), from the initiative master's two lists; `failed` when either could not be read.
  function referenceLists() {
    return Promise.all([post("initiativemaster/summarybusinessdriver"), post("initiativemaster/lclist")]).then(function (res) {
      var out = { categories: [], drivers: [], lifeCycles: [], failed: !Array.isArray(res[0]) || !Array.isArray(res[1]) };
      var seen = {};
      (Array.isArray(res[0]) ? res[0] : []).forEach(function (d) {
        if (d.Parentid && !seen[d.Parentid]) { seen[d.Parentid] = true; out.categories.push({ id: d.Parentid, name: d.Parentname || d.Parentid }); }
        if (d.Idx) out.drivers.push({ id: d.Idx, name: d.Name || d.Idx, category: d.Parentid });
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

  // The menu's entries as a list; the first entry of the page's own address is marked as the current one.
  function menuList(nodes, marked) {
    marked = marked || { done: false };
    var ul = el("ul");
    (nodes || []).forEach(function (n) {
      var li = el("li");
      var a = el("a", n.title || n.Title || n._id, { href: localUrl(n.url) });
      if (!marked.done && a.getAttribute("href") === location.pathname) {
        a.setAttribute("aria-current", "page");
        marked.done = true;
      }
      li.appendChild(a);
      if (Array.isArray(n.submenu) && n.submenu.length) li.appendChild(menuList(n.submenu, marked));
      ul.appendChild(li);
    });
    return ul;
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
                   metricDecimals: metricDecimals, metricFigure: metricFigure };
})();
