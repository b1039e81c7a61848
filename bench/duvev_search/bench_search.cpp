// The keyword search's cost over a hosted application of 20,000 initiatives (three stored documents
// each, with milestones and attachments) and 5,000 tasks in the embedded store: the result search
// (GetResult's grouping query, task query, scoring and ranking, and the answer written as JSON) and the
// suggestions (AutoComplete's work likewise), each for a common and a rare keyword, next to the
// baseline of the same run: an unfiltered find of both collections through the client API. Prints each
// search's time over the baseline's.
//
// PXQ_BENCH_INITIATIVES sets the number of initiatives (default 20000), PXQ_BENCH_TASKS the number of
// tasks (default 5000), PXQ_BENCH_LISTED the number of initiatives the suggestions are drawn from
// (default 2000, the first document of each of the first ones).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/search/keyword_search.h"
#include "apps/duv-ev/controllers/base/result_info.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using duvev::controllers::SearchUser;
using pxqbench::EnvInt;
using pxqbench::InsertAll;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "duvevsearchbench";
const std::string kInitiatives = "tb_5eac000000000000000000c3_Initiative";
const std::string kTasks = "tb_5eac000000000000000000c3_Task";
// Every project manager's text holds it; one initiative's project name holds the rare one.
constexpr const char* kCommon = "manager";
constexpr const char* kRare = "initiative 1234 ";

struct Bench {
  pxqbench::EmbeddedStore store;
  std::vector<toolkit::ObjectId> listed;
  size_t documents = 0;
  size_t tasks = 0;
  SearchUser reader;
};

Bench* g = nullptr;

M InitiativeDocument(int64_t i, int copy, const toolkit::ObjectId& id) {
  static const char* kCountries[] = {"SG", "IN", "MY", "KE", "AE", "HK"};
  std::string n = std::to_string(i);
  List milestones, attachments;
  for (int k = 0; k < 3; ++k)
    milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(k)},
                                 {"Owner", "Owner " + std::to_string((i + k) % 300)},
                                 {"OwnerID", Value(List{Value("u" + std::to_string((i + k) % 300))})},
                                 {"Status", "On Track"}}));
  for (int k = 0; k < 2; ++k)
    attachments.push_back(Value(M{{"filename", "plan-" + n + "-" + std::to_string(k) + ".pdf"},
                                  {"Description", "attachment"}}));
  return M{{"_id", Value(id)},
           {"InitiativeID", "INI-" + n},
           {"InitiativeType", i % 10 == 0 ? "SupportingEnablers" : "KeyEnablers"},
           {"InvestmentId", "INV" + n},
           {"ProjectName", "Initiative " + n + " revision " + std::to_string(copy)},
           {"ProjectManager", "Manager " + std::to_string(i % 100)},
           {"ProjectManagerID", Value(List{Value("m" + std::to_string(i % 100))})},
           {"AccountableExecutive", "Executive " + std::to_string(i % 50)},
           {"TechnologyLead", "Lead " + std::to_string(i % 70)},
           {"Sponsor", "Sponsor " + std::to_string(i % 30)},
           {"ProblemStatement", "The problem this initiative solves is the slow handling of case " + n +
                                    " across the branches of the region"},
           {"ProjectDescription", "A description of the work of initiative " + n + " with its many steps"},
           {"IsGlobal", i % 7 == 0},
           {"Region", Value(List{Value("ASEAN")})},
           {"Country", Value(List{Value(kCountries[i % 6])})},
           {"Attachments", Value(attachments)},
           {"Milestones", Value(milestones)}};
}

void Setup() {
  g = new Bench;
  g->store.Open("search", kDatabase);

  int64_t initiatives = EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  int64_t tasks = EnvInt("PXQ_BENCH_TASKS", 5000);
  int64_t listed = EnvInt("PXQ_BENCH_LISTED", 2000);
  std::vector<M> docs;
  for (int64_t i = 0; i < initiatives; ++i)
    for (int copy = 0; copy < 3; ++copy) {
      toolkit::ObjectId id = toolkit::ObjectId::New();
      if (copy == 0 && i < listed) g->listed.push_back(id);
      docs.push_back(InitiativeDocument(i, copy, id));
    }
  g->documents = docs.size();
  InsertAll(g->store.Table(kInitiatives), docs);
  docs.clear();
  for (int64_t i = 0; i < tasks; ++i)
    docs.push_back(M{{"_id", Value(toolkit::ObjectId::New())},
                     {"name", "Task " + std::to_string(i) + " of the manager"},
                     {"owner", "Owner " + std::to_string(i % 300)},
                     {"statement", "Statement of task " + std::to_string(i)},
                     {"description", "What task " + std::to_string(i) + " is about"}});
  g->tasks = docs.size();
  InsertAll(g->store.Table(kTasks), docs);
  g->reader.GlobalRead = true;
}

void BM_ClientFind(benchmark::State& state) {
  mongo::Database db = g->store.raw.DB(kDatabase);
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& table : {kInitiatives, kTasks}) {
      auto [cur, err] = db.C(table).Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      auto [rows, aerr] = cur.All();
      if (aerr) state.SkipWithError(aerr.Text().c_str());
      n += rows.size();
      benchmark::DoNotOptimize(rows.data());
    }
    if (n != g->documents + g->tasks) state.SkipWithError("wrong count");
  }
}

// The answer as the route writes it.
size_t Written(const Value& data) {
  duvev::controllers::ResultInfo r;
  r.Data = data;
  return toolkit::Jsonify(Value(r)).size();
}

void GetResult(benchmark::State& state, const std::string& keyword) {
  size_t groups = 0;
  for (auto _ : state) {
    auto [data, err] = duvev::controllers::SearchKeywordResults(g->store.conn, kInitiatives, kTasks, {}, keyword, g->reader);
    if (err) state.SkipWithError(err.Text().c_str());
    groups = data.Get("ListID").Len();
    benchmark::DoNotOptimize(Written(Value(data)));
  }
  state.counters["groups"] = double(groups);
}

void AutoComplete(benchmark::State& state, const std::string& keyword) {
  size_t hits = 0;
  for (auto _ : state) {
    auto [list, err] = duvev::controllers::SuggestKeywords(g->store.conn, kInitiatives, kTasks, "KeyEnablers", g->listed,
                                                           keyword, g->reader);
    if (err) state.SkipWithError(err.Text().c_str());
    hits = list.Len();
    benchmark::DoNotOptimize(Written(duvev::controllers::HitsValue(list)));
  }
  state.counters["suggestions"] = double(hits);
}

void BM_GetResult_common(benchmark::State& state) { GetResult(state, kCommon); }
void BM_GetResult_rare(benchmark::State& state) { GetResult(state, kRare); }
void BM_AutoComplete_common(benchmark::State& state) { AutoComplete(state, kCommon); }
void BM_AutoComplete_rare(benchmark::State& state) { AutoComplete(state, kRare); }

}  // namespace

BENCHMARK(BM_ClientFind)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_GetResult_common)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_GetResult_rare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AutoComplete_common)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_AutoComplete_rare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Keyword search over %zu initiative documents and %zu tasks; suggestions drawn from %zu initiatives\n",
              g->documents, g->tasks, g->listed.size());
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\nsearch time / unfiltered client-API find of both collections\n");
  for (const char* name : {"BM_GetResult_common", "BM_GetResult_rare", "BM_AutoComplete_common", "BM_AutoComplete_rare"})
    if (auto r = times.Ratio(name, "BM_ClientFind")) std::printf("  %-24s %6.2fx\n", name + 3, *r);
  g->store.Close();
  delete g;
  return 0;
}
