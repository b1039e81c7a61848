// web-cb's scorecard-initiative data (/web-cb/scorecardinitiative/getdata) over 10 categories of 10 key
// metrics, 5,000 initiatives and 50,000 metric values, and the overview radar (/web-cb/overview/getanalysis)
// over three years of those categories, each over loopback HTTP through the whole route (session check,
// rights read, every read of every metric, the progress rule of every initiative, the JSON answer), the
// answer received as a browser receives it. Each is set beside its floor measured in the same run and
// interleaved with it: the reads the route must make sent one after the other on the client API, with
// each kind of read's time and the answer's size printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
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
using toolkit::Time;
using toolkit::Value;

constexpr const char* kRole = "CB_SCINITBENCH";
constexpr const char* kGetData = "/web-cb/scorecardinitiative/getdata";
constexpr const char* kAnalysis = "/web-cb/overview/getanalysis";
// Metrics are counted per category here: 10 x 10 = 100 metrics, and 100 x 500 = 50,000 values.
constexpr int kCategories = 10, kMetrics = 10, kInitiatives = 5000, kValuesPerMetric = 500;
constexpr int64_t kYear = 2024;

// Opens the fixture's members to the free functions below. Port is among them because the routes
// are asked through AskLoopback and not through the fixture's Post.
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
// Size of the latest answer of each route, overwritten by each iteration and printed by main.
size_t gDataBytes = 0, gAnalysisBytes = 0;

// Numbers the metrics through all categories, so ids do not repeat: c = 3, m = 4 gives BM35, and
// the range is BM1 to BM100. Seed and the floors both build ids here and so must agree on c and m.
std::string MetricId(int c, int m) { return "BM" + std::to_string(c * kMetrics + m + 1); }

void Clear(const std::string& table) { pxqbench::Exec(Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete()); }

// Fills the store, then grants the right and logs in. The benchmarks depend on the session,
// database name and cookie it leaves in the globals.
void Seed() {
  Server::SetUpTestSuite();
  gDatabase = Server::base_->Ctx->Connection->Info()->Database;
  gSession = pxqbench::OpenSession(Server::base_->Ctx->Connection->Info()->Host);
  for (const char* t : {"Initiative", "BusinessMetricsData"}) Clear(t);
  List metricsOf[kCategories];
  std::vector<M> categories;
  for (int c = 0; c < kCategories; ++c) {
    List metrics;
    // The orderindex falls from 10 to 1 while the list is built upwards, so the stored order is
    // the reverse of the order by index. The seq of the categories below is reversed in the same
    // way, which gives a sort by it something to do.
    for (int m = 0; m < kMetrics; ++m)
      metrics.push_back(Value(M{{"id", MetricId(c, m)}, {"DataPoint", "Metric " + MetricId(c, m)},
                                {"description", "What metric " + MetricId(c, m) + " measures"},
                                {"MetricType", "Number"}, {"type", "KPI"}, {"orderindex", int64_t(kMetrics - m)}}));
    categories.push_back(M{{"_id", int64_t(c + 1)}, {"idx", "SC" + std::to_string(c + 1)},
                           {"name", "Category " + std::to_string(c + 1)}, {"description", "A category"},
                           {"seq", int64_t(kCategories - c)}, {"businessmetric", Value(metrics)}});
  }
  // The same ten categories, with the same metric ids, go into the tables of 2022, 2023 and 2024.
  // The radar reads all three years, the initiative data only the last.
  for (int64_t year = kYear - 2; year <= kYear; ++year) {
    // The table name comes from the application's own helper, which the floors use as well, so a
    // change in the naming reaches both.
    const std::string table = webcb::controllers::SCTableName(year, "BusinessDriverL1");
    Clear(table);
    pxqbench::InsertAll(gSession.DB(gDatabase).C(table), categories);
  }
  std::vector<M> initiatives;
  initiatives.reserve(kInitiatives);
  for (int i = 0; i < kInitiatives; ++i) {
    // The last digit of i picks the category and the tens digit the metric: i = 47 gives c = 7, m
    // = 4, BM75. Each hundred initiatives touch each metric once, so 5,000 give 50 first links per
    // metric.
    const int c = i % kCategories, m = (i / kCategories) % kMetrics;
    List links{Value(M{{"BMId", MetricId(c, m)}, {"DirectIndirect", int64_t(1 + i % 2)}, {"SCYear", kYear}})};
    // Every fourth initiative also links to the next metric of its category, wrapping at the end:
    // i = 96 links to BM70 and then to BM61. That adds 1,250 links, so one initiative can be found
    // under two metrics.
    if (i % 4 == 0) links.push_back(Value(M{{"BMId", MetricId(c, (m + 1) % kMetrics)}, {"DirectIndirect", int64_t(2)}}));
    List milestones;
    // Two steps that meet end to end: 1 January to 1 April, then 1 April to 1 July 2024.
    for (int s = 0; s < 2; ++s)
      milestones.push_back(Value(M{{"Name", "Step " + std::to_string(s)},
                                   {"StartDate", Value(Time::Date(2024, 1 + s * 3, 1))},
                                   {"EndDate", Value(Time::Date(2024, 4 + s * 3, 1))}}));
    // Because of i / 2, two neighbouring initiatives share an InitiativeID (0 and 1 both get "0"),
    // while _id stays unique. The 200-character description gives each document some bulk.
    initiatives.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", std::to_string(i / 2)},
                            {"ProjectName", "Initiative " + std::to_string(i)}, {"type", i % 3 ? "CBLED" : "BANKWIDE"},
                            {"BusinessImpact", i % 2 ? "High" : "Low"},
                            {"StartDate", Value(Time::Date(2024, 1, 1))}, {"FinishDate", Value(Time::Date(2025, 1, 1))},
                            {"AccountableExecutive", Value(List{Value("Exec " + std::to_string(i % 30))})},
                            {"ProjectManager", Value(List{Value("Manager " + std::to_string(i % 50))})},
                            {"Milestones", Value(milestones)}, {"KeyMetrics", Value(links)},
                            {"ProjectDescription", std::string(200, 'd')}});
  }
  pxqbench::InsertAll(gSession.DB(gDatabase).C("Initiative"), initiatives);
  std::vector<M> values;
  values.reserve(kCategories * kMetrics * kValuesPerMetric);
  for (int c = 0; c < kCategories; ++c)
    for (int m = 0; m < kMetrics; ++m)
      for (int g = 0; g < kValuesPerMetric; ++g) {
        // The first 60 of a metric's 500 values belong to the whole bank; the other 440 are spread
        // over countries C0 to C39. The floor's reads of values filter on GLOBAL and so return
        // only from these 60.
        const bool global = g < 60;
        const std::string country = global ? "GLOBAL" : "C" + std::to_string(g % 40);
        // The year moves on after twelve values and the month follows g % 12, so the 60 GLOBAL
        // values cover each month of 2020 to 2024 once: g = 59 is December 2024. Later values go
        // through the same five years again.
        values.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", MetricId(c, m)},
                           {"majorregion", global ? "GLOBAL" : "ASA"}, {"country", country},
                           {"period", Value(Time::Date(int(kYear) - 4 + (g / 12) % 5, 1 + g % 12, 1))},
                           {"businessmetric", "Metric " + MetricId(c, m)}, {"rag", g % 3 ? "green" : "amber"},
                           {"actualytd", 90.0 + g % 10}, {"naactual", g % 17 == 0}});
      }
  pxqbench::InsertAll(gSession.DB(gDatabase).C("BusinessMetricsData"), values);
  // The role gets global read on INITIATIVE and nothing more. The role name ties this entry to the
  // account created after it.
  webcb::AccessibilityModel rights;
  rights.ID = toolkit::ObjectId::New();
  rights.RoleID = kRole;
  rights.AccessID = "INITIATIVE";
  rights.AllowStatus = true;
  rights.Global.Read = true;
  if (auto err = Server::base_->AclCtx->Save(rights)) pxqbench::Fail(err.Text());
  Server::AddAccount("scinitbench", {kRole});
  gBrowser = Server::Login("scinitbench");
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Reads the cursor to its end, so a caller's timer covers the whole result and not just its first
// batch. On an error it marks the run as failed and returns 0, without touching the cursor.
size_t All(std::pair<mongo::Cursor, mongo::Error> found, benchmark::State& state) {
  if (found.second) {
    state.SkipWithError(found.second.Text().c_str());
    return 0;
  }
  return found.first.All().first.size();
}

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds.
struct DataParts {
  // One sum per kind of read in BM_DataFloor: statuses are the grouped values, months the same
  // grouping with a sort, latest the plain finds ordered by period.
  double categories = 0, initiatives = 0, statuses = 0, months = 0, latest = 0;
  int64_t runs = 0;
} gDataParts;
struct AnalysisParts {
  double categories = 0, initiatives = 0;
  int64_t runs = 0;
} gAnalysisParts;

void BM_DataRoute(benchmark::State& state) {
  const std::string body = toolkit::Jsonify(Value(M{{"SCYear", kYear}}));
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(kGetData, {gBrowser.cookie}, body));
    // The answer is searched as text and not parsed, so no JSON parse on the client's side is
    // added to the route's time. The match is exact: a space after the colon would count as a
    // failure.
    if (a.status != 200 || a.Body().find("\"IsError\":false") == std::string_view::npos) state.SkipWithError("getdata failed");
    gDataBytes = a.size;
  }
}

// Each iteration sends one read of the categories and four reads for each of the 100 metrics, 401
// in all, one after the other. Only the reads are summed into the parts; ids, filters and options
// are built between the timers.
void BM_DataFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const auto values = db.C("BusinessMetricsData");
  const auto initiatives = db.C("Initiative");
  const auto categories = db.C(webcb::controllers::SCTableName(kYear, "BusinessDriverL1"));
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    n += All(categories.Find(mongo::Document()), state);
    gDataParts.categories += Since(t);
    for (int c = 0; c < kCategories; ++c)
      for (int m = 0; m < kMetrics; ++m) {
        const std::string id = MetricId(c, m);
        t = std::chrono::steady_clock::now();
        // The number found depends on the second links: BM1 has 50 initiatives, while BM2 has 100,
        // as i = 0, 100, 200 and so on link to BM1 first and to BM2 second.
        n += All(initiatives.Aggregate({Doc(M{{"$match", M{{"KeyMetrics", M{{"$elemMatch", M{{"BMId", id}}}}}}}})}), state);
        gDataParts.initiatives += Since(t);
        const M geo{{"bmid", id}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"}};
        // Groups by period and colour besides the metric. Each GLOBAL value of a metric has its
        // own period, so 60 values remain 60 groups.
        const M group{{"_id", M{{"period", "$period"}, {"rag", "$rag"}, {"bmid", "$bmid"}, {"businessmetric", "$businessmetric"}}}};
        t = std::chrono::steady_clock::now();
        n += All(values.Aggregate({Doc(M{{"$match", geo}}), Doc(M{{"$group", group}})}), state);
        gDataParts.statuses += Since(t);
        t = std::chrono::steady_clock::now();
        // The same conditions as geo, written as an $and, followed by the same grouping. The sort
        // comes after the group and therefore has to name the period as _id.period.
        n += All(values.Aggregate({Doc(M{{"$match", M{{"$and", List{Value(M{{"bmid", id}}), Value(M{{"majorregion", "GLOBAL"}}),
                                                                     Value(M{{"country", "GLOBAL"}})}}}}}),
                                   Doc(M{{"$group", group}}), Doc(M{{"$sort", M{{"_id.period", 1}}}})}),
                 state);
        gDataParts.months += Since(t);
        mongo::FindOptions latest;
        // Ascending order puts the latest period last, so the whole list of 60 is read to reach
        // it; the projection cuts each document down to the named fields and its _id.
        latest.sort = Doc(M{{"period", 1}});
        latest.projection = Doc(M{{"period", 1}, {"rag", 1}, {"actualytd", 1}, {"naactual", 1}});
        t = std::chrono::steady_clock::now();
        n += All(values.Find(Doc(geo), latest), state);
        gDataParts.latest += Since(t);
      }
    ++gDataParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

void BM_AnalysisRoute(benchmark::State& state) {
  const std::string body = toolkit::Jsonify(
      Value(M{{"SCYear", Value(List{Value(kYear - 2), Value(kYear - 1), Value(kYear)})}, {"InitiativeOrMetric", "Initiative"}}));
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(kAnalysis, {gBrowser.cookie}, body));
    // This route reports success as a Status of OK, unlike getdata with its IsError flag, so the
    // two checks cannot be exchanged.
    if (a.status != 200 || a.Body().find("\"Status\":\"OK\"") == std::string_view::npos) state.SkipWithError("getanalysis failed");
    gAnalysisBytes = a.size;
  }
}

// Per year one read of the categories and two identical pipelines for each of the 100 metrics: 201
// reads, 603 per iteration.
void BM_AnalysisFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const auto initiatives = db.C("Initiative");
  for (auto _ : state) {
    size_t n = 0;
    for (int64_t year = kYear - 2; year <= kYear; ++year) {
      mongo::FindOptions bySeq;
      bySeq.sort = Doc(M{{"seq", 1}});
      auto t = std::chrono::steady_clock::now();
      n += All(db.C(webcb::controllers::SCTableName(year, "BusinessDriverL1")).Find(mongo::Document(), bySeq), state);
      gAnalysisParts.categories += Since(t);
      // One timer spans the year's 200 pipelines, so building their ids and filters counts in this
      // part as well.
      t = std::chrono::steady_clock::now();
      for (int c = 0; c < kCategories; ++c)
        for (int m = 0; m < kMetrics; ++m)
          for (int run = 0; run < 2; ++run)
            n += All(initiatives.Aggregate(
                         {Doc(M{{"$match", M{{"KeyMetrics", M{{"$elemMatch", M{{"BMId", MetricId(c, m)}}}}}}}})}),
                     state);
      gAnalysisParts.initiatives += Since(t);
    }
    ++gAnalysisParts.runs;
    benchmark::DoNotOptimize(n);
  }
}

// The floor of the grouped reads: per year its categories and one pipeline over the initiatives of
// all its metrics.
void BM_AnalysisGroupedFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const auto initiatives = db.C("Initiative");
  // The list of 100 ids is the same for each year, so it is built once, outside the timed loop.
  List ids;
  for (int c = 0; c < kCategories; ++c)
    for (int m = 0; m < kMetrics; ++m) ids.push_back(Value(MetricId(c, m)));
  for (auto _ : state) {
    size_t n = 0;
    for (int64_t year = kYear - 2; year <= kYear; ++year) {
      mongo::FindOptions bySeq;
      bySeq.sort = Doc(M{{"seq", 1}});
      n += All(db.C(webcb::controllers::SCTableName(year, "BusinessDriverL1")).Find(mongo::Document(), bySeq), state);
      // With $in an initiative comes back once even when two of its links match, so a year yields
      // 5,000 documents. Asked metric by metric, one pass yields 6,250, and BM_AnalysisFloor makes
      // two. An iteration here needs only six reads.
      n += All(initiatives.Aggregate(
                   {Doc(M{{"$match", M{{"KeyMetrics", M{{"$elemMatch", M{{"BMId", M{{"$in", Value(ids)}}}}}}}}}})}),
               state);
    }
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm every side once, then interleave them.
  const std::pair<const char*, void (*)(benchmark::State&)> sides[] = {{"BM_DataRoute", BM_DataRoute},
                                                                        {"BM_DataFloor", BM_DataFloor},
                                                                        {"BM_AnalysisRoute", BM_AnalysisRoute},
                                                                        {"BM_AnalysisFloor", BM_AnalysisFloor},
                                                                        {"BM_AnalysisGroupedFloor", BM_AnalysisGroupedFloor}};
  for (const auto& [name, fn] : sides) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Registration order is running order, so each round goes through the five sides in turn. With
  // the warm-up, each side runs 1 + 3 x 2 = 7 iterations in a full run.
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, fn] : sides) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(2);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto dr = times.Ratio("BM_DataRoute", "BM_DataFloor");
  auto drs = times.Seconds("BM_DataRoute"), dfs = times.Seconds("BM_DataFloor");
  // The line is printed only when both sides have a time. The parts are means over all iterations
  // of the floor, warm-up included, so they need not add up to the printed floor time.
  if (dr && drs && dfs) {
    const double runs = gDataParts.runs > 0 ? double(gDataParts.runs) : 1;
    std::printf("scorecard initiatives (%d categories x %d metrics, %d initiatives, %d metric values, %.2f MiB answer): "
                "route %.1f ms, floor %.1f ms (categories %.2f ms, initiative pipelines %.1f ms, status groups %.1f ms, "
                "month pipelines %.1f ms, latest-status finds %.1f ms; means over the floor's runs), ratio %.2f (target at "
                "most 3.00)\n",
                kCategories, kMetrics, kInitiatives, kCategories * kMetrics * kValuesPerMetric, gDataBytes / 1048576.0,
                *drs * 1e3, *dfs * 1e3, gDataParts.categories / runs * 1e3, gDataParts.initiatives / runs * 1e3,
                gDataParts.statuses / runs * 1e3, gDataParts.months / runs * 1e3, gDataParts.latest / runs * 1e3, *dr);
  }
  auto ar = times.Ratio("BM_AnalysisRoute", "BM_AnalysisFloor");
  // The radar is compared with two floors. The target of 3.00 belongs to this ratio, against the
  // grouped reads; the ratio to the reads per metric is printed without a target.
  auto agr = times.Ratio("BM_AnalysisRoute", "BM_AnalysisGroupedFloor");
  auto ars = times.Seconds("BM_AnalysisRoute"), afs = times.Seconds("BM_AnalysisFloor");
  auto ags = times.Seconds("BM_AnalysisGroupedFloor");
  if (ar && agr && ars && afs && ags) {
    const double runs = gAnalysisParts.runs > 0 ? double(gAnalysisParts.runs) : 1;
    std::printf("overview radar (3 years, %d categories x %d metrics, %d initiatives, %zu bytes answer): route %.1f ms "
                "(goal: a person waits under 500 ms), the reads per metric of before %.1f ms (categories %.2f ms, two "
                "initiative pipelines per metric %.1f ms; means over the floor's runs), ratio %.2f; the grouped reads' "
                "floor %.1f ms (categories and one pipeline per year), ratio %.2f (target at most 3.00)\n",
                kCategories, kMetrics, kInitiatives, gAnalysisBytes, *ars * 1e3, *afs * 1e3,
                gAnalysisParts.categories / runs * 1e3, gAnalysisParts.initiatives / runs * 1e3, *ar, *ags * 1e3, *agr);
  }
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
