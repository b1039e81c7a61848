// The dashboard's "Shared agenda" panel (view dashboard/sharedagenda.html): the agenda items by
// category and business driver from /web-cb/sharedagenda/getdata; when the page allows updates
// (data-agenda-update="1" on the panel's frame) each item's name, status and leads are editable and
// "Save the agenda" posts the whole agenda to /web-cb/sharedagenda/save. Needs WebCb (webcb.js). The
// panel marks itself data-loaded="1" once the agenda (or its failure) is shown.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-sharedagenda");
  if (!W || !panel) return;
  var frame = panel.closest(".agenda-frame");
  var editable = !!frame && frame.getAttribute("data-agenda-update") === "1";
  var STATUSES = [["", "No status"], ["red", "Red"], ["amber", "Amber"], ["green", "Green"]];
  var rows = [];  // {item, driverName, inputs}

  function $(id) { return document.getElementById(id); }

  function leadsText(list) { return (Array.isArray(list) ? list : []).join(", "); }
  function leadsOf(text) {
    return String(text || "").split(",").map(function (s) { return s.trim(); }).filter(Boolean);
  }

  function statusCell(item, index) {
    var td = W.el("td");
    var word = String(item.RAG || "").toLowerCase();
    if (!editable) {
      if (word === "red" || word === "amber" || word === "green")
        td.appendChild(W.el("span", word.charAt(0).toUpperCase() + word.slice(1), { "class": "rag rag-" + word }));
      return { td: td };
    }
    var select = W.el("select", null, { "aria-label": "Status of item " + (index + 1), "class": "agenda-rag" });
    STATUSES.forEach(function (s) { select.appendChild(W.el("option", s[1], { value: s[0] })); });
    select.value = STATUSES.some(function (s) { return s[0] === word; }) ? word : "";
    td.appendChild(select);
    return { td: td, input: select };
  }

  function textCell(value, label, cls) {
    var td = W.el("td");
    if (!editable) { td.textContent = value; return { td: td }; }
    var input = W.el("input", null, { type: "text", "aria-label": label, "class": cls });
    input.value = value;
    td.appendChild(input);
    return { td: td, input: input };
  }

  function render(categories) {
    var body = $("agenda-body");
    body.textContent = "";
    rows = [];
    if (!categories.length) { W.tableMessage(body, 5, "No category has business drivers yet."); return; }
    categories.forEach(function (c) {
      var names = {};
      (c.BusinessDriverList || []).forEach(function (d) { names[d.Idx] = d.Name || d.Idx; });
      var items = Array.isArray(c.SharedAgendaDrivers) ? c.SharedAgendaDrivers : [];
      items.forEach(function (item, i) {
        var index = rows.length;
        var tr = W.el("tr", null, { "class": "agenda-item", "data-driver": item.BDId || "" });
        if (i === 0) tr.appendChild(W.el("th", c.Name || c.Idx || "", { scope: "rowgroup", rowspan: String(items.length) }));
        var driverName = item.BusinessDriverName || names[item.BDId] || item.BDId || "";
        tr.appendChild(W.el("td", driverName));
        var name = textCell(item.Name || "", "Item of " + driverName, "agenda-name");
        var rag = statusCell(item, index);
        var leads = textCell(leadsText(item.Leads), "Leads of " + driverName + " (separated by commas)", "agenda-leads");
        [name, rag, leads].forEach(function (c2) { tr.appendChild(c2.td); });
        body.appendChild(tr);
        rows.push({ item: item, category: c, driverName: driverName, name: name.input, rag: rag.input, leads: leads.input });
      });
    });
  }

  function load() {
    panel.removeAttribute("data-loaded");
    return W.post("sharedagenda/getdata", {}).then(function (res) {
      var data = W.data(res);
      render(Array.isArray(data) ? data : []);
      $("agenda-actions").hidden = !editable;
    }).catch(function (e) {
      W.tableMessage($("agenda-body"), 5, "The shared agenda could not be shown.");
      W.showFailure("agenda-status", e.message);
    }).then(function () { panel.setAttribute("data-loaded", "1"); });
  }

  function save() {
    var list = [];
    rows.forEach(function (r, i) {
      var name = r.name.value.trim(), leads = leadsOf(r.leads.value), rag = r.rag.value;
      if (!name && !leads.length && !rag) return;  // an empty driver keeps no item
      list.push({ Name: name, RAG: rag, Leads: leads, SCId: r.item.SCId || r.category.Idx || "",
                  SCName: r.item.SCName || r.category.Name || "", BDId: r.item.BDId || "",
                  BusinessDriverName: r.driverName, Seq: i + 1, IsDeleted: false });
    });
    W.showStatus("agenda-status", "Saving the agenda\u2026", "info");
    W.busy("agenda-save", W.post("sharedagenda/save", { SharedAgendaList: list }).then(function (res) {
      W.data(res);
      return load().then(function () { W.showStatus("agenda-status", "The agenda is saved.", "ok"); });
    }).catch(function (e) { W.showFailure("agenda-status", e.message); }));
  }

  $("agenda-save").addEventListener("click", save);
  load();
})();
