// The menu section of the access page: lists, adds, edits and removes the application's menu items.
(function () {
  "use strict";

  // An address as a person reads it: a page of the application ("/modules/default?key=<sealed key>")
  // as "page link", any other address as it is.
  function shownAddress(url) {
    url = url ? String(url) : "";
    return /\/modules\/default\?key=/.test(url) ? "page link (" + url.split("?")[0] + ")" : url;
  }
  var D = window.DuvEv;
  var $ = function (id) { return document.getElementById(id); };
  var status = $("mm-status"), form = $("mm-form"), error = $("mm-error");

  function say(text) { status.textContent = text || ""; }
  // The message under the form: what was saved or removed.
  function done(text) { D.formStatus("mm-form-status", text, "ok"); }
  function fail(text) { error.textContent = text || ""; error.hidden = !text; }

  function load() {
    D.post("acl/getmenulist", { Key: D.pageKey() }).then(function (res) {
      var items = D.data(res) || [];
      var body = $("mm-rows");
      if (items.length) body.textContent = "";
      else D.tableMessage(body, 6, "No menu items yet.");
      var titles = {};
      items.forEach(function (it) { titles[it.id || it._id] = it.title; });
      items.forEach(function (it) {
        var tr = D.el("tr", null, { "data-id": it.id || it._id });
        var parent = it.parentid ? (titles[it.parentid] || it.parentid) : "";
        [it.title || it.id || it._id, it.url, parent, it.index, it.enable ? "Yes" : "No"].forEach(function (v, i) {
          var c = D.cell(tr, i === 1 ? shownAddress(v) : v);
          // A page's address carries its sealed page key: the cell names the page and keeps the whole
          // address as its tooltip.
          if (i === 1 && v && shownAddress(v) !== v) c.title = v;
        });
        var td = D.el("td", null, { "class": "actions" });
        var edit = D.el("button", "Edit", { type: "button", "class": "button button-quiet" });
        edit.addEventListener("click", function () { open(it.id || it._id); });
        var remove = D.el("button", "Remove", { type: "button", "class": "button button-danger" });
        remove.addEventListener("click", function () { removeItem(it.id || it._id, it.title, remove); });
        td.appendChild(edit);
        td.appendChild(remove);
        tr.appendChild(td);
        body.appendChild(tr);
      });
      $("mm-table").setAttribute("data-loaded", "1");
      say("");
    }).catch(function (e) { say(e.message); });
  }

  function show(mode, item) {
    $("mm-mode").value = mode;
    $("mm-form-title").textContent = mode === "create" ? "New menu item" : "Edit menu item";
    $("mm-id").value = item._id || "";
    $("mm-id").readOnly = mode !== "create";
    $("mm-title-input").value = item.Title || "";
    $("mm-url").value = item.Url || "";
    $("mm-parent").value = item.ParentId || "";
    $("mm-index").value = item.Index || 0;
    $("mm-category").value = item.Category || 2;
    $("mm-enable").checked = mode === "create" ? true : !!item.Enable;
    fail("");
    D.clearFieldErrors(form);
    D.formStatus("mm-form-status", "");
    form.hidden = false;
    $("mm-id").focus();
  }

  function open(id) {
    D.post("acl/getmenu2", { Id: id }).then(function (res) { show("edit", D.data(res) || {}); })
      .catch(function (e) { say(e.message); });
  }

  function removeItem(id, title, button) {
    if (!window.confirm("Remove the menu item " + (title || id) + "?")) return;
    D.busy(button, D.post("acl/removemenu", { Id: id })).then(function (res) {
      D.data(res);
      if (!form.hidden && $("mm-id").value === id) form.hidden = true;
      done("Removed the menu item " + (title || id) + ".");
      load();
    }).catch(function (e) { D.formStatus("mm-form-status", e.message, "failed"); });
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var id = $("mm-id").value.trim(), title = $("mm-title-input").value.trim();
    if (!id || !title) { fail("Please give the item an ID and a title."); return; }
    var item = {
      _id: id, Title: title, Url: $("mm-url").value.trim(), ParentId: $("mm-parent").value.trim(),
      Index: Number($("mm-index").value || 0), Category: Number($("mm-category").value || 0),
      Enable: $("mm-enable").checked
    };
    fail("");
    var mode = $("mm-mode").value;
    D.busy("mm-save", D.post("acl/savemenu", { Mode: mode, Data: item })).then(function (res) {
      D.data(res);
      form.hidden = true;
      done((mode === "create" ? "Added the menu item " : "Saved the menu item ") + title +
           (item.Url ? " (" + item.Url + ")" : "") + ".");
      load();
    }).catch(function (e) { fail(e.message); });
  });
  $("mm-new").addEventListener("click", function () { show("create", {}); });
  $("mm-cancel").addEventListener("click", function () { form.hidden = true; });
  $("mm-refresh").addEventListener("click", load);
  load();
})();
