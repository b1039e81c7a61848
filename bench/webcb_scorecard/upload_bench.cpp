// web-cb's upload of an owner workbook of 40 key metrics x 48 rows over loopback HTTP through the whole
// route, beside one reading of the same workbook with the project's reader; and the staging of that
// upload's rows, beside the same upserts of staged rows and inserts of audit rows made one query each on
// the client API. Both pairs run in the same process, in alternating rounds after a first round that
// warms both sides and does not count; the best round of each side is compared, the floor's parts
// printed beside the ratio. Rounds of the upload: PXQ_BENCH_ROUNDS.
#include <benchmark/benchmark.h>

#include <algorithm>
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

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The best time of each side over the rounds (the first round warms both and does not count), with the
// parts of the best round of each.
struct Best {
  double upload = 1e300, parse = 0, read = 1e300, open = 0, rows = 0, stage = 1e300, upserts = 1e300, audits = 0;
  size_t answerBytes = 0;
};

// One upload through the route; the client's parse of the answer is timed apart (the answer is the
// rows of every key metric, about 1 MB of JSON).
void Upload(Best* best, bool counted) {
  const auto form = UploadForm();
  auto t = std::chrono::steady_clock::now();
  auto a = Server::PostMultipart(gBrowser, "/web-cb/scorecard/uploadmetricstemplate", form);
  const double upload = Since(t);
  if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || a.json.AsM().Get("Data").Items().size() != kMetrics)
    pxqbench::Fail("the upload failed: " + a.body.substr(0, 300));
  t = std::chrono::steady_clock::now();
  auto [again, perr] = toolkit::ParseJson(a.body);
  const double parse = Since(t);
  if (perr || !again.IsMap()) pxqbench::Fail("the answer does not parse");
  if (counted && upload < best->upload) {
    best->upload = upload;
    best->parse = parse;
    best->answerBytes = a.body.size();
  }
  if (gStageBody.empty()) {
    List items;
    for (const auto& r : a.json.AsM().Get("Data").Items())
      items.push_back(Value(M{{"MetricsID", r.AsM().GetString("MetricsID")}, {"FileName", r.AsM().GetString("FileName")},
                              {"DataPoint", r.AsM().GetString("DataPoint")}}));
    gStageBody = toolkit::Jsonify(Value(M{{"Data", Value(items)}, {"UploadOptions", "owner"}, {"SCYear", "2024"}}));
  }
}

// One reading of the workbook with the project's reader: opened, then every cell's text.
void ReadOnce(Best* best, bool counted) {
  auto t = std::chrono::steady_clock::now();
  auto [reader, err] = xlsx::Reader::Open(gPath);
  if (err) pxqbench::Fail(err.Text());
  auto [sheet, serr] = reader.Sheet(0);
  if (serr) pxqbench::Fail(serr.Text());
  const double open = Since(t);
  t = std::chrono::steady_clock::now();
  size_t n = 0;
  for (int r = 0; r < sheet.RowCount(); ++r) {
    auto row = sheet.Row(r);
    for (int c = 0; c < row.Size(); ++c) n += row.Cell(c).Text().size();
  }
  const double rows = Since(t);
  benchmark::DoNotOptimize(n);
  if (counted && open + rows < best->read) {
    best->read = open + rows;
    best->open = open;
    best->rows = rows;
  }
}

// The staging of the first upload's rows over empty staged rows.
void Stage(Best* best, bool counted) {
  Exec(Server::base_->Ctx->Connection->NewQuery()->From("BusinessMetricsDataTemp")->Delete(), M());
  auto t = std::chrono::steady_clock::now();
  auto a = Server::Post(gBrowser, "/web-cb/scorecard/processbmdata", gStageBody);
  const double stage = Since(t);
  if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the staging failed: " + a.body.substr(0, 300));
  if (counted) best->stage = std::min(best->stage, stage);
}

// What the staging of new rows must write: per row one save of the staged row and two audit rows (its
// year-to-date actual and its colour), each one query.
void PlainUpsertsAndAudits(Best* best, bool counted) {
  const auto staged = gSession.DB(gDatabase).C("BenchStaged");
  const auto logs = gSession.DB(gAclDatabase).C("bench_log");
  double upserts = 0, audits = 0;
  for (int m = 0; m < kMetrics; ++m)
    for (int i = 0; i < kRowsPerMetric; ++i) {
      auto t = std::chrono::steady_clock::now();
      webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
      row.BMId = "BM" + std::to_string(m);
      row.CountryCode = "K" + std::to_string(i);
      row.ActualYTD = i * 1.5;
      row.RAG = "green";
      staged.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(row.Id)}})), pxqbench::Encoded(Value(&row)), true);
      upserts += Since(t);
      t = std::chrono::steady_clock::now();
      for (const char* what : {"YTD Actual", "RAG"})
        logs.InsertOne(pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"module", "Scorecard"},
                                                 {"do", "Add Key Metrics Data "}, {"whatchanged", what},
                                                 {"newvalue", std::to_string(i)}})));
      audits += Since(t);
    }
  if (counted && upserts + audits < best->upserts + best->audits) {
    best->upserts = upserts;
    best->audits = audits;
  }
}

}  // namespace

int main() {
  Seed();
  Best best;
  const int uploadRounds = int(pxqbench::EnvInt("PXQ_BENCH_ROUNDS", 8)), stageRounds = 3;
  for (int round = 0; round < uploadRounds; ++round) {
    // Alternately, so that a change of the machine's load falls on both sides.
    if (round % 2 == 0) {
      Upload(&best, round > 0);
      ReadOnce(&best, round > 0);
    } else {
      ReadOnce(&best, true);
      Upload(&best, true);
    }
  }
  for (int round = 0; round < stageRounds; ++round) {
    Stage(&best, round > 0);
    PlainUpsertsAndAudits(&best, round > 0);
  }
  std::printf("upload %.1f ms (of it the client's parse of the %.0f kB answer %.1f ms), one reading %.1f ms\n",
              1000 * best.upload, best.answerBytes / 1024.0, 1000 * best.parse, 1000 * best.read);
  std::printf("upload of the owner workbook / reading it once: %.2f (target at most 5; floor: open %.1f ms + rows %.1f ms)\n",
              best.upload / best.read, 1000 * best.open, 1000 * best.rows);
  std::printf("staging of the upload / the same upserts and audit rows: %.2f (target at most 2; floor: upserts %.1f ms + "
              "audit rows %.1f ms)\n",
              best.stage / (best.upserts + best.audits), 1000 * best.upserts, 1000 * best.audits);
  std::remove(gPath.c_str());
  Server::Shutdown();
  return 0;
}
