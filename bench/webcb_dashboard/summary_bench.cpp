// web-cb's dashboard summary over 20,000 initiative records (three milestones each), eight categories of
// five key metrics and 100,000 metric values of 40 countries and the three major regions, over loopback
// HTTP through the whole route, beside its floor measured in the same run and interleaved with it: the
// reads the route must make of the same collections, sent straight through the client API (the
// categories, the latest period, the initiatives' seven fields, the life-cycle master, the period's
// statuses, the region master and the two counts by country and by region), each part and the size of
// the answer printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Fills a test store with generated records, then times one dashboard request over HTTP against
// the same reads sent directly to the database. Seed must run first: it creates the collections
// and sets the session, database name and logged-in browser that the two benchmarks take from
// globals. The route benchmark checks each answer and keeps its size, while the floor benchmark
// adds each read's time to gParts. After the runs, main turns those sums into means and prints
// them beside the ratio.
constexpr int kYear = 2024;
constexpr int kInitiatives = 20000;
constexpr int kCategories = 8;
constexpr int kMetricsPerCategory = 5;
constexpr int kMetricRows = 100000;
constexpr int kCountries = 40;
const char* const kMajors[] = {"AME", "ASA", "GCNA"};

// The using declarations make the fixture's members callable from the free functions below. The
// empty TestBody satisfies the pure virtual of the test framework's base class; no test body runs
// here.
struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
size_t gAnswerBytes = 0;

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// The delete carries no condition, so it empties the whole collection.
void Clear(const std::string& table) {
  auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
  pxqbench::Exec(q);
}

void Seed() {
  Server::SetUpTestSuite();
  // The fixed date lies in the year that also names the category collection and dates the metric
  // rows, so the data and the dashboard's clock agree whenever the benchmark is run.
  webcb::controllers::dashboard::SetDashboardClock([] { return Time::Date(kYear, 7, 15, 12); });
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  // The fixture's store holds the demonstration data; the benchmark's collections start empty.
  const std::string categories = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  for (const std::string& t : {std::string("Initiative"), std::string("BusinessMetricsData"), std::string("Region"),
                              std::string("MasterLifeCycle"), categories})
    Clear(t);

  std::vector<M> cats, regions, values, cycles, initiatives;
  for (int c = 0; c < kCategories; ++c) {
    List metrics;
    // Metric ids run on across categories: c = 2, m = 3 gives BM13, and the last is BM39. The
    // metric rows below draw their bmid from the same 40 ids.
    for (int m = 0; m < kMetricsPerCategory; ++m)
      metrics.push_back(Value(M{{"id", "BM" + std::to_string(c * kMetricsPerCategory + m)}, {"metricdirection", m % 4}}));
    cats.push_back(M{{"_id", c + 1}, {"idx", "SC" + std::to_string(c + 1)}, {"name", "Category " + std::to_string(c + 1)},
                     {"businessmetric", Value(metrics)}});
  }
  // Countries go round the three regions: country 4 has 4 % 3 = 1, so ASA. Region rows and metric
  // rows both use this function and therefore agree.
  auto majorOf = [](int country) { return std::string(kMajors[country % 3]); };
  for (int c = 0; c < kCountries; ++c)
    regions.push_back(M{{"Country", "Country " + std::to_string(c)}, {"Major_Region", majorOf(c)}});
  const char* rags[] = {"red", "amber", "green"};
  const int geographies = kCountries + 3;
  // The metric changes only after a full round of the 43 geographies, so all pairs are covered
  // every 43 * 40 = 1720 rows. Row 100 has g = 14: Country 14 in GCNA, metric 100 / 43 = BM2, rag
  // amber, and period 1 + 14 % 6 = 3, March.
  for (int i = 0; i < kMetricRows; ++i) {
    const int g = i % geographies;
    // Values of g from 40 to 42 are rows of a region itself, with the region's name in the country
    // field too; g = 41 gives ASA. The count by region relies on this, since it matches on
    // country.
    const std::string country = g < kCountries ? "Country " + std::to_string(g) : std::string(kMajors[g - kCountries]);
    const std::string major = g < kCountries ? majorOf(g) : country;
    values.push_back(M{{"country", country}, {"majorregion", major},
                       {"bmid", "BM" + std::to_string((i / geographies) % (kCategories * kMetricsPerCategory))},
                       {"rag", rags[i % 3]}, {"period", Value(Time::Date(kYear, 1 + (i / 7) % 6, 1))},
                       {"actualytd", int64_t{1 + i % 50}}});
  }
  // Stages are LC0 to LC5, while initiatives take LC0 to LC6, so an initiative such as i = 6 names
  // a stage absent from the master. Likewise SC9 has no category.
  for (int s = 0; s < 6; ++s) cycles.push_back(M{{"Id", "LC" + std::to_string(s)}, {"Name", "Stage " + std::to_string(s)}});
  for (int i = 0; i < kInitiatives; ++i) {
    // The three milestones are one month each and follow on without a gap, ending on the finish
    // date. For i = 10 the start is 1 November 2024 and the finish 1 February 2025.
    const Time start = Time::Date(kYear, 1 + i % 12, 1);
    List milestones;
    for (int m = 0; m < 3; ++m)
      milestones.push_back(Value(M{{"Name", "M" + std::to_string(m)}, {"StartDate", Value(start.AddDate(0, m, 0))},
                                   {"EndDate", Value(start.AddDate(0, m + 1, 0))}, {"Country", "Country 1"}}));
    initiatives.push_back(M{{"InitiativeID", std::to_string(i + 1)}, {"ProjectName", "Initiative " + std::to_string(i)},
                            {"ProjectDescription", std::string(200, 'd')},
                            {"SCCategory", "SC" + std::to_string(1 + i % (kCategories + 1))},
                            {"StartDate", Value(start)}, {"FinishDate", Value(start.AddDate(0, 3, 0))},
                            {"type", i % 3 == 0 ? "BANKWIDE" : i % 3 == 1 ? "CBLED" : "OTHER"},
                            {"LifeCycleId", "LC" + std::to_string(i % 7)}, {"Milestones", Value(milestones)},
                            {"SetAsComplete", i % 7 == 0}});
  }
  pxqbench::InsertAll(db.C(categories), cats);
  pxqbench::InsertAll(db.C("Region"), regions);
  pxqbench::InsertAll(db.C("BusinessMetricsData"), values);
  pxqbench::InsertAll(db.C("MasterLifeCycle"), cycles);
  pxqbench::InsertAll(db.C("Initiative"), initiatives);
  Server::AddAccount("benchadmin", {"CB_ADMIN"});
  gBrowser = Server::Login("benchadmin");
}

void BM_SummaryRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/dashboard/getdata", "{}");
    gAnswerBytes = a.body.size();
    // The map test comes first, so AsM is reached only on a map. A summary that reports other than
    // 8 * 5 = 40 metrics counts as failed, which keeps a fast but wrong answer from passing as a
    // result.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        toolkit::ToInt(a.json.AsM().Get("Data").AsM().Get("Metrics"), "RoundAuto") != kCategories * kMetricsPerCategory)
      state.SkipWithError(("the summary failed: " + a.body.substr(0, 300)).c_str());
  }
}

// The floor's parts, summed over every iteration of the floor benchmark, in seconds.
struct Parts {
  double categories = 0, period = 0, initiatives = 0, lifeCycles = 0, status = 0, regions = 0, byCountry = 0,
         byRegion = 0;
  // Divisor for the means. With the registrations in main and no flags it reaches 1 + 3 * 2 = 7,
  // the warming run included.
  int64_t runs = 0;
};
Parts gParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_SameReadsOnTheClient(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  // June is the newest period Seed writes, since its months are 1 + (i / 7) % 6. The later reads
  // use this constant, not the result of the latest-period read, so the two must be changed
  // together.
  const Value period(Time::Date(kYear, 6, 1));
  const List actual{Value(M{{"actualytd", M{{"$ne", int64_t{130895111188}}}}}), Value(M{{"actualytd", M{{"$ne", int64_t{0}}}}}),
                    Value(M{{"rag", M{{"$ne", ""}}}})};
  // A copy, because the latest-period read still needs the conditions without a period.
  List withPeriod = actual;
  withPeriod.push_back(Value(M{{"period", period}}));
  List countries, majors;
  for (int c = 0; c < kCountries; ++c) countries.push_back(Value("Country " + std::to_string(c)));
  for (const char* m : kMajors) majors.push_back(Value(m));
  // Encoding the stages and draining the cursor both happen inside the caller's timing, so the
  // cost of receiving every result document is part of the floor.
  auto run = [&](const std::string& table, const std::vector<M>& pipe) {
    std::vector<mongo::Document> stages;
    for (const auto& s : pipe) stages.push_back(Doc(s));
    auto [cur, err] = db.C(table).Aggregate(stages);
    if (err) pxqbench::Fail(err.Text());
    return cur.All().first.size();
  };
  auto find = [&](const std::string& table, const mongo::FindOptions& options = {}) {
    auto [cur, err] = db.C(table).Find(mongo::Document(), options);
    if (err) pxqbench::Fail(err.Text());
    return cur.All().first.size();
  };
  mongo::FindOptions fields;
  // Keeps the long project description out of the transfer; _id still comes back, as the server
  // includes it by default.
  fields.projection = Doc(M{{"SCCategory", 1}, {"type", 1}, {"LifeCycleId", 1}, {"SetAsComplete", 1}, {"StartDate", 1},
                            {"FinishDate", 1}, {"Milestones", 1}});
  // Counts rows per rag, country and metric within the period. Adding the major region to the key
  // creates no further groups with this data, because each country belongs to one region.
  auto counts = [&](const List& places, bool major) {
    M key{{"rag", "$rag"}, {"country", "$country"}, {"bmid", "$bmid"}};
    if (major) key.Set("major", "$majorregion");
    return run("BusinessMetricsData",
               {M{{"$match", M{{"country", M{{"$in", Value(places)}}}, {"rag", M{{"$ne", ""}}}, {"period", period}}}},
                M{{"$group", M{{"_id", key}, {"ragCount", M{{"$sum", 1}}}}}}, M{{"$sort", M{{"_id.country", 1}}}}});
  };
  for (auto _ : state) {
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    n += find("cb_" + std::to_string(kYear) + "_BusinessDriverL1");
    gParts.categories += Since(t);
    t = std::chrono::steady_clock::now();
    // Grouping by period leaves one row per distinct period; the descending sort and the limit
    // then keep the newest.
    n += run("BusinessMetricsData", {M{{"$match", M{{"$and", Value(actual)}}}}, M{{"$group", M{{"_id", "$period"}}}},
                                     M{{"$sort", M{{"_id", -1}}}}, M{{"$limit", 1}}});
    gParts.period += Since(t);
    t = std::chrono::steady_clock::now();
    n += find("Initiative", fields);
    gParts.initiatives += Since(t);
    t = std::chrono::steady_clock::now();
    n += run("BusinessMetricsData", {M{{"$match", M{{"$and", Value(withPeriod)}}}},
                                     M{{"$group", M{{"_id", "$rag"}, {"totalRag", M{{"$sum", 1}}}}}}});
    gParts.status += Since(t);
    t = std::chrono::steady_clock::now();
    n += find("MasterLifeCycle");
    gParts.lifeCycles += Since(t);
    t = std::chrono::steady_clock::now();
    n += find("Region");
    gParts.regions += Since(t);
    t = std::chrono::steady_clock::now();
    n += counts(countries, true);
    gParts.byCountry += Since(t);
    t = std::chrono::steady_clock::now();
    n += counts(majors, false);
    gParts.byRegion += Since(t);
    ++gParts.runs;
    // Uses the summed result counts, so the compiler cannot drop them as unused.
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_SummaryRoute", BM_SummaryRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_SameReadsOnTheClient", BM_SameReadsOnTheClient)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Alternating short runs spreads slow drift of the machine over both sides instead of loading it
  // on one. The names repeat those of the warming runs, and the results are looked up by name.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_SummaryRoute", BM_SummaryRoute)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_SameReadsOnTheClient", BM_SameReadsOnTheClient)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_SummaryRoute", "BM_SameReadsOnTheClient");
  auto route = times.Seconds("BM_SummaryRoute"), floor = times.Seconds("BM_SameReadsOnTheClient");
  // Nothing is printed unless both sides have a time, for instance when a command-line filter
  // leaves one out.
  if (r && route && floor) {
    // Falls back to 1 so that the divisions below never divide by zero. The sums are in seconds,
    // hence the factor 1e3 for milliseconds.
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("dashboard summary: route %.1f ms, floor %.1f ms (categories %.2f ms, latest period %.1f ms, "
                "initiatives %.1f ms, statuses %.1f ms, life cycles %.2f ms, regions %.2f ms, by country %.1f ms, "
                "by region %.1f ms; answer %zu bytes), ratio %.2f (target at most 3.00)\n",
                *route * 1e3, *floor * 1e3, gParts.categories / runs * 1e3, gParts.period / runs * 1e3,
                gParts.initiatives / runs * 1e3, gParts.status / runs * 1e3, gParts.lifeCycles / runs * 1e3,
                gParts.regions / runs * 1e3, gParts.byCountry / runs * 1e3, gParts.byRegion / runs * 1e3,
                gAnswerBytes, *r);
  }
  // Replaces the clock Seed set; this has to wait until the benchmarks have run, as the route is
  // measured under the fixed date.
  webcb::controllers::dashboard::SetDashboardClock(nullptr);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
