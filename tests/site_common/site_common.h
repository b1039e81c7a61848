// What the applications' site fixtures for page tests (tests/duvev_site, tests/webcb_site) share: the
// temporary folder with the repository's views linked into it, the embedded store's connections, the
// accounts and roles of the access-control database, and the driver pages the site serves to headless
// Chromium. Helpers throw std::runtime_error on failure: a site that cannot be set up fails its test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace site_common {

// The repository's folder (PXQ_SOURCE_DIR, as ctest sets it, or the folder the fixture was built from).
std::string SourceDir(const std::string& builtFrom);
// A new temporary folder "/tmp/pxq-site-XXXXXX".
std::string MakeRoot();
// Writes the text to the file, making its folders.
void Write(const std::filesystem::path& file, const std::string& text);
// The file's bytes ("" when it cannot be read).
std::string ReadBytes(const std::filesystem::path& file);
// A copy of the folder tree of `from` whose files are links to the repository's files, so that the
// site can add files and folders without touching the repository. `ownFolders` (top-level names) are
// made empty instead.
void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::vector<std::string>& ownFolders = {});
// A connected connection to the database of the embedded store at `host`.
dalven::ConnectionPtr Connect(const std::string& host, const std::string& database);

// The first password of the portal administrator, from the password file the portal's first start
// writes into the embedded store's folder; "" when there is none.
std::string ReadAdminPassword(const std::string& storeFolder);

// Stores an enabled basic-login user in "acl_users" (id "site-" + loginID, the password in the access
// control's hashed form), replacing an earlier user of the same login id.
void AddUser(const dalven::ConnectionPtr& acl, const std::string& loginID, const std::string& password,
             const std::vector<std::string>& groups, const std::string& fullName = "");
// Stores a role ("acl_groups") when none of that id exists yet: enabled, with the title and no grants.
void AddGroup(const dalven::ConnectionPtr& acl, const std::string& groupID, const std::string& title = "",
              bool isPartOfAdmin = false);

// Keeps a driver page and gives its id; DriverPageRoute serves it at "<route>?id=<id>".
std::string KeepPage(const std::string& html);
toolkit::Value DriverPageRoute(wefta::WebContext& k);

// Script helpers of the shared agenda panel's driver steps (#agenda-body): rowsOf(d, driver) the rows
// of a driver, names(d, driver) their item names joined by "|", type(w, row, selector, text) an input
// typed into, button(row, class) a row's button, saved(d) whether the status says the agenda is saved,
// rowspan(d) the category cell's row span as the first row of `driver` holds it.
std::string AgendaStepHelpersJs(const std::string& driver);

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

// The pixels of a PNG file within `tolerance` of the colour (each channel), and those not near white.
struct PixelCount {
  size_t Matching = 0;
  size_t Inked = 0;
  size_t Total = 0;
};
PixelCount CountPixels(const std::filesystem::path& png, int red, int green, int blue, int tolerance = 12);

// A script function outOfCard(d, w): what sticks out of its card (a shown .panel) as the window lays the
// page out, one "card id: element (left-right, top-bottom of left-right, top-bottom)" text a line, or ""
// for nothing; an element inside a box that scrolls or clips it is left to that box, and a figure's
// caption that lies over its chart counts too. What a closed <details> holds is not shown and not measured.
inline constexpr const char* kOutOfCard =
    "function outOfCard(d, w) { var out = [];"
    " function name(e) { return e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.className && e.className.baseVal === undefined ? '.' + String(e.className).split(' ').join('.') : ''); }"
    " function box(r) { return Math.round(r.left) + '-' + Math.round(r.right) + ', ' + Math.round(r.top) + '-' + Math.round(r.bottom); }"
    " Array.prototype.forEach.call(d.querySelectorAll('.panel'), function (p) {"
    "  if (!p.getClientRects().length) return; var pr = p.getBoundingClientRect();"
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

}  // namespace site_common
