// The report workbooks of the configuration page's audit-trail section: the user metrics, the role
// metrics and the audit trail of a range of days. Each export asks its route to write the workbook,
// then offers the answered file for download (and follows the link); each written report is reported
// to the audit log as the user's action (RudEv.reportAction), and so is a download (its link's
// data-report-action).
(function () {
  "use strict";

  var section = document.getElementById("audit-trail");
  if (!section) return;
  function field(id) { return document.getElementById(id); }
  var link = field("ut-download-link");

  function status(text, kind) { RudEv.showStatus("ut-status", text, kind); }

  // "YYYY-MM-DD" of the date picker as "YYYYMMDD".
  function day(value) { return String(value || "").replace(/-/g, ""); }
  function pickerValue(d) {
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
  }

  // The period starts as this month up to today.
  (function () {
    var today = new Date();
    field("ut-start").value = pickerValue(new Date(today.getFullYear(), today.getMonth(), 1));
    field("ut-end").value = pickerValue(today);
  })();

  // Runs the export of the button with the body; offers the written file.
  function exportReport(button, body) {
    var title = button.getAttribute("data-report");
    field("ut-download").hidden = true;
    status("Writing the " + title.toLowerCase() + "\u2026", "notice");
    return RudEv.busy(button, RudEv.post(button.getAttribute("data-route"), body).then(function (res) {
      // A body the route could not read is answered as its bare text.
      if (typeof res === "string") throw new Error(res || "The report could not be written.");
      var name = RudEv.data(res);
      if (!name) throw new Error("The report could not be written.");
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.setAttribute("data-report-what", title);
      link.setAttribute("data-report-new", name);
      link.textContent = "Download " + name;
      field("ut-download").hidden = false;
      status("The " + title.toLowerCase() + " " + name + " is ready.", "ok");
      RudEv.reportAction({ Do: "Export", Whatchanged: title, NewValue: name });
      link.click();
    }).catch(function (e) { status(e.message, "error"); }));
  }

  ["ut-user-metrics", "ut-role-metrics"].forEach(function (id) {
    field(id).addEventListener("click", function () { exportReport(field(id), {}); });
  });

  field("ut-form").addEventListener("submit", function (ev) {
    ev.preventDefault();
    var start = field("ut-start"), end = field("ut-end");
    RudEv.showFieldError(start, "");
    RudEv.showFieldError(end, "");
    var ok = true;
    if (!start.value) { RudEv.showFieldError(start, "Choose the first day."); ok = false; }
    if (!end.value) { RudEv.showFieldError(end, "Choose the last day."); ok = false; }
    if (ok && start.value > end.value) { RudEv.showFieldError(end, "The last day cannot come before the first."); ok = false; }
    if (!ok) return;
    exportReport(field("ut-audit-trail"), { StartPeriod: day(start.value), EndPeriod: day(end.value) });
  });
})();
