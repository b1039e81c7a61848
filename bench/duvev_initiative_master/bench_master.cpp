// The initiative master grid's page over a hosted application of 100,000 initiatives in the embedded
// store: a filtered, sorted page of 50 rows with its total and the updater columns, as the grid's data
// route reads it (InitiativeMasterPage with the conditions of GridRequestConditions), next to the same
// find and count directly on the client API in the same run. Prints the page's time over the client's.
//
// PXQ_BENCH_INITIATIVES sets the number of initiatives (default 100000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/filter_builder.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using pxqbench::Fail;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The application's records and the users live in two databases on the same host, each reached
// through a connection of its own.
constexpr const char* kDatabase = "duvevmasterbench";
constexpr const char* kAclDatabase = "duvevmasterbenchacl";
// Used in the table name, in the group name of the seeded users and as an argument of
// InitiativeMasterPage, so the three stay in step.
const std::string kApp = "5eac000000000000000000d4";
const std::string kTable = "tb_" + kApp + "_Initiative";
// Project names holding "7", sorted by project name, 50 a page, the third page.
constexpr const char* kRequest = R"({"Skip": 100, "Take": 50, "Sort": [{"Field": "ProjectName", "Dir": "asc"}],
  "Filter": {"Logic": "and", "Filters": [{"Field": "ProjectName", "Operator": "contains", "Value": "7"},
                                         {"Field": "NOTUSED", "Operator": "eq", "Value": "NOTGENERATEEXCEL"}]}})";

// Filled by Setup before the benchmarks start, then shared by them and main.
struct Bench {
  pxqbench::EmbeddedStore store;  // its connection is the application database's
  dalven::ConnectionPtr acl;
  // Decoded once from kRequest; both benchmarks take their filter from here, so they select the
  // same records.
  duvev::controllers::GridConditions grid;
  // Stays -1 until BM_MasterPage has run, and main prints it after the runs.
  int64_t total = -1;
};
Bench* g = nullptr;

void Setup() {
  g = new Bench;
  g->store.Open("master", kDatabase);
  g->acl = pxqbench::Connected(g->store.host, kAclDatabase);
  const int64_t count = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 100000);
  std::vector<M> docs;
  docs.reserve(count);
  for (int64_t i = 0; i < count; ++i) {
    // Multiplying by 7919 scatters the names, so insertion order is not the sort order: with
    // 100000 records, i = 1 gives "Initiative 7919" and i = 13 gives 102947 % 100000, "Initiative
    // 2947". As 7919 shares no factor with 100000, each number occurs once. Each third record,
    // from 0 on, has GENERATEEXCEL in created_by.
    M d{{"_id", Value(toolkit::ObjectId::New())},
        {"InitiativeID", std::to_string(i)},
        {"ProjectName", "Initiative " + std::to_string(i * 7919 % count)},
        {"ProjectManager", "Manager " + std::to_string(i % 100)},
        {"ProjectManagerID", Value(List{Value("m" + std::to_string(i % 100))})},
        {"Region", Value(List{Value("ASEAN")})},
        {"Country", Value(List{Value(i % 2 ? "SG" : "IN")})},
        {"LifeCycleId", "LC" + std::to_string(i % 5)},
        {"updated_by", "u" + std::to_string(i % 20)},
        {"created_by", i % 3 ? "" : "GENERATEEXCEL"}};
    docs.push_back(std::move(d));
  }
  pxqbench::InsertAll(g->store.Table(kTable), docs);
  // The login ids u0 to u19 are the values updated_by cycles through, so each initiative's updater
  // has a user record.
  std::vector<M> users;
  for (int i = 0; i < 20; ++i)
    users.push_back(M{{"_id", "u" + std::to_string(i)}, {"loginid", "u" + std::to_string(i)},
                      {"fullname", "User " + std::to_string(i)}, {"groups", Value(List{Value("SS_APP_" + kApp + "_EDITOR")})}});
  pxqbench::InsertAll(g->store.raw.DB(kAclDatabase).C("acl_users"), users);
  toolkit::M req;
  // A request that does not decode, or that gives no filter, ends the run here, before anything is
  // timed.
  if (toolkit::Unjson(kRequest, &req)) Fail("request does not decode");
  g->grid = duvev::controllers::InitiativeMasterController::GridRequestConditions(req);
  if (g->grid.Failed() || !g->grid.Filter) Fail("the request gives no filter");
}

// The offset 100 and size 50 are literals that repeat Skip and Take of kRequest; a change there
// has to be made here and in the baseline too. The page check needs at least 150 matches: with 100
// initiatives at most 19 names hold a 7, and the run reports an error.
void BM_MasterPage(benchmark::State& state) {
  for (auto _ : state) {
    auto [page, err] = duvev::controllers::InitiativeMasterPage(g->store.conn, g->acl, kTable, kApp, dalven::Filters{g->grid.Filter},
                                                                g->grid.Sort, 100, 50);
    if (err) state.SkipWithError(err.Text().c_str());
    const M m = page.AsM();
    if (m.Get("Data").Len() != 50) state.SkipWithError("not a page of 50");
    g->total = m.GetInt("Total");
    // Encoding the page as JSON is timed along with reading it.
    benchmark::DoNotOptimize(toolkit::Jsonify(page).size());
  }
}

// Filter and sort are built and encoded before the loop, so the baseline times just the find, the
// fetch of its rows and the count. The filter goes through the store layer's own builder from the
// same conditions the page gets, while the sort is written by hand and must mirror the request's
// ProjectName ascending.
void BM_ClientFindAndCount(benchmark::State& state) {
  auto fb = dalven::dbc::mongo::NewFilterBuilder();
  fb->AddFilter(dalven::Filters{g->grid.Filter});
  auto [cond, berr] = fb->Build();
  if (berr) Fail(berr.Text());
  const mongo::Document filter = pxqbench::Encoded(cond);
  const mongo::Document sort = pxqbench::Encoded(Value(M{{"ProjectName", Value(int64_t{1})}}));
  mongo::Collection c = g->store.raw.DB(kDatabase).C(kTable);
  for (auto _ : state) {
    mongo::FindOptions o;
    o.sort = sort;
    o.skip = 100;
    o.limit = 50;
    auto [cur, err] = c.Find(filter, o);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [rows, aerr] = cur.All();
    if (aerr || rows.size() != 50) state.SkipWithError("not a page of 50");
    // Counts with the filter alone, without skip or limit, to match the Total the page reports
    // beside its 50 rows.
    auto [n, cerr] = c.Count(filter);
    if (cerr) state.SkipWithError(cerr.Text().c_str());
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

BENCHMARK(BM_ClientFindAndCount)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_MasterPage)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Printed after the runs because the total comes from the last page read; the cast fits the
  // int64_t to the %lld format.
  std::printf("\nmatching initiatives: %lld\n", static_cast<long long>(g->total));
  if (auto r = times.Ratio("BM_MasterPage", "BM_ClientFindAndCount"))
    std::printf("master page / client find and count: %.2fx (target at most 2x)\n", *r);
  // The user connection points at the store's host, so it is closed before the store.
  g->acl->Close();
  g->store.Close();
  delete g;
  return 0;
}
