// The Non-ITO section of the metric upload dialog (metric-upload.html). The template is written by
// metricupload/downloadnonitotemplate and fetched below /rud-ev/static/; the filled workbook goes to
// metricupload/uploadnonito as the form part "data-file", its progress shown; the rows answered are
// listed as read (dates as the spreadsheet shows them) with the user each owner name was matched to.
// The rows are kept on the section (window.RudEvNonITO.rows) for the processing step.
(function () {
  "use strict";

  var COLUMNS = ["ProgramName", "ScorecardCategory", "RBDriver", "RBPillar", "InitiativeType", "BusinessImpact",
                 "ProgramStartDate", "ProgramEndDate", "ProgramManager", "AccountableExecutive",
                 "ProgramClassification", "ProgressCompletion", "PlannedCost", "ProjectName", "MilestoneName",
                 "MilestoneCountries", "BaselineStartDate", "BaselineEndDate", "MilestoneStartDate",
                 "MilestoneEndDate", "MilestoneStatus", "MilestoneType"];
  var OWNERS = { ProgramManager: "ProgramManagerBankId", AccountableExecutive: "AccountableExecutiveBankId" };

  function byId(id) { return document.getElementById(id); }
  function text(v) { return v == null ? "" : String(v); }

  // A stored number shown as a person reads it: the completion as a percentage (0.585 is 58.5 %), the
  // cost with digit grouping; any other text as written.
  function shown(key, value) {
    var s = text(value).trim();
    if (s === "" || !isFinite(Number(s))) return text(value);
    var n = Number(s);
    if (key === "ProgressCompletion")
      return (Math.abs(n) <= 1 ? n * 100 : n).toLocaleString(undefined, { maximumFractionDigits: 2 }) + " %";
    if (key === "PlannedCost") return n.toLocaleString(undefined, { maximumFractionDigits: 2 });
    return text(value);
  }

  function ownerCell(tr, name, login) {
    var td = document.createElement("td");
    td.appendChild(document.createTextNode(text(name)));
    if (text(name).trim() !== "" && text(name) !== "0") {
      var note = document.createElement("small");
      note.className = login ? "owner-login" : "owner-login field-error";
      note.textContent = login ? " (" + login + ")" : " (no user of that name)";
      td.appendChild(note);
      td.setAttribute("data-login", login || "");
    }
    tr.appendChild(td);
  }

  function showRows(rows) {
    var body = byId("nonito-upload-rows").tBodies[0];
    body.textContent = "";
    var unmatched = 0;
    rows.forEach(function (row, i) {
      var tr = document.createElement("tr");
      var num = document.createElement("td");
      num.className = "number";
      num.textContent = String(i + 1);
      tr.appendChild(num);
      COLUMNS.forEach(function (key) {
        if (OWNERS[key]) {
          ownerCell(tr, row[key], row[OWNERS[key]]);
          if (text(row[key]).trim() !== "" && !row[OWNERS[key]]) unmatched++;
          return;
        }
        var td = document.createElement("td");
        td.textContent = shown(key, row[key]);
        if (key === "ProgressCompletion" || key === "PlannedCost") td.className = "number";
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    byId("nonito-upload-summary").textContent = rows.length === 0
      ? "The workbook holds no milestone rows."
      : rows.length + (rows.length === 1 ? " milestone" : " milestones") + " read" +
        (unmatched ? ", " + unmatched + (unmatched === 1 ? " owner name matches" : " owner names match") + " no user." : ".");
    byId("nonito-upload-review").hidden = false;
  }

  function send(file, progress) {
    var form = new FormData();
    form.append("data-file", file, file.name);
    return RudEv.sendForm("metricupload/uploadnonito", form, progress);
  }

  function wire() {
    var section = byId("nonito-upload");
    if (!section) return;
    var download = byId("nonito-template-download");
    download.addEventListener("click", function () {
      RudEv.offerTemplate(download, "metricupload/downloadnonitotemplate", byId("nonito-template-status"),
                          "nonito-template-link");
    });

    byId("nonito-upload-form").addEventListener("submit", function (ev) {
      ev.preventDefault();
      var input = byId("nonito-upload-file");
      var status = byId("nonito-upload-status");
      var progress = byId("nonito-upload-progress");
      status.hidden = true;
      RudEv.showFieldError(input, "");
      var file = input.files && input.files[0];
      if (!file) { RudEv.showFieldError(input, "Choose the filled Non-ITO workbook first."); return; }
      if (!/\.xlsx$/i.test(file.name)) { RudEv.showFieldError(input, "The workbook must be an .xlsx file."); return; }
      progress.value = 0;
      progress.hidden = false;
      RudEv.busy(byId("nonito-upload-send"), send(file, progress)
        .then(function (res) {
          var rows = RudEv.data(res) || [];
          progress.value = 100;
          window.RudEvNonITO.rows = rows;
          showRows(rows);
          RudEv.showStatus(status, "Uploaded " + file.name + ".", "ok");
          document.dispatchEvent(new CustomEvent("nonito-upload-done", { detail: rows }));
        }).catch(function (e) {
          byId("nonito-upload-review").hidden = true;
          RudEv.showFieldError(input, e.message);
        }).then(function () { progress.hidden = true; }));
    });
  }

  window.RudEvNonITO = { rows: [] };
  document.addEventListener("DOMContentLoaded", wire);
})();
