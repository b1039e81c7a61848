// web-cb's dashboard initiative panel over 30 key-enabler drivers of five key metrics each, 100,000 metric
// values of 40 countries, the three major regions and the bank, 20,000 initiatives and 300 tasks, timed
// over loopback HTTP from sending the request to having received the whole answer, beside its floor in
// the same run and interleaved with it: the reads the route must make, sent straight through the client
// API (the life-cycle master, the key-enabler drivers, the metric values of their metrics in one read,
// the initiatives, the owned ids, the tasks, every driver and the categories). Each part of the floor and
// the size of the answer are printed beside the ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "common/loopback_answer.h"
#include "common/store_seed.h"
#include "dalven/query.h"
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

// Measures one dashboard panel request against the direct reads behind it, with a plain timing
// loop in main. Seed runs first: it rebuilds the tables and fills gBrowser, gSession, gDatabase,
// gBody and gMetricIds, which the timed code only reads. Each round then sends the request through
// RouteBytes, checks the answer, runs SameReadsOnTheClient and times a bare transfer of as many
// bytes. main keeps the minimum of each and compares the route with the floor, both with and
// without the transfer.
constexpr int kYear = 2024;
constexpr int kDrivers = 30;
constexpr int kMetricsPerDriver = 5;
// One pass over 44 geographies and 150 metrics takes 6,600 rows, so 100,000 rows make 15 full
// passes and 1,000 rows of a sixteenth.
constexpr int kMetricRows = 100000;
constexpr int kCountries = 40;
constexpr int kInitiatives = 20000;
constexpr int kTasks = 300;
const char* const kMajors[] = {"AME", "ASA", "GCNA"};
// Ties three places together: the project manager of every tenth initiative, the full name put in
// the session, and the floor's filter for owned initiatives. They must agree, or the two sides
// read different data.
const char* const kOwner = "Bench Owner";

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetSession;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::string gBody;
// The ids BM0 to BM149, collected while Seed builds the drivers, for the floor's single read of
// metric values.
List gMetricIds;

// Seed and the floor both take the year's table names from the controllers' own helper, so they
// can't drift apart from each other.
std::string Table(const char* base) { return webcb::controllers::SCTableName(kYear, base); }

// The delete has no filter and empties the whole table, so that the row counts depend only on what
// Seed inserts.
void Clear(const std::string& table) {
  auto q = Server::base_->Ctx->Connection->NewQuery()->From(table)->Delete();
  pxqbench::Exec(q);
}

void Seed() {
  Server::SetUpTestSuite();
  // Pins the dashboard's clock to the middle of the seeded year, so the result doesn't depend on
  // the day of the run. main takes it off again at the end.
  webcb::controllers::dashboard::SetDashboardClock([] { return Time::Date(kYear, 7, 15, 12); });
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  for (const std::string& t : {std::string("Initiative"), std::string("BusinessMetricsData"), std::string("Task"),
                              std::string("MasterLifeCycle"), Table("SummaryBusinessDriver"), Table("BusinessDriverL1")})
    Clear(t);

  std::vector<M> drivers, categories, values, cycles, initiatives, tasks;
  for (int d = 0; d < kDrivers; ++d) {
    List metrics;
    for (int m = 0; m < kMetricsPerDriver; ++m) {
      // Numbers run on across drivers: metric 3 of driver 2 is BM13. The metric values below
      // rebuild the same ids from their row number.
      const std::string id = "BM" + std::to_string(d * kMetricsPerDriver + m);
      gMetricIds.push_back(Value(id));
      metrics.push_back(Value(M{{"id", id}, {"DataPoint", "Metric " + id}, {"valuetype", m % 2},
                                {"metricdirection", m % 3}, {"Type", "NUMERIC"}}));
    }
    drivers.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD" + std::to_string(d)},
                        {"Name", "Driver " + std::to_string(d)}, {"Seq", d}, {"Type", "Key Enablers"},
                        {"category", d % 2 ? "Business Protection" : "Business Enablement"},
                        {"parentid", "SC" + std::to_string(d % 6)}, {"BusinessMetrics", Value(metrics)}});
  }
  // seq runs against the insertion order (SC0 has 6, SC5 has 1), so a read sorted by seq has to
  // reorder the rows. The life cycles below do the same with Seq.
  for (int c = 0; c < 6; ++c)
    categories.push_back(M{{"_id", c + 1}, {"idx", "SC" + std::to_string(c)}, {"name", "Category " + std::to_string(c)},
                           {"seq", 6 - c}});
  // The 40 countries, the three major regions and GLOBAL make 44.
  const int geographies = kCountries + 4;
  const int metrics = kDrivers * kMetricsPerDriver;
  for (int i = 0; i < kMetricRows; ++i) {
    const int g = i % geographies;
    std::string country, major;
    if (g < kCountries) {
      country = "Country " + std::to_string(g);
      major = kMajors[g % 3];
    } else {
      // For a region or the bank, country and majorregion hold the same name: 40 to 42 give AME,
      // ASA and GCNA, and 43 gives GLOBAL. The floor asks for GLOBAL in both fields, which picks
      // one row in 44, or 2,272 of the 100,000.
      country = major = g == kCountries + 3 ? "GLOBAL" : kMajors[g - kCountries];
    }
    // The row number is split like digits: geography changes fastest, then metric, then month. Row
    // 7,000 gives geography 4 (7,000 % 44), metric 9 (159 % 150) and month 1 (7,000 / 6,600). Each
    // metric thus has a value for each geography before the next month starts.
    const int metric = (i / geographies) % metrics;
    const int month = (i / (geographies * metrics)) % 12;
    values.push_back(M{{"bmid", "BM" + std::to_string(metric)}, {"country", country}, {"majorregion", major},
                       {"period", Value(Time::Date(kYear - 1 + month / 12, 1 + month % 12, 1))},
                       {"actualytd", double(1 + i % 90)}, {"target", 100.0}, {"baseline", 10.0},
                       {"budget", i % 17 ? 80.0 : 130895111188.0}, {"rag", i % 3 ? "green" : "red"},
                       {"naactual", i % 11 == 0}, {"nabaseline", false}, {"natarget", false}, {"nabudget", false},
                       {"updateddate", Value(Time::Date(kYear, 1 + month % 6, 5))}});
  }
  for (int s = 0; s < 6; ++s)
    cycles.push_back(M{{"Id", "LC" + std::to_string(s)}, {"Name", "Stage " + std::to_string(s)}, {"Seq", 6 - s}});
  for (int i = 0; i < kInitiatives; ++i) {
    const Time start = Time::Date(kYear, 1 + i % 12, 1);
    // Initiatives 0, 10, 20 and so on belong to kOwner, 2,000 of the 20,000; the others are spread
    // over numbered managers.
    List managers{Value(i % 10 == 0 ? kOwner : "Manager " + std::to_string(i % 50))};
    initiatives.push_back(M{{"InitiativeID", std::to_string(i + 1)}, {"ProjectName", "Initiative " + std::to_string(i)},
                            {"ProjectDescription", std::string(200, 'd')}, {"InitiativeType", "KeyEnablers"},
                            {"BusinessDriverId", "BD" + std::to_string(i % kDrivers)},
                            {"BusinessDriverImpact", i % 2 ? "Primary" : "Secondary"},
                            {"BusinessImpact", i % 3 ? "High" : "Medium"}, {"SCCategory", "SC" + std::to_string(i % 6)},
                            {"StartDate", Value(start)}, {"FinishDate", Value(start.AddDate(0, 5, 0))},
                            {"type", i % 3 == 0 ? "BANKWIDE" : "CBLED"}, {"LifeCycleId", "LC" + std::to_string(i % 6)},
                            {"ProjectManager", Value(managers)}, {"Region", Value(List{Value(kMajors[i % 3])})},
                            {"Country", Value(List{Value("Country " + std::to_string(i % kCountries))})},
                            {"IsGlobal", i % 5 == 0}, {"EX", true}, {"OE", true},
                            {"Attachments", Value(List{Value(M{{"filename", std::to_string(i) + "+plan.pdf"}})})}});
  }
  for (int t = 0; t < kTasks; ++t)
    tasks.push_back(M{{"name", "Task " + std::to_string(t)}, {"tasktype", "KeyEnablers"},
                      {"businessdriverid", "BD" + std::to_string(t % kDrivers)}, {"IsGlobal", t % 2 == 0}});
  pxqbench::InsertAll(db.C(Table("SummaryBusinessDriver")), drivers);
  pxqbench::InsertAll(db.C(Table("BusinessDriverL1")), categories);
  pxqbench::InsertAll(db.C("BusinessMetricsData"), values);
  pxqbench::InsertAll(db.C("MasterLifeCycle"), cycles);
  pxqbench::InsertAll(db.C("Initiative"), initiatives);
  pxqbench::InsertAll(db.C("Task"), tasks);

  // The role gets both read and owned on INITIATIVE, and the account below is given that role
  // before it logs in.
  Server::InsertAcl("acl_accessibility", M{{"_id", "pnl-bench"}, {"roleid", "CB_PNLBENCH"}, {"accessid", "INITIATIVE"},
                                           {"allowstatus", true}, {"global", M{{"read", true}, {"owned", true}}}});
  Server::AddAccount("benchpanel", {"CB_PNLBENCH"});
  gBrowser = Server::Login("benchpanel");
  // Needs the session that Login has just opened. With this name the reader owns seeded
  // initiatives, and Check rejects an answer whose list of owned ids is empty.
  Server::SetSession(gBrowser, "fullname", kOwner);
  M request;
  // All twelve flags are switched on, so the request asks for the panel at its fullest. The body
  // is built once here and stays out of the timed part.
  for (const char* f : {"Low", "Medium", "High", "Primary", "Secondary", "CBLead", "BankWide", "Task", "IsExellerator",
                        "IsOperationalExcellence", "IsBE", "IsBP"})
    request.Set(f, Value(true));
  request.Set("SCYear", Value(int64_t{kYear}));
  gBody = toolkit::Jsonify(Value(request));
}

// The route's answer as bytes, checked once its time is taken.
pxqbench::LoopbackAnswer RouteBytes() {
  return pxqbench::AskLoopback(Server::Port(),
                               pxqbench::PostRequest("/web-cb/dashboard/getpaneldata", {gBrowser.cookie}, gBody));
}
void Check(const pxqbench::LoopbackAnswer& a) {
  const std::string_view body = a.Body();
  // A short or empty panel would be quick and look like a good result, so the answer must reach
  // 1,000,000 bytes, carry no IsError key and list at least one owned id. Nothing here catches the
  // exception, so a bad answer ends the run before any figures are printed.
  if (a.status != 200 || body.size() < 1000000 || body.find("\"IsError\"") != std::string_view::npos ||
      body.find("\"OwnedInitiative\":[\"") == std::string_view::npos)
    throw std::runtime_error("the panel failed: " + std::string(body.substr(0, 300)));
}

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// The floor's parts, each the fastest of the runs, in seconds.
struct Parts {
  // The times start far above any real one, so the first run always replaces them.
  double lifeCycles = 1e9, drivers = 1e9, values = 1e9, initiatives = 1e9, owned = 1e9, tasks = 1e9, all = 1e9,
         categories = 1e9;
  // Row counts of the latest run, for the printed line; they are assigned, not minimised.
  size_t rows = 0, projects = 0;
};

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The route's reads straight through the client API; the total time.
double SameReadsOnTheClient(Parts& parts) {
  const auto db = gSession.DB(gDatabase);
  // Runs one read and drains its cursor, so that every batch is counted and not just the first.
  // The documents are counted but not decoded into maps. The part keeps its fastest time, while
  // the caller's own clock covers all the reads together.
  auto find = [&](const std::string& table, const M& filter, const M& sort, const M& projection, double& part) {
    mongo::FindOptions options;
    // An empty map means no sort or no projection, and the option is then left unset.
    if (!sort.Entries().empty()) options.sort = Doc(sort);
    if (!projection.Entries().empty()) options.projection = Doc(projection);
    const auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C(table).Find(Doc(filter), options);
    if (err) pxqbench::Fail(err.Text());
    auto [docs, ferr] = cur.All();
    if (ferr) pxqbench::Fail(ferr.Text());
    part = std::min(part, Since(t));
    return docs.size();
  };
  const M keyEnablers{{"InitiativeType", "KeyEnablers"}};
  // Seed fills only ProjectManager, which is an array; MongoDB's equality test matches an array
  // when one of its elements is equal.
  const M owner{{"$or", Value(List{Value(M{{"ProjectManager", kOwner}}), Value(M{{"AccountableExecutive", kOwner}}),
                                   Value(M{{"TechnologyLead", kOwner}})})}};
  const auto t = std::chrono::steady_clock::now();
  find("MasterLifeCycle", M(), M{{"Seq", 1}}, M(), parts.lifeCycles);
  find(Table("SummaryBusinessDriver"), M{{"Type", "Key Enablers"}}, M(), M(), parts.drivers);
  parts.rows = find("BusinessMetricsData",
                    M{{"bmid", M{{"$in", Value(gMetricIds)}}}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"}},
                    M{{"period", 1}}, M(), parts.values);
  parts.projects = find("Initiative", keyEnablers, M(), M(), parts.initiatives);
  // Returns about a tenth of the previous read's documents, cut down to their InitiativeID and the
  // default _id.
  find("Initiative", M{{"$and", Value(List{Value(keyEnablers), Value(owner)})}}, M(), M{{"InitiativeID", 1}}, parts.owned);
  find("Task", M{{"tasktype", "KeyEnablers"}}, M(), M(), parts.tasks);
  // Every seeded driver has the type Key Enablers, so this returns the same 30 documents as the
  // filtered read above. It is still made, because the route's reads are counted one by one.
  find(Table("SummaryBusinessDriver"), M(), M(), M(), parts.all);
  find(Table("BusinessDriverL1"), M(), M{{"seq", 1}}, M(), parts.categories);
  return Since(t);
}

}  // namespace

// Both sides run warm and interleaved: each round times one of each, and the fastest of each counts (the
// machine is shared).
int main() {
  Seed();
  double route = 1e9, floor = 1e9, firstByte = 1e9, transfer = 1e9;
  size_t answerBytes = 0;
  Parts parts;
  for (int round = 0; round < 6; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    pxqbench::LoopbackAnswer a = RouteBytes();
    // The time is taken before Check, so searching the large body isn't charged to the route.
    const double r = Since(t0);
    const double first = std::chrono::duration<double>(a.firstByte - t0).count();
    Check(a);
    answerBytes = a.size;
    const double f = SameReadsOnTheClient(parts);
    const double x = pxqbench::LoopbackTransfer(a.size);
    // Round 0 is left out of route, floor and transfer, so five rounds count. The parts have
    // already taken its times by now, as SameReadsOnTheClient updates them itself.
    if (round == 0) continue;  // warming
    transfer = std::min(transfer, x);
    // Must come before route takes the new minimum: the first byte printed is that of the fastest
    // request, and after the update this test could no longer be true.
    if (r < route) firstByte = first;
    route = std::min(route, r);
    floor = std::min(floor, f);
  }
  std::printf("initiative panel (%d drivers of %d key metrics, %d metric values, %d initiatives, %d tasks): route %.1f ms "
              "(request sent to answer received, its first byte after %.1f ms, %.1f MiB)\n",
              kDrivers, kMetricsPerDriver, kMetricRows, kInitiatives, kTasks, route * 1e3, firstByte * 1e3,
              answerBytes / 1048576.0);
  std::printf("floor: the same reads on the client API %.1f ms (life cycles %.2f ms, key-enabler drivers %.2f ms, metric "
              "values %.1f ms for %zu rows, initiatives %.1f ms for %zu, owned ids %.1f ms, tasks %.2f ms, every driver "
              "%.2f ms, categories %.2f ms; each part the fastest of its runs), and the answer's %zu bytes received over "
              "loopback from a plain writer %.1f ms\n",
              floor * 1e3, parts.lifeCycles * 1e3, parts.drivers * 1e3, parts.values * 1e3, parts.rows,
              parts.initiatives * 1e3, parts.projects, parts.owned * 1e3, parts.tasks * 1e3, parts.all * 1e3,
              parts.categories * 1e3, answerBytes, transfer * 1e3);
  // The first ratio adds the transfer to the floor, because the route's time includes receiving
  // the answer over loopback and the direct reads don't. The second leaves it out.
  std::printf("initiative panel / (the same reads + the answer's transfer): %.2f (target at most 3.00); / the same reads "
              "alone: %.2f\n",
              route / (floor + transfer), route / floor);
  webcb::controllers::dashboard::SetDashboardClock(nullptr);
  Server::Shutdown();
  return 0;
}
