// The initiative master grid: filtered, sorted and paged on the server (initiativemaster/initiativemasterdata);
// the rows it shows are announced to the side panels with the event "duvev:initiatives-shown".
(function () {
  "use strict";
  var PAGE_SIZE = 10;
  var COLUMNS = [
    { field: "InitiativeID", label: "Initiative" },
    { field: "ProjectName", label: "Project name" },
    { field: "ProjectManagerID", label: "Project manager", show: function (r) { return r.ProjectManager; } },
    { field: "LifeCycleIdStrings", label: "Life cycle", show: function (r) { return lifeCycleName(r.LifeCycleId); } },
    { field: "BusinessImpact", label: "Business impact" },
    { field: "Country", label: "Countries", show: function (r) { return (r.Country || []).join(", "); } },
    { field: "created_by", label: "Source", show: function (r) { return r.Created_By; } },
    { field: "updated_by", label: "Updated by", show: function (r) { return r.Updated_By; } },
    { field: "Group", label: "Role", sortable: false }
  ];
  var state = { skip: 0, total: 0, sort: null, name: "", source: "" };
  var els = {};

  // The application's life-cycle names by code, read once (none when they cannot be read: the codes show).
  var lifeCycles = {}, lifeCyclesRead = null;
  function readLifeCycles() {
    if (!lifeCyclesRead)
      lifeCyclesRead = DuvEv.post("initiativemaster/lclist", {}).then(function (list) {
        (Array.isArray(list) ? list : []).forEach(function (lc) { if (lc && lc.LifeCycleId) lifeCycles[lc.LifeCycleId] = lc.Name; });
      }).catch(function () {});
    return lifeCyclesRead;
  }
  // "Delivery": the life cycle's name, or its code when the application names none.
  function lifeCycleName(code) {
    if (!code) return "";
    return lifeCycles[code] || code;
  }

  // The rights map of the page's view data for the access id's view key ({} when absent).
  function rights(viewKey) {
    var page = window.PXQ_PAGE || {};
    return page[viewKey] && typeof page[viewKey] === "object" ? page[viewKey] : {};
  }
  function holds(map, flag) {
    return ["Global", "Region", "Country"].some(function (s) { return map[s] && map[s][flag] === true; });
  }

  function request() {
    var filters = [];
    if (state.name) filters.push({ Field: "ProjectName", Operator: "contains", Value: state.name, Type: "string" });
    if (state.source) filters.push({ Field: "created_by", Operator: "eq", Value: state.source, Type: "string" });
    var body = { Skip: state.skip, Take: PAGE_SIZE, Page: Math.floor(state.skip / PAGE_SIZE) + 1, PageSize: PAGE_SIZE,
                 Sort: state.sort ? [state.sort] : [] };
    if (filters.length) body.Filter = { Logic: "and", Filters: filters };
    return body;
  }

  function show(value) {
    if (value === null || value === undefined) return "";
    return Array.isArray(value) ? value.join(", ") : String(value);
  }

  function canEdit() { return holds(rights("Initiative"), "Update"); }
  function canRemove() { return holds(rights("Initiative"), "Delete"); }
  function canCreate() { return holds(rights("Initiative"), "Create"); }
  // The initiative editor of the page (dashboard/initiative.html), when the page has it.
  function editor() { return window.DuvEvInitiativeEditor || null; }

  // The row's project name as a field with Save and Cancel; the save sends the row with the change and
  // its audit line.
  function editRow(tr, r) {
    var nameCell = tr.cells[1], actions = tr.cells[COLUMNS.length];
    var old = r.ProjectName || "";
    nameCell.textContent = "";
    var input = DuvEv.el("input", null, { type: "text", id: "im-edit-" + r.Id, "aria-label": "Project name of initiative " + r.InitiativeID });
    input.value = old;
    nameCell.appendChild(input);
    actions.textContent = "";
    var save = DuvEv.button("Save", "Save initiative " + r.InitiativeID, function () {
      var record = Object.assign({}, r, { ProjectName: input.value.trim() });
      var route = r.Created_By === "Clarity" ? "initiativemaster/initiativemastersaveexcel" : "initiativemaster/initiativemastersave";
      DuvEv.busy(save, DuvEv.post(route, { InitiativeData: record,
        Logs: [{ Whatchanged: "Project Name", OldValue: old, NewValue: record.ProjectName }] }).then(function (res) {
        if (res === null) throw new Error("The initiative is no longer stored.");
        DuvEv.data(res);
        return load("Saved initiative " + r.InitiativeID + ".");
      })).catch(function (e) { DuvEv.showFailure(e, null, els.status); });
    });
    var cancel = DuvEv.button("Cancel", "Keep initiative " + r.InitiativeID + " as it was", function () { load(); });
    actions.appendChild(save);
    actions.appendChild(cancel);
    input.focus();
  }

  // Asks in the row before the record is removed.
  function confirmRemove(tr, r) {
    var actions = tr.cells[COLUMNS.length];
    actions.textContent = "";
    actions.appendChild(DuvEv.el("span", "Remove this record? ", { role: "alert" }));
    var yes = DuvEv.button("Confirm removal", "Confirm the removal of initiative " + r.InitiativeID, function () {
      DuvEv.busy(yes, DuvEv.post("initiativemaster/initiativemasterremove", { Data: { Id: r.Id } }).then(function (res) {
        if (res && res.IsError) DuvEv.data(res);
        document.dispatchEvent(new CustomEvent("duvev:initiative-changed", { detail: { InitiativeID: r.InitiativeID } }));
        return load("Removed a record of initiative " + r.InitiativeID + ".");
      })).catch(function (e) { DuvEv.showFailure(e, null, els.status); });
    });
    actions.appendChild(yes);
    actions.appendChild(DuvEv.button("Keep", "Keep initiative " + r.InitiativeID, function () { load(); }));
    yes.focus();
  }

  function fill(rows) {
    var body = els.table.tBodies[0];
    body.textContent = "";
    var withActions = canEdit() || canRemove() || !!editor();
    if (!rows.length) DuvEv.tableMessage(body, COLUMNS.length + (withActions ? 1 : 0), "No initiative matches.");
    rows.forEach(function (r) {
      var tr = DuvEv.el("tr", null, { "data-id": r.Id || r._id || "", "data-initiative": r.InitiativeID || "" });
      COLUMNS.forEach(function (c) { DuvEv.cell(tr, show(c.show ? c.show(r) : r[c.field])); });
      if (withActions) {
        var td = DuvEv.el("td");
        td.style.whiteSpace = "normal";  // the row's actions wrap, each button kept whole
        if (editor())
          td.appendChild(DuvEv.button("Open", "Open initiative " + r.InitiativeID + " in the editor", function () {
            if (r.Created_By === "Clarity") editor().openExcel(r.InitiativeID);
            else editor().open(r.InitiativeID);
          }));
        if (editor() && canCreate() && r.Created_By !== "Clarity")
          td.appendChild(DuvEv.button("Copy", "Copy initiative " + r.InitiativeID, function () { editor().copy(r.InitiativeID); }));
        if (canEdit()) td.appendChild(DuvEv.button("Edit", "Edit initiative " + r.InitiativeID, function () { editRow(tr, r); }));
        if (canRemove()) td.appendChild(DuvEv.button("Remove", "Remove initiative " + r.InitiativeID, function () { confirmRemove(tr, r); }));
        tr.appendChild(td);
      }
      body.appendChild(tr);
    });
    var first = state.total ? state.skip + 1 : 0, last = state.skip + rows.length;
    els.pageInfo.textContent = "Showing " + first + "\u2013" + last + " of " + state.total + " initiatives";
    els.prev.disabled = state.skip <= 0;
    els.next.disabled = state.skip + PAGE_SIZE >= state.total;
    document.dispatchEvent(new CustomEvent("duvev:initiatives-shown", { detail: rows }));
  }

  // Reads the page of the grid; the message (of the change that led here) is shown once it is read.
  function load(message) {
    if (typeof message !== "string") message = "";
    els.root.setAttribute("data-loaded", "0");
    DuvEv.formStatus(els.status, "Loading…");
    return Promise.all([readLifeCycles(), DuvEv.post("initiativemaster/initiativemasterdata", request())]).then(function (v) {
      return DuvEv.data(v[1]);
    }).then(function (d) {
      state.total = d && typeof d.Total === "number" ? d.Total : 0;
      fill(d && Array.isArray(d.Data) ? d.Data : []);
      DuvEv.formStatus(els.status, message, message ? "ok" : undefined);
      els.root.setAttribute("data-loaded", "1");
    }).catch(function (e) {
      DuvEv.showFailure(e, null, els.status);
      els.root.setAttribute("data-loaded", "1");
    });
  }

  function sortBy(column, th) {
    var dir = state.sort && state.sort.Field === column.field && state.sort.Dir === "asc" ? "desc" : "asc";
    state.sort = { Field: column.field, Dir: dir };
    Array.prototype.forEach.call(els.table.tHead.rows[0].cells, function (o) { o.removeAttribute("aria-sort"); });
    th.setAttribute("aria-sort", dir === "asc" ? "ascending" : "descending");
    state.skip = 0;
    load();
  }

  // ---- the workbook export ----
  // A menu of the five kinds of workbook; the chosen one is made from the grid's current filter and
  // sort, saved in the protected download folder and fetched from there.
  var EXPORT_KINDS = [["UI", "Initiatives"], ["MILESTONES", "Milestones"],
                      ["INITIATIVEMILESTONES", "Milestones with key metrics"], ["METRICS", "Key metrics"],
                      ["RISKISSUE", "Risks and issues"]];
  function buildExport(root) {
    var bar = DuvEv.el("div", null, { id: "im-export", "class": "toolbar" });
    var button = DuvEv.el("button", "Export to workbook", { type: "button", id: "im-export-button", "aria-haspopup": "menu",
                                                            "aria-expanded": "false", "aria-controls": "im-export-menu" });
    var menu = DuvEv.el("div", null, { id: "im-export-menu", role: "menu", "aria-labelledby": "im-export-button",
                                       "class": "toolbar" });
    menu.hidden = true;
    var status = DuvEv.el("p", null, { id: "im-export-status", "class": "form-status", role: "status", "aria-live": "polite" });
    var link = DuvEv.el("a", null, { id: "im-export-link", download: "" });
    link.hidden = true;
    var items = EXPORT_KINDS.map(function (k) {
      var item = DuvEv.el("button", k[1], { type: "button", role: "menuitem", tabindex: "-1", "data-kind": k[0],
                                            "class": "button-quiet" });
      item.addEventListener("click", function () { close(true); run(k[0], k[1]); });
      menu.appendChild(item);
      return item;
    });
    function open(at) {
      menu.hidden = false;
      button.setAttribute("aria-expanded", "true");
      items[(at + items.length) % items.length].focus();
    }
    function close(focusButton) {
      menu.hidden = true;
      button.setAttribute("aria-expanded", "false");
      if (focusButton) button.focus();
    }
    button.addEventListener("click", function () { if (menu.hidden) open(0); else close(false); });
    button.addEventListener("keydown", function (ev) {
      if (ev.key === "ArrowDown") { ev.preventDefault(); open(0); }
      else if (ev.key === "ArrowUp") { ev.preventDefault(); open(-1); }
    });
    menu.addEventListener("keydown", function (ev) {
      var i = items.indexOf(document.activeElement);
      if (ev.key === "ArrowDown") { ev.preventDefault(); items[(i + 1) % items.length].focus(); }
      else if (ev.key === "ArrowUp") { ev.preventDefault(); items[(i - 1 + items.length) % items.length].focus(); }
      else if (ev.key === "Home") { ev.preventDefault(); items[0].focus(); }
      else if (ev.key === "End") { ev.preventDefault(); items[items.length - 1].focus(); }
      else if (ev.key === "Escape") { ev.preventDefault(); close(true); }
      else if (ev.key === "Tab") close(false);
    });
    document.addEventListener("click", function (ev) { if (!menu.hidden && !bar.contains(ev.target)) close(false); });
    function run(kind, label) {
      var grid = request();
      var body = { Type: kind, SCYear: new Date().getFullYear(), Sort: grid.Sort };
      if (grid.Filter) body.Filter = grid.Filter;
      link.hidden = true;
      bar.setAttribute("data-exported", "");
      DuvEv.formStatus(status, "Preparing the workbook of " + label.toLowerCase() + "…");
      return DuvEv.busy(button, DuvEv.post("initiativemaster/getdataexportxls", body).then(function (res) {
        if (!res || res.Status !== "OK" || !res.Data) throw new Error((res && res.Message) || "The workbook could not be made.");
        link.href = "/duv-ev/static/download/" + encodeURIComponent(res.Data);
        link.textContent = "Download " + res.Data;
        link.hidden = false;
        bar.setAttribute("data-exported", res.Data);
        // The risk and milestone columns follow the application's summary fields: the page says so.
        var more = kind === "RISKISSUE" ? " It has a row per stored risk or issue. Its risk columns are the risk fields" +
                   " the application's summary fields switch on; an application that switches none, as a new one," +
                   " shows every risk column." :
                   kind === "MILESTONES" || kind === "INITIATIVEMILESTONES" ? " It has a row per milestone. Its milestone" +
                   " columns are the milestone fields the application's summary fields switch on; an application that" +
                   " switches none, as a new one, shows every milestone column." : "";
        DuvEv.formStatus(status, "The workbook " + res.Data + " is ready." + more, "ok");
        link.click();
      })).catch(function (e) { DuvEv.showFailure(e, null, status); });
    }
    bar.appendChild(button);
    bar.appendChild(menu);
    bar.appendChild(link);
    bar.appendChild(status);
    root.appendChild(bar);
  }

  function build() {
    var root = document.getElementById("im-root");
    if (!root) return;
    els.root = root;
    root.textContent = "";
    var form = DuvEv.el("form", null, { id: "im-filter", "class": "toolbar", novalidate: "" });
    var nameField = DuvEv.el("div", null, { "class": "field" });
    nameField.appendChild(DuvEv.el("label", "Project name contains", { "for": "im-name" }));
    var name = DuvEv.el("input", null, { id: "im-name", name: "ProjectName", type: "text", autocomplete: "off" });
    nameField.appendChild(name);
    form.appendChild(nameField);
    var sourceField = DuvEv.el("div", null, { "class": "field" });
    sourceField.appendChild(DuvEv.el("label", "Source", { "for": "im-source" }));
    var source = DuvEv.el("select", null, { id: "im-source", name: "Source" });
    [["", "Every source"], ["GENERATEEXCEL", "Clarity"], ["NOTGENERATEEXCEL", "Non - Clarity"]].forEach(function (o) {
      source.appendChild(DuvEv.el("option", o[1], { value: o[0] }));
    });
    sourceField.appendChild(source);
    form.appendChild(sourceField);
    var apply = DuvEv.el("button", "Filter", { type: "submit", id: "im-apply" });
    form.appendChild(apply);
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      state.name = name.value.trim();
      state.source = source.value;
      state.skip = 0;
      DuvEv.busy(apply, load());
    });
    // A page without the editor offers no button that would do nothing.
    if (canCreate() && editor()) {
      var create = DuvEv.el("button", "New initiative", { type: "button", id: "im-new" });
      create.addEventListener("click", function () { editor().create(); });
      form.appendChild(create);
    }
    root.appendChild(form);

    els.status = DuvEv.el("p", null, { id: "im-status", "class": "form-status", role: "status", "aria-live": "polite" });
    root.appendChild(els.status);

    // Ten columns and the row's actions: tighter cells and buttons keep the grid within the window; a
    // cell keeps its words whole (a role, a name: the grid scrolls sideways instead) and breaks only a
    // word longer than its column can grow.
    if (!document.getElementById("im-table-style")) {
      var style = DuvEv.el("style", "#im-table th, #im-table td { padding: .3rem .3rem; }" +
                                    " #im-table td { overflow-wrap: break-word; }" +
                                    " #im-table-scroll { position: relative; }" +
                                    " #im-table td button { padding: .15rem .4rem; margin: 0 .2rem .2rem 0; }",
                           { id: "im-table-style" });
      document.head.appendChild(style);
    }
    var table = DuvEv.el("table", null, { id: "im-table", "class": "grid", "data-no-sort": "" });
    table.appendChild(DuvEv.el("caption", "Initiatives of the application", { "class": "visually-hidden" }));
    var head = DuvEv.el("thead"), hr = DuvEv.el("tr");
    COLUMNS.forEach(function (c) {
      var th = DuvEv.el("th", null, { scope: "col", "data-field": c.field });
      if (c.sortable === false) th.textContent = c.label;
      else {
        var b = DuvEv.el("button", c.label, { type: "button", "class": "button-quiet sort-button",
                                              "aria-label": "Sort by " + c.label });
        b.style.whiteSpace = "normal";  // long headings wrap and the buttons stay small: the grid fits the window
        b.style.padding = ".15rem .3rem";
        b.addEventListener("click", function () { sortBy(c, th); });
        th.appendChild(b);
      }
      hr.appendChild(th);
    });
    if (canEdit() || canRemove() || editor() || document.getElementById("initiative-editor-root"))
      hr.appendChild(DuvEv.el("th", "Actions", { scope: "col" }));
    head.appendChild(hr);
    table.appendChild(head);
    table.appendChild(DuvEv.el("tbody"));
    els.table = table;
    // A narrow window scrolls the grid sideways rather than the page.
    var scroller = DuvEv.el("div", null, { id: "im-table-scroll" });
    scroller.style.overflowX = "auto";
    scroller.appendChild(table);
    root.appendChild(scroller);

    var pager = DuvEv.el("nav", null, { "class": "toolbar", "aria-label": "Pages of the initiatives" });
    els.prev = DuvEv.el("button", "Previous page", { type: "button", id: "im-prev", "class": "button-quiet" });
    els.next = DuvEv.el("button", "Next page", { type: "button", id: "im-next", "class": "button-quiet" });
    els.pageInfo = DuvEv.el("span", null, { id: "im-page-info", "aria-live": "polite" });
    els.prev.addEventListener("click", function () { state.skip = Math.max(0, state.skip - PAGE_SIZE); DuvEv.busy(els.prev, load()); });
    els.next.addEventListener("click", function () { state.skip += PAGE_SIZE; DuvEv.busy(els.next, load()); });
    pager.appendChild(els.prev);
    pager.appendChild(els.pageInfo);
    pager.appendChild(els.next);
    root.appendChild(pager);
    buildExport(root);

    if (!holds(rights("Initiative"), "Read") && !holds(rights("Initiative"), "Owned"))
      root.insertBefore(DuvEv.el("p", "Your role does not show initiatives of this application.", { "class": "hint" }), form);
    load();
  }

  window.DuvEvInitiativeMaster = { rights: rights, holds: holds, reload: load };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", build);
  else build();
})();
