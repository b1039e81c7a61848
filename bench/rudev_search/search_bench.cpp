// rud-ev's keyword search over 20,000 initiatives and 5,000 tasks in the embedded store, over loopback HTTP
// through the whole route (session check, rights read, both finds, scoring, snippets, ranking, the JSON
// answer), the answer received as a browser receives it, for a common keyword (held by every initiative's
// programme manager, or name and problem statement, and every task's description) and a rare one (one
// initiative and one task):
//   /rud-ev/search/autocomplete  (suggestions cut to 49)
//   /rud-ev/search/getresult     (every record a hit, with a snippet)
// Each is set beside its floor measured in the same run and interleaved with it: the same Contains finds
// through the data layer (the initiatives, then the tasks), with each find's time and the answer's size
// printed beside the ratio; the rest of the route's time is the decoding into rows, the scoring, the
// snippets, the ranking and the JSON answer.
//
// PXQ_BENCH_INITIATIVES and PXQ_BENCH_TASKS set the numbers of documents (default 20000 and 5000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/cursor.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "rudev_controllers/fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRole = "RB_SEARCHBENCH";
// The common keywords and the rare one (only initiative 4321 and task 1234 hold it).
constexpr const char* kSuggestKeyword = "manager";
constexpr const char* kResultKeyword = "initiative";
constexpr const char* kRareKeyword = "quokka";

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

rudev_controllers_test::Browser gBrowser;
int64_t gInitiatives = 0, gTasks = 0;
std::string gSuggestBody, gResultBody, gRareSuggestBody, gRareResultBody;

List Texts(std::initializer_list<std::string> t) {
  List l;
  for (const auto& s : t) l.push_back(Value(s));
  return l;
}

M Initiative(int64_t i) {
  const std::string n = std::to_string(i);
  const std::string rare = i == 4321 ? " Quokka" : "";
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", n},
           {"InitiativeType", "KeyEnablers"},
           {"ProgramName", "Initiative " + n + rare},
           {"ProgramManager", "Manager " + std::to_string(i % 100)},
           {"AccountableExecutive", "Executive " + std::to_string(i % 30)},
           {"TechnologyLead", "Lead " + std::to_string(i % 40)},
           {"ProblemStatement", "The clients of initiative " + n + " wait too long at the branch counters of the "
                                "region, and the forms travel twice between the offices"},
           {"ProgramDescription", "What initiative " + n + " changes, and for whom"},
           {"Attachments", Value(List{Value(M{{"filename", "plan-" + n + ".pdf"}, {"description", "plan"}})})},
           {"Milestones", Value(List{Value(M{{"Country", Value(Texts({"SG"}))}})})}};
}

M Task(int64_t i) {
  const std::string n = std::to_string(i);
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"name", "Task " + n + (i == 1234 ? " quokka" : "")},
           {"owner", "Owner " + std::to_string(i % 300)},
           {"statement", "Why task " + n + " is needed"},
           {"description", "Train the staff of branch " + std::to_string(i % 500) + " on the initiative's new forms and the queue"}};
}

std::string Body(const std::string& keyword) {
  return toolkit::Jsonify(Value(M{{"Keyword", keyword}, {"KeywordEscaped", keyword}, {"InitiativeType", ""}}));
}

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  mongo::Session session = pxqbench::OpenSession(info->Host);
  gInitiatives = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  gTasks = pxqbench::EnvInt("PXQ_BENCH_TASKS", 5000);
  for (const char* table : {"Initiative", "Task"}) {
    auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    pxqbench::Exec(q);
  }
  std::vector<M> docs;
  docs.reserve(gInitiatives);
  for (int64_t i = 0; i < gInitiatives; ++i) docs.push_back(Initiative(i));
  pxqbench::InsertAll(session.DB(info->Database).C("Initiative"), docs);
  docs.clear();
  for (int64_t i = 0; i < gTasks; ++i) docs.push_back(Task(i));
  pxqbench::InsertAll(session.DB(info->Database).C("Task"), docs);
  session.Close();

  Server::AddRole(kRole, {"rud-ev"}, false);
  Server::AddRights(kRole, "RBINITIATIVE", "", M{{"read", true}}, M(), M());
  Server::AddAccount("searchbench", {kRole});
  gBrowser = Server::Login("searchbench");
  gSuggestBody = Body(kSuggestKeyword);
  gResultBody = Body(kResultKeyword);
  gRareSuggestBody = Body(kRareKeyword);
  gRareResultBody = Body(kRareKeyword);
}

// ---- the routes ----

size_t gSuggestBytes = 0, gResultBytes = 0, gRareSuggestBytes = 0, gRareResultBytes = 0;

void Route(benchmark::State& state, const char* path, const std::string& body, size_t* bytes) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(path, {gBrowser.cookie}, body));
    if (a.status != 200 || a.Body().find("\"IsError\":false") == std::string_view::npos)
      state.SkipWithError("the search failed");
    *bytes = a.size;
  }
}

void BM_AutoComplete(benchmark::State& state) { Route(state, "/rud-ev/search/autocomplete", gSuggestBody, &gSuggestBytes); }
void BM_GetResult(benchmark::State& state) { Route(state, "/rud-ev/search/getresult", gResultBody, &gResultBytes); }
void BM_AutoCompleteRare(benchmark::State& state) {
  Route(state, "/rud-ev/search/autocomplete", gRareSuggestBody, &gRareSuggestBytes);
}
void BM_GetResultRare(benchmark::State& state) { Route(state, "/rud-ev/search/getresult", gRareResultBody, &gRareResultBytes); }

// ---- the floors: the same matching records through the data layer ----

// The floor's parts, summed over every iteration of its benchmark, in seconds.
struct Parts {
  double initiatives = 0, tasks = 0;
  int64_t runs = 0;
  size_t initiativeRows = 0, taskRows = 0;
};
Parts gSuggestParts, gResultParts, gRareSuggestParts, gRareResultParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

size_t FindAll(benchmark::State& state, const toolkit::M& settings, bool initiatives) {
  auto [cur, err] = initiatives ? Server::base_->Ctx->Find(rudev::InitiativeModel{}, settings)
                                : Server::base_->Ctx->Find(rudev::TaskModel{}, settings);
  if (err || !cur) {
    state.SkipWithError("the find failed");
    return 0;
  }
  std::vector<M> rows;
  if (cur->Fetch(&rows, 0, true)) state.SkipWithError("the fetch failed");
  return rows.size();
}

void Floor(benchmark::State& state, const M& initiativeFind, const M& taskFind, Parts* parts) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    parts->initiativeRows = FindAll(state, initiativeFind, true);
    parts->initiatives += Since(t);
    t = std::chrono::steady_clock::now();
    parts->taskRows = FindAll(state, taskFind, false);
    parts->tasks += Since(t);
    ++parts->runs;
  }
}

// The finds each route makes: the initiatives by the four-field alternative (and, for the results, the
// seven-field one), then the tasks.
dalven::FilterPtr FourOf(const std::string& k) {
  return dalven::Or(dalven::Contains("ProgramName", k), dalven::Contains("ProgramManager", k),
                    dalven::Contains("AccountableExecutive", k), dalven::Contains("TechnologyLead", k));
}

void SuggestFloor(benchmark::State& state, const std::string& k, Parts* parts) {
  const M initiatives{{"select", "_id,ProgramName,ProgramManager,AccountableExecutive,TechnologyLead"},
                      {"where", Value(dalven::And(dalven::Filters{FourOf(k)}))}};
  const M tasks{{"select", "_id,name,owner"},
                {"where", Value(dalven::Or(dalven::Contains("name", k), dalven::Contains("owner", k)))}};
  Floor(state, initiatives, tasks, parts);
}

void ResultFloor(benchmark::State& state, const std::string& k, Parts* parts) {
  dalven::Filters seven;
  for (const char* f : {"ProgramName", "ProgramManager", "AccountableExecutive", "TechnologyLead", "ProblemStatement",
                        "ProgramDescription", "Attachments.filename"})
    seven.push_back(dalven::Contains(f, k));
  const M initiatives{{"where", Value(dalven::And(FourOf(k), dalven::Or(seven)))}};
  const M tasks{{"where", Value(dalven::Or(dalven::Contains("name", k), dalven::Contains("owner", k),
                                           dalven::Contains("statement", k), dalven::Contains("description", k)))}};
  Floor(state, initiatives, tasks, parts);
}

void BM_AutoCompleteFloor(benchmark::State& state) { SuggestFloor(state, kSuggestKeyword, &gSuggestParts); }
void BM_GetResultFloor(benchmark::State& state) { ResultFloor(state, kResultKeyword, &gResultParts); }
void BM_AutoCompleteRareFloor(benchmark::State& state) { SuggestFloor(state, kRareKeyword, &gRareSuggestParts); }
void BM_GetResultRareFloor(benchmark::State& state) { ResultFloor(state, kRareKeyword, &gRareResultParts); }

void Report(const pxqbench::RunTimes& times, const char* what, const char* route, const char* floor, const Parts& p,
            size_t bytes, double target) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  std::printf("%s: route %.1f ms, floor %.1f ms (initiatives %.1f ms for %zu records, tasks %.1f ms for %zu records, "
              "means over the floor's runs), answer %.1f KiB, ratio %.2f (target at most %.2f)\n",
              what, *rs * 1e3, *fs * 1e3, p.initiatives / runs * 1e3, p.initiativeRows, p.tasks / runs * 1e3, p.taskRows,
              bytes / 1024.0, *r, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("Keyword search over %lld initiatives and %lld tasks\n", static_cast<long long>(gInitiatives),
              static_cast<long long>(gTasks));
  // Warm every side once, then interleave each route with its floor.
  for (int round = 0; round < 5; ++round) {
    const int n = round == 0 ? 1 : 3;
    benchmark::RegisterBenchmark("BM_AutoComplete", BM_AutoComplete)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_AutoCompleteFloor", BM_AutoCompleteFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResult", BM_GetResult)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResultFloor", BM_GetResultFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_AutoCompleteRare", BM_AutoCompleteRare)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_AutoCompleteRareFloor", BM_AutoCompleteRareFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResultRare", BM_GetResultRare)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResultRareFloor", BM_GetResultRareFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  Report(times, "autocomplete", "BM_AutoComplete", "BM_AutoCompleteFloor", gSuggestParts, gSuggestBytes, 3.0);
  Report(times, "getresult", "BM_GetResult", "BM_GetResultFloor", gResultParts, gResultBytes, 8.0);
  Report(times, "autocomplete (rare keyword)", "BM_AutoCompleteRare", "BM_AutoCompleteRareFloor", gRareSuggestParts,
         gRareSuggestBytes, 3.0);
  Report(times, "getresult (rare keyword)", "BM_GetResultRare", "BM_GetResultRareFloor", gRareResultParts,
         gRareResultBytes, 8.0);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
