// The adoption detail and analysis panels of the adoption page (adoptionmodule/detail.html and
// analysis.html): one initiative's metrics with their months per country for a year, edited and saved
// whole (getdatadetail, savedetail), and the monthly analysis of one metric (getanalysisdata) as a chart
// with its table. The list opens them through WebCbAdoption.open(initiativeId, name).
(function () {
  "use strict";
  var months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var statuses = [["", "No status"], ["red", "Red"], ["amber", "Amber"], ["green", "Green"]];
  var state = { initiative: "", name: "", metrics: [], added: 0 };
  var chart = null;

  function byId(id) { return document.getElementById(id); }

  function year() {
    var field = byId("adoption-detail-year");
    var y = Number(field.value);
    var ok = field.value !== "" && Math.floor(y) === y && y >= 2000 && y <= 2100;
    WebCb.showFieldError(field, ok ? "" : "Enter a year such as " + new Date().getFullYear() + ".");
    return ok ? y : null;
  }

  // The stored or placeholder rows of a metric as the editor keeps them.
  function fromServer(metric) {
    return {
      MetricId: metric.MetricId, MetricName: metric.MetricName || "", Denomination: metric.Denomination || "",
      Description: metric.Description || "", ActualValue: metric.ActualValue !== false,
      TotalValue: !!metric.TotalValue, RAGValue: !!metric.RAGValue,
      rows: (metric.DetailData || []).map(function (r) { return JSON.parse(JSON.stringify(r)); })
    };
  }

  function countriesOf() {
    var m = state.metrics[0];
    return m ? m.rows.map(function (r) { return { Country: r.Country, CountryCode: r.CountryCode }; }) : [];
  }

  function blankRow(country, y) {
    var r = { InitiativeId: state.initiative, Country: country.Country, CountryCode: country.CountryCode || "", Year: y };
    months.forEach(function (m) {
      r[m] = 0; r["NA" + m] = true; r["Total" + m] = 0; r["NATotal" + m] = true; r["RAG" + m] = "";
    });
    return r;
  }

  function numberCell(row, key, naKey, label) {
    var input = WebCb.el("input", null, { type: "number", step: "any", "aria-label": label, "class": "month-input" });
    input.value = row[naKey] ? "" : String(row[key]);
    input.addEventListener("input", function () {
      var v = input.value.trim();
      row[naKey] = v === "" || !isFinite(Number(v));
      row[key] = row[naKey] ? 0 : Number(v);
    });
    return input;
  }

  function statusCell(row, key, label) {
    var select = WebCb.el("select", null, { "aria-label": label, "class": "month-input" });
    statuses.forEach(function (s) { select.appendChild(WebCb.el("option", s[1], { value: s[0] })); });
    select.value = row[key] || "";
    select.addEventListener("change", function () { row[key] = select.value; });
    return select;
  }

  function textField(metric, key, label, index) {
    var id = "adoption-metric-" + index + "-" + key;
    var wrap = WebCb.el("div", null, { "class": "field" });
    wrap.appendChild(WebCb.el("label", label, { "for": id }));
    var input = WebCb.el("input", null, { type: "text", id: id });
    input.value = metric[key];
    input.addEventListener("input", function () { metric[key] = input.value; });
    wrap.appendChild(input);
    return wrap;
  }

  function checkField(metric, key, label, index) {
    var id = "adoption-metric-" + index + "-" + key;
    var wrap = WebCb.el("div", null, { "class": "field" });
    var lab = WebCb.el("label", null, { "class": "check", "for": id });
    var input = WebCb.el("input", null, { type: "checkbox", id: id });
    input.checked = metric[key];
    input.addEventListener("change", function () { metric[key] = input.checked; drawMetrics(); });
    lab.appendChild(input);
    lab.appendChild(document.createTextNode(" " + label));
    wrap.appendChild(lab);
    return wrap;
  }

  function drawMetrics() {
    var holder = byId("adoption-detail-metrics");
    holder.textContent = "";
    if (!state.metrics.length) {
      holder.appendChild(WebCb.el("p", "No adoption metric yet: add one.", { "class": "placeholder", id: "adoption-detail-empty" }));
      return;
    }
    state.metrics.forEach(function (metric, index) {
      var box = WebCb.el("fieldset", null, { "class": "adoption-metric", "data-metric": metric.MetricId });
      box.appendChild(WebCb.el("legend", metric.MetricName || "New metric"));
      var grid = WebCb.el("div", null, { "class": "form-grid" });
      grid.appendChild(textField(metric, "MetricName", "Name", index));
      grid.appendChild(textField(metric, "Denomination", "Denomination", index));
      grid.appendChild(textField(metric, "Description", "Description", index));
      grid.appendChild(checkField(metric, "TotalValue", "Keeps monthly totals", index));
      grid.appendChild(checkField(metric, "RAGValue", "Keeps a monthly status", index));
      box.appendChild(grid);
      var wrap = WebCb.el("div", null, { "class": "table-wrap" });
      var table = WebCb.el("table", null, { "class": "grid month-grid", "data-no-sort": "" });
      var head = WebCb.el("tr");
      head.appendChild(WebCb.el("th", "Country", { scope: "col" }));
      head.appendChild(WebCb.el("th", "Figure", { scope: "col" }));
      months.forEach(function (m) { head.appendChild(WebCb.el("th", m, { scope: "col" })); });
      var thead = WebCb.el("thead");
      thead.appendChild(head);
      table.appendChild(thead);
      var body = WebCb.el("tbody");
      metric.rows.forEach(function (row) {
        var kinds = [["Value", function (m) { return numberCell(row, m, "NA" + m, row.Country + " " + m); }]];
        if (metric.TotalValue) kinds.push(["Total", function (m) { return numberCell(row, "Total" + m, "NATotal" + m, row.Country + " total " + m); }]);
        if (metric.RAGValue) kinds.push(["Status", function (m) { return statusCell(row, "RAG" + m, row.Country + " status " + m); }]);
        kinds.forEach(function (kind, k) {
          var tr = WebCb.el("tr", null, { "data-country": row.Country, "data-kind": kind[0] });
          if (k === 0) tr.appendChild(WebCb.el("th", row.Country === "TOTAL" ? "Total" : row.Country,
                                               { scope: "row", rowspan: String(kinds.length) }));
          tr.appendChild(WebCb.el("td", kind[0]));
          months.forEach(function (m) { var td = WebCb.el("td"); td.appendChild(kind[1](m)); tr.appendChild(td); });
          body.appendChild(tr);
        });
      });
      table.appendChild(body);
      wrap.appendChild(table);
      box.appendChild(wrap);
      var drop = WebCb.el("button", "Drop this metric", { type: "button", "class": "button button-danger button-small" });
      drop.addEventListener("click", function () {
        if (!WebCb.confirmRemoval("the metric " + (metric.MetricName || "without a name") + " from this initiative")) return;
        state.metrics.splice(index, 1);
        drawMetrics();
      });
      box.appendChild(drop);
      holder.appendChild(box);
    });
  }

  function load() {
    var y = year();
    if (y === null) return Promise.resolve();
    var panel = byId("adoption-detail");
    panel.removeAttribute("data-loaded");
    WebCb.showStatus("adoption-detail-status", "");
    return WebCb.post("adoptionmodule/getdatadetail", { InitiativeId: state.initiative, Year: y }).then(function (res) {
      var list = WebCb.data(res);
      state.metrics = (Array.isArray(list) ? list : []).map(fromServer);
      state.countries = state.metrics.length ? countriesOf() : state.countries;
      drawMetrics();
      panel.setAttribute("data-loaded", "");
      return analyse();
    }).catch(function (e) {
      WebCb.showStatus("adoption-detail-status", e.message, "error");
      panel.setAttribute("data-loaded", "");
    });
  }

  // The countries of a new metric: those of the listed metrics, or, for an initiative without any, those
  // the older read answers (one placeholder per milestone country and "TOTAL").
  function countriesForNew(y) {
    if (state.metrics.length) return Promise.resolve(countriesOf());
    return WebCb.post("adoptionmodule/getdatadetailold", { InitiativeId: state.initiative, Year: y, MetricId: "" })
      .then(function (res) {
        var d = WebCb.data(res);
        return (d && Array.isArray(d.DetailData) ? d.DetailData : []).map(function (r) {
          return { Country: r.Country, CountryCode: r.CountryCode };
        });
      });
  }

  function addMetric() {
    var y = year();
    if (y === null) return;
    countriesForNew(y).then(function (countries) {
      state.added += 1;
      state.metrics.push({ MetricId: "newMetric" + state.added, MetricName: "", Denomination: "", Description: "",
                           ActualValue: true, TotalValue: false, RAGValue: false,
                           rows: countries.map(function (c) { return blankRow(c, y); }) });
      drawMetrics();
      var fields = document.querySelectorAll(".adoption-metric input[type=text]");
      var last = state.metrics.length - 1;
      var name = byId("adoption-metric-" + last + "-MetricName");
      if (name) name.focus();
      return fields;
    }).catch(function (e) { WebCb.showStatus("adoption-detail-status", e.message, "error"); });
  }

  function save(ev) {
    ev.preventDefault();
    var y = year();
    if (y === null) return;
    var unnamed = state.metrics.filter(function (m) { return !String(m.MetricName).trim(); });
    if (unnamed.length) {
      WebCb.showStatus("adoption-detail-status", "Give every metric a name before saving.", "error");
      return;
    }
    var body = {
      InitiativeId: state.initiative, Year: y,
      MetricData: state.metrics.map(function (m) {
        return { MetricId: m.MetricId, MetricName: m.MetricName, Denomination: m.Denomination, Description: m.Description,
                 ActualValue: m.ActualValue, TotalValue: m.TotalValue, RAGValue: m.RAGValue,
                 DetailData: m.rows.map(function (r) {
                   var out = JSON.parse(JSON.stringify(r));
                   out.Year = y;
                   out.InitiativeId = state.initiative;
                   if (typeof out.Updated_By !== "string") out.Updated_By = "";
                   return out;
                 }) };
      })
    };
    WebCb.showStatus("adoption-detail-status", "Saving\u2026", "notice");
    WebCb.busy("adoption-detail-save", WebCb.post("adoptionmodule/savedetail", body).then(function (res) {
      var saved = WebCb.data(res);
      var n = Array.isArray(saved) ? saved.length : 0;
      // Read back what was stored, then say so (the read clears the panel's message).
      return load().then(function () {
        WebCb.showStatus("adoption-detail-status", "Saved: " + n + (n === 1 ? " record." : " records."), "ok");
        byId("adoption-detail").setAttribute("data-saved", String(n));
      });
    }).catch(function (e) { WebCb.showStatus("adoption-detail-status", e.message, "error"); }));
  }

  // ---- the analysis ----

  function fillMetricChoice(list, active) {
    var select = byId("adoption-analysis-metric");
    select.textContent = "";
    list.forEach(function (m) { select.appendChild(WebCb.el("option", m.MetricName || m.MetricId, { value: m.MetricId })); });
    select.value = active;
  }

  function fillCountryChoice(goLive) {
    var select = byId("adoption-analysis-country");
    var chosen = select.value;
    select.textContent = "";
    select.appendChild(WebCb.el("option", "Every country", { value: "" }));
    Object.keys(goLive || {}).forEach(function (c) { select.appendChild(WebCb.el("option", c, { value: c })); });
    select.value = chosen;
    if (select.value !== chosen) select.value = "";
  }

  function drawAnalysis(d) {
    var figures = d.AnalyticData || {}, na = d.NASumData || {};
    var head = byId("adoption-analysis-head");
    head.textContent = "";
    head.appendChild(WebCb.el("th", "Figure", { scope: "col" }));
    months.forEach(function (m) { head.appendChild(WebCb.el("th", m, { scope: "col" })); });
    var body = byId("adoption-analysis-rows");
    body.textContent = "";
    var families = [["", "Value (last country)", "NASum"], ["Sum", "Sum", null], ["Cumulative", "Cumulative", null]];
    if (d.TotalValue) families.push(["Total", "Total (last country)", "NASumTotal"], ["SumTotal", "Sum of totals", null],
                                    ["CumulativeTotal", "Cumulative totals", null]);
    families.push(["RAG", "Status", null]);
    var names = { 0: "", 1: "Red", 2: "Amber", 3: "Green" };
    families.forEach(function (f) {
      var tr = WebCb.el("tr", null, { "data-family": f[0] || "Month" });
      tr.appendChild(WebCb.el("th", f[1], { scope: "row" }));
      months.forEach(function (m) {
        var v = figures[f[0] + m];
        var text = f[0] === "RAG" ? names[v] || "" : (f[2] && na[f[2] + m]) || v === undefined ? "n/a" : String(v);
        tr.appendChild(WebCb.el("td", text));
      });
      body.appendChild(tr);
    });
    var rows = byId("adoption-golive-rows");
    rows.textContent = "";
    Object.keys(d.GoLiveDate || {}).forEach(function (c) {
      var t = new Date(String(d.GoLiveDate[c]));
      var tr = WebCb.el("tr", null, { "data-country": c });
      tr.appendChild(WebCb.el("th", c, { scope: "row" }));
      tr.appendChild(WebCb.el("td", isNaN(t.getTime()) ? "" : months[t.getUTCMonth()] + " " + t.getUTCFullYear()));
      rows.appendChild(tr);
    });
    var canvas = byId("adoption-analysis-chart");
    if (!window.Chart || !canvas) { byId("adoption-analysis-table-wrap").hidden = false; byId("adoption-analysis-toggle").hidden = true; return; }
    var sums = months.map(function (m) { return figures["Sum" + m] || 0; });
    var cumulative = months.map(function (m) { return figures["Cumulative" + m] || 0; });
    if (chart) chart.destroy();
    chart = new window.Chart(canvas, {
      data: { labels: months, datasets: [
        { type: "bar", label: "Sum of the month", data: sums, backgroundColor: "#0a6b5d" },
        { type: "line", label: "Cumulative", data: cumulative, borderColor: "#f9a825", backgroundColor: "#f9a825" }] },
      options: { animation: false, scales: { y: { beginAtZero: true } } }
    });
  }

  function analyse() {
    var y = year();
    if (y === null) return Promise.resolve();
    var panel = byId("adoption-analysis");
    panel.hidden = false;
    panel.removeAttribute("data-analysed");
    var metric = byId("adoption-analysis-metric").value || "";
    var known = state.metrics.some(function (m) { return m.MetricId === metric; });
    return WebCb.post("adoptionmodule/getanalysisdata", { InitiativeId: state.initiative, Year: y, Country: byId("adoption-analysis-country").value,
                                                          MetricID: known ? metric : "" })
      .then(function (res) {
        var d = WebCb.data(res);
        WebCb.showStatus("adoption-analysis-status", d.IsResultAvailable ? "" : "No adoption figures for this initiative yet.", "notice");
        fillMetricChoice(d.MetricData || [], d.ActiveMetric);
        fillCountryChoice(d.GoLiveDate);
        drawAnalysis(d);
        panel.setAttribute("data-analysed", "");
      }).catch(function (e) {
        WebCb.showStatus("adoption-analysis-status", e.message, "error");
        panel.setAttribute("data-analysed", "");
      });
  }

  function open(initiativeId, name) {
    state.initiative = initiativeId;
    state.name = name || initiativeId;
    state.metrics = [];
    byId("adoption-detail-name").textContent = "\u2013 " + state.name;
    var field = byId("adoption-detail-year");
    if (!field.value) field.value = String(new Date().getFullYear());
    byId("adoption-analysis-metric").textContent = "";
    byId("adoption-analysis-country").value = "";
    byId("adoption-detail").hidden = false;
    byId("adoption-detail").scrollIntoView({ block: "start" });
    return load();
  }

  function start() {
    var form = byId("adoption-detail-form");
    if (!form) return;
    form.addEventListener("submit", save);
    byId("adoption-detail-load").addEventListener("click", load);
    byId("adoption-detail-add").addEventListener("click", addMetric);
    byId("adoption-detail-close").addEventListener("click", function () {
      byId("adoption-detail").hidden = true;
      byId("adoption-analysis").hidden = true;
    });
    byId("adoption-analysis-metric").addEventListener("change", analyse);
    byId("adoption-analysis-country").addEventListener("change", analyse);
    byId("adoption-analysis-toggle").addEventListener("click", function () {
      var wrap = byId("adoption-analysis-table-wrap"), show = wrap.hidden;
      wrap.hidden = !show;
      this.setAttribute("aria-expanded", show ? "true" : "false");
      this.textContent = show ? "Hide the table" : "Show as a table";
    });
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();

  window.WebCbAdoption = { open: open };
})();
