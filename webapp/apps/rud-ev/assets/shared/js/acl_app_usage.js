// The application usage of the configuration page: the audit log's records, paged and sorted on the
// server, narrowed by the filter form, and the same selection written as a workbook that the page then
// offers for download. The filters suggest the report's reference lists; free text works without them.
(function () {
  "use strict";
  var part = document.getElementById("app-usage");
  if (!part) return;
  var $ = function (id) { return document.getElementById(id); };
  var pageSize = 10;
  var grid = { skip: 0, total: 0, sort: [] };

  // "YYYY-MM-DD" of a date input as the fourteen-digit UTC text of the grid.
  function stamp(day) { return day ? day.replace(/-/g, "") + "000000" : ""; }
  function texts(id) {
    return $(id).value.split(",").map(function (t) { return t.trim(); }).filter(Boolean);
  }
  function when(text) {
    if (!text) return "";
    var d = new Date(text);
    return isNaN(d.getTime()) || d.getUTCFullYear() <= 1 ? "" : d.toLocaleString();
  }
  function message(text) {
    var body = $("au-rows");
    body.textContent = "";
    var tr = RudEv.el("tr", null, { "data-message": "" });
    tr.appendChild(RudEv.el("td", text, { colspan: "11" }));
    body.appendChild(tr);
  }
  function checkRange() {
    var s = $("au-start").value, f = $("au-finish").value;
    var bad = s && f && f < s;
    RudEv.showFieldError("au-finish", bad ? "The end lies before the start." : "");
    return !bad;
  }
  // The selection of the form; the grid adds its page.
  function criteria() {
    return {
      Filter: { Logic: "and", Filters: [] }, Sort: grid.sort,
      StartDate: stamp($("au-start").value), FinishDate: stamp($("au-finish").value),
      LoginID: texts("au-login"), FullName: texts("au-name"), Country: texts("au-country"),
      UserRoles: texts("au-role"), Action: texts("au-action"), Modules: texts("au-module")
    };
  }

  function load() {
    var table = $("au-table");
    table.removeAttribute("data-loaded");
    var body = criteria();
    body.Skip = grid.skip;
    body.Take = pageSize;
    return RudEv.post("acl/getappusagedetails", body).then(function (res) {
      var page = RudEv.data(res) || {};
      var rows = page.Data || [];
      grid.total = page.Total || 0;
      var tbody = $("au-rows");
      tbody.textContent = "";
      if (!rows.length) message("No actions match.");
      rows.forEach(function (r) {
        var tr = RudEv.el("tr", null, { "data-user": r.userid || "" });
        [when(r.dateaccess), r.userid, r.fullname, r.country, r.groupdescription || r.group, r.module, r["do"],
         r.whatchanged, r.oldvalue, r.newvalue, r.requesturi].forEach(function (t) {
          tr.appendChild(RudEv.el("td", t === undefined || t === null ? "" : String(t)));
        });
        tbody.appendChild(tr);
      });
      var pages = Math.max(1, Math.ceil(grid.total / pageSize));
      var current = Math.floor(grid.skip / pageSize) + 1;
      $("au-page").textContent = "Page " + current + " of " + pages + " (" + grid.total + " actions)";
      $("au-prev").disabled = current <= 1;
      $("au-next").disabled = current >= pages;
      table.setAttribute("data-loaded", "1");
      RudEv.showStatus("au-status", "");
    }).catch(function (e) {
      message("The actions could not be read.");
      RudEv.showStatus("au-status", e.message);
    });
  }

  // The workbook of the whole selection: written on the server, then offered for download.
  function exportWorkbook() {
    if (!checkRange()) return;
    RudEv.offerDownload("au-export", "acl/getappusagedetailsxls", criteria(), "au-download", "au-status");
  }

  function sortBy(button) {
    var field = button.getAttribute("data-sort");
    var current = grid.sort.length && grid.sort[0].Field === field ? grid.sort[0].Dir
      : (field === "dateaccess" && !grid.sort.length ? "desc" : "");
    var dir = current === "desc" ? "asc" : "desc";
    grid.sort = [{ Field: field, Dir: dir }];
    Array.prototype.forEach.call(part.querySelectorAll("[data-sort]"), function (b) {
      if (b === button) b.setAttribute("aria-sort", dir === "asc" ? "ascending" : "descending");
      else b.removeAttribute("aria-sort");
    });
    grid.skip = 0;
    RudEv.busy(button, load());
  }

  function fill(list, items) {
    var seen = {};
    items.forEach(function (v) {
      if (v === undefined || v === null || v === "" || seen[v]) return;
      seen[v] = true;
      list.appendChild(RudEv.el("option", null, { value: String(v) }));
    });
  }
  function loadSuggestions() {
    return RudEv.post("acl/getuserloginactivityreferences", {}).then(function (res) {
      if (!res || typeof res !== "object" || res.IsError || !res.Data) return;
      var refs = res.Data;
      fill($("au-login-list"), refs.LoginIDList || []);
      fill($("au-name-list"), refs.FullNameList || []);
      fill($("au-country-list"), (refs.CountryList || []).map(function (c) { return c && c.Country; }));
      fill($("au-role-list"), (refs.UserRolesList || []).map(function (g) { return g && g._id; }));
      fill($("au-action-list"), (refs.ActionList || []).map(function (a) { return a && a.name; }));
      fill($("au-module-list"), refs.ModuleList || []);
    }).catch(function () {});
  }

  $("au-filters").addEventListener("submit", function (ev) {
    ev.preventDefault();
    if (!checkRange()) return;
    grid.skip = 0;
    RudEv.busy("au-apply", load());
  });
  $("au-clear").addEventListener("click", function () {
    $("au-filters").reset();
    checkRange();
    grid.skip = 0;
    RudEv.busy("au-clear", load());
  });
  $("au-export").addEventListener("click", exportWorkbook);
  $("au-prev").addEventListener("click", function () {
    grid.skip = Math.max(0, grid.skip - pageSize);
    $("au-prev").disabled = $("au-next").disabled = true;
    load();
  });
  $("au-next").addEventListener("click", function () {
    if (grid.skip + pageSize < grid.total) grid.skip += pageSize;
    $("au-prev").disabled = $("au-next").disabled = true;
    load();
  });
  Array.prototype.forEach.call(part.querySelectorAll("[data-sort]"), function (b) {
    b.addEventListener("click", function () { sortBy(b); });
  });
  loadSuggestions();
  load();
})();
