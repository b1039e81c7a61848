// The global capability rollout page, drawn into the page's element #rollout: the filters (the register's
// programme and project names, the countries and years of the scope's go-lives, one status class: the
// pick lists globalcapabilityrolout/getdata answers with "Lists" "names" on the first load), the count of
// go-lives in each class ("Info"), the table of go-live milestones with their class ("data"), one page at
// a time, and the two exports: the whole table of the filters is read and drawn (each row's class in its
// colour) in parts: page by page into a PDF made here (text; a cell whose text has no glyph in the PDF's
// fonts is a small grey picture of that text) and posted to createpdf, in several files where one would
// pass the export cap the page carries (data-export-max-bytes), image by image (1,000 rows each, what a
// canvas holds) posted to createpng; the answered addresses are offered as links and a single file is
// opened.
(function () {
  "use strict";
  var CLASSES = ["Live", "NS", "Delay", "AoS", "NoChange"];
  var PAGE_SIZE = 100;
  var MARKUP =
    "<form id=\"rollout-filters\" class=\"panel\" novalidate aria-label=\"Rollout filters\">\n" +
    "  <div class=\"form-grid\">\n" +
    "    <div class=\"field\"><label for=\"rollout-programmes\">Programmes</label>\n" +
    "      <select id=\"rollout-programmes\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-projects\">Projects</label>\n" +
    "      <select id=\"rollout-projects\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-countries\">Countries</label>\n" +
    "      <select id=\"rollout-countries\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-years\">Years of the latest go-live</label>\n" +
    "      <select id=\"rollout-years\" multiple size=\"5\"></select></div>\n" +
    "    <div class=\"field\"><label for=\"rollout-status\">Status</label>\n" +
    "      <select id=\"rollout-status\"><option value=\"\">Every status</option></select></div>\n" +
    "  </div>\n" +
    "  <p class=\"hint\">None chosen in a list keeps all of it.</p>\n" +
    "  <div class=\"form-actions\">\n" +
    "    <button type=\"submit\" id=\"rollout-show\" class=\"button\">Show</button>\n" +
    "    <button type=\"button\" id=\"rollout-clear\" class=\"button button-quiet\">Clear the filters</button>\n" +
    "  </div>\n" +
    "  <p id=\"rollout-status-box\" class=\"form-status\" hidden></p>\n" +
    "</form>\n" +
    "<section class=\"panel\" aria-labelledby=\"rollout-totals-title\">\n" +
    "  <h2 id=\"rollout-totals-title\">Go-lives by status</h2>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"rollout-totals\">\n" +
    "    <thead><tr><th scope=\"col\" class=\"number\">Total</th></tr></thead><tbody><tr><td class=\"number\" data-total=\"total\">…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "</section>\n" +
    "<section class=\"panel\" aria-labelledby=\"rollout-table-title\">\n" +
    "  <h2 id=\"rollout-table-title\">Go-live milestones</h2>\n" +
    "  <div class=\"form-actions\">\n" +
    "    <button type=\"button\" id=\"rollout-export-pdf\" class=\"button\">Export as PDF</button>\n" +
    "    <button type=\"button\" id=\"rollout-export-png\" class=\"button\">Export as image</button>\n" +
    "  </div>\n" +
    "  <p id=\"rollout-export-box\" class=\"form-status\" hidden></p>\n" +
    "  <div class=\"table-wrap\"><table class=\"grid\" id=\"rollout-table\" aria-labelledby=\"rollout-table-title\">\n" +
    "    <thead><tr><th scope=\"col\">Programme</th><th scope=\"col\">Project</th><th scope=\"col\">Task</th>\n" +
    "      <th scope=\"col\">Country</th><th scope=\"col\">Go-live</th><th scope=\"col\">Latest go-live</th>\n" +
    "      <th scope=\"col\">Task status</th><th scope=\"col\">Class</th></tr></thead>\n" +
    "    <tbody id=\"rollout-rows\"><tr><td colspan=\"8\" class=\"placeholder\">Loading the go-lives…</td></tr></tbody>\n" +
    "  </table></div>\n" +
    "  <div class=\"toolbar\" id=\"rollout-pager\" role=\"navigation\" aria-label=\"Pages of the go-live milestones\">\n" +
    "    <button type=\"button\" id=\"rollout-previous\" class=\"button button-quiet\" disabled>Previous page</button>\n" +
    "    <span id=\"rollout-range\" aria-live=\"polite\"></span>\n" +
    "    <button type=\"button\" id=\"rollout-next\" class=\"button button-quiet\" disabled>Next page</button>\n" +
    "  </div>\n" +
    "</section>\n";

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function byId(id) { return document.getElementById(id); }
  var day = RudEvCharts.day, classOf = RudEvCharts.classOf;
  function wordOf(cls) { return cls ? RudEvCharts.STATUS[cls].word : "No class"; }
  function chosen(box) {
    return Array.prototype.filter.call(box.options, function (o) { return o.selected; }).map(function (o) { return o.value; });
  }
  // Fills the list with the texts (sorted, each once), keeping what was chosen.
  function offer(box, texts, numeric) {
    var keep = chosen(box), seen = {}, list = [];
    texts.forEach(function (t) { if (t !== "" && t !== null && t !== undefined && !seen[t]) { seen[t] = true; list.push(t); } });
    list.sort(numeric ? function (a, b) { return b - a; } : function (a, b) { return String(a).localeCompare(String(b)); });
    box.innerHTML = "";
    list.forEach(function (t) {
      var o = el("option", t);
      o.value = String(t);
      o.selected = keep.indexOf(String(t)) >= 0;
      box.appendChild(o);
    });
  }

  var view = { page: 1, total: 0, filters: {} };  // the page shown and the filters it was read with

  function drawTotals(info) {
    var t = (info && info[0]) || {};
    var table = byId("rollout-totals");
    var head = el("tr"), body = el("tr");
    head.appendChild(el("th", "Total", "number"));
    var total = el("td", (t.total || 0).toLocaleString("en-GB"), "number");
    total.setAttribute("data-total", "total");
    body.appendChild(total);
    CLASSES.forEach(function (c) {
      var th = el("th", "", "number");
      th.setAttribute("scope", "col");
      th.appendChild(RudEvCharts.chip(c));
      head.appendChild(th);
      var td = el("td", (t["total" + c] || 0).toLocaleString("en-GB"), "number");
      td.setAttribute("data-total", c);
      body.appendChild(td);
    });
    table.tHead.innerHTML = "";
    table.tHead.appendChild(head);
    table.tBodies[0].innerHTML = "";
    table.tBodies[0].appendChild(body);
  }

  function showPager() {
    var first = view.total ? (view.page - 1) * PAGE_SIZE + 1 : 0;
    var last = Math.min(view.total, view.page * PAGE_SIZE);
    byId("rollout-range").textContent = view.total
      ? "Rows " + first.toLocaleString("en-GB") + "–" + last.toLocaleString("en-GB") + " of " + view.total.toLocaleString("en-GB")
      : "No rows";
    byId("rollout-previous").disabled = view.page <= 1;
    byId("rollout-next").disabled = last >= view.total;
  }

  function drawRows(rows) {
    var tbody = byId("rollout-rows");
    tbody.innerHTML = "";
    var shown = rows.map(function (r) { return r._id || {}; });
    if (!shown.length) {
      var none = el("tr"), td = el("td", "No go-live milestone matches the filters.", "placeholder");
      td.colSpan = 8;
      none.appendChild(td);
      tbody.appendChild(none);
      return;
    }
    shown.forEach(function (r) {
      var tr = el("tr"), cls = classOf(r);
      tr.setAttribute("data-status", cls);
      [r.ProgramName, r.ProjectName, r.TaskName, r.Country, day(r.GoLiveDate), day(r.LatestGoLiveDate), r.TaskStatus]
        .forEach(function (t) { tr.appendChild(el("td", t || "")); });
      var c = el("td");
      c.appendChild(RudEvCharts.chip(cls));
      tr.appendChild(c);
      tbody.appendChild(tr);
    });
  }

  // ---- the exports ----
  // A browser cuts a canvas taller than about 32,000 pixels (some 1,100 rows), so the table is drawn in
  // parts: the PDF gets one page of PDF_PAGE_ROWS rows each (put into documents here, as few as the
  // export cap allows), the image export one image of IMAGE_ROWS rows each (posted one by one, each its
  // own file).
  var PDF_PAGE_ROWS = 28, IMAGE_ROWS = 1000;
  var COLUMNS = [["Programme", 220], ["Project", 200], ["Task", 220], ["Country", 120], ["Go-live", 110],
                 ["Latest go-live", 120], ["Task status", 110], ["Class", 150]];
  var LINE = 28, TOP = 90;

  // A row's texts in the columns' order.
  function cellsOf(r) {
    return [r.ProgramName, r.ProjectName, r.TaskName, r.Country, day(r.GoLiveDate), day(r.LatestGoLiveDate),
            r.TaskStatus, wordOf(classOf(r))].map(function (t) { return String(t || ""); });
  }
  function tableWidth() { return COLUMNS.reduce(function (s, c) { return s + c[1]; }, 0) + 40; }

  // Rows `from` to `to` (exclusive) of the table as a picture on a canvas: a title (with `subtitle`), the
  // heading and one line per row, the class cell filled with the class's colour.
  function tablePart(rows, from, to, subtitle) {
    var width = tableWidth();
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = TOP + LINE * (Math.max(to - from, 1) + 1);
    var g = canvas.getContext("2d");
    g.fillStyle = "#ffffff"; g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#1b2a41"; g.font = "bold 22px sans-serif"; g.textBaseline = "middle";
    g.fillText("Global capability rollout", 20, 30);
    if (subtitle) {
      g.font = "14px sans-serif"; g.textAlign = "right";
      g.fillText(subtitle, width - 20, 30);
      g.textAlign = "left";
    }
    var y = 60;
    g.fillStyle = "#e8edf5"; g.fillRect(20, y, width - 40, LINE);
    g.fillStyle = "#1b2a41"; g.font = "bold 14px sans-serif";
    var x = 20;
    COLUMNS.forEach(function (c) { g.fillText(c[0], x + 6, y + LINE / 2); x += c[1]; });
    g.font = "14px sans-serif";
    for (var i = from; i < to; i++) {
      var r = rows[i];
      y += LINE;
      var cls = classOf(r), cells = cellsOf(r);
      if (i % 2) { g.fillStyle = "#f6f8fb"; g.fillRect(20, y, width - 40, LINE); }
      x = 20;
      for (var j = 0; j < cells.length; j++) {
        if (j === cells.length - 1 && cls) {
          g.fillStyle = RudEvCharts.STATUS[cls].color; g.fillRect(x + 2, y + 2, COLUMNS[j][1] - 4, LINE - 4);
          g.fillStyle = "#ffffff";
        } else {
          g.fillStyle = "#1b2a41";
        }
        g.save(); g.beginPath(); g.rect(x, y, COLUMNS[j][1] - 4, LINE); g.clip();
        g.fillText(cells[j], x + 6, y + LINE / 2);
        g.restore();
        x += COLUMNS[j][1];
      }
      g.strokeStyle = "#d5dbe5"; g.beginPath(); g.moveTo(20, y + LINE); g.lineTo(width - 20, y + LINE); g.stroke();
    }
    return canvas;
  }

  // The parts of `count` rows, `size` a part (one empty part for no rows).
  function partsOf(count, size) {
    var parts = [];
    for (var from = 0; from < count; from += size) parts.push([from, Math.min(count, from + size)]);
    return parts.length ? parts : [[0, 0]];
  }
  function rowsText(from, to, count) {
    return "rows " + (from + 1).toLocaleString("en-GB") + "\u2013" + to.toLocaleString("en-GB") + " of " +
      count.toLocaleString("en-GB");
  }
  // Lets the page show a progress text before the next part is drawn.
  function nextTurn() { return new Promise(function (resolve) { window.setTimeout(resolve, 0); }); }

  // ---- the PDF ----
  // Each page is drawn as text and filled boxes, the canvas's layout in the same units: small and
  // searchable. A cell whose text has no glyph in the PDF's standard fonts (Helvetica in the Windows code
  // page) is drawn as a picture of that cell alone, in grey (one byte a pixel, deflated), each distinct
  // text once per file: the other cells stay text.
  var ANSI_EXTRA = "\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d\u2018\u2019" +
                   "\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178";
  var ANSI_CODES = [0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x8b, 0x8c, 0x8e, 0x91, 0x92,
                    0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0x9b, 0x9c, 0x9e, 0x9f];
  function ansiCode(ch) {
    var c = ch.charCodeAt(0);
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return c;
    var at = ANSI_EXTRA.indexOf(ch);
    return at < 0 ? -1 : ANSI_CODES[at];
  }
  function writable(text) {
    for (var i = 0; i < text.length; i++) if (ansiCode(text.charAt(i)) < 0) return false;
    return true;
  }
  // A PDF string of the text in the fonts' encoding.
  function pdfString(text) {
    var out = "(";
    for (var i = 0; i < text.length; i++) {
      var c = ansiCode(text.charAt(i));
      var ch = String.fromCharCode(c < 0 ? 0x3f : c);
      out += ch === "(" || ch === ")" || ch === "\\" ? "\\" + ch : ch;
    }
    return out + ")";
  }
  function pdfColour(hex, stroke) {
    var n = parseInt(hex.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255].map(function (v) { return (v / 255).toFixed(3); }).join(" ") +
      (stroke ? " RG" : " rg");
  }
  var measure = null;
  function textWidth(text, font) {
    measure = measure || document.createElement("canvas").getContext("2d");
    measure.font = font;
    return measure.measureText(text).width;
  }
  // One page's drawing (canvas units, y downwards: the page's matrix turns them over).
  // A cell that cannot be text is placed as the image named by its picture key (pictureKey); `pictures`
  // gets the keys the page uses, each once.
  function textPage(rows, from, to, subtitle, pictures) {
    var width = tableWidth(), ops = [];
    // Text at (x, middle) in the font size, its baseline a third of the size below the middle.
    function text(t, x, middle, font, size) {
      ops.push("BT /" + font + " " + size + " Tf 1 0 0 -1 " + x.toFixed(1) + " " + (middle + size * 0.35).toFixed(1) + " Tm " +
               pdfString(t) + " Tj ET");
    }
    function box(x, y, w, h, hex) { ops.push(pdfColour(hex) + " " + x + " " + y + " " + w + " " + h + " re f"); }
    ops.push(pdfColour("#1b2a41"));
    text("Global capability rollout", 20, 30, "F2", 22);
    if (subtitle) text(subtitle, width - 20 - textWidth(subtitle, "14px Helvetica, Arial, sans-serif"), 30, "F1", 14);
    var y = 60;
    box(20, y, width - 40, LINE, "#e8edf5");
    ops.push(pdfColour("#1b2a41"));
    var x = 20;
    COLUMNS.forEach(function (c) { text(c[0], x + 6, y + LINE / 2, "F2", 14); x += c[1]; });
    ops.push(pdfColour("#d5dbe5", true) + " 1 w");
    for (var i = from; i < to; i++) {
      var r = rows[i], cls = classOf(r), cells = cellsOf(r);
      y += LINE;
      if (i % 2) box(20, y, width - 40, LINE, "#f6f8fb");
      x = 20;
      for (var j = 0; j < cells.length; j++) {
        var filled = j === cells.length - 1 && cls;
        if (filled) box(x + 2, y + 2, COLUMNS[j][1] - 4, LINE - 4, RudEvCharts.STATUS[cls].color);
        if (cells[j] && !writable(cells[j])) {
          var key = pictureKey(cells[j], COLUMNS[j][1] - 4, i % 2 === 1);
          if (pictures.indexOf(key) < 0) pictures.push(key);
          // The unit square turned over: the picture's first line at the top of the row.
          ops.push("q " + (COLUMNS[j][1] - 4) + " 0 0 -" + LINE + " " + x + " " + (y + LINE) + " cm /" + key.name + " Do Q");
        } else if (cells[j]) {
          ops.push("q " + x + " " + y + " " + (COLUMNS[j][1] - 4) + " " + LINE + " re W n " + pdfColour(filled ? "#ffffff" : "#1b2a41"));
          text(cells[j], x + 6, y + LINE / 2, "F1", 14);
          ops.push("Q");
        }
        x += COLUMNS[j][1];
      }
      ops.push((20) + " " + (y + LINE) + " m " + (width - 20) + " " + (y + LINE) + " l S");
    }
    return { width: width, height: TOP + LINE * (Math.max(to - from, 1) + 1), ops: ops.join("\n") };
  }
  // The bytes (or the bytes of a binary string), deflated where the browser can, as a binary string with
  // the PDF filter that reads them.
  function packed(bytes) {
    if (typeof bytes === "string") {
      var text = bytes;
      bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    }
    if (!window.CompressionStream) return Promise.resolve({ data: binaryText(bytes), filter: "" });
    var stream = new Blob([bytes]).stream().pipeThrough(new window.CompressionStream("deflate"));
    return new Response(stream).arrayBuffer().then(function (b) { return { data: binaryText(new Uint8Array(b)), filter: " /Filter /FlateDecode" }; });
  }

  // The bytes as a binary string (one character a byte).
  function binaryText(bytes) {
    var out = [];
    for (var i = 0; i < bytes.length; i += 0x8000) out.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return out.join("");
  }

  // The picture of a cell's text: its key (the text, the cell's width and its row's shade) names one
  // image of a file ("P1", "P2", ... in the order first used).
  var pictureKeys = {}, pictureCount = 0;
  function pictureKey(text, width, shaded) {
    var id = text + "\u0000" + width + (shaded ? "s" : "");
    if (!pictureKeys[id]) pictureKeys[id] = { name: "P" + (++pictureCount), text: text, width: width, shaded: shaded };
    return pictureKeys[id];
  }
  // The cell drawn as the canvas draws it (the row's shade, the text in its colour and font), as grey
  // pixels deflated; a JPEG where the browser has no CompressionStream.
  function cellPicture(key) {
    var canvas = document.createElement("canvas");
    canvas.width = key.width;
    canvas.height = LINE;
    var g = canvas.getContext("2d");
    g.fillStyle = key.shaded ? "#f6f8fb" : "#ffffff"; g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#1b2a41"; g.font = "14px sans-serif"; g.textBaseline = "middle";
    g.fillText(key.text, 6, LINE / 2);
    if (!window.CompressionStream) {
      var jpeg = canvas.toDataURL("image/jpeg", 0.9);
      return Promise.resolve({ width: canvas.width, height: canvas.height, colours: "/DeviceRGB", filter: " /Filter /DCTDecode",
                               data: window.atob(jpeg.slice(jpeg.indexOf(",") + 1)) });
    }
    var rgba = g.getImageData(0, 0, canvas.width, canvas.height).data;
    var grey = new Uint8Array(rgba.length / 4);
    for (var i = 0, j = 0; i < rgba.length; i += 4, j++) grey[j] = Math.round(0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2]);
    return packed(grey).then(function (z) {
      return { width: canvas.width, height: canvas.height, colours: "/DeviceGray", filter: z.filter, data: z.data };
    });
  }

  // A PDF document (as a binary string) of pages, each A4 landscape with its drawing scaled to fit within
  // the margins at the top: a page is {width, height, data, filter, pictures} in drawing units, its
  // content stream in y-downwards units placing the named pictures; `images` holds each picture's image
  // ({width, height, colours, filter, data}) by its name, one object each however many pages use it.
  function pdfOfPages(pages, images) {
    var W = 842, H = 595;
    var out = [], length = 0, offsets = [];
    function add(t) { out.push(t); length += t.length; }
    function object(n, body) { offsets[n] = length; add(n + " 0 obj\n" + body + "\nendobj\n"); }
    function stream(n, dict, data) { object(n, "<< " + dict + " /Length " + data.length + " >>\nstream\n" + data + "\nendstream"); }
    add("%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n");
    var kids = pages.map(function (p, i) { return (5 + 2 * i) + " 0 R"; });
    var numbers = {}, next = 5 + 2 * pages.length;
    pages.forEach(function (p) { p.pictures.forEach(function (k) { if (!numbers[k.name]) numbers[k.name] = next++; }); });
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids.join(" ") + "] /Count " + pages.length + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    pages.forEach(function (p, i) {
      var page = 5 + 2 * i, content = page + 1;
      var resources = "/Font << /F1 3 0 R /F2 4 0 R >>";
      if (p.pictures.length)
        resources += " /XObject << " + p.pictures.map(function (k) { return "/" + k.name + " " + numbers[k.name] + " 0 R"; }).join(" ") + " >>";
      stream(content, p.filter.trim(), p.data);
      object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + W + " " + H + "] /Resources << " + resources +
             " >> /Contents " + content + " 0 R >>");
    });
    Object.keys(numbers).forEach(function (name) {
      var im = images[name];
      stream(numbers[name], "/Type /XObject /Subtype /Image /Width " + im.width + " /Height " + im.height + " /ColorSpace " +
             im.colours + " /BitsPerComponent 8" + im.filter, im.data);
    });
    var xref = length, count = next;
    var table = "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (var n = 1; n < count; n++) table += ("0000000000" + offsets[n]).slice(-10) + " 00000 n \n";
    add(table + "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + xref + "\n%%EOF\n");
    return out.join("");
  }
  // The page matrix of a text page: drawing units scaled to fit, y turned downwards from the top margin.
  function textPageStream(p) {
    var W = 842, H = 595, MARGIN = 28;
    var scale = Math.min((W - 2 * MARGIN) / p.width, (H - 2 * MARGIN) / p.height);
    return scale.toFixed(5) + " 0 0 " + (-scale).toFixed(5) + " " + MARGIN + " " + (H - MARGIN) + " cm\n" + p.ops;
  }

  // The most bytes one PDF file may have: the export cap the page carries (the server's
  // "rolloutExportMaxBytes"), and at most 24 MiB, whose base64 text stays within a data request's 32 MiB.
  function pdfFileBytes() {
    var cap = Number(byId("rollout").getAttribute("data-export-max-bytes")) || 20 * 1024 * 1024;
    return Math.min(cap, 24 * 1024 * 1024);
  }

  // The PDF of every row: one page after another, in as many files as the cap needs (each page whole in
  // one of them, each file posted as soon as it is full); the addresses in order.
  function exportPdf(rows, progress) {
    var parts = partsOf(rows.length, PDF_PAGE_ROWS), budget = pdfFileBytes(), addresses = [];
    var file = null;  // the pages of the file being filled, its images by name and its size so far
    function newFile() { return { pages: [], images: {}, bytes: 2048 }; }  // 2 KiB: the head, fonts and table
    // A page's bytes in a file beside its content: its objects, its picture names and its lines of the
    // table of objects; a picture's beside its pixels likewise.
    function pageBytes(page) { return page.data.length + 400 + 20 * page.pictures.length; }
    var PICTURE_BYTES = 240;
    // Posts the file; one that came out above the cap all the same is sent as two halves of its pages.
    function send(f, last) {
      var doc = pdfOfPages(f.pages, f.images);
      if (doc.length > budget && f.pages.length > 1) {
        var half = Math.ceil(f.pages.length / 2);
        var a = { pages: f.pages.slice(0, half), images: f.images }, b = { pages: f.pages.slice(half), images: f.images };
        doc = null;
        return send(a, false).then(function () { return send(b, last); });
      }
      var pages = f.pages.length.toLocaleString("en-GB") + (f.pages.length === 1 ? " page" : " pages");
      progress(last && !addresses.length ? "Sending the PDF (" + pages + ")…" : "Sending PDF file " + (addresses.length + 1) + " (" + pages + ")…");
      var pdf = "data:application/pdf;base64," + window.btoa(doc);
      doc = null;
      return RudEv.post("globalcapabilityrolout/createpdf", { Base64pdf: pdf }).then(function (res) { addresses.push(addressOf(res)); });
    }
    pictureKeys = {}; pictureCount = 0;
    file = newFile();
    var chain = Promise.resolve();
    parts.forEach(function (part, i) {
      var page, pictures = [], fresh = {};
      chain = chain.then(function () {
        progress("Drawing page " + (i + 1).toLocaleString("en-GB") + " of " + parts.length.toLocaleString("en-GB") + "…");
        return nextTurn();
      }).then(function () {
        var subtitle = parts.length > 1 ? "Page " + (i + 1) + " of " + parts.length + ", " + rowsText(part[0], part[1], rows.length) : "";
        page = textPage(rows, part[0], part[1], subtitle, pictures);
        return packed(textPageStream(page));
      }).then(function (z) {
        page = { width: page.width, height: page.height, data: z.data, filter: z.filter, pictures: pictures };
        // The page's pictures that no page of the file holds yet.
        var drawn = Promise.resolve();
        pictures.forEach(function (k) {
          if (file.images[k.name]) return;
          drawn = drawn.then(function () { return cellPicture(k); }).then(function (im) { fresh[k.name] = im; });
        });
        return drawn;
      }).then(function () {
        var bytes = pageBytes(page);
        Object.keys(fresh).forEach(function (n) { bytes += fresh[n].data.length + PICTURE_BYTES; });
        if (file.pages.length && file.bytes + bytes > budget) {
          // The page opens the next file, with every picture it uses.
          var full = file;
          file = newFile();
          bytes = pageBytes(page);
          pictures.forEach(function (k) {
            var im = fresh[k.name] || full.images[k.name];
            file.images[k.name] = im;
            bytes += im.data.length + PICTURE_BYTES;
          });
          file.pages.push(page);
          file.bytes += bytes;
          return send(full, false);
        }
        Object.keys(fresh).forEach(function (n) { file.images[n] = fresh[n]; });
        file.pages.push(page);
        file.bytes += bytes;
      });
    });
    return chain.then(function () { return send(file, true); }).then(function () { return addresses; });
  }

  // The images of every row: each part drawn and posted in turn; the addresses in order.
  function exportImages(rows, progress) {
    var parts = partsOf(rows.length, IMAGE_ROWS), addresses = [];
    var chain = Promise.resolve();
    parts.forEach(function (part, i) {
      chain = chain.then(function () {
        if (parts.length > 1) progress("Drawing and sending image " + (i + 1) + " of " + parts.length + "…");
        return nextTurn();
      }).then(function () {
        var subtitle = parts.length > 1 ? "Image " + (i + 1) + " of " + parts.length + ", " + rowsText(part[0], part[1], rows.length) : "";
        var canvas = tablePart(rows, part[0], part[1], subtitle);
        var picture = canvas.toDataURL("image/png");
        canvas.width = canvas.height = 0;
        return RudEv.post("globalcapabilityrolout/createpng", { Base64png: picture });
      }).then(function (res) { addresses.push(addressOf(res)); });
    });
    return chain.then(function () { return addresses; });
  }

  // The export route answers the file's address as a bare text, or a failure.
  function addressOf(res) {
    if (typeof res !== "string") RudEv.data(res);  // a failure's message
    var href = RudEv.safeHref(res);
    if (!href) throw new Error("The server answered no address.");
    return href;
  }

  // Reads every row of the shown filters, draws and posts them; the answered addresses are offered (the
  // first link "rollout-export-<kind>-link", the next ones "-2", "-3", ...) and a single file is opened.
  function exportAs(kind) {
    var box = byId("rollout-export-box");
    var progress = function (text) { RudEv.showStatus(box, text, "notice"); };
    progress("Preparing the " + (kind === "pdf" ? "PDF" : "image") + "…");
    var whole = {};
    Object.keys(view.filters).forEach(function (k) { whole[k] = view.filters[k]; });
    whole.Lists = "none";
    var p = RudEv.post("globalcapabilityrolout/getdata", whole).then(RudEv.data).then(function (d) {
      var rows = (d.data || []).map(function (r) { return r._id || {}; });
      return kind === "pdf" ? exportPdf(rows, progress) : exportImages(rows, progress);
    }).then(function (addresses) {
      box.textContent = "";
      box.className = "form-status ok";
      box.removeAttribute("role");
      if (addresses.length > 1)
        box.appendChild(document.createTextNode(kind === "pdf" ? "The table is in " + addresses.length + " PDF files of whole pages: " :
          "The table is in " + addresses.length + " images of up to " + IMAGE_ROWS.toLocaleString("en-GB") + " rows: "));
      addresses.forEach(function (href, i) {
        if (i) box.appendChild(document.createTextNode(" "));
        var a = el("a", addresses.length > 1 ? (kind === "pdf" ? "PDF " : "Image ") + (i + 1) : kind === "pdf" ? "Open the PDF" : "Open the image");
        a.href = href;
        a.target = "_blank";
        a.rel = "noopener";
        a.id = "rollout-export-" + kind + "-link" + (i ? "-" + (i + 1) : "");
        box.appendChild(a);
      });
      box.setAttribute("data-files", String(addresses.length));
      box.hidden = false;
      if (addresses.length === 1) {
        try { window.open(addresses[0], "_blank", "noopener"); } catch (e) { /* the link stays */ }
      }
    }, function (e) { RudEv.showStatus(box, e.message, "error"); });
    return RudEv.busy("rollout-export-" + kind, p);
  }

  function start() {
    var host = byId("rollout");
    if (!host) return;
    host.innerHTML = MARKUP;
    var status = byId("rollout-status");
    CLASSES.forEach(function (c) { var o = el("option", RudEvCharts.STATUS[c].word); o.value = c; status.appendChild(o); });
    var first = true;

    // Reads the page `page` of the filters chosen (newFilters) or of those shown (a page button).
    function load(page, newFilters) {
      RudEv.showStatus("rollout-status-box", "");
      var filters = newFilters === false ? view.filters : {
        ProgramId: chosen(byId("rollout-programmes")),
        ProjectId: chosen(byId("rollout-projects")),
        Country: chosen(byId("rollout-countries")),
        Year: chosen(byId("rollout-years")).map(Number),
        Status: status.value
      };
      // "Rows" "kept": the server keeps the rows' order of these filters, so that a page move reads only
      // the rows it shows.
      var body = { Page: page, PageSize: PAGE_SIZE, Lists: first ? "names" : "none", Rows: "kept" };
      Object.keys(filters).forEach(function (k) { body[k] = filters[k]; });
      host.setAttribute("aria-busy", "true");
      byId("rollout-previous").disabled = byId("rollout-next").disabled = true;
      var p = RudEv.post("globalcapabilityrolout/getdata", body).then(RudEv.data).then(function (d) {
        if (first) {
          // The register's names, and the countries and years of every go-live in the scope.
          offer(byId("rollout-programmes"), d.ProgramNames || []);
          offer(byId("rollout-projects"), d.ProjectNames || []);
          offer(byId("rollout-countries"), d.Countries || []);
          offer(byId("rollout-years"), d.Years || [], true);
          first = false;
        }
        view.filters = filters;
        view.total = d.Total || 0;
        // A page past the last (the rows changed meanwhile) goes back to the last page that has rows.
        if (!(d.data || []).length && page > 1 && view.total > 0) return load(Math.ceil(view.total / PAGE_SIZE), false);
        view.page = d.Page || page;
        drawTotals(d.Info || []);
        drawRows(d.data || []);
        showPager();
        host.setAttribute("data-loaded", JSON.stringify(filters));
      }, function (e) { RudEv.showStatus("rollout-status-box", e.message, "error"); showPager(); });
      p.then(function () { host.removeAttribute("aria-busy"); });
      return RudEv.busy("rollout-show", p);
    }

    byId("rollout-filters").addEventListener("submit", function (e) { e.preventDefault(); load(1); });
    byId("rollout-previous").addEventListener("click", function () { load(Math.max(1, view.page - 1), false); });
    byId("rollout-next").addEventListener("click", function () { load(view.page + 1, false); });
    byId("rollout-clear").addEventListener("click", function () {
      ["rollout-programmes", "rollout-projects", "rollout-countries", "rollout-years"].forEach(function (id) {
        Array.prototype.forEach.call(byId(id).options, function (o) { o.selected = false; });
      });
      status.value = "";
      load(1);
    });
    byId("rollout-export-pdf").addEventListener("click", function () { exportAs("pdf"); });
    byId("rollout-export-png").addEventListener("click", function () { exportAs("png"); });
    load(1);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start); else start();
})();
