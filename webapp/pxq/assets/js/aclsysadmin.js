// The system administration page of a business application (web-cb, rud-ev): users, sessions, menu
// items and groups of the access control, listed, saved and deleted through the application's
// aclsysadmin routes, and the password-reset mail. The routes answer in three forms (a ResultInfo, a
// result map with "success", or a bare text); each answer's message is shown next to the form or list it
// belongs to. Served to both applications under /<application>/pxq/js/; each application's page starts
// it with its own parts and rules:
//   PxqSysAdmin.start({
//     app,            the application's page helpers: el, post, busy, showStatus, showFieldError
//     home,           the application's address ("/rud-ev"), the base of the reset mail's link
//     tableMessage,   (tbody, columns, text): a list's one message row
//     askRemoval,     (what): whether to remove it, a boolean or a promise of one
//     actionButton,   (label, name, cls, click): a row's button; a small button of the page's look without it
//     menuIdPrefix,   a new menu item's id begins with it (letter case aside); any id without it
//     groupIdPrefix,  the same for a group's id, and the user form offers only the groups that have it
//     listRoleLead,   put before the chosen menu ids of a group save ("" without it)
//     sortableTable   (table): makes a list sortable by its headings; none without it
//   });
window.PxqSysAdmin = (function () {
  "use strict";

  function start(cfg) {
    if (!document.getElementById("sysadmin-page")) return;
    var app = cfg.app;
    var field = function (id) { return document.getElementById(id); };
    var groupsCache = [], accessCache = [];

    // The data of an answer in any of the three forms; throws its message when it reports a failure.
    function outcome(res) {
      if (typeof res === "string") throw new Error(res || "The request failed.");
      if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
      if ("IsError" in res) {
        if (res.IsError) throw new Error(res.Message || "The request failed.");
        return res.Data;
      }
      if ("success" in res) {
        if (!res.success) throw new Error(res.message || "The request failed.");
        return res.data;
      }
      return res;
    }

    function call(route, body) { return app.post("aclsysadmin/" + route, body).then(outcome); }

    function text(v) { return v === undefined || v === null ? "" : String(v); }

    // A time in the pages' one form ("30 Dec 2026, 00:52", UTC); a text of no known form as sent.
    function when(v) {
      if (!v) return "";
      return PxqDates.time(v) || text(v);
    }

    var actionButton = cfg.actionButton || function (label, name, cls, click) {
      var b = app.el("button", label, { type: "button", "class": "button button-small " + cls, "aria-label": label + " " + name });
      b.addEventListener("click", function () { click(b); });
      return b;
    };

    // Asks before a removal; a promise of the answer.
    function askRemoval(what) { return Promise.resolve(cfg.askRemoval(what)); }

    // Whether the id begins with the prefix, letter case aside (every id without a prefix).
    function hasPrefix(id, prefix) { return !prefix || text(id).toUpperCase().indexOf(prefix.toUpperCase()) === 0; }

    function row(cells, id) {
      var tr = app.el("tr", null, id === undefined ? null : { "data-id": id });
      cells.forEach(function (c) { tr.appendChild(app.el("td", text(c))); });
      return tr;
    }

    // A list of checkboxes, one per choice {id, label}; those in `checked` are ticked.
    function checkList(holder, name, choices, checked) {
      holder.textContent = "";
      if (!choices.length) { holder.appendChild(app.el("p", "None yet.", { "class": "placeholder" })); return; }
      choices.forEach(function (c, i) {
        var id = name + "-" + i;
        var label = app.el("label", null, { "class": "check", "for": id });
        var box = app.el("input", null, { type: "checkbox", id: id, value: c.id, name: name });
        box.checked = checked.indexOf(c.id) >= 0;
        label.appendChild(box);
        label.appendChild(document.createTextNode(" " + c.label));
        holder.appendChild(label);
      });
    }

    function ticked(name) {
      return Array.prototype.slice.call(document.querySelectorAll("input[name='" + name + "']:checked"))
        .map(function (b) { return b.value; });
    }

    // ---- users ----

    var userRows = field("sa-user-rows");
    var userForm = field("sa-user-form");
    var userStatus = function (t, k) { app.showStatus("sa-user-status", t, k); };
    var userFormStatus = function (t, k) { app.showStatus("sa-user-form-status", t, k); };

    // A group's title from the listed groups (loaded before the users); its id when it has none.
    function groupTitle(id) {
      for (var i = 0; i < groupsCache.length; i++) if (groupsCache[i]._id === id) return groupsCache[i].title || id;
      return text(id);
    }

    function loadUsers() {
      return call("getdatauser").then(function (list) {
        list = list || [];
        userRows.textContent = "";
        if (!list.length) { cfg.tableMessage(userRows, 7, "No users yet."); return; }
        list.forEach(function (u) {
          var tr = row([u.loginid, u.fullname, u.email, (u.groups || []).map(groupTitle).join(", "),
                        u.logintype === 1 ? "Directory" : "Password", u.enable ? "Yes" : "No"], u._id);
          var acts = app.el("td", null, { "class": "actions" });
          var name = "user " + (u.loginid || u._id);
          acts.appendChild(actionButton("Change", name, "button-quiet", function () { openUser(u); }));
          acts.appendChild(actionButton("Send reset mail", name, "button-quiet", function (b) { resetFor(u, b); }));
          acts.appendChild(actionButton("Remove", name, "button-danger", function (b) { removeUser(u, b); }));
          tr.appendChild(acts);
          userRows.appendChild(tr);
        });
      }).catch(function (e) { cfg.tableMessage(userRows, 7, e.message); });
    }

    function openUser(u) {
      u = u || {};
      field("sa-user-form-title").textContent = u._id ? "Change user " + (u.loginid || u._id) : "New user";
      field("sa-user-id").value = u._id || "";
      field("sa-user-loginid").value = u.loginid || "";
      field("sa-user-fullname").value = u.fullname || "";
      field("sa-user-email").value = u.email || "";
      field("sa-user-password").value = "";
      field("sa-user-confirm").value = "";
      field("sa-user-enable").checked = u._id ? !!u.enable : true;
      ["sa-user-loginid", "sa-user-email", "sa-user-password", "sa-user-confirm"].forEach(function (id) { app.showFieldError(id, ""); });
      checkList(field("sa-user-group-list"), "sa-user-group",
                groupsCache.filter(function (g) { return hasPrefix(g._id, cfg.groupIdPrefix); })
                  .map(function (g) { return { id: g._id, label: g.title || g._id }; }), u.groups || []);
      userFormStatus("");
      userStatus("");
      userForm.hidden = false;
      field("sa-user-loginid").focus();
    }

    function removeUser(u, button) {
      askRemoval("the user \u201c" + (u.loginid || u._id) + "\u201d").then(function (yes) {
        if (!yes) return;
        app.busy(button, call("deletedatauser", { userid: u._id }).then(function () {
          userStatus("Removed the user \u201c" + (u.loginid || u._id) + "\u201d; its sessions were ended.", "ok");
          return Promise.all([loadUsers(), loadSessions()]);
        }).catch(function (e) { userStatus(e.message, "error"); }));
      });
    }

    function sendReset(email) {
      return call("resetpasswordbyadmin", { email: email, baseurl: location.origin + cfg.home });
    }

    function resetFor(u, button) {
      if (!u.email) { userStatus("The user \u201c" + (u.loginid || u._id) + "\u201d has no e-mail address.", "error"); return; }
      userStatus("Sending the reset mail…", "notice");
      app.busy(button, sendReset(u.email).then(function () {
        userStatus("Sent the password-reset mail to " + u.email + ".", "ok");
      }).catch(function (e) { userStatus(e.message, "error"); }));
    }

    userForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var loginid = field("sa-user-loginid").value.trim();
      var email = field("sa-user-email").value.trim();
      var password = field("sa-user-password").value, confirm = field("sa-user-confirm").value;
      app.showFieldError("sa-user-loginid", loginid ? "" : "Enter a login ID.");
      app.showFieldError("sa-user-email", !email || /^[^\s@]+@[^\s@]+$/.test(email) ? "" : "Enter an e-mail address such as ann@bank.example.");
      app.showFieldError("sa-user-confirm", password === confirm ? "" : "The two passwords differ.");
      if (!loginid || field("sa-user-email").getAttribute("aria-invalid") || password !== confirm) return;
      var body = { loginid: loginid, fullname: field("sa-user-fullname").value.trim(), email: email,
                   enable: field("sa-user-enable").checked, groups: ticked("sa-user-group"),
                   password: password, oldpassword: "" };
      var id = field("sa-user-id").value;
      if (id) body._id = id;
      userFormStatus("Saving…", "notice");
      app.busy("sa-user-save", call("savedatauser", body).then(function () {
        userForm.hidden = true;
        userStatus("Saved the user \u201c" + loginid + "\u201d" + (password ? " with its new password." : "."), "ok");
        return loadUsers();
      }).catch(function (e) {
        if (/acl user is exist$/.test(e.message)) app.showFieldError("sa-user-loginid", "Another user has this login ID.");
        userFormStatus(e.message, "error");
      }));
    });
    field("sa-user-new").addEventListener("click", function () { openUser(null); });
    field("sa-user-cancel").addEventListener("click", function () { userForm.hidden = true; });
    field("sa-user-refresh").addEventListener("click", function () { app.busy("sa-user-refresh", loadUsers()); });

    // ---- sessions ----

    var sessionRows = field("sa-session-rows");
    // The page of the sessions shown; the server sorts, searches and pages them (newest login first).
    var sessionView = { page: 1, size: 50, sort: "created", desc: true, filter: "", total: 0 };

    function showSessionPager(shown) {
      var v = sessionView;
      var first = v.total ? (v.page - 1) * v.size + 1 : 0;
      var last = Math.min(v.total, (v.page - 1) * v.size + shown);
      field("sa-session-range").textContent = v.total ? "Rows " + first + "\u2013" + last + " of " + v.total : "No rows";
      field("sa-session-previous").disabled = v.page <= 1;
      field("sa-session-next").disabled = last >= v.total;
      Array.prototype.forEach.call(document.querySelectorAll("#sa-session-table th[data-sort]"), function (th) {
        if (th.getAttribute("data-sort") === v.sort) th.setAttribute("aria-sort", v.desc ? "descending" : "ascending");
        else th.removeAttribute("aria-sort");
      });
    }

    function loadSessions() {
      var v = sessionView;
      var ask = { Page: v.page, PageSize: v.size, Sort: v.sort, Desc: v.desc, Filter: v.filter };
      return call("getdatasession", ask).then(function (page) {
        if (!page || !Array.isArray(page.Rows)) throw new Error("The sessions could not be read.");
        v.total = page.Total || 0;
        // A page emptied meanwhile goes back to the last page that has rows.
        if (!page.Rows.length && v.page > 1 && v.total > 0) {
          v.page = Math.ceil(v.total / v.size);
          return loadSessions();
        }
        sessionRows.textContent = "";
        var now = Date.now(), open = 0;
        if (!page.Rows.length) cfg.tableMessage(sessionRows, 6, v.filter ? "No session matches the search." : "No sessions yet.");
        page.Rows.forEach(function (s) {
          var active = s.expired && new Date(s.expired).getTime() > now;
          if (active) open++;
          sessionRows.appendChild(row([s.loginid, s.fullname, s._id, when(s.created), when(s.expired),
                                       active ? "Open" : "Ended"], s._id));
        });
        field("sa-session-summary").textContent = open + " open on this page";
        showSessionPager(page.Rows.length);
      }).catch(function (e) { cfg.tableMessage(sessionRows, 6, e.message); });
    }
    function sessionsAt(p) {
      sessionView.page = p;
      return loadSessions();
    }
    field("sa-session-refresh").addEventListener("click", function () { app.busy("sa-session-refresh", loadSessions()); });
    field("sa-session-previous").addEventListener("click", function () { sessionsAt(Math.max(1, sessionView.page - 1)); });
    field("sa-session-next").addEventListener("click", function () { sessionsAt(sessionView.page + 1); });
    field("sa-session-search-form").addEventListener("submit", function (ev) {
      ev.preventDefault();
      sessionView.filter = field("sa-session-search").value.trim();
      sessionsAt(1);
    });
    Array.prototype.forEach.call(document.querySelectorAll("#sa-session-table th[data-sort]"), function (th) {
      th.setAttribute("data-sortable", "");
      th.tabIndex = 0;
      function sortHere() {
        var key = th.getAttribute("data-sort");
        // A first click on a date shows the newest first, on a text from A.
        sessionView.desc = sessionView.sort === key ? !sessionView.desc : key === "created" || key === "expired";
        sessionView.sort = key;
        sessionsAt(1);
      }
      th.addEventListener("click", sortHere);
      th.addEventListener("keydown", function (ev) {
        if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); }
      });
    });

    // ---- menu items ----

    var accessRows = field("sa-access-rows");
    var accessForm = field("sa-access-form");
    var accessStatus = function (t, k) { app.showStatus("sa-access-status", t, k); };

    function loadAccess() {
      return call("getdataaccess").then(function (list) {
        accessCache = list || [];
        accessRows.textContent = "";
        if (!accessCache.length) { cfg.tableMessage(accessRows, 8, "No menu items yet."); return; }
        accessCache.forEach(function (m) {
          var tr = row([m._id, m.title, m.url, m.parentid, m.index, [].concat(m.application || []).join(", "),
                        m.enable ? "Yes" : "No"], m._id);
          var acts = app.el("td", null, { "class": "actions" });
          var name = "menu item " + (m.title || m._id);
          acts.appendChild(actionButton("Change", name, "button-quiet", function () { openAccess(m); }));
          acts.appendChild(actionButton("Remove", name, "button-danger", function (b) { removeAccess(m, b); }));
          tr.appendChild(acts);
          accessRows.appendChild(tr);
        });
      }).catch(function (e) { cfg.tableMessage(accessRows, 8, e.message); });
    }

    function openAccess(m) {
      m = m || {};
      field("sa-access-form-title").textContent = m._id ? "Change menu item " + m._id : "New menu item";
      field("sa-access-id").value = m._id || "";
      field("sa-access-id").readOnly = !!m._id;
      field("sa-access-title-input").value = m.title || "";
      field("sa-access-url").value = m.url || "";
      field("sa-access-parent").value = m.parentid || "";
      field("sa-access-index").value = m.index === undefined ? 0 : m.index;
      field("sa-access-group1").value = m.group1 || "";
      field("sa-access-enable").checked = m._id ? !!m.enable : true;
      app.showFieldError("sa-access-id", "");
      app.showFieldError("sa-access-title-input", "");
      app.showFieldError("sa-access-index", "");
      app.showStatus("sa-access-form-status", "");
      accessStatus("");
      accessForm.hidden = false;
      field("sa-access-title-input").focus();
    }

    function removeAccess(m, button) {
      askRemoval("the menu item \u201c" + (m.title || m._id) + "\u201d").then(function (yes) {
        if (!yes) return;
        app.busy(button, call("deletedatamenu", { Id: m._id }).then(function () {
          accessStatus("Removed the menu item \u201c" + (m.title || m._id) + "\u201d.", "ok");
          return loadAccess();
        }).catch(function (e) { accessStatus(e.message, "error"); }));
      });
    }

    accessForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var title = field("sa-access-title-input").value.trim();
      var index = field("sa-access-index").value.trim();
      var itemId = field("sa-access-id").value.trim();
      var idOk = hasPrefix(itemId, cfg.menuIdPrefix);
      app.showFieldError("sa-access-id", idOk ? "" : "Enter an ID beginning with " + cfg.menuIdPrefix + ".");
      app.showFieldError("sa-access-title-input", title ? "" : "Enter a title.");
      var indexOk = /^-?\d+$/.test(index);
      app.showFieldError("sa-access-index", indexOk ? "" : "Enter a whole number.");
      if (!idOk || !title || !indexOk) return;
      var body = { ID: field("sa-access-id").value.trim(), Title: title, ParentId: field("sa-access-parent").value.trim(),
                   Url: field("sa-access-url").value.trim(), Index: Number(index), Group1: field("sa-access-group1").value.trim(),
                   Enable: field("sa-access-enable").checked };
      app.showStatus("sa-access-form-status", "Saving…", "notice");
      app.busy("sa-access-save", call("savemenu", body).then(function () {
        accessForm.hidden = true;
        accessStatus("Saved the menu item \u201c" + title + "\u201d.", "ok");
        return loadAccess();
      }).catch(function (e) { app.showStatus("sa-access-form-status", e.message, "error"); }));
    });
    field("sa-access-new").addEventListener("click", function () { openAccess(null); });
    field("sa-access-cancel").addEventListener("click", function () { accessForm.hidden = true; });
    field("sa-access-refresh").addEventListener("click", function () { app.busy("sa-access-refresh", loadAccess()); });

    // ---- groups ----

    var groupRows = field("sa-group-rows");
    var groupForm = field("sa-group-form");
    var groupStatus = function (t, k) { app.showStatus("sa-group-status", t, k); };

    function grantIds(grants) {
      return (grants || []).map(function (g) { return g.AccessID !== undefined ? g.AccessID : g.accessid; });
    }

    function loadGroups() {
      return call("getdatagroup").then(function (list) {
        groupsCache = list || [];
        groupRows.textContent = "";
        if (!groupsCache.length) { cfg.tableMessage(groupRows, 5, "No groups yet."); return; }
        groupsCache.forEach(function (g) {
          var tr = row([g._id, g.title, grantIds(g.grants).join(", "), g.enable ? "Yes" : "No"], g._id);
          var acts = app.el("td", null, { "class": "actions" });
          var name = "group " + (g.title || g._id);
          acts.appendChild(actionButton("Change", name, "button-quiet", function (b) { editGroup(g._id, b); }));
          acts.appendChild(actionButton("Remove", name, "button-danger", function (b) { removeGroup(g, b); }));
          tr.appendChild(acts);
          groupRows.appendChild(tr);
        });
      }).catch(function (e) { cfg.tableMessage(groupRows, 5, e.message); });
    }

    function openGroup(g) {
      g = g || {};
      field("sa-group-form-title").textContent = g._id ? "Change group " + g._id : "New group";
      field("sa-group-id").value = g._id || "";
      field("sa-group-id").readOnly = !!g._id;
      field("sa-group-name").value = g.Title || "";
      field("sa-group-enable").checked = g._id ? !!g.Enable : true;
      checkList(field("sa-group-access-list"), "sa-group-access",
                accessCache.map(function (m) { return { id: m._id, label: (m.title || m._id) + " (" + m._id + ")" }; }),
                grantIds(g.Grants));
      app.showFieldError("sa-group-id", "");
      app.showFieldError("sa-group-name", "");
      app.showFieldError("sa-group-access-list", "");
      app.showStatus("sa-group-form-status", "");
      groupStatus("");
      groupForm.hidden = false;
      field("sa-group-name").focus();
    }

    function editGroup(id, button) {
      app.busy(button, call("getgroupbyid", { id: id }).then(openGroup)
        .catch(function (e) { groupStatus(e.message, "error"); }));
    }

    function removeGroup(g, button) {
      askRemoval("the group \u201c" + (g.title || g._id) + "\u201d").then(function (yes) {
        if (!yes) return;
        app.busy(button, call("deletegroup", { id: g._id }).then(function () {
          groupStatus("Removed the group \u201c" + (g.title || g._id) + "\u201d.", "ok");
          return loadGroups();
        }).catch(function (e) {
          groupStatus(e.message === "Delete Group Failed" ? "The group \u201c" + (g.title || g._id) +
                      "\u201d was not removed: users still belong to it." : e.message, "error");
        }));
      });
    }

    groupForm.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var name = field("sa-group-name").value.trim();
      var grants = ticked("sa-group-access");
      var groupId = field("sa-group-id").value.trim();
      var groupIdOk = hasPrefix(groupId, cfg.groupIdPrefix);
      app.showFieldError("sa-group-id", groupIdOk ? "" : "Enter an ID beginning with " + cfg.groupIdPrefix + ".");
      app.showFieldError("sa-group-name", name ? "" : "Enter a name.");
      app.showFieldError("sa-group-access-list", grants.length ? "" : "Choose at least one menu item.");
      if (!groupIdOk || !name || !grants.length) return;
      var body = { Id: field("sa-group-id").value.trim(), Name: name, listRole: (cfg.listRoleLead || "") + grants.join(","),
                   valueEnable: field("sa-group-enable").checked ? "true" : "false" };
      app.showStatus("sa-group-form-status", "Saving…", "notice");
      app.busy("sa-group-save", call("savegroupuser", body).then(function () {
        groupForm.hidden = true;
        groupStatus("Saved the group \u201c" + name + "\u201d.", "ok");
        return loadGroups();
      }).catch(function (e) { app.showStatus("sa-group-form-status", e.message, "error"); }));
    });
    field("sa-group-new").addEventListener("click", function () { openGroup(null); });
    field("sa-group-cancel").addEventListener("click", function () { groupForm.hidden = true; });
    field("sa-group-refresh").addEventListener("click", function () { app.busy("sa-group-refresh", loadGroups()); });

    // ---- the reset mail ----

    field("sa-reset-form").addEventListener("submit", function (ev) {
      ev.preventDefault();
      var email = field("sa-reset-email").value.trim();
      var ok = /^[^\s@]+@[^\s@]+$/.test(email);
      app.showFieldError("sa-reset-email", ok ? "" : "Enter an e-mail address such as ann@bank.example.");
      if (!ok) return;
      app.showStatus("sa-reset-status", "Sending the reset mail…", "notice");
      app.busy("sa-reset-submit", sendReset(email).then(function () {
        app.showStatus("sa-reset-status", "Sent the password-reset mail to " + email + ".", "ok");
      }).catch(function (e) { app.showStatus("sa-reset-status", e.message, "error"); }));
    });

    if (cfg.sortableTable) ["sa-user-table", "sa-access-table", "sa-group-table"].forEach(cfg.sortableTable);

    // The groups and menu items first: the user and group forms offer them.
    Promise.all([loadGroups(), loadAccess()]).then(function () {
      return Promise.all([loadUsers(), loadSessions()]);
    }).then(function () { field("sysadmin-page").setAttribute("data-loaded", ""); });
  }

  return { start: start };
})();
