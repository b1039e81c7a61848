// The initiative summary's cost over a hosted application of 100,000 initiative records in the embedded
// store (dates, a completion switch and three milestones each): the summary counts as the route computes
// them (the records the progress rule needs, their progress, one grouping), next to the baseline of the
// same run: one find of the same records and one aggregation computing the six counts directly on the
// client API. Prints the summary's time over the baseline's (target: at most 4x).
//
// PXQ_BENCH_RECORDS sets the number of records (default 100000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/summary.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Given to the store's Open and again to raw.DB in BM_ClientFindAndGroup; the two uses have to
// agree, or the baseline would read another database than the one Setup fills.
constexpr const char* kDatabase = "duvevsummarybench";
const std::string kTable = "tb_5eac000000000000000000d4_Initiative";
// A fixed clock, so the progress figures do not change with the day of the run. It lies between
// the two sets of milestone ends Record makes: those of even i ended by 1 August 2026, those of
// odd i end from 1 June 2027 on.
const toolkit::Time kNow = toolkit::Time::Date(2027, 1, 15, 8);

// State shared by Setup, both benchmarks and main; records is the count each benchmark checks its
// own result against.
struct Bench {
  pxqbench::EmbeddedStore store;
  size_t records = 0;
};

Bench* g = nullptr;

// Fields depend on i alone and cycle with different periods, so two runs store the same mix.
// Record 7 has the impact kImpacts[3], which is empty, the type kTypes[1], BANKWIDE, no completion
// and no milestones, since just the multiples of 3 keep the list. Records 6 and 7 share the
// InitiativeID "3", so a count per id would be half the count of records.
M Record(int64_t i) {
  static const char* kImpacts[] = {"High", "Medium", "Low", ""};
  static const char* kTypes[] = {"CBLED", "BANKWIDE", "OTHER"};
  List milestones;
  for (int k = 0; k < 3; ++k)
    milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(k)},
                                 {"StartDate", Value(toolkit::Time::Date(2026, 1 + k, 1))},
                                 {"EndDate", Value(toolkit::Time::Date(2026 + (i % 2), 6 + k, 1))},
                                 {"Status", "On Track"}}));
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", std::to_string(i / 2)},
           {"ProjectName", "Initiative " + std::to_string(i)},
           {"BusinessImpact", kImpacts[i % 4]},
           {"type", kTypes[i % 3]},
           {"SetAsComplete", i % 5 == 0},
           {"StartDate", Value(toolkit::Time::Date(2026, 1, 1))},
           {"FinishDate", Value(toolkit::Time::Date(2027, 6, 1))},
           {"ProjectDescription", "What initiative " + std::to_string(i) + " is about"},
           {"Milestones", Value(i % 3 == 0 ? milestones : List{})}};
}

// Has to run before the benchmarks, which read g without a check. The records are built in memory
// first and inserted in one call.
void Setup() {
  g = new Bench;
  g->store.Open("summary", kDatabase);
  const int64_t records = pxqbench::EnvInt("PXQ_BENCH_RECORDS", 100000);
  std::vector<M> docs;
  for (int64_t i = 0; i < records; ++i) docs.push_back(Record(i));
  g->records = docs.size();
  pxqbench::InsertAll(g->store.Table(kTable), docs);
}

// Turns JSON text into the encoded document the client API takes; text that does not parse goes to
// Fail.
mongo::Document Parse(const std::string& json) {
  auto [v, err] = toolkit::ParseJson(json, toolkit::JsonReadOptions{false});
  if (err) pxqbench::Fail(err.Text());
  return pxqbench::Encoded(v);
}

void BM_ClientFindAndGroup(benchmark::State& state) {
  mongo::Collection c = g->store.raw.DB(kDatabase).C(kTable);
  // Parsed once, before the timed loop. The constant _id puts the records into a single group,
  // which is why exactly one result row is expected below; an empty collection would give none.
  // Records with an empty impact add to none of the three impact sums.
  const std::vector<mongo::Document> pipeline = {Parse(R"({"$group": {"_id": 1,
      "BusinessImpactHigh": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "High"]}, 1, 0]}},
      "BusinessImpactMedium": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "Medium"]}, 1, 0]}},
      "BusinessImpactLow": {"$sum": {"$cond": [{"$eq": ["$BusinessImpact", "Low"]}, 1, 0]}},
      "CBLED": {"$sum": {"$cond": [{"$eq": ["$type", "CBLED"]}, 1, 0]}},
      "BANKWIDE": {"$sum": {"$cond": [{"$eq": ["$type", "BANKWIDE"]}, 1, 0]}},
      "Initiative": {"$sum": 1}}})")};
  for (auto _ : state) {
    auto [cur, err] = c.Find(mongo::Document());
    if (err) state.SkipWithError(err.Text().c_str());
    // Drains the cursor, so the baseline pays for transferring and holding the full set of
    // records, not just for starting the find.
    auto [rows, aerr] = cur.All();
    if (aerr || rows.size() != g->records) state.SkipWithError("find failed");
    auto [acur, gerr] = c.Aggregate(pipeline);
    if (gerr) state.SkipWithError(gerr.Text().c_str());
    auto [groups, ferr] = acur.All();
    if (ferr || groups.size() != 1) state.SkipWithError("aggregation failed");
    benchmark::DoNotOptimize(groups.data());
  }
}

void BM_SummaryCounts(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    M s = duvev::controllers::initiative::SummaryCounts(g->store.conn, kTable, {}, kNow);
    total = s.GetFloat64("Initiative");
    // The counts are also turned into JSON inside the loop, so that cost is part of the summary's
    // time.
    benchmark::DoNotOptimize(toolkit::Jsonify(Value(s)).size());
  }
  // Checked after the loop, on the last result. Initiative must equal the number of records, not
  // of distinct ids.
  if (total != double(g->records)) state.SkipWithError("wrong count");
  state.counters["records"] = total;
}

}  // namespace

BENCHMARK(BM_ClientFindAndGroup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SummaryCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Initiative summary over %zu records\n", g->records);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The ratio is printed when Ratio returns a value; the names must match the functions registered
  // above.
  if (auto r = times.Ratio("BM_SummaryCounts", "BM_ClientFindAndGroup"))
    std::printf("\nsummary counts / client-API find and grouping: %.2fx (target at most 4x)\n", *r);
  g->store.Close();
  return 0;
}
