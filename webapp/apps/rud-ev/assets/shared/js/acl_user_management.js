// The user management of the configuration page: lists rud-ev's users (the accounts holding an "RB_"
// role) with their roles and geography, creates or changes one with a role, a geography and a password,
// and withdraws one from rud-ev after a confirmation. The roles and regions of the form are read again
// each time the form opens (and when the page announces a changed role with the "rudev:roles-changed"
// event), so a role made meanwhile is offered without a reload. Buttons show only for the rights the page
// was given; the server checks them again.
(function () {
  "use strict";
  var part = document.getElementById("user-management");
  if (!part) return;
  var can = function (r) { return part.getAttribute("data-can-" + r) === "true"; };
  var field = function (id) { return document.getElementById(id); };
  var rows = field("um-rows");
  var form = field("um-form");
  var search = field("um-search");
  var confirmBox = field("um-confirm");
  var fieldIds = { LoginID: "um-login", Email: "um-email", Groups: "um-role", Password: "um-password",
                   LoginType: "um-logintype", Enable: "um-enable" };
  var users = [];
  var roles = [];    // the retail roles of the references, in their order
  var regions = [];  // the regions of the references, by country
  var mode = "create", editing = null, pending = null;

  function status(text, kind) { RudEv.showStatus("um-status", text, kind); }
  function formStatus(text, kind) { RudEv.showStatus("um-form-status", text, kind); }
  function tableMessage(text) {
    rows.textContent = "";
    var tr = RudEv.el("tr", null, { "data-message": "" });
    tr.appendChild(RudEv.el("td", text, { colspan: "7" }));
    rows.appendChild(tr);
  }
  function isRetail(g) { return /^rb_/i.test(g); }
  function roleTitle(id) {
    for (var i = 0; i < roles.length; i++) if (roles[i]._id === id) return roles[i].title || id;
    return id;
  }
  function retailRoles(u) { return (u.groups || u.Groups || []).filter(isRetail); }
  function geography(country, region) {
    if (!country && !region) return "Global";
    return [country, region].filter(Boolean).join(", ");
  }

  function clearErrors() { Object.keys(fieldIds).forEach(function (k) { RudEv.showFieldError(fieldIds[k], ""); }); }
  function closeForm() { form.hidden = true; formStatus(""); clearErrors(); editing = null; }
  function closeConfirm() { confirmBox.hidden = true; pending = null; }

  // The roles and regions of the form, read again now.
  function loadReferences() {
    return RudEv.post("acl/getusermanagementreferences").then(function (res) {
      var refs = RudEv.data(res) || {};
      roles = (refs.GroupList || []).filter(function (g) { return isRetail(g._id || ""); });
      regions = places(refs.RegionList || []);
    });
  }

  // The geographies a user can be given, from the region master's rows (stored keys "Major_Region",
  // "Country", "CountryCode"; removed rows and the "GLOBAL" row left out): each major region by name,
  // then each country with its major region. A country user keeps the major region as its region.
  function places(rows) {
    var majors = [], countries = [], seen = {};
    rows.forEach(function (r) {
      if (!r || r.isdeleted === true) return;
      var major = String(r.Major_Region || "").trim(), country = String(r.Country || "").trim();
      if (/^global$/i.test(major) || /^global$/i.test(country)) return;  // the level "Global" offers already
      if (major && majors.indexOf(major) < 0) majors.push(major);
      if (country && !seen[country]) {
        seen[country] = true;
        countries.push({ kind: "country", Country: country, CountryCode: String(r.CountryCode || "").trim(), Region: major });
      }
    });
    majors.sort();
    return majors.map(function (m) { return { kind: "region", Country: "", CountryCode: "", Region: m }; }).concat(countries);
  }

  function fillChoices(user) {
    var role = field("um-role");
    role.textContent = "";
    role.appendChild(RudEv.el("option", "Choose a role", { value: "" }));
    roles.forEach(function (g) { role.appendChild(RudEv.el("option", g.title || g._id, { value: g._id })); });
    var held = retailRoles(user);
    role.value = held.length ? held[0] : "";
    if (held.length && role.value !== held[0]) {  // a held role the list does not have
      role.appendChild(RudEv.el("option", held[0], { value: held[0] }));
      role.value = held[0];
    }
    var geo = field("um-geo");
    geo.textContent = "";
    geo.appendChild(RudEv.el("option", "Global", { value: "" }));
    var chosen = "";
    var groups = { region: RudEv.el("optgroup", null, { label: "Regions" }), country: RudEv.el("optgroup", null, { label: "Countries" }) };
    regions.forEach(function (r, i) {
      groups[r.kind].appendChild(RudEv.el("option", r.kind === "region" ? r.Region : geography(r.Country, r.Region), { value: String(i) }));
      if (user.Country ? r.Country === user.Country : (user.Region && r.kind === "region" && r.Region === user.Region)) chosen = String(i);
    });
    if (groups.region.children.length) geo.appendChild(groups.region);
    if (groups.country.children.length) geo.appendChild(groups.country);
    if ((user.Country || user.Region) && chosen === "") {  // a stored geography the regions do not list
      geo.appendChild(RudEv.el("option", geography(user.Country, user.Region), { value: "stored" }));
      chosen = "stored";
    }
    geo.value = chosen;
  }

  function openForm(user, how) {
    closeConfirm();
    status("");
    mode = how;
    editing = user || {};
    return RudEv.busy(how === "create" ? "um-new" : null, loadReferences().then(function () {
      var u = editing;
      field("um-form-title").textContent = how === "create" ? "New user" : "Change user " + (u.LoginID || "");
      field("um-login").value = u.LoginID || "";
      field("um-fullname").value = u.FullName || "";
      field("um-firstname").value = u.FirstName || "";
      field("um-lastname").value = u.LastName || "";
      field("um-email").value = u.Email || "";
      field("um-logintype").value = String(u.LoginType === 1 ? 1 : 0);
      field("um-password").value = "";
      field("um-enable").checked = how === "create" ? true : !!u.Enable;
      fillChoices(u);
      clearErrors();
      formStatus("");
      form.hidden = false;
      field("um-login").focus();
    }).catch(function (e) { status(e.message, "error"); }));
  }

  // A stored row ("loginid", ...) in the record's JSON form ("LoginID", ...).
  function asRecord(m) {
    return { _id: m._id || m.id || "", LoginID: m.loginid || "", FullName: m.fullname || "", FirstName: m.firstname || "",
             LastName: m.lastname || "", Email: m.email || "", Enable: !!m.enable, LoginType: m.logintype === 1 ? 1 : 0,
             Groups: m.groups || [], Country: m.country || "", CountryCode: m.countrycode || "", Region: m.region || "" };
  }

  function actionButton(text, label, cls, click) {
    var b = RudEv.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
    b.addEventListener("click", function () { click(b); });
    return b;
  }

  function draw() {
    rows.textContent = "";
    if (!users.length) { tableMessage("No rud-ev users yet."); return; }
    var words = search.value.trim().toLowerCase();
    var shown = 0;
    users.forEach(function (m) {
      var u = asRecord(m);
      var roleText = retailRoles(m).map(roleTitle).join(", ");
      var tr = RudEv.el("tr", null, { "data-login": u.LoginID });
      [u.LoginID, u.FullName, u.Email, roleText, geography(u.Country, u.Region), u.Enable ? "Yes" : "No"].forEach(function (t) {
        tr.appendChild(RudEv.el("td", t));
      });
      var acts = RudEv.el("td", null, { "class": "actions" });
      var name = "user " + (u.FullName || u.LoginID);
      if (can("update")) acts.appendChild(actionButton("Change", "Change " + name, "button-quiet", function () { edit(u._id); }));
      if (can("delete")) acts.appendChild(actionButton("Withdraw", "Withdraw " + name, "button-danger", function () { askRemoval(u); }));
      tr.appendChild(acts);
      var text = [u.LoginID, u.FullName, u.Email, roleText].join(" ").toLowerCase();
      tr.hidden = !!words && text.indexOf(words) < 0;
      if (!tr.hidden) shown++;
      rows.appendChild(tr);
    });
    if (!shown) {
      var none = RudEv.el("tr", null, { "data-message": "" });
      none.appendChild(RudEv.el("td", "No user matches \u201c" + search.value.trim() + "\u201d.", { colspan: "7" }));
      rows.appendChild(none);
    }
  }

  function load() {
    // The titles of the roles come with the references; the list shows ids until they are read.
    return Promise.all([RudEv.post("acl/getuserlist"), loadReferences().catch(function () {})]).then(function (got) {
      users = RudEv.data(got[0]) || [];
      users.sort(function (a, b) { return String(a.loginid || "").localeCompare(String(b.loginid || ""), undefined, { sensitivity: "base" }); });
      draw();
    }).catch(function (e) { users = []; tableMessage(e.message); });
  }

  function edit(id) {
    status("");
    RudEv.post("acl/getuser", { Id: id }).then(function (res) {
      return openForm(asRecord(RudEv.data(res) || {}), "update");
    }).catch(function (e) { status(e.message, "error"); });
  }

  function askRemoval(u) {
    closeForm();
    status("");
    pending = u;
    field("um-confirm-text").textContent = "Withdraw " + (u.FullName || u.LoginID) + " (" + u.LoginID +
        ") from rud-ev? The user's rud-ev roles are taken away; the account and its other applications stay.";
    confirmBox.hidden = false;
    field("um-confirm-no").focus();
  }

  function remove() {
    var u = pending;
    if (!u) return;
    RudEv.busy("um-confirm-yes", RudEv.post("acl/removeuser", { Id: u._id }).then(function (res) {
      closeConfirm();
      if (res === null) throw new Error("The user " + u.LoginID + " was not found; it may have been removed already.");
      if (res && res.IsError) throw new Error(refusal(res));
      status("Withdrew " + u.LoginID + " from rud-ev.", "ok");
      return load();
    }).catch(function (e) { closeConfirm(); status(e.message, "error"); return load(); }));
  }

  // The text of a refused request: the message and, for a refusal of the rights, its reason.
  function refusal(res) {
    var reason = res.Data && res.Data.Reason;
    return (res.Message || "The request failed.") + (reason ? ": " + reason : "");
  }

  // A user workbook: the route writes the file and answers its name in the download folder, which the
  // link then offers.
  function exportWorkbook(button) {
    var link = field("um-download");
    link.hidden = true;
    status("Preparing the workbook\u2026", "notice");
    RudEv.busy(button, RudEv.post(button.getAttribute("data-route"), {}).then(function (res) {
      if (res && res.IsError) throw new Error(refusal(res));
      var name = RudEv.data(res);
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      status("The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { status(e.message, "error"); }));
  }
  ["um-export-report", "um-export-list", "um-export-activity"].forEach(function (id) {
    field(id).addEventListener("click", function () { exportWorkbook(field(id)); });
  });

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    clearErrors();
    var login = field("um-login").value.trim();
    var role = field("um-role").value;
    if (!login) RudEv.showFieldError("um-login", "Enter a login ID.");
    if (!role) RudEv.showFieldError("um-role", "Choose a role.");
    if (!login || !role) return;
    var before = editing || {};
    // The groups of the other applications the account holds stay as they are; the chosen role replaces
    // the held rud-ev role.
    var previous = retailRoles(before)[0] || "";
    var groups = (before.Groups || []).filter(function (g) { return !isRetail(g); }).concat([role]);
    var geo = field("um-geo").value, place = { Country: "", CountryCode: "", Region: "" };
    if (geo === "stored") place = { Country: before.Country, CountryCode: before.CountryCode, Region: before.Region };
    else if (geo !== "") {
      var r = regions[Number(geo)];
      place = { Country: r.Country, CountryCode: r.CountryCode, Region: r.Region };
    }
    var user = { _id: mode === "create" ? "" : before._id, LoginID: login, FullName: field("um-fullname").value.trim(),
                 FirstName: field("um-firstname").value.trim(), LastName: field("um-lastname").value.trim(),
                 Email: field("um-email").value.trim(), Enable: field("um-enable").checked,
                 LoginType: Number(field("um-logintype").value), Groups: groups, Password: field("um-password").value,
                 Country: place.Country, CountryCode: place.CountryCode, Region: place.Region };
    formStatus("Saving\u2026", "notice");
    RudEv.busy("um-save", RudEv.post("acl/saveuser", { Mode: mode, Data: user, PreviousGroup: previous }).then(function (res) {
      if (res && res.IsError) {
        var at = res.Data && res.Data.Field && fieldIds[res.Data.Field];
        if (at) { RudEv.showFieldError(at, res.Message); formStatus("Nothing was saved.", "error"); }
        else formStatus(refusal(res) + " Nothing was saved.", "error");
        return;
      }
      RudEv.data(res);
      formStatus("Saved " + login + ".", "ok");
      form.hidden = true;
      status("Saved the user " + login + " with the role " + roleTitle(role) + ".", "ok");
      return load();
    }).catch(function (e) { formStatus(e.message, "error"); }));
  });

  search.addEventListener("input", draw);
  field("um-new").hidden = !can("create");
  field("um-new").addEventListener("click", function () { openForm(null, "create"); });
  field("um-cancel").addEventListener("click", closeForm);
  field("um-confirm-no").addEventListener("click", function () { closeConfirm(); status("The user was kept.", "notice"); });
  field("um-confirm-yes").addEventListener("click", remove);
  field("um-refresh").addEventListener("click", function () { status(""); RudEv.busy("um-refresh", load()); });
  // A role saved in the role section: the open form offers it at once.
  document.addEventListener("rudev:roles-changed", function () {
    if (form.hidden) return;
    var kept = field("um-role").value;
    loadReferences().then(function () { fillChoices(editing || {}); field("um-role").value = kept; }).catch(function () {});
  });
  load();
})();
