// web-cb's keyword search over 20,000 initiative documents and 20,000 tasks in the embedded store, over
// loopback HTTP through the whole route (session check, rights read, both finds, scoring, ranking, the
// JSON answer), the answer received as a browser receives it:
//   /web-cb/search/autocomplete  a keyword held by every initiative's project managers and by no task
//                                (suggestions cut to 50)
//   /web-cb/search/getresult     a keyword held by every initiative's problem statement and every task's
//                                description (every record a hit with a snippet)
// Each is set beside its floor measured in the same run and interleaved with it: a plain Find through the
// data layer of the same matching records (the initiatives by the route's own filter and select, then
// the tasks), with each find's time and the answer's size printed beside the ratio.
//
// PXQ_BENCH_INITIATIVES and PXQ_BENCH_TASKS set the numbers of documents (default 20000 each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/search/keyword_search.h"
#include "apps/web-cb/models/initiative.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/cursor.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_controllers/fixture.h"

namespace {

namespace search = webcb::controllers::search;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Ties the rights record to the account. Seed saves the rights under this RoleID and gives the
// account the same role, so both must use this constant.
constexpr const char* kRole = "CB_SEARCHBENCH";
// Seeded project managers read "Manager 0" to "Manager 99", while no text in Task holds the word.
// Keep it out of Task's fields, or the floor's task find starts returning records.
constexpr const char* kSuggestKeyword = "manager";
// Stands in the fixed part of ProblemStatement ("branch counters") and of a task's description
// ("staff of branch 7"), so a hit does not depend on the document's number.
constexpr const char* kResultKeyword = "branch";

// Borrows the test fixture's server outside a test run. The empty TestBody satisfies the base's
// pure virtual method, and the using lines make the listed members public, so that free functions
// here can call them as Server::Port() and the like.
struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

// Filled by Seed's login; Route sends its cookie with each request, so the session check finds a
// logged-in account.
webcb_controllers_test::Browser gBrowser;
std::vector<std::string> gIds;  // every InitiativeID, posted by both routes
int64_t gInitiatives = 0, gTasks = 0;
// Built once at the end of Seed, so that turning some ten thousand ids into JSON is not counted in
// the route's time.
std::string gSuggestBody, gResultBody;

List Texts(std::initializer_list<std::string> t) {
  List l;
  for (const auto& s : t) l.push_back(Value(s));
  return l;
}

// Two neighbouring documents share one InitiativeID: 6 and 7 both get "3", so 20,000 documents
// carry 10,000 ids. The remainders give repeated names, for example 100 different managers and 37
// deputies, and make one document in ten global.
M Initiative(int64_t i) {
  const std::string n = std::to_string(i);
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", std::to_string(i / 2)},
           {"InitiativeType", "KeyEnablers"},
           {"ProjectName", "Initiative " + n},
           {"ProjectManager", Value(Texts({"Manager " + std::to_string(i % 100), "Deputy " + std::to_string(i % 37)}))},
           {"AccountableExecutive", Value(Texts({"Executive " + std::to_string(i % 30)}))},
           {"TechnologyLead", Value(Texts({"Lead " + std::to_string(i % 40)}))},
           {"ProblemStatement", "The clients of initiative " + n + " wait too long at the branch counters of the "
                                "region, and the forms travel twice between the offices"},
           {"ProjectDescription", "What initiative " + n + " changes, and for whom"},
           {"Attachments", Value(List{Value(M{{"filename", "plan-" + n + ".pdf"}, {"description", "plan"}})})},
           {"IsGlobal", i % 10 == 0},
           {"Country", Value(Texts({"SG"}))}};
}

M Task(int64_t i) {
  const std::string n = std::to_string(i);
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"name", "Task " + n},
           {"owner", "Owner " + std::to_string(i % 300)},
           {"statement", "Why task " + n + " is needed"},
           {"description", "Train the staff of branch " + std::to_string(i % 500) + " on the new forms and the queue"}};
}

// Reads gIds, so it must be called after Seed has filled them. Both keywords are plain letters,
// which is why the escaped form can be the keyword itself.
std::string Body(const std::string& keyword) {
  return toolkit::Jsonify(Value(M{{"Keyword", keyword}, {"KeywordEscaped", keyword}, {"InitiativeType", ""},
                                  {"Initiatives", Value([] {
                                     // The lambda is called on the spot to build the list within
                                     // the initialiser. It needs no capture because gIds is at
                                     // namespace scope.
                                     List l;
                                     for (const auto& id : gIds) l.push_back(Value(id));
                                     return l;
                                   }())}}));
}

// The order matters: the server must be up before its connection is read, the rights and the
// account must exist before the login, and the ids must be collected before the bodies are built.
void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  mongo::Session session = pxqbench::OpenSession(info->Host);
  gInitiatives = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  gTasks = pxqbench::EnvInt("PXQ_BENCH_TASKS", 20000);
  // The delete carries no filter, so both collections start empty and the record counts depend on
  // the two settings alone.
  for (const char* table : {"Initiative", "Task"}) {
    auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    pxqbench::Exec(q);
  }
  std::vector<M> docs;
  docs.reserve(gInitiatives);
  for (int64_t i = 0; i < gInitiatives; ++i) docs.push_back(Initiative(i));
  pxqbench::InsertAll(session.DB(info->Database).C("Initiative"), docs);
  // Clearing keeps the vector's capacity, so the tasks reuse the room reserved for the
  // initiatives.
  docs.clear();
  for (int64_t i = 0; i < gTasks; ++i) docs.push_back(Task(i));
  pxqbench::InsertAll(session.DB(info->Database).C("Task"), docs);
  // Steps by two because two documents share an id, so each id is posted once. With 5 documents, i
  // is 0, 2 and 4 and the ids are "0", "1" and "2"; the last then belongs to one document.
  for (int64_t i = 0; i < gInitiatives; i += 2) gIds.push_back(std::to_string(i / 2));
  session.Close();

  webcb::AccessibilityModel rights;
  rights.ID = toolkit::ObjectId::New();
  rights.RoleID = kRole;
  rights.AccessID = "INITIATIVE";
  rights.AllowStatus = true;
  rights.Global.Read = true;
  if (auto err = Server::base_->AclCtx->Save(rights)) pxqbench::Fail(err.Text());
  Server::AddAccount("searchbench", {kRole});
  gBrowser = Server::Login("searchbench");
  gSuggestBody = Body(kSuggestKeyword);
  gResultBody = Body(kResultKeyword);
}

// ---- the routes ----

size_t gSuggestBytes = 0, gResultBytes = 0;

// The request is put together inside the loop and so is part of the measured time. `bytes` is
// overwritten on each pass and ends as the size of the last answer.
void Route(benchmark::State& state, const char* path, const std::string& body, size_t* bytes) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(path, {gBrowser.cookie}, body));
    // Status 200 is not enough, as the body carries its own error flag. Without this check a
    // quickly refused search would count as a fast one.
    if (a.status != 200 || a.Body().find("\"IsError\":false") == std::string_view::npos)
      state.SkipWithError("the search failed");
    *bytes = a.size;
  }
}

void BM_AutoComplete(benchmark::State& state) { Route(state, "/web-cb/search/autocomplete", gSuggestBody, &gSuggestBytes); }
void BM_GetResult(benchmark::State& state) { Route(state, "/web-cb/search/getresult", gResultBody, &gResultBytes); }

// ---- the floors: the same matching records through the data layer ----

// The floor's parts, summed over every iteration of its benchmark, in seconds.
struct Parts {
  double initiatives = 0, tasks = 0;
  int64_t runs = 0;
  // Unlike the times, these are not sums: they hold the counts of the latest run.
  size_t initiativeRows = 0, taskRows = 0;
};
Parts gSuggestParts, gResultParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The model passed to Find selects which records are read; the rows are then fetched into plain
// maps, so the time includes decoding them and not just the query. A failed find returns 0 rows
// and marks the benchmark as failed.
size_t FindAll(benchmark::State& state, const toolkit::M& settings, bool initiatives) {
  auto [cur, err] = initiatives ? Server::base_->Ctx->Find(webcb::InitiativeModel{}, settings)
                                : Server::base_->Ctx->Find(webcb::TaskModel{}, settings);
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
    // The clock is restarted so that the first find's time does not run into the second's. The
    // library's own timer spans both finds, and that total is the floor.
    t = std::chrono::steady_clock::now();
    parts->taskRows = FindAll(state, taskFind, false);
    parts->tasks += Since(t);
    ++parts->runs;
  }
}

void BM_AutoCompleteFloor(benchmark::State& state) {
  const std::string k = kSuggestKeyword;
  // Static, so the filter with its long id list is built on the first call and not inside the
  // timed loop. That call must come after Seed, since the filter takes gIds as they are then.
  static const M initiatives{
      {"select", "_id,InitiativeType,ProjectName,ProjectManager,AccountableExecutive,TechnologyLead"},
      {"where", Value(search::SuggestionFilter("KeyEnablers", gIds, k, search::SearchScope{true, true, ""}))}};
  // Seeded names and owners read "Task 5" and "Owner 5", so this find matches nothing and its time
  // is that of the search alone.
  static const M tasks{{"select", "_id,name,owner"},
                       {"where", Value(dalven::Or(dalven::Contains("name", k), dalven::Contains("owner", k)))}};
  Floor(state, initiatives, tasks, &gSuggestParts);
}

void BM_GetResultFloor(benchmark::State& state) {
  const std::string k = kResultKeyword;
  static const M initiatives{
      {"select",
       "_id,ProjectName,ProjectManager,AccountableExecutive,TechnologyLead,ProblemStatement,ProjectDescription,Attachments"},
      {"where", Value(search::ResultFilter("KeyEnablers", gIds, k))}};
  // Of the four fields the description alone holds the keyword, yet the floor tests them all.
  static const M tasks{{"select", "_id,name,owner,statement,description"},
                       {"where", Value(dalven::Or(dalven::Contains("name", k), dalven::Contains("owner", k),
                                                  dalven::Contains("statement", k), dalven::Contains("description", k)))}};
  Floor(state, initiatives, tasks, &gResultParts);
}

void Report(const pxqbench::RunTimes& times, const char* what, const char* route, const char* floor, const Parts& p,
            size_t bytes, double target) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  // A benchmark left out by a command-line filter has no times, and its line is then not printed.
  if (!r || !rs || !fs) return;
  // The sums include the warm-up round. For example, 0.26 s over 13 runs prints as 20 ms. The
  // fallback of 1 avoids a division by zero.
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
  std::printf("Keyword search over %lld initiative documents (%zu initiatives posted) and %lld tasks\n",
              static_cast<long long>(gInitiatives), gIds.size(), static_cast<long long>(gTasks));
  // Warm every side once, then interleave each route with its floor.
  for (int round = 0; round < 5; ++round) {
    // One warm-up pass and four rounds of three make 13 iterations for each benchmark. Fixed
    // counts stop the library from choosing its own, which would make the rounds uneven.
    const int n = round == 0 ? 1 : 3;
    // Registration order is the running order, so each floor follows its route directly and a slow
    // spell of the machine tends to hit both. The names must stay equal to those passed to Report.
    benchmark::RegisterBenchmark("BM_AutoComplete", BM_AutoComplete)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_AutoCompleteFloor", BM_AutoCompleteFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResult", BM_GetResult)->Unit(benchmark::kMillisecond)->Iterations(n);
    benchmark::RegisterBenchmark("BM_GetResultFloor", BM_GetResultFloor)->Unit(benchmark::kMillisecond)->Iterations(n);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The last argument is only printed as the target; missing it does not change the exit code.
  Report(times, "autocomplete", "BM_AutoComplete", "BM_AutoCompleteFloor", gSuggestParts, gSuggestBytes, 3.0);
  Report(times, "getresult", "BM_GetResult", "BM_GetResultFloor", gResultParts, gResultBytes, 8.0);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
