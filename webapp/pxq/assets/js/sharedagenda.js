// The shared agenda panel of a business application (web-cb, rud-ev): per category its business drivers,
// each with its items in order (name, status, leads), from the application's sharedagenda/getdata. An
// editor changes the items, adds an item to a driver ("Add an item" after the driver's last row) and
// removes one ("Remove"; a driver's only item is emptied instead, so that the driver keeps a row to type
// into). Nothing is stored before "Save the agenda", which posts every item that holds something,
// several per driver, to sharedagenda/save and draws the agenda again. Served to both applications under
// /<application>/pxq/js/; each application's page starts it with its own parts:
//   PxqAgenda.start({
//     app,           the application's page helpers: el, post, data, busy, showStatus
//     editable,      whether the items can be changed (the save's gate decides again)
//     tableMessage,  (tbody, columns, text): the body's one message row
//     statusView,    (td, word): fills a read-only status cell for the lower-case status word
//     driverName,    (item, names): the shown name of the item's driver; `names` maps the category's
//                    driver codes to their names (the name, else the code, without it)
//     savedItem,     (fields, entry): the posted item; `fields` holds Name, RAG, Leads, SCId, SCName and
//                    BDId, `entry` {item: the item as read, driverName, seq: its place in the post from 1}
//                    (the fields alone without it)
//     loadedMark     the value of data-loaded on the panel once the agenda (or its failure) is shown
//   });
// It needs the panel's elements: #panel-sharedagenda, the table #sa-agenda with its body #agenda-body,
// #agenda-actions, the button #agenda-save and the status box #agenda-status. `start` gives {load}.
window.PxqAgenda = (function () {
  "use strict";
  var STATUSES = [["", "No status"], ["red", "Red"], ["amber", "Amber"], ["green", "Green"]];

  function start(cfg) {
    var panel = document.getElementById("panel-sharedagenda");
    if (!panel) return null;
    var app = cfg.app, el = app.el, editable = !!cfg.editable;
    var byId = function (id) { return document.getElementById(id); };
    var columns = editable ? 6 : 5;
    var mark = cfg.loadedMark === undefined ? "" : String(cfg.loadedMark);
    var driverName = cfg.driverName || function (item, names) { return names[item.BDId] || item.BDId || ""; };
    // The agenda as drawn: per category its drivers, each with its entries in order.
    var agenda = [];

    function cell(value, label, cls, isStatus) {
      var td = el("td");
      if (!editable) {
        if (isStatus) cfg.statusView(td, String(value || "").toLowerCase());
        else td.textContent = value || "";
        return { td: td };
      }
      var input;
      if (isStatus) {
        input = el("select", null, { "aria-label": label, "class": cls });
        STATUSES.forEach(function (s) { input.appendChild(el("option", s[1], { value: s[0] })); });
        var word = String(value || "").toLowerCase();
        input.value = STATUSES.some(function (s) { return s[0] === word; }) ? word : "";
      } else {
        input = el("input", null, { type: "text", "aria-label": label, "class": cls });
        input.value = value || "";
      }
      td.appendChild(input);
      return { td: td, input: input };
    }
    // An item as the editor holds it: the inputs' texts are kept in `typed` while the rows are drawn again.
    function entryOf(item) {
      return { item: item, typed: { name: item.Name || "", rag: item.RAG || "", leads: (item.Leads || []).join(", ") } };
    }
    function emptyItem(category, driver) {
      return { Name: "", RAG: "", Leads: [], SCId: category.Idx || "", SCName: category.Name || "", BDId: driver.id };
    }
    // The drivers of a category in the answer's order, each with its items (an item of no listed driver
    // is kept under its own code, as the answer groups it).
    function driversOf(c) {
      var names = {}, drivers = [], seen = {};
      (c.BusinessDriverList || []).forEach(function (d) { names[d.Idx] = d.Name || d.Idx; });
      (Array.isArray(c.SharedAgendaDrivers) ? c.SharedAgendaDrivers : []).forEach(function (item) {
        var id = item.BDId || "";
        if (!seen[id]) { seen[id] = { id: id, name: driverName(item, names) || id, entries: [] }; drivers.push(seen[id]); }
        seen[id].entries.push(entryOf(item));
      });
      return drivers;
    }
    function keepTyped() {
      agenda.forEach(function (c) { c.drivers.forEach(function (d) { d.entries.forEach(function (e) {
        if (!e.inputs) return;
        e.typed = { name: e.inputs.name.value, rag: e.inputs.rag.value, leads: e.inputs.leads.value };
      }); }); });
    }
    function button(text, label, cls, onClick) {
      var b = el("button", text, { type: "button", "class": "button button-quiet " + cls, "aria-label": label });
      b.addEventListener("click", onClick);
      return b;
    }
    function draw() {
      var body = byId("agenda-body");
      var head = byId("sa-agenda").tHead.rows[0];
      if (editable && !head.querySelector("th.agenda-actions-head"))
        head.appendChild(el("th", null, { scope: "col", "class": "agenda-actions-head" }))
          .appendChild(el("span", "Changes", { "class": "visually-hidden" }));
      body.textContent = "";
      if (!agenda.length) { cfg.tableMessage(body, columns, "No category has business drivers yet."); return; }
      agenda.forEach(function (c) {
        var count = c.drivers.reduce(function (n, d) { return n + d.entries.length; }, 0), first = true;
        c.drivers.forEach(function (d) {
          d.entries.forEach(function (entry, i) {
            var tr = el("tr", null, { "class": "agenda-item", "data-driver": d.id });
            if (first) tr.appendChild(el("th", c.category.Name || c.category.Idx || "", { scope: "rowgroup", rowspan: String(count) }));
            first = false;
            tr.appendChild(el("td", d.name));
            var which = d.entries.length > 1 ? " (item " + (i + 1) + " of " + d.entries.length + ")" : "";
            var name = cell(entry.typed.name, "Item of " + d.name + which, "agenda-name");
            var rag = cell(entry.typed.rag, "Status of the item of " + d.name + which, "agenda-rag", true);
            var leads = cell(entry.typed.leads, "Leads of " + d.name + which + " (separated by commas)", "agenda-leads");
            [name, rag, leads].forEach(function (x) { tr.appendChild(x.td); });
            entry.inputs = editable ? { name: name.input, rag: rag.input, leads: leads.input } : null;
            if (editable) {
              var actions = tr.appendChild(el("td", null, { "class": "row-actions" }));
              actions.appendChild(button("Remove", "Remove the item of " + d.name + which, "agenda-remove", function () {
                remove(c, d, entry);
              }));
              if (i === d.entries.length - 1)
                actions.appendChild(button("Add an item", "Add an item to " + d.name, "agenda-add", function () {
                  add(c, d);
                }));
            }
            body.appendChild(tr);
          });
        });
      });
    }
    function focusRow(d, index) {
      var rows = byId("agenda-body").querySelectorAll("tr.agenda-item");
      var mine = Array.prototype.filter.call(rows, function (tr) { return tr.getAttribute("data-driver") === d.id; });
      var tr = mine[Math.min(index, mine.length - 1)];
      if (tr) tr.querySelector(".agenda-name").focus();
    }
    function add(c, d) {
      keepTyped();
      d.entries.push(entryOf(emptyItem(c.category, d)));
      draw();
      focusRow(d, d.entries.length - 1);
      app.showStatus("agenda-status", "A new item of " + d.name + " is added below its last one; save the agenda to keep it.", "info");
    }
    function remove(c, d, entry) {
      keepTyped();
      var at = d.entries.indexOf(entry);
      if (d.entries.length > 1) d.entries.splice(at, 1);
      else d.entries[0] = entryOf(emptyItem(c.category, d));
      draw();
      focusRow(d, at);
      app.showStatus("agenda-status", "The item of " + d.name + " is removed; save the agenda to store the change.", "info");
    }
    function load() {
      panel.removeAttribute("data-loaded");
      return app.post("sharedagenda/getdata", {}).then(app.data).then(function (d) {
        agenda = (Array.isArray(d) ? d : []).map(function (c) { return { category: c, drivers: driversOf(c) }; });
        draw();
        byId("agenda-actions").hidden = !editable;
      }).catch(function (e) {
        cfg.tableMessage(byId("agenda-body"), columns, "The shared agenda could not be shown.");
        app.showStatus("agenda-status", e.message || "The shared agenda could not be shown.", "error");
      }).then(function () { panel.setAttribute("data-loaded", mark); });
    }
    function save() {
      keepTyped();
      var list = [];
      agenda.forEach(function (c) { c.drivers.forEach(function (d) { d.entries.forEach(function (e) {
        var name = e.typed.name.trim(), rag = e.typed.rag;
        var leads = e.typed.leads.split(",").map(function (s) { return s.trim(); }).filter(Boolean);
        if (!name && !rag && !leads.length) return;  // an empty row keeps no item
        var fields = { Name: name, RAG: rag, Leads: leads, SCId: e.item.SCId || c.category.Idx || "",
                       SCName: e.item.SCName || c.category.Name || "", BDId: e.item.BDId || d.id };
        list.push(cfg.savedItem ? cfg.savedItem(fields, { item: e.item, driverName: d.name, seq: list.length + 1 }) : fields);
      }); }); });
      app.showStatus("agenda-status", "Saving the agenda\u2026", "info");
      app.busy("agenda-save", app.post("sharedagenda/save", { SharedAgendaList: list }).then(app.data).then(function () {
        return load().then(function () { app.showStatus("agenda-status", "The agenda is saved.", "ok"); });
      }).catch(function (e) { app.showStatus("agenda-status", e.message || "The agenda could not be saved.", "error"); }));
    }

    byId("agenda-save").addEventListener("click", save);
    load();
    return { load: load };
  }

  return { start: start };
})();
