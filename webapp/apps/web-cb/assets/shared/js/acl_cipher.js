// The cipher tool's forms (acl/encrypt.html, acl/decrypt.html): each sends its text to its route and
// shows the answer under the form. The script may be included once per form; it starts each form once.
(function () {
  "use strict";
  function start(tool) {
    if (tool.hasAttribute("data-started")) return;
    var form = tool.querySelector("form");
    if (!form) return;
    tool.setAttribute("data-started", "");
    var kind = tool.id.replace(/-tool$/, "");
    var text = document.getElementById(kind + "-text");
    var output = document.getElementById(kind + "-output");
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      WebCb.showStatus(kind + "-status", "Working…", "notice");
      output.value = "";
      output.textContent = "";
      var sent = kind === "decrypt" ? text.value.trim() : text.value;
      WebCb.busy(kind + "-submit", WebCb.post(tool.getAttribute("data-route"), { Text: sent }).then(function (res) {
        var answer = WebCb.data(res);
        output.textContent = answer === null || answer === undefined ? "" : String(answer);
        WebCb.showStatus(kind + "-status", tool.getAttribute("data-done") + " below (" + output.textContent.length + " characters).", "ok");
      }).catch(function (e) {
        WebCb.showStatus(kind + "-status", e.message, "error");
      }));
    });
  }
  function startAll() { Array.prototype.forEach.call(document.querySelectorAll(".cipher-tool"), start); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", startAll);
  else startAll();
})();
