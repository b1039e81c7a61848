// What every duv-ev page shares: the page key of the address, JSON calls that carry it, plain text
// output, and the side menu.
(function () {
  "use strict";

  // The page key of the address ("key"), sent along with every data call.
  function pageKey() {
    return new URLSearchParams(window.location.search).get("key") || "";
  }

  // Posts the body as JSON to a route of the application, with the page key as the query value "key";
  // gives the answer read as JSON.
  function post(route, body) {
    var url = "/duv-ev/" + route.replace(/^\/+/, "") + "?key=" + encodeURIComponent(pageKey());
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body === undefined ? {} : body)
    }).then(function (r) {
      if (r.redirected && r.url.indexOf("/duv-ev/") < 0) { window.location.assign(r.url); throw new Error("Signed out."); }
      if (!r.ok) throw new Error("The server answered " + r.status + ".");
      return r.json();
    });
  }

  // The data of a ResultInfo answer; throws its message when it reports a failure.
  function data(res) {
    if (res === null || res === undefined) throw new Error("The server gave no answer.");
    if (res.IsError) throw new Error(res.Message || "The request failed.");
    return res.Data;
  }

  // An address of this site for a menu node's url: local paths only, under the application.
  function localUrl(url) {
    url = String(url || "");
    if (!url || url === "#") return "";
    if (/^https?:\/\//i.test(url)) return url;
    if (url.charAt(0) !== "/") url = "/" + url;
    if (url.indexOf("/duv-ev/") === 0 || url.indexOf("/main/") === 0 || url === "/") return url;
    return "/duv-ev" + url;
  }

  function el(tag, text, attrs) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  function renderMenu(nodes) {
    var ul = el("ul");
    (nodes || []).forEach(function (n) {
      var li = el("li");
      var href = localUrl(n.url);
      var link = href ? el("a", n.title, { href: href }) : el("span", n.title);
      if (n._id) li.setAttribute("data-menu-id", n._id);
      li.appendChild(link);
      if (n.submenu && n.submenu.length) li.appendChild(renderMenu(n.submenu));
      ul.appendChild(li);
    });
    return ul;
  }

  function loadSidebar() {
    var nav = document.getElementById("sidebar");
    if (!nav) return;
    var key = pageKey();
    post("acl/getsidebarmenu", { Key: key }).then(function (nodes) {
      var list = document.getElementById("sidebar-menu");
      list.textContent = "";
      list.appendChild(renderMenu(Array.isArray(nodes) ? nodes : []));
      nav.setAttribute("data-loaded", "1");
    }).catch(function (e) {
      document.getElementById("sidebar-menu").textContent = e.message;
    });
  }

  window.DuvEv = { pageKey: pageKey, post: post, data: data, el: el, localUrl: localUrl };
  document.addEventListener("DOMContentLoaded", loadSidebar);
})();
