// The role management of the configuration page: lists the roles with whether a user holds them, creates
// and changes one with its rights on every menu item, removes one, and exports the role workbook, through
// the acl routes. Buttons show only for the rights the page was given.
(function () {
  "use strict";
  var part = document.getElementById("role-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var field = function (id) { return document.getElementById(id); };
  var rows = field("rm-rows");
  var form = field("rm-form");
  var rightsBody = field("rm-rights-rows");
  var mode = "create";
  var menuItems = null;  // the menu items, loaded once per form opening
  var SCOPES = ["Global", "Region", "Country"];
  var RIGHTS = [["Create", "Create"], ["Read", "Read"], ["Update", "Change"], ["Delete", "Remove"], ["Owned", "Own"],
                ["Curtain", "Curtain"], ["Upload", "Upload"]];

  function status(text, kind) { WebCb.showStatus("rm-status", text, kind); }
  function formStatus(text, kind) { WebCb.showStatus("rm-form-status", text, kind); }

  // Sets a row's boxes: every right, only "Open" and "Read", or none.
  function setRow(tr, how) {
    Array.prototype.forEach.call(tr.querySelectorAll("input[type=checkbox]"), function (b) {
      var right = b.getAttribute("data-right");
      b.checked = how === "all" || (how === "read" && (right === "AllowStatus" || right === "Read"));
    });
  }
  function setEveryRow(how) { Array.prototype.forEach.call(rightsBody.querySelectorAll("tr[data-access]"), function (tr) { setRow(tr, how); }); }
  field("rm-preset-read").addEventListener("click", function () { setEveryRow("read"); });
  field("rm-preset-admin").addEventListener("click", function () { setEveryRow("all"); });
  field("rm-preset-none").addEventListener("click", function () { setEveryRow("none"); });

  function shortId(id) { return String(id || "").replace(/^CB_/, ""); }

  function closeForm() { form.hidden = true; formStatus(""); }

  function loadMenuItems() {
    return WebCb.post("acl/getrolemenulist").then(function (res) { return WebCb.data(res) || []; });
  }

  // The form's rights table: one row per menu item, then the role's rows of items the menu no longer has.
  function fillRights(saved) {
    var byAccess = {};
    (saved || []).forEach(function (r) { if (!(r.AccessID in byAccess)) byAccess[r.AccessID] = r; });
    var items = (menuItems || []).map(function (m) {
      return { AccessID: m._id, Title: m.title || m._id, Url: m.url || "", ParentID: m.parentid || "" };
    });
    var known = {};
    items.forEach(function (i) { known[i.AccessID] = true; });
    (saved || []).forEach(function (r) {
      if (!known[r.AccessID]) { known[r.AccessID] = true; items.push({ AccessID: r.AccessID, Title: r.Title, Url: r.Url, ParentID: r.ParentID }); }
    });
    rightsBody.textContent = "";
    if (!items.length) { WebCb.tableMessage(rightsBody, 4, "There are no menu items to give rights on."); return; }
    // Each page under the page it belongs to in the menu, by name.
    var titles = {};
    items.forEach(function (i) { titles[i.AccessID] = i.Title || i.AccessID; });
    var children = {}, tops = [];
    items.forEach(function (i) {
      if (i.ParentID && titles[i.ParentID] && i.ParentID !== i.AccessID) (children[i.ParentID] = children[i.ParentID] || []).push(i);
      else tops.push(i);
    });
    var ordered = [];
    (function walk(list, depth) {
      list.forEach(function (i) { ordered.push({ item: i, depth: depth }); if (children[i.AccessID] && depth < 4) walk(children[i.AccessID], depth + 1); });
    })(tops, 0);
    ordered.forEach(function (e) {
      var item = e.item, row = byAccess[item.AccessID] || {};
      var tr = WebCb.el("tr", null, { "data-access": item.AccessID, "data-title": item.Title || "",
                                      "data-url": item.Url || "", "data-parent": item.ParentID || "",
                                      "class": e.depth ? "rights-child" : "rights-top" });
      var label = item.Title || item.AccessID;
      var name = WebCb.el("th", label, { scope: "row", title: item.AccessID });
      if (e.depth) name.style.paddingLeft = (0.6 + 1.1 * e.depth) + "rem";
      tr.appendChild(name);
      var open = WebCb.el("td");
      var box = WebCb.el("input", null, { type: "checkbox", "data-right": "AllowStatus", "aria-label": "Open " + label });
      box.checked = !!row.AllowStatus;
      open.appendChild(box);
      tr.appendChild(open);
      // The rights as a small grid under the header's words: one line per scope.
      var td = WebCb.el("td");
      SCOPES.forEach(function (scope) {
        var set = WebCb.el("div", null, { "class": "right-set", role: "group", "aria-label": scope + " rights on " + label });
        set.appendChild(WebCb.el("span", scope, { "class": "right-scope" }));
        RIGHTS.forEach(function (r) {
          var b = WebCb.el("input", null, { type: "checkbox", "data-scope": scope, "data-right": r[0],
                                            "aria-label": scope + " " + r[1].toLowerCase() + " on " + label, title: scope + " " + r[1].toLowerCase() });
          b.checked = !!(row[scope] && row[scope][r[0]]);
          set.appendChild(b);
        });
        td.appendChild(set);
      });
      tr.appendChild(td);
      var acts = WebCb.el("td", null, { "class": "actions" });
      [["All", "all"], ["None", "none"]].forEach(function (a) {
        var b = WebCb.el("button", a[0], { type: "button", "class": "button button-quiet button-small",
                                            "aria-label": (a[1] === "all" ? "Every right on " : "No right on ") + label });
        b.addEventListener("click", function () { setRow(tr, a[1]); });
        acts.appendChild(b);
      });
      tr.appendChild(acts);
      rightsBody.appendChild(tr);
    });
  }

  // Tells the page's other parts (the user management's role choice) that the roles changed.
  function rolesChanged() { document.dispatchEvent(new CustomEvent("webcb:roles-changed")); }

  // The posted rows: every row of the rights table with its flags.
  function postedRows() {
    return Array.prototype.map.call(rightsBody.querySelectorAll("tr[data-access]"), function (tr) {
      var row = { AccessID: tr.getAttribute("data-access"), Title: tr.getAttribute("data-title"),
                  Url: tr.getAttribute("data-url"), ParentID: tr.getAttribute("data-parent"),
                  AllowStatus: tr.querySelector("input[data-right=AllowStatus]").checked };
      SCOPES.forEach(function (scope) {
        row[scope] = {};
        RIGHTS.forEach(function (r) {
          row[scope][r[0]] = tr.querySelector("input[data-scope=" + scope + "][data-right=" + r[0] + "]").checked;
        });
      });
      return row;
    });
  }

  function openForm(role, saved, how) {
    mode = how;
    role = role || {};
    field("rm-form-title").textContent = how === "create" ? "New role" : "Change role " + (role._id || "");
    field("rm-id").value = shortId(role._id);
    field("rm-id").readOnly = how !== "create";
    field("rm-title-input").value = role.Title || "";
    field("rm-enable").checked = how === "create" ? true : !!role.Enable;
    field("rm-owner").checked = !!role.IsPartOfInitiativeOwner;
    ["rm-id", "rm-title-input"].forEach(function (id) { WebCb.showFieldError(id, ""); });
    formStatus("");
    fillRights(saved);
    form.hidden = false;
    field(how === "create" ? "rm-id" : "rm-title-input").focus();
  }

  function actionButton(text, label, cls, click) {
    var b = WebCb.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function load() {
    if (!can("read")) { WebCb.tableMessage(rows, 5, "You may not read the roles."); return Promise.resolve(); }
    return WebCb.post("acl/getrolelist").then(function (res) {
      var list = WebCb.data(res) || [];
      rows.textContent = "";
      if (!list.length) { WebCb.tableMessage(rows, 5, "No roles yet."); return; }
      list.forEach(function (r) {
        var tr = WebCb.el("tr", null, { "data-id": r._id, "data-in-use": r.IsAvailableUser ? "true" : "false" });
        [r._id, r.title, r.enable ? "Yes" : "No", r.IsAvailableUser ? "Yes" : "No"].forEach(function (t) {
          tr.appendChild(WebCb.el("td", t === undefined || t === null ? "" : t));
        });
        var acts = WebCb.el("td", null, { "class": "actions" });
        var name = "role " + (r.title || r._id);
        if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function (b) { edit(r._id, b); }));
        if (can("delete")) acts.appendChild(actionButton("Remove", "Remove " + name, "button-danger", function (b) { remove(r, b); }));
        tr.appendChild(acts);
        rows.appendChild(tr);
      });
    }).catch(function (e) { WebCb.tableMessage(rows, 5, e.message); });
  }

  function edit(id, button) {
    status("");
    WebCb.busy(button, Promise.all([loadMenuItems(), WebCb.post("acl/getrole", { Id: id })]).then(function (got) {
      menuItems = got[0];
      var data = WebCb.data(got[1]) || {};
      if (!data.GroupData || !data.GroupData._id) throw new Error("The role " + id + " was not found; it may have been removed.");
      openForm(data.GroupData, data.AccessibilityData || [], "update");
    }).catch(function (e) { status(e.message, "error"); }));
  }

  function remove(r, button) {
    if (!WebCb.confirmRemoval("the role \u201c" + (r.title || r._id) + "\u201d")) return;
    WebCb.busy(button, WebCb.post("acl/removerole", { Id: r._id }).then(function (res) {
      if (res === null) throw new Error("The role " + r._id + " was not found; it may have been removed already.");
      WebCb.data(res);
      status("Removed the role \u201c" + (r.title || r._id) + "\u201d.", "ok");
      rolesChanged();
      return load();
    }).catch(function (e) { status(e.message, "error"); }));
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var id = field("rm-id").value.trim(), title = field("rm-title-input").value.trim();
    var badId = !id ? "Enter the role's ID." : (/[^A-Za-z0-9_-]/.test(id) ? "Use letters, digits, \"_\" and \"-\" only." : "");
    WebCb.showFieldError("rm-id", badId);
    WebCb.showFieldError("rm-title-input", title ? "" : "Enter a title.");
    if (badId || !title) return;
    var data = { _id: id, Title: title, Enable: field("rm-enable").checked,
                 IsPartOfInitiativeOwner: field("rm-owner").checked };
    formStatus("Saving…", "notice");
    WebCb.busy("rm-save", WebCb.post("acl/saverole", { Mode: mode, Data: data, Accessibility: postedRows() }).then(function (res) {
      if (res && res.IsError && res.Data && res.Data.Field === "_id") { WebCb.showFieldError("rm-id", res.Message); formStatus(""); return; }
      WebCb.data(res);
      closeForm();
      status("Saved the role \u201c" + title + "\u201d (CB_" + id.toUpperCase() + ").", "ok");
      rolesChanged();
      return load();
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  // Writes a workbook on the server and offers it for download below the buttons.
  function download(button, route, what) {
    status("Writing the " + what + "…", "notice");
    field("rm-download").hidden = true;
    WebCb.busy(button, WebCb.post(route).then(function (res) {
      var name = WebCb.data(res);
      var link = field("rm-download-link");
      link.href = "/web-cb/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.textContent = name;
      field("rm-download-label").textContent = "The " + what + " is ready: ";
      field("rm-download").hidden = false;
      status("");
      link.click();
    }).catch(function (e) { status(e.message, "error"); }));
  }
  field("rm-export").addEventListener("click", function () { download("rm-export", "acl/exportxlsrolemanagemet", "role workbook"); });
  field("rm-metrics").addEventListener("click", function () { download("rm-metrics", "acl/getrolemetricsreport", "role metrics report"); });

  field("rm-new").hidden = !can("create");
  field("rm-export").hidden = !can("read");
  field("rm-metrics").hidden = !can("read");
  field("rm-new").addEventListener("click", function () {
    status("");
    WebCb.busy("rm-new", loadMenuItems().then(function (items) {
      menuItems = items;
      openForm(null, [], "create");
    }).catch(function (e) { status(e.message, "error"); }));
  });
  field("rm-cancel").addEventListener("click", closeForm);
  field("rm-refresh").addEventListener("click", function () { WebCb.busy("rm-refresh", load()); });
  load();
})();
