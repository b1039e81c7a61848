// The "Scorecard & Initiatives" page: addressed tabs (/rud-ev/dashboard/default#initiatives), the summary
// of dashboard/getdata with its charts, the filter bar, the header counters of dashboard/countheader and
// the initiative panel of dashboard/getpaneldata with its drivers. Numbers are written in the reader's
// locale, dates as days ("15 Jun 2026", UTC, as the register stores them). After a save the dialog
// sends "rudev:initiative-saved" and the summary, the counters and the panel are read again. The page's
// lists (categories, life cycles, drivers, countries, the panel's initiatives) are offered to the dialog
// as RudEvDashboard; each new panel answer is announced as "rudev:panel-loaded".
(function () {
  "use strict";
  var el = RudEv.el, byId = function (id) { return document.getElementById(id); };
  var page = byId("dashboard-page");
  if (!page) return;
  var numbers = new Intl.NumberFormat(undefined, { maximumFractionDigits: 2 });
  var state = { panel: null, regions: [], projects: [] };

  function num(v) { var n = Number(v); return isFinite(n) ? numbers.format(n) : "–"; }
  // A key metric's figure at the metric's decimals; up to two where it names none.
  function figure(v, m) {
    var n = Number(v);
    if (!isFinite(n)) return "\u2013";
    if (!String(m.DecimalFormat == null ? "" : m.DecimalFormat).trim()) return numbers.format(n);
    var d = RudEv.decimals(m.DecimalFormat, 0);
    return new Intl.NumberFormat(undefined, { minimumFractionDigits: d, maximumFractionDigits: d }).format(n);
  }
  // A stored time as its day; "–" for none or the zero time.
  function day(v) {
    var t = String(v || "");
    if (!/^\d{4}-\d{2}-\d{2}/.test(t) || t.indexOf("0001-") === 0) return "–";
    return PxqDates.day(t.slice(0, 10)) || "–";
  }
  // A key metric's period ("20261201", else its stored time) as its month in the pages' form, "Dec 2026";
  // "–" for none.
  function month(text, time) { return PxqDates.month(text) || PxqDates.month(time) || "\u2013"; }
  var TYPES = RudEv.INITIATIVE_TYPES;
  var STATUS_WORDS = { red: "Red", amber: "Amber", green: "Green" };

  // ---- tabs with an address each ----
  function wireAddressedTabs() {
    var tabs = Array.prototype.slice.call(page.querySelectorAll("[role=tab][data-address]"));
    if (!tabs.length) return;
    function select(tab) {
      tabs.forEach(function (t) {
        var on = t === tab;
        t.setAttribute("aria-selected", on ? "true" : "false");
        t.tabIndex = on ? 0 : -1;
        var panel = byId(t.getAttribute("aria-controls"));
        if (panel) panel.hidden = !on;
        // A chart drawn while its tab was hidden has no size: it is fitted to its box at once, not at
        // the browser's next look at the box.
        if (panel && on && window.Chart && window.Chart.getChart)
          Array.prototype.forEach.call(panel.querySelectorAll("canvas"), function (c) {
            var chart = window.Chart.getChart(c);
            if (chart) chart.resize();
          });
      });
    }
    tabs.forEach(function (t) {
      t.addEventListener("click", function () {
        select(t);
        if (history.replaceState) history.replaceState(null, "", "#" + t.getAttribute("data-address"));
      });
    });
    function addressed() {
      var wanted = location.hash.replace(/^#/, "");
      return tabs.filter(function (t) { return t.getAttribute("data-address") === wanted; })[0];
    }
    select(addressed() || tabs[0]);
    // A menu entry of another tab on this page changes the address alone.
    window.addEventListener("hashchange", function () { var t = addressed(); if (t) select(t); });
  }

  // ---- the summary ----
  function fillRows(tbody, rows) {
    tbody.textContent = "";
    rows.forEach(function (cells) {
      var tr = el("tr");
      cells.forEach(function (c, i) { tr.appendChild(el("td", c, i ? { "class": "number" } : null)); });
      tbody.appendChild(tr);
    });
  }
  function loadSummary() {
    var box = byId("dashboard-summary");
    if (!box) return Promise.resolve();
    return RudEv.post("dashboard/getdata").then(RudEv.data).then(function (d) {
      d = d || {};
      var cmp = d.InitiativeComparison || {}, st = d.MetricStatus || {};
      byId("tile-initiatives").textContent = num(d.Initiatives);
      byId("tile-active").textContent = num(cmp.Active);
      // "Completed" counts the overdue ones too (past their end dates, not set complete): shown apart.
      byId("tile-completed").textContent = num((Number(cmp.Completed) || 0) - (Number(cmp.Overdue) || 0));
      byId("tile-overdue").textContent = num(cmp.Overdue);
      byId("tile-cbled").textContent = num(cmp.CBLed);
      byId("tile-bankwide").textContent = num(cmp.BankWide);
      byId("tile-metrics").textContent = num(d.Metrics);
      fillRows(byId("table-status").tBodies[0], [["Red", num(st.Red)], ["Amber", num(st.Amber)], ["Green", num(st.Green)],
                                                ["No status", num(st.None)]]);
      if (window.RudEvCharts) RudEvCharts.show("figure-status", {
        title: "Key metrics by status", labels: ["Key metrics"], table: "table-status",
        // Every row of the table beside it, "No status" included, so that the chart and the table agree.
        datasets: ["Red", "Amber", "Green", "None"].map(function (s) { return { label: s, data: [st[s] || 0], status: s }; })
      });
      var lc = d.ClientLifeCycle || [];
      fillRows(byId("table-lifecycle").tBodies[0], lc.map(function (r) { return [r.LifeCycle, num(r.CBLead), num(r.BankWide)]; }));
      if (window.RudEvCharts) RudEvCharts.show("figure-lifecycle", {
        title: "Initiatives by life cycle", labels: lc.map(function (r) { return r.LifeCycle; }), table: "table-lifecycle",
        datasets: [{ label: "CB-led", data: lc.map(function (r) { return r.CBLead; }) },
                   { label: "Bank-wide", data: lc.map(function (r) { return r.BankWide; }) }]
      });
      fillGeography(d.NumberOfMetric || []);
      box.setAttribute("data-loaded", "");
    }).catch(function (e) {
      RudEv.showStatus("summary-status", e.message || "The summary could not be read.");
      box.setAttribute("data-loaded", "");
    });
  }

  // The filter's regions and countries from the geography rows of the summary (GLOBAL aside).
  function fillGeography(rows) {
    state.regions = rows.filter(function (r) { return r.Country && r.Country !== "GLOBAL"; });
    var region = byId("filter-region"), country = byId("filter-country");
    if (!region || region.getAttribute("data-filled")) return;
    region.setAttribute("data-filled", "");
    var seen = {};
    state.regions.forEach(function (r) {
      if (r.MajorRegion && !seen[r.MajorRegion]) { seen[r.MajorRegion] = 1; region.appendChild(el("option", r.MajorRegion, { value: r.MajorRegion })); }
      if (r.Country !== r.MajorRegion) country.appendChild(el("option", r.Country, { value: r.Country }));
    });
  }

  // ---- the filter ----
  var FLAGS = ["Low", "Medium", "High", "Primary", "Secondary", "CBLead", "BankWide", "IsExellerator", "IsOperationalExcellence"];
  function rfc(dayText, end) { return dayText ? dayText + (end ? "T23:59:59Z" : "T00:00:00Z") : ""; }
  function filter() {
    var f = { Region: [], Country: [] };
    FLAGS.forEach(function (k) { var b = byId("filter-" + k); f[k] = b ? b.checked : true; });
    var r = byId("filter-region"), c = byId("filter-country");
    if (r && r.value) f.Region = [r.value];
    if (c && c.value) f.Country = [c.value];
    var from = byId("filter-from"), to = byId("filter-to");
    f.StartDate = rfc(from && from.value, false);
    f.EndDate = rfc(to && to.value, true);
    return f;
  }
  function checkFilter() {
    var from = byId("filter-from"), to = byId("filter-to");
    if (!from || !to) return true;
    RudEv.showFieldError(to, "");
    if (from.value && to.value && to.value < from.value) { RudEv.showFieldError(to, "The end comes before the start."); return false; }
    return true;
  }

  // ---- the header counters ----
  function loadCounts() {
    var box = byId("header-counts");
    if (!box) return Promise.resolve();
    var f = filter();
    var body = { CBLead: f.CBLead, BankWide: f.BankWide, High: f.High, Medium: f.Medium, Low: f.Low,
                 FromDate: f.StartDate, ToDate: f.EndDate, Region: f.Region, Country: f.Country };
    return RudEv.post("dashboard/countheader", body).then(RudEv.data).then(function (d) {
      d = d || {};
      byId("count-cbled").textContent = num(d["NumberofCBled "]);
      byId("count-bankwide").textContent = num(d["NumberofBankwide "]);
      byId("count-high").textContent = num(d["NumberofHigh "]);
      byId("count-medium").textContent = num(d["NumberofMedium  "]);
      byId("count-remaining").textContent = num(d["NumberofRemaining  "]);
      byId("count-ytd").textContent = num(d["NumberofYTDComplate  "]);
      box.setAttribute("data-loaded", "");
    }).catch(function (e) {
      RudEv.showStatus("panel-status", e.message || "The counters could not be read.");
      box.setAttribute("data-loaded", "");
    });
  }

  // ---- the panel ----
  var canUpdate = page.getAttribute("data-can-update") === "true";
  var canCreate = page.getAttribute("data-can-create") === "true";
  function statusCell(word) {
    var td = el("td");
    var s = STATUS_WORDS[String(word || "").toLowerCase()];
    if (s && window.RudEvCharts) td.appendChild(RudEvCharts.chip(s)); else td.textContent = s || "–";
    return td;
  }
  function drawPanel(p) {
    var rows = byId("panel-rows");
    rows.textContent = "";
    state.projects = p.Project || [];
    if (!state.projects.length) {
      rows.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", "No initiative matches the filter.", { colspan: "9" }));
    }
    state.projects.forEach(function (r) {
      var tr = el("tr", null, { "data-initiative": r.InitiativeID || "" });
      tr.appendChild(el("th", r.ProgramName || "(no name)", { scope: "row" }));
      tr.appendChild(el("td", TYPES[r.type] || r.type || "–"));
      tr.appendChild(el("td", r.BusinessImpact || "–"));
      tr.appendChild(el("td", r.BusinessDriverImpact || "–"));
      tr.appendChild(el("td", day(r.StartDate)));
      tr.appendChild(el("td", day(r.FinishDate)));
      tr.appendChild(el("td", r.ProgressCompletion === undefined ? "–" : num(r.ProgressCompletion) + " %", { "class": "number" }));
      tr.appendChild(statusCell(r.DisplayProgress));
      var act = el("td");
      if (canUpdate && window.RudEvInitiativeDialog) {
        var b = el("button", "Edit", { type: "button", "class": "button button-quiet", "data-edit": r.InitiativeID || "" });
        b.addEventListener("click", function () { RudEvInitiativeDialog.openEdit(r.InitiativeID); });
        act.appendChild(b);
      }
      tr.appendChild(act);
      rows.appendChild(tr);
    });
    var drivers = byId("driver-rows");
    if (drivers) {
      drivers.textContent = "";
      var any = false;
      (p.SummaryBusinessDriver || []).forEach(function (d) {
        (d.BusinessMetrics || []).forEach(function (m) {
          any = true;
          var tr = el("tr");
          tr.appendChild(el("th", d.Name || "–", { scope: "row" }));
          tr.appendChild(el("td", m.DataPoint || m.Description || m.Id));
          // A metric without a published value has no period, current or target: "–", not 0.
          var period = month(m.CurrentPeriodStr, m.CurrentPeriod), none = period === "\u2013";
          tr.appendChild(el("td", period));
          tr.appendChild(el("td", none ? "\u2013" : figure(m.CurrentValue, m), { "class": "number" }));
          tr.appendChild(el("td", none ? "\u2013" : figure(m.TargetValue, m), { "class": "number" }));
          tr.appendChild(statusCell(m.Display));
          drivers.appendChild(tr);
        });
      });
      if (!any) drivers.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", "No driver has key metrics.", { colspan: "6" }));
      byId("dashboard-drivers").setAttribute("data-loaded", "");
    }
  }
  function loadPanel() {
    var box = byId("dashboard-panel");
    if (!box) return Promise.resolve();
    RudEv.showStatus("panel-status", "");
    box.removeAttribute("data-loaded");
    return RudEv.post("dashboard/getpaneldata", filter()).then(function (p) {
      if (!p || typeof p !== "object" || p.IsError) throw new Error((p && p.Message) || "The initiatives could not be read.");
      state.panel = p;
      drawPanel(p);
      box.setAttribute("data-loaded", "");
      document.dispatchEvent(new CustomEvent("rudev:panel-loaded"));
    }).catch(function (e) {
      var rows = byId("panel-rows");
      rows.textContent = "";
      rows.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", "The initiatives could not be read.", { colspan: "9" }));
      RudEv.showStatus("panel-status", e.message || "The initiatives could not be read.");
      box.setAttribute("data-loaded", "");
    });
  }

  function refresh() { return Promise.all([loadSummary(), loadCounts(), loadPanel()]); }

  window.RudEvDashboard = {
    refresh: refresh,
    panel: function () { return state.panel || {}; },
    projects: function () { return state.projects; },
    countries: function () { return state.regions.map(function (r) { return r.Country; }); },
    day: day
  };

  document.addEventListener("DOMContentLoaded", function () {
    wireAddressedTabs();
    var form = byId("dashboard-filter");
    if (form) {
      form.addEventListener("submit", function (e) {
        e.preventDefault();
        if (!checkFilter()) return;
        RudEv.busy("filter-apply", Promise.all([loadCounts(), loadPanel()]));
      });
      byId("filter-reset").addEventListener("click", function () {
        FLAGS.forEach(function (k) { var b = byId("filter-" + k); if (b) b.checked = true; });
        ["filter-region", "filter-country", "filter-from", "filter-to"].forEach(function (id) { byId(id).value = ""; });
        checkFilter();
        Promise.all([loadCounts(), loadPanel()]);
      });
    }
    var add = byId("initiative-add"), copy = byId("initiative-copy");
    if (add && canCreate && window.RudEvInitiativeDialog) {
      add.hidden = false;
      add.addEventListener("click", function () { RudEvInitiativeDialog.openNew(); });
    }
    if (copy && canCreate && window.RudEvInitiativeDialog) {
      copy.hidden = false;
      copy.addEventListener("click", function () { RudEvInitiativeDialog.openClone(); });
    }
    document.addEventListener("rudev:initiative-saved", function () { refresh(); });
    refresh();
  });
})();
