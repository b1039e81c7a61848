/*
 * Copies the trimmed URI character by character, skipping the prefix segments, until the first
 * "?", from which the rest is copied whole.
 */
#include "apps/shared/page_address.h"

namespace appshared {

std::string PageAddress(std::string_view requestURI, std::string_view prefix) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t b = 0, e = requestURI.size();
  while (b < e && blank(requestURI[b])) ++b;
  while (e > b && blank(requestURI[e - 1])) --e;
  std::string uri(requestURI.substr(b, e - b));
  if (prefix.empty()) return uri;
  const std::string segment = "/" + std::string(prefix);
  std::string out;
  size_t at = 0;
  while (at < uri.size()) {
    // Only the path is rewritten; the query is kept as it is.
    if (uri[at] == '?') {
      out.append(uri, at, std::string::npos);
      break;
    }
    // Near the end of the text the compared piece is shorter than the segment and so never equal.
    if (uri.compare(at, segment.size(), segment) == 0) {
      const size_t after = at + segment.size();
      if (after == uri.size() || uri[after] == '/' || uri[after] == '?') {
        // Nothing is copied and the test runs again here, so repeated segments all go: "/p/p/a"
        // with prefix "p" gives "/a".
        at = after;
        continue;
      }
    }
    out.push_back(uri[at]);
    ++at;
  }
  return out;
}

}  // namespace appshared
