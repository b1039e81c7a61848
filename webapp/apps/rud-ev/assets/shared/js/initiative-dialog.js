// The dashboard's initiative dialog: "Add" opens it empty (mode "new"), "Edit" on a panel row filled from
// the store (initiative/getbyid completed by initiative/getkeptfields; mode "edit"), the copy dialog with
// the copy of a chosen initiative (mode "copyclone"). It posts the numbered form of initiative/save: the
// initiative's fields, one classification row ("Map0": life cycle, stage, driver, impact on the driver,
// business impact, led by, category and the record's id), the milestones with their countries, the key
// metrics of the chosen category, and the stored rows and fields the dialog does not show (risks, training, execution items,
// project ids, the investment figures, flags) as they are stored, so that a save loses none of them.
// Dates travel as eight digits (yyyymmdd). Its lists come from the panel's answer (RudEvDashboard), the
// owner list and the milestone types. After a save the document hears "rudev:initiative-saved".
// An edit also offers the stored initiative's side lists (risks and issues, training, execution items),
// each saved on its own, its attachments (uploaded with a description each, listed with download links,
// removed after a confirmation) and the removal of the initiative after a confirmation naming it; after a
// side-list save the dialog's own save posts the lists as they now stand, and after a removal the
// document hears "rudev:initiative-saved" too, so that the page reads its lists again.
(function () {
  "use strict";
  var el = RudEv.el, byId = function (id) { return document.getElementById(id); };
  var dialog = byId("initiative-dialog"), form = byId("initiative-form");
  if (!dialog || !form) return;
  var base = null;   // the stored initiative an edit or a copy starts from
  var mode = "new";
  var owners = null, milestoneTypes = null;

  function text(v) { return v === undefined || v === null ? "" : String(v); }
  function list(v) { return Array.isArray(v) ? v : (v === undefined || v === null || v === "" ? [] : [v]); }
  // A day of a date input or a stored time as eight digits; "" for none or the zero time.
  function eight(v) {
    var t = text(v).slice(0, 10);
    return /^\d{4}-\d{2}-\d{2}$/.test(t) && t.indexOf("0001-") !== 0 ? t.replace(/-/g, "") : "";
  }
  function dayInput(v) { var e = eight(v); return e ? e.slice(0, 4) + "-" + e.slice(4, 6) + "-" + e.slice(6) : ""; }
  function flag(v) { return v === true || v === "true" ? "true" : "false"; }
  function idText(v) {
    if (v && typeof v === "object") return text(v.$oid || v.Hex || "");
    return text(v);
  }
  function option(select, value, label) { select.appendChild(el("option", label, { value: value })); }
  // Chooses the value, adding it as a choice when the list does not offer it (a stored value stays).
  function choose(select, value) {
    value = text(value);
    if (!Array.prototype.some.call(select.options, function (o) { return o.value === value; }))
      select.appendChild(el("option", value, { value: value, "data-added": "" }));
    select.value = value;
  }
  function reset(select, empty) { select.textContent = ""; if (empty !== null) option(select, "", empty); }

  function status(msg, kind) { RudEv.showStatus("initiative-dialog-status", msg, kind); }

  // ---- lists ----
  function loadOwners() {
    if (owners) return Promise.resolve(owners);
    return RudEv.post("initiative/getinitiativeownerlist").then(function (res) {
      if (!res || res.IsError || (res.Status && res.Status !== "OK")) throw new Error((res && (res.Message || res.ErrorTxt)) || "The owners could not be read.");
      owners = (res.Data || []).map(function (u) {
        return { login: text(u.LoginID || u.loginid), name: text(u.FullName || u.fullname) };
      }).filter(function (u) { return u.login; });
      return owners;
    });
  }
  // The milestone types: the master's (the types of the stored master tasks) and always "Go-Live", the
  // type of every Non-ITO milestone, so that a fresh install offers more than "None".
  function withGoLive(types) { return types.indexOf("Go-Live") < 0 ? ["Go-Live"].concat(types) : types; }
  function loadMilestoneTypes() {
    if (milestoneTypes) return Promise.resolve(milestoneTypes);
    return RudEv.post("initiative/getdatamilestonetype").then(function (res) {
      milestoneTypes = withGoLive(((res && res.Data) || []).map(function (t) { return text(t._id); }).filter(Boolean));
      return milestoneTypes;
    }).catch(function (e) { if (e.sessionEnded) throw e; milestoneTypes = withGoLive([]); return milestoneTypes; });
  }
  function panel() { return window.RudEvDashboard ? RudEvDashboard.panel() : {}; }

  function fillLists() {
    var p = panel();
    ["initiative-manager", "initiative-executive", "initiative-techlead"].forEach(function (id) {
      var s = byId(id);
      reset(s, "None");
      (owners || []).forEach(function (u) { option(s, u.login, u.name || u.login); });
    });
    var cat = byId("initiative-category");
    reset(cat, "None");
    (p.BusinessDriverL1 || []).forEach(function (c) { option(cat, text(c.Idx), c.Name || c.Idx); });
    var lc = byId("initiative-lifecycle");
    reset(lc, "None");
    (p.MasterLifeCycle || []).forEach(function (c) { option(lc, lifeCycleCode(c), c.Name || lifeCycleCode(c)); });
  }
  // The panel hands the life cycles as stored: the code under "Id", the stages under "sublc".
  function lifeCycleCode(c) { return text(c.LifeCycleId || c.Id); }
  function category() {
    var idx = byId("initiative-category").value;
    return (panel().BusinessDriverL1 || []).filter(function (c) { return text(c.Idx) === idx; })[0];
  }
  function showCategory(chosenMetrics, chosenDriver) {
    var c = category(), box = byId("initiative-metrics"), drv = byId("initiative-driver");
    box.textContent = "";
    reset(drv, "None");
    (panel().AllSummaryBusinessDriver || []).forEach(function (d) { if (d.Idx) option(drv, text(d.Idx), d.Name || d.Idx); });
    if (chosenDriver !== undefined) choose(drv, chosenDriver);
    if (!c) { box.appendChild(el("span", "Choose a scorecard category first.", { "class": "placeholder" })); return; }
    var metrics = c.BusinessMetric || [];
    if (!metrics.length) { box.appendChild(el("span", "The category has no key metrics.", { "class": "placeholder" })); return; }
    metrics.forEach(function (m, i) {
      var label = el("label", null, { "class": "check" });
      var b = el("input", null, { type: "checkbox", id: "initiative-metric-" + i, value: m.Id, "data-metric": m.Id });
      if ((chosenMetrics || []).indexOf(m.Id) >= 0) b.checked = true;
      label.appendChild(b);
      label.appendChild(document.createTextNode(m.DataPoint || m.Description || m.Id));
      box.appendChild(label);
    });
  }
  function showStages(chosen) {
    var id = byId("initiative-lifecycle").value, stage = byId("initiative-stage");
    reset(stage, "None");
    var lc = (panel().MasterLifeCycle || []).filter(function (c) { return lifeCycleCode(c) === id; })[0];
    list(lc && (lc.SubLC || lc.sublc)).forEach(function (s) {
      var code = text(s.Id || s.id);
      if (code) option(stage, code, s.Name || s.name || code);
    });
    if (chosen !== undefined) choose(stage, chosen);
  }
  byId("initiative-category").addEventListener("change", function () { showCategory([]); });
  byId("initiative-lifecycle").addEventListener("change", function () { showStages(); });

  // ---- milestones ----
  function addMilestone(m) {
    m = m || {};
    var row = byId("milestone-template").content.firstElementChild.cloneNode(true);
    row._stored = m;
    var type = row.querySelector("[data-m=Type]");
    (milestoneTypes || []).forEach(function (t) { option(type, t, t); });
    choose(type, m.Type || "");
    row.querySelector("[data-m=Name]").value = text(m.Name);
    row.querySelector("[data-m=StartDate]").value = dayInput(m.StartDate);
    row.querySelector("[data-m=EndDate]").value = dayInput(m.EndDate);
    row.querySelector("[data-m=Completed]").checked = m.Completed === true;
    var countries = row.querySelector("[data-m=Country]");
    var known = window.RudEvDashboard ? RudEvDashboard.countries() : [];
    list(m.Country).forEach(function (c) { if (known.indexOf(c) < 0) known = known.concat([c]); });
    known.forEach(function (c) {
      var o = el("option", c, { value: c });
      if (list(m.Country).indexOf(c) >= 0) o.selected = true;
      countries.appendChild(o);
    });
    row.querySelector("[data-remove]").addEventListener("click", function () { row.remove(); });
    byId("milestone-rows").appendChild(row);
    return row;
  }
  byId("milestone-add").addEventListener("click", function () { addMilestone().querySelector("[data-m=Name]").focus(); });

  // ---- opening ----
  function open(title, record, m) {
    mode = m;
    base = record || {};
    status("");
    Array.prototype.forEach.call(form.querySelectorAll(".field-error"), function (e) { e.hidden = true; e.textContent = ""; });
    Array.prototype.forEach.call(form.querySelectorAll("[aria-invalid]"), function (e) { e.removeAttribute("aria-invalid"); });
    byId("initiative-dialog-title").textContent = title;
    return Promise.all([loadOwners(), loadMilestoneTypes()]).then(function () {
      fillLists();
      var r = base;
      byId("initiative-name").value = m === "copyclone" ? text(r.ProgramName) + " (copy)" : text(r.ProgramName);
      byId("initiative-description").value = text(r.ProgramDescription);
      byId("initiative-problem").value = text(r.ProblemStatement);
      byId("initiative-start").value = dayInput(r.StartDate);
      byId("initiative-finish").value = dayInput(r.FinishDate);
      byId("initiative-clarity").value = text(r.ClarityId);
      [["initiative-manager", "ProgramManager"], ["initiative-executive", "AccountableExecutive"], ["initiative-techlead", "TechnologyLead"]]
        .forEach(function (p) { var id = list(r[p[1] + "BankID"])[0]; choose(byId(p[0]), id || ""); });
      choose(byId("initiative-type"), r.type || "CBLED");
      choose(byId("initiative-impact"), r.BusinessImpact || "High");
      choose(byId("initiative-driver-impact"), r.BusinessDriverImpact || "Primary");
      choose(byId("initiative-status"), r.DisplayProgress || "green");
      byId("initiative-progress").value = r.ProgressCompletion === undefined ? "0" : text(r.ProgressCompletion);
      byId("initiative-cost").value = r.PlannedCost === undefined ? "0" : text(r.PlannedCost);
      byId("initiative-ex").checked = r.EX === true;
      byId("initiative-oe").checked = r.OE === true;
      choose(byId("initiative-category"), r.SCCategory || "");
      showCategory(list(r.KeyMetrics).map(function (k) { return k.MetricId; }), r.BusinessDriverId || "");
      choose(byId("initiative-lifecycle"), r.LifeCycleId || "");
      showStages(r.SubLifeCycleId || "");
      byId("milestone-rows").textContent = "";
      list(r.Milestones).forEach(addMilestone);
      showParts(m);
      if (!dialog.open) dialog.showModal();
      dialog.setAttribute("data-mode", m);
      byId("initiative-name").focus();
    }).catch(function (e) {
      if (!dialog.open) dialog.showModal();
      status(e.message || "The dialog could not be opened.");
    });
  }
  // The stored initiative: getbyid's answer with, from initiative/getkeptfields, the stored values of
  // the same document that getbyid leaves out (its countries, the global and complete flags and the
  // completion day), which the save would otherwise overwrite with blanks. Without them the dialog
  // does not open: a save could only lose them.
  var keptKeys = ["Country", "IsGlobal", "SetAsComplete", "CompletedDate"];
  function stored(initiativeID) {
    var ask = { InitiativeID: String(initiativeID) };
    return Promise.all([RudEv.post("initiative/getbyid", ask).then(RudEv.data),
                        RudEv.post("initiative/getkeptfields", ask).then(RudEv.data)]).then(function (got) {
      var r = got[0] || {};
      var own = list(got[1]).filter(function (k) { return k && idText(k._id) === idText(r._id); })[0];
      if (!own) throw new Error("The initiative could not be read whole; open it again.");
      keptKeys.forEach(function (k) { if (Object.prototype.hasOwnProperty.call(own, k)) r[k] = own[k]; });
      return r;
    });
  }
  function openNew() { return open("New initiative", {}, "new"); }
  function openEdit(id) {
    return stored(id).then(function (r) { return open("Edit initiative", r, "edit"); }, function (e) {
      if (!dialog.open) dialog.showModal();
      status(e.message || "The initiative could not be read.");
    });
  }
  function openCopy(id) {
    return stored(id).then(function (r) { return open("Copy of an initiative", r, "copyclone"); });
  }
  byId("initiative-cancel").addEventListener("click", function () { dialog.close(); });

  // ---- checking and posting ----
  function check() {
    var ok = true;
    function need(field, msg) { RudEv.showFieldError(field, msg); if (msg) ok = false; }
    var name = byId("initiative-name"), start = byId("initiative-start"), finish = byId("initiative-finish");
    need(name, name.value.trim() ? "" : "Give the initiative a name.");
    need(start, start.value ? "" : "Give the start date.");
    need(finish, !finish.value ? "Give the finish date." : (start.value && finish.value < start.value ? "The finish comes before the start." : ""));
    var p = byId("initiative-progress"), pv = Number(p.value);
    need(p, p.value === "" || !isFinite(pv) || pv < 0 || pv > 100 ? "Give a progress from 0 to 100." : "");
    var c = byId("initiative-cost"), cv = Number(c.value);
    need(c, c.value === "" || !isFinite(cv) || cv < 0 ? "Give a cost of 0 or more." : "");
    var rowsOk = true;
    Array.prototype.forEach.call(byId("milestone-rows").querySelectorAll("[data-milestone]"), function (row) {
      function mark(key, msg) {
        var box = row.querySelector("[data-error=" + key + "]"), input = row.querySelector("[data-m=" + key + "]");
        box.textContent = msg; box.hidden = !msg;
        if (msg) { input.setAttribute("aria-invalid", "true"); rowsOk = false; } else input.removeAttribute("aria-invalid");
      }
      var s = row.querySelector("[data-m=StartDate]").value, e = row.querySelector("[data-m=EndDate]").value;
      mark("Name", row.querySelector("[data-m=Name]").value.trim() ? "" : "Give the milestone a name.");
      mark("StartDate", s ? "" : "Give the start date.");
      mark("EndDate", !e ? "Give the end date." : (s && e < s ? "The end comes before the start." : ""));
    });
    if (!rowsOk) ok = false;
    return ok;
  }

  function ownerName(select) {
    var o = select.options[select.selectedIndex];
    return o && o.value ? (o.getAttribute("data-added") !== null ? "" : o.textContent) : "";
  }

  // The numbered rows of a stored list under their form names.
  function rows(out, count, prefix, items, fields, dates, bars) {
    out.push([count, String(items.length)]);
    items.forEach(function (it, i) {
      fields.forEach(function (f) {
        var v = it[f];
        if (dates.indexOf(f) >= 0) v = eight(v);
        else if (bars.indexOf(f) >= 0) v = list(v).join("|");
        out.push([prefix + f + i, text(v)]);
      });
    });
  }

  function body() {
    var r = base || {}, out = [];
    var edit = mode === "edit";
    function put(k, v) { out.push([k, text(v)]); }
    put("mode", mode);
    put("Id", edit ? idText(r._id) : "");
    put("InitiativeID", edit ? r.InitiativeID : "");
    put("ProgramName", byId("initiative-name").value.trim());
    put("ProgramDescription", byId("initiative-description").value);
    put("ProblemStatement", byId("initiative-problem").value);
    put("StartDate", eight(byId("initiative-start").value));
    put("FinishDate", eight(byId("initiative-finish").value));
    put("ClarityId", byId("initiative-clarity").value.trim());
    [["initiative-manager", "ProgramManager"], ["initiative-executive", "AccountableExecutive"], ["initiative-techlead", "TechnologyLead"]]
      .forEach(function (p) {
        var s = byId(p[0]), same = s.value && s.value === (list(r[p[1] + "BankID"])[0] || "");
        // An owner left as stored keeps the stored name and bank ids.
        put(p[1], same ? r[p[1]] : ownerName(s));
        put(p[1] + "BankID", same ? list(r[p[1] + "BankID"]).join(",") : s.value);
      });
    ["ProgramClassification", "ProjectDriver", "InitiativeType", "InvestmentId"].forEach(function (k) { put(k, r[k]); });
    put("DisplayProgress", byId("initiative-status").value);
    put("ProgressCompletion", byId("initiative-progress").value);
    put("PlannedCost", byId("initiative-cost").value);
    put("EX", byId("initiative-ex").checked ? "true" : "false");
    put("OE", byId("initiative-oe").checked ? "true" : "false");
    put("IsGlobal", flag(r.IsGlobal));
    put("SetAsComplete", flag(r.SetAsComplete));
    put("CompletedDate", eight(r.CompletedDate));
    ["ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget", "ClientExperienceCurrent", "ClientExperienceTarget",
     "OperationalImprovementCurrent", "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget",
     "TurnAroundTimeCurrent", "TurnAroundTimeTarget"].forEach(function (k) { put(k, r[k] === undefined ? "0" : r[k]); });
    var regions = list(r.Region), countries = list(r.Country);
    put("regiontotal", regions.length);
    regions.forEach(function (v, i) { put("region" + i, v); });
    put("countrytotal", countries.length);
    countries.forEach(function (v, i) { put("country" + i, v); });
    put("maptotal", "1");
    put("Map0", [byId("initiative-lifecycle").value, byId("initiative-stage").value, byId("initiative-driver").value,
                 byId("initiative-driver-impact").value, byId("initiative-impact").value, byId("initiative-type").value,
                 byId("initiative-category").value, edit ? idText(r._id) : ""].join("|"));
    var milestones = Array.prototype.map.call(byId("milestone-rows").querySelectorAll("[data-milestone]"), function (row) {
      var m = {}, s = row._stored || {};
      Object.keys(s).forEach(function (k) { m[k] = s[k]; });
      m.Name = row.querySelector("[data-m=Name]").value.trim();
      m.Type = row.querySelector("[data-m=Type]").value;
      m.StartDate = row.querySelector("[data-m=StartDate]").value;
      m.EndDate = row.querySelector("[data-m=EndDate]").value;
      m.Country = Array.prototype.filter.call(row.querySelector("[data-m=Country]").options, function (o) { return o.selected; })
        .map(function (o) { return o.value; });
      m.Completed = row.querySelector("[data-m=Completed]").checked ? "true" : "false";
      return m;
    });
    rows(out, "milestonetotal", "Milestone", milestones,
         ["Name", "Type", "ProjectName", "ProjectId", "StartDate", "EndDate", "Country", "Status", "Completed", "CompletedDate"],
         ["StartDate", "EndDate", "CompletedDate"], ["Country"]);
    rows(out, "executiontotal", "Execution", list(r.Execution),
         ["TaskName", "ProjectName", "ProjectId", "Country", "StartDate", "EndDate", "SupportRequired", "Progress", "Description"],
         ["StartDate", "EndDate"], ["Country"]);
    rows(out, "trainingtotal", "Training", list(r.Training),
         ["ProjectName", "ProjectId", "Category", "JobFamily", "TrainingDescription", "TrainingType", "TimeCommitment",
          "StartDate", "EndDate", "Country", "Status"], ["StartDate", "EndDate"], ["JobFamily", "Country"]);
    rows(out, "risktotal", "Risk", list(r.RiskIssues),
         ["ProjectName", "ProjectId", "RiskName", "RiskDescription", "Country", "Impact", "Severity", "Priority", "Status",
          "TargetResolutionDate", "Probability", "Mitigation", "Update"], ["TargetResolutionDate"], ["Country"]);
    var storedTypes = {};
    list(r.KeyMetrics).forEach(function (k) { storedTypes[k.MetricId] = k.Type; });
    var metrics = Array.prototype.map.call(byId("initiative-metrics").querySelectorAll("[data-metric]:checked"), function (b) {
      return { MetricId: b.value, Type: storedTypes[b.value] || "Direct" };
    });
    rows(out, "keymetricstotal", "", metrics, ["MetricId", "Type"], [], []);
    var p = new URLSearchParams();
    out.forEach(function (kv) { p.append(kv[0], kv[1]); });
    return p;
  }

  function save() {
    return fetch("/rud-ev/initiative/save", {
      method: "POST", credentials: "same-origin",
      headers: { "Content-Type": "application/x-www-form-urlencoded", "Accept": "application/json" },
      body: body().toString()
    }).then(RudEv.readAnswer).then(function (res) {
      if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
      if (res.IsError) throw new Error(res.Message || "The initiative could not be saved.");
      if (res.success !== true) throw new Error(res.message || "The initiative could not be saved.");
      return res.data;
    });
  }

  form.addEventListener("submit", function (e) {
    e.preventDefault();
    // Enter in a side part saves that part, never the whole form.
    var part = currentPart();
    if (part !== "initiative-part-details") {
      var side = sides.filter(function (x) { return x.panel.id === part; })[0];
      if (side) saveSide(side);
      return;
    }
    status("");
    if (!check()) { status("Some fields need a change; see the messages at them."); return; }
    RudEv.busy("initiative-save", save().then(function (saved) {
      status("The initiative is saved.", "ok");
      dialog.setAttribute("data-saved", text(saved && saved.InitiativeID));
      document.dispatchEvent(new CustomEvent("rudev:initiative-saved", { detail: saved }));
      dialog.close();
    }).catch(function (err) { status(err.message || "The initiative could not be saved."); }));
  });

  // ---- the copy dialog ----
  var clone = byId("clone-dialog");
  function openClone() {
    if (!clone) return;
    var s = byId("clone-source");
    reset(s, "Choose an initiative");
    (window.RudEvDashboard ? RudEvDashboard.projects() : []).forEach(function (r) { option(s, text(r.InitiativeID), r.ProgramName || r.InitiativeID); });
    RudEv.showStatus("clone-status", "");
    RudEv.showFieldError(s, "");
    clone.showModal();
  }
  if (clone) {
    byId("clone-cancel").addEventListener("click", function () { clone.close(); });
    byId("clone-form").addEventListener("submit", function (e) {
      e.preventDefault();
      var s = byId("clone-source");
      if (!s.value) { RudEv.showFieldError(s, "Choose the initiative to copy."); return; }
      RudEv.busy("clone-open", openCopy(s.value).then(function () { clone.close(); }).catch(function (err) {
        RudEv.showStatus("clone-status", err.message || "The initiative could not be read.");
      }));
    });
  }


  // ---- the parts of an edit: tabs, side lists, attachments, removal ----
  var tabs = Array.prototype.slice.call(byId("initiative-tabs").querySelectorAll("[role=tab]"));
  // rudev.js wires every tab of the document that names its panel as one set once the document is
  // loaded; the dialog's tabs are a set of their own, so they name their panels after that.
  function nameTabPanels() { tabs.forEach(function (t) { t.setAttribute("aria-controls", t.getAttribute("data-part")); }); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", nameTabPanels); else nameTabPanels();
  function currentPart() {
    var t = tabs.filter(function (x) { return x.getAttribute("aria-selected") === "true"; })[0];
    return t ? t.getAttribute("data-part") : "initiative-part-details";
  }
  function selectTab(tab) {
    tabs.forEach(function (t) {
      var on = t === tab;
      t.setAttribute("aria-selected", on ? "true" : "false");
      t.tabIndex = on ? 0 : -1;
      byId(t.getAttribute("data-part")).hidden = !on;
    });
    // The dialog's own save belongs to the details; a side part has its own.
    byId("initiative-save").hidden = removed || tab.id !== "initiative-tab-details";
  }
  tabs.forEach(function (t) {
    t.addEventListener("click", function () { selectTab(t); });
    t.addEventListener("keydown", function (e) {
      if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
      var shown = tabs.filter(function (x) { return !x.hidden; });
      var at = shown.indexOf(t) + (e.key === "ArrowRight" ? 1 : -1);
      var next = shown[(at + shown.length) % shown.length];
      selectTab(next);
      next.focus();
    });
  });

  var removed = false;
  // The dialog as an opening in the mode shows it: the side parts and the removal only for a stored
  // initiative (an edit); the details first.
  function showParts(m) {
    removed = false;
    var edit = m === "edit";
    byId("initiative-tabs").hidden = !edit;
    tabs.forEach(function (t) { if (t.hasAttribute("data-stored-only")) t.hidden = !edit; });
    byId("initiative-remove").hidden = !edit;
    byId("initiative-cancel").textContent = "Cancel";
    dialog.removeAttribute("data-removed");
    selectTab(tabs[0]);
    sides.forEach(function (side) {
      RudEv.showStatus(side.status, "");
      side.rows.textContent = "";
      if (edit) list(base[side.key]).forEach(function (entry) { addSideRow(side, entry); });
    });
    RudEv.showStatus("attachment-status", "");
    byId("attachment-files").value = "";
    showDescriptions();
    drawAttachments(edit ? list(base.Attachments) : []);
  }

  // ---- side lists ----
  // The fields of each list in the order shown: key, label, kind ("text", "date", "countries", "texts"
  // (comma separated), "choice" (a list box of the values that follow; a stored value the list lacks is
  // kept and shown), and "name" for the one a row needs).
  // The scale of the risk ratings is the register's Low/Medium/High (its "Business Impact"); a training
  // item moves through the milestone states of the Non-ITO workbook.
  var SCALE = ["Low", "Medium", "High"];
  var RISK_STATES = ["Open", "In Progress", "Closed"];
  var WORK_STATES = ["Not Started", "In Progress", "Completed"];
  var SIDES = [
    { part: "initiative-part-risks", key: "RiskIssues", route: "initiative/saveriskissues", what: "risk or issue",
      saved: "The risks and issues are saved.",
      fields: [["RiskName", "Risk or issue", "name"], ["RiskDescription", "Description"], ["ProjectName", "Project name"],
               ["ProjectId", "Project id"], ["Country", "Countries", "countries"], ["Impact", "Impact", "choice", SCALE],
               ["Severity", "Severity", "choice", SCALE], ["Priority", "Priority", "choice", SCALE],
               ["Probability", "Probability", "choice", SCALE], ["Status", "Status", "choice", RISK_STATES],
               ["TargetResolutionDate", "Target resolution", "date"], ["Mitigation", "Mitigation"],
               ["Update", "Latest update"]] },
    { part: "initiative-part-training", key: "Training", route: "initiative/savetraining", what: "training item",
      saved: "The training is saved.",
      fields: [["TrainingDescription", "Training", "name"], ["Category", "Category"], ["TrainingType", "Type"],
               ["JobFamily", "Job families (comma separated)", "texts"], ["TimeCommitment", "Time commitment"],
               ["ProjectName", "Project name"], ["ProjectId", "Project id"], ["Country", "Countries", "countries"],
               ["Status", "Status", "choice", WORK_STATES], ["StartDate", "Start", "date"], ["EndDate", "End", "date"]] },
    { part: "initiative-part-execution", key: "Execution", route: "initiative/saveexecution", what: "execution item",
      saved: "The execution items are saved.",
      fields: [["TaskName", "Task", "name"], ["Description", "Description"], ["ProjectName", "Project name"],
               ["ProjectId", "Project id"], ["Country", "Countries", "countries"], ["StartDate", "Start", "date"],
               ["EndDate", "End", "date"], ["SupportRequired", "Support required"], ["Progress", "Progress"]] }
  ];
  var sides = SIDES.map(function (shape) {
    var panel = byId(shape.part);
    return { shape: shape, key: shape.key, panel: panel, rows: panel.querySelector("[data-side-rows]"),
             status: panel.querySelector("[data-side-status]"), save: panel.querySelector("[data-side-save]") };
  });
  var rowSeq = 0;
  function addSideRow(side, entry) {
    entry = entry || {};
    var row = el("div", null, { "class": "milestone-row form-grid", "data-side-row": "" });
    row._stored = entry;
    side.shape.fields.forEach(function (f) {
      var key = f[0], kind = f[2] || "text", id = "side-" + (++rowSeq) + "-" + key;
      var box = el("div", null, { "class": "field" });
      box.appendChild(el("label", f[1], { "for": id }));
      var input;
      if (kind === "countries") {
        input = el("select", null, { id: id, multiple: "", size: "3", "data-f": key });
        var known = window.RudEvDashboard ? RudEvDashboard.countries() : [];
        list(entry[key]).forEach(function (c) { if (known.indexOf(c) < 0) known = known.concat([c]); });
        known.forEach(function (c) {
          var o = el("option", c, { value: c });
          if (list(entry[key]).indexOf(c) >= 0) o.selected = true;
          input.appendChild(o);
        });
      } else if (kind === "choice") {
        input = el("select", null, { id: id, "data-f": key });
        option(input, "", "Not set");
        f[3].forEach(function (v) { option(input, v, v); });
        choose(input, entry[key]);
      } else {
        input = el("input", null, { id: id, "data-f": key, autocomplete: "off" });
        if (kind === "date") { input.type = "date"; input.value = dayInput(entry[key]); }
        else if (kind === "texts") input.value = list(entry[key]).join(", ");
        else input.value = text(entry[key]);
        if (kind === "name") input.setAttribute("maxlength", "500");
      }
      box.appendChild(input);
      box.appendChild(el("p", null, { "class": "field-error", id: id + "-error", hidden: "" }));
      row.appendChild(box);
    });
    var act = el("div", null, { "class": "field" });
    var drop = el("button", "Remove this " + side.shape.what, { type: "button", "class": "button button-quiet", "data-side-remove": "" });
    drop.addEventListener("click", function () { row.remove(); });
    act.appendChild(drop);
    row.appendChild(act);
    side.rows.appendChild(row);
    return row;
  }
  // The rows as entries, each keeping the stored keys the dialog does not show; null when a row needs a
  // change (the messages are at its fields).
  function sideEntries(side) {
    var ok = true;
    var entries = Array.prototype.map.call(side.rows.querySelectorAll("[data-side-row]"), function (row) {
      var e = {}, stored = row._stored || {};
      Object.keys(stored).forEach(function (k) { e[k] = stored[k]; });
      side.shape.fields.forEach(function (f) {
        var key = f[0], kind = f[2] || "text", input = row.querySelector("[data-f=" + key + "]");
        RudEv.showFieldError(input, "");
        if (kind === "countries") {
          e[key] = Array.prototype.filter.call(input.options, function (o) { return o.selected; }).map(function (o) { return o.value; });
        } else if (kind === "texts") {
          e[key] = input.value.split(",").map(function (v) { return v.trim(); }).filter(Boolean);
        } else if (kind === "date") {
          if (input.value) e[key] = input.value + "T00:00:00Z"; else delete e[key];
        } else {
          e[key] = input.value.trim();
          if (kind === "name" && !e[key]) { RudEv.showFieldError(input, "Give the " + side.shape.what + " a name."); ok = false; }
        }
      });
      var start = row.querySelector("[data-f=StartDate]"), end = row.querySelector("[data-f=EndDate]");
      if (start && end && start.value && end.value && end.value < start.value) {
        RudEv.showFieldError(end, "The end comes before the start.");
        ok = false;
      }
      return e;
    });
    return ok ? entries : null;
  }
  function saveSide(side) {
    RudEv.showStatus(side.status, "");
    var entries = sideEntries(side);
    if (!entries) { RudEv.showStatus(side.status, "Some fields need a change; see the messages at them."); return Promise.resolve(); }
    var body = { InitiativeID: text(base.InitiativeID) };
    body[side.key] = entries;
    return RudEv.busy(side.save, RudEv.post(side.shape.route, body).then(RudEv.data).then(function () {
      base[side.key] = entries;
      RudEv.showStatus(side.status, side.shape.saved, "ok");
      side.panel.setAttribute("data-saved", String(entries.length));
    }).catch(function (err) { RudEv.showStatus(side.status, err.message || "The list could not be saved."); }));
  }
  sides.forEach(function (side) {
    side.panel.querySelector("[data-side-add]").addEventListener("click", function () {
      addSideRow(side).querySelector("input").focus();
    });
    side.save.addEventListener("click", function () { saveSide(side); });
  });

  // ---- attachments ----
  // An attachment as the store keeps it ("filename", ...) or as an answer names it ("FileName", ...).
  function attachmentField(a, field, stored) { return text(a[field] !== undefined ? a[field] : a[stored]); }
  function shownDay(v) {
    var d = dayInput(v);
    if (!d) return "–";
    return PxqDates.day(d) || "–";
  }
  function drawAttachments(items) {
    var rows = byId("attachment-rows");
    rows.textContent = "";
    if (!items.length) {
      rows.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", "No file is attached.", { colspan: "5" }));
      return;
    }
    var id = idText(base._id);
    items.forEach(function (a) {
      var name = attachmentField(a, "FileName", "filename");
      var tr = el("tr", null, { "data-attachment": name });
      var cell = el("td");
      cell.appendChild(el("a", name, { href: "/rud-ev/initiative/downloadattachment?Id=" + encodeURIComponent(id) +
                                             "&File=" + encodeURIComponent(name) }));
      tr.appendChild(cell);
      tr.appendChild(el("td", attachmentField(a, "Description", "description") || "–"));
      tr.appendChild(el("td", attachmentField(a, "Updated_By", "updated_by") || "–"));
      tr.appendChild(el("td", shownDay(a.Updated_Date !== undefined ? a.Updated_Date : a.updated_date)));
      var act = el("td");
      var b = el("button", "Remove", { type: "button", "class": "button button-quiet", "data-remove-attachment": name,
                                       "aria-label": "Remove " + name });
      b.addEventListener("click", function () { removeAttachment(name, b); });
      act.appendChild(b);
      tr.appendChild(act);
      rows.appendChild(tr);
    });
  }
  function keepAttachments(record) {
    var items = list(record && record.Attachments);
    base.Attachments = items;
    drawAttachments(items);
    dialog.setAttribute("data-attachments", String(items.length));
  }
  // One description field for each chosen file.
  function showDescriptions() {
    var box = byId("attachment-descriptions"), files = byId("attachment-files").files || [];
    box.textContent = "";
    RudEv.showFieldError("attachment-files", "");
    Array.prototype.forEach.call(files, function (f, i) {
      var field = el("div", null, { "class": "field" });
      field.appendChild(el("label", "Description of " + f.name, { "for": "attachment-description-" + i }));
      field.appendChild(el("input", null, { id: "attachment-description-" + i, autocomplete: "off", maxlength: "500" }));
      box.appendChild(field);
    });
  }
  byId("attachment-files").addEventListener("change", showDescriptions);
  byId("attachment-upload").addEventListener("click", function () {
    var input = byId("attachment-files"), files = input.files || [];
    RudEv.showStatus("attachment-status", "");
    if (!files.length) { RudEv.showFieldError(input, "Choose the files to attach."); return; }
    var id = idText(base._id), count = files.length;
    var fd = new FormData();
    fd.append("Id", id);
    fd.append("InitiativeID", id);
    fd.append("filetotal", String(files.length));
    Array.prototype.forEach.call(files, function (f, i) {
      fd.append("FileUpload" + i, f, f.name);
      var d = byId("attachment-description-" + i);
      fd.append("FileDescription" + i, d ? d.value.trim() : "");
    });
    var progress = byId("attachment-progress");
    progress.value = 0;
    progress.hidden = false;
    RudEv.busy("attachment-upload", RudEv.sendForm("initiative/doupload", fd, progress).then(function (res) {
      if (res && res.success === false) throw new Error(res.message || "The files could not be stored.");
      keepAttachments(RudEv.data(res));
      input.value = "";
      showDescriptions();
      RudEv.showStatus("attachment-status", count === 1 ? "The file is attached." : "The files are attached.", "ok");
    }).catch(function (err) {
      RudEv.showStatus("attachment-status", err.message || "The files could not be attached.");
    }).then(function () { progress.hidden = true; }));
  });
  function removeAttachment(name, button) {
    if (!window.confirm("Remove the attachment \u201c" + name + "\u201d? This cannot be undone.")) return;
    RudEv.showStatus("attachment-status", "");
    var id = idText(base._id);
    var at = list(base.Attachments).map(function (a) { return attachmentField(a, "FileName", "filename"); }).indexOf(name);
    RudEv.busy(button, RudEv.post("initiative/removeattacment", {
      Attachment: { filename: name }, Initiative_id: id, AttachmentIndex: at, InitiativeID: text(base.InitiativeID)
    }).then(RudEv.data).then(function (record) {
      keepAttachments(record);
      RudEv.showStatus("attachment-status", "Removed the attachment \u201c" + name + "\u201d.", "ok");
    }).catch(function (err) { RudEv.showStatus("attachment-status", err.message || "The attachment could not be removed."); }));
  }

  // ---- removing the initiative ----
  byId("initiative-remove").addEventListener("click", function () {
    var name = text(base.ProgramName);
    if (!window.confirm("Remove the initiative \u201c" + name + "\u201d? This cannot be undone.")) return;
    status("");
    RudEv.busy("initiative-remove", RudEv.post("initiative/remove", { Id: idText(base._id) }).then(RudEv.data).then(function () {
      removed = true;
      byId("initiative-tabs").hidden = true;
      tabs.forEach(function (t) { byId(t.getAttribute("data-part")).hidden = true; });
      byId("initiative-save").hidden = true;
      byId("initiative-remove").hidden = true;
      byId("initiative-cancel").textContent = "Close";
      dialog.setAttribute("data-removed", text(base.InitiativeID));
      status("Removed the initiative \u201c" + name + "\u201d.", "ok");
      document.dispatchEvent(new CustomEvent("rudev:initiative-saved", { detail: { removed: base } }));
      byId("initiative-cancel").focus();
    }).catch(function (err) { status(err.message || "The initiative could not be removed."); }));
  });

  window.RudEvInitiativeDialog = { openNew: openNew, openEdit: openEdit, openClone: openClone };
})();
