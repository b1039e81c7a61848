// rud-ev's login activity list over 100,000 sessions of 2,000 retail users and 200,000 action-log rows:
// one page of 50 with an `Action` criterion through the whole route (session check, rights gate, the
// users in scope and the group titles, the action log's session ids, the paged find with its count,
// the current names and titles, the JSON answer over loopback HTTP), interleaved with its floor made
// straight through the client API in the same run: the session ids of the action's log rows, the paged
// find of the sessions with the same conditions and order, and its count. The floor's parts are printed
// beside the ratio; the rest of the route's time is the gates, the users and groups read, the data
// layer's decoding, the rows' names and the JSON answer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The environment can resize the seed, but the floor's checks tie the sizes together: kSessions
// has to be a multiple of 10 and at least 1000, so that its tenth fills two pages of 50, and
// kLogRows twice kSessions gives every session its rows.
const int kUsers = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_USERS", 2000));
const int kSessions = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_SESSIONS", 100000));
const int kLogRows = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_LOGS", 200000));
constexpr int kPage = 50;

// Uses the test fixture outside a test: the empty TestBody fills GoogleTest's pure virtual, and
// the using-declarations make the named members public here, so that the free functions below can
// reach them.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
};

// Seed fills these four and the benchmarks only read them: the route uses gBrowser and gBody, the
// floor gSession and gDatabase.
rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::string gBody;

// Ties a session to its user: the users, the sessions and the floor's login condition all take
// their login ids from here.
std::string LoginOf(int i) { return "la_" + std::to_string(i); }
// BM_Route looks for this "la-s-" prefix in the answer, so the two have to change together.
std::string SessionOf(int i) { return "la-s-" + std::to_string(i); }

// Starts the server first, because the store's host and database name come from its connection,
// then writes the rows through the client API and signs the reader in once its role, rights and
// account exist.
void Seed() {
  Server::SetUpTestSuite();
  gDatabase = Server::acl_->Info()->Database;
  gSession = pxqbench::OpenSession(Server::acl_->Info()->Host);
  const auto db = gSession.DB(gDatabase);
  std::vector<M> users;
  for (int i = 0; i < kUsers; ++i)
    users.push_back(M{{"_id", "la-u-" + std::to_string(i)}, {"loginid", LoginOf(i)}, {"firstname", "F" + std::to_string(i)},
                      {"lastname", "L"}, {"enable", true}, {"groups", Value(List{Value("RB_LAVIEW")})}});
  pxqbench::InsertAll(db.C("acl_users"), users);
  const toolkit::Time start = toolkit::Time::Date(2024, 1, 1);
  // Batches keep at most 10,000 documents in memory at once; the inner loop's second condition
  // cuts the last batch short.
  for (int batch = 0; batch < kSessions; batch += 10000) {
    std::vector<M> sessions;
    for (int i = batch; i < batch + 10000 && i < kSessions; ++i) {
      // One second between sessions leaves no ties in "created", so newest first has exactly one
      // order and the page is the same in every run.
      const toolkit::Time created = start.Add(toolkit::Duration{int64_t(i) * toolkit::Duration::Second});
      sessions.push_back(M{{"_id", SessionOf(i)}, {"id", SessionOf(i)}, {"loginid", LoginOf(i % kUsers)},
                           {"country", "ID"}, {"region", "ASIA"}, {"group", "RB_LAVIEW"}, {"fullname", "Stored"},
                           {"created", Value(created)},
                           {"expired", Value(created.Add(toolkit::Duration{toolkit::Duration::Hour}))}});
    }
    pxqbench::InsertAll(db.C("acl_sessions"), sessions);
  }
  // Two rows per session; one session in ten saved something.
  for (int batch = 0; batch < kLogRows; batch += 20000) {
    std::vector<M> rows;
    for (int i = batch; i < batch + 20000 && i < kLogRows; ++i) {
      // Rows 20 and 21 both belong to session 10: row 20 is its "Save", row 21 a "View". Rows 22
      // and 23 belong to session 11 and are both "View". Past twice kSessions rows the modulo
      // starts again at session 0.
      const int session = (i / 2) % kSessions;
      rows.push_back(M{{"_id", "la-l-" + std::to_string(i)}, {"sessionid", SessionOf(session)},
                       {"do", i % 2 == 0 && session % 10 == 0 ? "Save" : "View"}, {"module", "Dashboard"}});
    }
    pxqbench::InsertAll(db.C("acl_log"), rows);
  }
  Server::AddRole("RB_LAVIEW", {"rud-ev"}, true);
  Server::AddRights("RB_LAVIEW", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
  Server::AddAccount("labench", {"RB_LAVIEW"});
  gBrowser = Server::Login("labench");
  // Skipping 50 and taking 50 asks for the second page, the same one the floor reads.
  gBody = toolkit::Jsonify(Value(M{{"Skip", int64_t{kPage}}, {"Take", int64_t{kPage}}, {"Action", Value(List{Value("Save")})}}));
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Times the whole request. The search for a session id in the body makes an answer without rows
// count as a failure instead of as a fast run.
void BM_Route(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/rud-ev/acl/getuserloginactivitylist", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.body.find("la-s-") == std::string::npos)
      state.SkipWithError(("the route failed: " + a.body.substr(0, 200)).c_str());
    benchmark::DoNotOptimize(a.body.size());
  }
}

// Seconds summed over every floor iteration, the warm-up included; main divides them by `runs` to
// print means.
struct FloorParts {
  double logIDs = 0, page = 0, count = 0;
  int64_t runs = 0;
} gParts;

// Makes the route's three reads by hand and times each apart. The login ids are built before the
// loop, so the floor's time leaves out finding the users in scope.
void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  List logins;
  for (int i = 0; i < kUsers; ++i) logins.emplace_back(LoginOf(i));
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    mongo::FindOptions onlySession;
    // Asks for the session id alone; MongoDB adds `_id` by default.
    onlySession.projection = pxqbench::Encoded(Value(M{{"sessionid", 1}}));
    auto [logCur, lerr] = db.C("acl_log").Find(pxqbench::Encoded(Value(M{{"do", M{{"$in", Value(List{Value("Save")})}}}})),
                                               onlySession);
    auto [logDocs, aerr] = logCur.All();
    List ids;
    std::set<std::string> seen;
    for (const auto& d : logDocs) {
      const std::string id = dalven::dbc::mongo::DecodeM(d).GetString("sessionid");
      // The set drops repeated session ids while the list keeps them in the order found; repeats
      // appear once the log rows wrap round the sessions.
      if (seen.insert(id).second) ids.emplace_back(id);
    }
    if (lerr || aerr) state.SkipWithError("the log read failed");
    gParts.logIDs += Since(t);

    t = std::chrono::steady_clock::now();
    // The page and the count share this condition, so the total describes the same rows that are
    // paged.
    const mongo::Document where = pxqbench::Encoded(
        Value(M{{"$and", Value(List{Value(M{{"_id", M{{"$in", Value(ids)}}}}), Value(M{{"loginid", M{{"$in", Value(logins)}}}})})}}));
    mongo::FindOptions paged;
    // With the default sizes the matches run 99990, 99980 and so on down; skipping 50 makes the
    // page start at session 99490 and end at 99000.
    paged.sort = pxqbench::Encoded(Value(M{{"created", -1}}));
    paged.skip = kPage;
    paged.limit = kPage;
    auto [cur, cerr] = db.C("acl_sessions").Find(where, paged);
    auto [docs, derr] = cur.All();
    // Decoding the 50 rows into maps is part of the page's time.
    std::vector<M> rows;
    for (const auto& d : docs) rows.push_back(dalven::dbc::mongo::DecodeM(d));
    if (cerr || derr || rows.size() != static_cast<size_t>(kPage)) state.SkipWithError("the page find failed");
    gParts.page += Since(t);

    t = std::chrono::steady_clock::now();
    auto [n, nerr] = db.C("acl_sessions").Count(where);
    // Skip and limit play no part in the count: 100,000 sessions give 10,000 matches.
    if (nerr || n != kSessions / 10) state.SkipWithError("the count failed");
    gParts.count += Since(t);
    ++gParts.runs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // One iteration of each side comes first as a warm-up, under the same names as the measured
  // runs.
  benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Benchmarks run in the order registered, so the sides alternate and a slow spell of the machine
  // is less likely to fall on one of them alone.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Route", "BM_Floor");
  auto rs = times.Seconds("BM_Route"), fs = times.Seconds("BM_Floor");
  // Nothing is printed unless both sides have a time, as when a filter leaves one out.
  if (r && rs && fs) {
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("login activity page of %d with an action (%d sessions, %d retail users, %d log rows): route %.1f ms, "
                "floor %.1f ms (fastest runs); the floor's parts as means: the action's session ids %.1f ms, the page "
                "find %.1f ms, the count %.1f ms; the rest of the route (gates, users and groups, decoding, names, "
                "JSON, HTTP) %.1f ms; ratio %.2f (target at most 3.00)\n",
                kPage, kSessions, kUsers, kLogRows, *rs * 1e3, *fs * 1e3, gParts.logIDs / runs * 1e3,
                gParts.page / runs * 1e3, gParts.count / runs * 1e3, (*rs - *fs) * 1e3, *r);
  }
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
