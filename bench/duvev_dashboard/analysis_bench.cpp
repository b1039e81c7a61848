// The overview's driver analysis of three years of eight drivers with five key metrics each over 20,000
// initiatives, over loopback HTTP through the whole route (driver mode), next to the same pipelines sent
// straight through the client API (results read, nothing counted), as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using duvev_controllers_test::InsertDocuments;
using pxqbench::FromJson;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// 20,000 is a multiple of 40, so the modulo patterns in Seed spread evenly: each of the 40 metric
// ids below is linked by exactly 500 initiatives.
constexpr int kInitiatives = 20000;
constexpr int kDrivers = 8;
constexpr int kMetricsPerDriver = 5;
constexpr int kYears[] = {2024, 2025, 2026};

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;

// Numbers the metrics through all drivers: MetricId(2, 3) is 2 * 5 + 3, "BM13". An m of
// kMetricsPerDriver or more would run into the next driver's ids.
std::string MetricId(int d, int m) { return "BM" + std::to_string(d * kMetricsPerDriver + m); }

// Fills the store and then the globals both benchmarks read (gBrowser, gBody, gSession), so it has
// to finish before the benchmarks run. SetUpTestSuite comes first because the inserts go through
// Server::app_ and Server::base_.
void Seed() {
  Server::SetUpTestSuite();
  for (int year : kYears) {
    List drivers;
    for (int d = 0; d < kDrivers; ++d) {
      List metrics;
      for (int m = 0; m < kMetricsPerDriver; ++m) metrics.push_back(Value(M{{"id", MetricId(d, m)}}));
      // "seq" runs against "_id": driver 1 gets 8 and driver 8 gets 1, so a read sorted by "seq"
      // returns the reverse of the insertion order. "idx" is the text that the initiatives'
      // "SCCategory" refers to.
      drivers.push_back(Value(M{{"_id", d + 1}, {"idx", std::to_string(d + 1)}, {"seq", kDrivers - d},
                                {"name", "Driver " + std::to_string(d + 1)}, {"businessmetric", Value(metrics)}}));
    }
    InsertDocuments(Server::app_, Server::base_->SCTableNameNoKey(year, kApp, "BusinessDriverL1"), drivers);
  }
  List initiatives;
  for (int i = 0; i < kInitiatives; ++i) {
    // Since 3 divides 12, the month fixes the year, which leaves twelve distinct start dates. For
    // i = 13 it is 1 February 2025.
    const Time start = Time::Date(2024 + i % 3, 1 + i % 12, 1);
    List milestones, links;
    for (int m = 0; m < 3; ++m)
      milestones.push_back(Value(M{{"Name", "M" + std::to_string(m)}, {"StartDate", Value(start.AddDate(0, m, 0))},
                                   {"EndDate", Value(start.AddDate(0, m + 1, 0))}}));
    // 8 and 5 share no factor, so the two remainders together reach every driver and metric pair.
    // For i = 13 that is driver index 5, metric 3: "BM28".
    links.push_back(Value(M{{"BMId", MetricId(i % kDrivers, i % kMetricsPerDriver)}, {"DirectIndirect", 1 + i % 2}}));
    // Two neighbouring documents share an "InitiativeID" (i / 2). The category moves on every
    // seven documents, apart from the metric link: i = 13 has category "2" but a link to a metric
    // of driver "6", so the two arms of the client's $or find different documents.
    initiatives.push_back(Value(M{{"InitiativeID", "I" + std::to_string(i / 2)}, {"SCCategory", std::to_string(1 + (i / 7) % kDrivers)},
                                  {"StartDate", Value(start)}, {"FinishDate", Value(start.AddDate(0, 14, 0))},
                                  {"type", "T" + std::to_string(i % 4)}, {"Milestones", Value(milestones)},
                                  {"KeyMetrics", Value(links)}, {"SetAsComplete", i % 5 == 0}}));
  }
  InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "Initiative"), initiatives);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  InsertDocuments(Server::app_, "ss_application", List{Value(M{{"_id", Value(id)}, {"name", "Bench"},
                                           {"configsummaryfields", Value(List{Value(M{{"_id", "CF8"}, {"value", "calculated"}})})}})});
  gBrowser = Server::Login("ann");
  List years;
  for (int y : kYears) years.push_back(Value(y));
  // The key is the encoded address without its leading ModulesURL. substr cuts by length alone, so
  // this relies on EncodeURL putting that prefix first.
  gBody = toolkit::Jsonify(Value(M{{"Key", Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size())},
                                   {"SCYear", Value(years)}, {"Status", Value(List{Value("Remaining")})},
                                   {"InitiativeOrMetric", "Initiative"}, {"Type", Value(List{Value("T1"), Value("T2")})}}));
  // Opened once here, so that connecting isn't part of the client benchmark's time.
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

void BM_AnalysisRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/overview/getanalysis", gBody);
    // "Max" must be non-zero as well as the status "OK": an analysis that found nothing would be
    // quick and would flatter the ratio.
    if (!a.json.IsMap() || a.json.AsM().GetString("Status") != "OK" || a.json.AsM().Get("Data").AsM().GetInt("Max") == 0)
      state.SkipWithError(("the analysis failed: " + a.body.substr(0, 300)).c_str());
  }
}
BENCHMARK(BM_AnalysisRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

// One iteration sends 52 queries: the application, then for each of three years one driver read
// and sixteen pipelines (two for each of eight drivers).
void BM_SamePipelinesOnTheClient(benchmark::State& state) {
  const auto db = gSession.DB("duvevapp");
  const std::string table = Server::base_->AppTableNameNoKey(kApp, "Initiative");
  for (auto _ : state) {
    size_t n = 0;
    {
      auto [cur, err] = db.C("ss_application").Find(FromJson("{\"name\": \"Bench\"}"));
      if (err) throw std::runtime_error(err.Text());
      n += cur.All().first.size();
    }
    for (int year : kYears) {
      mongo::FindOptions sorted;
      sorted.sort = FromJson("{\"seq\": 1}");
      auto [cur, err] = db.C(Server::base_->SCTableNameNoKey(year, kApp, "BusinessDriverL1")).Find(mongo::Document(), sorted);
      if (err) throw std::runtime_error(err.Text());
      n += cur.All().first.size();
      // The driver's metric ids and category are rebuilt from d instead of being taken from the
      // documents just read, so this loop must follow the numbering in Seed.
      for (int d = 0; d < kDrivers; ++d) {
        std::string ids;
        for (int m = 0; m < kMetricsPerDriver; ++m) ids += (m ? ", \"" : "\"") + MetricId(d, m) + "\"";
        // Kept without outer braces so that it fits into both $match stages below. For d = 5 it
        // asks for "BM25" to "BM29" or category "6".
        const std::string attached = "\"$or\": [{\"KeyMetrics.BMId\": {\"$in\": [" + ids + "]}}, {\"SCCategory\": \"" +
                                     std::to_string(d + 1) + "\"}]";
        // The year isn't part of the match, so the same sixteen pipelines repeat for each year. An
        // initiative linked to driver index d has type "T" + d % 4, so for d = 0 the second
        // pipeline finds documents through the category only.
        for (const std::string& match : {"{\"$match\": {" + attached + "}}",
                                         "{\"$match\": {" + attached + ", \"type\": {\"$in\": [\"T1\", \"T2\"]}}}"}) {
          auto [c, aerr] = db.C(table).Aggregate({FromJson(match)});
          if (aerr) throw std::runtime_error(aerr.Text());
          n += c.All().first.size();
        }
      }
    }
    // Keeps the count, and the reading behind it, from being optimized away as unused.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SamePipelinesOnTheClient)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The names must equal those of the registered benchmark functions. The line is printed only
  // when Ratio yields a value.
  if (auto r = times.Ratio("BM_AnalysisRoute", "BM_SamePipelinesOnTheClient"))
    std::printf("driver analysis / the same pipelines on the client API: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
