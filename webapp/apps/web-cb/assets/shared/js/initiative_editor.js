// The dashboard's initiative editor: its lists from dashboard/editorlists, the fields checked at the
// fields, and the multipart form of initiative/save (one mapping row, the milestones, the attachments).
// A copy opens the editor filled from initiative/getbyinitiativeid and saves it as a new initiative.
// After a save the document hears "webcb:initiative-saved".
(function () {
  "use strict";
  var el = WebCb.el, byId = function (id) { return document.getElementById(id); };
  var lists = null, dialog = byId("initiative-editor"), form = byId("initiative-form");
  if (!dialog || !form) return;

  function option(select, value, text) { select.appendChild(el("option", text, { value: value })); }
  function resetSelect(select, emptyText) {
    select.textContent = "";
    if (emptyText !== null) option(select, "", emptyText);
  }

  function loadLists() {
    if (lists) return Promise.resolve(lists);
    return WebCb.post("dashboard/editorlists").then(WebCb.data).then(function (d) {
      lists = d || {};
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

  function formData() {
    var fd = new FormData(), type = byId("initiative-type").value, year = lists && lists.SCYear || new Date().getFullYear();
    ["mode", "Id", "InitiativeID", "ProjectName", "ProjectDescription", "StartDate", "FinishDate", "ProjectManager",
     "AccountableExecutive"].forEach(function (name) { fd.append(name, form.elements[name].value); });
    fd.append("SetAsComplete", byId("initiative-complete").checked ? "true" : "false");
    fd.append("CBLedInitiatives", type === "CBLED" ? "true" : "false");
    fd.append("EX", "false"); fd.append("OE", "false"); fd.append("IsGlobal", "false");
    fd.append("regiontotal", "0"); fd.append("countrytotal", "0");
    fd.append("SCYear", String(year));
    fd.append("maptotal", "1");
    fd.append("Map0", [byId("initiative-lifecycle").value, byId("initiative-sublifecycle").value,
                       byId("initiative-driver").value, byId("initiative-impact").value,
                       byId("initiative-business-impact").value.replace(/\|/g, "/"), type,
                       byId("initiative-category").value, ""].join("|"));
    var metrics = Array.prototype.map.call(byId("initiative-metrics").querySelectorAll("input:checked"),
                                           function (b) { return b.value + ",1," + year; });
    fd.append("KeyMetrics0", metrics.join("|"));
    var rows = Array.prototype.filter.call(byId("initiative-milestone-rows").rows, function (tr) {
      return tr.querySelector("input").value.trim();
    });
    fd.append("milestonetotal", String(rows.length));
    rows.forEach(function (tr, i) {
      var v = tr.querySelectorAll("input");
      fd.append("Milestone" + i, v[0].value.trim());
      fd.append("MilestoneStartDate" + i, v[1].value);
      fd.append("MilestoneEndDate" + i, v[2].value);
      fd.append("MilestoneSeq" + i, String(i + 1));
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
            var status = byId("dashboard-status");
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

  function open(source) {
    form.reset();
    clearErrors();
    byId("initiative-milestone-rows").textContent = "";
    byId("initiative-mode").value = source ? "copyclone" : "new";
    byId("initiative-source-id").value = source ? source.Id || source._id || "" : "";
    byId("initiative-source-number").value = source ? source.InitiativeID || "" : "";
    byId("initiative-editor-title").textContent = source ? "Copy of initiative " + source.InitiativeID : "New initiative";
    return loadLists().then(function () {
      if (source) {
        byId("initiative-name").value = "Copy of " + (source.ProjectName || "");
        byId("initiative-description").value = source.ProjectDescription || "";
        byId("initiative-start").value = String(source.StartDate || "").slice(0, 10);
        byId("initiative-finish").value = String(source.FinishDate || "").slice(0, 10);
        byId("initiative-manager").value = (source.ProjectManager || []).join(",");
        byId("initiative-executive").value = (source.AccountableExecutive || [])[0] || "";
        byId("initiative-category").value = source.SCCategory || "";
        byId("initiative-lifecycle").value = source.LifeCycleId || "";
        byId("initiative-type").value = source.type === "BANKWIDE" ? "BANKWIDE" : "CBLED";
        byId("initiative-business-impact").value = source.BusinessImpact || "";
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
  window.WebCbInitiativeEditor = { open: function () { return open(null); }, openCopy: open };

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
