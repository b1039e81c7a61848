// web-cb's upload of an owner workbook of 40 key metrics x 48 rows over loopback HTTP through the whole
// route, beside one reading of the same workbook with the project's reader; and the staging of that
// upload's rows, beside the same upserts of staged rows and inserts of audit rows made one query each on
// the client API. Both pairs run in the same process, interleaved, each as a ratio with the floor's
// parts printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/scorecard.h"
#include "common/owner_workbook.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_controllers/fixture.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kMetrics = 40;
constexpr int kRowsPerMetric = 48;

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::acl_;
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::PostMultipart;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase, gAclDatabase, gBytes, gPath, gStageBody;

void Exec(const dalven::QueryPtr& q, const M& params) {
  if (auto err = q->Exec(params)) throw std::runtime_error(err.Text());
  q->Close();
}

void Seed() {
  Server::SetUpTestSuite();
  gDatabase = Server::base_->Ctx->Connection->Info()->Database;
  gAclDatabase = Server::acl_->Info()->Database;
  gSession = pxqbench::OpenSession(Server::base_->Ctx->Connection->Info()->Host);
  std::filesystem::create_directories(Server::base_->UploadMetricPath);
  const auto conn = Server::base_->Ctx->Connection;
  Exec(conn->NewQuery()->From("Region")->Delete(), M());
  for (int i = 0; i < kRowsPerMetric; ++i)
    Exec(conn->NewQuery()->From("Region")->Insert(),
         M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % 10)},
                             {"Region", "R" + std::to_string(i % 10)}, {"Country", "C" + std::to_string(i)},
                             {"CountryCode", "K" + std::to_string(i)}, {"IsDeleted", false}})}});
  webcb::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "C1";
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  for (int m = 0; m < kMetrics; ++m) {
    webcb::BusinessMetric metric;
    metric.Id = "BM" + std::to_string(m);
    metric.DataPoint = "Metric " + std::to_string(m);
    metric.MetricType = "NUMERIC";
    category.BusinessMetric.push_back(metric);
  }
  Exec(conn->NewQuery()->From("cb_2024_BusinessDriverL1")->Save(), M{{"data", Value(&category)}});
  webcb::SummaryBusinessDriverModel driver;
  driver.Id = toolkit::ObjectId::New();
  driver.Idx = "D1";
  driver.Parentid = "C1";
  Exec(conn->NewQuery()->From("cb_2024_SummaryBusinessDriver")->Save(), M{{"data", Value(&driver)}});

  Server::AddAccount("uploader", {"CB_UPLOADER"});
  webcb::AccessibilityModel right;
  right.ID = toolkit::ObjectId::New();
  right.RoleID = "CB_UPLOADER";
  right.AccessID = "METRICUPLOAD";
  right.AllowStatus = true;
  right.Global.Upload = true;
  if (auto err = Server::base_->AclCtx->Save(right)) throw std::runtime_error(err.Text());

  gPath = (std::filesystem::temp_directory_path() / ("pxq-cb-upload-bench-" + toolkit::ObjectId::New().Hex() + ".xlsx"))
              .string();
  if (auto serr = pxqbench::WriteOwnerBenchWorkbook(gPath, kMetrics, kRowsPerMetric)) throw std::runtime_error(serr.Text());
  std::ifstream in(gPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  gBytes = ss.str();
  gBrowser = Server::Login("uploader");
}

http_test_client::Form UploadForm() {
  http_test_client::Form form;
  form.values = {{"date", "202403"}, {"downloadOption", "owner"}, {"SCYear", "2024"}};
  form.files = {{"file", "owner.xlsx", gBytes}};
  return form;
}

void BM_UploadOwnerWorkbook(benchmark::State& state) {
  const auto form = UploadForm();
  for (auto _ : state) {
    auto a = Server::PostMultipart(gBrowser, "/web-cb/scorecard/uploadmetricstemplate", form);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != kMetrics)
      state.SkipWithError("the upload failed");
  }
}
BENCHMARK(BM_UploadOwnerWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

double gOpen = 0, gRows = 0;
int64_t gReads = 0;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_ReadWorkbookOnce(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [reader, err] = xlsx::Reader::Open(gPath);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [sheet, serr] = reader.Sheet(0);
    gOpen += Since(t);
    t = std::chrono::steady_clock::now();
    size_t n = 0;
    for (int r = 0; r < sheet.RowCount(); ++r) {
      auto row = sheet.Row(r);
      for (int c = 0; c < row.Size(); ++c) n += row.Cell(c).Text().size();
    }
    gRows += Since(t);
    ++gReads;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadWorkbookOnce)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StageUpload(benchmark::State& state) {
  if (gStageBody.empty()) {
    auto up = Server::PostMultipart(gBrowser, "/web-cb/scorecard/uploadmetricstemplate", UploadForm());
    if (!up.json.IsMap() || up.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError("the upload failed");
      return;
    }
    List items;
    for (const auto& r : up.json.AsM().Get("Data").Items())
      items.push_back(Value(M{{"MetricsID", r.AsM().GetString("MetricsID")}, {"FileName", r.AsM().GetString("FileName")},
                              {"DataPoint", r.AsM().GetString("DataPoint")}}));
    gStageBody = toolkit::Jsonify(Value(M{{"Data", Value(items)}, {"UploadOptions", "owner"}, {"SCYear", "2024"}}));
  }
  for (auto _ : state) {
    state.PauseTiming();
    Exec(Server::base_->Ctx->Connection->NewQuery()->From("BusinessMetricsDataTemp")->Delete(), M());
    state.ResumeTiming();
    auto a = Server::Post(gBrowser, "/web-cb/scorecard/processbmdata", gStageBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the staging failed");
  }
}
BENCHMARK(BM_StageUpload)->Unit(benchmark::kMillisecond)->Iterations(2);

double gUpserts = 0, gAudits = 0;
int64_t gFloorRuns = 0;

// What the staging of new rows must write: per row one save of the staged row and two audit rows (its
// year-to-date actual and its colour), each one query.
void BM_PlainUpsertsAndAudits(benchmark::State& state) {
  const auto staged = gSession.DB(gDatabase).C("BenchStaged");
  const auto logs = gSession.DB(gAclDatabase).C("bench_log");
  for (auto _ : state) {
    for (int m = 0; m < kMetrics; ++m)
      for (int i = 0; i < kRowsPerMetric; ++i) {
        auto t = std::chrono::steady_clock::now();
        webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
        row.BMId = "BM" + std::to_string(m);
        row.CountryCode = "K" + std::to_string(i);
        row.ActualYTD = i * 1.5;
        row.RAG = "green";
        staged.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(row.Id)}})), pxqbench::Encoded(Value(&row)), true);
        gUpserts += Since(t);
        t = std::chrono::steady_clock::now();
        for (const char* what : {"YTD Actual", "RAG"})
          logs.InsertOne(pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"module", "Scorecard"},
                                                   {"do", "Add Key Metrics Data "}, {"whatchanged", what},
                                                   {"newvalue", std::to_string(i)}})));
        gAudits += Since(t);
      }
    ++gFloorRuns;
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
    std::printf("upload of the owner workbook / reading it once: %.2f (target at most 5; floor: open %.1f ms + rows %.1f ms)\n",
                *r, gReads ? 1000 * gOpen / gReads : 0.0, gReads ? 1000 * gRows / gReads : 0.0);
  if (auto r = times.Ratio("BM_StageUpload", "BM_PlainUpsertsAndAudits"))
    std::printf("staging of the upload / the same upserts and audit rows: %.2f (target at most 2; floor: upserts %.1f ms + "
                "audit rows %.1f ms)\n",
                *r, gFloorRuns ? 1000 * gUpserts / gFloorRuns : 0.0, gFloorRuns ? 1000 * gAudits / gFloorRuns : 0.0);
  std::remove(gPath.c_str());
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
