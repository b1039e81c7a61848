// What every duv-ev page shares: the page key of the address, JSON calls that carry it, plain text
// output, the side menu, the page's title, messages next to forms and fields, buttons kept from a second
// click while their request runs, tables that sort by their headers and filter by a search box, and
// the header's keyword search over the hosted application's initiatives and tasks.
(function () {
  "use strict";

  // The page key of the address ("key"), sent along with every data call.
  function pageKey() {
    return new URLSearchParams(window.location.search).get("key") || "";
  }

  // Posts the body as JSON to the address, with the session's cookie.
  function send(url, body) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body)
    });
  }

  // A session that has ended was sent on to the sign-in page: the page follows it there. Only the path
  // counts (the sign-in page's query names the page that was refused).
  function followSignOut(r) {
    if (r.redirected && new URL(r.url, window.location.href).pathname.indexOf("/duv-ev/") !== 0) {
      window.location.assign(r.url);
      throw new Error("Signed out.");
    }
  }

  // The answer read as JSON, whatever its status; a signed-out session goes on to the sign-in page.
  function answer(r) {
    followSignOut(r);
    return r.json();
  }

  // Posts the body as JSON to a route of the application, with the page key as the query value "key";
  // gives the answer read as JSON, and fails on an answer that is not a success.
  function post(route, body) {
    var url = "/duv-ev/" + route.replace(/^\/+/, "") + "?key=" + encodeURIComponent(pageKey());
    return send(url, body === undefined ? {} : body).then(function (r) {
      followSignOut(r);
      if (!r.ok) throw new Error("The server answered " + r.status + ".");
      return r.json();
    });
  }

  // Posts the body as JSON to the address as it stands; gives the answer as answer() reads it.
  function postTo(url, body) {
    return send(url, body || {}).then(answer);
  }

  // The data of a ResultInfo answer; throws its message when it reports a failure.
  // A refusal that names a field of the form ({Field: ...} as its data) carries that name as `field`.
  function data(res) {
    if (res === null || res === undefined) throw new Error("The server gave no answer.");
    if (res.IsError) {
      var e = new Error(res.Message || "The request failed.");
      if (res.Data && typeof res.Data === "object" && res.Data.Field) e.field = String(res.Data.Field);
      throw e;
    }
    return res.Data;
  }

  // An address of this site for a menu node's url: local paths only, under the application.
  function localUrl(url) {
    url = String(url || "");
    if (!url || url === "#") return "";
    if (/^https?:\/\//i.test(url)) return url;
    if (url.charAt(0) !== "/") url = "/" + url;
    if (url.indexOf("/duv-ev/") === 0 || url.indexOf("/main/") === 0 || url === "/") return url;
    return "/duv-ev" + url;
  }

  function el(tag, text, attrs) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  // Appends a cell with the text (none for null or undefined) to the row; gives the cell.
  function cell(tr, text) {
    var td = el("td", text === undefined || text === null ? "" : text);
    tr.appendChild(td);
    return td;
  }

  // A button of a grid row: its text, the accessible name that says which record it acts on, its action.
  function button(text, label, click) {
    var b = el("button", text, { type: "button", "aria-label": label });
    b.addEventListener("click", click);
    return b;
  }

  // Replaces the rows of the table body by one row whose single cell, spanning the columns, holds the text.
  function tableMessage(tbody, columns, text) {
    tbody.textContent = "";
    var tr = el("tr");
    cell(tr, text).colSpan = columns;
    tbody.appendChild(tr);
  }

  // Fills the body of the table with a row per record: the row carries the record's id (idOf) in the
  // attribute idAttr, a cell per text of cells(record), then a cell with the buttons of actions(record).
  // The table is hidden while it has no rows.
  function fillGrid(table, records, idAttr, idOf, cells, actions) {
    var body = table.querySelector("tbody");
    body.textContent = "";
    records.forEach(function (r) {
      var tr = el("tr");
      tr.setAttribute(idAttr, idOf(r));
      cells(r).forEach(function (t) { cell(tr, t); });
      var last = el("td");
      actions(r).forEach(function (b) { last.appendChild(b); });
      tr.appendChild(last);
      body.appendChild(tr);
    });
    table.hidden = records.length === 0;
  }

  // The link of the page being shown: the same path and the same page key.
  function isCurrent(href) {
    if (!href || /^https?:/i.test(href)) return false;
    var here = window.location;
    var a = document.createElement("a");
    a.href = href;
    if (a.pathname !== here.pathname) return false;
    var key = new URLSearchParams(a.search).get("key") || "";
    return key === pageKey();
  }

  // The header's sign-out control, when the page has one: the menu's "Logout" entry is then left out,
  // so that a page offers one way to sign out.
  function headerSignOut() {
    return Array.prototype.some.call(document.querySelectorAll("a[href='/duv-ev/acl/logout']"), function (a) {
      return !a.closest("#sidebar");
    });
  }

  function renderMenu(nodes) {
    var ul = el("ul");
    var skipSignOut = headerSignOut();
    (nodes || []).forEach(function (n) {
      if (skipSignOut && (n._id === "SS_LOGOUT" || n._id === "SSLOGOUT")) return;
      var li = el("li");
      var href = localUrl(n.url);
      var link = href ? el("a", n.title, { href: href }) : el("span", n.title);
      if (isCurrent(href)) link.setAttribute("aria-current", "page");
      if (n._id) li.setAttribute("data-menu-id", n._id);
      li.appendChild(link);
      if (n.submenu && n.submenu.length) li.appendChild(renderMenu(n.submenu));
      ul.appendChild(li);
    });
    return ul;
  }

  function loadSidebar() {
    var nav = document.getElementById("sidebar");
    if (!nav) return;
    var key = pageKey();
    post("acl/getsidebarmenu", { Key: key }).then(function (nodes) {
      var list = document.getElementById("sidebar-menu");
      list.textContent = "";
      list.appendChild(renderMenu(Array.isArray(nodes) ? nodes : []));
      nav.setAttribute("data-loaded", "1");
    }).catch(function (e) {
      document.getElementById("sidebar-menu").textContent = e.message;
    });
  }

  // ---- the page's title ----

  // "PXQ – <name>" from the data-page-title of the page's content (the first one in the document).
  function setTitle() {
    var named = document.querySelector("[data-page-title]");
    var name = named ? named.getAttribute("data-page-title") : "";
    if (name) document.title = "PXQ \u2013 " + name;
  }

  // ---- messages next to forms and fields ----

  // Shows the text in the status element of a form (an element or its id): ok, failed or plain.
  function formStatus(target, text, kind) {
    var node = typeof target === "string" ? document.getElementById(target) : target;
    if (!node) return;
    node.textContent = text || "";
    node.classList.remove("ok", "failed");
    if (kind) node.classList.add(kind);
  }

  // Removes the field messages of the form (an element or its id).
  function clearFieldErrors(form) {
    form = typeof form === "string" ? document.getElementById(form) : form;
    if (!form) return;
    Array.prototype.forEach.call(form.querySelectorAll(".field-error"), function (p) { p.remove(); });
    Array.prototype.forEach.call(form.querySelectorAll("[aria-invalid]"), function (i) {
      i.removeAttribute("aria-invalid");
      var described = (i.getAttribute("aria-describedby") || "").split(" ").filter(function (id) {
        return id && id !== i.id + "-error";
      });
      if (described.length) i.setAttribute("aria-describedby", described.join(" "));
      else i.removeAttribute("aria-describedby");
    });
  }

  // Shows the text under the input (an element or its id), marks it invalid and moves the focus there.
  function fieldError(input, text) {
    input = typeof input === "string" ? document.getElementById(input) : input;
    if (!input) return false;
    var id = (input.id || "field") + "-error";
    var p = document.getElementById(id);
    if (!p) {
      p = el("p", null, { id: id, "class": "field-error", role: "alert" });
      var after = input.closest("label") && !input.closest(".field") ? input.closest("label") : input;
      after.insertAdjacentElement("afterend", p);
    }
    p.textContent = text;
    input.setAttribute("aria-invalid", "true");
    var described = (input.getAttribute("aria-describedby") || "").split(" ").filter(Boolean);
    if (described.indexOf(id) < 0) described.push(id);
    input.setAttribute("aria-describedby", described.join(" "));
    input.focus();
    return true;
  }

  // Shows a failed request's message: under the field it names (fields maps the server's field names to
  // input ids) when there is one, otherwise in the form's status.
  function showFailure(e, fields, status) {
    var input = e && e.field && fields ? fields[e.field] : null;
    if (input && fieldError(input, e.message)) { formStatus(status, "Not saved: see the marked field.", "failed"); return; }
    formStatus(status, (e && e.message) || "The request failed.", "failed");
  }

  // Disables the button while the promise runs (a second click cannot send the request again); gives
  // the promise.
  function busy(button, promise) {
    button = typeof button === "string" ? document.getElementById(button) : button;
    if (!button) return promise;
    button.disabled = true;
    button.setAttribute("aria-busy", "true");
    var done = function () { button.disabled = false; button.removeAttribute("aria-busy"); };
    return Promise.resolve(promise).then(function (v) { done(); return v; }, function (e) { done(); throw e; });
  }

  // ---- tables that sort and filter ----

  // A body row that holds only a message (a single cell across the columns).
  function isMessageRow(tr) { return tr.cells.length === 1 && tr.cells[0].colSpan > 1; }

  function cellText(tr, i) {
    var c = tr.cells[i];
    return c ? c.textContent.trim() : "";
  }

  function compareTexts(a, b) {
    var na = Number(a), nb = Number(b);
    if (a !== "" && b !== "" && !isNaN(na) && !isNaN(nb)) return na - nb;
    return a.localeCompare(b, undefined, { numeric: true, sensitivity: "base" });
  }

  // Gives the table a search box that hides the rows whose text does not hold what is typed, and headers
  // that sort the rows by their column on a click (again: the other way). Rows the page writes later are
  // sorted and filtered the same way. Headers without text (the actions column) do not sort.
  function enhanceTable(table) {
    if (!table || table.getAttribute("data-enhanced") === "1") return;
    var body = table.tBodies[0];
    var head = table.tHead;
    if (!body || !head || !head.rows.length) return;
    table.setAttribute("data-enhanced", "1");
    var state = { column: -1, dir: 1, query: "" };
    var caption = table.caption ? table.caption.textContent.trim() : "the table";

    var bar = el("div", null, { "class": "table-filter" });
    var search = el("input", null, { type: "search", "aria-label": "Search " + caption, placeholder: "Search…",
                                     "data-filter-for": table.id || "" });
    var count = el("span", null, { "class": "filter-count", "aria-live": "polite" });
    bar.appendChild(search);
    bar.appendChild(count);
    // The small tables of a part marked data-one-search share the part's one search box.
    var group = table.closest("[data-one-search]");
    if (group) sharedSearch(group).tables.push(function (q) { state.query = q; apply(); });
    else table.parentNode.insertBefore(bar, table);

    var observer = null;
    function apply() {
      if (observer) observer.disconnect();
      var rows = Array.prototype.filter.call(body.rows, function (tr) { return !isMessageRow(tr); });
      if (state.column >= 0) {
        rows.slice().sort(function (a, b) {
          return state.dir * compareTexts(cellText(a, state.column), cellText(b, state.column));
        }).forEach(function (tr) { body.appendChild(tr); });
      }
      var q = state.query.toLowerCase(), shown = 0;
      rows.forEach(function (tr) {
        var hit = !q || tr.textContent.toLowerCase().indexOf(q) >= 0;
        tr.hidden = !hit;
        if (hit) shown++;
      });
      count.textContent = q ? shown + " of " + rows.length + " shown" : "";
      bar.hidden = table.hidden && !q;
      table.setAttribute("data-shown-rows", String(shown));
      if (observer) observer.observe(body, { childList: true });
    }
    Array.prototype.forEach.call(head.rows[0].cells, function (th, i) {
      if (!th.textContent.trim() || th.hasAttribute("data-no-sort") || th.querySelector(".visually-hidden") ||
          /^actions$/i.test(th.textContent.trim())) return;
      th.setAttribute("data-sortable", "1");
      th.tabIndex = 0;
      th.setAttribute("title", "Sort by " + th.textContent.trim());
      var sort = function () {
        state.dir = state.column === i ? -state.dir : 1;
        state.column = i;
        Array.prototype.forEach.call(head.rows[0].cells, function (o) { o.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", state.dir > 0 ? "ascending" : "descending");
        apply();
      };
      th.addEventListener("click", sort);
      th.addEventListener("keydown", function (ev) {
        if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sort(); }
      });
    });
    search.addEventListener("input", function () { state.query = search.value.trim(); apply(); });
    if (window.MutationObserver) observer = new MutationObserver(apply);
    apply();
  }

  // The one search box of a part whose small tables it filters together, made at the part's top.
  function sharedSearch(group) {
    if (group._search) return group._search;
    var box = el("div", null, { "class": "table-filter panel-search" });
    var label = group.getAttribute("data-one-search") || "these tables";
    var input = el("input", null, { type: "search", "aria-label": "Search " + label, placeholder: "Search…",
                                    "data-filter-for": group.id || "" });
    var count = el("span", null, { "class": "filter-count", "aria-live": "polite" });
    box.appendChild(input);
    box.appendChild(count);
    group.insertBefore(box, group.firstChild);
    var shared = { tables: [] };
    input.addEventListener("input", function () {
      var q = input.value.trim();
      shared.tables.forEach(function (f) { f(q); });
      var hits = Array.prototype.reduce.call(group.querySelectorAll("table[data-shown-rows]"), function (n, t) {
        return n + Number(t.getAttribute("data-shown-rows"));
      }, 0);
      count.textContent = q ? hits + " rows shown" : "";
    });
    group._search = shared;
    return shared;
  }

  function enhanceTables() {
    Array.prototype.forEach.call(document.querySelectorAll("table.grid:not([data-no-sort])"), enhanceTable);
  }


  // ---- the header's keyword search ----

  // The result lists of a search, in the order shown, with their headings.
  var SEARCH_LISTS = [["ProjectName", "Project names"], ["InvestmentId", "Investment ids"],
    ["InitiativeID", "Initiative numbers"], ["ProjectManager", "Project managers"],
    ["AccountExecutive", "Accountable executives"], ["TechnologyLead", "Technology leads"], ["Sponsor", "Sponsors"],
    ["ProblemStatement", "Problem statements"], ["ProjectDescription", "Project descriptions"],
    ["Filenames", "Attached files"], ["MilestoneOwner", "Milestone owners"], ["TaskName", "Task names"],
    ["TaskOwner", "Task owners"], ["TaskStatement", "Task statements"], ["TaskDesc", "Task descriptions"]];

  // The search box of the header, on the pages of a hosted application (they carry its page key):
  // suggestions while typing (from the initiatives the searcher may see and the tasks), and the results
  // in a panel at the top of the page's content.
  function initSearch() {
    var form = document.getElementById("app-search");
    if (!form) return;
    if (!pageKey()) return;  // duv-ev's own pages search no application
    form.hidden = false;
    var input = document.getElementById("app-search-input");
    var box = document.getElementById("app-search-suggestions");
    var ids = null, asked = 0, timer = null;

    // The ids of the initiatives the searcher may see (the suggestions are drawn from them), read once.
    function initiativeIds() {
      if (!ids) ids = post("search/getresult", { Key: pageKey(), Keyword: "" }).then(function (res) {
        var d = data(res) || {};
        return Array.isArray(d.ListID) ? d.ListID : [];
      }).catch(function (e) { ids = null; throw e; });
      return ids;
    }
    function hide() {
      box.hidden = true;
      box.textContent = "";
      input.setAttribute("aria-expanded", "false");
    }
    function suggest() {
      var q = input.value.trim(), mine = ++asked;
      if (q.length < 2) { hide(); return; }
      initiativeIds().then(function (list) {
        return post("search/autocomplete", { Key: pageKey(), Keyword: q, InitiativeType: "KeyEnablers", Initiatives: list });
      }).then(function (res) {
        if (mine !== asked) return;  // a later keystroke asked again
        var hits = (data(res) || []).slice(0, 10);
        box.textContent = "";
        hits.forEach(function (h) {
          var li = el("li", null, { role: "option" });
          var b = el("button", h.Keyword, { type: "button", tabindex: "-1" });
          b.addEventListener("mousedown", function (ev) { ev.preventDefault(); });
          b.addEventListener("click", function () { input.value = h.Keyword; hide(); search(h.Keyword); });
          li.appendChild(b);
          box.appendChild(li);
        });
        box.hidden = hits.length === 0;
        input.setAttribute("aria-expanded", hits.length ? "true" : "false");
        form.setAttribute("data-suggested", q);
      }).catch(function () { if (mine === asked) hide(); });
    }
    input.addEventListener("input", function () {
      if (timer) clearTimeout(timer);
      timer = setTimeout(suggest, 150);
    });
    input.addEventListener("keydown", function (ev) {
      var items = Array.prototype.slice.call(box.querySelectorAll("button"));
      if (ev.key === "Escape") { hide(); return; }
      if (ev.key === "ArrowDown" && items.length) { ev.preventDefault(); items[0].focus(); }
    });
    box.addEventListener("keydown", function (ev) {
      var items = Array.prototype.slice.call(box.querySelectorAll("button"));
      var at = items.indexOf(document.activeElement);
      if (ev.key === "ArrowDown" && at + 1 < items.length) { ev.preventDefault(); items[at + 1].focus(); }
      else if (ev.key === "ArrowUp") { ev.preventDefault(); if (at > 0) items[at - 1].focus(); else input.focus(); }
      else if (ev.key === "Escape") { hide(); input.focus(); }
    });
    input.addEventListener("blur", function () { setTimeout(function () { if (!form.contains(document.activeElement)) hide(); }, 0); });
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      hide();
      var q = input.value.trim();
      if (q) search(q);
    });
  }

  // The results panel at the top of the page's content, made on first use.
  function resultsPanel() {
    var panel = document.getElementById("search-results");
    if (panel) return panel;
    panel = el("section", null, { id: "search-results", "class": "panel", "aria-labelledby": "search-results-title",
                                  tabindex: "-1" });
    var head = el("div", null, { "class": "toolbar" });
    head.appendChild(el("h2", "Search results", { id: "search-results-title" }));
    var close = el("button", "Close", { type: "button", id: "search-results-close", "class": "button-quiet" });
    close.addEventListener("click", function () { panel.remove(); document.getElementById("app-search-input").focus(); });
    head.appendChild(close);
    panel.appendChild(head);
    panel.appendChild(el("p", null, { id: "search-results-status", "class": "form-status", role: "status", "aria-live": "polite" }));
    panel.appendChild(el("div", null, { id: "search-results-lists" }));
    var content = document.getElementById("content") || document.body;
    content.insertBefore(panel, content.firstChild);
    return panel;
  }

  function search(q) {
    var panel = resultsPanel();
    var lists = document.getElementById("search-results-lists");
    panel.setAttribute("data-loaded", "0");
    document.getElementById("search-results-title").textContent = "Search results for \u201c" + q + "\u201d";
    formStatus("search-results-status", "Searching…");
    lists.textContent = "";
    busy("app-search-submit", post("search/getresult", { Key: pageKey(), Keyword: q }).then(function (res) {
      var d = data(res) || {}, total = 0;
      SEARCH_LISTS.forEach(function (l) {
        var hits = Array.isArray(d[l[0]]) ? d[l[0]] : [];
        if (!hits.length) return;
        total += hits.length;
        var table = el("table", null, { "class": "grid search-list", "data-list": l[0] });
        table.appendChild(el("caption", l[1] + " (" + hits.length + ")"));
        var thead = el("thead"), tr = el("tr");
        tr.appendChild(el("th", "Found", { scope: "col" }));
        tr.appendChild(el("th", "In", { scope: "col" }));
        thead.appendChild(tr);
        table.appendChild(thead);
        var tbody = el("tbody");
        hits.forEach(function (h) {
          var row = el("tr", null, { "data-id": h.Id || "" });
          cell(row, h.Keyword);
          cell(row, h.ParentInfo || (l[0].indexOf("Task") === 0 ? "a task" : "an initiative"));
          tbody.appendChild(row);
        });
        table.appendChild(tbody);
        lists.appendChild(table);
      });
      formStatus("search-results-status", total ? total + (total === 1 ? " place holds" : " places hold") + " \u201c" + q + "\u201d." :
                 "No initiative or task holds \u201c" + q + "\u201d.", total ? "ok" : "");
    }).catch(function (e) {
      formStatus("search-results-status", e.message || "The search failed.", "failed");
    }).then(function () {
      panel.setAttribute("data-loaded", "1");
      panel.focus();
    }));
  }

  // A key metric's figure at the metric's decimals ("0" none, "1" one, any other text two): as a page
  // shows it (a percentage with its sign, thousands grouped otherwise), or as an input holds it (plain,
  // no grouping, no sign); "N/A" (shown) or "" (input) for the not-available marker or no number.
  var NOT_AVAILABLE = 130895111188;
  function metricDecimals(m) { var f = m && m.DecimalFormat; return f === "0" ? 0 : f === "1" ? 1 : 2; }
  function isFigure(v) { return typeof v === "number" && isFinite(v) && v !== NOT_AVAILABLE; }
  function metricFigure(value, m) {
    if (!isFigure(value)) return "N/A";
    var d = metricDecimals(m);
    if (m && m.MetricType === "PERCENTAGE") return value.toFixed(d) + "%";
    return value.toLocaleString("en-GB", { minimumFractionDigits: d, maximumFractionDigits: d });
  }
  function metricInput(value, m) { return isFigure(value) ? value.toFixed(metricDecimals(m)) : ""; }

  window.DuvEv = { metricDecimals: metricDecimals, metricFigure: metricFigure, metricInput: metricInput, pageKey: pageKey, post: post, postTo: postTo, answer: answer, followSignOut: followSignOut, data: data, el: el,
                   localUrl: localUrl, cell: cell, button: button, tableMessage: tableMessage, fillGrid: fillGrid,
                   formStatus: formStatus, fieldError: fieldError, clearFieldErrors: clearFieldErrors,
                   showFailure: showFailure, busy: busy, enhanceTable: enhanceTable };
  document.addEventListener("DOMContentLoaded", function () {
    setTitle();
    enhanceTables();
    loadSidebar();
    initSearch();
  });
})();
