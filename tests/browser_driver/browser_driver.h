// Page tests in a real browser: headless Chromium, kept off the network, opens a driver page served by
// the test's own server. The driver page loads the application's page in a frame of the same origin and
// runs a list of steps against it; each step waits until its condition holds in the frame's document
// and then acts (fills a form, clicks). When the last step has acted and its final condition holds, the
// frame's markup is copied into the driver page as text, which is what --dump-dom prints, and the
// title becomes "DONE". A step that waits in vain ends the run with the title "FAILED at step <n>: <what>".
//
// Steps are JavaScript object literals with the members
//   what:  a short description, shown on failure
//   wait:  function (d, w) -> bool, d the frame's document, w its window (optional: true)
//   act:   function (d, w), run once wait holds (optional)
// for example
//   {what: 'login form', wait: function (d) { return d.getElementById('username'); },
//    act: function (d) { d.getElementById('username').value = 'ann'; d.forms[0].submit(); }}
#pragma once

#include <string>
#include <vector>

namespace browser_driver {

// The Chromium program, or "" when none is installed (tests then skip).
std::string ChromiumPath();

// Runs headless Chromium on the URL with the extra flags (such as "--dump-dom" or
// "--screenshot=<file>") and gives its standard output. The profile is a fresh temporary folder.
// When the URL is a loopback server's ("http://127.0.0.1:<port>/...") and the flags name no proxy of
// their own, every request the pages send is recorded on its way (request_recorder.h) and the running
// test's requests, of all its runs, are written into CorpusFolder()/<application>/<suite>.<test>.jsonl
// after each run. PXQ_RECORD_REQUESTS=0 in the environment switches the recording off.
std::string RunChromium(const std::string& url, const std::string& extra = "--dump-dom");

// Runs headless Chromium on the URL as RunChromium does, but drives it over its debugging pipe in real
// time with a page of `width` x `height` CSS pixels: whenever the page calls window.pxqPicture(name),
// the window is photographed into the folder `pictures` as "<name>.png" (parts of letters, digits,
// "-", "_" and "." joined by "/", which makes folders of `pictures`) and then the page's window.pxqPictureTaken() is called, so that the page can
// wait for its picture. The run ends once the page's title is "DONE" or begins with "FAILED", or after
// `seconds`; it gives the page's markup as --dump-dom prints it ("" when there was no page).
std::string RunChromiumWithPictures(const std::string& url, const std::string& extra, const std::string& pictures,
                                    int width, int height, int seconds = 600);

// The same without the recorder.
std::string RunChromiumDirect(const std::string& url, const std::string& extra = "--dump-dom");

// The folder of the request corpus: PXQ_REQUEST_CORPUS_DIR of the environment, else the build's
// request-corpus folder ("" when neither is set: nothing is recorded).
std::string CorpusFolder();

// The HTML of a driver page that opens `startURL` in its frame and runs the steps in order. Each wait
// is tried every 50 ms for at most `waitMillis`.
std::string DriverPage(const std::string& startURL, const std::vector<std::string>& steps, int waitMillis = 8000);

// The text the driver page copied from the frame, taken from Chromium's --dump-dom output ("" when the
// run did not get that far). Entities of the copy are decoded.
std::string SeenMarkup(const std::string& dumpedDom);

// The failure title of a run, or "" when every step ran. A run whose steps never started (a script
// error in a step) or stopped short of the last one is a failure too.
std::string FailureOf(const std::string& dumpedDom);

// The value of the first attribute `name` in the dumped markup (steps leave their findings as attributes
// of the driver page's body), "" when there is none.
std::string BodyAttribute(const std::string& dumpedDom, const std::string& name);

// The body of a step's wait that clicks, one after another, every visible button of the page whose label
// starts with "New " (within the elements `scope` selects), and holds once each click has shown a visible
// heading, legend, caption or title that begins with the button's label ("New role" shows the form
// "New role"), or a status or alert that says something new (why the form cannot open). Until then the page's body names the button it waits for (data-new-button); the labels
// clicked are kept in the frame's window as __newButtonsDone. With none on the page it never holds.
inline std::string EveryNewButtonWorks(const std::string& scope = "body") {
  return "var visible = function (e) { return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0; };"
         "var buttons = function () { return Array.prototype.filter.call(d.querySelectorAll(" + ("'" + scope + " button'") +
         "), function (b) { return /^New /.test(b.textContent.trim()) && visible(b) && !b.disabled; }); };"
         "var s = w.__newButtons;"
         "if (!s) { var labels = []; buttons().forEach(function (b) { var t = b.textContent.trim(); if (labels.indexOf(t) < 0) labels.push(t); });"
         " if (!labels.length) { d.body.setAttribute('data-new-button', '(none on the page)'); return false; } s = w.__newButtons = {labels: labels, i: 0, clicked: false}; }"
         "if (s.i >= s.labels.length) { w.__newButtonsDone = s.labels.join(', '); w.__newButtons = null; d.body.removeAttribute('data-new-button'); return true; }"
         "var label = s.labels[s.i]; d.body.setAttribute('data-new-button', label);"
         "var said = function () { return Array.prototype.filter.call(d.querySelectorAll('[role=status], [role=alert]'), visible)"
         ".map(function (e) { return e.textContent.trim(); }).filter(Boolean).join(' | '); };"
         "if (!s.clicked) { var b = buttons().filter(function (x) { return x.textContent.trim() === label; })[0];"
         " if (!b) return false; s.clicked = true; s.said = said(); b.click(); return false; }"
         "var now = said(), shown = (now && now !== s.said) ||"
         " Array.prototype.some.call(d.querySelectorAll('h1, h2, h3, h4, legend, caption, [id$=title]'), function (h) {"
         " return visible(h) && h.textContent.trim().indexOf(label) === 0; });"
         "if (shown) { s.i++; s.clicked = false; } return false;";
}

}  // namespace browser_driver
