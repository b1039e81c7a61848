// The steps a walk through a month of work is made of, shared by the applications' month walks: named
// parts of driver steps whose failure names the part and the step, files the walk fetches and keeps, and
// the walk's last steps that copy the watcher's findings and the kept files into the page.
#pragma once

#include <regex>
#include <string>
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
  return "{what: " + toolkit::Quote(part + ": " + what) +
         ", wait: function (d, w) { watch(d, w); try { return (function () { " + wait +
         " })(); } catch (e) { w.__failure = String(e && e.message || e); return true; } }"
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

}  // namespace first_run_test
