// What the grid surveys share: a route asked once over loopback HTTP as its page asks it, the answer's
// size and time printed against the 1 MB a page's answer should stay within.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "common/loopback_answer.h"

namespace gridsurvey {

struct Route {
  const char* path;
  const char* body;  // the JSON body the page posts
  const char* what;  // what the answer holds
};

inline void PrintHeading(const char* title) {
  std::printf("%s (a page's answer: within 1 MB)\n", title);
  std::printf("%-48s %6s %12s %9s  %s\n", "route", "status", "bytes", "ms", "what");
}

// Asks the route once with the session's cookie line and prints its row.
inline void Measure(int port, const std::string& cookie, const Route& r) {
  const auto t = std::chrono::steady_clock::now();
  pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(port, pxqbench::PostRequest(r.path, {cookie}, r.body));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  std::printf("%-48s %6d %12zu %9.1f  %s%s\n", r.path, a.status, a.size, ms, r.what, a.size > 1000000 ? "  (past 1 MB)" : "");
}

}  // namespace gridsurvey
