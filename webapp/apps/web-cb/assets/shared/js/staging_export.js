// The validation page's workbook export (view stagingarea/export.html). It follows the key metric whose
// staged values the page shows (the page's event "webcb:staging-grid", detail {metric, request} and,
// when the page passes them, the grid lines as `lines`), and on "Save to Excel" posts that metric's
// grid lines with the page's months and the chosen month columns to /web-cb/stagingarea/exportxls; the
// workbook it names is then downloaded from /web-cb/static/download/. Without the lines in the event
// it reads them again through /web-cb/stagingarea/getdatalist with the page's request. Needs WebCb
// (webcb.js). The control marks itself data-exported with the name of the last workbook written.
(function () {
  "use strict";
  var W = window.WebCb;
  var box = document.getElementById("staging-export");
  if (!W || !box) return;
  var actions = document.getElementById("sa-actions");
  if (actions) actions.appendChild(box);
  var current = null;  // {metric, request, lines}

  function $(id) { return document.getElementById(id); }

  document.addEventListener("webcb:staging-grid", function (ev) {
    var d = ev.detail || {};
    current = { metric: d.metric || {}, request: d.request || {}, lines: Array.isArray(d.lines) ? d.lines : null };
    box.hidden = false;
    $("se-link").hidden = true;
    W.showStatus("se-status", "");
  });

  function linesOf(c) {
    if (c.lines) return Promise.resolve(c.lines);
    return W.post("stagingarea/getdatalist", c.request).then(function (res) {
      var lines = W.data(res);
      return Array.isArray(lines) ? lines : [];
    });
  }

  $("se-export").addEventListener("click", function () {
    if (!current) { W.showFailure("se-status", "Open the staged values of a key metric first."); return; }
    var c = current, link = $("se-link");
    link.hidden = true;
    W.showStatus("se-status", "Writing the workbook\u2026", "info");
    W.busy("se-export", linesOf(c).then(function (lines) {
      var body = { From: c.request.From || "", To: c.request.To || "", SCYear: c.request.SCYear,
                   OptionValue: $("se-option").value,
                   BMList: [{ BMId: c.metric.BMId, DataPoint: c.metric.DataPoint || c.metric.BMId || "", DataList: lines }] };
      return W.post("stagingarea/exportxls", body);
    }).then(function (res) {
      var name = W.data(res);
      if (!name || typeof name !== "string") throw new Error("The workbook could not be written.");
      link.href = "/web-cb/static/download/" + encodeURIComponent(name);
      link.textContent = name;
      link.setAttribute("download", name);
      link.hidden = false;
      box.setAttribute("data-exported", name);
      W.showStatus("se-status", "The workbook is ready: " + name + ".", "ok");
      link.click();
    }).catch(function (e) { W.showFailure("se-status", e.message); }));
  });
})();
