// Showing instants in the local zone (toolkit::Time::Local, as every stored date is decoded) on four
// threads at once, beside the C library's localtime_r for the same instants: two years of daily dates,
// 300,000 on each thread, in a zone with summer time. Prints both times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "toolkit/time.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 300000;

template <class F>
double OnThreads(F&& each) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&] {
      long sum = 0;
      for (int i = 0; i < kPerThread; ++i) sum += each(i);
      if (sum == 42) std::puts("");
    });
  for (auto& t : threads) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const int64_t base = toolkit::Time::Date(2026, 1, 1).UnixSec();
  auto at = [&](int i) { return base + int64_t(i % 730) * 86400 + (i % 7) * 3600; };
  double library = 1e9, local = 1e9;
  for (int round = 0; round < 5; ++round) {
    library = std::min(library, OnThreads([&](int i) {
      time_t s = static_cast<time_t>(at(i));
      struct tm t;
      return localtime_r(&s, &t) ? long(t.tm_gmtoff) : 0L;
    }));
    local = std::min(local, OnThreads([&](int i) { return long(toolkit::Time::Unix(at(i)).Local().Offset()); }));
  }
  std::printf("local zone of %d instants on %d threads: Time::Local %.1f ms, localtime_r %.1f ms (fastest of 5 runs "
              "each), ratio %.2f\n",
              kThreads * kPerThread, kThreads, local * 1e3, library * 1e3, local / library);
  return 0;
}
