// The dashboard's curtain chart for a year of 100 key metrics with 12 months of whole-bank rows each,
// beside 20,000 initiatives, over loopback HTTP through the whole route (filter, reads, per-metric
// figures, the JSON answer), next to the same reads sent directly through the client API (the
// initiatives' 32 keys by project name, the owned ids, the drivers, the periods, the value rows; results
// read, nothing computed), as a ratio. Both sides run warm and interleaved: each round times one of
// each, the fastest of each counts. The route is timed twice: answer received as bytes (straight into a
// buffer of its length, as a browser receives it; the ratio's figure), and answer parsed by the test client.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// The seed, the request's "SCYear" and the direct reads all take their year from here, so they
// stay in step when it changes.
constexpr int kCurtainYear = 2027;
// With the next constant this gives 5 * 20 = 100 metrics, hence 1,200 value rows and 100 period
// documents. main checks the length of the answer's metric list against the same product.
constexpr int kCurtainDrivers = 5;
constexpr int kCurtainMetricsPerDriver = 20;
constexpr int kCurtainInitiatives = 20000;

using Server = duvev_controllers_test::ServerAccess;
const std::string kCurtainBenchApp = duvev_controllers_test::kAppA;

// Numbers the metrics through all drivers: CurtainMetricId(2, 3) is "BM43". Seed and direct reads
// both build their ids here, so the $in list of the value rows names exactly the seeded metrics.
std::string CurtainMetricId(int d, int m) { return "BM" + std::to_string(d * kCurtainMetricsPerDriver + m); }

// Seeds in one go what both sides read: the right, the drivers with their metrics, the value rows,
// the periods, the initiatives and the application. SetUpTestSuite has to come first, since the
// inserts use Server::app_ and Server::base_.
void CurtainSeed() {
  Server::SetUpTestSuite();
  // CurtainSameReads spells the same role name in its rights query, so a change here has to be
  // made there too.
  const std::string role = "SS_APP_" + kCurtainBenchApp + "_USER";  // the fixture's role of "ann"
  // One set of flags, with only "read" granted, serves the global, region and country levels of
  // the entry below.
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  Server::InsertAcl("acl_accessibility",
                    M{{"_id", role + "#initiative"}, {"roleid", role},
                      {"accessid", "SS_APP_" + kCurtainBenchApp + "_INITIATIVE"}, {"parentid", ""},
                      {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)}, {"region", Value(read)},
                      {"country", Value(read)}});
  List drivers, rows, periods;
  for (int d = 0; d < kCurtainDrivers; ++d) {
    List metrics;
    for (int m = 0; m < kCurtainMetricsPerDriver; ++m) {
      const std::string id = CurtainMetricId(d, m);
      // "bdid" comes down to m, because each driver has 20 metrics: "BM43" gets "D3". The
      // initiatives carry the same "D0" to "D19" in "BusinessDriverId", so each metric has 1,000
      // initiatives with its id. The 80-character description gives the documents some bulk.
      metrics.push_back(Value(M{{"id", id}, {"DataPoint", "Metric " + id}, {"DecimalFormat", m % 2 ? "0.0" : ""},
                                {"MetricType", "NUMERIC"}, {"bdid", "D" + std::to_string((d * kCurtainMetricsPerDriver + m) % 20)},
                                {"valuetype", m % 2}, {"description", std::string(80, 'm')}}));
      List series;
      // Each month is written twice: as a value row of its own and as a point in the series that
      // goes into the metric's single period document.
      for (int month = 1; month <= 12; ++month) {
        // "actualytd" climbs from 91 in January to 102 in December. "rag" is "amber" in months 3,
        // 6, 9 and 12, so the December row, the one the direct read asks for, is amber.
        rows.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", id}, {"majorregion", "GLOBAL"},
                               {"country", "GLOBAL"}, {"period", Value(Time::Date(kCurtainYear, month, 1))},
                               {"year", kCurtainYear}, {"rag", month % 3 ? "green" : "amber"}, {"actualytd", 90.0 + month},
                               {"actualytdstr", "x"}, {"budget", 100.0}, {"target", 120.0}, {"baseline", 80.0},
                               {"naactual", false}, {"nabudget", false}, {"nabaseline", false}, {"natarget", false},
                               {"businessmetric", "Metric " + id}}));
        series.push_back(Value(M{{"period", Value(Time::Date(kCurtainYear, month, 1))},
                                 {"periodstr", std::to_string(month)}, {"value", std::to_string(90 + month)}}));
      }
      // One document per metric, with year, country and metric in its id, such as
      // "2027|GLOBAL|BM43". It is dated 1 December and holds all twelve points.
      periods.push_back(Value(M{{"_id", std::to_string(kCurtainYear) + "|GLOBAL|" + id}, {"year", kCurtainYear},
                                {"country", "GLOBAL"}, {"bmid", id}, {"period", Value(Time::Date(kCurtainYear, 12, 1))},
                                {"actual_data", Value(series)}}));
    }
    // "seq" falls from 5 to 1 as d rises, so sorting by it reverses the insertion order. "idx"
    // counts from 1 while the name counts from 0: "C1" is "Driver 0". The initiatives'
    // "SCCategory" uses the "idx" form.
    drivers.push_back(Value(M{{"_id", d + 1}, {"idx", "C" + std::to_string(d + 1)}, {"name", "Driver " + std::to_string(d)},
                              {"seq", kCurtainDrivers - d}, {"businessmetric", Value(metrics)}}));
  }
  duvev_controllers_test::InsertDocuments(Server::app_,
                                          Server::base_->SCTableNameNoKey(kCurtainYear, kCurtainBenchApp, "BusinessDriverL1"),
                                          drivers);
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kCurtainBenchApp, "BusinessMetricsData"),
                                          rows);
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kCurtainBenchApp, "ScorecardPeriod"),
                                          periods);
  List initiatives;
  for (int i = 0; i < kCurtainInitiatives; ++i) {
    // All initiatives are "KeyEnablers", the type the direct reads filter on, so the whole set is
    // returned. The remainders vary the rest: i = 13 gets category "C4", driver "D13", type "T1"
    // and a start in February 2027. The 200-character description is stored but isn't among the
    // keys the direct read asks for.
    M doc{{"_id", Value(toolkit::ObjectId::New())},
          {"InitiativeID", "I" + std::to_string(i)},
          {"InitiativeType", "KeyEnablers"},
          {"ProjectName", "Project " + std::to_string(i)},
          {"ProjectDescription", std::string(200, 'd')},
          {"LifeCycleId", "LC" + std::to_string(i % 6)},
          {"SCCategory", "C" + std::to_string(1 + i % kCurtainDrivers)},
          {"BusinessDriverId", "D" + std::to_string(i % 20)},
          {"BusinessDriverImpact", i % 2 ? "Primary" : "Secondary"},
          {"type", "T" + std::to_string(i % 4)},
          {"BusinessImpact", "High"},
          {"ProjectManager", "Manager " + std::to_string(i % 50)},
          {"AccountableExecutive", "Executive " + std::to_string(i % 30)},
          {"StartDate", Value(Time::Date(kCurtainYear, 1 + i % 12, 1))},
          {"FinishDate", Value(Time::Date(kCurtainYear + 1, 1 + i % 12, 1))},
          {"SetAsComplete", i % 5 == 0},
          {"created_by", i % 4 ? "someone" : "GENERATEEXCEL"},
          {"Milestones", Value(List{Value(M{{"Name", "M1"}, {"OwnerID", "pm1"}, {"Owner", "Manager 1"}})})}};
    // Exactly one of the ten tags is true for an initiative: i = 13 sets Tag4, the others are
    // stored as false. The request in main switches on all ten.
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), t == 1 + i % 10);
    initiatives.push_back(Value(doc));
  }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kCurtainBenchApp, "Initiative"),
                                          initiatives);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kCurtainBenchApp, &id);
  duvev_controllers_test::InsertDocuments(Server::app_, "ss_application",
                                          List{Value(M{{"_id", Value(id)}, {"name", "Bench"}})});
}

// Turns query text into a document. A parse error throws with the text appended, so a slip in one
// of the concatenated queries shows which one it was.
mongo::Document CurtainDoc(const std::string& json) {
  auto [d, err] = mongo::Document::FromJson(json);
  if (err) throw std::runtime_error(err.Text() + ": " + json);
  return d;
}

// Takes what Find returns, so that a call can be passed straight in. The error is checked before
// the cursor is touched, and reading the cursor to its end makes the caller's time include
// receiving the documents, not just sending the query.
size_t CurtainAll(std::pair<mongo::Cursor, mongo::Error> found) {
  if (found.second) throw std::runtime_error(found.second.Text());
  return found.first.All().first.size();
}

// What the route reads, sent straight: the rights, the application, the initiatives with their 32 keys
// by project name, the owned ids, the drivers by "seq", the periods, the value rows of every metric.
size_t CurtainSameReads(const mongo::Session& session) {
  // The rights live in a database of their own, apart from the application's data.
  const auto db = session.DB("duvevapp");
  const auto acl = session.DB("duvevacl");
  const std::string initiatives = Server::base_->AppTableNameNoKey(kCurtainBenchApp, "Initiative");
  size_t n = CurtainAll(acl.C("acl_accessibility").Find(
      CurtainDoc("{\"roleid\": {\"$in\": [\"SS_APP_" + kCurtainBenchApp + "_USER\"]}}")));
  n += CurtainAll(db.C("ss_application").Find(CurtainDoc("{\"_id\": {\"$oid\": \"" + kCurtainBenchApp + "\"}}")));
  // Used by two reads below, the wide list and the ids, so the 20,000 initiatives are fetched, and
  // counted in n, twice.
  const mongo::Document filter = CurtainDoc(R"({"$and": [{"InitiativeType": {"$eq": "KeyEnablers"}}]})");
  mongo::FindOptions list;
  // Collects the members of a JSON object; the braces are added when it is parsed. An empty string
  // marks the first key, which takes no comma: "_id": 1, "InitiativeID": 1 and so on.
  std::string projection;
  for (const char* key : {"_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact",
                          "ProjectName", "Color", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                          "Tag8", "Tag9", "Tag10", "Sponsor", "type", "Attachments", "SetAsComplete", "ProgressCompletion",
                          "DisplayProgress", "StartDate", "FinishDate", "RevisedEndDate", "Milestones", "FiveShifts",
                          "AccountableExecutive", "created_by"})
    projection += (projection.empty() ? "\"" : ", \"") + std::string(key) + "\": 1";
  list.projection = CurtainDoc("{" + projection + "}");
  // The names sort as text, "Project 10" before "Project 2", so the store can't just hand back the
  // insertion order.
  list.sort = CurtainDoc(R"({"ProjectName": 1})");
  n += CurtainAll(db.C(initiatives).Find(filter, list));
  mongo::FindOptions ids;
  ids.projection = CurtainDoc(R"({"InitiativeID": 1})");
  n += CurtainAll(db.C(initiatives).Find(filter, ids));
  mongo::FindOptions bySeq;
  bySeq.sort = CurtainDoc(R"({"seq": 1})");
  n += CurtainAll(db.C(Server::base_->SCTableNameNoKey(kCurtainYear, kCurtainBenchApp, "BusinessDriverL1"))
                      .Find(mongo::Document(), bySeq));
  mongo::FindOptions periodKeys;
  periodKeys.projection = CurtainDoc(R"({"_id": 1, "period": 1, "actual_data": 1})");
  n += CurtainAll(db.C(Server::base_->AppTableNameNoKey(kCurtainBenchApp, "ScorecardPeriod"))
                      .Find(CurtainDoc("{\"country\": \"GLOBAL\", \"year\": " + std::to_string(kCurtainYear) + "}"),
                            periodKeys));
  // The ids as quoted, comma-separated text for the $in list below: "BM0", "BM1" up to "BM99".
  std::string metricIds;
  for (int d = 0; d < kCurtainDrivers; ++d)
    for (int m = 0; m < kCurtainMetricsPerDriver; ++m)
      metricIds += (metricIds.empty() ? "\"" : ", \"") + CurtainMetricId(d, m) + "\"";
  mongo::FindOptions rowKeys;
  rowKeys.projection = CurtainDoc(
      R"({"actualytd": 1, "actualytdstr": 1, "year": 1, "rag": 1, "period": 1, "target": 1, "targetstr": 1,
          "baseline": 1, "baselinestr": 1, "budget": 1, "budgetstr": 1, "naactual": 1, "nabudget": 1,
          "nabaseline": 1, "natarget": 1, "updateddate": 1, "bmid": 1})");
  // Only 1 December is asked for, so at most one of a metric's twelve rows can match. The seeded
  // "actualytd" values lie between 91 and 102, so the $ne condition drops none of them.
  n += CurtainAll(db.C(Server::base_->AppTableNameNoKey(kCurtainBenchApp, "BusinessMetricsData"))
                      .Find(CurtainDoc("{\"bmid\": {\"$in\": [" + metricIds + "]}, \"period\": {\"$in\": [{\"$date\": \"" +
                                       std::to_string(kCurtainYear) + "-12-01T00:00:00Z\"}]}, "
                                       "\"actualytd\": {\"$ne\": 130895111188.0}, \"country\": \"GLOBAL\"}"),
                            rowKeys));
  return n;
}

double CurtainSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Prepares login, body, session and raw request before the rounds, so that none of it is timed. A
// failed call or a wrong answer throws and ends the run without a ratio.
int main() {
  CurtainSeed();
  Server::Browser b = Server::Login("ann");
  // The encoded address without its leading ModulesURL; substr cuts by length, so the prefix has
  // to be there.
  const std::string key = Server::base_->EncodeURL(kCurtainBenchApp, "overview").substr(Server::base_->ModulesURL.size());
  M payload{{"Key", key}, {"SCYear", kCurtainYear}, {"YtdComplete", true}, {"Remaining", true}};
  for (int t = 1; t <= 10; ++t) payload.Set("Tag" + std::to_string(t), true);
  const std::string body = toolkit::Jsonify(Value(payload));
  auto [session, serr] = mongo::Session::Open(Server::StoreHost());
  if (serr) throw std::runtime_error(serr.Text());
  // Same path and body as the Post in the loop, with the login's cookie, so both route timings ask
  // for the same chart.
  const std::string request = pxqbench::PostRequest("/duv-ev/dashboard/getcurtainchartdata", {b.cookie}, body);
  // The times start at a number of seconds no round will reach, so the first counted round
  // replaces them in std::min.
  double parsed = 1e9, bytes = 1e9, direct = 1e9;
  size_t answerBytes = 0, read = 0, metrics = 0, listed = 0;
  std::string answer;
  for (int round = 0; round < 5; ++round) {
    // Four time stamps bound three intervals back to back: t0 to t1 the parsed route, t1 to t2 the
    // route as bytes, t2 to t3 the direct reads. Checks and copies belong after t3, where they
    // cost none of them anything.
    auto t0 = std::chrono::steady_clock::now();
    auto a = Server::Post(b, "/duv-ev/dashboard/getcurtainchartdata", body);
    auto t1 = std::chrono::steady_clock::now();
    pxqbench::LoopbackAnswer r = pxqbench::AskLoopback(Server::Port(), request);
    auto t2 = std::chrono::steady_clock::now();
    read = CurtainSameReads(session);
    auto t3 = std::chrono::steady_clock::now();
    if (!a.json.IsMap() || a.json.AsM().Has("IsError") || r.status != 200)
      throw std::runtime_error("the chart failed: " + a.body.substr(0, 300));
    metrics = a.json.AsM().Get("BMList").Len();
    listed = a.json.AsM().Get("InitiativeList").Len();
    answerBytes = r.size;
    // Copied because r ends with the round, while the answer is written to a file after the loop.
    // The last round's copy remains.
    answer = std::string(r.Body());
    // A short answer would be fast and would spoil the ratio, so both lists must be complete: 100
    // metrics and 20,000 initiatives.
    if (metrics != size_t(kCurtainDrivers * kCurtainMetricsPerDriver) || listed != size_t(kCurtainInitiatives))
      throw std::runtime_error("the chart answered the wrong lists");
    // The warming round is left out only here, after the checks, so a broken chart shows up in the
    // first round. Four of the five rounds count.
    if (round == 0) continue;  // warming
    // The minimum is kept for each figure on its own, so the three may come from different rounds.
    parsed = std::min(parsed, CurtainSeconds(t1 - t0));
    bytes = std::min(bytes, CurtainSeconds(t2 - t1));
    direct = std::min(direct, CurtainSeconds(t3 - t2));
  }
  // PXQ_BENCH_ANSWER names a file that receives the chart's answer as bytes.
  if (const char* path = std::getenv("PXQ_BENCH_ANSWER")) {
    // Binary mode writes the bytes unchanged. If the file can't be opened, the figures are still
    // printed.
    if (std::FILE* f = std::fopen(path, "wb")) {
      std::fwrite(answer.data(), 1, answer.size(), f);
      std::fclose(f);
    }
  }
  // The route's time runs from sending the request to having received the whole answer, as the direct
  // side's runs until its documents are received. What the test client then does with the JSON (parsing
  // it into a value tree, far slower than a browser's reader) is the client's own work: it is printed
  // apart, with the ratio it gives when counted in.
  std::printf("curtain chart (%zu key metrics x 12 months, %zu initiatives, %.1f MiB answer, %zu records read "
              "directly): route %.3f s (request sent to answer received), the same reads on the client API %.3f s\n",
              metrics, listed, answerBytes / 1048576.0, read, bytes, direct);
  std::printf("the route with the test client's parse of the answer's JSON: %.3f s, %.2f times the same reads\n", parsed,
              parsed / direct);
  // The benchmark's own figure, taken from the byte timing: 0.30 s against 0.15 s would print
  // 2.00.
  std::printf("curtain chart / the same reads on the client API: %.2f\n", bytes / direct);
  Server::Shutdown();
  return 0;
}
