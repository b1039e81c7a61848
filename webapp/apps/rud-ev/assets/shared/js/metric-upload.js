// The metric upload dialog (metric-upload.html) and, on the metric upload page, the upload history.
// The template is written by metricupload/downloadmetricfiletemplate and fetched below /rud-ev/static/;
// the upload goes to metricupload/uploadmetricfile as the form part "data-file", its progress shown; the
// rows answered are listed as read (A to G as the spreadsheet shows them, the values as stored) with the
// metric type of each metric and what in the row the processing would refuse. "Process" posts the
// reviewed rows with their metric types and the upload's metrics, countries, years and FX values to
// metricupload/processuploadedmetricdata and shows how many values were staged.
(function () {
  "use strict";

  var KEYS = ["UploadType", "Metric", "Country", "Scenario", "Year", "Fx", "ReportingMonth", "YTD", "Jan", "Feb",
              "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Q1", "Q2", "Q3", "Q4", "HY1",
              "HY2", "FY"];
  var MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];

  function byId(id) { return document.getElementById(id); }
  function cell(tr, text, cls) {
    var td = document.createElement("td");
    td.textContent = text;
    if (cls) td.className = cls;
    tr.appendChild(td);
    return td;
  }
  function trim(s) { return String(s == null ? "" : s).replace(/^\s+|\s+$/g, ""); }

  // What in a row the processing would refuse; empty when nothing.
  function problems(row, types) {
    var out = [];
    var kind = trim(row.UploadType).toLowerCase();
    if (kind !== "replace" && kind !== "append") out.push("Upload Type must be replace or append");
    var metric = trim(row.Metric);
    if (!metric) out.push("Metric is empty");
    else if (types && !Object.prototype.hasOwnProperty.call(types, metric)) out.push("Metric " + metric + " is not a key metric");
    if (!trim(row.Country)) out.push("Country is empty");
    if (["actuals", "budget", "forecast"].indexOf(trim(row.Scenario).toLowerCase()) < 0)
      out.push("Scenario must be actuals, budget or forecast");
    if (!/^\d{4}$/.test(trim(row.Year))) out.push("Year must be four digits");
    var fx = trim(row.Fx).toLowerCase().split(/\s+/)[0];
    if (["constant", "respective", "na"].indexOf(fx) < 0) out.push("FX must be constant, respective or na");
    if (MONTHS.indexOf(trim(row.ReportingMonth).toLowerCase()) < 0) out.push("Reporting Month must be Jan to Dec");
    for (var i = 7; i < KEYS.length; i++) {
      var v = trim(row[KEYS[i]]);
      if (v !== "" && !isFinite(Number(v))) out.push(KEYS[i] + " is not a number");
    }
    return out;
  }

  // The metric type of each key metric id, from the flattened categories, with the id of each key
  // metric's name (lower case, trimmed) under "names" (a name two metrics share names none); null when
  // they cannot be read.
  function metricTypes() {
    return RudEv.post("dataprovider/getdatabusinessdriverl1flat").then(function (res) {
      var types = {}, names = {};
      (RudEv.data(res) || []).forEach(function (m) {
        var id = m.id || m.bmid || m.BMId || m.Bmid || m.BmId;
        if (!id) return;
        types[trim(id)] = m.metrictype || m.MetricType || "";
        var name = trim(m.DataPoint || m.datapoint).toLowerCase();
        if (name) names[name] = Object.prototype.hasOwnProperty.call(names, name) && names[name] !== trim(id) ? "" : trim(id);
      });
      return { types: types, names: names };
    }).catch(function () { return null; });
  }

  // Column B takes the key metric's code (BM1) or its name as the scorecard writes it: a name is put
  // back to its code before the row is checked and processed.
  function metricCode(row, known) {
    var metric = trim(row.Metric);
    if (!known || !metric || Object.prototype.hasOwnProperty.call(known.types, metric)) return;
    var code = known.names[metric.toLowerCase()];
    if (code) { row.MetricName = metric; row.Metric = code; }
  }

  // The rows of the last upload as reviewed, and how many of them have problems.
  var reviewed = null;
  var reviewedBad = 0;

  function showRows(rows, known) {
    var body = byId("metric-upload-rows").tBodies[0];
    var types = known ? known.types : null;
    body.textContent = "";
    var bad = 0;
    rows.forEach(function (row, i) {
      var tr = document.createElement("tr");
      metricCode(row, known);
      var found = problems(row, types);
      if (types && Object.prototype.hasOwnProperty.call(types, trim(row.Metric))) row.MetricType = types[trim(row.Metric)];
      cell(tr, String(i + 1), "number");
      for (var k = 0; k < KEYS.length; k++) {
        var td0 = cell(tr, row[KEYS[k]], k >= 7 ? "number" : "");
        if (k === 1 && row.MetricName) td0.title = row.MetricName;
        if (k === 1) cell(tr, row.MetricType || "");
      }
      var td = cell(tr, found.length ? found.join("; ") : "OK", found.length ? "field-error" : "");
      if (found.length) { bad++; tr.setAttribute("aria-invalid", "true"); }
      td.setAttribute("data-problems", String(found.length));
      body.appendChild(tr);
    });
    reviewed = rows;
    reviewedBad = bad;
    RudEv.showStatus(byId("metric-process-status"), "");
    byId("metric-upload-summary").textContent = rows.length === 0
      ? "The workbook holds no data rows."
      : rows.length + (rows.length === 1 ? " row" : " rows") + " read, " + (bad === 0 ? "none" : bad) + " with problems.";
    byId("metric-upload-review").hidden = false;
  }

  // Sends the file with its progress; resolves with the answer as RudEv reads answers.
  function send(file, progress) {
    var form = new FormData();
    form.append("data-file", file, file.name);
    return RudEv.sendForm("metricupload/uploadmetricfile", form, progress);
  }

  function wireDialog() {
    var dialog = byId("metric-upload-dialog");
    if (!dialog) return;
    var download = byId("metric-template-download");
    download.addEventListener("click", function () {
      RudEv.offerTemplate(download, "metricupload/downloadmetricfiletemplate", byId("metric-template-status"),
                          "metric-template-link");
    });

    var form = byId("metric-upload-form");
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var input = byId("metric-upload-file");
      var status = byId("metric-upload-status");
      var progress = byId("metric-upload-progress");
      status.hidden = true;
      RudEv.showFieldError(input, "");
      var file = input.files && input.files[0];
      if (!file) { RudEv.showFieldError(input, "Choose the filled workbook first."); return; }
      if (!/\.xlsx$/i.test(file.name)) { RudEv.showFieldError(input, "The workbook must be an .xlsx file."); return; }
      progress.value = 0;
      progress.hidden = false;
      var button = byId("metric-upload-send");
      RudEv.busy(button, Promise.all([send(file, progress), metricTypes()]).then(function (both) {
        var rows = RudEv.data(both[0]) || [];
        progress.value = 100;
        showRows(rows, both[1]);
        RudEv.showStatus(status, "Uploaded " + file.name + ".", "ok");
        document.dispatchEvent(new CustomEvent("metric-upload-done"));
      }).catch(function (e) {
        byId("metric-upload-review").hidden = true;
        reviewed = null;
        RudEv.showFieldError(input, e.message);
      }).then(function () { progress.hidden = true; }));
    });
  }

  function distinct(rows, pick) {
    var out = [];
    rows.forEach(function (r) {
      var v = pick(r);
      if (v !== "" && out.indexOf(v) < 0) out.push(v);
    });
    return out;
  }

  // The processing request of the reviewed rows.
  function processBody(rows) {
    return {
      Data: rows,
      Metrics: distinct(rows, function (r) { return String(r.Metric == null ? "" : r.Metric); }),
      Countries: distinct(rows, function (r) { return String(r.Country == null ? "" : r.Country); }),
      Years: distinct(rows, function (r) { return String(r.Year == null ? "" : r.Year); }),
      FXs: distinct(rows, function (r) { return String(r.Fx == null ? "" : r.Fx).split(" ")[0]; }),
      Region: []
    };
  }

  function countValues(rows) {
    var n = 0;
    rows.forEach(function (r) {
      for (var i = 7; i < KEYS.length; i++) if (trim(r[KEYS[i]]) !== "") n++;
    });
    return n;
  }

  function wireProcess() {
    var button = byId("metric-process-send");
    if (!button) return;
    button.addEventListener("click", function () {
      var status = byId("metric-process-status");
      var progress = byId("metric-process-progress");
      if (!reviewed || reviewed.length === 0) {
        RudEv.showStatus(status, reviewed ? "The workbook holds no rows to process." :
                         "There are no reviewed rows to process: upload a filled workbook first.", "error");
        return;
      }
      if (reviewedBad > 0) {
        RudEv.showStatus(status, (reviewedBad === 1 ? "One row has" : reviewedBad + " rows have") +
                         " problems: correct the workbook and upload it again before processing.", "error");
        return;
      }
      var values = countValues(reviewed);
      RudEv.showStatus(status, "Processing " + values + (values === 1 ? " value" : " values") + "\u2026", "ok");
      progress.hidden = false;
      RudEv.busy(button, RudEv.post("metricupload/processuploadedmetricdata", processBody(reviewed)).then(function (res) {
        if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
        var d = res.Data || {};
        if (res.IsError) { RudEv.showStatus(status, res.Message || "The processing failed.", "error"); return; }
        var n = Number(d.Staged || 0), apart = Array.isArray(d.NotSummed) ? d.NotSummed : [];
        // A key metric not summed into region totals has no figure in the region and GLOBAL views: say so.
        RudEv.showStatus(status, "Staged " + n + (n === 1 ? " value" : " values") + " for validation; the region totals are updated" +
                         (apart.length ? ", except for " + apart.join(", ") + (apart.length === 1 ? ", which is" : ", which are") +
                          " not summed into region totals (the key metric's \u201cRegion totals\u201d on the scorecard tab)." : "."),
                         apart.length ? "info" : "ok");
      }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); })
        .then(function () { progress.hidden = true; }));
    });
  }

  function formatTime(text) {
    return PxqDates.time(text) || String(text || "");
  }
  function formatPeriod(p) {
    var s = String(p == null ? "" : p);
    return PxqDates.month(s) || s;
  }

  function loadHistory() {
    var table = byId("metric-history");
    if (!table) return;
    var body = table.tBodies[0];
    RudEv.post("metricupload/getdata").then(function (res) {
      var rows = RudEv.data(res) || [];
      body.textContent = "";
      if (rows.length === 0) {
        var tr = document.createElement("tr");
        cell(tr, "You have not uploaded any workbook yet.", "placeholder").colSpan = 6;
        body.appendChild(tr);
        return;
      }
      rows.forEach(function (r) {
        var tr = document.createElement("tr");
        cell(tr, r.Name || "");
        cell(tr, r.KeyMetrics || "");
        cell(tr, formatPeriod(r.Period));
        cell(tr, r.FileName || "");
        cell(tr, formatTime(r.UploadedDate));
        cell(tr, r.UploadedBy || "");
        body.appendChild(tr);
      });
    }).catch(function (e) {
      body.textContent = "";
      RudEv.showStatus(byId("metric-history-status"), e.message, "error");
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    wireDialog();
    wireProcess();
    loadHistory();
    document.addEventListener("metric-upload-done", loadHistory);
  });
})();
