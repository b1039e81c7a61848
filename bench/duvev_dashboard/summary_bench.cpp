// The scorecard summary of a year with 20,000 initiatives (three milestones each), eight drivers of five
// key metrics and 100,000 metric values, over loopback HTTP through the whole route, next to the same
// pipelines, finds and counts sent straight through the client API (results read, nothing merged), as a
// ratio.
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

// The sizes work together: 8 drivers of 5 metrics make the 40 metrics that BM_SummaryRoute expects
// in the answer, and 100,000 rows over 40 metrics leave 2,500 rows to each. A change of the driver
// or metric count needs the literal 40 there changed with it.
constexpr int kInitiatives = 20000;
constexpr int kDrivers = 8;
constexpr int kMetricsPerDriver = 5;
constexpr int kMetricRows = 100000;
constexpr int kCountries = 20;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;
// Zero until Seed takes it from the clock. The driver table's name, the seeded dates and the
// direct side's filters are all built from it, while the posted body names no year.
int gYear = 0;

std::string Table(const std::string& base) { return Server::base_->AppTableNameNoKey(kApp, base); }

// A time in extended JSON. The $date wrapper makes the store compare dates with dates; a plain
// string would match none of the seeded ones.
std::string Date(const Time& t) { return "{\"$date\": \"" + t.RFC3339Nano() + "\"}"; }

void Seed() {
  Server::SetUpTestSuite();
  gYear = Time::Now().Year();
  List drivers, regions, values, initiatives, stages;
  // idx is the text "1" to "8". An initiative belongs to a driver by holding the same text in
  // SCCategory, so the two must keep the same form.
  for (int d = 0; d < kDrivers; ++d) {
    List metrics;
    for (int m = 0; m < kMetricsPerDriver; ++m)
      metrics.push_back(Value(M{{"id", "BM" + std::to_string(d * kMetricsPerDriver + m)}, {"metricdirection", m % 3}}));
    drivers.push_back(Value(M{{"idx", std::to_string(d + 1)}, {"name", "Driver " + std::to_string(d + 1)},
                              {"businessmetric", Value(metrics)}}));
  }
  // Country c lies in region c % 4, and the metric rows below follow the same rule: C5 is in R1 in
  // both collections.
  for (int c = 0; c < kCountries; ++c)
    regions.push_back(Value(M{{"Country", "C" + std::to_string(c)}, {"Major_Region", "R" + std::to_string(c % 4)}}));
  const char* rags[] = {"red", "amber", "green"};
  // The cycles overlap. i % 6 picks the month and i % 3 the colour, so the June rows (i = 5, 11,
  // 17 and on) are all green, 16,666 of them. i % 40 picks the metric and so fixes the country as
  // well: BM25 occurs in C5 alone.
  for (int i = 0; i < kMetricRows; ++i)
    values.push_back(Value(M{{"country", "C" + std::to_string(i % kCountries)}, {"majorregion", "R" + std::to_string(i % kCountries % 4)},
                             {"bmid", "BM" + std::to_string(i % (kDrivers * kMetricsPerDriver))}, {"rag", rags[i % 3]},
                             {"period", Value(Time::Date(gYear, 1 + i % 6, 1))}, {"actualytd", int64_t{1 + i % 50}}}));
  for (int s = 0; s < 5; ++s) stages.push_back(Value(M{{"Id", "S" + std::to_string(s)}, {"Name", "Stage " + std::to_string(s)}}));
  // Categories run to "9" while drivers stop at "8", so the 2,222 initiatives with i % 9 == 8
  // belong to no driver. Four types and five stages give 20 pairs of 1,000 initiatives each.
  for (int i = 0; i < kInitiatives; ++i) {
    const Time start = Time::Date(gYear, 1 + i % 12, 1);
    List milestones;
    // The milestones follow one another month by month and the last ends on the initiative's
    // finish date: an October start gives ends in November, December and January of the next year.
    for (int m = 0; m < 3; ++m)
      milestones.push_back(Value(M{{"Name", "M" + std::to_string(m)}, {"StartDate", Value(start.AddDate(0, m, 0))},
                                   {"EndDate", Value(start.AddDate(0, m + 1, 0))}, {"Country", "C1"}}));
    initiatives.push_back(Value(M{{"SCCategory", std::to_string(1 + i % (kDrivers + 1))}, {"StartDate", Value(start)},
                                  {"FinishDate", Value(start.AddDate(0, 3, 0))}, {"type", "T" + std::to_string(i % 4)},
                                  {"LifeCycleId", "S" + std::to_string(i % 5)}, {"Milestones", Value(milestones)},
                                  {"SetAsComplete", i % 7 == 0}}));
  }
  InsertDocuments(Server::app_, Server::base_->SCTableNameNoKey(gYear, kApp, "BusinessDriverL1"), drivers);
  InsertDocuments(Server::app_, Table("Region"), regions);
  InsertDocuments(Server::app_, Table("BusinessMetricsData"), values);
  InsertDocuments(Server::app_, Table("MasterLifeCycle"), stages);
  InsertDocuments(Server::app_, Table("Initiative"), initiatives);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  // The record's _id is the application id read from its hex form; its name is what the direct
  // side's find filters on.
  InsertDocuments(Server::app_, "ss_application", List{Value(M{{"_id", Value(id)}, {"name", "Bench"}, {"configfilters", Value(List{})}})});
  gBrowser = Server::Login("ann");
  // The key is the encoded address without its leading ModulesURL; the cut goes by length alone,
  // so the address has to begin with that prefix.
  gBody = toolkit::Jsonify(Value(M{{"Key", Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size())}}));
  // Opened here, so that connecting stays out of the direct side's time.
  gSession = pxqbench::OpenSession(Server::StoreHost());
}

// An answer counts only if it is a map, has no IsError and reports 40 metrics, so a quick error
// answer can't pass as a fast run. IsMap comes first because the later tests read the answer as a
// map.
void BM_SummaryRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/dashboard/getdata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").AsM().GetInt("Metrics") != 40)
      state.SkipWithError(("the summary failed: " + a.body.substr(0, 300)).c_str());
  }
}
BENCHMARK(BM_SummaryRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

// Sends the reads one after another and only adds up the sizes of the results. The filter texts
// are built before the loop; turning them into documents happens in run and find, inside the timed
// part.
void BM_SameReadsOnTheClient(benchmark::State& state) {
  const auto db = gSession.DB("duvevapp");
  const std::string from = Date(Time::Date(gYear, 1, 1)), to = Date(Time::Date(gYear, 12, 31));
  // A whole filter document with four ways to touch the year: finishing in it, spanning it,
  // starting in it, or lying within it. Each seeded initiative starts in the year, so all 20,000
  // match; an October one finishes in the next year and matches by its start.
  const std::string window = "{\"$or\": [{\"$and\": [{\"FinishDate\": {\"$gte\": " + from + "}}, {\"FinishDate\": {\"$lte\": " + to +
                             "}}]}, {\"$and\": [{\"StartDate\": {\"$lte\": " + from + "}}, {\"FinishDate\": {\"$gte\": " + to +
                             "}}]}, {\"$and\": [{\"StartDate\": {\"$gte\": " + from + "}}, {\"StartDate\": {\"$lte\": " + to +
                             "}}]}, {\"$and\": [{\"StartDate\": {\"$gte\": " + from + "}}, {\"FinishDate\": {\"$lte\": " + to + "}}]}]}";
  // Three conditions without enclosing braces, to be placed inside an $and list. Seeded actuals
  // run from 1 to 50 and each row has a colour, so no row is filtered out.
  const std::string actual = "{\"actualytd\": {\"$ne\": 130895111188}}, {\"actualytd\": {\"$ne\": 0}}, {\"rag\": {\"$ne\": \"\"}}";
  // June is the latest month Seed writes (1 + i % 6). It is fixed here rather than read from the
  // sorted periods below, so it must follow any change of that cycle.
  const std::string period = Date(Time::Date(gYear, 6, 1));
  std::string countries = "[", majors = "[\"R0\", \"R1\", \"R2\", \"R3\"]";
  for (int c = 0; c < kCountries; ++c) countries += (c ? ", \"C" : "\"C") + std::to_string(c) + "\"";
  countries += "]";
  // All() reads the cursor to its end, so the time includes receiving every result, not just the
  // first batch.
  auto run = [&](const std::string& table, const std::vector<std::string>& pipe) {
    std::vector<mongo::Document> stages;
    for (const auto& s : pipe) stages.push_back(FromJson(s));
    auto [cur, err] = db.C(table).Aggregate(stages);
    if (err) throw std::runtime_error(err.Text());
    auto [docs, ferr] = cur.All();
    return docs.size();
  };
  auto find = [&](const std::string& table, const std::string& filter) {
    auto [cur, err] = db.C(table).Find(FromJson(filter));
    if (err) throw std::runtime_error(err.Text());
    auto [docs, ferr] = cur.All();
    return docs.size();
  };
  for (auto _ : state) {
    size_t n = run(Server::base_->SCTableNameNoKey(gYear, kApp, "BusinessDriverL1"),
                   {"{\"$project\": {\"businessmetric.metricdirection\": 1, \"businessmetric.id\": 1, \"idx\": 1, \"name\": 1}}"});
    // Finds the distinct periods, newest first: six groups from the 100,000 rows.
    n += run(Table("BusinessMetricsData"), {"{\"$match\": {\"$and\": [" + actual + "]}}", "{\"$group\": {\"_id\": \"$period\"}}",
                                            "{\"$sort\": {\"_id\": -1}}"});
    // One round trip per driver. Categories "1" and "2" count 2,223 initiatives each, the other
    // six 2,222.
    for (int d = 0; d < kDrivers; ++d) {
      auto [count, err] = db.C(Table("Initiative")).Count(FromJson("{\"$and\": [" + window + ", {\"SCCategory\": \"" + std::to_string(d + 1) + "\"}]}"));
      n += static_cast<size_t>(count);
    }
    n += run(Table("BusinessMetricsData"), {"{\"$match\": {\"$and\": [" + actual + ", {\"period\": " + period + "}]}}",
                                            "{\"$group\": {\"_id\": \"$rag\", \"totalRag\": {\"$sum\": 1}}}"});
    n += find("ss_application", "{\"name\": \"Bench\"}");
    n += find(Table("MasterLifeCycle"), "{}");
    // Comes back as 20 groups, one for each pair of type and stage.
    n += run(Table("Initiative"), {"{\"$match\": " + window + "}",
                                   "{\"$group\": {\"_id\": {\"type\": \"$type\", \"LifeCycleId\": \"$LifeCycleId\"}, \"totalType\": {\"$sum\": 1}}}",
                                   "{\"$sort\": {\"_id.LifeCycleId\": 1}}"});
    // Nothing is grouped here: all 20,000 initiatives come back with their 60,000 milestones.
    n += run(Table("Initiative"), {"{\"$match\": " + window + "}",
                                   "{\"$project\": {\"Milestones.Name\": 1, \"Milestones.StartDate\": 1, \"Milestones.EndDate\": 1, "
                                   "\"Milestones.RevisedEndDate\": 1, \"Milestones.Country\": 1, \"SetAsComplete\": 1, "
                                   "\"StartDate\": 1, \"FinishDate\": 1}}"});
    n += find(Table("Region"), "{}");
    // The June rows have odd i, which leaves 20 of the 40 metrics, each in one country: 20 groups.
    n += run(Table("BusinessMetricsData"),
             {"{\"$match\": {\"country\": {\"$in\": " + countries + "}, \"rag\": {\"$ne\": \"\"}, \"period\": " + period + "}}",
              "{\"$group\": {\"_id\": {\"rag\": \"$rag\", \"country\": \"$country\", \"bmid\": \"$bmid\", \"major\": \"$majorregion\"}, "
              "\"ragCount\": {\"$sum\": 1}}}"});
    n += run(Table("Region"), {"{\"$group\": {\"_id\": {\"Major_Region\": \"$Major_Region\"}}}"});
    n += run(Table("BusinessMetricsData"),
             {"{\"$match\": {\"country\": {\"$in\": " + majors + "}, \"rag\": {\"$ne\": \"\"}, \"period\": " + period + "}}",
              "{\"$group\": {\"_id\": {\"rag\": \"$rag\", \"country\": \"$country\", \"bmid\": \"$bmid\"}, \"ragCount\": {\"$sum\": 1}}}"});
    // Keeps the compiler from dropping the sum, which nothing else reads.
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SameReadsOnTheClient)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must come before the run: the benchmarks use the session, the login and the year that it sets.
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The times are looked up by function name, so renaming a benchmark means changing it here too.
  // Nothing is printed if there is no ratio.
  if (auto r = times.Ratio("BM_SummaryRoute", "BM_SameReadsOnTheClient"))
    std::printf("scorecard summary / the same reads on the client API: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
