// The report workbooks of the access page that are made on request: the audit-trail report of the
// audit section (a range of days) and the role section's role metrics report. Each fetches the
// answered file from the protected download folder through a link, and says why when it cannot.
(function () {
  "use strict";
  var D = window.DuvEv;
  var $ = function (id) { return document.getElementById(id); };

  // Posts the body to the report route and shows the answered file as a download link.
  function makeReport(route, body, linkId, statusId) {
    var link = $(linkId);
    link.hidden = true;
    D.formStatus(statusId, "Preparing the workbook…");
    return D.post(route, body).then(function (res) {
      if (typeof res === "string") throw new Error(res);
      var name = D.data(res);
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/duv-ev/static/download/" + encodeURIComponent(name);
      link.textContent = "Download " + name;
      link.hidden = false;
      D.formStatus(statusId, "The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { D.showFailure(e, null, statusId); });
  }

  // "YYYY-MM-DD" of a date input as the report's "YYYYMMDD".
  function day(input) { return input.value.replace(/-/g, ""); }

  document.addEventListener("DOMContentLoaded", function () {
    var form = $("uat-form");
    if (form) {
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        D.clearFieldErrors(form);
        var start = $("uat-start"), end = $("uat-end");
        if (!start.value) { D.fieldError(start, "Choose the first day."); return; }
        if (!end.value) { D.fieldError(end, "Choose the last day."); return; }
        if (end.value < start.value) { D.fieldError(end, "The last day comes before the first day."); return; }
        var body = { StartPeriod: day(start), EndPeriod: day(end) };
        if (D.pageKey()) body.Key = D.pageKey();
        D.busy($("uat-run"), makeReport("acl/getaudittrailreport", body, "uat-download", "uat-status"));
      });
    }
    var metrics = $("rm-metrics");
    if (metrics) {
      metrics.addEventListener("click", function () {
        D.busy(metrics, makeReport("acl/getrolemetricsreport", {}, "rm-download", "rm-metrics-status"));
      });
    }
  });
})();
