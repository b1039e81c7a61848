// The dashboard page: the summary tiles, the charts and the count tables filled from dashboard/getdata,
// and again after the initiative editor saved (the event "webcb:initiative-saved").
(function () {
  "use strict";
  var el = WebCb.el;

  function setText(id, v) {
    var e = document.getElementById(id);
    if (e) e.textContent = String(v === undefined || v === null ? 0 : v);
  }

  function fillRows(tbodyId, columns, rows, cells) {
    var tbody = document.getElementById(tbodyId);
    if (!tbody) return;
    tbody.textContent = "";
    if (!rows.length) { WebCb.tableMessage(tbody, columns, "Nothing reported yet."); return; }
    rows.forEach(function (r) {
      var tr = el("tr");
      cells(r).forEach(function (c, i) { tr.appendChild(el(i ? "td" : "th", c, i ? undefined : { scope: "row" })); });
      tbody.appendChild(tr);
    });
  }

  function byName(key) { return function (a, b) { return String(a[key]).localeCompare(String(b[key])); }; }

  function show(d) {
    var status = d.MetricStatus || {}, comparison = d.InitiativeComparison || {}, direction = d.MetricDirection || {};
    setText("tile-metrics", d.Metrics);
    setText("tile-initiatives", d.Initiatives);
    setText("tile-active", comparison.Active);
    // "Completed" counts the overdue ones too (past their end dates, not set complete): shown apart.
    setText("tile-completed", (Number(comparison.Completed) || 0) - (Number(comparison.Overdue) || 0));
    setText("tile-overdue", comparison.Overdue);
    setText("tile-red", status.Red);
    setText("tile-amber", status.Amber);
    setText("tile-green", status.Green);
    setText("tile-bankwide", comparison.BankWide);
    setText("tile-cbled", comparison.CBLed);
    setText("direction-improved", direction.Improved);
    setText("direction-unchanged", direction.Unchanged);
    setText("direction-declined", direction.Declined);

    fillRows("dashboard-summary-rows", 3, d.Summary || [], function (r) { return [r.Name, r.Metrics, r.Initiatives]; });
    var cycles = d.ClientLifeCycle || [];
    fillRows("dashboard-lifecycle-rows", 3, cycles, function (r) { return [r.LifeCycle, r.BankWide, r.CBLead]; });
    var regions = (d.NumberOfMetricRegion || []).slice().sort(byName("Country"));
    fillRows("dashboard-region-rows", 4, regions, function (r) { return [r.Country, r.RED, r.AMBER, r.GREEN]; });
    var countries = (d.NumberOfMetric || []).slice().sort(function (a, b) {
      return String(a.Country + "|" + a.MajorRegion).localeCompare(String(b.Country + "|" + b.MajorRegion));
    });
    fillRows("dashboard-country-rows", 5, countries, function (r) { return [r.Country, r.MajorRegion, r.RED, r.AMBER, r.GREEN]; });

    var statusChart = document.getElementById("chart-status");
    // Each status in its own colour and pattern, as everywhere else statuses show.
    if (statusChart) WebCbChart.bars(statusChart, ["Latest reported month"], [
      { name: "Red", status: "red", values: [status.Red || 0] },
      { name: "Amber", status: "amber", values: [status.Amber || 0] },
      { name: "Green", status: "green", values: [status.Green || 0] }]);
    var cycleChart = document.getElementById("chart-lifecycles");
    if (cycleChart) WebCbChart.bars(cycleChart, cycles.map(function (c) { return c.LifeCycle; }), [
      { name: "Bank-wide", values: cycles.map(function (c) { return c.BankWide; }) },
      { name: "Led by commercial banking", values: cycles.map(function (c) { return c.CBLead; }) }]);
    var regionChart = document.getElementById("chart-regions");
    if (regionChart) WebCbChart.bars(regionChart, regions.map(function (r) { return r.Country; }), [
      { name: "Red", status: "red", values: regions.map(function (r) { return r.RED; }) },
      { name: "Amber", status: "amber", values: regions.map(function (r) { return r.AMBER; }) },
      { name: "Green", status: "green", values: regions.map(function (r) { return r.GREEN; }) }]);
  }

  function load() {
    var page = document.getElementById("dashboard-tiles");
    if (!page) return Promise.resolve();
    return WebCb.post("dashboard/getdata").then(WebCb.data).then(function (d) {
      var status = document.getElementById("dashboard-status");
      if (status && status.className.indexOf("error") >= 0) WebCb.showStatus(status, "");
      show(d || {});
      page.setAttribute("data-loaded", String(Date.now()));
    }).catch(function (e) {
      WebCb.showFailure("dashboard-status", "The summary could not be read: " + e.message);
    });
  }

  document.addEventListener("webcb:initiative-saved", load);
  var add = document.getElementById("dashboard-add-initiative");
  if (add && window.WebCbInitiativeEditor) add.addEventListener("click", function () { WebCbInitiativeEditor.open(); });
  var copy = document.getElementById("dashboard-copy-initiative");
  if (copy && window.WebCbInitiativeClone) copy.addEventListener("click", function () { WebCbInitiativeClone.open(); });
  load();
})();
