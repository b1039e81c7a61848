// The register's side panels: the summary counts of the application's initiatives (GetSummary) and the
// initiatives a grid shows, per life cycle. A grid announces the rows it shows with the document event
// "duvev:initiatives-shown" (detail: the rows).
(function () {
  "use strict";
  if (window.DuvEvInitiativePanels) return;
  window.DuvEvInitiativePanels = true;

  var COUNTS = [["Initiative", "Initiatives"], ["BusinessImpactHigh", "High impact"],
                ["BusinessImpactMedium", "Medium impact"], ["BusinessImpactLow", "Low impact"],
                ["Initiatives_YTDCompleted", "Past their end dates or set complete"],
                ["Initiatives_YTDRemaining", "Still within their dates"]];

  function showSummary(panel, counts) {
    var box = panel.querySelector(".initiative-summary-counts");
    box.textContent = "";
    var dl = DuvEv.el("dl", null, { "class": "summary-counts" });
    COUNTS.forEach(function (c) {
      var v = counts && counts[c[0]] !== undefined ? counts[c[0]] : 0;
      var div = DuvEv.el("div", null, { "data-count": c[0] });
      div.appendChild(DuvEv.el("dt", c[1]));
      div.appendChild(DuvEv.el("dd", String(Math.round(Number(v) || 0))));
      dl.appendChild(div);
    });
    box.appendChild(dl);
    panel.setAttribute("data-loaded", "1");
  }

  // The counts follow the register: a save, copy or removal in the editor reads them again.
  document.addEventListener("duvev:initiative-changed", function () { loadSummary(); });

  function loadSummary() {
    var panels = document.querySelectorAll("[data-initiative-summary]");
    if (!panels.length) return;
    DuvEv.post("initiative/getsummary", {}).then(DuvEv.data).then(function (counts) {
      Array.prototype.forEach.call(panels, function (p) { showSummary(p, counts); });
    }).catch(function (e) {
      Array.prototype.forEach.call(panels, function (p) {
        var box = p.querySelector(".initiative-summary-counts");
        box.textContent = "";
        box.appendChild(DuvEv.el("p", "The counts could not be read: " + e.message, { role: "alert", "class": "form-status failed" }));
      });
    });
  }

  var lifeCycles = null;
  function lifeCycleNames() {
    if (!lifeCycles)
      lifeCycles = DuvEv.post("initiativemaster/lclist", {}).then(function (list) {
        var names = {};
        (Array.isArray(list) ? list : []).forEach(function (lc) { if (lc && lc.LifeCycleId) names[lc.LifeCycleId] = lc.Name; });
        return names;
      }).catch(function () { return {}; });
    return lifeCycles;
  }

  function showChart(rows) {
    var panels = document.querySelectorAll("[data-initiative-chart]");
    if (!panels.length) return;
    lifeCycleNames().then(function (names) {
      var counts = {}, order = [];
      rows.forEach(function (r) {
        var id = (r && r.LifeCycleId) || "";
        if (!(id in counts)) { counts[id] = 0; order.push(id); }
        counts[id]++;
      });
      Array.prototype.forEach.call(panels, function (p) {
        var ul = p.querySelector(".initiative-chart-bars");
        ul.textContent = "";
        if (!order.length) ul.appendChild(DuvEv.el("li", "No initiative is shown."));
        order.forEach(function (id) {
          var label = id ? (names[id] || id) : "No life cycle";
          var li = DuvEv.el("li", null, { "data-lifecycle": id });
          li.appendChild(DuvEv.el("span", label + ": " + counts[id], { "class": "bar-label" }));
          var bar = DuvEv.el("span", null, { "class": "bar", "aria-hidden": "true" });
          bar.style.display = "inline-block";
          bar.style.height = "0.6em";
          bar.style.marginLeft = "0.5em";
          bar.style.background = "currentColor";
          bar.style.width = Math.round(100 * counts[id] / rows.length) + "px";
          li.appendChild(bar);
          ul.appendChild(li);
        });
        p.setAttribute("data-loaded", "1");
      });
    });
  }

  document.addEventListener("duvev:initiatives-shown", function (ev) { showChart(ev.detail || []); });
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", loadSummary);
  else loadSummary();
})();
