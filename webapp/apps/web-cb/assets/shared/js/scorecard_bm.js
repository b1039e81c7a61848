// The dashboard's "Key metric form" (view dashboard/scorecard_bm.html): one category of the scorecard the
// scorecard panel shows (WebCbScorecard of scorecard_panel.js), its key metrics as editable rows in
// their order (heading, description, type, decimals, direction; added, moved, removed), saved as the
// category's whole list by /web-cb/scorecard/savebusinessmetrics; its driver positions; and the
// category's description saved by /web-cb/scorecard/savebd1. After a key-metric save the scorecard
// panel reads its grid again. Needs WebCb.
//
// Driver positions: /web-cb/scorecard/saveposition gives each key metric of the category master,
// matched by its position there, a business driver of the summary tree. The form reads the master's
// metrics and the summary drivers of the grid's year through /web-cb/scorecard/getsummarydrivers and
// offers, for each position, the drivers of the category (by their order) or none; a driver of another
// category or an unknown code already stored stays offered as it is. Key metrics of the year that the
// master does not hold are named: they have no position to set. The table is marked
// data-positions="loaded" (or "failed") once its answer is shown.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-scorecard-bm");
  if (!W || !panel) return;
  var TYPES = ["NUMERIC", "PERCENTAGE", "DOLLAR"];
  var rows = [];  // {metric, inputs}
  var gridYear = 0;  // the year of the grid shown (its "webcb:scorecard-grid" event)
  var positions = { category: null, selects: [], year: 0 };
  var positionsAsked = 0;

  function $(id) { return document.getElementById(id); }
  function grid() { return window.WebCbScorecard ? window.WebCbScorecard.categories() : []; }
  function chosen() { return grid()[Number($("bm-category").value)]; }
  function shownYear() { return gridYear || (window.WebCbScorecard ? window.WebCbScorecard.year() : 0); }

  function fillCategories(ev) {
    if (ev && ev.detail && ev.detail.year) gridYear = Number(ev.detail.year);
    var select = $("bm-category"), before = select.value;
    select.textContent = "";
    var list = grid();
    if (!list.length) select.appendChild(W.el("option", "Show a scorecard first", { value: "" }));
    list.forEach(function (c, i) { select.appendChild(W.el("option", c.Name || c.Idx || String(c.Id), { value: String(i) })); });
    if (before !== "" && Number(before) < list.length) select.value = before;
    showCategory();
  }

  function option(select, value, text) { select.appendChild(W.el("option", text, { value: value })); }

  function row(metric) {
    var r = { metric: metric };
    r.heading = W.el("input", null, { type: "text", "class": "bm-heading", "aria-label": "Heading", required: "" });
    r.heading.value = metric.DataPoint || "";
    r.description = W.el("input", null, { type: "text", "class": "bm-text", "aria-label": "Description" });
    r.description.value = metric.Description || "";
    r.type = W.el("select", null, { "class": "bm-type", "aria-label": "Type" });
    TYPES.forEach(function (t) { option(r.type, t, WebCb.metricTypeName(t)); });
    r.type.value = TYPES.indexOf(metric.MetricType) >= 0 ? metric.MetricType : "NUMERIC";
    r.decimals = W.el("select", null, { "class": "bm-decimals", "aria-label": "Decimals" });
    ["0", "1", "2"].forEach(function (d) { option(r.decimals, d, d); });
    r.decimals.value = metric.DecimalFormat === "0" || metric.DecimalFormat === "1" ? metric.DecimalFormat : "2";
    r.direction = W.el("select", null, { "class": "bm-direction", "aria-label": "Better when" });
    option(r.direction, "1", "Higher");
    option(r.direction, "0", "Lower");
    r.direction.value = metric.ValueType ? "1" : "0";
    return r;
  }

  function draw() {
    var body = $("bm-rows");
    body.textContent = "";
    if (!rows.length) { W.tableMessage(body, 6, "The category has no key metrics; add one."); return; }
    rows.forEach(function (r, i) {
      var tr = W.el("tr", null, { "class": "bm-row", "data-metric": r.metric.Id || "" });
      [r.heading, r.description, r.type, r.decimals, r.direction].forEach(function (input) {
        var td = W.el("td");
        td.appendChild(input);
        tr.appendChild(td);
      });
      var td = W.el("td", null, { "class": "row-actions" });
      [["\u2191", "Move up", -1], ["\u2193", "Move down", 1]].forEach(function (b) {
        var button = W.el("button", b[0], { type: "button", "class": "button button-small bm-move", "aria-label": b[1] + " " + (r.heading.value || "the new metric") });
        button.disabled = i + b[2] < 0 || i + b[2] >= rows.length;
        button.addEventListener("click", function () {
          var other = rows[i + b[2]];
          rows[i + b[2]] = r;
          rows[i] = other;
          draw();
        });
        td.appendChild(button);
      });
      var remove = W.el("button", "Remove", { type: "button", "class": "button button-small button-quiet bm-remove" });
      remove.addEventListener("click", function () {
        if (r.metric.Id && !W.confirmRemoval("the key metric " + (r.heading.value || r.metric.Id))) return;
        rows.splice(i, 1);
        draw();
      });
      td.appendChild(remove);
      tr.appendChild(td);
      body.appendChild(tr);
    });
  }

  function showCategory() {
    var c = chosen();
    rows = c ? (c.BusinessMetric || []).map(row) : [];
    $("bm-description").value = c ? c.Description || "" : "";
    loadPositions();
    if (!c) { W.tableMessage($("bm-rows"), 6, "Choose a category."); return; }
    draw();
  }

  // ---- driver positions ----

  function driverLabel(d) { return d.Name || d.Idx; }

  function positionsFailed(text) {
    positions = { category: null, selects: [], year: 0 };
    W.tableMessage($("bm-position-rows"), 3, text);
    $("bm-positions-note").hidden = true;
    $("bm-save-positions").disabled = true;
    $("bm-positions").setAttribute("data-positions", "failed");
  }

  // The select of one position: no driver, the category's drivers in their order, and the stored code
  // when it names none of them.
  function driverSelect(metric, own, all, year) {
    var select = W.el("select", null, { "class": "bm-driver", "aria-label": "Business driver of " + (metric.DataPoint || metric.Id || "the key metric") });
    option(select, "", "No driver");
    own.forEach(function (d) { option(select, d.Idx, driverLabel(d)); });
    var code = metric.BDId || "";
    if (code && !own.some(function (d) { return d.Idx === code; })) {
      var other = all.filter(function (d) { return d.Idx === code; })[0];
      option(select, code, other ? driverLabel(other) + " \u2013 " + (other.Parentname || other.Parentid || "another category")
                                 : code + " (not a summary driver of " + year + ")");
    }
    select.value = code;
    return select;
  }

  function showPositions(c, answer) {
    var master = answer.Category, all = Array.isArray(answer.Drivers) ? answer.Drivers : [], year = answer.SCYear;
    var body = $("bm-position-rows"), note = $("bm-positions-note");
    $("bm-positions").setAttribute("data-positions", "loaded");
    positions = { category: master, selects: [], year: year };
    if (!master) {
      W.tableMessage(body, 3, "The category master holds no category " + (c.Name || c.Id) + ": its driver positions cannot be set.");
      note.hidden = true;
      $("bm-save-positions").disabled = true;
      return;
    }
    var own = all.filter(function (d) { return d.Parentid === (master.Idx || c.Idx); });
    var metrics = Array.isArray(master.BusinessMetric) ? master.BusinessMetric : [];
    body.textContent = "";
    if (!metrics.length) W.tableMessage(body, 3, "The category master holds no key metrics of " + (c.Name || "the category") + ".");
    metrics.forEach(function (m, i) {
      var tr = W.el("tr", null, { "class": "bm-position", "data-metric": m.Id || "" });
      tr.appendChild(W.el("td", String(i + 1), { "class": "num" }));
      tr.appendChild(W.el("td", m.DataPoint || m.Description || m.Id || ""));
      var select = driverSelect(m, own, all, year), td = W.el("td");
      td.appendChild(select);
      tr.appendChild(td);
      positions.selects.push(select);
      body.appendChild(tr);
    });
    var inMaster = {};
    metrics.forEach(function (m) { if (m.Id) inMaster[m.Id] = true; });
    var outside = (c.BusinessMetric || []).filter(function (m) { return m.Id && !inMaster[m.Id]; })
      .map(function (m) { return m.DataPoint || m.Description || m.Id; });
    var notes = [];
    if (!own.length) notes.push("The scorecard year " + year + " has no summary drivers of " + (c.Name || "the category") + ".");
    if (outside.length) notes.push("Not in the category master, so without a driver position: " + outside.join(", ") + ".");
    note.textContent = notes.join(" ");
    note.hidden = !notes.length;
    $("bm-save-positions").disabled = !metrics.length;
  }

  // Reads the positions of the chosen category for the grid's year; a later call wins over an earlier
  // answer still on its way. The status box keeps its message when `keepStatus` is set.
  function loadPositions(keepStatus) {
    var c = chosen(), asked = ++positionsAsked, table = $("bm-positions");
    table.removeAttribute("data-positions");
    if (!keepStatus) W.showStatus("bm-positions-status", "");
    positions = { category: null, selects: [], year: 0 };
    $("bm-save-positions").disabled = true;
    $("bm-positions-note").hidden = true;
    if (!c) { W.tableMessage($("bm-position-rows"), 3, "Choose a category."); return Promise.resolve(); }
    W.tableMessage($("bm-position-rows"), 3, "Loading the driver positions\u2026");
    return W.post("scorecard/getsummarydrivers", { SCYear: shownYear(), Id: c.Id }).then(function (res) {
      if (asked !== positionsAsked) return;
      showPositions(c, W.data(res) || {});
    }).catch(function (e) {
      if (asked !== positionsAsked) return;
      positionsFailed("The driver positions could not be shown.");
      W.showFailure("bm-positions-status", e.message);
    });
  }

  function savePositions() {
    var c = chosen(), master = positions.category;
    if (!c || !master) { W.showFailure("bm-positions-status", "Choose a category of the category master first."); return; }
    var list = (master.BusinessMetric || []).map(function (m, i) {
      return { Id: m.Id, BDId: positions.selects[i] ? positions.selects[i].value : m.BDId || "" };
    });
    var body = { SCYear: positions.year, BusinessDriver: { Id: master.Id, BusinessMetric: list } };
    W.showStatus("bm-positions-status", "Saving the driver positions\u2026", "info");
    W.busy("bm-save-positions", W.post("scorecard/saveposition", body).then(function (res) {
      W.data(res);
      W.showStatus("bm-positions-status", "The driver positions of " + (master.Name || c.Name || "the category") + " are saved.", "ok");
      $("bm-positions").setAttribute("data-saved", String(Date.now()));
      return loadPositions(true);
    }).catch(function (e) { W.showFailure("bm-positions-status", e.message); }));
  }

  function save() {
    var c = chosen();
    if (!c) { W.showFailure("bm-status", "Choose a category first."); return; }
    var missing = rows.filter(function (r) { return !r.heading.value.trim(); });
    rows.forEach(function (r) { r.heading.setAttribute("aria-invalid", r.heading.value.trim() ? "false" : "true"); });
    if (missing.length) { W.showFailure("bm-status", "Every key metric needs a heading."); return; }
    var list = rows.map(function (r, i) {
      var m = Object.assign({}, r.metric);
      m.DataPoint = r.heading.value.trim();
      m.Description = r.description.value.trim();
      m.MetricType = r.type.value;
      m.DecimalFormat = r.decimals.value;
      m.ValueType = Number(r.direction.value);
      m.OrderIndex = i + 1;
      return m;
    });
    W.showStatus("bm-status", "Saving the key metrics\u2026", "info");
    W.busy("bm-save", W.post("scorecard/savebusinessmetrics", { Id: c.Id, SCYear: shownYear(), BusinessMetric: list })
      .then(function (res) {
        W.data(res);
        W.showStatus("bm-status", "The key metrics of " + (c.Name || "the category") + " are saved.", "ok");
        panel.setAttribute("data-saved", String(Date.now()));
        return window.WebCbScorecard.reload();
      }).catch(function (e) { W.showFailure("bm-status", e.message); }));
  }

  function saveDescription() {
    var c = chosen();
    if (!c) { W.showFailure("bm-description-status", "Choose a category first."); return; }
    var body = { BusinessDriver: { Id: c.Id, Description: $("bm-description").value.trim() } };
    W.busy("bm-save-description", W.post("scorecard/savebd1", body).then(function (res) {
      W.data(res);
      W.showStatus("bm-description-status", "The description is saved.", "ok");
    }).catch(function (e) { W.showFailure("bm-description-status", e.message); }));
  }

  $("bm-category").addEventListener("change", showCategory);
  $("bm-add").addEventListener("click", function () {
    if (!chosen()) { W.showFailure("bm-status", "Choose a category first."); return; }
    rows.push(row({ DataPoint: "", Description: "", MetricType: "NUMERIC", DecimalFormat: "2", ValueType: 1 }));
    draw();
    rows[rows.length - 1].heading.focus();
  });
  $("bm-save").addEventListener("click", save);
  $("bm-save-positions").addEventListener("click", savePositions);
  $("bm-save-description").addEventListener("click", saveDescription);
  document.addEventListener("webcb:scorecard-grid", fillCategories);
  fillCategories();
})();
