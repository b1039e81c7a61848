// rud-ev's dashboard data over a dashboard-sized store: ten scorecard categories of 30 key metrics (300
// metrics), the same 300 metrics under 30 summary drivers, 60 countries in four major regions, 50,000
// value rows, 5,000 initiatives of five milestones each (PXQ_BENCH_DASHBOARD_INITIATIVES sets another
// number) and 200 tasks. The summary (getdata) and the panel
// (getpaneldata, every filter switch on, a global reader) are timed over loopback HTTP, each beside its
// floor measured in the same run and interleaved with it: the reads the route must make of the same
// collections, sent straight through the client API. Each part of the floors and the size of the answers
// are printed beside the ratios. Beside the ratios of wall time, the ratios of the process's CPU time
// (getrusage: every thread of the server, the store and the client) over the same runs: the route's
// threads lower its wall time, not its work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/shared/answer_json.h"
#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// The counts are tied together: kMetrics is 10 * 30 = 300, and Seed hands each driver kMetrics /
// kDrivers = 10 metrics. Keep that division exact, or the drivers no longer cover every metric of
// the categories.
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 30;
constexpr int kMetrics = kCategories * kMetricsPerCategory;
constexpr int kDrivers = 30;
constexpr int kCountries = 60;
constexpr int kValueRows = 50000;
// Not constexpr, because main overwrites it from the environment. That must happen before Seed
// runs, since Seed inserts this many rows and BM_PanelRoute later expects exactly this many
// projects.
int kInitiatives = 5000;  // PXQ_BENCH_DASHBOARD_INITIATIVES
constexpr int kTasks = 200;
// Indexed by country % 4 and by g - kCountries in Seed, where the number four is written out.
// Adding a region here means changing those places too.
const char* const kMajors[] = {"AME", "ASA", "GCNA", "EUR"};

// Turns the test fixture into a plain set of static helpers: the using lines make its members
// public, so free functions can call them as Server::Post and so on. TestBody is there only to
// satisfy the fixture's base and does nothing.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

// Seed fills the browser, session, database name, panel body and metric ids once; the benchmarks
// then read them.
rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::string gPanelBody;
// The routes record the size of their last answer here. gPanelBytes is more than a printed figure:
// BM_PanelAnswerTransfer sends that many bytes, so the panel route has to run before it.
size_t gSummaryBytes = 0, gPanelBytes = 0;
List gMetricIds;

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// Deletes every row of the table through the server's own connection, as the query carries no
// condition. Seed depends on empty tables, because the route checks compare exact counts.
void Clear(const std::string& table) {
  auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
  pxqbench::Exec(q);
}

// The one spelling of a metric's id, "BM0" to "BM299". Categories, drivers, value rows and the $in
// lists all join on it.
std::string MetricId(int i) { return "BM" + std::to_string(i); }

// A pure function of i, so a metric has the same definition under its category and under its
// driver. For i = 5 it gives "amber", value type 1, previous value 5 and a zero updateddate, since
// 5 % 5 is 0. "Red" beside "red" puts both letter cases in the data.
M MetricDefinition(int i) {
  const char* words[] = {"red", "amber", "green", "Red"};
  return M{{"id", MetricId(i)}, {"display", words[i % 4]}, {"valuetype", int64_t{i % 2}},
           {"previousvalue", double(i % 7)}, {"updateddate", Value(i % 5 == 0 ? Time() : Time::Date(2026, 3, 1))}};
}

// Builds the whole data set in memory, inserts it, then logs the reader in. The server must be up
// first, because its connection supplies the host and database used for everything after it.
void Seed() {
  Server::SetUpTestSuite();
  // Pins the dashboard's present to noon on 15 June 2026, so the work measured does not change
  // with the day the benchmark is run. main removes the pin at the end.
  rudev::controllers::dashboard::SetDashboardClock([] { return Time::Date(2026, 6, 15, 12); });
  const auto info = Server::base_->Ctx->Connection->Info();
  // The direct session opens the server's own database, so the floors read the very rows the
  // routes read.
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  for (const char* t : {"Initiative", "BusinessDriverL1", "BusinessMetricsData", "Region", "MasterLifeCycle",
                        "SummaryBusinessDriver", "Task", "MasterTrainingCategory", "MasterProjectNew"})
    Clear(t);

  std::vector<M> categories, drivers, regions, values, cycles, initiatives, tasks, training, projects;
  for (int c = 0; c < kCategories; ++c) {
    List metrics;
    // Category c holds the consecutive ids from c * 30: category 2 has BM60 to BM89.
    for (int m = 0; m < kMetricsPerCategory; ++m) metrics.push_back(Value(MetricDefinition(c * kMetricsPerCategory + m)));
    categories.push_back(M{{"_id", c + 1}, {"idx", "SC" + std::to_string(c + 1)}, {"name", "Category " + std::to_string(c)},
                           {"seq", c}, {"businessmetric", Value(metrics)}});
  }
  for (int d = 0; d < kDrivers; ++d) {
    List metrics;
    // Driver d holds ten consecutive ids: driver 3 has BM30 to BM39. Over the 30 drivers, each of
    // the 300 metrics appears once.
    for (int m = 0; m < kMetrics / kDrivers; ++m) metrics.push_back(Value(MetricDefinition(d * (kMetrics / kDrivers) + m)));
    drivers.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "D" + std::to_string(d)},
                        {"Name", "Driver " + std::to_string(d)}, {"Seq", d},
                        {"category", d % 2 ? "Business Enablement" : "Business Protection"},
                        {"BusinessMetrics", Value(metrics)}});
  }
  // Deals countries to the regions in turn, 15 to each. The tasks below reuse it with the task
  // number in place of a country.
  auto majorOf = [](int country) { return std::string(kMajors[country % 4]); };
  for (int c = 0; c < kCountries; ++c)
    regions.push_back(M{{"Country", "C" + std::to_string(c)}, {"Major_Region", majorOf(c)}});
  // The rows of each metric: countries, region roll-ups and the bank, over the months.
  const int geographies = kCountries + 4 + 1;
  // The geography changes with every row and the metric after each full round of 65: row 64 is BM0
  // for the bank, row 65 is BM1 for country C0. 50,000 rows make 769 full rounds and a part of one
  // more, so BM0 to BM168 get three full rounds, BM169 two and a part, and the others two.
  for (int i = 0; i < kValueRows; ++i) {
    const int g = i % geographies;
    std::string country, major;
    // g from 0 to 59 is a country, 60 to 63 a region's roll-up and 64 the bank. Roll-ups repeat
    // their own name as the country, which is how the panel's floor picks out the bank's rows:
    // "GLOBAL" in both fields.
    if (g < kCountries) country = "C" + std::to_string(g), major = majorOf(g);
    else if (g < kCountries + 4) country = major = kMajors[g - kCountries];
    else country = major = "GLOBAL";
    // The year field below repeats this year expression, so change both together. Row 100 falls in
    // October 2025: 100 / 7 = 14 is even, and 100 / 3 = 33 leaves 9 after division by 12.
    const Time period = Time::Date(2025 + (i / 7) % 2, 1 + (i / 3) % 12, 1);
    values.push_back(M{{"bmid", MetricId((i / geographies) % kMetrics)}, {"country", country}, {"region", major},
                       {"majorregion", major}, {"period", Value(period)}, {"year", int64_t{2025 + (i / 7) % 2}},
                       {"actual", double(i % 90)}, {"actualytd", double(i % 90)}, {"target", 100.0}, {"baseline", 10.0},
                       {"updateddate", Value(Time::Date(2026, 4, 1 + i % 20))}});
  }
  // Stages run from LC0 to LC5, while initiatives take i % 7, so one initiative in seven names a
  // life cycle, LC6, that has no row here.
  for (int s = 0; s < 6; ++s)
    cycles.push_back(M{{"Id", "LC" + std::to_string(s)}, {"Name", "Stage " + std::to_string(s)}, {"Seq", s}});
  const char* types[] = {"CBLED", "BANKWIDE", "Non-ITO"};
  const char* impacts[] = {"Low", "Medium", "High"};
  // The five milestones are consecutive months from the start, so the last one ends on the
  // initiative's finish date. Initiative i = 10 starts on 1 November 2026 and finishes on 1 April
  // 2027.
  for (int i = 0; i < kInitiatives; ++i) {
    const Time start = Time::Date(2026, 1 + i % 12, 1);
    List milestones;
    for (int m = 0; m < 5; ++m)
      milestones.push_back(Value(M{{"Name", "M" + std::to_string(m)}, {"StartDate", Value(start.AddDate(0, m, 0))},
                                   {"EndDate", Value(start.AddDate(0, m + 1, 0))},
                                   {"Country", Value(List{Value("C" + std::to_string(i % kCountries))})}}));
    // SCCategory runs from SC1 to SC11 against ten seeded categories, so every eleventh initiative
    // belongs to none of them. Type and impact both follow i % 3 and therefore always pair up the
    // same way, "CBLED" with "Low" for one.
    initiatives.push_back(M{{"InitiativeID", std::to_string(i + 1)}, {"ProgramName", "Initiative " + std::to_string(i)},
                            {"ProgramDescription", std::string(200, 'd')}, {"ClarityId", "CL" + std::to_string(i)},
                            {"SCCategory", "SC" + std::to_string(1 + i % (kCategories + 1))},
                            {"StartDate", Value(start)}, {"FinishDate", Value(start.AddDate(0, 5, 0))},
                            {"type", types[i % 3]}, {"BusinessImpact", impacts[i % 3]},
                            {"BusinessDriverImpact", i % 2 ? "Primary" : "Secondary"},
                            {"ProgramManagerBankID", Value(List{Value("pm" + std::to_string(i % 50))})},
                            {"LifeCycleId", "LC" + std::to_string(i % 7)}, {"Milestones", Value(milestones)},
                            {"SetAsComplete", i % 7 == 0}, {"EX", i % 2 == 0}, {"OE", true}});
  }
  for (int t = 0; t < kTasks; ++t)
    tasks.push_back(M{{"name", "Task " + std::to_string(t)}, {"businessdriverid", "BD" + std::to_string(t % 9)},
                      {"IsGlobal", t % 2 == 0}, {"Region", Value(List{Value(majorOf(t))})}});
  for (int t = 0; t < 12; ++t) training.push_back(M{{"Name", "Training " + std::to_string(t)}});
  for (int p = 0; p < 40; ++p) projects.push_back(M{{"Name", "Project " + std::to_string(p)}});
  pxqbench::InsertAll(db.C("BusinessDriverL1"), categories);
  pxqbench::InsertAll(db.C("SummaryBusinessDriver"), drivers);
  pxqbench::InsertAll(db.C("Region"), regions);
  pxqbench::InsertAll(db.C("BusinessMetricsData"), values);
  pxqbench::InsertAll(db.C("MasterLifeCycle"), cycles);
  pxqbench::InsertAll(db.C("Initiative"), initiatives);
  pxqbench::InsertAll(db.C("Task"), tasks);
  pxqbench::InsertAll(db.C("MasterTrainingCategory"), training);
  pxqbench::InsertAll(db.C("MasterProjectNew"), projects);
  for (int i = 0; i < kMetrics; ++i) gMetricIds.push_back(Value(MetricId(i)));

  // The role comes first, then its rights, then the account holding it; the login comes last, and
  // its cookie is what both routes are called with.
  Server::AddRole("RB_BENCH", {"rud-ev"}, false);
  Server::AddRights("RB_BENCH", "RBINITIATIVE", "", M{{"read", true}}, M(), M());
  Server::AddAccount("benchreader", {"RB_BENCH"});
  gBrowser = Server::Login("benchreader");
  M filter;
  for (const char* k : {"Low", "Medium", "High", "Primary", "Secondary", "CBLead", "BankWide", "IsExellerator",
                        "IsOperationalExcellence", "Task"})
    filter.Set(k, Value(true));
  // Encoded once here, so building the request body is not part of any timed run.
  gPanelBody = toolkit::Jsonify(Value(filter));
}

// The CPU time of the process so far, every thread's, in seconds.
double ProcessCpu() {
  // Adds user and system time, as work done in the kernel for the loopback sockets belongs to the
  // cost too. Two samples are subtracted to get the cost of a run, so anything else running in the
  // process in between is counted as well.
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The process's CPU time spent by each side, over its runs after the first (the warming); a side's time
// ends once the maps its call handed to be freed beside it are freed.
struct CpuTally {
  // calls counts the CpuOf objects made for a side, one per benchmark run, and iterations the
  // measured passes. With main's rounds a side ends with 4 calls and 3 * 2 = 6 iterations.
  double seconds = 0;
  int64_t iterations = 0;
  int calls = 0;
};
// Keyed by the side's name, which must be spelled the same in the benchmark and in main's report.
// A CpuOf keeps a reference to its entry across later insertions, which std::map allows.
std::map<std::string, CpuTally> gCpu;

class CpuOf {
 public:
  // warming_ is computed through tally_, so tally_ must stay declared before it: members are
  // initialised in the order of declaration. Make one object per benchmark run, outside the loop,
  // or only the first iteration would count as warming.
  explicit CpuOf(const char* side) : tally_(gCpu[side]), warming_(tally_.calls++ == 0) {}
  void Start() { at_ = ProcessCpu(); }
  void Stop() {
    std::atomic<int>& underway = appshared::ReleasesUnderway();
    // wait returns once the count differs from n, which may still not be zero, hence the loop. It
    // runs for a warming pass too, so that leftover frees are not charged to the next side.
    for (int n = underway.load(); n != 0; n = underway.load()) underway.wait(n);
    if (warming_) return;
    tally_.seconds += ProcessCpu() - at_;
    ++tally_.iterations;
  }

 private:
  CpuTally& tally_;
  bool warming_;
  double at_ = 0;
};

// The mean CPU time of a side's run; 0 when it has none.
double CpuPerRun(const char* side) {
  // Looking up a side that never ran creates an empty tally, which yields 0; main tests for that
  // before dividing.
  const CpuTally& t = gCpu[side];
  return t.iterations > 0 ? t.seconds / double(t.iterations) : 0;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Reads the result to its end, so the time covers every row and not just the opening of the
// cursor. The row count is returned for the callers to hand to DoNotOptimize.
size_t FindAll(const std::string& table, const M& where = M(), const mongo::FindOptions& options = {}) {
  auto [cur, err] = gSession.DB(gDatabase).C(table).Find(Doc(where), options);
  if (err) pxqbench::Fail(err.Text());
  return cur.All().first.size();
}

// An empty sort is left out of the options altogether, so the unsorted reads do not ask the store
// for any ordering.
mongo::FindOptions Projected(const std::vector<std::string>& fields, const M& sort = M()) {
  mongo::FindOptions o;
  M p;
  for (const auto& f : fields) p.Set(f, Value(int64_t{1}));
  o.projection = Doc(p);
  if (sort.Len() > 0) o.sort = Doc(sort);
  return o;
}

mongo::FindOptions Sorted(const M& sort) {
  mongo::FindOptions o;
  o.sort = Doc(sort);
  return o;
}

// ---- the summary ----

void BM_SummaryRoute(benchmark::State& state) {
  CpuOf cpu("summary route");
  for (auto _ : state) {
    cpu.Start();
    // Post hands back the body already parsed, so the client's JSON reading is inside the
    // summary's wall and CPU time, unlike the panel's.
    auto a = Server::Post(gBrowser, "/rud-ev/dashboard/getdata", "");
    // The wall clock is paused before Stop, because Stop may block until the maps are freed. That
    // wait counts as CPU work but not as time to answer.
    state.PauseTiming();
    cpu.Stop();
    state.ResumeTiming();
    gSummaryBytes = a.body.size();
    // A fast wrong answer must not pass for a good time: the summary has to account for all 300
    // seeded metrics, otherwise the run is marked as failed.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        toolkit::ToInt(a.json.AsM().Get("Data").AsM().Get("Metrics"), "RoundAuto") != kMetrics)
      state.SkipWithError(("the summary failed: " + a.body.substr(0, 300)).c_str());
  }
}

// Sums of seconds over every run, the warming one included, so main divides by runs. The CPU
// tallies leave that first run out.
struct SummaryParts {
  double categories = 0, initiatives = 0, latest = 0, lifeCycles = 0, regions = 0, tally = 0;
  int64_t runs = 0;
} gSummary;

void BM_SummaryReadsOnTheClient(benchmark::State& state) {
  const M inIds{{"bmid", M{{"$in", Value(gMetricIds)}}}};
  CpuOf cpu("summary reads");
  for (auto _ : state) {
    cpu.Start();
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    n += FindAll("BusinessDriverL1");
    gSummary.categories += Since(t);
    t = std::chrono::steady_clock::now();
    // The field list comes from the controller's own code, so the floor follows when that list
    // changes.
    n += FindAll("Initiative", M(), Projected(rudev::controllers::dashboard::SummaryInitiativeFields()));
    gSummary.initiatives += Since(t);
    t = std::chrono::steady_clock::now();
    // Every seeded value row matches the ids, so this sorts all 50,000, newest period first. The
    // tally read below fetches the same rows unsorted and with other fields.
    n += FindAll("BusinessMetricsData", inIds,
                 Projected({"bmid", "period", "year", "actual", "updateddate"}, M{{"period", int64_t{-1}}}));
    gSummary.latest += Since(t);
    t = std::chrono::steady_clock::now();
    n += FindAll("MasterLifeCycle");
    gSummary.lifeCycles += Since(t);
    t = std::chrono::steady_clock::now();
    n += FindAll("Region");
    gSummary.regions += Since(t);
    t = std::chrono::steady_clock::now();
    n += FindAll("BusinessMetricsData", inIds, Projected({"bmid", "region", "country"}));
    gSummary.tally += Since(t);
    cpu.Stop();
    ++gSummary.runs;
    benchmark::DoNotOptimize(n);
  }
}

// ---- the panel ----

// The panel's answer runs to tens of MiB: the route is timed from sending the request to having received
// the whole answer (the test client's JSON reading, which is no work of the route, is left out of the
// time), then checked.
void BM_PanelRoute(benchmark::State& state) {
  const std::string request =
      pxqbench::PostRequest("/rud-ev/dashboard/getpaneldata", {gBrowser.cookie}, gPanelBody);
  CpuOf cpu("panel route");
  for (auto _ : state) {
    cpu.Start();
    // The clock and the CPU tally both stop before the answer is parsed, so the check below costs
    // the route nothing.
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), request);
    state.PauseTiming();
    cpu.Stop();
    gPanelBytes = a.size;
    auto [json, err] = toolkit::ParseJson(a.Body());
    // Here the mere presence of IsError means failure, whatever its value. With every switch on,
    // no initiative may be filtered out, so Project must hold them all.
    if (a.status != 200 || err || !json.IsMap() || json.AsM().Has("IsError") ||
        json.AsM().Get("Project").Len() != size_t(kInitiatives))
      state.SkipWithError(("the panel failed: " + std::string(a.Body().substr(0, 300))).c_str());
    state.ResumeTiming();
  }
}

// The panel's answer bytes received over loopback from a plain writer: the least any route answering
// that many bytes spends on them.
double gPanelTransfer = 0;
int64_t gPanelTransfers = 0;
void BM_PanelAnswerTransfer(benchmark::State& state) {
  CpuOf cpu("panel transfer");
  for (auto _ : state) {
    cpu.Start();
    // Adds up the durations the helper reports, and main averages these instead of using this
    // benchmark's own wall time. If a filter kept the panel route from running, the size is still
    // 0 and a single byte is sent.
    gPanelTransfer += pxqbench::LoopbackTransfer(gPanelBytes > 0 ? gPanelBytes : 1);
    ++gPanelTransfers;
    cpu.Stop();
  }
}

struct PanelParts {
  double lifeCycles = 0, drivers = 0, values = 0, initiatives = 0, tasks = 0, rest = 0;
  int64_t runs = 0;
} gPanel;

void BM_PanelReadsOnTheClient(benchmark::State& state) {
  const std::vector<std::string>& fields = rudev::controllers::dashboard::PanelProjectFields();
  CpuOf cpu("panel reads");
  for (auto _ : state) {
    cpu.Start();
    size_t n = 0;
    auto t = std::chrono::steady_clock::now();
    n += FindAll("MasterLifeCycle", M(), Sorted(M{{"Seq", int64_t{1}}}));
    gPanel.lifeCycles += Since(t);
    t = std::chrono::steady_clock::now();
    n += FindAll("SummaryBusinessDriver", M(), Sorted(M{{"Seq", int64_t{1}}}));
    gPanel.drivers += Since(t);
    t = std::chrono::steady_clock::now();
    // Only the bank's rows match, one per full round of 65: 769 of the 50,000.
    n += FindAll("BusinessMetricsData",
                 M{{"bmid", M{{"$in", Value(gMetricIds)}}}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"}},
                 Sorted(M{{"period", int64_t{-1}}}));
    gPanel.values += Since(t);
    t = std::chrono::steady_clock::now();
    // The seeded ids are "CL" and a number, so the condition excludes nothing and every initiative
    // is read.
    n += FindAll("Initiative", M{{"ClarityId", M{{"$ne", "undefined"}}}}, Projected(fields));
    gPanel.initiatives += Since(t);
    t = std::chrono::steady_clock::now();
    n += FindAll("Task");
    gPanel.tasks += Since(t);
    t = std::chrono::steady_clock::now();
    // The drivers are read a second time, now unsorted, as one of the four reference lists timed
    // together as rest.
    n += FindAll("SummaryBusinessDriver");
    n += FindAll("BusinessDriverL1", M(), Sorted(M{{"seq", int64_t{1}}}));
    n += FindAll("MasterTrainingCategory");
    n += FindAll("MasterProjectNew");
    gPanel.rest += Since(t);
    cpu.Stop();
    ++gPanel.runs;
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Must come before Seed, which uses the count. The current value of 5,000 serves as the default.
  kInitiatives = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_DASHBOARD_INITIATIVES", kInitiatives));
  if (kInitiatives < 1) pxqbench::Fail("PXQ_BENCH_DASHBOARD_INITIATIVES: a whole number of at least 1");
  std::printf("initiatives: %d\n", kInitiatives);
  Seed();
  // Warm every side once, then interleave them.
  for (int round = 0; round < 4; ++round) {
    // One warming pass, then three rounds of two. Each round runs a route next to its floor, so a
    // slow spell of the machine tends to touch both sides of a ratio.
    const int iterations = round == 0 ? 1 : 2;
    benchmark::RegisterBenchmark("BM_SummaryRoute", BM_SummaryRoute)->Unit(benchmark::kMillisecond)->Iterations(iterations);
    benchmark::RegisterBenchmark("BM_SummaryReadsOnTheClient", BM_SummaryReadsOnTheClient)
        ->Unit(benchmark::kMillisecond)->Iterations(iterations);
    benchmark::RegisterBenchmark("BM_PanelRoute", BM_PanelRoute)->Unit(benchmark::kMillisecond)->Iterations(iterations);
    benchmark::RegisterBenchmark("BM_PanelReadsOnTheClient", BM_PanelReadsOnTheClient)
        ->Unit(benchmark::kMillisecond)->Iterations(iterations);
    benchmark::RegisterBenchmark("BM_PanelAnswerTransfer", BM_PanelAnswerTransfer)
        ->Unit(benchmark::kMillisecond)->Iterations(iterations);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [](double s) { return s * 1e3; };
  // The ratio is empty when a side has no time, for example under a benchmark filter. The Seconds
  // values dereferenced inside rely on this test.
  if (auto r = times.Ratio("BM_SummaryRoute", "BM_SummaryReadsOnTheClient")) {
    const double runs = gSummary.runs > 0 ? double(gSummary.runs) : 1;
    std::printf("dashboard summary: route %.1f ms, floor %.1f ms (categories %.2f ms, initiatives %.1f ms, latest "
                "value rows %.1f ms, life cycles %.2f ms, regions %.2f ms, tally value rows %.1f ms; answer %zu "
                "bytes), ratio %.2f (target at most 3.00); the rest of the route: the HTTP exchange, the decoding "
                "of the rows into the records and maps, the tallies and the answer's JSON\n",
                ms(*times.Seconds("BM_SummaryRoute")), ms(*times.Seconds("BM_SummaryReadsOnTheClient")),
                ms(gSummary.categories / runs), ms(gSummary.initiatives / runs), ms(gSummary.latest / runs),
                ms(gSummary.lifeCycles / runs), ms(gSummary.regions / runs), ms(gSummary.tally / runs), gSummaryBytes, *r);
    const double route = CpuPerRun("summary route"), reads = CpuPerRun("summary reads");
    std::printf("dashboard summary CPU (every thread of the process): route %.1f ms, floor %.1f ms, ratio %.2f (target "
                "at most 3.00)\n",
                ms(route), ms(reads), reads > 0 ? route / reads : 0.0);
  }
  if (auto r = times.Ratio("BM_PanelRoute", "BM_PanelReadsOnTheClient")) {
    const double runs = gPanel.runs > 0 ? double(gPanel.runs) : 1;
    // Without a transfer run this is 0, and the second ratio printed falls back to the plain route
    // / reads.
    const double transfer = gPanelTransfers > 0 ? gPanelTransfer / double(gPanelTransfers) : 0;
    const double route = *times.Seconds("BM_PanelRoute"), reads = *times.Seconds("BM_PanelReadsOnTheClient");
    std::printf("dashboard panel: route %.1f ms (request sent to answer received), floor %.1f ms (life cycles %.2f ms, "
                "drivers %.2f ms, value rows of the scope %.1f ms, initiatives %.1f ms, tasks %.2f ms, the four "
                "reference lists %.2f ms; answer %zu bytes), ratio %.2f (target at most 3.00); the answer's bytes "
                "received over loopback from a plain writer %.1f ms, route / (reads + transfer) %.2f; the rest of the "
                "route: the rights read, the decoding into records and maps and the answer's JSON\n",
                ms(route), ms(reads), ms(gPanel.lifeCycles / runs), ms(gPanel.drivers / runs), ms(gPanel.values / runs),
                ms(gPanel.initiatives / runs), ms(gPanel.tasks / runs), ms(gPanel.rest / runs), gPanelBytes, *r,
                ms(transfer), route / (reads + transfer));
    const double cpuRoute = CpuPerRun("panel route"), cpuReads = CpuPerRun("panel reads"),
                 cpuTransfer = CpuPerRun("panel transfer");
    std::printf("dashboard panel CPU (every thread of the process): route %.1f ms, floor %.1f ms, ratio %.2f (target at "
                "most 3.00); the plain writer's transfer %.1f ms, route / (reads + transfer) %.2f\n",
                ms(cpuRoute), ms(cpuReads), cpuReads > 0 ? cpuRoute / cpuReads : 0.0, ms(cpuTransfer),
                cpuReads + cpuTransfer > 0 ? cpuRoute / (cpuReads + cpuTransfer) : 0.0);
  }
  // Unpins the clock set in Seed before the server is shut down.
  rudev::controllers::dashboard::SetDashboardClock(nullptr);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
