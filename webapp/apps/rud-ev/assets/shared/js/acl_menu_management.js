// The menu management of the configuration page: lists rud-ev's menu items (sorted by a column, filtered
// by the search field), and creates, changes and removes one (after a confirmation) through the acl
// routes. Buttons show only for the rights the page was given; the server checks them again.
(function () {
  "use strict";
  var part = document.getElementById("menu-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var field = function (id) { return document.getElementById(id); };
  var rows = field("mm-rows");
  var form = field("mm-form");
  var search = field("mm-search");
  var confirmBox = field("mm-confirm");
  var mode = "create";
  var items = [];
  var sortKey = "index", sortDir = 1;
  var pending = null;  // the item a confirmation is asked for

  function status(text, kind) { RudEv.showStatus("mm-status", text, kind); }
  function formStatus(text, kind) { RudEv.showStatus("mm-form-status", text, kind); }
  function tableMessage(text) {
    rows.textContent = "";
    var tr = RudEv.el("tr", null, { "data-message": "" });
    tr.appendChild(RudEv.el("td", text, { colspan: "8" }));
    rows.appendChild(tr);
  }

  function closeForm() { form.hidden = true; formStatus(""); }
  function closeConfirm() { confirmBox.hidden = true; pending = null; }

  function openForm(item, how) {
    closeConfirm();
    mode = how;
    item = item || {};
    field("mm-form-title").textContent = how === "create" ? "New menu item" : "Change menu item " + (item._id || "");
    field("mm-id").value = item._id || "";
    field("mm-id").readOnly = how !== "create";
    field("mm-title-input").value = item.Title || "";
    field("mm-url").value = item.Url || "";
    field("mm-parent").value = item.ParentId || "";
    field("mm-index").value = item.Index === undefined ? 0 : item.Index;
    field("mm-category").value = item.Category === undefined ? 2 : item.Category;
    for (var i = 1; i <= 4; i++) field("mm-special" + i).value = item["SpecialAccess" + i] || "";
    field("mm-enable").checked = how === "create" ? true : !!item.Enable;
    field("mm-grant-field").hidden = how !== "create";
    field("mm-grant-admin").checked = true;
    ["mm-id", "mm-title-input", "mm-index", "mm-category"].forEach(function (id) { RudEv.showFieldError(id, ""); });
    formStatus("");
    form.hidden = false;
    field(how === "create" ? "mm-id" : "mm-title-input").focus();
  }

  function wholeNumber(id) {
    var text = String(field(id).value).trim();
    if (!/^-?\d+$/.test(text)) { RudEv.showFieldError(id, "Enter a whole number."); return null; }
    RudEv.showFieldError(id, "");
    return Number(text);
  }

  function actionButton(text, label, cls, click) {
    var b = RudEv.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function cellText(m, key) {
    if (key === "id") return m._id || m.id || "";
    if (key === "enable") return m.enable ? "Yes" : "No";
    var v = m[key];
    return v === undefined || v === null ? "" : String(v);
  }

  function compare(a, b) {
    var head = part.querySelector("#mm-table th[data-key=\"" + sortKey + "\"]");
    var x = cellText(a, sortKey), y = cellText(b, sortKey);
    var c = head && head.hasAttribute("data-number") ? Number(x) - Number(y) : x.localeCompare(y, undefined, { sensitivity: "base" });
    return c * sortDir;
  }

  // Draws the items in the chosen order, the rows the search does not match hidden.
  function draw() {
    rows.textContent = "";
    if (!items.length) { tableMessage("No menu items yet."); return; }
    var words = search.value.trim().toLowerCase();
    var shown = 0;
    items.slice().sort(compare).forEach(function (m) {
      var tr = RudEv.el("tr", null, { "data-id": cellText(m, "id") });
      ["id", "title", "url", "parentid", "index", "category", "enable"].forEach(function (key) {
        tr.appendChild(RudEv.el("td", cellText(m, key), key === "index" || key === "category" ? { "class": "number" } : null));
      });
      var acts = RudEv.el("td", null, { "class": "actions" });
      var name = "menu item " + (m.title || cellText(m, "id"));
      if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function () { edit(cellText(m, "id")); }));
      if (can("delete")) acts.appendChild(actionButton("Remove", "Remove " + name, "button-danger", function () { askRemoval(m); }));
      tr.appendChild(acts);
      var text = [cellText(m, "id"), cellText(m, "title"), cellText(m, "url"), cellText(m, "parentid")].join(" ").toLowerCase();
      tr.hidden = !!words && text.indexOf(words) < 0;
      if (!tr.hidden) shown++;
      rows.appendChild(tr);
    });
    if (!shown) {
      var none = RudEv.el("tr", null, { "data-message": "" });
      none.appendChild(RudEv.el("td", "No menu item matches \u201c" + search.value.trim() + "\u201d.", { colspan: "8" }));
      rows.appendChild(none);
    }
  }

  function load() {
    return RudEv.post("acl/getmenulist").then(function (res) {
      items = RudEv.data(res) || [];
      draw();
    }).catch(function (e) { items = []; tableMessage(e.message); });
  }

  function edit(id) {
    status("");
    RudEv.post("acl/getmenu", { Id: id }).then(function (res) {
      openForm(RudEv.data(res), "update");
    }).catch(function (e) { status(e.message, "error"); });
  }

  function askRemoval(m) {
    closeForm();
    status("");
    pending = m;
    field("mm-confirm-text").textContent = "Remove the menu item \u201c" + (m.title || cellText(m, "id")) +
        "\u201d? Its sub-items and the roles' rights on it stay.";
    confirmBox.hidden = false;
    field("mm-confirm-no").focus();
  }

  function remove() {
    var m = pending;
    if (!m) return;
    var id = cellText(m, "id"), name = m.title || id;
    RudEv.busy("mm-confirm-yes", RudEv.post("acl/removemenu", { Id: id }).then(function (res) {
      closeConfirm();
      if (res === null) throw new Error("The menu item " + id + " was not found; it may have been removed already.");
      RudEv.data(res);
      status("Removed the menu item \u201c" + name + "\u201d.", "ok");
      return load();
    }).catch(function (e) { closeConfirm(); status(e.message, "error"); return load(); }));
  }

  // Gives the seeded administrator role every right on the item: the role saved as it is stored (its
  // rows as read, a row for each item it is granted without one, so that nothing it opens is lost; rows
  // of items the menu no longer holds left out, as the role save refuses them) with a row for the item
  // added.
  var ADMIN_ROLE = "RB_ADMIN";
  function grantAdministrator(accessID, item) {
    return Promise.all([RudEv.post("acl/getrole", { Id: ADMIN_ROLE }), RudEv.post("acl/getrolemenulist")]).then(function (got) {
      var d = RudEv.data(got[0]) || {}, role = d.GroupData, known = {};
      (RudEv.data(got[1]) || []).forEach(function (m) { known[m._id] = true; });
      known[accessID] = true;
      if (!role || role._id !== ADMIN_ROLE) throw new Error("the role " + ADMIN_ROLE + " was not found");
      var rows = (d.AccessibilityData || []).filter(function (r) { return known[r.AccessID]; }), have = {};
      rows.forEach(function (r) { have[r.AccessID] = true; });
      var scope = function (all) {
        return { Create: all, Read: true, Update: all, Delete: all, Owned: false, Curtain: all, Upload: all, Masked: false };
      };
      var none = { Create: false, Read: false, Update: false, Delete: false, Owned: false, Curtain: false, Upload: false, Masked: false };
      (role.Grants || []).forEach(function (g) {
        if (g.AccessID && known[g.AccessID] && !have[g.AccessID]) {
          have[g.AccessID] = true;
          rows.push({ AccessID: g.AccessID, Title: "", Url: "", ParentID: "", AllowStatus: true, Global: scope(false), Region: none, Country: none });
        }
      });
      if (!have[accessID])
        rows.push({ AccessID: accessID, Title: item.Title, Url: item.Url, ParentID: item.ParentId, AllowStatus: true,
                    Global: scope(true), Region: none, Country: none });
      var data = { _id: ADMIN_ROLE.replace(/^RB_/, ""), Title: role.Title || "", Enable: !!role.Enable,
                   IsPartOfInitiativeOwner: !!role.IsPartOfInitiativeOwner, IsPartOfAdmin: !!role.IsPartOfAdmin };
      return RudEv.post("acl/saverole", { Mode: "update", Data: data, Accessibility: rows });
    }).then(function (res) {
      if (res && res.IsError) throw new Error(res.Message + (res.Data && res.Data.Reason ? ": " + res.Data.Reason : ""));
      RudEv.data(res);
      document.dispatchEvent(new CustomEvent("rudev:roles-changed"));
    });
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var id = field("mm-id").value.trim();
    var title = field("mm-title-input").value.trim();
    // A new item needs its id: one of this application's begins with "RB" (the server refuses any other).
    var idOk = mode !== "create" || /^rb/i.test(id);
    RudEv.showFieldError("mm-id", idOk ? "" : id ? "A menu item of this application has an ID beginning with \u201cRB\u201d."
                                              : "Enter an ID beginning with \u201cRB\u201d.");
    RudEv.showFieldError("mm-title-input", title ? "" : "Enter a title.");
    var index = wholeNumber("mm-index"), category = wholeNumber("mm-category");
    if (!idOk || !title || index === null || category === null) return;
    var item = { _id: id, Title: title, Url: field("mm-url").value.trim(), ParentId: field("mm-parent").value.trim(),
                 Index: index, Category: category, Enable: field("mm-enable").checked };
    for (var i = 1; i <= 4; i++) item["SpecialAccess" + i] = field("mm-special" + i).value.trim();
    formStatus("Saving\u2026", "notice");
    var creating = mode === "create", grant = creating && field("mm-grant-admin").checked;
    RudEv.busy("mm-save", RudEv.post("acl/savemenu", { Mode: mode, Data: item }).then(function (res) {
      RudEv.data(res);
      closeForm();
      return load().then(function () {
        var made = id;
        var saved = "Saved the menu item \u201c" + title + "\u201d" + (made ? " (" + made + ")." : ".");
        if (!creating) { status(saved, "ok"); return; }
        if (!grant || !made) {
          status(saved + " No role has a right on it yet, so it shows in nobody's top menu: give a role the right on" +
                 " the Roles tab.", "notice");
          return;
        }
        return grantAdministrator(made, item).then(function () {
          status(saved + " The administrator role (RB_ADMIN) has every right on it.", "ok");
        }, function (e) {
          status(saved + " The administrator role did not get the right on it (" + e.message + "): give it on the" +
                 " Roles tab, or the item shows in nobody's top menu.", "error");
        });
      });
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  Array.prototype.forEach.call(part.querySelectorAll("#mm-table th[data-key]"), function (th) {
    th.querySelector("button").addEventListener("click", function () {
      var key = th.getAttribute("data-key");
      sortDir = key === sortKey ? -sortDir : 1;
      sortKey = key;
      Array.prototype.forEach.call(part.querySelectorAll("#mm-table th[data-key]"), function (h) {
        h.setAttribute("aria-sort", h === th ? (sortDir > 0 ? "ascending" : "descending") : "none");
      });
      draw();
    });
  });
  search.addEventListener("input", draw);
  field("mm-new").hidden = !can("create");
  field("mm-new").addEventListener("click", function () { status(""); openForm(null, "create"); });
  field("mm-cancel").addEventListener("click", closeForm);
  field("mm-confirm-no").addEventListener("click", function () { closeConfirm(); status("The menu item was kept.", "notice"); });
  field("mm-confirm-yes").addEventListener("click", remove);
  field("mm-refresh").addEventListener("click", function () { status(""); RudEv.busy("mm-refresh", load()); });
  load();
})();
