// The global capability rollout page, drawn into the page's element #rollout: the filters (the register's
// programme and project names, the countries and years of the scope's go-lives, one status class: the
// pick lists globalcapabilityrolout/getdata answers with "Lists" "names" on the first load), the count of
// go-lives in each class ("Info"), the table of go-live milestones with their class ("data"), one page at
// a time, and the two exports: the whole table of the filters is read, drawn onto a canvas as a picture
// (each row's class in its colour) and posted as a PNG, to createpng as the image and to createpdf, where
// the server puts it on a PDF page; the answered address is offered as a link and opened.
(function () {
  "use strict";
  var CLASSES = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var PAGE_SIZE = 100;
  var MARKUP =
    "<form id=\"rollout-filters\" class=\"panel\" novalidate aria-label=\"Rollout filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"rollout-programmes\">Programmes</label>\n" +
    "      <select id=\"rollout-programmes\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-projects\">Projects</label>\n" +
    "      <select id=\"rollout-projects\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-countries\">Countries</label>\n" +
    "      <select id=\"rollout-countries\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-years\">Years of the latest go-live</label>\n" +
    "      <select id=\"rollout-years\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-status\">Status</label>\n" +
    "      <select id=\"rollout-status\"><option value=\"\">Every status</option></select></div>\n" +
    "  </div>\n" +
    "  <p class=\"hint\">None chosen in a list keeps all of it.</p>\n" +
    "  <div class=\"form-actions\">\n" +
    "    <button type=\"submit\" id=\"rollout-show\" class=\"button\">Show</button>\n" +
    "    <button type=\"button\" id=\"rollout-clear\" class=\"button button-quiet\">Clear the filters</button>\n" +
    "  </div>\n" +
    "  <p id=\"rollout-status-box\" class=\"form-status\" hidden></p>\n" +
    "</form>\n" +
    "<section class=\"panel\" aria-labelledby=\"rollout-totals-title\">\n" +
    "  <h2 id=\"rollout-totals-title\">Go-lives by status</h2>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"rollout-totals\">\n" +
    "    <thead><tr><th scope=\"col\" class=\"number\">Total</th></tr></thead><tbody><tr><td class=\"number\" data-total=\"total\">…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "</section>\n" +
    "<section class=\"panel\" aria-labelledby=\"rollout-table-title\">\n" +
    "  <h2 id=\"rollout-table-title\">Go-live milestones</h2>\n" +
    "  <div class=\"form-actions\">\n" +
    "    <button type=\"button\" id=\"rollout-export-pdf\" class=\"button\">Export as PDF</button>\n" +
    "    <button type=\"button\" id=\"rollout-export-png\" class=\"button\">Export as image</button>\n" +
    "  </div>\n" +
    "  <p id=\"rollout-export-box\" class=\"form-status\" hidden></p>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"rollout-table\" aria-labelledby=\"rollout-table-title\">\n" +
    "    <thead><tr><th scope=\"col\">Programme</th><th scope=\"col\">Project</th><th scope=\"col\">Task</th>\n" +
    "      <th scope=\"col\">Country</th><th scope=\"col\">Go-live</th><th scope=\"col\">Latest go-live</th>\n" +
    "      <th scope=\"col\">Task status</th><th scope=\"col\">Class</th></tr></thead>\n" +
    "    <tbody id=\"rollout-rows\"><tr><td colspan=\"8\" class=\"placeholder\">Loading the go-lives…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "  <div class=\"toolbar\" id=\"rollout-pager\" role=\"navigation\" aria-label=\"Pages of the go-live milestones\">\n" +
    "    <button type=\"button\" id=\"rollout-previous\" class=\"button button-quiet\" disabled>Previous page</button>\n" +
    "    <span id=\"rollout-range\" aria-live=\"polite\"></span>\n" +
    "    <button type=\"button\" id=\"rollout-next\" class=\"button button-quiet\" disabled>Next page</button>\n" +
    "  </div>\n" +
    "</section>\n";

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function byId(id) { return document.getElementById(id); }
  var day = RudEvCharts.day, classOf = RudEvCharts.classOf;
  function wordOf(cls) { return cls ? RudEvCharts.STATUS[cls].word : "No class"; }
  function chosen(box) {
    return Array.prototype.filter.call(box.options, function (o) { return o.selected; }).map(function (o) { return o.value; });
  }
  // Fills the list with the texts (sorted, each once), keeping what was chosen.
  function offer(box, texts, numeric) {
    var keep = chosen(box), seen = {}, list = [];
    texts.forEach(function (t) { if (t !== "" && t !== null && t !== undefined && !seen[t]) { seen[t] = true; list.push(t); } });
    list.sort(numeric ? function (a, b) { return b - a; } : function (a, b) { return String(a).localeCompare(String(b)); });
    box.innerHTML = "";
    list.forEach(function (t) {
      var o = el("option", t);
      o.value = String(t);
      o.selected = keep.indexOf(String(t)) >= 0;
      box.appendChild(o);
    });
  }

  var view = { page: 1, total: 0, filters: {} };  // the page shown and the filters it was read with

  function drawTotals(info) {
    var t = (info && info[0]) || {};
    var table = byId("rollout-totals");
    var head = el("tr"), body = el("tr");
    head.appendChild(el("th", "Total", "number"));
    var total = el("td", (t.total || 0).toLocaleString("en-GB"), "number");
    total.setAttribute("data-total", "total");
    body.appendChild(total);
    CLASSES.forEach(function (c) {
      var th = el("th", "", "number");
      th.setAttribute("scope", "col");
      th.appendChild(RudEvCharts.chip(c));
      head.appendChild(th);
      var td = el("td", (t["total" + c] || 0).toLocaleString("en-GB"), "number");
      td.setAttribute("data-total", c);
      body.appendChild(td);
    });
    table.tHead.innerHTML = "";
    table.tHead.appendChild(head);
    table.tBodies[0].innerHTML = "";
    table.tBodies[0].appendChild(body);
  }

  function showPager() {
    var first = view.total ? (view.page - 1) * PAGE_SIZE + 1 : 0;
    var last = Math.min(view.total, view.page * PAGE_SIZE);
    byId("rollout-range").textContent = view.total
      ? "Rows " + first.toLocaleString("en-GB") + "–" + last.toLocaleString("en-GB") + " of " + view.total.toLocaleString("en-GB")
      : "No rows";
    byId("rollout-previous").disabled = view.page <= 1;
    byId("rollout-next").disabled = last >= view.total;
  }

  function drawRows(rows) {
    var tbody = byId("rollout-rows");
    tbody.innerHTML = "";
    var shown = rows.map(function (r) { return r._id || {}; });
    if (!shown.length) {
      var none = el("tr"), td = el("td", "No go-live milestone matches the filters.", "placeholder");
      td.colSpan = 8;
      none.appendChild(td);
      tbody.appendChild(none);
      return;
    }
    shown.forEach(function (r) {
      var tr = el("tr"), cls = classOf(r);
      tr.setAttribute("data-status", cls);
      [r.ProgramName, r.ProjectName, r.TaskName, r.Country, day(r.GoLiveDate), day(r.LatestGoLiveDate), r.TaskStatus]
        .forEach(function (t) { tr.appendChild(el("td", t || "")); });
      var c = el("td");
      c.appendChild(RudEvCharts.chip(cls));
      tr.appendChild(c);
      tbody.appendChild(tr);
    });
  }

  // The table as a picture: a title, the heading and one line per row (every row of the filters, not
  // only the page shown), the class cell filled with the class's colour.
  function tablePicture(rows) {
    var cols = [["Programme", 220], ["Project", 200], ["Task", 220], ["Country", 120], ["Go-live", 110],
                ["Latest go-live", 120], ["Task status", 110], ["Class", 150]];
    var width = cols.reduce(function (s, c) { return s + c[1]; }, 0) + 40, line = 28;
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = 90 + line * (Math.max(rows.length, 1) + 1);
    var g = canvas.getContext("2d");
    g.fillStyle = "#ffffff"; g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#1b2a41"; g.font = "bold 22px sans-serif"; g.textBaseline = "middle";
    g.fillText("Global capability rollout", 20, 30);
    var y = 60;
    g.fillStyle = "#e8edf5"; g.fillRect(20, y, width - 40, line);
    g.fillStyle = "#1b2a41"; g.font = "bold 14px sans-serif";
    var x = 20;
    cols.forEach(function (c) { g.fillText(c[0], x + 6, y + line / 2); x += c[1]; });
    g.font = "14px sans-serif";
    rows.forEach(function (r, i) {
      y += line;
      var cls = classOf(r);
      var cells = [r.ProgramName, r.ProjectName, r.TaskName, r.Country, day(r.GoLiveDate), day(r.LatestGoLiveDate),
                   r.TaskStatus, wordOf(cls)];
      if (i % 2) { g.fillStyle = "#f6f8fb"; g.fillRect(20, y, width - 40, line); }
      x = 20;
      cells.forEach(function (t, j) {
        if (j === cells.length - 1 && cls) {
          g.fillStyle = RudEvCharts.STATUS[cls].color; g.fillRect(x + 2, y + 2, cols[j][1] - 4, line - 4);
          g.fillStyle = "#ffffff";
        } else {
          g.fillStyle = "#1b2a41";
        }
        g.save(); g.beginPath(); g.rect(x, y, cols[j][1] - 4, line); g.clip();
        g.fillText(String(t || ""), x + 6, y + line / 2);
        g.restore();
        x += cols[j][1];
      });
      g.strokeStyle = "#d5dbe5"; g.beginPath(); g.moveTo(20, y + line); g.lineTo(width - 20, y + line); g.stroke();
    });
    return canvas.toDataURL("image/png");
  }

  // Reads every row of the shown filters, posts their picture to the export route; the answered address
  // (a bare text) is offered and opened.
  function exportAs(kind) {
    var box = byId("rollout-export-box");
    RudEv.showStatus(box, "Preparing the " + (kind === "pdf" ? "PDF" : "image") + "…", "notice");
    var whole = {};
    Object.keys(view.filters).forEach(function (k) { whole[k] = view.filters[k]; });
    whole.Lists = "none";
    var p = RudEv.post("globalcapabilityrolout/getdata", whole).then(RudEv.data).then(function (d) {
      var rows = (d.data || []).map(function (r) { return r._id || {}; });
      var picture = tablePicture(rows);
      var body = kind === "pdf" ? { Base64pdf: picture } : { Base64png: picture };
      return RudEv.post("globalcapabilityrolout/create" + kind, body);
    }).then(function (res) {
      if (typeof res !== "string") RudEv.data(res);  // a failure's message
      var href = RudEv.safeHref(res);
      if (!href) throw new Error("The server answered no address.");
      box.textContent = "";
      box.className = "form-status ok";
      box.removeAttribute("role");
      var a = el("a", kind === "pdf" ? "Open the PDF" : "Open the image");
      a.href = href;
      a.target = "_blank";
      a.rel = "noopener";
      a.id = "rollout-export-" + kind + "-link";
      box.appendChild(a);
      box.hidden = false;
      try { window.open(href, "_blank", "noopener"); } catch (e) { /* the link stays */ }
    }, function (e) { RudEv.showStatus(box, e.message, "error"); });
    return RudEv.busy("rollout-export-" + kind, p);
  }

  function start() {
    var host = byId("rollout");
    if (!host) return;
    host.innerHTML = MARKUP;
    var status = byId("rollout-status");
    CLASSES.forEach(function (c) { var o = el("option", RudEvCharts.STATUS[c].word); o.value = c; status.appendChild(o); });
    var first = true;

    // Reads the page `page` of the filters chosen (newFilters) or of those shown (a page button).
    function load(page, newFilters) {
      RudEv.showStatus("rollout-status-box", "");
      var filters = newFilters === false ? view.filters : {
        ProgramId: chosen(byId("rollout-programmes")),
        ProjectId: chosen(byId("rollout-projects")),
        Country: chosen(byId("rollout-countries")),
        Year: chosen(byId("rollout-years")).map(Number),
        Status: status.value
      };
      // "Rows" "kept": the server keeps the rows' order of these filters, so that a page move reads only
      // the rows it shows.
      var body = { Page: page, PageSize: PAGE_SIZE, Lists: first ? "names" : "none", Rows: "kept" };
      Object.keys(filters).forEach(function (k) { body[k] = filters[k]; });
      host.setAttribute("aria-busy", "true");
      byId("rollout-previous").disabled = byId("rollout-next").disabled = true;
      var p = RudEv.post("globalcapabilityrolout/getdata", body).then(RudEv.data).then(function (d) {
        if (first) {
          // The register's names, and the countries and years of every go-live in the scope.
          offer(byId("rollout-programmes"), d.ProgramNames || []);
          offer(byId("rollout-projects"), d.ProjectNames || []);
          offer(byId("rollout-countries"), d.Countries || []);
          offer(byId("rollout-years"), d.Years || [], true);
          first = false;
        }
        view.filters = filters;
        view.total = d.Total || 0;
        // A page past the last (the rows changed meanwhile) goes back to the last page that has rows.
        if (!(d.data || []).length && page > 1 && view.total > 0) return load(Math.ceil(view.total / PAGE_SIZE), false);
        view.page = d.Page || page;
        drawTotals(d.Info || []);
        drawRows(d.data || []);
        showPager();
        host.setAttribute("data-loaded", JSON.stringify(filters));
      }, function (e) { RudEv.showStatus("rollout-status-box", e.message, "error"); showPager(); });
      p.then(function () { host.removeAttribute("aria-busy"); });
      return RudEv.busy("rollout-show", p);
    }

    byId("rollout-filters").addEventListener("submit", function (e) { e.preventDefault(); load(1); });
    byId("rollout-previous").addEventListener("click", function () { load(Math.max(1, view.page - 1), false); });
    byId("rollout-next").addEventListener("click", function () { load(view.page + 1, false); });
    byId("rollout-clear").addEventListener("click", function () {
      ["rollout-programmes", "rollout-projects", "rollout-countries", "rollout-years"].forEach(function (id) {
        Array.prototype.forEach.call(byId(id).options, function (o) { o.selected = false; });
      });
      status.value = "";
      load(1);
    });
    byId("rollout-export-pdf").addEventListener("click", function () { exportAs("pdf"); });
    byId("rollout-export-png").addEventListener("click", function () { exportAs("png"); });
    load(1);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
