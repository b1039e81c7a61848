// JSON encode and decode of a ~1 MB document of nested maps and lists: our writer and reader against
// Boost.JSON's serialize and parse of the same data, in the same run. Prints the ratios.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>

#include "common/ratio.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

toolkit::M MakeDoc() {
  toolkit::M doc;
  toolkit::List initiatives;
  for (int i = 0; i < 3000; ++i) {
    toolkit::M ini;
    ini.Set("_id", "INI-" + std::to_string(i))
        .Set("ProjectName", "Initiative <" + std::to_string(i) + "> & co")
        .Set("Progress", i * 0.37)
        .Set("Budget", static_cast<long>(i) * 1000)
        .Set("IsActive", i % 2 == 0);
    toolkit::List milestones;
    for (int j = 0; j < 4; ++j) {
      toolkit::M ms;
      ms.Set("Name", "Milestone " + std::to_string(j)).Set("Seq", j).Set("Completed", j * 25.5);
      milestones.push_back(toolkit::Value(ms));
    }
    ini.Set("Milestones", toolkit::Value(milestones));
    initiatives.push_back(toolkit::Value(ini));
  }
  doc.Set("Data", toolkit::Value(initiatives)).Set("Total", 3000);
  return doc;
}

const toolkit::M& Doc() {
  static toolkit::M d = MakeDoc();
  return d;
}
const std::string& Text() {
  static std::string t = toolkit::Jsonify(toolkit::Value(Doc()));
  return t;
}
const boost::json::value& BoostDoc() {
  static boost::json::value v = boost::json::parse(Text());
  return v;
}

void OurWrite(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(toolkit::Jsonify(toolkit::Value(Doc())));
  s.SetBytesProcessed(s.iterations() * Text().size());
}
void BoostWrite(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(boost::json::serialize(BoostDoc()));
  s.SetBytesProcessed(s.iterations() * Text().size());
}
void OurRead(benchmark::State& s) {
  for (auto _ : s) {
    toolkit::M m;
    benchmark::DoNotOptimize(toolkit::Unjson(Text(), &m));
  }
  s.SetBytesProcessed(s.iterations() * Text().size());
}
void BoostRead(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(boost::json::parse(Text()));
  s.SetBytesProcessed(s.iterations() * Text().size());
}
BENCHMARK(OurWrite);
BENCHMARK(BoostWrite);
BENCHMARK(OurRead);
BENCHMARK(BoostRead);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("document size: %zu bytes\n", Text().size());
  if (auto r = times.Ratio("OurWrite", "BoostWrite"))
    std::printf("write ratio (ours / Boost.JSON): %.2f (target <= 1.5)\n", *r);
  if (auto r = times.Ratio("OurRead", "BoostRead"))
    std::printf("read ratio  (ours / Boost.JSON): %.2f (target <= 2.0)\n", *r);
  return 0;
}
