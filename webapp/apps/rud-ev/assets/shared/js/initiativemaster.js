// The initiative master page (initiativemaster/default.html): the grid of the initiatives the user may see,
// read a page at a time (the server sorts, searches and counts), its inline edit of the 18 master fields
// (one row at a time), the removal of an initiative after a question, and the export of the register as a
// workbook downloaded from /rud-ev/static/download/.
(function () {
  "use strict";

  var page, canUpdate, canDelete;
  var names = { LifeCycles: {}, Drivers: {}, Categories: {}, Regions: {}, Types: RudEv.INITIATIVE_TYPES };
  var owners = [];  // the owner candidates' names, the list the initiative dialog offers
  var rows = [];
  var editing = null;  // the InitiativeID of the row being edited
  var view = { page: 1, size: 50, sort: "", desc: false, filter: "", total: 0 };

  function $(id) { return document.getElementById(id); }
  function text(v) { return v === undefined || v === null ? "" : String(v); }
  function texts(list) { return Array.isArray(list) ? list.join(", ") : ""; }
  function splitList(t) {
    return String(t || "").split(",").map(function (s) { return s.trim(); }).filter(function (s) { return s; });
  }
  function named(map, code) { return code ? (map[code] !== undefined ? map[code] : code) : ""; }
  function number(v, digits) {
    var n = Number(v || 0);
    return n.toLocaleString("en-US", { maximumFractionDigits: digits });
  }

  // The master fields: the record key, the label, how it shows and how it is edited.
  var fields = [
    { key: "ClarityId", label: "Clarity Id", kind: "text" },
    { key: "ProgramName", label: "Program name", kind: "text", required: true },
    { key: "InitiativeType", label: "Initiative type", kind: "text" },
    { key: "ProgramManager", label: "Program manager", kind: "owner" },
    { key: "AccountableExecutive", label: "Accountable executive", kind: "text" },
    { key: "ProblemStatement", label: "Problem statement", kind: "text" },
    { key: "ProgramDescription", label: "Program description", kind: "text" },
    { key: "ProgramClassification", label: "Classification", kind: "text" },
    { key: "ProgressCompletion", label: "Progress", kind: "percent" },
    { key: "PlannedCost", label: "Planned cost", kind: "number" },
    { key: "ProjectDriver", label: "Project driver", kind: "text" },
    { key: "Region", label: "Regions", kind: "list" },
    { key: "Country", label: "Countries", kind: "list" },
    { key: "SCCategory", label: "Scorecard category", kind: "pick", names: "Categories" },
    { key: "BusinessDriverId", label: "RB driver", kind: "pick", names: "Drivers" },
    { key: "LifeCycleId", label: "RB pillar", kind: "pick", names: "LifeCycles" },
    { key: "Type", label: "Type", kind: "pick", names: "Types" },
    { key: "BusinessImpact", label: "Business impact", kind: "text" }
  ];

  function shown(f, v) {
    switch (f.kind) {
      case "list": return texts(v);
      case "percent": return number(v, 2) + "%";
      case "number": return number(v, 2);
      case "pick": return named(names[f.names], v);
      default: return text(v);
    }
  }

  function editor(f, v) {
    var id = "edit-" + f.key, input;
    if (f.kind === "pick") {
      input = RudEv.el("select", null, { id: id, "aria-label": f.label });
      input.appendChild(RudEv.el("option", "—", { value: "" }));
      var map = names[f.names], found = false;
      Object.keys(map).sort(function (a, b) { return String(map[a]).localeCompare(String(map[b])); }).forEach(function (code) {
        var o = RudEv.el("option", map[code], { value: code });
        if (code === v) { o.selected = true; found = true; }
        input.appendChild(o);
      });
      if (v && !found) {
        var keep = RudEv.el("option", v, { value: v });
        keep.selected = true;
        input.appendChild(keep);
      }
      return input;
    }
    if (f.kind === "owner") {
      // The stored text is the manager's name: the list offers the owner candidates by name and keeps a
      // stored name that is not among them.
      input = RudEv.el("select", null, { id: id, "aria-label": f.label });
      input.appendChild(RudEv.el("option", "—", { value: "" }));
      var listed = owners.slice();
      if (v && listed.indexOf(text(v)) < 0) listed.push(text(v));
      listed.forEach(function (n) {
        var o = RudEv.el("option", n, { value: n });
        if (n === text(v)) o.selected = true;
        input.appendChild(o);
      });
      return input;
    }
    var attrs = { id: id, "aria-label": f.label, type: f.kind === "percent" || f.kind === "number" ? "number" : "text" };
    if (attrs.type === "number") attrs.step = "any";
    input = RudEv.el("input", null, attrs);
    input.value = f.kind === "list" ? texts(v) : text(v);
    return input;
  }

  // The edited value of the field, or undefined with the message at the field.
  function read(f, input) {
    RudEv.showFieldError(input, "");
    var t = input.value.trim();
    if (f.kind === "list") return splitList(t);
    if (f.kind === "percent" || f.kind === "number") {
      if (t === "") return 0;
      var n = Number(t);
      if (!isFinite(n)) { RudEv.showFieldError(input, "Enter a number."); return undefined; }
      if (f.kind === "percent" && (n < 0 || n > 100)) { RudEv.showFieldError(input, "Enter a percentage from 0 to 100."); return undefined; }
      return n;
    }
    if (f.required && !t) { RudEv.showFieldError(input, "Enter the " + f.label.toLowerCase() + "."); return undefined; }
    return f.kind === "pick" ? input.value : input.value;
  }

  // The countries the initiative's milestones name, each once, in their order.
  function milestoneCountries(row) {
    var out = [];
    (row.Milestones || []).forEach(function (m) {
      (Array.isArray(m.Country) ? m.Country : []).forEach(function (c) {
        c = text(c).trim();
        if (c && out.indexOf(c) < 0) out.push(c);
      });
    });
    return out;
  }
  // The regions of the initiative's milestones, each once, in their order: the major regions of the
  // milestones' countries in the country master (a milestone names countries only).
  function milestoneRegions(row) {
    var out = [];
    milestoneCountries(row).forEach(function (c) {
      var r = text(names.Regions[c]).trim();
      if (r && out.indexOf(r) < 0) out.push(r);
    });
    return out;
  }
  // What a list column of an initiative without values of its own shows from its milestones.
  var FROM_MILESTONES = {
    Country: { list: milestoneCountries, title: "From the milestones; the initiative names no countries of its own." },
    Region: { list: milestoneRegions,
              title: "The regions of the milestones' countries; the initiative names no regions of its own." }
  };

  function cell(tr, content, cls) {
    var td = RudEv.el("td", null, cls ? { "class": cls } : null);
    if (typeof content === "string") td.textContent = content; else td.appendChild(content);
    tr.appendChild(td);
    return td;
  }

  function message(t) {
    var body = $("master-rows");
    body.textContent = "";
    var tr = RudEv.el("tr");
    cell(tr, t).setAttribute("colspan", "20");
    body.appendChild(tr);
  }

  function renderRows() {
    var body = $("master-rows");
    if (!rows.length) { message(view.filter ? "No initiative matches the search." : "No initiatives."); return; }
    body.textContent = "";
    rows.forEach(function (row) {
      var tr = RudEv.el("tr", null, { "data-initiative": row.InitiativeID || "" });
      var edit = editing !== null && editing === row.InitiativeID;
      fields.forEach(function (f) {
        if (edit) {
          var box = RudEv.el("div");
          box.appendChild(editor(f, row[f.key]));
          box.appendChild(RudEv.el("p", null, { "class": "field-error", id: "edit-" + f.key + "-error", hidden: "" }));
          cell(tr, box).setAttribute("data-field", f.key);
        } else {
          var td = cell(tr, shown(f, row[f.key]), f.kind === "percent" || f.kind === "number" ? "number" : "");
          td.setAttribute("data-field", f.key);
          // An initiative without countries or regions of its own shows those of its milestones, marked
          // as such (the stored list stays empty until the row is edited).
          var from = FROM_MILESTONES[f.key];
          var around = from && !texts(row[f.key]) ? from.list(row) : [];
          if (around.length) {
            td.textContent = around.join(", ");
            td.className = "derived";
            td.title = from.title;
            td.setAttribute("data-from", "milestones");
          }
        }
      });
      cell(tr, (row.Milestones || []).map(function (m) { return m.Name; }).join(", ")).setAttribute("data-field", "Milestones");
      var actions = RudEv.el("td", null, { "class": "actions" });
      if (edit) {
        var save = RudEv.el("button", "Save", { type: "button", "class": "button", "data-action": "save" });
        save.addEventListener("click", function () { saveRow(row, save); });
        var cancel = RudEv.el("button", "Cancel", { type: "button", "class": "button button-quiet" });
        cancel.addEventListener("click", function () { editing = null; renderRows(); });
        actions.appendChild(save);
        actions.appendChild(cancel);
      } else {
        if (canUpdate && row.InitiativeID) {
          var e = RudEv.el("button", "Edit", { type: "button", "class": "button button-quiet", "data-action": "edit" });
          e.addEventListener("click", function () { editing = row.InitiativeID; renderRows(); });
          actions.appendChild(e);
        }
        if (canDelete && row.InitiativeID) {
          var r = RudEv.el("button", "Remove", { type: "button", "class": "button button-danger", "data-action": "remove" });
          r.addEventListener("click", function () { askRemoval(row, r); });
          actions.appendChild(r);
        }
        if (!actions.childNodes.length) actions.appendChild(RudEv.el("span", "Read only", { "class": "placeholder" }));
      }
      tr.appendChild(actions);
      body.appendChild(tr);
    });
  }

  // A Result answer's failure as its message; the page's own words for a store's failure.
  function failureOf(res, fallback) {
    if (res && res.Status === "NOK") {
      if (res.Message === "No data found") return "This initiative is no longer stored; the grid is read again.";
      if (res.Message === "Access denied") return "Your roles do not let you do this.";
      if (/^InitiativeID/.test(res.Message || "")) return res.Message + ".";
      return fallback;
    }
    if (res && res.IsError) return res.Message === "Access denied" ? "Your roles do not let you do this." : fallback;
    return fallback;
  }

  function saveRow(row, button) {
    var edited = JSON.parse(JSON.stringify(row)), bad = false;
    fields.forEach(function (f) {
      var v = read(f, $("edit-" + f.key));
      if (v === undefined) bad = true; else edited[f.key] = v;
    });
    if (bad) { RudEv.showStatus("master-status", "Correct the marked fields first.", "error"); return; }
    RudEv.showStatus("master-status", "Saving…", "notice");
    RudEv.busy(button, RudEv.post("initiativemaster/savedata", edited).then(function (res) {
      if (res !== true) throw new Error(failureOf(res, "The initiative could not be saved. Try again in a moment."));
      editing = null;
      RudEv.showStatus("master-status", "Saved " + (edited.ProgramName || edited.InitiativeID) + ".", "ok");
      return loadGrid();
    }).catch(function (e) {
      RudEv.showStatus("master-status", e.message, "error");
      if (/no longer stored/.test(e.message)) { editing = null; return loadGrid(); }
    }));
  }

  function askRemoval(row, button) {
    var box = $("master-confirm");
    $("master-confirm-text").textContent = "Remove the initiative " + (row.ProgramName || row.InitiativeID) +
      " (" + row.InitiativeID + ") with all its records? This cannot be undone.";
    box.hidden = false;
    var yes = $("master-confirm-yes"), no = $("master-confirm-no");
    function close() { box.hidden = true; yes.onclick = null; no.onclick = null; }
    no.onclick = function () { close(); button.focus(); };
    yes.onclick = function () {
      close();
      RudEv.busy(button, RudEv.post("initiativemaster/deletedata", { InitiativeID: row.InitiativeID }).then(function (res) {
        if (!res || res.Status !== "OK") throw new Error(failureOf(res, "The initiative could not be removed. Try again in a moment."));
        RudEv.showStatus("master-status", "Removed " + (row.ProgramName || row.InitiativeID) + ".", "ok");
        return loadGrid();
      }).catch(function (e) { RudEv.showStatus("master-status", e.message, "error"); }));
    };
    yes.focus();
  }

  function exportWorkbook() {
    var link = $("master-download");
    link.hidden = true;
    RudEv.showStatus("master-status", "Writing the workbook…", "notice");
    RudEv.busy("master-export", RudEv.post("initiativemaster/getdataxls").then(function (res) {
      if (!res || res.Status === "NOK" || res.IsError || typeof res.Data !== "string" || !res.Data)
        throw new Error(res && res.IsError && /Not found/.test(res.Message || "")
          ? "An initiative names a life cycle, driver or scorecard category that is not among the masters; the workbook was not written."
          : "The workbook could not be written. Try again in a moment.");
      var name = res.Data;
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.textContent = name;
      link.setAttribute("download", name);
      link.hidden = false;
      page.setAttribute("data-exported", name);
      RudEv.showStatus("master-status", "The workbook is ready: " + name + ".", "ok");
      link.click();
    }).catch(function (e) { RudEv.showStatus("master-status", e.message, "error"); }));
  }

  function showPager() {
    var first = view.total ? (view.page - 1) * view.size + 1 : 0;
    var last = Math.min(view.total, view.page * view.size);
    $("master-range").textContent = view.total ? "Rows " + first + "–" + last + " of " + view.total : "No rows";
    $("master-previous").disabled = view.page <= 1;
    $("master-next").disabled = last >= view.total;
    Array.prototype.forEach.call(document.querySelectorAll("#master-table th[data-sort]"), function (th) {
      if (th.getAttribute("data-sort") === view.sort) th.setAttribute("aria-sort", view.desc ? "descending" : "ascending");
      else th.removeAttribute("aria-sort");
    });
  }

  function loadNames() {
    return RudEv.post("initiativemaster/getreferencenames").then(function (res) {
      var d = RudEv.data(res) || {};
      names = { LifeCycles: d.LifeCycles || {}, Drivers: d.Drivers || {}, Categories: d.Categories || {},
                Regions: d.Regions || {}, Types: RudEv.INITIATIVE_TYPES };
    }).catch(function (e) {
      RudEv.showStatus("master-status", e.sessionEnded ? e.message
        : "The names of the life cycles and drivers could not be read; codes are shown in their place.", "error");
    });
  }

  function loadOwners() {
    return RudEv.post("initiative/getinitiativeownerlist").then(function (res) {
      var seen = {};
      owners = ((res && res.Data) || []).map(function (u) { return text(u.FullName || u.fullname || u.LoginID || u.loginid).trim(); })
        .filter(function (n) { if (!n || seen[n]) return false; seen[n] = true; return true; })
        .sort(function (a, b) { return a.localeCompare(b); });
    }).catch(function (e) {
      if (e.sessionEnded) RudEv.showStatus("master-status", e.message, "error");
      owners = [];
    });
  }

  function loadGrid() {
    page.removeAttribute("data-loaded");
    var ask = { Page: view.page, PageSize: view.size, Sort: view.sort, Desc: view.desc, Filter: view.filter };
    return RudEv.post("initiativemaster/getdata", ask).then(function (res) {
      var answer = res && res.Status === "OK" ? res.Data : null;
      if (!answer || !Array.isArray(answer.Rows))
        throw new Error(failureOf(res, "The initiatives could not be read. Try again in a moment."));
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
      message("The initiatives could not be read.");
      RudEv.showStatus("master-status", e.message, "error");
    }).then(function () { page.setAttribute("data-loaded", ""); });
  }

  function goTo(p) {
    editing = null;
    view.page = p;
    return loadGrid();
  }

  function start() {
    page = $("master-page");
    if (!page || page.hasAttribute("data-started") || !$("master-rows")) return;
    page.setAttribute("data-started", "");
    canUpdate = !!page.getAttribute("data-update");
    canDelete = !!page.getAttribute("data-delete");
    $("master-refresh").addEventListener("click", loadGrid);
    $("master-export").addEventListener("click", exportWorkbook);
    $("master-previous").addEventListener("click", function () { goTo(Math.max(1, view.page - 1)); });
    $("master-next").addEventListener("click", function () { goTo(view.page + 1); });
    $("master-search-form").addEventListener("submit", function (ev) {
      ev.preventDefault();
      view.filter = $("master-search").value.trim();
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
    Promise.all([loadNames(), canUpdate ? loadOwners() : null]).then(loadGrid);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
