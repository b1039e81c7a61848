// The country analysis page: a key metric of a scorecard year for one month by geography, as a table
// and a bar chart of the achievement (drawn here, no outside assets).
(function () {
  "use strict";
  var D = window.DuvEv;
  var months = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
                "October", "November", "December"];

  function el(id) { return document.getElementById(id); }
  function say(text, kind) { D.formStatus("ca-status", text, kind || ""); }
  function num(v, na) { return na ? "n/a" : (typeof v === "number" ? (Math.round(v * 10000) / 10000).toString() : ""); }
  function pct(v, na) { return na || typeof v !== "number" ? "n/a" : (Math.round(v * 1000) / 10) + "%"; }

  // "2024-03" of the month input as the route's "March-2024".
  function period(value) {
    var m = /^(\d{4})-(\d{2})$/.exec(value || "");
    return m ? months[Number(m[2]) - 1] + "-" + m[1] : "";
  }

  function chart(rows) {
    var svg = el("ca-chart");
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    el("ca-chart-box").hidden = rows.length === 0;
    if (!rows.length) return;
    var ns = "http://www.w3.org/2000/svg";
    var width = svg.getBoundingClientRect().width || 600, height = 220, bottom = 40;
    var max = Math.max(1, Math.max.apply(null, rows.map(function (r) { return r.ActualPercentage || 0; })));
    var slot = width / rows.length;
    rows.forEach(function (r, i) {
      var h = Math.max(0, (r.ActualPercentage || 0) / max * (height - bottom - 10));
      var bar = document.createElementNS(ns, "rect");
      bar.setAttribute("x", String(i * slot + slot * 0.15));
      bar.setAttribute("y", String(height - bottom - h));
      bar.setAttribute("width", String(slot * 0.7));
      bar.setAttribute("height", String(h));
      bar.setAttribute("fill", r.RAG === "red" ? "#c0392b" : r.RAG === "amber" ? "#d68910" : "#2e86c1");
      var tip = document.createElementNS(ns, "title");
      tip.textContent = r.Name + ": " + pct(r.ActualPercentage, r.NAActual);
      bar.appendChild(tip);
      svg.appendChild(bar);
      var label = document.createElementNS(ns, "text");
      label.setAttribute("x", String(i * slot + slot / 2));
      label.setAttribute("y", String(height - bottom + 16));
      label.setAttribute("text-anchor", "middle");
      label.setAttribute("font-size", "11");
      label.textContent = r.Name;
      svg.appendChild(label);
    });
  }

  function show(rows) {
    var body = el("ca-rows");
    body.textContent = "";
    rows.forEach(function (r) {
      var tr = D.el("tr", null, { "data-name": r.Name });
      [r.Name, r.RAG, num(r.Target, r.NATarget), num(r.Actual, r.NAActual), pct(r.ActualPercentage, r.NAActual),
       pct(r.Gap, r.NAGap), "ActualPercent" in r ? num(r.Projection, r.NAProjection) : "",
       "BudgetProjection" in r ? pct(r.BudgetProjection, r.NABudgetProjection) : ""].forEach(function (t) { D.cell(tr, t); });
      body.appendChild(tr);
    });
    el("ca-table").hidden = rows.length === 0;
    chart(rows);
    el("country-analysis").setAttribute("data-loaded", "1");
  }

  function load() {
    D.clearFieldErrors("ca-filter");
    var year = Number(el("ca-year").value), metric = el("ca-metric").value.trim(), p = period(el("ca-month").value);
    if (!(year > 0)) { D.fieldError("ca-year", "Enter the scorecard year."); return Promise.resolve(); }
    if (!metric) { D.fieldError("ca-metric", "Choose a key metric."); return Promise.resolve(); }
    if (!p) { D.fieldError("ca-month", "Choose the month."); return Promise.resolve(); }
    say("Loading…");
    return D.post("countryanalysis/getdata", { BMId: metric, Breakdown: el("ca-breakdown").value, Period: p, SCYear: year })
      .then(D.data).then(function (rows) {
        rows = rows || [];
        show(rows);
        say(rows.length ? "" : "No figures for this metric and month.");
      }).catch(function (e) { say(e.message, "failed"); });
  }

  // The key metrics of the year, when the metric lists are available.
  function loadMetrics() {
    var year = Number(el("ca-year").value);
    if (!(year > 0)) return;
    D.post("businessmetrics/getdatabyyear", { SCYear: year }).then(D.data).then(function (list) {
      var dl = el("ca-metrics");
      dl.textContent = "";
      (list || []).forEach(function (m) {
        var id = m.id || m.Id || m._id;
        if (id) dl.appendChild(D.el("option", m.DataPoint || m.name || "", { value: id }));
      });
    }).catch(function () { /* the metric id can still be typed */ });
  }

  document.addEventListener("DOMContentLoaded", function () {
    var now = new Date();
    el("ca-year").value = String(now.getFullYear());
    el("ca-month").value = now.getFullYear() + "-" + ("0" + (now.getMonth() + 1)).slice(-2);
    el("ca-year").addEventListener("change", loadMetrics);
    el("ca-filter").addEventListener("submit", function (ev) { ev.preventDefault(); D.busy("ca-show", load()); });
    loadMetrics();
  });
})();
