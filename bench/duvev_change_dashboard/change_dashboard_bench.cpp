// The change dashboard (GetChangeDashboard) for a stakeholder of 500 initiatives with five key metrics
// each, four major regions and a year of ten categories, over loopback HTTP through the whole route,
// next to the plain initiative query of the same conditions sent directly through the client API
// (results read), as a ratio. Both sides run warm and interleaved: each round times one of each, the
// fastest of ten rounds of each counts.
//
// The route's time runs from sending the request to having received the whole answer: that is when the
// dashboard is answered. What the client then does with the 5 MiB of JSON (this client parses it into a
// value tree) is the client's own work, and depends on the client's reader; it is timed apart and printed
// too, with the ratio it gives when counted in (how this benchmark first measured the route). The answer is
// received straight into a buffer of its announced length, as a client that keeps it whole does; when its
// first byte came is printed too (what came before it is the route's work, the rest the transfer).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apps/duv-ev/controllers/applications/app_store_indexes.h"
#include "apps/shared/store_indexes.h"
#include "common/loopback_answer.h"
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

constexpr int kInitiatives = 500;
constexpr int kMetricsPerInitiative = 5;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 8;
// One warming round, then the fastest of the others counts (the machine may be busy); CHANGE_DASHBOARD_ROUNDS
// sets another number (for profiles).
constexpr int kRounds = 11;

struct Server : duvev_controllers_test::ServerAccess {
  using ServerTest::AddAccount;
};
const std::string kApp = duvev_controllers_test::kAppA;
const std::string kRole = "SS_APP_" + kApp + "_CHANGEBENCH";
const char* kRegions[] = {"EUR", "ASA", "AME", "AFR"};

std::string MetricId(int n) { return "BM" + std::to_string(n % (kCategories * kMetricsPerCategory)); }

int Year() { return Time::Now().Local().Civil().year; }

void Seed() {
  Server::SetUpTestSuite();
  const int year = Year();
  List categories, periods, rows;
  for (int c = 0; c < kCategories; ++c) {
    List metrics;
    for (int m = 0; m < kMetricsPerCategory; ++m)
      metrics.push_back(Value(M{{"id", MetricId(c * kMetricsPerCategory + m)}, {"DataPoint", "Metric"},
                                {"MetricType", "NUMERIC"}, {"valuetype", m % 2}}));
    categories.push_back(Value(M{{"_id", c + 1}, {"idx", "BD" + std::to_string(c + 1)}, {"seq", c + 1},
                                 {"name", "Category " + std::to_string(c + 1)}, {"businessmetric", Value(metrics)}}));
  }
  for (int n = 0; n < kCategories * kMetricsPerCategory; ++n) {
    periods.push_back(Value(M{{"_id", std::to_string(year) + "|GLOBAL|" + MetricId(n)}, {"year", year}, {"country", "GLOBAL"},
                              {"bmid", MetricId(n)}, {"period", Value(Time::Date(year, 3, 1))}}));
    for (const char* r : {"GLOBAL", "EUR", "ASA", "AME", "AFR"})
      for (int month = 1; month <= 6; ++month)
        rows.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", MetricId(n)}, {"majorregion", r},
                               {"country", r}, {"period", Value(Time::Date(year, month, 1))}, {"actualytd", 80.0 + n % 20},
                               {"budget", 100.0}, {"naactual", false}, {"nabudget", false}, {"rag", n % 3 ? "" : "green"}}));
  }
  List regions;
  for (const char* r : kRegions)
    for (int c = 0; c < 5; ++c)
      regions.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", r}, {"Country", std::string(r) + std::to_string(c)}}));
  List initiatives;
  for (int i = 0; i < kInitiatives; ++i) {
    List links, milestones;
    for (int m = 0; m < kMetricsPerInitiative; ++m) links.push_back(Value(M{{"BMId", MetricId(i * 3 + m)}, {"SCYear", year}}));
    for (int m = 0; m < 4; ++m)
      milestones.push_back(Value(M{{"Name", "M" + std::to_string(m)}, {"EndDate", Value(Time::Now().AddDate(0, m * 2 - 3, 0))},
                                   {"Completed", m == 0}}));
    initiatives.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "I" + std::to_string(i)},
                                  {"ProjectName", "Initiative " + std::to_string(i)}, {"InitiativeType", "KeyEnablers"},
                                  {"Tag1", true}, {"SCCategory", "BD" + std::to_string(1 + i % kCategories)},
                                  {"StakeholderID", Value(List{Value("changebench")})}, {"IsGlobal", false},
                                  {"Region", Value(List{Value(kRegions[i % 4])})}, {"KeyMetrics", Value(links)},
                                  {"Milestones", Value(milestones)}, {"BusinessImpactCode", i % 3},
                                  {"Description", std::string(300, 'd')}, {"updated_date", Value(Time::Now())}}));
  }
  auto insert = [](const std::string& table, const List& docs) { duvev_controllers_test::InsertDocuments(Server::app_, table, docs); };
  insert(Server::base_->SCTableNameNoKey(year, kApp, "BusinessDriverL1"), categories);
  insert(Server::base_->AppTableNameNoKey(kApp, "ScorecardPeriod"), periods);
  insert(Server::base_->AppTableNameNoKey(kApp, "BusinessMetricsData"), rows);
  insert(Server::base_->AppTableNameNoKey(kApp, "Region"), regions);
  insert(Server::base_->AppTableNameNoKey(kApp, "Initiative"), initiatives);
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", true}};
  Server::InsertAcl("acl_accessibility", M{{"_id", kRole + "#INITIATIVE"}, {"roleid", kRole},
                                           {"accessid", "SS_APP_" + kApp + "_INITIATIVE"}, {"global", Value(read)}});
  Server::InsertAcl("acl_accessibility", M{{"_id", kRole + "#STAKEHOLDERDASHBOARD"}, {"roleid", kRole},
                                           {"accessid", "SS_APP_" + kApp + "_STAKEHOLDERDASHBOARD"}, {"global", Value(read)}});
  Server::AddAccount("changebench", {kRole});
  // The indexes the server ensures for every stored application at start.
  if (auto err = appshared::EnsureStoreIndexes(Server::app_, duvev::controllers::HostedAppStoreIndexes(*Server::base_, kApp, year, year)))
    throw std::runtime_error(err.Text());
}

mongo::Document Doc(const std::string& json) {
  auto [d, err] = mongo::Document::FromJson(json);
  if (err) throw std::runtime_error(err.Text() + ": " + json);
  return d;
}

// The conditions of a payload with only the key, for this user, as the store sees them.
size_t PlainQuery(const mongo::Session& session) {
  mongo::FindOptions sorted;
  sorted.sort = Doc("{\"BusinessImpactCode\": -1, \"ProjectName\": 1}");
  std::string tags;
  for (int n = 1; n <= 10; ++n) tags += std::string(n > 1 ? ", " : "") + "{\"Tag" + std::to_string(n) + "\": {\"$ne\": false}}";
  const std::string filter = "{\"$and\": [{\"InitiativeType\": \"KeyEnablers\"}, {\"BusinessDriverImpact\": {\"$ne\": \"Primary\"}}, "
                             "{\"BusinessDriverImpact\": {\"$ne\": \"Secondary\"}}, {\"$or\": [" + tags + "]}, "
                             "{\"StakeholderID\": {\"$regex\": \"^changebench$\", \"$options\": \"i\"}}]}";
  auto [cur, err] = session.DB("duvevapp").C(Server::base_->AppTableNameNoKey(kApp, "Initiative")).Find(Doc(filter), sorted);
  if (err) throw std::runtime_error(err.Text());
  auto [docs, ferr] = cur.All();
  return docs.size();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  Seed();
  Server::Browser b = Server::Login("changebench");
  const std::string key = Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size());
  const std::string body = toolkit::Jsonify(Value(M{{"Key", key}}));
  // As the test client sends it: the session's cookie, the JSON body.
  const std::string request = pxqbench::PostRequest("/duv-ev/overview/getchangedashboard?key=" + key, {b.cookie}, body);
  auto [session, serr] = mongo::Session::Open(Server::StoreHost());
  if (serr) throw std::runtime_error(serr.Text());
  double route = 1e9, plain = 1e9, reading = 1e9, routeAndReading = 1e9, firstByte = 1e9;
  size_t answerBytes = 0, read = 0;
  const int rounds = std::getenv("CHANGE_DASHBOARD_ROUNDS") ? std::atoi(std::getenv("CHANGE_DASHBOARD_ROUNDS")) : kRounds;
  for (int round = 0; round < rounds; ++round) {
    // On a connection of its own, the answer kept as bytes.
    auto t0 = std::chrono::steady_clock::now();
    pxqbench::LoopbackAnswer answer = pxqbench::AskLoopback(Server::Port(), request);
    auto t1 = std::chrono::steady_clock::now();
    read = PlainQuery(session);
    auto t2 = std::chrono::steady_clock::now();
    auto [json, perr] = toolkit::ParseJson(answer.Body());
    auto t3 = std::chrono::steady_clock::now();
    if (answer.status != 200 || perr || !json.IsMap() || json.AsM().GetString("Status") != "OK" ||
        json.AsM().Get("Data").AsM().GetInt("InitiativeTotal") != kInitiatives || read != kInitiatives)
      throw std::runtime_error("the dashboard failed: " + std::string(answer.Body().substr(0, 300)) + " / plain " + std::to_string(read));
    answerBytes = answer.size;
    // CHANGE_DASHBOARD_ANSWER=<file> keeps the last answer, to compare answers across changes of the route.
    if (const char* keep = std::getenv("CHANGE_DASHBOARD_ANSWER"); keep && round == rounds - 1) {
      if (FILE* f = std::fopen(keep, "wb")) {
        std::fwrite(answer.body.get(), 1, answer.size, f);
        std::fclose(f);
      }
    }
    if (round == 0) continue;  // warming
    route = std::min(route, Seconds(t1 - t0));
    firstByte = std::min(firstByte, Seconds(answer.firstByte - t0));
    plain = std::min(plain, Seconds(t2 - t1));
    reading = std::min(reading, Seconds(t3 - t2));
    routeAndReading = std::min(routeAndReading, Seconds(t1 - t0) + Seconds(t3 - t2));
  }
  std::printf("change dashboard (%d initiatives x %d key metrics, 4 major regions, %.1f MiB answer): route %.4f s "
              "(request sent to answer received; its first byte after %.4f s), the plain initiative query %.4f s\n",
              kInitiatives, kMetricsPerInitiative, answerBytes / 1048576.0, route, firstByte, plain);
  std::printf("the client's reading of the answer's JSON afterwards: %.4f s; route and reading together %.4f s, "
              "%.2f times the plain query\n",
              reading, routeAndReading, routeAndReading / plain);
  std::printf("change dashboard / the plain initiative query of the same conditions: %.2f\n", route / plain);
  Server::Shutdown();
  return 0;
}
