// web-cb's initiative master grid data (/web-cb/initiativemaster/initiativemasterdata) over 20,000
// initiative documents, over loopback HTTP through the whole route (session check, audit entry, rights
// read, the read of every document, the JSON answer), the answer received as a browser receives it. Set
// beside its floor measured in the same run and interleaved with it: the finds the route must make on the
// client API, one after the other (the rights rows of the session's roles on "INITIATIVE", then every
// document of "Initiative"), with each find's time and the answer's size printed beside the ratio.
//
// Beside it the grid's page as its script asks for it (one page of 50 by project name, with the count),
// set beside the same reads on the client API.
//
// PXQ_BENCH_INITIATIVES sets the number of documents (default 20000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/models/access.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRole = "CB_MASTERBENCH";
constexpr const char* kRoute = "/web-cb/initiativemaster/initiativemasterdata";

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase, gAclDatabase;
int64_t gCount = 0;
size_t gAnswerBytes = 0;

List Texts(std::initializer_list<std::string> t) {
  List l;
  for (const auto& s : t) l.push_back(Value(s));
  return l;
}

// One document as the editor stores it: the mapping, owners, geography, dates, figures, two milestones
// and a key metric.
M Document(int64_t i) {
  const std::string n = std::to_string(i);
  List milestones;
  for (int m = 0; m < 2; ++m)
    milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(m)},
                                 {"StartDate", Value(toolkit::Time::Date(2025, 1 + m, 1))},
                                 {"EndDate", Value(toolkit::Time::Date(2025, 3 + m, 1))},
                                 {"Country", Value(Texts({"SG"}))}, {"Completed", m == 0},
                                 {"CompletedDate", Value(toolkit::Time())}, {"Seq", double(m)}}));
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", std::to_string(i / 2)},
           {"ProjectName", "Initiative " + n},
           {"LifeCycleId", "LC" + std::to_string(i % 5)},
           {"SubLifeCycleId", ""},
           {"SCCategory", "SC" + std::to_string(i % 4)},
           {"BusinessDriverId", "BD" + std::to_string(i % 7)},
           {"BusinessDriverImpact", i % 3 ? "High" : "Low"},
           {"EX", i % 2 == 0},
           {"OE", i % 3 == 0},
           {"StartDate", Value(toolkit::Time::Date(2025, 1, 1 + int(i % 28)))},
           {"FinishDate", Value(toolkit::Time::Date(2026, 1, 1 + int(i % 28)))},
           {"ProblemStatement", "Why initiative " + n + " matters to the clients of the bank"},
           {"ProjectDescription", "What initiative " + n + " changes, and for whom"},
           {"ProjectManager", Value(Texts({"Manager " + std::to_string(i % 100)}))},
           {"BusinessImpact", "Medium"},
           {"InvestmentId", "INV-" + n},
           {"AccountableExecutive", Value(Texts({"Executive " + std::to_string(i % 30)}))},
           {"TechnologyLead", Value(Texts({"Lead " + std::to_string(i % 40)}))},
           {"ProgressCompletion", double(i % 100)},
           {"PlannedCost", 1000.0 * double(i % 500)},
           {"IsGlobal", i % 10 == 0},
           {"Region", Value(Texts({"ASA"}))},
           {"Country", Value(Texts({"SG", "IN"}))},
           {"type", "CBLED"},
           {"InitiativeType", "KeyEnablers"},
           {"Milestones", Value(milestones)},
           {"KeyMetrics", Value(List{Value(M{{"BMId", "BM" + std::to_string(i % 50)}, {"Name", "Metric"},
                                             {"DirectIndirect", int64_t(1)}, {"SCYear", int64_t(2025)}})})},
           {"updated_by", "u" + std::to_string(i % 20)},
           {"updated_date", Value(toolkit::Time::Date(2025, 6, 1))}};
}

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gAclDatabase = Server::base_->AclCtx->Connection->Info()->Database;
  gSession = pxqbench::OpenSession(info->Host);
  gCount = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  {
    auto q = Server::base_->Ctx->Connection->NewQuery()->From("Initiative")->Delete();
    pxqbench::Exec(q);
  }
  std::vector<M> docs;
  docs.reserve(gCount);
  for (int64_t i = 0; i < gCount; ++i) docs.push_back(Document(i));
  pxqbench::InsertAll(gSession.DB(gDatabase).C("Initiative"), docs);
  webcb::AccessibilityModel rights;
  rights.ID = toolkit::ObjectId::New();
  rights.RoleID = kRole;
  rights.AccessID = "INITIATIVE";
  rights.AllowStatus = true;
  rights.Global.Read = true;
  if (auto err = Server::base_->AclCtx->Save(rights)) pxqbench::Fail(err.Text());
  Server::AddAccount("masterbench", {kRole});
  gBrowser = Server::Login("masterbench");
}

void BM_Route(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(kRoute, {gBrowser.cookie}, "{}"));
    if (a.status != 200 || a.size < 1000 || a.Body().front() != '[') state.SkipWithError("the grid failed");
    gAnswerBytes = a.size;
  }
}

// The floor's parts, summed over every iteration of the floor benchmark, in seconds.
struct Parts {
  double rights = 0, documents = 0;
  int64_t runs = 0;
};
Parts gParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_Floor(benchmark::State& state) {
  const auto acl = gSession.DB(gAclDatabase).C("acl_accessibility");
  const auto initiatives = gSession.DB(gDatabase).C("Initiative");
  const mongo::Document rightsFilter =
      pxqbench::Encoded(Value(M{{"roleid", M{{"$in", Value(Texts({kRole}))}}}, {"accessid", "INITIATIVE"}}));
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = acl.Find(rightsFilter);
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gParts.rights += Since(t);
    t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = initiatives.Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      auto [docs, ferr] = cur.All();
      if (ferr || int64_t(docs.size()) != gCount) state.SkipWithError("not every document");
      n += docs.size();
    }
    gParts.documents += Since(t);
    ++gParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

// One page as the grid's script asks for it: 50 documents sorted by project name, a page in the middle.
const std::string kPageAsk = R"({"Page": 150, "PageSize": 50, "Sort": "ProjectName", "Desc": false, "Filter": ""})";
size_t gPageBytes = 0;

void BM_PageRoute(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a =
        pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(kRoute, {gBrowser.cookie}, kPageAsk));
    if (a.status != 200 || a.Body().find("\"Total\":" + std::to_string(gCount)) == std::string_view::npos)
      state.SkipWithError("the page failed");
    gPageBytes = a.size;
  }
}

// The page's floor: the rights rows, then the same two pipelines on the client API (the page, the count).
void BM_PageFloor(benchmark::State& state) {
  const auto acl = gSession.DB(gAclDatabase).C("acl_accessibility");
  const auto initiatives = gSession.DB(gDatabase).C("Initiative");
  const mongo::Document rightsFilter =
      pxqbench::Encoded(Value(M{{"roleid", M{{"$in", Value(Texts({kRole}))}}}, {"accessid", "INITIATIVE"}}));
  const std::vector<mongo::Document> page = {
      pxqbench::Encoded(Value(M{{"$match", M()}})),
      pxqbench::Encoded(Value(M{{"$sort", M{{"ProjectName", int64_t(1)}, {"_id", int64_t(1)}}}})),
      pxqbench::Encoded(Value(M{{"$skip", int64_t(149 * 50)}})), pxqbench::Encoded(Value(M{{"$limit", int64_t(50)}}))};
  const std::vector<mongo::Document> count = {
      pxqbench::Encoded(Value(M{{"$match", M()}})),
      pxqbench::Encoded(Value(M{{"$group", M{{"_id", Value()}, {"n", M{{"$sum", int64_t(1)}}}}}}))};
  for (auto _ : state) {
    size_t n = 0;
    for (const auto* pipe : {&page, &count}) {
      auto [cur, err] = initiatives.Aggregate(*pipe);
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    auto [cur, err] = acl.Find(rightsFilter);
    if (err) state.SkipWithError(err.Text().c_str());
    n += cur.All().first.size();
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_PageRoute", BM_PageRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_PageFloor", BM_PageFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 4; ++round) {
    benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_PageRoute", BM_PageRoute)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_PageFloor", BM_PageFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Route", "BM_Floor");
  auto rs = times.Seconds("BM_Route"), fs = times.Seconds("BM_Floor");
  if (r && rs && fs) {
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("initiative master data (%lld documents, %.1f MiB answer): route %.1f ms, floor %.1f ms (rights rows "
                "%.2f ms, every document %.1f ms, means over the floor's runs), ratio %.2f (target at most 2.00)\n",
                static_cast<long long>(gCount), gAnswerBytes / 1048576.0, *rs * 1e3, *fs * 1e3,
                gParts.rights / runs * 1e3, gParts.documents / runs * 1e3, *r);
  }
  auto pr = times.Ratio("BM_PageRoute", "BM_PageFloor");
  auto prs = times.Seconds("BM_PageRoute"), pfs = times.Seconds("BM_PageFloor");
  if (pr && prs && pfs)
    std::printf("initiative master page (page 150 of 50 by project name, of %lld documents, %.1f KiB answer): route "
                "%.1f ms, floor %.1f ms (the rights rows, the page's and the count's pipelines), ratio %.2f (target at "
                "most 2.00)\n",
                static_cast<long long>(gCount), gPageBytes / 1024.0, *prs * 1e3, *pfs * 1e3, *pr);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
