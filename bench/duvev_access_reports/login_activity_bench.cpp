// The login activity list over 200,000 sessions of 5,000 users in scope: one page of the route (session
// check, rights gate, the scope's users, the filter, the paged find with its count, JSON over loopback
// HTTP) next to the same paged find with the same `In` of login ids and the same filter, and its count,
// through the client API, as a ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using duvev_controllers_test::InsertDocuments;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// These three sizes are tied together: 200,000 sessions over 5,000 users give each user 40
// sessions, and the check in BM_PagedFindAlone expects a quarter of kSessions to match.
constexpr int kUsers = 5000;
constexpr int kSessions = 200000;
constexpr int kPage = 20;

using Server = duvev_controllers_test::ServerAccess;

// Seed fills the browser session and the key once, and the route benchmark only reads them.
Server::Browser gBrowser;
std::string gKey;

void Seed() {
  Server::SetUpTestSuite();
  const std::string group = "SS_APP_" + duvev_controllers_test::kAppA + "_B93VIEW";
  List users;
  for (int i = 0; i < kUsers; ++i)
    users.emplace_back(M{{"_id", "b93-" + std::to_string(i)}, {"loginid", "b93_" + std::to_string(i)},
                         {"firstname", "F" + std::to_string(i)}, {"lastname", "L" + std::to_string(i % 97)},
                         {"enable", true}, {"groups", Value(List{Value(group)})}});
  InsertDocuments(Server::acl_, "acl_users", users);
  const toolkit::Time start = toolkit::Time::Date(2024, 1, 1);
  // Each pass inserts a full 10,000 sessions, so kSessions has to stay a multiple of 10,000.
  // Otherwise the last batch would overshoot and the expected count would no longer hold.
  for (int batch = 0; batch < kSessions; batch += 10000) {
    List sessions;
    for (int i = batch; i < batch + 10000; ++i) {
      toolkit::Time created = start.Add(toolkit::Duration{int64_t(i) * toolkit::Duration::Second});
      // Since 5,000 is divisible by 4, users whose number is a multiple of 4 get only NL sessions:
      // 1,250 users with 40 each make the 50,000 that the filter finds.
      sessions.emplace_back(M{{"_id", "b93-s-" + std::to_string(i)}, {"loginid", "b93_" + std::to_string(i % kUsers)},
                              {"country", i % 4 == 0 ? "NL" : "DE"}, {"group", group}, {"fullname", "Stored"},
                              {"created", Value(created)},
                              {"expired", Value(created.Add(toolkit::Duration{toolkit::Duration::Hour}))}});
    }
    InsertDocuments(Server::acl_, "acl_sessions", sessions);
  }
  std::string link = Server::base_->EncodeURL(duvev_controllers_test::kAppA, "/acl/default");
  // Takes everything after "key=" up to the end of the link, which relies on the key being the
  // last parameter.
  gKey = link.substr(link.find("key=") + 4);
  gBrowser = Server::Login("dora");
}

void BM_LoginActivityPage(benchmark::State& state) {
  // Built before the loop, so making the request body is not timed.
  const std::string body =
      M{{"Skip", 0}, {"Take", kPage},
        {"Filter", Value(M{{"Logic", "and"},
                           {"Filters", Value(List{Value(M{{"Field", "country"}, {"Operator", "eq"}, {"Value", "NL"}})})}})}}
          .ToBytes("json");
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getuserloginactivitylist?key=" + gKey, body);
    // A 200 answer with an empty list must not pass as a fast run, so the body has to contain at
    // least one seeded session id.
    if (a.status != 200 || a.body.find("b93-s-") == std::string::npos) state.SkipWithError("the list failed");
    benchmark::DoNotOptimize(a.body.size());
  }
}
BENCHMARK(BM_LoginActivityPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PagedFindAlone(benchmark::State& state) {
  auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(Server::acl_);
  if (!conn) {
    state.SkipWithError("not a MongoDB connection");
    return;
  }
  std::string ids;
  // The first id gets no leading comma, giving "b93_0","b93_1" and so on. The ids hold only
  // letters, digits and underscores, so they need no JSON escaping.
  for (int i = 0; i < kUsers; ++i) ids += std::string(i ? "," : "") + "\"b93_" + std::to_string(i) + "\"";
  auto [filter, ferr] = mongo::Document::FromJson(R"({"$and": [{"loginid": {"$in": [)" + ids +
                                                  R"(]}}, {"country": {"$eq": "NL"}}]})");
  auto [sort, serr] = mongo::Document::FromJson(R"({"created": -1})");
  if (ferr || serr) {
    state.SkipWithError("bad documents");
    return;
  }
  mongo::FindOptions options;
  options.sort = sort;
  // The limit goes to Find only. Count gets the bare filter, so it returns the total over all
  // pages.
  options.limit = kPage;
  for (auto _ : state) {
    auto coll = conn->Session()->DB(conn->DatabaseName()).C("acl_sessions");
    auto [cur, cerr] = coll.Find(filter, options);
    auto [docs, aerr] = cur.All();
    auto [n, nerr] = coll.Count(filter);
    // Expects exactly 20 documents and a count of 50,000, so a seed or filter that drifts apart
    // from the route's shows up as an error and not as a ratio.
    if (cerr || aerr || nerr || docs.size() != kPage || n != kSessions / 4) state.SkipWithError("the find failed");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PagedFindAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Seeding runs before the benchmarks and outside their timing.
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Both strings repeat the benchmark function names, so renaming a function means changing them
  // here too. Nothing is printed when no ratio is available.
  if (auto r = times.Ratio("BM_LoginActivityPage", "BM_PagedFindAlone"))
    std::printf("login activity page (200,000 sessions, 5,000 users) / the paged find alone: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
