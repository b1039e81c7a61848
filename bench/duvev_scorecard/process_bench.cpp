// The processing of a 50,000-row owner upload (50 key metrics of 1,000 countries each) over loopback
// HTTP through the whole route (the rows extracted again from the stored workbook, merged, audited and
// stored in one unit with the run's record, the audit records then copied into the log), next to writing
// its 50,000 staged rows in one bulk transaction through the data layer; the two are timed alternately in
// one process, both warm, and the best of each is compared. Beside it, the same bulk writes of everything the
// processing stores (its rows, two audit records a row, a notice a key metric holding its rows). Each is
// also timed in the process's CPU time (every thread: the server's, the store's and the client's), which
// other work on a shared machine moves less than the clock. Sizes: PXQ_BENCH_METRICS, PXQ_BENCH_ROWS;
// rounds (the first warms up): PXQ_BENCH_ROUNDS. With PXQ_BENCH_RESTAGE=1 every round after the first is a
// second upload of the month: it replaces the rows the round before staged (each row saved anew and the
// one it replaces removed by id, in the same unit).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "common/owner_workbook.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Server = duvev_controllers_test::ServerAccess;

constexpr double kFloor = 3.0;  // the processing takes at most this many times the bulk write
const std::string kApp = duvev_controllers_test::kAppA;

int gMetrics = 50, gRows = 1000, gRounds = 3;

std::string Table(const std::string& base) { return "tb_" + kApp + "_" + base; }

void Clear(const std::string& table, const dalven::ConnectionPtr& conn = Server::app_) {
  pxqbench::Exec(conn->NewQuery()->From(table)->Where(dalven::Ne("_id", Value("")))->Delete());
}

// The regions, the year's key metrics, and the owner workbook of every metric and country.
std::string Seed() {
  List regions;
  for (int i = 0; i < gRows; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 10)},
                           {"Region", "S"}, {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)}});
  duvev_controllers_test::InsertDocuments(Server::app_, Table("Region"), regions);
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Seq = 1;
  for (int m = 0; m < gMetrics; ++m) {
    duvev::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.DataPoint = "Metric " + std::to_string(m);
    metric.MetricType = "NUMERIC";
    category.BusinessMetric.push_back(metric);
  }
  pxqbench::Exec(Server::app_->NewQuery()->From("tb_" + kApp + "_2024_BusinessDriverL1")->Save(), M{{"data", Value(&category)}});

  const std::string path =
      (std::filesystem::temp_directory_path() / ("pxq-process-bench-" + toolkit::ObjectId::New().Hex() + ".xlsx")).string();
  if (auto serr = pxqbench::WriteOwnerBenchWorkbook(path, gMetrics, gRows)) pxqbench::Fail(serr.Text());
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove(path);
  return ss.str();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The CPU time the process has used, in seconds.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Clock and CPU seconds of one timed part.
struct Timing {
  double wall = 0, cpu = 0;
};

template <class F>
Timing Timed(F&& f) {
  const double c0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {Seconds(std::chrono::steady_clock::now() - t0), CpuSeconds() - c0};
}

void KeepBest(Timing* best, const Timing& t) {
  best->wall = std::min(best->wall, t.wall);
  best->cpu = std::min(best->cpu, t.cpu);
}

}  // namespace

int main() {
  gMetrics = int(pxqbench::EnvInt("PXQ_BENCH_METRICS", gMetrics));
  gRows = int(pxqbench::EnvInt("PXQ_BENCH_ROWS", gRows));
  gRounds = std::max(2, int(pxqbench::EnvInt("PXQ_BENCH_ROUNDS", gRounds)));
  const bool restage = pxqbench::EnvInt("PXQ_BENCH_RESTAGE", 0) != 0;
  Server::SetUpTestSuite();
  const std::string bytes = Seed();
  Server::Browser browser = Server::Login("dora");
  const std::string key = Server::base_->EncodeURL(kApp, "metricupload").substr(Server::base_->ModulesURL.size());
  duvev_controllers_test::Form form;
  form.values = {{"date", "202403"}, {"downloadOption", "owner"}, {"SCYear", "2024"}, {"Key", key}};
  form.files = {{"file", "owner.xlsx", bytes}};
  auto up = duvev_controllers_test::PostMultipart(browser, Server::Port(), "/duv-ev/scorecard/uploadmetricstemplate", form);
  if (!up.json.IsMap() || up.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the upload failed: " + up.body.substr(0, 300));
  const Value results = up.json.AsM().Get("Data");
  const size_t rows = size_t(gMetrics) * size_t(gRows);
  std::printf("the upload's results, which the page posts back: %zu bytes of JSON\n", toolkit::Jsonify(results).size());
  if (restage) std::printf("rounds 2-%d: a second upload of the month, replacing the rows staged the round before\n", gRounds);

  // The staged rows the processing stores, as records, for the bulk write.
  std::vector<duvev::BusinessMetricsDataTempModel> staged;
  staged.reserve(rows);
  for (int m = 0; m < gMetrics; ++m)
    for (int i = 0; i < gRows; ++i) {
      duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
      r.BMId = "BM" + std::to_string(m);
      r.BusinessMetric = "Metric " + std::to_string(m);
      r.CountryCode = "K" + std::to_string(i);
      r.Country = "C" + std::to_string(i);
      r.Period = toolkit::Time::Date(2024, 3, 1);
      r.ActualYTD = i * 1.5;
      r.RAG = "G";
      r.Source = "owner.xlsx";
      staged.push_back(r);
    }

  Timing bestProcess{1e300, 1e300}, bestBulk{1e300, 1e300}, bestEverything{1e300, 1e300};
  for (int round = 0; round < gRounds; ++round) {
    // A first upload of the month: no staged rows to merge with (or, restaging, the rows of the round before).
    if (!restage || round == 0) Clear(Table("BusinessMetricsDataTemp"));
    const std::string body = toolkit::Jsonify(Value(M{{"Data", results}, {"UploadOptions", "owner"}, {"SCYear", 2024}, {"Key", key}}));
    http_test_client::Answer a;
    const Timing process = Timed([&] { a = Server::Post(browser, "/duv-ev/scorecard/processbmdata", body); });
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the processing failed: " + a.body.substr(0, 300));

    Clear(Table("BenchBulkStaged"));
    for (auto& r : staged) r.Id = toolkit::ObjectId::New();
    List docs;
    docs.reserve(rows);
    for (auto& r : staged) docs.push_back(Value(&r));
    const Timing bulk = Timed([&] {
      pxqbench::Exec(Server::app_->NewQuery()->From(Table("BenchBulkStaged"))->Insert(), M{{"data", Value(docs)}});
    });

    // What the processing stores besides the rows, written the same way: two audit records a row and one
    // notice a key metric holding its rows.
    Clear("bench_log", Server::acl_);
    Clear(Table("BenchBulkNotice"));
    Clear(Table("BenchBulkStaged"));
    List logs, notices;
    for (size_t i = 0; i < rows * 2; ++i)
      logs.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"userid", "dora"}, {"fullname", "Dora"},
                             {"module", "Scorecard"}, {"do", "Add Key Metrics Data "}, {"whatchanged", "YTD Actual"},
                             {"oldvalue", ""}, {"newvalue", std::to_string(i)}, {"sourcetype", "file"},
                             {"sources", "0123456789abcdefghij.xlsx"}, {"dateaccess", Value(toolkit::Time::Now())}}));
    for (int m = 0; m < gMetrics; ++m) {
      List held;
      for (int i = 0; i < gRows; ++i) held.push_back(Value(&staged[size_t(m) * size_t(gRows) + size_t(i)]));
      notices.push_back(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM" + std::to_string(m)}, {"bmdata", Value(held)}}));
    }
    const Timing everything = Timed([&] {
      pxqbench::Exec(Server::app_->NewQuery()->From(Table("BenchBulkStaged"))->Insert(), M{{"data", Value(docs)}});
      pxqbench::Exec(Server::app_->NewQuery()->From(Table("BenchBulkNotice"))->Insert(), M{{"data", Value(notices)}});
      pxqbench::Exec(Server::acl_->NewQuery()->From("bench_log")->Insert(), M{{"data", Value(logs)}});
    });
    std::printf("round %d: processing %.3f s (CPU %.3f s), bulk write of its %zu rows %.3f s (CPU %.3f s), of the rows, "
                "audit records and notices %.3f s (CPU %.3f s)\n",
                round + 1, process.wall, process.cpu, rows, bulk.wall, bulk.cpu, everything.wall, everything.cpu);
    if (round == 0) continue;  // warming up both
    KeepBest(&bestProcess, process);
    KeepBest(&bestBulk, bulk);
    KeepBest(&bestEverything, everything);
  }
  const double ratio = bestProcess.wall / bestBulk.wall;
  std::printf("best of rounds 2-%d: processing %.3f s, bulk write of its rows %.3f s, of the rows, audit records and "
              "notices %.3f s\n", gRounds, bestProcess.wall, bestBulk.wall, bestEverything.wall);
  std::printf("processing of a %zu-row metric workbook / writing its rows in one bulk transaction: %.2f (floor: at most %.2f)%s\n",
              rows, ratio, kFloor, ratio <= kFloor ? "" : "  ABOVE THE FLOOR");
  std::printf("  in CPU time: %.2f\n", bestProcess.cpu / bestBulk.cpu);
  std::printf("processing / writing its rows, audit records and notices in bulk: %.2f, in CPU time %.2f (the part of the "
              "processing that is not writing)\n", bestProcess.wall / bestEverything.wall, bestProcess.cpu / bestEverything.cpu);
  std::printf("writing its rows, audit records and notices in bulk / writing its rows alone: %.2f, in CPU time %.2f (what "
              "the processing must write takes of the floor of %.2f before any other work)\n",
              bestEverything.wall / bestBulk.wall, bestEverything.cpu / bestBulk.cpu, kFloor);
  Server::Shutdown();
  return 0;
}
