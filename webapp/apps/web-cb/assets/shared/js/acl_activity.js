// The access activity parts of the configuration page: the login activity (sessions of the
// application's users, pickers from the report's reference lists) and the application usage details
// (audit records, exported to a workbook). Each grid pages, sorts by its column buttons on the server
// and filters by its form; a session's row opens its actions, oldest first, and the sessions and the
// actions export to workbooks. Both parts include this script; it runs once.
(function () {
  "use strict";
  if (window.WebCbActivity) return;
  window.WebCbActivity = true;
  var W = window.WebCb;
  var $ = function (id) { return document.getElementById(id); };
  var pageSize = 10;

  // "YYYY-MM-DD" of a date input as the grid's fourteen-digit UTC text.
  function stamp(day) { return day ? day.replace(/-/g, "") + "000000" : ""; }
  function picked(id) { var v = $(id).value; return v ? [v] : []; }
  function when(text) {
    return text ? PxqDates.time(text) : "";
  }
  // A finish day before the start day is refused at the field.
  function checkRange(startId, finishId, errorField) {
    var s = $(startId).value, f = $(finishId).value;
    var bad = s && f && f < s;
    W.showFieldError(errorField, bad ? "The end lies before the start." : "");
    return !bad;
  }

  // One server-paged, server-sorted grid: `fetch(request)` gives the grid record {Data, Total}.
  function Grid(p) {
    var state = { skip: 0, total: 0, sort: [] };
    function load() {
      var table = $(p.table);
      table.removeAttribute("data-loaded");
      return p.fetch(state).then(function (page) {
        page = page || {};
        var rows = page.Data || [];
        state.total = page.Total || 0;
        var body = $(p.rows);
        body.textContent = "";
        if (!rows.length) W.tableMessage(body, p.columns, p.none);
        rows.forEach(function (r) {
          var tr = W.el("tr");
          p.cells(r).forEach(function (t) { tr.appendChild(W.el("td", t)); });
          if (p.more) p.more(tr, r);
          body.appendChild(tr);
        });
        var pages = Math.max(1, Math.ceil(state.total / pageSize));
        var current = Math.floor(state.skip / pageSize) + 1;
        $(p.page).textContent = "Page " + current + " of " + pages + " (" + state.total + " " + p.noun + ")";
        $(p.prev).disabled = current <= 1;
        $(p.next).disabled = current >= pages;
        table.setAttribute("data-loaded", "1");
        W.showStatus(p.status, "");
      }).catch(function (e) {
        W.tableMessage($(p.rows), p.columns, p.failed);
        W.showFailure(p.status, e.message);
      });
    }
    function sortBy(button) {
      var field = button.getAttribute("data-sort");
      var current = state.sort.length && state.sort[0].Field === field ? state.sort[0].Dir : "";
      var dir = current === "desc" ? "asc" : "desc";
      state.sort = [{ Field: field, Dir: dir }];
      Array.prototype.forEach.call(document.querySelectorAll("#" + p.table + " [data-sort]"), function (b) {
        if (b === button) b.setAttribute("aria-sort", dir === "asc" ? "ascending" : "descending");
        else b.removeAttribute("aria-sort");
      });
      state.skip = 0;
      W.busy(button, load());
    }
    $(p.form).addEventListener("submit", function (ev) {
      ev.preventDefault();
      if (p.check && !p.check()) return;
      state.skip = 0;
      W.busy($(p.apply), load());
    });
    $(p.clear).addEventListener("click", function () {
      $(p.form).reset();
      if (p.check) p.check();
      state.skip = 0;
      W.busy($(p.clear), load());
    });
    // The pager's buttons are set by the page that loads; they stay disabled until then.
    $(p.prev).addEventListener("click", function () {
      state.skip = Math.max(0, state.skip - pageSize);
      $(p.prev).disabled = $(p.next).disabled = true;
      load();
    });
    $(p.next).addEventListener("click", function () {
      if (state.skip + pageSize < state.total) state.skip += pageSize;
      $(p.prev).disabled = $(p.next).disabled = true;
      load();
    });
    Array.prototype.forEach.call(document.querySelectorAll("#" + p.table + " [data-sort]"), function (b) {
      b.addEventListener("click", function () { sortBy(b); });
    });
    return { load: load, state: state };
  }

  // Asks the route for a workbook and offers the file it names in the download folder.
  function exportTo(route, body, linkId, statusId, button) {
    var link = $(linkId);
    link.hidden = true;
    W.showStatus(statusId, "Preparing the workbook\u2026", "ok");
    return W.busy(button, W.post(route, body).then(W.data).then(function (name) {
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/web-cb/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      W.showStatus(statusId, "The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { W.showFailure(statusId, e.message); }));
  }

  // An RFC 3339 time as the fourteen-digit UTC text of the workbooks.
  function digits(text) {
    var d = new Date(text || "");
    if (isNaN(d.getTime())) return "";
    var p = function (n) { return (n < 10 ? "0" : "") + n; };
    return String(d.getUTCFullYear()).padStart(4, "0") + p(d.getUTCMonth() + 1) + p(d.getUTCDate()) +
           p(d.getUTCHours()) + p(d.getUTCMinutes()) + p(d.getUTCSeconds());
  }

  function fill(select, items, valueOf, textOf) {
    var seen = {};
    items.forEach(function (it) {
      var v = valueOf(it);
      if (v === undefined || v === null || v === "" || seen[v]) return;
      seen[v] = true;
      var o = W.el("option", textOf(it));
      o.value = v;
      select.appendChild(o);
    });
  }
  function same(x) { return x; }

  // The actions of one session, oldest first, a page at a time.
  var log = { session: null, skip: 0, total: 0 };
  function loadLog() {
    var table = $("la-log-table");
    table.removeAttribute("data-loaded");
    var body = { Skip: log.skip, Take: pageSize,
                 Filter: { Logic: "and", Filters: [{ Field: "sessionid", Operator: "eq", Value: log.session._id }] } };
    return W.post("acl/getdetaillogbasedonsession", body).then(function (res) {
      if (typeof res === "string") throw new Error(res);
      if (res && res.IsError) W.data(res);
      var rows = (res && res.Data) || [];
      log.total = (res && res.Total) || 0;
      var tbody = $("la-log-rows");
      tbody.textContent = "";
      if (!rows.length) W.tableMessage(tbody, 6, "No actions were recorded in this session.");
      rows.forEach(function (a) {
        var tr = W.el("tr", null, { "data-id": a._id || "" });
        [when(a.DateAccess), a.Module, a.Do, a.WhatChanged, a.OldValue, a.NewValue].forEach(function (t) {
          tr.appendChild(W.el("td", t));
        });
        tbody.appendChild(tr);
      });
      var pages = Math.max(1, Math.ceil(log.total / pageSize));
      var current = Math.floor(log.skip / pageSize) + 1;
      $("la-log-page").textContent = "Page " + current + " of " + pages + " (" + log.total + " actions)";
      $("la-log-prev").disabled = current <= 1;
      $("la-log-next").disabled = current >= pages;
      table.setAttribute("data-loaded", "1");
      W.showStatus("la-log-status", "");
    }).catch(function (e) { W.showFailure("la-log-status", e.message); });
  }
  function openLog(session) {
    log.session = session;
    log.skip = 0;
    $("la-log-download").hidden = true;
    $("la-log-title").textContent = "Actions of " + (session.loginid || "the session") + ", started " + when(session.created);
    $("la-log").hidden = false;
    loadLog();
    if ($("la-log-title").scrollIntoView) $("la-log-title").scrollIntoView();
  }

  function loginActivity() {
    var grid = Grid({
      form: "la-filters", apply: "la-apply", clear: "la-clear", table: "la-table", rows: "la-rows", columns: 7,
      page: "la-page", prev: "la-prev", next: "la-next", status: "la-status", noun: "sessions",
      none: "No sessions match.", failed: "The sessions could not be read.",
      check: function () { return checkRange("la-start", "la-finish", "la-finish"); },
      fetch: function (state) {
        var entries = [];
        var text = $("la-text").value.trim();
        if (text) entries.push({ Field: "loginid", Operator: "contains", Value: text, Type: "string" });
        return W.post("acl/getuserloginactivitylist", {
          Skip: state.skip, Take: pageSize, Sort: state.sort, Filter: { Logic: "and", Filters: entries },
          Country: picked("la-country"), LoginID: picked("la-login"), FullName: picked("la-fullname"),
          UserRoles: picked("la-role"), Action: picked("la-action"), Modules: picked("la-module"),
          StartDate: stamp($("la-start").value), FinishDate: stamp($("la-finish").value)
        }).then(W.data);
      },
      cells: function (s) { return [s.loginid, s.fullname, s.country, s.group, when(s.created), when(s.expired)]; },
      more: function (tr, s) {
        var td = W.el("td", null, { "class": "actions" });
        var b = W.el("button", "Actions", { type: "button", "class": "button button-quiet",
          "aria-label": "Actions of the session of " + (s.loginid || "") + " started " + when(s.created) });
        b.addEventListener("click", function () { openLog(s); });
        td.appendChild(b);
        tr.appendChild(td);
      }
    });
    // The sessions workbook takes the pickers as equal conditions and the grid's order.
    $("la-export").addEventListener("click", function () {
      var entries = [];
      [["la-country", "country"], ["la-login", "loginid"], ["la-fullname", "fullname"]].forEach(function (p) {
        var v = $(p[0]).value;
        if (v) entries.push({ Field: p[1], Operator: "eq", Value: v, Type: "string" });
      });
      var text = $("la-text").value.trim();
      if (text) entries.push({ Field: "loginid", Operator: "contains", Value: text, Type: "string" });
      exportTo("acl/exportxlsuserloginactivity", { Filter: { Logic: "and", Filters: entries }, Sort: grid.state.sort },
               "la-download", "la-status", $("la-export"));
    });
    $("la-log-export").addEventListener("click", function () {
      var s = log.session || {};
      exportTo("acl/exportxlsuserloginactivitylog",
               { Id: s._id || "", LoginId: s.loginid || "", FullName: s.fullname || "", Country: s.country || "",
                 GroupDescription: s.groupdescription || s.group || "", Created: digits(s.created),
                 Expired: digits(s.expired), Filter: { Logic: "and", Filters: [] }, Modules: [], Sort: [] },
               "la-log-download", "la-log-status", $("la-log-export"));
    });
    $("la-log-close").addEventListener("click", function () { $("la-log").hidden = true; });
    $("la-log-prev").addEventListener("click", function () {
      log.skip = Math.max(0, log.skip - pageSize);
      $("la-log-prev").disabled = $("la-log-next").disabled = true;
      loadLog();
    });
    $("la-log-next").addEventListener("click", function () {
      if (log.skip + pageSize < log.total) log.skip += pageSize;
      $("la-log-prev").disabled = $("la-log-next").disabled = true;
      loadLog();
    });
    W.post("acl/getuserloginactivityreferences", {}).then(W.data).then(function (refs) {
      refs = refs || {};
      fill($("la-country"), (refs.CountryList || []).filter(function (c) { return !c.IsDeleted; }),
           function (c) { return c.Country; }, function (c) { return c.Country; });
      fill($("la-login"), refs.LoginIDList || [], same, same);
      fill($("la-fullname"), refs.FullNameList || [], same, same);
      fill($("la-role"), refs.UserRolesList || [], function (g) { return g._id; }, function (g) { return g.Title || g._id; });
      fill($("la-action"), refs.ActionList || [], function (a) { return a.name || a.action; },
           function (a) { return a.name || a.action; });
      fill($("la-module"), refs.ModuleList || [], same, same);
      $("la-filters").setAttribute("data-loaded", "1");
    }).catch(function (e) { W.showFailure("la-status", e.message); }).then(grid.load);
  }

  function usageDetails() {
    function request(state) {
      var entries = [];
      var name = $("ud-name").value.trim(), action = $("ud-action").value.trim(), module = $("ud-module").value.trim();
      if (name) entries.push({ Field: "fullname", Operator: "contains", Value: name, Type: "string" });
      if (action) entries.push({ Field: "do", Operator: "startswith", Value: action, Type: "string" });
      var logins = $("ud-login").value.split(",").map(function (t) { return t.trim(); }).filter(Boolean);
      var body = { Sort: state.sort, Filter: { Logic: "and", Filters: entries }, LoginID: logins,
                   Modules: module ? [module] : [], StartDate: stamp($("ud-start").value),
                   FinishDate: stamp($("ud-finish").value) };
      return body;
    }
    var grid = Grid({
      form: "ud-filters", apply: "ud-apply", clear: "ud-clear", table: "ud-table", rows: "ud-rows", columns: 8,
      page: "ud-page", prev: "ud-prev", next: "ud-next", status: "ud-status", noun: "actions",
      none: "No actions match.", failed: "The actions could not be read.",
      check: function () { return checkRange("ud-start", "ud-finish", "ud-finish"); },
      fetch: function (state) {
        var body = request(state);
        body.Skip = state.skip;
        body.Take = pageSize;
        return W.post("acl/getappusagedetails", body).then(W.data);
      },
      cells: function (r) { return [r.userid, r.fullname, r.country, r.groupdescription || r.group, r["do"], r.module,
                                    r.whatchanged, when(r.dateaccess)]; }
    });
    $("ud-export").addEventListener("click", function () {
      if (!checkRange("ud-start", "ud-finish", "ud-finish")) return;
      exportTo("acl/getappusagedetailsxls", request(grid.state), "ud-download", "ud-status", $("ud-export"));
    });
    grid.load();
  }

  function start() {
    if ($("la-section")) loginActivity();
    if ($("ud-section")) usageDetails();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
