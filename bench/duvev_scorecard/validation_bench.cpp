// The save and the publish of the metric validation page over loopback HTTP through the whole route,
// each next to the same number of plain upserts on the client API; as ratios.
//   save: one metric's grid of 200 geographies (and their 10 region totals and GLOBAL) over 12 months,
//         every month posted as a text;
//   publish: a year of 20 metrics over 200 geographies (48,000 staged rows), the scorecard-period
//            rebuild included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kGeographies = 200;
constexpr int kMetrics = 20;
constexpr int kYear = 2024;
// Indexed from 0, so month number mo + 1 is kMonths[mo]. The order matters because the names form
// the grid's field names, such as Mar2024 for index 2.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gKey, gSaveBody, gPublishBody;
// Filled by Seed and read by the plain benchmarks when they run, so that each writes as many rows
// as the route it is compared with.
size_t gSavedRows = 0, gPublishedRows = 0;

std::string T(const std::string& base) { return "tb_" + kApp + "_" + base; }

// Posts with the shared login, so it can be used only after Seed has set gBrowser; the body must
// already carry gKey.
duvev_controllers_test::Answer Route(const std::string& route, const std::string& body) {
  return Server::Post(gBrowser, "/duv-ev/stagingarea/" + route, body);
}

// The map test comes first because an answer that is not a JSON object has no IsError to look up.
bool Ok(const duvev_controllers_test::Answer& a) { return a.json.IsMap() && !a.json.AsM().Get("IsError").Bool(); }

// Order matters here: the grant, the login and the key have to be in place before the first call
// of Route, and the metrics and regions before the grid is read. Unlike a plain data load, this
// part already uses the save and getdatalist routes, all of it untimed.
void Seed() {
  Server::SetUpTestSuite();
  List regions;
  for (int i = 0; i < kGeographies; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i / 20)},
                           {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)}});
  pxqbench::Exec(Server::app_->NewQuery()->From(T("Region"))->Insert(), M{{"data", Value(regions)}});
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Seq = 1;
  // The bound is inclusive, which gives 21 metrics: BM0 is for the save alone and BM1 to BM20 for
  // the publish, so neither benchmark works on the other's metric.
  for (int m = 0; m <= kMetrics; ++m) {
    duvev::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.DataPoint = "Metric " + std::to_string(m);
    metric.MetricType = "NUMERIC";
    category.BusinessMetric.push_back(metric);
  }
  pxqbench::Exec(Server::app_->NewQuery()->From(T(std::to_string(kYear) + "_BusinessDriverL1"))->Save(),
                 M{{"data", Value(&category)}});
  // Besides read, the grant gives update at all three levels, as this program changes data through
  // the page and does not just show it.
  auto all = Value(M{{"read", true}, {"update", true}});
  Server::InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())},
                                           {"roleid", "SS_APP_" + kApp + "_ADMIN"},
                                           {"accessid", "SS_APP_" + kApp + "_METRICVALIDATION"},
                                           {"allowstatus", true}, {"global", all}, {"region", all}, {"country", all}});
  gBrowser = Server::Login("dora");
  gKey = Server::base_->EncodeURL(kApp, "metricvalidation").substr(Server::base_->ModulesURL.size());

  // The save's metric BM0: a first save completes its year, then the grid is read and every month edited.
  const M entry{{"BMId", "BM0"}, {"MetricType", "NUMERIC"}, {"DataPoint", "Metric 0"}, {"Description", ""}};
  M first = entry;
  first.Set("DataList", Value(List{}));
  // A failure here throws at once, since the grid read next is meant to show the result of this
  // save.
  if (!Ok(Route("save", toolkit::JsonString(Value(M{{"SCYear", kYear}, {"BMList", Value(List{Value(first)})},
                                                    {"Key", gKey}})))))
    throw std::runtime_error("the first save failed");
  auto grid = Route("getdatalist", toolkit::JsonString(Value(M{{"SCYear", kYear}, {"BMID", "BM0"}, {"Key", gKey}})));
  List rows = grid.json.AsM().Get("Data").Items();
  for (auto& r : rows) {
    M m = r.AsM();
    for (int mo = 0; mo < 12; ++mo) {
      const std::string p = std::string(kMonths[mo]) + std::to_string(kYear);
      // The Prev fields must take the values as read before the month's own fields are overwritten
      // below; the other way round, old and new would be equal. For March the pair is PrevMar2024
      // and Mar2024.
      m.Set("Prev" + p, m.Get(p));
      m.Set("PrevBudget" + p, m.Get("Budget" + p));
      m.Set("PrevRAG" + p, m.Get("RAG" + p));
      // The month's value is its number as text, from 1 for January to 12 for December, with a
      // budget of 100 throughout.
      m.Set(p, std::to_string(mo + 1));
      m.Set("Budget" + p, "100");
    }
  }
  // One grid row stands for twelve staged rows, one a month: 211 grid rows make 2532. Taking the
  // size from the answer keeps the plain side equal to what the grid really held.
  gSavedRows = rows.size() * 12;
  M edited = entry;
  edited.Set("DataList", Value(rows));
  gSaveBody = toolkit::JsonString(Value(M{{"SCYear", kYear}, {"BMList", Value(List{Value(edited)})}, {"Key", gKey}}));

  // The publish's staged rows: BM1..BM20, every geography, twelve months.
  List metrics;
  // Starts at 1 to leave BM0 to the save. Each metric is inserted as one batch of 200 * 12 = 2400
  // rows, and the same pass adds the metric to the publish request, so the staged rows and the
  // request name the same metrics.
  for (int m = 1; m <= kMetrics; ++m) {
    List batch;
    for (int g = 0; g < kGeographies; ++g)
      for (int mo = 1; mo <= 12; ++mo) {
        duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
        r.BMId = "BM" + std::to_string(m);
        r.CountryCode = r.Country = "K" + std::to_string(g);
        r.Year = kYear;
        r.Period = toolkit::Time::Date(kYear, mo, 1);
        r.ActualYTD = g + mo;
        r.Budget = 100 * mo;
        // The batch is written only after both inner loops, while r lives for a single pass, so
        // the row itself goes in and not its address.
        batch.push_back(Value(r));
      }
    pxqbench::Exec(Server::app_->NewQuery()->From(T("BusinessMetricsDataTemp"))->Insert(), M{{"data", Value(batch)}});
    gPublishedRows += batch.size();
    metrics.push_back(Value(M{{"BMId", "BM" + std::to_string(m)}, {"MetricType", "NUMERIC"}}));
  }
  gPublishBody = toolkit::JsonString(Value(M{{"SCYear", kYear}, {"BMList", Value(metrics)}, {"Key", gKey}}));
}

// n plain upserts of one metric value each.
template <class Row>
void PlainUpserts(benchmark::State& state, const std::string& table, size_t n) {
  std::vector<Row> rows(n);
  for (size_t i = 0; i < n; ++i) {
    rows[i].Id = toolkit::ObjectId::New();
    rows[i].BMId = "PLAIN";
    // Twelve rows in a row share a geography, one for each month: i = 25 gives K2 and February.
    rows[i].CountryCode = "K" + std::to_string(i / 12);
    rows[i].Period = toolkit::Time::Date(kYear, int(i % 12) + 1, 1);
  }
  for (auto _ : state) {
    for (auto& r : rows) {
      auto q = Server::app_->NewQuery()->From(table)->Save();
      // Changing the value before each save means that no iteration writes a row identical to the
      // one already stored.
      r.ActualYTD += 1;
      if (auto err = q->Exec(M{{"data", Value(&r)}})) state.SkipWithError(err.Text().c_str());
      q->Close();
    }
  }
}

void BM_SaveGrid(benchmark::State& state) {
  for (auto _ : state)
    if (!Ok(Route("save", gSaveBody))) state.SkipWithError("the save failed");
}
BENCHMARK(BM_SaveGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainStagedUpserts(benchmark::State& state) {
  // A separate table keeps the plain rows out of the data that the save and publish routes work
  // on.
  PlainUpserts<duvev::BusinessMetricsDataTempModel>(state, T("PlainTemp"), gSavedRows);
}
BENCHMARK(BM_PlainStagedUpserts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PublishYear(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Route("publish", gPublishBody);
    if (!Ok(a)) {
      // The status and the first 300 characters of the body go to stderr, as the skip message
      // alone would not tell why the route refused; a shorter body is printed whole.
      std::fprintf(stderr, "publish: %d %s\n", a.status, a.body.substr(0, 300).c_str());
      state.SkipWithError("the publish failed");
    }
  }
}
BENCHMARK(BM_PublishYear)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlainPublishedUpserts(benchmark::State& state) {
  PlainUpserts<duvev::BusinessMetricsDataModel>(state, T("PlainPublished"), gPublishedRows);
}
BENCHMARK(BM_PlainPublishedUpserts)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Has to run before the benchmarks, which take their request bodies and row counts from the
  // globals it fills.
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_SaveGrid", "BM_PlainStagedUpserts"))
    std::printf("save of a grid of %zu staged rows / as many plain upserts: %.2f (target at most 2)\n", gSavedRows, *r);
  // Each ratio is printed on its own, so a filter that runs just one pair still gives that pair's
  // result.
  if (auto r = times.Ratio("BM_PublishYear", "BM_PlainPublishedUpserts"))
    std::printf("publish of %zu rows with the rebuild / as many plain upserts: %.2f (target at most 2)\n",
                gPublishedRows, *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
