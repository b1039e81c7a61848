// A page's content as the document that the applications' save-as-PDF routes write on A4 pages (web-cb's
// dashboard, rud-ev's dashboard, duv-ev's overview): its texts as text, its tables with their status
// colours, its charts as pictures drawn again at 300 pixels per inch. Served to every application under
// /<application>/pxq/js/.
//
//   PxqDocument.build({
//     title, subtitle,   the document's title and the line below it
//     parts,             [{heading, root}]: a section per part (a tab's panel, a panel of the page), in order
//     skip,              (element): true for a part of the page the document leaves out (optional)
//     tiles,             the selector of the summary tiles (.tile-value, .tile-label) in a part (".tile")
//     tableTitle,        (table, title): the heading of a table's blocks (optional)
//     choices            the selector of the forms and parts whose chosen and typed values outside their
//                        tables (a view, a year, a description) are shown as rows of field and value (optional)
//   }) gives {Title, Subtitle, Sections: [{Heading, Blocks}]}.
//
// No form control reaches the document: a cell's input gives its value, a list box its chosen option's
// text, a check box "Yes" or "No", a button nothing. Forms, dialogs, templates and hidden parts are left
// out, but for a chart's table kept behind its "Show the table" switch, which follows its chart as text;
// a chart whose figure says "No figures yet" gives that line. PxqDocument.textOf(node) is the text
// of a node read the same way (for a page's own picture).
window.PxqDocument = (function () {
  "use strict";
  var PRINT_SCALE = 300 / 96;  // charts drawn at 300 pixels per inch of their size on the screen
  var WIDE = 12;               // a table of more columns is split into parts of this many
  var MAX_CELLS = 18000;       // cells of the whole document (the server refuses above 20,000)
  var MAX_BLOCKS = 70;         // blocks of the whole document (the server refuses above 80)
  var LINE_PIXELS = 680;       // the A4 page's line (180 mm) in pixels of the screen
  var STATUS_FILLS = { red: "#c62828", amber: "#f0a202", green: "#2e7d32" };
  var cellBudget = 0, blockCount = 0;

  function byId(id) { return document.getElementById(id); }
  // A colour the page paints (a computed style's value), or "" for none (transparent).
  function painted(colour) {
    var c = String(colour || "").trim();
    return !c || c === "transparent" || /^rgba\(.*,\s*0(\.0+)?\)$/.test(c) ? "" : c;
  }
  function hexOf(colour) {
    var c = painted(colour);
    if (/^#[0-9a-f]{6}$/i.test(c)) return c.toLowerCase();
    var m = /^rgba?\((\d+),\s*(\d+),\s*(\d+)/.exec(c);
    if (!m) return "";
    return "#" + [m[1], m[2], m[3]].map(function (n) { return ("0" + Number(n).toString(16)).slice(-2); }).join("");
  }
  function clean(t) { t = String(t).replace(/\s+/g, " ").trim(); return t.length > 500 ? t.slice(0, 499) + "\u2026" : t; }

  // The text a node shows: its inputs' values, no buttons, a space between the parts it stacks (a hint
  // under a name), and a hint that only repeats the text before it left out.
  var INLINE = { SPAN: 1, B: 1, STRONG: 1, EM: 1, I: 1, A: 1, CODE: 1, SUB: 1, SUP: 1, ABBR: 1, LABEL: 1 };
  function textOf(node) {
    var t = "";
    if (node.nodeType === 3) return node.nodeValue;
    if (node.nodeType !== 1 || node.tagName === "BUTTON" || node.tagName === "SCRIPT" || node.tagName === "STYLE" ||
        node.tagName === "TEMPLATE" || node.classList.contains("visually-hidden") || node.hidden) return "";
    if (node.tagName === "SELECT") {
      if (node.multiple) return Array.prototype.filter.call(node.options, function (o) { return o.selected; })
        .map(function (o) { return o.textContent; }).join(", ");
      return node.selectedIndex >= 0 ? node.options[node.selectedIndex].textContent : "";
    }
    if (node.tagName === "INPUT") {
      if (node.type === "checkbox" || node.type === "radio") return node.checked ? "Yes" : "No";
      if (node.type === "button" || node.type === "submit" || node.type === "reset" || node.type === "hidden" || node.type === "file") return "";
      return node.value;
    }
    if (node.tagName === "TEXTAREA") return node.value;
    for (var c = node.firstChild; c; c = c.nextSibling) {
      var part = textOf(c);
      if (c.nodeType === 1 && !INLINE[c.tagName]) {
        if (clean(part) && clean(part) === clean(t)) continue;
        part = " " + part + " ";
      }
      t += part;
    }
    return t;
  }
  // The status colour a cell shows by a mark inside it: a status pill's own background, a status chip's
  // colour, or a list box set to a status.
  function markOf(cell) {
    var pill = cell.querySelector(".rag");
    if (pill) { var s = window.getComputedStyle(pill), f = hexOf(s.backgroundColor); if (f) return { Fill: f, Ink: hexOf(s.color) }; }
    var chip = cell.querySelector(".status-chip");
    if (chip) { var c = hexOf(window.getComputedStyle(chip).getPropertyValue("--chip")); if (c) return { Fill: c }; }
    var pick = cell.querySelector("select");
    if (pick && pick.selectedIndex >= 0) {
      var word = clean(pick.options[pick.selectedIndex].textContent).toLowerCase();
      if (STATUS_FILLS[word]) return { Fill: STATUS_FILLS[word] };
    }
    return null;
  }
  // A table cell as the document takes it: its text, its fill and text colour where it has a fill of
  // its own (a status's), bold for headings.
  function cellOf(cell) {
    var style = window.getComputedStyle(cell), fill = hexOf(style.backgroundColor), ink = hexOf(style.color);
    if (!fill || fill === "#ffffff") {
      var mark = markOf(cell);
      if (mark) { fill = mark.Fill; ink = mark.Ink || ""; }
    }
    var out = { Text: clean(textOf(cell)) };
    if (fill && fill !== "#ffffff") { out.Fill = fill; if (ink) out.Ink = ink; }
    if (cell.tagName === "TH") out.Bold = true;
    return out;
  }
  // The rows of a table section as a grid: a cell spanning rows or columns gives its text to its first
  // place and its fill to the others.
  function gridOf(rows) {
    var grid = [];
    rows.forEach(function (tr, r) {
      grid[r] = grid[r] || [];
      var c = 0;
      Array.prototype.forEach.call(tr.cells, function (cell) {
        while (grid[r][c]) c++;
        var made = cellOf(cell), rs = Math.max(1, cell.rowSpan || 1), cs = Math.max(1, cell.colSpan || 1);
        for (var i = 0; i < rs && r + i < rows.length; i++) for (var j = 0; j < cs; j++) {
          grid[r + i] = grid[r + i] || [];
          grid[r + i][c + j] = i === 0 && j === 0 ? made : { Text: "", Fill: made.Fill, Ink: made.Ink, Bold: made.Bold };
        }
        c += cs;
      });
    });
    return grid.map(function (row) { for (var i = 0; i < row.length; i++) row[i] = row[i] || { Text: "" }; return row; });
  }
  function shownRows(section) {
    return section ? Array.prototype.filter.call(section.rows, function (tr) { return !tr.hidden && tr.style.display !== "none"; }) : [];
  }
  // Columns holding nothing but actions (their cells empty once the buttons are left out, their head too)
  // are dropped.
  function withoutEmptyColumns(head, rows) {
    var columns = 0;
    head.concat(rows).forEach(function (r) { columns = Math.max(columns, r.length); });
    var keep = [];
    for (var c = 0; c < columns; c++) {
      var full = head.concat(rows).some(function (r) { return r[c] && r[c].Text; });
      if (full || columns === 1) keep.push(c);
    }
    function cut(r) { return keep.map(function (c) { return r[c] || { Text: "" }; }); }
    return { head: head.map(cut), rows: rows.map(cut), columns: keep.length };
  }
  // A table's blocks: one, or parts of WIDE columns that each repeat the table's leading heading
  // columns. Rows beyond the document's cells are left out with a note.
  function tableBlocks(table, heading) {
    var rows = [];
    Array.prototype.forEach.call(table.tBodies, function (b) { rows = rows.concat(shownRows(b)); });
    var t = withoutEmptyColumns(gridOf(shownRows(table.tHead)), gridOf(rows.concat(shownRows(table.tFoot))));
    var head = t.head, columns = t.columns;
    rows = t.rows;
    if (!columns) return [];
    // The leading columns that name a row (headings, then one column of words) go into every part.
    var keep = 0;
    while (keep < 2 && keep < columns - 1 && rows.length && rows.every(function (r) { return r[keep] && r[keep].Bold; })) keep++;
    if (columns > WIDE && keep < 2 && rows.length) {
      var words = rows.filter(function (r) { return r[keep] && /[A-Za-z]{3}/.test(r[keep].Text); }).length;
      if (words * 2 > rows.length || !keep) keep++;
    }
    var parts = [], per = WIDE - keep;
    for (var from = keep; from < columns || !parts.length; from += per) parts.push([from, Math.min(columns, from + per)]);
    if (columns <= WIDE) parts = [[keep, columns]];
    return parts.map(function (p, i) {
      function cut(r) { return r.slice(0, keep).concat(r.slice(p[0], p[1])); }
      var width = keep + p[1] - p[0], taken = [];
      for (var k = 0; k < rows.length && cellBudget + width <= MAX_CELLS; k++) { taken.push(cut(rows[k])); cellBudget += width; }
      if (taken.length < rows.length) taken.push([{ Text: (rows.length - taken.length) + " more rows are on the page." }]);
      cellBudget += width * head.length;
      return { Heading: heading + (parts.length > 1 ? " (part " + (i + 1) + " of " + parts.length + ")" : ""),
               Head: head.map(cut), Rows: taken };
    });
  }
  // A chart as a picture at print resolution: the chart library draws it again at PRINT_SCALE on a canvas
  // off the screen, as high as on the screen (or 320 pixels for a chart of a part not shown yet) and at
  // most as wide as the A4 page's line, so that its 12-pixel labels print at 9 pt; a chart drawn by the
  // page itself is taken as it is.
  function chartPicture(canvas) {
    var chart = window.Chart && window.Chart.getChart ? window.Chart.getChart(canvas) : null;
    if (chart) {
      var copy = document.createElement("canvas"), w = Math.min(chart.width || LINE_PIXELS, LINE_PIXELS), h = chart.height || 320;
      copy.style.cssText = "position:absolute;left:-100000px;top:0;width:" + w + "px;height:" + h + "px";
      copy.width = w; copy.height = h;
      document.body.appendChild(copy);
      var options = {};
      Object.keys(chart.config.options || {}).forEach(function (k) { options[k] = chart.config.options[k]; });
      options.devicePixelRatio = PRINT_SCALE; options.responsive = false; options.animation = false;
      var again = new window.Chart(copy, { type: chart.config.type, data: chart.config.data, options: options,
                                           plugins: chart.config.plugins });
      var url = copy.toDataURL("image/png");
      again.destroy();
      copy.remove();
      return url;
    }
    return canvas.toDataURL("image/png");
  }
  function headingOf(e, stop) {
    for (var p = e.parentElement; p && p !== stop; p = p.parentElement) {
      if (p.tagName !== "SECTION" && !p.classList.contains("panel") && p.tagName !== "FIGURE") continue;
      var h = p.querySelector("h2, h3");
      if (h) return clean(h.textContent);
    }
    return "";
  }
  // Whether the table holds a chart's figures, kept out of sight behind its "Show the table" switch (in
  // the chart's figure, or named by a switch's aria-controls): the document prints it below the chart.
  function behindChart(table) {
    if (table.tagName !== "TABLE") return false;
    var figure = table.closest("figure");
    if (figure && figure.querySelector("canvas")) return true;
    return !!(table.id && document.querySelector("[aria-controls=\"" + CSS.escape(table.id) + "\"]:not([role=tab])"));
  }
  // Whether the hidden element is only the wrapper that keeps a chart's table out of sight.
  function chartTableWrap(p, table) {
    return p === table || (p.contains(table) && !p.querySelector("canvas") && (p.classList.contains("table-wrap") || p.classList.contains("chart-table")));
  }
  function inShownPart(e, part, skip) {
    var charted = behindChart(e);
    for (var p = e; p && p !== part; p = p.parentElement) {
      if (p.hidden && charted && chartTableWrap(p, e)) continue;
      if (p.hidden && p.tagName !== "DETAILS" || p.tagName === "TEMPLATE" || p.tagName === "DIALOG" || p.tagName === "FORM") return false;
      if (skip && skip(p)) return false;
    }
    return !(skip && skip(part));
  }
  function captionOf(e) {
    var figure = e.closest("figure"), caption = figure ? figure.querySelector("figcaption") : null;
    return clean(caption ? caption.textContent : e.getAttribute("aria-label") || "");
  }
  // The chosen and typed values of a form or a part of the page (its labelled controls that hold one,
  // outside its tables and inner forms) as rows of name and value.
  function choiceRows(box) {
    var rows = [];
    Array.prototype.forEach.call(box.querySelectorAll("select, input, textarea"), function (c) {
      if (c.closest("[hidden]") || c.closest("table") || (c.closest("form") && c.closest("form") !== box)) return;
      if (c.type === "hidden" || c.type === "button" || c.type === "submit" || c.type === "reset" || c.type === "file") return;
      var label = c.labels && c.labels.length ? clean(textOf(c.labels[0]).replace(textOf(c), "")) : clean(c.getAttribute("aria-label") || "");
      var value = clean(textOf(c));
      if (label && value) rows.push([{ Text: label, Bold: true }, { Text: value }]);
    });
    return rows;
  }

  function build(o) {
    cellBudget = 0;
    blockCount = 0;
    var sections = [];
    (o.parts || []).forEach(function (part) {
      var root = part.root;
      if (!root) return;
      var blocks = [], headings = {};
      headings[clean(part.heading)] = true;  // a panel named as its part adds no heading of its own
      function heading(e) {
        var h = headingOf(e, root);
        if (headings[h]) return "";
        headings[h] = true;
        return h;
      }
      function add(b) { if (blockCount < MAX_BLOCKS) { blocks.push(b); blockCount++; } }
      var tiles = Array.prototype.filter.call(root.querySelectorAll(o.tiles || ".tile"), function (t) {
        return inShownPart(t, root, o.skip) && t.querySelector(".tile-value");
      });
      if (tiles.length) {
        var rows = tiles.map(function (t) {
          var style = window.getComputedStyle(t), mark = parseFloat(style.borderLeftWidth) > 0 ? hexOf(style.borderLeftColor) : "";
          var value = { Text: clean(t.querySelector(".tile-value").textContent) };
          if (mark && /tile-(red|amber|green)/.test(t.className)) { value.Fill = mark; value.Bold = true; }
          var label = t.querySelector(".tile-label");
          return [{ Text: clean(label ? label.textContent : "") }, value];
        });
        add({ Heading: heading(tiles[0]), Head: [[{ Text: "Figure" }, { Text: "Count" }]], Rows: rows });
      }
      var selector = "canvas, table.grid, .chart-empty" + (o.choices ? ", " + o.choices : "");
      Array.prototype.forEach.call(root.querySelectorAll(selector), function (e) {
        if (o.choices && e.matches(o.choices)) {
          if (!(o.skip && o.skip(e)) && !e.closest("[hidden], dialog, template")) {
            var chosen = choiceRows(e), own = e.tagName === "FORM" ? null : e.querySelector("h2, h3, h4");
            var named = own ? clean(own.textContent) : "";
            if (named && !headings[named]) headings[named] = true; else named = "";
            var labelled = e.getAttribute("aria-labelledby") ? byId(e.getAttribute("aria-labelledby").split(" ")[0]) : null;
            var told = labelled ? clean(labelled.textContent) : clean(e.getAttribute("aria-label") || "");
            if (chosen.length) add({ Heading: named || told || heading(e),
                                     Head: [[{ Text: "Field" }, { Text: "Value" }]], Rows: chosen });
          }
          return;
        }
        if (!inShownPart(e, root, o.skip)) return;
        if (e.classList.contains("chart-empty")) {
          add({ Heading: heading(e) || captionOf(e), Rows: [[{ Text: clean(e.textContent) }]] });
          return;
        }
        if (e.tagName === "CANVAS") {
          var drawn = (window.Chart && window.Chart.getChart && window.Chart.getChart(e)) || (e.hasAttribute("data-drawn") && e.width && e.height);
          if (!drawn) return;
          add({ Heading: heading(e), Picture: chartPicture(e), Caption: captionOf(e) });
          return;
        }
        var cap = e.querySelector("caption"), h = heading(e);
        var title = cap && !cap.classList.contains("visually-hidden") ? clean(cap.textContent) : "";
        if (o.tableTitle) title = o.tableTitle(e, title);
        tableBlocks(e, h && title ? h + " \u2013 " + title : h || title).forEach(add);
      });
      if (blocks.length) sections.push({ Heading: clean(part.heading), Blocks: blocks });
    });
    return { Title: o.title, Subtitle: o.subtitle || "", Sections: sections };
  }

  return { build: build, textOf: function (node) { return clean(textOf(node)); }, chartPicture: chartPicture };
})();
