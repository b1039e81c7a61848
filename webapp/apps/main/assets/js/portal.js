// The portal's pages: the sign-in form, the list of the user's applications and the top bar.
(function () {
  "use strict";

  function show(el, text) {
    if (!el) return;
    el.textContent = text;
    el.hidden = !text;
  }

  function trimSlashes(s) {
    return String(s || "").replace(/^[\s\/]+|[\s\/]+$/g, "");
  }

  // The message a refused page sent along (shown as text, never as markup).
  function notAllowedMessage() {
    var params = new URLSearchParams(window.location.search);
    return params.get("NotAllowed") || "";
  }

  function postJSON(url, body) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body)
    }).then(function (r) {
      if (!r.ok) throw new Error("The server answered " + r.status + ".");
      return r.json();
    });
  }

  function setupLogin(form) {
    var error = document.getElementById("login-error");
    var submit = document.getElementById("login-submit");
    show(document.getElementById("login-notice"), notAllowedMessage());
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var username = form.elements.Username.value.trim();
      var password = form.elements.Password.value;
      if (!username || !password) {
        show(error, "Please enter your user name and password.");
        return;
      }
      show(error, "");
      submit.disabled = true;
      postJSON("/main/auth/dologin", { Username: username, Password: password, Key: Number(form.dataset.key || 0) })
        .then(function (res) {
          if (!res || res.Status !== "OK") throw new Error((res && res.Message) || "The sign-in failed.");
          window.location.assign((res.Data && res.Data.redirect) || "/main/dashboard/index");
        })
        .catch(function (e) {
          show(error, e.message || "The sign-in failed.");
          submit.disabled = false;
          form.elements.Password.focus();
        });
    });
  }

  // Only web addresses and paths of this server become links.
  function safeLink(link) {
    return /^(https?:\/\/|\/(?!\/))/i.test(link) ? link : "";
  }

  function applicationLink(app) {
    if (app.Type === "external") return safeLink(String(app.LandingURL || ""));
    var id = String(app._id || "");
    var route = id.split("#")[0];
    var link = "/" + route + "/" + trimSlashes(app.LandingURL);
    if (id.indexOf("#") >= 0) link += "?app=" + encodeURIComponent(id.split("#")[1]);
    return safeLink(link);
  }

  function card(app) {
    var li = document.createElement("li");
    var a = document.createElement("a");
    a.className = "app-card";
    var link = applicationLink(app);
    if (link) a.href = link;
    var name = document.createElement("span");
    name.className = "app-name";
    name.textContent = app.Name || app._id;
    a.appendChild(name);
    if (app.Description) {
      var d = document.createElement("span");
      d.className = "app-description";
      d.textContent = app.Description;
      a.appendChild(d);
    }
    var kind = document.createElement("span");
    kind.className = "app-kind";
    kind.textContent = app.Type === "external" ? "Opens outside the portal" : "Portal application";
    a.appendChild(kind);
    li.appendChild(a);
    return li;
  }

  function setupLanding(box) {
    var status = document.getElementById("apps-status");
    show(document.getElementById("apps-notice"), notAllowedMessage());
    postJSON("/main/public/getapplication", {})
      .then(function (res) {
        if (!res || res.Status !== "OK") throw new Error((res && res.Message) || "Your applications could not be read.");
        var apps = res.Data || [];
        if (!apps.length) {
          show(status, "No application is assigned to your account yet. Ask your administrator for access.");
          return;
        }
        show(status, "");
        var groups = {};
        var order = [];
        apps.forEach(function (app) {
          var c = app.Category || "Applications";
          if (!groups[c]) { groups[c] = []; order.push(c); }
          groups[c].push(app);
        });
        order.forEach(function (c) {
          var h = document.createElement("h2");
          h.textContent = c;
          var ul = document.createElement("ul");
          ul.className = "app-list";
          groups[c].forEach(function (app) { ul.appendChild(card(app)); });
          box.appendChild(h);
          box.appendChild(ul);
        });
      })
      .catch(function (e) {
        status.className = "error";
        show(status, e.message);
      });
  }

  function setupPassword(form) {
    var error = document.getElementById("password-error");
    var status = document.getElementById("password-status");
    var save = document.getElementById("password-save");
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      show(error, "");
      show(status, "");
      var body = {
        OldPassword: form.elements.OldPassword.value,
        NewPassword: form.elements.NewPassword.value,
        Confirmation: form.elements.Confirmation.value
      };
      if (!body.OldPassword) { show(error, "Please enter your current password."); form.elements.OldPassword.focus(); return; }
      if (body.NewPassword.length < 8) {
        show(error, "The new password must have at least 8 characters."); form.elements.NewPassword.focus(); return;
      }
      if (body.NewPassword !== body.Confirmation) {
        show(error, "The two new passwords differ."); form.elements.Confirmation.focus(); return;
      }
      save.disabled = true;
      postJSON("/main/account/changepassword", body)
        .then(function (res) {
          if (!res || res.Status !== "OK") throw new Error((res && res.Message) || "The password could not be changed.");
          form.reset();
          show(status, res.Data || "Your password was changed.");
        })
        .catch(function (e) { show(error, e.message || "The password could not be changed."); })
        .then(function () { save.disabled = false; });
    });
  }

  function showUser(el) {
    fetch("/main/auth/getuserinfo", { credentials: "same-origin" })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (res) {
        var u = res && res.Data;
        if (!u) return;
        el.textContent = u.FullName || u.LoginID || "";
        var login = document.getElementById("password-user");
        if (login) login.value = u.LoginID || "";
        var admin = document.getElementById("admin-link");
        if (admin && (u.Groups || []).indexOf("admin") >= 0) admin.hidden = false;
      })
      .catch(function () {});
  }

  document.addEventListener("DOMContentLoaded", function () {
    var form = document.getElementById("login-form");
    if (form) setupLogin(form);
    var box = document.getElementById("apps");
    if (box) setupLanding(box);
    var password = document.getElementById("password-form");
    if (password) setupPassword(password);
    var user = document.getElementById("current-user");
    if (user) showUser(user);
  });
})();
