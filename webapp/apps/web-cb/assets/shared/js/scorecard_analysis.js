// The dashboard's "Metric analysis" panel (view dashboard/scorecard_analysis.html with the section
// templates of scorecard_countryanalysis.html, scorecard_fullyearranking.html,
// scorecard_fullyearprojection.html and scorecard_metriccountryranking.html): one key metric of the
// scorecard the scorecard panel shows (WebCbScorecard) analysed by the routes under
// /web-cb/scorecardanalysis/, each section a chart (Chart.js, or drawn here without it) and its table a
// click away.
// Needs WebCb. The panel marks itself data-loaded="1" once every section shows its figures or failure.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-scorecard-analysis");
  if (!W || !panel) return;
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var COLOURS = { red: "#c62828", amber: "#f9a825", green: "#2e7d32", line: "#1f5f8b", target: "#7a4fa0", budget: "#9aa5b1" };
  var metrics = [];  // {category, metric}

  function $(id) { return document.getElementById(id); }
  // The Data of an answer; a bare text (what some analyses answer on a failed read) is the failure.
  function dataOf(res) {
    if (typeof res === "string") throw new Error(res);
    return W.data(res);
  }
  function grid() { return window.WebCbScorecard ? window.WebCbScorecard.categories() : []; }

  function number(v, na, percent) {
    if (na || typeof v !== "number" || !isFinite(v) || v === 130895111188) return "N/A";
    return percent ? (v * 100).toFixed(1) + "%" : (Math.round(v * 100) / 100).toLocaleString("en-GB", { maximumFractionDigits: 2 });
  }
  function status(word) {
    var w = String(word || "").toLowerCase();
    return w === "red" || w === "amber" || w === "green" ? w.charAt(0).toUpperCase() + w.slice(1) : "";
  }

  // ---- charts: Chart.js where the server has it, else drawn here ----

  function chartJs(canvas, config) {
    config.options = { plugins: { legend: { display: config.data.datasets.length > 1 || !!config.legend } } };
    // Achievements are read in per cent: the axis says so.
    if (config.percent) config.options.scales = { y: { ticks: { callback: function (v) { return v + "%"; } } } };
    delete config.legend;
    delete config.percent;
    window.WebCbChart.draw(canvas, config);
  }
  function useChartJs() { return !!(window.WebCbChart && window.WebCbChart.available()); }

  function clear(canvas) {
    var c = canvas.getContext && canvas.getContext("2d");
    if (c) c.clearRect(0, 0, canvas.width, canvas.height);
    return c;
  }
  // Bars of values (0..max) with a label under each and a colour per bar; `percent` for achievements
  // (ratios, 1 for the whole target), drawn and labelled in per cent.
  function bars(canvas, labels, values, colours, percent) {
    if (percent) values = values.map(function (v) { return Math.round(v * 1000) / 10; });
    if (useChartJs()) {
      canvas.setAttribute("data-drawn", String(values.length));
      chartJs(canvas, { type: "bar", percent: !!percent, data: { labels: labels.map(function (l) { return String(l).slice(0, 12); }),
        datasets: [{ label: "", data: values, borderWidth: 0, maxBarThickness: 48,
                     backgroundColor: values.map(function (v, i) { return colours[i] || COLOURS.line; }) }] } });
      return;
    }
    var c = clear(canvas);
    canvas.setAttribute("data-drawn", String(values.length));
    if (!c || !values.length) return;
    var max = Math.max.apply(null, values.map(function (v) { return Math.abs(v); }).concat([1e-9]));
    var w = canvas.width, h = canvas.height - 30, step = w / values.length;
    c.font = "11px sans-serif";
    c.textAlign = "center";
    values.forEach(function (v, i) {
      var bh = Math.abs(v) / max * (h - 10);
      c.fillStyle = colours[i] || COLOURS.line;
      c.fillRect(i * step + step * 0.15, h - bh, step * 0.7, bh);
      c.fillStyle = "#1b2530";
      c.fillText(String(labels[i]).slice(0, 12), i * step + step / 2, h + 16);
      c.fillText(percent ? v + "%" : String(v), i * step + step / 2, Math.max(12, h - bh - 4));
    });
  }
  // Lines of series {name, colour, values (null for a gap)} over the labels.
  function lines(canvas, labels, series) {
    if (useChartJs()) {
      canvas.setAttribute("data-drawn", String(labels.length));
      chartJs(canvas, { type: "line", legend: true, data: { labels: labels, datasets: series.map(function (s) {
        return { label: s.name, borderColor: s.colour, backgroundColor: s.colour, borderWidth: 2, spanGaps: false,
                 data: s.values.map(function (v) { return typeof v === "number" ? v : null; }) };
      }) } });
      return;
    }
    var c = clear(canvas);
    canvas.setAttribute("data-drawn", String(labels.length));
    if (!c) return;
    var all = [];
    series.forEach(function (s) { s.values.forEach(function (v) { if (typeof v === "number") all.push(v); }); });
    if (!all.length) return;
    var lo = Math.min.apply(null, all), hi = Math.max.apply(null, all);
    if (hi === lo) { hi += 1; lo -= 1; }
    var w = canvas.width, h = canvas.height - 30, step = w / Math.max(labels.length, 1);
    c.font = "11px sans-serif";
    c.textAlign = "center";
    labels.forEach(function (l, i) { c.fillStyle = "#1b2530"; c.fillText(l, i * step + step / 2, h + 16); });
    series.forEach(function (s, si) {
      c.strokeStyle = s.colour;
      c.lineWidth = 2;
      c.beginPath();
      var drawing = false;
      s.values.forEach(function (v, i) {
        if (typeof v !== "number") { drawing = false; return; }
        var x = i * step + step / 2, y = h - (v - lo) / (hi - lo) * (h - 10);
        if (drawing) c.lineTo(x, y); else c.moveTo(x, y);
        drawing = true;
      });
      c.stroke();
      c.fillStyle = s.colour;
      c.fillText(s.name, 40 + si * 80, 12);
    });
  }

  // ---- sections ----

  function section(id) {
    var existing = $(id);
    if (existing) return existing;
    var t = $(id + "-template");
    if (!t) return null;
    $("an-sections").appendChild(document.importNode(t.content, true));
    return $(id);
  }
  function rowsOf(id, list, cells) {
    var body = $(id + "-rows");
    body.textContent = "";
    list.forEach(function (item, i) {
      var tr = W.el("tr");
      cells(item, i).forEach(function (text) { tr.appendChild(W.el("td", text)); });
      body.appendChild(tr);
    });
  }
  function failed(id, text, columns) {
    if (!section(id)) return;
    W.tableMessage($(id + "-rows"), columns, "Not available.");
    W.showFailure(id + "-status", text);
    clear($(id + "-chart"));
    if ($(id + "-basis")) $(id + "-basis").textContent = "";
    $(id + "-chart").setAttribute("data-drawn", "0");
  }
  // A list answer of an operation: the list itself, or its failure text thrown.
  function listOf(v) {
    if (Array.isArray(v)) return v;
    if (v && typeof v === "object" && v.IsError) throw new Error(v.Message || "The analysis failed.");
    if (typeof v === "string") throw new Error(v);
    return [];
  }

  // The bars of a section: each row's achievement against its target where any row has one; otherwise
  // (no target set for the month) each row's year-to-date actual, and the line under the chart says which.
  function achievementBars(id, list, achieved, achievement) {
    var byAchievement = list.some(achieved);
    $(id + "-basis").textContent = byAchievement ? "Bars: achievement against the target."
                                                 : "Bars: year-to-date actual (no target is set for the month, so no achievement).";
    bars($(id + "-chart"), list.map(function (r) { return r.Name; }),
         list.map(function (r) { return byAchievement ? (achieved(r) ? Number(achievement(r)) || 0 : 0) : (r.NAActual ? 0 : Number(r.Actual) || 0); }),
         list.map(function (r) { return COLOURS[String(r.RAG || "").toLowerCase()] || COLOURS.line; }), byAchievement);
  }

  function countryAnalysis(list) {
    section("an-countries");
    W.showStatus("an-countries-status", list.length ? "" : "No country has figures for the month.", "info");
    // Without a target (or an actual) there is no achievement: "N/A", not a ratio of the missing figure.
    var achieved = function (r) { return !r.NAActual && !r.NATarget; };
    rowsOf("an-countries", list, function (r) {
      return [r.Name || "", number(r.Actual, r.NAActual), number(r.Target, r.NATarget), number(r.ActualPercentage, !achieved(r), true),
              status(r.RAG), number(r.LastYearActual, r.NAYoY), status(r.LastYearRAG)];
    });
    achievementBars("an-countries", list, achieved, function (r) { return r.ActualPercentage; });
  }

  function ranking(months, month) {
    section("an-ranking");
    var list = listOf(months[month - 1] || []);
    $("an-ranking-title").textContent = "Full-year ranking, " + MONTHS[month - 1];
    W.showStatus("an-ranking-status", list.length ? "" : "No country has figures for the month.", "info");
    var achieved = function (r) { return !r.NAActualPercent && !r.NATarget && !r.NAActual; };
    rowsOf("an-ranking", list, function (r, i) {
      return [String(i + 1), r.Name || "", r.RegionName || "", number(r.ActualPercent, !achieved(r), true), status(r.RAG)];
    });
    achievementBars("an-ranking", list, achieved, function (r) { return r.ActualPercent; });
  }

  function trend(months) {
    section("an-trend");
    var at = function (i, key) { var l = months[i]; return Array.isArray(l) && l[0] && typeof l[0][key] === "number" ? l[0][key] : null; };
    var rows = MONTHS.map(function (m, i) { return { month: m, actual: at(i, "ActualCummulative"), target: at(i, "Target"), budget: at(i, "Budget") }; });
    rowsOf("an-trend", rows, function (r) {
      return [r.month, number(r.actual, r.actual === null), number(r.target, r.target === null), number(r.budget, r.budget === null)];
    });
    lines($("an-trend-chart"), MONTHS, [
      { name: "Actual", colour: COLOURS.line, values: rows.map(function (r) { return r.actual; }) },
      { name: "Target", colour: COLOURS.target, values: rows.map(function (r) { return r.target; }) },
      { name: "Budget", colour: COLOURS.budget, values: rows.map(function (r) { return r.budget; }) }]);
    W.showStatus("an-trend-status", rows.some(function (r) { return r.actual !== null; }) ? "" : "The country has no figures this year.", "info");
  }

  function metricsRanking(list) {
    section("an-metrics");
    var best = list.map(function (m) {
      var rows = (m.DataList || []).filter(function (r) { return !r.NAData && typeof r.ActualPercentage === "number"; });
      rows.sort(function (a, b) { return m.IsHigherIsBetter ? b.ActualPercentage - a.ActualPercentage : a.ActualPercentage - b.ActualPercentage; });
      return rows[0] || null;
    });
    rowsOf("an-metrics", list, function (m, i) {
      var p = String(m.Period || "");
      return [m.Name || m.Id || "", /^\d{8}$/.test(p) ? W.monthLabel(p) : "",
              String((m.DataList || []).length), best[i] ? best[i].Name || "" : "N/A",
              best[i] ? number(best[i].ActualPercentage, false, true) : "N/A"];
    });
    // Without any achievement (no key metric has a target in its latest month) the bars count the
    // countries reporting each key metric, as the table's column does.
    var byAchievement = best.some(function (b) { return !!b; });
    $("an-metrics-basis").textContent = byAchievement ? "Bars: the best country's achievement against the target."
      : "Bars: countries reporting the latest month (no key metric has a target, so no achievement).";
    bars($("an-metrics-chart"), list.map(function (m) { return m.Name || m.Id; }),
         list.map(function (m, i) { return byAchievement ? (best[i] ? Number(best[i].ActualPercentage) || 0 : 0) : (m.DataList || []).length; }), [], byAchievement);
  }

  // ---- pickers ----

  function fillMetrics() {
    var select = $("an-metric"), before = select.value;
    select.textContent = "";
    metrics = [];
    grid().forEach(function (c) {
      (c.BusinessMetric || []).forEach(function (m) {
        if (!m.Id) return;
        metrics.push({ category: c, metric: m });
        select.appendChild(W.el("option", m.DataPoint || m.Description || m.Id, { value: m.Id }));
      });
    });
    if (!metrics.length) select.appendChild(W.el("option", "Show a scorecard first", { value: "" }));
    if (metrics.some(function (e) { return e.metric.Id === before; })) select.value = before;
  }

  function fillCountries() {
    W.post("region/getdata", {}).then(function (res) {
      var rows = Array.isArray(W.data(res)) ? res.Data : [], seen = {}, select = $("an-country");
      rows.filter(function (r) { return r.Country && r.Country !== r.Major_Region && !r.IsDeleted; })
        .map(function (r) { return r.Country; }).sort().forEach(function (name) {
          if (seen[name]) return;
          seen[name] = true;
          select.appendChild(W.el("option", name, { value: name }));
        });
    }).catch(function () {});
  }

  function analyse() {
    var id = $("an-metric").value;
    var chosen = metrics.filter(function (e) { return e.metric.Id === id; })[0];
    if (!chosen) { W.showFailure("an-status", "Show a scorecard and choose one of its key metrics."); return; }
    var year = window.WebCbScorecard.year();
    var m = chosen.metric;
    var period = /^\d{8}$/.test(String(m.CurrentPeriodStr || "")) ? m.CurrentPeriodStr : year + "1201";
    var month = Number(period.substr(4, 2)) || 12;
    var country = $("an-country").value;
    panel.removeAttribute("data-loaded");
    $("an-sections").hidden = false;
    W.showStatus("an-status", "Analysing " + (m.DataPoint || m.Id) + "\u2026", "info");
    var data = W.post("scorecardanalysis/getdata", { BusinessMetrics: id, Region: "", Country: "", Period: period, SCYear: year })
      .then(function (res) {
        var d = dataOf(res) || {};
        try { countryAnalysis(listOf(d.CountryAnalysis)); } catch (e) { failed("an-countries", e.message, 7); }
        try { ranking(listOf(d.FullYearRanking), month); } catch (e) { failed("an-ranking", e.message, 5); }
      }).catch(function (e) { failed("an-countries", e.message, 7); failed("an-ranking", e.message, 5); });
    var line = W.post("scorecardanalysis/getcountryanalysistrendlinedata", { BusinessMetrics: id, Country: country, SCYear: year })
      .then(function (res) { trend(listOf(dataOf(res))); })
      .catch(function (e) { failed("an-trend", e.message, 4); });
    var all = W.post("scorecardanalysis/getmetricsrankingdata", { SCYear: year })
      .then(function (res) { metricsRanking(listOf(dataOf(res))); })
      .catch(function (e) { failed("an-metrics", e.message, 5); });
    W.busy("an-show", Promise.all([data, line, all]).then(function () {
      W.showStatus("an-status", "");
      panel.setAttribute("data-loaded", "1");
    }));
  }

  $("an-form").addEventListener("submit", function (ev) { ev.preventDefault(); analyse(); });
  document.addEventListener("webcb:scorecard-grid", fillMetrics);
  fillMetrics();
  fillCountries();
})();
