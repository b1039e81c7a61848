// What every rud-ev page shares: JSON calls to the application's routes with the session's cookie, the
// page's title, messages next to forms and fields, buttons kept from a second click while their request
// runs, and tabs. A call that the session gate turned away (its redirect to a sign-in page where JSON was
// asked for, or its "Session is not active" envelope) fails with "Your session has ended. Sign in
// again.", which the messages show with one link to the sign-in page. The top bar's menu (with its
// icons, submenus and hand-over links) and the notification lists ([data-notifications]) are drawn
// here on every page. Pages reach it as RudEv.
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

  // Sends the form (a FormData, multipart) to a route of the application, showing the sending's progress
  // in the <progress> element when one is given; gives the answer as readAnswer reads it.
  function sendForm(route, form, progress) {
    var path = "/rud-ev/" + String(route).replace(/^\/+/, "");
    return new Promise(function (resolve, reject) {
      var xhr = new XMLHttpRequest();
      xhr.open("POST", path);
      xhr.setRequestHeader("Accept", "application/json");
      xhr.upload.onprogress = function (e) {
        if (progress && e.lengthComputable) progress.value = Math.round(e.loaded * 100 / e.total);
      };
      xhr.onload = function () {
        var text = xhr.responseText || "";
        var fake = { status: xhr.status, redirected: false, url: xhr.responseURL,
                     headers: { get: function (n) { return xhr.getResponseHeader(n); } },
                     text: function () { return Promise.resolve(text); } };
        if (xhr.responseURL && xhr.responseURL.indexOf(path) < 0) fake.redirected = true;
        readAnswer(fake).then(resolve, reject);
      };
      xhr.onerror = function () { reject(new Error("The upload could not reach the server.")); };
      xhr.send(form);
    });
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

  // ---- the top bar: the menu and the notifications ----

  function el(tag, text, attrs) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }

  // A link target a page may open: a path of this site, or (for a hand-over entry and a notification's
  // report) an address of the web; anything else goes nowhere.
  function safeHref(url, external) {
    url = String(url || "");
    if (/^\/(?!\/)/.test(url)) return url;
    if (external && /^https?:\/\//i.test(url)) return url;
    return "#";
  }

  function iconOf(cls) {
    var i = el("i", null, { "class": "menu-icon " + String(cls || "fa fa-file-text-o"), "aria-hidden": "true" });
    return i;
  }

  // The top bar's own sign-out link is the page's one way out; a menu entry of that address is not listed.
  var SIGN_OUT = "/rud-ev/acluser/logout";

  // The menu's entries as a list with their icons and submenus. An entry without entries of its own whose
  // address an earlier entry already opens is left out (one page, one entry). A hand-over entry opens its
  // link in a new tab.
  function menuList(nodes, listed) {
    var ul = el("ul");
    (nodes || []).forEach(function (n) {
      var href = safeHref(n.url, n.internalapp === true);
      var sub = Array.isArray(n.submenu) && n.submenu.length ? n.submenu : null;
      if (!sub && (href === SIGN_OUT || (href !== "#" && listed[href]))) return;
      listed[href] = true;
      var li = el("li");
      var a = el("a", null, { href: href, "data-menu-id": n._id || "" });
      a.appendChild(iconOf(n.icon));
      a.appendChild(el("span", n.title || n._id));
      if (n.internalapp === true) { a.setAttribute("target", "_blank"); a.setAttribute("rel", "noopener"); }
      li.appendChild(a);
      if (sub) {
        li.className = "has-submenu";
        li.appendChild(menuList(sub, listed));
      }
      ul.appendChild(li);
    });
    return ul;
  }

  // Marks the menu's entry of the address shown (with its tab, else of the page) as the current one.
  function markCurrentEntry() {
    var links = Array.prototype.slice.call(document.querySelectorAll("#top-menu a[data-menu-id]"));
    links.forEach(function (a) { a.removeAttribute("aria-current"); });
    var here = location.pathname + location.hash;
    var current = links.filter(function (a) { return a.getAttribute("href") === here; })[0] ||
                  links.filter(function (a) { return a.getAttribute("href") === location.pathname; })[0];
    if (current) current.setAttribute("aria-current", "page");
  }
  window.addEventListener("hashchange", markCurrentEntry);

  function loadTopMenu() {
    var holder = document.getElementById("top-menu");
    if (!holder) return;
    post("acluser/getlisttopmenu").then(function (nodes) {
      if (!Array.isArray(nodes)) throw new Error(typeof nodes === "string" && nodes ? nodes : "The menu could not be read.");
      holder.textContent = "";
      holder.appendChild(menuList(nodes, {}));
      markCurrentEntry();
      holder.setAttribute("data-loaded", "");
    }).catch(function (e) {
      holder.textContent = "";
      var p = el("p", null, { "class": "menu-message", role: "alert" });
      writeMessage(p, e.message || "The menu could not be read.");
      holder.appendChild(p);
      holder.setAttribute("data-loaded", "");
    });
  }

  // The notification service's address the marking requests name (the configured one, from the page).
  function notificationHost() {
    var bar = document.querySelector("[data-notification-host]");
    return bar ? bar.getAttribute("data-notification-host") : "";
  }

  // A notification list: the user's newest 20 (or all after "View all"), each with its report link and
  // name, its message and sender, read ones marked; "Mark as read" on each unread one and "Mark all as
  // read" for the list. After a marking the list is read again, so it shows what the store holds.
  function NotificationList(root) {
    this.root = root;
    this.viewAll = root.getAttribute("data-view-all") === "true";
    this.list = root.querySelector(".notification-items");
    this.status = root.querySelector(".notification-status");
    // The top bar's list counts its unread ones on the button that opens it.
    this.count = root.querySelector(".notification-count") ||
      (root.id === "notification-panel" ? document.querySelector("#notification-toggle .notification-count") : null);
    var self = this;
    var all = root.querySelector(".notification-view-all");
    if (all) all.addEventListener("click", function () { self.viewAll = true; all.hidden = true; self.load(); });
    var markAll = root.querySelector(".notification-mark-all");
    if (markAll) markAll.addEventListener("click", function () { self.markAll(markAll); });
  }
  NotificationList.prototype.say = function (text, kind) {
    if (!this.status) return;
    showStatus(this.status, text, kind);
    this.status.classList.add("notification-status");
  };
  NotificationList.prototype.load = function () {
    var self = this;
    return post("notification/getdata", { IsViewAll: self.viewAll }).then(function (res) {
      if (res === null) throw new Error("The notifications could not be read.");
      self.draw(data(res) || []);
      self.root.setAttribute("data-loaded", "");
    }).catch(function (e) {
      self.say(e.message || "The notifications could not be read.");
      self.root.setAttribute("data-loaded", "");
    });
  };
  NotificationList.prototype.draw = function (notes) {
    var self = this;
    self.notes = notes;
    self.list.textContent = "";
    var unread = 0;
    notes.forEach(function (n) {
      var read = !!n.IsRead_DB;
      if (!read) unread++;
      var li = el("li", null, { "class": "notification" + (read ? " read" : " unread"), "data-id": n.Id });
      var head = el("div", null, { "class": "notification-head" });
      var href = safeHref(n.URL, true);
      var name = n.Name || n.URL || "Notification";
      head.appendChild(href === "#" ? el("span", name, { "class": "notification-name" })
                                    : el("a", name, { href: href, "class": "notification-name", target: "_blank", rel: "noopener" }));
      head.appendChild(el("span", read ? "Read" : "New", { "class": "notification-state" }));
      li.appendChild(head);
      if (n.Message) li.appendChild(el("p", n.Message, { "class": "notification-message" }));
      if (n.SenderPSID) li.appendChild(el("p", "From " + n.SenderPSID, { "class": "notification-sender" }));
      if (!read) {
        var b = el("button", "Mark as read", { type: "button", "class": "button button-quiet notification-mark" });
        b.addEventListener("click", function () { self.mark(b, "notification/markasread", { ID: n.Id, Host: notificationHost() }); });
        li.appendChild(b);
      }
      self.list.appendChild(li);
    });
    if (!notes.length) self.list.appendChild(el("li", "You have no notifications.", { "class": "notification empty" }));
    if (self.count) { self.count.textContent = unread ? String(unread) : ""; self.count.hidden = !unread; }
    var markAll = self.root.querySelector(".notification-mark-all");
    if (markAll) markAll.disabled = !unread;
  };
  NotificationList.prototype.mark = function (button, route, body) {
    var self = this;
    self.say("");
    return busy(button, post(route, body).then(function (res) {
      data(res);
      self.say("Marked as read.", "ok");
      return self.load();
    }).catch(function (e) { self.say(e.message || "The notification could not be marked."); }));
  };
  NotificationList.prototype.markAll = function (button) {
    var ids = (this.notes || []).filter(function (n) { return !n.IsRead_DB; }).map(function (n) { return n.Id; });
    return this.mark(button, "notification/markasallread", { ID: ids, Host: notificationHost() });
  };

  function loadNotifications() {
    Array.prototype.forEach.call(document.querySelectorAll("[data-notifications]"), function (root) {
      new NotificationList(root).load();
    });
    // The top bar's list opens and closes with its button.
    var toggle = document.getElementById("notification-toggle");
    var panel = document.getElementById("notification-panel");
    if (toggle && panel) {
      toggle.addEventListener("click", function () {
        panel.hidden = !panel.hidden;
        toggle.setAttribute("aria-expanded", panel.hidden ? "false" : "true");
      });
    }
  }

  // Asks a template route to write its workbook ({"Path", "FileName"} in the answer), then offers it in
  // the status box as a link below /rud-ev/static/ with the id `linkId` and follows it; a failure is
  // shown in the box. The button is busy meanwhile.
  function offerTemplate(button, route, status, linkId, body) {
    return busy(button, post(route, body).then(function (res) {
      var d = data(res);
      var a = document.createElement("a");
      a.href = "/rud-ev/static/" + (d.Path ? d.Path.replace(/^\/+|\/+$/g, "") + "/" : "") + encodeURIComponent(d.FileName);
      a.download = d.FileName;
      a.id = linkId;
      a.textContent = d.FileName;
      status.textContent = "Template ready: ";
      status.appendChild(a);
      status.className = "form-status ok";
      status.hidden = false;
      a.click();
    }).catch(function (e) { showStatus(status, e.message, "error"); }));
  }

  // Fills a year picker with the years from three after this one down to seven before it, this one chosen.
  function yearOptions(select) {
    select = byId(select);
    var thisYear = new Date().getFullYear();
    for (var y = thisYear + 3; y >= thisYear - 7; y--) {
      var o = el("option", y, { value: String(y) });
      if (y === thisYear) o.selected = true;
      select.appendChild(o);
    }
  }

  // The decimals a key metric's "DecimalFormat" gives: the count itself as the key-metric form stores it
  // ("1" is one decimal), or a pattern's digits after its point ("#,##0.00" is two); "0" and a pattern
  // without a point none; `fallback` for an empty format.
  function decimals(format, fallback) {
    var f = String(format == null ? "" : format).trim();
    if (!f) return fallback === undefined ? 0 : fallback;
    if (/^[1-6]$/.test(f)) return Number(f);
    var dot = f.indexOf(".");
    return dot < 0 ? 0 : Math.min(6, f.slice(dot + 1).replace(/[^0#]/g, "").length);
  }

  // A key metric's name (its data point, the scorecard's heading), else its description, else its code;
  // of a stored metric entry (lower-case keys) or of a page record (capitalised keys).
  function metricName(m) {
    m = m || {};
    return m.DataPoint || m.datapoint || m.description || m.Description || m.id || m.Id || "";
  }

  // The names of the initiatives' stored types, which the pages show in place of the codes.
  var INITIATIVE_TYPES = { CBLED: "CB-led", BANKWIDE: "Bank-wide" };

  window.RudEv = {
    INITIATIVE_TYPES: INITIATIVE_TYPES, SESSION_ENDED: SESSION_ENDED, SIGN_IN: SIGN_IN, readAnswer: readAnswer, post: post, sendForm: sendForm, data: data,
    showStatus: showStatus, showFieldError: showFieldError, busy: busy, wireTabs: wireTabs, el: el,
    safeHref: safeHref, offerTemplate: offerTemplate, yearOptions: yearOptions, decimals: decimals, metricName: metricName
  };
  document.addEventListener("DOMContentLoaded", function () {
    nameThePage();
    wireTabs(document);
    loadTopMenu();
    loadNotifications();
  });
})();

// A report workbook route: posts the body, the route writes the file into the download folder and
// answers its name, which the link (hidden until then) offers below /rud-ev/static/download/; the
// progress and a failure are shown in the status box. The button is busy meanwhile.
(function () {
  "use strict";
  RudEv.offerDownload = function (button, route, body, linkId, status) {
    var link = document.getElementById(linkId);
    link.hidden = true;
    RudEv.showStatus(status, "Preparing the workbook\u2026", "notice");
    return RudEv.busy(button, RudEv.post(route, body).then(function (res) {
      var name = RudEv.data(res);
      if (!name) throw new Error("The workbook could not be made.");
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.setAttribute("download", name);
      link.textContent = "Download " + name;
      link.hidden = false;
      RudEv.showStatus(status, "The workbook " + name + " is ready.", "ok");
    }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); }));
  };
})();

// The parts the access reports' grids share (the login activity, the application usage): the filter
// form's texts, the grid's message row, pager, sort buttons and page buttons, and the pickers'
// suggestions. A grid's state is {skip, total, sort}; `size` is its page size.
(function () {
  "use strict";
  var byId = function (id) { return document.getElementById(id); };
  RudEv.activity = {
    // "YYYY-MM-DD" of a date input as the fourteen-digit UTC text of the grids ("" for none).
    day: function (value) { return value ? value.replace(/-/g, "") + "000000" : ""; },
    // The comma-separated texts of an input, trimmed, the empty ones left out.
    texts: function (id) {
      return byId(id).value.split(",").map(function (t) { return t.trim(); }).filter(Boolean);
    },
    // An answered time in the pages' one form ("30 Dec 2026, 00:52", UTC); "" for none and the zero time.
    when: function (text) { return text ? PxqDates.time(text) : ""; },
    // A finish day before the start day is refused at the finish field.
    checkPeriod: function (startId, finishId) {
      var s = byId(startId).value, f = byId(finishId).value;
      var bad = s && f && f < s;
      RudEv.showFieldError(finishId, bad ? "The end lies before the start." : "");
      return !bad;
    },
    // The table body holding one row of the text across its columns.
    message: function (body, columns, text) {
      body.textContent = "";
      var tr = RudEv.el("tr", null, { "data-message": "" });
      tr.appendChild(RudEv.el("td", text, { colspan: String(columns) }));
      body.appendChild(tr);
    },
    // "Page n of m (total noun)" in <prefix>page, and <prefix>prev / <prefix>next enabled as they lead.
    pager: function (prefix, state, size, noun) {
      var pages = Math.max(1, Math.ceil(state.total / size));
      var current = Math.floor(state.skip / size) + 1;
      byId(prefix + "page").textContent = "Page " + current + " of " + pages + " (" + state.total + " " + noun + ")";
      byId(prefix + "prev").disabled = current <= 1;
      byId(prefix + "next").disabled = current >= pages;
    },
    // The page buttons <prefix>prev and <prefix>next: each moves the state a page and loads it.
    wirePager: function (prefix, state, size, load) {
      var prev = byId(prefix + "prev"), next = byId(prefix + "next");
      prev.addEventListener("click", function () {
        state.skip = Math.max(0, state.skip - size);
        prev.disabled = next.disabled = true;
        load();
      });
      next.addEventListener("click", function () {
        if (state.skip + size < state.total) state.skip += size;
        prev.disabled = next.disabled = true;
        load();
      });
    },
    // The sort buttons ([data-sort] within part): a click sorts by its field, descending first and then
    // the other way; the default field starts descending. The first page is loaded.
    wireSort: function (part, state, defaultField, load) {
      var buttons = part.querySelectorAll("[data-sort]");
      Array.prototype.forEach.call(buttons, function (button) {
        button.addEventListener("click", function () {
          var field = button.getAttribute("data-sort");
          var current = state.sort.length && state.sort[0].Field === field ? state.sort[0].Dir
            : (field === defaultField && !state.sort.length ? "desc" : "");
          var dir = current === "desc" ? "asc" : "desc";
          state.sort = [{ Field: field, Dir: dir }];
          Array.prototype.forEach.call(buttons, function (b) {
            if (b === button) b.setAttribute("aria-sort", dir === "asc" ? "ascending" : "descending");
            else b.removeAttribute("aria-sort");
          });
          state.skip = 0;
          RudEv.busy(button, load());
        });
      });
    },
    // Options of a datalist, each value once, the empty ones left out.
    fill: function (list, items) {
      var seen = {};
      items.forEach(function (v) {
        if (v === undefined || v === null || v === "" || seen[v]) return;
        seen[v] = true;
        list.appendChild(RudEv.el("option", null, { value: String(v) }));
      });
    },
    // The reference lists of the access reports, given to `use` when the server offers them.
    suggest: function (use) {
      return RudEv.post("acl/getuserloginactivityreferences", {}).then(function (res) {
        if (res && typeof res === "object" && !res.IsError && res.Data) use(res.Data);
      }).catch(function () {});
    }
  };
})();

// The actions a page reports of its user go to the audit log, one record each: RudEv.reportAction({Do,
// Whatchanged, OldValue, NewValue}) from a page's script (acl/savelog), RudEv.reportActions([...]) for
// several at once (acl/savelogarray), or a click on an element carrying data-report-action (the Do),
// data-report-what, data-report-old and data-report-new. Reporting never disturbs the page: the promise
// settles with whether the record was stored.
(function () {
  "use strict";
  if (!window.RudEv) return;

  function reported(a) {
    a = a || {};
    return { Do: String(a.Do || ""), Whatchanged: String(a.Whatchanged || ""), OldValue: String(a.OldValue || ""),
             NewValue: String(a.NewValue || "") };
  }
  function stored(res) { return !!res && typeof res === "object" && !res.IsError; }
  function notStored() { return false; }

  window.RudEv.reportAction = function (action) {
    return window.RudEv.post("acl/savelog", reported(action)).then(stored, notStored);
  };
  window.RudEv.reportActions = function (actions) {
    var list = (actions || []).map(reported);
    if (!list.length) return Promise.resolve(true);
    return window.RudEv.post("acl/savelogarray", { LogAction: list }).then(stored, notStored);
  };

  document.addEventListener("click", function (ev) {
    var t = ev.target && ev.target.closest ? ev.target.closest("[data-report-action]") : null;
    if (!t) return;
    window.RudEv.reportAction({ Do: t.getAttribute("data-report-action"), Whatchanged: t.getAttribute("data-report-what"),
                                OldValue: t.getAttribute("data-report-old"), NewValue: t.getAttribute("data-report-new") });
  }, true);
})();
