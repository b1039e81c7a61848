// The dashboard's keyword search (dashboard/search.html): suggestions while typing from search/autocomplete,
// picked with the mouse or with the arrow keys and Enter; the result lists of search/getresult with their
// snippets. Opening a hit reads the stored initiative (initiative/getbyrecordid) or task (task/getbyid) of
// the hit's record id and shows it in a dialog, with where the search found the keyword in it.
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
  var ROUTES = { suggest: "search/autocomplete", result: "search/getresult",
                 initiative: "initiative/getbyrecordid", task: "task/getbyid" };

  // The result lists in the order shown: answer key, heading, whether the hits are tasks.
  var LISTS = [["ProjectName", "Programme names", false], ["ProjectManager", "Programme managers", false],
    ["AccountExecutive", "Accountable executives", false], ["TechnologyLead", "Technology leads", false],
    ["ProblemStatement", "Problem statements", false], ["ProjectDescription", "Programme descriptions", false],
    ["Filenames", "Attached files", false], ["TaskName", "Task names", true], ["TaskOwner", "Task owners", true],
    ["TaskStatement", "Task statements", true], ["TaskDesc", "Task descriptions", true]];

  var asked = 0, timer = null, active = -1, shown = [], answer = {};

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
    RudEv.showFieldError(input, "");
    if (!q) { hide(); return; }
    RudEv.post(ROUTES.suggest, { Keyword: q, InitiativeType: typeSelect.value }).then(RudEv.data).then(function (hits) {
      if (mine !== asked) return;  // a later keystroke asked again
      hits = Array.isArray(hits) ? hits : [];
      box.textContent = "";
      shown = hits;
      active = -1;
      hits.forEach(function (h, i) {
        var li = RudEv.el("li", null, { role: "option", id: "search-suggestion-" + i, "aria-selected": "false",
                                       "data-score": String(h.Score) });
        li.appendChild(RudEv.el("span", h.Keyword, { "class": "suggestion-text" }));
        li.appendChild(RudEv.el("span", h.Score >= 8 ? "begins with it" : "contains it", { "class": "hint" }));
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
      RudEv.showFieldError(input, "No suggestions: " + e.message);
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
  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    hide();
    var q = input.value.trim();
    if (!q) { RudEv.showFieldError(input, "Type what to search for."); input.focus(); return; }
    search(q);
  });

  // ---- results ----

  function search(q) {
    ++asked;  // a suggestion still under way is no longer wanted
    panel.setAttribute("data-searched", "0");
    results.textContent = "";
    answer = {};
    RudEv.showStatus("search-status", "Searching for \u201c" + q + "\u201d\u2026", "ok");
    RudEv.busy("search-submit", RudEv.post(ROUTES.result, { Keyword: q, KeywordEscaped: q, InitiativeType: typeSelect.value })
      .then(RudEv.data).then(function (d) {
        answer = d || {};
        var total = 0;
        LISTS.forEach(function (l) {
          var hits = Array.isArray(answer[l[0]]) ? answer[l[0]] : [];
          if (!hits.length) return;
          total += hits.length;
          results.appendChild(resultTable(l, hits));
        });
        RudEv.showStatus("search-status", total ? total + (total === 1 ? " place holds" : " places hold") + " \u201c" + q + "\u201d."
                                                : "No initiative or task holds \u201c" + q + "\u201d.", "ok");
      }).catch(function (e) {
        RudEv.showStatus("search-status", "The search failed: " + e.message, "error");
      }).then(function () { panel.setAttribute("data-searched", "1"); }));
  }

  function resultTable(list, hits) {
    var table = RudEv.el("table", null, { "class": "grid search-list", "data-list": list[0] });
    table.appendChild(RudEv.el("caption", list[1] + " (" + hits.length + ")"));
    var head = RudEv.el("thead"), tr = RudEv.el("tr");
    tr.appendChild(RudEv.el("th", "Found", { scope: "col" }));
    tr.appendChild(RudEv.el("th", list[2] ? "Task" : "Initiative", { scope: "col" }));
    tr.appendChild(RudEv.el("th", "", { scope: "col" }));
    head.appendChild(tr);
    table.appendChild(head);
    var body = RudEv.el("tbody");
    hits.forEach(function (h) {
      var row = RudEv.el("tr", null, { "data-id": h.Id || "" });
      row.appendChild(RudEv.el("td", h.Keyword, { "class": "search-found" }));
      row.appendChild(RudEv.el("td", h.ParentInfo || h.Keyword));
      var cell = RudEv.el("td");
      var open = RudEv.el("button", list[2] ? "Open the task" : "Open the initiative",
                          { type: "button", "class": "button button-quiet search-open" });
      open.addEventListener("click", function () { openRecord(list[2], h); });
      cell.appendChild(open);
      row.appendChild(cell);
      body.appendChild(row);
    });
    table.appendChild(body);
    return table;
  }

  // ---- the stored record of one hit ----

  var TYPES = { KeyEnablers: "Key enabler", SupportingEnablers: "Supporting enabler" };
  function text(v) { return v === null || v === undefined ? "" : String(v); }
  // A stored time as its day in the pages' one form ("30 Dec 2026"); empty for none or the zero time.
  function day(v) {
    var t = text(v).slice(0, 10);
    return /^\d{4}-\d{2}-\d{2}$/.test(t) && t.indexOf("0001-") !== 0 ? PxqDates.day(t) : "";
  }
  function texts(list) { return Array.isArray(list) ? list.map(text).filter(function (t) { return t !== ""; }) : []; }
  // The countries of the initiative's milestones, each once, in the order met.
  function milestoneCountries(milestones) {
    var seen = {}, out = [];
    (Array.isArray(milestones) ? milestones : []).forEach(function (m) {
      texts(m && m.Country).forEach(function (c) { if (!seen[c]) { seen[c] = true; out.push(c); } });
    });
    return out;
  }
  // The fields shown of a stored initiative or task: label and text.
  function initiativeFields(d) {
    var progress = Number(d.ProgressCompletion);
    return [["Initiative number", text(d.InitiativeID)], ["Programme", text(d.ProgramName)],
      ["Type", TYPES[d.InitiativeType] || text(d.InitiativeType)], ["Programme manager", text(d.ProgramManager)],
      ["Accountable executive", text(d.AccountableExecutive)], ["Technology lead", text(d.TechnologyLead)],
      ["Start", day(d.StartDate)], ["Finish", day(d.FinishDate)],
      ["Progress", isFinite(progress) && text(d.ProgressCompletion) !== "" ? Math.round(progress) + "%" : ""],
      ["Countries", milestoneCountries(d.Milestones).join(", ")], ["Problem statement", text(d.ProblemStatement)],
      ["Programme description", text(d.ProgramDescription)],
      ["Attached files", (Array.isArray(d.Attachments) ? d.Attachments : []).map(function (a) { return text(a && a.filename); })
        .filter(function (n) { return n; }).join(", ")]];
  }
  // The names of the scorecard categories by code (the initiative master's reference names), read once;
  // none when they cannot be read (a category then shows its code).
  var categoryNames = null;
  function readCategoryNames() {
    if (!categoryNames)
      categoryNames = RudEv.post("initiativemaster/getreferencenames", {}).then(RudEv.data).then(function (d) {
        return (d && d.Categories) || {};
      }).catch(function () { categoryNames = null; return {}; });
    return categoryNames;
  }
  function taskFields(d, categories) {
    var category = text(d.SCCategory);
    return [["Task", text(d.Name)], ["Owner", text(d.Owner)], ["Type", TYPES[d.TaskType] || text(d.TaskType)],
      ["Scorecard category", text(categories[category]) || category], ["Countries", texts(d.Country).join(", ")],
      ["Statement", text(d.Statement)], ["Description", text(d.Description)], ["Created", day(d.DateCreated)]];
  }

  function openRecord(isTask, hit) {
    var dl = document.getElementById("search-record-fields");
    var title = document.getElementById("search-record-title");
    var name = hit.ParentInfo || hit.Keyword;
    dialog.setAttribute("data-loaded", "0");
    dl.textContent = "";
    title.textContent = (isTask ? "Task: " : "Initiative: ") + name;
    RudEv.showStatus("search-record-status", "Reading the stored " + (isTask ? "task" : "initiative") + "\u2026", "ok");
    if (!dialog.open) dialog.showModal();
    Promise.all([RudEv.post(isTask ? ROUTES.task : ROUTES.initiative, { Id: hit.Id }).then(RudEv.data),
                 isTask ? readCategoryNames() : {}]).then(function (got) {
      var d = got[0] || {};
      title.textContent = (isTask ? "Task: " + (text(d.Name) || name) : "Initiative: " + (text(d.ProgramName) || name));
      (isTask ? taskFields(d, got[1]) : initiativeFields(d)).forEach(function (f) {
        dl.appendChild(RudEv.el("dt", f[0]));
        dl.appendChild(RudEv.el("dd", f[1] || "\u2014", { "data-field": f[0] }));
      });
      // Where the search found the keyword in this record.
      var found = [];
      LISTS.forEach(function (l) {
        if (l[2] !== isTask) return;
        (Array.isArray(answer[l[0]]) ? answer[l[0]] : []).forEach(function (h) { if (h.Id === hit.Id) found.push(l[1]); });
      });
      dl.appendChild(RudEv.el("dt", "Found in"));
      dl.appendChild(RudEv.el("dd", found.join(", ") || "\u2014"));
      RudEv.showStatus("search-record-status", "", "ok");
    }).catch(function (e) {
      RudEv.showStatus("search-record-status", "The " + (isTask ? "task" : "initiative") + " cannot be opened: " + e.message, "error");
    }).then(function () { dialog.setAttribute("data-loaded", "1"); });
  }

  document.getElementById("search-record-close").addEventListener("click", function () { dialog.close(); });
})();
