// The dashboard's keyword search (dashboard/search.html): suggestions while typing from
// <controller>/autocomplete, picked with the mouse or with the arrow keys and Enter; the result lists of
// <controller>/getresult with their snippets; each hit opens its initiative (initiative/get) or task
// (task/get) in a dialog. The suggestions are drawn from the initiatives the person may see
// (initiativemaster/initiativemasterdata, read once) and from every task.
(function () {
  "use strict";

  var form = document.getElementById("search-form");
  if (!form) return;
  var input = document.getElementById("search-keyword");
  var box = document.getElementById("search-suggestions");
  var typeSelect = document.getElementById("search-type");
  var results = document.getElementById("search-results");
  var dialog = document.getElementById("search-record");
  var panel = document.getElementById("panel-search");
  // Every controller answers the search; the dashboard's own routes are used.
  var ROUTES = { suggest: "dashboard/autocomplete", result: "dashboard/getresult" };

  // The result lists in the order shown: answer key, heading, whether the hits are tasks.
  var LISTS = [["ProjectName", "Initiative names", false], ["ProjectManager", "Project managers", false],
    ["AccountExecutive", "Accountable executives", false], ["TechnologyLead", "Technology leads", false],
    ["ProblemStatement", "Problem statements", false], ["ProjectDescription", "Project descriptions", false],
    ["Filenames", "Attached files", false], ["TaskName", "Task names", true], ["TaskOwner", "Task owners", true],
    ["TaskStatement", "Task statements", true], ["TaskDesc", "Task descriptions", true]];

  var ids = null, asked = 0, timer = null, active = -1, shown = [];

  // The InitiativeIDs of the initiatives the person may see, read once (again after a failure).
  function initiativeIds() {
    if (!ids) ids = WebCb.post("initiativemaster/initiativemasterdata").then(function (rows) {
      if (!Array.isArray(rows)) return rows && rows.IsError ? Promise.reject(new Error(rows.Message)) : [];
      var seen = {}, out = [];
      rows.forEach(function (r) {
        var id = r && r.InitiativeID;
        if (id && !seen[id]) { seen[id] = true; out.push(id); }
      });
      return out;
    }).catch(function (e) { ids = null; throw e; });
    return ids;
  }

  function request(keyword) {
    return initiativeIds().then(function (list) {
      return { Keyword: keyword, KeywordEscaped: keyword, InitiativeType: typeSelect.value, Initiatives: list };
    });
  }

  // ---- suggestions ----

  function hide() {
    box.hidden = true;
    box.textContent = "";
    shown = [];
    active = -1;
    input.setAttribute("aria-expanded", "false");
    input.removeAttribute("aria-activedescendant");
  }

  function mark(at) {
    var items = box.querySelectorAll("[role=option]");
    active = at;
    Array.prototype.forEach.call(items, function (li, i) { li.setAttribute("aria-selected", i === at ? "true" : "false"); });
    if (at >= 0 && items[at]) {
      input.setAttribute("aria-activedescendant", items[at].id);
      items[at].scrollIntoView({ block: "nearest" });
    } else {
      input.removeAttribute("aria-activedescendant");
    }
  }

  function pick(hit) {
    input.value = hit.Keyword;
    hide();
    search(hit.Keyword);
  }

  function suggest() {
    var q = input.value.trim(), mine = ++asked;
    WebCb.showFieldError(input, "");
    if (!q) { hide(); return; }
    request(q).then(function (body) { return WebCb.post(ROUTES.suggest, body); }).then(WebCb.data).then(function (hits) {
      if (mine !== asked) return;  // a later keystroke asked again
      hits = Array.isArray(hits) ? hits : [];
      box.textContent = "";
      shown = hits;
      active = -1;
      hits.forEach(function (h, i) {
        var li = WebCb.el("li", null, { role: "option", id: "search-suggestion-" + i, "aria-selected": "false",
                                       "data-score": String(h.Score) });
        li.appendChild(WebCb.el("span", h.Keyword, { "class": "suggestion-text" }));
        li.appendChild(WebCb.el("span", h.Score >= 8 ? "begins with it" : "contains it", { "class": "hint" }));
        li.addEventListener("mousedown", function (ev) { ev.preventDefault(); });
        li.addEventListener("click", function () { pick(h); });
        box.appendChild(li);
      });
      box.hidden = hits.length === 0;
      input.setAttribute("aria-expanded", hits.length ? "true" : "false");
      form.setAttribute("data-suggested", q);
    }).catch(function (e) {
      if (mine !== asked) return;
      hide();
      WebCb.showFieldError(input, "No suggestions: " + e.message);
    });
  }

  input.addEventListener("input", function () {
    if (timer) clearTimeout(timer);
    timer = setTimeout(suggest, 120);
  });
  input.addEventListener("keydown", function (ev) {
    if (box.hidden || !shown.length) return;
    if (ev.key === "ArrowDown") { ev.preventDefault(); mark(active + 1 < shown.length ? active + 1 : 0); }
    else if (ev.key === "ArrowUp") { ev.preventDefault(); mark(active > 0 ? active - 1 : shown.length - 1); }
    else if (ev.key === "Escape") { ev.preventDefault(); hide(); }
    else if (ev.key === "Enter" && active >= 0) { ev.preventDefault(); pick(shown[active]); }
  });
  input.addEventListener("blur", function () { setTimeout(hide, 150); });
  typeSelect.addEventListener("change", function () { if (input.value.trim()) suggest(); });
  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    hide();
    var q = input.value.trim();
    if (!q) { WebCb.showFieldError(input, "Type what to search for."); input.focus(); return; }
    search(q);
  });

  // ---- results ----

  function search(q) {
    ++asked;  // a suggestion still under way is no longer wanted
    panel.setAttribute("data-searched", "0");
    results.textContent = "";
    WebCb.showStatus("search-status", "Searching for \u201c" + q + "\u201d…", "ok");
    WebCb.busy("search-submit", request(q).then(function (body) { return WebCb.post(ROUTES.result, body); })
      .then(WebCb.data).then(function (d) {
        d = d || {};
        var total = 0;
        LISTS.forEach(function (l) {
          var hits = Array.isArray(d[l[0]]) ? d[l[0]] : [];
          if (!hits.length) return;
          total += hits.length;
          results.appendChild(resultTable(l, hits));
        });
        WebCb.showStatus("search-status", total ? total + (total === 1 ? " place holds" : " places hold") + " \u201c" + q + "\u201d."
                                                : "No initiative or task holds \u201c" + q + "\u201d.", "ok");
      }).catch(function (e) {
        WebCb.showStatus("search-status", "The search failed: " + e.message, "error");
      }).then(function () { panel.setAttribute("data-searched", "1"); }));
  }

  function resultTable(list, hits) {
    var table = WebCb.el("table", null, { "class": "grid search-list", "data-list": list[0] });
    table.appendChild(WebCb.el("caption", list[1] + " (" + hits.length + ")"));
    var head = WebCb.el("thead"), tr = WebCb.el("tr");
    tr.appendChild(WebCb.el("th", "Found", { scope: "col" }));
    tr.appendChild(WebCb.el("th", list[2] ? "Task" : "Initiative", { scope: "col" }));
    tr.appendChild(WebCb.el("th", "", { scope: "col" }));
    head.appendChild(tr);
    table.appendChild(head);
    var body = WebCb.el("tbody");
    hits.forEach(function (h) {
      var row = WebCb.el("tr", null, { "data-id": h.Id || "" });
      row.appendChild(WebCb.el("td", h.Keyword, { "class": "search-found" }));
      row.appendChild(WebCb.el("td", h.ParentInfo || h.Keyword));
      var cell = WebCb.el("td");
      var open = WebCb.el("button", list[2] ? "Open the task" : "Open the initiative",
                          { type: "button", "class": "button button-quiet search-open" });
      open.addEventListener("click", function () { openRecord(list[2], h.Id, open); });
      cell.appendChild(open);
      row.appendChild(cell);
      body.appendChild(row);
    });
    table.appendChild(body);
    return table;
  }

  // ---- the record of a hit ----

  function text(v) {
    if (Array.isArray(v)) return v.map(function (x) { return x && typeof x === "object" ? (x.filename || x.FileName || "") : x; })
                                 .filter(function (x) { return x; }).join(", ");
    return v === undefined || v === null ? "" : String(v);
  }

  function showFields(pairs) {
    var dl = document.getElementById("search-record-fields");
    dl.textContent = "";
    pairs.forEach(function (p) {
      dl.appendChild(WebCb.el("dt", p[0]));
      dl.appendChild(WebCb.el("dd", text(p[1]) || "\u2014"));
    });
  }

  function openRecord(isTask, id, button) {
    var title = document.getElementById("search-record-title");
    title.textContent = isTask ? "Task" : "Initiative";
    showFields([]);
    WebCb.showStatus("search-record-status", "Reading…", "ok");
    dialog.setAttribute("data-loaded", "0");
    if (!dialog.open) dialog.showModal();
    WebCb.busy(button, WebCb.post(isTask ? "task/get" : "initiative/get", { Id: id }).then(WebCb.data).then(function (r) {
      r = r || {};
      if (isTask) {
        title.textContent = "Task: " + (r.Name || "");
        showFields([["Name", r.Name], ["Owner", r.Owner], ["Statement", r.Statement], ["Description", r.Description],
                    ["Scope", r.IsGlobal ? "Global" : [text(r.Region), text(r.Country)].filter(function (s) { return s; }).join(" · ")]]);
      } else {
        if (!r.ProjectName && !r.InitiativeID) throw new Error("The initiative is no longer stored, or not yours to see.");
        title.textContent = "Initiative " + (r.InitiativeID || "") + ": " + (r.ProjectName || "");
        showFields([["Name", r.ProjectName], ["Number", r.InitiativeID], ["Project managers", r.ProjectManager],
                    ["Accountable executives", r.AccountableExecutive], ["Technology leads", r.TechnologyLead],
                    ["Problem statement", r.ProblemStatement], ["Description", r.ProjectDescription],
                    ["Countries", r.IsGlobal ? "Global" : r.Country], ["Attached files", r.Attachments]]);
      }
      WebCb.showStatus("search-record-status", "");
    }).catch(function (e) {
      WebCb.showStatus("search-record-status", e.message, "error");
    }).then(function () { dialog.setAttribute("data-loaded", "1"); }));
  }

  document.getElementById("search-record-close").addEventListener("click", function () { dialog.close(); });
})();
