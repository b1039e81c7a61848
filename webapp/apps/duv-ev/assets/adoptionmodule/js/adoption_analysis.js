// The adoption analysis view of the adoption module page: one metric of an initiative and year by month,
// a row per country (not-available months marked), the month sums, the cumulative sums from January,
// the totals where the metric keeps them, and the status of the total row.
(function () {
  "use strict";
  var D = window.DuvEv;
  var A = window.AdoptionModule;
  var months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var statuses = ["", "red", "amber", "green"];

  function el(id) { return document.getElementById(id); }
  function say(text, kind) { D.formStatus("aa-status", text, kind || ""); }
  function fmt(v) { return typeof v === "number" ? String(Math.round(v * 10000) / 10000) : ""; }

  function line(label, cells, attrs) {
    var tr = D.el("tr", null, attrs || {});
    tr.appendChild(D.el("th", label, { scope: "row" }));
    cells.forEach(function (c) { D.cell(tr, c); });
    el("aa-rows").appendChild(tr);
    return tr;
  }

  function show(data) {
    var metrics = data.MetricData || [];
    var select = el("aa-metric");
    select.textContent = "";
    metrics.forEach(function (m) { select.appendChild(D.el("option", m.MetricName || m.MetricId, { value: m.MetricId })); });
    if (!metrics.length) select.appendChild(D.el("option", "No metric", { value: "" }));
    select.value = data.ActiveMetric || "";

    var head = el("aa-head");
    head.textContent = "";
    head.appendChild(D.el("th", "Country", { scope: "col" }));
    months.forEach(function (m) { head.appendChild(D.el("th", m, { scope: "col" })); });
    head.appendChild(D.el("th", "Go-live", { scope: "col" }));
    el("aa-rows").textContent = "";
    if (!data.IsResultAvailable) {
      if (window.DuvEvCharts) window.DuvEvCharts.clear("aa-figure");
      el("aa-table").hidden = true;
      say("No adoption values for this initiative.");
      return;
    }
    var a = data.AnalyticData || {}, na = data.NASumData || {}, live = data.GoLiveDate || {};
    (data.DetailData || []).forEach(function (r) {
      var cells = months.map(function (m) { return r["NA" + m] ? "n/a" : fmt(r[m]); });
      var d = live[r.Country] ? new Date(live[r.Country]) : null;
      cells.push(d && !isNaN(d.getTime()) ? PxqDates.day(d) : "");
      line(r.Country, cells, { "data-country": r.Country });
    });
    line("Sum", months.map(function (m) { return (na["NASum" + m] ? "n/a " : "") + fmt(a["Sum" + m]); }), { "data-line": "sum" });
    line("Cumulative", months.map(function (m) { return fmt(a["Cumulative" + m]); }), { "data-line": "cumulative" });
    if (data.TotalValue) {
      line("Total", months.map(function (m) { return (na["NASumTotal" + m] ? "n/a " : "") + fmt(a["SumTotal" + m]); }),
           { "data-line": "total" });
      line("Cumulative total", months.map(function (m) { return fmt(a["CumulativeTotal" + m]); }),
           { "data-line": "cumulative-total" });
    }
    line("Status", months.map(function (m) { return statuses[a["RAG" + m] || 0] || "–"; }), { "data-line": "status" });
    el("aa-table").hidden = false;
    chart(data, a);
    say("");
  }

  // The month sums as bars, the cumulative sums as lines; the months' statuses stay in the table's last row.
  function chart(data, a) {
    var C = window.DuvEvCharts;
    if (!C || !C.available()) return;
    var select = el("aa-metric");
    var name = select.selectedIndex >= 0 ? select.options[select.selectedIndex].textContent : "";
    function series(prefix) { return months.map(function (m) { return typeof a[prefix + m] === "number" ? a[prefix + m] : null; }); }
    var sets = [{ label: "Sum of the month", data: series("Sum") },
                { label: "Cumulative from January", data: series("Cumulative"), line: true }];
    if (data.TotalValue) sets.push({ label: "Cumulative total", data: series("CumulativeTotal"), line: true });
    C.show("aa-figure", { title: "Adoption of " + name + " by month", labels: months, datasets: sets, table: "aa-table" });
    el("aa-figure").setAttribute("data-statuses", months.map(function (m) { return statuses[a["RAG" + m] || 0] || "-"; }).join(","));
  }

  function analyse(initiative, year) {
    if (!initiative) { say("Choose an initiative.", "failed"); return Promise.resolve(); }
    if (!(year > 0)) { D.fieldError("aa-year", "Enter the year."); return Promise.resolve(); }
    D.clearFieldErrors("aa-filter");
    say("Analysing…");
    return D.post("adoptionmodule/getanalysisdata",
                  { InitiativeId: initiative, Year: year, MetricID: el("aa-metric").value, Country: el("aa-country").value.trim() })
      .then(D.data).then(function (data) {
        show(data || {});
        el("am-analysis").setAttribute("data-loaded", "1");
      }).catch(function (e) { say(e.message, "failed"); });
  }

  function fillChoices() {
    var select = el("aa-initiative");
    var current = select.value;
    select.textContent = "";
    select.appendChild(D.el("option", "Choose an initiative", { value: "" }));
    A.listed().forEach(function (i) { select.appendChild(D.el("option", i.name, { value: i.id })); });
    select.value = current;
  }

  A.rowActions.push(function (r) {
    return D.button("Analysis", "Adoption analysis of " + r.Initiatives, function () {
      fillChoices();
      var select = el("aa-initiative");
      if (select.value !== r.InitiativeID) el("aa-metric").textContent = "";
      select.value = r.InitiativeID;
      A.showTab("am-analysis");
      analyse(r.InitiativeID, Number(el("aa-year").value));
    });
  });

  document.addEventListener("adoption-listed", fillChoices);
  document.addEventListener("DOMContentLoaded", function () {
    el("aa-year").value = String(new Date().getFullYear());
    el("aa-initiative").addEventListener("change", function () { el("aa-metric").textContent = ""; });
    el("aa-filter").addEventListener("submit", function (ev) {
      ev.preventDefault();
      D.busy("aa-open", analyse(el("aa-initiative").value, Number(el("aa-year").value)));
    });
  });
})();
