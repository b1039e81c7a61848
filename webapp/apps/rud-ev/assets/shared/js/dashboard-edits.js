// The dashboard's writes: an initiative's comments with the log of each comment and its move to another
// life cycle (the initiative's records read whole through dashboard/initiativerecords, so that a move
// posts every field back), the driver summary's editor, the execution tracker's rows, and "Save as PDF"
// (the page posted as a document of its texts, tables and charts, which the server writes on A4 pages,
// beside the part of the page in view drawn into one PNG picture as the route has always taken it; the
// answered link is opened below /rud-ev/static/download/). Opening the tracker is recorded through
// dashboard/saveactionlog. The server's gates decide every write again.
(function () {
  "use strict";
  var el = RudEv.el, byId = function (id) { return document.getElementById(id); };
  var page = byId("dashboard-page");
  if (!page) return;

  function list(v) { return Array.isArray(v) ? v : []; }
  function text(v) { return v === undefined || v === null ? "" : String(v); }
  function idText(v) { return v && typeof v === "object" ? text(v.$oid || v.Hex || "") : text(v); }
  function say(id, message, kind) { RudEv.showStatus(id, message, kind || (message ? "ok" : "")); }
  function fail(id) { return function (e) { RudEv.showStatus(id, e && e.message ? e.message : String(e)); }; }
  function option(select, value, label) { select.appendChild(el("option", label, { value: value })); }
  function pad(n) { return (n < 10 ? "0" : "") + n; }
  // The input-date text of a comment as the page writes it ("2026-06-15 10:04:05", the reader's clock).
  function stamp(d) {
    return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " " + pad(d.getHours()) + ":" +
      pad(d.getMinutes()) + ":" + pad(d.getSeconds());
  }
  // A failure ResultInfo's text thrown; any other answer given back.
  function plain(res, what) {
    if (res && typeof res === "object" && res.IsError) throw new Error(res.Message || what + " failed.");
    return res;
  }
  function dashboard() { return window.RudEvDashboard || { panel: function () { return {}; }, projects: function () { return []; } }; }
  function message(tbody, columns, words) {
    tbody.textContent = "";
    tbody.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", words, { colspan: String(columns) }));
  }
  var STATUS_WORD = { red: "Red", amber: "Amber", green: "Green" };
  function statusCell(word) {
    var td = el("td");
    var s = STATUS_WORD[text(word).toLowerCase()];
    if (s && window.RudEvCharts) td.appendChild(RudEvCharts.chip(s)); else td.textContent = text(word) || "–";
    return td;
  }

  // ---- the life cycles of the panel (codes under "Id", stages under "sublc") ----

  function lifeCycles() { return list(dashboard().panel().MasterLifeCycle); }
  function cycleCode(c) { return text(c.LifeCycleId || c.Id); }
  function cycleOf(code) { return lifeCycles().filter(function (c) { return cycleCode(c) === text(code); })[0] || null; }
  function stagesOf(code) { var c = cycleOf(code); return c ? list(c.SubLC || c.sublc) : []; }
  function cycleName(code) { var c = cycleOf(code); return c ? text(c.Name) || cycleCode(c) : (code ? text(code) : "(none)"); }
  function stageName(code, stage) {
    var s = stagesOf(code).filter(function (x) { return text(x.Id) === text(stage); })[0];
    return s ? text(s.Name) || text(s.Id) : text(stage);
  }

  // ---- comments, their log and the move ----

  var edits = byId("initiative-edits");
  var canMove = edits && edits.getAttribute("data-can-update") === "true";
  var pick = byId("edits-initiative");
  var record = null;  // the chosen record, whole, as initiativerecords answers it

  function fillPicker(keepNumber) {
    var before = pick.value, projects = dashboard().projects();
    var wanted = keepNumber ? projects.filter(function (p) { return text(p.InitiativeID) === keepNumber; })[0] : null;
    pick.textContent = "";
    if (!projects.length) option(pick, "", "No initiative on the panel");
    projects.forEach(function (p) {
      option(pick, idText(p._id), (p.ProgramName || "(no name)") + " (" + text(p.InitiativeID) + ")");
    });
    if (wanted) pick.value = idText(wanted._id);
    else if (before && projects.some(function (p) { return idText(p._id) === before; })) pick.value = before;
    return showChosen();
  }
  function chosenProject() {
    var id = pick.value;
    return dashboard().projects().filter(function (p) { return idText(p._id) === id; })[0] || null;
  }
  function showChosen() {
    var p = chosenProject();
    byId("edits-detail").hidden = true;
    byId("edits-log").hidden = true;
    record = null;
    if (!p) { edits.setAttribute("data-loaded", ""); return Promise.resolve(); }
    edits.removeAttribute("data-loaded");
    say("edits-status", "");
    return RudEv.post("dashboard/initiativerecords", { InitiativeID: text(p.InitiativeID) }).then(RudEv.data).then(function (rows) {
      record = list(rows).filter(function (r) { return text(r.Id) === idText(p._id); })[0] || null;
      if (!record) throw new Error("The initiative was changed meanwhile; apply the filter again.");
      drawRecord();
      edits.setAttribute("data-loaded", "");
    }).catch(function (e) {
      fail("edits-status")(e);
      edits.setAttribute("data-loaded", "");
    });
  }
  function drawRecord() {
    byId("edits-detail").hidden = false;
    byId("edits-stage").textContent = cycleName(record.LifeCycleId) +
      (record.SubLifeCycleId ? " / " + stageName(record.LifeCycleId, record.SubLifeCycleId) : "");
    drawComments();
    var moveTo = byId("edits-move-lifecycle");
    if (moveTo) {
      moveTo.textContent = "";
      option(moveTo, "", "Choose…");
      lifeCycles().forEach(function (c) { option(moveTo, cycleCode(c), text(c.Name) || cycleCode(c)); });
      moveTo.value = text(record.LifeCycleId);
      fillStages();
    }
  }
  function drawComments() {
    var tbody = byId("edits-comment-rows"), comments = list(record.CommentList);
    if (!comments.length) { message(tbody, 4, "No comments yet."); return; }
    tbody.textContent = "";
    comments.forEach(function (c) {
      var tr = el("tr");
      tr.appendChild(el("td", c.Comment));
      tr.appendChild(el("td", c.Username || "–"));
      tr.appendChild(el("td", PxqDates.time(c.DateInput) || c.DateInput || "–"));
      var td = el("td"), show = el("button", "Show the log", { type: "button", "class": "button button-quiet" });
      show.addEventListener("click", function () { showLog(c, show); });
      td.appendChild(show);
      tr.appendChild(td);
      tbody.appendChild(tr);
    });
  }
  function showLog(c, button) {
    var box = byId("edits-log"), tbody = byId("edits-log-rows");
    byId("edits-log-title").textContent = "Log of the comment by " + (c.Username || "–") + " of " + (PxqDates.time(c.DateInput) || c.DateInput || "–");
    box.hidden = false;
    box.removeAttribute("data-entries");
    say("edits-log-status", "");
    message(tbody, 4, "Loading…");
    return RudEv.busy(button, RudEv.post("dashboard/logcommentget", { Username: text(c.Username), DateInput: text(c.DateInput) })
      .then(function (res) {
        res = plain(res, "Reading the log");
        var entries = list(res && res.Data);
        if (!entries.length) message(tbody, 4, "Nothing is logged for this comment.");
        else {
          tbody.textContent = "";
          entries.forEach(function (e) {
            var tr = el("tr"), cm = e.Comment || {};
            tr.appendChild(el("td", e.Action || "–"));
            tr.appendChild(el("td", cm.Comment));
            tr.appendChild(el("td", cm.Username || "–"));
            tr.appendChild(el("td", PxqDates.time(cm.DateInput) || cm.DateInput || "–"));
            tbody.appendChild(tr);
          });
        }
        box.setAttribute("data-entries", String(entries.length));
      }).catch(function (e) { message(tbody, 4, "The log could not be read."); fail("edits-log-status")(e); }));
  }
  var commentForm = byId("edits-comment-form");
  if (commentForm) commentForm.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var box = byId("edits-comment"), words = box.value.trim();
    RudEv.showFieldError(box, words ? "" : "Write the comment first.");
    if (!record || !words) return;
    var now = new Date();
    var added = { Username: "", DateInput: stamp(now), Comment: words, Updated_Date: now.toISOString().replace(/\.\d{3}Z$/, "Z"),
                  Updated_By: "" };
    var comments = list(record.CommentList).concat([added]);
    say("edits-comment-status", "Saving…", "notice");
    RudEv.busy("edits-comment-save", RudEv.post("dashboard/commentsave", { Id: record.Id, CommentList: comments }).then(function (res) {
      if (res === "error") throw new Error("The initiative has no id; apply the filter again.");
      var saved = RudEv.data(res);
      if (!saved || text(saved.Id) !== text(record.Id)) throw new Error("The comment was not saved.");
      record.CommentList = list(saved.CommentList);
      var mine = record.CommentList[record.CommentList.length - 1];
      box.value = "";
      drawComments();
      // The comment's log entry, under the author the server gave it.
      return RudEv.post("dashboard/logcommentsave", { IdInitiative: record.Id, Comment: mine, Action: "Insert" }).then(function (r) {
        r = plain(r, "Logging the comment");
        if (!r || r.Res !== "OK") throw new Error("The comment is saved, but its log entry is not.");
        say("edits-comment-status", "The comment is saved.", "ok");
      });
    }).catch(fail("edits-comment-status")));
  });
  function fillStages() {
    var moveTo = byId("edits-move-lifecycle"), stage = byId("edits-move-stage");
    if (!moveTo || !stage) return;
    stage.textContent = "";
    option(stage, "", "(no stage)");
    stagesOf(moveTo.value).forEach(function (s) { option(stage, text(s.Id), text(s.Name) || text(s.Id)); });
    if (record && text(record.LifeCycleId) === moveTo.value) stage.value = text(record.SubLifeCycleId);
  }
  var moveForm = byId("edits-move-form");
  if (moveForm) {
    byId("edits-move-lifecycle").addEventListener("change", fillStages);
    moveForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var moveTo = byId("edits-move-lifecycle");
      RudEv.showFieldError(moveTo, moveTo.value ? "" : "Choose the life cycle.");
      if (!record || !moveTo.value) return;
      var moved = JSON.parse(JSON.stringify(record));
      moved.LifeCycleId = moveTo.value;
      moved.SubLifeCycleId = byId("edits-move-stage").value;
      var target = cycleName(moved.LifeCycleId);
      say("edits-move-status", "Moving…", "notice");
      RudEv.busy("edits-move-save", RudEv.post("dashboard/moveupdate", moved).then(function (res) {
        res = plain(res, "The move");
        if (!res || res.Res !== "OK") throw new Error("The initiative was not moved.");
        keepNumber = text(moved.InitiativeID);
        movedTo = target;
        return dashboard().refresh();
      }).catch(fail("edits-move-status")));
    });
  }
  // After a move the panel is read again: the moved initiative stays chosen under its new id.
  var keepNumber = "", movedTo = "";
  if (edits) {
    pick.addEventListener("change", showChosen);
    document.addEventListener("rudev:panel-loaded", function () {
      var number = keepNumber, target = movedTo;
      keepNumber = movedTo = "";
      fillPicker(number).then(function () {
        if (target && record) say("edits-move-status", "Moved to " + target + ".", "ok");
      });
    });
  }

  // ---- the driver summary's editor ----

  var driverForm = byId("driver-form"), drivers = [], categories = [], keepDriver = null;
  function chosenDriver() {
    var id = byId("driver-pick").value;
    return drivers.filter(function (d) { return text(d.Id) === id; })[0] || null;
  }
  function showDriver() {
    var d = chosenDriver() || {};
    byId("driver-code").value = text(d.Idx);
    byId("driver-name").value = text(d.Name);
    byId("driver-type").value = text(d.Type);
    byId("driver-parent").value = text(d.Parentid);
    byId("driver-category").value = text(d.Category);
    byId("driver-seq").value = d.Seq === undefined ? "" : text(d.Seq);
    var metrics = list(d.BusinessMetrics).length;
    byId("driver-metrics").textContent = d.Id ? (metrics ? metrics + " key metric(s) stay with the row." : "The row has no key metrics.") : "";
  }
  // The business-driver master: a pick fills the row's code, name, type and order from it.
  var masterDrivers = [];
  function loadMasterDrivers() {
    var pick = byId("driver-master");
    if (!pick) return Promise.resolve();
    return RudEv.post("m/getbusinessdriverlist", { Skip: 0, Take: 0, Sort: [{ Field: "Seq", Dir: "asc" }] }).then(function (res) {
      if (!res || typeof res !== "object" || !Array.isArray(res.Data)) throw new Error("no list");
      masterDrivers = res.Data;
      pick.textContent = "";
      option(pick, "", masterDrivers.length ? "Choose a business driver" : "The master has no business drivers yet");
      masterDrivers.forEach(function (d, i) {
        option(pick, String(i), (text(d.BusinessDriverId) ? text(d.BusinessDriverId) + " \u2013 " : "") + (text(d.Name) || "(no name)"));
      });
      byId("driver-master-hint").textContent = "Code, name, type and order are taken from the business-driver master" +
        " (Masters page, Business drivers).";
    }).catch(function () {
      pick.textContent = "";
      option(pick, "", "The business-driver master could not be read");
      byId("driver-master-hint").textContent = "Type the code and name as the business-driver master holds them.";
    });
  }
  function takeMasterDriver() {
    var d = masterDrivers[Number(byId("driver-master").value)];
    if (!d || byId("driver-master").value === "") return;
    byId("driver-code").value = text(d.BusinessDriverId);
    byId("driver-name").value = text(d.Name);
    byId("driver-type").value = text(d.Type);
    byId("driver-seq").value = d.Seq === undefined || d.Seq === null ? "" : text(d.Seq);
    RudEv.showFieldError(byId("driver-name"), "");
  }
  function fillDrivers() {
    drivers = list(dashboard().panel().AllSummaryBusinessDriver);
    var pickDriver = byId("driver-pick"), parent = byId("driver-parent"), before = pickDriver.value;
    pickDriver.textContent = "";
    option(pickDriver, "", "A new row");
    // The parent of a summary row is its scorecard category (the shared agenda, the driver positions and
    // the enabler tasks find a category's drivers by it).
    categories = list(dashboard().panel().BusinessDriverL1).filter(function (c) { return text(c.Idx); });
    parent.textContent = "";
    option(parent, "", "(none)");
    categories.forEach(function (c) { option(parent, text(c.Idx), text(c.Name) || text(c.Idx)); });
    drivers.forEach(function (d) {
      var label = (d.Idx ? d.Idx + " \u2013 " : "") + (d.Name || "(no name)");
      option(pickDriver, text(d.Id), label);
      // A stored parent that is no category stays offered, so a save keeps it.
      if (d.Parentid && !categories.some(function (c) { return text(c.Idx) === text(d.Parentid); }) &&
          !Array.prototype.some.call(parent.options, function (o) { return o.value === text(d.Parentid); }))
        option(parent, text(d.Parentid), (text(d.Parentname) || text(d.Parentid)) + " (not a scorecard category)");
    });
    if (keepDriver) {
      var found = drivers.filter(function (d) { return text(d.Name) === keepDriver.Name && text(d.Idx) === keepDriver.Idx; })[0];
      pickDriver.value = found ? text(found.Id) : "";
    } else if (drivers.some(function (d) { return text(d.Id) === before; })) {
      pickDriver.value = before;
    }
    showDriver();
    byId("driver-editor").setAttribute("data-loaded", "");
  }
  if (driverForm) {
    byId("driver-pick").addEventListener("change", function () { byId("driver-master").value = ""; showDriver(); });
    byId("driver-master").addEventListener("change", takeMasterDriver);
    loadMasterDrivers();
    document.addEventListener("rudev:panel-loaded", function () {
      var saved = keepDriver;
      fillDrivers();
      keepDriver = null;
      if (saved) say("driver-status", "The row " + saved.Name + " is saved.", "ok");
    });
    driverForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var name = byId("driver-name"), seq = byId("driver-seq");
      RudEv.showFieldError(name, name.value.trim() ? "" : "Name the row.");
      var seqOk = seq.value === "" || /^\d+$/.test(seq.value.trim());
      RudEv.showFieldError(seq, seqOk ? "" : "The order is a whole number.");
      if (!name.value.trim() || !seqOk) return;
      var row = JSON.parse(JSON.stringify(chosenDriver() || {}));
      row.Idx = byId("driver-code").value.trim();
      row.Name = name.value.trim();
      row.Type = byId("driver-type").value.trim();
      row.Parentid = byId("driver-parent").value;
      var parent = categories.filter(function (c) { return text(c.Idx) === row.Parentid; })[0];
      var kept = chosenDriver();
      row.Parentname = parent ? text(parent.Name) : kept && text(kept.Parentid) === row.Parentid ? text(kept.Parentname) : "";
      row.Category = byId("driver-category").value;
      row.Seq = seq.value === "" ? 0 : parseInt(seq.value, 10);
      say("driver-status", "Saving…", "notice");
      RudEv.busy("driver-save", RudEv.post("dashboard/summarybusinessdriversave", row).then(function (res) {
        res = plain(res, "Saving the row");
        if (res !== "success") throw new Error("The row was not saved.");
        keepDriver = { Name: row.Name, Idx: row.Idx };
        document.dispatchEvent(new CustomEvent("rudev:summary-drivers-changed"));
        return dashboard().refresh();
      }).catch(fail("driver-status")));
    });
  }

  // ---- the execution tracker ----

  var tracker = byId("tracker-panel");
  var canEditTracker = tracker && tracker.getAttribute("data-can-edit") === "true";
  var trackerData = { trackers: [], segments: [], lifeCycles: [] }, editing = null;
  function segmentName(id) {
    var s = trackerData.segments.filter(function (x) { return text(x.Id) === text(id); })[0];
    return s ? text(s.Name) || text(s.Id) : (id ? text(id) : "–");
  }
  // A row's life cycle by its code, or by the record's id.
  function trackerCycle(id) {
    return trackerData.lifeCycles.filter(function (c) { return text(c.LifeCycleId) === text(id) || text(c.Id) === text(id); })[0] || null;
  }
  function drawTracker() {
    var tbody = byId("tracker-rows");
    var rows = trackerData.trackers.slice().sort(function (a, b) {
      var ca = trackerCycle(a.LCId), cb = trackerCycle(b.LCId);
      return segmentName(a.SegmentId).localeCompare(segmentName(b.SegmentId)) ||
        ((ca ? ca.Seq : 1e9) - (cb ? cb.Seq : 1e9)) || text(a.Deliverable).localeCompare(text(b.Deliverable));
    });
    if (!rows.length) { message(tbody, 7, "No deliverable is tracked yet."); return; }
    tbody.textContent = "";
    rows.forEach(function (r) {
      var tr = el("tr", null, { "data-tracker": text(r.Id) }), cycle = trackerCycle(r.LCId);
      tr.appendChild(el("th", segmentName(r.SegmentId), { scope: "row" }));
      tr.appendChild(el("td", cycle ? text(cycle.Name) : (text(r.LCId) || "–")));
      tr.appendChild(el("td", r.Deliverable || "–"));
      tr.appendChild(statusCell(r.RAG));
      tr.appendChild(el("td", r.YtdRollouts || "–", { "class": "number" }));
      tr.appendChild(el("td", r.ProgressUpdate || "–"));
      var act = el("td");
      if (canEditTracker) {
        var b = el("button", "Edit", { type: "button", "class": "button button-quiet" });
        b.addEventListener("click", function () { openTrackerForm(r); });
        act.appendChild(b);
      }
      tr.appendChild(act);
      tbody.appendChild(tr);
    });
  }
  function loadTracker() {
    tracker.removeAttribute("data-loaded");
    return RudEv.post("dashboard/getdatatracker", {}).then(RudEv.data).then(function (d) {
      d = d || {};
      trackerData = { trackers: list(d.trackers), segments: list(d.segments), lifeCycles: list(d.lifeCycles) };
      trackerData.lifeCycles.sort(function (a, b) { return (a.Seq || 0) - (b.Seq || 0); });
      drawTracker();
      tracker.setAttribute("data-loaded", "");
    }).catch(function (e) {
      message(byId("tracker-rows"), 7, "The tracker could not be read.");
      fail("tracker-status")(e);
      tracker.setAttribute("data-loaded", "");
    });
  }
  function openTrackerForm(row) {
    var form = byId("tracker-form");
    editing = row || null;
    var seg = byId("tracker-segment"), lc = byId("tracker-lifecycle");
    seg.textContent = "";
    option(seg, "", "Choose…");
    trackerData.segments.forEach(function (s) { option(seg, text(s.Id), text(s.Name) || text(s.Id)); });
    lc.textContent = "";
    option(lc, "", "Choose…");
    trackerData.lifeCycles.forEach(function (c) { option(lc, text(c.LifeCycleId), text(c.Name) || text(c.LifeCycleId)); });
    var r = row || {}, cycle = trackerCycle(r.LCId);
    seg.value = text(r.SegmentId);
    lc.value = cycle ? text(cycle.LifeCycleId) : "";
    byId("tracker-deliverable").value = text(r.Deliverable);
    var rag = STATUS_WORD[text(r.RAG).toLowerCase()] || "";
    byId("tracker-rag").value = rag;
    byId("tracker-ytd").value = text(r.YtdRollouts);
    byId("tracker-progress").value = text(r.ProgressUpdate);
    byId("tracker-form-title").textContent = row ? "Edit the row" : "New row";
    ["tracker-segment", "tracker-lifecycle", "tracker-deliverable", "tracker-ytd"].forEach(function (id) { RudEv.showFieldError(id, ""); });
    say("tracker-form-status", trackerData.segments.length ? "" : "No segment is defined yet: a row needs one. Segments are kept on the masters' page, under Tracker segments.", trackerData.segments.length ? "" : "notice");
    form.hidden = false;
    byId("tracker-add").hidden = true;
    byId("tracker-deliverable").focus();
  }
  if (tracker) {
    loadTracker();
    var trackerTab = byId("tab-tracker");
    if (trackerTab) trackerTab.addEventListener("click", function () {
      RudEv.post("dashboard/saveactionlog", { Module: "Dashboard", Do: "Open Execution Tracker" }).catch(function () {});
    });
    var trackerForm = byId("tracker-form");
    if (trackerForm) {
      byId("tracker-add").addEventListener("click", function () { openTrackerForm(null); });
      var closeTrackerForm = function () { trackerForm.hidden = true; byId("tracker-add").hidden = false; editing = null; };
      byId("tracker-cancel").addEventListener("click", closeTrackerForm);
      trackerForm.addEventListener("submit", function (ev) {
        ev.preventDefault();
        var seg = byId("tracker-segment"), lc = byId("tracker-lifecycle"), del = byId("tracker-deliverable"), ytd = byId("tracker-ytd");
        RudEv.showFieldError(seg, seg.value ? "" : "Choose the segment.");
        RudEv.showFieldError(lc, lc.value ? "" : "Choose the life cycle.");
        RudEv.showFieldError(del, del.value.trim() ? "" : "Name the deliverable.");
        var ytdOk = /^\d*$/.test(ytd.value.trim());
        RudEv.showFieldError(ytd, ytdOk ? "" : "Rollouts to date are a whole number.");
        if (!seg.value || !lc.value || !del.value.trim() || !ytdOk) return;
        var row = { Id: editing ? text(editing.Id) : "", LCId: lc.value, Deliverable: del.value.trim(), SegmentId: seg.value,
                    RAG: byId("tracker-rag").value, YtdRollouts: ytd.value.trim(), ProgressUpdate: byId("tracker-progress").value.trim() };
        say("tracker-form-status", "Saving…", "notice");
        RudEv.busy("tracker-save", RudEv.post("dashboard/savedatatracker", row).then(RudEv.data).then(function () {
          closeTrackerForm();
          return loadTracker().then(function () { say("tracker-status", "The row " + row.Deliverable + " is saved.", "ok"); });
        }).catch(fail("tracker-form-status")));
      });
    }
  }

  // ---- the part of the page in view as one picture, and its PDF ----

  // A colour the page paints (a computed style's value), or "" for none.
  function painted(colour) {
    var c = text(colour).trim();
    return !c || c === "transparent" || /^rgba\(.*,\s*0(\.0+)?\)$/.test(c) ? "" : c;
  }
  function shown(node) { return !!(node && node.offsetParent !== null && node.getClientRects().length); }
  // Draws a table as the page shows it: its cells on a grid (spans kept), each in its background colour,
  // a status marker in its own colour before its word; gives the height drawn. Rows below `bottom` are
  // left out.
  function drawTable(ctx, table, x, y, width, bottom) {
    var rowH = 40, taken = [], cells = [], columns = 0;
    var rows = Array.prototype.filter.call(table.rows, shown);
    rows.forEach(function (tr, r) {
      taken[r] = taken[r] || [];
      var c = 0;
      Array.prototype.forEach.call(tr.cells, function (cell) {
        while (taken[r][c]) c++;
        var rs = Math.max(1, cell.rowSpan || 1), cs = Math.max(1, cell.colSpan || 1);
        for (var i = 0; i < rs; i++) for (var j = 0; j < cs; j++) { taken[r + i] = taken[r + i] || []; taken[r + i][c + j] = true; }
        cells.push({ cell: cell, r: r, c: c, rs: rs, cs: cs });
        c += cs;
        columns = Math.max(columns, c);
      });
    });
    var count = Math.max(0, Math.min(rows.length, Math.floor((bottom - y) / rowH)));
    var cellW = width / Math.max(1, columns);
    cells.forEach(function (e) {
      if (e.r >= count) return;
      var cx = x + e.c * cellW, cy = y + e.r * rowH, cw = e.cs * cellW, ch = Math.min(e.rs, count - e.r) * rowH;
      var style = window.getComputedStyle(e.cell), background = painted(style.backgroundColor);
      if (background) { ctx.fillStyle = background; ctx.fillRect(cx, cy, cw - 2, ch - 2); }
      ctx.strokeStyle = "#d5dbe3";
      ctx.strokeRect(cx, cy + ch - 1, cw, 0);
      var tx = cx + 8, chip = e.cell.querySelector(".status-chip");
      if (chip) {
        var colour = painted(window.getComputedStyle(chip).getPropertyValue("--chip")) || "#9aa3b2";
        ctx.fillStyle = colour;
        ctx.fillRect(tx, cy + 8, 24, 24);
        tx += 32;
      }
      ctx.fillStyle = painted(style.color) || "#1d2b3a";
      ctx.font = (e.cell.tagName === "TH" ? "bold " : "") + "22px sans-serif";
      ctx.fillText(window.PxqDocument.textOf(e.cell), tx, cy + 10, Math.max(10, cx + cw - tx - 6));
    });
    return count * rowH;
  }
  // The page's title, then the tab in view: its tiles, charts and tables (status colours kept), onto one
  // canvas in the proportions of an A2 portrait page; gives the PNG data text.
  function drawDashboard() {
    var width = 2380, height = Math.round(width * 594 / 420), margin = 60;
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    var ctx = canvas.getContext("2d");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.textBaseline = "top";
    var y = margin;
    ctx.fillStyle = "#1d2b3a";
    ctx.font = "bold 56px sans-serif";
    ctx.fillText("Scorecard & Initiatives", margin, y);
    var root = Array.prototype.filter.call(page.querySelectorAll("[role=tabpanel]"), function (p) { return !p.hidden; })[0] || page;
    var tab = root.getAttribute("aria-labelledby") ? byId(root.getAttribute("aria-labelledby")) : null;
    ctx.font = "28px sans-serif";
    ctx.fillText((tab ? tab.textContent.trim() + " \u2013 " : "") + "as of " + PxqDates.time(new Date()), margin, y + 72);
    y += 140;
    var tiles = Array.prototype.filter.call(root.querySelectorAll(".tile"), shown);
    var perRow = 6, tileW = (width - 2 * margin - (perRow - 1) * 20) / perRow;
    tiles.forEach(function (t, i) {
      var x = margin + (i % perRow) * (tileW + 20), ty = y + Math.floor(i / perRow) * 150;
      ctx.fillStyle = "#eef3f8";
      ctx.fillRect(x, ty, tileW, 130);
      ctx.fillStyle = "#1d2b3a";
      ctx.font = "bold 50px sans-serif";
      var value = t.querySelector(".tile-value"), label = t.querySelector(".tile-label");
      ctx.fillText(value ? value.textContent : "", x + 16, ty + 14);
      ctx.font = "24px sans-serif";
      ctx.fillText(label ? label.textContent : "", x + 16, ty + 86, tileW - 32);
    });
    if (tiles.length) y += Math.ceil(tiles.length / perRow) * 150 + 20;
    var charts = Array.prototype.filter.call(root.querySelectorAll("canvas"), function (c) { return c.width && c.height && shown(c); });
    var chartW = (width - 2 * margin - 40) / 2, col = 0, rowH = 0;
    charts.forEach(function (c) {
      var h = Math.min(900, chartW * c.height / c.width);
      ctx.drawImage(c, margin + col * (chartW + 40), y, chartW, h);
      rowH = Math.max(rowH, h);
      if (++col === 2) { col = 0; y += rowH + 30; rowH = 0; }
    });
    if (col) y += rowH + 30;
    Array.prototype.forEach.call(root.querySelectorAll("table.grid"), function (t) {
      if (!shown(t) || y > height - 200) return;
      var caption = t.querySelector("caption"), section = t.closest("section"), heading = section ? section.querySelector("h2") : null;
      ctx.fillStyle = "#1d2b3a";
      ctx.font = "bold 32px sans-serif";
      ctx.fillText(heading ? heading.textContent : (caption ? caption.textContent : ""), margin, y);
      y += 48;
      y += drawTable(ctx, t, margin, y, width - 2 * margin, height - margin) + 30;
    });
    return canvas.toDataURL("image/png");
  }
  // The dashboard as a document (PxqDocument, the shared page scripts), which the server writes on A4
  // pages in place of the picture: the page's title and date, then a section per tab offered, each with
  // the choices of its filter and pickers, its tiles, charts and tables (typed values as text, status
  // colours kept) in the order the tab shows them.
  function dashboardDocument() {
    var parts = [];
    Array.prototype.forEach.call(page.querySelectorAll(":scope > [role=tabpanel]"), function (part) {
      var tab = byId(part.getAttribute("aria-labelledby"));
      if (!tab || tab.hidden) return;
      parts.push({ heading: tab.textContent, root: part });
    });
    return window.PxqDocument.build({
      title: page.getAttribute("data-page-title") || "Scorecard & Initiatives",
      subtitle: "As of " + PxqDates.time(new Date()),
      parts: parts,
      choices: "#dashboard-filter, #sc-pickers, #sc-edit"
    });
  }
  var pdfButton = byId("dashboard-save-pdf");
  if (pdfButton) pdfButton.addEventListener("click", function () {
    var link = byId("dashboard-pdf-link");
    link.hidden = true;
    say("dashboard-pdf-status", "Drawing the page and saving the PDF…", "notice");
    var body;
    try { body = { ImageData: drawDashboard(), ImageWidth: 2380, ImageHeight: 3366, Document: dashboardDocument() }; }
    catch (e) { fail("dashboard-pdf-status")(e); return; }
    RudEv.busy(pdfButton, RudEv.post("dashboard/saveaspdf", body).then(function (res) {
      res = plain(res, "Saving the PDF");
      var answered = text(res && res.downloadLink), name = answered.slice(answered.lastIndexOf("/") + 1);
      if (!/^[A-Za-z0-9_-]+\.pdf$/.test(name)) throw new Error("The PDF was not saved.");
      link.href = "/rud-ev/static/download/" + name;
      link.hidden = false;
      say("dashboard-pdf-status", "The PDF is ready.", "ok");
    }).catch(fail("dashboard-pdf-status")));
  });
})();
