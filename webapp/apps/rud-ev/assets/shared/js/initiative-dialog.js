// The dashboard's initiative dialog: "Add" opens it empty (mode "new"), "Edit" on a panel row filled from
// the store (initiative/getbyid completed by initiative/getkeptfields; mode "edit"), the copy dialog with
// the copy of a chosen initiative (mode "copyclone"). It posts the numbered form of initiative/save: the
// initiative's fields, one classification row ("Map0": life cycle, stage, driver, impact on the driver,
// business impact, led by, category and the record's id), the milestones with their countries, the key
// metrics of the chosen category, and the stored rows and fields the dialog does not show (risks, training, execution items,
// project ids, the investment figures, flags) as they are stored, so that a save loses none of them.
// Dates travel as eight digits (yyyymmdd). Its lists come from the panel's answer (RudEvDashboard), the
// owner list and the milestone types. After a save the document hears "rudev:initiative-saved".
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
  function loadMilestoneTypes() {
    if (milestoneTypes) return Promise.resolve(milestoneTypes);
    return RudEv.post("initiative/getdatamilestonetype").then(function (res) {
      milestoneTypes = ((res && res.Data) || []).map(function (t) { return text(t._id); }).filter(Boolean);
      return milestoneTypes;
    }).catch(function (e) { if (e.sessionEnded) throw e; milestoneTypes = []; return milestoneTypes; });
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
          "TargetResolutionDate", "Probability"], ["TargetResolutionDate"], ["Country"]);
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

  window.RudEvInitiativeDialog = { openNew: openNew, openEdit: openEdit, openClone: openClone };
})();
