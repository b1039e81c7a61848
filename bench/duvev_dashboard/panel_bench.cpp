// The dashboard's initiative panel over 20,000 initiatives, over loopback HTTP through the whole route
// (filter, seven reads, grouping, the JSON answer), next to the same filtered, sorted find of the card
// read's 30 keys sent straight through the client API (documents read, nothing grouped), as a ratio; and
// the joined panel on the same data and payload against the panel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/ratio.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http_client.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr int kInitiatives = 20000;
constexpr int kYear = 2026;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;
mongo::Session gSession;

const char* kImpacts[] = {"High", "Medium", "Low"};

void Seed() {
  Server::SetUpTestSuite();
  const std::string role = "SS_APP_" + kApp + "_USER";  // the fixture's role of "ann"
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  Server::InsertAcl("acl_accessibility",
                    M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", "SS_APP_" + kApp + "_INITIATIVE"},
                      {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)},
                      {"region", Value(read)}, {"country", Value(read)}});
  List stages;
  for (int s = 0; s < 6; ++s)
    stages.push_back(Value(M{{"Id", "LC" + std::to_string(s)}, {"Name", "Stage " + std::to_string(s)}, {"Seq", s}}));
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "MasterLifeCycle"), stages);
  List categories;
  for (int c = 0; c < 8; ++c)
    categories.push_back(Value(M{{"_id", c + 1}, {"idx", std::to_string(c + 1)}, {"name", "Category " + std::to_string(c)},
                                 {"seq", c}}));
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->SCTableNameNoKey(kYear, kApp, "BusinessDriverL1"),
                                          categories);
  List initiatives;
  for (int i = 0; i < kInitiatives; ++i) {
    M doc{{"_id", Value(toolkit::ObjectId::New())},
          {"InitiativeID", "I" + std::to_string(i)},
          {"InitiativeType", i % 10 == 9 ? "Other" : "KeyEnablers"},
          {"ProjectName", "Project " + std::to_string(i)},
          {"ProjectDescription", std::string(200, 'd')},
          {"LifeCycleId", "LC" + std::to_string(i % 6)},
          {"SCCategory", std::to_string(1 + i % 8)},
          {"BusinessDriverId", "D" + std::to_string(i % 20)},
          {"type", "T" + std::to_string(i % 4)},
          {"BusinessImpact", kImpacts[i % 3]},
          {"BusinessImpactCode", 3 - i % 3},
          {"ProjectManager", "Manager " + std::to_string(i % 50)},
          {"ProjectManagerID", Value(List{Value("pm" + std::to_string(i % 50))})},
          {"Region", Value(List{Value("EUR")})},
          {"StartDate", Value(Time::Date(kYear, 1 + i % 12, 1))},
          {"FinishDate", Value(Time::Date(kYear + 1, 1 + i % 12, 1))},
          {"SetAsComplete", i % 5 == 0},
          {"Milestones", Value(List{Value(M{{"Name", "M1"}, {"OwnerID", "pm1"}, {"Owner", "Manager 1"}})})}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), t == 1 + i % 10);
    initiatives.push_back(Value(doc));
  }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "Initiative"), initiatives);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  duvev_controllers_test::InsertDocuments(Server::app_, "ss_application", List{Value(M{{"_id", Value(id)}, {"name", "Bench"}})});
  gBrowser = Server::Login("ann");
  M body{{"Key", Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size())},
         {"SCYear", kYear}, {"YtdComplete", true}, {"Remaining", true}, {"FirstCall", true},
         {"Type", Value(M{{"T0", true}, {"T1", true}, {"T2", true}, {"T3", true}})},
         {"Impact", Value(M{{"High", true}, {"Medium", true}, {"Low", true}})}};
  for (int t = 1; t <= 10; ++t) body.Set("Tag" + std::to_string(t), true);
  gBody = toolkit::Jsonify(Value(body));
  auto [s, err] = mongo::Session::Open(Server::StoreHost());
  if (err) throw std::runtime_error(err.Text());
  gSession = std::move(s);
}

void BM_PanelRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/dashboard/getpaneldata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("Summary").AsM().GetInt("remaining_data") == 0)
      state.SkipWithError(("the panel failed: " + a.body.substr(0, 300)).c_str());
  }
}
BENCHMARK(BM_PanelRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same route with its answer taken as bytes, as a browser receives it: the loopback client does not
// parse the 50 MB of JSON (that parse is the client's, not the route's).
void BM_PanelRouteBytes(benchmark::State& state) {
  wefta_test::Client c(Server::Port());
  const std::vector<std::string> headers = {gBrowser.cookie, "Content-Type: application/json"};
  for (auto _ : state) {
    wefta_test::Response r = c.Do("POST", "/duv-ev/dashboard/getpaneldata", headers, gBody);
    if (r.status != 200 || r.body.find("\"remaining_data\":0,") != std::string::npos || r.body.size() < 1000)
      state.SkipWithError(("the panel failed: " + r.body.substr(0, 300)).c_str());
    benchmark::DoNotOptimize(r.body.size());
  }
}
BENCHMARK(BM_PanelRouteBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The joined panel on the same data and the same payload.
void BM_JoinedPanelRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/dashboard/getpaneldatajoinexcel", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("Summary").AsM().GetInt("remaining_data") == 0)
      state.SkipWithError(("the joined panel failed: " + a.body.substr(0, 300)).c_str());
  }
}
BENCHMARK(BM_JoinedPanelRoute)->Unit(benchmark::kMillisecond)->Iterations(3);

mongo::Document Doc(const std::string& json) {
  auto [d, err] = mongo::Document::FromJson(json);
  if (err) throw std::runtime_error(err.Text() + ": " + json);
  return d;
}

void BM_SameFindOnTheClient(benchmark::State& state) {
  const auto coll = gSession.DB("duvevapp").C(Server::base_->AppTableNameNoKey(kApp, "Initiative"));
  mongo::FindOptions options;
  std::string projection;
  for (const char* key : {"_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact",
                          "ProjectName", "Color", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                          "Tag8", "Tag9", "Tag10", "type", "Attachments", "SetAsComplete", "ProgressCompletion",
                          "DisplayProgress", "ProjectManager", "AccountableExecutive", "TechnologyLead", "Sponsor",
                          "FinishDate", "RevisedEndDate"})
    projection += (projection.empty() ? "\"" : ", \"") + std::string(key) + "\": 1";
  options.projection = Doc("{" + projection + "}");
  options.sort = Doc(R"({"BusinessImpactCode": -1, "ProjectName": 1})");
  const mongo::Document filter = Doc(R"({"$and": [{"InitiativeType": {"$eq": "KeyEnablers"}}]})");
  for (auto _ : state) {
    auto [cur, err] = coll.Find(filter, options);
    if (err) throw std::runtime_error(err.Text());
    auto [docs, ferr] = cur.All();
    if (ferr || docs.empty()) state.SkipWithError("the find failed");
    benchmark::DoNotOptimize(docs.size());
  }
}
BENCHMARK(BM_SameFindOnTheClient)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_PanelRoute", "BM_SameFindOnTheClient"))
    std::printf("initiative panel / the same find on the client API: %.2f\n", *r);
  if (auto r = times.Ratio("BM_PanelRouteBytes", "BM_SameFindOnTheClient"))
    std::printf("initiative panel, answer as bytes / the same find on the client API: %.2f\n", *r);
  if (auto r = times.Ratio("BM_JoinedPanelRoute", "BM_PanelRoute"))
    std::printf("joined initiative panel / initiative panel: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
