// rud-ev's save of the metric validation grid (stagingarea/save over loopback HTTP): one numeric metric,
// 80 countries x 20 periods (1,600 cells) saved under "constant" as new rows, each with its thirteen
// audit records, then the mirroring of the metric's 1,600 "respective" rows of the year; beside it the
// same 1,600 row writes, 20,800 audit records and 1,600 mirrored row writes issued straight on the client
// API, one after another. Beside the ratio, the floor measured in the same run: the store reads the
// route cannot avoid (the region master, the existing rows of the year and FX, the mirroring's two reads).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
};

constexpr const char* kStaged = "BusinessMetricsDataTemp";
constexpr int kCountries = 80;
constexpr int kPeriods = 20;
constexpr int64_t kYear = 2024;
const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                              "Nov", "Dec", "Q1",  "Q2",  "Q3",  "Q4",  "YTD", "FY",  "HY1", "HY2"};

rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase, gAclDatabase, gBody;

std::string Code(int c) { return "C" + std::to_string(c); }
double CellOf(int c, int p) { return 1000.5 + c * 20 + p; }

void Exec(const dalven::QueryPtr& q, const M& params = M()) {
  if (auto err = q->Exec(params)) pxqbench::Fail(err.Text());
  q->Close();
}

rudev::BusinessMetricsDataModel StagedRow(int c, int p, const std::string& fx, double actual) {
  rudev::BusinessMetricsDataModel rec = rudev::NewBusinessMetricsDataModel();
  const std::string label = std::string(kNames[p]) + "-" + std::to_string(kYear);
  rec.KeyId = rudev::controllers::UploadKeyId("BM1", Code(c), label, fx);
  rec.BMId = "BM1";
  rec.CountryCode = Code(c);
  rec.Year = kYear;
  rec.Month = p + 1;
  rec.ShortPeriodString = label;
  rec.ShortPeriodNumber = kYear * 100 + p + 1;
  rec.FX = fx;
  rec.Actual = actual;
  rec.MajorRegion = rec.Region = rec.Country = Code(c);
  return rec;
}

// Before each run: no staged rows but the 1,600 "respective" rows of the upload, and no audit records.
void Reset() {
  const auto staged = gSession.DB(gDatabase).C(kStaged);
  if (auto err = staged.DeleteMany(pxqbench::Encoded(Value(M()))).second) pxqbench::Fail(err.Text());
  if (auto err = gSession.DB(gAclDatabase).C("acl_log").DeleteMany(pxqbench::Encoded(Value(M{{"module", "Metric Validation"}}))).second)
    pxqbench::Fail(err.Text());
  std::vector<mongo::Document> docs;
  for (int c = 0; c < kCountries; ++c)
    for (int p = 0; p < kPeriods; ++p) {
      rudev::BusinessMetricsDataModel rec = StagedRow(c, p, "respective", 1);
      docs.push_back(pxqbench::Encoded(Value(&rec)));
    }
  if (auto err = staged.InsertMany(docs).second) pxqbench::Fail(err.Text());
}

void Setup() {
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBMETRICVALIDATION", "", M{{"read", true}, {"update", true}}, M(), M());
  gBrowser = Server::Login("ann");
  gDatabase = Server::base_->Ctx->Connection->Info()->Database;
  gAclDatabase = Server::base_->AclCtx->Connection->Info()->Database;
  gSession = pxqbench::OpenSession(Server::base_->Ctx->Connection->Info()->Host);
  const auto conn = Server::base_->Ctx->Connection;
  for (int c = 0; c < kCountries; ++c)
    Exec(conn->NewQuery()->From("Region")->Insert(),
         M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", Value(Code(c))},
                             {"Major_Region", Value(rudev::controllers::RollupRegionCodes()[1 + c % 6])},
                             {"Region", Value("R" + std::to_string(c % 12))}, {"Country", Value("Country " + std::to_string(c))}})}});
  List rows;
  for (int c = 0; c < kCountries; ++c) {
    M row{{"CountryName", Value("Country " + std::to_string(c))}, {"CountryCode", Value(Code(c))},
          {"MajorRegion", Value(rudev::controllers::RollupRegionCodes()[1 + c % 6])}};
    for (int p = 0; p < kPeriods; ++p) {
      char key[8];
      std::snprintf(key, sizeof key, "%02d", p + 1);
      row.Set(std::to_string(kYear) + key, Value(CellOf(c, p)));
    }
    rows.push_back(Value(row));
  }
  gBody = M{{"Year", Value(kYear)},
            {"SelectedScenario", "Actuals"},
            {"FX", "constant"},
            {"Data", Value(List{Value(M{{"BMId", "BM1"}, {"MetricType", "NUMERIC"}, {"DataList", Value(rows)}})})}}
              .ToBytes();
}

void SaveRoute(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    auto a = Server::Post(gBrowser, "/rud-ev/stagingarea/save", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the save failed: " + a.body.substr(0, 300));
  }
}

// The same writes on the client API: per cell thirteen audit records and the new row, then the 1,600
// "respective" rows replaced with the mirrored values.
void PlainWrites(benchmark::State& state) {
  const auto staged = gSession.DB(gDatabase).C(kStaged);
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  std::vector<rudev::BusinessMetricsDataModel> mirrored;
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    mirrored.clear();
    {
      std::vector<rudev::BusinessMetricsDataModel> rows;
      if (auto err = appshared::ReadAll(Server::base_->Ctx->Connection->NewQuery()->From(kStaged), &rows))
        pxqbench::Fail(err.Text());
      mirrored = std::move(rows);
    }
    state.ResumeTiming();
    for (int c = 0; c < kCountries; ++c)
      for (int p = 0; p < kPeriods; ++p) {
        for (int r = 0; r < 13; ++r) {
          rudev::LogModel row = rudev::NewLogModel();
          row.UserID = "ann";
          row.Module = "Metric Validation";
          row.Do = "Save Staging Area";
          row.WhatChanged = "Actual";
          row.NewValue = "1000.500000";
          row.DateAccess = toolkit::Time::Now().UTC();
          if (auto err = log.InsertOne(pxqbench::Encoded(Value(&row))).second) pxqbench::Fail(err.Text());
        }
        rudev::BusinessMetricsDataModel rec = StagedRow(c, p, "constant", CellOf(c, p));
        staged.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(rec.Id)}})), pxqbench::Encoded(Value(&rec)), true);
      }
    for (auto& rec : mirrored) {
      rec.Actual = 2;
      staged.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(rec.Id)}})), pxqbench::Encoded(Value(&rec)), true);
    }
  }
}

// The reads the route cannot avoid, on the rows as the route leaves them: the region master, the
// existing rows of the year and FX, and the mirroring's read of the saved variant and of the others.
void RouteReads(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  auto read = [&](const dalven::QueryPtr& q) {
    std::vector<rudev::BusinessMetricsDataModel> rows;
    if (auto err = appshared::ReadAll(q, &rows)) pxqbench::Fail(err.Text());
    benchmark::DoNotOptimize(rows);
  };
  for (auto _ : state) {
    std::vector<rudev::RegionModel> regions;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) pxqbench::Fail(err.Text());
    benchmark::DoNotOptimize(regions);
    read(conn->NewQuery()->From(kStaged)->Where({dalven::Eq("year", kYear), dalven::InList("fx", List{Value("constant")})}));
    read(conn->NewQuery()->From(kStaged)->Where({dalven::Eq("year", kYear), dalven::Eq("bmid", "BM1"), dalven::Eq("fx", "constant")}));
    read(conn->NewQuery()->From(kStaged)->Where({dalven::Eq("year", kYear), dalven::Eq("bmid", "BM1"), dalven::Ne("fx", "constant")}));
  }
}

BENCHMARK(SaveRoute)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(PlainWrites)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(RouteReads)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("SaveRoute", "PlainWrites"))
    std::printf("save of %d x %d cells (%d rows, %d audit records, %d mirrored rows) / the same writes on the client "
                "API: %.2f (target at most 3)\n"
                "  route %.1f ms, plain writes %.1f ms; floor parts: the reads it cannot avoid %.1f ms; the rest (the "
                "data layer's encoding and hooks per write, the audit record's session fields and catalogue check, "
                "the request) %.1f ms\n",
                kCountries, kPeriods, kCountries * kPeriods, kCountries * kPeriods * 13, kCountries * kPeriods, *r,
                ms("SaveRoute"), ms("PlainWrites"), ms("RouteReads"),
                std::max(0.0, ms("SaveRoute") - ms("PlainWrites") - ms("RouteReads")));
  return 0;
}
