// The user audit trail of the configuration page: a range of days checked at its fields, the report
// written on the server and offered for download.
(function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };
  if (!$("at-form") || $("at-form").dataset.ready) return;
  $("at-form").dataset.ready = "1";

  // "2020-06-10" as the report's "20200610".
  function day(value) { return value.replace(/-/g, ""); }

  function check() {
    var ok = true;
    WebCb.showFieldError("at-start", "");
    WebCb.showFieldError("at-end", "");
    if (!$("at-start").value) { WebCb.showFieldError("at-start", "Choose the first day."); ok = false; }
    if (!$("at-end").value) { WebCb.showFieldError("at-end", "Choose the last day."); ok = false; }
    if (ok && $("at-end").value < $("at-start").value) {
      WebCb.showFieldError("at-end", "The last day cannot lie before the first day.");
      ok = false;
    }
    return ok;
  }

  $("at-form").addEventListener("submit", function (ev) {
    ev.preventDefault();
    $("at-download").hidden = true;
    if (!check()) return;
    WebCb.showStatus("at-status", "Writing the audit trail…", "notice");
    var body = { StartPeriod: day($("at-start").value), EndPeriod: day($("at-end").value) };
    WebCb.busy("at-run", WebCb.post("acl/getaudittrailreport", body).then(function (res) {
      if (typeof res === "string") throw new Error(res);
      var name = WebCb.data(res);
      var link = $("at-download-link");
      link.href = "/web-cb/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.textContent = name;
      $("at-download").hidden = false;
      WebCb.showStatus("at-status", "");
      link.click();
    }).catch(function (e) { WebCb.showStatus("at-status", e.message, "error"); }));
  });
})();
