// The upload of an owner workbook of 50 key metrics with 250 rows each, over loopback HTTP through the
// whole route, next to reading the same workbook once with the project's reader; and the processing of
// that upload's rows into staged rows, next to as many plain upserts of staged rows and inserts of
// audit rows on the client API; as ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "apps/duv-ev/models/scorecard.h"
#include "common/owner_workbook.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "apps/duv-ev/models/metric_data.h"
#include "toolkit/object_id.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kMetrics = 50;
constexpr int kRowsPerMetric = 250;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
// The workbook is kept twice: gBytes is what the uploads send, and gPath is the file that the
// reader benchmark opens, so the file has to stay on disk until all benchmarks are done.
std::string gBytes, gPath;

// Builds the regions, the metrics of the year and the workbook once, all from kMetrics and
// kRowsPerMetric, so that the three stay in step when a size changes.
void Seed() {
  Server::SetUpTestSuite();
  List regions;
  for (int i = 0; i < kRowsPerMetric; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 10)},
                           {"Region", "S"}, {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)}});
  duvev_controllers_test::InsertDocuments(Server::app_, "tb_" + kApp + "_Region", regions);
  duvev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "BD1";
  category.Seq = 1;
  // All 50 metrics go into a single category document, with ids BM0 to BM49 and names Metric 0 to
  // Metric 49.
  for (int m = 0; m < kMetrics; ++m) {
    duvev::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.DataPoint = "Metric " + std::to_string(m);
    metric.MetricType = "NUMERIC";
    category.BusinessMetric.push_back(metric);
  }
  // The table name carries the year 2024, the same year the requests send as SCYear; the two have
  // to change together.
  pxqbench::Exec(Server::app_->NewQuery()->From("tb_" + kApp + "_2024_BusinessDriverL1")->Save(),
                 M{{"data", Value(&category)}});

  // The fresh object id in the name keeps runs that share the temp directory from overwriting each
  // other's workbook.
  gPath = (std::filesystem::temp_directory_path() / ("pxq-upload-bench-" + toolkit::ObjectId::New().Hex() + ".xlsx")).string();
  if (auto serr = pxqbench::WriteOwnerBenchWorkbook(gPath, kMetrics, kRowsPerMetric)) throw std::runtime_error(serr.Text());
  // Binary mode keeps the bytes exactly as written, since a newline translation would damage the
  // zipped workbook. Reading it here also keeps disk access for the file out of the timed upload
  // on the sending side.
  std::ifstream in(gPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  gBytes = ss.str();
  gBrowser = Server::Login("dora");
}

// The form is built once before the loop, so the timed part is the request itself and the check of
// its answer. The answer must list one Data entry per metric, 50 in all.
void BM_UploadOwnerWorkbook(benchmark::State& state) {
  duvev_controllers_test::Form form;
  form.values = {{"date", "202403"}, {"downloadOption", "owner"}, {"SCYear", "2024"},
                 {"Key", Server::base_->EncodeURL(kApp, "metricupload").substr(Server::base_->ModulesURL.size())}};
  form.files = {{"file", "owner.xlsx", gBytes}};
  for (auto _ : state) {
    auto a = duvev_controllers_test::PostMultipart(gBrowser, Server::Port(), "/duv-ev/scorecard/uploadmetricstemplate", form);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != kMetrics)
      state.SkipWithError("the upload failed");
  }
}
BENCHMARK(BM_UploadOwnerWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWorkbookOnce(benchmark::State& state) {
  for (auto _ : state) {
    // The file is opened again in each pass, so opening and unpacking it are part of the time that
    // the upload is compared with.
    auto [reader, err] = xlsx::Reader::Open(gPath);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [sheet, serr] = reader.Sheet(0);
    // Summing the text lengths makes every cell's text be read, and DoNotOptimize keeps the
    // compiler from dropping the sum and the reads with it.
    size_t n = 0;
    for (int r = 0; r < sheet.RowCount(); ++r) {
      auto row = sheet.Row(r);
      for (int c = 0; c < row.Size(); ++c) n += row.Cell(c).Text().size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadWorkbookOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string gUploadAnswer;

// Does its own upload before the timed loop, because the processing route takes the Data that an
// upload answers with. It therefore also works when a filter leaves BM_UploadOwnerWorkbook out,
// and the upload's time is not counted.
void BM_ProcessUpload(benchmark::State& state) {
  duvev_controllers_test::Form form;
  const std::string key = Server::base_->EncodeURL(kApp, "metricupload").substr(Server::base_->ModulesURL.size());
  form.values = {{"date", "202403"}, {"downloadOption", "owner"}, {"SCYear", "2024"}, {"Key", key}};
  form.files = {{"file", "owner.xlsx", gBytes}};
  auto up = duvev_controllers_test::PostMultipart(gBrowser, Server::Port(), "/duv-ev/scorecard/uploadmetricstemplate", form);
  if (!up.json.IsMap()) {
    state.SkipWithError("the upload failed");
    return;
  }
  // The year goes out as a number here, while the upload form sends it as text. The same body is
  // posted in both iterations.
  const std::string body = toolkit::Jsonify(Value(M{{"Data", up.json.AsM().Get("Data")}, {"UploadOptions", "owner"},
                                                    {"SCYear", 2024}, {"Key", key}}));
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/scorecard/processbmdata", body);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the processing failed");
  }
}
BENCHMARK(BM_ProcessUpload)->Unit(benchmark::kMillisecond)->Iterations(2);

// Each iteration writes 50 * 250 = 12,500 staged rows and two audit rows for each of them, 25,000
// inserts, one call at a time.
void BM_PlainUpsertsAndAudits(benchmark::State& state) {
  for (auto _ : state) {
    for (int m = 0; m < kMetrics; ++m) {
      for (int i = 0; i < kRowsPerMetric; ++i) {
        duvev::BusinessMetricsDataTempModel row = duvev::NewBusinessMetricsDataTempModel();
        row.BMId = "BM" + std::to_string(m);
        row.CountryCode = "K" + std::to_string(i);
        row.ActualYTD = i * 1.5;
        // A table of its own keeps these rows apart from those the processing route writes.
        auto q = Server::app_->NewQuery()->From("tb_" + kApp + "_BenchStaged")->Save();
        q->Exec(M{{"data", Value(&row)}});
        q->Close();
        for (int k = 0; k < 2; ++k) {
          // The audit rows go through acl_, a different connection object from the app_ used for
          // the staged rows.
          auto log = Server::acl_->NewQuery()->From("bench_log")->Insert();
          log->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"module", "Scorecard"},
                                       {"do", "Add Key Metrics Data "}, {"newvalue", std::to_string(i)}})}});
          log->Close();
        }
      }
    }
  }
}
BENCHMARK(BM_PlainUpsertsAndAudits)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_UploadOwnerWorkbook", "BM_ReadWorkbookOnce"))
    std::printf("upload of the owner workbook / reading it once: %.2f\n", *r);
  if (auto r = times.Ratio("BM_ProcessUpload", "BM_PlainUpsertsAndAudits"))
    std::printf("processing of the upload / the same upserts and audit inserts: %.2f\n", *r);
  // The temporary workbook can go only now, after the reader benchmark has had its last use of it.
  std::remove(gPath.c_str());
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
