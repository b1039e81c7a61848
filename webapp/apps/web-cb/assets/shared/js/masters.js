// The master pages of web-cb (scorecard categories, business drivers, shared agenda items, life cycles,
// regions): one list with its form. A page describes its master and calls WebCbMasters.start:
//
//   key       the prefix of the page's element ids: <key>-page (data-can-save, data-can-delete),
//             <key>-rows, <key>-status, and with the save right <key>-form, <key>-form-title,
//             <key>-form-status, <key>-save, <key>-cancel, <key>-new and one input <key>-<field>
//   noun      what one record is called in messages ("category")
//   columns   [{title, text(row)}]: the cells of a row
//   fields    [{name, get(row), check(text) -> message or "", parse(text) -> value, initial}]
//   load(state) -> Promise of {rows, total}; state is {skip, take, sort: [{Field, Dir}]} for a paged
//             list (option paged: the page size), empty otherwise
//   save(values, row) -> Promise of the message to show (row: the record being changed, or null)
//   remove(row) -> Promise of the message to show (only with option removable)
//   label(row)  the record's name in messages; rowKey(row) its data-key
//   rowState(row) an optional data-state of the row ("deleted")
//   prepare(row) -> Promise run before the form opens (fills choice lists)
//
// The buttons show only for the rights the page was given; the server decides again, and each answer's
// message is shown beside the list or the form.
(function () {
  "use strict";

  function start(cfg) {
    var page = document.getElementById(cfg.key + "-page");
    if (!page) return;
    var can = { save: page.getAttribute("data-can-save") === "true",
                remove: !!cfg.removable && page.getAttribute("data-can-delete") === "true" };
    var id = function (name) { return document.getElementById(cfg.key + "-" + name); };
    var rows = id("rows"), form = id("form");
    var columns = cfg.columns.length + 1;
    var state = { skip: 0, take: cfg.paged || 0, sort: [] };
    var total = 0, editing = null;

    function status(text, kind) { WebCb.showStatus(id("status"), text, kind); }
    function formStatus(text, kind) { WebCb.showStatus(id("form-status"), text, kind); }

    function closeForm() {
      if (!form) return;
      form.hidden = true;
      formStatus("");
      editing = null;
    }

    function openForm(row) {
      (cfg.prepare ? cfg.prepare(row) : Promise.resolve()).then(function () {
        editing = row;
        id("form-title").textContent = row ? "Change " + cfg.noun + " " + cfg.label(row) : "New " + cfg.noun;
        cfg.fields.forEach(function (f) {
          var input = id(f.name);
          var value = row ? f.get(row) : (f.initial === undefined ? "" : f.initial);
          input.value = value === undefined || value === null ? "" : value;
          if (input.onchange && input.tagName === "SELECT") input.onchange();
          WebCb.showFieldError(input, "");
        });
        cfg.fields.forEach(function (f) {  // a choice that depends on another is filled by now
          if (row && id(f.name).tagName === "SELECT") id(f.name).value = f.get(row) || "";
        });
        formStatus("");
        form.hidden = false;
        id(cfg.fields[0].name).focus();
      }).catch(function (e) { status(e.message, "error"); });
    }

    function values() {
      var out = {}, good = true;
      cfg.fields.forEach(function (f) {
        var input = id(f.name);
        var text = input.value.trim();
        var problem = f.check ? f.check(text) : "";
        WebCb.showFieldError(input, problem);
        if (problem) good = false;
        out[f.name] = f.parse ? f.parse(text) : text;
      });
      return good ? out : null;
    }

    function button(text, label, cls, click) {
      var b = WebCb.el("button", text, { type: "button", "class": "button button-small " + cls, "aria-label": label });
      b.addEventListener("click", function () { click(b); });
      return b;
    }

    function pager() {
      var box = id("pager");
      if (!box || !cfg.paged) return;
      box.textContent = "";
      var pages = Math.max(1, Math.ceil(total / state.take)), at = Math.floor(state.skip / state.take) + 1;
      var prev = button("Previous", "Previous page", "button-quiet", function () { state.skip -= state.take; load(); });
      var next = button("Next", "Next page", "button-quiet", function () { state.skip += state.take; load(); });
      prev.disabled = at <= 1;
      next.disabled = at >= pages;
      box.appendChild(prev);
      box.appendChild(WebCb.el("span", "Page " + at + " of " + pages + " (" + total + " in all)", { id: cfg.key + "-page-info" }));
      box.appendChild(next);
    }

    function render(answer) {
      rows.textContent = "";
      total = answer.total;
      pager();
      if (!answer.rows.length) { WebCb.tableMessage(rows, columns, "No " + cfg.noun + " yet."); return; }
      answer.rows.forEach(function (r) {
        var tr = WebCb.el("tr", null, { "data-key": cfg.rowKey(r) });
        if (cfg.rowState && cfg.rowState(r)) tr.setAttribute("data-state", cfg.rowState(r));
        cfg.columns.forEach(function (c) {
          var t = c.text(r);
          tr.appendChild(WebCb.el("td", t === undefined || t === null ? "" : t));
        });
        var acts = WebCb.el("td", null, { "class": "actions" });
        var name = cfg.noun + " " + cfg.label(r);
        if (can.save && form) acts.appendChild(button("Change", "Change " + name, "button-quiet", function () { status(""); openForm(r); }));
        if (can.remove && !(cfg.rowState && cfg.rowState(r) === "deleted"))
          acts.appendChild(button("Remove", "Remove " + name, "button-danger", function (b) { remove(r, b); }));
        tr.appendChild(acts);
        rows.appendChild(tr);
      });
    }

    function load() {
      page.removeAttribute("data-listed");
      return cfg.load(state).then(render).catch(function (e) {
        WebCb.tableMessage(rows, columns, e.message || "The list could not be read.");
      }).then(function () { page.setAttribute("data-listed", ""); });
    }

    function remove(r, b) {
      if (!WebCb.confirmRemoval("the " + cfg.noun + " \u201c" + cfg.label(r) + "\u201d")) return;
      WebCb.busy(b, cfg.remove(r).then(function (message) {
        status(message, "ok");
        return load();
      }).catch(function (e) { status(e.message, "error"); }));
    }

    if (form) {
      form.addEventListener("submit", function (ev) {
        ev.preventDefault();
        var v = values();
        if (!v) { formStatus("Please correct the marked fields.", "error"); return; }
        formStatus("Saving\u2026", "notice");
        WebCb.busy(id("save"), cfg.save(v, editing).then(function (message) {
          closeForm();
          status(message, "ok");
          return load();
        }).catch(function (e) { formStatus(e.message, "error"); }));
      });
      id("cancel").addEventListener("click", closeForm);
      id("new").hidden = false;
      id("new").addEventListener("click", function () { status(""); openForm(null); });
    }

    // A paged list sorts on the server: a click on a header with data-field asks for that order.
    Array.prototype.forEach.call(page.querySelectorAll("th[data-field]"), function (th) {
      th.tabIndex = 0;
      th.setAttribute("data-sortable", "");
      function sortHere() {
        var field = th.getAttribute("data-field");
        var desc = state.sort.length && state.sort[0].Field === field && state.sort[0].Dir !== "desc";
        state.sort = [{ Field: field, Dir: desc ? "desc" : "asc" }];
        state.skip = 0;
        Array.prototype.forEach.call(page.querySelectorAll("th[data-field]"), function (o) { o.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", desc ? "descending" : "ascending");
        load();
      }
      th.addEventListener("click", sortHere);
      th.addEventListener("keydown", function (ev) {
        if (ev.key === "Enter" || ev.key === " ") { ev.preventDefault(); sortHere(); }
      });
    });
    var refresh = id("refresh");
    if (refresh) refresh.addEventListener("click", function () { WebCb.busy(refresh, load()); });
    load();
  }

  // ---- what the pages' descriptions share ----

  // The rows of a ResultInfo whose Data is a list.
  function listed(res) {
    var list = WebCb.data(res) || [];
    return { rows: list, total: list.length };
  }
  // A check that the text is not empty.
  function required(what) {
    return function (text) { return text ? "" : "Enter " + what + "."; };
  }
  // A check that the text is a whole number (empty allowed).
  function wholeNumber(text) { return text === "" || /^-?\d+$/.test(text) ? "" : "Enter a whole number."; }
  // A bare answer of the driver and life-cycle masters: "" when done, anything else a failure.
  function bare(message, failure) {
    return function (res) {
      if (res !== "") throw new Error(typeof res === "string" && res ? res : failure);
      return message;
    };
  }
  // A ResultInfo answer: its Message, or the given text when it has none; throws a failure's Message.
  function told(otherwise) {
    return function (res) {
      if (res === null) throw new Error("The record was not found; it may have been changed or removed meanwhile.");
      WebCb.data(res);
      return res.Message || otherwise;
    };
  }
  // Fills a select with the options [{value, text}], keeping a first empty choice.
  function options(select, list, empty) {
    select.textContent = "";
    select.appendChild(WebCb.el("option", empty, { value: "" }));
    list.forEach(function (o) { select.appendChild(WebCb.el("option", o.text, { value: o.value })); });
  }

  window.WebCbMasters = { start: start, listed: listed, required: required, wholeNumber: wholeNumber, bare: bare,
                          told: told, options: options };
})();
