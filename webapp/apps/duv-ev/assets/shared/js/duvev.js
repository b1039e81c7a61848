// What every duv-ev page shares: the page key of the address, JSON calls that carry it, plain text
// output, and the side menu.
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

  // A session that has ended was sent on to the sign-in page: the page follows it there.
  function followSignOut(r) {
    if (r.redirected && r.url.indexOf("/duv-ev/") < 0) { window.location.assign(r.url); throw new Error("Signed out."); }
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
  function data(res) {
    if (res === null || res === undefined) throw new Error("The server gave no answer.");
    if (res.IsError) throw new Error(res.Message || "The request failed.");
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

  function renderMenu(nodes) {
    var ul = el("ul");
    (nodes || []).forEach(function (n) {
      var li = el("li");
      var href = localUrl(n.url);
      var link = href ? el("a", n.title, { href: href }) : el("span", n.title);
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

  window.DuvEv = { pageKey: pageKey, post: post, postTo: postTo, answer: answer, data: data, el: el,
                   localUrl: localUrl, cell: cell, button: button, tableMessage: tableMessage, fillGrid: fillGrid };
  document.addEventListener("DOMContentLoaded", loadSidebar);
})();
