// The metric file loader's page (loadmetrics/default.html): the four folder lists (a failed file under
// its own name with the reason the run kept), the upload of CSV files into the source folder and a run
// of the loader with its outcome; the lists are read again after each upload and run.
(function () {
  "use strict";
  var folders = ["source", "processing", "done", "failed"];

  // A file's time in the pages' one form ("1 Mar 2026, 09:05", UTC); a text of no known form as sent.
  function when(text) {
    return PxqDates.time(text) || String(text || "");
  }

  // A failure answer of a listing: its Data names the reason (never a server path).
  function failureText(res, fallback) {
    if (res && res.IsError && res.Message === "Err" && typeof res.Data === "string" && res.Data) return res.Data;
    if (res && res.IsError && res.Message && res.Message !== "Err") return res.Message;
    return fallback;
  }

  function listFolder(folder) {
    var rows = document.getElementById("loader-" + folder + "-rows");
    var status = "loader-" + folder + "-status";
    var failed = folder === "failed", columns = failed ? 4 : 3;
    return WebCb.post("loadmetrics/" + folder).then(function (res) {
      if (!res || typeof res !== "object" || res.IsError)
        throw new Error(failureText(res, "The " + folder + " folder could not be listed."));
      var files = Array.isArray(res.Data) ? res.Data : [];
      WebCb.showStatus(status, "");
      if (!files.length) { WebCb.tableMessage(rows, columns, "No CSV files."); return; }
      rows.textContent = "";
      files.forEach(function (f) {
        // A failed file shows under the name it came with; the folder keeps it under a fresh id.
        var tr = WebCb.el("tr", null, { "data-name": f.Name });
        tr.appendChild(WebCb.el("td", f.SourceName || f.Name, f.SourceName ? { title: "Kept in the failed folder as " + f.Name } : null));
        tr.appendChild(WebCb.el("td", f.Size));
        tr.appendChild(WebCb.el("td", when(f.ModTime)));
        if (failed) tr.appendChild(WebCb.el("td", f.Reason || "No reason was kept for this file.", { "class": "loader-reason" }));
        rows.appendChild(tr);
      });
    }).catch(function (e) {
      WebCb.tableMessage(rows, columns, "The list could not be read.");
      WebCb.showStatus(status, e.message, "error");
    });
  }

  function refreshAll() {
    var page = document.getElementById("loader-page");
    page.removeAttribute("data-listed");
    return Promise.all(folders.map(listFolder)).then(function () { page.setAttribute("data-listed", ""); });
  }

  // Posts the chosen files as the multipart form of the upload route.
  function upload(files) {
    var body = new FormData();
    body.append("total", String(files.length));
    files.forEach(function (f, j) { body.append("file-" + j, f, f.name); });
    return fetch("/web-cb/loadmetrics/upload", { method: "POST", credentials: "same-origin", body: body })
      .then(WebCb.readAnswer);
  }

  function summaryRows(s) {
    var tbody = document.getElementById("loader-summary-rows");
    tbody.textContent = "";
    function row(label, value, key) {
      var tr = WebCb.el("tr", null, { "data-key": key });
      tr.appendChild(WebCb.el("th", label, { scope: "row" }));
      tr.appendChild(WebCb.el("td", value));
      tbody.appendChild(tr);
    }
    function names(list) { return Array.isArray(list) && list.length ? list.join(", ") : "none"; }
    row("Files loaded", s.FilesDone, "FilesDone");
    row("Files failed", s.FilesFailed, "FilesFailed");
    if (s.FilesLeft) row("Files left in place", s.FilesLeft + " (" + names(s.LeftFiles) + ")", "FilesLeft");
    row("Lines read", s.Lines, "Lines");
    row("Pool rows read", s.RowsRead, "RowsRead");
    row("Rows merged", s.RowsMerged, "RowsMerged");
    row("Rows skipped", s.RowsSkipped, "RowsSkipped");
    if (s.RowsKeptBack) row("Rows kept for the next run", s.RowsKeptBack + " (" + names(s.KeptBack) + ")", "RowsKeptBack");
    document.getElementById("loader-outcome").hidden = false;
  }

  function start() {
    var page = document.getElementById("loader-page");
    if (!page || page.hasAttribute("data-started") || !document.getElementById("loader-source-rows")) return;
    page.setAttribute("data-started", "");
    document.getElementById("loader-refresh").addEventListener("click", refreshAll);
    var form = document.getElementById("loader-upload-form");
    if (form) {
      var input = document.getElementById("loader-files");
      var send = document.getElementById("loader-upload-submit");
      var run = document.getElementById("loader-run");
      var running = false;
      // Both buttons wait while either request runs; a run and an upload never overlap from this page.
      function hold(promise) {
        running = true;
        send.disabled = run.disabled = true;
        page.setAttribute("aria-busy", "true");
        var done = function () { running = false; send.disabled = run.disabled = false; page.removeAttribute("aria-busy"); };
        return promise.then(done, done);
      }
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        if (running) return;
        var files = Array.prototype.slice.call(input.files || []);
        WebCb.showFieldError(input, "");
        if (!files.length) { WebCb.showFieldError(input, "Choose one or more CSV files."); return; }
        var wrong = files.filter(function (f) { return !/\.csv$/i.test(f.name); });
        if (wrong.length) {
          WebCb.showFieldError(input, "Only CSV files are loaded: " + wrong.map(function (f) { return f.name; }).join(", "));
          return;
        }
        WebCb.showStatus("loader-status", "Uploading " + files.length + (files.length === 1 ? " file…" : " files…"), "notice");
        hold(upload(files).then(function (res) {
          if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
          if (res.IsError)
            throw new Error(res.Message === "Err" ? "The files could not be stored in the source folder." : res.Message);
          input.value = "";
          WebCb.showStatus("loader-status", "Uploaded " + files.map(function (f) { return f.name; }).join(", ") +
                           " into the source folder.", "ok");
        }).catch(function (e) {
          WebCb.showStatus("loader-status", e.message, "error");
        }).then(refreshAll));
      });
      run.addEventListener("click", function () {
        if (running) return;
        WebCb.showStatus("loader-status", "The loader is running…", "notice");
        hold(WebCb.post("loadmetrics/executeprocess").then(function (res) {
          if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
          if (res.Data && typeof res.Data === "object" && !Array.isArray(res.Data)) summaryRows(res.Data);
          else if (res.IsError) throw new Error(res.Message || "The run failed.");
          WebCb.showStatus("loader-status", (res.IsError ? "Run finished with problems: " : "Run finished: ") + res.Message + ".",
                           res.IsError ? "error" : "ok");
        }).catch(function (e) {
          WebCb.showStatus("loader-status", e.message, "error");
        }).then(refreshAll));
      });
    }
    refreshAll();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
