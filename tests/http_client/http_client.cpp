/*
 * Plays the browser's part against a loopback server and adjusts an App for such tests. Every
 * request goes through Exchange, which reads and updates the cookie in the caller's Browser, so
 * consecutive calls with one Browser share a session. PostMultipart only encodes the form through
 * MultipartBody before handing it on. Capture swaps a file descriptor of the whole process, so it
 * also catches what other threads print. GateOnlyTheControllersRegistered takes a snapshot, so it
 * has to run after the controllers under test are registered and before the probes.
 */
#include "http_client/http_client.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "toolkit/json.h"
#include "wefta/app.h"
#include "wefta/web_context.h"
#include "wefta/http_client.h"

namespace http_test_client {

namespace {

// Gives an empty string when the file cannot be opened.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A name inside a quoted Content-Disposition parameter, escaped as browsers escape it.
std::string QuotedName(const std::string& name) {
  std::string out;
  for (char c : name) {
    // These three characters would end the quoted value or the header line. All others, the
    // percent sign included, pass unchanged.
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

bool AnyPartHolds(const Form& form, const std::string& text) {
  for (const auto& [k, v] : form.values)
    if (k.find(text) != std::string::npos || v.find(text) != std::string::npos) return true;
  for (const auto& f : form.files)
    if (f.content.find(text) != std::string::npos || f.filename.find(text) != std::string::npos ||
        f.field.find(text) != std::string::npos)
      return true;
  return false;
}

}  // namespace

Answer Exchange(Browser& b, int port, const std::string& method, const std::string& target, const std::string& body,
                const std::string& contentType) {
  wefta_test::Client c(port);
  std::vector<std::string> headers;
  // The stored cookie is a complete header line, so it is added as it stands.
  if (!b.cookie.empty()) headers.push_back(b.cookie);
  if (!body.empty()) headers.push_back("Content-Type: " + contentType);
  wefta_test::Response r = c.Do(method, target, headers, body);
  std::string token = wefta_test::SetCookieValue(r, "WeftaSessionId");
  // An answer that sets no session cookie leaves the stored one in place.
  if (!token.empty()) b.cookie = "Cookie: WeftaSessionId=" + token;
  Answer a;
  a.status = r.status;
  a.location = r.headers.Get("Location");
  a.body = r.body;
  if (!r.body.empty()) {
    auto [v, err] = toolkit::ParseJson(r.body);
    // A body that is not JSON is no failure: `json` keeps its default and the raw text stays in
    // `body`.
    if (!err) a.json = v;
  }
  return a;
}

Capture::Capture(int fd) : fd_(fd) {
  // Text already buffered must reach the real stream first, or it would end up in the capture
  // file.
  std::fflush(fd == 1 ? stdout : stderr);
  char tmpl[] = "/tmp/http-client-capture-XXXXXX";
  int out = ::mkstemp(tmpl);
  if (out < 0) throw std::runtime_error("mkstemp failed");
  file_ = tmpl;
  // The duplicate is the only way back to the original stream. A `saved_` of 0 or more also marks
  // the capture as running.
  saved_ = ::dup(fd_);
  ::dup2(out, fd_);
  ::close(out);
}

Capture::~Capture() { Stop(); }

std::string Capture::Stop() {
  // A second call, such as the destructor's after an explicit Stop, finds -1 and gives an empty
  // string.
  if (saved_ < 0) return std::string();
  // What was printed during the capture may still be buffered, so it is flushed while the
  // descriptor still leads to the file.
  std::fflush(fd_ == 1 ? stdout : stderr);
  ::dup2(saved_, fd_);
  ::close(saved_);
  saved_ = -1;
  std::string text = ReadWhole(file_);
  std::remove(file_.c_str());
  return text;
}

std::pair<std::string, std::string> MultipartBody(const Form& form) {
  std::string boundary = "----pxqFormBoundary7MA4YWxkTrZu0gW";
  // A boundary occurring inside a part would cut that part short. Each try puts a new number into
  // the text, the first being "----pxqFormBoundary0x7MA4YWxk", until no part holds it.
  for (int n = 0; AnyPartHolds(form, boundary); ++n) boundary = "----pxqFormBoundary" + std::to_string(n) + "x7MA4YWxk";
  std::string body;
  for (const auto& [k, v] : form.values)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedName(k) + "\"\r\n\r\n" + v + "\r\n";
  for (const auto& f : form.files)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedName(f.field) + "\"; filename=\"" +
            QuotedName(f.filename) + "\"\r\nContent-Type: " + f.type + "\r\n\r\n" + f.content + "\r\n";
  // The two dashes at the end close the body. A form without parts consists of this line alone.
  body += "--" + boundary + "--\r\n";
  return {body, "multipart/form-data; boundary=" + boundary};
}

Answer PostMultipart(Browser& b, int port, const std::string& target, const Form& form) {
  auto [body, type] = MultipartBody(form);
  return Exchange(b, port, "POST", target, body, type);
}

void GateOnlyTheControllersRegistered(wefta::App& app) {
  wefta::RouteGateOf gate = app.RouteGate();
  if (!gate) return;
  // The route settings name a controller by its type name without "controller", lower-cased.
  std::set<std::string> registered;
  for (const auto& [name, controller] : app.Controllers()) {
    std::string segment = name;
    const std::string suffix = "controller";
    // "homecontroller" becomes "home"; a name without the suffix is kept whole.
    if (segment.size() >= suffix.size() && segment.compare(segment.size() - suffix.size(), suffix.size(), suffix) == 0)
      segment.resize(segment.size() - suffix.size());
    registered.insert(segment);
  }
  // The old gate and the set are captured by value. The new gate can therefore call the old one
  // and not itself, and controllers registered later are not in the set and get nullopt.
  app.SetRouteGate([gate, registered](wefta::WebContext& k) -> std::optional<toolkit::Value> {
    if (!registered.count(k.Config.ControllerName)) return std::nullopt;
    return gate(k);
  });
}

}  // namespace http_test_client
