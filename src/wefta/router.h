// Router: patterns to handlers, matched as the system expects. A pattern without a final "/" matches
// exactly that path; one with a final "/" matches that path and everything below it; "/" matches every
// path that no other pattern takes; the longest matching pattern wins. Matching is on the decoded path
// (never the query) and is case-sensitive. A pattern is registered once: later registrations of the same
// pattern are dropped without a message.
//
// Threads: written only while routes are registered (before listening), read concurrently afterwards.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "wefta/http.h"

namespace wefta {

class Router {
 public:
  // False when the pattern was already registered (nothing changes).
  bool Handle(const std::string& pattern, HttpHandler handler);
  bool HandleFunc(const std::string& pattern, HttpHandler handler) { return Handle(pattern, std::move(handler)); }
  // The handler registered under exactly this pattern; null when none.
  const HttpHandler* GetHandler(const std::string& pattern) const;
  // The handler whose pattern matches the path best; null when none matches. `pattern` receives it.
  const HttpHandler* Match(const std::string& path, std::string* pattern = nullptr) const;
  size_t Size() const { return routes_.size(); }
  // Every registered pattern, in byte order (the route table, for tests that cover every route).
  std::vector<std::string> Patterns() const;

 private:
  std::unordered_map<std::string, HttpHandler> routes_;
};

}  // namespace wefta
