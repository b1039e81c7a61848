// The steps a walk through a month of work is made of, shared by the applications' month walks: named
// parts of driver steps whose failure names the part and the step, files the walk fetches and keeps, and
// the walk's last steps that copy the watcher's findings and the kept files into the page, and the PDF
// the walk kept rendered by pdftoppm with its pages read back.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "walk_fixture.h"

namespace first_run_test {

// One part of the month: its name (shown on failure with the step's) and its steps.
struct MonthPart {
  std::string name;
  std::vector<std::string> steps;
};

// A step of a part: "<part>: <step>" names it. A wait that throws ends the walk at once with its message
// (the driver reports the failure of an act with its text, while a throwing wait only counts as "not yet").
inline std::string PartStep(const std::string& part, const std::string& what, const std::string& wait,
                     const std::string& act = "") {
  return "{what: " + toolkit::Quote(part + ": " + what) + ", " +
         WatchedWait(part + ": " + what, "try { return (function () { " + wait +
                                             " })(); } catch (e) { w.__failure = String(e && e.message || e); return true; }") +
         ", act: function (d, w) { if (w.__failure) { var m = w.__failure; w.__failure = null;"
         " d.body.setAttribute('data-month-failure', " + toolkit::Quote(part + ": " + what + ": ") + " + m); throw new Error(m); } " +
         act + " }}";
}

// The walk's failure: the step whose check did not hold, with its message, as the step wrote it into the
// page (the driver may report a later step's time-out instead); otherwise the driver's own report.
inline std::string MonthFailure(const std::string& failure, const std::string& seen) {
  if (failure.empty()) return failure;
  std::smatch m;
  if (std::regex_search(seen, m, std::regex("data-month-failure=\"([^\"]*)\""))) return "FAILED: " + m[1].str();
  return failure;
}

// The sign-in page with no warning about a refused page.
inline constexpr const char* kNoWarning =
    "if (w.location.pathname === '/main/auth/login' && /NotAllowed|permission/.test(w.location.search + ' ' + text(d)))"
    " throw new Error('the sign-in page warns: ' + decodeURIComponent(w.location.search));";

// The act that reads the file the link (a JavaScript expression) points to and keeps it, base64, as the
// walk's file `name`; ReadFileStep waits for it. The walk's last step writes the kept files into the
// page it ends on (data-file-<name>), where FileOf finds them.
inline std::string FetchFile(const std::string& name, const std::string& href) {
  return "w.parent.files = w.parent.files || {}; w.fetch(" + href + ", {credentials: 'same-origin'}).then(function (r) {"
         " if (!r.ok) throw new Error('the file answered ' + r.status); return r.arrayBuffer(); }).then(function (b) {"
         " var bytes = new Uint8Array(b), t = ''; for (var i = 0; i < bytes.length; i++) t += String.fromCharCode(bytes[i]);"
         " w.parent.files['" + name + "'] = w.btoa(t); }).catch(function (e) { w.parent.files['" + name + "'] = 'failed: ' + e; });";
}
inline std::string ReadFileStep(const std::string& part, const std::string& name, const std::string& act = "") {
  return PartStep(part, "the " + name + " read",
                  "var f = w.parent.files && w.parent.files['" + name + "']; if (typeof f !== 'string') return false;"
                  "if (f.indexOf('failed') === 0) throw new Error(f); return true;",
                  act);
}

// The opening and the close of a script that fills a workbook the walk read (base64 in argv[1]) into
// argv[2]: `ws` its first sheet, `filled` the rows the script fills in between.
inline constexpr const char* kPyOpenWalkWorkbook = R"PY(import base64, sys, openpyxl
raw = base64.b64decode(open(sys.argv[1]).read())
open(sys.argv[1] + ".xlsx", "wb").write(raw)
wb = openpyxl.load_workbook(sys.argv[1] + ".xlsx")
ws = wb.active
filled = 0
)PY";
inline constexpr const char* kPySaveFilledWorkbook = R"PY(wb.save(sys.argv[2])
print("filled" if filled > 0 else "nothing to fill")
)PY";

// The tab (a [role=tab] button) opened: it is selected and its panel shown with no "Loading"
// placeholder in what it shows, as JavaScript; and the act that opens it.
inline std::string TabShown(const std::string& tab) {
  return "var t = d.getElementById(" + toolkit::Quote(tab) + "); if (!t || t.getAttribute('aria-selected') !== 'true') return false;"
         " var p = d.getElementById(t.getAttribute('aria-controls')); return !!p && !p.hidden && !/Loading/.test(p.innerText);";
}
inline std::string TabClick(const std::string& tab) { return "d.getElementById(" + toolkit::Quote(tab) + ").click();"; }

// The steps that open each of the page's tabs in turn (the step before opens the first: TabClick), the
// walk looking at each; the last step's act is `then`.
inline std::vector<std::string> TabSteps(const std::string& part, const std::string& page, const std::vector<std::string>& tabs,
                                         const std::string& then = "") {
  std::vector<std::string> steps;
  for (size_t i = 0; i < tabs.size(); ++i)
    steps.push_back(PartStep(part, page + ", its tab " + tabs[i], TabShown(tabs[i]), i + 1 < tabs.size() ? TabClick(tabs[i + 1]) : then));
  return steps;
}

// A page the month's work does not go through, opened at its address so that the walk looks at it (its
// picture and the layout checks, once `ready` holds on it); `act` and `then`, when given, show what the
// page holds only on asking (a search), the look coming again once `then` holds; then each of its `tabs`
// opened in turn.
struct PageToLookAt {
  std::string what, address, ready, act = "", then = "";
  std::vector<std::string> tabs = {};
};
inline MonthPart PagesToLookAt(const std::string& part, const std::vector<PageToLookAt>& pages) {
  MonthPart p{part, {}};
  for (const PageToLookAt& page : pages) {
    const std::string path = page.address.substr(0, page.address.find('#'));
    const std::string first = page.tabs.empty() ? "" : TabClick(page.tabs.front());
    p.steps.push_back(PartStep(part, "the address of " + page.what, "return true;", "go(w, " + toolkit::Quote(page.address) + ");"));
    p.steps.push_back(PartStep(part, page.what, "if (w.location.pathname !== " + toolkit::Quote(path) + ") return false; " + page.ready,
                               page.then.empty() ? page.act + first : page.act + " window.lookedAt = null;"));
    if (!page.then.empty()) p.steps.push_back(PartStep(part, page.what + ", asked", page.then, first));
    for (auto& s : TabSteps(part, page.what, page.tabs)) p.steps.push_back(std::move(s));
  }
  return p;
}

// The steps of the parts, in order, after the watcher; the last records the watcher's findings.
inline std::vector<std::string> StepsOf(const std::vector<MonthPart>& month) {
  std::vector<std::string> steps = {kWatcher};
  for (const auto& p : month) steps.insert(steps.end(), p.steps.begin(), p.steps.end());
  steps.push_back(Step("the walk's end", "return true;",
                       "d.body.setAttribute('data-problems', JSON.stringify(window.problems));"
                       "Object.keys(w.parent.files || {}).forEach(function (n) { d.body.setAttribute('data-file-' + n, w.parent.files[n]); });"));
  steps.push_back(Step("done", "return d.body.hasAttribute('data-problems');"));
  return steps;
}

// The file `name` the walk kept (base64), written into `to`; false when the walk kept none.
inline bool FileOf(const std::string& seen, const std::string& name, const fs::path& to) {
  const std::string mark = "data-file-" + name + "=\"";
  const size_t at = seen.find(mark);
  if (at == std::string::npos) return false;
  const size_t from = at + mark.size(), end = seen.find('"', from);
  WriteFile(to, seen.substr(from, end - from));
  return true;
}

// A text the walk kept as its file `name` as it stands ("" when the walk kept none).
inline std::string KeptText(const std::string& seen, const std::string& name) {
  const std::string mark = "data-file-" + name + "=\"";
  const size_t at = seen.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  return seen.substr(from, seen.find('"', from) - from);
}

// The PDF kept in `b64` (base64) written to `pdf` and rendered by pdftoppm with its `options` (the format,
// "-png" or none for PPM; a resolution; pages) into `prefix`-N files; "" or what went wrong, in pdftoppm's words.
inline std::string RenderPdf(const fs::path& b64, const fs::path& pdf, const std::string& options, const fs::path& prefix) {
  const fs::path out = pdf.string() + ".pdftoppm.out";
  const std::string render = "base64 -d " + b64.string() + " > " + pdf.string() + " && pdftoppm " + options + " " + pdf.string() +
                             " " + prefix.string() + " > " + out.string() + " 2>&1";
  if (std::system(render.c_str()) != 0) return "pdftoppm failed: " + ReadFile(out);
  return "";
}

// What poppler reads of the PDF: the text pdftotext lays out ("" when it fails), and the number of its
// pages and of those pdfinfo names A4.
struct PdfPages {
  std::string Text;
  int Pages = 0;
  int A4 = 0;
};
inline PdfPages ReadPdfPages(const fs::path& pdf) {
  const browser_driver::PdfReading read = browser_driver::ReadPdf(pdf, pdf.string() + "-page");
  return PdfPages{read.Text, read.Pages, browser_driver::A4Pages(read)};
}

// The pages pdftoppm wrote for `prefix` with the extension (".ppm", ".png"), in page order.
inline std::vector<fs::path> PagesOf(const fs::path& prefix, const std::string& extension) {
  std::vector<std::pair<int, fs::path>> pages;
  const std::string stem = prefix.filename().string() + "-";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(prefix.parent_path(), ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(stem, 0) != 0 || e.path().extension() != extension) continue;
    const std::string number = n.substr(stem.size(), n.size() - stem.size() - extension.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    pages.emplace_back(std::stoi(number), e.path());
  }
  std::sort(pages.begin(), pages.end());
  std::vector<fs::path> out;
  for (auto& p : pages) out.push_back(p.second);
  return out;
}

// A page pdftoppm rendered as a binary PPM (P6, 8 bits): its size and its pixels, three bytes each.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  size_t Pixels() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};
inline Picture ReadPpm(const fs::path& file) {
  Picture p;
  std::istringstream in(ReadFile(file));
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  if (magic != "P6" || max != 255 || p.width <= 0 || p.height <= 0) return Picture{};
  in.get();
  p.rgb.resize(p.Pixels() * 3);
  in.read(p.rgb.data(), static_cast<std::streamsize>(p.rgb.size()));
  if (static_cast<size_t>(in.gcount()) != p.rgb.size()) return Picture{};
  return p;
}
// The pixels within `tolerance` steps of the colour "#rrggbb" in each channel.
inline size_t PixelsNear(const Picture& p, const std::string& colour, int tolerance = 10) {
  const int want[3] = {std::stoi(colour.substr(1, 2), nullptr, 16), std::stoi(colour.substr(3, 2), nullptr, 16),
                       std::stoi(colour.substr(5, 2), nullptr, 16)};
  size_t n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    bool near = true;
    for (int c = 0; c < 3 && near; ++c) near = std::abs(static_cast<unsigned char>(p.rgb[i + c]) - want[c]) <= tolerance;
    n += near ? 1 : 0;
  }
  return n;
}
// The pixels that are not white (the page's paper).
inline size_t InkedPixels(const Picture& p) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
    n += (static_cast<unsigned char>(p.rgb[i]) < 240 || static_cast<unsigned char>(p.rgb[i + 1]) < 240 ||
          static_cast<unsigned char>(p.rgb[i + 2]) < 240) ? 1 : 0;
  return n;
}

}  // namespace first_run_test
