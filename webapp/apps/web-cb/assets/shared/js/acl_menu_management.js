// The menu management of the configuration page: lists the menu items, and creates, changes and
// removes one through the acl routes. Buttons show only for the rights the page was given.
(function () {
  "use strict";
  var part = document.getElementById("menu-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var rows = document.getElementById("mm-rows");
  var form = document.getElementById("mm-form");
  var mode = "create";
  var field = function (id) { return document.getElementById(id); };

  function status(text, kind) { WebCb.showStatus("mm-status", text, kind); }
  function formStatus(text, kind) { WebCb.showStatus("mm-form-status", text, kind); }

  function closeForm() { form.hidden = true; formStatus(""); }

  function openForm(item, how) {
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
    ["mm-title-input", "mm-index", "mm-category"].forEach(function (id) { WebCb.showFieldError(id, ""); });
    formStatus("");
    form.hidden = false;
    field("mm-title-input").focus();
  }

  function wholeNumber(id) {
    var text = field(id).value.trim();
    if (!/^-?\d+$/.test(text)) { WebCb.showFieldError(id, "Enter a whole number."); return null; }
    WebCb.showFieldError(id, "");
    return Number(text);
  }

  function actionButton(text, label, cls, click) {
    var b = WebCb.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function load() {
    if (!can("read")) { WebCb.tableMessage(rows, 8, "You may not read the menu items."); return Promise.resolve(); }
    return WebCb.post("acl/getmenulist").then(function (res) {
      var list = WebCb.data(res) || [];
      rows.textContent = "";
      if (!list.length) { WebCb.tableMessage(rows, 8, "No menu items yet."); return; }
      list.forEach(function (m) {
        var tr = WebCb.el("tr", null, { "data-id": m._id });
        [m._id, m.title, m.url, m.parentid, m.index, m.category, m.enable ? "Yes" : "No"].forEach(function (t, i) {
          tr.appendChild(i === 2 ? WebCb.addressCell(t) : WebCb.el("td", t === undefined || t === null ? "" : t));
        });
        var acts = WebCb.el("td", null, { "class": "actions" });
        var name = "menu item " + (m.title || m._id);
        if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function () { edit(m._id); }));
        if (can("delete")) acts.appendChild(actionButton("Remove", "Remove " + name, "button-danger", function (b) { remove(m, b); }));
        tr.appendChild(acts);
        rows.appendChild(tr);
      });
    }).catch(function (e) { WebCb.tableMessage(rows, 8, e.message); });
  }

  function edit(id) {
    status("");
    WebCb.post("acl/getmenu", { Id: id }).then(function (res) {
      openForm(WebCb.data(res), "update");
    }).catch(function (e) { status(e.message, "error"); });
  }

  function remove(m, button) {
    if (!WebCb.confirmRemoval("the menu item \u201c" + (m.title || m._id) + "\u201d")) return;
    WebCb.busy(button, WebCb.post("acl/removemenu", { Id: m._id }).then(function (res) {
      if (res === null) throw new Error("The menu item " + m._id + " was not found; it may have been removed already.");
      WebCb.data(res);
      status("Removed the menu item \u201c" + (m.title || m._id) + "\u201d.", "ok");
      return load();
    }).catch(function (e) { status(e.message, "error"); }));
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var title = field("mm-title-input").value.trim();
    WebCb.showFieldError("mm-title-input", title ? "" : "Enter a title.");
    var index = wholeNumber("mm-index"), category = wholeNumber("mm-category");
    if (!title || index === null || category === null) return;
    var item = { _id: field("mm-id").value.trim(), Title: title, Url: field("mm-url").value.trim(),
                 ParentId: field("mm-parent").value.trim(), Index: index, Category: category,
                 Enable: field("mm-enable").checked };
    for (var i = 1; i <= 4; i++) item["SpecialAccess" + i] = field("mm-special" + i).value.trim();
    formStatus("Saving…", "notice");
    WebCb.busy("mm-save", WebCb.post("acl/savemenu", { Mode: mode, Data: item }).then(function (res) {
      WebCb.data(res);
      closeForm();
      status("Saved the menu item \u201c" + title + "\u201d" + (item._id ? " (" + item._id + ")." : "."), "ok");
      return load();
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  field("mm-new").hidden = !can("create");
  field("mm-new").addEventListener("click", function () { status(""); openForm(null, "create"); });
  field("mm-cancel").addEventListener("click", closeForm);
  field("mm-refresh").addEventListener("click", function () { WebCb.busy("mm-refresh", load()); });
  load();
})();
