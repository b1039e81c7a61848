// The project-portfolio extract import dialog (clarity-upload.html). The chosen files go to
// clarityupload/uploaddocument as "filetotal" and "FileUpload0".."FileUpload<n-1>", with the sending's
// progress shown; then, while the lock flag is up (clarityupload/checkuploadstatus), the running
// import's progress (clarityupload/checkstatus) is shown every 1.5 seconds; when the flag comes down the
// run list (clarityupload/history) is read again. While no import runs, the header shows the last run's
// state, its own percentage and its message (why it failed, in words). Unlock and clear ask first.
(function () {
  "use strict";

  var POLL_MS = 1500;
  var polling = null;
  var runId = "";
  var importing = false;  // the lock flag was up at the last look

  function byId(id) { return document.getElementById(id); }
  function cell(tr, text, cls) {
    var td = document.createElement("td");
    td.textContent = text;
    if (cls) td.className = cls;
    tr.appendChild(td);
    return td;
  }
  // The runs' stored process and status codes as the page names them ("CLARITY" is this import).
  var PROCESS_NAMES = { CLARITY: "Project portfolio import" };
  function statusWord(code) {
    var t = String(code || "");
    return t ? t.charAt(0).toUpperCase() + t.slice(1).toLowerCase() : "";
  }
  // "19 Dec 2026 14:05:09" in the browser's time; "" for a missing or zero time.
  function when(text) {
    if (!text) return "";
    var d = new Date(text);
    if (isNaN(d.getTime()) || d.getUTCFullYear() < 1971) return "";
    return PxqDates.time(d);
  }
  function percent(v) {
    var n = Number(v);
    if (!isFinite(n)) n = 0;
    return (Math.round(n * 10) / 10).toFixed(n % 1 === 0 ? 0 : 1) + " %";
  }

  // The header's view of the last run (the newest of the list) while no import runs.
  function showLast(run) {
    var last = byId("clarity-import-last"), message = byId("clarity-import-message");
    if (importing || !run) {
      last.textContent = "";
      message.hidden = true;
      message.textContent = "";
      if (!importing) {
        byId("clarity-import-progress").hidden = true;
        byId("clarity-import-percent").textContent = "";
      }
      return;
    }
    last.textContent = "\u00b7 last run " + (run.Status || "unknown");
    showProgress(run.Progress);
    message.textContent = run.Message || "";
    message.hidden = !run.Message;
    message.className = "form-status " + (run.Status === "FAIL" ? "error" : "notice");
  }

  function showRuns(runs) {
    showLast(runs[0]);
    var body = byId("clarity-history").tBodies[0];
    body.textContent = "";
    if (!runs.length) {
      var tr = document.createElement("tr");
      cell(tr, "No import has run yet.", "placeholder").colSpan = 7;
      body.appendChild(tr);
      return;
    }
    runs.forEach(function (r) {
      var tr = document.createElement("tr");
      tr.setAttribute("data-status", r.Status || "");
      cell(tr, when(r.Start_Date));
      cell(tr, when(r.Finish_Date));
      cell(tr, r.App || "");
      cell(tr, PROCESS_NAMES[r.ProcessName] || r.ProcessName || "");
      cell(tr, statusWord(r.Status));
      cell(tr, percent(r.Progress), "number");
      cell(tr, r.Message || "");
      body.appendChild(tr);
    });
  }

  // Reads and shows the runs; resolves with them (none after a failed read).
  function loadHistory() {
    return RudEv.post("clarityupload/history").then(function (res) {
      var d = RudEv.data(res) || {};
      var runs = d.Data || [];
      showRuns(runs);
      return runs;
    }).catch(function (e) { RudEv.showStatus("clarity-action-status", e.message, "error"); return []; });
  }

  function showProgress(value) {
    var bar = byId("clarity-import-progress");
    bar.hidden = false;
    bar.value = Math.max(0, Math.min(100, Number(value) || 0));
    byId("clarity-import-percent").textContent = percent(value);
  }

  // One look at the flag and, while it is up, at the run's progress; ends the polling when it comes down.
  function poll() {
    return RudEv.post("clarityupload/checkuploadstatus").then(function (res) {
      var up = RudEv.data(res) === true;
      importing = up;
      byId("clarity-import-flag").textContent = up ? "files delivered, importing" : "idle";
      if (!up) {
        stopPolling();
        runId = "";
        // The loader takes the flag down just before it records how the run ended: a run still
        // processing past its load (progress above 0) is read again until its end is recorded. A run
        // whose load failed stays processing at 0 and is not waited for.
        return loadHistory().then(function (runs) {
          var newest = runs[0];
          if (newest && newest.Status === "PROCESSING" && Number(newest.Progress) > 0) startPolling();
        });
      }
      showLast(null);
      return RudEv.post("clarityupload/checkstatus", { Id: runId }).then(function (r) {
        var d = RudEv.data(r) || {};
        if (d._id) runId = d._id;
        showProgress(d.Progress);
        if (runId && Number(d.Progress) >= 100) loadHistory();
        startPolling();
      });
    }).catch(function (e) {
      stopPolling();
      byId("clarity-import-flag").textContent = "unknown";
      RudEv.showStatus("clarity-action-status", e.message, "error");
    });
  }
  function startPolling() {
    if (polling) clearTimeout(polling);
    polling = setTimeout(function () { polling = null; poll(); }, POLL_MS);
  }
  function stopPolling() {
    if (polling) clearTimeout(polling);
    polling = null;
  }

  // Sends the files with their progress; resolves with the answer as RudEv reads answers.
  function send(files, progress) {
    var form = new FormData();
    form.append("filetotal", String(files.length));
    for (var i = 0; i < files.length; i++) form.append("FileUpload" + i, files[i], files[i].name);
    return RudEv.sendForm("clarityupload/uploaddocument", form, progress);
  }

  // The four extracts by their names, as the import reads them; a text naming what is missing or
  // doubled, "" when the choice is complete.
  function checkChoice(files) {
    var kinds = { "core_project": 0, "impacted_countries": 0, "milestones": 0, "project_risk": 0 };
    for (var i = 0; i < files.length; i++) {
      var name = files[i].name.toLowerCase();
      if (!/\.csv$/.test(name)) return files[i].name + " is not a CSV file.";
      for (var k in kinds) if (name.indexOf(k) >= 0) kinds[k]++;
    }
    var missing = [];
    for (var kind in kinds) if (kinds[kind] === 0) missing.push(kind.replace("_", " "));
    if (missing.length) return "Choose the four extract files; missing: " + missing.join(", ") + ".";
    return "";
  }

  var confirmed = null;
  function ask(text, action) {
    byId("clarity-confirm-text").textContent = text;
    byId("clarity-confirm").hidden = false;
    confirmed = action;
  }

  function wire() {
    var dialog = byId("clarity-upload-dialog");
    if (!dialog) return;
    var form = byId("clarity-upload-form");
    var input = byId("clarity-upload-files");
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var files = input.files || [];
      var problem = files.length ? checkChoice(files) : "Choose the four extract files.";
      RudEv.showFieldError(input, problem);
      if (problem) return;
      var progress = byId("clarity-upload-sending");
      progress.hidden = false;
      progress.value = 0;
      RudEv.showStatus("clarity-upload-status", "Uploading " + files.length + " files…", "ok");
      RudEv.busy("clarity-upload-send", send(files, progress).then(function (res) {
        RudEv.data(res);
        RudEv.showStatus("clarity-upload-status", "Files delivered: the import starts shortly.", "ok");
        runId = "";
        importing = true;
        showLast(null);
        byId("clarity-import-flag").textContent = "files delivered, importing";
        showProgress(0);
        startPolling();
      }).catch(function (e) { RudEv.showStatus("clarity-upload-status", e.message, "error"); }));
    });
    byId("clarity-history-refresh").addEventListener("click", function () { poll(); });
    byId("clarity-unlock").addEventListener("click", function () {
      ask("Unlock the import? A run still going on will no longer record its progress.", function () {
        return RudEv.post("clarityupload/unlock").then(function (res) {
          RudEv.data(res);
          RudEv.showStatus("clarity-action-status", "The import is unlocked.", "ok");
          return poll();
        });
      });
    });
    byId("clarity-clear").addEventListener("click", function () {
      ask("Remove every unfinished and failed import run from the list?", function () {
        return RudEv.post("clarityupload/clearhanging").then(function (res) {
          RudEv.data(res);
          RudEv.showStatus("clarity-action-status", "Unfinished and failed runs removed.", "ok");
          return loadHistory();
        });
      });
    });
    byId("clarity-confirm-yes").addEventListener("click", function () {
      byId("clarity-confirm").hidden = true;
      var action = confirmed;
      confirmed = null;
      if (action) action().catch(function (e) { RudEv.showStatus("clarity-action-status", e.message, "error"); });
    });
    byId("clarity-confirm-no").addEventListener("click", function () {
      byId("clarity-confirm").hidden = true;
      confirmed = null;
    });
    loadHistory();
    poll();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", wire); else wire();
})();
