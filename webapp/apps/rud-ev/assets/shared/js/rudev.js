// What every rud-ev page shares: JSON calls to the application's routes with the session's cookie, the
// page's title, messages next to forms and fields, buttons kept from a second click while their request
// runs, and tabs. A call that the session gate turned away (its redirect to a sign-in page where JSON was
// asked for, or its "Session is not active" envelope) fails with "Your session has ended. Sign in
// again.", which the messages show with one link to the sign-in page. Pages reach it as RudEv.
(function () {
  "use strict";

  var SESSION_ENDED = "Your session has ended. Sign in again.";
  var SIGN_IN = "/rud-ev/acluser/default";
  // The sign-in pages the gate's redirect ends at: rud-ev's own and the portal's.
  var SIGN_IN_PATH = /^\/(?:rud-ev\/)?(?:acluser|login)\/default\/?$|^\/main\/auth\/login\/?$/i;

  function sessionEnded() {
    var e = new Error(SESSION_ENDED);
    e.sessionEnded = true;
    return e;
  }

  // Whether the answer is a sign-in page: fetch followed a redirect to one, or HTML holding a password
  // field came where JSON was asked for.
  function isSignInAnswer(r, text) {
    if (r.redirected) {
      var path = "";
      try { path = new URL(r.url, location.href).pathname; } catch (e) { path = ""; }
      if (SIGN_IN_PATH.test(path)) return true;
    }
    var type = (r.headers && r.headers.get("Content-Type")) || "";
    var html = /text\/html/i.test(type) || /^\s*</.test(text || "");
    return html && /<input[^>]*type=["']?password/i.test(text || "");
  }

  // The answer read as JSON (null for an empty body); a sign-in page or the gate's envelope throws the
  // session's end, any other answer that is no JSON "The server answered <status>.".
  function readAnswer(r) {
    return r.text().then(function (text) {
      if (isSignInAnswer(r, text)) throw sessionEnded();
      if (!text) return null;
      var res;
      try { res = JSON.parse(text); } catch (e) { throw new Error("The server answered " + r.status + "."); }
      if (res && res.IsError && res.Message === "Session is not active") throw sessionEnded();
      return res;
    });
  }

  // Posts the body as JSON to a route of the application ("dashboard/getdata" goes to
  // /rud-ev/dashboard/getdata); gives the answer as readAnswer reads it.
  function post(route, body) {
    return fetch("/rud-ev/" + String(route).replace(/^\/+/, ""), {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json", "Accept": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body)
    }).then(readAnswer);
  }

  // The Data of a ResultInfo answer; throws its Message when the answer reports a failure.
  function data(res) {
    if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
    if (res.IsError) throw new Error(res.Message || "The request failed.");
    return res.Data;
  }

  function byId(id) { return typeof id === "string" ? document.getElementById(id) : id; }

  // "<name> – Retail Banking" from the data-page-title of the page's content.
  function nameThePage() {
    var named = document.querySelector("[data-page-title]");
    var name = named ? named.getAttribute("data-page-title") : "";
    if (name) document.title = name + " \u2013 Retail Banking";
  }

  // Writes the text into the element; the session's end comes with the one link to the sign-in page.
  function writeMessage(into, text) {
    into.textContent = text || "";
    if (text !== SESSION_ENDED) return;
    into.textContent = "Your session has ended. ";
    var a = document.createElement("a");
    a.href = SIGN_IN;
    a.className = "session-ended";
    a.textContent = "Sign in again.";
    into.appendChild(a);
  }

  // Shows a message in a status box (role "alert" for failures); an empty text hides it.
  function showStatus(box, text, kind) {
    box = byId(box);
    if (!box) return;
    writeMessage(box, text);
    box.className = "form-status " + (kind || "error");
    if (kind === "error" || !kind) box.setAttribute("role", "alert"); else box.removeAttribute("role");
    box.hidden = !text;
  }

  // The message at a field: the element "<id>-error" under it, and the field marked invalid.
  function showFieldError(field, text) {
    field = byId(field);
    if (!field) return;
    var box = document.getElementById(field.id + "-error");
    if (box) { box.textContent = text || ""; box.hidden = !text; }
    if (text) field.setAttribute("aria-invalid", "true"); else field.removeAttribute("aria-invalid");
  }

  // Keeps the button disabled while the promise runs; gives the promise.
  function busy(button, promise) {
    button = byId(button);
    if (!button) return promise;
    button.disabled = true;
    button.setAttribute("aria-busy", "true");
    var done = function () { button.disabled = false; button.removeAttribute("aria-busy"); };
    promise.then(done, done);
    return promise;
  }

  // Tabs: buttons with role "tab" and aria-controls naming their panel; one is shown at a time.
  function wireTabs(root) {
    var tabs = (root || document).querySelectorAll("[role=tab][aria-controls]");
    Array.prototype.forEach.call(tabs, function (tab) {
      tab.addEventListener("click", function () {
        Array.prototype.forEach.call(tabs, function (t) {
          var on = t === tab;
          t.setAttribute("aria-selected", on ? "true" : "false");
          var panel = document.getElementById(t.getAttribute("aria-controls"));
          if (panel) panel.hidden = !on;
        });
      });
    });
  }

  window.RudEv = {
    SESSION_ENDED: SESSION_ENDED, SIGN_IN: SIGN_IN, readAnswer: readAnswer, post: post, data: data,
    showStatus: showStatus, showFieldError: showFieldError, busy: busy, wireTabs: wireTabs
  };
  document.addEventListener("DOMContentLoaded", function () { nameThePage(); wireTabs(document); });
})();
