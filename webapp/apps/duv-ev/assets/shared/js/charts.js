// The charts of duv-ev's pages, drawn with the chart library the server serves under /duv-ev/chartjs/.
//
// DuvEvCharts.show(host, plan) draws a chart into the host element (a <figure> the page holds, or one it
// creates before the table) and puts the table the chart was drawn from one click away ("Show the table");
// a plan without a figure other than zero draws no axes but the line "No figures yet" (.chart-empty).
// plan = {
//   title:    the caption, also the start of the canvas's accessible label
//   type:     "bar" (the default) or "line"
//   labels:   the categories (x axis; y axis with horizontal: true)
//   datasets: [{label, data: [numbers or null], status: "red" | "amber" | "green" (optional), line: true
//              (a line inside a bar chart, optional)}]
//   stacked, horizontal, counts (whole numbers on the value axis): booleans; yTitle: the value axis's title
//   table:    the table element (or its id) of the same figures; tableShown: the table stays in sight at first
// }
// Status series are red, amber and green with a pattern each (stripes, dots, plain) and their word in the
// legend and tooltips, so that a reader who cannot tell the colours apart still can; other series take
// colours of a palette chosen for colour-blind readers, each line with a dash and point style of its own.
// The chart's figures stay readable by scripts: the canvas's "data-chart" attribute holds
// {"labels": [...], "series": [{"label", "data"}]} as drawn. Without the chart library the tables stay as
// they are and the host is hidden.
//
// DuvEvCharts.compose(parts, options) draws a picture of parts of the page on one canvas: headings,
// charts (drawn afresh from their plans) and tables with their rules, header shading and status colours.
// options.ratio (height / width) gives the canvas's proportions (the content is scaled to fit); without
// it the canvas is as tall as its content. It gives {canvas, regions}: regions lists the status cells and
// the charts as drawn ({kind, status, x, y, w, h} in canvas pixels).
(function () {
  "use strict";
  if (window.DuvEvCharts) return;

  var STATUS = {
    red: { color: "#c62828", word: "Red", pattern: "stripes" },
    amber: { color: "#f0a202", word: "Amber", pattern: "dots" },
    green: { color: "#2e7d32", word: "Green", pattern: "plain" }
  };
  // A palette told apart by readers of every common colour blindness (blue, orange, bluish green,
  // reddish purple, sky blue, vermilion, yellow).
  var PALETTE = ["#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9", "#d55e00", "#f0e442"];
  var DASHES = [[], [6, 4], [2, 3], [10, 3, 2, 3]];
  var POINTS = ["circle", "rect", "triangle", "rectRot", "star", "crossRot"];

  function available() { return typeof window.Chart === "function"; }

  // A fill of the status colour with its pattern, for the canvas g.
  function statusFill(g, status) {
    var s = STATUS[status];
    if (!s || s.pattern === "plain" || !g) return s ? s.color : PALETTE[0];
    var tile = document.createElement("canvas");
    tile.width = tile.height = 12;
    var t = tile.getContext("2d");
    t.fillStyle = s.color;
    t.fillRect(0, 0, 12, 12);
    if (s.pattern === "stripes") {
      t.strokeStyle = "rgba(255,255,255,0.55)";
      t.lineWidth = 2.5;
      t.beginPath();
      t.moveTo(-3, 3); t.lineTo(3, -3);
      t.moveTo(0, 12); t.lineTo(12, 0);
      t.moveTo(9, 15); t.lineTo(15, 9);
      t.stroke();
    } else {
      t.fillStyle = "rgba(255,255,255,0.6)";
      t.beginPath();
      t.arc(6, 6, 2.2, 0, 2 * Math.PI);
      t.fill();
    }
    return g.createPattern(tile, "repeat");
  }

  function numberText(v) {
    if (v === null || v === undefined || v === "" || !isFinite(Number(v))) return "n/a";
    return Number(v).toLocaleString(undefined, { maximumFractionDigits: 2 });
  }

  // The accessible label: the title and the figures, series by series.
  function describe(plan) {
    var parts = (plan.datasets || []).map(function (d) {
      return d.label + ": " + (plan.labels || []).map(function (l, i) { return l + " " + numberText(d.data[i]); }).join(", ");
    });
    var text = plan.title + ". " + parts.join("; ") + ".";
    return text.length > 1500 ? text.slice(0, 1497) + "…" : text;
  }

  // The library's configuration of a plan, for a canvas of context g.
  function config(plan, g, still) {
    var line = plan.type === "line";
    var datasets = (plan.datasets || []).map(function (d, i) {
      var color = d.status ? STATUS[d.status].color : PALETTE[i % PALETTE.length];
      var ds = { label: d.status && d.label.toLowerCase().indexOf(STATUS[d.status].word.toLowerCase()) < 0 ?
                   d.label + " (" + STATUS[d.status].word + ")" : d.label,
                 data: d.data.map(function (v) { return v === null || v === undefined || !isFinite(Number(v)) ? null : Number(v); }),
                 borderColor: color };
      if (line || d.line) {
        ds.type = "line";
        ds.backgroundColor = color;
        ds.borderDash = DASHES[i % DASHES.length];
        ds.pointStyle = POINTS[i % POINTS.length];
        ds.pointRadius = 4;
        ds.borderWidth = 2.5;
        ds.fill = false;
        ds.spanGaps = true;
      } else {
        ds.backgroundColor = d.status ? statusFill(g, d.status) : color;
        ds.borderWidth = 1;
      }
      return ds;
    });
    var value = { beginAtZero: true, stacked: !!plan.stacked, title: { display: !!plan.yTitle, text: plan.yTitle || "" },
                  ticks: plan.counts ? { precision: 0 } : {} };
    var category = { stacked: !!plan.stacked, ticks: { autoSkip: false, maxRotation: 60 } };
    return {
      type: line ? "line" : "bar",
      data: { labels: (plan.labels || []).map(String), datasets: datasets },
      options: {
        indexAxis: plan.horizontal ? "y" : "x",
        responsive: !still, maintainAspectRatio: false, animation: still ? false : { duration: 250 },
        devicePixelRatio: still ? 1 : undefined,
        scales: plan.horizontal ? { x: value, y: category } : { x: category, y: value },
        plugins: {
          legend: { position: "bottom", labels: { usePointStyle: line, font: { size: still ? 18 : 12 } } },
          title: { display: !!still, text: plan.title, font: { size: 22, weight: "bold" } },
          tooltip: { callbacks: { label: function (c) { return c.dataset.label + ": " + numberText(c.raw); } } }
        }
      }
    };
  }

  function tableOf(plan) { return typeof plan.table === "string" ? document.getElementById(plan.table) : plan.table || null; }

  // The host's parts, made on first use: caption, canvas, the table switch.
  function prepare(host, plan) {
    if (host._chart) return host._chart;
    var parts = {};
    host.classList.add("chart-figure");
    parts.caption = host.querySelector("figcaption") || DuvEv.el("figcaption");
    host.appendChild(parts.caption);
    parts.box = DuvEv.el("div", null, { "class": "chart-canvas-box" });
    parts.canvas = DuvEv.el("canvas", null, { role: "img" });
    parts.box.appendChild(parts.canvas);
    host.appendChild(parts.box);
    parts.toggle = DuvEv.el("button", "Show the table", { type: "button", "class": "button-quiet chart-toggle", "aria-expanded": "false" });
    parts.toggle.addEventListener("click", function () {
      var table = tableOf(host._plan);
      if (!table) return;
      var open = parts.toggle.getAttribute("aria-expanded") !== "true";
      setTableShown(host, open);
      if (open) table.focus({ preventScroll: false });
    });
    host.appendChild(parts.toggle);
    host._chart = parts;
    return parts;
  }

  function setTableShown(host, open) {
    var parts = host._chart, table = tableOf(host._plan);
    if (!parts || !table) return;
    var wrap = table.closest(".chart-table") || table;
    wrap.hidden = !open;
    if (!table.hasAttribute("tabindex")) table.setAttribute("tabindex", "-1");
    var filter = table.previousElementSibling;
    if (filter && filter.classList.contains("table-filter")) filter.hidden = !open;
    parts.toggle.setAttribute("aria-expanded", open ? "true" : "false");
    parts.toggle.textContent = open ? "Hide the table" : "Show the table";
    if (table.id) parts.toggle.setAttribute("aria-controls", table.id);
  }

  function record(plan) {
    return JSON.stringify({ labels: (plan.labels || []).map(String),
                            series: (plan.datasets || []).map(function (d) {
                              return { label: d.label, status: d.status || "",
                                       data: d.data.map(function (v) { return v === null || v === undefined || !isFinite(Number(v)) ? null : Number(v); }) };
                            }) });
  }

  // Draws (or redraws) the chart of the plan in the host.
  function show(host, plan) {
    host = typeof host === "string" ? document.getElementById(host) : host;
    if (!host) return null;
    if (!available()) { host.hidden = true; return null; }
    var parts = prepare(host, plan);
    var first = !host._plan;
    host._plan = plan;
    host.hidden = false;
    parts.caption.textContent = plan.title;
    var id = host.id ? host.id + "-canvas" : "";
    if (id) parts.canvas.id = id;
    parts.canvas.setAttribute("aria-label", describe(plan));
    parts.canvas.setAttribute("data-chart", record(plan));
    var rows = plan.horizontal ? Math.max(4, (plan.labels || []).length) : 0;
    parts.box.style.height = plan.horizontal ? Math.min(900, 70 + rows * 28) + "px" : (plan.height || 280) + "px";
    if (parts.instance) parts.instance.destroy();
    parts.instance = null;
    // Without a figure other than zero no axes are drawn: the line "No figures yet" stands in their place.
    var figures = (plan.labels || []).length > 0 && (plan.datasets || []).some(function (d) {
      return (d.data || []).some(function (v) { return v !== null && v !== "" && isFinite(Number(v)) && Number(v) !== 0; });
    });
    if (!parts.empty) {
      parts.empty = DuvEv.el("p", "No figures yet", { "class": "chart-empty" });
      host.insertBefore(parts.empty, parts.box);
    }
    parts.empty.hidden = figures;
    parts.box.hidden = !figures;
    if (!figures) {
      setTableShown(host, first ? !!plan.tableShown : parts.toggle.getAttribute("aria-expanded") === "true");
      host.setAttribute("data-drawn", String(Number(host.getAttribute("data-drawn") || 0) + 1));
      return null;
    }
    parts.instance = new window.Chart(parts.canvas, config(plan, parts.canvas.getContext("2d"), false));
    setTableShown(host, first ? !!plan.tableShown : parts.toggle.getAttribute("aria-expanded") === "true");
    host.setAttribute("data-drawn", String(Number(host.getAttribute("data-drawn") || 0) + 1));
    return parts.instance;
  }

  // A figure for the table, placed before it (or before its search box), made once.
  function figureFor(table, id) {
    table = typeof table === "string" ? document.getElementById(table) : table;
    var existing = document.getElementById(id);
    if (existing) return existing;
    var fig = DuvEv.el("figure", null, { id: id });
    var before = table.previousElementSibling && table.previousElementSibling.classList.contains("table-filter") ?
      table.previousElementSibling : table;
    before.parentNode.insertBefore(fig, before);
    return fig;
  }

  // Hides a chart and gives its table back (when the figures are gone).
  function clear(host) {
    host = typeof host === "string" ? document.getElementById(host) : host;
    if (!host) return;
    if (host._chart && host._chart.instance) { host._chart.instance.destroy(); host._chart.instance = null; }
    if (host._plan) setTableShown(host, true);
    host.hidden = true;
  }

  // ---- pictures of the page ----

  // The chart of the plan drawn on a canvas of its own (not shown), width × height pixels.
  function still(plan, width, height) {
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    var holder = DuvEv.el("div");
    holder.style.cssText = "position:fixed;left:-10000px;top:0;width:" + width + "px;height:" + height + "px;";
    holder.appendChild(canvas);
    document.body.appendChild(holder);
    var c = new window.Chart(canvas, config(plan, canvas.getContext("2d"), true));
    c.draw();
    var copy = document.createElement("canvas");
    copy.width = width;
    copy.height = height;
    copy.getContext("2d").drawImage(canvas, 0, 0);
    c.destroy();
    holder.remove();
    return copy;
  }

  // The status a table cell shows: a status mark inside it, its data-status, or its whole text.
  function cellStatus(c) {
    var mark = c.querySelector(".rag-red, .rag-amber, .rag-green");
    if (mark) return mark.classList.contains("rag-red") ? "red" : mark.classList.contains("rag-amber") ? "amber" : "green";
    var s = String(c.getAttribute("data-status") || c.textContent).trim().toLowerCase();
    return STATUS[s] ? s : "";
  }
  // Columns whose header names a status colour colour their figures too (the red, amber and green counts).
  function headStatus(th) {
    var s = th ? th.textContent.trim().toLowerCase() : "";
    return STATUS[s] ? s : "";
  }

  var INK = "#1d2733", RULE = "#8a96a3", SHADE = "#e6eaf0";

  function fitText(g, text, width) {
    text = String(text);
    if (g.measureText(text).width <= width) return text;
    while (text.length > 1 && g.measureText(text + "…").width > width) text = text.slice(0, -1);
    return text + "…";
  }

  // The drawing steps of a table: a function (g, x, y, width) that draws and gives the height used.
  function tableSteps(table, regions) {
    return function (g, x, y, width, dry) {
      var rows = Array.prototype.slice.call(table.rows);
      var heads = table.tHead && table.tHead.rows.length ? table.tHead.rows[0].cells : [];
      var columns = rows.reduce(function (n, tr) {
        return Math.max(n, Array.prototype.reduce.call(tr.cells, function (s, c) { return s + (c.colSpan || 1); }, 0));
      }, 1);
      var rowH = 34, top = y;
      var cap = table.caption ? table.caption.textContent.trim() : "";
      if (cap) {
        if (!dry) { g.fillStyle = INK; g.font = "bold 24px sans-serif"; g.fillText(fitText(g, cap, width), x, y + 26); }
        y += 38;
      }
      var colW = width / columns;
      rows.forEach(function (tr) {
        var head = tr.parentNode && tr.parentNode.tagName === "THEAD";
        var col = 0;
        Array.prototype.forEach.call(tr.cells, function (c) {
          var span = c.colSpan || 1, cx = x + col * colW, cw = colW * span;
          var status = head ? "" : cellStatus(c) || (c.tagName === "TD" && headStatus(heads[col]) && Number(c.textContent) > 0 ? headStatus(heads[col]) : "");
          if (!dry) {
            if (head) { g.fillStyle = SHADE; g.fillRect(cx, y, cw, rowH); }
            if (status) {
              g.fillStyle = statusFill(g, status);
              g.fillRect(cx + 1, y + 1, cw - 2, rowH - 2);
              regions.push({ kind: "status", status: status, x: cx + 1, y: y + 1, w: cw - 2, h: rowH - 2 });
            }
            g.strokeStyle = RULE;
            g.lineWidth = 1;
            g.strokeRect(cx + 0.5, y + 0.5, cw, rowH);
            g.fillStyle = status && status !== "amber" ? "#ffffff" : INK;
            g.font = (head || c.tagName === "TH" ? "bold " : "") + "19px sans-serif";
            var t = c.textContent.replace(/\s+/g, " ").trim();
            if (status && t.toLowerCase() !== status) t = t + " (" + STATUS[status].word + ")";
            g.fillText(fitText(g, t, cw - 12), cx + 6, y + 23);
          }
          col += span;
        });
        y += rowH;
      });
      return y - top + 18;
    };
  }

  // parts: [{heading: text} | {chart: host element or plan} | {table: element}]
  function compose(parts, options) {
    options = options || {};
    var width = options.width || 2380, margin = 40, inner = width - 2 * margin;
    var chartH = options.chartHeight || 520;
    var steps = [], regions = [];
    (parts || []).forEach(function (p) {
      if (p.heading) {
        steps.push(function (g, x, y, w, dry) {
          if (!dry) { g.fillStyle = INK; g.font = "bold " + (p.size || 34) + "px sans-serif"; g.fillText(fitText(g, p.heading, w), x, y + (p.size || 34)); }
          return (p.size || 34) + 22;
        });
      } else if (p.chart) {
        var plan = p.chart._plan || p.chart;
        if (!plan || !plan.labels || !available()) return;
        steps.push(function (g, x, y, w, dry) {
          if (!dry) {
            g.drawImage(still(plan, Math.round(w), chartH), x, y);
            regions.push({ kind: "chart", title: plan.title, x: x, y: y, w: w, h: chartH });
          }
          return chartH + 24;
        });
      } else if (p.table) {
        steps.push(tableSteps(p.table, regions));
      }
    });
    var natural = margin + steps.reduce(function (h, s) { return h + s(null, margin, 0, inner, true); }, 0) + margin;
    var height = options.ratio ? Math.round(width * options.ratio) : natural;
    var scale = Math.min(1, height / natural);
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    var g = canvas.getContext("2d");
    g.fillStyle = "#ffffff";
    g.fillRect(0, 0, width, height);
    g.save();
    g.scale(scale, scale);
    var logical = width / scale, innerW = logical - 2 * margin;
    // With a smaller scale the content gets the width the scale frees, centred up to its natural width.
    var x = margin + Math.max(0, (innerW - inner * 1.6) / 2);
    innerW = Math.min(innerW, inner * 1.6);
    var y = margin;
    steps.forEach(function (s) { y += s(g, x, y, innerW, false); });
    g.restore();
    regions.forEach(function (r) { r.x *= scale; r.y *= scale; r.w *= scale; r.h *= scale; });
    return { canvas: canvas, regions: regions };
  }

  // The status colours and words, for pages that mark statuses themselves.
  window.DuvEvCharts = { available: available, show: show, clear: clear, figureFor: figureFor, compose: compose,
                         still: still, setTableShown: setTableShown, status: STATUS, palette: PALETTE };
})();
