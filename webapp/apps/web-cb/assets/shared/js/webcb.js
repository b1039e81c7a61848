// What every web-cb page shares: JSON calls to the application's routes with the session's cookie,
// the page's title, messages next to forms and fields, and buttons kept from a second click while their
// request runs. Pages reach it as the namespace object WebCb.
(function () {
  "use strict";

  // Posts the body as JSON to the address, with the session's cookie; gives the answer read as JSON
  // (null for an empty body), whatever its status.
  function postTo(url, body) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body)
    }).then(function (r) {
      return r.text().then(function (text) {
        if (!text) return null;
        try { return JSON.parse(text); } catch (e) { throw new Error("The server answered " + r.status + "."); }
      });
    });
  }

  // Posts to a route of the application ("acluser/login" goes to /web-cb/acluser/login).
  function post(route, body) {
    return postTo("/web-cb/" + String(route).replace(/^\/+/, ""), body);
  }

  function byId(id) {
    return typeof id === "string" ? document.getElementById(id) : id;
  }

  // "PXQ – <name>" from the data-page-title of the page's content (the first one in the document).
  function nameThePage() {
    var named = document.querySelector("[data-page-title]");
    var name = named ? named.getAttribute("data-page-title") : "";
    if (name) document.title = "PXQ \u2013 " + name;
  }

  // Shows a message in the status box (role "alert" for failures); an empty text hides it.
  function showStatus(box, text, kind) {
    box = byId(box);
    if (!box) return;
    box.textContent = text || "";
    box.className = "form-status " + (kind || "error");
    box.hidden = !text;
  }

  function showFailure(box, text) { showStatus(box, text, "error"); }

  // The message at a field: an element "<id>-error" under it, and the field marked invalid.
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

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", nameThePage);
  else nameThePage();

  window.WebCb = { post: post, postTo: postTo, nameThePage: nameThePage, showStatus: showStatus,
                   showFailure: showFailure, showFieldError: showFieldError, busy: busy };
})();
