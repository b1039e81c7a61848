// The role section of the access page: lists the application's roles, creates and edits a role with
// its rights on every menu item (with the presets "Read everything", "Administer everything" and "No
// rights" and "All"/"None" per item, from the shared rights script /duv-ev/pxq/js/rights_presets.js),
// and removes roles.
(function () {
  "use strict";
  var D = window.DuvEv;
  var $ = function (id) { return document.getElementById(id); };
  var SCOPES = ["Global", "Region", "Country", "Segment", "ProductAssignment"];
  var RIGHTS = ["Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"];
  // What a person reads for a right: the curtain right opens the page's curtain chart.
  var SHOWN = { Curtain: "Curtain chart" };
  function shown(right) { return SHOWN[right] || right; }
  var form = $("rm-form"), status = $("rm-status"), error = $("rm-error");
  var menuItems = [];

  function say(text) { status.textContent = text || ""; }
  function fail(text) { error.textContent = text || ""; error.hidden = !text; }
  // The message under the form: what was saved or removed.
  function done(text) { D.formStatus("rm-form-status", text, "ok"); }

  // The short name of a role id ("SS_APP_<app>_NAME" or "SS_NAME").
  function shortName(id) {
    var m = /^SS_APP_[^_]*_(.*)$/.exec(id || "");
    if (m) return m[1];
    return String(id || "").replace(/^SS_/, "");
  }

  function load() {
    D.post("acl/getrolelist", { Key: D.pageKey() }).then(function (res) {
      var roles = D.data(res) || [];
      var body = $("rm-rows");
      if (roles.length) body.textContent = "";
      else D.tableMessage(body, 6, "No roles yet.");
      roles.forEach(function (r) {
        var tr = D.el("tr", null, { "data-id": r.id || r._id });
        [r.title || shortName(r.id || r._id), shortName(r.id || r._id), r.landingpage, r.enable ? "Enabled" : "Disabled",
         r.IsAvailableUser ? "Yes" : "No"]
          .forEach(function (v) { D.cell(tr, v); });
        var td = D.el("td", null, { "class": "actions" });
        var edit = D.el("button", "Edit", { type: "button", "class": "button button-quiet" });
        edit.addEventListener("click", function () { open(r.id || r._id); });
        var remove = D.el("button", "Remove", { type: "button", "class": "button button-danger" });
        remove.addEventListener("click", function () { removeRole(r.id || r._id, r.title, remove); });
        td.appendChild(edit);
        td.appendChild(remove);
        tr.appendChild(td);
        body.appendChild(tr);
      });
      $("rm-table").setAttribute("data-loaded", "1");
      say("");
    }).catch(function (e) { say(e.message); });
  }

  function check(name, checked, label) {
    var box = D.el("input", null, { type: "checkbox", "data-right": name, "aria-label": label });
    box.checked = !!checked;
    return box;
  }

  // One row of the rights table for a menu item, filled from the role's stored row when there is one.
  function rightsRow(item, row, index) {
    row = row || {};
    var tr = D.el("tr", null, { "data-access": item.id, "data-index": String(index) });
    var label = (item.title || item.id);
    var th = D.el("th", label, { scope: "row" });
    var more = D.el("details");
    more.appendChild(D.el("summary", "Other scopes"));
    SCOPES.slice(1).forEach(function (scope) {
      var line = D.el("div");
      line.appendChild(D.el("span", scope + ": ", { "class": "right-scope" }));
      RIGHTS.forEach(function (right) {
        var l = D.el("label", null, { "class": "check" });
        l.appendChild(check(scope + "." + right, row[scope] && row[scope][right], label + " " + scope + " " + shown(right)));
        l.appendChild(document.createTextNode(shown(right)));
        line.appendChild(l);
      });
      more.appendChild(line);
    });
    th.appendChild(more);
    tr.appendChild(th);
    var allow = D.el("td");
    var visible = check("AllowStatus", row.AllowStatus, label + " visible");
    visible.setAttribute("data-with-read", "");  // "Read everything" makes every item visible
    allow.appendChild(visible);
    tr.appendChild(allow);
    var landing = D.el("td");
    var radio = D.el("input", null, { type: "radio", name: "rm-landing", "data-right": "IsLandingPage",
                                      "aria-label": label + " landing page" });
    radio.checked = !!row.IsLandingPage;
    landing.appendChild(radio);
    tr.appendChild(landing);
    RIGHTS.forEach(function (right) {
      var td = D.el("td");
      td.appendChild(check("Global." + right, row.Global && row.Global[right], label + " " + shown(right)));
      tr.appendChild(td);
    });
    tr.appendChild(PxqRights.rowButtons(tr, label));
    return tr;
  }

  function fillRights(rows) {
    var byAccess = {};
    (rows || []).forEach(function (r) { byAccess[r.AccessID] = r; });
    var body = $("rm-rights-rows");
    body.textContent = "";
    menuItems.forEach(function (item, i) { body.appendChild(rightsRow(item, byAccess[item.id], i)); });
  }

  function show(mode, role, rows) {
    $("rm-mode").value = mode;
    $("rm-form-title").textContent = mode === "create" ? "New role" : "Edit role";
    $("rm-name").value = mode === "create" ? "" : shortName(role._id);
    $("rm-name").readOnly = mode !== "create";
    $("rm-title-input").value = role.Title || "";
    $("rm-enable").checked = mode === "create" ? true : !!role.Enable;
    $("rm-owner").checked = !!role.IsPartOfInitiativeOwner;
    $("rm-risk").checked = !!role.IsDisplayRiskIssues;
    $("rm-admin").checked = !!role.IsPartOfAdmin;
    fail("");
    D.clearFieldErrors(form);
    D.formStatus("rm-form-status", "");
    D.post("acl/getmenulist", { Key: D.pageKey() }).then(function (res) {
      menuItems = D.data(res) || [];
      fillRights(rows);
      form.hidden = false;
      form.setAttribute("data-ready", "1");
      $("rm-name").focus();
    }).catch(function (e) { fail(e.message); });
  }

  function open(id) {
    D.post("acl/getrole", { Id: id }).then(function (res) {
      var d = D.data(res) || {};
      show("edit", d.GroupData || {}, d.AccessibilityData || []);
    }).catch(function (e) { say(e.message); });
  }

  function removeRole(id, title, button) {
    var name = title ? title + " (" + shortName(id) + ")" : shortName(id);
    if (!window.confirm("Remove the role " + name + "?")) return;
    D.busy(button, D.post("acl/removerole", { Id: id })).then(function (res) {
      D.data(res);
      if (!form.hidden && $("rm-mode").value !== "create" && shortName(id) === $("rm-name").value) form.hidden = true;
      done("Removed the role " + name + ".");
      load();
    }).catch(function (e) { D.formStatus("rm-form-status", e.message, "failed"); });
  }

  function collectRows() {
    var out = [];
    Array.prototype.forEach.call($("rm-rights-rows").rows, function (tr) {
      var item = menuItems[Number(tr.getAttribute("data-index"))];
      var row = { AccessID: item.id, Title: item.title || "", Url: item.url || "", ParentID: item.parentid || "" };
      SCOPES.forEach(function (s) { row[s] = {}; RIGHTS.forEach(function (r) { row[s][r] = false; }); });
      tr.querySelectorAll("[data-right]").forEach(function (box) {
        var name = box.getAttribute("data-right");
        var dot = name.indexOf(".");
        if (dot < 0) row[name] = box.checked;
        else row[name.slice(0, dot)][name.slice(dot + 1)] = box.checked;
      });
      out.push(row);
    });
    return out;
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var name = $("rm-name").value.trim(), title = $("rm-title-input").value.trim();
    fail("");
    D.clearFieldErrors(form);
    if (!name) { D.fieldError("rm-name", "Enter the role's short name."); return; }
    if (!title) { D.fieldError("rm-title-input", "Enter the role's title."); return; }
    var role = {
      _id: name, Title: title, Enable: $("rm-enable").checked,
      IsPartOfInitiativeOwner: $("rm-owner").checked, IsDisplayRiskIssues: $("rm-risk").checked,
      IsPartOfAdmin: $("rm-admin").checked
    };
    var mode = $("rm-mode").value;
    D.busy("rm-save", D.post("acl/saverole", { Mode: mode, Key: D.pageKey(), ApplicationID: "", Data: role,
                                               Accessibility: collectRows() }))
      .then(function (res) {
        D.data(res);
        form.hidden = true;
        var granted = collectRows().filter(function (r) { return r.AllowStatus; }).length;
        done((mode === "create" ? "Added the role " : "Saved the role ") + title + " (" + name.toUpperCase() + ")" +
             (granted ? ", visible on " + granted + " menu item" + (granted === 1 ? "" : "s") : "") + ".");
        load();
      }).catch(function (e) {
        if (e.field === "_id" && D.fieldError("rm-name", e.message)) return;
        fail(e.message);
      });
  });
  PxqRights.bindPresets($("rm-rights-rows"), { read: "rm-preset-read", admin: "rm-preset-admin", none: "rm-preset-none" });
  $("rm-new").addEventListener("click", function () { show("create", {}, []); });
  $("rm-cancel").addEventListener("click", function () { form.hidden = true; });
  $("rm-refresh").addEventListener("click", load);
  load();
})();
