// What the browser suites check on every page they open, as script functions a step calls in the page
// (what sticks out of its card or the window, words broken across lines, tables cut by their box), and
// the reading of a saved PDF by poppler (its text and every page rendered).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace browser_driver {

// A script function outOfCard(d, w): what sticks out of its card (a shown .panel) as the window lays the
// page out, one "card id: element (left-right, top-bottom of left-right, top-bottom)" text a line, or ""
// for nothing; a card that scrolls (a tall dialog) holds what it scrolls to, an element inside a box
// that scrolls or clips it is left to that box, and a figure's
// caption that lies over its chart counts too. What a closed <details> holds is not shown and not measured.
inline constexpr const char* kOutOfCard =
    "function outOfCard(d, w) { var out = [];"
    " function name(e) { return e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && e.className.baseVal === undefined ? '.' + String(e.className).split(' ').join('.') : ''); }"
    " function box(r) { return Math.round(r.left) + '-' + Math.round(r.right) + ', ' + Math.round(r.top) + '-' + Math.round(r.bottom); }"
    " Array.prototype.forEach.call(d.querySelectorAll('.panel'), function (p) {"
    "  if (!p.getClientRects().length) return; var pr = p.getBoundingClientRect(), ps = w.getComputedStyle(p);"
    "  if (/auto|scroll/.test(ps.overflowX + ' ' + ps.overflowY)) return;"
    "  Array.prototype.forEach.call(p.querySelectorAll('*'), function (e) {"
    "   if (!e.getClientRects().length || e.closest('details:not([open]) > :not(summary)')) return;"
    "   var r = e.getBoundingClientRect(); if (!r.width || !r.height) return;"
    "   for (var a = e.parentElement; a && a !== p; a = a.parentElement) { var s = w.getComputedStyle(a);"
    "    if (s.overflowX !== 'visible' || s.overflowY !== 'visible') return; }"
    "   if (r.right > pr.right + 1 || r.left < pr.left - 1 || r.bottom > pr.bottom + 1 || r.top < pr.top - 1)"
    "    out.push((p.id || name(p)) + ': ' + name(e) + ' (' + box(r) + ' of ' + box(pr) + ')'); });"
    "  Array.prototype.forEach.call(p.querySelectorAll('figure'), function (f) {"
    "   var c = f.querySelector('canvas'), cap = f.querySelector('figcaption'); if (!c || !cap || !c.getClientRects().length) return;"
    "   var a = c.getBoundingClientRect(), b = cap.getBoundingClientRect();"
    "   if (b.height && a.height && b.top < a.bottom - 1 && b.bottom > a.top + 1 && b.left < a.right && b.right > a.left)"
    "    out.push((p.id || name(p)) + ': the caption ' + name(cap) + ' lies over ' + name(c)); }); });"
    " return out.join('\\n'); }";

// A script function brokenWords(d, root): the words of the shown text under root that the layout breaks
// across lines ("Progra" over "m name"), one "word (element)" text a line, or "" for none. A word is a run
// of letters and digits between blanks, hyphens and slashes; its rectangles are measured in the page. What
// a closed <details> holds is left out.
inline constexpr const char* kBrokenWords =
    "function brokenWords(d, root) { var out = [], walk = d.createTreeWalker(root, NodeFilter.SHOW_TEXT);"
    " for (var n = walk.nextNode(); n; n = walk.nextNode()) {"
    "  var host = n.parentElement; if (!host || !host.getClientRects().length) continue;"
    "  if (host.closest('details:not([open]) > :not(summary)')) continue;"
    "  var re = /[^\\s\\-\\u2013\\/]+/g, m;"
    "  while ((m = re.exec(n.data))) { if (m[0].length < 2) continue; var r = d.createRange();"
    "   r.setStart(n, m.index); r.setEnd(n, m.index + m[0].length);"
    "   var tops = {}, lines = 0; Array.prototype.forEach.call(r.getClientRects(), function (c) {"
    "    if (!c.width) return; var t = Math.round(c.top); if (!tops[t]) { tops[t] = 1; lines++; } });"
    "   if (lines > 1) out.push(m[0] + ' (' + host.tagName.toLowerCase() + (host.id ? '#' + host.id : '') + ')'); } }"
    " return out.join('\\n'); }";

// A script function layoutFaults(d, w), which needs outOfCard and brokenWords beside it (kPageChecks
// holds all three): what a person at this window's width would see broken, one finding a line with the
// element and its sizes, "" for nothing. It finds what sticks out of its card (outOfCard); what passes
// the window's right edge (an element not held by a box that scrolls or clips it); a table wider than a
// box that clips it without scrolling (its right part cut away); and a word of the shown text broken
// across lines (brokenWords).
inline constexpr const char* kLayoutFaults =
    "function layoutFaults(d, w) { var out = [], edge = d.documentElement.clientWidth;"
    " function name(e) { return e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && e.className.baseVal === undefined && e.className ? '.' + String(e.className).trim().split(/\\s+/).join('.') : ''); }"
    " function held(e) { for (var a = e.parentElement; a && a !== d.body; a = a.parentElement) { var s = w.getComputedStyle(a);"
    "  if (s.overflowX !== 'visible') return a; } return null; }"
    " var card = outOfCard(d, w); if (card) out.push(card);"
    " if (d.documentElement.scrollWidth > edge + 1) out.push('the page is ' + d.documentElement.scrollWidth + ' px wide in a window of ' + edge + ' px');"
    " Array.prototype.forEach.call(d.body ? d.body.querySelectorAll('*') : [], function (e) {"
    "  if (!e.getClientRects().length || e.closest('details:not([open]) > :not(summary)')) return;"
    "  var r = e.getBoundingClientRect(); if (!r.width || !r.height || r.right <= edge + 1) return;"
    "  if (held(e) || w.getComputedStyle(e).position === 'fixed' && r.left >= edge) return;"
    "  out.push('past the window\\'s right edge: ' + name(e) + ' (' + Math.round(r.left) + '-' + Math.round(r.right) + ' of 0-' + edge + ')'); });"
    " Array.prototype.forEach.call(d.querySelectorAll('table'), function (t) {"
    "  if (!t.getClientRects().length) return; var box = held(t); if (!box) return; var s = w.getComputedStyle(box);"
    "  if (s.overflowX === 'auto' || s.overflowX === 'scroll') return;"
    "  var tr = t.getBoundingClientRect(), br = box.getBoundingClientRect();"
    "  if (tr.right > br.right + 1) out.push('a table cut by a box that does not scroll: ' + name(t) + ' (' + Math.round(tr.left) + '-' +"
    "   Math.round(tr.right) + ') in ' + name(box) + ' (' + Math.round(br.left) + '-' + Math.round(br.right) + ', overflow-x ' + s.overflowX + ')'); });"
    " var words = d.body ? brokenWords(d, d.body) : ''; if (words) out.push('words broken across lines: ' + words.split('\\n').join('; '));"
    " return out.join('\\n'); }";

// The three functions together, for a page's script.
inline std::string PageChecks() { return std::string(kOutOfCard) + "\n" + kBrokenWords + "\n" + kLayoutFaults; }

// A saved PDF read back by poppler: pdfinfo's lines of every page ("Page    1 size: ... (A4)"), the
// number of pages, the text pdftotext lays out, and each page rendered by pdftoppm at `dpi` as
// "<prefix>-<n>.png" (in page order). A tool that fails leaves its part empty.
struct PdfReading {
  std::string Info;
  int Pages = 0;
  std::string Text;
  std::vector<std::filesystem::path> Rendered;
};
PdfReading ReadPdf(const std::filesystem::path& pdf, const std::string& prefix, int dpi = 60);

// The pages of the reading that pdfinfo names A4.
int A4Pages(const PdfReading& read);

// What a reader of the PDF would miss: "" when it has a page, every page is A4 (standing or lying),
// pdftoppm rendered every page and none is blank, and its text holds each of `texts` (a table's row
// given as its cells a blank apart, "Net revenue 2026-03 1300"); otherwise each fault on a line of its own.
std::string PdfFaults(const PdfReading& read, const std::vector<std::string>& texts);

}  // namespace browser_driver
