// The dashboard's "Scorecard" panel (view dashboard/scorecard.html): the year, major-region and country
// pickers, the grid of /web-cb/scorecard/getdata by category with the whole bank's, the regions' and
// the countries' columns, status colours and "N/A" where a figure is not available, and the workbook
// export of the grid shown (/web-cb/scorecard/exportexcelmbr, downloaded from /web-cb/static/template/)
// and one key metric's single-metric workbook (/web-cb/scorecard/getbmfiletemplate).
// Needs WebCb (webcb.js). The panel marks itself data-loaded="1" once a grid (or its failure) is shown.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-scorecard");
  if (!W || !panel) return;
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var shown = { categories: [], regions: [], countries: [] };
  var master = [];

  function $(id) { return document.getElementById(id); }

  // ---- figures ----

  // A figure as the grid shows it; "N/A" when its flag is set, it is the marker or no number.
  function figure(value, na, m) { return na ? "N/A" : W.metricFigure(value, m); }

  // The status class of exactly "red", "amber" or "green".
  function statusClass(word) { return word === "red" || word === "amber" || word === "green" ? "rag-cell rag-" + word : ""; }

  // "Mar 2018" of the metric's current period ("20180301"); "" when the actual is not available.
  function lastUpdate(m) {
    var p = String(m.CurrentPeriodStr || "");
    return m.NAActual || !/^\d{8}$/.test(p) ? "" : W.monthLabel(p);
  }

  function namesOf(list) { return (Array.isArray(list) ? list : []).map(function (e) { return e && e.Name ? String(e.Name) : ""; }); }

  // ---- the grid ----

  function headRows(regions, countries) {
    var head = $("sc-head");
    head.textContent = "";
    var top = W.el("tr"), low = W.el("tr");
    [["Category"], ["Key metric"]].forEach(function (t) { top.appendChild(W.el("th", t[0], { scope: "col", rowspan: "2" })); });
    top.appendChild(W.el("th", "GLOBAL", { scope: "colgroup", colspan: "4" }));
    ["Baseline", "Target", "YTD", "YTD vs budget B/(W)"].forEach(function (t) { low.appendChild(W.el("th", t, { scope: "col" })); });
    regions.concat(countries).forEach(function (name) {
      top.appendChild(W.el("th", name, { scope: "colgroup", colspan: "2" }));
      low.appendChild(W.el("th", "YTD", { scope: "col" }));
      low.appendChild(W.el("th", "YTD vs budget B/(W)", { scope: "col" }));
    });
    top.appendChild(W.el("th", "Last updated", { scope: "col", rowspan: "2" }));
    head.appendChild(top);
    head.appendChild(low);
  }

  function valueCell(tr, text, cls) {
    var td = W.el("td", text, { "class": ("num " + (cls || "")).trim() });
    if (text === "N/A") td.classList.add("not-available");
    tr.appendChild(td);
  }

  function render(categories) {
    var regions = [], countries = [];
    categories.forEach(function (c) {
      (c.BusinessMetric || []).forEach(function (m) {
        if (!regions.length && m.RegionalData && m.RegionalData.length) regions = namesOf(m.RegionalData);
        if (!countries.length && m.CountryData && m.CountryData.length) countries = namesOf(m.CountryData);
      });
    });
    shown = { categories: categories, regions: regions, countries: countries };
    headRows(regions, countries);
    var body = $("sc-body");
    body.textContent = "";
    var columns = 7 + 2 * (regions.length + countries.length);
    if (!categories.length) { W.tableMessage(body, columns, "The scorecard year has no categories."); return; }
    categories.forEach(function (c) {
      var metrics = Array.isArray(c.BusinessMetric) ? c.BusinessMetric : [];
      // The GLOBAL columns are the whole bank's figures, whichever region or country is chosen: the
      // answer holds them beside the chosen place's, under BusinessMetricMBR.
      var bank = {};
      (Array.isArray(c.BusinessMetricMBR) ? c.BusinessMetricMBR : []).forEach(function (g) { bank[g.Id] = g; });
      if (!metrics.length) {
        var empty = W.el("tr", null, { "data-category": c.Name || "" });
        empty.appendChild(W.el("th", c.Name || "", { scope: "row" }));
        empty.appendChild(W.el("td", "No key metrics", { colspan: String(columns - 1), "class": "hint" }));
        body.appendChild(empty);
        return;
      }
      metrics.forEach(function (m, i) {
        var tr = W.el("tr", null, { "data-metric": m.Id || "" });
        if (i === 0) tr.appendChild(W.el("th", c.Name || "", { scope: "rowgroup", rowspan: String(metrics.length) }));
        tr.appendChild(W.el("td", m.Description || m.DataPoint || "", { "class": "metric-name" }));
        var g = bank[m.Id] || m;
        valueCell(tr, figure(g.BaseLineValue, g.NABaseline, m), "global");
        valueCell(tr, figure(g.TargetValue, g.NATarget, m), "global");
        valueCell(tr, figure(g.CurrentYTDValue, g.NAActual, m), ("global " + statusClass(g.Display)).trim());
        valueCell(tr, figure(g.CurrentYTDValueVsBudget, g.NABudget, m), "global");
        [[m.RegionalData, regions.length], [m.CountryData, countries.length]].forEach(function (pair) {
          var list = Array.isArray(pair[0]) ? pair[0] : [];
          for (var k = 0; k < pair[1]; k++) {
            var e = list[k] || {};
            valueCell(tr, figure(e.CurrentYTDValue, e.NAActual, m), statusClass(e.Rag));
            valueCell(tr, figure(e.CurrentYTDValueVsBudget, e.NABudget, m));
          }
        });
        tr.appendChild(W.el("td", lastUpdate(m), { "class": "month" }));
        body.appendChild(tr);
      });
    });
  }

  function year() {
    var v = $("sc-year").value.trim();
    return /^\d{4}$/.test(v) ? Number(v) : 0;
  }

  function load() {
    W.showFieldError("sc-year", "");
    if (!year()) { W.showFieldError("sc-year", "Write the scorecard year as four digits."); return Promise.resolve(); }
    W.showStatus("sc-status", "Loading the scorecard\u2026", "info");
    panel.removeAttribute("data-loaded");
    var body = { Region: $("sc-region").value, Country: $("sc-country").value, SCYear: year() };
    return W.busy("sc-show", W.post("scorecard/getdata", body).then(function (res) {
      var data = W.data(res);
      render(Array.isArray(data) ? data : []);
      fillTemplateMetrics();
      W.showStatus("sc-status", "");
      document.dispatchEvent(new CustomEvent("webcb:scorecard-grid", { detail: { year: body.SCYear } }));
    }).catch(function (e) {
      shown = { categories: [], regions: [], countries: [] };
      fillTemplateMetrics();
      $("sc-head").textContent = "";
      W.tableMessage($("sc-body"), 1, "The scorecard could not be shown.");
      W.showFailure("sc-status", e.message);
    }).then(function () { panel.setAttribute("data-loaded", "1"); }));
  }

  // ---- pickers ----

  function fillCountries() {
    var region = $("sc-region").value, select = $("sc-country");
    select.textContent = "";
    select.appendChild(W.el("option", region ? "All countries of the region" : "All countries", { value: "" }));
    if (!region) return;
    var seen = {};
    master.filter(function (r) { return r.Major_Region === region && r.Country && r.Country !== region && !r.IsDeleted; })
      .map(function (r) { return r.Country; })
      .sort()
      .forEach(function (name) {
        if (seen[name]) return;
        seen[name] = true;
        select.appendChild(W.el("option", name, { value: name }));
      });
  }

  function loadMaster() {
    return W.post("region/getdata", {}).then(function (res) {
      master = Array.isArray(W.data(res)) ? res.Data : [];
    }).catch(function () { master = []; }).then(function () {
      var select = $("sc-region"), seen = {};
      master.map(function (r) { return r.Major_Region; }).filter(Boolean).sort().forEach(function (name) {
        if (seen[name]) return;
        seen[name] = true;
        select.appendChild(W.el("option", name, { value: name }));
      });
    });
  }

  // ---- the workbook ----

  function exportGrid() {
    var link = $("sc-export-link");
    link.hidden = true;
    if (!shown.categories.length) { W.showFailure("sc-export-status", "Show a scorecard with categories first."); return; }
    var categories = shown.categories.map(function (c) {
      var copy = Object.assign({}, c);
      copy.BusinessMetric = (c.BusinessMetric || []).map(function (m) {
        return Object.assign({}, m, { LastUpdate: lastUpdate(m) });
      });
      // BusinessMetricMBR goes along: the workbook's GLOBAL heading takes the whole bank's figures from it.
      return copy;
    });
    var body = { SCData: JSON.stringify(categories), RegionData: shown.regions, CountryData: shown.countries };
    writeWorkbook("sc-export", "scorecard/exportexcelmbr", body, link, "sc-export-status");
  }

  // Posts the request of a workbook written into the template folder and downloads the file it names
  // through the link; the outcome in the status box.
  function writeWorkbook(button, route, body, link, status) {
    W.showStatus(status, "Writing the workbook\u2026", "info");
    W.busy(button, W.post(route, body).then(function (res) {
      var name = W.data(res);
      if (!name || typeof name !== "string") throw new Error("The workbook could not be written.");
      link.href = "/web-cb/static/template/" + encodeURIComponent(name);
      link.textContent = name;
      link.setAttribute("download", name);
      link.hidden = false;
      W.showStatus(status, "The workbook is ready: " + name + ".", "ok");
      link.click();
    }).catch(function (e) { W.showFailure(status, e.message); }));
  }

  // ---- the single-metric workbook ----

  function fillTemplateMetrics() {
    var select = $("sc-template-metric");
    select.textContent = "";
    select.appendChild(W.el("option", "Choose a key metric", { value: "" }));
    shown.categories.forEach(function (c, ci) {
      (c.BusinessMetric || []).forEach(function (m, mi) {
        if (m.Id) select.appendChild(W.el("option", m.DataPoint || m.Description || m.Id, { value: ci + ":" + mi }));
      });
    });
  }

  function downloadTemplate() {
    var link = $("sc-template-link"), at = $("sc-template-metric").value.split(":");
    link.hidden = true;
    var c = shown.categories[Number(at[0])], m = c && (c.BusinessMetric || [])[Number(at[1])];
    if (!m) { W.showFailure("sc-template-status", "Choose a key metric first."); return; }
    var now = new Date();
    var body = { BusinessName: [c.Name || "Scorecard"], BmId: [m.Id], BmName: [m.DataPoint || m.Description || m.Id],
                 Date: MONTHS[now.getMonth()] + "-" + now.getFullYear() };
    writeWorkbook("sc-template", "scorecard/getbmfiletemplate", body, link, "sc-template-status");
  }

  $("sc-year").value = String(new Date().getFullYear());
  $("sc-region").addEventListener("change", fillCountries);
  $("sc-pickers").addEventListener("submit", function (ev) { ev.preventDefault(); load(); });
  $("sc-export").addEventListener("click", exportGrid);
  $("sc-template").addEventListener("click", downloadTemplate);
  // What the panel's neighbours (the key-metric form) read: the grid shown and its year, and a reload.
  window.WebCbScorecard = {
    categories: function () { return shown.categories; },
    year: year,
    reload: load
  };
  loadMaster().then(load);
})();
