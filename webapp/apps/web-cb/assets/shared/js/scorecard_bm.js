// The dashboard's "Key metric form" (view dashboard/scorecard_bm.html): one category of the scorecard the
// scorecard panel shows (WebCbScorecard of scorecard_panel.js), its key metrics as editable rows in
// their order (heading, description, type, decimals, direction; added, moved, removed), saved as the
// category's whole list by /web-cb/scorecard/savebusinessmetrics, and the category's description saved
// by /web-cb/scorecard/savebd1. After a save the scorecard panel reads its grid again. Needs WebCb.
(function () {
  "use strict";
  var W = window.WebCb;
  var panel = document.getElementById("panel-scorecard-bm");
  if (!W || !panel) return;
  var TYPES = ["NUMERIC", "PERCENTAGE", "DOLLAR"];
  var rows = [];  // {metric, inputs}

  function $(id) { return document.getElementById(id); }
  function grid() { return window.WebCbScorecard ? window.WebCbScorecard.categories() : []; }
  function chosen() { return grid()[Number($("bm-category").value)]; }

  function fillCategories() {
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
    TYPES.forEach(function (t) { option(r.type, t, t.charAt(0) + t.slice(1).toLowerCase()); });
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
    if (!c) { W.tableMessage($("bm-rows"), 6, "Choose a category."); return; }
    draw();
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
    W.busy("bm-save", W.post("scorecard/savebusinessmetrics", { Id: c.Id, SCYear: window.WebCbScorecard.year(), BusinessMetric: list })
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
  $("bm-save-description").addEventListener("click", saveDescription);
  document.addEventListener("webcb:scorecard-grid", fillCategories);
  fillCategories();
})();
