// Steps the whole-system walk and rud-ev's month share: a page's data call seen among the page's own
// requests and made again with the session (its answer no failure), a page showing no failure, every
// entry of rud-ev's top menu fetched with the session as a page of its own, and the server stopped
// through /stop from the loopback address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "month_steps.h"

namespace first_run_test {

// No failure shown on the page: a status box marked as an error that a person sees.
inline std::string NoFailureOnPage(const std::string& where) {
  return "var bad = Array.prototype.filter.call(d.querySelectorAll('.form-status.error, .error[role=alert]'), function (s) {"
         " return !s.hidden && s.offsetParent !== null && s.textContent.trim(); }).map(function (s) { return (s.id || s.className) + ': ' + s.textContent.trim(); });"
         "if (bad.length) throw new Error(" + toolkit::Quote(where + " shows a failure: ") + " + bad.join('; '));";
}

// The page asked for the data route (a request of its own, answered below 400), which the step then
// posts again with the session and the body (a JavaScript expression); the answer is no failure
// (`IsError` unset) and holds its data. `next` acts once the answer holds.
inline std::vector<std::string> DataCallSteps(const std::string& part, const std::string& what, const std::string& route,
                                              const std::string& body, const std::string& next = "") {
  return {PartStep(part, what + ": the page's data call",
                   "var e = w.performance.getEntriesByType('resource').filter(function (e) {"
                   " return (e.initiatorType === 'fetch' || e.initiatorType === 'xmlhttprequest') && new URL(e.name).pathname === '" + route + "'; })[0];"
                   "if (!e) return false; if (e.responseStatus >= 400) throw new Error('" + route + " answered ' + e.responseStatus); return true;",
                   "w.__call = null; w.fetch('" + route + "', {method: 'POST', credentials: 'same-origin', headers: {'Content-Type':"
                   " 'application/json', 'Accept': 'application/json'}, body: JSON.stringify(" + body + ")}).then(function (r) {"
                   " return r.text(); }).then(function (t) { try { w.__call = JSON.parse(t); } catch (e) { w.__call = {IsError: true,"
                   " Message: 'no JSON: ' + t.slice(0, 200)}; } }, function (e) { w.__call = {IsError: true, Message: String(e)}; });"),
          PartStep(part, what + ": the data call answered without a failure",
                   "var a = w.__call; if (!a) return false;"
                   "if (a.IsError) throw new Error('" + route + " answered IsError: ' + a.Message);"
                   "if (!('Data' in a)) throw new Error('" + route + " answered no data: ' + JSON.stringify(a).slice(0, 200)); return true;",
                   next)};
}

// rud-ev's page: its path, its own title ("<name> – Retail Banking") and no refusal or missing page.
inline std::string OnRudevPage(const std::string& path, const std::string& title) {
  return "if (/Page not (available|found)|Access denied|permission to access/i.test(d.title + ' ' + (d.body ? d.body.textContent.slice(0, 600) : '')))"
         " throw new Error('the page ' + w.location.pathname + ' says: ' + text(d).replace(/\\s+/g, ' ').slice(0, 300));"
         "if (w.location.pathname !== '" + path + "' || d.title !== " + toolkit::Quote(title + " \u2013 Retail Banking") + ") return false;";
}

// rud-ev's top menu is drawn (no message in its place); the entry of the title, as JavaScript.
inline std::string RudevMenuReady() {
  return "(function () { var n = d.getElementById('top-menu'); if (!n || !n.hasAttribute('data-loaded')) return false;"
         " var m = n.querySelector('.menu-message'); if (m) throw new Error('the menu says ' + m.textContent); return true; })()";
}
inline std::string RudevMenuEntry(const std::string& title) {
  return "Array.prototype.filter.call(d.querySelectorAll('#top-menu a'), function (a) { return a.textContent.trim() === " +
         toolkit::Quote(title) + "; })[0]";
}

// Every entry of rud-ev's top menu but the sign-out, fetched with the session: each answer a page of its
// own (status 200, a title that is neither a missing page nor a refusal, the content naming its page),
// and the entries counted into w.parent.menuPages.
inline std::vector<std::string> RudevMenuPagesSteps(const std::string& part, const std::string& next = "") {
  return {PartStep(part, "the menu's pages fetched", "return " + RudevMenuReady() + ";",
                   "var links = Array.prototype.filter.call(d.querySelectorAll('#top-menu a'), function (a) {"
                   " return !/\\/acluser\\/logout$/.test(a.getAttribute('href')); }).map(function (a) { return [a.textContent.trim(), a.getAttribute('href')]; });"
                   "w.parent.menuPages = links.length; w.__menu = null;"
                   "Promise.all(links.map(function (l) { return w.fetch(l[1], {credentials: 'same-origin'}).then(function (r) {"
                   " return r.text().then(function (t) { var title = (/<title>([^<]*)<\\/title>/.exec(t) || [])[1] || '';"
                   " var page = /data-page-title=\"([^\"]*)\"/.exec(t);"
                   " if (l[1] === '/') return r.status === 200 ? '' : l[0] + ': ' + r.status;"  // back to the portal's list
                   " return r.status === 200 && page && !/Page not found|not available|Access denied|permission to access/.test(title + ' ' + t.slice(0, 4000)) ? '' :"
                   " l[0] + ' (' + l[1] + '): ' + r.status + ' ' + title; }); }); })).then(function (bad) {"
                   " w.__menu = bad.filter(function (b) { return b; }); });"),
          PartStep(part, "no entry without its page",
                   "if (!w.__menu) return false; if (w.__menu.length) throw new Error(w.__menu.join('; '));"
                   "if (w.parent.menuPages < 10) throw new Error('the menu offers ' + w.parent.menuPages + ' pages'); return true;",
                   next)};
}

// GET /stop over a connection from the loopback address; the answer's text ("" when none came).
inline std::string StopFromLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string ask = "GET /stop HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    if (::write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace first_run_test
