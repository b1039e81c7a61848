// The country analysis page (views/countryanalysis/analysis.html): the business metrics come from
// countryanalysis/getbusinessmetrics; the chosen metric, month and breakdown are posted to
// countryanalysis/getdata as {BMId, Breakdown, Period: "March-2017"} (the full month name: the route
// reads no other form). Each row's figures show "N/A" where its not-available flag says so; targets and
// actuals follow the metric's decimal format ("0.00": two decimals), ratios are shown in per cent.
// "data-metrics" on the form is set once the metric list is read and "data-analysed" once an answer is
// drawn (with "data-period" the period that was posted).
(function () {
  "use strict";
  var form = document.getElementById("analysis-form");
  if (!form || !window.RudEv) return;
  var R = window.RudEv;
  var byId = function (id) { return document.getElementById(id); };
  var RAG = { red: { color: "#c62828", word: "Red" }, amber: { color: "#e69f00", word: "Amber" },
              green: { color: "#2e7d32", word: "Green" } };
  var metrics = {};

  // The number of decimals of a decimal format such as "0.0" or "#,##0.00"; 2 without a format.
  function number(v, decimals) {
    return Number(v).toLocaleString("en-GB", { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
  }
  function percent(v) {
    return (Number(v) * 100).toLocaleString("en-GB", { minimumFractionDigits: 1, maximumFractionDigits: 1 }) + "%";
  }
  // The row's figure, or "N/A" when a flag says it is not available or the row has no such figure.
  function shown(row, key, flags, format) {
    if (!(key in row) || flags.some(function (f) { return row[f]; })) return "N/A";
    return format(row[key]);
  }
  function ragCell(rag) {
    var s = RAG[String(rag || "").toLowerCase()];
    var span = document.createElement("span");
    span.className = "status-chip";
    span.textContent = s ? s.word : (rag || "No status");
    if (s) span.style.setProperty("--chip", s.color);
    return span;
  }

  // The names of the key metrics by id: the route's rows carry the description and the code only, so
  // the names (data points) come from the scorecard categories' metric entries; none when they cannot be
  // read (a metric is then named by its description).
  function metricNames() {
    return R.post("businessmetrics/getdata", {}).then(function (res) {
      var names = {};
      (R.data(res) || []).forEach(function (c) {
        var m = c && c.businessmetric;
        if (m && m.id && m.DataPoint) names[m.id] = m.DataPoint;
      });
      return names;
    }).catch(function () { return {}; });
  }

  function loadMetrics() {
    var select = byId("analysis-metric");
    return Promise.all([R.post("countryanalysis/getbusinessmetrics", {}), metricNames()]).then(function (got) {
      var res = got[0], names = got[1];
      var list = (R.data(res) || []).slice();
      list.sort(function (a, b) {
        return (a.parentorderindex || 0) - (b.parentorderindex || 0) || (a.orderindex || 0) - (b.orderindex || 0);
      });
      select.textContent = "";
      select.appendChild(R.el("option", list.length ? "Choose a business metric" : "No business metric is defined", { value: "" }));
      list.forEach(function (m) {
        metrics[m.id] = m;
        // The name; the description and the code where the pointer rests.
        select.appendChild(R.el("option", R.metricName({ DataPoint: names[m.id], description: m.description, id: m.id }),
                                { value: m.id, title: (m.description ? m.description + " " : "") + "(" + m.id + ")" }));
      });
    }).catch(function (e) {
      select.textContent = "";
      select.appendChild(R.el("option", "The metrics could not be read", { value: "" }));
      R.showStatus("analysis-status", e.message, "error");
    }).then(function () { form.setAttribute("data-metrics", ""); });
  }

  function draw(rows, metric) {
    var decimals = RudEv.decimals(metric && metric.DecimalFormat, 2);
    var fig = function (v) { return number(v, decimals); };
    var body = byId("analysis-rows");
    body.textContent = "";
    if (!rows.length) {
      var tr0 = document.createElement("tr");
      tr0.appendChild(R.el("td", "No analysed figures of this metric for the month: the analysis tools outside this" +
                           " application have delivered none.", { colspan: "9" }));
      body.appendChild(tr0);
    }
    rows.forEach(function (r) {
      var tr = R.el("tr", null, { "data-name": r.Name });
      tr.appendChild(R.el("th", r.Name, { scope: "row" }));
      var rag = document.createElement("td");
      rag.appendChild(ragCell(r.RAG));
      tr.appendChild(rag);
      [shown(r, "Target", ["NATarget"], fig), shown(r, "Actual", ["NAActual"], fig),
       shown(r, "ActualPercentage", ["NAActual", "NATarget"], percent), shown(r, "Gap", ["NAGap"], percent),
       shown(r, "ActualPercent", ["NAActualPercent", "NAActual", "NATarget"], percent),
       shown(r, "Projection", ["NAProjection", "NAActual", "NATarget"], percent),
       shown(r, "BudgetProjection", ["NABudgetProjection", "NATarget"], percent)]
        .forEach(function (t) { tr.appendChild(R.el("td", t, { "class": "number" })); });
      body.appendChild(tr);
    });
    if (window.RudEvCharts) {
      window.RudEvCharts.show("analysis-figure", {
        title: "Achievement against target per row (per cent)",
        labels: rows.map(function (r) { return r.Name; }),
        datasets: [{ label: "Achievement (%)",
                     data: rows.map(function (r) { return r.NAActual || r.NATarget ? 0 : Number(r.ActualPercentage) * 100; }) }],
        table: "analysis-table"
      });
    }
  }

  function show() {
    var ok = true;
    var metric = byId("analysis-metric").value, month = byId("analysis-month").value, year = byId("analysis-year").value;
    R.showFieldError("analysis-metric", metric ? "" : (ok = false, "Choose a business metric."));
    R.showFieldError("analysis-month", month ? "" : (ok = false, "Choose a month."));
    R.showFieldError("analysis-year", /^\d{4}$/.test(year) ? "" : (ok = false, "Enter the year with four digits, e.g. 2017."));
    if (!ok) { R.showStatus("analysis-status", "Please correct the marked fields.", "error"); return Promise.resolve(); }
    var period = month + "-" + year;
    R.showStatus("analysis-status", "Reading the figures\u2026", "notice");
    form.removeAttribute("data-analysed");
    return R.post("countryanalysis/getdata", { BMId: metric, Breakdown: byId("analysis-breakdown").value,
                                               RelevantFilter: "", Period: period })
      .then(function (res) {
        var rows = R.data(res) || [];
        byId("analysis-result").hidden = false;
        draw(rows, metrics[metric]);
        if (!rows.length)
          R.showStatus("analysis-status", "No analysed figures for " + month + " " + year +
                       ": they come from the analysis tools outside this application.", "notice");
        else
          R.showStatus("analysis-status", rows.length + (rows.length === 1 ? " row" : " rows") + " for " +
                       month + " " + year + ".", "ok");
      }).catch(function (e) { R.showStatus("analysis-status", e.message, "error"); })
      .then(function () { form.setAttribute("data-period", period); form.setAttribute("data-analysed", ""); });
  }

  var now = new Date();
  byId("analysis-year").value = String(now.getFullYear());
  byId("analysis-month").selectedIndex = now.getMonth();
  form.addEventListener("submit", function (ev) { ev.preventDefault(); R.busy("analysis-show", show()); });
  loadMetrics();
})();
