// The dashboard's "Scorecard detail" panel (view dashboard/scorecard_detail.html) and its edit form
// (dashboard/scorecard_detail_form.html): one category's detail rows from /web-cb/scorecarddetail/getdata
// for the geography the scorecard panel shows, by month with status colours and "N/A"; with the update
// right (data-detail-update="1" on the panel's frame) a row's definition and figures are edited and saved
// by /web-cb/scorecarddetail/save. The rows come in their stored form (keys in lower case, "_id"); the
// save takes the record's field names, which are rebuilt from the stored keys. Needs WebCb. The panel
// marks itself data-loaded="1" once the rows (or their failure) are shown.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-scorecard-detail");
  if (!W || !panel) return;
  var frame = panel.closest(".detail-frame");
  var editable = !!frame && frame.getAttribute("data-detail-update") === "1";
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  // The record's fields in their JSON names; each is stored under its name in lower case.
  var FIELDS = ["SCId", "SCName", "SCDetailCategoryId", "SCDetailCategory", "Name", "Type", "Denomination", "ValueType",
                "DecimalFormat", "Description", "MajorRegion", "Region", "Country", "CountryCode", "Year", "Baseline",
                "Benchmark", "Target", "NABaseline", "NABenchmark", "NATarget", "MetricReference", "Updated_Date", "Updated_By"];
  MONTHS.forEach(function (m) { FIELDS.push(m, "RAG" + m, "NA" + m, "NARAG" + m); });
  var shownRows = [], last = null, editing = null;

  function $(id) { return document.getElementById(id); }
  function grid() { return window.WebCbScorecard ? window.WebCbScorecard.categories() : []; }

  function number(v, na) {
    if (na || typeof v !== "number" || !isFinite(v) || v === 130895111188) return "N/A";
    return String(Math.round(v * 100) / 100);
  }
  function ragClass(word) {
    var w = String(word || "").toLowerCase();
    return w === "red" || w === "amber" || w === "green" ? "rag-cell rag-" + w : "";
  }

  // The stored row in the record's field names.
  function recordOf(row) {
    var out = { _id: row._id };
    FIELDS.forEach(function (f) {
      var k = f.toLowerCase();
      if (row[k] !== undefined) out[f] = row[k];
    });
    return out;
  }

  function fillCategories() {
    var select = $("detail-category"), before = select.value;
    select.textContent = "";
    var list = grid();
    if (!list.length) select.appendChild(W.el("option", "Show a scorecard first", { value: "" }));
    list.forEach(function (c) { if (c.Idx) select.appendChild(W.el("option", c.Name || c.Idx, { value: c.Idx })); });
    if (list.some(function (c) { return c.Idx === before; })) select.value = before;
  }

  function head() {
    var h = $("detail-head");
    h.textContent = "";
    var tr = W.el("tr");
    ["Detail category", "Measure"].concat(MONTHS, ["Baseline", "Target", "YTD"]).forEach(function (t) { tr.appendChild(W.el("th", t, { scope: "col" })); });
    if (editable) tr.appendChild(W.el("th", null, { scope: "col" })).appendChild(W.el("span", "Edit", { "class": "visually-hidden" }));
    h.appendChild(tr);
  }

  function render(categories) {
    head();
    var body = $("detail-rows");
    body.textContent = "";
    shownRows = [];
    var columns = 17 + (editable ? 1 : 0);
    var any = false;
    categories.forEach(function (c) {
      var rows = Array.isArray(c.ListMetric) ? c.ListMetric : [];
      rows.forEach(function (r, i) {
        any = true;
        var tr = W.el("tr", null, { "class": "detail-row", "data-name": r.name || "" });
        if (i === 0) tr.appendChild(W.el("th", c.name || c.scdetailcategory || c.sdcid || "", { scope: "rowgroup", rowspan: String(rows.length) }));
        tr.appendChild(W.el("td", r.name || "", { "class": "detail-name" }));
        MONTHS.forEach(function (m) {
          var k = m.toLowerCase();
          tr.appendChild(W.el("td", number(r[k], r["na" + k]), { "class": ("num " + ragClass(r["rag" + k])).trim() }));
        });
        tr.appendChild(W.el("td", number(r.baseline, r.nabaseline), { "class": "num" }));
        tr.appendChild(W.el("td", number(r.target, r.natarget), { "class": "num" }));
        tr.appendChild(W.el("td", number(r.ytd, false), { "class": ("num " + ragClass(r.rag)).trim() }));
        if (editable) {
          var td = W.el("td");
          var b = W.el("button", "Edit", { type: "button", "class": "button button-small detail-edit", "aria-label": "Edit " + (r.name || "the row") });
          b.addEventListener("click", function () { openForm(r); });
          td.appendChild(b);
          tr.appendChild(td);
        }
        body.appendChild(tr);
        shownRows.push(r);
      });
    });
    if (!any) W.tableMessage(body, columns, "The category has no detail rows for this geography.");
  }

  function request() {
    return { Region: $("sc-region") ? $("sc-region").value : "", Country: $("sc-country") ? $("sc-country").value : "",
             SCId: $("detail-category").value };
  }

  function load() {
    if (!$("detail-category").value) { W.showFailure("detail-status", "Show a scorecard and choose one of its categories."); return Promise.resolve(); }
    last = request();
    panel.removeAttribute("data-loaded");
    W.showStatus("detail-status", "Reading the detail\u2026", "info");
    return W.busy("detail-show", W.post("scorecarddetail/getdata", last).then(function (res) {
      if (res === null) throw new Error("The detail could not be read.");
      var data = W.data(res);
      render(Array.isArray(data) ? data : []);
      W.showStatus("detail-status", "");
    }).catch(function (e) {
      W.tableMessage($("detail-rows"), 17, "The detail could not be shown.");
      W.showFailure("detail-status", e.message);
    }).then(function () { panel.setAttribute("data-loaded", "1"); }));
  }

  // ---- the edit form ----

  var bound = false;
  function bindForm() {
    if (bound || !$("detail-form")) return;
    bound = true;
    $("df-cancel").addEventListener("click", function () { $("detail-form").close(); });
    $("df-save").addEventListener("click", saveForm);
  }

  function openForm(row) {
    bindForm();
    var dialog = $("detail-form");
    if (!dialog) return;
    editing = row;
    $("detail-form-title").textContent = "Detail row: " + (row.name || "");
    $("df-name").value = row.name || "";
    $("df-description").value = row.description || "";
    $("df-type").value = row.type || "";
    $("df-denomination").value = row.denomination || "";
    $("df-decimals").value = row.decimalformat === "0" || row.decimalformat === "1" ? row.decimalformat : "2";
    $("df-direction").value = row.valuetype ? "1" : "0";
    $("df-reference").value = row.metricreference || "";
    $("df-baseline").value = typeof row.baseline === "number" ? String(row.baseline) : "";
    $("df-target").value = typeof row.target === "number" ? String(row.target) : "";
    ["df-name", "df-baseline", "df-target"].forEach(function (f) { W.showFieldError(f, ""); });
    W.showStatus("df-status", "");
    if (dialog.showModal) dialog.showModal(); else dialog.setAttribute("open", "");
  }

  function figure(id) {
    var v = $(id).value.trim();
    if (v === "") return { value: 0, na: true };
    var n = Number(v);
    if (!isFinite(n)) { W.showFieldError(id, "Write a number, or leave it empty when it is not available."); return null; }
    return { value: n, na: false };
  }

  function saveForm() {
    if (!editing) return;
    var name = $("df-name").value.trim();
    W.showFieldError("df-name", name ? "" : "Write the measure's name.");
    var baseline = figure("df-baseline"), target = figure("df-target");
    if (!name || !baseline || !target) return;
    var rec = recordOf(editing);
    rec.Name = name;
    rec.Description = $("df-description").value.trim();
    rec.Type = $("df-type").value.trim();
    rec.Denomination = $("df-denomination").value.trim();
    rec.DecimalFormat = $("df-decimals").value;
    rec.ValueType = Number($("df-direction").value);
    rec.MetricReference = $("df-reference").value.trim();
    rec.Baseline = baseline.value;
    rec.NABaseline = baseline.na;
    rec.Target = target.value;
    rec.NATarget = target.na;
    delete rec.Updated_Date;
    W.showStatus("df-status", "Saving\u2026", "info");
    W.busy("df-save", W.post("scorecarddetail/save", { Region: last.Region, Country: last.Country, SCId: last.SCId, DataList: [rec] })
      .then(function (res) {
        W.data(res);
        $("detail-form").close();
        return load().then(function () { W.showStatus("detail-status", "The row " + name + " is saved.", "ok"); });
      }).catch(function (e) { W.showFailure("df-status", e.message); }));
  }

  $("detail-pickers").addEventListener("submit", function (ev) { ev.preventDefault(); load(); });
  document.addEventListener("webcb:scorecard-grid", fillCategories);
  fillCategories();
})();
