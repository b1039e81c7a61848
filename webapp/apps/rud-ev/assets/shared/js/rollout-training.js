// The rollout map's training views and master waves, drawn into the map page's element
// #rollout-training (its data-user-country is the country chosen at first):
//   the training charts of the country: the line stack (sessions per wave, one line per job family;
//   map/vizlinestack) and the bubbles (sessions across, hours up, headcount as the size; map/vizbubble),
//   drawn by the chart library, each with its table one click away (the table alone without the library);
//   the treemap (map/gettreemapdata): a block per job family sized by its headcount and divided into its
//   waves, coloured along the legend's headcount range, drawn on the page's own canvas, its table one
//   click away;
//   the active waves of the countries containing the text (map/getactivewaves);
//   the master waves of the country (map/getmasterwavebycountry) with their editor: add, edit, and delete
//   after a confirmation (map/savemasterwave, map/deletemasterwave), messages next to the form.
// A canvas's "data-drawn" attribute is set once it is drawn; its "data-colors" lists the series' colours.
// The editor's dates are days: a day is posted as its midnight in UTC and a listed date shown as its UTC
// day, so a saved wave lists back with the days typed.
(function () {
  "use strict";
  var PALETTE = ["#1f4e9c", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#6d4c9f", "#2e7d32"];
  var SESSION_TEXT = "Session is not active";

  function el(tag, text, attrs) { return RudEv.el(tag, text, attrs); }
  function byId(id) { return document.getElementById(id); }
  function num(n, digits) {
    return Number(n || 0).toLocaleString("en-GB", { maximumFractionDigits: digits === undefined ? 2 : digits });
  }
  function familyName(name) { return name === "" || name === null || name === undefined ? "(no job family)" : String(name); }
  function chartAvailable() { return !!(window.Chart && window.Chart.getChart); }
  // A stored time as the day of a date input (YYYY-MM-DD, UTC); "" for none or the zero time.
  function utcDay(text) {
    if (!text) return "";
    var d = new Date(text);
    if (isNaN(d.getTime()) || d.getUTCFullYear() <= 1) return "";
    return d.toISOString().slice(0, 10);
  }

  // A day the server sends, in the pages' one form ("31 Mar 2031"); a text of no known form as sent.
  function shownDay(v) { return PxqDates.day(v) || (v === null || v === undefined ? "" : String(v)); }

  // The Data of a Result answer (the master-wave routes); its Message thrown when it is "NOK".
  function result(res) {
    if (!res || typeof res !== "object") throw new Error("The server gave no answer.");
    if (res.Status !== "OK") throw new Error(res.Message === SESSION_TEXT ? RudEv.SESSION_ENDED : (res.Message || "The request failed."));
    return res.Data;
  }

  // A table of the heads and rows (arrays of texts; a number right-aligned) into the element; without
  // rows, one row saying so (by default that the training tools delivered none).
  var NO_TRAINING = "No training records for this country: they come from the training tools outside this application.";
  function fillTable(tableEl, caption, heads, rows, emptyText) {
    tableEl.textContent = "";
    tableEl.appendChild(el("caption", caption));
    var thead = el("thead"), hr = el("tr");
    heads.forEach(function (h) { var th = el("th", h); th.scope = "col"; hr.appendChild(th); });
    thead.appendChild(hr);
    tableEl.appendChild(thead);
    var tbody = el("tbody");
    rows.forEach(function (r) {
      var tr = el("tr");
      r.forEach(function (v) { tr.appendChild(el("td", v === null || v === undefined ? "" : v, typeof v === "number" ? { "class": "number" } : null)); });
      tbody.appendChild(tr);
    });
    if (!rows.length) {
      var tr = el("tr"), td = el("td", emptyText || NO_TRAINING, { colspan: String(heads.length), "class": "empty" });
      tr.appendChild(td);
      tbody.appendChild(tr);
    }
    tableEl.appendChild(tbody);
    rows.forEach(function (r, i) {
      Array.prototype.forEach.call(tbody.rows[i].cells, function (td, j) { if (typeof r[j] === "number") td.textContent = num(r[j]); });
    });
  }

  // A figure: its canvas, the button that opens its table, and the table.
  function figure(id, title) {
    return "<section class=\"panel\" aria-labelledby=\"" + id + "-title\">\n" +
      "  <h2 id=\"" + id + "-title\">" + title + "</h2>\n" +
      "  <figure id=\"" + id + "-figure\" class=\"chart-figure\">\n" +
      "    <div class=\"chart-box chart-wide\"><canvas id=\"" + id + "-chart\" role=\"img\" aria-label=\"" + title + "\"></canvas></div>\n" +
      "    <div id=\"" + id + "-legend\" class=\"chart-legend\"></div>\n" +
      "    <button type=\"button\" class=\"button button-quiet\" id=\"" + id + "-toggle\" aria-expanded=\"false\" aria-controls=\"" + id + "-table\">Show the table</button>\n" +
      "  </figure>\n" +
      "  <div class=\"table-wrap\" hidden><table id=\"" + id + "-table\" class=\"data-table\"></table></div>\n" +
      "</section>\n";
  }

  function wireToggle(id) {
    var button = byId(id + "-toggle"), wrap = byId(id + "-table").closest(".table-wrap");
    button.addEventListener("click", function () {
      wrap.hidden = !wrap.hidden;
      button.setAttribute("aria-expanded", wrap.hidden ? "false" : "true");
      button.textContent = wrap.hidden ? "Show the table" : "Hide the table";
    });
  }

  // Without the chart library the table stands alone.
  function noLibrary(id) {
    byId(id + "-chart").hidden = true;
    byId(id + "-toggle").hidden = true;
    byId(id + "-table").closest(".table-wrap").hidden = false;
    byId(id + "-figure").setAttribute("data-no-chart", "true");
  }

  function drawChart(id, config, colors) {
    var canvas = byId(id + "-chart");
    var old = window.Chart.getChart(canvas);
    if (old) old.destroy();
    config.options = Object.assign({ animation: false, responsive: true, maintainAspectRatio: false,
                                     devicePixelRatio: window.devicePixelRatio || 1 }, config.options || {});
    new window.Chart(canvas, config);
    canvas.setAttribute("data-colors", JSON.stringify(colors));
    canvas.setAttribute("data-drawn", String(config.data.datasets.length));
  }

  // The line stack: one line per series over the waves, the sessions stacked.
  function drawLineStack(data) {
    var series = (data && data.result) || [];
    var waves = [];
    series.forEach(function (s) { (s.Waves || []).forEach(function (w) { if (waves.indexOf(w.Wave) < 0) waves.push(w.Wave); }); });
    waves.sort(function (a, b) { return a - b; });
    var seen = {};
    var labels = series.map(function (s) {
      var name = familyName(s.Category);
      seen[name] = (seen[name] || 0) + 1;
      return seen[name] > 1 ? name + " (" + seen[name] + ")" : name;
    });
    var rows = [];
    series.forEach(function (s, i) {
      (s.Waves || []).forEach(function (w) { rows.push([labels[i], "Wave " + w.Wave, w.Ts, w.Tch]); });
    });
    fillTable(byId("linestack-table"), "Training sessions and hours per job family and wave", ["Job family", "Wave", "Sessions", "Hours"], rows);
    if (!chartAvailable()) return noLibrary("linestack");
    var colors = series.map(function (s, i) { return PALETTE[i % PALETTE.length]; });
    drawChart("linestack", {
      type: "line",
      data: {
        labels: waves.map(function (w) { return "Wave " + w; }),
        datasets: series.map(function (s, i) {
          return { label: labels[i], borderColor: colors[i], backgroundColor: colors[i], fill: false, borderWidth: 3, pointRadius: 4,
                   data: waves.map(function (w) {
                     var sum = 0;
                     (s.Waves || []).forEach(function (p) { if (p.Wave === w) sum += p.Ts || 0; });
                     return sum;
                   }) };
        })
      },
      options: { scales: { y: { stacked: true, beginAtZero: true, title: { display: true, text: "Training sessions" } } },
                 plugins: { legend: { position: "top", align: "start" } } }
    }, colors);
  }

  // The bubbles: one series per job family, sessions across, hours up, headcount as the size.
  function drawBubbles(bubbles) {
    bubbles = (bubbles || []).slice().sort(function (a, b) {
      return String(a.name).localeCompare(String(b.name)) || String(a.category).localeCompare(String(b.category), "en", { numeric: true });
    });
    var names = [];
    bubbles.forEach(function (b) { if (names.indexOf(b.name) < 0) names.push(b.name); });
    var maxSize = 1;
    bubbles.forEach(function (b) { if (b.size > maxSize) maxSize = b.size; });
    fillTable(byId("bubble-table"), "Training by job family and wave", ["Job family", "Wave", "Sessions", "Hours", "Headcount", "Media"],
              bubbles.map(function (b) {
                var media = (b.mediums || []).map(function (m) { return m && m.medium; }).filter(function (m, i, all) { return m && all.indexOf(m) === i; });
                return [familyName(b.name), b.category === "" ? "(no wave)" : "Wave " + b.category, b.x, b.y, b.size, media.join(", ")];
              }));
    if (!chartAvailable()) return noLibrary("bubble");
    var colors = names.map(function (n, i) { return PALETTE[i % PALETTE.length]; });
    drawChart("bubble", {
      type: "bubble",
      data: {
        datasets: names.map(function (n, i) {
          return { label: familyName(n), backgroundColor: colors[i], borderColor: colors[i],
                   data: bubbles.filter(function (b) { return b.name === n; }).map(function (b) {
                     return { x: b.x, y: b.y, r: 5 + 20 * Math.sqrt(Math.max(b.size, 0) / maxSize), wave: b.category, size: b.size };
                   }) };
        })
      },
      options: {
        scales: { x: { beginAtZero: true, title: { display: true, text: "Training sessions" } },
                  y: { beginAtZero: true, title: { display: true, text: "Hours of time commitment" } } },
        plugins: { legend: { position: "top", align: "start" }, tooltip: { callbacks: { label: function (c) {
          var p = c.raw;
          return c.dataset.label + ", wave " + p.wave + ": " + num(p.x) + " sessions, " + num(p.y) + " hours, headcount " + num(p.size);
        } } } }
      }
    }, colors);
  }

  // A colour between the legend's light and dark ends for the headcount.
  function shade(value, min, max) {
    var t = max > min ? (value - min) / (max - min) : 1;
    t = Math.max(0, Math.min(1, t));
    var from = [198, 219, 239], to = [8, 48, 107];
    return "#" + from.map(function (f, i) {
      var v = Math.round(f + (to[i] - f) * t);
      return (v < 16 ? "0" : "") + v.toString(16);
    }).join("");
  }

  // The treemap on the page's own canvas: the job families side by side, each as wide as its share of the
  // headcount, its waves stacked in it as tall as theirs; a legend of the headcount range below.
  function drawTreemap(data) {
    data = data || {};
    var rows = (data.TreeMapData || []).map(function (r) {
      var waves = (r.waves || []).slice().sort(function (a, b) { return Number(a.wave_number) - Number(b.wave_number); });
      var total = 0;
      waves.forEach(function (w) { total += Math.max(Number(w.headcount) || 0, 0); });
      return { name: familyName(r._id), waves: waves, total: total };
    }).sort(function (a, b) { return b.total - a.total || a.name.localeCompare(b.name); });
    var legend = data.LegendData || null;
    var min = legend ? Number(legend.min) || 0 : 0, max = legend ? Number(legend.max) || 0 : 0;
    var tableRows = [];
    rows.forEach(function (r) {
      r.waves.forEach(function (w) { tableRows.push([r.name, "Wave " + w.wave_number, w.headcount, w.training_session, w.time_commitment_hours]); });
    });
    fillTable(byId("treemap-table"), "Headcount, sessions and hours per job family and wave", ["Job family", "Wave", "Headcount", "Sessions", "Hours"], tableRows);

    var canvas = byId("treemap-chart");
    var ratio = window.devicePixelRatio || 1;
    // The canvas fills its box: the blocks above, the legend's strip below.
    var legendHeight = 40, width = canvas.parentNode.clientWidth || 800;
    var height = Math.max((canvas.parentNode.clientHeight || 360) - legendHeight, 120);
    canvas.style.width = width + "px";
    canvas.style.height = (height + legendHeight) + "px";
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round((height + legendHeight) * ratio);
    var ctx = canvas.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height + legendHeight);
    ctx.font = "12px sans-serif";
    ctx.textBaseline = "top";
    var sum = 0;
    rows.forEach(function (r) { sum += r.total; });
    var colors = [];
    if (!rows.length || sum <= 0) {
      ctx.fillStyle = "#555";
      ctx.fillText("No training records: they come from the training tools.", 8, 8);
    } else {
      var x = 0;
      rows.forEach(function (r) {
        var w = width * r.total / sum, y = 0;
        r.waves.forEach(function (wave) {
          var hc = Math.max(Number(wave.headcount) || 0, 0);
          var h = r.total > 0 ? height * hc / r.total : 0;
          var color = shade(hc, min, max);
          colors.push(color);
          ctx.fillStyle = color;
          ctx.fillRect(x, y, w, h);
          ctx.strokeStyle = "#fff";
          ctx.lineWidth = 2;
          ctx.strokeRect(x, y, w, h);
          if (w > 60 && h > 32) {
            ctx.fillStyle = hc > (min + max) / 2 ? "#fff" : "#0b1f3a";
            ctx.fillText(r.name, x + 4, y + 4, w - 8);
            ctx.fillText("Wave " + wave.wave_number + ": " + num(hc), x + 4, y + 18, w - 8);
          }
          y += h;
        });
        x += w;
      });
    }
    // The legend: the range of headcounts over every country.
    var top = height + 8;
    var grad = ctx.createLinearGradient(0, 0, 200, 0);
    grad.addColorStop(0, shade(min, min, max));
    grad.addColorStop(1, shade(max, min, max));
    ctx.fillStyle = grad;
    ctx.fillRect(0, top, 200, 12);
    ctx.fillStyle = "#222";
    ctx.fillText(legend ? "Headcount " + num(min) + " to " + num(max) : "No headcount recorded", 210, top);
    canvas.setAttribute("aria-label", "Treemap of the training by job family and wave; " +
                        (legend ? "headcounts from " + num(min) + " to " + num(max) : "no headcount recorded"));
    canvas.setAttribute("data-colors", JSON.stringify(colors));
    canvas.setAttribute("data-drawn", String(rows.length));
  }

  function drawActiveWaves(rows) {
    fillTable(byId("active-waves-table"), "Active training waves", ["Wave", "Start", "End"],
              (rows || []).map(function (r) {
                return [String(r._id === null || r._id === undefined ? "" : r._id), shownDay(r.start), shownDay(r.end)];
              }));
  }

  // ---- the master waves ----

  var EDITOR =
    "<section class=\"panel\" aria-labelledby=\"waves-title\">\n" +
    "  <h2 id=\"waves-title\">Master waves</h2>\n" +
    "  <div class=\"table-wrap\"><table id=\"master-waves-table\" class=\"data-table\"></table></div>\n" +
    "  <form id=\"wave-form\" class=\"form-grid\" novalidate aria-label=\"Master wave\">\n" +
    "    <input type=\"hidden\" id=\"wave-id\">\n" +
    "    <div class=\"field\"><label for=\"wave-name\">Name</label><input id=\"wave-name\" type=\"text\" autocomplete=\"off\">\n" +
    "      <p class=\"field-error\" id=\"wave-name-error\" hidden></p></div>\n" +
    "    <div class=\"field\"><label for=\"wave-code\">Country code</label><input id=\"wave-code\" type=\"text\" autocomplete=\"off\"></div>\n" +
    "    <div class=\"field\"><label for=\"wave-start\">Start</label><input id=\"wave-start\" type=\"date\">\n" +
    "      <p class=\"field-error\" id=\"wave-start-error\" hidden></p></div>\n" +
    "    <div class=\"field\"><label for=\"wave-finish\">Finish</label><input id=\"wave-finish\" type=\"date\">\n" +
    "      <p class=\"field-error\" id=\"wave-finish-error\" hidden></p></div>\n" +
    "    <div class=\"form-actions\"><button type=\"submit\" id=\"wave-save\" class=\"button\">Add the wave</button>\n" +
    "      <button type=\"button\" id=\"wave-cancel\" class=\"button button-quiet\" hidden>Cancel the edit</button></div>\n" +
    "    <p id=\"wave-status\" class=\"form-status\" hidden></p>\n" +
    "  </form>\n" +
    "</section>\n";

  function MasterWaves(countryOf) {
    this.countryOf = countryOf;
    this.waves = [];
    var self = this;
    byId("wave-form").addEventListener("submit", function (e) { e.preventDefault(); self.save(); });
    byId("wave-cancel").addEventListener("click", function () { self.edit(null); });
  }
  MasterWaves.prototype.say = function (text, kind) { RudEv.showStatus("wave-status", text, kind); };
  MasterWaves.prototype.load = function () {
    var self = this;
    return RudEv.post("map/getmasterwavebycountry", { Country: self.countryOf() }).then(result).then(function (waves) {
      self.waves = waves || [];
      self.draw();
    }, function (e) { self.say(e.message, "error"); });
  };
  MasterWaves.prototype.draw = function () {
    var self = this, t = byId("master-waves-table");
    fillTable(t, "Master waves of " + (self.countryOf() || "the empty country"), ["Name", "Country code", "Start", "Finish", "Actions"],
              self.waves.map(function (w) { return [w.Name, w.CountryCode, PxqDates.day(utcDay(w.DateStart)), PxqDates.day(utcDay(w.DateFinish)), ""]; }),
              "No master wave of this country yet: add one below.");
    if (!self.waves.length) return;
    self.waves.forEach(function (w, i) {
      var td = t.tBodies[0].rows[i].cells[4];
      var editB = el("button", "Edit", { type: "button", "class": "button button-quiet", "data-edit": w._id });
      editB.addEventListener("click", function () { self.edit(w); });
      var delB = el("button", "Delete", { type: "button", "class": "button button-quiet", "data-delete": w._id });
      delB.addEventListener("click", function () { self.confirmDelete(td, w); });
      td.appendChild(editB);
      td.appendChild(delB);
    });
  };
  MasterWaves.prototype.edit = function (w) {
    byId("wave-id").value = w ? w._id : "";
    byId("wave-name").value = w ? w.Name : "";
    byId("wave-code").value = w ? w.CountryCode : "";
    byId("wave-start").value = w ? utcDay(w.DateStart) : "";
    byId("wave-finish").value = w ? utcDay(w.DateFinish) : "";
    byId("wave-save").textContent = w ? "Save the wave" : "Add the wave";
    byId("wave-cancel").hidden = !w;
    ["wave-name", "wave-start", "wave-finish"].forEach(function (f) { RudEv.showFieldError(f, ""); });
    if (w) byId("wave-name").focus();
  };
  // The inline confirmation in the wave's row: "Delete" again removes it, "Keep" keeps it.
  MasterWaves.prototype.confirmDelete = function (td, w) {
    var self = this;
    td.textContent = "";
    td.appendChild(el("span", "Delete " + w.Name + "? "));
    var yes = el("button", "Yes, delete", { type: "button", "class": "button button-danger", "data-confirm-delete": w._id });
    var no = el("button", "Keep", { type: "button", "class": "button button-quiet" });
    yes.addEventListener("click", function () {
      RudEv.busy(yes, RudEv.post("map/deletemasterwave", { _id: w._id }).then(result).then(function () {
        self.say("The wave " + w.Name + " was deleted.", "ok");
        if (byId("wave-id").value === w._id) self.edit(null);
        return self.load();
      }, function (e) { self.say(e.message, "error"); self.draw(); }));
    });
    no.addEventListener("click", function () { self.draw(); });
    td.appendChild(yes);
    td.appendChild(no);
    yes.focus();
  };
  MasterWaves.prototype.save = function () {
    var self = this;
    var name = byId("wave-name").value.trim(), start = byId("wave-start").value, finish = byId("wave-finish").value;
    var ok = true;
    RudEv.showFieldError("wave-name", name ? "" : "Give the wave a name.");
    RudEv.showFieldError("wave-start", start ? "" : "Choose the day the wave starts.");
    RudEv.showFieldError("wave-finish", !finish ? "Choose the day the wave finishes." : (start && finish < start ? "The finish cannot be before the start." : ""));
    if (!name || !start || !finish || finish < start) ok = false;
    if (!ok) { self.say(""); return Promise.resolve(); }
    var wave = { Country: self.countryOf(), CountryCode: byId("wave-code").value.trim(), Name: name,
                 DateStart: start + "T00:00:00Z", DateFinish: finish + "T00:00:00Z" };
    var id = byId("wave-id").value;
    if (id) wave._id = id;
    self.say("");
    return RudEv.busy("wave-save", RudEv.post("map/savemasterwave", { Data: [wave] }).then(result).then(function () {
      self.say(id ? "The wave " + name + " was saved." : "The wave " + name + " was added.", "ok");
      self.edit(null);
      return self.load();
    }, function (e) { self.say(e.message, "error"); }));
  };

  // ---- the page ----

  var FILTER =
    "<form id=\"training-filters\" class=\"panel\" novalidate aria-label=\"Training country\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"training-country\">Country of the training views</label>\n" +
    "      <input id=\"training-country\" type=\"text\" autocomplete=\"off\" aria-describedby=\"training-country-hint\">\n" +
    "      <p class=\"hint\" id=\"training-country-hint\">The country as it is stored; the active waves list every country containing the text.</p>\n" +
    "      <p class=\"field-error\" id=\"training-country-error\" hidden></p></div>\n" +
    "  </div>\n" +
    "  <div class=\"form-actions\"><button type=\"submit\" id=\"training-show\" class=\"button\">Show the training</button></div>\n" +
    "  <p class=\"hint\" id=\"training-source\">The training sessions, hours, headcounts and active waves are the records" +
    " that the bank's training tools write; this application does not enter them (only the master waves below are kept" +
    " here), so a country they have not delivered shows none.</p>\n" +
    "  <p id=\"training-status\" class=\"form-status\" hidden></p>\n" +
    "</form>\n";

  function start() {
    var host = byId("rollout-training");
    if (!host) return;
    host.innerHTML = FILTER + figure("linestack", "Training sessions per wave") + figure("bubble", "Sessions, hours and headcount") +
      figure("treemap", "Training treemap") +
      "<section class=\"panel\" aria-labelledby=\"active-waves-title\"><h2 id=\"active-waves-title\">Active training waves</h2>" +
      "<div class=\"table-wrap\"><table id=\"active-waves-table\" class=\"data-table\"></table></div></section>\n" + EDITOR;
    ["linestack", "bubble", "treemap"].forEach(wireToggle);
    var countryBox = byId("training-country");
    countryBox.value = host.getAttribute("data-user-country") || "";
    var country = function () { return countryBox.value.trim(); };
    var waves = new MasterWaves(country);
    function load() {
      RudEv.showStatus("training-status", "");
      var body = { Country: country() };
      var fail = function (e) { RudEv.showStatus("training-status", e.message, "error"); };
      var p = Promise.all([
        RudEv.post("map/vizlinestack", body).then(RudEv.data).then(drawLineStack).catch(fail),
        RudEv.post("map/vizbubble", { Country: country(), JobFamily: [] }).then(RudEv.data).then(drawBubbles).catch(fail),
        RudEv.post("map/gettreemapdata", body).then(RudEv.data).then(drawTreemap).catch(fail),
        RudEv.post("map/getactivewaves", body).then(RudEv.data).then(drawActiveWaves).catch(fail),
        waves.load()
      ]).then(function () { host.setAttribute("data-loaded", country()); });
      return RudEv.busy("training-show", p);
    }
    byId("training-filters").addEventListener("submit", function (e) { e.preventDefault(); load(); });
    load();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
