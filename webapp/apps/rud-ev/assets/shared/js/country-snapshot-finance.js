// The finance sections of rud-ev's country snapshot page, drawn into the page's element #finance: the
// year, FX and geography pickers (the major regions and countries of the region list,
// dataprovider/getdataregion), the financial table of the chosen geography's codes
// (countrysnapshot/getfinancialsnapshot: the metrics shown on the country snapshot, their year-to-date
// actual, budget and forecast, the variance against the budget and the latest month with an actual) and
// the finance grid (countrysnapshot/getfinancesnapshot: per metric the total column and the region or
// country columns of the geography with their variances). Figures carry thousands separators, variances
// are in %; a metric without a budget (none stored or the not-available marker) shows "N/A" for its
// variance, never a 0.0% the server's zero would suggest.
(function () {
  "use strict";
  var NOT_AVAILABLE = 130895111188;
  // Where the metrics shown here are chosen.
  var NONE_SHOWN = "No metric is shown on the country snapshot: tick \u201cOn country snapshot\u201d for the key metrics" +
                   " in the key-metric form of the dashboard's scorecard tab.";
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var MARKUP =
    "<form id=\"finance-filters\" class=\"panel\" novalidate aria-label=\"Finance filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"finance-year\">Year</label><select id=\"finance-year\"></select>\n" +
    "      <p class=\"field-error\" id=\"finance-year-error\" hidden></p></div>\n" +
    "    <div class=\"field\"><label for=\"finance-fx\">FX</label><select id=\"finance-fx\">\n" +
    "      <option value=\"constant\">Constant</option><option value=\"respective\">Respective</option></select></div>\n" +
    "    <div class=\"field\"><label for=\"finance-region\">Major region</label><select id=\"finance-region\">\n" +
    "      <option value=\"GLOBAL\">Whole bank</option></select></div>\n" +
    "    <div class=\"field\"><label for=\"finance-country\">Country</label><select id=\"finance-country\">\n" +
    "      <option value=\"GLOBAL\">All countries</option></select>\n" +
    "      <p class=\"field-error\" id=\"finance-country-error\" hidden></p></div>\n" +
    "  </div>\n" +
    "  <div class=\"form-actions\"><button type=\"submit\" id=\"finance-show\" class=\"button\">Show</button></div>\n" +
    "  <p id=\"finance-status\" class=\"form-status\" hidden></p>\n" +
    "</form>\n" +
    "<section class=\"panel\" aria-labelledby=\"financial-title\">\n" +
    "  <h2 id=\"financial-title\">Financial snapshot</h2>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"financial-table\" aria-labelledby=\"financial-title\">\n" +
    "    <thead><tr><th scope=\"col\">Metric</th><th scope=\"col\" class=\"number\">YTD actual</th>\n" +
    "      <th scope=\"col\" class=\"number\">YTD budget</th><th scope=\"col\" class=\"number\">YTD forecast</th>\n" +
    "      <th scope=\"col\" class=\"number\">Variance to budget</th><th scope=\"col\">Latest month</th>\n" +
    "      <th scope=\"col\" class=\"number\">Latest actual</th></tr></thead>\n" +
    "    <tbody id=\"financial-rows\"><tr><td colspan=\"7\" class=\"placeholder\">Loading…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "</section>\n" +
    "<section class=\"panel\" aria-labelledby=\"finance-grid-title\">\n" +
    "  <h2 id=\"finance-grid-title\">Finance grid</h2>\n" +
    "  <p class=\"hint\">Variances compare the previous year's year-to-date actual with its budget.</p>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"finance-grid\" aria-labelledby=\"finance-grid-title\">\n" +
    "    <thead id=\"finance-grid-head\"></thead>\n" +
    "    <tbody id=\"finance-grid-rows\"><tr><td class=\"placeholder\">Loading…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "</section>\n";

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function cell(row, text, cls) { var td = el("td", text, cls); row.appendChild(td); return td; }
  function figure(v, format) {
    if (typeof v !== "number" || v === NOT_AVAILABLE) return "N/A";
    var d = RudEv.decimals(format, 0);
    return v.toLocaleString("en-US", { minimumFractionDigits: d, maximumFractionDigits: d });
  }
  function percent(v) {
    if (typeof v !== "number") return "N/A";
    return (v * 100).toLocaleString("en-US", { minimumFractionDigits: 1, maximumFractionDigits: 1 }) + "%";
  }
  function noBudget(b) { return typeof b !== "number" || b === 0 || b === NOT_AVAILABLE; }
  function monthOf(period) {
    if (!period) return "–";
    var m = period % 100, y = Math.floor(period / 100);
    return m >= 1 && m <= 12 ? MONTHS[m - 1] + " " + y : String(period);
  }

  function start() {
    var host = document.getElementById("finance");
    if (!host) return;
    host.innerHTML = MARKUP;
    var form = document.getElementById("finance-filters");
    var yearBox = document.getElementById("finance-year");
    var fxBox = document.getElementById("finance-fx");
    var regionBox = document.getElementById("finance-region");
    var countryBox = document.getElementById("finance-country");
    RudEv.yearOptions(yearBox);
    var regions = [];

    function fillCountries() {
      var major = regionBox.value;
      countryBox.textContent = "";
      var all = el("option", "All countries");
      all.value = "GLOBAL";
      countryBox.appendChild(all);
      var seen = {};
      regions.filter(function (r) { return major === "GLOBAL" || r.Major_Region === major; })
        .map(function (r) { return r.Country; }).filter(function (n) { return n && !seen[n] && (seen[n] = true); })
        .sort().forEach(function (n) { var o = el("option", n); o.value = n; countryBox.appendChild(o); });
    }
    // The codes the financial table sums: the country's, the major region's or the whole bank's.
    function codes() {
      if (countryBox.value !== "GLOBAL")
        return regions.filter(function (r) { return r.Country === countryBox.value; }).map(function (r) { return r.CountryCode; });
      if (regionBox.value !== "GLOBAL")
        return regions.filter(function (r) { return r.Major_Region === regionBox.value; }).map(function (r) { return r.CountryCode; });
      return ["GLOBAL"];
    }

    function drawFinancial(rows) {
      var body = document.getElementById("financial-rows");
      body.textContent = "";
      var shown = (rows || []).filter(function (r) { return r.IsShowonCS; });
      shown.forEach(function (r) {
        var tr = el("tr");
        tr.setAttribute("data-bmid", r.bmid);
        cell(tr, r.name || r.bmid, "label");
        cell(tr, figure(r.ytdactual, r.DecimalFormat), "number").setAttribute("data-key", "ytdactual");
        cell(tr, figure(r.ytdbudget, r.DecimalFormat), "number").setAttribute("data-key", "ytdbudget");
        // A year to date whose rows were given no forecast (left blank in the workbook) has none: "–".
        var fc = cell(tr, r.ytdforecastgiven === false ? "\u2013" : figure(r.ytdforecast, r.DecimalFormat), "number");
        fc.setAttribute("data-key", "ytdforecast");
        if (r.ytdforecastgiven === false) fc.title = "No forecast was given for this year to date.";
        var v = noBudget(r.ytdbudget) || r.ytdactual === NOT_AVAILABLE ? "N/A"
          : percent((r.ytdactual - r.ytdbudget) / Math.abs(r.ytdbudget));
        var vc = cell(tr, v, "number");
        vc.setAttribute("data-key", "variance");
        if (v === "N/A") vc.title = "No budget is stored for this metric.";
        cell(tr, monthOf(r.LatestYearMonth));
        cell(tr, r.LatestYearMonth ? figure(r.lastactualvalue, r.DecimalFormat) : "–", "number").setAttribute("data-key", "lastactualvalue");
        body.appendChild(tr);
      });
      if (!shown.length) {
        var none = el("tr");
        cell(none, NONE_SHOWN, "placeholder").colSpan = 7;
        body.appendChild(none);
      }
    }

    function drawGrid(data, financial) {
      var info = (data && data.ColumnInfo) || {};
      var decimals = {};
      (financial || []).forEach(function (r) { if (r && r.bmid) decimals[r.bmid] = r.DecimalFormat; });
      var slots = [["ColumnTitle1", "YTDvsBudgetGCNA"], ["ColumnTitle2", "YTDvsBudgetAME"], ["ColumnTitle3", "YTDvsBudgetASA"]]
        .filter(function (s) { return info[s[0]]; });
      var head = document.getElementById("finance-grid-head");
      head.textContent = "";
      var hr = el("tr");
      hr.appendChild(el("th", "Metric")).scope = "col";
      [["YTD actual", "total-ytd"], ["FY budget", "total-fy"], [(info.ColumnTitleTotal || "Total") + " variance", "total-variance"]]
        .forEach(function (h) { var th = el("th", h[0], "number"); th.scope = "col"; th.setAttribute("data-col", h[1]); hr.appendChild(th); });
      slots.forEach(function (s) { var th = el("th", info[s[0]] + " variance", "number"); th.scope = "col"; th.setAttribute("data-col", s[1]); hr.appendChild(th); });
      head.appendChild(hr);
      var body = document.getElementById("finance-grid-rows");
      body.textContent = "";
      var count = 0;
      ((data && data.Result) || []).forEach(function (driver) {
        (driver.BusinessMetric || []).filter(function (m) { return m.IsShowonCS; }).forEach(function (m) {
          count++;
          var tr = el("tr");
          tr.setAttribute("data-bmid", m.Id);
          cell(tr, m.DataPoint || m.Id, "label");
          // Metrics without rows of the year (their rolling values an empty list) have no figures.
          var has = m.RollingValue === null;
          var budget = has && !noBudget(m.TargetValue);
          // At the metric's decimals, as the financial table above writes them (the grid's answer
          // gives every metric the format "0").
          cell(tr, has ? figure(m.CurrentYTDValue, decimals[m.Id]) : "N/A", "number").setAttribute("data-key", "CurrentYTDValue");
          cell(tr, budget ? figure(m.TargetValue, decimals[m.Id]) : "N/A", "number").setAttribute("data-key", "TargetValue");
          cell(tr, budget ? percent(m.YTDvsBudgetRBPercent) : "N/A", "number").setAttribute("data-key", "YTDvsBudgetRBPercent");
          slots.forEach(function (s) { cell(tr, budget ? percent(m[s[1]]) : "N/A", "number").setAttribute("data-key", s[1]); });
          body.appendChild(tr);
        });
      });
      if (!count) {
        var none = el("tr");
        cell(none, NONE_SHOWN, "placeholder").colSpan = 4 + slots.length;
        body.appendChild(none);
      }
    }

    function load() {
      var year = parseInt(yearBox.value, 10);
      if (!(year > 0)) { RudEv.showFieldError(yearBox, "Choose a year."); return Promise.resolve(); }
      RudEv.showFieldError(yearBox, "");
      var list = codes();
      if (!list.length) { RudEv.showFieldError(countryBox, "The country has no country code."); return Promise.resolve(); }
      RudEv.showFieldError(countryBox, "");
      RudEv.showStatus("finance-status", "");
      host.removeAttribute("data-loaded");
      var p = Promise.all([
        RudEv.post("countrysnapshot/getfinancialsnapshot", { Year: year, FX: fxBox.value, CountryCodeList: list }).then(RudEv.data),
        RudEv.post("countrysnapshot/getfinancesnapshot", { Year: String(year), FX: fxBox.value, Region: regionBox.value,
                                                            Country: countryBox.value }).then(RudEv.data)
      ]).then(function (both) {
        drawFinancial(both[0]);
        drawGrid(both[1], both[0]);
        host.setAttribute("data-loaded", [year, fxBox.value, regionBox.value, countryBox.value].join("|"));
      }, function (e) { RudEv.showStatus("finance-status", e.message, "error"); });
      return RudEv.busy("finance-show", p);
    }

    form.addEventListener("submit", function (e) { e.preventDefault(); load(); });
    regionBox.addEventListener("change", fillCountries);
    RudEv.post("dataprovider/getdataregion", {}).then(RudEv.data).then(function (rows) {
      regions = (rows || []).filter(function (r) { return r && r.CountryCode; });
      var seen = {};
      regions.map(function (r) { return r.Major_Region; }).filter(function (n) { return n && !seen[n] && (seen[n] = true); })
        .sort().forEach(function (n) { var o = el("option", n); o.value = n; regionBox.appendChild(o); });
      fillCountries();
    }, function (e) {
      RudEv.showFieldError(countryBox, "The countries could not be read: " + e.message);
    }).then(load);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
