// The initiative editor of the register's pages: creates, edits and copies an initiative (all records of
// its group shown as map rows), posts the editor's multipart form to initiative/save, keeps the stored
// attachments and the risks and issues of an opened initiative, removes an initiative after a
// confirmation, and edits records marked "GENERATEEXCEL" in their own pop-up form.
//
// Other pages call window.DuvEvInitiativeEditor: open(initiativeID) (an initiative of the pop-up kind
// opens the pop-up form), create(), copy(initiativeID), openExcel(initiativeID), close(). The actions the
// page's "Initiative" rights map (window.PXQ_PAGE.Initiative, else window.PXQ_INITIATIVE_RIGHTS) does not
// allow are not offered; the server refuses them anyway.
(function () {
  "use strict";
  if (window.DuvEvInitiativeEditor) return;

  var FLAG_KEYS = [["CBLedInitiatives", "Led by the business"], ["EX", "Client experience (EX)"],
                   ["OE", "Operational excellence (OE)"]];
  for (var t = 1; t <= 10; t++) FLAG_KEYS.push(["Tag" + t, "Tag " + t]);
  var BENEFITS = [["ImprovedEfficiency", "Improved efficiency"], ["ClientExperience", "Client experience"],
                  ["OperationalImprovement", "Operational improvement"], ["CSRIncrease", "CSR increase"],
                  ["TurnAroundTime", "Turnaround time"]];
  var IMPACTS = ["High", "Medium", "Low"];
  var TYPES = [["CBLED", "Led by the business"], ["BANKWIDE", "Bank-wide"]];
  // The text fields of the general part: form key, label, input kind.
  var GENERAL = [["ProjectName", "Project name", "text"], ["ProjectDescription", "Description", "area"],
                 ["ProblemStatement", "Problem statement", "area"], ["BenefitStatement", "Benefit statement", "area"],
                 ["Status", "Status", "text"], ["DisplayProgress", "Progress shown as", "text"],
                 ["ProjectClassification", "Classification", "text"], ["ProjectDriver", "Project driver", "text"],
                 ["InvestmentId", "Investment id", "text"], ["TrackingID", "Tracking id", "text"],
                 ["StartDate", "Start date", "date"], ["FinishDate", "Finish date", "date"],
                 ["RevisedEndDate", "Revised end date", "date"],
                 ["RevisedEndDateReasonChange", "Reason for the revised end date", "text"],
                 ["ProgressCompletion", "Progress (%)", "number"], ["PlannedCost", "Planned cost", "number"],
                 ["SetAsComplete", "Set as complete", "flag"], ["CompletedDate", "Completed on", "date"],
                 ["IsInitiativeTracked", "Tracked initiative", "flag"], ["RAGComment", "RAG comment", "area"],
                 ["UsefulResources", "Useful resources", "text"], ["MetricBenchmark", "Metric benchmark", "text"],
                 ["AdoptionScoreDenomination", "Adoption score denomination", "text"],
                 ["TechnologyOptions", "Technology options", "text"], ["OutofScope", "Out of scope", "area"],
                 ["MapCategory", "Map category", "text"], ["MapCriticalityRating", "Map criticality rating", "text"],
                 ["MapSource", "Map source", "text"], ["InitiativePilar", "Pillars (separated by commas)", "text"],
                 ["FiveShifts", "Five shifts (separated by commas)", "text"]];
  // The people: the name key, the id key, the label, whether more than one may be chosen.
  var PEOPLE = [["ProjectManager", "ProjectManagerID", "Project manager", false],
                ["AccountableExecutive", "AccountableExecutiveID", "Accountable executive", false],
                ["TechnologyLead", "TechnologyLeadID", "Technology lead", false],
                ["Stakeholder", "StakeholderID", "Stakeholders", true]];
  // The classification lists: form key, label, the reference list and the member of its entries that
  // holds the sub-list (for the second kind).
  var LISTS = [["ProductAssignment", "Product assignment", "productassignment", null],
               ["Segment", "Segment", "segment", null],
               ["SubSegment", "Sub-segment", "segment", "subsegment"],
               ["Functions", "Functions", "functions", null],
               ["PrincipleRisk", "Principal risk", "principlerisk", null],
               ["RiskSubtype", "Risk subtype", "principlerisk", "risksubtype"],
               ["ConductTheme", "Conduct theme", "conducttheme", null],
               ["ConductSubtype", "Conduct subtype", "conducttheme", "subtype"],
               ["InitiativeCategory", "Initiative category", "initiativecategory", null],
               ["InitiativeSubCategory", "Initiative sub-category", "initiativecategory", "subcategory"]];
  var REFERENCE_ROUTES = { productassignment: "ProductAssignment", segment: "Segment", functions: "Functions",
                           principlerisk: "PrincipleRisk", conducttheme: "ConductTheme",
                           initiativecategory: "InitiativeCategory" };
  var ZERO_DATE = /^0001-01-01/;

  var state = null;   // the editor's current initiative
  var refs = null;    // the reference lists, read once per page
  var drivers = {};   // the business drivers per scorecard year
  var els = {};

  // ---- rights and answers ----

  function rightsMap() {
    var page = window.PXQ_PAGE || {};
    var m = page.Initiative && typeof page.Initiative === "object" ? page.Initiative : window.PXQ_INITIATIVE_RIGHTS;
    return m && typeof m === "object" ? m : {};
  }
  function holds(flag) {
    var m = rightsMap();
    return ["Global", "Region", "Country"].some(function (s) { return m[s] && m[s][flag] === true; });
  }

  // Every envelope the register's routes answer: ResultInfo (IsError, Message), Result (Status, Message)
  // and CreateResult ("success", "message"); gives the data or throws the message.
  function unwrap(res) {
    if (res === null || res === undefined) throw new Error("The server gave no answer.");
    if (typeof res === "string") throw new Error(res);
    if (typeof res !== "object") throw new Error("The server gave an answer this page cannot read.");
    if ("IsError" in res) return DuvEv.data(res);
    if ("success" in res) {
      if (res.success !== true) {
        var refused = new Error(res.message || "The server refused the request.");
        if (Array.isArray(res.data)) refused.fields = res.data;  // the fields the save refused, with their messages
        throw refused;
      }
      return res.data;
    }
    if ("Status" in res) {
      if (res.Status !== "OK") throw new Error(res.Message || "The server refused the request.");
      return res.Data;
    }
    return res;
  }
  function call(route, body) { return DuvEv.post(route, body || {}).then(unwrap); }
  // Posts a multipart form to a route of the application with the page key; a session that has ended
  // goes on to the login page as DuvEv.post does.
  function postForm(route, fd) {
    var url = "/duv-ev/" + route + "?key=" + encodeURIComponent(DuvEv.pageKey());
    fd.append("Key", DuvEv.pageKey());
    return fetch(url, { method: "POST", credentials: "same-origin", body: fd }).then(function (r) {
      DuvEv.followSignOut(r);
      var type = r.headers.get("Content-Type") || "";
      if (type.indexOf("json") < 0) {
        if (!r.ok) throw new Error("The server answered " + r.status + ".");
        throw new Error("The server gave an answer this page cannot read.");
      }
      return r.json();
    }).then(unwrap);
  }

  // ---- small helpers ----

  function idOf(x) {
    if (!x || typeof x !== "object") return String(x === undefined || x === null ? "" : x);
    var v = x._id !== undefined ? x._id : x.ID !== undefined ? x.ID : x.Id !== undefined ? x.Id : x.id;
    return v === undefined || v === null ? "" : String(v);
  }
  function nameOf(x) { return x && typeof x === "object" ? String(x.Name || x.name || idOf(x)) : String(x); }
  function list(v) { return Array.isArray(v) ? v : []; }
  function text(v) { return v === undefined || v === null ? "" : String(v); }
  // "|" and "," separate the parts of the form's encoded values.
  function part(v) { return text(v).replace(/\s*[|,]\s*/g, " "); }
  function dateIn(v) {
    v = text(v);
    if (!v || ZERO_DATE.test(v)) return "";
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(v);
    return m ? m[1] + "-" + m[2] + "-" + m[3] : "";
  }
  function dateOut(v) { return /^\d{4}-\d{2}-\d{2}$/.test(v) ? v.replace(/-/g, "") : ""; }
  function dateJson(v) { return /^\d{4}-\d{2}-\d{2}$/.test(v) ? v + "T00:00:00Z" : "0001-01-01T00:00:00Z"; }
  function flag(v) { return v ? "true" : "false"; }
  function uid(prefix) { uid.n = (uid.n || 0) + 1; return prefix + "-" + uid.n; }

  function field(parent, label, input) {
    var div = DuvEv.el("div", null, { "class": "field" });
    if (!input.id) input.id = uid("ie-f");
    if (input.type === "checkbox") {
      var l = DuvEv.el("label", null, { "class": "check", "for": input.id });
      l.appendChild(input);
      l.appendChild(document.createTextNode(" " + label));
      div.appendChild(l);
    } else {
      div.appendChild(DuvEv.el("label", label, { "for": input.id }));
      div.appendChild(input);
      if (parent.classList && parent.classList.contains("ie-fields")) { input.style.width = "100%"; input.style.boxSizing = "border-box"; }
    }
    parent.appendChild(div);
    return input;
  }
  function input(kind, id) {
    var e;
    if (kind === "area") e = DuvEv.el("textarea", null, { rows: "2" });
    else if (kind === "flag") e = DuvEv.el("input", null, { type: "checkbox" });
    else e = DuvEv.el("input", null, { type: kind === "number" ? "number" : kind === "date" ? "date" : "text" });
    if (kind === "number") e.setAttribute("step", "any");
    if (id) e.id = id;
    return e;
  }
  // A select of the options ([value, text]); multiple when asked; the values in `chosen` selected, and
  // added when the options do not hold them.
  function select(options, chosen, multiple, emptyText) {
    var s = DuvEv.el("select");
    if (multiple) { s.multiple = true; s.size = Math.min(6, Math.max(3, options.length)); }
    else if (emptyText !== undefined) s.appendChild(DuvEv.el("option", emptyText, { value: "" }));
    fillSelect(s, options, chosen);
    return s;
  }
  function fillSelect(s, options, chosen) {
    var keepEmpty = !s.multiple && s.options.length && s.options[0].value === "" ? s.options[0] : null;
    s.textContent = "";
    if (keepEmpty) s.appendChild(keepEmpty);
    var want = list(chosen).map(text), seen = {};
    options.forEach(function (o) {
      if (seen[o[0]]) return;
      seen[o[0]] = true;
      var opt = DuvEv.el("option", o[1], { value: o[0] });
      if (want.indexOf(o[0]) >= 0) opt.selected = true;
      s.appendChild(opt);
    });
    want.forEach(function (v) {
      if (!v || seen[v]) return;
      seen[v] = true;
      var opt = DuvEv.el("option", v, { value: v });
      opt.selected = true;
      s.appendChild(opt);
    });
  }
  function chosen(s) {
    return Array.prototype.filter.call(s.options, function (o) { return o.selected && o.value !== ""; })
      .map(function (o) { return o.value; });
  }
  function chosenNames(s) {
    return Array.prototype.filter.call(s.options, function (o) { return o.selected && o.value !== ""; })
      .map(function (o) { return o.textContent; });
  }

  function showStatus(message) {
    els.alert.textContent = "";
    els.alert.hidden = true;
    DuvEv.formStatus(els.status, message, message ? "ok" : undefined);
  }
  function showError(box, statusBox, e) {
    if (statusBox) DuvEv.formStatus(statusBox, "");
    box.hidden = false;
    box.textContent = (e && e.message) || "The request failed.";
  }

  // ---- the reference lists ----

  function options(listOfRecords) { return list(listOfRecords).map(function (x) { return [idOf(x), nameOf(x)]; }); }

  function loadReferences() {
    if (refs) return refs;
    var failures = [];
    function soft(promise, what) {
      return promise.catch(function (e) { failures.push(what + ": " + e.message); return null; });
    }
    var jobs = {
      reference: soft(call("initiative/getreference"), "regions, categories and life cycles"),
      combined: soft(call("initiativeowner/getcombineddata"), "owners"),
      pmae: soft(call("initiative/getexistingpmae"), "project managers and executives"),
      inscope: soft(call("initiative/getinscopeeachportal"), "in-scope entries")
    };
    Object.keys(REFERENCE_ROUTES).forEach(function (k) {
      jobs[k] = soft(DuvEv.post("initiativemaster/get" + k, {}).then(function (res) {
        if (typeof res === "string") throw new Error(res);
        return res && res[REFERENCE_ROUTES[k]];
      }), REFERENCE_ROUTES[k]);
    });
    var names = Object.keys(jobs);
    refs = Promise.all(names.map(function (n) { return jobs[n]; })).then(function (values) {
      var r = { failures: failures };
      names.forEach(function (n, i) { r[n] = values[i]; });
      var people = [], seen = {};
      function person(id, name) {
        id = text(id);
        if (!id || seen[id]) return;
        seen[id] = true;
        people.push([id, name || id]);
      }
      list(r.combined).forEach(function (p) { person(p.LoginID, p.FullName); });
      list(r.pmae).forEach(function (g) { list(g.user).forEach(function (u) { person(u.loginid, u.fullname); }); });
      r.people = people;
      return r;
    });
    return refs;
  }

  function loadDrivers(year) {
    if (!drivers[year])
      drivers[year] = DuvEv.post("initiativemaster/summarybusinessdriver", { SCYear: year }).then(function (res) {
        if (typeof res === "string") throw new Error(res);
        return list(res && res.BusinessDriver);
      }).catch(function () { return []; });
    return drivers[year];
  }

  // ---- the editor's markup ----

  function build() {
    var root = document.getElementById("initiative-editor-root");
    if (!root || els.section) return;
    els.section = DuvEv.el("section", null, { id: "initiative-editor", "class": "panel", "aria-labelledby": "ie-title" });
    els.section.hidden = true;
    els.title = DuvEv.el("h2", "Initiative", { id: "ie-title", tabindex: "-1" });
    els.section.appendChild(els.title);
    els.status = DuvEv.el("p", null, { id: "ie-status", "class": "form-status", role: "status", "aria-live": "polite" });
    els.alert = DuvEv.el("p", null, { id: "ie-alert", "class": "form-status failed", role: "alert" });
    els.alert.hidden = true;
    els.section.appendChild(els.status);
    els.section.appendChild(els.alert);
    els.body = DuvEv.el("div", null, { id: "ie-body" });
    els.section.appendChild(els.body);
    // The editor opens as a dialog over the page; closing the dialog (Escape too) closes the editor.
    els.dialog = DuvEv.el("dialog", null, { id: "initiative-editor-dialog", "class": "editor-dialog", "aria-labelledby": "ie-title" });
    els.dialog.appendChild(els.section);
    els.dialog.addEventListener("cancel", function (ev) { ev.preventDefault(); closeEditor(); });
    root.appendChild(els.dialog);

    els.popup = DuvEv.el("section", null, { id: "initiative-popup", "class": "panel", "aria-labelledby": "ip-title" });
    els.popup.hidden = true;
    // The pop-up form is a dialog of its own.
    els.popupDialog = DuvEv.el("dialog", null, { id: "initiative-popup-dialog", "class": "editor-dialog", "aria-labelledby": "ip-title" });
    els.popupDialog.appendChild(els.popup);
    els.popupDialog.addEventListener("cancel", function (ev) { ev.preventDefault(); closePopup(); });
    root.appendChild(els.popupDialog);
    // Escape closes the form the focus is in.
    els.section.addEventListener("keydown", function (ev) { if (ev.key === "Escape") { ev.preventDefault(); closeEditor(); } });
    els.popup.addEventListener("keydown", function (ev) { if (ev.key === "Escape") { ev.preventDefault(); closePopup(); } });
  }

  function fieldset(parent, legend, id) {
    var fs = DuvEv.el("fieldset", null, id ? { id: id } : null);
    fs.appendChild(DuvEv.el("legend", legend));
    parent.appendChild(fs);
    return fs;
  }
  // A box of the fieldset whose fields stand side by side as the width allows.
  function gridBox(fs) {
    var box = DuvEv.el("div", null, { "class": "ie-fields" });
    box.style.display = "grid";
    box.style.gridTemplateColumns = "repeat(auto-fill, minmax(16rem, 1fr))";
    box.style.columnGap = "1.25rem";
    box.style.alignItems = "start";
    fs.appendChild(box);
    return box;
  }

  // The editor's form for the state (a record of the group gives the shared fields).
  function render(r) {
    var editable = state.editable;
    var form = DuvEv.el("form", null, { id: "ie-form", novalidate: "" });
    els.form = form;
    els.inputs = {};
    form.addEventListener("submit", function (ev) { ev.preventDefault(); save(); });

    var general = gridBox(fieldset(form, "General", "ie-general"));
    var year = field(general, "Scorecard year", input("number", "ie-SCYear"));
    year.value = String(state.year);
    year.addEventListener("change", function () {
      var y = parseInt(year.value, 10);
      if (y > 0) { state.year = y; refreshDrivers(); }
    });
    GENERAL.forEach(function (g) {
      var e = field(general, g[1], input(g[2], "ie-" + g[0]));
      var v = r[g[0]];
      if (g[2] === "flag") e.checked = v === true;
      else if (g[2] === "date") e.value = dateIn(v);
      else if (Array.isArray(v)) e.value = v.filter(function (x) { return x !== ""; }).join(", ");
      else e.value = text(v);
      if (g[0] === "ProjectName") e.required = true;
      els.inputs[g[0]] = e;
    });
    // An application that computes progress from the dates and milestones: the field shows the stored
    // value and is no input (the save would overwrite what is typed).
    if ((state.refs.reference || {}).ProgressCalculated && els.inputs.ProgressCompletion) {
      var progress = els.inputs.ProgressCompletion;
      progress.readOnly = true;
      var why = DuvEv.el("p", "Computed from the dates and milestones at each save.", { "class": "hint", id: "ie-progress-computed" });
      progress.setAttribute("aria-describedby", "ie-progress-computed");
      progress.parentNode.appendChild(why);
    }

    var people = gridBox(fieldset(form, "People", "ie-people"));
    PEOPLE.forEach(function (p) {
      var s = select(state.refs.people, list(r[p[1]]), p[3], "No one chosen");
      s.id = "ie-" + p[1];
      field(people, p[2], s);
      els.inputs[p[1]] = s;
    });
    var sponsor = select(state.refs.people.map(function (o) { return [o[1], o[1]]; }), r.Sponsor ? [r.Sponsor] : [], false,
                         "No sponsor");
    sponsor.id = "ie-Sponsor";
    field(people, "Sponsor", sponsor);
    els.inputs.Sponsor = sponsor;

    var classes = gridBox(fieldset(form, "Classification", "ie-classification"));
    LISTS.forEach(function (l) {
      var source = list(state.refs[l[2]]), opts;
      if (l[3]) {
        opts = [];
        source.forEach(function (x) { opts = opts.concat(options(x[l[3]])); });
      } else opts = options(source);
      var s = select(opts, list(r[l[0]]), true);
      s.id = "ie-" + l[0];
      field(classes, l[1], s);
      els.inputs[l[0]] = s;
    });

    var flags = gridBox(fieldset(form, "Flags and tags", "ie-flags"));
    FLAG_KEYS.forEach(function (f) {
      var e = field(flags, f[1], input("flag", "ie-" + f[0]));
      e.checked = r[f[0]] === true;
      els.inputs[f[0]] = e;
    });

    var geo = gridBox(fieldset(form, "Geography and scope", "ie-geography"));
    var global = field(geo, "Global initiative", input("flag", "ie-IsGlobal"));
    global.checked = r.IsGlobal === true;
    els.inputs.IsGlobal = global;
    var ref = state.refs.reference || {};
    var regions = select(list(ref.RegionList).filter(Boolean).map(function (x) { return [x, x]; }), list(r.Region), true);
    regions.id = "ie-region";
    field(geo, "Regions", regions);
    var countryNames = [];
    list(ref.CountryList).forEach(function (c) { if (c && countryNames.indexOf(c) < 0) countryNames.push(c); });
    var countries = select(countryNames.map(function (x) { return [x, x]; }), list(r.Country), true);
    countries.id = "ie-country";
    field(geo, "Countries", countries);
    var scope = select(list(state.refs.inscope).map(function (x) { var v = idOf(x); return [v, v]; }), list(r.InScope), true);
    scope.id = "ie-InScope";
    field(geo, "In scope", scope);
    els.inputs.region = regions;
    els.inputs.country = countries;
    els.inputs.InScope = scope;

    // The map rows: one record of the group each.
    var maps = fieldset(form, "Business-driver mappings", "ie-maps");
    maps.appendChild(DuvEv.el("p", "Each mapping places the initiative under a life cycle, a scorecard category and a business driver, with its key metrics.", { "class": "hint" }));
    els.mapList = DuvEv.el("div", null, { id: "ie-map-rows" });
    maps.appendChild(els.mapList);
    state.maps.forEach(function (m) { addMapRow(m); });
    if (editable) {
      var addMap = DuvEv.el("button", "Add a mapping", { type: "button", id: "ie-add-map", "class": "button-quiet" });
      addMap.addEventListener("click", function () { addMapRow({}).querySelector("select").focus(); });
      maps.appendChild(addMap);
    }

    // The annualised benefits and the benefit figures.
    var benefits = fieldset(form, "Benefits", "ie-benefits");
    els.benefitList = DuvEv.el("div", null, { id: "ie-benefit-rows" });
    benefits.appendChild(els.benefitList);
    list(r.AnnualizedFinancialBenefit).forEach(function (b) { addBenefitRow(b); });
    if (editable) {
      var addBenefit = DuvEv.el("button", "Add an annualised benefit", { type: "button", "class": "button-quiet" });
      addBenefit.addEventListener("click", function () { addBenefitRow({}); });
      benefits.appendChild(addBenefit);
    }
    var detail = field(benefits, "Enter the benefit figures", input("flag", "ie-EnableAdditionalDetail"));
    els.inputs.EnableAdditionalDetail = detail;
    var figures = DuvEv.el("div", null, { id: "ie-benefit-figures" });
    benefits.appendChild(figures);
    var anyFigure = false;
    BENEFITS.forEach(function (b) {
      var sw = field(figures, b[1], input("flag", "ie-" + b[0]));
      var cur = field(figures, b[1] + ": current", input("number", "ie-" + b[0] + "Current"));
      var tgt = field(figures, b[1] + ": target", input("number", "ie-" + b[0] + "Target"));
      var c = Number(r[b[0] + "Current"]) || 0, g = Number(r[b[0] + "Target"]) || 0;
      if (c || g) { cur.value = String(c); tgt.value = String(g); sw.checked = true; anyFigure = true; }
      els.inputs[b[0]] = sw;
      els.inputs[b[0] + "Current"] = cur;
      els.inputs[b[0] + "Target"] = tgt;
    });
    detail.checked = anyFigure;
    figures.hidden = !anyFigure;
    detail.addEventListener("change", function () { figures.hidden = !detail.checked; });

    // The milestones.
    var ms = fieldset(form, "Milestones", "ie-milestones");
    els.milestoneList = DuvEv.el("div", null, { id: "ie-milestone-rows" });
    ms.appendChild(els.milestoneList);
    list(r.Milestones).forEach(function (m) { addMilestone(m); });
    if (editable) {
      var addMs = DuvEv.el("button", "Add a milestone", { type: "button", id: "ie-add-milestone", "class": "button-quiet" });
      addMs.addEventListener("click", function () { addMilestone({}).querySelector("input").focus(); });
      ms.appendChild(addMs);
    }

    // The comments.
    var cm = fieldset(form, "Comments", "ie-comments");
    var cl = DuvEv.el("ul", null, { id: "ie-comment-list", "class": "rows" });
    state.comments.forEach(function (c) {
      cl.appendChild(DuvEv.el("li", (c.Username || c.Updated_By || "Someone") + (c.DateInput ? " (" + c.DateInput + ")" : "") + ": " + text(c.Comment)));
    });
    if (!state.comments.length) cl.appendChild(DuvEv.el("li", "No comment yet."));
    cm.appendChild(cl);
    if (editable) els.inputs.NewComment = field(cm, "Add a comment", input("area", "ie-new-comment"));

    // The attachments: new files with the save, the stored ones changed on their own.
    var at = fieldset(form, "Attachments", "ie-attachments");
    els.storedFiles = DuvEv.el("div", null, { id: "ie-stored-files" });
    at.appendChild(els.storedFiles);
    if (editable) {
      var files = field(at, "Files to attach with the save", DuvEv.el("input", null, { type: "file", id: "ie-files", multiple: "" }));
      els.inputs.files = files;
      els.inputs.FileDescription = field(at, "Description of the new files", input("text", "ie-FileDescription"));
    }

    var actions = DuvEv.el("div", null, { "class": "form-actions" });
    if (editable) actions.appendChild(DuvEv.el("button", state.mode === "edit" ? "Save the initiative" : "Create the initiative",
                                               { type: "submit", id: "ie-save" }));
    var close = DuvEv.el("button", "Close", { type: "button", id: "ie-close", "class": "button-quiet" });
    close.addEventListener("click", closeEditor);
    actions.appendChild(close);
    form.appendChild(actions);

    els.body.textContent = "";
    els.body.appendChild(form);
    if (!editable) Array.prototype.forEach.call(form.querySelectorAll("input, select, textarea"), function (e) { e.disabled = true; });

    renderStoredFiles();
    renderRisks();
    renderRemoval();
    tabify();
  }

  // ---- the editor's sections as tabs ----

  // The form's sections (and the risks) become tab panels under a row of tabs; the arrow keys, Home and
  // End move between the tabs, and a field that must be corrected brings its tab forward.
  function tabify() {
    var panels = Array.prototype.filter.call(els.form.children, function (c) { return c.tagName === "FIELDSET" && c.id; });
    if (els.risks) panels.push(els.risks);
    var bar = DuvEv.el("div", null, { role: "tablist", id: "ie-tabs", "class": "editor-tabs", "aria-label": "Sections of the initiative" });
    els.tabs = [];
    panels.forEach(function (p, i) {
      var heading = p.querySelector("legend, h3");
      var tab = DuvEv.el("button", heading ? heading.textContent : p.id, { type: "button", role: "tab", id: p.id + "-tab",
                                                                          "aria-controls": p.id, "data-panel": p.id });
      tab.addEventListener("click", function () { selectTab(p.id, true); });
      tab.addEventListener("keydown", function (ev) {
        var n = els.tabs.length, at = els.tabs.indexOf(tab), to = -1;
        if (ev.key === "ArrowRight" || ev.key === "ArrowDown") to = (at + 1) % n;
        else if (ev.key === "ArrowLeft" || ev.key === "ArrowUp") to = (at + n - 1) % n;
        else if (ev.key === "Home") to = 0;
        else if (ev.key === "End") to = n - 1;
        if (to < 0) return;
        ev.preventDefault();
        selectTab(els.tabs[to].getAttribute("data-panel"), true);
      });
      els.tabs.push(tab);
      bar.appendChild(tab);
    });
    els.form.insertBefore(bar, els.form.firstChild);
    els.form.addEventListener("invalid", function (ev) { showTabOf(ev.target); }, true);
    selectTab(els.tabKey && document.getElementById(els.tabKey) ? els.tabKey : panels.length ? panels[0].id : "", false);
  }
  function selectTab(id, focus) {
    if (!els.tabs) return;
    els.tabKey = id;
    els.tabs.forEach(function (t) {
      var mine = t.getAttribute("data-panel") === id;
      t.setAttribute("aria-selected", mine ? "true" : "false");
      t.tabIndex = mine ? 0 : -1;
      var panel = document.getElementById(t.getAttribute("data-panel"));
      if (panel) {
        panel.setAttribute("role", "tabpanel");
        panel.setAttribute("aria-labelledby", t.id);
        panel.hidden = !mine;
      }
      if (mine && focus) t.focus();
    });
  }
  // Brings forward the tab whose panel holds the element.
  function showTabOf(e) {
    if (!els.tabs || !e) return;
    els.tabs.forEach(function (t) {
      var panel = document.getElementById(t.getAttribute("data-panel"));
      if (panel && panel.contains(e)) selectTab(panel.id, false);
    });
  }

  // ---- map rows ----

  function lifeCycles() { return list((state.refs.reference || {}).LifeCycleList); }
  function categories() { return list((state.refs.reference || {}).SCCategoryList); }

  function addMapRow(m) {
    var n = els.mapList.children.length + 1;
    var fs = DuvEv.el("fieldset", null, { "class": "ie-map-row", "data-record": text(m.Id) });
    fs.appendChild(DuvEv.el("legend", "Mapping " + n));
    var box = gridBox(fs);
    var lc = select(lifeCycles().map(function (x) { return [text(x.LifeCycleId), text(x.Name)]; }), [text(m.LifeCycleId)], false,
                    "No life cycle");
    lc.setAttribute("data-part", "LifeCycleId");
    field(box, "Life cycle", lc);
    var sub = select([], [text(m.SubLifeCycleId)], false, "No sub life cycle");
    sub.setAttribute("data-part", "SubLifeCycleId");
    field(box, "Sub life cycle", sub);
    function fillSub() {
      var chosenLc = lifeCycles().filter(function (x) { return text(x.LifeCycleId) === lc.value; })[0];
      var keep = sub.value || text(m.SubLifeCycleId);
      fillSelect(sub, list(chosenLc && chosenLc.SubLC).map(function (s) { return [idOf(s), nameOf(s)]; }), keep ? [keep] : []);
    }
    lc.addEventListener("change", function () { sub.value = ""; fillSub(); });
    fillSub();
    var cat = select(categories().map(function (x) { return [text(x.Idx || x.Id), text(x.Name)]; }), [text(m.SCCategory)], false,
                     "No scorecard category");
    cat.setAttribute("data-part", "SCCategory");
    field(box, "Scorecard category", cat);
    var driver = select([], [text(m.BusinessDriverId)], false, "No business driver");
    driver.setAttribute("data-part", "BusinessDriverId");
    field(box, "Business driver", driver);
    var impactOfDriver = field(box, "Business driver impact", input("text"));
    impactOfDriver.value = text(m.BusinessDriverImpact);
    impactOfDriver.setAttribute("data-part", "BusinessDriverImpact");
    var impact = select(IMPACTS.map(function (x) { return [x, x]; }), [text(m.BusinessImpact)], false, "No business impact");
    impact.setAttribute("data-part", "BusinessImpact");
    field(box, "Business impact", impact);
    var type = select(TYPES, [text(m.Type)], false, "No type");
    type.setAttribute("data-part", "Type");
    field(box, "Type", type);
    var metrics = select([], list(m.KeyMetrics).map(function (k) { return text(k.BMId); }), true);
    metrics.setAttribute("data-part", "KeyMetrics");
    field(box, "Key metrics", metrics);
    fs._keyMetrics = list(m.KeyMetrics);
    fs._refresh = function () {
      loadDrivers(state.year).then(function (all) {
        var keepDriver = driver.value || text(m.BusinessDriverId);
        var mine = all.filter(function (d) { return !cat.value || text(d.Parentid) === cat.value; });
        fillSelect(driver, mine.map(function (d) { return [text(d.Idx || idOf(d)), text(d.Name)]; }), keepDriver ? [keepDriver] : []);
        var d = all.filter(function (x) { return text(x.Idx || idOf(x)) === driver.value; })[0];
        var keepMetrics = chosen(metrics);
        if (!keepMetrics.length && !fs._touched) keepMetrics = fs._keyMetrics.map(function (k) { return text(k.BMId); });
        var opts = list(d && d.BusinessMetrics).map(function (b) { return [text(b.Id), text(b.DataPoint || b.Id)]; });
        fs._keyMetrics.forEach(function (k) { opts.push([text(k.BMId), text(k.Name || k.BMId)]); });
        fillSelect(metrics, opts, keepMetrics);
      });
    };
    cat.addEventListener("change", function () { fs._touched = true; fs._refresh(); });
    driver.addEventListener("change", function () { fs._touched = true; fs._refresh(); });
    fs._refresh();
    if (state.editable) {
      var remove = DuvEv.el("button", "Remove mapping " + n, { type: "button", "class": "button-quiet" });
      remove.addEventListener("click", function () { fs.remove(); renumber(els.mapList, "Mapping "); });
      fs.appendChild(remove);
    }
    els.mapList.appendChild(fs);
    return fs;
  }
  function refreshDrivers() {
    Array.prototype.forEach.call(els.mapList.children, function (fs) { if (fs._refresh) fs._refresh(); });
  }
  function renumber(container, word) {
    Array.prototype.forEach.call(container.children, function (fs, i) {
      var legend = fs.querySelector("legend");
      if (legend) legend.textContent = word + (i + 1);
      var b = fs.querySelector("button.button-quiet");
      if (b) b.textContent = "Remove " + word.trim().toLowerCase() + " " + (i + 1);
    });
  }
  function partOf(fs, name) { return fs.querySelector("[data-part='" + name + "']"); }

  // ---- annualised benefits ----

  function addBenefitRow(b) {
    var n = els.benefitList.children.length + 1;
    var fs = DuvEv.el("fieldset", null, { "class": "ie-benefit-row" });
    fs.appendChild(DuvEv.el("legend", "Annualised benefit " + n));
    var box = gridBox(fs);
    var cat = field(box, "Benefit category", input("text"));
    cat.value = text(b.BenefitCategory);
    cat.setAttribute("data-part", "BenefitCategory");
    var val = field(box, "Annualised value", input("number"));
    val.value = b.AnnualizedFinancialBenefitValue !== undefined ? String(b.AnnualizedFinancialBenefitValue) : "";
    val.setAttribute("data-part", "AnnualizedFinancialBenefitValue");
    fs._id = b.Id !== undefined ? b.Id : b.id !== undefined ? b.id : n;
    if (state.editable) {
      var remove = DuvEv.el("button", "Remove annualised benefit " + n, { type: "button", "class": "button-quiet" });
      remove.addEventListener("click", function () { fs.remove(); renumber(els.benefitList, "Annualised benefit "); });
      fs.appendChild(remove);
    }
    els.benefitList.appendChild(fs);
  }

  // ---- milestones ----

  var MILESTONE_FIELDS = [["Milestone", "Name", "Name", "text"], ["MilestoneStartDate", "StartDate", "Start date", "date"],
                          ["MilestoneEndDate", "EndDate", "End date", "date"],
                          ["MilestoneRevisedEndDate", "RevisedEndDate", "Revised end date", "date"],
                          ["MilestoneRevisedEndDateReasonChange", "RevisedEndDateReasonChange", "Reason for the revised end date", "text"],
                          ["Status", "Status", "Status", "list", "MilestoneStatus"], ["Type", "Type", "Type", "list", "MilestoneType"],
                          ["RAG", "RAG", "RAG", "list", "MilestoneRAG"],
                          ["ProgressCompletion", "ProgressCompletion", "Progress (%)", "number"],
                          ["PlannedCost", "PlannedCost", "Planned cost", "number"],
                          ["MilestoneCompletedDate", "CompletedDate", "Completed on", "date"],
                          ["StatusComment", "StatusComment", "Status comment", "text"],
                          ["FiveShift", "FiveShift", "Five shift", "text"],
                          ["IsScorecardDeliverable", "IsScorecardDeliverable", "Scorecard deliverable", "flag"]];

  function addMilestone(m) {
    var n = els.milestoneList.children.length + 1;
    var fs = DuvEv.el("fieldset", null, { "class": "ie-milestone" });
    fs.appendChild(DuvEv.el("legend", "Milestone " + n));
    var box = gridBox(fs);
    MILESTONE_FIELDS.forEach(function (f) {
      var v = m[f[1]];
      var e = field(box, "Milestone " + f[2].charAt(0).toLowerCase() + f[2].slice(1), choiceOr(f, 3, v));
      e.setAttribute("data-part", f[0]);
      if (f[3] === "flag") e.checked = v === true;
      else if (f[3] === "date") e.value = dateIn(v);
      else if (e.tagName !== "SELECT") e.value = text(v);
    });
    var owner = select(state.refs.people, list(m.OwnerID), false, "No owner");
    owner.setAttribute("data-part", "OwnerID");
    field(box, "Milestone owner", owner);
    fs._milestone = m;
    if (state.editable) {
      var remove = DuvEv.el("button", "Remove milestone " + n, { type: "button", "class": "button-quiet" });
      remove.addEventListener("click", function () { fs.remove(); renumber(els.milestoneList, "Milestone "); });
      fs.appendChild(remove);
    }
    els.milestoneList.appendChild(fs);
    return fs;
  }

  // ---- the form the save reads ----

  function formData() {
    var fd = new FormData(), r = state.first || {};
    var inputs = els.inputs;
    fd.append("mode", state.mode === "edit" ? "edit" : state.mode === "copy" ? "copyclone" : "new");
    fd.append("InitiativeID", state.mode === "new" ? "" : state.initiativeID);
    fd.append("SCYear", String(state.year));
    GENERAL.forEach(function (g) {
      var e = inputs[g[0]];
      var v = g[2] === "flag" ? flag(e.checked) : g[2] === "date" ? dateOut(e.value) : e.value;
      if (g[0] === "InitiativePilar") v = e.value.split(",").map(function (x) { return x.trim(); }).filter(Boolean).join(",");
      if (g[0] === "FiveShifts") v = e.value.split(",").map(function (x) { return x.trim(); }).filter(Boolean).join("|");
      fd.append(g[0], v);
    });
    PEOPLE.forEach(function (p) {
      fd.append(p[1], chosen(inputs[p[1]]).join("|"));
      fd.append(p[0], chosenNames(inputs[p[1]]).join(", "));
    });
    fd.append("Sponsor", inputs.Sponsor.value);
    LISTS.forEach(function (l) { fd.append(l[0], chosen(inputs[l[0]]).join(",")); });
    FLAG_KEYS.forEach(function (f) { fd.append(f[0], flag(inputs[f[0]].checked)); });
    fd.append("IsGlobal", flag(inputs.IsGlobal.checked));
    [["region", "regiontotal"], ["country", "countrytotal"], ["InScope", "inscopetotal"]].forEach(function (c) {
      var values = chosen(inputs[c[0]]);
      fd.append(c[1], String(values.length));
      values.forEach(function (v, k) { fd.append(c[0] + k, v); });
    });

    var rows = Array.prototype.slice.call(els.mapList.children);
    fd.append("maptotal", String(rows.length));
    rows.forEach(function (fs, i) {
      var parts = ["LifeCycleId", "SubLifeCycleId", "BusinessDriverId", "BusinessDriverImpact", "BusinessImpact", "Type",
                   "SCCategory"].map(function (p) { return part(partOf(fs, p).value); });
      parts.push(state.mode === "edit" ? text(fs.getAttribute("data-record")) : "");
      fd.append("Map" + i, parts.join("|"));
      var metrics = partOf(fs, "KeyMetrics"), known = {};
      fs._keyMetrics.forEach(function (k) { known[text(k.BMId)] = k; });
      var items = Array.prototype.filter.call(metrics.options, function (o) { return o.selected && o.value; }).map(function (o) {
        var k = known[o.value] || {};
        return [part(o.value), String(k.DirectIndirect !== undefined ? k.DirectIndirect : 1),
                String(k.SCYear || state.year), part(o.textContent)].join(",");
      });
      fd.append("KeyMetrics" + i, items.join("|"));
    });

    var benefits = Array.prototype.slice.call(els.benefitList.children);
    fd.append("AnnualizedFinancialBenefitLength", String(benefits.length));
    benefits.forEach(function (fs, k) {
      fd.append("AnnualizedFinancialBenefitId" + k, String(parseInt(fs._id, 10) || k + 1));
      fd.append("AnnualizedFinancialBenefitValue" + k, partOf(fs, "AnnualizedFinancialBenefitValue").value);
      fd.append("BenefitCategory" + k, partOf(fs, "BenefitCategory").value);
    });
    fd.append("EnableAdditionalDetail", flag(inputs.EnableAdditionalDetail.checked));
    BENEFITS.forEach(function (b) {
      var on = inputs.EnableAdditionalDetail.checked && inputs[b[0]].checked;
      fd.append(b[0], flag(on));
      fd.append(b[0] + "Current", on ? inputs[b[0] + "Current"].value : "0");
      fd.append(b[0] + "Target", on ? inputs[b[0] + "Target"].value : "0");
    });

    var ms = Array.prototype.slice.call(els.milestoneList.children);
    fd.append("milestonetotal", String(ms.length));
    ms.forEach(function (fs, i) {
      MILESTONE_FIELDS.forEach(function (f) {
        var e = partOf(fs, f[0]);
        fd.append(f[0] + i, f[3] === "flag" ? flag(e.checked) : f[3] === "date" ? dateOut(e.value) : e.value);
      });
      var owner = partOf(fs, "OwnerID");
      fd.append("OwnerID" + i, chosen(owner).join("|"));
      fd.append("Owner" + i, chosenNames(owner).join(", "));
      var m = fs._milestone || {};
      fd.append("MilestoneRegion" + i, list(m.Region).join("|"));
      fd.append("MilestoneCountry" + i, list(m.Country).join("|"));
      fd.append("MilestoneSeq" + i, String(i + 1));
    });

    var comments = state.comments.slice();
    if (inputs.NewComment && inputs.NewComment.value.trim()) {
      var now = new Date();
      comments.push({ Id: String(now.getTime()), Username: "", DateInput: now.toISOString().slice(0, 10),
                      Comment: inputs.NewComment.value.trim(), Updated_Date: now.toISOString().replace(/\.\d+Z$/, "Z"),
                      Updated_By: "" });
    }
    fd.append("CommentList", JSON.stringify(comments));

    var files = inputs.files && inputs.files.files ? Array.prototype.slice.call(inputs.files.files) : [];
    fd.append("filetotal", String(files.length));
    fd.append("FileDescription", inputs.FileDescription ? inputs.FileDescription.value : "");
    files.forEach(function (f, j) { fd.append("FileUpload" + j, f, f.name); });
    return fd;
  }

  // The input of a refused field: the initiative's own, or the part of mapping row `row`.
  function refusedInput(field, row) {
    if (row >= 0) {
      var fs = els.mapList.children[row], part = fs ? partOf(fs, field) : null;
      if (part && !part.id) part.id = "ie-map" + row + "-" + field;  // its message's place is named after it
      return part;
    }
    return els.inputs[field] || null;
  }
  // The refusals at their fields (the first one's tab shown); true when there were any.
  function showRefusals(refusals) {
    var first = null;
    refusals.forEach(function (r) {
      var input = refusedInput(r.Field, typeof r.Row === "number" ? r.Row : -1);
      if (input && DuvEv.fieldError(input, r.Message) && !first) first = input;
    });
    if (first) showTabOf(first);
    return refusals.length > 0;
  }
  // The server's rule for the dates, the mapping rows and the progress, checked on the page first.
  function entryRefusals() {
    var out = [], start = dateOut(els.inputs.StartDate.value), finish = dateOut(els.inputs.FinishDate.value);
    if (start && finish && finish < start) out.push({ Field: "FinishDate", Row: -1, Message: "The finish cannot come before the start." });
    var progress = els.inputs.ProgressCompletion ? els.inputs.ProgressCompletion.value.trim() : "";
    if (progress && !(/^[-+]?(\d+\.?\d*|\.\d+)$/.test(progress) && +progress >= 0 && +progress <= 100))
      out.push({ Field: "ProgressCompletion", Row: -1, Message: "Give the progress as a number from 0 to 100." });
    Array.prototype.forEach.call(els.mapList.children, function (fs, i) {
      if (!partOf(fs, "LifeCycleId").value) out.push({ Field: "LifeCycleId", Row: i, Message: "Choose the life cycle." });
      if (!partOf(fs, "SCCategory").value) out.push({ Field: "SCCategory", Row: i, Message: "Choose the scorecard category." });
    });
    return out;
  }

  function save() {
    var name = els.inputs.ProjectName;
    DuvEv.clearFieldErrors(els.form);
    if (!name.value.trim()) { showTabOf(name); DuvEv.fieldError(name, "Give the initiative a project name."); return; }
    if (!els.mapList.children.length) {
      showError(els.alert, els.status, new Error("Add at least one business-driver mapping: an initiative without one is not stored."));
      return;
    }
    var refusals = entryRefusals();
    if (refusals.length) {
      showRefusals(refusals);
      showError(els.alert, els.status, new Error("Not saved: " + refusals.map(function (r) { return r.Message; }).join(" ")));
      return;
    }
    showStatus("Saving…");
    var button = document.getElementById("ie-save");
    DuvEv.busy(button, postForm("initiative/save", formData())).then(function (rec) {
      var id = rec && rec.InitiativeID ? rec.InitiativeID : state.initiativeID;
      var message = (state.mode === "edit" ? "Saved initiative " : state.mode === "copy" ? "Created a copy as initiative " :
                     "Created initiative ") + id + ".";
      closeEditor();
      announce(message, id);
    }).catch(function (e) {
      if (e && e.fields) showRefusals(e.fields);
      showError(els.alert, els.status, e);
    });
  }

  // Tells the page that the register changed: the master grid reloads with the message.
  function announce(message, id) {
    if (window.DuvEvInitiativeMaster && window.DuvEvInitiativeMaster.reload) window.DuvEvInitiativeMaster.reload(message);
    document.dispatchEvent(new CustomEvent("duvev:initiative-changed", { detail: { message: message, InitiativeID: id } }));
  }

  // ---- stored attachments ----

  // Where the stored file of the initiative downloads from (the readers of its initiatives only).
  function attachmentURL(fileName) {
    return "/duv-ev/initiative/downloadattachment?key=" + encodeURIComponent(DuvEv.pageKey()) +
           "&InitiativeID=" + encodeURIComponent(state.initiativeID) + "&File=" + encodeURIComponent(fileName);
  }

  function renderStoredFiles() {
    var box = els.storedFiles;
    box.textContent = "";
    var files = state.attachments;
    if (!files.length) { box.appendChild(DuvEv.el("p", "No file is attached yet.", { "class": "hint" })); return; }
    var table = DuvEv.el("table", null, { id: "ie-file-table", "class": "grid", "data-no-sort": "" });
    table.appendChild(DuvEv.el("caption", "Attached files", { "class": "visually-hidden" }));
    var head = DuvEv.el("thead"), hr = DuvEv.el("tr");
    ["File", "Description", "Updated by"].forEach(function (h) { hr.appendChild(DuvEv.el("th", h, { scope: "col" })); });
    var canChange = state.mode === "edit" && holds("Update");
    if (canChange) hr.appendChild(DuvEv.el("th", "Actions", { scope: "col" }));
    head.appendChild(hr);
    table.appendChild(head);
    var body = DuvEv.el("tbody");
    files.forEach(function (a) {
      var fileName = text(a.FileName || a.filename);
      var tr = DuvEv.el("tr", null, { "data-file": fileName });
      var nameCell = DuvEv.cell(tr, state.mode === "edit" ? "" : fileName);
      // A stored initiative's file opens from the server under its own name.
      if (state.mode === "edit") nameCell.appendChild(DuvEv.el("a", fileName, { href: attachmentURL(fileName), download: fileName,
                                                                           "data-download": fileName }));
      var descCell = DuvEv.cell(tr, canChange ? "" : text(a.Description || a.description));
      DuvEv.cell(tr, text(a.Updated_By || a.updated_by));
      if (canChange) {
        var desc = DuvEv.el("input", null, { type: "text", "aria-label": "Description of " + fileName });
        desc.value = text(a.Description || a.description);
        descCell.appendChild(desc);
        var td = DuvEv.el("td");
        td.appendChild(DuvEv.button("Change description", "Change the description of " + fileName, function (ev) {
          attachmentCall("initiative/updatedescriptionattacment", fileName, desc.value, ev.target).then(function (list) {
            if (Array.isArray(list)) state.attachments = list;
            renderStoredFiles();
            showStatus("Changed the description of " + fileName + ".");
          });
        }));
        td.appendChild(DuvEv.button("Remove", "Remove the file " + fileName, function () {
          td.textContent = "";
          td.appendChild(DuvEv.el("span", "Remove this file? "));
          var yes = DuvEv.button("Confirm removal", "Confirm the removal of " + fileName, function () {
            attachmentCall("initiative/removeattacment", fileName, "", yes).then(function () {
              state.attachments = state.attachments.filter(function (x) { return text(x.FileName || x.filename) !== fileName; });
              renderStoredFiles();
              showStatus("Removed the file " + fileName + ".");
            });
          });
          td.appendChild(yes);
          td.appendChild(DuvEv.button("Keep", "Keep the file " + fileName, renderStoredFiles));
          yes.focus();
        }));
        tr.appendChild(td);
      }
      body.appendChild(tr);
    });
    table.appendChild(body);
    box.appendChild(table);
  }

  function attachmentCall(route, fileName, description, button) {
    var body = { Attachment: { filename: fileName }, InitiativeID: state.initiativeID,
                 Initiative_id: text(state.first && state.first.Id), Description: description };
    var p = call(route, body);
    return DuvEv.busy(button, p).catch(function (e) { showError(els.alert, els.status, e); throw e; });
  }

  // ---- lists of the application's settings ----

  // The options [value, text] of one of the lists the reference read answers under "Choices" (a
  // milestone's status, type and RAG, a risk's status), as the application's settings give them.
  function choicesOf(name) {
    return list(((state.refs.reference || {}).Choices || {})[name]).map(function (o) { return [text(o.Value), text(o.Text)]; })
      .filter(function (o) { return o[0]; });
  }
  // The text shown for a stored value of such a list: its option's text, else the value itself.
  function choiceText(name, value) {
    var v = text(value), hit = choicesOf(name).filter(function (o) { return o[0] === v; })[0];
    return hit ? hit[1] : v;
  }
  // The control of a field f whose kind is at f[kindAt] (and the list's name after it): a "list" field is a
  // list box of its options with the stored value kept and chosen, or a text box when the application
  // gives the list no options; any other kind is its input.
  function choiceOr(f, kindAt, stored) {
    if (f[kindAt] !== "list") return input(f[kindAt]);
    var options = choicesOf(f[kindAt + 1]);
    return options.length ? select(options, [text(stored)], false, "Not given") : input("text");
  }

  // ---- risks and issues ----

  var RISK_FIELDS = [["Name", "Name", "text"], ["Description", "Description", "area"], ["Symptoms", "Symptoms", "text"],
                     ["Priority", "Priority", "choice"], ["Status", "Status", "list", "RiskStatus"], ["Probability", "Probability", "choice"],
                     ["Category", "Category", "text"], ["Impact", "Impact", "choice"],
                     ["TargetResolution", "Target resolution", "date"]];

  function renderRisks() {
    if (els.risks) els.risks.remove();
    els.risks = null;
    if (state.mode !== "edit") return;
    var section = DuvEv.el("section", null, { id: "ie-risks", "aria-labelledby": "ie-risks-title" });
    section.appendChild(DuvEv.el("h3", "Risks and issues", { id: "ie-risks-title" }));
    var canChange = holds("Update");
    var table = DuvEv.el("table", null, { id: "ie-risk-table", "class": "grid", "data-no-sort": "" });
    table.appendChild(DuvEv.el("caption", "Risks and issues of the initiative", { "class": "visually-hidden" }));
    var hr = DuvEv.el("tr");
    ["Risk", "Priority", "Status", "Impact", "Target resolution"].forEach(function (h) { hr.appendChild(DuvEv.el("th", h, { scope: "col" })); });
    if (canChange) hr.appendChild(DuvEv.el("th", "Actions", { scope: "col" }));
    var head = DuvEv.el("thead");
    head.appendChild(hr);
    table.appendChild(head);
    var body = DuvEv.el("tbody");
    if (!state.risks.length) DuvEv.tableMessage(body, canChange ? 6 : 5, "No risk or issue is recorded.");
    state.risks.forEach(function (r) {
      var tr = DuvEv.el("tr", null, { "data-risk": idOf(r) });
      [r.Name, r.Priority, choiceText("RiskStatus", r.Status), r.Impact, PxqDates.day(dateIn(r.TargetResolution))].forEach(function (v) { DuvEv.cell(tr, text(v)); });
      if (canChange) {
        var td = DuvEv.el("td");
        td.appendChild(DuvEv.button("Change", "Change the risk " + text(r.Name), function () { riskForm(r); }));
        td.appendChild(DuvEv.button("Remove", "Remove the risk " + text(r.Name), function (ev) {
          riskCall("initiative/removeriskissues", r, ev.target).then(function () {
            state.risks = state.risks.filter(function (x) { return idOf(x) !== idOf(r); });
            renderRisks();
            showStatus("Removed the risk " + text(r.Name) + ".");
          });
        }));
        tr.appendChild(td);
      }
      body.appendChild(tr);
    });
    table.appendChild(body);
    section.appendChild(table);
    els.riskFormBox = DuvEv.el("div", null, { id: "ie-risk-form-box" });
    section.appendChild(els.riskFormBox);
    if (canChange) {
      var add = DuvEv.el("button", "Add a risk or issue", { type: "button", id: "ie-add-risk", "class": "button-quiet" });
      add.addEventListener("click", function () { riskForm({}); });
      section.appendChild(add);
    }
    els.section.insertBefore(section, els.removal || null);
    els.risks = section;
    if (els.tabs) selectTab(els.tabKey, false);
  }

  function riskForm(r) {
    var box = els.riskFormBox;
    box.textContent = "";
    var form = DuvEv.el("form", null, { id: "ie-risk-form", novalidate: "" });
    var fs = gridBox(fieldset(form, idOf(r) ? "Change the risk " + text(r.Name) : "New risk or issue"));
    var inputs = {};
    RISK_FIELDS.forEach(function (f) {
      var e;
      if (f[2] === "choice") e = select(IMPACTS.map(function (x) { return [x, x]; }), [text(r[f[0]])], false, "Not given");
      else e = choiceOr(f, 2, r[f[0]]);
      e.id = "ie-risk-" + f[0];
      field(fs, f[1], e);
      if (f[2] === "date") e.value = dateIn(r[f[0]]);
      else if (e.tagName !== "SELECT") e.value = text(r[f[0]]);
      inputs[f[0]] = e;
    });
    var actions = DuvEv.el("div", null, { "class": "form-actions" });
    var ok = DuvEv.el("button", idOf(r) ? "Save the risk" : "Add the risk", { type: "submit", id: "ie-risk-save" });
    actions.appendChild(ok);
    var cancel = DuvEv.el("button", "Cancel", { type: "button", "class": "button-quiet" });
    cancel.addEventListener("click", function () { box.textContent = ""; });
    actions.appendChild(cancel);
    form.appendChild(actions);
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      DuvEv.clearFieldErrors(form);
      if (!inputs.Name.value.trim()) { DuvEv.fieldError(inputs.Name, "Give the risk a name."); return; }
      var data = {};
      if (idOf(r)) data._id = idOf(r);
      RISK_FIELDS.forEach(function (f) {
        data[f[0]] = f[2] === "date" ? dateJson(inputs[f[0]].value) : inputs[f[0]].value;
      });
      riskCall("initiative/saveriskissues", data, ok).then(function (saved) {
        var id = idOf(saved);
        var at = state.risks.map(idOf).indexOf(id);
        if (at >= 0) state.risks[at] = saved;
        else state.risks.push(saved || data);
        renderRisks();
        showStatus("Saved the risk " + text(data.Name) + ".");
      });
    });
    box.appendChild(form);
    inputs.Name.focus();
  }

  function riskCall(route, data, button) {
    var body = { InitiativeID: text(state.first && state.first.Id), IDInitiative: state.initiativeID,
                 ProjectName: text(state.first && state.first.ProjectName), Data: data };
    return DuvEv.busy(button, call(route, body)).catch(function (e) { showError(els.alert, els.status, e); throw e; });
  }

  // ---- removal ----

  function renderRemoval() {
    if (els.removal) els.removal.remove();
    els.removal = null;
    if (state.mode !== "edit" || !holds("Delete")) return;
    var box = DuvEv.el("div", null, { id: "ie-removal", "class": "form-actions" });
    function initial() {
      box.textContent = "";
      var b = DuvEv.el("button", "Remove the initiative", { type: "button", id: "ie-remove", "class": "button-danger" });
      b.addEventListener("click", ask);
      box.appendChild(b);
    }
    function ask() {
      box.textContent = "";
      box.appendChild(DuvEv.el("span", "Remove initiative " + state.initiativeID + " with all its " + state.records.length +
                                        " record(s)? This cannot be undone. ", { role: "alert" }));
      var yes = DuvEv.el("button", "Confirm removal", { type: "button", id: "ie-remove-confirm", "class": "button-danger" });
      yes.addEventListener("click", function () {
        DuvEv.busy(yes, call("initiative/remove", { Id: text(state.first.Id), SCYear: state.year })).then(function () {
          var id = state.initiativeID;
          closeEditor();
          announce("Removed initiative " + id + ".", id);
        }).catch(function (e) { showError(els.alert, els.status, e); });
      });
      box.appendChild(yes);
      var keep = DuvEv.el("button", "Keep", { type: "button", "class": "button-quiet" });
      keep.addEventListener("click", initial);
      box.appendChild(keep);
      yes.focus();
    }
    initial();
    els.section.appendChild(box);
    els.removal = box;
  }

  // ---- opening and closing ----

  function yearOf(records) {
    for (var i = 0; i < records.length; i++) {
      var km = list(records[i].KeyMetrics);
      for (var j = 0; j < km.length; j++) if (km[j].SCYear > 0) return km[j].SCYear;
    }
    return new Date().getFullYear();
  }

  // The control that opened the editor or the pop-up gets the focus back when it closes.
  var opener = null;
  function rememberOpener() {
    var a = document.activeElement;
    if (a && a !== document.body && !(els.section && els.section.contains(a)) && !(els.popup && els.popup.contains(a))) opener = a;
  }
  function refocusOpener() {
    if (opener && document.body.contains(opener)) opener.focus();
    opener = null;
  }

  function start(mode, initiativeID) {
    build();
    if (!els.section) return Promise.resolve();
    rememberOpener();
    closePopup(true);
    els.section.hidden = false;
    els.tabs = null;
    els.tabKey = "";
    if (!els.dialog.open) els.dialog.showModal();
    els.body.textContent = "";
    els.title.textContent = mode === "new" ? "New initiative" : (mode === "copy" ? "Copy of initiative " : "Initiative ") + initiativeID;
    showStatus("Loading…");
    els.section.setAttribute("data-ready", "0");
    var records = mode === "new" ? Promise.resolve([]) : call("initiative/getbyinitiativeid", { Id: String(initiativeID) });
    return Promise.all([records, loadReferences()]).then(function (v) {
      var rows = list(v[0]);
      if (mode !== "new" && !rows.length) throw new Error("Initiative " + initiativeID + " is not stored, or your role does not show it.");
      if (mode === "edit" && rows.length && rows[0].Created_By === "GENERATEEXCEL") {
        els.section.hidden = true;
        if (els.dialog.open) els.dialog.close();
        return openExcel(initiativeID);
      }
      var first = rows[0] || {};
      state = {
        mode: mode, initiativeID: mode === "new" ? "" : String(initiativeID), records: rows, first: first,
        refs: v[1], year: yearOf(rows), comments: list(first.CommentList), attachments: list(first.Attachments),
        risks: list(first.RiskIssues),
        editable: mode === "edit" ? holds("Update") : holds("Create"),
        maps: rows.length ? rows.map(function (r) {
          return { Id: mode === "edit" ? r.Id : "", LifeCycleId: r.LifeCycleId, SubLifeCycleId: r.SubLifeCycleId,
                   BusinessDriverId: r.BusinessDriverId, BusinessDriverImpact: r.BusinessDriverImpact,
                   BusinessImpact: r.BusinessImpact, Type: r.Type, SCCategory: r.SCCategory, KeyMetrics: r.KeyMetrics };
        }) : [{}]
      };
      render(first);
      var note = v[1].failures.length ? "Some choice lists could not be read (" + v[1].failures.join("; ") + ")." : "";
      if (note) showError(els.alert, els.status, new Error(note)); else showStatus("");
      if (!state.editable)
        els.status.textContent = "Your role shows this initiative without changing it.";
      else if (mode === "copy")
        els.status.textContent = "Saving stores a new initiative with its own number; the attached files and the risks are copied.";
      els.section.setAttribute("data-ready", "1");
      els.title.focus();
    }).catch(function (e) {
      els.body.textContent = "";
      var close = DuvEv.el("button", "Close", { type: "button", id: "ie-close", "class": "button-quiet" });
      close.addEventListener("click", closeEditor);
      els.body.appendChild(close);
      showError(els.alert, els.status, e);
      els.section.setAttribute("data-ready", "1");
    });
  }

  function closeEditor(keepFocus) {
    if (!els.section) return;
    if (els.dialog && els.dialog.open) els.dialog.close();
    if (keepFocus !== true && !els.section.hidden) refocusOpener();
    els.section.hidden = true;
    els.tabs = null;
    els.body.textContent = "";
    if (els.risks) { els.risks.remove(); els.risks = null; }
    if (els.removal) { els.removal.remove(); els.removal = null; }
    els.alert.hidden = true;
    DuvEv.formStatus(els.status, "");
    state = null;
  }

  // ---- the pop-up form of records marked "GENERATEEXCEL" ----

  // The fields of a pop-up record that its save takes from the form (the others come from the store).
  var POPUP_FIELDS = [["BusinessImpact", "Business impact", "impact"], ["BusinessDriverImpact", "Business driver impact", "text"],
                      ["LifeCycleId", "Life cycle", "lifecycle"], ["SCCategory", "Scorecard category", "category"],
                      ["Type", "Type", "type"], ["TechnologyLead", "Technology lead", "text"], ["Sponsor", "Sponsor", "text"],
                      ["BenefitStatement", "Benefit statement", "area"], ["RAGComment", "RAG comment", "area"],
                      ["UsefulResources", "Useful resources", "text"]];
  var popup = null;

  function openExcel(initiativeID) {
    build();
    if (!els.popup) return Promise.resolve();
    rememberOpener();
    closeEditor(true);
    var box = els.popup;
    box.hidden = false;
    if (!els.popupDialog.open) els.popupDialog.showModal();
    box.textContent = "";
    box.setAttribute("data-ready", "0");
    var title = DuvEv.el("h2", "Initiative " + initiativeID + " (Clarity)", { id: "ip-title", tabindex: "-1" });
    box.appendChild(title);
    var status = DuvEv.el("p", "Loading…", { id: "ip-status", "class": "form-status", role: "status", "aria-live": "polite" });
    var alert = DuvEv.el("p", null, { id: "ip-alert", "class": "form-status failed", role: "alert" });
    alert.hidden = true;
    box.appendChild(status);
    box.appendChild(alert);
    var body = DuvEv.el("div", null, { id: "ip-body" });
    box.appendChild(body);
    popup = { initiativeID: String(initiativeID), status: status, alert: alert, body: body };
    return Promise.all([call("initiative/getbyinitiativeidexcel", { Id: String(initiativeID) }), loadReferences()]).then(function (v) {
      var rows = list(v[0]);
      if (!rows.length) throw new Error("Initiative " + initiativeID + " is not stored, or your role does not show it.");
      popup.records = rows;
      popup.refs = v[1];
      popup.attachments = list(rows[0].Attachments);
      renderPopup();
      DuvEv.formStatus(status, holds("Update") ? "" : "Your role shows this initiative without changing it.");
      box.setAttribute("data-ready", "1");
      title.focus();
    }).catch(function (e) {
      showError(alert, status, e);
      var close = DuvEv.el("button", "Close", { type: "button", id: "ip-close", "class": "button-quiet" });
      close.addEventListener("click", closePopup);
      body.appendChild(close);
      box.setAttribute("data-ready", "1");
    });
  }

  function renderPopup() {
    var editable = holds("Update"), ref = popup.refs.reference || {};
    var body = popup.body;
    body.textContent = "";
    var form = DuvEv.el("form", null, { id: "ip-form", novalidate: "" });
    popup.inputs = [];
    popup.records.forEach(function (r, i) {
      var fs = gridBox(fieldset(form, "Record " + (i + 1) + ": " + text(r.ProjectName)));
      var inputs = {};
      POPUP_FIELDS.forEach(function (f) {
        var e;
        if (f[2] === "impact") e = select(IMPACTS.map(function (x) { return [x, x]; }), [text(r[f[0]])], false, "No business impact");
        else if (f[2] === "lifecycle") e = select(list(ref.LifeCycleList).map(function (x) { return [text(x.LifeCycleId), text(x.Name)]; }), [text(r[f[0]])], false, "No life cycle");
        else if (f[2] === "category") e = select(list(ref.SCCategoryList).map(function (x) { return [text(x.Idx || x.Id), text(x.Name)]; }), [text(r[f[0]])], false, "No scorecard category");
        else if (f[2] === "type") e = select(TYPES, [text(r[f[0]])], false, "No type");
        else { e = input(f[2]); e.value = text(r[f[0]]); }
        e.id = "ip-" + f[0] + "-" + i;
        field(fs, f[1], e);
        if (!editable) e.disabled = true;
        inputs[f[0]] = e;
      });
      popup.inputs.push(inputs);
    });
    var actions = DuvEv.el("div", null, { "class": "form-actions" });
    if (editable) actions.appendChild(DuvEv.el("button", "Save the initiative", { type: "submit", id: "ip-save" }));
    var close = DuvEv.el("button", "Close", { type: "button", id: "ip-close", "class": "button-quiet" });
    close.addEventListener("click", closePopup);
    actions.appendChild(close);
    form.appendChild(actions);
    form.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var data = popup.records.map(function (r, i) {
        var copy = Object.assign({}, r);
        POPUP_FIELDS.forEach(function (f) { copy[f[0]] = popup.inputs[i][f[0]].value; });
        return copy;
      });
      DuvEv.formStatus(popup.status, "Saving…");
      popup.alert.hidden = true;
      DuvEv.busy(document.getElementById("ip-save"), call("initiative/saveexcel", { Data: data })).then(function () {
        var id = popup.initiativeID;
        closePopup();
        announce("Saved initiative " + id + ".", id);
      }).catch(function (e) { showError(popup.alert, popup.status, e); });
    });
    body.appendChild(form);

    // The attachments of the pop-up: their own upload, removal and description.
    var at = DuvEv.el("section", null, { id: "ip-attachments", "aria-labelledby": "ip-attachments-title" });
    at.appendChild(DuvEv.el("h3", "Attachments", { id: "ip-attachments-title" }));
    var table = DuvEv.el("table", null, { id: "ip-file-table", "class": "grid", "data-no-sort": "" });
    table.appendChild(DuvEv.el("caption", "Attached files", { "class": "visually-hidden" }));
    var hr = DuvEv.el("tr");
    ["File", "Description"].forEach(function (h) { hr.appendChild(DuvEv.el("th", h, { scope: "col" })); });
    if (editable) hr.appendChild(DuvEv.el("th", "Actions", { scope: "col" }));
    var head = DuvEv.el("thead");
    head.appendChild(hr);
    table.appendChild(head);
    var tb = DuvEv.el("tbody");
    if (!popup.attachments.length) DuvEv.tableMessage(tb, editable ? 3 : 2, "No file is attached yet.");
    popup.attachments.forEach(function (a) {
      var fileName = text(a.FileName || a.filename), old = text(a.Description || a.description);
      var tr = DuvEv.el("tr", null, { "data-file": fileName });
      DuvEv.cell(tr, fileName);
      var dc = DuvEv.cell(tr, editable ? "" : old);
      if (editable) {
        var desc = DuvEv.el("input", null, { type: "text", "aria-label": "Description of " + fileName });
        desc.value = old;
        dc.appendChild(desc);
        var td = DuvEv.el("td");
        td.appendChild(DuvEv.button("Change description", "Change the description of " + fileName, function (ev) {
          popupAttachment("initiative/updatedescriptionattacmentexcel", fileName, desc.value, old, ev.target).then(function (list) {
            if (Array.isArray(list)) popup.attachments = list;
            renderPopup();
            DuvEv.formStatus(popup.status, "Changed the description of " + fileName + ".", "ok");
          });
        }));
        td.appendChild(DuvEv.button("Remove", "Remove the file " + fileName, function () {
          td.textContent = "";
          td.appendChild(DuvEv.el("span", "Remove this file? "));
          var yes = DuvEv.button("Confirm removal", "Confirm the removal of " + fileName, function () {
            popupAttachment("initiative/removeattacmentexcel", fileName, "", old, yes).then(function (list) {
              popup.attachments = Array.isArray(list) ? list : popup.attachments.filter(function (x) { return text(x.FileName) !== fileName; });
              renderPopup();
              DuvEv.formStatus(popup.status, "Removed the file " + fileName + ".", "ok");
            });
          });
          td.appendChild(yes);
          td.appendChild(DuvEv.button("Keep", "Keep the file " + fileName, renderPopup));
          yes.focus();
        }));
        tr.appendChild(td);
      }
      tb.appendChild(tr);
    });
    table.appendChild(tb);
    at.appendChild(table);
    if (editable) {
      var up = DuvEv.el("form", null, { id: "ip-upload", novalidate: "" });
      var file = field(up, "File to attach", DuvEv.el("input", null, { type: "file", id: "ip-file" }));
      var fdesc = field(up, "Description of the file", input("text", "ip-file-description"));
      var go = DuvEv.el("button", "Attach the file", { type: "submit", id: "ip-attach" });
      up.appendChild(go);
      up.addEventListener("submit", function (ev) {
        ev.preventDefault();
        DuvEv.clearFieldErrors(up);
        if (!file.files || !file.files.length) { DuvEv.fieldError(file, "Choose a file to attach."); return; }
        var fd = new FormData();
        fd.append("InitiativeID", popup.initiativeID);
        fd.append("filetotal", "1");
        fd.append("FileUpload0", file.files[0], file.files[0].name);
        fd.append("FileDescription0", fdesc.value);
        DuvEv.busy(go, postForm("initiative/saveattachementexcel", fd)).then(function (rec) {
          popup.attachments = list(rec && rec.Attachments);
          renderPopup();
          DuvEv.formStatus(popup.status, "Attached the file.", "ok");
        }).catch(function (e) { showError(popup.alert, popup.status, e); });
      });
      at.appendChild(up);
    }
    body.appendChild(at);
  }

  function popupAttachment(route, fileName, description, old, button) {
    var body = { Attachment: { filename: fileName }, InitiativeID: popup.initiativeID,
                 Initiative_id: text(popup.records[0] && popup.records[0].Id), Description: description, OldDescription: old };
    return DuvEv.busy(button, call(route, body)).catch(function (e) { showError(popup.alert, popup.status, e); throw e; });
  }

  function closePopup(keepFocus) {
    if (!els.popup) return;
    if (els.popupDialog && els.popupDialog.open) els.popupDialog.close();
    if (keepFocus !== true && !els.popup.hidden) refocusOpener();
    els.popup.hidden = true;
    els.popup.textContent = "";
    popup = null;
  }

  window.DuvEvInitiativeEditor = {
    open: function (initiativeID) { return start("edit", initiativeID); },
    create: function () { return start("new", ""); },
    copy: function (initiativeID) { return start("copy", initiativeID); },
    openExcel: openExcel,
    close: function () { closeEditor(); closePopup(); },
    canCreate: function () { return holds("Create"); }
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", build);
  else build();
})();
