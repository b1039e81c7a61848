#include "wefta/router.h"

#include <algorithm>

namespace wefta {

bool Router::Handle(const std::string& pattern, HttpHandler handler) {
  if (pattern.empty() || routes_.count(pattern)) return false;
  routes_.emplace(pattern, std::move(handler));
  return true;
}

const HttpHandler* Router::GetHandler(const std::string& pattern) const {
  auto it = routes_.find(pattern);
  return it == routes_.end() ? nullptr : &it->second;
}

std::vector<std::string> Router::Patterns() const {
  std::vector<std::string> out;
  out.reserve(routes_.size());
  for (const auto& [pattern, handler] : routes_) out.push_back(pattern);
  std::sort(out.begin(), out.end());
  return out;
}

const HttpHandler* Router::Match(const std::string& path, std::string* pattern) const {
  // An exact pattern is at least as long as any folder pattern that matches the same path.
  if (!path.empty() && path.back() != '/') {
    auto it = routes_.find(path);
    if (it != routes_.end()) {
      if (pattern) *pattern = it->first;
      return &it->second;
    }
  }
  // Folder patterns: the path itself when it ends in "/", then every prefix ending in "/", longest first.
  std::string prefix = path;
  for (;;) {
    size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return nullptr;
    prefix.resize(slash + 1);
    auto it = routes_.find(prefix);
    if (it != routes_.end()) {
      if (pattern) *pattern = it->first;
      return &it->second;
    }
    if (slash == 0) return nullptr;
    prefix.resize(slash);
  }
}

}  // namespace wefta
