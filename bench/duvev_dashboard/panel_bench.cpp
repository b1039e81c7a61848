// The dashboard's initiative panel over 20,000 initiatives, over loopback HTTP through the whole route
// (filter, seven reads, grouping, the JSON answer), next to the same filtered, sorted find of the card
// read's 30 keys sent straight through the client API (documents read, nothing grouped), as a ratio; and
// the joined panel on the same data and payload against the panel. The route is timed twice: answer
// received as bytes (straight into a buffer of its length, as a browser receives it; the ratio's figure),
// and answer parsed by the test client.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/loopback_answer.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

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

// The route over loopback HTTP, its answer parsed by the test client; the answer's bytes.
std::string PanelRoute(const char* path) {
  auto a = Server::Post(gBrowser, path, gBody);
  if (!a.json.IsMap() || a.json.AsM().Get("Summary").AsM().GetInt("remaining_data") == 0)
    throw std::runtime_error(std::string(path) + " failed: " + a.body.substr(0, 300));
  return a.body;
}

// The same route with its answer taken as bytes, as a browser receives it: straight into a buffer of its
// length, not parsed (the parse of the 40 MB of JSON is the client's, not the route's).
pxqbench::LoopbackAnswer PanelRouteBytes() {
  return pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest("/duv-ev/dashboard/getpaneldata", {gBrowser.cookie}, gBody));
}

// The answer's bytes when they are the panel's; checked once the route's time is taken (a search of
// the 40 MB text is the benchmark's work, not the route's).
std::string PanelChecked(const pxqbench::LoopbackAnswer& a) {
  const std::string_view body = a.Body();
  if (a.status != 200 || body.find("\"remaining_data\":0,") != std::string_view::npos || body.size() < 1000)
    throw std::runtime_error("the panel failed: " + std::string(body.substr(0, 300)));
  return std::string(body);
}

mongo::Document Doc(const std::string& json) {
  auto [d, err] = mongo::Document::FromJson(json);
  if (err) throw std::runtime_error(err.Text() + ": " + json);
  return d;
}

// The card read's filtered, sorted find of its 30 keys, straight through the client API.
size_t SameFindOnTheClient() {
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
  auto [cur, err] = coll.Find(filter, options);
  if (err) throw std::runtime_error(err.Text());
  auto [docs, ferr] = cur.All();
  if (ferr || docs.empty()) throw std::runtime_error("the find failed");
  return docs.size();
}

double PanelSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Both sides run warm and interleaved: each round times one of each, and the fastest of each counts (the
// machine is shared). PXQ_BENCH_ANSWER names a file that receives the panel's answer as bytes.
int main() {
  Seed();
  double parsed = 1e9, bytes = 1e9, joined = 1e9, direct = 1e9;
  size_t answerBytes = 0, found = 0;
  std::string answer;
  for (int round = 0; round < 6; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    PanelRoute("/duv-ev/dashboard/getpaneldata");
    auto t1 = std::chrono::steady_clock::now();
    pxqbench::LoopbackAnswer received = PanelRouteBytes();
    auto t2 = std::chrono::steady_clock::now();
    found = SameFindOnTheClient();
    auto t3 = std::chrono::steady_clock::now();
    answer = PanelChecked(received);
    PanelRoute("/duv-ev/dashboard/getpaneldatajoinexcel");
    auto t4 = std::chrono::steady_clock::now();
    answerBytes = answer.size();
    if (round == 0) continue;  // warming
    parsed = std::min(parsed, PanelSeconds(t1 - t0));
    bytes = std::min(bytes, PanelSeconds(t2 - t1));
    direct = std::min(direct, PanelSeconds(t3 - t2));
    joined = std::min(joined, PanelSeconds(t4 - t3));
  }
  if (const char* path = std::getenv("PXQ_BENCH_ANSWER")) {
    if (std::FILE* f = std::fopen(path, "wb")) {
      std::fwrite(answer.data(), 1, answer.size(), f);
      std::fclose(f);
    }
  }
  // The route's time runs from sending the request to having received the whole answer, as the direct
  // side's runs until its documents are received. What the test client then does with the JSON (parsing
  // it into a value tree, far slower than a browser's reader) is the client's own work: it is printed
  // apart, with the ratio it gives when counted in.
  std::printf("initiative panel (%d initiatives, %zu found directly, %.1f MiB answer): route %.3f s (request sent to "
              "answer received), joined panel %.3f s, the same find on the client API %.3f s\n",
              kInitiatives, found, answerBytes / 1048576.0, bytes, joined, direct);
  std::printf("the route with the test client's parse of the answer's JSON: %.3f s, %.2f times the same find\n", parsed,
              parsed / direct);
  std::printf("initiative panel / the same find on the client API: %.2f\n", bytes / direct);
  std::printf("joined initiative panel / initiative panel (both with the test client's parse): %.2f\n", joined / parsed);
  Server::Shutdown();
  return 0;
}
