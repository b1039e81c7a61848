// The role management of the configuration page: lists rud-ev's roles with whether a user holds them,
// creates and changes one with its rights on every menu item (grouped under the page they belong to, in
// the scopes Global, Region and Country, with "all"/"none" per page and presets for every page), removes
// one after a confirmation (warning when users hold it), and exports the role workbook with its download
// link. After a save or removal it announces "rudev:roles-changed", so the user section offers the new
// roles at once. Buttons show only for the rights the page was given; the server checks them again.
(function () {
  "use strict";
  var part = document.getElementById("role-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var field = function (id) { return document.getElementById(id); };
  var rows = field("rm-rows");
  var form = field("rm-form");
  var rightsBody = field("rm-rights-rows");
  var confirmBox = field("rm-confirm");
  var mode = "create", editing = null, pending = null;
  var menuItems = null;  // the menu items, read again each time the form opens
  var SCOPES = ["Global", "Region", "Country"];
  var RIGHTS = [["Create", "Create"], ["Read", "Read"], ["Update", "Change"], ["Delete", "Remove"], ["Owned", "Own"],
                ["Curtain", "Curtain"], ["Upload", "Upload"]];

  function status(text, kind) { RudEv.showStatus("rm-status", text, kind); }
  function formStatus(text, kind) { RudEv.showStatus("rm-form-status", text, kind); }
  function tableMessage(body, columns, text) {
    body.textContent = "";
    var tr = RudEv.el("tr", null, { "data-message": "" });
    tr.appendChild(RudEv.el("td", text, { colspan: String(columns) }));
    body.appendChild(tr);
  }
  function shortId(id) { return String(id || "").replace(/^RB_/i, ""); }

  // The presets and each row's "All"/"None": the shared rights script (/rud-ev/pxq/js/rights_presets.js).
  PxqRights.bindPresets(rightsBody, { read: "rm-preset-read", admin: "rm-preset-admin", none: "rm-preset-none" });

  function loadMenuItems() {
    return RudEv.post("acl/getrolemenulist").then(function (res) { return RudEv.data(res) || []; });
  }

  // The form's rights table: one row per menu item under its parent, then the role's rows of items the
  // menu no longer has.
  function fillRights(saved) {
    var byAccess = {};
    (saved || []).forEach(function (r) { if (!(r.AccessID in byAccess)) byAccess[r.AccessID] = r; });
    var items = (menuItems || []).map(function (m) {
      return { AccessID: m._id, Title: m.title || m._id, Url: m.url || "", ParentID: m.parentid || "" };
    });
    var known = {};
    items.forEach(function (i) { known[i.AccessID] = true; });
    (saved || []).forEach(function (r) {
      if (!known[r.AccessID]) {
        known[r.AccessID] = true;
        items.push({ AccessID: r.AccessID, Title: r.Title, Url: r.Url, ParentID: r.ParentID });
      }
    });
    rightsBody.textContent = "";
    if (!items.length) { tableMessage(rightsBody, 3, "There are no menu items to give rights on."); return; }
    var titles = {};
    items.forEach(function (i) { titles[i.AccessID] = i.Title || i.AccessID; });
    var children = {}, tops = [];
    items.forEach(function (i) {
      if (i.ParentID && titles[i.ParentID] && i.ParentID !== i.AccessID) (children[i.ParentID] = children[i.ParentID] || []).push(i);
      else tops.push(i);
    });
    var ordered = [];
    (function walk(list, depth) {
      list.forEach(function (i) {
        ordered.push({ item: i, depth: depth });
        if (children[i.AccessID] && depth < 4) walk(children[i.AccessID], depth + 1);
      });
    })(tops, 0);
    ordered.forEach(function (e) {
      var item = e.item, row = byAccess[item.AccessID] || {};
      var tr = RudEv.el("tr", null, { "data-access": item.AccessID, "data-title": item.Title || "",
                                      "data-url": item.Url || "", "data-parent": item.ParentID || "",
                                      "class": e.depth ? "rights-child" : "rights-top" });
      var label = item.Title || item.AccessID;
      var name = RudEv.el("th", label, { scope: "row", title: item.AccessID });
      if (e.depth) name.style.paddingLeft = (0.6 + 1.1 * e.depth) + "rem";
      tr.appendChild(name);
      var td = RudEv.el("td");
      SCOPES.forEach(function (scope) {
        var set = RudEv.el("div", null, { "class": "right-set", role: "group", "aria-label": scope + " rights on " + label });
        set.appendChild(RudEv.el("span", scope, { "class": "right-scope" }));
        RIGHTS.forEach(function (r) {
          var b = RudEv.el("input", null, { type: "checkbox", "data-scope": scope, "data-right": r[0],
                                            "aria-label": scope + " " + r[1].toLowerCase() + " on " + label,
                                            title: scope + " " + r[1].toLowerCase() });
          b.checked = !!(row[scope] && row[scope][r[0]]);
          set.appendChild(b);
        });
        td.appendChild(set);
      });
      tr.appendChild(td);
      tr.appendChild(PxqRights.rowButtons(tr, label));
      rightsBody.appendChild(tr);
    });
  }

  // Tells the page's other sections (the user management's role choice) that the roles changed.
  function rolesChanged() { document.dispatchEvent(new CustomEvent("rudev:roles-changed")); }

  // The posted rows: every row of the rights table with its flags.
  function postedRows() {
    return Array.prototype.map.call(rightsBody.querySelectorAll("tr[data-access]"), function (tr) {
      var row = { AccessID: tr.getAttribute("data-access"), Title: tr.getAttribute("data-title"),
                  Url: tr.getAttribute("data-url"), ParentID: tr.getAttribute("data-parent"), AllowStatus: false };
      SCOPES.forEach(function (scope) {
        row[scope] = {};
        RIGHTS.forEach(function (r) {
          row[scope][r[0]] = tr.querySelector("input[data-scope=" + scope + "][data-right=" + r[0] + "]").checked;
        });
      });
      return row;
    });
  }

  function closeForm() { form.hidden = true; formStatus(""); editing = null; }
  function closeConfirm() { confirmBox.hidden = true; pending = null; }

  function openForm(role, saved, how) {
    mode = how;
    editing = role || {};
    field("rm-form-title").textContent = how === "create" ? "New role" : "Change role " + (editing._id || "");
    field("rm-id").value = shortId(editing._id);
    field("rm-id").readOnly = how !== "create";
    field("rm-title-input").value = editing.Title || "";
    field("rm-enable").checked = how === "create" ? true : !!editing.Enable;
    field("rm-owner").checked = !!editing.IsPartOfInitiativeOwner;
    field("rm-admin").checked = !!editing.IsPartOfAdmin;
    ["rm-id", "rm-title-input"].forEach(function (id) { RudEv.showFieldError(id, ""); });
    formStatus("");
    fillRights(saved);
    form.hidden = false;
    field(how === "create" ? "rm-id" : "rm-title-input").focus();
  }

  function actionButton(text, label, cls, click) {
    var b = RudEv.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function load() {
    return RudEv.post("acl/getrolelist").then(function (res) {
      var list = RudEv.data(res) || [];
      rows.textContent = "";
      if (!list.length) { tableMessage(rows, 5, "No roles yet."); return; }
      list.forEach(function (r) {
        var tr = RudEv.el("tr", null, { "data-id": r._id, "data-in-use": r.IsAvailableUser ? "true" : "false" });
        [r._id, r.title, r.enable ? "Yes" : "No", r.IsAvailableUser ? "Yes" : "No"].forEach(function (t) {
          tr.appendChild(RudEv.el("td", t === undefined || t === null ? "" : String(t)));
        });
        var acts = RudEv.el("td", null, { "class": "actions" });
        var name = "role " + (r.title || r._id);
        if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function (b) { edit(r._id, b); }));
        if (can("delete")) acts.appendChild(actionButton("Remove", "Remove " + name, "button-danger", function () { askRemoval(r); }));
        tr.appendChild(acts);
        rows.appendChild(tr);
      });
    }).catch(function (e) { tableMessage(rows, 5, e.message); });
  }

  function edit(id, button) {
    status("");
    closeConfirm();
    RudEv.busy(button, Promise.all([loadMenuItems(), RudEv.post("acl/getrole", { Id: id })]).then(function (got) {
      menuItems = got[0];
      var data = RudEv.data(got[1]) || {};
      if (!data.GroupData || !data.GroupData._id) throw new Error("The role " + id + " was not found; it may have been removed.");
      openForm(data.GroupData, data.AccessibilityData || [], "update");
    }).catch(function (e) { status(e.message, "error"); }));
  }

  function askRemoval(r) {
    status("");
    pending = r;
    var name = "\u201c" + (r.title || r._id) + "\u201d (" + r._id + ")";
    field("rm-confirm-text").textContent = r.IsAvailableUser
      ? "Users hold the role " + name + ": they keep the role's name but lose its rights. Remove it?"
      : "Remove the role " + name + "?";
    confirmBox.hidden = false;
    field("rm-confirm-no").focus();
  }

  function remove() {
    var r = pending;
    if (!r) return;
    RudEv.busy("rm-confirm-yes", RudEv.post("acl/removerole", { Id: r._id }).then(function (res) {
      closeConfirm();
      if (res === null) throw new Error("The role " + r._id + " was not found; it may have been removed already.");
      RudEv.data(res);
      status("Removed the role \u201c" + (r.title || r._id) + "\u201d.", "ok");
      if (editing && editing._id === r._id) closeForm();
      rolesChanged();
      return load();
    }).catch(function (e) { closeConfirm(); status(e.message, "error"); }));
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var id = field("rm-id").value.trim(), title = field("rm-title-input").value.trim();
    var badId = !id ? "Enter the role's ID." : (/[^A-Za-z0-9 _-]/.test(id) ? "Use letters, digits, blanks, \"_\" and \"-\" only." : "");
    RudEv.showFieldError("rm-id", badId);
    RudEv.showFieldError("rm-title-input", title ? "" : "Enter a title.");
    if (badId || !title) return;
    var data = { _id: id, Title: title, Enable: field("rm-enable").checked,
                 IsPartOfInitiativeOwner: field("rm-owner").checked, IsPartOfAdmin: field("rm-admin").checked };
    formStatus("Saving\u2026", "notice");
    RudEv.busy("rm-save", RudEv.post("acl/saverole", { Mode: mode, Data: data, Accessibility: postedRows() }).then(function (res) {
      if (res && res.IsError && res.Data && res.Data.Field === "_id") { RudEv.showFieldError("rm-id", res.Message); formStatus(""); return; }
      if (res && res.IsError && res.Data && res.Data.Reason) throw new Error(res.Message + ": " + res.Data.Reason);
      RudEv.data(res);
      closeForm();
      status("Saved the role \u201c" + title + "\u201d (RB_" + id.toUpperCase() + ").", "ok");
      rolesChanged();
      return load();
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  // Writes the workbook on the server and offers it for download below the buttons.
  field("rm-export").addEventListener("click", function () {
    status("Writing the role workbook\u2026", "notice");
    field("rm-download").hidden = true;
    RudEv.busy("rm-export", RudEv.post("acl/exportxlsrolemanagemet").then(function (res) {
      var name = RudEv.data(res);
      var link = field("rm-download-link");
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.textContent = name;
      field("rm-download").hidden = false;
      status("");
    }).catch(function (e) { status(e.message, "error"); }));
  });

  field("rm-new").hidden = !can("create");
  field("rm-new").addEventListener("click", function () {
    status("");
    closeConfirm();
    RudEv.busy("rm-new", loadMenuItems().then(function (items) {
      menuItems = items;
      openForm(null, [], "create");
    }).catch(function (e) { status(e.message, "error"); }));
  });
  field("rm-cancel").addEventListener("click", closeForm);
  field("rm-confirm-no").addEventListener("click", function () { closeConfirm(); status("The role was kept.", "notice"); });
  field("rm-confirm-yes").addEventListener("click", remove);
  field("rm-refresh").addEventListener("click", function () { status(""); RudEv.busy("rm-refresh", load()); });
  load();
})();
