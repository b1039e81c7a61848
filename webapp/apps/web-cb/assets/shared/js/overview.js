// The overview's analysis (overview/default.html with overview/_analysis.html): per chosen scorecard year
// the number of initiatives, or of initiative-to-metric links, behind each scorecard category, from
// /web-cb/overview/getanalysis, drawn as a radar by Chart.js, or by this script where the server has none
// (one outline per year, one axis per category, the scale up to the answer's "Max"), with the same figures
// as a table a click away.
(function () {
  "use strict";

  // Outline colours and dash patterns of the years, so that the years differ without colour too.
  var STYLES = [
    { stroke: "#1f5fa8", fill: "rgba(31,95,168,0.15)", dash: [] },
    { stroke: "#c2571a", fill: "rgba(194,87,26,0.12)", dash: [8, 4] },
    { stroke: "#2f7d32", fill: "rgba(47,125,50,0.12)", dash: [2, 3] },
    { stroke: "#6b3fa0", fill: "rgba(107,63,160,0.12)", dash: [10, 3, 2, 3] }
  ];

  function el(tag, text, attrs) { return WebCb.el(tag, text, attrs); }

  // Draws the figures: `axes` the category names, `series` [{label, values}], `max` the scale's top. A
  // radar reads well with five categories or more; fewer are drawn as bars side by side (one group per
  // category, one bar per year, the figure over each bar).
  function radar(canvas, axes, series, max) {
    var chartJs = !!(window.WebCbChart && window.WebCbChart.available());
    if (chartJs) window.WebCbChart.draw(canvas, null);
    var asBars = axes.length > 0 && axes.length < 5 && !!window.WebCbChart;
    canvas.setAttribute("data-kind", asBars ? "bars" : "radar");
    canvas.setAttribute("aria-label", (asBars ? "Bars" : "Radar") +
                        " of the initiatives per scorecard category; the table below holds the same figures");
    if (asBars) {
      window.WebCbChart.bars(canvas, axes, series.map(function (s) { return { name: s.label, values: s.values }; }));
      return;
    }
    if (chartJs && axes.length) {
      var scaleTop = max > 0 ? max : 1;
      window.WebCbChart.draw(canvas, {
        type: "radar",
        data: { labels: axes, datasets: series.map(function (s, si) {
          var st = STYLES[si % STYLES.length];
          return { label: s.label, data: s.values.map(function (v) { return Math.min(v, scaleTop); }), borderColor: st.stroke,
                   backgroundColor: st.fill, borderDash: st.dash, borderWidth: 2, pointBackgroundColor: st.stroke };
        }) },
        options: { plugins: { legend: { display: false } },
                   // The scale's figures small and grey at the side, so that they do not cover the outlines.
                   scales: { r: { min: 0, max: scaleTop, pointLabels: { font: { size: 13 } },
                                  ticks: { stepSize: scaleTop / 4, showLabelBackdrop: false, color: "#6b7785", font: { size: 10 } } } } }
      });
      return;
    }
    var ctx = canvas.getContext("2d");
    var w = canvas.width, h = canvas.height;
    ctx.clearRect(0, 0, w, h);
    var cx = w / 2, cy = h / 2, r = Math.min(w, h) / 2 - 60;
    var n = axes.length;
    ctx.font = "12px sans-serif";
    ctx.fillStyle = "#333";
    if (!n) {
      ctx.textAlign = "center";
      ctx.fillText("No scorecard category in the chosen years.", cx, cy);
      return;
    }
    var top = max > 0 ? max : 1;
    var angle = function (i) { return -Math.PI / 2 + (2 * Math.PI * i) / n; };
    // Rings at quarters of the scale, with their values.
    ctx.strokeStyle = "#c8c8c8";
    ctx.lineWidth = 1;
    for (var ring = 1; ring <= 4; ring++) {
      var rr = (r * ring) / 4;
      ctx.beginPath();
      for (var i = 0; i <= n; i++) {
        var a = angle(i % n);
        var x = cx + rr * Math.cos(a), y = cy + rr * Math.sin(a);
        if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
      }
      ctx.stroke();
      ctx.textAlign = "left";
      ctx.fillText(String(Math.round((top * ring) / 4 * 10) / 10), cx + 3, cy - rr + 12);
    }
    for (var j = 0; j < n; j++) {
      var aj = angle(j);
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(cx + r * Math.cos(aj), cy + r * Math.sin(aj));
      ctx.stroke();
      var lx = cx + (r + 14) * Math.cos(aj), ly = cy + (r + 14) * Math.sin(aj);
      ctx.textAlign = Math.abs(Math.cos(aj)) < 0.2 ? "center" : Math.cos(aj) > 0 ? "left" : "right";
      ctx.fillText(axes[j], lx, ly + 4);
    }
    series.forEach(function (s, si) {
      var st = STYLES[si % STYLES.length];
      ctx.beginPath();
      s.values.forEach(function (v, k) {
        var a = angle(k), rv = (r * Math.min(v, top)) / top;
        var x = cx + rv * Math.cos(a), y = cy + rv * Math.sin(a);
        if (k === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
      });
      ctx.closePath();
      ctx.setLineDash(st.dash);
      ctx.strokeStyle = st.stroke;
      ctx.lineWidth = 2;
      ctx.fillStyle = st.fill;
      ctx.fill();
      ctx.stroke();
      ctx.setLineDash([]);
    });
  }

  function legend(box, series) {
    box.textContent = "";
    series.forEach(function (s, si) {
      var st = STYLES[si % STYLES.length];
      var item = el("li", null, { "data-year": s.label });
      var swatch = el("span", "", { "class": "swatch", "aria-hidden": "true" });
      swatch.style.borderTop = "3px " + (st.dash.length ? "dashed" : "solid") + " " + st.stroke;
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(" " + s.label));
      box.appendChild(item);
    });
  }

  // The categories of all years in order of first appearance (by seq within a year), keyed by Idx.
  function axesOf(years, data) {
    var axes = [], seen = {};
    years.forEach(function (y) {
      (data.Radar[String(y)] || []).forEach(function (c) {
        var key = c.Idx || c.Name;
        if (!seen[key]) { seen[key] = true; axes.push({ key: key, name: c.Name || c.Idx }); }
      });
    });
    return axes;
  }

  function start() {
    var root = document.getElementById("overview-analysis");
    if (!root) return;
    var form = document.getElementById("overview-filters");
    var canvas = document.getElementById("overview-radar");
    var statusBox = document.getElementById("overview-status");
    var rows = document.getElementById("overview-rows");
    var head = document.getElementById("overview-head");
    var yearsBox = document.getElementById("overview-years");
    var legendBox = document.getElementById("overview-legend");
    var maxBox = document.getElementById("overview-max");

    function years() {
      return String(yearsBox.value || "").split(/[ ,;]+/).filter(function (s) { return s; }).map(function (s) { return Number(s); });
    }
    function checked(name) {
      return Array.prototype.filter.call(form.querySelectorAll("input[name='" + name + "']"), function (c) { return c.checked; })
        .map(function (c) { return c.value; });
    }

    function show(ys, data) {
      var axes = axesOf(ys, data);
      var series = ys.map(function (y) {
        var byKey = {};
        (data.Radar[String(y)] || []).forEach(function (c) { byKey[c.Idx || c.Name] = c.Initiatives; });
        return { label: String(y), values: axes.map(function (a) { return byKey[a.key] || 0; }) };
      });
      radar(canvas, axes.map(function (a) { return a.name; }), series, data.Max);
      legend(legendBox, series);
      maxBox.textContent = String(data.Max);
      head.textContent = "";
      var tr = el("tr");
      tr.appendChild(el("th", "Scorecard category", { scope: "col" }));
      series.forEach(function (s) { tr.appendChild(el("th", s.label, { scope: "col" })); });
      head.appendChild(tr);
      rows.textContent = "";
      if (!axes.length) { WebCb.tableMessage(rows, series.length + 1, "No scorecard category in the chosen years."); return; }
      axes.forEach(function (a, i) {
        var r = el("tr", null, { "data-category": a.key });
        r.appendChild(el("th", a.name, { scope: "row" }));
        series.forEach(function (s) { r.appendChild(el("td", String(s.values[i]), { "class": "num" })); });
        rows.appendChild(r);
      });
      canvas.setAttribute("data-drawn", JSON.stringify(series));
    }

    function load() {
      var ys = years();
      WebCb.showFieldError(yearsBox, "");
      if (!ys.length || ys.some(function (y) { return !(y >= 1900 && y <= 2999 && Math.floor(y) === y); })) {
        WebCb.showFieldError(yearsBox, "Give one or more years from 1900 to 2999, separated by commas.");
        return Promise.resolve();
      }
      root.removeAttribute("data-loaded");
      var body = {
        SCYear: ys,
        InitiativeOrMetric: form.querySelector("input[name='InitiativeOrMetric']:checked").value,
        Status: checked("Status"),
        Type: checked("Type"),
        BusinessImpact: checked("BusinessImpact"),
        MetricImpact: checked("MetricImpact")
      };
      var p = WebCb.post("overview/getanalysis", body).then(function (res) {
        if (!res || res.Status !== "OK") throw new Error((res && res.Message) || "The analysis could not be read.");
        show(ys, res.Data);
        WebCb.showStatus(statusBox, "");
        root.setAttribute("data-mode", body.InitiativeOrMetric);
        root.setAttribute("data-loaded", String(Date.now()));
      }).catch(function (e) {
        WebCb.showFailure(statusBox, e.message);
        root.setAttribute("data-loaded", "failed");
      });
      return WebCb.busy(document.getElementById("overview-show"), p);
    }

    var now = new Date().getFullYear();
    if (!yearsBox.value) yearsBox.value = (now - 1) + ", " + now;
    form.addEventListener("submit", function (ev) { ev.preventDefault(); load(); });
    Array.prototype.forEach.call(form.querySelectorAll("input[name='InitiativeOrMetric']"), function (r) {
      r.addEventListener("change", load);
    });
    load();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
