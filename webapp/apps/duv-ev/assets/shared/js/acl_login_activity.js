// The login activity section of the access page: pages, sorts and filters the sessions of the
// application's users; the pickers are filled from the report's reference lists.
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

  function when(text) {
    if (!text) return "";
    var d = new Date(text);
    return isNaN(d.getTime()) || d.getUTCFullYear() <= 1 ? "" : d.toLocaleString();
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
      if (!rows.length) D.tableMessage(body, 6, "No sessions match.");
      rows.forEach(function (s) {
        var tr = D.el("tr", null, { "data-id": s._id || "" });
        [s.loginid, s.fullname, s.country, s.groupdescription || s.group, when(s.created), when(s.expired)]
          .forEach(function (t) { D.cell(tr, t); });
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
      D.tableMessage($("la-rows"), 6, "The sessions could not be read.");
      D.showFailure(e, null, "la-status");
    });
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
    loadReferences().catch(function (e) { D.showFailure(e, null, "la-status"); }).then(load);
  });
})();
