// The adoption module's page (adoptionmodule/default.html): the filters (geography, country, go-live
// months), the tracked initiatives with the latest status of each adoption metric, a chart of those
// statuses with its table beside it, the export of the list as a workbook, downloaded at once, and per
// initiative the button that opens its adoption detail.
(function () {
  "use strict";
  var months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var statusNames = { red: "Red", amber: "Amber", green: "Green", "": "No status" };
  var statusOrder = ["red", "amber", "green", ""];
  var statusColours = { red: "#c62828", amber: "#f9a825", green: "#2e7d32", "": "#9aa5b1" };
  var chart = null;

  function byId(id) { return document.getElementById(id); }

  // "2019-03" of a month field as the route's "Mar-2019"; "" when empty.
  function monthText(value) {
    var m = /^(\d{4})-(\d{2})$/.exec(String(value || ""));
    return m ? months[Number(m[2]) - 1] + "-" + m[1] : "";
  }

  // "Mar 2019" of an RFC 3339 time, in UTC as stored.
  function goLive(text) {
    var t = new Date(String(text || ""));
    if (isNaN(t.getTime()) || t.getUTCFullYear() <= 1) return "";
    return months[t.getUTCMonth()] + " " + t.getUTCFullYear();
  }

  function texts(v) { return Array.isArray(v) ? v.filter(function (x) { return typeof x === "string"; }) : (typeof v === "string" && v ? [v] : []); }

  function geography(row) {
    if (row.IsGlobal) return "Global";
    var places = texts(row.Country);
    if (!places.length) places = texts(row.Region);
    return places.join(", ");
  }

  // The request of the filters, or null when a month field holds something that is no month.
  function request() {
    var ok = true;
    ["adoption-from", "adoption-to"].forEach(function (id) {
      var f = byId(id);
      var bad = f.value !== "" && !monthText(f.value);
      WebCb.showFieldError(f, bad ? "Choose a month, for example March 2019." : "");
      if (bad) ok = false;
    });
    var from = byId("adoption-from").value, to = byId("adoption-to").value;
    if (ok && from && to && from > to) {
      WebCb.showFieldError("adoption-to", "The last month comes before the first one.");
      ok = false;
    }
    if (!ok) return null;
    return { Geography: byId("adoption-geography").value, Country: byId("adoption-country").value.trim(),
             FromData: "", ToData: "", From: monthText(from), To: monthText(to) };
  }

  function statusCell(row) {
    var td = WebCb.el("td", null, { "class": "adoption-metrics" });
    var metrics = (row.MetricData || []).filter(function (m) { return m && m.MetricId; });
    if (!metrics.length) {
      td.appendChild(WebCb.el("span", row.IsHavingMetricData ? "No metric listed" : "No adoption figures",
                              { "class": "placeholder" }));
      return td;
    }
    var ul = WebCb.el("ul", null, { "class": "rag-list" });
    metrics.forEach(function (m) {
      var rag = statusNames.hasOwnProperty(m.RAG) ? m.RAG : "";
      var li = WebCb.el("li", null, { "data-metric": m.MetricId, "data-rag": rag });
      li.appendChild(WebCb.el("span", statusNames[rag], { "class": "rag rag-" + (rag || "none") }));
      li.appendChild(document.createTextNode(" " + (m.MetricName || m.MetricId)));
      ul.appendChild(li);
    });
    td.appendChild(ul);
    return td;
  }

  function resourceCell(text) {
    var td = WebCb.el("td");
    text = String(text || "");
    if (/^https?:\/\/\S+$/.test(text)) td.appendChild(WebCb.el("a", text, { href: text, rel: "noopener noreferrer", target: "_blank" }));
    else td.textContent = text;
    return td;
  }

  // The button that opens the initiative's adoption detail and analysis (adoption_detail.js).
  function detailCell(row) {
    var td = WebCb.el("td", null, { "class": "actions" });
    if (!window.WebCbAdoption) return td;
    var b = WebCb.el("button", "Adoption detail", { type: "button", "class": "button button-quiet button-small",
                                                    "data-detail": row.InitiativeID,
                                                    "aria-label": "Adoption detail of " + (row.Initiatives || row.InitiativeID) });
    b.addEventListener("click", function () { window.WebCbAdoption.open(row.InitiativeID, row.Initiatives); });
    td.appendChild(b);
    return td;
  }

  function drawStatuses(rows) {
    var counts = { red: 0, amber: 0, green: 0, "": 0 };
    rows.forEach(function (row) {
      (row.MetricData || []).forEach(function (m) {
        if (!m || !m.MetricId) return;
        counts[statusNames.hasOwnProperty(m.RAG) ? m.RAG : ""]++;
      });
    });
    var body = byId("adoption-status-rows");
    body.textContent = "";
    statusOrder.forEach(function (s) {
      var tr = WebCb.el("tr", null, { "data-rag": s });
      tr.appendChild(WebCb.el("th", statusNames[s], { scope: "row" }));
      tr.appendChild(WebCb.el("td", counts[s]));
      body.appendChild(tr);
    });
    var canvas = byId("adoption-status-chart");
    if (!window.Chart || !canvas) { byId("adoption-status-table").hidden = false; byId("adoption-status-toggle").hidden = true; return; }
    var values = statusOrder.map(function (s) { return counts[s]; });
    if (chart) { chart.data.datasets[0].data = values; chart.update(); return; }
    chart = new window.Chart(canvas, {
      type: "bar",
      data: { labels: statusOrder.map(function (s) { return statusNames[s]; }),
              datasets: [{ label: "Metrics", data: values, backgroundColor: statusOrder.map(function (s) { return statusColours[s]; }) }] },
      options: { animation: false, plugins: { legend: { display: false } }, scales: { y: { beginAtZero: true, ticks: { precision: 0 } } } }
    });
  }

  function fillCountries(rows) {
    var list = byId("adoption-country-names");
    var seen = {};
    Array.prototype.forEach.call(list.options, function (o) { seen[o.value] = true; });
    rows.forEach(function (row) {
      texts(row.Country).forEach(function (c) {
        if (seen[c]) return;
        seen[c] = true;
        list.appendChild(WebCb.el("option", null, { value: c }));
      });
    });
  }

  function show() {
    var page = byId("adoption-page");
    var body = request();
    if (!body) return Promise.resolve();
    page.removeAttribute("data-listed");
    var rows = byId("adoption-rows");
    WebCb.showStatus("adoption-status", "");
    return WebCb.busy("adoption-show", WebCb.post("adoptionmodule/getdata", body).then(function (res) {
      var data = WebCb.data(res);
      var list = data && Array.isArray(data.Sources) ? data.Sources : [];
      rows.textContent = "";
      if (!list.length) {
        WebCb.tableMessage(rows, 9, "No tracked initiative matches these filters. " + TRACK_HINT + " ");
        rows.querySelector("td").appendChild(WebCb.el("a", "Open the initiatives", { href: "/web-cb/initiative/default" }));
      }
      list.forEach(function (row) {
        var tr = WebCb.el("tr", null, { "data-initiative": row.InitiativeID });
        tr.appendChild(WebCb.el("td", row.Initiatives));
        tr.appendChild(WebCb.el("td", row.Description));
        tr.appendChild(WebCb.el("td", row.Benefit));
        tr.appendChild(WebCb.el("td", goLive(row.GoLive)));
        tr.appendChild(WebCb.el("td", geography(row)));
        tr.appendChild(statusCell(row));
        tr.appendChild(WebCb.el("td", row.RAGBrief));
        tr.appendChild(resourceCell(row.UsefulResources));
        tr.appendChild(detailCell(row));
        rows.appendChild(tr);
      });
      fillCountries(list);
      drawStatuses(list);
      page.setAttribute("data-listed", "");
    }).catch(function (e) {
      WebCb.tableMessage(rows, 9, "The list could not be read.");
      WebCb.showStatus("adoption-status", e.message, "error");
      page.setAttribute("data-listed", "");
    }));
  }

  // How an initiative gets onto the list.
  var TRACK_HINT = "An initiative is listed once “Tracked initiative” is ticked in its editor.";
  function listedNone() { return !document.querySelector("#adoption-rows tr[data-initiative]"); }

  function exportWorkbook() {
    var body = request();
    if (!body) return;
    var box = byId("adoption-download"), link = byId("adoption-download-link");
    box.hidden = true;
    WebCb.showStatus("adoption-status", "Writing the workbook\u2026", "notice");
    WebCb.busy("adoption-export", WebCb.post("adoptionmodule/saveexcel", { Geography: body.Geography, Country: body.Country })
      .then(function (res) {
        var name = WebCb.data(res);
        if (typeof name !== "string" || !name) throw new Error("The server named no workbook.");
        link.href = "/web-cb/static/download/" + encodeURIComponent(name);
        link.textContent = name;
        link.setAttribute("download", name);
        box.hidden = false;
        WebCb.showStatus("adoption-status", "The workbook " + name + " is ready." + (listedNone() ?
            " With no tracked initiative it holds its headings only. " + TRACK_HINT : ""), "ok");
        link.click();
      }).catch(function (e) { WebCb.showStatus("adoption-status", e.message, "error"); }));
  }

  function start() {
    var form = byId("adoption-filter-form");
    if (!form) return;
    form.addEventListener("submit", function (ev) { ev.preventDefault(); show(); });
    byId("adoption-export").addEventListener("click", exportWorkbook);
    byId("adoption-status-toggle").addEventListener("click", function () {
      var table = byId("adoption-status-table"), open = table.hidden;
      table.hidden = !open;
      this.setAttribute("aria-expanded", open ? "true" : "false");
      this.textContent = open ? "Hide the table" : "Show as a table";
    });
    show();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
