// The master pages of rud-ev (life cycles, business drivers, scorecard categories, countries, tracker
// segments): one list with its form and a removal that asks first. A page describes its master and calls RudEvMasters.start:
//
//   key       the prefix of the page's element ids: <key>-page (data-can-create, data-can-update,
//             data-can-delete), <key>-rows, <key>-status, <key>-new, <key>-refresh, <key>-form,
//             <key>-form-title, <key>-form-status, <key>-save, <key>-cancel, <key>-confirm,
//             <key>-confirm-text, <key>-confirm-yes, <key>-confirm-no and one input <key>-<field>
//   noun      what one record is called in messages ("life cycle")
//   columns   [{text(row), number}]: the cells of a row
//   fields    [{name, get(row), check(text) -> message or "", parse(text, row) -> value}]
//   paged     the page size of a list the server pages (headers with data-field sort it); 0: all at once
//   load(state) -> Promise of {rows, total}; state is {skip, take, sort: [{Field, Dir}]}
//   save(values, row) / remove(row) -> Promise (a failure throws its message)
//   label(row) the record's name in messages; rowKey(row) its data-key
//   fieldOf(message) (optional) the field a refusal of the server is about, shown there; "" for none
//   listed(rows) (optional) called with the rows of each list shown
//
// A checkbox field's text is its checked state (true or false).
//
// The buttons show only for the rights the page was given; the server decides again, and each answer's
// message is shown beside the list or the form.
(function () {
  "use strict";

  // The empty text a master write answers when done; its failure's message otherwise.
  function done(res) {
    if (res === "") return;
    if (res && res.IsError) throw new Error(res.Message || "The request failed.");
    throw new Error("The server gave no answer.");
  }

  function wholeNumber(t) { return t === "" || /^-?\d+$/.test(t) ? "" : "Enter a whole number."; }
  function required(what) { return function (t) { return t ? "" : "Enter " + what + "."; }; }

  function start(cfg) {
    var page = document.getElementById(cfg.key + "-page");
    if (!page) return;
    var can = function (name) { return page.getAttribute("data-can-" + name) === "true"; };
    var id = function (name) { return document.getElementById(cfg.key + "-" + name); };
    var rows = id("rows"), form = id("form"), confirmBox = id("confirm");
    var columns = cfg.columns.length + 1;
    var state = { skip: 0, take: cfg.paged || 0, sort: [] };
    var editing = null, removing = null;

    function status(text, kind) { RudEv.showStatus(id("status"), text, kind); }
    function message(text) {
      rows.textContent = "";
      var tr = RudEv.el("tr"), td = RudEv.el("td", text);
      td.colSpan = columns;
      tr.appendChild(td);
      rows.appendChild(tr);
    }

    function open(row) {
      editing = row || null;
      confirmBox.hidden = true;
      id("form-title").textContent = row ? "Edit " + cfg.noun + " \u201c" + cfg.label(row) + "\u201d" : "New " + cfg.noun;
      cfg.fields.forEach(function (f) {
        var v = row ? f.get(row) : (f.initial === undefined ? "" : f.initial), input = id(f.name);
        if (input.type === "checkbox") input.checked = !!v;
        else input.value = v === undefined || v === null ? "" : String(v);
        RudEv.showFieldError(input, "");
      });
      RudEv.showStatus(id("form-status"), "");
      form.hidden = false;
      id(cfg.fields[0].name).focus();
    }

    function askRemove(row) {
      removing = row;
      form.hidden = true;
      id("confirm-text").textContent = "Remove the " + cfg.noun + " \u201c" + cfg.label(row) + "\u201d?";
      confirmBox.hidden = false;
      id("confirm-no").focus();
    }

    function button(text, cls, label, onClick) {
      var b = RudEv.el("button", text, { type: "button", "class": "button " + cls, "aria-label": label });
      b.addEventListener("click", onClick);
      return b;
    }

    function pager(total) {
      var box = id("pager");
      if (!box || !cfg.paged) return;
      box.textContent = "";
      var pages = Math.max(1, Math.ceil(total / cfg.paged)), at = Math.floor(state.skip / cfg.paged) + 1;
      var prev = button("Previous", "button-quiet", "Previous page", function () { state.skip -= cfg.paged; list(); });
      var next = button("Next", "button-quiet", "Next page", function () { state.skip += cfg.paged; list(); });
      prev.id = cfg.key + "-prev"; next.id = cfg.key + "-next";
      prev.disabled = at <= 1; next.disabled = at >= pages;
      box.appendChild(prev);
      box.appendChild(RudEv.el("span", " Page " + at + " of " + pages + " (" + total.toLocaleString("en-US") + " in all) ",
                               { id: cfg.key + "-page-info" }));
      box.appendChild(next);
    }

    function list() {
      page.removeAttribute("data-listed");
      return cfg.load(state).then(function (answer) {
        if (cfg.paged && state.skip > 0 && state.skip >= answer.total) {
          state.skip = Math.max(0, (Math.ceil(answer.total / cfg.paged) - 1) * cfg.paged);
          return list();
        }
        rows.textContent = "";
        if (!answer.rows.length) message("No " + cfg.noun + " yet.");
        answer.rows.forEach(function (r) {
          var tr = RudEv.el("tr", null, { "data-key": cfg.rowKey(r) });
          cfg.columns.forEach(function (c) {
            var t = c.text(r);
            var td = RudEv.el("td", t === undefined || t === null ? "" : String(t));
            if (c.number) td.className = "number";
            tr.appendChild(td);
          });
          var acts = RudEv.el("td");
          if (can("update")) acts.appendChild(button("Edit", "button-quiet " + cfg.key + "-edit", "Edit " + cfg.label(r), function () { open(r); }));
          if (can("delete")) acts.appendChild(button("Remove", "button-danger " + cfg.key + "-remove", "Remove " + cfg.label(r), function () { askRemove(r); }));
          tr.appendChild(acts);
          rows.appendChild(tr);
        });
        pager(answer.total);
        if (cfg.listed) cfg.listed(answer.rows);
        page.setAttribute("data-listed", "");
      }).catch(function (e) {
        message("The list could not be read.");
        status(e.message, "error");
      });
    }

    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var values = {}, bad = false;
      cfg.fields.forEach(function (f) {
        var input = id(f.name), text = input.type === "checkbox" ? input.checked : input.value.trim();
        var problem = f.check ? f.check(text) : "";
        RudEv.showFieldError(id(f.name), problem);
        if (problem) bad = true;
        values[f.name] = f.parse ? f.parse(text, editing) : text;
      });
      if (bad) return;
      var row = editing;
      RudEv.busy(id("save"), cfg.save(values, row).then(done)).then(function () {
        form.hidden = true;
        editing = null;
        status("Saved the " + cfg.noun + " \u201c" + cfg.label(values) + "\u201d.", "ok");
        return list();
      }).catch(function (e) {
        // A refusal about one field is shown at that field.
        var field = cfg.fieldOf ? cfg.fieldOf(e.message) : "";
        if (field) RudEv.showFieldError(id(field), e.message);
        else RudEv.showStatus(id("form-status"), e.message, "error");
      });
    });

    id("confirm-yes").addEventListener("click", function () {
      var row = removing;
      if (!row) return;
      RudEv.busy(id("confirm-yes"), cfg.remove(row).then(done)).then(function () {
        confirmBox.hidden = true;
        removing = null;
        status("Removed the " + cfg.noun + " \u201c" + cfg.label(row) + "\u201d.", "ok");
        return list();
      }).catch(function (e) { status(e.message, "error"); });
    });
    id("confirm-no").addEventListener("click", function () { confirmBox.hidden = true; removing = null; });
    id("cancel").addEventListener("click", function () { form.hidden = true; editing = null; });
    id("refresh").addEventListener("click", list);
    var add = id("new");
    add.hidden = !can("create");
    add.addEventListener("click", function () { open(null); });

    // A click on a sortable header orders the list by that key, a second click the other way.
    if (cfg.paged) {
      Array.prototype.forEach.call(page.querySelectorAll("th[data-field]"), function (th) {
        var b = RudEv.el("button", th.textContent, { type: "button", "class": "sort-button" });
        th.textContent = "";
        th.appendChild(b);
        b.addEventListener("click", function () {
          var field = th.getAttribute("data-field");
          var desc = th.getAttribute("aria-sort") === "ascending";
          Array.prototype.forEach.call(page.querySelectorAll("th[data-field]"), function (o) { o.removeAttribute("aria-sort"); });
          th.setAttribute("aria-sort", desc ? "descending" : "ascending");
          state.sort = [{ Field: field, Dir: desc ? "desc" : "asc" }];
          state.skip = 0;
          list();
        });
      });
    }
    list();
  }

  window.RudEvMasters = { start: start, wholeNumber: wholeNumber, required: required };
})();
