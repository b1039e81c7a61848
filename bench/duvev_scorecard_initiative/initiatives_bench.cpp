// The scorecard-initiative answer (GetData) for 10 categories of 8 key metrics over 10,000 initiatives
// and a year of monthly rows per metric, over loopback HTTP through the whole route, next to the same
// pipelines and finds sent directly through the client API (results read, nothing assembled), as a
// ratio. Both sides run warm and interleaved: each round times one of each, the fastest of each counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using pxqbench::FromJson;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr int kYear = 2025;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 8;
constexpr int kInitiatives = 10000;

struct Server : duvev_controllers_test::ServerAccess {
  using ServerTest::AddAccount;
};
const std::string kApp = duvev_controllers_test::kAppA;
const std::string kRole = "SS_APP_" + kApp + "_BENCHREADER";

std::string MetricId(int c, int m) { return "BM" + std::to_string(c * kMetricsPerCategory + m); }

void Seed() {
  Server::SetUpTestSuite();
  List categories;
  for (int c = 0; c < kCategories; ++c) {
    List metrics;
    for (int m = 0; m < kMetricsPerCategory; ++m)
      metrics.push_back(Value(M{{"id", MetricId(c, m)}, {"DataPoint", "Metric " + MetricId(c, m)},
                                {"MetricType", "NUMERIC"}, {"valuetype", m % 2}, {"orderindex", kMetricsPerCategory - m}}));
    categories.push_back(Value(M{{"_id", c + 1}, {"idx", "BD" + std::to_string(c + 1)}, {"seq", kCategories - c},
                                 {"name", "Category " + std::to_string(c + 1)}, {"businessmetric", Value(metrics)}}));
  }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->SCTableNameNoKey(kYear, kApp, "BusinessDriverL1"),
                                          categories);
  List initiatives;
  for (int i = 0; i < kInitiatives; ++i) {
    List links;
    if (i % 10 != 0) {  // one in ten carries no key metric
      const int c = i % kCategories;
      links.push_back(Value(M{{"BMId", MetricId(c, i % kMetricsPerCategory)}, {"DirectIndirect", i % 3}}));
      if (i % 3 == 0) links.push_back(Value(M{{"BMId", MetricId(c, (i + 1) % kMetricsPerCategory)}, {"DirectIndirect", 1}}));
    }
    const Time start = Time::Date(kYear - i % 2, 1 + i % 12, 1);
    initiatives.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "I" + std::to_string(i)},
                                  {"ProjectName", "Initiative " + std::to_string(i)},
                                  {"SCCategory", "BD" + std::to_string(1 + i % kCategories)}, {"KeyMetrics", Value(links)},
                                  {"StartDate", Value(start)}, {"FinishDate", Value(start.AddDate(1, 0, 0))},
                                  {"ProgressCompletion", double(i % 101)}, {"SetAsComplete", i % 7 == 0},
                                  {"IsGlobal", true}, {"Region", Value(List{Value("EUR")})},
                                  {"AccountableExecutiveID", Value(List{Value("bench-exec")})},
                                  {"ProjectManagerID", Value(List{Value("bench-pm")})}, {"created_by", "bench"},
                                  {"Description", std::string(200, 'd')}}));
  }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "Initiative"), initiatives);
  List rows, periods;
  for (int c = 0; c < kCategories; ++c)
    for (int m = 0; m < kMetricsPerCategory; ++m) {
      for (int month = 1; month <= 12; ++month)
        rows.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", MetricId(c, m)}, {"majorregion", "GLOBAL"},
                               {"country", "GLOBAL"}, {"period", Value(Time::Date(kYear, month, 1))},
                               {"businessmetric", "Metric"}, {"rag", month % 3 ? "green" : "amber"},
                               {"actualytd", 90.0 + month}, {"budget", 100.0}, {"naactual", false}, {"nabudget", false},
                               {"actualytdstr", "x"}}));
      periods.push_back(Value(M{{"_id", std::to_string(kYear) + "|GLOBAL|" + MetricId(c, m)}, {"year", kYear},
                                {"period", Value(Time::Date(kYear, 6, 1))}}));
    }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "BusinessMetricsData"), rows);
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "ScorecardPeriod"), periods);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  duvev_controllers_test::InsertDocuments(
      Server::app_, "ss_application",
      List{Value(M{{"_id", Value(id)}, {"name", "Bench"},
                   {"configsummaryfields", Value(List{Value(M{{"_id", "CF42"}, {"enable", false}})})}})});
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  Server::InsertAcl("acl_accessibility", M{{"_id", kRole + "#INITIATIVE"}, {"roleid", kRole},
                                           {"accessid", "SS_APP_" + kApp + "_INITIATIVE"}, {"global", Value(read)}});
  Server::AddAccount("benchreader", {kRole});
  for (const char* login : {"bench-exec", "bench-pm"})
    Server::InsertAcl("acl_users", M{{"_id", std::string("u-") + login}, {"loginid", login},
                                     {"fullname", std::string("Name of ") + login}, {"groups", Value(List{Value(kRole)})}});
}

size_t All(std::pair<mongo::Cursor, mongo::Error> found) {
  if (found.second) throw std::runtime_error(found.second.Text());
  return found.first.All().first.size();
}

// What the route reads, sent straight: the categories, the application, the periods, the users, and per
// metric the initiative pipeline, the two status pipelines and the published row, per category the
// pipeline of initiatives without key metrics.
size_t SameReadsOnTheClient(const mongo::Session& session) {
  const auto db = session.DB("duvevapp");
  const auto acl = session.DB("duvevacl");
  const std::string initiatives = Server::base_->AppTableNameNoKey(kApp, "Initiative");
  const std::string data = Server::base_->AppTableNameNoKey(kApp, "BusinessMetricsData");
  size_t n = All(db.C(Server::base_->SCTableNameNoKey(kYear, kApp, "BusinessDriverL1")).Find(mongo::Document()));
  n += All(db.C("ss_application").Find(FromJson("{\"_id\": {\"$oid\": \"" + kApp + "\"}}")));
  n += All(db.C(Server::base_->AppTableNameNoKey(kApp, "ScorecardPeriod")).Find(FromJson("{\"year\": " + std::to_string(kYear) + "}")));
  n += All(acl.C("acl_users").Find(FromJson("{\"groups\": {\"$regex\": \"^SS_APP_" + kApp + "_\"}}")));
  n += All(acl.C("acl_accessibility").Find(FromJson("{\"roleid\": {\"$in\": [\"" + kRole + "\"]}}")));
  for (int c = 0; c < kCategories; ++c) {
    for (int m = 0; m < kMetricsPerCategory; ++m) {
      const std::string id = MetricId(c, m);
      n += All(db.C(initiatives).Aggregate({FromJson("{\"$match\": {\"$and\": [{\"KeyMetrics\": {\"$elemMatch\": {\"BMId\": \"" + id + "\"}}}]}}")}));
      const std::string geo = "{\"bmid\": \"" + id + "\", \"majorregion\": \"GLOBAL\", \"country\": \"GLOBAL\"}";
      n += All(db.C(data).Aggregate({FromJson("{\"$match\": " + geo + "}"),
                                     FromJson("{\"$group\": {\"_id\": {\"period\": \"$period\", \"rag\": \"$rag\", \"bmid\": \"$bmid\", "
                                         "\"businessmetric\": \"$businessmetric\"}}}")}));
      n += All(db.C(data).Aggregate(
          {FromJson("{\"$match\": {\"$and\": [{\"bmid\": \"" + id + "\"}, {\"majorregion\": \"GLOBAL\"}, {\"country\": \"GLOBAL\"}]}}"),
           FromJson("{\"$group\": {\"_id\": {\"period\": \"$period\", \"rag\": \"$rag\", \"bmid\": \"$bmid\", \"businessmetric\": "
               "\"$businessmetric\", \"actualytd\": \"$actualytd\", \"naactual\": \"$naactual\", \"budget\": \"$budget\", "
               "\"nabudget\": \"$nabudget\", \"actualytdstr\": \"$actualytdstr\"}}}"),
           FromJson("{\"$sort\": {\"_id.period\": 1}}")}));
      mongo::FindOptions only;
      only.projection = FromJson("{\"period\": 1, \"rag\": 1}");
      n += All(db.C(data).Find(FromJson("{\"period\": {\"$date\": \"" + std::to_string(kYear) + "-06-01T00:00:00Z\"}, \"bmid\": \"" + id +
                                   "\", \"majorregion\": \"GLOBAL\", \"country\": \"GLOBAL\"}"),
                               only));
    }
    n += All(db.C(initiatives).Aggregate(
        {FromJson("{\"$match\": {\"$and\": [{\"SCCategory\": \"BD" + std::to_string(c + 1) + "\"}]}}")}));
  }
  return n;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  Seed();
  Server::Browser b = Server::Login("benchreader");
  const std::string key = Server::base_->EncodeURL(kApp, "scorecardinitiative").substr(Server::base_->ModulesURL.size());
  const std::string body = toolkit::Jsonify(Value(M{{"Key", key}, {"SCYear", kYear}, {"InitiativeOrMetric", "Initiative"}}));
  mongo::Session session = pxqbench::OpenSession(Server::StoreHost());
  double route = 1e9, direct = 1e9;
  size_t answerBytes = 0, rowsRead = 0;
  for (int round = 0; round < 6; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    auto a = Server::Post(b, "/duv-ev/scorecardinitiative/getdata?key=" + key, body);
    auto t1 = std::chrono::steady_clock::now();
    rowsRead = SameReadsOnTheClient(session);
    auto t2 = std::chrono::steady_clock::now();
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != kCategories)
      throw std::runtime_error("the answer failed: " + a.body.substr(0, 300));
    answerBytes = a.body.size();
    if (round == 0) continue;  // warming
    route = std::min(route, Seconds(t1 - t0));
    direct = std::min(direct, Seconds(t2 - t1));
  }
  std::printf("scorecard initiatives (%d categories x %d metrics, %d initiatives, %.1f MiB answer, %zu rows read): "
              "route %.3f s, the same reads on the client API %.3f s\n",
              kCategories, kMetricsPerCategory, kInitiatives, answerBytes / 1048576.0, rowsRead, route, direct);
  std::printf("scorecard initiatives / the same pipelines and finds on the client API: %.2f\n", route / direct);
  Server::Shutdown();
  return 0;
}
