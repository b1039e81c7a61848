// The adoption detail view of the adoption module page: the metrics of one initiative and year with a
// row of monthly values per country and the total row, edited in place (values, not-available marks,
// totals and statuses where the metric keeps them, new and removed metrics) and saved as a whole.
(function () {
  "use strict";
  var D = window.DuvEv;
  var A = window.AdoptionModule;
  var months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  var canSave = A.holds(A.page.AdoptionModule, ["Update"]);

  var state = { initiative: "", year: 0, metrics: [], template: [], changes: [], added: 0 };

  function el(id) { return document.getElementById(id); }
  function say(text, kind) { D.formStatus("ad-status", text, kind || ""); }

  function note(what, before, after) {
    state.changes.push({ Whatchanged: what, OldValue: String(before), NewValue: String(after) });
  }

  // A fresh row of the country for a new metric (the template rows are the made rows of the read).
  function freshRow(t) {
    var r = { InitiativeId: state.initiative, Country: t.Country, CountryCode: t.CountryCode || "",
              Year: state.year, Updated_By: "" };
    months.forEach(function (m) {
      r[m] = 0; r["NA" + m] = true; r["Total" + m] = 0; r["NATotal" + m] = true; r["RAG" + m] = "";
    });
    return r;
  }

  function input(type, value, label, change) {
    var i = D.el("input", null, { type: type, "aria-label": label });
    if (type === "checkbox") i.checked = !!value; else i.value = value === undefined || value === null ? "" : value;
    if (type === "number") i.step = "any";
    i.disabled = !canSave;
    i.addEventListener("change", function () { change(i); });
    return i;
  }

  function metricPart(metric, index) {
    var box = D.el("fieldset", null, { "class": "panel", "data-metric": metric.MetricId });
    box.appendChild(D.el("legend", metric.MetricName || "New metric"));
    var head = D.el("div", null, { "class": "toolbar" });
    [["MetricName", "Name"], ["Description", "Description"], ["Denomination", "Denomination"]].forEach(function (f) {
      var wrap = D.el("div", null, { "class": "field" });
      var id = "ad-m" + index + "-" + f[0];
      wrap.appendChild(D.el("label", f[1], { "for": id }));
      var i = input("text", metric[f[0]], f[1], function (i) {
        note(metric.MetricName + " " + f[1], metric[f[0]] || "", i.value);
        metric[f[0]] = i.value;
      });
      i.id = id;
      wrap.appendChild(i);
      head.appendChild(wrap);
    });
    [["TotalValue", "Keeps monthly totals"], ["RAGValue", "Keeps a monthly status"]].forEach(function (f) {
      var l = D.el("label", null, { "class": "check" });
      var i = input("checkbox", metric[f[0]], f[1], function (i) { metric[f[0]] = i.checked; render(); });
      l.appendChild(i);
      l.appendChild(document.createTextNode(f[1]));
      head.appendChild(l);
    });
    if (canSave) {
      head.appendChild(D.button("Remove metric", "Remove the metric " + (metric.MetricName || ""), function () {
        note("Delete metric", metric.MetricName, "-");
        state.metrics.splice(index, 1);
        render();
      }));
    }
    box.appendChild(head);

    var table = D.el("table", null, { "class": "grid adoption-rows", "data-no-sort": "" });
    var tr = D.el("tr");
    tr.appendChild(D.el("th", "Country", { scope: "col" }));
    months.forEach(function (m) { tr.appendChild(D.el("th", m, { scope: "col" })); });
    var thead = D.el("thead");
    thead.appendChild(tr);
    table.appendChild(thead);
    var body = D.el("tbody");
    metric.DetailData.forEach(function (row) {
      var lines = [["", "Value"]];
      if (metric.TotalValue) lines.push(["Total", "Total"]);
      if (metric.RAGValue) lines.push(["RAG", "Status"]);
      lines.forEach(function (line, n) {
        var r = D.el("tr", null, { "data-country": row.Country, "data-line": line[1] });
        r.appendChild(D.el("th", n === 0 ? row.Country : line[1], { scope: "row" }));
        months.forEach(function (m) {
          var td = D.el("td");
          var label = metric.MetricName + " " + row.Country + " " + line[1] + " " + m;
          if (line[0] === "RAG") {
            var s = D.el("select", null, { "aria-label": label, "data-month": m });
            ["", "red", "amber", "green"].forEach(function (v) { s.appendChild(D.el("option", v || "–", { value: v })); });
            s.value = row["RAG" + m] || "";
            s.disabled = !canSave;
            s.addEventListener("change", function () { note(label, row["RAG" + m] || "", s.value); row["RAG" + m] = s.value; });
            td.appendChild(s);
          } else {
            var key = line[0] + m, na = "NA" + line[0] + m;
            var c = input("checkbox", row[na], label + " not available", function (i) {
              note(label + " not available", row[na], i.checked);
              row[na] = i.checked;
            });
            c.title = "Not available";
            var v = input("number", row[na] ? "" : row[key], label, function (i) {
              var value = i.value === "" ? 0 : Number(i.value);
              if (isNaN(value)) { D.fieldError(i, "Enter a number."); return; }
              note(label, row[key], value);
              row[key] = value;
              row[na] = i.value === "";
              c.checked = row[na];
            });
            v.setAttribute("data-month", m);
            td.appendChild(v);
            td.appendChild(c);
          }
          r.appendChild(td);
        });
        body.appendChild(r);
      });
    });
    table.appendChild(body);
    box.appendChild(table);
    return box;
  }

  function render() {
    var root = el("ad-metrics");
    root.textContent = "";
    if (!state.metrics.length) root.appendChild(D.el("p", "No adoption metric for this initiative yet.", { "class": "hint" }));
    state.metrics.forEach(function (m, i) { root.appendChild(metricPart(m, i)); });
    el("ad-actions").hidden = !canSave || !state.initiative;
  }

  function open(initiative, year) {
    state = { initiative: initiative, year: year, metrics: [], template: [], changes: [], added: 0 };
    if (!initiative) { say("Choose an initiative.", "failed"); return Promise.resolve(); }
    if (!(year > 0)) { D.fieldError("ad-year", "Enter the year."); return Promise.resolve(); }
    D.clearFieldErrors("ad-filter");
    say("Loading the adoption detail…");
    var body = { InitiativeId: initiative, Year: year, MetricId: "" };
    return Promise.all([D.post("adoptionmodule/getdatadetail", body).then(D.data),
                        D.post("adoptionmodule/getdatadetailold", body).then(D.data)])
      .then(function (answers) {
        state.metrics = answers[0] || [];
        state.template = (answers[1] && answers[1].DetailData) || [];
        // A flag of rows stored without it reads as false; names and texts as empty.
        state.metrics.forEach(function (m) {
          m.DetailData = m.DetailData || [];
          ["ActualValue", "TotalValue", "RAGValue"].forEach(function (f) { m[f] = m[f] === true; });
          ["MetricName", "Description", "Denomination"].forEach(function (f) { m[f] = m[f] ? String(m[f]) : ""; });
          delete m._id;
        });
        render();
        say(state.metrics.length ? "" : "No adoption metric yet: add one.");
        el("am-detail").setAttribute("data-loaded", "1");
      }).catch(function (e) { say(e.message, "failed"); });
  }

  function addMetric() {
    state.added += 1;
    state.metrics.push({ MetricId: "newmetric" + state.added, MetricName: "", Description: "", Denomination: "",
                         ActualValue: true, TotalValue: false, RAGValue: false,
                         DetailData: state.template.map(freshRow) });
    note("Add metric", "-", "new metric " + state.added);
    render();
  }

  function save() {
    var unnamed = state.metrics.filter(function (m) { return !String(m.MetricName || "").trim(); });
    if (unnamed.length) { say("Every metric needs a name.", "failed"); return Promise.resolve(); }
    say("Saving…");
    var body = { InitiativeId: state.initiative, Year: state.year, MetricData: state.metrics, Report: state.changes };
    return D.post("adoptionmodule/savedetail", body).then(D.data).then(function () {
      say("Saved.", "ok");
      return open(state.initiative, state.year).then(function () { say("Saved.", "ok"); });
    }).catch(function (e) { say("Not saved: " + e.message, "failed"); });
  }

  function fillChoices() {
    var select = el("ad-initiative");
    var current = select.value;
    select.textContent = "";
    select.appendChild(D.el("option", "Choose an initiative", { value: "" }));
    A.listed().forEach(function (i) { select.appendChild(D.el("option", i.name, { value: i.id })); });
    select.value = current;
  }

  A.rowActions.push(function (r) {
    return D.button("Detail", "Adoption detail of " + r.Initiatives, function () {
      fillChoices();
      el("ad-initiative").value = r.InitiativeID;
      A.showTab("am-detail");
      open(r.InitiativeID, Number(el("ad-year").value));
    });
  });

  document.addEventListener("adoption-listed", fillChoices);
  document.addEventListener("DOMContentLoaded", function () {
    el("ad-year").value = String(new Date().getFullYear());
    el("ad-filter").addEventListener("submit", function (ev) {
      ev.preventDefault();
      D.busy("ad-open", open(el("ad-initiative").value, Number(el("ad-year").value)));
    });
    el("ad-add").addEventListener("click", addMetric);
    el("ad-save").addEventListener("click", function () { D.busy("ad-save", save()); });
  });
})();
