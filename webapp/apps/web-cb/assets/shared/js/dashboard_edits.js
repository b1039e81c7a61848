// The dashboard's initiative actions: an initiative's comments with the log of each comment, moving an
// initiative to another life-cycle stage, editing a business-driver row of the summary, and saving the
// dashboard as a PDF (the page posted as a document of its texts, tables and charts, which the server
// writes as an A4 document, beside the page drawn into one picture as the route has always taken it;
// the PDF opened from the answered link). The server's gates decide every write again.
(function () {
  "use strict";
  var W = window.WebCb, el = W.el;
  var panel = document.getElementById("dashboard-edits");
  var user = panel ? panel.getAttribute("data-user") || "" : "";
  var initiatives = {};   // InitiativeID -> its documents as read
  var cycles = [];        // the life-cycle master (codes in LifeCycleId)
  var categoryNames = {}; // the scorecard categories' names by their codes
  var drivers = [];       // the summary's driver rows

  function list(v) { return Array.isArray(v) ? v : []; }
  function byId(id) { return document.getElementById(id); }
  function say(id, text, kind) { W.showStatus(id, text, kind || (text ? "ok" : "")); }
  function fail(id) { return function (e) { W.showFailure(id, e && e.message ? e.message : String(e)); }; }
  // A plain answer of the edits: a bare value, or a failure ResultInfo whose text is thrown.
  function plain(res, what) {
    if (res && typeof res === "object" && res.IsError) throw new Error(res.Message || what + " failed.");
    return res;
  }
  function option(value, text) { var o = el("option", text); o.value = value; return o; }
  function pad(n) { return (n < 10 ? "0" : "") + n; }
  function stamp(d) {
    return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " " + pad(d.getHours()) + ":" +
      pad(d.getMinutes()) + ":" + pad(d.getSeconds());
  }
  function newId() {
    var hex = "";
    for (var i = 0; i < 24; i++) hex += Math.floor(Math.random() * 16).toString(16);
    return hex;
  }
  // A stage of a life cycle by its name, or its code when the life cycle names none.
  function stageName(cycle, id) {
    for (var i = 0; i < cycles.length; i++) {
      if (String(cycles[i].LifeCycleId) !== String(cycle)) continue;
      var subs = cycles[i].SubLC || [];
      for (var j = 0; j < subs.length; j++) if (String(subs[j].Id) === String(id)) return subs[j].Name || String(id);
    }
    return String(id);
  }
  function cycleName(id) {
    for (var i = 0; i < cycles.length; i++) if (String(cycles[i].LifeCycleId) === String(id)) return cycles[i].Name;
    return id ? String(id) : "(none)";
  }

  // ---- the dashboard as one picture, and its PDF ----

  // A colour the page paints (a computed style's value), or "" for none (transparent).
  function painted(colour) {
    var c = String(colour || "");
    return !c || c === "transparent" || /^rgba\(.*,\s*0(\.0+)?\)$/.test(c) ? "" : c;
  }

  // Draws a table as the page shows it: its cells on a grid (row and column spans kept), each cell in
  // its own background colour (the statuses' among them) and text colour; gives the height drawn. Rows
  // below `bottom` are left out.
  function drawTable(ctx, table, x, y, width, bottom) {
    var rowH = 38, taken = [], cells = [], columns = 0;
    var rows = Array.prototype.slice.call(table.rows);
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
    var shown = Math.max(0, Math.min(rows.length, Math.floor((bottom - y) / rowH)));
    var cellW = width / Math.max(1, columns);
    cells.forEach(function (e) {
      if (e.r >= shown) return;
      var cx = x + e.c * cellW, cy = y + e.r * rowH, cw = e.cs * cellW, ch = Math.min(e.rs, shown - e.r) * rowH;
      var style = window.getComputedStyle(e.cell), background = painted(style.backgroundColor);
      if (background) { ctx.fillStyle = background; ctx.fillRect(cx, cy, cw - 2, ch - 2); }
      ctx.fillStyle = background ? style.color : "#1d2b3a";
      ctx.font = (e.cell.tagName === "TH" ? "bold " : "") + "24px sans-serif";
      ctx.fillText(e.cell.textContent.trim(), cx + 6, cy + 7, Math.max(10, cw - 12));
    });
    return shown * rowH;
  }

  // Draws the page's title, its tiles (with their status colours), its charts, the scorecard's grid with
  // its status colours and the page's tables onto one canvas in the proportions of an A2 portrait page;
  // gives the PNG data text.
  function drawDashboard() {
    var width = 2380, height = Math.round(width * 594 / 420), margin = 60;
    var canvas = document.createElement("canvas");
    canvas.width = width; canvas.height = height;
    var ctx = canvas.getContext("2d");
    ctx.fillStyle = "#ffffff"; ctx.fillRect(0, 0, width, height);
    var y = margin;
    ctx.fillStyle = "#1d2b3a"; ctx.textBaseline = "top";
    ctx.font = "bold 56px sans-serif";
    ctx.fillText("Scorecard & Initiatives", margin, y);
    ctx.font = "28px sans-serif";
    ctx.fillText("As of " + PxqDates.time(new Date()), margin, y + 70);
    y += 140;
    var tiles = document.querySelectorAll("#dashboard-tile-list .tile");
    var tileW = (width - 2 * margin - 8 * 20) / 9;
    Array.prototype.forEach.call(tiles, function (t, i) {
      var x = margin + (i % 9) * (tileW + 20), ty = y + Math.floor(i / 9) * 170;
      ctx.fillStyle = "#eef3f8"; ctx.fillRect(x, ty, tileW, 150);
      var style = window.getComputedStyle(t), mark = painted(style.borderLeftColor);
      if (mark && parseFloat(style.borderLeftWidth) > 0) { ctx.fillStyle = mark; ctx.fillRect(x, ty, 12, 150); }
      ctx.fillStyle = "#1d2b3a"; ctx.font = "bold 54px sans-serif";
      ctx.fillText(t.querySelector(".tile-value").textContent, x + 16, ty + 16);
      ctx.font = "24px sans-serif";
      ctx.fillText(t.querySelector(".tile-label").textContent, x + 16, ty + 100, tileW - 32);
    });
    y += Math.ceil(tiles.length / 9) * 170 + 30;
    var charts = document.querySelectorAll("#dashboard-page canvas");
    var chartW = (width - 2 * margin - 40) / 2, col = 0, rowH = 0;
    Array.prototype.forEach.call(charts, function (c) {
      if (!c.width || !c.height || !c.offsetParent) return;
      var h = chartW * c.height / c.width;
      ctx.drawImage(c, margin + col * (chartW + 40), y, chartW, h);
      rowH = Math.max(rowH, h);
      if (++col === 2) { col = 0; y += rowH + 30; rowH = 0; }
    });
    if (col) y += rowH + 30;
    // The scorecard the page shows (its key metrics with their statuses) first, then the page's tables.
    var tables = [];
    var scorecard = byId("sc-grid"), scorecardPanel = byId("panel-scorecard");
    if (scorecard && scorecardPanel && !scorecardPanel.hidden && scorecard.querySelector("tbody tr:not([data-message])")) {
      var year = byId("sc-year");
      tables.push({ table: scorecard, title: "Scorecard" + (year && year.value ? " " + year.value : "") });
    }
    Array.prototype.forEach.call(document.querySelectorAll("#dashboard-page table.grid"), function (t) {
      if (t.offsetParent) tables.push({ table: t });
    });
    tables.forEach(function (e) {
      if (y > height - 200) return;
      var caption = e.table.querySelector("caption");
      ctx.fillStyle = "#1d2b3a"; ctx.font = "bold 34px sans-serif";
      ctx.fillText(e.title || (caption ? caption.textContent : ""), margin, y);
      y += 50;
      y += drawTable(ctx, e.table, margin, y, width - 2 * margin, height - margin) + 30;
    });
    return canvas.toDataURL("image/png");
  }
  // ---- the dashboard as a document: its text as text, its charts as pictures (the A4 PDF) ----

  // The document (PxqDocument, the shared page scripts): the page's title and date, then a section per
  // tab offered (the initiative actions left out), each with its summary tiles, charts and tables in the
  // order the tab shows them; the scorecard's grid named with its year.
  function dashboardDocument() {
    var parts = [];
    Array.prototype.forEach.call(document.querySelectorAll("#dashboard-page > [role=tabpanel]"), function (part) {
      var tab = byId(part.getAttribute("aria-labelledby"));
      if (!tab || tab.hidden || part.id === "dashboard-part-edits") return;
      parts.push({ heading: tab.textContent, root: part });
    });
    var page = byId("dashboard-page");
    return window.PxqDocument.build({
      title: (page && page.getAttribute("data-page-title")) || "Scorecard & Initiatives",
      subtitle: "As of " + PxqDates.time(new Date()),
      parts: parts,
      tiles: "#dashboard-tile-list .tile",
      skip: function (e) { return e.id === "dashboard-edits"; },
      tableTitle: function (e, title) {
        var year = byId("sc-year");
        return e.id === "sc-grid" && year && year.value ? (title || "Scorecard") + " " + year.value : title;
      }
    });
  }

  var pdfButton = byId("dashboard-save-pdf");
  if (pdfButton) pdfButton.addEventListener("click", function () {
    var link = byId("dashboard-pdf-link");
    link.hidden = true;
    say("dashboard-pdf-status", "Saving the PDF…");
    var picture = drawDashboard();
    var body = { ImageData: picture, ImageWidth: 2380, ImageHeight: 3366, Document: dashboardDocument() };
    W.busy(pdfButton, W.post("dashboard/saveaspdf", body).then(function (res) {
      if (!res || !res.downloadLink) { W.data(res); throw new Error("The PDF was not saved."); }
      link.href = "/web-cb" + res.downloadLink;
      link.hidden = false;
      say("dashboard-pdf-status", "The PDF is ready.", "ok");
      var opened = window.open(link.href, "_blank");
      if (opened) pdfButton.setAttribute("data-opened", link.href);
    }).catch(fail("dashboard-pdf-status")));
  });

  if (!panel) return;

  // ---- the initiative and its document ----

  var pick = byId("edits-initiative"), docPick = byId("edits-document");
  function documents() { return initiatives[pick.value] || []; }
  function current() {
    var docs = documents();
    for (var i = 0; i < docs.length; i++) if (docs[i].Id === docPick.value) return docs[i];
    return docs[0] || null;
  }
  function fillDocuments() {
    docPick.textContent = "";
    documents().forEach(function (d) {
      var category = d.SCCategory ? categoryNames[d.SCCategory] || d.SCCategory : "(no category)";
      docPick.appendChild(option(d.Id, category + " \u2013 " + cycleName(d.LifeCycleId)));
    });
    showDocument();
  }
  function showDocument() {
    var d = current();
    byId("edits-detail").hidden = !d;
    if (!d) return;
    byId("edits-stage").textContent = cycleName(d.LifeCycleId) + (d.SubLifeCycleId ? " / " + stageName(d.LifeCycleId, d.SubLifeCycleId) : "");
    showComments(d);
    var moveTo = byId("edits-move-lifecycle");
    if (moveTo) { moveTo.value = d.LifeCycleId || ""; fillStages(); }
  }
  function loadInitiatives(keep) {
    return W.postTo("/web-cb/initiativemaster/initiativemasterdata", {}).then(function (res) {
      if (!Array.isArray(res)) throw new Error(res && res.Message ? res.Message : "The initiatives could not be read.");
      initiatives = {};
      res.forEach(function (d) { (initiatives[d.InitiativeID] = initiatives[d.InitiativeID] || []).push(d); });
      var before = keep || pick.value;
      pick.textContent = "";
      Object.keys(initiatives).sort(function (a, b) { return Number(a) - Number(b) || a.localeCompare(b); }).forEach(function (n) {
        pick.appendChild(option(n, n + " \u2013 " + (initiatives[n][0].ProjectName || "(no name)")));
      });
      if (before && initiatives[before]) pick.value = before;
      if (!pick.options.length) say("edits-status", "There are no initiatives yet.");
      fillDocuments();
      panel.setAttribute("data-loaded", "1");
    });
  }

  // ---- comments and their log ----

  function showComments(d) {
    var tbody = byId("edits-comment-rows");
    tbody.textContent = "";
    var comments = list(d.CommentList);
    if (!comments.length) { W.tableMessage(tbody, 4, "No comments yet."); return; }
    comments.forEach(function (c) {
      var tr = el("tr");
      tr.appendChild(el("td", c.Comment));
      tr.appendChild(el("td", c.Username));
      tr.appendChild(el("td", PxqDates.time(c.DateInput) || c.DateInput));
      var td = el("td"), show = el("button", "Show the log", { type: "button", "class": "button button-quiet" });
      show.addEventListener("click", function () { showLog(c, show); });
      td.appendChild(show);
      tr.appendChild(td);
      tbody.appendChild(tr);
    });
  }
  function showLog(c, button) {
    var tbody = byId("edits-log-rows");
    byId("edits-log-title").textContent = "Log of the comment by " + c.Username + " of " + (PxqDates.time(c.DateInput) || c.DateInput);
    byId("edits-log").hidden = false;
    W.busy(button, W.post("dashboard/logcommentget", { Username: c.Username, DateInput: c.DateInput }).then(function (res) {
      res = plain(res, "Reading the log");
      tbody.textContent = "";
      var entries = list(res && res.Data);
      if (!entries.length) { W.tableMessage(tbody, 3, "Nothing logged for this comment."); return; }
      entries.forEach(function (e) {
        var tr = el("tr");
        tr.appendChild(el("td", e.Action));
        tr.appendChild(el("td", e.Comment ? e.Comment.Comment : ""));
        tr.appendChild(el("td", e.Comment ? e.Comment.Username : ""));
        tbody.appendChild(tr);
      });
      byId("edits-log").setAttribute("data-entries", String(entries.length));
    }).catch(fail("edits-comment-status")));
  }
  var commentForm = byId("edits-comment-form");
  if (commentForm) commentForm.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var d = current(), box = byId("edits-comment");
    var text = box.value.trim();
    W.showFieldError(box, text ? "" : "Write the comment first.");
    if (!d || !text) return;
    var now = new Date();
    var comment = { Id: newId(), Username: user, DateInput: stamp(now), Comment: text, Updated_Date: now.toISOString(),
                    Updated_By: user };
    var comments = list(d.CommentList).concat([comment]);
    say("edits-comment-status", "Saving…");
    W.busy(byId("edits-comment-save"), W.post("dashboard/commentsave", { Id: d.Id, CommentList: comments }).then(function (res) {
      if (res === "error" || !res || !res.Id) throw new Error(res && res.Message ? res.Message :
        "The comment was not saved: the initiative may have changed; reload it.");
      // The server writes the comment's log entry with the save.
      d.CommentList = list(res.CommentList);
      box.value = "";
      showComments(d);
      say("edits-comment-status", "The comment is saved.", "ok");
    }).catch(fail("edits-comment-status")));
  });

  // ---- moving to another stage ----

  function fillStages() {
    var moveTo = byId("edits-move-lifecycle"), stage = byId("edits-move-stage");
    if (!moveTo || !stage) return;
    stage.textContent = "";
    stage.appendChild(option("", "(no stage)"));
    cycles.forEach(function (c) {
      if (String(c.LifeCycleId) !== moveTo.value) return;
      list(c.SubLC).forEach(function (s) { stage.appendChild(option(s.Id, s.Name)); });
    });
    var d = current();
    if (d && d.LifeCycleId === moveTo.value) stage.value = d.SubLifeCycleId || "";
  }
  var moveForm = byId("edits-move-form");
  if (moveForm) {
    byId("edits-move-lifecycle").addEventListener("change", fillStages);
    moveForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var d = current(), moveTo = byId("edits-move-lifecycle");
      W.showFieldError(moveTo, moveTo.value ? "" : "Choose the life cycle.");
      if (!d || !moveTo.value) return;
      var moved = JSON.parse(JSON.stringify(d));
      moved.LifeCycleId = moveTo.value;
      moved.SubLifeCycleId = byId("edits-move-stage").value;
      say("edits-move-status", "Moving…");
      W.busy(byId("edits-move-save"), W.post("dashboard/moveupdate", moved).then(function (res) {
        res = plain(res, "The move");
        if (!res || res.Res !== "OK") throw new Error("The initiative was not moved.");
        return loadInitiatives(moved.InitiativeID);
      }).then(function () {
        say("edits-move-status", "Moved to " + cycleName(moved.LifeCycleId) + ".", "ok");
      }).catch(fail("edits-move-status")));
    });
  }

  // ---- business-driver rows ----

  var driverPick = byId("edits-driver");
  function fillDrivers(keep) {
    if (!driverPick) return;
    driverPick.textContent = "";
    driverPick.appendChild(option("", "A new driver"));
    drivers.forEach(function (d) { driverPick.appendChild(option(d.Id, (d.Idx ? d.Idx + " \u2013 " : "") + d.Name)); });
    driverPick.value = keep || "";
    showDriver();
  }
  function chosenDriver() {
    for (var i = 0; i < drivers.length; i++) if (drivers[i].Id === driverPick.value) return drivers[i];
    return null;
  }
  function showDriver() {
    var d = chosenDriver() || {};
    byId("edits-driver-code").value = d.Idx || "";
    byId("edits-driver-name").value = d.Name || "";
    byId("edits-driver-category").value = d.Parentid || "";
    byId("edits-driver-type").value = d.Type || "";
  }
  function loadDrivers(keep) {
    return W.postTo("/web-cb/initiativemaster/summarybusinessdriver", {}).then(function (res) {
      if (!Array.isArray(res)) throw new Error(typeof res === "string" ? res : "The drivers could not be read.");
      drivers = res;
      fillDrivers(keep);
    });
  }
  var driverForm = byId("edits-driver-form");
  if (driverForm) {
    driverPick.addEventListener("change", showDriver);
    driverForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var name = byId("edits-driver-name");
      W.showFieldError(name, name.value.trim() ? "" : "Name the driver.");
      if (!name.value.trim()) return;
      var row = JSON.parse(JSON.stringify(chosenDriver() || {}));
      row.Idx = byId("edits-driver-code").value.trim();
      row.Name = name.value.trim();
      row.Parentid = byId("edits-driver-category").value.trim();
      row.Type = byId("edits-driver-type").value.trim();
      say("edits-driver-status", "Saving…");
      W.busy(byId("edits-driver-save"), W.post("dashboard/summarybusinessdriversave", row).then(function (res) {
        res = plain(res, "Saving the driver");
        if (res !== "success") throw new Error("The driver was not saved.");
        return loadDrivers(row.Id);
      }).then(function () { say("edits-driver-status", "The driver " + row.Name + " is saved.", "ok"); })
        .catch(fail("edits-driver-status")));
    });
  }

  // ---- start ----

  pick.addEventListener("change", fillDocuments);
  docPick.addEventListener("change", showDocument);
  var starts = [];
  starts.push(W.postTo("/web-cb/initiativemaster/lclist", {}).then(function (res) {
    cycles = Array.isArray(res) ? res : [];
    var moveTo = byId("edits-move-lifecycle");
    if (!moveTo) return;
    moveTo.appendChild(option("", "Choose…"));
    cycles.forEach(function (c) { moveTo.appendChild(option(c.LifeCycleId, c.Name)); });
  }));
  // The categories' names only label the mappings: without them the codes show.
  starts.push(W.post("dashboard/editorlists").then(W.data).then(function (lists) {
    ((lists && lists.Categories) || []).forEach(function (c) { if (c.Idx) categoryNames[c.Idx] = c.Name || c.Idx; });
  }).catch(function () {}));
  Promise.all(starts).then(function () { return loadInitiatives(); }).catch(fail("edits-status"));
  if (driverForm) loadDrivers().catch(fail("edits-driver-status"));
})();
