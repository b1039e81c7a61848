// The sponsor master page: live or deleted sponsors, and creating, renaming and deleting them. The
// controls follow the page's "PXQSponsor" rights (Create, Update, Delete in some scope); an administrator
// ("Root") gets them all, as the routes' rights gate lets it pass.
(function () {
  "use strict";
  var D = window.DuvEv;
  var page = window.PXQ_SPONSOR_RIGHTS || {};

  function el(id) { return document.getElementById(id); }
  function holds(name) {
    if (page.Root === true) return true;
    var r = page.PXQSponsor || {};
    return ["Global", "Region", "Country"].some(function (s) { return r[s] && r[s][name] === true; });
  }
  var can = { create: holds("Create"), update: holds("Update"), remove: holds("Delete") };
  function say(text, kind) { D.formStatus("sp-status", text, kind || ""); }
  function day(text) {
    var d = new Date(text);
    return text && !isNaN(d.getTime()) && d.getUTCFullYear() > 1 ? PxqDates.day(d) : "";
  }

  function openForm(sponsor) {
    D.clearFieldErrors("sp-form");
    D.formStatus("sp-form-status", "");
    el("sp-id").value = sponsor ? sponsor.Id : "";
    el("sp-name").value = sponsor ? sponsor.Name : "";
    el("sp-form-title").textContent = sponsor ? "Rename " + sponsor.Name : "New sponsor";
    el("sp-form").hidden = false;
    el("sp-name").focus();
  }

  function remove(sponsor) {
    if (!window.confirm("Delete the sponsor " + sponsor.Name + "?")) return Promise.resolve();
    return D.post("pxqsponsor/delete", { SponsorID: sponsor.Id }).then(function (res) {
      if (res === null) throw new Error("The sponsor no longer exists.");
      return D.data(res);
    }).then(function () {
      say("Deleted " + sponsor.Name + ".", "ok");
      return load();
    }).catch(function (e) { say(e.message, "failed"); });
  }

  function load() {
    var deleted = el("sp-show").value === "deleted";
    return D.post("pxqsponsor/getdata", { IsDeleted: deleted }).then(function (res) {
      if (res === null) throw new Error("The sponsors could not be read.");
      return D.data(res);
    }).then(function (rows) {
      rows = rows || [];
      var table = el("sp-table");
      D.fillGrid(table, rows, "data-id", function (r) { return r.Id; },
        function (r) { return [r.Name, r.Created_By, day(r.Created_Date), r.Updated_By]; },
        function (r) {
          var buttons = [];
          if (can.update) buttons.push(D.button("Rename", "Rename " + r.Name, function () { openForm(r); }));
          if (can.remove && !deleted) {
            var b = D.button("Delete", "Delete " + r.Name, function () { D.busy(b, remove(r)); });
            b.className = "button-danger";
            buttons.push(b);
          }
          return buttons;
        });
      table.hidden = false;
      if (!rows.length) D.tableMessage(table.querySelector("tbody"), 5, deleted ? "No deleted sponsor." : "No sponsor yet.");
      el("sponsor-master").setAttribute("data-loaded", "1");
    }).catch(function (e) { say(e.message, "failed"); });
  }

  function save(ev) {
    ev.preventDefault();
    D.clearFieldErrors("sp-form");
    var name = el("sp-name").value;
    if (!name.trim()) { D.fieldError("sp-name", "Enter the sponsor's name."); return; }
    var id = el("sp-id").value;
    D.busy("sp-save", D.post("pxqsponsor/save", { SponsorId: id, Name: name }).then(function (res) {
      if (res === null) throw new Error("The sponsor no longer exists.");
      return D.data(res);
    }).then(function () {
      el("sp-form").hidden = true;
      say((id ? "Renamed to " : "Added ") + name + ".", "ok");
      return load();
    }).catch(function (e) { D.showFailure(e, { Name: "sp-name" }, "sp-form-status"); }));
  }

  document.addEventListener("DOMContentLoaded", function () {
    el("sp-new").hidden = !can.create;
    el("sp-new").addEventListener("click", function () { openForm(null); });
    el("sp-cancel").addEventListener("click", function () { el("sp-form").hidden = true; });
    el("sp-form").addEventListener("submit", save);
    el("sp-show").addEventListener("change", function () { load(); });
    load();
  });
})();
