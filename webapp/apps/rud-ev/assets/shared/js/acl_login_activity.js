// The login activity of the configuration page: the retail users' sessions, paged and sorted on the
// server, narrowed by the filter form; a session's row opens its actions, oldest first, a page at a
// time; the sessions and the open session's actions are exported as workbooks offered for download.
// The session is named to the log and its workbook by what its row carries (for anyone but an administrator a
// sealed handle, never the id). The filters suggest the report's reference lists when the server has
// them; free text works without them.
(function () {
  "use strict";
  var part = document.getElementById("login-activity");
  if (!part) return;
  var $ = function (id) { return document.getElementById(id); };
  var pageSize = 10;
  var grid = { skip: 0, total: 0, sort: [] };
  var log = { session: null, skip: 0, total: 0 };

  var A = RudEv.activity;
  var stamp = A.day, texts = A.texts, when = A.when, message = A.message;
  function pager(prefix, state, noun) { A.pager(prefix, state, pageSize, noun); }
  function checkRange() { return A.checkPeriod("la-start", "la-finish"); }

  function loadSessions() {
    var table = $("la-table");
    table.removeAttribute("data-loaded");
    return RudEv.post("acl/getuserloginactivitylist", {
      Skip: grid.skip, Take: pageSize, Sort: grid.sort, Filter: { Logic: "and", Filters: [] },
      StartDate: stamp($("la-start").value), FinishDate: stamp($("la-finish").value),
      LoginID: texts("la-login"), Country: texts("la-country"), UserRoles: texts("la-role"),
      Action: texts("la-action"), Modules: texts("la-module")
    }).then(function (res) {
      var page = RudEv.data(res) || {};
      var rows = page.Data || [];
      grid.total = page.Total || 0;
      var body = $("la-rows");
      body.textContent = "";
      if (!rows.length) message(body, 8, "No sessions match.");
      rows.forEach(function (s) {
        var tr = RudEv.el("tr", null, { "data-session": s._id || "" });
        [s.loginid, s.fullname, s.country, s.region || "Global", s.groupdescription || s.group, when(s.created),
         when(s.expired)].forEach(function (t) { tr.appendChild(RudEv.el("td", t)); });
        var td = RudEv.el("td", null, { "class": "actions" });
        var b = RudEv.el("button", "Actions", { type: "button", "class": "button button-quiet button-small",
          "aria-label": "Actions of the session of " + (s.loginid || "") + " started " + when(s.created) });
        b.addEventListener("click", function () { openLog(s); });
        td.appendChild(b);
        tr.appendChild(td);
        body.appendChild(tr);
      });
      pager("la-", grid, "sessions");
      table.setAttribute("data-loaded", "1");
      RudEv.showStatus("la-status", "");
    }).catch(function (e) {
      message($("la-rows"), 8, "The sessions could not be read.");
      RudEv.showStatus("la-status", e.message);
    });
  }

  function loadLog() {
    var table = $("la-log-table");
    table.removeAttribute("data-loaded");
    return RudEv.post("acl/getdetaillogbasedonsession", {
      Skip: log.skip, Take: pageSize,
      Filter: { Logic: "and", Filters: [{ Field: "sessionid", Operator: "eq", Value: log.session._id || "" }] }
    }).then(function (res) {
      // The page comes bare; a refusal or a failure comes as a message.
      if (typeof res === "string") throw new Error("The actions could not be read.");
      if (res && res.IsError) RudEv.data(res);
      var rows = (res && res.Data) || [];
      log.total = (res && res.Total) || 0;
      var body = $("la-log-rows");
      body.textContent = "";
      if (!rows.length) message(body, 6, "No actions were recorded in this session.");
      rows.forEach(function (a) {
        var tr = RudEv.el("tr");
        [when(a.DateAccess), a.Module, a.Do, a.WhatChanged, a.OldValue, a.NewValue].forEach(function (t) {
          tr.appendChild(RudEv.el("td", t));
        });
        body.appendChild(tr);
      });
      pager("la-log-", log, "actions");
      table.setAttribute("data-loaded", "1");
      RudEv.showStatus("la-log-status", "");
    }).catch(function (e) { RudEv.showStatus("la-log-status", e.message); });
  }
  function openLog(session) {
    log.session = session;
    log.skip = 0;
    $("la-log-download").hidden = true;
    $("la-log-title").textContent = "Actions of " + (session.loginid || "the session") + ", started " + when(session.created);
    $("la-log").hidden = false;
    loadLog();
    if ($("la-log").scrollIntoView) $("la-log").scrollIntoView();
  }

  // The fourteen-digit UTC text of an answered time ("" for none or the zero time).
  function utcDigits(text) {
    var d = text ? new Date(text) : null;
    if (!d || isNaN(d.getTime()) || d.getUTCFullYear() <= 1) return "";
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    return String(d.getUTCFullYear()) + two(d.getUTCMonth() + 1) + two(d.getUTCDate()) + two(d.getUTCHours()) +
      two(d.getUTCMinutes()) + two(d.getUTCSeconds());
  }
  // The day after a "YYYY-MM-DD" day, as the fourteen-digit UTC text of its midnight.
  function nextDay(day) {
    var d = new Date(day + "T00:00:00Z");
    return utcDigits(new Date(d.getTime() + 86400000).toISOString());
  }
  // The sessions workbook takes a filter of plain entries joined by "and": the period, and the login ID
  // and the country when one of each is chosen; the grid's order.
  function exportSessions() {
    if (!checkRange()) return;
    var entries = [];
    if ($("la-start").value)
      entries.push({ Field: "created", Operator: "gte", Type: "date", Value: stamp($("la-start").value) });
    if ($("la-finish").value)
      entries.push({ Field: "expired", Operator: "lte", Type: "date", Value: nextDay($("la-finish").value) });
    [["la-login", "loginid"], ["la-country", "country"]].forEach(function (f) {
      var values = texts(f[0]);
      if (values.length === 1) entries.push({ Field: f[1], Operator: "eq", Value: values[0] });
    });
    RudEv.offerDownload("la-export", "acl/exportxlsuserloginactivity",
      { Filter: { Logic: "and", Filters: entries }, Sort: grid.sort }, "la-download", "la-status");
  }
  // The open session's actions with its details as the row shows them.
  function exportActions() {
    var s = log.session;
    if (!s) return;
    RudEv.offerDownload("la-log-export", "acl/exportxlsuserloginactivitylog", {
      Id: s._id || "", LoginId: s.loginid || "", FullName: s.fullname || "", Country: s.country || "",
      GroupDescription: s.groupdescription || "", Created: utcDigits(s.created), Expired: utcDigits(s.expired),
      Modules: [], Sort: []
    }, "la-log-download", "la-log-status");
  }

  $("la-filters").addEventListener("submit", function (ev) {
    ev.preventDefault();
    if (!checkRange()) return;
    grid.skip = 0;
    RudEv.busy("la-apply", loadSessions());
  });
  $("la-clear").addEventListener("click", function () {
    $("la-filters").reset();
    checkRange();
    grid.skip = 0;
    RudEv.busy("la-clear", loadSessions());
  });
  A.wirePager("la-", grid, pageSize, loadSessions);
  A.wireSort(part, grid, "created", loadSessions);
  $("la-log-close").addEventListener("click", function () { $("la-log").hidden = true; });
  $("la-export").addEventListener("click", exportSessions);
  $("la-log-export").addEventListener("click", exportActions);
  A.wirePager("la-log-", log, pageSize, loadLog);
  // The suggestions of the reference lists; without them the fields take free text.
  A.suggest(function (refs) {
    A.fill($("la-login-list"), refs.LoginIDList || []);
    A.fill($("la-country-list"), (refs.CountryList || []).map(function (c) { return c && (c.Country || c.country); }));
    A.fill($("la-role-list"), (refs.UserRolesList || []).map(function (g) { return g && (g._id || g.ID); }));
    A.fill($("la-action-list"), (refs.ActionList || []).map(function (a) { return a && (a.name || a.action || a.Name); }));
    A.fill($("la-module-list"), refs.ModuleList || []);
  });
  loadSessions();
})();
