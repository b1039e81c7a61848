// Ratios of benchmark times measured in the same run: the console reporter, which also keeps the time of
// every benchmark, and the ratio of two of them. Header-only; each benchmark program prints its own
// ratios after RunSpecifiedBenchmarks returns.
//
//   pxqbench::RunTimes times;
//   benchmark::RunSpecifiedBenchmarks(&times);
//   if (auto r = times.Ratio("OurWrite", "BoostWrite")) std::printf("write ratio: %.2f\n", *r);
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pxqbench {

// Prints what the console reporter prints and keeps, for every benchmark function (its name without
// arguments or options), the adjusted real time of its fastest run, and the CPU time of its fastest run:
// of several repetitions the fastest counts, and aggregates and runs without iterations do not.
class RunTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations <= 0 || r.run_type == Run::RT_Aggregate) continue;
      double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [it, added] = seconds_.emplace(r.run_name.function_name, seconds);
      if (!added && seconds < it->second) it->second = seconds;
      double cpu = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [ct, cpu_added] = cpu_seconds_.emplace(r.run_name.function_name, cpu);
      if (!cpu_added && cpu < ct->second) ct->second = cpu;
    }
  }

  // The time of the fastest run of the function, in seconds; empty when it did not run.
  std::optional<double> Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end()) return std::nullopt;
    return it->second;
  }

  // The time of the function `num` over that of `den`; empty when either did not run or `den` took no time.
  std::optional<double> Ratio(const std::string& num, const std::string& den) const { return Of(seconds_, num, den); }

  // As Ratio, of the CPU times (the fastest run's) rather than the real ones: steadier on a loaded machine.
  std::optional<double> CpuRatio(const std::string& num, const std::string& den) const { return Of(cpu_seconds_, num, den); }

 private:
  static std::optional<double> Of(const std::map<std::string, double>& times, const std::string& num, const std::string& den) {
    auto n = times.find(num), d = times.find(den);
    if (n == times.end() || d == times.end() || d->second <= 0) return std::nullopt;
    return n->second / d->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_seconds_;
};

}  // namespace pxqbench
