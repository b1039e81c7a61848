// The enabler tasks of the dashboard (dashboard/task.html): the task form, which stores one task per
// chosen cell of life cycle, scorecard category and business driver (an edit replaces the task), and the
// list of tasks with their edit and removal. Names come from the life-cycle and driver lists.
(function () {
  "use strict";

  var panel;
  var categories = [];     // [{id, name}] the picker's: categories with drivers
  var named = [];          // [{id, name}] every category a task may name
  var lifeCycles = [];     // [{id, name}]
  var drivers = [];        // [{id, name, category}]
  var cells = [];          // the chosen grid cells: [{LifeCycle, BusinessDriver, SCCategory}]

  function nameOf(list, id) {
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i].name;
    return id || "";
  }
  function texts(list) { return Array.isArray(list) ? list.join(", ") : ""; }
  function splitList(text) {
    return String(text || "").split(",").map(function (s) { return s.trim(); }).filter(function (s) { return s; });
  }

  function options(select, list, chosen) {
    select.textContent = "";
    select.appendChild(WebCb.el("option", "\u2014", { value: "" }));
    list.forEach(function (o) {
      var opt = WebCb.el("option", o.name, { value: o.id });
      if (o.id === chosen) opt.selected = true;
      select.appendChild(opt);
    });
  }

  function loadLists() {
    return WebCb.referenceLists().then(function (lists) {
      categories = lists.categories;
      named = lists.allCategories;
      drivers = lists.drivers;
      lifeCycles = lists.lifeCycles;
      if (lists.failed) WebCb.showStatus("task-list-status", "The reference lists could not be read; codes are shown in place of names.", "error");
    });
  }

  function cellText(c) {
    return nameOf(lifeCycles, c.LifeCycle) + " / " + nameOf(named, c.SCCategory) + " / " + nameOf(drivers, c.BusinessDriver);
  }

  function renderCells() {
    var list = document.getElementById("task-cell-list");
    if (!list) return;
    list.textContent = "";
    cells.forEach(function (c, i) {
      var li = WebCb.el("li", cellText(c) + " ");
      var drop = WebCb.el("button", "Drop", { type: "button", "class": "button button-quiet button-small" });
      drop.addEventListener("click", function () { cells.splice(i, 1); renderCells(); });
      li.appendChild(drop);
      list.appendChild(li);
    });
  }

  function driverOptions() {
    var cat = document.getElementById("task-category").value;
    options(document.getElementById("task-driver"), drivers.filter(function (d) { return !cat || d.category === cat; }), "");
  }

  function clearTaskForm() {
    ["task-id", "task-name", "task-owner", "task-regions", "task-countries", "task-statement", "task-description"].forEach(function (id) {
      document.getElementById(id).value = "";
    });
    document.getElementById("task-global").checked = false;
    cells = [];
    renderCells();
    document.getElementById("task-form-title").textContent = "New task";
  }

  function editTask(t) {
    document.getElementById("task-id").value = t.Id;
    document.getElementById("task-name").value = t.Name || "";
    document.getElementById("task-owner").value = t.Owner || "";
    document.getElementById("task-regions").value = texts(t.Region);
    document.getElementById("task-countries").value = texts(t.Country);
    document.getElementById("task-statement").value = t.Statement || "";
    document.getElementById("task-description").value = t.Description || "";
    document.getElementById("task-global").checked = !!t.IsGlobal;
    cells = [{ LifeCycle: t.LifeCycleId, BusinessDriver: t.BusinessDriverId, SCCategory: t.SCCategory }];
    renderCells();
    document.getElementById("task-form-title").textContent = "Edit task " + (t.Name || "");
    document.getElementById("task-name").focus();
  }

  function loadTasks() {
    var body = document.getElementById("task-rows");
    panel.removeAttribute("data-loaded");
    return WebCb.post("task/getlist").then(function (res) {
      var list = WebCb.data(res) || [];
      if (!list.length) { WebCb.tableMessage(body, 8, "No tasks."); return; }
      body.textContent = "";
      list.forEach(function (t) {
        var tr = WebCb.el("tr", null, { "data-id": t.Id });
        tr.appendChild(WebCb.el("td", t.Name));
        tr.appendChild(WebCb.el("td", t.Owner));
        tr.appendChild(WebCb.el("td", t.TaskType === "SupportingEnablers" ? "Supporting enabler" : "Key enabler"));
        tr.appendChild(WebCb.el("td", nameOf(lifeCycles, t.LifeCycleId)));
        tr.appendChild(WebCb.el("td", nameOf(named, t.SCCategory)));
        tr.appendChild(WebCb.el("td", nameOf(drivers, t.BusinessDriverId)));
        tr.appendChild(WebCb.el("td", t.IsGlobal ? "Global" : [texts(t.Region), texts(t.Country)].filter(function (s) { return s; }).join(" · ")));
        var actions = WebCb.el("td", null, { "class": "actions" });
        if (panel.getAttribute("data-task-update") && document.getElementById("task-form")) {
          var e = WebCb.el("button", "Edit", { type: "button", "class": "button button-quiet button-small" });
          e.addEventListener("click", function () { editTask(t); });
          actions.appendChild(e);
        }
        if (panel.getAttribute("data-task-delete")) {
          var r = WebCb.el("button", "Remove", { type: "button", "class": "button button-danger button-small" });
          r.addEventListener("click", function () {
            if (!WebCb.confirmRemoval("the task " + (t.Name || ""))) return;
            WebCb.busy(r, WebCb.post("task/remove", { Id: t.Id }).then(function (res) {
              WebCb.data(res);
              WebCb.showStatus("task-list-status", "Removed the task " + (t.Name || "") + ".", "ok");
              return loadTasks();
            }).catch(function (err) { WebCb.showStatus("task-list-status", err.message, "error"); }));
          });
          actions.appendChild(r);
        }
        tr.appendChild(actions);
        body.appendChild(tr);
      });
    }).catch(function (e) {
      WebCb.tableMessage(body, 8, "The tasks could not be read.");
      WebCb.showStatus("task-list-status", e.message, "error");
    }).then(function () { panel.setAttribute("data-loaded", ""); });
  }

  function startTasks() {
    var form = document.getElementById("task-form");
    if (form) {
      options(document.getElementById("task-lifecycle"), lifeCycles, "");
      options(document.getElementById("task-category"), categories, "");
      driverOptions();
      document.getElementById("task-category").addEventListener("change", driverOptions);
      document.getElementById("task-add-cell").addEventListener("click", function () {
        var c = { LifeCycle: document.getElementById("task-lifecycle").value, SCCategory: document.getElementById("task-category").value,
                  BusinessDriver: document.getElementById("task-driver").value };
        if (!c.LifeCycle || !c.SCCategory || !c.BusinessDriver) {
          WebCb.showFieldError("task-cells", "Choose a life cycle, a scorecard category and a business driver.");
          return;
        }
        WebCb.showFieldError("task-cells", "");
        cells.push(c);
        renderCells();
      });
      document.getElementById("task-new").addEventListener("click", clearTaskForm);
      var save = document.getElementById("task-save");
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        var name = document.getElementById("task-name");
        WebCb.showFieldError(name, "");
        WebCb.showFieldError("task-cells", "");
        if (!name.value.trim()) { WebCb.showFieldError(name, "Give the task a name."); return; }
        if (!cells.length) { WebCb.showFieldError("task-cells", "Add at least one grid cell."); return; }
        var id = document.getElementById("task-id").value;
        var body = {
          Mode: id ? "edit" : "new", Id: id, Name: name.value.trim(), Owner: document.getElementById("task-owner").value.trim(),
          Statement: document.getElementById("task-statement").value, Description: document.getElementById("task-description").value,
          IsGlobal: document.getElementById("task-global").checked,
          Region: splitList(document.getElementById("task-regions").value),
          Country: splitList(document.getElementById("task-countries").value), Map: cells
        };
        WebCb.showStatus("task-status", "Saving…", "notice");
        WebCb.busy(save, WebCb.post("task/save", body).then(function (res) {
          if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
          if (res.IsError) throw new Error(res.Message || "The task could not be saved.");
          if (!res.success) throw new Error(res.message || "The task could not be saved.");
          WebCb.showStatus("task-status", "Saved the task " + body.Name + " in " + cells.length +
                           (cells.length === 1 ? " cell." : " cells."), "ok");
          clearTaskForm();
          return loadTasks();
        }).catch(function (e) { WebCb.showStatus("task-status", e.message, "error"); }));
      });
      clearTaskForm();
    }
    return loadTasks();
  }

  function start() {
    panel = document.getElementById("task-panel");
    if (!panel || panel.hasAttribute("data-started")) return;
    panel.setAttribute("data-started", "");
    loadLists().catch(function () {}).then(startTasks);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
