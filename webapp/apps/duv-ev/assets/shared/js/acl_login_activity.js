// The login activity section of the access page: pages, sorts and filters the sessions of the
// application's users; the pickers are filled from the report's reference lists. A session's row opens
// its actions, and both lists are exported to workbooks in the protected download folder.
(function () {
  "use strict";
  var D = window.DuvEv;
  var $ = function (id) { return document.getElementById(id); };
  var pageSize = 10;
  var state = { skip: 0, total: 0, sort: [] };

  function fill(select, items, valueOf, textOf) {
    var seen = {};
    items.forEach(function (it) {
      var v = valueOf(it);
      if (v === undefined || v === null || v === "" || seen[v]) return;
      seen[v] = true;
      var o = D.el("option", textOf(it));
      o.value = v;
      select.appendChild(o);
    });
  }

  function loadReferences() {
    return D.post("acl/getuserloginactivityreferences", { Key: D.pageKey() }).then(function (res) {
      var refs = D.data(res) || {};
      fill($("la-country"), (refs.CountryList || []).filter(function (c) { return !c.IsDeleted; }),
           function (c) { return c.Country; }, function (c) { return c.Country; });
      fill($("la-login"), refs.LoginIDList || [], function (l) { return l; }, function (l) { return l; });
      fill($("la-role"), refs.UserRolesList || [], function (g) { return g._id; },
           function (g) { return g.title || g._id; });
      fill($("la-action"), refs.ActionList || [], function (a) { return a.name; }, function (a) { return a.name; });
      fill($("la-module"), refs.ModuleList || [], function (m) { return m; }, function (m) { return m; });
      $("la-filters").setAttribute("data-loaded", "1");
    });
  }

  // "YYYY-MM-DD" of a date input as the grid's fourteen-digit UTC text.
  function stamp(day) { return day ? day.replace(/-/g, "") + "000000" : ""; }
  function one(id) { var v = $(id).value; return v ? [v] : []; }

  function request() {
    var entries = [];
    var name = $("la-name").value.trim();
    if (name) entries.push({ Field: "fullname", Operator: "contains", Value: name, Type: "string" });
    return {
      Key: D.pageKey(), Skip: state.skip, Take: pageSize, Sort: state.sort,
      Filter: { Logic: "and", Filters: entries },
      Country: one("la-country"), LoginID: one("la-login"), UserRoles: one("la-role"),
      Action: one("la-action"), Modules: one("la-module"),
      StartDate: stamp($("la-start").value), FinishDate: stamp($("la-finish").value)
    };
  }

  // A time in the pages' one form ("30 Dec 2026, 00:52", UTC); "" for none or the zero time.
  function when(text) {
    return text ? PxqDates.time(text) : "";
  }

  function load() {
    var table = $("la-table");
    table.removeAttribute("data-loaded");
    return D.post("acl/getuserloginactivitylist", request()).then(function (res) {
      var page = D.data(res) || {};
      var rows = page.Data || [];
      state.total = page.Total || 0;
      var body = $("la-rows");
      body.textContent = "";
      if (!rows.length) D.tableMessage(body, 7, "No sessions match.");
      rows.forEach(function (s) {
        var tr = D.el("tr", null, { "data-id": s._id || "" });
        [s.loginid, s.fullname, s.country, s.groupdescription || s.group, when(s.created), when(s.expired)]
          .forEach(function (t) { D.cell(tr, t); });
        var td = D.el("td", null, { "class": "actions" });
        td.appendChild(D.button("Actions", "Actions of the session of " + (s.loginid || "") + " started " + when(s.created),
                                function () { openLog(s); }));
        tr.appendChild(td);
        body.appendChild(tr);
      });
      var pages = Math.max(1, Math.ceil(state.total / pageSize));
      var current = Math.floor(state.skip / pageSize) + 1;
      $("la-page").textContent = "Page " + current + " of " + pages + " (" + state.total + " sessions)";
      $("la-prev").disabled = current <= 1;
      $("la-next").disabled = current >= pages;
      table.setAttribute("data-loaded", "1");
      D.formStatus("la-status", "");
    }).catch(function (e) {
      D.tableMessage($("la-rows"), 7, "The sessions could not be read.");
      D.showFailure(e, null, "la-status");
    });
  }

  // A link to a workbook the route answered, in the download folder.
  function exportTo(route, body, linkId, statusId) {
    var link = $(linkId);
    link.hidden = true;
    D.formStatus(statusId, "Preparing the workbook…");
    return D.post(route, body).then(function (res) {
      var name = D.data(res);
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/duv-ev/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      D.formStatus(statusId, "The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { D.showFailure(e, null, statusId); });
  }

  // The sessions workbook takes the filters of the pickers as equal conditions.
  function sessionsExport() {
    var entries = [];
    [["la-country", "country"], ["la-login", "loginid"], ["la-role", "group"]].forEach(function (p) {
      var v = $(p[0]).value;
      if (v) entries.push({ Field: p[1], Operator: "eq", Value: v, Type: "string" });
    });
    return exportTo("acl/exportxlsuserloginactivity", { Filter: { Logic: "and", Filters: entries }, Sort: state.sort },
                    "la-download", "la-status");
  }

  // An RFC 3339 time as the fourteen-digit UTC text of the workbooks.
  function digits(text) {
    var d = new Date(text || "");
    if (isNaN(d.getTime())) return "";
    var p = function (n) { return (n < 10 ? "0" : "") + n; };
    return String(d.getUTCFullYear()).padStart(4, "0") + p(d.getUTCMonth() + 1) + p(d.getUTCDate()) +
           p(d.getUTCHours()) + p(d.getUTCMinutes()) + p(d.getUTCSeconds());
  }

  var log = { session: null, skip: 0, total: 0 };
  function loadLog() {
    var table = $("la-log-table");
    table.removeAttribute("data-loaded");
    var body = { Skip: log.skip, Take: pageSize,
                 Filter: { Logic: "and", Filters: [{ Field: "sessionid", Operator: "eq", Value: log.session._id }] } };
    return D.post("acl/getdetaillogbasedonsession", body).then(function (res) {
      if (typeof res === "string") throw new Error(res);
      if (res && res.IsError) D.data(res);
      var rows = (res && res.Data) || [];
      log.total = (res && res.Total) || 0;
      var tbody = $("la-log-rows");
      tbody.textContent = "";
      if (!rows.length) D.tableMessage(tbody, 6, "No actions were recorded in this session.");
      rows.forEach(function (a) {
        var tr = D.el("tr", null, { "data-id": a.Id || "" });
        [when(a.DateAccess), a.Module, a.Do, a.WhatChanged, a.OldValue, a.NewValue].forEach(function (t) { D.cell(tr, t); });
        tbody.appendChild(tr);
      });
      var pages = Math.max(1, Math.ceil(log.total / pageSize));
      var current = Math.floor(log.skip / pageSize) + 1;
      $("la-log-page").textContent = "Page " + current + " of " + pages + " (" + log.total + " actions)";
      $("la-log-prev").disabled = current <= 1;
      $("la-log-next").disabled = current >= pages;
      table.setAttribute("data-loaded", "1");
      D.formStatus("la-log-status", "");
    }).catch(function (e) { D.showFailure(e, null, "la-log-status"); });
  }

  function openLog(session) {
    log.session = session;
    log.skip = 0;
    $("la-log-download").hidden = true;
    $("la-log-title").textContent = "Actions of " + (session.loginid || "the session") + ", started " + when(session.created);
    $("la-log").hidden = false;
    loadLog();
    $("la-log-title").scrollIntoView && $("la-log-title").scrollIntoView();
  }

  function logExport() {
    var s = log.session || {};
    return exportTo("acl/exportxlsuserloginactivitylog",
                    { Id: s._id || "", LoginId: s.loginid || "", FullName: s.fullname || "", Country: s.country || "",
                      GroupDescription: s.groupdescription || "", Created: digits(s.created), Expired: digits(s.expired),
                      Filter: { Logic: "and", Filters: [] }, Modules: [], Sort: [] },
                    "la-log-download", "la-log-status");
  }

  function sortBy(button) {
    var field = button.getAttribute("data-sort");
    var current = state.sort.length && state.sort[0].Field === field ? state.sort[0].Dir : "";
    var dir = current === "desc" ? "asc" : "desc";
    state.sort = [{ Field: field, Dir: dir }];
    Array.prototype.forEach.call(document.querySelectorAll("#la-table [data-sort]"), function (b) {
      if (b === button) b.setAttribute("aria-sort", dir === "asc" ? "ascending" : "descending");
      else b.removeAttribute("aria-sort");
    });
    state.skip = 0;
    D.busy(button, load());
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (!$("la-section")) return;
    $("la-filters").addEventListener("submit", function (ev) {
      ev.preventDefault();
      state.skip = 0;
      D.busy($("la-apply"), load());
    });
    $("la-clear").addEventListener("click", function () {
      $("la-filters").reset();
      state.skip = 0;
      D.busy($("la-clear"), load());
    });
    $("la-prev").addEventListener("click", function () {
      state.skip = Math.max(0, state.skip - pageSize);
      load();
    });
    $("la-next").addEventListener("click", function () {
      if (state.skip + pageSize < state.total) state.skip += pageSize;
      load();
    });
    Array.prototype.forEach.call(document.querySelectorAll("#la-table [data-sort]"), function (b) {
      b.addEventListener("click", function () { sortBy(b); });
    });
    $("la-export").addEventListener("click", function () { D.busy($("la-export"), sessionsExport()); });
    $("la-log-export").addEventListener("click", function () { D.busy($("la-log-export"), logExport()); });
    $("la-log-close").addEventListener("click", function () { $("la-log").hidden = true; });
    $("la-log-prev").addEventListener("click", function () { log.skip = Math.max(0, log.skip - pageSize); loadLog(); });
    $("la-log-next").addEventListener("click", function () {
      if (log.skip + pageSize < log.total) log.skip += pageSize;
      loadLog();
    });
    loadReferences().catch(function (e) { D.showFailure(e, null, "la-status"); }).then(load);
  });
})();
