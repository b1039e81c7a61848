// The application usage of the configuration page: the audit log's records, paged and sorted on the
// server, narrowed by the filter form, and the same selection written as a workbook that the page then
// offers for download. The filters suggest the report's reference lists; free text works without them.
(function () {
  "use strict";
  var part = document.getElementById("app-usage");
  if (!part) return;
  var $ = function (id) { return document.getElementById(id); };
  var A = RudEv.activity;
  var pageSize = 10;
  var grid = { skip: 0, total: 0, sort: [] };

  // The selection of the form; the grid adds its page.
  function criteria() {
    return {
      Filter: { Logic: "and", Filters: [] }, Sort: grid.sort,
      StartDate: A.day($("au-start").value), FinishDate: A.day($("au-finish").value),
      LoginID: A.texts("au-login"), FullName: A.texts("au-name"), Country: A.texts("au-country"),
      UserRoles: A.texts("au-role"), Action: A.texts("au-action"), Modules: A.texts("au-module")
    };
  }
  function checkPeriod() { return A.checkPeriod("au-start", "au-finish"); }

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
      if (!rows.length) A.message(tbody, 11, "No actions match.");
      rows.forEach(function (r) {
        var tr = RudEv.el("tr", null, { "data-user": r.userid || "" });
        [A.when(r.dateaccess), r.userid, r.fullname, r.country, r.groupdescription || r.group, r.module, r["do"],
         r.whatchanged, r.oldvalue, r.newvalue, r.requesturi].forEach(function (t) {
          tr.appendChild(RudEv.el("td", t === undefined || t === null ? "" : String(t)));
        });
        tbody.appendChild(tr);
      });
      A.pager("au-", grid, pageSize, "actions");
      table.setAttribute("data-loaded", "1");
      RudEv.showStatus("au-status", "");
    }).catch(function (e) {
      A.message($("au-rows"), 11, "The actions could not be read.");
      RudEv.showStatus("au-status", e.message);
    });
  }

  $("au-filters").addEventListener("submit", function (ev) {
    ev.preventDefault();
    if (!checkPeriod()) return;
    grid.skip = 0;
    RudEv.busy("au-apply", load());
  });
  $("au-clear").addEventListener("click", function () {
    $("au-filters").reset();
    checkPeriod();
    grid.skip = 0;
    RudEv.busy("au-clear", load());
  });
  // The workbook of the whole selection: written on the server, then offered for download.
  $("au-export").addEventListener("click", function () {
    if (checkPeriod()) RudEv.offerDownload("au-export", "acl/getappusagedetailsxls", criteria(), "au-download", "au-status");
  });
  A.wirePager("au-", grid, pageSize, load);
  A.wireSort(part, grid, "dateaccess", load);
  A.suggest(function (refs) {
    A.fill($("au-login-list"), refs.LoginIDList || []);
    A.fill($("au-name-list"), refs.FullNameList || []);
    A.fill($("au-country-list"), (refs.CountryList || []).map(function (c) { return c && c.Country; }));
    A.fill($("au-role-list"), (refs.UserRolesList || []).map(function (g) { return g && g._id; }));
    A.fill($("au-action-list"), (refs.ActionList || []).map(function (a) { return a && a.name; }));
    A.fill($("au-module-list"), refs.ModuleList || []);
  });
  load();
})();
