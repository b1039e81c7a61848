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

  // An address: it breaks only after a "/", "?", "&" or "=", and a long opaque part (a key of 25
  // characters or more, which no column holds) shows its first and last eight characters; the whole
  // address is the cell's title and stays in the item's form.
  function addressCell(tr, text) {
    var td = document.createElement("td");
    var whole = text === undefined || text === null ? "" : String(text);
    td.className = "address";
    if (whole) td.title = whole;
    whole.split(/([\/?&=])/).forEach(function (part) {
      if (!part) return;
      if (/^[\/?&=]$/.test(part)) {
        td.appendChild(document.createTextNode(part));
        td.appendChild(document.createElement("wbr"));
        return;
      }
      if (part.length < 25) { td.appendChild(document.createTextNode(part)); return; }
      var key = document.createElement("span");
      key.className = "key";
      key.textContent = part.slice(0, 8) + "\u2026" + part.slice(-8);
      td.appendChild(key);
    });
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
      tr.dataset.empty = "1";
      var td = cell(tr, empty);
      td.colSpan = columns;
      td.className = "hint";
      tbody.appendChild(tr);
    }
    rows.forEach(function (tr) { tbody.appendChild(tr); });
    arrange(tbody.parentNode);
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

  // A moment in the pages' one form ("30 Dec 2026, 00:52", UTC), as the business applications show it.
  function when(t) {
    if (!t) return "";
    return window.PxqDates.time(t) || String(t);
  }

  function confirmed(text) {
    return window.confirm(text);
  }

  // ---- messages next to the forms and their fields ----

  var FIELDS = {
    group: [["group-title-error", /title/i]],
    user: [["user-login-error", /login id/i], ["user-email-error", /e-mail/i]],
    menu: [["menu-url-error", /address/i]],
    app: [["app-id-error", /\bId\b/], ["app-landing-error", /address/i]]
  };

  function clearMessages(form) {
    show($(form + "-error"), "");
    show($(form + "-status"), "");
    FIELDS[form].forEach(function (f) { show($(f[0]), ""); });
  }

  // A refusal goes next to the field it is about, otherwise next to the form's buttons.
  function refused(form) {
    return function (e) {
      var text = (e && e.message) || "The request failed.";
      var field = FIELDS[form].filter(function (f) { return f[1].test(text); })[0];
      show(field ? $(field[0]) : $(form + "-error"), text);
      if (field) { var input = $(field[0].replace(/-error$/, "")); if (input) input.focus(); }
    };
  }

  function fieldRefusal(id, text) {
    show($(id), text);
    var input = $(id.replace(/-error$/, ""));
    if (input) input.focus();
  }

  function said(form, text) {
    show($(form + "-status"), text);
  }

  // Runs the save with its button disabled until it is over.
  function saving(button, run) {
    button.disabled = true;
    button.setAttribute("aria-busy", "true");
    return Promise.resolve().then(run).finally(function () { button.disabled = false; button.removeAttribute("aria-busy"); });
  }

  function sameTitle(a, b) { return String(a || "").trim().toLowerCase() === String(b || "").trim().toLowerCase(); }

  function emailRefusal(email) {
    if (!email) return "";
    return /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/.test(email) ? "" :
      "The e-mail address \"" + email + "\" is not valid: write it as name@example.com.";
  }

  // The refusal of an address relative to an application (see the server's own check).
  function addressRefusal(address, appID, outside, allowHash) {
    if (!address || (allowHash && address === "#")) return "";
    if (address.charAt(0) !== "/") return "The address \"" + address + "\" must begin with \"/\" (for example /dashboard/default).";
    if (outside) return "";
    var route = String(appID || "").split("#")[0];
    if (!route) return "";
    var prefix = "/" + route;
    if (address === prefix || address.indexOf(prefix + "/") === 0 || address.indexOf(prefix + "?") === 0) {
      var rest = address.slice(prefix.length);
      if (rest.charAt(0) !== "/") rest = "/" + rest;
      return "The address \"" + address + "\" names the application " + route +
        " again: addresses are relative to the application, so write " + rest + ".";
    }
    return "";
  }

  // ---- sorting and filtering of the tables (the page's own work: the server sends whole lists) ----

  function cellText(tr, i) {
    var td = tr.cells[i];
    return td ? td.textContent.trim() : "";
  }

  function arrange(table) {
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows).filter(function (tr) { return !tr.dataset.empty; });
    var col = table.dataset.sortCol === undefined ? -1 : Number(table.dataset.sortCol);
    if (col >= 0) {
      var dir = table.dataset.sortDir === "descending" ? -1 : 1;
      rows.sort(function (a, b) {
        return dir * cellText(a, col).localeCompare(cellText(b, col), undefined, { numeric: true, sensitivity: "base" });
      });
      rows.forEach(function (tr) { body.appendChild(tr); });
    }
    var box = document.querySelector(".table-filter[data-table=\"" + table.id + "\"]");
    var words = box ? box.value.trim().toLowerCase().split(/\s+/).filter(Boolean) : [];
    rows.forEach(function (tr) {
      var text = tr.textContent.toLowerCase();
      tr.hidden = !words.every(function (w) { return text.indexOf(w) >= 0; });
    });
  }

  function sortable(table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, i) {
      if (th.textContent.trim() === "Actions") return;
      th.dataset.sort = "1";
      th.tabIndex = 0;
      th.title = "Sort by " + th.textContent.trim();
      function sortHere() {
        var dir = table.dataset.sortCol === String(i) && table.dataset.sortDir === "ascending" ? "descending" : "ascending";
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", dir);
        table.dataset.sortCol = String(i);
        table.dataset.sortDir = dir;
        arrange(table);
      }
      th.addEventListener("click", sortHere);
      th.addEventListener("keydown", function (ev) { if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); } });
    });
    var box = document.querySelector(".table-filter[data-table=\"" + table.id + "\"]");
    if (box) box.addEventListener("input", function () { arrange(table); });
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
    FIELDS.group.forEach(function (f) { show($(f[0]), ""); });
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
            clearMessages("group");
            call("deletegroup", { _id: g._id }).then(function () {
              said("group", "The group " + (g.Title || g._id) + " was deleted.");
              return loadAll();
            }).catch(refused("group"));
          } }
        ]);
        return tr;
      }), "No group is stored yet.", 5);
      userForm(null, true);
    });
  }

  function saveGroup(ev) {
    ev.preventDefault();
    clearMessages("group");
    var title = $("group-title").value.trim();
    if (!title) { fieldRefusal("group-title-error", "Please give the group a title."); return; }
    var id = $("group-id").value;
    var twin = state.groups.filter(function (x) { return x._id !== id && sameTitle(x.Title, title); })[0];
    if (twin) { fieldRefusal("group-title-error", "The title \"" + twin.Title + "\" is already the title of another group."); return; }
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
    saving($("group-save"), function () {
      return call("savegroup", g).then(function (saved) {
        var apps = (saved.Applications || []).length;
        groupForm(null);
        said("group", "The group " + saved.Title + " was saved" + (apps ? " with " + apps + " application" + (apps > 1 ? "s" : "") : "") + ".");
        return loadAll();
      });
    }).catch(refused("group"));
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
      FIELDS.user.forEach(function (f) { show($(f[0]), ""); });
      show($("user-error"), "");
    }
    choices($("user-groups"), state.groups.map(function (g) { return { id: g._id, text: g.Title || g._id }; }), "Groups", chosen);
  }

  function groupTitle(id) {
    var g = state.groups.filter(function (x) { return x._id === id; })[0];
    return g && g.Title ? g.Title : id;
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
        cell(tr, (u.Groups || []).map(groupTitle).join(", "));
        cell(tr, u.Enable ? "Yes" : "No");
        actionCell(tr, u.LoginID || u._id, u.IsImportant ? [] : [
          { text: "Edit", run: function () { userForm(u); $("user-login").focus(); } },
          { text: "Delete", run: function () {
            if (!confirmed("Delete the user " + (u.LoginID || u._id) + "?")) return;
            clearMessages("user");
            call("deleteuser", { _id: u._id }).then(function () {
              said("user", "The user " + (u.LoginID || u._id) + " was deleted.");
              return loadUsers();
            }).catch(refused("user"));
          } }
        ]);
        return tr;
      }), "No user is stored yet.", 6);
    });
  }

  function saveUser(ev) {
    ev.preventDefault();
    clearMessages("user");
    var login = $("user-login").value.trim();
    if (!login) { fieldRefusal("user-login-error", "Please give the user a login id."); return; }
    var id = $("user-id").value;
    var stored = state.users.filter(function (x) { return x._id === id; })[0] || {};
    if (stored.LoginID !== login && state.users.some(function (x) { return x._id !== id && x.LoginID === login; })) {
      fieldRefusal("user-login-error", "The login id \"" + login + "\" is already taken by another user.");
      return;
    }
    var badEmail = emailRefusal($("user-email").value.trim());
    if (badEmail) { fieldRefusal("user-email-error", badEmail); return; }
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
    var passwordSet = !!u.Password.trim();
    saving($("user-save"), function () {
      return call("saveuser", u).then(function (saved) {
        userForm(null);
        said("user", "The user " + saved.LoginID + " was saved" + (passwordSet ? " with the new password" : "") + ".");
        return loadUsers();
      });
    }).catch(refused("user"));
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
    FIELDS.menu.forEach(function (f) { show($(f[0]), ""); });
    show($("menu-error"), "");
  }

  function loadMenus() {
    return call("getaccessmenu").then(function (items) {
      fill($("menus-table").tBodies[0], (items || []).map(function (m) {
        var tr = document.createElement("tr");
        tr.dataset.id = m._id;
        cell(tr, m.Title);
        addressCell(tr, m.Url);
        cell(tr, m.ApplicationID);
        cell(tr, m.ParentId);
        cell(tr, m.Index);
        actionCell(tr, m.Title || m._id, [
          { text: "Edit", run: function () { menuForm(m); $("menu-title").focus(); } },
          { text: "Delete", run: function () {
            if (!confirmed("Delete the menu item " + (m.Title || m._id) + "?")) return;
            clearMessages("menu");
            call("deleteaccessmenu", { _id: m._id }).then(function () {
              said("menu", "The menu item " + (m.Title || m._id) + " was deleted.");
              return loadAll();
            }).catch(refused("menu"));
          } }
        ]);
        return tr;
      }), "No menu item is stored yet.", 6);
    });
  }

  function saveMenu(ev) {
    ev.preventDefault();
    clearMessages("menu");
    var title = $("menu-title").value.trim();
    if (!title) { show($("menu-error"), "Please give the menu item a title."); $("menu-title").focus(); return; }
    var badUrl = addressRefusal($("menu-url").value.trim(), $("menu-application").value, false, true);
    if (badUrl) { fieldRefusal("menu-url-error", badUrl); return; }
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
    saving($("menu-save"), function () {
      return call("saveaccessmenu", m).then(function () {
        menuForm(null);
        said("menu", "The menu item " + title + " was saved" + (m.Url ? " with the address " + m.Url : "") + ".");
        return loadAll();
      });
    }).catch(refused("menu"));
  }

  // ---- applications ----

  function appForm(a) {
    a = a || {};
    $("app-id").value = a._id || "";
    $("app-id").dataset.original = a._id || "";
    $("app-name").value = a.Name || "";
    $("app-category").value = a.Category || "";
    $("app-type").value = a.Type === "external" ? "external" : "internal";
    $("app-landing").value = a.LandingURL || "";
    $("app-host").value = a.Host || "";
    $("app-logout").value = a.LogoutURL || "";
    $("app-description").value = a.Description || "";
    $("app-form-title").textContent = a._id ? "Edit the application " + a._id : "Add an application";
    FIELDS.app.forEach(function (f) { show($(f[0]), ""); });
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
        cell(tr, a.Type === "external" ? "Outside application (can become the landing target of its users)" :
          (a.Type ? "Application of this server" : ""));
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
    clearMessages("app");
    var name = $("app-name").value.trim();
    if (!name) { show($("app-error"), "Please give the application a name."); $("app-name").focus(); return; }
    var original = $("app-id").dataset.original || "";
    var id = $("app-id").value.trim();
    if (original && id !== original) {
      fieldRefusal("app-id-error", "The Id of the stored application " + original +
        " cannot be changed: its groups, menu items and links use it. Add a new application with \"New application\" instead.");
      return;
    }
    var outside = $("app-type").value === "external";
    var badLanding = addressRefusal($("app-landing").value.trim(), id, outside, false) ||
      (outside ? addressRefusal($("app-logout").value.trim(), id, true, false) : "");
    if (badLanding) { fieldRefusal("app-landing-error", badLanding); return; }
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
    saving($("app-save"), function () {
      return call("saveapplication", [a]).then(function () {
        appForm(null);
        said("app", "The application " + name + " was saved" + (outside ? " as an outside application" : "") + ".");
        return loadAll();
      });
    }).catch(refused("app"));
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
    Array.prototype.forEach.call(document.querySelectorAll("#admin table.sortable"), sortable);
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
