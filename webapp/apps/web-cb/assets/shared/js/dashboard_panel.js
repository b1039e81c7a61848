// The dashboard's initiative panel and header counts: the filters post to dashboard/getpaneldata and
// dashboard/countheader; the answers draw the key metrics, the initiatives by life cycle (a chart and
// the lists, each initiative with its milestones and key metrics, "Change" opening it in the initiative
// editor and "Remove" removing it through initiative/remove), the tasks and the six counts. Every change
// of a filter reads both again; an answer that a newer request overtook is dropped.
(function () {
  "use strict";
  var panel = document.getElementById("panel-initiativetab");
  if (!panel) return;
  var el = WebCb.el;
  var sent = 0, drawn = 0, driversFilled = false, geographyFilled = false;

  function byId(id) { return document.getElementById(id); }
  function checked(id) { var e = byId(id); return !!(e && e.checked); }
  function chosen(id) {
    var e = byId(id);
    if (!e) return [];
    return Array.prototype.filter.call(e.options, function (o) { return o.selected; }).map(function (o) { return o.value; });
  }
  function option(select, value, text) { select.appendChild(el("option", text, { value: value })); }

  // A date input's day as an RFC 3339 time: the start of the day, or with `end` its last second.
  function dayTime(id, end) {
    var v = byId(id).value;
    return v ? v + (end ? "T23:59:59Z" : "T00:00:00Z") : "";
  }

  // The filters' messages at their fields; false when a filter cannot be sent.
  function checkFilters() {
    var ok = true;
    var year = byId("panel-year");
    var y = Number(year.value);
    if (!year.value || !Number.isInteger(y) || y < 2000 || y > 2100) {
      WebCb.showFieldError(year, "Give a year between 2000 and 2100.");
      ok = false;
    } else WebCb.showFieldError(year, "");
    var start = byId("panel-start").value, end = byId("panel-end").value;
    if (start && end && end < start) {
      WebCb.showFieldError("panel-end", "The end of the window lies before its start.");
      ok = false;
    } else WebCb.showFieldError("panel-end", "");
    return ok;
  }

  function panelRequest() {
    return {
      Low: checked("panel-low"), Medium: checked("panel-medium"), High: checked("panel-high"),
      Primary: checked("panel-primary"), Secondary: checked("panel-secondary"),
      CBLead: checked("panel-cblead"), BankWide: checked("panel-bankwide"),
      YtdComplete: true, Remaining: true, Task: checked("panel-task"),
      IsExellerator: checked("panel-ex"), IsOperationalExcellence: checked("panel-oe"),
      Region: chosen("panel-region"), Country: chosen("panel-country"),
      IsBE: checked("panel-be"), IsBP: checked("panel-bp"), BDFilter: chosen("panel-drivers"),
      StartDate: dayTime("panel-start", false), EndDate: dayTime("panel-end", true),
      DisplayColor: byId("panel-colour").value,
      SCRegion: byId("panel-scregion").value, SCCountry: byId("panel-sccountry").value,
      SCYear: Number(byId("panel-year").value)
    };
  }

  function headerRequest(p) {
    return { Low: p.Low, Medium: p.Medium, High: p.High, CBLead: p.CBLead, BankWide: p.BankWide, Task: p.Task,
             FromDate: p.StartDate, ToDate: p.EndDate, Region: p.Region, Country: p.Country };
  }

  function number(v, digits) {
    if (v === undefined || v === null || v === "") return "–";
    var n = Number(v);
    return isFinite(n) ? n.toLocaleString(undefined, { maximumFractionDigits: digits === undefined ? 2 : digits }) : String(v);
  }
  function day(text) {
    if (!text || /^0001-/.test(text)) return "–";
    return PxqDates.day(String(text).slice(0, 10)) || "–";
  }
  function period(text) {
    if (!text || /^0001-/.test(text)) return "No current data";
    return String(text).slice(0, 7);
  }

  function showMetrics(drivers) {
    var body = byId("panel-metric-rows");
    body.textContent = "";
    var rows = 0;
    drivers.forEach(function (d) {
      (d.BusinessMetrics || []).forEach(function (k) {
        var tr = el("tr");
        tr.appendChild(el("th", d.Name || d.Idx, { scope: "row" }));
        tr.appendChild(el("td", k.DataPoint || k.Description || k.Id));
        tr.appendChild(el("td", period(k.CurrentPeriod)));
        tr.appendChild(el("td", k.NAActual ? "Not available" : number(k.CurrentValue)));
        tr.appendChild(el("td", k.NATarget ? "Not available" : number(k.TargetValue)));
        tr.appendChild(el("td", k.NABudget ? "Not available" : number(k.CurrentYTDValueVsBudget)));
        var status = el("td", k.Display ? k.Display.charAt(0).toUpperCase() + k.Display.slice(1) : "–");
        if (k.Display) status.className = "status status-" + String(k.Display).toLowerCase();
        tr.appendChild(status);
        body.appendChild(tr);
        rows++;
      });
    });
    if (!rows) WebCb.tableMessage(body, 7, drivers.length ? "The drivers have no key metrics." : "No key-enabler drivers this year.");
  }

  var TYPES = { CBLED: "Led by commercial banking", BANKWIDE: "Bank-wide" };
  var metricNames = {};  // key-metric id -> its heading, from the year's categories

  function status(text, kind) {
    var box = byId("initiatives-status") || byId("dashboard-status") || byId("panel-status");
    if (kind === "ok") WebCb.showStatus(box, text, kind); else WebCb.showFailure(box, text);
  }

  function removeInitiative(p, button) {
    var name = p.ProjectName || "#" + p.InitiativeID;
    if (!WebCb.confirmRemoval("the initiative \u201c" + name + "\u201d with all its mappings")) return;
    WebCb.busy(button, WebCb.post("initiative/remove", { Id: String(p._id || "") }).then(function (res) {
      WebCb.data(res);
      status("Removed the initiative \u201c" + name + "\u201d.", "ok");
      return load();
    }).catch(function (e) { status("The initiative \u201c" + name + "\u201d was not removed: " + e.message); }));
  }

  function actions(p, owned) {
    var box = el("p", undefined, { "class": "panel-card-actions" });
    var mayChange = panel.getAttribute("data-can-update") || (panel.getAttribute("data-can-own") && owned[p._id]);
    if (mayChange && window.WebCbInitiativeEditor && WebCbInitiativeEditor.openEdit) {
      var edit = el("button", "Change", { type: "button", "class": "button button-quiet button-small", "data-action": "edit",
                                          "aria-label": "Change " + (p.ProjectName || "the initiative") });
      edit.addEventListener("click", function () {
        WebCb.busy(edit, WebCbInitiativeEditor.openEdit(p).catch(function (e) {
          status("The initiative could not be opened: " + e.message);
        }));
      });
      box.appendChild(edit);
    }
    if (panel.getAttribute("data-can-delete")) {
      var rm = el("button", "Remove", { type: "button", "class": "button button-danger button-small", "data-action": "remove",
                                        "aria-label": "Remove " + (p.ProjectName || "the initiative") });
      rm.addEventListener("click", function () { removeInitiative(p, rm); });
      box.appendChild(rm);
    }
    return box.childNodes.length ? box : null;
  }

  function card(p, owned) {
    var li = el("li", undefined, { "class": "panel-card", "data-initiative": p.InitiativeID || "" });
    var head = el("p", undefined, { "class": "panel-card-title" });
    head.appendChild(el("strong", p.ProjectName || "(no name)"));
    if (p.InitiativeID) head.appendChild(el("span", " #" + p.InitiativeID, { "class": "hint" }));
    if (owned[p._id]) head.appendChild(el("span", "Yours", { "class": "badge" }));
    li.appendChild(head);
    var facts = [TYPES[p.type] || p.type, p.BusinessImpact ? p.BusinessImpact + " impact" : "",
                 day(p.StartDate) + " to " + day(p.FinishDate), p.Sponsor ? "sponsored by " + p.Sponsor : ""]
                .filter(function (t) { return t; });
    li.appendChild(el("p", facts.join(" · "), { "class": "panel-card-facts" }));
    var files = (p.Attachments || []).filter(function (a) { return a && a.filename; });
    if (files.length) {
      var ul = el("ul", undefined, { "class": "panel-card-files", "aria-label": "Attachments" });
      // Each file downloads under its own name (the register's readers only).
      files.forEach(function (a) {
        var item = el("li");
        item.appendChild(el("a", a.filename, { href: "/web-cb/initiative/downloadattachment?InitiativeID=" +
          encodeURIComponent(p.InitiativeID) + "&File=" + encodeURIComponent(a.filename), download: a.filename }));
        if (a.description) item.appendChild(document.createTextNode(" – " + a.description));
        ul.appendChild(item);
      });
      li.appendChild(ul);
    }
    var milestones = (p.Milestones || []).filter(function (m) { return m && m.Name; });
    if (milestones.length) {
      var ms = el("ul", undefined, { "class": "panel-card-milestones", "aria-label": "Milestones" });
      milestones.forEach(function (m) { ms.appendChild(el("li", m.Name + " (" + day(m.StartDate) + " to " + day(m.EndDate) + ")")); });
      li.appendChild(ms);
    }
    var metrics = (p.KeyMetrics || []).filter(function (k) { return k && k.BMId; });
    if (metrics.length)
      li.appendChild(el("p", "Key metrics: " + metrics.map(function (k) { return metricNames[k.BMId] || k.Name || k.BMId; }).join(", "),
                        { "class": "panel-card-metrics" }));
    var acts = actions(p, owned);
    if (acts) li.appendChild(acts);
    return li;
  }

  function showInitiatives(d) {
    var lanesBox = byId("panel-lanes");
    lanesBox.textContent = "";
    var owned = {};
    (d.OwnedInitiative || []).forEach(function (id) { owned[id] = true; });
    var lanes = (d.MasterLifeCycle || []).map(function (lc) { return { id: lc.Id, name: lc.Name || lc.Id, items: [] }; });
    var byLane = {};
    lanes.forEach(function (l) { byLane[l.id] = l; });
    var other = { id: "", name: "Without a life cycle", items: [] };
    (d.Project || []).forEach(function (p) { (byLane[p.LifeCycleId] || other).items.push(p); });
    if (other.items.length) lanes.push(other);
    var projects = (d.Project || []).length;
    if (!projects) lanesBox.appendChild(el("p", panel.getAttribute("data-initiatives") ?
        "No initiative passes the filters." : "Your roles do not include initiatives.", { "class": "hint", id: "panel-empty" }));
    lanes.forEach(function (l) {
      if (!l.items.length) return;
      var lane = el("section", undefined, { "class": "panel-lane", "data-lifecycle": l.id });
      lane.appendChild(el("h4", l.name + " (" + l.items.length + ")"));
      var ul = el("ul", undefined, { "class": "panel-cards" });
      l.items.forEach(function (p) { ul.appendChild(card(p, owned)); });
      lane.appendChild(ul);
      lanesBox.appendChild(lane);
    });
    var canvas = byId("chart-panel-lifecycles");
    if (canvas && window.WebCbChart) {
      var shown = lanes.filter(function (l) { return l.items.length; });
      var count = function (type) {
        return shown.map(function (l) { return l.items.filter(function (p) { return p.type === type; }).length; });
      };
      WebCbChart.bars(canvas, shown.map(function (l) { return l.name; }), [
        { name: TYPES.CBLED, values: count("CBLED") }, { name: TYPES.BANKWIDE, values: count("BANKWIDE") }]);
    }
  }

  function showTasks(tasks, asked) {
    var list = byId("panel-task-list");
    list.textContent = "";
    if (!tasks.length) {
      list.appendChild(el("li", asked ? "No key-enabler task passes the filters." : "Tasks are shown with every programme and the tasks chosen.", { "data-message": "" }));
      return;
    }
    tasks.forEach(function (t) {
      var where = t.IsGlobal ? "Global" : [].concat(t.Region || [], t.Country || []).join(", ");
      list.appendChild(el("li", (t.Name || "(no name)") + (t.Owner ? " – " + t.Owner : "") + (where ? " (" + where + ")" : "")));
    });
  }

  function fillDrivers(all) {
    if (driversFilled) return;
    driversFilled = true;
    var select = byId("panel-drivers");
    all.forEach(function (d) { if (d.Idx) option(select, d.Idx, d.Name || d.Idx); });
  }

  function showCounts(data, p) {
    var keys = { "NumberofCBled ": "count-cbled", "NumberofBankwide ": "count-bankwide", "NumberofHigh ": "count-high",
                 "NumberofMedium  ": "count-medium", "NumberofRemaining  ": "count-remaining",
                 "NumberofYTDComplate  ": "count-finished" };
    Object.keys(keys).forEach(function (k) { var e = byId(keys[k]); if (e) e.textContent = String(data[k] || 0); });
    // Both counts go by the finish date alone; with a window both are the initiatives finishing in it.
    var windowed = p.StartDate && p.EndDate;
    var labels = { "count-remaining-label": windowed ? "Finish date in the window" : "Finish date later this year",
                   "count-finished-label": windowed ? "Finish date in the window" : "Finish date passed this year" };
    Object.keys(labels).forEach(function (id) { var e = byId(id); if (e) e.textContent = labels[id]; });
    var note = byId("header-count-window");
    if (note) note.textContent = windowed ? "Both counts: the initiatives whose finish date lies in the window."
                                          : "Without a date window: the initiatives whose finish date falls later this year, and those whose finish date this year has passed.";
  }

  function load() {
    if (!checkFilters()) return Promise.resolve();
    var p = panelRequest(), mine = ++sent;
    var status = byId("panel-status");
    var header = byId("header-counts");
    var counts = header ? WebCb.post("dashboard/countheader", headerRequest(p)).then(WebCb.data) : Promise.resolve(null);
    return Promise.all([WebCb.post("dashboard/getpaneldata", p), counts]).then(function (res) {
      if (mine !== sent) return;
      var d = res[0];
      if (!d || typeof d !== "object") throw new Error("The server gave no answer.");
      if (d.IsError) throw new Error(d.Message || "The panel could not be read.");
      WebCb.showStatus(status, "");
      fillDrivers(d.AllSummaryBusinessDriver || []);
      metricNames = {};
      (d.BusinessDriverL1 || []).forEach(function (c) {
        (c.BusinessMetric || []).forEach(function (m) { if (m && m.Id) metricNames[m.Id] = m.DataPoint || m.Description || m.Id; });
      });
      showMetrics(d.SummaryBusinessDriver || []);
      showInitiatives(d);
      showTasks(d.TaskList || [], p.Task && p.IsExellerator && p.IsOperationalExcellence);
      if (res[1]) showCounts(res[1], p);
      drawn++;
      panel.setAttribute("data-loaded", String(drawn));
      if (header) header.setAttribute("data-loaded", String(drawn));
    }).catch(function (e) {
      if (mine !== sent) return;
      WebCb.showFailure(status, "The initiatives could not be read: " + e.message);
    });
  }

  // The regions and countries of the region master for the geography choices.
  function fillGeography() {
    return WebCb.post("masterregion/getdata").then(WebCb.data).then(function (rows) {
      if (geographyFilled) return;
      geographyFilled = true;
      var regions = {}, countries = {};
      (rows || []).forEach(function (r) {
        if (r.isdeleted) return;
        if (r.Major_Region) regions[r.Major_Region] = true;
        if (r.Country) countries[r.Country] = true;
      });
      Object.keys(regions).sort().forEach(function (r) { option(byId("panel-scregion"), r, r); option(byId("panel-region"), r, r); });
      Object.keys(countries).sort().forEach(function (c) { option(byId("panel-sccountry"), c, c); option(byId("panel-country"), c, c); });
    }).catch(function () { /* the choices stay the defaults; the panel still works */ });
  }

  function reset() {
    byId("panel-year").value = String(new Date().getFullYear());
    Array.prototype.forEach.call(panel.querySelectorAll("#panel-filters input[type=checkbox]"), function (c) { c.checked = true; });
    ["panel-start", "panel-end"].forEach(function (id) { byId(id).value = ""; });
    ["panel-region", "panel-country", "panel-drivers"].forEach(function (id) {
      Array.prototype.forEach.call(byId(id).options, function (o) { o.selected = false; });
    });
    byId("panel-colour").value = "";
    byId("panel-scregion").value = "Region";
    byId("panel-sccountry").value = "Country";
  }

  var form = byId("panel-filters");
  form.addEventListener("change", function () { load(); });
  form.addEventListener("submit", function (ev) { ev.preventDefault(); load(); });
  byId("panel-reset").addEventListener("click", function () { reset(); load(); });
  document.addEventListener("webcb:initiative-saved", function () { load(); });
  reset();
  fillGeography().then(load);
})();
