// web-cb's metric validation over loopback HTTP through the whole route: the key-metric list with its
// unopened notices (GetData) and the value grid of one metric over 43 geographies (the whole bank, 3
// major regions and 39 countries) and 24 months (GetDataList), in a store of about 100,000 staged rows.
// Each is set beside its floor measured in the same run and interleaved with it: the client-API reads the
// route must make, one after the other, with the floor's parts printed:
//   list: the year's categories, the notices grouped by metric, name and kind, the owner and finance
//         notices;
//   grid: the region master in its order, the category holding the metric, and that metric's staged
//         rows of the year by the indexed fields ("bmid", "year").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
constexpr int kCategories = 10;
constexpr int kMetrics = 97;    // 97 metrics x 43 geographies x 24 months: 100,104 staged rows
constexpr int kCountries = 39;  // with the whole bank and 3 major regions: 43 lines
constexpr int kMonths = 24;     // January of the year before to December of the year
const char* const kRegions[] = {"GCNA", "ASA", "AME"};
// BM7 is metric j = 6 in Seed, which puts it in the seventh category, SC7. The grid request and
// its floor both take the id from here, so they read the same metric.
const std::string kMetric = "BM7";

// The using-declarations give the fixture's members public access, so the free functions below can
// call them as Server::Post and the like. The empty TestBody only completes the fixture; no test
// is run through it.
struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

// Seed fills these before a benchmark reads them. The browser carries the login for the route
// side, the session and database name serve the floor side.
webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
size_t gStagedRows = 0;

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// An empty list returns early because MongoDB refuses an insert of no documents. A failed insert
// is handed to Fail with the driver's text.
void Insert(const mongo::Database& db, const std::string& table, const std::vector<mongo::Document>& docs) {
  if (docs.empty()) return;
  if (auto err = db.C(table).InsertMany(docs).second) pxqbench::Fail(err.Text());
}

void Seed() {
  // Has to come first: the host and database name below are read through base_, so that the
  // floor's own session reads the same store as the route.
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  // The empty filter matches each document of a table. Left-over categories could change the line
  // counts that RunRoute checks, and left-over staged rows would make the store larger than the
  // count main prints.
  for (const char* t : {"Region", "BusinessMetricsDataTemp", "BusinessMetricsNotification"})
    db.C(t).DeleteMany(mongo::Document());
  db.C("cb_" + std::to_string(kYear) + "_BusinessDriverL1").DeleteMany(mongo::Document());

  std::vector<mongo::Document> docs;
  // Pairs of geography code and major region: the whole bank, then 39 countries, then the three
  // major regions, 43 in all. Only the countries also get a document in Region.
  std::vector<std::pair<std::string, std::string>> geographies{{"GLOBAL", "GLOBAL"}};
  for (int c = 0; c < kCountries; ++c) {
    webcb::RegionModel r;
    r.Id = toolkit::ObjectId::New();
    // The remainder deals the countries out in turn, 13 to each region; c = 4, for example, goes
    // to ASA.
    r.Major_Region = r.Region = kRegions[c % 3];
    r.Country = "Country " + std::to_string(c);
    r.CountryCode = "C" + std::to_string(c);
    docs.push_back(pxqbench::Encoded(Value(&r)));
    geographies.emplace_back(r.CountryCode, r.Major_Region);
  }
  for (const char* r : kRegions) geographies.emplace_back(r, r);
  Insert(db, "Region", docs);

  // The region documents are already stored. Without this clear they would be inserted again with
  // the categories, into the category table.
  docs.clear();
  std::vector<mongo::Document> staged, notices;
  for (int k = 0; k < kCategories; ++k) {
    webcb::BusinessDriverL1Model cat;
    cat.Id = k + 1;
    cat.Idx = "SC" + std::to_string(k + 1);
    cat.Name = "Category " + std::to_string(k + 1);
    cat.Seq = k + 1;
    cat.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
    // Steps by the number of categories, so k = 6 takes j = 6, 16, ... 96, that is BM7 to BM97.
    // The first seven categories get ten metrics and the last three get nine: 70 + 27 = 97.
    for (int j = k; j < kMetrics; j += kCategories) {
      webcb::BusinessMetric m;
      m.Id = "BM" + std::to_string(j + 1);
      m.DataPoint = "Metric " + m.Id;
      m.MetricType = "NUMERIC";
      cat.BusinessMetric.push_back(m);
      for (const auto& [code, major] : geographies)
        for (int month = 0; month < kMonths; ++month) {
          webcb::BusinessMetricsDataTempModel d = webcb::NewBusinessMetricsDataTempModel();
          d.BMId = m.Id;
          d.Country = d.CountryCode = code;
          d.MajorRegion = d.Region = major;
          // The month argument runs from 1 to 24, so this relies on Date carrying 13 to 24 into
          // the next year: month = 14 asks for month 15 of 2023, March 2024. Year is then read
          // back from the date, which keeps the two fields in step.
          d.Period = toolkit::Time::Date(kYear - 1, 1 + month, 1);
          d.Year = d.Period.Civil().year;
          d.ActualYTD = 10 * month + j;
          d.Budget = 100;
          d.Target = 200;
          d.Baseline = 50;
          d.FullYearForecast = 190;
          d.RAG = "GREEN";
          staged.push_back(pxqbench::Encoded(Value(&d)));
        }
      // Two uploads of each kind per metric, the later one unopened.
      for (const char* type : {"owner", "finance"})
        for (int u = 0; u < 2; ++u) {
          // Two kinds times two uploads make four notices per metric, 388 in all. The two of a
          // kind differ only in Updated_Date, 1 and 2 April, so grouping them by metric, name and
          // kind leaves 194 groups.
          webcb::BusinessMetricsNotificationModel n = webcb::NewBusinessMetricsNotificationModel();
          n.BMId = m.Id;
          n.BMName = m.DataPoint;
          n.Type = type;
          n.Period = toolkit::Time::Date(kYear, 3, 1);
          n.Updated_Date = toolkit::Time::Date(kYear, 4, 1 + u);
          n.Updated_By = "uploader";
          n.HasOpen_By = webcb::NullableList<std::string>::Empty();
          notices.push_back(pxqbench::Encoded(Value(&n)));
        }
    }
    docs.push_back(pxqbench::Encoded(Value(&cat)));
  }
  Insert(db, "cb_" + std::to_string(kYear) + "_BusinessDriverL1", docs);
  // Inserts at most 10,000 rows per call. For 100,104 rows that is eleven calls, and the min stops
  // the last one after 104 rows instead of past the end.
  for (size_t i = 0; i < staged.size(); i += 10000)
    Insert(db, "BusinessMetricsDataTemp",
           std::vector<mongo::Document>(staged.begin() + long(i), staged.begin() + long(std::min(staged.size(), i + 10000))));
  gStagedRows = staged.size();
  Insert(db, "BusinessMetricsNotification", notices);

  // One read right is reused for the global, region and country levels. The role id ties this
  // entry to the account added below, whose login both routes use.
  const Value all(M{{"read", true}});
  Server::InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "CB_VALBENCH"},
                                           {"accessid", "STAGINGAREA"}, {"allowstatus", true}, {"global", all},
                                           {"region", all}, {"country", all}});
  Server::AddAccount("valbench", {"CB_VALBENCH"});
  gBrowser = Server::Login("valbench");
}

// Built during static initialization, before main. The grid body after it reads kMetric, which
// must stay defined above it in this file, since such objects are initialized in order of
// definition.
const std::string gListBody = toolkit::Jsonify(Value(M{{"SCYear", int64_t(kYear)}}));
const std::string gGridBody =
    toolkit::Jsonify(Value(M{{"SCYear", int64_t(kYear)}, {"BMID", kMetric}, {"From", "202401"}, {"To", "202412"}}));

// The answer is checked inside the timed loop, so the check counts toward the route's time. The
// parameter want is the exact number of lines expected, 97 for the list and 43 for the grid, so an
// empty or partial answer is not taken for a fast one.
void RunRoute(benchmark::State& state, const std::string& route, const std::string& body, size_t want) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/stagingarea/" + route, body);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError(("the route failed: " + a.body.substr(0, 200)).c_str());
      // SkipWithError marks the run but does not leave the loop body; continue keeps the Data of a
      // failed answer from being read.
      continue;
    }
    Value d = a.json.AsM().Get("Data");
    // The two routes answer in different shapes: the list's Data is itself a list, while the
    // grid's lines lie under SelectedData.
    const size_t n = d.IsList() ? d.Len() : d.AsM().Get("SelectedData").Len();
    if (n != want) state.SkipWithError(("unexpected answer size " + std::to_string(n)).c_str());
  }
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds.
struct Parts {
  // The meaning depends on the benchmark: categories, notice groups and notices for the list;
  // region master, category and staged rows for the grid. The format strings given to PrintRatio
  // must name them in that order.
  double a = 0, b = 0, c = 0;
  int64_t runs = 0;
};
Parts gListParts, gGridParts;

void BM_List(benchmark::State& state) { RunRoute(state, "getdata", gListBody, kMetrics); }
void BM_ListFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const M group{{"$group", Value(M{{"_id", Value(M{{"bmid", "$bmid"}, {"bmname", "$bmname"}, {"bmtype", "$type"}})},
                                   {"lastUpdatePeriod", Value(M{{"$max", "$updated_date"}})}})}};
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    {
      // The inner block ends the cursor's life before the clock is read, so its release counts in
      // this part. The sum n only keeps the results in use.
      auto [cur, err] = db.C("cb_" + std::to_string(kYear) + "_BusinessDriverL1").Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gListParts.a += Since(t);
    t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = db.C("BusinessMetricsNotification").Aggregate({Doc(group)});
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gListParts.b += Since(t);
    t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = db.C("BusinessMetricsNotification")
                            .Find(Doc(M{{"type", Value(M{{"$in", Value(toolkit::List{Value("owner"), Value("finance")})}})}}));
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gListParts.c += Since(t);
    ++gListParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

void BM_Grid(benchmark::State& state) { RunRoute(state, "getdatalist", gGridBody, 1 + kCountries + 3); }
void BM_GridFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  mongo::FindOptions ordered;
  ordered.sort = Doc(M{{"Major_Region", 1}, {"Country", 1}});
  mongo::FindOptions first;
  first.limit = 1;
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    {
      auto [cur, err] = db.C("Region").Find(mongo::Document(), ordered);
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gGridParts.a += Since(t);
    t = std::chrono::steady_clock::now();
    {
      // The dotted path looks inside the array of metrics, so the query returns the one category
      // document that holds BM7, with its other metrics.
      auto [doc, err] = db.C("cb_" + std::to_string(kYear) + "_BusinessDriverL1")
                            .FindOne(Doc(M{{"businessmetric.id", kMetric}}), first);
      n += doc ? 1 : 0;
    }
    gGridParts.b += Since(t);
    t = std::chrono::steady_clock::now();
    {
      // Matches 43 geographies x 12 months = 516 rows of the 100,104; the year condition leaves
      // out the metric's 516 rows of the year before.
      auto [cur, err] = db.C("BusinessMetricsDataTemp").Find(Doc(M{{"bmid", kMetric}, {"year", int64_t(kYear)}}));
      if (err) state.SkipWithError(err.Text().c_str());
      n += cur.All().first.size();
    }
    gGridParts.c += Since(t);
    ++gGridParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

// Prints nothing when a time for either side is missing, for instance after a benchmark filter
// left one out. The text in parts is used as a printf format and must hold exactly three
// floating-point conversions.
void PrintRatio(const pxqbench::RunTimes& times, const char* route, const char* floor, const Parts& p,
                const char* what, const char* parts) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  // The parts are summed over the warm-up too, 1 + 3 x 5 = 16 iterations in a full run, so they
  // are divided by their own count; the 1 avoids a division by zero.
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  std::printf("%s: route %.2f ms, floor %.2f ms (", what, *rs * 1e3, *fs * 1e3);
  std::printf(parts, p.a / runs * 1e3, p.b / runs * 1e3, p.c / runs * 1e3);
  std::printf("), ratio %.2f (target at most 3.00)\n", *r);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("store: %zu staged rows; grid of %s: %d lines x %d months\n", gStagedRows, kMetric.c_str(),
              1 + kCountries + 3, 12);
  // Warm both sides once, then interleave them.
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_List", BM_List}, {"BM_ListFloor", BM_ListFloor}, {"BM_Grid", BM_Grid}, {"BM_GridFloor", BM_GridFloor}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Benchmarks run in the order of registration, so each round sets a route directly beside its
  // floor and a drift in the machine's load touches both.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_List", BM_List)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_ListFloor", BM_ListFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_Grid", BM_Grid)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_GridFloor", BM_GridFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  PrintRatio(times, "BM_List", "BM_ListFloor", gListParts, "list (GetData)",
             "categories %.2f ms, notice groups %.2f ms, notices %.2f ms");
  PrintRatio(times, "BM_Grid", "BM_GridFloor", gGridParts, "grid (GetDataList)",
             "region master %.2f ms, category %.2f ms, staged rows %.2f ms");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
