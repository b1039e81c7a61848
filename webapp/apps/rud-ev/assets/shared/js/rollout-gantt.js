// The Gantt list of rud-ev's rollout map (map/gantt.html), drawn into #rollout-gantt from
// map/getdataganttflat: the go-live tasks of the countries containing the typed text, of the chosen
// years (every year when none is chosen), grouped by programme and project, each drawn as a bar on a
// time axis from its go-live to its latest go-live in its class's colour; above them the class totals of
// every listed task ("Info", drawn as a chart through RudEvCharts with its table one click away) and the
// status picker, which posts the route's own class texts ("Live", "NS", "Delay", "AoS", "NoChange") and
// narrows the list to that class. The element's data-user-country is the country typed in at first.
(function () {
  "use strict";
  var CLASSES = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var NO_CLASS_COLOUR = "#9aa3b2";

  function el(tag, text, cls) { return RudEv.el(tag, text, cls ? { "class": cls } : null); }
  function cell(row, text, cls) { var td = el("td", text, cls); row.appendChild(td); return td; }
  function count(n) { return Number(n || 0).toLocaleString("en-GB"); }
  var day = RudEvCharts.day, classOf = RudEvCharts.classOf;
  function time(text) { var t = text ? new Date(text).getTime() : NaN; return isNaN(t) ? null : t; }

  var FRAME =
    "<form id=\"gantt-filters\" class=\"panel\" novalidate aria-label=\"Gantt filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"gantt-country\">Country</label>\n" +
    "      <input id=\"gantt-country\" type=\"text\" autocomplete=\"off\" aria-describedby=\"gantt-country-hint\">\n" +
    "      <p class=\"hint\" id=\"gantt-country-hint\">Every country containing the text; empty: all countries.</p></div>\n" +
    "    <div class=\"field\"><label for=\"gantt-years\">Years of the latest go-live</label>\n" +
    "      <select id=\"gantt-years\" multiple size=\"5\" aria-describedby=\"gantt-years-hint\"></select>\n" +
    "      <p class=\"hint\" id=\"gantt-years-hint\">None chosen: every year.</p></div>\n" +
    "    <div class=\"field\"><label for=\"gantt-status\">Class</label>\n" +
    "      <select id=\"gantt-status\"><option value=\"\">Every class</option><option value=\"Live\">Live</option>\n" +
    "        <option value=\"NS\">Not started</option><option value=\"Delay\">Delayed</option>\n" +
    "        <option value=\"AoS\">Ahead of schedule</option><option value=\"NoChange\">No change</option></select></div>\n" +
    "  </div>\n" +
    "  <div class=\"form-actions\"><button type=\"submit\" id=\"gantt-show\" class=\"button\">Show</button></div>\n" +
    "  <p id=\"gantt-message\" class=\"form-status\" hidden></p>\n" +
    "</form>\n" +
    "<section class=\"panel\" aria-labelledby=\"gantt-totals-title\">\n" +
    "  <h3 id=\"gantt-totals-title\">Go-lives per class</h3>\n" +
    "  <figure id=\"gantt-figure\" class=\"chart-figure\">\n" +
    "    <div class=\"chart-box\"><canvas id=\"gantt-chart\"></canvas></div>\n" +
    "    <button type=\"button\" class=\"button button-quiet\" data-chart-toggle aria-expanded=\"false\">Show the table</button>\n" +
    "  </figure>\n" +
    "  <div class=\"table-wrap\" hidden>\n" +
    "  <table class=\"grid\" id=\"gantt-totals-table\" aria-labelledby=\"gantt-totals-title\">\n" +
    "    <thead><tr><th scope=\"col\">Class</th><th scope=\"col\" class=\"number\">Go-lives</th></tr></thead>\n" +
    "    <tbody id=\"gantt-totals\"></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n" +
    "<section class=\"panel\" aria-labelledby=\"gantt-list-title\">\n" +
    "  <h3 id=\"gantt-list-title\">Go-live tasks</h3>\n" +
    "  <p id=\"gantt-count\" class=\"hint\"></p>\n" +
    "  <div class=\"table-wrap\">\n" +
    "  <table class=\"grid gantt\" id=\"gantt-table\" aria-labelledby=\"gantt-list-title\">\n" +
    "    <thead><tr><th scope=\"col\">Programme</th><th scope=\"col\">Project</th><th scope=\"col\">Task</th>\n" +
    "      <th scope=\"col\">Go-live</th><th scope=\"col\">Latest go-live</th><th scope=\"col\">Class</th>\n" +
    "      <th scope=\"col\" class=\"gantt-axis-head\" id=\"gantt-axis\">Timeline</th></tr></thead>\n" +
    "    <tbody id=\"gantt-rows\"><tr><td colspan=\"7\" class=\"placeholder\">Loading the go-lives…</td></tr></tbody>\n" +
    "  </table>\n" +
    "  </div>\n" +
    "</section>\n";

  // The time axis over every row's go-live and latest go-live: whole UTC years.
  function axisOf(rows) {
    var lo = null, hi = null;
    rows.forEach(function (r) {
      [time(r.live_date), time(r.LatestGoLiveDate)].forEach(function (t) {
        if (t === null) return;
        if (lo === null || t < lo) lo = t;
        if (hi === null || t > hi) hi = t;
      });
    });
    if (lo === null) return null;
    var from = new Date(lo).getUTCFullYear(), to = new Date(hi).getUTCFullYear() + 1;
    return { from: from, to: to, lo: Date.UTC(from, 0, 1), hi: Date.UTC(to, 0, 1) };
  }
  function at(axis, t) { return (t - axis.lo) * 100 / (axis.hi - axis.lo); }

  function drawAxis(axis) {
    var head = document.getElementById("gantt-axis");
    head.textContent = "";
    var track = el("div", null, "gantt-track gantt-scale");
    head.appendChild(el("span", "Timeline", "visually-hidden"));
    if (axis) {
      for (var y = axis.from; y < axis.to; y++) {
        var tick = el("span", String(y), "gantt-tick");
        tick.style.left = at(axis, Date.UTC(y, 0, 1)) + "%";
        track.appendChild(tick);
      }
    }
    head.appendChild(track);
  }

  // A bar from the go-live to the latest go-live (a mark at the latest one without a go-live).
  function bar(axis, r, c) {
    var track = el("div", null, "gantt-track");
    var a = time(r.live_date), b = time(r.LatestGoLiveDate);
    if (!axis || (a === null && b === null)) return track;
    if (a === null) a = b;
    if (b === null) b = a;
    var from = Math.min(a, b), to = Math.max(a, b);
    var s = RudEvCharts.STATUS[c];
    var span = el("span", null, "gantt-bar");
    span.style.left = at(axis, from) + "%";
    span.style.width = Math.max(at(axis, to) - at(axis, from), 0.8) + "%";
    span.style.background = s ? s.color : NO_CLASS_COLOUR;
    span.setAttribute("data-status", c);
    span.title = (r.task_name || "") + ": " + (day(r.live_date) || "no go-live") + " to " + (day(r.LatestGoLiveDate) || "no latest go-live");
    track.appendChild(span);
    return track;
  }

  function start() {
    var host = document.getElementById("rollout-gantt");
    if (!host) return;
    host.innerHTML = FRAME;
    var form = document.getElementById("gantt-filters");
    var countryBox = document.getElementById("gantt-country");
    var yearBox = document.getElementById("gantt-years");
    var statusBox = document.getElementById("gantt-status");
    RudEv.yearOptions(yearBox);
    Array.prototype.forEach.call(yearBox.options, function (o) { o.selected = false; });
    countryBox.value = host.getAttribute("data-user-country") || "";

    function years() {
      return Array.prototype.filter.call(yearBox.options, function (o) { return o.selected; })
        .map(function (o) { return parseInt(o.value, 10); });
    }

    function drawTotals(info) {
      var t = info[0] || { total: 0 };
      var body = document.getElementById("gantt-totals");
      body.textContent = "";
      var classed = 0;
      CLASSES.forEach(function (c) {
        var tr = el("tr");
        tr.setAttribute("data-status", c);
        cell(tr, "").appendChild(RudEvCharts.chip(c));
        cell(tr, count(t["total" + c]), "number");
        classed += t["total" + c] || 0;
        body.appendChild(tr);
      });
      var none = el("tr");
      none.setAttribute("data-status", "");
      cell(none, "").appendChild(RudEvCharts.chip(""));
      cell(none, count((t.total || 0) - classed), "number");
      body.appendChild(none);
      var all = el("tr", null, "total-row");
      all.setAttribute("data-status", "all");
      cell(all, "All go-lives");
      cell(all, count(t.total), "number");
      body.appendChild(all);
      RudEvCharts.show("gantt-figure", {
        title: "Go-lives per class",
        labels: ["Go-lives"],
        datasets: CLASSES.map(function (c) { return { label: c, status: c, data: [t["total" + c] || 0] }; })
          .concat([{ label: "No class", data: [(t.total || 0) - classed] }]),
        table: "gantt-totals-table"
      });
    }

    function drawRows(rows, status) {
      rows = rows.slice().sort(function (a, b) {
        return String(a.program_name || "").localeCompare(String(b.program_name || "")) ||
          String(a.project_name || "").localeCompare(String(b.project_name || "")) ||
          String(a.task_name || "").localeCompare(String(b.task_name || ""));
      });
      var axis = axisOf(rows);
      drawAxis(axis);
      var body = document.getElementById("gantt-rows");
      body.textContent = "";
      var lastProgramme = null, lastProject = null;
      rows.forEach(function (r) {
        var c = classOf(r);
        var tr = el("tr");
        tr.setAttribute("data-status", c);
        tr.setAttribute("data-task", r._id === undefined ? "" : String(r._id));
        var programme = r.program_name || "", project = r.project_name || "";
        var newProgramme = programme !== lastProgramme;
        cell(tr, newProgramme ? programme : "", "gantt-programme");
        cell(tr, newProgramme || project !== lastProject ? project : "", "gantt-project");
        lastProgramme = programme; lastProject = project;
        cell(tr, r.task_name || "");
        cell(tr, day(r.live_date));
        cell(tr, day(r.LatestGoLiveDate));
        cell(tr, "").appendChild(RudEvCharts.chip(c));
        cell(tr, "", "gantt-cell").appendChild(bar(axis, r, c));
        body.appendChild(tr);
      });
      var word = status ? statusBox.options[statusBox.selectedIndex].text : "";
      document.getElementById("gantt-count").textContent = (rows.length === 1 ? "1 go-live task" : count(rows.length) + " go-live tasks") +
        (word ? " of the class " + word : "");
      if (!rows.length) {
        var none = el("tr");
        cell(none, word ? "No go-live of the class " + word + "." : "No go-live for these filters.", "placeholder").colSpan = 7;
        body.appendChild(none);
      }
    }

    function load() {
      var status = statusBox.value;
      RudEv.showStatus("gantt-message", "");
      host.removeAttribute("data-loaded");
      var body = { Country: countryBox.value.trim(), Page: "", Year: years(), Status: status, ProgramList: [], ProjectList: [] };
      var p = RudEv.post("map/getdataganttflat", body).then(RudEv.data).then(function (data) {
        data = data || {};
        drawTotals(data.Info || []);
        drawRows(data.data || [], status);
        host.setAttribute("data-status", status);
        host.setAttribute("data-loaded", "1");
      }, function (e) { RudEv.showStatus("gantt-message", e.message, "error"); });
      return RudEv.busy("gantt-show", p);
    }

    form.addEventListener("submit", function (e) { e.preventDefault(); load(); });
    statusBox.addEventListener("change", load);
    load();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
