// The user management of the configuration page: lists web-cb's users, gives a person a web-cb role with
// their details and a password, takes web-cb's roles away from an account, and exports the user workbook,
// through the acl routes. Buttons show only for the rights the page was given.
(function () {
  "use strict";
  var part = document.getElementById("user-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var field = function (id) { return document.getElementById(id); };
  var rows = field("um-rows");
  var form = field("um-form");
  var mode = "create";
  var editing = null;      // the stored account being changed
  var references = null;   // {GroupList, RegionList}
  var titles = {};         // role id -> title

  function status(text, kind) { WebCb.showStatus("um-status", text, kind); }
  function formStatus(text, kind) { WebCb.showStatus("um-form-status", text, kind); }
  function closeForm() { form.hidden = true; formStatus(""); editing = null; }

  function webcbRole(groups) {
    return (groups || []).filter(function (g) { return /^CB_/.test(g); })[0] || "";
  }

  // A role saved or removed on the role management part: the choice is read again at the next use.
  document.addEventListener("webcb:roles-changed", function () { references = null; });

  function loadReferences() {
    if (references) return Promise.resolve(references);
    return WebCb.post("acl/getusermanagementreferences").then(function (res) {
      references = WebCb.data(res) || {};
      var role = field("um-role"), country = field("um-country");
      role.textContent = "";
      role.appendChild(WebCb.el("option", "Choose a role", { value: "" }));
      (references.GroupList || []).forEach(function (g) {
        titles[g._id] = g.title || g._id;
        role.appendChild(WebCb.el("option", (g.title || g._id) + " (" + g._id + ")", { value: g._id }));
      });
      country.textContent = "";
      country.appendChild(WebCb.el("option", "Global", { value: "", "data-code": "" }));
      var seen = {};
      (references.RegionList || []).forEach(function (r) {
        if (!r.Country || seen[r.Country]) return;
        seen[r.Country] = true;
        country.appendChild(WebCb.el("option", r.Country, { value: r.Country, "data-code": r.CountryCode || "" }));
      });
      return references;
    });
  }

  function openForm(user, how) {
    mode = how;
    editing = user;
    user = user || {};
    field("um-form-title").textContent = how === "create" ? "New user" : "Change user " + (user.loginid || "");
    field("um-login").value = user.loginid || "";
    field("um-fullname").value = user.fullname || "";
    field("um-firstname").value = user.firstname || "";
    field("um-lastname").value = user.lastname || "";
    field("um-email").value = user.email || "";
    field("um-role").value = webcbRole(user.groups);
    field("um-country").value = user.country || "";
    field("um-logintype").value = user.logintype === 1 ? "1" : "0";
    field("um-password").value = "";
    field("um-enable").checked = how === "create" ? true : !!user.enable;
    ["um-login", "um-email", "um-role", "um-password"].forEach(function (id) { WebCb.showFieldError(id, ""); });
    formStatus("");
    form.hidden = false;
    field("um-login").focus();
  }

  function actionButton(text, label, cls, click) {
    var b = WebCb.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function load() {
    if (!can("read")) { WebCb.tableMessage(rows, 7, "You may not read the users."); return Promise.resolve(); }
    return loadReferences().then(function () { return WebCb.post("acl/getuserlist"); }).then(function (res) {
      var list = WebCb.data(res) || [];
      rows.textContent = "";
      if (!list.length) { WebCb.tableMessage(rows, 7, "No users yet."); return; }
      list.forEach(function (u) {
        var role = webcbRole(u.groups);
        var tr = WebCb.el("tr", null, { "data-id": u._id, "data-login": u.loginid || "" });
        [u.loginid, u.fullname, u.email, titles[role] || role, u.country || "Global", u.enable ? "Yes" : "No"].forEach(function (t) {
          tr.appendChild(WebCb.el("td", t === undefined || t === null ? "" : t));
        });
        var acts = WebCb.el("td", null, { "class": "actions" });
        var name = "user " + (u.loginid || u._id);
        if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function (b) { edit(u._id, b); }));
        if (can("delete")) acts.appendChild(actionButton("Remove", "Remove " + name, "button-danger", function (b) { remove(u, b); }));
        tr.appendChild(acts);
        rows.appendChild(tr);
      });
    }).catch(function (e) { WebCb.tableMessage(rows, 7, e.message); });
  }

  function edit(id, button) {
    status("");
    WebCb.busy(button, Promise.all([loadReferences(), WebCb.post("acl/getuser", { Id: id })]).then(function (got) {
      openForm(WebCb.data(got[1]), "update");
    }).catch(function (e) { status(e.message, "error"); }));
  }

  function remove(u, button) {
    if (!WebCb.confirmRemoval("the web-cb roles of the user \u201c" + (u.loginid || u._id) + "\u201d")) return;
    WebCb.busy(button, WebCb.post("acl/removeuser", { Id: u._id }).then(function (res) {
      if (res === null) throw new Error("The user " + (u.loginid || u._id) + " was not found; it may have been removed already.");
      WebCb.data(res);
      status("Removed the user \u201c" + (u.loginid || u._id) + "\u201d from web-cb.", "ok");
      return load();
    }).catch(function (e) { status(e.message, "error"); }));
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var login = field("um-login").value.trim(), email = field("um-email").value.trim(), role = field("um-role").value;
    WebCb.showFieldError("um-login", login ? "" : "Enter a login ID.");
    var badMail = email && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email);
    WebCb.showFieldError("um-email", badMail ? "Enter an e-mail address such as name@bank.example." : "");
    WebCb.showFieldError("um-role", role ? "" : "Choose a role.");
    WebCb.showFieldError("um-password", "");
    if (!login || badMail || !role) return;
    var country = field("um-country");
    var chosen = country.options[country.selectedIndex];
    var previous = editing ? webcbRole(editing.groups) : "";
    var data = { LoginID: login, FullName: field("um-fullname").value.trim(), FirstName: field("um-firstname").value.trim(),
                 LastName: field("um-lastname").value.trim(), Email: email, Groups: [role],
                 Enable: field("um-enable").checked, Country: country.value,
                 CountryCode: chosen ? chosen.getAttribute("data-code") || "" : "",
                 LoginType: Number(field("um-logintype").value), Password: field("um-password").value };
    if (editing) data._id = editing._id;
    formStatus("Saving…", "notice");
    WebCb.busy("um-save", WebCb.post("acl/saveuser", { Mode: mode, Data: data, PreviousGroup: previous }).then(function (res) {
      if (res && res.IsError && res.Data && res.Data.Field) {
        var at = { LoginID: "um-login", Password: "um-password" }[res.Data.Field];
        if (at) { WebCb.showFieldError(at, res.Message); formStatus(""); return; }
      }
      WebCb.data(res);
      closeForm();
      status("Saved the user \u201c" + login + "\u201d.", "ok");
      return load();
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  // Writes a workbook on the server and offers it for download below the buttons.
  function download(button, route, what) {
    status("Writing the " + what + "…", "notice");
    field("um-download").hidden = true;
    WebCb.busy(button, WebCb.post(route).then(function (res) {
      var name = WebCb.data(res);
      var link = field("um-download-link");
      link.href = "/web-cb/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.textContent = name;
      field("um-download-label").textContent = "The " + what + " is ready: ";
      field("um-download").hidden = false;
      status("");
      link.click();
    }).catch(function (e) { status(e.message, "error"); }));
  }
  field("um-export").addEventListener("click", function () { download("um-export", "acl/exportxlsusermanagement", "user workbook"); });
  field("um-metrics").addEventListener("click", function () { download("um-metrics", "acl/getusermetricsreport", "user metrics report"); });

  field("um-new").hidden = !can("create");
  field("um-export").hidden = !can("read");
  field("um-metrics").hidden = !can("read");
  field("um-new").addEventListener("click", function () {
    status("");
    WebCb.busy("um-new", loadReferences().then(function () { openForm(null, "create"); })
      .catch(function (e) { status(e.message, "error"); }));
  });
  field("um-cancel").addEventListener("click", closeForm);
  field("um-refresh").addEventListener("click", function () { WebCb.busy("um-refresh", load()); });
  load();
})();
