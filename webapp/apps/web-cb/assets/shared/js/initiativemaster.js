// The initiative master page (initiativemaster/default.html): the grid of the initiative documents, read a
// page at a time (the server sorts, searches and counts), with its inline edit (one row at a time, the
// changed fields sent with a change note each) and the removal of one document.
(function () {
  "use strict";

  var page, canUpdate, canDelete;
  var owned = {};          // record id -> true
  var categories = [];     // [{id, name}]
  var lifeCycles = [];     // [{id, name}]
  var rows = [];           // the documents of the page shown
  var editing = null;      // the id of the row being edited
  var view = { page: 1, size: 50, sort: "", desc: false, filter: "", total: 0 };

  function nameOf(list, id) {
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i].name;
    return id || "";
  }
  function day(t) {
    var s = String(t || "");
    if (!s || s.indexOf("0001-01-01") === 0) return "";
    return s.slice(0, 10);
  }
  function texts(list) { return Array.isArray(list) ? list.join(", ") : ""; }
  function splitList(text) {
    return String(text || "").split(",").map(function (s) { return s.trim(); }).filter(function (s) { return s; });
  }
  function yes(b) { return b ? "Yes" : "No"; }

  // The grid's fields: the record key, the label of its change note, how it shows and how it is edited.
  var fields = [
    { key: "InvestmentId", label: "Investment ID", kind: "text" },
    { key: "ProjectName", label: "Project Name", kind: "text", required: true },
    { key: "StartDate", label: "Start Date", kind: "date" },
    { key: "FinishDate", label: "Finish Date", kind: "date" },
    { key: "ProjectManager", label: "Project Manager", kind: "list" },
    { key: "AccountableExecutive", label: "Accountable Executive", kind: "list" },
    { key: "TechnologyLead", label: "Technology Lead", kind: "list" },
    { key: "ProblemStatement", label: "Problem Statement", kind: "text" },
    { key: "ProjectDescription", label: "Project Description", kind: "text" },
    { key: "ProgressCompletion", label: "Progress Completion", kind: "number" },
    { key: "PlannedCost", label: "Planned Cost", kind: "number" },
    { key: "IsGlobal", label: "Is Global", kind: "flag" },
    { key: "Region", label: "Region", kind: "list" },
    { key: "Country", label: "Country", kind: "list" },
    { key: "BusinessImpact", label: "Business Impact", kind: "text" },
    { key: "EX", label: "EX", kind: "flag" },
    { key: "OE", label: "OE", kind: "flag" },
    { key: "SCCategory", label: "Scorecard Category", kind: "category" },
    { key: "BusinessDriverImpact", label: "Business Driver Impact", kind: "text" },
    { key: "LifeCycleId", label: "Life Cycle Stage", kind: "lifecycle" }
  ];

  function shown(f, v) {
    switch (f.kind) {
      case "date": return PxqDates.day(day(v));
      case "list": return texts(v);
      case "flag": return yes(v);
      case "category": return nameOf(categories, v);
      case "lifecycle": return nameOf(lifeCycles, v);
      default: return v === undefined || v === null ? "" : String(v);
    }
  }

  function options(select, list, chosen) {
    select.textContent = "";
    select.appendChild(WebCb.el("option", "—", { value: "" }));
    var found = false;
    list.forEach(function (o) {
      var opt = WebCb.el("option", o.name, { value: o.id });
      if (o.id === chosen) { opt.selected = true; found = true; }
      select.appendChild(opt);
    });
    if (chosen && !found) {
      var keep = WebCb.el("option", chosen, { value: chosen });
      keep.selected = true;
      select.appendChild(keep);
    }
  }

  function editor(f, v, id) {
    var attrs = { id: id, "aria-label": f.label };
    var input;
    if (f.kind === "flag") {
      input = WebCb.el("input", null, { type: "checkbox", id: id, "aria-label": f.label });
      input.checked = !!v;
      return input;
    }
    if (f.kind === "category" || f.kind === "lifecycle") {
      input = WebCb.el("select", null, attrs);
      options(input, f.kind === "category" ? categories : lifeCycles, v || "");
      return input;
    }
    attrs.type = f.kind === "date" ? "date" : f.kind === "number" ? "number" : "text";
    if (f.kind === "number") attrs.step = "any";
    input = WebCb.el("input", null, attrs);
    input.value = f.kind === "date" ? day(v) : f.kind === "list" ? texts(v) : (v === undefined || v === null ? "" : String(v));
    return input;
  }

  function read(f, input, old) {
    switch (f.kind) {
      case "flag": return input.checked;
      case "list": return splitList(input.value);
      case "number": return input.value === "" ? 0 : Number(input.value);
      case "date":
        if (!input.value) return "0001-01-01T00:00:00Z";
        // Keep the stored time of day when the day did not change.
        if (day(old) === input.value) return old;
        return input.value + "T00:00:00Z";
      default: return input.value;
    }
  }

  function mayEdit(row) { return canUpdate || owned[row.Id]; }

  function renderRows() {
    var body = document.getElementById("master-rows");
    if (!rows.length) { WebCb.tableMessage(body, 21, "No initiatives."); return; }
    body.textContent = "";
    rows.forEach(function (row) {
      var tr = WebCb.el("tr", null, { "data-id": row.Id });
      var edit = editing === row.Id;
      fields.forEach(function (f, i) {
        var td = WebCb.el("td", null, { "data-field": f.key });
        if (edit) {
          var input = editor(f, row[f.key], "edit-" + f.key);
          td.appendChild(input);
          td.appendChild(WebCb.el("p", null, { "class": "field-error", id: "edit-" + f.key + "-error", hidden: "" }));
        } else {
          td.textContent = shown(f, row[f.key]);
        }
        tr.appendChild(td);
      });
      var actions = WebCb.el("td", null, { "class": "actions" });
      if (edit) {
        var save = WebCb.el("button", "Save", { type: "button", "class": "button button-small", "data-action": "save" });
        save.addEventListener("click", function () { saveRow(row, tr, save); });
        var cancel = WebCb.el("button", "Cancel", { type: "button", "class": "button button-quiet button-small" });
        cancel.addEventListener("click", function () { editing = null; renderRows(); });
        actions.appendChild(save);
        actions.appendChild(cancel);
      } else {
        if (mayEdit(row)) {
          var b = WebCb.el("button", "Edit", { type: "button", "class": "button button-quiet button-small", "data-action": "edit" });
          b.addEventListener("click", function () { editing = row.Id; renderRows(); });
          actions.appendChild(b);
        } else {
          actions.appendChild(WebCb.el("span", "Read only", { "class": "placeholder" }));
        }
        if (canDelete) {
          var r = WebCb.el("button", "Remove", { type: "button", "class": "button button-danger button-small", "data-action": "remove" });
          r.addEventListener("click", function () { removeRow(row, r); });
          actions.appendChild(r);
        }
      }
      tr.appendChild(actions);
      body.appendChild(tr);
    });
  }

  function saveRow(row, tr, button) {
    var edited = JSON.parse(JSON.stringify(row));
    var logs = [];
    var bad = false;
    fields.forEach(function (f) {
      var input = document.getElementById("edit-" + f.key);
      WebCb.showFieldError(input, "");
      var v = read(f, input, row[f.key]);
      if (f.kind === "number" && !isFinite(v)) { WebCb.showFieldError(input, "Enter a number."); bad = true; return; }
      if (f.required && !String(v).trim()) { WebCb.showFieldError(input, f.label + " is required."); bad = true; return; }
      var before = shown(f, row[f.key]), after = shown(f, v);
      edited[f.key] = v;
      if (before !== after) logs.push({ Whatchanged: f.label, OldValue: before, NewValue: after });
    });
    if (bad) return;
    var start = document.getElementById("edit-StartDate").value, finish = document.getElementById("edit-FinishDate").value;
    if (start && finish && finish < start) {
      WebCb.showFieldError("edit-FinishDate", "The finish comes before the start.");
      return;
    }
    WebCb.showStatus("master-status", "Saving…", "notice");
    WebCb.busy(button, WebCb.post("initiativemaster/initiativemastersave", { InitiativeData: edited, Logs: logs }).then(function (res) {
      if (res === null) throw new Error("This initiative is no longer stored; the grid is read again.");
      WebCb.data(res);
      editing = null;
      WebCb.showStatus("master-status", logs.length ? "Saved " + logs.length + (logs.length === 1 ? " change" : " changes") +
                       " of " + edited.ProjectName + "." : "Saved " + edited.ProjectName + " (nothing changed).", "ok");
      return loadGrid();
    }).catch(function (e) {
      WebCb.showStatus("master-status", e.message, "error");
      if (/no longer stored/.test(e.message)) { editing = null; return loadGrid(); }
    }));
  }

  function removeRow(row, button) {
    if (!WebCb.confirmRemoval("the row of " + (row.ProjectName || "this initiative"))) return;
    WebCb.busy(button, WebCb.post("initiativemaster/initiativemasterremove", { Id: row.Id }).then(function (res) {
      if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
      if (res.IsError) throw new Error(res.Message || "The row could not be removed.");
      WebCb.showStatus("master-status", "Removed the row of " + (row.ProjectName || "the initiative") + ".", "ok");
      return loadGrid();
    }).catch(function (e) { WebCb.showStatus("master-status", e.message, "error"); }));
  }

  function loadLists() {
    return WebCb.referenceLists().then(function (lists) {
      categories = lists.allCategories;
      lifeCycles = lists.lifeCycles;
      if (lists.failed) WebCb.showStatus("master-status", "The reference lists could not be read; codes are shown in place of names.", "error");
    });
  }

  function showPager() {
    var first = view.total ? (view.page - 1) * view.size + 1 : 0;
    var last = Math.min(view.total, view.page * view.size);
    document.getElementById("master-range").textContent = view.total
      ? "Rows " + first + "–" + last + " of " + view.total
      : "No rows";
    document.getElementById("master-previous").disabled = view.page <= 1;
    document.getElementById("master-next").disabled = last >= view.total;
    Array.prototype.forEach.call(document.querySelectorAll("#master-table th[data-sort]"), function (th) {
      if (th.getAttribute("data-sort") === view.sort) th.setAttribute("aria-sort", view.desc ? "descending" : "ascending");
      else th.removeAttribute("aria-sort");
    });
  }

  // Reads the page of the view (and the owned ids), then shows it.
  function loadGrid() {
    page.removeAttribute("data-loaded");
    var body = document.getElementById("master-rows");
    var ask = { Page: view.page, PageSize: view.size, Sort: view.sort, Desc: view.desc, Filter: view.filter };
    return Promise.all([
      WebCb.post("initiativemaster/getownedinitiative"),
      WebCb.post("initiativemaster/initiativemasterdata", ask)
    ]).then(function (res) {
      owned = {};
      (WebCb.data(res[0]) || []).forEach(function (id) { owned[id] = true; });
      var answer = res[1];
      if (!answer || !Array.isArray(answer.Rows))
        throw new Error(answer && answer.Message ? answer.Message : "The grid could not be read.");
      view.total = answer.Total || 0;
      // A page emptied by a removal or a narrower search goes back to the last page that has rows.
      if (!answer.Rows.length && view.page > 1 && view.total > 0) {
        view.page = Math.ceil(view.total / view.size);
        return loadGrid();
      }
      rows = answer.Rows;
      renderRows();
      showPager();
    }).catch(function (e) {
      WebCb.tableMessage(body, 21, "The grid could not be read.");
      WebCb.showStatus("master-status", e.message, "error");
    }).then(function () { page.setAttribute("data-loaded", ""); });
  }

  function goTo(p) {
    editing = null;
    view.page = p;
    return loadGrid();
  }

  function start() {
    page = document.getElementById("master-page");
    if (!page || page.hasAttribute("data-started") || !document.getElementById("master-rows")) return;
    page.setAttribute("data-started", "");
    canUpdate = !!page.getAttribute("data-update");
    canDelete = !!page.getAttribute("data-delete");
    document.getElementById("master-refresh").addEventListener("click", loadGrid);
    document.getElementById("master-previous").addEventListener("click", function () { goTo(Math.max(1, view.page - 1)); });
    document.getElementById("master-next").addEventListener("click", function () { goTo(view.page + 1); });
    document.getElementById("master-search-form").addEventListener("submit", function (ev) {
      ev.preventDefault();
      view.filter = document.getElementById("master-search").value.trim();
      goTo(1);
    });
    Array.prototype.forEach.call(document.querySelectorAll("#master-table th[data-sort]"), function (th) {
      th.setAttribute("data-sortable", "");
      th.tabIndex = 0;
      function sortHere() {
        var key = th.getAttribute("data-sort");
        view.desc = view.sort === key ? !view.desc : false;
        view.sort = key;
        goTo(1);
      }
      th.addEventListener("click", sortHere);
      th.addEventListener("keydown", function (ev) {
        if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); }
      });
    });
    loadLists().catch(function () {}).then(loadGrid);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
