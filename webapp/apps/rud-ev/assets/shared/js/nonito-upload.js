// The Non-ITO section of the metric upload dialog (metric-upload.html). The template is written by
// metricupload/downloadnonitotemplate and fetched below /rud-ev/static/; the filled workbook goes to
// metricupload/uploadnonito as the form part "data-file", its progress shown; the rows answered are
// listed as read (dates as the spreadsheet shows them) with the user each owner name was matched to.
// The rows are kept on the section (window.RudEvNonITO.rows) for the review and processing steps below.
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

  // The completion as the register keeps it, in per cent (0 to 100): a percent cell stores 40 % as 0.4,
  // a plain cell holds the percentage itself.
  function percentOf(n) { return Math.abs(n) <= 1 ? Math.round(n * 1e8) / 1e6 : n; }

  // A stored number shown as a person reads it: the completion as a percentage (0.585 is 58.5 %), the
  // cost with digit grouping; any other text as written.
  function shown(key, value) {
    var s = text(value).trim();
    if (s === "" || !isFinite(Number(s))) return text(value);
    var n = Number(s);
    if (key === "ProgressCompletion")
      return percentOf(n).toLocaleString(undefined, { maximumFractionDigits: 2 }) + " %";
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

  window.RudEvNonITO = { rows: [], percentOf: percentOf };
  document.addEventListener("DOMContentLoaded", wire);
})();

// The review and process steps. The upload's rows hold the dates as the spreadsheet shows them and the
// numbers as stored texts; they are converted into the forms metricupload/assignkeymetricsnonito reads
// (RFC 3339 midnights in UTC, numbers), a row the page cannot convert named with its column. The built
// initiatives and go-live tasks are shown for editing (a programme's tasks follow its name) and posted
// to metricupload/processuploadednonito, which stores them; its answer is shown.
(function () {
  "use strict";

  var DATE_KEYS = { ProgramStartDate: "Program Start Date", ProgramEndDate: "Program End Date",
                    BaselineStartDate: "Baseline Start Date", BaselineEndDate: "Baseline End Date",
                    MilestoneStartDate: "Milestone Start Date", MilestoneEndDate: "Milestone End Date" };
  var NUMBER_KEYS = { ProgressCompletion: "Progress Completion", PlannedCost: "Planned Cost" };
  var MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];
  var ZERO = "0001-01-01T00:00:00Z";
  var TYPES = [["", "(none)"], ["CBLED", "RB Led Initiative"], ["BANKWIDE", "Bank Wide"]];
  var IMPACTS = ["Low", "Medium", "High"];
  var STATUS = { C: "Completed", Started: "In Progress", "Not Started": "Not Started" };

  var state = { initiatives: [], tasks: [], owner: [] };

  function byId(id) { return document.getElementById(id); }
  function text(v) { return v == null ? "" : String(v); }
  function pad(n, w) { var s = String(n); while (s.length < w) s = "0" + s; return s; }

  // The midnight (UTC) of the day, or null when there is no such day.
  function day(y, m, d) {
    if (y < 1 || m < 1 || m > 12 || d < 1) return null;
    var t = new Date(Date.UTC(y, m - 1, d));
    t.setUTCFullYear(y);
    if (t.getUTCMonth() !== m - 1 || t.getUTCDate() !== d) return null;
    return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2) + "T00:00:00Z";
  }
  function fullYear(y) { return y.length === 2 ? 2000 + Number(y) : Number(y); }

  // A displayed date into RFC 3339: "" for an empty cell, null when it cannot be read. Day-first as the
  // workbook shows it (06/01/25, 6.1.2025, 06-01-2025), ISO (2025-01-06, with a time of day or not),
  // with a month name (6 Jan 2025, 06-Jan-25) or a spreadsheet day number (45663).
  function toRFC3339(shown) {
    var s = text(shown).trim(), m;
    if (s === "") return "";
    if ((m = /^(\d{1,2})[\/.\-](\d{1,2})[\/.\-](\d{2}|\d{4})$/.exec(s))) return day(fullYear(m[3]), Number(m[2]), Number(m[1]));
    if ((m = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z)?)?$/.exec(s)))
      return day(Number(m[1]), Number(m[2]), Number(m[3]));
    if ((m = /^(\d{1,2})[\s\-]([A-Za-z]{3,})[\s\-,]+(\d{2}|\d{4})$/.exec(s))) {
      var mon = MONTHS.indexOf(m[2].slice(0, 3).toLowerCase());
      return mon < 0 ? null : day(fullYear(m[3]), mon + 1, Number(m[1]));
    }
    if (/^\d{1,7}(\.\d+)?$/.test(s)) {
      var serial = Math.floor(Number(s));
      if (serial < 1 || serial > 2958465) return null;
      var t = new Date(Date.UTC(1899, 11, 30) + serial * 86400000);
      return day(t.getUTCFullYear(), t.getUTCMonth() + 1, t.getUTCDate());
    }
    return null;
  }

  // A stored number text into a number: "" (and a missing cell's "0") reads as 0; null when it is none.
  function toNumber(stored) {
    var s = text(stored).trim().replace(/,/g, "");
    if (s === "") return 0;
    var percent = /%$/.test(s);
    if (percent) s = s.slice(0, -1).trim();
    if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(s)) return null;
    var n = Number(s);
    return isFinite(n) ? (percent ? n / 100 : n) : null;
  }

  // The rows in the assembly's forms, or the first fault ("Row 2, Baseline End Date: ...").
  function convert(rows) {
    var out = [];
    for (var i = 0; i < rows.length; i++) {
      var r = {}, src = rows[i];
      Object.keys(src).forEach(function (k) { r[k] = src[k]; });
      for (var dk in DATE_KEYS) {
        var d = toRFC3339(src[dk]);
        if (d === null) return { fault: "Row " + (i + 1) + ", " + DATE_KEYS[dk] + ": \"" + text(src[dk]) + "\" is no date the page can read." };
        if (d === "") delete r[dk]; else r[dk] = d;
      }
      for (var nk in NUMBER_KEYS) {
        var n = toNumber(src[nk]);
        if (n === null) return { fault: "Row " + (i + 1) + ", " + NUMBER_KEYS[nk] + ": \"" + text(src[nk]) + "\" is not a number." };
        r[nk] = nk === "ProgressCompletion" ? window.RudEvNonITO.percentOf(n) : n;
      }
      out.push(r);
    }
    return { rows: out };
  }

  // A stored date as a date field shows it ("" for the zero time) and back (an emptied field is the zero time).
  function dateValue(rfc) { var s = text(rfc); return s === "" || s.indexOf("0001-01-01") === 0 ? "" : s.slice(0, 10); }
  function fromDateValue(v) { return v ? v + "T00:00:00Z" : ZERO; }
  // A stored date in the pages' one form of a day ("6 Jan 2025").
  function shownDate(rfc) { return PxqDates.day(dateValue(rfc)); }

  function cell(tr, content, cls) {
    var td = document.createElement("td");
    if (content instanceof Node) td.appendChild(content); else td.textContent = text(content);
    if (cls) td.className = cls;
    tr.appendChild(td);
    return td;
  }
  function input(type, value, label, onChange) {
    var el = document.createElement("input");
    el.type = type;
    el.value = value;
    el.setAttribute("aria-label", label);
    if (type === "number") el.step = "any";
    el.addEventListener("change", function () { onChange(el); });
    return el;
  }
  function select(options, value, label, onChange) {
    var el = document.createElement("select");
    el.setAttribute("aria-label", label);
    options.forEach(function (o) {
      var opt = document.createElement("option");
      opt.value = o[0];
      opt.textContent = o[1];
      el.appendChild(opt);
    });
    el.value = value;
    el.addEventListener("change", function () { onChange(el); });
    return el;
  }
  function numberFieldError(el, ok) {
    if (ok) el.removeAttribute("aria-invalid"); else el.setAttribute("aria-invalid", "true");
  }

  function showInitiatives() {
    var body = byId("nonito-initiatives").tBodies[0];
    body.textContent = "";
    state.initiatives.forEach(function (m, i) {
      var tr = document.createElement("tr");
      tr.setAttribute("data-index", String(i));
      cell(tr, input("text", text(m.ProgramName), "Program name of initiative " + (i + 1), function (el) {
        var name = el.value.trim();
        el.setAttribute("aria-invalid", name ? "false" : "true");
        if (!name) return;
        m.ProgramName = name;
        state.tasks.forEach(function (t, j) { if (state.owner[j] === i) t.ProgramName = name; });
        showTasks();
      }));
      cell(tr, select(TYPES, text(m.Type), "Type of initiative " + (i + 1), function (el) { m.Type = el.value; }));
      var impacts = IMPACTS.map(function (x) { return [x, x]; });
      if (IMPACTS.indexOf(text(m.BusinessImpact)) < 0) impacts.unshift([text(m.BusinessImpact), text(m.BusinessImpact) || "(none)"]);
      cell(tr, select(impacts, text(m.BusinessImpact), "Business impact of initiative " + (i + 1),
                      function (el) { m.BusinessImpact = el.value; }));
      cell(tr, input("date", dateValue(m.StartDate), "Start date of initiative " + (i + 1),
                     function (el) { m.StartDate = fromDateValue(el.value); }));
      cell(tr, input("date", dateValue(m.FinishDate), "Finish date of initiative " + (i + 1),
                     function (el) { m.FinishDate = fromDateValue(el.value); }));
      cell(tr, input("number", String(Number(m.ProgressCompletion || 0)),
                     "Progress completion (%) of initiative " + (i + 1), function (el) {
        var ok = el.value !== "" && isFinite(Number(el.value));
        numberFieldError(el, ok);
        if (ok) m.ProgressCompletion = Number(el.value);
      }), "number");
      cell(tr, input("number", String(Number(m.PlannedCost || 0)), "Planned cost of initiative " + (i + 1), function (el) {
        var ok = el.value !== "" && isFinite(Number(el.value));
        numberFieldError(el, ok);
        if (ok) m.PlannedCost = Number(el.value);
      }), "number");
      cell(tr, (m.Milestones || []).length, "number");
      cell(tr, (m.KeyMetrics || []).length, "number");
      body.appendChild(tr);
    });
  }

  function showTasks() {
    var body = byId("nonito-tasks").tBodies[0];
    body.textContent = "";
    state.tasks.forEach(function (t, j) {
      var tr = document.createElement("tr");
      cell(tr, t.ProgramName);
      cell(tr, t.ProjectName);
      cell(tr, t.TaskName);
      cell(tr, input("text", text(t.Country), "Country of go-live task " + (j + 1), function (el) { t.Country = el.value.trim(); }));
      cell(tr, input("date", dateValue(t.TaskBaselineDate), "Baseline date of go-live task " + (j + 1),
                     function (el) { t.TaskBaselineDate = fromDateValue(el.value); }));
      cell(tr, input("date", dateValue(t.GoLiveDate), "Go-live date of go-live task " + (j + 1),
                     function (el) { t.GoLiveDate = fromDateValue(el.value); }));
      cell(tr, shownDate(t.LatestGoLiveDate));
      cell(tr, STATUS[t.TaskStatus] || text(t.TaskStatus));
      body.appendChild(tr);
    });
    byId("nonito-tasks-empty").hidden = state.tasks.length > 0;
  }

  function assemble() {
    var status = byId("nonito-assemble-status");
    RudEv.showStatus(status, "");
    byId("nonito-edit").hidden = true;
    byId("nonito-process-status").hidden = true;
    var converted = convert(window.RudEvNonITO.rows || []);
    if (converted.fault) { RudEv.showStatus(status, converted.fault, "error"); return; }
    var progress = byId("nonito-assemble-progress");
    progress.hidden = false;
    RudEv.busy(byId("nonito-assemble"), RudEv.post("metricupload/assignkeymetricsnonito", { Data: converted.rows })
      .then(function (res) {
        var d = RudEv.data(res) || {};
        state.initiatives = d.Initiatives || [];
        state.tasks = d.Tasks || [];
        state.owner = state.tasks.map(function (t) {
          for (var i = 0; i < state.initiatives.length; i++) if (state.initiatives[i].ProgramName === t.ProgramName) return i;
          return -1;
        });
        showInitiatives();
        showTasks();
        byId("nonito-edit").hidden = false;
        RudEv.showStatus(status, state.initiatives.length + (state.initiatives.length === 1 ? " initiative" : " initiatives") +
                         " and " + state.tasks.length + (state.tasks.length === 1 ? " go-live task" : " go-live tasks") +
                         " built; check them and process them into the register.", "ok");
      }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); })
      .then(function () { progress.hidden = true; }));
  }

  function processAll() {
    var status = byId("nonito-process-status");
    RudEv.showStatus(status, "");
    if (document.querySelector("#nonito-edit [aria-invalid=true]")) {
      RudEv.showStatus(status, "Correct the marked fields first.", "error");
      return;
    }
    var progress = byId("nonito-process-progress");
    progress.hidden = false;
    RudEv.busy(byId("nonito-process"), RudEv.post("metricupload/processuploadednonito",
                                                  { Initiatives: state.initiatives, Tasks: state.tasks })
      .then(function (res) {
        if (res && typeof res === "object" && "success" in res && !res.success) throw new Error(res.message || "The processing failed.");
        var saved = RudEv.data(res) || [];
        var names = saved.map(function (m) { return m.ProgramName; });
        RudEv.showStatus(status, "Processed " + saved.length + (saved.length === 1 ? " initiative" : " initiatives") +
                         " and " + state.tasks.length + (state.tasks.length === 1 ? " go-live task" : " go-live tasks") +
                         " into the register" + (names.length ? ": " + names.join(", ") + "." : "."), "ok");
      }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); })
      .then(function () { progress.hidden = true; }));
  }

  function wire() {
    if (!byId("nonito-upload")) return;
    byId("nonito-assemble").addEventListener("click", assemble);
    byId("nonito-process").addEventListener("click", processAll);
    document.addEventListener("nonito-upload-done", function () {
      byId("nonito-edit").hidden = true;
      byId("nonito-assemble-status").hidden = true;
      byId("nonito-process-status").hidden = true;
      byId("nonito-assemble-step").hidden = false;
    });
  }

  window.RudEvNonITO.toRFC3339 = toRFC3339;
  window.RudEvNonITO.toNumber = toNumber;
  document.addEventListener("DOMContentLoaded", wire);
})();
