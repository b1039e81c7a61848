// What the console-tool benchmarks share: a hand timer's seconds, standard output set aside while the
// loaders print their progress lines, and the interleaved run of a loader beside its floor. Header-only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ratio.h"

namespace consoletools_bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Standard output goes to /dev/null while one lives.
class Quiet {
 public:
  Quiet() : saved_(::dup(1)) {
    std::fflush(stdout);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~Quiet() {
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int saved_;
};

// Runs the two hand-timed benchmarks, one iteration per run and `rounds` runs each, interleaved at
// random, and keeps their times in `times`.
inline void RunSideBySide(int argc, char** argv, const char* first, void (*runFirst)(benchmark::State&),
                          const char* second, void (*runSecond)(benchmark::State&), int rounds,
                          pxqbench::RunTimes* times) {
  for (auto [name, fn] : {std::pair{first, runFirst}, std::pair{second, runSecond}})
    benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(rounds);
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks(times);
}

}  // namespace consoletools_bench
