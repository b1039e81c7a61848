// The adoption module page: the tracking list of key-enabler initiatives by geography and country
// with the latest status of their adoption metrics, and its workbook. The controls follow the rights
// maps of the page's view data (window.PXQ_PAGE).
(function () {
  "use strict";
  var D = window.DuvEv;
  var page = window.PXQ_PAGE || {};

  function el(id) { return document.getElementById(id); }

  // Whether a rights map of the view data grants one of the rights in some scope.
  function holds(rights, names) {
    if (!rights) return false;
    return ["Global", "Region", "Country"].some(function (scope) {
      var s = rights[scope] || {};
      return names.some(function (n) { return s[n] === true; });
    });
  }
  var canSee = holds(page.AdoptionModule, ["Read", "Owned"]);

  function say(text, failed) { D.formStatus("am-status", text, failed ? "failed" : ""); }

  var months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  function monthOf(text) {
    var d = new Date(text);
    if (!text || isNaN(d.getTime()) || d.getUTCFullYear() < 2) return "";
    return months[d.getMonth()] + " " + d.getFullYear();
  }
  function geographyOf(r) {
    if (r.IsGlobal) return "Global";
    if (Array.isArray(r.Country)) return r.Country.join(", ");
    if (typeof r.Country === "string") return r.Country;
    if (Array.isArray(r.Region)) return r.Region.join(", ");
    return "Global";
  }

  function request() {
    return { Geography: el("am-geography").value, Country: el("am-country").value.trim() };
  }

  // The country choices: those of the initiatives listed, and the user's own.
  var countries = {};
  function addCountries(rows) {
    rows.forEach(function (r) {
      (Array.isArray(r.Country) ? r.Country : [r.Country]).forEach(function (c) { if (c) countries[c] = true; });
    });
    if (page.UserCountry) countries[page.UserCountry] = true;
    var list = el("am-countries");
    list.textContent = "";
    Object.keys(countries).sort().forEach(function (c) { list.appendChild(D.el("option", null, { value: c })); });
  }

  function metricCell(tr, r) {
    var td = D.cell(tr, "");
    if (!r.IsHavingMetricData) { td.textContent = "No adoption data"; return; }
    var ul = D.el("ul", null, { "class": "metric-status" });
    (r.MetricData || []).forEach(function (m) {
      var li = D.el("li", m.MetricName + ": " + (m.RAG || "no status"));
      li.setAttribute("data-rag", m.RAG || "");
      ul.appendChild(li);
    });
    td.appendChild(ul);
  }

  // The empty list says how an initiative gets onto it, with the editor's link.
  var TRACK_HINT = "An initiative is listed once “Tracked initiative” is ticked in its editor.";
  function noneTracked(body) {
    D.tableMessage(body, 7, "No tracked initiative matches. " + TRACK_HINT + " ");
    var link = el("am-editor-link");
    if (link) body.querySelector("td").appendChild(D.el("a", "Open the Initiative Master", { href: link.getAttribute("href") }));
  }
  function listedNone() { return !document.querySelector("#am-rows tr[data-initiative]"); }

  // Other views of the page add their buttons to a row (window.AdoptionModule.rowActions).
  var rowActions = [];

  function show(data) {
    var rows = (data && data.Sources) || [];
    var body = el("am-rows");
    body.textContent = "";
    if (!rows.length) { noneTracked(body); return; }
    rows.forEach(function (r) {
      var tr = D.el("tr", null, { "data-initiative": r.InitiativeID });
      D.cell(tr, r.Initiatives);
      D.cell(tr, r.Description);
      D.cell(tr, geographyOf(r));
      D.cell(tr, monthOf(r.GoLive));
      D.cell(tr, r.RAGBrief);
      metricCell(tr, r);
      var actions = D.cell(tr, "");
      actions.className = "actions";
      rowActions.forEach(function (make) { var b = make(r); if (b) actions.appendChild(b); });
      body.appendChild(tr);
    });
    addCountries(rows);
    document.dispatchEvent(new CustomEvent("adoption-listed"));
  }

  function load() {
    say("Loading the initiatives…");
    return D.post("adoptionmodule/getdata", request()).then(D.data).then(function (data) {
      show(data);
      say("");
    }).catch(function (e) { say(e.message, true); });
  }

  function exportWorkbook() {
    var link = el("am-download");
    link.hidden = true;
    say("Preparing the workbook…");
    return D.post("adoptionmodule/saveexcel", request()).then(D.data).then(function (name) {
      link.href = "/duv-ev/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      say("The workbook " + name + " is ready." + (listedNone() ?
          " With no tracked initiative it holds its headings only. " + TRACK_HINT : ""));
    }).catch(function (e) { say(e.message, true); });
  }

  // The tabs of the page: the list and the views other scripts add (window.AdoptionModule.showTab).
  function showTab(id) {
    Array.prototype.forEach.call(document.querySelectorAll("#am-section [role=tab]"), function (tab) {
      var on = tab.getAttribute("aria-controls") === id;
      tab.setAttribute("aria-selected", on ? "true" : "false");
      el(tab.getAttribute("aria-controls")).hidden = !on;
    });
  }

  // The initiatives last listed (id and name), for the other views' choices.
  function listed() {
    return Array.prototype.map.call(document.querySelectorAll("#am-rows tr[data-initiative]"), function (tr) {
      return { id: tr.getAttribute("data-initiative"), name: tr.cells[0].textContent };
    });
  }

  window.AdoptionModule = { rowActions: rowActions, reload: load, say: say, holds: holds, page: page,
                            showTab: showTab, listed: listed };

  document.addEventListener("DOMContentLoaded", function () {
    Array.prototype.forEach.call(document.querySelectorAll("#am-section [role=tab]"), function (tab) {
      tab.addEventListener("click", function () { showTab(tab.getAttribute("aria-controls")); });
    });
    if (page.UserCountry) el("am-country").value = page.UserCountry;
    el("am-filter").addEventListener("submit", function (ev) { ev.preventDefault(); D.busy("am-show", load()); });
    el("am-geography").addEventListener("change", function () { D.busy("am-show", load()); });
    if (!canSee) {
      D.tableMessage(el("am-rows"), 7, "You have no right to see the adoption module.");
      el("am-show").disabled = true;
      return;
    }
    el("am-export").hidden = false;
    el("am-export").addEventListener("click", function () { D.busy("am-export", exportWorkbook()); });
    load();
  });
})();
