// The scorecard-initiative grid (scorecardinitiative/default.html and the dashboard's panel
// dashboard/scorecard_initiative.html): for the chosen year and geography, every category with its key
// metrics, each with its latest status, its last three statuses, its months by quarter and the
// initiatives that name it with their counts. Every root element with "data-scinit" gets its own filters
// and grid; the answer comes from /web-cb/scorecardinitiative/getdata.
(function () {
  "use strict";

  var MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var IMPACT = { 0: "Not set", 1: "Direct", 2: "Indirect" };

  function el(tag, text, attrs) { return WebCb.el(tag, text, attrs); }

  // A status as a word with its colour class; an empty status shows a dash.
  function status(rag) {
    var word = String(rag || "").trim();
    var key = word.toLowerCase();
    var cls = "rag rag-" + (key === "red" || key === "amber" || key === "green" ? key : (word ? "other" : "none"));
    return el("span", word ? word.charAt(0).toUpperCase() + word.slice(1).toLowerCase() : "\u2013", { "class": cls, "data-rag": key });
  }
  function month(t) {
    var s = String(t || "");
    if (!s || s.indexOf("0000-") === 0) return "";
    var m = parseInt(s.slice(5, 7), 10);
    return (MONTHS[m - 1] || "") + " " + s.slice(0, 4);
  }
  function checked(root, name) {
    return Array.prototype.filter.call(root.querySelectorAll("input[name='" + name + "']"), function (c) { return c.checked; })
      .map(function (c) { return c.value; });
  }
  function checkboxes(legend, name, values, prefix) {
    var fs = el("fieldset", null, { "class": "filter-group" });
    fs.appendChild(el("legend", legend));
    values.forEach(function (v) {
      var id = prefix + "-" + name + "-" + v[0];
      var label = el("label", null, { "for": id, "class": "check" });
      var box = el("input", null, { type: "checkbox", id: id, name: name, value: v[0] });
      label.appendChild(box);
      label.appendChild(document.createTextNode(" " + v[1]));
      fs.appendChild(label);
    });
    return fs;
  }
  function field(labelText, input, hint) {
    var wrap = el("div", null, { "class": "field" });
    wrap.appendChild(el("label", labelText, { "for": input.id }));
    wrap.appendChild(input);
    if (hint) wrap.appendChild(el("small", hint, { "class": "hint" }));
    var err = el("p", "", { id: input.id + "-error", "class": "field-error", role: "alert" });
    err.hidden = true;
    wrap.appendChild(err);
    return wrap;
  }

  function filters(root, prefix) {
    var form = el("form", null, { "class": "filters", id: prefix + "-filters", novalidate: "" });
    var year = el("input", null, { type: "number", id: prefix + "-year", min: "1900", max: "2999", step: "1",
                                    value: String(root.getAttribute("data-year") || new Date().getFullYear()) });
    var region = el("input", null, { type: "text", id: prefix + "-region", placeholder: "GLOBAL", autocomplete: "off" });
    var country = el("input", null, { type: "text", id: prefix + "-country", placeholder: "the region", autocomplete: "off" });
    var row = el("div", null, { "class": "form-row" });
    row.appendChild(field("Scorecard year", year));
    row.appendChild(field("Region", region, "Empty for GLOBAL"));
    row.appendChild(field("Country", country, "Empty for the whole region"));
    form.appendChild(row);
    var groups = el("div", null, { "class": "form-row" });
    groups.appendChild(checkboxes("Progress", "Status", [["Remaining", "Remaining"], ["Completed", "Completed"]], prefix));
    groups.appendChild(checkboxes("Initiative type", "Type", [["CBLED", "CB-led"], ["BANKWIDE", "Bank-wide"]], prefix));
    groups.appendChild(checkboxes("Business impact", "BusinessImpact", [["High", "High"], ["Medium", "Medium"], ["Low", "Low"]], prefix));
    groups.appendChild(checkboxes("Impact on the metric", "MetricImpact", [["Direct", "Direct"], ["Indirect", "Indirect"]], prefix));
    form.appendChild(groups);
    var show = el("button", "Show", { type: "submit", "class": "button", id: prefix + "-show" });
    form.appendChild(show);
    return form;
  }

  function quarterCells(tr, metric) {
    var months = [];
    (metric.Quarters || []).forEach(function (q) { (q.Quarters || []).forEach(function (m) { months.push(m); }); });
    for (var i = 0; i < 12; i++) {
      var td = el("td", null, { "class": "month" + (i % 3 === 0 ? " quarter-start" : ""), "data-month": String(i + 1) });
      td.appendChild(status(months[i] ? months[i].Rag : ""));
      td.title = months[i] ? month(months[i].Period) : "";
      tr.appendChild(td);
    }
  }

  function initiativesCell(metric) {
    var td = el("td", null, { "class": "initiatives" });
    var list = metric.Initiative || [];
    td.appendChild(el("p", "Direct " + metric.Direct + " \u00b7 Indirect " + metric.Indirect + " \u00b7 Not set " + metric.Na,
                      { "class": "counts", "data-counts": metric.Direct + "/" + metric.Indirect + "/" + metric.Na }));
    if (!list.length) { td.appendChild(el("p", "No initiative", { "class": "placeholder" })); return td; }
    var ul = el("ul", null, { "class": "initiative-list" });
    list.forEach(function (i) {
      var li = el("li", null, { "data-initiative": i.id });
      li.appendChild(el("strong", i.name || "(no name)"));
      li.appendChild(el("span", " \u2013 " + (IMPACT[i.type] || "Other impact"), { "class": "impact" }));
      if (i.aepm) li.appendChild(el("span", " \u2013 " + i.aepm, { "class": "owners" }));
      ul.appendChild(li);
    });
    td.appendChild(ul);
    return td;
  }

  function grid(body, categories) {
    while (body.firstChild) body.removeChild(body.firstChild);
    if (!categories || !categories.length) {
      WebCb.tableMessage(body, 19, "The year has no scorecard categories.");
      return;
    }
    categories.forEach(function (c) {
      var head = el("tr", null, { "class": "category-row", "data-category": String(c.Id) });
      head.appendChild(el("th", c.Name, { colspan: "19", scope: "rowgroup" }));
      body.appendChild(head);
      (c.Businessmetrics || []).forEach(function (m) {
        var tr = el("tr", null, { "data-metric": m.Id });
        var name = el("th", null, { scope: "row" });
        name.appendChild(el("span", m.DataPoint || m.Id));
        if (m.Description) name.appendChild(el("small", m.Description, { "class": "hint" }));
        tr.appendChild(name);
        var latest = el("td", null, { "class": "latest" });
        latest.appendChild(status(m.Display));
        var when = month(m.LastPeriod);
        if (when) latest.appendChild(el("small", " " + when, { "class": "hint" }));
        tr.appendChild(latest);
        for (var i = 0; i < 3; i++) {
          var r = (m.RAG || [])[i];
          var td = el("td", null, { "class": "recent", "data-recent": String(i + 1) });
          td.appendChild(status(r ? r.Rag : ""));
          if (r) td.title = month(r.Period);
          tr.appendChild(td);
        }
        quarterCells(tr, m);
        tr.appendChild(initiativesCell(m));
        tr.appendChild(el("td", String((m.Initiative || []).length), { "class": "num" }));
        body.appendChild(tr);
      });
    });
  }

  function table(prefix) {
    var wrap = el("div", null, { "class": "table-wrap" });
    var t = el("table", null, { "class": "grid scinit-table", id: prefix + "-table" });
    t.appendChild(el("caption", "Key metrics with their statuses and initiatives", { "class": "visually-hidden" }));
    var thead = el("thead");
    var r1 = el("tr");
    r1.appendChild(el("th", "Key metric", { rowspan: "2", scope: "col" }));
    r1.appendChild(el("th", "Latest status", { rowspan: "2", scope: "col" }));
    r1.appendChild(el("th", "Last three statuses", { colspan: "3", scope: "colgroup" }));
    ["Quarter 1", "Quarter 2", "Quarter 3", "Quarter 4"].forEach(function (q) { r1.appendChild(el("th", q, { colspan: "3", scope: "colgroup" })); });
    r1.appendChild(el("th", "Initiatives", { rowspan: "2", scope: "col" }));
    r1.appendChild(el("th", "Rows", { rowspan: "2", scope: "col" }));
    var r2 = el("tr");
    ["Newest", "Before", "Earlier"].forEach(function (h) { r2.appendChild(el("th", h, { scope: "col" })); });
    MONTHS.forEach(function (m) { r2.appendChild(el("th", m, { scope: "col" })); });
    thead.appendChild(r1);
    thead.appendChild(r2);
    t.appendChild(thead);
    var body = el("tbody", null, { id: prefix + "-rows" });
    t.appendChild(body);
    wrap.appendChild(t);
    return { wrap: wrap, body: body };
  }

  function mount(root) {
    var prefix = root.getAttribute("data-scinit") || "scinit";
    var form = filters(root, prefix);
    var statusBox = el("p", "", { "class": "form-status", id: prefix + "-status", role: "status", "aria-live": "polite" });
    statusBox.hidden = true;
    var t = table(prefix);
    root.appendChild(form);
    root.appendChild(statusBox);
    root.appendChild(t.wrap);

    function load() {
      var yearBox = document.getElementById(prefix + "-year");
      var year = parseInt(yearBox.value, 10);
      WebCb.showFieldError(yearBox, "");
      if (!(year >= 1900 && year <= 2999)) {
        WebCb.showFieldError(yearBox, "Give a year from 1900 to 2999.");
        return Promise.resolve();
      }
      root.removeAttribute("data-loaded");
      WebCb.showStatus(statusBox, "Loading\u2026", "info");
      var body = {
        SCYear: year,
        Region: document.getElementById(prefix + "-region").value.trim(),
        Country: document.getElementById(prefix + "-country").value.trim(),
        Status: checked(root, "Status"),
        Type: checked(root, "Type"),
        BusinessImpact: checked(root, "BusinessImpact"),
        MetricImpact: checked(root, "MetricImpact")
      };
      var p = WebCb.post("scorecardinitiative/getdata", body).then(function (res) {
        grid(t.body, WebCb.data(res));
        WebCb.showStatus(statusBox, "");
        root.setAttribute("data-loaded", String(Date.now()));
      }).catch(function (e) {
        WebCb.showFailure(statusBox, e.message);
        root.setAttribute("data-loaded", "failed");
      });
      return WebCb.busy(document.getElementById(prefix + "-show"), p);
    }
    form.addEventListener("submit", function (ev) { ev.preventDefault(); load(); });
    load();
  }

  function start() {
    Array.prototype.forEach.call(document.querySelectorAll("[data-scinit]"), function (root) {
      if (!root.hasAttribute("data-mounted")) { root.setAttribute("data-mounted", "1"); mount(root); }
    });
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
