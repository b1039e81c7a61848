// The dashboard's initiative editor: its lists from dashboard/editorlists and the sponsor master's
// active sponsors (pxqsponsor/getdata), the fields checked at the fields, and the multipart form of
// initiative/save (one mapping row, the milestones, the attachments). A copy opens the editor filled
// from initiative/getbyinitiativeid and saves it as a new initiative; a change
// (WebCbInitiativeEditor.openEdit) opens an initiative's records the same way and saves them in the mode
// "edit": the first record's mapping from the editor, its other records' mappings and every field the
// editor does not show as they are stored, so that nothing the editor does not show is lost. The save
// takes its dates as eight digits (YYYYMMDD); the impact on the driver is "Primary" or "Secondary" and
// the business impact "High", "Medium" or "Low", as the panel's filters and counts read them. After a
// save the document hears "webcb:initiative-saved".
(function () {
  "use strict";
  var el = WebCb.el, byId = function (id) { return document.getElementById(id); };
  var lists = null, dialog = byId("initiative-editor"), form = byId("initiative-form");
  var editing = null;  // the records of the initiative being changed (the first one shown)
  if (!dialog || !form) return;

  // A day of a date input ("2026-03-01") or a stored time ("2026-03-01T00:00:00Z") as the save reads it.
  function eightDigits(day) {
    var t = String(day || "").slice(0, 10);
    return /^\d{4}-\d{2}-\d{2}$/.test(t) && t.indexOf("0001-") !== 0 ? t.replace(/-/g, "") : "";
  }
  // Chooses the value in a select, adding it as a choice when the select does not offer it (a stored
  // value the editor does not know stays as it is).
  function choose(select, value) {
    value = value === undefined || value === null ? "" : String(value);
    if (!Array.prototype.some.call(select.options, function (o) { return o.value === value; }))
      select.appendChild(el("option", value, { value: value, "data-added": "" }));
    select.value = value;
  }
  function textOf(v) { return v === undefined || v === null ? "" : String(v); }
  function listOf(v) { return Array.isArray(v) ? v : []; }
  // A record's key metrics as the save's "KeyMetrics" value.
  function metricsText(list) {
    return listOf(list).map(function (k) { return [k.BMId, k.DirectIndirect, k.SCYear].join(","); }).join("|");
  }

  function option(select, value, text) { select.appendChild(el("option", text, { value: value })); }
  function resetSelect(select, emptyText) {
    select.textContent = "";
    if (emptyText !== null) option(select, "", emptyText);
  }

  function loadLists() {
    if (lists) return Promise.resolve(lists);
    // Without the sponsors (a failed read) the editor offers none; the initiative is still saved.
    var sponsors = WebCb.post("pxqsponsor/getdata", { IsDeleted: false }).then(WebCb.data).catch(function () { return []; });
    return Promise.all([WebCb.post("dashboard/editorlists").then(WebCb.data), sponsors]).then(function (res) {
      var d = res[0];
      lists = d || {};
      var sp = byId("initiative-sponsor");
      resetSelect(sp, "None");
      (res[1] || []).forEach(function (s) { if (s && s.Name && !s.IsDeleted) option(sp, s.Name, s.Name); });
      var cat = byId("initiative-category");
      resetSelect(cat, "Choose a category");
      (lists.Categories || []).forEach(function (c) { option(cat, c.Idx, c.Name); });
      var lc = byId("initiative-lifecycle");
      resetSelect(lc, "Choose a life cycle");
      (lists.LifeCycles || []).forEach(function (c) { option(lc, c.Id, c.Name); });
      return lists;
    });
  }

  function category() {
    var idx = byId("initiative-category").value;
    return (lists && lists.Categories || []).filter(function (c) { return c.Idx === idx; })[0];
  }

  function showMetrics(chosen) {
    var box = byId("initiative-metrics"), c = category();
    box.textContent = "";
    if (!c) { box.appendChild(el("span", "Choose a category first.", { "class": "placeholder" })); return; }
    if (!(c.Metrics || []).length) { box.appendChild(el("span", "The category has no key metrics.", { "class": "placeholder" })); return; }
    c.Metrics.forEach(function (m, i) {
      var id = "initiative-metric-" + i, label = el("label", null, { "for": id });
      var box2 = el("input", null, { type: "checkbox", id: id, value: m.Id, "data-metric": m.Id });
      if (chosen && chosen.indexOf(m.Id) >= 0) box2.checked = true;
      label.appendChild(box2);
      label.appendChild(document.createTextNode(m.Name || m.Id));
      box.appendChild(label);
    });
    var driver = byId("initiative-driver");
    resetSelect(driver, "None");
    (lists.Drivers || []).filter(function (d) { return !d.Category || d.Category === c.Idx; })
        .forEach(function (d) { option(driver, d.Id, d.Name); });
  }

  function showStages(chosen) {
    var sub = byId("initiative-sublifecycle"), id = byId("initiative-lifecycle").value;
    resetSelect(sub, "None");
    (lists && lists.LifeCycles || []).filter(function (c) { return c.Id === id; }).forEach(function (c) {
      (c.SubLC || []).forEach(function (s) { option(sub, s.Id, s.Name); });
    });
    if (chosen) sub.value = chosen;
  }

  function addMilestone(m) {
    var rows = byId("initiative-milestone-rows"), n = rows.rows.length, tr = el("tr");
    tr.__milestone = m || null;  // a stored milestone keeps what the row does not show
    var cells = [["text", "Name", m && m.Name], ["date", "Start", m && m.StartDate], ["date", "End", m && m.EndDate]];
    cells.forEach(function (c) {
      var td = el("td"), input = el("input", null, { type: c[0], "aria-label": "Milestone " + (n + 1) + " " + c[1].toLowerCase(),
                                                   "data-milestone": c[1] });
      if (c[2]) input.value = c[0] === "date" ? String(c[2]).slice(0, 10) : c[2];
      td.appendChild(input);
      tr.appendChild(td);
    });
    var td = el("td", null, { "class": "actions" }), rm = el("button", "Remove", { type: "button", "class": "button button-quiet button-small" });
    rm.addEventListener("click", function () { tr.remove(); });
    td.appendChild(rm);
    tr.appendChild(td);
    rows.appendChild(tr);
  }

  function clearErrors() {
    ["initiative-name", "initiative-start", "initiative-finish", "initiative-category", "initiative-lifecycle"]
        .forEach(function (id) { WebCb.showFieldError(id, ""); });
    var ms = byId("initiative-milestones-error"); ms.hidden = true; ms.textContent = "";
    WebCb.showStatus("initiative-status", "");
  }

  // The form's messages at its fields; true when it may be posted.
  function check() {
    clearErrors();
    var ok = true;
    function fail(id, text) { WebCb.showFieldError(id, text); ok = false; }
    if (!byId("initiative-name").value.trim()) fail("initiative-name", "Give the initiative a name.");
    var start = byId("initiative-start").value, finish = byId("initiative-finish").value;
    if (!start) fail("initiative-start", "Give the start date.");
    if (!finish) fail("initiative-finish", "Give the finish date.");
    if (start && finish && finish < start) fail("initiative-finish", "The finish cannot come before the start.");
    if (!byId("initiative-category").value) fail("initiative-category", "Choose the scorecard category.");
    if (!byId("initiative-lifecycle").value) fail("initiative-lifecycle", "Choose the client life cycle.");
    var bad = Array.prototype.some.call(byId("initiative-milestone-rows").rows, function (tr) {
      var v = tr.querySelectorAll("input");
      return v[0].value.trim() && (!v[1].value || !v[2].value || v[2].value < v[1].value);
    });
    if (bad) {
      var ms = byId("initiative-milestones-error");
      ms.textContent = "Each named milestone needs a start and an end that does not come before it.";
      ms.hidden = false;
      ok = false;
    }
    return ok;
  }

  // What the editor does not show of a stored initiative, posted as stored (a change only).
  function keepStored(fd, r) {
    var flag = function (v) { return v ? "true" : "false"; };
    ["ProblemStatement", "ProjectDriver", "InvestmentId", "ProjectClassification", "DisplayProgress",
     "MetricBenchmark", "AdoptionScoreDenomination", "UsefulResources", "ProgressCompletion", "PlannedCost",
     "ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget", "ClientExperienceCurrent", "ClientExperienceTarget",
     "OperationalImprovementCurrent", "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget",
     "TurnAroundTimeCurrent", "TurnAroundTimeTarget"].forEach(function (name) { fd.append(name, textOf(r[name])); });
    fd.append("TechnologyLead", listOf(r.TechnologyLead).join(", "));
    fd.append("CompletedDate", eightDigits(r.CompletedDate));
    fd.append("EX", flag(r.EX)); fd.append("OE", flag(r.OE)); fd.append("IsGlobal", flag(r.IsGlobal));
    [["Region", "regiontotal", "region"], ["Country", "countrytotal", "country"]].forEach(function (g) {
      var list = listOf(r[g[0]]);
      fd.append(g[1], String(list.length));
      list.forEach(function (v, i) { fd.append(g[2] + i, textOf(v)); });
    });
  }

  // A stored record's mapping row as the save reads it, its record id last.
  function storedMap(r) {
    return [r.LifeCycleId, r.SubLifeCycleId, r.BusinessDriverId, r.BusinessDriverImpact,
            textOf(r.BusinessImpact).replace(/\|/g, "/"), r.type, r.SCCategory, r._id || r.Id].map(textOf).join("|");
  }

  function formData() {
    var fd = new FormData(), type = byId("initiative-type").value, year = lists && lists.SCYear || new Date().getFullYear();
    var first = editing && editing[0];
    ["mode", "Id", "InitiativeID", "ProjectName", "ProjectDescription", "ProjectManager",
     "AccountableExecutive"].forEach(function (name) { fd.append(name, form.elements[name].value); });
    fd.append("StartDate", eightDigits(byId("initiative-start").value));
    fd.append("FinishDate", eightDigits(byId("initiative-finish").value));
    fd.append("SetAsComplete", byId("initiative-complete").checked ? "true" : "false");
    fd.append("IsInitiativeTracked", byId("initiative-tracked").checked ? "true" : "false");
    fd.append("Sponsor", byId("initiative-sponsor").value);
    fd.append("CBLedInitiatives", type === "CBLED" ? "true" : "false");
    if (first) keepStored(fd, first);
    else {
      fd.append("EX", "false"); fd.append("OE", "false"); fd.append("IsGlobal", "false");
      fd.append("regiontotal", "0"); fd.append("countrytotal", "0");
    }
    fd.append("SCYear", String(year));
    var others = editing ? editing.slice(1) : [];
    fd.append("maptotal", String(1 + others.length));
    fd.append("Map0", [byId("initiative-lifecycle").value, byId("initiative-sublifecycle").value,
                       byId("initiative-driver").value, byId("initiative-impact").value,
                       byId("initiative-business-impact").value.replace(/\|/g, "/"), type,
                       byId("initiative-category").value, first ? textOf(first._id || first.Id) : ""].join("|"));
    var stored = {};
    listOf(first && first.KeyMetrics).forEach(function (k) { stored[k.BMId] = k; });
    var metrics = Array.prototype.map.call(byId("initiative-metrics").querySelectorAll("input:checked"), function (b) {
      var k = stored[b.value];
      return k ? [k.BMId, k.DirectIndirect, k.SCYear].join(",") : b.value + ",1," + year;
    });
    fd.append("KeyMetrics0", metrics.join("|"));
    others.forEach(function (r, i) {
      fd.append("Map" + (i + 1), storedMap(r));
      fd.append("KeyMetrics" + (i + 1), metricsText(r.KeyMetrics));
    });
    var rows = Array.prototype.filter.call(byId("initiative-milestone-rows").rows, function (tr) {
      return tr.querySelector("input").value.trim();
    });
    fd.append("milestonetotal", String(rows.length));
    rows.forEach(function (tr, i) {
      var v = tr.querySelectorAll("input"), m = tr.__milestone || {};
      fd.append("Milestone" + i, v[0].value.trim());
      fd.append("MilestoneStartDate" + i, eightDigits(v[1].value));
      fd.append("MilestoneEndDate" + i, eightDigits(v[2].value));
      fd.append("MilestoneSeq" + i, String(i + 1));
      if (tr.__milestone) {
        fd.append("MilestoneCountry" + i, listOf(m.Country).join("|"));
        fd.append("MilestoneCompleted" + i, m.Completed ? "true" : "false");
        fd.append("MilestoneCompletedDate" + i, eightDigits(m.CompletedDate));
      }
    });
    var files = byId("initiative-files").files, description = byId("initiative-file-description").value;
    fd.append("filetotal", String(files.length));
    Array.prototype.forEach.call(files, function (f, j) {
      fd.append("FileUpload" + j, f, f.name);
      fd.append("FileDescription" + j, description);
    });
    return fd;
  }

  function save(ev) {
    ev.preventDefault();
    if (!check()) return;
    var request = fetch("/web-cb/initiative/save", { method: "POST", credentials: "same-origin", body: formData() })
        .then(WebCb.readAnswer)
        .then(function (res) {
          if (res && res.success) {
            dialog.close();
            document.dispatchEvent(new CustomEvent("webcb:initiative-saved", { detail: res.data }));
            var status = byId("dashboard-status") || byId("initiatives-status");
            if (status) WebCb.showStatus(status, "The initiative \u201c" + (res.data && res.data.ProjectName || "") +
                                                 "\u201d was saved.", "ok");
            return;
          }
          var text = res && (res.message || res.Message) || "The initiative was not saved.";
          WebCb.showFailure("initiative-status", text);
        })
        .catch(function (e) { WebCb.showFailure("initiative-status", e.message); });
    WebCb.busy("initiative-save", request);
  }

  // Where a stored file of the initiative downloads from (the readers of the register only).
  function attachmentURL(initiativeID, fileName) {
    return "/web-cb/initiative/downloadattachment?InitiativeID=" + encodeURIComponent(initiativeID) +
           "&File=" + encodeURIComponent(fileName);
  }
  // The stored initiative's files under their own names, each a download link.
  function showStoredFiles(records) {
    var list = byId("initiative-stored-files"), seen = {};
    list.textContent = "";
    (records || []).forEach(function (r) {
      listOf(r.Attachments).forEach(function (a) {
        var name = a && (a.FileName || a.filename);
        if (!name || seen[name]) return;
        seen[name] = true;
        var li = el("li");
        li.appendChild(el("a", name, { href: attachmentURL(r.InitiativeID, name), download: name, "data-download": name }));
        var d = a.Description || a.description;
        if (d) li.appendChild(document.createTextNode(" – " + d));
        list.appendChild(li);
      });
    });
    byId("initiative-stored-files-field").hidden = !list.children.length;
  }

  // The editor for a new initiative (no source), a copy of `source`, or with `records` (the stored
  // records of one initiative, `source` the first) a change of it.
  function open(source, records) {
    form.reset();
    clearErrors();
    Array.prototype.forEach.call(form.querySelectorAll("#initiative-form option[data-added]"),
                                 function (o) { o.remove(); });
    editing = records || null;
    showStoredFiles(editing);
    byId("initiative-milestone-rows").textContent = "";
    byId("initiative-mode").value = editing ? "edit" : source ? "copyclone" : "new";
    byId("initiative-source-id").value = source ? source.Id || source._id || "" : "";
    byId("initiative-source-number").value = source ? source.InitiativeID || "" : "";
    byId("initiative-editor-title").textContent = editing ? "Change initiative " + source.InitiativeID :
                                                  source ? "Copy of initiative " + source.InitiativeID : "New initiative";
    return loadLists().then(function () {
      if (source) {
        byId("initiative-name").value = (editing ? "" : "Copy of ") + (source.ProjectName || "");
        byId("initiative-description").value = source.ProjectDescription || "";
        byId("initiative-start").value = String(source.StartDate || "").slice(0, 10);
        byId("initiative-finish").value = String(source.FinishDate || "").slice(0, 10);
        byId("initiative-manager").value = (source.ProjectManager || []).join(",");
        byId("initiative-executive").value = listOf(source.AccountableExecutive).join(", ");
        byId("initiative-complete").checked = !!source.SetAsComplete;
        byId("initiative-tracked").checked = !!source.IsInitiativeTracked;
        choose(byId("initiative-impact"), source.BusinessDriverImpact || "Primary");
        byId("initiative-category").value = source.SCCategory || "";
        byId("initiative-lifecycle").value = source.LifeCycleId || "";
        byId("initiative-type").value = source.type === "BANKWIDE" ? "BANKWIDE" : "CBLED";
        choose(byId("initiative-business-impact"), source.BusinessImpact);
        choose(byId("initiative-sponsor"), source.Sponsor);
        showStages(source.SubLifeCycleId);
        showMetrics((source.KeyMetrics || []).map(function (k) { return k.BMId; }));
        byId("initiative-driver").value = source.BusinessDriverId || "";
        (source.Milestones || []).forEach(addMilestone);
      } else {
        showMetrics();
        showStages();
      }
      if (!byId("initiative-milestone-rows").rows.length) addMilestone();
      if (!dialog.open) dialog.showModal();
      byId("initiative-name").focus();
    }).catch(function (e) {
      var status = byId("dashboard-status");
      if (status) WebCb.showFailure(status, "The editor's lists could not be read: " + e.message);
    });
  }

  byId("initiative-category").addEventListener("change", function () { showMetrics(); });
  byId("initiative-lifecycle").addEventListener("change", function () { showStages(); });
  byId("initiative-add-milestone").addEventListener("click", function () { addMilestone(); });
  byId("initiative-cancel").addEventListener("click", function () { dialog.close(); });
  form.addEventListener("submit", save);
  // A change of the initiative of one of its records: all its records read, the editor opened with them.
  function openEdit(record) {
    return WebCb.post("initiative/getbyinitiativeid", { Id: String(record.InitiativeID || "") }).then(WebCb.data).then(function (records) {
      if (!records || !records.length) throw new Error("The initiative is no longer stored.");
      var id = record._id || record.Id;
      records.sort(function (a, b) { return (a._id === id ? 0 : 1) - (b._id === id ? 0 : 1); });
      records.forEach(function (r) { r.Id = r._id || r.Id; });
      return open(records[0], records);
    });
  }

  window.WebCbInitiativeEditor = { open: function () { return open(null); }, openCopy: function (s) { return open(s); },
                                   openEdit: openEdit };

  // The copy: the number of the initiative, its first record read, the editor opened with it.
  var clone = byId("initiative-clone"), cloneForm = byId("initiative-clone-form");
  if (clone && cloneForm) {
    cloneForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var number = byId("initiative-clone-number").value.trim();
      WebCb.showFieldError("initiative-clone-number", "");
      if (!/^\d+$/.test(number)) { WebCb.showFieldError("initiative-clone-number", "Give the initiative's number."); return; }
      WebCb.post("initiative/getbyinitiativeid", { Id: number }).then(WebCb.data).then(function (records) {
        if (!records || !records.length) { WebCb.showFieldError("initiative-clone-number", "No initiative has that number."); return; }
        clone.close();
        var r = records[0];
        r.Id = r._id || r.Id;
        open(r);
      }).catch(function (e) { WebCb.showFieldError("initiative-clone-number", e.message); });
    });
    byId("initiative-clone-cancel").addEventListener("click", function () { clone.close(); });
    window.WebCbInitiativeClone = { open: function () { cloneForm.reset(); clone.showModal(); } };
  }
})();
