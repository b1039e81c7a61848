// The dashboard's scorecard tab (views dashboard/scorecard_new.html and the files it includes): the grid
// of scorecard/getdata2 for the view, year, month, FX and scenario picked, with each metric's status of
// the grid's month; for a person allowed to change the scorecard (data-can-edit on the tab) one
// category's metric order, description, metric definitions, driver positions and one metric's workbook;
// the shared agenda (items added to a driver and removed, then saved whole); the enabler tasks, each changed in place, moved to another cell or removed.
// Every save uses the year of the grid shown, not the pickers' current text. Each part marks itself
// data-loaded once it (or its failure) is drawn. Needs RudEv (rudev.js), RudEvCharts (its chips) and, for
// the agenda, PxqAgenda (/rud-ev/pxq/js/sharedagenda.js).
(function () {
  "use strict";
  var el = RudEv.el, byId = function (id) { return document.getElementById(id); };
  var tab = byId("scorecard-tab");
  if (!tab) return;
  var canEdit = tab.getAttribute("data-can-edit") === "true";
  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var STATUS = { red: "Red", amber: "Amber", green: "Green" };
  var YTD = 17, FULL_YEAR = 18;
  // What the grid shows: its request, categories, column information and status rows by metric id.
  var shown = { year: 0, region: "GLOBAL", country: "GLOBAL", categories: [], info: {}, rag: {} };
  var regions = [];
  var lists = { lifeCycles: [], categories: [], drivers: [], tasks: [] };

  function message(tbody, columns, text) {
    tbody.textContent = "";
    tbody.appendChild(el("tr", null, { "data-message": "" })).appendChild(el("td", text, { colspan: String(columns) }));
  }
  function confirmed(text) { return window.confirm(text); }

  // ---- numbers as the metric says ----
  function isPercent(m) { return /%|percent/i.test(String(m.MetricType || "")); }
  function format(v, m, asPercent) {
    var n = Number(v);
    if (!isFinite(n)) return "N/A";
    var d = RudEv.decimals(m.DecimalFormat, 0);
    var f = new Intl.NumberFormat(undefined, { minimumFractionDigits: d, maximumFractionDigits: d });
    if (asPercent) return new Intl.NumberFormat(undefined, { maximumFractionDigits: 1, minimumFractionDigits: 1 }).format(n * 100) + " %";
    return f.format(n) + (isPercent(m) ? " %" : "");
  }
  // Better/(worse): a worse figure in brackets, as the scorecard writes it.
  function betterWorse(v, m, asPercent) {
    var n = Number(v);
    if (!isFinite(n)) return "N/A";
    var t = format(Math.abs(n), m, asPercent);
    return n < 0 ? "(" + t + ")" : t;
  }

  // The totals of a metric's period (year * 100 + period) in the first level; null when no row was
  // added there, so "N/A" and not a zero shows for a metric without values.
  function period(id, key) {
    var level = shown.info.data1stLevel || {};
    var p = (level[id] || {})[String(key)];
    return p && Array.isArray(p.Details) && p.Details.length && hasValues(id) ? p : null;
  }
  // Whether some period of the metric holds a figure: a definition saved on the tab comes with a live
  // row of zeros, which is no value yet.
  function hasValues(id) {
    var level = (shown.info.data1stLevel || {})[id] || {};
    return Object.keys(level).some(function (k) {
      var p = level[k];
      return p && Array.isArray(p.Details) && p.Details.length && (Number(p.Actual) || Number(p.Budget) || Number(p.Forecast));
    });
  }
  // Whether a region column of the grid holds rows of the metric in the year (the grid's second level
  // lists every code and metric it read rows of): the whole bank's columns are the codes of their titles,
  // a region's columns its countries (titled by the region master's Country). A column without a row of
  // the metric shows "N/A", never a B/(W) of 0 that no figure gave.
  function columnHolds(title, id) {
    var level = shown.info.data2ndLevel || {};
    var codes = shown.region === "GLOBAL" && shown.country === "GLOBAL" ? [title]
      : regions.filter(function (r) { return r.Country === title; }).map(function (r) { return r.CountryCode; });
    return codes.some(function (c) { return !!(level[c] && level[c][id]); });
  }
  function gridMonth() {
    var picked = Number(byId("sc-month").value);
    return picked || Number(shown.info.LatestMonth) || 0;
  }
  function statusOf(m) {
    var row = shown.rag[m.Id];
    var month = gridMonth();
    if (!row || !month) return "";
    return STATUS[String(row[MONTHS[month - 1]] || "").toLowerCase()] || "";
  }

  // ---- the grid ----
  function columns() {
    var info = shown.info;
    var cols = [
      { title: "Previous year", get: function (m) { return period(m.Id, (shown.year - 1) * 100 + FULL_YEAR) ? format(m.BaseLineValue, m) : "N/A"; } },
      { title: "Full-year budget", get: function (m) { return period(m.Id, shown.year * 100 + FULL_YEAR) ? format(m.TargetValue, m) : "N/A"; } },
      { title: "YTD " + (info.ColumnTitleTotal || ""), get: function (m) { return period(m.Id, shown.year * 100 + YTD) ? format(m.CurrentYTDValue, m) : "N/A"; } },
      { title: "YTD vs budget B/(W)", get: function (m) { return period(m.Id, shown.year * 100 + YTD) ? betterWorse(m.YTDvsBudgetRB, m) : "N/A"; } },
      { title: "YTD vs budget B/(W) %", get: function (m) { return period(m.Id, shown.year * 100 + YTD) ? betterWorse(m.YTDvsBudgetRBPercent, m, true) : "N/A"; } },
      { title: "Latest month", get: function (m) {
        var month = gridMonth(), p = month && period(m.Id, shown.year * 100 + month);
        return p ? format(p.Actual, m) : "N/A"; } },
      { title: "Quarter on quarter", get: function (m) {
        var r = (m.RollingValue || [])[0];
        return r && hasValues(m.Id) ? betterWorse(r.Value, m, r.ValueType !== "$" && r.ValueType !== "value") : "N/A"; } }
    ];
    [["ColumnTitle1", "YTDvsBudgetGCNAValue"], ["ColumnTitle2", "YTDvsBudgetASAValue"],
     ["ColumnTitle3", "YTDvsBudgetAMEValue"], ["ColumnTitleCountry", "YTDvsBudgetCountryValue"]].forEach(function (c) {
      if (!info[c[0]]) return;
      cols.push({ title: info[c[0]] + " B/(W)", get: function (m) {
        return hasValues(m.Id) && columnHolds(info[c[0]], m.Id) ? betterWorse(m[c[1]], m) : "N/A"; } });
    });
    return cols;
  }

  function render() {
    var cols = columns();
    var head = byId("sc-head"), body = byId("sc-body");
    head.textContent = "";
    var tr = el("tr");
    tr.appendChild(el("th", "Key metric", { scope: "col", "class": "frozen" }));
    cols.forEach(function (c) { tr.appendChild(el("th", c.title, { scope: "col", "class": "number" })); });
    tr.appendChild(el("th", "Status", { scope: "col" }));
    head.appendChild(tr);
    body.textContent = "";
    var width = cols.length + 2;
    if (!shown.categories.length) { message(body, width, "The scorecard has no categories."); return; }
    shown.categories.forEach(function (c) {
      var group = el("tr", null, { "class": "category-row", "data-category": String(c.Id) });
      group.appendChild(el("th", c.Name || c.Idx || "", { scope: "rowgroup", colspan: String(width), "class": "frozen" }));
      body.appendChild(group);
      var metrics = c.BusinessMetric || [];
      if (!metrics.length) {
        var none = el("tr");
        none.appendChild(el("td", "No key metrics", { colspan: String(width), "class": "hint" }));
        body.appendChild(none);
      }
      metrics.forEach(function (m) {
        var row = el("tr", null, { "data-metric": m.Id || "" });
        row.appendChild(el("th", m.DataPoint || m.Description || m.Id, { scope: "row", "class": "frozen metric-name" }));
        cols.forEach(function (col) {
          var text = col.get(m);
          row.appendChild(el("td", text, { "class": "number" + (text === "N/A" ? " not-available" : "") }));
        });
        var st = el("td", null, { "class": "status" });
        var s = statusOf(m);
        if (s && window.RudEvCharts) st.appendChild(RudEvCharts.chip(s)); else st.textContent = s || "–";
        st.setAttribute("data-status", s);
        row.appendChild(st);
        body.appendChild(row);
      });
    });
  }

  function request() {
    // A major region's view is asked for with the country "GLOBAL"; a country's with its name.
    var region = byId("sc-region").value || "GLOBAL", country = byId("sc-country").value || "GLOBAL";
    // The grid's quarter on quarter is that of the months before the month it is asked for: the month
    // after the one picked, so that the column is the picked month's (13 is the next January).
    var month = byId("sc-month").value;
    return { Region: region, Country: country, FX: byId("sc-fx").value, ForCategory: byId("sc-scenario").value,
             Year: byId("sc-year").value, Month: month ? String(Number(month) + 1) : "" };
  }

  // The grid's answer gives every metric the decimals "0"; the stored definitions hold each metric's own,
  // which the grid's numbers and the editor use (so that a save keeps them).
  function storedDecimals() {
    return RudEv.post("dataprovider/getdatabusinessdriverl1flat").then(RudEv.data).then(function (rows) {
      var out = {};
      (rows || []).forEach(function (m) { if (m && m.id) out[m.id] = String(m.DecimalFormat || "0"); });
      return out;
    });
  }

  function loadGrid() {
    var box = byId("sc-grid-box");
    box.removeAttribute("data-loaded");
    RudEv.showStatus("sc-status", "");
    var body = request();
    return RudEv.busy("sc-show", Promise.all([RudEv.post("scorecard/getdata2", body).then(RudEv.data), storedDecimals()]).then(function (both) {
      var d = both[0] || {};
      shown = { year: Number(body.Year), region: body.Region, country: body.Country,
                categories: Array.isArray(d.Result) ? d.Result : [], info: d.ColumnInfo || {}, rag: {} };
      // The categories in "seq" order (the saves name a category by its place in it), the metrics in their order (the stored list keeps the order of its writes).
      shown.categories.sort(function (a, b) { return (a.Seq || 0) - (b.Seq || 0); });
      shown.categories.forEach(function (c) {
        c.StoredMetrics = (c.BusinessMetric || []).slice();  // the driver positions go by stored place
        c.BusinessMetric = (c.BusinessMetric || []).slice().sort(function (a, b) { return (a.OrderIndex || 0) - (b.OrderIndex || 0); });
        c.StoredMetrics.forEach(function (m) { if (Object.prototype.hasOwnProperty.call(both[1], m.Id)) m.DecimalFormat = both[1][m.Id]; });
      });
      (d.BusinessMetricsRAGData || []).forEach(function (r) { shown.rag[r.BMId] = r; });
      byId("sc-caption").textContent = "Key metrics of " + (body.Country !== "GLOBAL" ? body.Country : body.Region) + ", " + body.Year;
      render();
      fillCategories();
    }).catch(function (e) {
      message(byId("sc-body"), 1, "The scorecard could not be shown.");
      RudEv.showStatus("sc-status", e.message || "The scorecard could not be shown.");
    }).then(function () { box.setAttribute("data-loaded", ""); }));
  }

  // ---- the pickers ----
  function fillPickers() {
    RudEv.yearOptions("sc-year");
    var month = byId("sc-month");
    MONTHS.forEach(function (m, i) { month.appendChild(el("option", m, { value: String(i + 1) })); });
    return RudEv.post("dataprovider/getdataregion").then(RudEv.data).then(function (rows) {
      regions = (rows || []).filter(function (r) { return r && r.Country; });
      var seen = {}, sel = byId("sc-region");
      regions.map(function (r) { return r.Major_Region; }).filter(Boolean).sort().forEach(function (m) {
        if (seen[m] || m === "GLOBAL") return;
        seen[m] = true;
        sel.appendChild(el("option", m, { value: m }));
      });
    }).catch(function (e) { RudEv.showStatus("sc-status", "The regions could not be listed: " + e.message); });
  }
  function fillCountries() {
    var region = byId("sc-region").value, sel = byId("sc-country");
    sel.textContent = "";
    sel.appendChild(el("option", "All countries of the view", { value: "" }));
    if (region === "GLOBAL") return;
    var seen = {};
    regions.filter(function (r) { return r.Major_Region === region && r.Country !== region; })
      .map(function (r) { return r.Country; }).sort().forEach(function (c) {
        if (seen[c]) return;
        seen[c] = true;
        sel.appendChild(el("option", c, { value: c }));
      });
  }

  // The message of a failed structure save. These saves write first and then bring the summary drivers up
  // to date; that second step fails with the store's own "Not found" when a key metric of any category
  // names a summary driver that does not exist, after the save itself was stored. The metrics that do so
  // are named (from the grid shown and the summary drivers read), so that their driver can be changed.
  function saveFailure(e, what, otherwise) {
    var text = (e && e.message) || "";
    if (/^(\[[^\]]*\]\s*)?Not found$/.test(text)) {
      var stale = staleDriverCodes();
      return what + " saved, but the summary drivers could not be brought up to date: a key metric names a summary driver that does not exist." +
        (stale.length ? " Change the summary driver of " + stale.join("; ") + "." : "");
    }
    if (/^\[[^\]]*\]/.test(text)) return "The store could not complete the save. Show the scorecard again to see what was kept.";
    return text || otherwise || "The save failed.";
  }
  // "<metric> in <category> (<code>)" for each key metric whose code is no summary driver of its category;
  // none while the drivers are not read.
  function staleDriverCodes() {
    if (!lists.driversRead) return [];
    var out = [];
    shown.categories.forEach(function (c) {
      (c.StoredMetrics || []).forEach(function (m) {
        if (!m.BDId || lists.drivers.some(function (d) { return d.Idx === m.BDId && d.Parentid === c.Idx; })) return;
        out.push((m.DataPoint || m.Description || m.Id) + " in " + (c.Name || c.Idx) + " (" + m.BDId + ")");
      });
    });
    return out;
  }

  // ---- editing: order, description, definitions ----
  var editing = { category: null, rows: [] };
  function fillCategories() {
    var sel = byId("bm-category");
    if (!sel) return;
    var keep = sel.value;
    sel.textContent = "";
    shown.categories.forEach(function (c) { sel.appendChild(el("option", c.Name || c.Idx || String(c.Id), { value: String(c.Id) })); });
    if (keep && shown.categories.some(function (c) { return String(c.Id) === keep; })) sel.value = keep;
    pickCategory();
  }
  function pickCategory() {
    var id = byId("bm-category").value;
    var c = shown.categories.filter(function (x) { return String(x.Id) === id; })[0] || null;
    editing.category = c;
    byId("bm-description").value = c ? c.Description || "" : "";
    editing.rows = c ? (c.BusinessMetric || []).map(function (m) { return Object.assign({}, m); }) : [];
    drawDefinitions();
    drawPositions();
    fillUploadMetrics();
  }
  function field(m, key, label, kind) {
    var td = el("td"), input;
    if (kind === "checkbox") {
      input = el("input", null, { type: "checkbox", "aria-label": label, "data-k": key });
      input.checked = !!m[key];
      input.addEventListener("change", function () { m[key] = input.checked; });
      td.appendChild(input);
      return td;
    }
    if (kind === "select") {
      input = el("select", null, { "aria-label": label, "data-k": key });
      (key === "ValueType" ? [["1", "Higher"], ["0", "Lower"]] :
       key === "MetricType" ? [["#", "Number"], ["$", "Amount"], ["%", "Percent"]] :
       [["period", "Summed by period"], ["cumulative", "Cumulative"], ["specific", "Point in time"]]).forEach(function (o) {
        input.appendChild(el("option", o[1], { value: o[0] }));
      });
      input.value = key === "ValueType" ? String(m.ValueType === 0 ? 0 : 1) : (m[key] || input.options[0].value);
    } else {
      input = el("input", null, { type: "text", "aria-label": label, "data-k": key });
      input.value = m[key] === undefined ? "" : String(m[key]);
    }
    input.addEventListener("change", function () {
      m[key] = key === "ValueType" ? Number(input.value) : input.value;
    });
    td.appendChild(input);
    return td;
  }
  function drawDefinitions() {
    var body = byId("bm-rows");
    body.textContent = "";
    if (!editing.category) { message(body, 9, "Show a scorecard first."); return; }
    if (!editing.rows.length) message(body, 9, "The category has no key metrics yet.");
    editing.rows.forEach(function (m, i) {
      var tr = el("tr", null, { "data-definition": m.Id || "" });
      tr.appendChild(el("td", m.Id || "(new)"));
      tr.appendChild(field(m, "DataPoint", "Key metric " + (i + 1)));
      tr.appendChild(field(m, "Description", "Description of key metric " + (i + 1)));
      tr.appendChild(field(m, "MetricType", "Unit of key metric " + (i + 1), "select"));
      tr.appendChild(field(m, "DecimalFormat", "Decimals of key metric " + (i + 1)));
      tr.appendChild(field(m, "ValueType", "Better when of key metric " + (i + 1), "select"));
      tr.appendChild(field(m, "Type", "Summing of key metric " + (i + 1), "select"));
      // Summed into the totals of its regions and GLOBAL when figures are processed (a person ticks it
      // for a metric whose countries add up; a share or a ratio does not): without it the region and
      // GLOBAL views show only the figures uploaded for their codes.
      tr.appendChild(field(m, "IsRollUp", "Region totals of key metric " + (i + 1), "checkbox"));
      tr.appendChild(field(m, "IsShowonCS", "Key metric " + (i + 1) + " on the country snapshot", "checkbox"));
      var act = el("td", null, { "class": "row-actions" });
      [["\u2191", "Move up", -1], ["\u2193", "Move down", 1]].forEach(function (b) {
        var btn = el("button", b[0], { type: "button", "class": "button button-quiet", "aria-label": b[1] + " " + (m.DataPoint || m.Id), "data-move": String(b[2]) });
        btn.disabled = i + b[2] < 0 || i + b[2] >= editing.rows.length;
        btn.addEventListener("click", function () {
          var j = i + b[2], t = editing.rows[i];
          editing.rows[i] = editing.rows[j]; editing.rows[j] = t;
          drawDefinitions();
        });
        act.appendChild(btn);
      });
      var rm = el("button", "Remove", { type: "button", "class": "button button-quiet", "data-remove": "" });
      rm.addEventListener("click", function () {
        if (!confirmed("Remove the key metric " + (m.DataPoint || m.Id || "(new)") + "? It leaves the category when the key metrics are saved.")) return;
        editing.rows.splice(i, 1);
        drawDefinitions();
      });
      act.appendChild(rm);
      tr.appendChild(act);
      body.appendChild(tr);
    });
  }
  function nextMetricId() {
    var top = 0;
    shown.categories.forEach(function (c) {
      (c.BusinessMetric || []).forEach(function (m) { var n = /^BM(\d+)$/.exec(m.Id || ""); if (n) top = Math.max(top, Number(n[1])); });
    });
    editing.rows.forEach(function (m) { var n = /^BM(\d+)$/.exec(m.Id || ""); if (n) top = Math.max(top, Number(n[1])); });
    return "BM" + (top + 1);
  }
  function saveDefinitions() {
    var c = editing.category;
    if (!c) { RudEv.showStatus("bm-status", "Show a scorecard first."); return; }
    var blank = editing.rows.filter(function (m) { return !String(m.DataPoint || "").trim(); })[0];
    if (blank) { RudEv.showStatus("bm-status", "Every key metric needs its name."); return; }
    var list = editing.rows.map(function (m, i) {
      var out = { Id: m.Id, DataPoint: String(m.DataPoint).trim(), Description: m.Description || "", MetricType: m.MetricType || "#",
                  DecimalFormat: m.DecimalFormat || "0", ValueType: Number(m.ValueType === 0 ? 0 : 1), Type: m.Type || "period",
                  BDId: m.BDId || "", OrderIndex: i + 1, IsRollUp: !!m.IsRollUp, IsShowonCS: !!m.IsShowonCS };
      if (m.Cond) out.Cond = m.Cond;
      return out;
    });
    // The live rows are written for the place shown: the country, else the major region (or GLOBAL).
    var body = { Region: shown.region, Country: shown.country === "GLOBAL" ? shown.region : shown.country, Id: c.Id, BusinessMetric: list };
    RudEv.showStatus("bm-status", "Saving the key metrics\u2026", "info");
    RudEv.busy("bm-save", RudEv.post("scorecard/savebusinessmetrics", body).then(RudEv.data).then(function () {
      return loadGrid().then(function () { RudEv.showStatus("bm-status", "The key metrics are saved.", "ok"); });
    }).catch(function (e) {
      return loadGrid().then(function () { RudEv.showStatus("bm-status", saveFailure(e, "The key metrics are")); });
    }));
  }
  function saveOrder() {
    var c = editing.category;
    if (!c) { RudEv.showStatus("bm-status", "Show a scorecard first."); return; }
    var index = shown.categories.indexOf(c);
    var items = editing.rows.filter(function (m) { return m.Id; }).map(function (m, i) {
      return { SectionIndex: index, Description: m.Description || "", OrderIndex: i + 1 };
    });
    RudEv.showStatus("bm-status", "Saving the order\u2026", "info");
    RudEv.busy("bm-save-order", RudEv.post("scorecard/saveorderdata", items).then(RudEv.data).then(function () {
      return loadGrid().then(function () { RudEv.showStatus("bm-status", "The order is saved.", "ok"); });
    }).catch(function (e) { RudEv.showStatus("bm-status", e.message || "The order could not be saved."); }));
  }
  function saveDescription() {
    var c = editing.category;
    if (!c) { RudEv.showStatus("bm-description-status", "Show a scorecard first."); return; }
    var category = { Id: c.Id, Idx: c.Idx, Name: c.Name, Description: byId("bm-description").value.trim(), Seq: c.Seq };
    RudEv.busy("bm-save-description", RudEv.post("scorecard/savebd1", { BusinessDriver: category }).then(RudEv.data).then(function () {
      c.Description = category.Description;
      RudEv.showStatus("bm-description-status", "The description is saved.", "ok");
    }).catch(function (e) { RudEv.showStatus("bm-description-status", e.message || "The description could not be saved."); }));
  }

  // ---- the driver positions: each stored metric's summary driver, by its place in the stored list ----
  function drawPositions() {
    var body = byId("bm-position-rows"), c = editing.category;
    if (!body) return;
    body.textContent = "";
    var metrics = c ? c.StoredMetrics || [] : [];
    if (!metrics.length) { message(body, 2, c ? "The category has no key metrics yet." : "Show a scorecard first."); return; }
    var drivers = lists.drivers.filter(function (d) { return d.Parentid === c.Idx; });
    metrics.forEach(function (m, i) {
      var tr = el("tr", null, { "data-position": m.Id || "" });
      tr.appendChild(el("th", m.DataPoint || m.Description || m.Id, { scope: "row" }));
      var sel = el("select", null, { "aria-label": "Summary driver of " + (m.DataPoint || m.Id), "data-place": String(i) });
      sel.appendChild(el("option", "No driver", { value: "empty" }));
      drivers.forEach(function (d) { sel.appendChild(el("option", d.Name || d.Idx, { value: d.Idx })); });
      // A stored code that is no driver of the category stays offered, so a save keeps it.
      if (m.BDId && !drivers.some(function (d) { return d.Idx === m.BDId; }))
        sel.appendChild(el("option", m.BDId + " (not a driver of this category)", { value: m.BDId }));
      sel.value = m.BDId || "empty";
      var td = el("td");
      td.appendChild(sel);
      tr.appendChild(td);
      body.appendChild(tr);
    });
  }
  function savePositions() {
    var c = editing.category;
    if (!c) { RudEv.showStatus("bm-positions-status", "Show a scorecard first."); return; }
    var metrics = Array.prototype.map.call(byId("bm-position-rows").querySelectorAll("select[data-place]"), function (sel) {
      var m = (c.StoredMetrics || [])[Number(sel.getAttribute("data-place"))] || {};
      return { Id: m.Id || "", BDId: sel.value };
    });
    RudEv.showStatus("bm-positions-status", "Saving the driver positions\u2026", "info");
    RudEv.busy("bm-save-positions", RudEv.post("scorecard/saveposition", { BusinessDriver: { Id: c.Id, BusinessMetric: metrics } })
      .then(RudEv.data).then(function () {
        return loadGrid().then(function () { RudEv.showStatus("bm-positions-status", "The driver positions are saved.", "ok"); });
      }).catch(function (e) {
        return loadGrid().then(function () { RudEv.showStatus("bm-positions-status", saveFailure(e, "The driver positions are")); });
      }));
  }

  // ---- one metric's workbook, read for review ----
  function fillUploadMetrics() {
    var sel = byId("bm-upload-metric");
    if (!sel) return;
    sel.textContent = "";
    (editing.category ? editing.category.BusinessMetric || [] : []).forEach(function (m) {
      if (m.Id) sel.appendChild(el("option", m.DataPoint || m.Description || m.Id, { value: m.Id }));
    });
  }
  function uploadMetric(ev) {
    ev.preventDefault();
    var c = editing.category, metric = byId("bm-upload-metric").value;
    var month = byId("bm-upload-month").value, file = byId("bm-upload-file").files[0];
    RudEv.showFieldError("bm-upload-month", /^\d{4}-\d{2}$/.test(month) ? "" : "Choose the month of the figures.");
    RudEv.showFieldError("bm-upload-file", file ? "" : "Choose the workbook.");
    if (!c || !metric) { RudEv.showStatus("bm-upload-status", "Choose a category with key metrics first."); return; }
    if (!file || !/^\d{4}-\d{2}$/.test(month)) return;
    var form = new FormData();
    form.append("metric-id[0]", metric);
    form.append("date[0]", month.replace("-", ""));
    form.append("id[0]", String(c.Id));
    form.append("file[0]", file, file.name);
    var progress = byId("bm-upload-progress");
    progress.hidden = false;
    progress.value = 0;
    byId("bm-upload-review").hidden = true;
    RudEv.showStatus("bm-upload-status", "Reading the workbook\u2026", "info");
    RudEv.busy("bm-upload-send", RudEv.sendForm("scorecard/uploadmetrics", form, progress).then(RudEv.data).then(function (d) {
      var rows = [];
      (Array.isArray(d) ? d : []).forEach(function (g) { if (g.MetricsID === metric) rows = rows.concat(g.DataList || []); });
      var m = (c.BusinessMetric || []).filter(function (x) { return x.Id === metric; })[0] || {};
      var body = byId("bm-upload-rows").tBodies[0];
      body.textContent = "";
      if (!rows.length) message(body, 7, "The workbook holds no row of this key metric.");
      rows.forEach(function (r) {
        var tr = el("tr");
        tr.appendChild(el("th", r.Country || "–", { scope: "row" }));
        tr.appendChild(el("td", r.CountryCode || "–"));
        [r.Baseline, r.Actual, r.ActualYTD, r.FullYearForecast, r.Target].forEach(function (v) {
          tr.appendChild(el("td", format(v, m), { "class": "number" }));
        });
        body.appendChild(tr);
      });
      byId("bm-upload-review").hidden = false;
      RudEv.showStatus("bm-upload-status", rows.length + (rows.length === 1 ? " row" : " rows") + " read for review; no figures were stored.", "ok");
    }).catch(function (e) { RudEv.showStatus("bm-upload-status", saveFailure(e, "The workbook is", "The workbook could not be read.")); })
      .then(function () { progress.hidden = true; }));
  }

  // ---- the shared agenda: the shared panel script (/rud-ev/pxq/js/sharedagenda.js) with rud-ev's parts ----
  function startAgenda() {
    if (!window.PxqAgenda) return;
    PxqAgenda.start({
      app: RudEv,
      editable: canEdit,
      tableMessage: message,
      statusView: function (td, word) {
        var s = STATUS[word];
        if (s && window.RudEvCharts) td.appendChild(RudEvCharts.chip(s)); else td.textContent = s || "\u2013";
      }
    });
  }

  // ---- the tasks ----
  function nameIn(list, key, id) {
    var hit = list.filter(function (x) { return x[key] === id; })[0];
    return hit ? hit.Name || id : id || "–";
  }
  function options(select, list, key, empty) {
    select.textContent = "";
    select.appendChild(el("option", empty, { value: "" }));
    list.forEach(function (x) { select.appendChild(el("option", x.Name || x[key], { value: x[key] })); });
  }
  function fillTaskDrivers() {
    var cat = byId("task-category").value;
    options(byId("task-driver"), lists.drivers.filter(function (d) { return !cat || !d.Parentid || d.Parentid === cat; }), "Idx", "Choose a driver");
  }
  // The answer of a task save: CreateResult {success, message}, or a failure ResultInfo.
  function taskSaved(res) {
    RudEv.data(res);
    if (res.success === false) throw new Error(res.message || "The task could not be saved.");
  }
  // The type a task of the driver has: the driver "BD6" holds the supporting enablers.
  function taskTypeOf(driver) { return driver === "BD6" ? "SupportingEnablers" : "KeyEnablers"; }
  function typeText(t) { return t.TaskType === "SupportingEnablers" || taskTypeOf(t.BusinessDriverId) === "SupportingEnablers" ? "Supporting enabler" : "Key enabler"; }
  function closeTaskEditors() {
    Array.prototype.forEach.call(byId("task-rows").querySelectorAll("tr.task-editor"), function (r) { r.parentNode.removeChild(r); });
  }
  // A labelled field of an editor row: the control and the message under it.
  function editorField(box, id, label, control) {
    var f = el("div", null, { "class": "field" });
    control.id = id;
    f.appendChild(el("label", label, { "for": id }));
    f.appendChild(control);
    f.appendChild(el("p", null, { "class": "field-error", id: id + "-error", hidden: "" }));
    box.appendChild(f);
    return control;
  }
  // The row under a task's row that holds an editor: its cell, its message and its buttons.
  function editorRow(tr, kind, title) {
    closeTaskEditors();
    var row = el("tr", null, { "class": "task-editor", "data-task-editor": kind });
    var td = row.appendChild(el("td", null, { colspan: "7" }));
    td.appendChild(el("h3", title, { "class": "task-editor-title" }));
    tr.parentNode.insertBefore(row, tr.nextSibling);
    return td;
  }
  function editorButtons(td, kind, label, run) {
    var actions = td.appendChild(el("div", null, { "class": "form-actions" }));
    var go = actions.appendChild(el("button", label, { type: "submit", "class": "button", id: "task-" + kind + "-save" }));
    var cancel = actions.appendChild(el("button", "Cancel", { type: "button", "class": "button button-quiet", id: "task-" + kind + "-cancel" }));
    var status = td.appendChild(el("p", null, { "class": "form-status", id: "task-" + kind + "-status", role: "status", hidden: "" }));
    cancel.addEventListener("click", closeTaskEditors);
    go.addEventListener("click", function (ev) { ev.preventDefault(); run(go, status); });
    return go;
  }

  // Edit in place: the task's texts and scope; the cell stays. The server replaces the task by a new one
  // (a new id) in the same cell.
  function editTask(tr, t) {
    var td = editorRow(tr, "edit", "Change the task " + (t.Name || ""));
    var grid = td.appendChild(el("div", null, { "class": "form-grid" }));
    var name = editorField(grid, "task-edit-name", "Name", el("input", null, { type: "text" }));
    var owner = editorField(grid, "task-edit-owner", "Owner", el("input", null, { type: "text" }));
    var g = grid.appendChild(el("div", null, { "class": "field" })).appendChild(el("span", null, { "class": "check" }));
    var global = g.appendChild(el("input", null, { type: "checkbox", id: "task-edit-global" }));
    g.appendChild(el("label", "Global task", { "for": "task-edit-global" }));
    var statement = editorField(td, "task-edit-statement", "Statement", el("textarea"));
    var description = editorField(td, "task-edit-description", "Description", el("textarea"));
    name.value = t.Name || "";
    owner.value = t.Owner || "";
    global.checked = !!t.IsGlobal;
    statement.value = t.Statement || "";
    description.value = t.Description || "";
    editorButtons(td, "edit", "Save the changes", function (button, status) {
      var text = name.value.trim();
      RudEv.showFieldError(name, text ? "" : "Write the task's name.");
      if (!text) return;
      var body = { Mode: "edit", Id: t.Id, Name: text, Owner: owner.value.trim(), Statement: statement.value,
                   Description: description.value, TaskType: taskTypeOf(t.BusinessDriverId),
                   IsGlobal: global.checked, Region: t.Region || [], Country: t.Country || [],
                   Map: [{ LifeCycle: t.LifeCycleId || "", SCCategory: t.SCCategory || "", BusinessDriver: t.BusinessDriverId || "" }] };
      RudEv.showStatus(status, "Saving the changes\u2026", "info");
      RudEv.busy(button, RudEv.post("task/save", body).then(taskSaved).then(function () {
        return loadTasks().then(function () { RudEv.showStatus("task-list-status", "The task " + text + " is changed.", "ok"); });
      }).catch(function (e) { RudEv.showStatus(status, e.message || "The task could not be changed."); }));
    });
    name.focus();
  }

  // Move: the task into another cell of life cycle, category and driver; the server stores the task as
  // sent under a new id in place of the old one.
  function moveTask(tr, t) {
    var td = editorRow(tr, "move", "Move the task " + (t.Name || ""));
    var grid = td.appendChild(el("div", null, { "class": "form-grid" }));
    var life = editorField(grid, "task-move-lifecycle", "Life cycle", el("select"));
    var cat = editorField(grid, "task-move-category", "Scorecard category", el("select"));
    var driver = editorField(grid, "task-move-driver", "Business driver", el("select"));
    options(life, lists.lifeCycles, "Id", "Choose a life cycle");
    options(cat, lists.categories, "Idx", "Choose a category");
    function drivers() {
      options(driver, lists.drivers.filter(function (d) { return !cat.value || !d.Parentid || d.Parentid === cat.value; }), "Idx", "Choose a driver");
    }
    life.value = t.LifeCycleId || "";
    cat.value = t.SCCategory || "";
    drivers();
    driver.value = t.BusinessDriverId || "";
    cat.addEventListener("change", drivers);
    editorButtons(td, "move", "Move the task", function (button, status) {
      var to = { LifeCycleId: life.value, SCCategory: cat.value, BusinessDriverId: driver.value };
      var missing = !to.LifeCycleId || !to.SCCategory || !to.BusinessDriverId;
      var same = to.LifeCycleId === t.LifeCycleId && to.SCCategory === t.SCCategory && to.BusinessDriverId === t.BusinessDriverId;
      RudEv.showFieldError(driver, missing ? "Choose a life cycle, a category and a driver." : same ? "The task is in this cell already: choose another." : "");
      if (missing || same) return;
      var moved = Object.assign({}, t, to, { TaskType: taskTypeOf(to.BusinessDriverId),
                                              DateUpdated: new Date().toISOString() });
      RudEv.showStatus(status, "Moving the task\u2026", "info");
      RudEv.busy(button, RudEv.post("task/moveupdate", moved).then(function (res) {
        RudEv.data(res);
        if (!res || res.Res !== "OK") throw new Error("The task could not be moved.");
        return loadTasks().then(function () {
          RudEv.showStatus("task-list-status", "The task " + (t.Name || "") + " is moved to " + nameIn(lists.lifeCycles, "Id", to.LifeCycleId) +
                           ", " + nameIn(lists.categories, "Idx", to.SCCategory) + ", " + nameIn(lists.drivers, "Idx", to.BusinessDriverId) + ".", "ok");
        });
      }).catch(function (e) { RudEv.showStatus(status, e.message || "The task could not be moved."); }));
    });
    life.focus();
  }

  function drawTasks() {
    var body = byId("task-rows");
    body.textContent = "";
    if (!lists.tasks.length) { message(body, 7, "No enabler task yet."); return; }
    lists.tasks.forEach(function (t) {
      var tr = el("tr", null, { "data-task": t.Id || "" });
      tr.appendChild(el("th", t.Name || "(no name)", { scope: "row" }));
      tr.appendChild(el("td", t.Owner || "–"));
      tr.appendChild(el("td", typeText(t)));
      tr.appendChild(el("td", nameIn(lists.lifeCycles, "Id", t.LifeCycleId)));
      tr.appendChild(el("td", nameIn(lists.categories, "Idx", t.SCCategory)));
      tr.appendChild(el("td", nameIn(lists.drivers, "Idx", t.BusinessDriverId)));
      var act = el("td", null, { "class": "row-actions" });
      if (canEdit) {
        var who = t.Name || "";
        var edit = el("button", "Edit", { type: "button", "class": "button button-quiet", "data-edit-task": "", "aria-label": "Edit the task " + who });
        edit.addEventListener("click", function () { editTask(tr, t); });
        var move = el("button", "Move", { type: "button", "class": "button button-quiet", "data-move-task": "", "aria-label": "Move the task " + who });
        move.addEventListener("click", function () { moveTask(tr, t); });
        var rm = el("button", "Remove", { type: "button", "class": "button button-quiet", "data-remove-task": "", "aria-label": "Remove the task " + who });
        rm.addEventListener("click", function () {
          if (!confirmed("Remove the task " + who + "?")) return;
          RudEv.busy(rm, RudEv.post("task/remove", { Id: t.Id }).then(RudEv.data).then(function () {
            return loadTasks().then(function () { RudEv.showStatus("task-list-status", "The task is removed.", "ok"); });
          }).catch(function (e) { RudEv.showStatus("task-list-status", e.message || "The task could not be removed."); }));
        });
        [edit, move, rm].forEach(function (b) { act.appendChild(b); });
      }
      tr.appendChild(act);
      body.appendChild(tr);
    });
  }
  function loadTasks() {
    var panel = byId("task-panel");
    panel.removeAttribute("data-loaded");
    var f = { Region: [], Country: [], Low: true, Medium: true, High: true, Primary: true, Secondary: true, CBLead: true,
              BankWide: true, IsExellerator: true, IsOperationalExcellence: true, Task: true, StartDate: "", EndDate: "" };
    return RudEv.post("dashboard/getpaneldata", f).then(function (p) {
      if (!p || typeof p !== "object" || p.IsError) throw new Error((p && p.Message) || "The tasks could not be read.");
      lists.lifeCycles = p.MasterLifeCycle || [];
      lists.categories = p.BusinessDriverL1 || [];
      lists.drivers = p.AllSummaryBusinessDriver || [];
      lists.driversRead = true;
      lists.tasks = p.TaskList || [];
      drawPositions();
      var form = byId("task-form");
      if (canEdit && form.hidden) {
        form.hidden = false;
        options(byId("task-lifecycle"), lists.lifeCycles, "Id", "Choose a life cycle");
        options(byId("task-category"), lists.categories, "Idx", "Choose a category");
        fillTaskDrivers();
      } else if (canEdit) {
        // Read again (a driver summary saved meanwhile): the driver choice follows, keeping what was chosen.
        var chosen = byId("task-driver").value;
        fillTaskDrivers();
        if (lists.drivers.some(function (d) { return d.Idx === chosen; })) byId("task-driver").value = chosen;
      }
      drawTasks();
    }).catch(function (e) {
      message(byId("task-rows"), 7, "The tasks could not be shown.");
      RudEv.showStatus("task-list-status", e.message || "The tasks could not be shown.");
    }).then(function () { panel.setAttribute("data-loaded", ""); });
  }
  function saveTask(ev) {
    ev.preventDefault();
    var name = byId("task-name").value.trim();
    var cell = { LifeCycle: byId("task-lifecycle").value, SCCategory: byId("task-category").value, BusinessDriver: byId("task-driver").value };
    RudEv.showFieldError("task-name", name ? "" : "Write the task's name.");
    RudEv.showFieldError("task-driver", cell.LifeCycle && cell.SCCategory && cell.BusinessDriver ? "" : "Choose a life cycle, a category and a driver.");
    if (!name || !cell.LifeCycle || !cell.SCCategory || !cell.BusinessDriver) return;
    var body = { Mode: "add", Id: "", Name: name, Owner: byId("task-owner").value.trim(), Statement: "",
                 Description: byId("task-description").value, TaskType: taskTypeOf(cell.BusinessDriver),
                 IsGlobal: byId("task-global").checked, Region: [], Country: [], Map: [cell] };
    RudEv.showStatus("task-status", "Saving the task\u2026", "info");
    RudEv.busy("task-save", RudEv.post("task/save", body).then(taskSaved).then(function () {
      byId("task-name").value = "";
      byId("task-description").value = "";
      return loadTasks().then(function () { RudEv.showStatus("task-status", "The task is saved.", "ok"); });
    }).catch(function (e) { RudEv.showStatus("task-status", e.message || "The task could not be saved."); }));
  }

  document.addEventListener("DOMContentLoaded", function () {
    byId("sc-region").addEventListener("change", fillCountries);
    byId("sc-pickers").addEventListener("submit", function (ev) { ev.preventDefault(); loadGrid(); });
    if (canEdit && byId("sc-edit")) {
      byId("bm-category").addEventListener("change", pickCategory);
      byId("bm-add").addEventListener("click", function () {
        if (!editing.category) { RudEv.showStatus("bm-status", "Show a scorecard first."); return; }
        editing.rows.push({ Id: nextMetricId(), DataPoint: "", Description: "", MetricType: "#", DecimalFormat: "0", ValueType: 1, Type: "period" });
        drawDefinitions();
        var inputs = byId("bm-rows").querySelectorAll("input[data-k=DataPoint]");
        if (inputs.length) inputs[inputs.length - 1].focus();
      });
      byId("bm-save").addEventListener("click", saveDefinitions);
      byId("bm-save-order").addEventListener("click", saveOrder);
      byId("bm-save-description").addEventListener("click", saveDescription);
      byId("bm-upload").addEventListener("submit", uploadMetric);
      byId("bm-template-download").addEventListener("click", function () {
        var metric = byId("bm-upload-metric").value;
        if (!metric) { RudEv.showStatus("bm-template-status", "Choose a category with key metrics first."); return; }
        RudEv.offerTemplate("bm-template-download", "metricupload/downloadonemetrictemplate", byId("bm-template-status"),
                            "bm-template-link", { Metric: metric });
      });
      byId("bm-save-positions").addEventListener("click", savePositions);
    }
    byId("task-form").addEventListener("submit", saveTask);
    // A driver summary saved on the dashboard: the tab's driver lists are read again.
    document.addEventListener("rudev:summary-drivers-changed", function () { loadTasks(); });
    byId("task-category").addEventListener("change", fillTaskDrivers);
    fillPickers().then(loadGrid);
    startAgenda();
    loadTasks();
  });
  window.RudEvScorecard = { reload: loadGrid, year: function () { return shown.year; } };
})();
