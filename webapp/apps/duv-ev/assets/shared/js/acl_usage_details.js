// The usage details section of the access page: pages and filters the actions recorded under the
// application's roles, and exports the same selection to a workbook in the download folder.
(function () {
  "use strict";
  var D = window.DuvEv;
  var $ = function (id) { return document.getElementById(id); };
  var pageSize = 10;
  var state = { skip: 0, total: 0 };

  function stamp(day) { return day ? day.replace(/-/g, "") + "000000" : ""; }
  function one(id) { var v = $(id).value.trim(); return v ? [v] : []; }

  // The selection of the filters; the page's key goes along as the query value.
  function selection() {
    var entries = [];
    var action = $("aud-action").value.trim();
    if (action) entries.push({ Field: "do", Operator: "startswith", Value: action, Type: "string" });
    return {
      Filter: { Logic: "and", Filters: entries },
      LoginID: one("aud-login"), Modules: one("aud-module"),
      StartDate: stamp($("aud-start").value), FinishDate: stamp($("aud-finish").value)
    };
  }

  // A time in the pages' one form ("30 Dec 2026, 00:52", UTC); "" for none or the zero time.
  function when(text) {
    return text ? PxqDates.time(text) : "";
  }

  function load() {
    var table = $("aud-table");
    table.removeAttribute("data-loaded");
    var body = selection();
    body.Skip = state.skip;
    body.Take = pageSize;
    return D.post("acl/getappusagedetails", body).then(function (res) {
      var page = D.data(res) || {};
      var rows = page.Data || [];
      state.total = page.Total || 0;
      var tbody = $("aud-rows");
      tbody.textContent = "";
      if (!rows.length) D.tableMessage(tbody, 7, "No actions match.");
      rows.forEach(function (r) {
        var tr = D.el("tr", null, { "data-id": r._id || "" });
        [r.userid, r.fullname, r.country, r.groupdescription || r.group, r["do"], r.module, when(r.dateaccess)]
          .forEach(function (t) { D.cell(tr, t); });
        tbody.appendChild(tr);
      });
      var pages = Math.max(1, Math.ceil(state.total / pageSize));
      var current = Math.floor(state.skip / pageSize) + 1;
      $("aud-page").textContent = "Page " + current + " of " + pages + " (" + state.total + " actions)";
      $("aud-prev").disabled = current <= 1;
      $("aud-next").disabled = current >= pages;
      table.setAttribute("data-loaded", "1");
      D.formStatus("aud-status", "");
    }).catch(function (e) {
      D.tableMessage($("aud-rows"), 7, "The actions could not be read.");
      D.showFailure(e, null, "aud-status");
    });
  }

  function exportWorkbook() {
    var link = $("aud-download");
    link.hidden = true;
    D.formStatus("aud-status", "Preparing the workbook…");
    return D.post("acl/getappusagedetailsxls", selection()).then(function (res) {
      var name = D.data(res);
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/duv-ev/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      D.formStatus("aud-status", "The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { D.showFailure(e, null, "aud-status"); });
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (!$("aud-section")) return;
    $("aud-filters").addEventListener("submit", function (ev) {
      ev.preventDefault();
      state.skip = 0;
      D.busy($("aud-apply"), load());
    });
    $("aud-clear").addEventListener("click", function () {
      $("aud-filters").reset();
      state.skip = 0;
      D.busy($("aud-clear"), load());
    });
    $("aud-export").addEventListener("click", function () { D.busy($("aud-export"), exportWorkbook()); });
    $("aud-prev").addEventListener("click", function () { state.skip = Math.max(0, state.skip - pageSize); load(); });
    $("aud-next").addEventListener("click", function () {
      if (state.skip + pageSize < state.total) state.skip += pageSize;
      load();
    });
    load();
  });
})();
