// What rud-ev's administration pages share on top of RudEv (rudev.js): a row of a table holding one
// message, tables with a search box and sortable headers, and the question asked in the page before a
// removal (the panel #<prefix>-confirm with its text and its two buttons). Pages reach it as RudEvAdmin.
(function () {
  "use strict";

  function byId(id) { return typeof id === "string" ? document.getElementById(id) : id; }

  // Replaces the rows of the table's body by one row holding the text.
  function tableMessage(tbody, columns, text) {
    tbody = byId(tbody);
    tbody.textContent = "";
    var tr = RudEv.el("tr", null, { "data-message": "" });
    tr.appendChild(RudEv.el("td", text, { colspan: String(columns) }));
    tbody.appendChild(tr);
  }

  function sortKey(tr, col) { var c = tr.cells[col]; return c ? c.textContent.trim() : ""; }
  function order(a, b) {
    if (a !== "" && b !== "" && isFinite(a) && isFinite(b)) return Number(a) - Number(b);
    return a.localeCompare(b, undefined, { numeric: true, sensitivity: "base" });
  }

  // Gives the table a search box before it and sortable headers (a second click turns the order); rows
  // written later keep the chosen order and filter. Headers marked data-no-sort stay plain.
  function sortableTable(table) {
    table = byId(table);
    if (!table || table.hasAttribute("data-sorting")) return;
    var head = table.tHead, body = table.tBodies[0];
    table.setAttribute("data-sorting", "");
    var sorted = -1, dir = 1, query = "", watching = null;
    var label = table.caption ? table.caption.textContent.trim() : "the table";
    var bar = RudEv.el("div", null, { "class": "table-filter" });
    var box = RudEv.el("input", null, { type: "search", placeholder: "Search\u2026", "aria-label": "Search " + label });
    var count = RudEv.el("span", null, { "class": "filter-count", "aria-live": "polite" });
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
      th.addEventListener("keydown", function (ev) { if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); } });
    });
    box.addEventListener("input", function () { query = box.value.trim(); refresh(); });
    if (window.MutationObserver) watching = new MutationObserver(refresh);
    refresh();
  }

  // Asks in the page's panel #<prefix>-confirm; resolves true when the person chose to remove.
  function confirmIn(prefix, text) {
    var panel = byId(prefix + "-confirm"), yes = byId(prefix + "-confirm-yes"), no = byId(prefix + "-confirm-no");
    byId(prefix + "-confirm-text").textContent = text;
    panel.hidden = false;
    yes.focus();
    return new Promise(function (resolve) {
      function done(answer) {
        panel.hidden = true;
        yes.removeEventListener("click", onYes);
        no.removeEventListener("click", onNo);
        resolve(answer);
      }
      function onYes() { done(true); }
      function onNo() { done(false); }
      yes.addEventListener("click", onYes);
      no.addEventListener("click", onNo);
    });
  }

  // A button of a row's actions, named for the row.
  function actionButton(label, name, cls, click) {
    var b = RudEv.el("button", label, { type: "button", "class": "button " + cls, "aria-label": label + " " + name });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  window.RudEvAdmin = { tableMessage: tableMessage, sortableTable: sortableTable, confirmIn: confirmIn,
                        actionButton: actionButton };
})();
