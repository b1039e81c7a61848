// The portal's administration page: lists and forms for groups, users, menu items and applications,
// and the latest sessions. Every value from the server is shown as text, never as markup.
(function () {
  "use strict";

  var state = { apps: [], groups: [], users: [] };

  function $(id) { return document.getElementById(id); }

  function show(el, text) {
    if (!el) return;
    el.textContent = text || "";
    el.hidden = !text;
  }

  function call(route, body) {
    return fetch("/main/access/" + route, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body)
    }).then(function (r) {
      if (!r.ok) throw new Error("The server answered " + r.status + ".");
      return r.json();
    }).then(function (res) {
      if (!res) throw new Error("The server gave no answer.");
      if (res.Status !== "OK") throw new Error(res.Message || "The request failed.");
      return res.Data;
    });
  }

  function cell(tr, text) {
    var td = document.createElement("td");
    td.textContent = text === undefined || text === null ? "" : String(text);
    tr.appendChild(td);
    return td;
  }

  function actionCell(tr, label, actions) {
    var td = document.createElement("td");
    actions.forEach(function (a) {
      var b = document.createElement("button");
      b.type = "button";
      b.className = "button button-quiet button-small";
      b.textContent = a.text;
      b.setAttribute("aria-label", a.text + " " + label);
      b.addEventListener("click", a.run);
      td.appendChild(b);
    });
    tr.appendChild(td);
  }

  function fill(tbody, rows, empty, columns) {
    tbody.textContent = "";
    if (!rows.length) {
      var tr = document.createElement("tr");
      var td = cell(tr, empty);
      td.colSpan = columns;
      td.className = "hint";
      tbody.appendChild(tr);
    }
    rows.forEach(function (tr) { tbody.appendChild(tr); });
  }

  function choices(box, items, name, chosen) {
    box.textContent = "";
    items.forEach(function (item) {
      var label = document.createElement("label");
      label.className = "inline";
      var input = document.createElement("input");
      input.type = "checkbox";
      input.name = name;
      input.value = item.id;
      input.checked = chosen.indexOf(item.id) >= 0;
      label.appendChild(input);
      label.appendChild(document.createTextNode(" " + item.text));
      box.appendChild(label);
    });
    if (!items.length) {
      var p = document.createElement("p");
      p.className = "hint";
      p.textContent = "Nothing to choose yet.";
      box.appendChild(p);
    }
  }

  function checked(box) {
    return Array.prototype.filter.call(box.querySelectorAll("input[type=checkbox]"), function (i) { return i.checked; })
      .map(function (i) { return i.value; });
  }

  function when(t) {
    if (!t) return "";
    var d = new Date(t);
    return isNaN(d.getTime()) ? String(t) : d.toLocaleString();
  }

  function failed(errorEl) {
    return function (e) { show(errorEl, e.message || "The request failed."); };
  }

  function done(text) {
    show($("admin-status"), text);
  }

  function confirmed(text) {
    return window.confirm(text);
  }

  // ---- groups ----

  function groupForm(g) {
    g = g || {};
    $("group-id").value = g._id || "";
    $("group-title").value = g.Title || "";
    $("group-enable").checked = g._id ? !!g.Enable : true;
    $("group-form-title").textContent = g._id ? "Edit the group " + (g.Title || g._id) : "Add a group";
    choices($("group-apps"), state.apps.map(function (a) { return { id: a._id, text: a.Name || a._id }; }), "Applications",
      g.Applications || []);
    show($("group-error"), "");
  }

  function loadGroups() {
    return call("getgroup").then(function (groups) {
      state.groups = groups || [];
      fill($("groups-table").tBodies[0], state.groups.map(function (g) {
        var tr = document.createElement("tr");
        tr.dataset.id = g._id;
        cell(tr, g._id);
        cell(tr, g.Title);
        cell(tr, (g.Applications || []).join(", "));
        cell(tr, (g.Grants || []).length + " menu items");
        actionCell(tr, g.Title || g._id, g.IsImportant ? [] : [
          { text: "Edit", run: function () { groupForm(g); $("group-title").focus(); } },
          { text: "Delete", run: function () {
            if (!confirmed("Delete the group " + (g.Title || g._id) + "?")) return;
            call("deletegroup", { _id: g._id }).then(function () { done("The group was deleted."); return loadAll(); })
              .catch(failed($("group-error")));
          } }
        ]);
        return tr;
      }), "No group is stored yet.", 5);
      userForm(null, true);
    });
  }

  function saveGroup(ev) {
    ev.preventDefault();
    var title = $("group-title").value.trim();
    if (!title) { show($("group-error"), "Please give the group a title."); return; }
    var id = $("group-id").value;
    var stored = state.groups.filter(function (g) { return g._id === id; })[0] || {};
    var g = {
      _id: id,
      Title: title,
      Applications: checked($("group-apps")),
      Enable: $("group-enable").checked,
      Owner: stored.Owner || "",
      GroupType: stored.GroupType || 0,
      GroupConf: stored.GroupConf || {},
      MemberConf: stored.MemberConf || {}
    };
    call("savegroup", g).then(function (saved) {
      done("The group " + saved.Title + " was saved.");
      groupForm(null);
      return loadGroups();
    }).catch(failed($("group-error")));
  }

  // ---- users ----

  function userForm(u, keepFields) {
    var chosen = keepFields ? checked($("user-groups")) : ((u && u.Groups) || []);
    if (!keepFields) {
      u = u || {};
      $("user-id").value = u._id || "";
      $("user-login").value = u.LoginID || "";
      $("user-name").value = u.FullName || "";
      $("user-email").value = u.Email || "";
      $("user-password").value = "";
      $("user-logintype").value = String(u.LoginType || 0);
      $("user-enable").checked = u._id ? !!u.Enable : true;
      $("user-form-title").textContent = u._id ? "Edit the user " + (u.LoginID || u._id) : "Add a user";
      show($("user-error"), "");
    }
    choices($("user-groups"), state.groups.map(function (g) { return { id: g._id, text: g.Title || g._id }; }), "Groups", chosen);
  }

  function loadUsers() {
    return call("getuser").then(function (users) {
      state.users = users || [];
      fill($("users-table").tBodies[0], state.users.map(function (u) {
        var tr = document.createElement("tr");
        tr.dataset.id = u._id;
        cell(tr, u.LoginID);
        cell(tr, u.FullName);
        cell(tr, u.Email);
        cell(tr, (u.Groups || []).join(", "));
        cell(tr, u.Enable ? "Yes" : "No");
        actionCell(tr, u.LoginID || u._id, u.IsImportant ? [] : [
          { text: "Edit", run: function () { userForm(u); $("user-login").focus(); } },
          { text: "Delete", run: function () {
            if (!confirmed("Delete the user " + (u.LoginID || u._id) + "?")) return;
            call("deleteuser", { _id: u._id }).then(function () { done("The user was deleted."); return loadUsers(); })
              .catch(failed($("user-error")));
          } }
        ]);
        return tr;
      }), "No user is stored yet.", 6);
    });
  }

  function saveUser(ev) {
    ev.preventDefault();
    var login = $("user-login").value.trim();
    if (!login) { show($("user-error"), "Please give the user a login id."); return; }
    var id = $("user-id").value;
    var stored = state.users.filter(function (x) { return x._id === id; })[0] || {};
    var u = {
      _id: id,
      Grants: stored.Grants || [],
      LoginConf: stored.LoginConf || {},
      LoginID: login,
      FullName: $("user-name").value.trim(),
      Email: $("user-email").value.trim(),
      Password: $("user-password").value,
      LoginType: Number($("user-logintype").value || 0),
      Groups: checked($("user-groups")),
      Enable: $("user-enable").checked
    };
    call("saveuser", u).then(function (saved) {
      done("The user " + saved.LoginID + " was saved.");
      userForm(null);
      return loadUsers();
    }).catch(failed($("user-error")));
  }

  // ---- menu items ----

  function menuForm(m) {
    m = m || {};
    $("menu-id").value = m._id || "";
    $("menu-title").value = m.Title || "";
    $("menu-url").value = m.Url || "";
    $("menu-icon").value = m.Icon || "";
    $("menu-parent").value = m.ParentId || "";
    $("menu-index").value = String(m.Index || 0);
    $("menu-enable").checked = m._id ? !!m.Enable : true;
    var select = $("menu-application");
    select.textContent = "";
    state.apps.forEach(function (a) {
      var o = document.createElement("option");
      o.value = a._id;
      o.textContent = a.Name || a._id;
      select.appendChild(o);
    });
    if (m.ApplicationID) select.value = m.ApplicationID;
    $("menu-form-title").textContent = m._id ? "Edit the menu item " + (m.Title || m._id) : "Add a menu item";
    show($("menu-error"), "");
  }

  function loadMenus() {
    return call("getaccessmenu").then(function (items) {
      fill($("menus-table").tBodies[0], (items || []).map(function (m) {
        var tr = document.createElement("tr");
        tr.dataset.id = m._id;
        cell(tr, m.Title);
        cell(tr, m.Url);
        cell(tr, m.ApplicationID);
        cell(tr, m.ParentId);
        cell(tr, m.Index);
        actionCell(tr, m.Title || m._id, [
          { text: "Edit", run: function () { menuForm(m); $("menu-title").focus(); } },
          { text: "Delete", run: function () {
            if (!confirmed("Delete the menu item " + (m.Title || m._id) + "?")) return;
            call("deleteaccessmenu", { _id: m._id }).then(function () { done("The menu item was deleted."); return loadAll(); })
              .catch(failed($("menu-error")));
          } }
        ]);
        return tr;
      }), "No menu item is stored yet.", 6);
    });
  }

  function saveMenu(ev) {
    ev.preventDefault();
    var title = $("menu-title").value.trim();
    if (!title) { show($("menu-error"), "Please give the menu item a title."); return; }
    var m = {
      _id: $("menu-id").value,
      Title: title,
      Url: $("menu-url").value.trim(),
      Icon: $("menu-icon").value.trim(),
      ApplicationID: $("menu-application").value,
      ParentId: $("menu-parent").value.trim(),
      Index: Number($("menu-index").value || 0),
      Category: 2,
      Enable: $("menu-enable").checked
    };
    call("saveaccessmenu", m).then(function () {
      done("The menu item " + title + " was saved.");
      menuForm(null);
      return loadAll();
    }).catch(failed($("menu-error")));
  }

  // ---- applications ----

  function appForm(a) {
    a = a || {};
    $("app-id").value = a._id || "";
    $("app-name").value = a.Name || "";
    $("app-category").value = a.Category || "";
    $("app-type").value = a.Type === "external" ? "external" : "internal";
    $("app-landing").value = a.LandingURL || "";
    $("app-host").value = a.Host || "";
    $("app-logout").value = a.LogoutURL || "";
    $("app-description").value = a.Description || "";
    $("app-form-title").textContent = a._id ? "Edit the application " + a._id : "Add an application";
    show($("app-error"), "");
  }

  function loadApps() {
    return call("getapplication").then(function (apps) {
      state.apps = apps || [];
      fill($("apps-table").tBodies[0], state.apps.map(function (a) {
        var tr = document.createElement("tr");
        tr.dataset.id = a._id;
        cell(tr, a._id);
        cell(tr, a.Name || "(no record yet)");
        cell(tr, a.Category);
        cell(tr, a.Type);
        cell(tr, a.LandingURL);
        actionCell(tr, a._id, [{ text: "Edit", run: function () { appForm(a); $("app-name").focus(); } }]);
        return tr;
      }), "No application is known.", 6);
      groupForm(null);
      menuForm(null);
    });
  }

  function saveApp(ev) {
    ev.preventDefault();
    var name = $("app-name").value.trim();
    if (!name) { show($("app-error"), "Please give the application a name."); return; }
    var a = {
      _id: $("app-id").value.trim(),
      Name: name,
      Category: $("app-category").value.trim(),
      Type: $("app-type").value,
      LandingURL: $("app-landing").value.trim(),
      Host: $("app-host").value.trim(),
      LogoutURL: $("app-logout").value.trim(),
      Description: $("app-description").value.trim()
    };
    call("saveapplication", [a]).then(function () {
      done("The application " + name + " was saved.");
      appForm(null);
      return loadApps();
    }).catch(failed($("app-error")));
  }

  // ---- sessions ----

  function loadSessions() {
    return call("getuserlog").then(function (sessions) {
      fill($("sessions-table").tBodies[0], (sessions || []).map(function (s) {
        var tr = document.createElement("tr");
        cell(tr, s.LoginID);
        cell(tr, when(s.Created));
        cell(tr, when(s.Expired));
        return tr;
      }), "No session is stored.", 3);
    });
  }

  function loadAll() {
    return loadApps().then(loadGroups).then(function () { return Promise.all([loadUsers(), loadMenus(), loadSessions()]); })
      .then(function () { $("admin").dataset.ready = "1"; })
      .catch(function (e) {
        var status = $("admin-status");
        status.className = "error";
        show(status, e.message);
      });
  }

  document.addEventListener("DOMContentLoaded", function () {
    if (!$("admin")) return;
    $("group-form").addEventListener("submit", saveGroup);
    $("group-form").addEventListener("reset", function (ev) { ev.preventDefault(); groupForm(null); });
    $("user-form").addEventListener("submit", saveUser);
    $("user-form").addEventListener("reset", function (ev) { ev.preventDefault(); userForm(null); });
    $("menu-form").addEventListener("submit", saveMenu);
    $("menu-form").addEventListener("reset", function (ev) { ev.preventDefault(); menuForm(null); });
    $("app-form").addEventListener("submit", saveApp);
    $("app-form").addEventListener("reset", function (ev) { ev.preventDefault(); appForm(null); });
    loadAll();
  });
})();
