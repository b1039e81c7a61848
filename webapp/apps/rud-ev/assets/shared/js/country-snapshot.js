// The country snapshot of rud-ev's country snapshot and country capability rollout pages, drawn into the
// page's element #snapshot: the year and country pickers (the countries of the region list,
// dataprovider/getdataregion; the element's data-user-country chosen at first when it is there), the
// initiatives by the month their milestones start (countrysnapshot/getinitiativesnapshot: per month the
// programme and life-cycle rows with a milestone starting then) and the capability go-lives of the year
// per month and status class (countrysnapshot/getcapabilitysnapshot), each chart with its table one
// click away (RudEvCharts), and the list of go-live milestones with their classes. Every class has its
// column in the month table, a zero where it has no go-live.
(function () {
  "use strict";
  var MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
                "October", "November", "December"];
  var CLASSES = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var MARKUP =
    "<form id=\"snapshot-filters\" class=\"panel\" novalidate aria-label=\"Snapshot filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"snapshot-year\">Year</label>\n" +
    "      <select id=\"snapshot-year\"></select><p class=\"field-error\" id=\"snapshot-year-error\" hidden></p></div>\n" +
    "    <div class=\"field\"><label for=\"snapshot-countries\">Countries</label>\n" +
    "      <select id=\"snapshot-countries\" multiple size=\"6\" aria-describedby=\"snapshot-countries-hint\"></select>\n" +
    "      <p class=\"hint\" id=\"snapshot-countries-hint\">None chosen shows every country.</p>\n" +
    "      <p class=\"field-error\" id=\"snapshot-countries-error\" hidden></p></div>\n" +
    "  </div>\n" +
    "  <div class=\"form-actions\">\n" +
    "    <button type=\"submit\" id=\"snapshot-show\" class=\"button\">Show</button>\n" +
    "    <button type=\"button\" id=\"snapshot-all\" class=\"button button-quiet\">All countries</button>\n" +
    "  </div>\n" +
    "  <p id=\"snapshot-status\" class=\"form-status\" hidden></p>\n" +
    "</form>\n" +
    "\n" +
    "<section class=\"panel\" aria-labelledby=\"initiatives-title\">\n" +
    "  <h2 id=\"initiatives-title\">Initiatives by milestone start month</h2>\n" +
    "  <figure id=\"initiatives-figure\" class=\"chart-figure\">\n" +
    "    <div class=\"chart-box chart-wide\"><canvas id=\"initiatives-chart\"></canvas></div>\n" +
    "    <button type=\"button\" class=\"button button-quiet\" data-chart-toggle aria-expanded=\"false\">Show the table</button>\n" +
    "  </figure>\n" +
    "  <div class=\"table-wrap\" hidden>\n" +
    "  <table class=\"grid\" id=\"initiatives-table\">\n" +
    "    <thead><tr><th scope=\"col\">Month</th><th scope=\"col\" class=\"number\">Initiatives</th><th scope=\"col\">Programmes</th></tr></thead>\n" +
    "    <tbody id=\"initiatives-rows\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n" +
    "\n" +
    "<section class=\"panel\" aria-labelledby=\"golive-title\">\n" +
    "  <h2 id=\"golive-title\">Capability go-lives</h2>\n" +
    "  <figure id=\"golive-figure\" class=\"chart-figure\">\n" +
    "    <div class=\"chart-box chart-wide\"><canvas id=\"golive-chart\"></canvas></div>\n" +
    "    <button type=\"button\" class=\"button button-quiet\" data-chart-toggle aria-expanded=\"false\">Show the table</button>\n" +
    "  </figure>\n" +
    "  <div class=\"table-wrap\" hidden>\n" +
    "  <table class=\"grid\" id=\"golive-month-table\">\n" +
    "    <thead><tr><th scope=\"col\">Month</th><th scope=\"col\" class=\"number\">Live</th><th scope=\"col\" class=\"number\">Not started</th>\n" +
    "      <th scope=\"col\" class=\"number\">Delayed</th><th scope=\"col\" class=\"number\">Ahead of schedule</th>\n" +
    "      <th scope=\"col\" class=\"number\">No change</th><th scope=\"col\" class=\"number\">No class</th>\n" +
    "      <th scope=\"col\" class=\"number\">Total</th></tr></thead>\n" +
    "    <tbody id=\"golive-month-rows\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "  <h3 id=\"golive-list-title\">Go-live milestones</h3>\n" +
    "  <div class=\"table-wrap\">\n" +
    "  <table class=\"grid\" id=\"golive-table\" aria-labelledby=\"golive-list-title\">\n" +
    "    <thead><tr><th scope=\"col\">Programme</th><th scope=\"col\">Project</th><th scope=\"col\">Task</th>\n" +
    "      <th scope=\"col\">Go-live</th><th scope=\"col\">Latest go-live</th><th scope=\"col\">Task status</th>\n" +
    "      <th scope=\"col\">Class</th></tr></thead>\n" +
    "    <tbody id=\"golive-rows\"><tr><td colspan=\"7\" class=\"placeholder\">Loading the go-lives…</td></tr></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n";

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function cell(row, text, cls) { var td = el("td", text, cls); row.appendChild(td); return td; }
  var day = RudEvCharts.utcDay, classOf = RudEvCharts.classOf;

  function start() {
    var host = document.getElementById("snapshot");
    if (!host) return;
    host.innerHTML = MARKUP;
    var userCountry = host.getAttribute("data-user-country") || "";
    var form = document.getElementById("snapshot-filters");
    var yearBox = document.getElementById("snapshot-year");
    var countryBox = document.getElementById("snapshot-countries");
    var thisYear = new Date().getFullYear();
    for (var y = thisYear + 3; y >= thisYear - 7; y--) {
      var o = el("option", y);
      o.value = String(y);
      if (y === thisYear) o.selected = true;
      yearBox.appendChild(o);
    }

    function chosenCountries() {
      return Array.prototype.filter.call(countryBox.options, function (o) { return o.selected; })
        .map(function (o) { return o.value; });
    }

    function drawInitiatives(rows, year) {
      var perMonth = MONTHS.map(function () { return []; });
      (rows || []).forEach(function (r) {
        var id = r._id || {};
        var name = id.ProgramName || "(no programme)";
        if (id.LifeCycleId) name += " (" + id.LifeCycleId + ")";
        var dates = r.FullStartDateList || [], months = r.StartDateList || [];
        var seen = {};
        months.forEach(function (m, i) {
          var d = new Date(dates[i]);
          if (isNaN(d.getTime()) || d.getUTCFullYear() !== year || m < 1 || m > 12 || seen[m]) return;
          seen[m] = true;
          perMonth[m - 1].push(name);
        });
      });
      var body = document.getElementById("initiatives-rows");
      body.textContent = "";
      perMonth.forEach(function (names, i) {
        var tr = el("tr");
        cell(tr, MONTHS[i]);
        cell(tr, names.length, "number");
        cell(tr, names.join(", "));
        body.appendChild(tr);
      });
      RudEvCharts.show("initiatives-figure", {
        title: "Initiatives by the month their milestones start in " + year,
        labels: MONTHS.map(function (m) { return m.slice(0, 3); }),
        datasets: [{ label: "Initiatives", data: perMonth.map(function (n) { return n.length; }) }],
        table: "initiatives-table"
      });
    }

    function drawGoLives(rows, year) {
      var counts = {};
      CLASSES.concat([""]).forEach(function (c) { counts[c] = MONTHS.map(function () { return 0; }); });
      var list = document.getElementById("golive-rows");
      list.textContent = "";
      (rows || []).forEach(function (r) {
        var c = classOf(r), m = r.LatestGoLiveDateMonth;
        if (m >= 1 && m <= 12) counts[c][m - 1]++;
        var tr = el("tr");
        cell(tr, r.ProgramName || "");
        cell(tr, r.ProjectName || "");
        cell(tr, r.TaskName || "");
        cell(tr, day(r.GoLiveDate));
        cell(tr, day(r.LatestGoLiveDate));
        cell(tr, r.TaskStatus || "");
        cell(tr, "").appendChild(RudEvCharts.chip(c));
        tr.setAttribute("data-status", c);
        list.appendChild(tr);
      });
      if (!rows || !rows.length) {
        var none = el("tr");
        cell(none, "No capability goes live in " + year + " in the chosen countries.", "placeholder").colSpan = 7;
        list.appendChild(none);
      }
      var body = document.getElementById("golive-month-rows");
      body.textContent = "";
      var totals = CLASSES.concat([""]).map(function () { return 0; });
      MONTHS.forEach(function (name, i) {
        var tr = el("tr"), sum = 0;
        cell(tr, name);
        CLASSES.concat([""]).forEach(function (c, ci) {
          cell(tr, counts[c][i], "number").setAttribute("data-status", c);
          sum += counts[c][i];
          totals[ci] += counts[c][i];
        });
        cell(tr, sum, "number");
        body.appendChild(tr);
      });
      var foot = el("tr", null, "total-row");
      cell(foot, "Year");
      var all = 0;
      totals.forEach(function (n, ci) { cell(foot, n, "number").setAttribute("data-status", ci < CLASSES.length ? CLASSES[ci] : ""); all += n; });
      cell(foot, all, "number");
      body.appendChild(foot);
      RudEvCharts.show("golive-figure", {
        title: "Capability go-lives per month and class in " + year,
        labels: MONTHS.map(function (m) { return m.slice(0, 3); }),
        datasets: CLASSES.map(function (c) { return { label: c, status: c, data: counts[c] }; })
          .concat([{ label: "No class", data: counts[""] }]),
        stacked: true,
        table: "golive-month-table"
      });
    }

    function load() {
      var year = parseInt(yearBox.value, 10);
      if (!(year > 0)) {
        RudEv.showFieldError(yearBox, "Choose a year.");
        return Promise.resolve();
      }
      RudEv.showFieldError(yearBox, "");
      var body = { Year: year, CountryList: chosenCountries() };
      RudEv.showStatus("snapshot-status", "");
      host.removeAttribute("data-loaded");
      var p = Promise.all([RudEv.post("countrysnapshot/getinitiativesnapshot", body).then(RudEv.data),
                           RudEv.post("countrysnapshot/getcapabilitysnapshot", body).then(RudEv.data)])
        .then(function (both) {
          drawInitiatives(both[0], year);
          drawGoLives(both[1], year);
          host.setAttribute("data-loaded", String(year));
        }, function (e) { RudEv.showStatus("snapshot-status", e.message, "error"); });
      return RudEv.busy("snapshot-show", p);
    }

    form.addEventListener("submit", function (e) { e.preventDefault(); load(); });
    document.getElementById("snapshot-all").addEventListener("click", function () {
      Array.prototype.forEach.call(countryBox.options, function (o) { o.selected = false; });
      load();
    });

    RudEv.post("dataprovider/getdataregion", {}).then(RudEv.data).then(function (regions) {
      var names = {};
      (regions || []).forEach(function (r) { if (r && r.Country) names[r.Country] = true; });
      Object.keys(names).sort().forEach(function (n) {
        var o = el("option", n);
        o.value = n;
        if (n === userCountry) o.selected = true;
        countryBox.appendChild(o);
      });
    }, function (e) {
      RudEv.showFieldError(countryBox, "The countries could not be read: " + e.message);
    }).then(load);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
