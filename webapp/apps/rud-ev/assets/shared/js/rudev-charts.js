// The charts of rud-ev's pages, drawn with the chart library the server serves under /rud-ev/chartjs/
// (pages load {{BaseUrl}}chartjs/chart.min.js before this script).
//
// RudEvCharts.show(figure, plan) draws bars on the figure's canvas and puts the table the chart was drawn
// from one click away (the figure's "Show the table" button). Without the chart library the figure's
// canvas and button are hidden and the table is shown alone.
// plan = {
//   title:    the canvas's accessible label
//   labels:   the categories along the bottom
//   datasets: [{label, data: [numbers], status: "Live" | "NS" | "Delay" | "AoS" | "NoChange" | "Red" | "Amber" |
//              "Green" | "None" (optional)}]
//   stacked:  one bar per category with the datasets on top of each other
//   table:    the table element (or its id) of the same figures
// }
// The go-live classes and the status words Red, Amber and Green have a colour and a pattern each (and their word in the legend), so that a reader
// who cannot tell the colours apart still can; other series take the palette's colours. The canvas's
// "data-chart" attribute holds {"labels", "series": [{"label", "data"}]} as drawn, and "data-drawn" is set
// once it is drawn. A plan without a figure other than zero draws no axes: the figure says "No figures
// yet" (its .chart-empty line) in place of the chart's box, and "data-drawn" is "0".
//
// RudEvCharts.STATUS gives each class its colour and word; RudEvCharts.chip(status) a small marker in
// the class's colour for a table cell; RudEvCharts.classOf(row) the class of a go-live row by its five
// flags and RudEvCharts.day(text) a stored date as its UTC day.
(function () {
  "use strict";
  if (window.RudEvCharts) return;

  var STATUS = {
    Live: { color: "#2e7d32", word: "Live", pattern: "plain" },
    NS: { color: "#6d4c9f", word: "Not started", pattern: "dots" },
    Delay: { color: "#c62828", word: "Delayed", pattern: "stripes" },
    AoS: { color: "#0072b2", word: "Ahead of schedule", pattern: "cross" },
    NoChange: { color: "#e69f00", word: "No change", pattern: "rings" },
    // The status words of key metrics and initiatives (the dashboard's charts).
    Red: { color: "#c62828", word: "Red", pattern: "plain" },
    Amber: { color: "#e69f00", word: "Amber", pattern: "plain" },
    Green: { color: "#2e7d32", word: "Green", pattern: "plain" },
    None: { color: "#757575", word: "No status", pattern: "dots" }
  };
  var ORDER = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var PALETTE = ["#1f4e9c", "#009e73", "#cc79a7", "#56b4e9", "#d55e00"];

  function available() { return !!(window.Chart && window.Chart.getChart); }

  // A fill of the colour with the class's pattern in white over it.
  function fillOf(ctx, color, pattern) {
    if (!pattern || pattern === "plain") return color;
    var tile = document.createElement("canvas");
    tile.width = tile.height = 10;
    var t = tile.getContext("2d");
    t.fillStyle = color; t.fillRect(0, 0, 10, 10);
    t.strokeStyle = "rgba(255,255,255,.8)"; t.fillStyle = "rgba(255,255,255,.8)"; t.lineWidth = 1.2;
    t.beginPath();
    if (pattern === "dots") { t.arc(5, 5, 1.5, 0, 2 * Math.PI); t.fill(); }
    else if (pattern === "stripes") { t.moveTo(0, 10); t.lineTo(10, 0); t.stroke(); }
    else if (pattern === "cross") { t.moveTo(0, 0); t.lineTo(10, 10); t.moveTo(10, 0); t.lineTo(0, 10); t.stroke(); }
    else { t.arc(5, 5, 2.5, 0, 2 * Math.PI); t.stroke(); }
    return ctx.createPattern(tile, "repeat");
  }

  function byId(id) { return typeof id === "string" ? document.getElementById(id) : id; }

  // Wires the figure's button once: it shows or hides the table.
  function wireToggle(figure, table) {
    var button = figure.querySelector("[data-chart-toggle]");
    if (!button || button.getAttribute("data-wired")) return;
    button.setAttribute("data-wired", "1");
    if (table.id) button.setAttribute("aria-controls", table.id);
    button.addEventListener("click", function () {
      var wrap = table.closest(".table-wrap") || table;
      wrap.hidden = !wrap.hidden;
      button.setAttribute("aria-expanded", wrap.hidden ? "false" : "true");
      button.textContent = wrap.hidden ? "Show the table" : "Hide the table";
    });
  }

  function show(figure, plan) {
    figure = byId(figure);
    var table = byId(plan.table);
    var canvas = figure.querySelector("canvas");
    var button = figure.querySelector("[data-chart-toggle]");
    var wrap = table ? (table.closest(".table-wrap") || table) : null;
    if (!available()) {
      // No library: the table alone.
      if (canvas) canvas.hidden = true;
      if (button) button.hidden = true;
      if (wrap) wrap.hidden = false;
      figure.setAttribute("data-no-chart", "true");
      return;
    }
    if (table) wireToggle(figure, table);
    var old = window.Chart.getChart(canvas);
    if (old) old.destroy();
    canvas.setAttribute("data-chart", JSON.stringify({
      labels: plan.labels, series: plan.datasets.map(function (d) { return { label: d.label, data: d.data }; })
    }));
    // Without a figure other than zero the chart says so in place of bare axes.
    var box = canvas.parentElement && canvas.parentElement !== figure ? canvas.parentElement : canvas;
    if (!hasFigures(plan)) {
      box.hidden = true;
      emptyNote(figure, box).hidden = false;
      canvas.setAttribute("data-drawn", "0");
      return;
    }
    box.hidden = false;
    if (figure.querySelector(".chart-empty")) figure.querySelector(".chart-empty").hidden = true;
    var ctx = canvas.getContext("2d");
    var datasets = plan.datasets.map(function (d, i) {
      var s = STATUS[d.status || ""];
      var color = s ? s.color : PALETTE[i % PALETTE.length];
      return { label: s ? s.word : d.label, data: d.data.map(function (v) { return v || 0; }),
               backgroundColor: fillOf(ctx, color, s ? s.pattern : "plain"), borderColor: color, borderWidth: 1,
               maxBarThickness: 40 };
    });
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", plan.title || "Chart");
    new window.Chart(canvas, {
      type: "bar",
      data: { labels: plan.labels.map(String), datasets: datasets },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        devicePixelRatio: window.devicePixelRatio || 1,
        scales: { x: { stacked: !!plan.stacked }, y: { stacked: !!plan.stacked, beginAtZero: true, ticks: { precision: 0 } } },
        // A series without a figure (a class with no go-live) stays out of the legend; its table shows the zeros.
        plugins: { legend: { position: "top", align: "start", labels: { filter: function (item, data) {
          return data.datasets[item.datasetIndex].data.some(function (v) { return v; });
        } } }, tooltip: { enabled: true } }
      }
    });
    canvas.setAttribute("data-drawn", String(plan.labels.length));
  }

  // Whether a plan holds a category with a figure other than zero.
  function hasFigures(plan) {
    return (plan.labels || []).length > 0 && (plan.datasets || []).some(function (d) {
      return (d.data || []).some(function (v) { return Number(v) !== 0 && isFinite(Number(v)) && v !== null && v !== ""; });
    });
  }
  // The figure's "No figures yet" line, made once, placed where the chart's box stands.
  function emptyNote(figure, box) {
    var note = figure.querySelector(".chart-empty");
    if (note) return note;
    note = document.createElement("p");
    note.className = "chart-empty";
    note.textContent = "No figures yet";
    box.parentNode.insertBefore(note, box);
    return note;
  }

  // A marker of the class's colour with its word, for a table cell; a milestone without a class gets
  // "No class".
  function chip(status) {
    var s = STATUS[status || ""];
    var span = document.createElement("span");
    span.className = "status-chip" + (s ? " status-" + status : "");
    span.textContent = s ? s.word : "No class";
    if (s) span.style.setProperty("--chip", s.color);
    span.setAttribute("data-status", status || "");
    return span;
  }

  // The class of a go-live row: the one flag ("StatusLive" ... "StatusNoChange") that holds its class
  // text; "" for none.
  function classOf(row) {
    for (var i = 0; i < ORDER.length; i++) if (row["Status" + ORDER[i]] === ORDER[i]) return ORDER[i];
    return "";
  }

  // A stored date (an RFC 3339 text) as its UTC day, "12 Mar 2024"; "" for none.
  function day(text) {
    if (!text) return "";
    var d = new Date(text);
    return isNaN(d.getTime()) ? "" : PxqDates.day(d);
  }

  window.RudEvCharts = { show: show, available: available, chip: chip, classOf: classOf, day: day, STATUS: STATUS,
                         ORDER: ORDER };
})();
