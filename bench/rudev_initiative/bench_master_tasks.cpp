// The master-task rebuild of one programme of 50 milestones over 10 countries, against 5,000 stored
// rows of other programmes in the embedded store, next to the baseline of the same run: the
// programme's rows read once and the same upserts and deletes issued straight on the client API.
// Prints the rebuild's time over the baseline's (target: at most 2x), with the floor beside it: the
// plain read of the programme's rows that any rebuild needs.
//
// PXQ_BENCH_RECORDS sets the number of rows of other programmes (default 5000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiative/remap.h"
#include "apps/rud-ev/models/initiative.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "rudevmastertaskbench";
constexpr const char* kTable = "MasterTask";
const std::string kProgram = "Bench programme";

struct Bench {
  pxqbench::EmbeddedStore store;
  rudev::InitiativeModel record;
  std::vector<std::pair<mongo::Document, mongo::Document>> upserts;  // the rebuild's writes: filter, $set
};

Bench* g = nullptr;

rudev::InitiativeModel Record() {
  rudev::InitiativeModel r;
  r.ProgramName = kProgram;
  r.Milestones = toolkit::NullableList<rudev::Milestone>::Empty();
  for (int m = 0; m < 50; ++m) {
    rudev::Milestone ms;
    ms.ProjectName = "Project " + std::to_string(m / 10);
    ms.Name = "Milestone " + std::to_string(m);
    ms.Country = toolkit::NullableList<std::string>::Empty();
    for (int c = 0; c < 10; ++c) ms.Country.push_back("C" + std::to_string(c));
    ms.StartDate = toolkit::Time::Date(2026, 1 + m % 12, 1);
    ms.EndDate = toolkit::Time::Date(2026, 1 + m % 12, 28);
    ms.Status = "In Progress";
    ms.Type = "Go Live";
    r.Milestones.push_back(ms);
  }
  return r;
}

void Setup() {
  g = new Bench;
  g->store.Open("rudevmastertask", kDatabase);
  const int64_t others = pxqbench::EnvInt("PXQ_BENCH_RECORDS", 5000);
  std::vector<M> docs;
  for (int64_t i = 0; i < others; ++i)
    docs.push_back(M{{"_id", "other-" + std::to_string(i)},
                     {"ProgramName", "Programme " + std::to_string(i / 50)},
                     {"ProjectName", "Project"},
                     {"TaskName", "Task " + std::to_string(i % 50)},
                     {"Country", "C" + std::to_string(i % 10)},
                     {"ProgramType", "Non-ITO"},
                     {"GoLiveDate", Value(toolkit::Time::Date(2026, 6, 1))}});
  pxqbench::InsertAll(g->store.Table(kTable), docs);
  g->record = Record();
  // Two rebuilds settle the programme: the first writes a row per milestone and country, the second
  // drops each country's own row and leaves nine rows per milestone carrying all ten countries, which
  // every later rebuild updates in place (450 upserts, nothing to delete).
  for (int i = 0; i < 2; ++i)
    if (auto err = rudev::controllers::initiative::RebuildMasterTasks(g->store.conn, g->record)) pxqbench::Fail(err.Text());
  std::vector<rudev::MasterTaskModel> rows;
  auto q = g->store.conn->NewQuery()->From(kTable)->Where(dalven::Eq("ProgramName", Value(kProgram)));
  if (auto err = appshared::ReadAll(q, &rows)) pxqbench::Fail(err.Text());
  auto plan = rudev::controllers::initiative::PlanMasterTasks(kProgram, g->record.Milestones, rows,
                                                              rudev::controllers::initiative::NewNonITOTaskID);
  if (plan.rows.size() != 450 || !plan.removed.empty()) pxqbench::Fail("the programme did not settle");
  for (const auto& row : plan.rows)
    g->upserts.emplace_back(pxqbench::Encoded(Value(M{{"_id", row.Id}})),
                            pxqbench::Encoded(Value(M{{"$set", Value(row)}})));
}

mongo::Document ProgramFilter() { return pxqbench::Encoded(Value(M{{"ProgramName", kProgram}})); }

// The programme's rows read on the client API.
void ReadProgramme(benchmark::State& state, const mongo::Collection& c) {
  auto [cur, err] = c.Find(ProgramFilter());
  if (err) state.SkipWithError(err.Text().c_str());
  auto [rows, aerr] = cur.All();
  if (aerr || rows.size() != 450) state.SkipWithError("read failed");
}

// The floor: the programme's rows read once on the client API.
void BM_ClientRead(benchmark::State& state) {
  mongo::Collection c = g->store.Table(kTable);
  for (auto _ : state) {
    ReadProgramme(state, c);
  }
}

// The baseline: the read, then the same writes the rebuild makes (an upsert of each final row's
// declared keys, the documents encoded beforehand; nothing is left to delete, so neither deletes)
// straight on the client API.
void BM_ClientUpserts(benchmark::State& state) {
  mongo::Collection c = g->store.Table(kTable);
  for (auto _ : state) {
    ReadProgramme(state, c);
    for (const auto& [id, set] : g->upserts) {
      auto [res, uerr] = c.UpdateOne(id, set, true);
      if (uerr) state.SkipWithError(uerr.Text().c_str());
    }
  }
}

void BM_Rebuild(benchmark::State& state) {
  for (auto _ : state)
    if (auto err = rudev::controllers::initiative::RebuildMasterTasks(g->store.conn, g->record))
      state.SkipWithError(err.Text().c_str());
}

}  // namespace

BENCHMARK(BM_ClientRead)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ClientUpserts)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Master-task rebuild: 50 milestones x 10 countries beside other programmes' rows\n");
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_Rebuild", "BM_ClientUpserts"))
    std::printf("rebuild / client upserts: %.2f (target at most 2)\n", *r);
  if (auto r = times.Ratio("BM_ClientRead", "BM_ClientUpserts"))
    std::printf("floor (one read of the programme's rows) / client upserts: %.2f\n", *r);
  g->store.Close();
  return 0;
}
