// The metric-analysis page (views/metricanalysis/staticpage.html): three key metrics of the published
// values against each other, one bubble per country, country code or major region. The metrics come from
// dataprovider/getdatabusinessdriverl1flat, the major regions and countries from dataprovider/getdataregion.
// One period is posted to metricanalysis/getdatabubble ({..., Date: year × 100 + period code}, countries
// by name), a range to metricanalysis/getdatabubblerangeyear ({..., YearStart, YearFinish, DateMode},
// countries by code); a range's periods are shown one at a time.
//
// The chart is drawn with the chart library the server serves under /rud-ev/chartjs/ and, when it is
// absent, by the page itself on the same canvas. A period with no bubble shows a message in place of the
// chart. Each bubble's figures are one click away: on the bubble (the line under the chart) or in the
// table ("Show the table"). Figures follow the metric's decimal format.
// The canvas's "data-drawn" holds the number of bubbles drawn; the form's "data-ready" is set once the
// lookup lists are read and its "data-answered" once an answer is shown.
(function () {
  "use strict";
  var form = document.getElementById("ma-form");
  if (!form || !window.RudEv) return;
  var R = window.RudEv;
  var byId = function (id) { return document.getElementById(id); };
  var PALETTE = ["#1f4e9c", "#009e73", "#d55e00", "#cc79a7", "#56b4e9", "#e69f00", "#6d4c9f", "#2e7d32", "#c62828", "#0072b2"];
  var metrics = {};
  var periods = [];   // [{ShortPeriod, data}] of the last answer
  var shownRows = [];
  var placed = [];    // the bubbles as drawn: {x, y, r, row}
  var chart = null;

  function library() { return !!(window.Chart && window.Chart.getChart); }

  // A figure at its metric's decimals; "–" for a metric the group has no published value of.
  function figure(v, metricId) {
    if (!has(v)) return "\u2013";
    var d = R.decimals(metrics[metricId] && metrics[metricId].DecimalFormat, 2);
    return Number(v).toLocaleString("en-GB", { minimumFractionDigits: d, maximumFractionDigits: d });
  }
  function has(v) { return v !== null && v !== undefined && v !== "" && isFinite(Number(v)); }
  // A group's value on an axis ("x", "y", "size"); null where the group has no row of that metric (its
  // count "xn", "yn" or "sizen" is 0), which is no 0.
  function valueOf(r, axis) { return r[axis + "n"] === 0 ? null : r[axis]; }
  // A bubble needs all three values.
  function drawable(r) { return has(valueOf(r, "x")) && has(valueOf(r, "y")) && has(valueOf(r, "size")); }
  var nameOf = R.metricName;
  function metricName(id) {
    var m = metrics[id];
    return m ? nameOf(m) : id;
  }
  function groupName(row) { return row.country === null || row.country === undefined ? "(none)" : String(row.country); }
  function chosen(select) {
    return Array.prototype.filter.call(byId(select).options, function (o) { return o.selected; });
  }

  // ---- the lookup lists ----

  function fillMetrics(list) {
    ["ma-x", "ma-y", "ma-size"].forEach(function (id, i) {
      var select = byId(id);
      select.textContent = "";
      select.appendChild(R.el("option", list.length ? "Choose a key metric" : "No key metric is defined", { value: "" }));
      list.forEach(function (m) {
        // The name; the description and the code where the pointer rests.
        select.appendChild(R.el("option", nameOf(m), { value: m.id,
                                                       title: (m.description ? m.description + " " : "") + "(" + m.id + ")" }));
      });
      if (list[i]) select.value = list[i].id;
    });
  }

  function fillRegions(rows) {
    var majors = {}, countries = {};
    rows.forEach(function (r) {
      if (r.Major_Region) majors[r.Major_Region] = true;
      if (r.Country && r.CountryCode) countries[r.CountryCode] = r.Country;
    });
    var regions = byId("ma-regions");
    regions.textContent = "";
    Object.keys(majors).sort().forEach(function (m) { regions.appendChild(R.el("option", m, { value: m })); });
    var list = byId("ma-countries");
    list.textContent = "";
    Object.keys(countries).sort(function (a, b) { return countries[a].localeCompare(countries[b]); }).forEach(function (code) {
      list.appendChild(R.el("option", countries[code] + " (" + code + ")", { value: code, "data-name": countries[code] }));
    });
  }

  function loadLists() {
    var m = R.post("dataprovider/getdatabusinessdriverl1flat", {}).then(function (res) {
      var list = (R.data(res) || []).filter(function (x) { return x && x.id; });
      list.sort(function (a, b) { return (a.orderindex || 0) - (b.orderindex || 0); });
      list.forEach(function (x) { metrics[x.id] = x; });
      fillMetrics(list);
    });
    var g = R.post("dataprovider/getdataregion", {}).then(function (res) { fillRegions(R.data(res) || []); });
    return Promise.all([m, g]).catch(function (e) {
      R.showStatus("ma-status", "The lists could not be read: " + e.message, "error");
    }).then(function () { form.setAttribute("data-ready", ""); });
  }

  // ---- drawing ----

  function scale(values, lo, hi) {
    var min = Math.min.apply(null, values.concat([0])), max = Math.max.apply(null, values.concat([0]));
    if (max === min) max = min + 1;
    return function (v) { return lo + (v - min) / (max - min) * (hi - lo); };
  }
  function radii(rows) {
    var top = Math.max.apply(null, rows.map(function (r) { return Math.abs(Number(r.size) || 0); }).concat([0]));
    return rows.map(function (r) { return top ? 6 + Math.abs(Number(r.size) || 0) / top * 24 : 10; });
  }

  function drawWithLibrary(canvas, rows, x, y) {
    var rs = radii(rows);
    chart = new window.Chart(canvas, {
      type: "bubble",
      data: { datasets: rows.map(function (r, i) {
        var c = PALETTE[i % PALETTE.length];
        return { label: groupName(r), data: [{ x: Number(r.x) || 0, y: Number(r.y) || 0, r: rs[i] }],
                 backgroundColor: c + "d9", borderColor: c, borderWidth: 1 };
      }) },
      options: {
        animation: false, responsive: false, devicePixelRatio: window.devicePixelRatio || 1,
        onClick: function (ev, items) { if (items && items.length) pick(shownRows.indexOf(rows[items[0].datasetIndex])); },
        scales: { x: { title: { display: true, text: metricName(x) } }, y: { title: { display: true, text: metricName(y) } } },
        plugins: { legend: { position: "top", align: "start" }, tooltip: { callbacks: { label: function (item) {
          var r = rows[item.datasetIndex];
          return groupName(r) + ": " + figure(valueOf(r, "x"), x) + ", " + figure(valueOf(r, "y"), y) + ", size " +
            figure(valueOf(r, "size"), byId("ma-size").value);
        } } } }
      }
    });
  }

  // The page's own drawing: axes with their metric names, and each bubble in its colour with its name.
  function drawOnCanvas(canvas, rows, x, y) {
    var ratio = window.devicePixelRatio || 1;
    var width = 720, height = 360;
    canvas.width = width * ratio; canvas.height = height * ratio;
    canvas.style.width = width + "px"; canvas.style.height = height + "px";
    var ctx = canvas.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    var left = 60, right = width - 40, top = 30, bottom = height - 50;
    var sx = scale(rows.map(function (r) { return Number(r.x) || 0; }), left + 30, right - 30);
    var sy = scale(rows.map(function (r) { return Number(r.y) || 0; }), bottom - 30, top + 30);
    ctx.strokeStyle = "#555"; ctx.lineWidth = 1;
    ctx.beginPath(); ctx.moveTo(left, top); ctx.lineTo(left, bottom); ctx.lineTo(right, bottom); ctx.stroke();
    ctx.fillStyle = "#333"; ctx.font = "12px sans-serif"; ctx.textAlign = "center";
    ctx.fillText(metricName(x), (left + right) / 2, height - 15);
    ctx.save(); ctx.translate(18, (top + bottom) / 2); ctx.rotate(-Math.PI / 2); ctx.fillText(metricName(y), 0, 0); ctx.restore();
    var rs = radii(rows);
    placed = rows.map(function (r, i) {
      var b = { x: sx(Number(r.x) || 0), y: sy(Number(r.y) || 0), r: rs[i], row: r };
      var c = PALETTE[i % PALETTE.length];
      ctx.beginPath(); ctx.arc(b.x, b.y, b.r, 0, 2 * Math.PI);
      ctx.globalAlpha = 0.85; ctx.fillStyle = c; ctx.fill();
      ctx.globalAlpha = 1; ctx.strokeStyle = c; ctx.stroke();
      ctx.fillStyle = "#222"; ctx.fillText(groupName(r), b.x, b.y - b.r - 4);
      return b;
    });
  }

  function pick(index) {
    var r = shownRows[index];
    if (!r) return;
    var x = byId("ma-x").value, y = byId("ma-y").value, s = byId("ma-size").value;
    byId("ma-picked").textContent = groupName(r) + ": " + metricName(x) + " " + figure(valueOf(r, "x"), x) + ", " +
      metricName(y) + " " + figure(valueOf(r, "y"), y) + ", " + metricName(s) + " " + figure(valueOf(r, "size"), s) + ".";
    Array.prototype.forEach.call(byId("ma-rows").rows, function (tr, i) { tr.classList.toggle("picked", i === index); });
  }

  function fillTable(rows, x, y, s) {
    var scenario = byId("ma-scenario");
    byId("ma-head-group").textContent = scenario.options[scenario.selectedIndex].text;
    byId("ma-head-x").textContent = metricName(x);
    byId("ma-head-y").textContent = metricName(y);
    byId("ma-head-size").textContent = metricName(s);
    var body = byId("ma-rows");
    body.textContent = "";
    rows.forEach(function (r) {
      var tr = R.el("tr", null, { "class": "ma-bubble", "data-group": groupName(r) });
      tr.appendChild(R.el("th", groupName(r), { scope: "row" }));
      [figure(valueOf(r, "x"), x), figure(valueOf(r, "y"), y), figure(valueOf(r, "size"), s)].forEach(function (t) {
        tr.appendChild(R.el("td", t, { "class": "number" }));
      });
      body.appendChild(tr);
    });
  }

  function draw(rows, label) {
    var x = byId("ma-x").value, y = byId("ma-y").value, s = byId("ma-size").value;
    var canvas = byId("ma-chart");
    if (chart) { chart.destroy(); chart = null; }
    shownRows = rows;
    placed = [];
    byId("ma-result").hidden = false;
    fillTable(rows, x, y, s);
    var empty = byId("ma-empty");
    byId("ma-figure").hidden = rows.length === 0;
    empty.hidden = rows.length !== 0;
    if (!rows.length) {
      byId("ma-table-wrap").hidden = true;
      empty.textContent = "Nothing is published for " + label + " with these choices.";
      canvas.setAttribute("data-drawn", "0");
      return;
    }
    byId("ma-caption").textContent = metricName(x) + " against " + metricName(y) + ", sized by " + metricName(s) + ", " + label + ".";
    byId("ma-picked").textContent = "Click a bubble for its figures.";
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", "Bubbles of " + label);
    // A group without one of the three values gets no bubble (the table lists it with "–").
    var bubbles = rows.filter(drawable);
    if (library()) drawWithLibrary(canvas, bubbles, x, y); else drawOnCanvas(canvas, bubbles, x, y);
    canvas.setAttribute("data-drawn", String(bubbles.length));
  }

  var NAMES = ["", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
               "Q1", "Q2", "Q3", "Q4", "YTD", "FY", "HY1", "HY2"];
  function periodLabel(text) {
    var s = String(text), year = s.slice(0, -2), code = parseInt(s.slice(-2), 10);
    if (code >= 1 && code <= 12) return PxqDates.month(s) || NAMES[code] + " " + year;
    return NAMES[code] ? NAMES[code] + " " + year : "period " + s.slice(-2) + " of " + year;
  }

  function showPeriod() {
    var p = periods[byId("ma-shown").selectedIndex];
    if (p) draw(p.data || [], periodLabel(p.ShortPeriod));
  }

  // ---- the request ----

  function modeChanged() {
    var single = byId("ma-mode").value === "single";
    byId("ma-single-period").hidden = !single;
    byId("ma-single-year").hidden = !single;
    byId("ma-range-from").hidden = single;
    byId("ma-range-to").hidden = single;
  }

  function yearOf(id) {
    var v = byId(id).value;
    var ok = /^\d{4}$/.test(v);
    R.showFieldError(id, ok ? "" : "Enter the year with four digits, e.g. 2017.");
    return ok ? parseInt(v, 10) : null;
  }

  function show() {
    var ok = true;
    ["ma-x", "ma-y", "ma-size"].forEach(function (id) {
      var has = !!byId(id).value;
      R.showFieldError(id, has ? "" : "Choose a key metric.");
      ok = ok && has;
    });
    var mode = byId("ma-mode").value;
    var scenario = byId("ma-scenario").value;
    var body = { XAxis: byId("ma-x").value, YAxis: byId("ma-y").value, BubbleSize: byId("ma-size").value,
                 Scenario: scenario, FX: byId("ma-fx").value,
                 Regions: chosen("ma-regions").map(function (o) { return o.value; }) };
    var route, label;
    ["ma-year", "ma-from", "ma-to"].forEach(function (id) { R.showFieldError(id, ""); });
    if (mode === "single") {
      var year = yearOf("ma-year");
      ok = ok && year !== null;
      body.Date = (year || 0) * 100 + parseInt(byId("ma-period").value, 10);
      body.Countries = chosen("ma-countries").map(function (o) { return o.getAttribute("data-name"); });
      route = "metricanalysis/getdatabubble";
      label = periodLabel(String(body.Date));
    } else {
      var from = yearOf("ma-from"), to = yearOf("ma-to");
      ok = ok && from !== null && to !== null;
      if (from !== null && to !== null && from > to) { R.showFieldError("ma-to", "The last year comes after the first."); ok = false; }
      body.YearStart = from || 0; body.YearFinish = to || 0; body.DateMode = mode;
      body.Countries = chosen("ma-countries").map(function (o) { return o.value; });
      route = "metricanalysis/getdatabubblerangeyear";
    }
    if (!ok) { R.showStatus("ma-status", "Please correct the marked fields.", "error"); return Promise.resolve(); }
    R.showStatus("ma-status", "Reading the published values\u2026", "notice");
    form.removeAttribute("data-answered");
    return R.post(route, body).then(function (res) {
      var data = R.data(res) || [];
      var picker = byId("ma-shown");
      picker.textContent = "";
      if (mode === "single") {
        periods = [];
        byId("ma-periods").hidden = true;
        draw(data, label);
        var drawn = data.filter(drawable).length;
        R.showStatus("ma-status", drawn + (drawn === 1 ? " bubble" : " bubbles") + " for " + label + ".", "ok");
        return;
      }
      periods = data;
      var first = 0;
      periods.forEach(function (p, i) {
        var n = (p.data || []).filter(drawable).length;
        if (n && !(periods[first].data || []).length) first = i;
        picker.appendChild(R.el("option", periodLabel(p.ShortPeriod) + " (" + n + (n === 1 ? " bubble)" : " bubbles)"), { value: p.ShortPeriod }));
      });
      byId("ma-periods").hidden = periods.length === 0;
      var filled = periods.filter(function (p) { return (p.data || []).length; }).length;
      if (!periods.length) { draw([], "the range"); }
      else { picker.selectedIndex = first; showPeriod(); }
      R.showStatus("ma-status", filled + " of " + periods.length + " periods have published values.", "ok");
    }).catch(function (e) { R.showStatus("ma-status", e.message, "error"); })
      .then(function () { form.setAttribute("data-answered", ""); });
  }

  byId("ma-chart").addEventListener("click", function (ev) {
    if (library()) return;  // the library's own click handler picks
    var box = ev.target.getBoundingClientRect();
    var px = ev.clientX - box.left, py = ev.clientY - box.top;
    for (var i = placed.length - 1; i >= 0; i--) {
      var b = placed[i];
      if ((px - b.x) * (px - b.x) + (py - b.y) * (py - b.y) <= b.r * b.r) { pick(shownRows.indexOf(b.row)); return; }
    }
  });
  byId("ma-toggle").addEventListener("click", function () {
    var wrap = byId("ma-table-wrap");
    wrap.hidden = !wrap.hidden;
    this.setAttribute("aria-expanded", wrap.hidden ? "false" : "true");
    this.textContent = wrap.hidden ? "Show the table" : "Hide the table";
  });
  byId("ma-mode").addEventListener("change", modeChanged);
  byId("ma-shown").addEventListener("change", showPeriod);
  form.addEventListener("submit", function (ev) { ev.preventDefault(); R.busy("ma-show", show()); });

  var now = new Date();
  byId("ma-year").value = byId("ma-from").value = byId("ma-to").value = String(now.getFullYear());
  byId("ma-period").value = String(now.getMonth() + 1);
  modeChanged();
  loadLists();
})();
