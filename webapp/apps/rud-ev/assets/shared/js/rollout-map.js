// The rollout map of rud-ev's map pages, drawn into the page's element #rollout-map. Its data-mode says
// which page it is:
//   "map"       the go-live summary per country of the chosen years (map/getdatamapsummary): a chart of
//               each country's go-lives by class (RudEvCharts, its table one click away, the table alone
//               without the chart library) and the country table with its regions, classes and quarters;
//               a country's "Go-lives" button lists its go-live rows (map/getdatamapwaves) below; the
//               go-live rows of every country by quarter or by class (map/getdatamapwavestotal), the
//               quarter and the class pickers each setting the other back to every
//   "details"   a country's go-live rows of the chosen years, the country typed in
//   "slippage"  the same with each row's historical data (Page "slippage")
// The element's data-user-country is the country chosen at first on the details and slippage pages.
// Years: the current one is chosen at first; none chosen is the field's message.
(function () {
  "use strict";
  var CLASSES = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var QUARTERS = ["Q1", "Q2", "Q3", "Q4"];

  function el(tag, text, cls) { return RudEv.el(tag, text, cls ? { "class": cls } : null); }
  function cell(row, text, cls) { var td = el("td", text, cls); row.appendChild(td); return td; }
  function head(row, text, cls) { var th = el("th", text, cls); th.scope = "col"; row.appendChild(th); return th; }
  function count(n) { return Number(n || 0).toLocaleString("en-GB"); }
  var day = RudEvCharts.day, classOf = RudEvCharts.classOf;
  function countryName(c) { return c === null || c === undefined || c === "" ? "(no country)" : String(c); }

  // The stored historical data as readable text: a list of entries, an object's "key: value" pairs.
  function historyText(h) {
    if (h === null || h === undefined || h === "") return "";
    if (Array.isArray(h)) return h.map(historyText).filter(function (t) { return t; }).join("; ");
    if (typeof h === "object") {
      return Object.keys(h).map(function (k) {
        var v = h[k];
        var shown = typeof v === "string" && /^\d{4}-\d\d-\d\dT/.test(v) ? day(v) : (typeof v === "object" ? historyText(v) : String(v));
        return k + ": " + shown;
      }).join(", ");
    }
    return String(h);
  }

  // A go-live row's cells (its country first when given) with its class marker; data-status its class.
  function goLiveRow(r, country) {
    var c = classOf(r);
    var tr = el("tr");
    tr.setAttribute("data-status", c);
    if (country !== undefined) cell(tr, country);
    [r.program_name || "", r.project_name || "", r.task_name || "", day(r.original_live_date), day(r.latest_live_date),
     r.slippage_status || "", r.TaskStatus || ""].forEach(function (t) { cell(tr, t); });
    cell(tr, "").appendChild(RudEvCharts.chip(c));
    return tr;
  }

  var FILTERS =
    "<form id=\"map-filters\" class=\"panel\" novalidate aria-label=\"Map filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"map-years\">Years of the latest go-live</label>\n" +
    "      <select id=\"map-years\" multiple size=\"5\" aria-describedby=\"map-years-hint\"></select>\n" +
    "      <p class=\"hint\" id=\"map-years-hint\">Choose one year or several.</p>\n" +
    "      <p class=\"field-error\" id=\"map-years-error\" hidden></p></div>\n" +
    "    <div class=\"field\" id=\"map-country-field\" hidden><label for=\"map-country\">Country</label>\n" +
    "      <input id=\"map-country\" type=\"text\" autocomplete=\"off\" aria-describedby=\"map-country-hint\">\n" +
    "      <p class=\"hint\" id=\"map-country-hint\">Every country containing the text; empty: all countries.</p>\n" +
    "      <p class=\"field-error\" id=\"map-country-error\" hidden></p></div>\n" +
    "  </div>\n" +
    "  <div class=\"form-actions\"><button type=\"submit\" id=\"map-show\" class=\"button\">Show</button></div>\n" +
    "  <p id=\"map-status\" class=\"form-status\" hidden></p>\n" +
    "</form>\n";

  var SUMMARY =
    "<section class=\"panel\" aria-labelledby=\"summary-title\">\n" +
    "  <h2 id=\"summary-title\">Go-lives per country</h2>\n" +
    "  <figure id=\"summary-figure\" class=\"chart-figure\">\n" +
    "    <div class=\"chart-box chart-wide\"><canvas id=\"summary-chart\"></canvas></div>\n" +
    "    <button type=\"button\" class=\"button button-quiet\" data-chart-toggle aria-expanded=\"false\">Show the table</button>\n" +
    "  </figure>\n" +
    "  <div class=\"table-wrap\" hidden>\n" +
    "  <table class=\"grid\" id=\"summary-class-table\">\n" +
    "    <thead><tr><th scope=\"col\">Country</th><th scope=\"col\" class=\"number\">Live</th><th scope=\"col\" class=\"number\">Not started</th>\n" +
    "      <th scope=\"col\" class=\"number\">Delayed</th><th scope=\"col\" class=\"number\">Ahead of schedule</th>\n" +
    "      <th scope=\"col\" class=\"number\">No change</th><th scope=\"col\" class=\"number\">No class</th>\n" +
    "      <th scope=\"col\" class=\"number\">Total</th></tr></thead>\n" +
    "    <tbody id=\"summary-class-rows\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "  <h3 id=\"countries-title\">Countries</h3>\n" +
    "  <div class=\"table-wrap\">\n" +
    "  <table class=\"grid\" id=\"countries-table\" aria-labelledby=\"countries-title\">\n" +
    "    <thead><tr><th scope=\"col\">Country</th><th scope=\"col\">Region</th><th scope=\"col\" class=\"number\">Go-lives</th>\n" +
    "      <th scope=\"col\" class=\"number\">Live</th><th scope=\"col\" class=\"number\">Not started</th><th scope=\"col\" class=\"number\">Delayed</th>\n" +
    "      <th scope=\"col\" class=\"number\">Ahead of schedule</th><th scope=\"col\" class=\"number\">No change</th>\n" +
    "      <th scope=\"col\" class=\"number\">Q1</th><th scope=\"col\" class=\"number\">Q2</th><th scope=\"col\" class=\"number\">Q3</th>\n" +
    "      <th scope=\"col\" class=\"number\">Q4</th><th scope=\"col\">Rows</th></tr></thead>\n" +
    "    <tbody id=\"countries-rows\"><tr><td colspan=\"13\" class=\"placeholder\">Loading the countries…</td></tr></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n";

  var WAVES =
    "<section class=\"panel\" id=\"waves-panel\" aria-labelledby=\"waves-title\">\n" +
    "  <h2 id=\"waves-title\">Go-live rows</h2>\n" +
    "  <p id=\"waves-count\" class=\"hint\"></p>\n" +
    "  <div class=\"table-wrap\">\n" +
    "  <table class=\"grid\" id=\"waves-table\" aria-labelledby=\"waves-title\">\n" +
    "    <thead><tr id=\"waves-head\"></tr></thead>\n" +
    "    <tbody id=\"waves-rows\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n";

  // The rows by quarter or class: the pickers post the route's own texts ("Q1".."Q4"; "LIVE", "NS",
  // "DELAY", "AoS", "NoChange"), one of the two at a time.
  var QUARTER_ROWS =
    "<section class=\"panel\" id=\"quarter-panel\" aria-labelledby=\"quarter-title\">\n" +
    "  <h2 id=\"quarter-title\">Go-live rows by quarter and class</h2>\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"map-quarter\">Quarter of the latest go-live</label>\n" +
    "      <select id=\"map-quarter\"><option value=\"\">Every quarter</option><option value=\"Q1\">Q1 (January to March)</option>\n" +
    "        <option value=\"Q2\">Q2 (April to June)</option><option value=\"Q3\">Q3 (July to September)</option>\n" +
    "        <option value=\"Q4\">Q4 (October to December)</option></select></div>\n" +
    "    <div class=\"field\"><label for=\"map-class\">Class</label>\n" +
    "      <select id=\"map-class\" aria-describedby=\"map-class-hint\"><option value=\"\">Every class</option>\n" +
    "        <option value=\"LIVE\">Live</option><option value=\"NS\">Not started</option><option value=\"DELAY\">Delayed</option>\n" +
    "        <option value=\"AoS\">Ahead of schedule</option><option value=\"NoChange\">No change</option></select>\n" +
    "      <p class=\"hint\" id=\"map-class-hint\">A quarter or a class: picking one sets the other back to every. Quarters in UTC.</p></div>\n" +
    "  </div>\n" +
    "  <p id=\"quarter-count\" class=\"hint\"></p>\n" +
    "  <div class=\"table-wrap\">\n" +
    "  <table class=\"grid\" id=\"quarter-table\" aria-labelledby=\"quarter-title\">\n" +
    "    <thead><tr><th scope=\"col\">Country</th><th scope=\"col\">Programme</th><th scope=\"col\">Project</th><th scope=\"col\">Task</th>\n" +
    "      <th scope=\"col\">Go-live</th><th scope=\"col\">Latest go-live</th><th scope=\"col\">Slippage</th><th scope=\"col\">Task status</th>\n" +
    "      <th scope=\"col\">Class</th></tr></thead>\n" +
    "    <tbody id=\"quarter-rows\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n";

  function start() {
    var host = document.getElementById("rollout-map");
    if (!host) return;
    var mode = host.getAttribute("data-mode") || "map";
    host.innerHTML = FILTERS + (mode === "map" ? SUMMARY : "") + WAVES + (mode === "map" ? QUARTER_ROWS : "");
    var form = document.getElementById("map-filters");
    var yearBox = document.getElementById("map-years");
    var countryBox = document.getElementById("map-country");
    var wavesPanel = document.getElementById("waves-panel");
    RudEv.yearOptions(yearBox);
    if (mode === "map") wavesPanel.hidden = true;
    else {
      document.getElementById("map-country-field").hidden = false;
      countryBox.value = host.getAttribute("data-user-country") || "";
    }
    var withHistory = mode === "slippage";
    var headRow = document.getElementById("waves-head");
    ["Programme", "Project", "Task", "Go-live", "Latest go-live", "Slippage", "Task status", "Class"]
      .concat(withHistory ? ["Historical data"] : []).forEach(function (t) { head(headRow, t); });

    function years() {
      return Array.prototype.filter.call(yearBox.options, function (o) { return o.selected; })
        .map(function (o) { return parseInt(o.value, 10); });
    }

    function drawWaves(rows, title) {
      var body = document.getElementById("waves-rows");
      body.textContent = "";
      document.getElementById("waves-title").textContent = title;
      document.getElementById("waves-count").textContent = rows.length === 1 ? "1 go-live row" : count(rows.length) + " go-live rows";
      rows.forEach(function (wrapped) {
        var r = wrapped._id || {};
        var tr = goLiveRow(r);
        if (withHistory) cell(tr, historyText(r.historical_data), "history");
        body.appendChild(tr);
      });
      if (!rows.length) {
        var none = el("tr");
        cell(none, "No go-live in the chosen years.", "placeholder").colSpan = withHistory ? 9 : 8;
        body.appendChild(none);
      }
      wavesPanel.hidden = false;
    }

    // expected: the country's count in the summary; a list of another length says why.
    function loadWaves(country, button, expected) {
      var chosen = years();
      wavesPanel.removeAttribute("data-loaded");
      var p = RudEv.post("map/getdatamapwaves", { Country: country, Page: withHistory ? "slippage" : "", YearPeriod: chosen })
        .then(RudEv.data).then(function (data) {
          var rows = (data && data[0] && data[0].trainings) || [];
          drawWaves(rows, (country ? "Go-live rows of " + country : "Go-live rows of every country") + " in " + chosen.join(", "));
          if (expected !== undefined && expected !== rows.length) {
            document.getElementById("waves-count").textContent += " for " + count(expected) + " go-lives: every country whose" +
              " name contains \u201c" + country + "\u201d is listed, and milestones alike in every column once.";
          }
          wavesPanel.setAttribute("data-loaded", country);
        }, function (e) { RudEv.showStatus("map-status", e.message, "error"); });
      return button ? RudEv.busy(button, p) : p;
    }

    function drawSummary(rows, chosen) {
      rows = (rows || []).slice().sort(function (a, b) { return countryName(a.country).localeCompare(countryName(b.country)); });
      var body = document.getElementById("countries-rows");
      body.textContent = "";
      var classBody = document.getElementById("summary-class-rows");
      classBody.textContent = "";
      var totals = CLASSES.concat(["", "all"]).map(function () { return 0; });
      rows.forEach(function (r) {
        var name = countryName(r.country);
        var tr = el("tr");
        tr.setAttribute("data-country", name);
        cell(tr, name);
        cell(tr, (r.region || []).filter(function (x) { return x; }).sort().join(", "));
        cell(tr, count(r.value), "number").setAttribute("data-key", "value");
        CLASSES.forEach(function (c) { cell(tr, count(r["value" + c]), "number").setAttribute("data-status", c); });
        QUARTERS.forEach(function (q) { cell(tr, count(r["value" + q + "TotalLive"]), "number").setAttribute("data-quarter", q); });
        var act = cell(tr, "");
        if (r.country) {
          var b = el("button", "Go-lives", "button button-quiet");
          b.type = "button";
          b.setAttribute("aria-label", "Go-live rows of " + name);
          b.addEventListener("click", function () { loadWaves(r.country, b, r.value || 0); });
          act.appendChild(b);
        }
        body.appendChild(tr);

        var ctr = el("tr"), classed = 0;
        cell(ctr, name);
        CLASSES.forEach(function (c, i) {
          var n = r["value" + c] || 0;
          classed += n;
          totals[i] += n;
          cell(ctr, count(n), "number").setAttribute("data-status", c);
        });
        cell(ctr, count((r.value || 0) - classed), "number").setAttribute("data-status", "");
        cell(ctr, count(r.value), "number");
        totals[CLASSES.length] += (r.value || 0) - classed;
        totals[CLASSES.length + 1] += r.value || 0;
        classBody.appendChild(ctr);
      });
      if (!rows.length) {
        var none = el("tr");
        cell(none, "No go-live in " + chosen.join(", ") + ".", "placeholder").colSpan = 13;
        body.appendChild(none);
      }
      var foot = el("tr", null, "total-row");
      cell(foot, "All countries");
      totals.forEach(function (n, i) {
        var td = cell(foot, count(n), "number");
        if (i <= CLASSES.length) td.setAttribute("data-status", i < CLASSES.length ? CLASSES[i] : "");
      });
      classBody.appendChild(foot);
      RudEvCharts.show("summary-figure", {
        title: "Go-lives per country and class in " + chosen.join(", "),
        labels: rows.map(function (r) { return countryName(r.country); }),
        datasets: CLASSES.map(function (c) {
          return { label: c, status: c, data: rows.map(function (r) { return r["value" + c] || 0; }) };
        }).concat([{ label: "No class", data: rows.map(function (r) {
          var classed = 0;
          CLASSES.forEach(function (c) { classed += r["value" + c] || 0; });
          return (r.value || 0) - classed;
        }) }]),
        stacked: true,
        table: "summary-class-table"
      });
    }

    var quarterBox = document.getElementById("map-quarter"), classBox = document.getElementById("map-class");
    var quarterPanel = document.getElementById("quarter-panel");

    function drawQuarterRows(rows, chosen, status) {
      var body = document.getElementById("quarter-rows");
      body.textContent = "";
      var picked = status ? (quarterBox.value ? quarterBox.value : classBox.options[classBox.selectedIndex].text) : "";
      document.getElementById("quarter-count").textContent = (rows.length === 1 ? "1 go-live row" : count(rows.length) + " go-live rows") +
        " in " + chosen.join(", ") + (picked ? ", " + picked : "");
      rows.forEach(function (wrapped) {
        var r = wrapped._id || {};
        body.appendChild(goLiveRow(r, countryName(r.country)));
      });
      if (!rows.length) {
        var none = el("tr");
        cell(none, "No go-live in the chosen years" + (picked ? " for " + picked : "") + ".", "placeholder").colSpan = 9;
        body.appendChild(none);
      }
    }

    function loadQuarterRows() {
      var chosen = years();
      if (!quarterPanel || !chosen.length) return Promise.resolve();
      var status = quarterBox.value || classBox.value;
      quarterPanel.removeAttribute("data-loaded");
      return RudEv.post("map/getdatamapwavestotal", { Status: status, Page: "", YearPeriod: chosen }).then(RudEv.data).then(function (data) {
        drawQuarterRows((data && data[0] && data[0].trainings) || [], chosen, status);
        quarterPanel.setAttribute("data-loaded", chosen.join(",") + "|" + status);
      }, function (e) { RudEv.showStatus("map-status", e.message, "error"); });
    }
    if (quarterBox) {
      quarterBox.addEventListener("change", function () { if (quarterBox.value) classBox.value = ""; loadQuarterRows(); });
      classBox.addEventListener("change", function () { if (classBox.value) quarterBox.value = ""; loadQuarterRows(); });
    }

    function load() {
      var chosen = years();
      if (!chosen.length) {
        RudEv.showFieldError(yearBox, "Choose at least one year.");
        return Promise.resolve();
      }
      RudEv.showFieldError(yearBox, "");
      RudEv.showStatus("map-status", "");
      host.removeAttribute("data-loaded");
      if (mode !== "map") {
        return loadWaves(countryBox.value.trim(), "map-show").then(function () { host.setAttribute("data-loaded", chosen.join(",")); });
      }
      wavesPanel.hidden = true;
      loadQuarterRows();
      var p = RudEv.post("map/getdatamapsummary", { YearPeriod: chosen }).then(RudEv.data).then(function (rows) {
        drawSummary(rows, chosen);
        host.setAttribute("data-loaded", chosen.join(","));
      }, function (e) { RudEv.showStatus("map-status", e.message, "error"); });
      return RudEv.busy("map-show", p);
    }

    form.addEventListener("submit", function (e) { e.preventDefault(); load(); });
    load();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
