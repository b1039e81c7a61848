// The data access layer's overhead over the client API: a filtered, sorted, paged read and a $group
// aggregation of 100,000 records in the embedded store, through dalven (records decoded into typed
// rows) and directly on the client API (documents), in the same run. Prints the ratios.
#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <cstdio>
#include <filesystem>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dalven.h"
#include "mongo/session.h"

namespace bd {
// One record as the fixture writes it and the dalven read decodes it; the client side gets the
// same fields as plain documents.
struct Rec {
  std::string Id;
  std::string Code;
  std::string Name;
  int Rank = 0;
  double Score = 0;
};
// Ties the members to their stored names. The queries below spell those lower-case names by hand,
// so a changed tag needs the filters, sorts and groups changed too.
PXQ_RECORD(bd, Rec, (Id, R"(bson:"_id")")(Code, R"(bson:"code")")(Name, R"(bson:"name")")(Rank, R"(bson:"rank")")(Score, R"(bson:"score")"))
}  // namespace bd

namespace {

using toolkit::M;
using toolkit::Value;

// Has to stay a multiple of 5000: the loading loop writes only full batches, here 20 of them.
constexpr int kRecords = 100000;

struct Fixture {
  std::string folder;
  mongo::Session session;
  dalven::ConnectionPtr conn;

  Fixture() {
    folder = pxqbench::TempFolder("dalven");
    session = pxqbench::OpenSession("embedded:" + folder + "/store");
    std::vector<mongo::Document> batch;
    for (int i = 0; i < kRecords; ++i) {
      // Multiples of 7 get A, other multiples of 3 get C, the rest B: 21 is A, 9 is C, 10 is B.
      // Scores repeat every 10007 records (record 2 has 15838 % 10007 = 5831, so 583.1), so rank
      // is what settles ties in the paged sort.
      bd::Rec r{"r" + std::to_string(i), i % 7 == 0 ? "A" : (i % 3 ? "B" : "C"), "Record " + std::to_string(i), i,
                static_cast<double>((i * 7919) % 10007) / 10.0};
      batch.push_back(pxqbench::Encoded(Value(r)));
      if (batch.size() == 5000) {
        if (auto err = session.DB("bench").C("Rec").InsertMany(batch).second) pxqbench::Fail(err.Text());
        batch.clear();
      }
    }
    conn = pxqbench::Connected("embedded:" + folder + "/store", "bench");
  }
  // Both connections are closed before the folder under them is deleted.
  ~Fixture() {
    conn->Close();
    session.Close();
    std::filesystem::remove_all(folder);
  }
};

// Built on the first call and destroyed when the process exits, so the benchmarks share one loaded
// store.
Fixture& F() {
  static Fixture f;
  return f;
}

void PagedDalven(benchmark::State& s) {
  auto& f = F();
  for (auto _ : s) {
    auto [cur, err] = f.conn->NewQuery()
                          ->From("Rec")
                          ->Where(dalven::Eq("code", "B"), dalven::Gte("rank", 20000))
                          ->Order("-score", "rank")
                          ->Skip(200)
                          ->Take(50)
                          ->Cursor();
    if (err) s.SkipWithError(err.Text().c_str());
    std::vector<bd::Rec> rows;
    if (auto ferr = cur->Fetch(&rows, 0, true)) s.SkipWithError(ferr.Text().c_str());
    benchmark::DoNotOptimize(rows);
    // The client side counts the matches as well, so both sides give the page and the total.
    benchmark::DoNotOptimize(cur->Count());
  }
}

void PagedClient(benchmark::State& s) {
  auto& f = F();
  // The same two conditions as dalven's Where, parsed outside the loop so that the parsing is not
  // timed.
  mongo::Document filter = pxqbench::FromJson(R"({"$and": [{"code": "B"}, {"rank": {"$gte": 20000}}]})");
  mongo::FindOptions o;
  o.sort = pxqbench::FromJson(R"({"score": -1, "rank": 1})");
  o.skip = 200;
  o.limit = 50;
  for (auto _ : s) {
    mongo::Session copy = f.session.Clone();
    mongo::Collection c = copy.DB("bench").C("Rec");
    auto [n, cerr] = c.Count(filter);
    auto [cur, err] = c.Find(filter, o);
    auto [docs, ierr] = cur.All();
    // About 4 in 7 of the 80,000 records from rank 20000 up have code B, some 45,700, so the page
    // after 200 skipped rows is full and another size is an error.
    if (cerr || err || ierr || docs.size() != 50) s.SkipWithError("client read failed");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(docs);
    copy.Close();
  }
}

void GroupDalven(benchmark::State& s) {
  auto& f = F();
  for (auto _ : s) {
    auto [cur, err] = f.conn->NewQuery()->From("Rec")->Group("code")->Aggr("$sum", Value("$score"), "total")->Cursor();
    if (err) s.SkipWithError(err.Text().c_str());
    std::vector<M> rows;
    if (auto ferr = cur->Fetch(&rows, 0, true)) s.SkipWithError(ferr.Text().c_str());
    // The fixture writes the codes A, B and C, so there are three groups.
    if (rows.size() != 3) s.SkipWithError("wrong group count");
    benchmark::DoNotOptimize(rows);
  }
}

void GroupClient(benchmark::State& s) {
  auto& f = F();
  std::vector<mongo::Document> pipeline{pxqbench::FromJson(R"({"$group": {"_id": {"code": "$code"}, "total": {"$sum": "$score"}}})")};
  mongo::AggregateOptions o;
  o.allow_disk_use = true;
  for (auto _ : s) {
    mongo::Session copy = f.session.Clone();
    auto [cur, err] = copy.DB("bench").C("Rec").Aggregate(pipeline, o);
    auto [docs, ierr] = cur.All();
    if (err || ierr || docs.size() != 3) s.SkipWithError("client aggregation failed");
    benchmark::DoNotOptimize(docs);
    copy.Close();
  }
}

// The function names become the benchmark names that main passes to Ratio, so the two have to
// change together.
BENCHMARK(PagedDalven)->Unit(benchmark::kMillisecond);
BENCHMARK(PagedClient)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupDalven)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupClient)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  F();  // load the records before the first measurement
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("records: %d\n", kRecords);
  // dalven's time divided by the client's: 12 ms against 8 ms prints 1.50. Without a ratio the
  // line is left out.
  if (auto r = times.Ratio("PagedDalven", "PagedClient"))
    std::printf("filtered sorted paged read, dalven / client API: %.2f\n", *r);
  if (auto r = times.Ratio("GroupDalven", "GroupClient"))
    std::printf("$group aggregation,          dalven / client API: %.2f\n", *r);
  return 0;
}
