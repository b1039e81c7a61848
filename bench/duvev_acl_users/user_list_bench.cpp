// The user list of 10,000 users with three groups each: the whole route (session check, rights gate,
// aggregation with the group join and the sort, JSON answer over loopback HTTP) next to the same
// "$match" alone through the client API, as a ratio of the two. Two steps in between show where the
// time goes: the route's whole aggregation through the client API (the store's own work on 30,000
// rows, left undecoded), and the same read through the data layer into the rows the route answers.
// The rest of the route's time is the JSON answer, the loopback HTTP and this client reading it back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "dalven/cursor.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kUsers = 10000;

using Server = duvev_controllers_test::ServerAccess;

std::string gKey;
Server::Browser gBrowser;

void Seed() {
  Server::SetUpTestSuite();
  const std::string a = "SS_APP_" + duvev_controllers_test::kAppA + "_B25";
  List users;
  users.reserve(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    std::string id = "b25-" + std::to_string(i);
    users.emplace_back(M{{"_id", id}, {"id", id}, {"loginid", "b25_" + std::to_string(i)},
                         {"firstname", "F" + std::to_string(i % 997)}, {"lastname", "L" + std::to_string(i % 89)},
                         {"fullname", "User " + std::to_string(i)}, {"password", ""}, {"enable", true},
                         {"groups", Value(List{Value(a + "VIEW"), Value(a + "EDIT"), Value(a + "AUDIT")})}});
  }
  duvev_controllers_test::InsertDocuments(Server::acl_, "acl_users", users);
  for (const char* r : {"VIEW", "EDIT", "AUDIT"}) {
    auto g = Server::acl_->NewQuery()->From("acl_groups")->Insert();
    g->Exec(M{{"data", Value(M{{"_id", a + r}, {"id", a + r}, {"title", std::string("Role ") + r}})}});
    g->Close();
  }
  std::string link = Server::base_->EncodeURL(duvev_controllers_test::kAppA, "/acl/default");
  gKey = link.substr(link.find("key=") + 4);
  gBrowser = Server::Login("dora");
}

void BM_GetUserList(benchmark::State& state) {
  const std::string body = M{{"Key", gKey}}.ToBytes("json");
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/acl/getuserlist", body);
    if (a.status != 200 || a.body.size() < 1000) state.SkipWithError("the user list failed");
    benchmark::DoNotOptimize(a.body.size());
  }
}
BENCHMARK(BM_GetUserList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MatchAlone(benchmark::State& state) {
  auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(Server::acl_);
  if (!conn) {
    state.SkipWithError("not a MongoDB connection");
    return;
  }
  auto [match, err] = mongo::Document::FromJson(
      R"({"$match": {"groups": {"$regex": "^SS_APP_)" + duvev_controllers_test::kAppA + R"(_.*$", "$options": "i"}}})");
  if (err) {
    state.SkipWithError(err.Text().c_str());
    return;
  }
  for (auto _ : state) {
    auto coll = conn->Session()->DB(conn->DatabaseName()).C("acl_users");
    auto [cur, cerr] = coll.Aggregate({match});
    if (cerr) state.SkipWithError(cerr.Text().c_str());
    auto [docs, ferr] = cur.All();
    if (ferr || docs.size() < kUsers) state.SkipWithError("the match failed");
    benchmark::DoNotOptimize(docs.size());
  }
}
BENCHMARK(BM_MatchAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stages the route sends after its "$match" (the data layer puts the filter in front).
List RouteStages() {
  return List{Value(M{{"$project", Value(M{{"password", 0}})}}),
              Value(M{{"$sort", Value(M{{"firstname", 1}, {"lastname", 1}, {"fullname", 1}})}}),
              Value(M{{"$unwind", "$groups"}}),
              Value(M{{"$lookup", Value(M{{"from", "acl_groups"},
                                          {"localField", "groups"},
                                          {"foreignField", "id"},
                                          {"as", "groups"}})}})};
}

// The route's whole aggregation through the client API: the store's own work, documents undecoded.
void BM_PipelineAlone(benchmark::State& state) {
  auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(Server::acl_);
  if (!conn) {
    state.SkipWithError("not a MongoDB connection");
    return;
  }
  std::vector<mongo::Document> stages;
  auto [match, merr] = mongo::Document::FromJson(
      R"({"$match": {"groups": {"$regex": "^SS_APP_)" + duvev_controllers_test::kAppA + R"(_.*$", "$options": "i"}}})");
  if (merr) {
    state.SkipWithError(merr.Text().c_str());
    return;
  }
  stages.push_back(std::move(match));
  for (const auto& stage : RouteStages()) {
    auto [doc, err] = mongo::Document::FromJson(toolkit::JsonMarshal(stage).first);
    if (err) {
      state.SkipWithError(err.Text().c_str());
      return;
    }
    stages.push_back(std::move(doc));
  }
  for (auto _ : state) {
    auto coll = conn->Session()->DB(conn->DatabaseName()).C("acl_users");
    auto [cur, cerr] = coll.Aggregate(stages);
    if (cerr) state.SkipWithError(cerr.Text().c_str());
    auto [docs, ferr] = cur.All();
    if (ferr || docs.size() < 3 * kUsers) state.SkipWithError("the aggregation failed");
    benchmark::DoNotOptimize(docs.size());
  }
}
BENCHMARK(BM_PipelineAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same read through the data layer, decoded into the rows the route answers.
void BM_DataLayerRows(benchmark::State& state) {
  const Value stages(RouteStages());
  for (auto _ : state) {
    auto q = Server::acl_->NewQuery()
                 ->From("acl_users")
                 ->Where(dalven::Startwith("groups", "SS_APP_" + duvev_controllers_test::kAppA + "_"))
                 ->Command("pipe", stages);
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    toolkit::Error ferr = err ? err : cur->Fetch(&rows, 0, true);
    q->Close();
    if (ferr || rows.size() < 3 * kUsers) state.SkipWithError("the data layer read failed");
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_DataLayerRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_GetUserList", "BM_MatchAlone"))
    std::printf("GetUserList (30,000 rows) / $match alone (10,000 documents): %.2f\n", *r);
  if (auto r = times.Ratio("BM_PipelineAlone", "BM_MatchAlone"))
    std::printf("  the whole aggregation through the client API / $match alone: %.2f\n", *r);
  if (auto r = times.Ratio("BM_DataLayerRows", "BM_PipelineAlone"))
    std::printf("  the same through the data layer into rows / through the client API: %.2f\n", *r);
  if (auto r = times.Ratio("BM_GetUserList", "BM_DataLayerRows"))
    std::printf("  GetUserList over HTTP / the data layer's rows: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
