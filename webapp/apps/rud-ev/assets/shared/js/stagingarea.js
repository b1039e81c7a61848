// The metric validation page: the choice of year, FX, scenario, region, country and key metric, the grid
// of the metric's staged values (stagingarea/getdata) with its editable country rows, its GLOBAL row
// editable where the key metric is not summed, and its read-only total rows, the save of the changed cells (stagingarea/save), the publish of every staged
// value to the preview or live scorecard after a question (stagingarea/publishtoscorecard), and the
// workbook export of the grid with its download (stagingarea/exportxls). A cell takes a number as a
// person types it ("1234.5", "-3", "1,234.5"); an empty cell is 0. Nothing is posted while a cell holds
// something else: the cell says why. A period without a staged figure of the scenario shows "–" (an
// empty cell to edit), a staged 0 shows 0.
(function () {
  "use strict";

  var $ = function (id) { return document.getElementById(id); };
  var page, grid, metrics = [], block = null, periods = [], shown = null;

  function decimalsOf(m) { var f = m && m.DecimalFormat; return f === "0" ? 0 : f === "1" ? 1 : f === "3" ? 3 : 2; }

  function formatted(v, decimals) {
    var n = Number(v) || 0;
    return n.toLocaleString("en-US", { minimumFractionDigits: decimals, maximumFractionDigits: Math.max(decimals, 10) });
  }

  // The number a person typed: blanks and thousands commas dropped, then a plain decimal; null when the
  // text is no number. An empty cell is 0.
  function typedNumber(text) {
    var t = String(text || "").replace(/[\s,]/g, "");
    if (t === "") return 0;
    if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
    return Number(t);
  }

  function filters() {
    return {
      Year: Number($("staging-year").value),
      FX: $("staging-fx").value,
      SelectedScenario: $("staging-scenario").value,
      Region: $("staging-region").value,
      Country: $("staging-country").value,
      Search: $("staging-search").value.toLowerCase()
    };
  }

  function yearProblem() {
    var y = $("staging-year").value;
    if (!/^\d{4}$/.test(y)) return "Enter the year with four digits, for example 2018.";
    return "";
  }

  // ---- the lookup lists ----

  var regions = [];
  function fillCountries() {
    var region = $("staging-region").value, sel = $("staging-country"), keep = sel.value;
    sel.textContent = "";
    sel.appendChild(RudEv.el("option", "All countries", { value: "" }));
    regions.filter(function (r) { return !region || r.Major_Region === region; })
      .sort(function (a, b) { return String(a.Country).localeCompare(String(b.Country)); })
      .forEach(function (r) { sel.appendChild(RudEv.el("option", r.Country + " (" + r.CountryCode + ")", { value: r.CountryCode })); });
    sel.value = keep;
    if (sel.value !== keep) sel.value = "";
  }
  function loadRegions() {
    return RudEv.post("dataprovider/getdataregion").then(function (res) {
      regions = (RudEv.data(res) || []).filter(function (r) { return r && r.CountryCode; });
      var majors = [];
      regions.forEach(function (r) { if (r.Major_Region && majors.indexOf(r.Major_Region) < 0) majors.push(r.Major_Region); });
      majors.sort();
      var sel = $("staging-region");
      majors.forEach(function (m) { sel.appendChild(RudEv.el("option", m, { value: m })); });
      fillCountries();
    }).catch(function (e) {
      RudEv.showStatus($("staging-filter-status"), "The regions and countries could not be listed: " + e.message, "error");
    });
  }

  // The key metrics of the FX and search (no values read).
  function loadMetrics() {
    var f = filters();
    if (yearProblem()) { RudEv.showFieldError($("staging-year"), yearProblem()); return Promise.resolve(); }
    RudEv.showFieldError($("staging-year"), "");
    f.BMID = "";
    var sel = $("staging-metric");
    return RudEv.post("stagingarea/getdata", f).then(function (res) {
      // The choice kept is the one made by the time the list comes, not when it was asked for.
      var keep = sel.value;
      metrics = (RudEv.data(res) || {}).Data || [];
      sel.textContent = "";
      sel.appendChild(RudEv.el("option", metrics.length ? "Choose a key metric" : "No key metric matches", { value: "" }));
      metrics.forEach(function (m) { sel.appendChild(RudEv.el("option", m.DataPoint || m.BMId, { value: m.BMId })); });
      sel.value = keep;
      if (sel.value !== keep) sel.value = "";
      RudEv.showStatus($("staging-filter-status"), "");
    }).catch(function (e) { RudEv.showStatus($("staging-filter-status"), e.message, "error"); });
  }

  // ---- the grid ----

  function clearGrid(text) {
    var head = grid.tHead.rows[0], body = grid.tBodies[0];
    head.textContent = "";
    head.appendChild(RudEv.el("th", "Country", { scope: "col" }));
    body.textContent = "";
    var tr = body.insertRow(), td = tr.insertCell();
    td.className = "placeholder";
    td.textContent = text;
    $("staging-save").disabled = true;
    $("staging-reload").disabled = true;
  }

  function draw(data) {
    block = (data.Data || [])[0] || null;
    periods = data.Period || [];
    var head = grid.tHead.rows[0], body = grid.tBodies[0];
    if (!block) { clearGrid("The key metric is not in the categories of this FX."); return; }
    var rows = block.DataList || [];
    if (!rows.length) { clearGrid("The region master has no country for this choice."); return; }
    var decimals = decimalsOf(block);
    head.textContent = "";
    head.appendChild(RudEv.el("th", "Country", { scope: "col" }));
    periods.forEach(function (p) { head.appendChild(RudEv.el("th", PxqDates.month(p.Title) || p.Title, { scope: "col", "class": "number" })); });
    body.textContent = "";
    var editable = page.getAttribute("data-can-update") !== "";
    rows.forEach(function (row) {
      var total = /^TOTAL /.test(row.CountryName || "");
      // A summed key metric's GLOBAL row is the sum of the countries like the TOTAL rows: shown, not typed.
      var sum = total || (!!block.IsRollUp && row.CountryCode === "GLOBAL");
      var tr = body.insertRow();
      tr.className = total ? "staging-total" : row.CountryCode === "GLOBAL" ? "staging-global" : "staging-country";
      tr.setAttribute("data-code", row.CountryCode);
      var th = RudEv.el("th", row.CountryName, { scope: "row" });
      tr.appendChild(th);
      var unstaged = row.Unstaged || [];
      periods.forEach(function (p) {
        var td = tr.insertCell();
        td.className = "number";
        var v = row[p.Period];
        // A period nothing was uploaded for has no figure (its 0 is no value); a stored 0 shows as 0.
        var none = unstaged.indexOf(p.Period) >= 0;
        if (none) td.classList.add("staging-none");
        if (total || sum || !editable) { td.textContent = none ? "\u2013" : formatted(v, decimals); return; }
        var input = RudEv.el("input", null, { type: "text", inputmode: "decimal", "data-period": p.Period,
          "aria-label": row.CountryName + " " + (PxqDates.month(p.Title) || p.Title) });
        if (none) { input.placeholder = "\u2013"; input.title = "Nothing is staged for this period"; }
        input.value = none ? "" : formatted(v, decimals);
        input.setAttribute("data-before", String(Number(v) || 0));
        input.setAttribute("data-shown", input.value);
        input.addEventListener("input", function () { mark(input); });
        td.appendChild(input);
      });
    });
    var info = [block.DataPoint, block.Description, block.MetricType].filter(Boolean).join(" \u00b7 ");
    // A key metric not summed into region totals has TOTAL rows only where figures were uploaded for
    // the region's own code: said beside the grid, so an empty total is not read as a lost figure.
    if (!block.IsRollUp) info += " \u00b7 not summed into region totals (the key metric's \u201cRegion totals\u201d on the scorecard tab)";
    else info += " \u00b7 GLOBAL and the TOTAL rows are the sums of the countries, made again on each save";
    $("staging-metric-info").textContent = info + (editable ? "" : " (you may view these values, not change them)");
    $("staging-save").disabled = !editable;
    $("staging-reload").disabled = !editable;
  }

  // Marks the cell changed or wrong; the message sits under it.
  function mark(input) {
    var n = typedNumber(input.value);
    var old = input.parentNode.querySelector(".staging-cell-error");
    if (old) old.parentNode.removeChild(old);
    if (n === null) {
      input.setAttribute("aria-invalid", "true");
      input.parentNode.appendChild(RudEv.el("span", "Not a number", { "class": "staging-cell-error" }));
      return null;
    }
    input.removeAttribute("aria-invalid");
    input.classList.toggle("changed", edited(input, n));
    return n;
  }

  // Whether the person changed the cell: its text is no longer the one shown and its number another
  // than the stored one (a value shown as it was is never posted back).
  function edited(input, n) {
    return input.value !== input.getAttribute("data-shown") && n !== Number(input.getAttribute("data-before"));
  }

  function showGrid() {
    var problem = yearProblem();
    RudEv.showFieldError($("staging-year"), problem);
    if (problem) return Promise.resolve();
    var id = $("staging-metric").value;
    RudEv.showFieldError($("staging-metric"), id ? "" : "Choose a key metric.");
    if (!id) return Promise.resolve();
    var f = filters();
    f.BMID = id;
    shown = f;
    RudEv.showStatus($("staging-save-status"), "");
    clearGrid("Loading the values…");
    return RudEv.post("stagingarea/getdata", f).then(function (res) { draw(RudEv.data(res) || {}); })
      .catch(function (e) { clearGrid("The values could not be shown."); RudEv.showStatus($("staging-save-status"), e.message, "error"); });
  }

  // The changed cells of the grid as the save reads them: one row per grid row with a change, holding its
  // country code and the changed periods as numbers. Null when a cell holds no number.
  function changedRows() {
    var out = [], bad = false;
    Array.prototype.forEach.call(grid.tBodies[0].rows, function (tr) {
      var row = null;
      Array.prototype.forEach.call(tr.querySelectorAll("input[data-period]"), function (input) {
        var n = mark(input);
        if (n === null) { bad = true; return; }
        if (!edited(input, n)) return;
        row = row || { CountryCode: tr.getAttribute("data-code"), CountryName: tr.cells[0].textContent };
        row[input.getAttribute("data-period")] = n;
      });
      if (row) out.push(row);
    });
    return bad ? null : out;
  }

  function save() {
    var status = $("staging-save-status");
    if (!block || !shown) return Promise.resolve();
    var rows = changedRows();
    if (rows === null) { RudEv.showStatus(status, "Some cells hold no number; correct the marked cells.", "error"); return Promise.resolve(); }
    if (!rows.length) { RudEv.showStatus(status, "Nothing was changed.", "notice"); return Promise.resolve(); }
    var body = { Year: shown.Year, SelectedScenario: shown.SelectedScenario, FX: shown.FX,
                 Data: [{ BMId: block.BMId, MetricType: block.MetricType, DataList: rows }] };
    RudEv.showStatus(status, "Saving…", "notice");
    $("staging-reload").disabled = true;
    return RudEv.busy($("staging-save"), RudEv.post("stagingarea/save", body).then(function (res) {
      RudEv.data(res);
      var cells = rows.reduce(function (n, r) { return n + Object.keys(r).length - 2; }, 0);
      return showGrid().then(function () {
        RudEv.showStatus(status, "Saved " + cells + (cells === 1 ? " value." : " values."), "ok");
      });
    }).catch(function (e) {
      $("staging-reload").disabled = false;
      RudEv.showStatus(status, e.message, "error");
    }));
  }

  // ---- publishing and the export ----

  // Asks before publishing; a publish is refused while the grid holds unsaved changes.
  function askPublish(preview) {
    var status = $("staging-publish-status");
    var pending = grid.tBodies[0].querySelectorAll("input.changed, input[aria-invalid=true]").length;
    if (pending) { RudEv.showStatus(status, "Save or discard the changes before publishing.", "error"); return; }
    var where = preview ? "the preview scorecard" : "the live scorecard";
    $("staging-confirm-text").textContent = "Publish every staged value to " + where + "? " +
      (preview ? "The preview shows them to the scorecard's reviewers."
               : "The scorecard shows them to everyone at once; the values published before are replaced.");
    var box = $("staging-confirm"), yes = $("staging-confirm-yes"), no = $("staging-confirm-no");
    var button = $(preview ? "staging-publish-preview" : "staging-publish-live");
    function close() { box.hidden = true; yes.onclick = null; no.onclick = null; }
    no.onclick = function () { close(); RudEv.showStatus(status, "Not published.", "notice"); button.focus(); };
    yes.onclick = function () {
      close();
      RudEv.showStatus(status, "Publishing to " + where + "…", "notice");
      RudEv.busy(button, RudEv.post("stagingarea/publishtoscorecard", { IsPreviewMode: preview }).then(function (res) {
        if (!res || res.Status !== "OK" || res.Data !== true)
          throw new Error(res && res.Message ? res.Message : "The values could not be published. Try again in a moment.");
        RudEv.showStatus(status, "Published to " + where + ".", "ok");
        page.setAttribute("data-published", preview ? "preview" : "live");
      }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); }));
    };
    box.hidden = false;
    yes.focus();
  }

  // The chosen metric's grid (or every metric the search keeps) for the year, as a workbook.
  function exportWorkbook() {
    var status = $("staging-publish-status"), link = $("staging-download");
    var problem = yearProblem();
    RudEv.showFieldError($("staging-year"), problem);
    if (problem) return;
    var f = filters();
    f.BMID = $("staging-metric").value;
    f.From = String(f.Year) + "01";
    f.To = String(f.Year) + "12";
    link.hidden = true;
    RudEv.showStatus(status, "Writing the workbook…", "notice");
    RudEv.busy($("staging-export"), RudEv.post("stagingarea/exportxls", f).then(function (res) {
      var name = RudEv.data(res);
      if (typeof name !== "string" || !name) throw new Error("The workbook could not be written. Try again in a moment.");
      link.href = "/rud-ev/static/download/" + encodeURIComponent(name);
      link.textContent = name;
      link.setAttribute("download", name);
      link.hidden = false;
      page.setAttribute("data-exported", name);
      RudEv.showStatus(status, "The workbook is ready: " + name + ".", "ok");
      link.click();
    }).catch(function (e) { RudEv.showStatus(status, e.message, "error"); }));
  }

  document.addEventListener("DOMContentLoaded", function () {
    page = $("staging-page");
    grid = $("staging-grid");
    if (!page || !grid) return;
    $("staging-year").value = String(new Date().getFullYear());
    loadRegions();
    loadMetrics();
    $("staging-region").addEventListener("change", function () { fillCountries(); });
    ["staging-fx", "staging-year"].forEach(function (id) { $(id).addEventListener("change", loadMetrics); });
    var searchTimer = null;
    $("staging-search").addEventListener("input", function () {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(loadMetrics, 250);
    });
    $("staging-metric").addEventListener("change", function () { if ($("staging-metric").value) showGrid(); });
    $("staging-filters").addEventListener("submit", function (ev) { ev.preventDefault(); showGrid(); });
    $("staging-save").addEventListener("click", save);
    $("staging-reload").addEventListener("click", showGrid);
    var canPublish = page.getAttribute("data-can-update") !== "";
    $("staging-publish-preview").hidden = !canPublish;
    $("staging-publish-live").hidden = !canPublish;
    $("staging-publish-preview").addEventListener("click", function () { askPublish(true); });
    $("staging-publish-live").addEventListener("click", function () { askPublish(false); });
    $("staging-export").addEventListener("click", exportWorkbook);
  });
})();
