// web-cb's adoption list (GetData) over 5,000 tracked key-enabler initiatives with three milestones each
// and 50,000 adoption records, over loopback HTTP through the whole route (session gate, the two rights
// reads, the candidate read, the tracking pipeline, the metric-status pipeline, the rows and the answer
// written and received whole), for a reader of every scope: every initiative without a country, and
// one country through the milestone variant. Each is set beside its floor measured in the same run and
// interleaved with it: the same candidate read and the two pipelines sent straight through the client
// API, with the parts of the floor and the answer's size printed.
//
// PXQ_BENCH_TRACKED sets the number of initiatives (default 5000), PXQ_BENCH_ROWS the number of
// adoption records (default 50000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/adoption_tracking.h"
#include "apps/web-cb/models/access.h"
#include "common/loopback_answer.h"
#include "common/adoption_seed.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

namespace adoption = appshared::adoption;
using toolkit::List;
using toolkit::M;
using toolkit::Value;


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
std::string gDatabase;
int64_t gTracked = 0, gRows = 0;

void ClearTable(const std::string& table) {
  auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
  if (auto err = q->Exec()) throw std::runtime_error(err.Text());
  q->Close();
}

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  ClearTable("Initiative");
  ClearTable("MilestoneValue");
  gTracked = pxqbench::EnvInt("PXQ_BENCH_TRACKED", 5000);
  gRows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 50000);
  std::vector<M> docs;
  for (int64_t i = 0; i < gTracked; ++i) docs.push_back(pxqbench::AdoptionInitiative(i, true));
  pxqbench::InsertAll(db.C("Initiative"), docs);
  docs.clear();
  static const char* kRag[] = {"red", "amber", "green"};
  for (int64_t r = 0; r < gRows; ++r) {
    const int64_t initiative = (r / 10) % (gTracked > 0 ? gTracked : 1);  // ten records per initiative
    docs.push_back(M{{"_id", Value(toolkit::ObjectId::New())},
                     {"initiativeid", "INI-" + std::to_string(initiative)},
                     {"metricid", "metric-" + std::to_string(r % 3)},
                     {"metricname", "Metric " + std::to_string(r % 3)},
                     {"country", r % 5 == 0 ? std::string("TOTAL") : std::string(pxqbench::kAdoptionCountries[r % 6])},
                     {"year", int64_t(2023 + r % 2)},
                     {"latestrag", kRag[r % 3]}});
  }
  pxqbench::InsertAll(db.C("MilestoneValue"), docs);

  Server::AddAccount("bench_reader", {"CB_BENCH_ADOPTION"});
  for (const char* access : {"ADOPTIONMODULE", "INITIATIVE"}) {
    webcb::AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = "CB_BENCH_ADOPTION";
    m.AccessID = access;
    m.AllowStatus = true;
    m.Global.Read = m.Region.Read = m.Country.Read = true;
    if (auto err = Server::base_->AclCtx->Save(m)) throw std::runtime_error(err.Text());
  }
  gBrowser = Server::Login("bench_reader");
}

std::string Body(const std::string& geography, const std::string& country) {
  return toolkit::Jsonify(Value(M{{"Geography", geography}, {"Country", country}, {"From", ""}, {"To", ""}}));
}

size_t gAllBytes = 0, gCountryBytes = 0;

void RunRoute(benchmark::State& state, const std::string& body, size_t* bytes) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a =
        pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest("/web-cb/adoptionmodule/getdata", {gBrowser.cookie}, body));
    // Checked once the time is taken: the start of the answer names no failure.
    state.PauseTiming();
    const std::string_view text = a.Body();
    if (a.status != 200 || text.find("\"IsError\":false") == std::string_view::npos || text.size() < 1000)
      state.SkipWithError(("the list failed: " + std::string(text.substr(0, 300))).c_str());
    *bytes = a.size;
    state.ResumeTiming();
  }
}

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds.
struct Parts {
  double candidates = 0, tracking = 0, statuses = 0;
  size_t trackingRows = 0, statusRows = 0;
  int64_t runs = 0;
};
Parts gAllParts, gCountryParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::vector<mongo::Document> Stages(const List& pipe) {
  std::vector<mongo::Document> stages;
  for (const auto& stage : pipe) stages.push_back(pxqbench::Encoded(stage));
  return stages;
}

// The route's three reads on the client API: the candidates' ids (the reader's one condition, the
// type), the tracking pipeline over them and the metric-status pipeline of the country.
void RunFloor(benchmark::State& state, const std::string& geography, const std::string& country, Parts* parts) {
  const auto db = gSession.DB(gDatabase);
  mongo::FindOptions select;
  select.projection = pxqbench::Encoded(Value(M{{"InitiativeID", 1}}));
  const auto statusStages = Stages(adoption::MetricStatusPipeline(country));
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C("Initiative").Find(pxqbench::Encoded(Value(M{{"InitiativeType", "KeyEnablers"}})), select);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [found, ferr] = cur.All();
    if (ferr) state.SkipWithError(ferr.Text().c_str());
    std::vector<std::string> ids;
    ids.reserve(found.size());
    for (const auto& d : found) ids.push_back(d.GetString("InitiativeID").value_or(""));
    parts->candidates += Since(t);

    t = std::chrono::steady_clock::now();
    adoption::TrackingRequest request{geography, country, &ids};
    auto [pcur, perr] = db.C("Initiative").Aggregate(Stages(adoption::TrackingPipeline(request)));
    if (perr) state.SkipWithError(perr.Text().c_str());
    auto [rows, aerr] = pcur.All();
    if (aerr) state.SkipWithError(aerr.Text().c_str());
    parts->tracking += Since(t);
    parts->trackingRows = rows.size();

    t = std::chrono::steady_clock::now();
    auto [scur, serr] = db.C("MilestoneValue").Aggregate(statusStages);
    if (serr) state.SkipWithError(serr.Text().c_str());
    auto [lines, lerr] = scur.All();
    if (lerr) state.SkipWithError(lerr.Text().c_str());
    parts->statuses += Since(t);
    parts->statusRows = lines.size();
    ++parts->runs;
    benchmark::DoNotOptimize(lines.data());
  }
}

const std::string gAllBody = Body("ALL", "");
const std::string gCountryBody = Body("COUNTRY", "Kenya");

void BM_ListAll(benchmark::State& state) { RunRoute(state, gAllBody, &gAllBytes); }
void BM_FloorAll(benchmark::State& state) { RunFloor(state, "ALL", "", &gAllParts); }
void BM_ListCountry(benchmark::State& state) { RunRoute(state, gCountryBody, &gCountryBytes); }
void BM_FloorCountry(benchmark::State& state) { RunFloor(state, "COUNTRY", "Kenya", &gCountryParts); }

void PrintRatio(const pxqbench::RunTimes& times, const char* route, const char* floor, const Parts& p, size_t bytes,
                const char* what) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  std::printf("%s: route %.1f ms, floor %.1f ms (candidate ids %.1f ms, tracking pipeline %.1f ms for %zu rows, "
              "metric statuses %.1f ms for %zu lines), answer %.2f MB, ratio %.2f (target at most 2.00)\n",
              what, *rs * 1e3, *fs * 1e3, p.candidates / runs * 1e3, p.tracking / runs * 1e3, p.trackingRows,
              p.statuses / runs * 1e3, p.statusRows, double(bytes) / 1e6, *r);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("Adoption list over %lld tracked initiatives and %lld adoption records\n",
              static_cast<long long>(gTracked), static_cast<long long>(gRows));
  // Warm both sides once, then interleave them.
  using Bench = void (*)(benchmark::State&);
  const std::pair<const char*, Bench> benches[] = {{"BM_ListAll", BM_ListAll}, {"BM_FloorAll", BM_FloorAll},
                                                   {"BM_ListCountry", BM_ListCountry}, {"BM_FloorCountry", BM_FloorCountry}};
  for (const auto& [name, fn] : benches) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, fn] : benches)
      benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatio(times, "BM_ListAll", "BM_FloorAll", gAllParts, gAllBytes, "ALL without a country");
  PrintRatio(times, "BM_ListCountry", "BM_FloorCountry", gCountryParts, gCountryBytes, "COUNTRY with a country");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
