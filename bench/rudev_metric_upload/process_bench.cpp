// rud-ev's processing of reviewed upload rows (metricupload/processuploadedmetricdata over loopback
// HTTP) of 2,000 rows with twenty filled periods (40,000 values; a tenth of the rows repeat the keys of
// others under the "budget" scenario) beside the same 40,000 upserts issued straight on the client API,
// one after another; and both roll-ups for 50 roll-up metrics, two years and two FX values beside the
// reads they make alone (and the one-read-per-period reads they made before). Beside each ratio, the
// floor measured in the same run: the route's per-row reads of existing staged records, and the
// roll-ups' reads with their writes. Rows: PXQ_BENCH_ROWS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"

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
  using ServerTest::Shutdown;
};

constexpr const char* kStaged = "BusinessMetricsDataTemp";
constexpr int kRollupMetrics = 50;
constexpr int kRollupCountries = 10;

rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase, gBody;
int64_t gRows = 0;
std::vector<std::vector<std::string>> gRowKeys;  // the keys of each row, for the reads of the floor

const auto& Periods() { return rudev::controllers::UploadPeriodNames(); }
int64_t PeriodNumber(const std::string& name) { return rudev::controllers::ShortPeriodNumber(toolkit::LowerText(name)); }

void Exec(const dalven::QueryPtr& q, const M& params = M()) {
  if (auto err = q->Exec(params)) pxqbench::Fail(err.Text());
  q->Close();
}

void ClearStaged() { Exec(Server::base_->Ctx->Connection->NewQuery()->From(kStaged)->Where({dalven::Ne("_id", "")})->Delete()); }

// Row r: metric BM<r % 40>, country C<r / 40>; the last tenth repeat the first rows' keys as "budget".
M UploadRow(int64_t r) {
  const int64_t base = r < gRows * 9 / 10 ? r : r - gRows * 9 / 10;
  M row{{"UploadType", "replace"},
        {"Metric", Value("BM" + std::to_string(base % 40))},
        {"Country", Value("C" + std::to_string(base / 40))},
        {"Scenario", r == base ? "actuals" : "budget"},
        {"Year", "2024"},
        {"Fx", "constant"},
        {"ReportingMonth", "Mar"}};
  for (size_t p = 0; p < Periods().size(); ++p) row.Set(Periods()[p], Value(std::to_string(r * 1.25 + p)));
  return row;
}

void Setup() {
  gRows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 2000);
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBMETRICUPLOAD", "", M{{"read", true}, {"upload", true}}, M(), M());
  gBrowser = Server::Login("ann");
  gDatabase = Server::base_->Ctx->Connection->Info()->Database;
  gSession = pxqbench::OpenSession(Server::base_->Ctx->Connection->Info()->Host);
  const auto conn = Server::base_->Ctx->Connection;
  for (int c = 0; c < 60; ++c)
    Exec(conn->NewQuery()->From("Region")->Insert(),
         M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", Value("C" + std::to_string(c))},
                             {"Major_Region", Value(rudev::controllers::RollupRegionCodes()[1 + c % 6])},
                             {"Region", Value("R" + std::to_string(c % 12))}, {"Country", Value("Country " + std::to_string(c))}})}});
  List data;
  for (int64_t r = 0; r < gRows; ++r) {
    M row = UploadRow(r);
    std::vector<std::string> keys;
    for (const auto& p : Periods())
      keys.push_back(rudev::controllers::UploadKeyId(row.GetString("Metric"), row.GetString("Country"), p + "-2024", "constant"));
    gRowKeys.push_back(std::move(keys));
    data.push_back(Value(row));
  }
  gBody = M{{"Data", Value(data)}, {"Metrics", Value(List())}, {"Countries", Value(List())}, {"Years", Value(List())},
            {"FXs", Value(List())}, {"Region", Value(List())}}
              .ToBytes();
}

// The route: every value staged through the workers (the roll-ups get no metric here; they are timed
// below).
void ProcessRoute(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ClearStaged();
    state.ResumeTiming();
    auto a = Server::Post(gBrowser, "/rud-ev/metricupload/processuploadedmetricdata", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the processing failed: " + a.body.substr(0, 300));
  }
}

// The same 40,000 upserts, one after another, on the client API: each value's record encoded and
// replaced by its id (a repeated key upserts the record of its first value).
void PlainUpserts(benchmark::State& state) {
  const auto staged = gSession.DB(gDatabase).C(kStaged);
  for (auto _ : state) {
    state.PauseTiming();
    ClearStaged();
    std::map<std::string, toolkit::ObjectId> ids;
    state.ResumeTiming();
    for (int64_t r = 0; r < gRows; ++r) {
      const M row = UploadRow(r);
      for (size_t p = 0; p < Periods().size(); ++p) {
        rudev::BusinessMetricsDataModel rec = rudev::NewBusinessMetricsDataModel();
        rec.KeyId = gRowKeys[r][p];
        auto [it, added] = ids.emplace(rec.KeyId, rec.Id);
        rec.Id = it->second;
        rec.BMId = row.GetString("Metric");
        rec.CountryCode = row.GetString("Country");
        rec.Actual = r * 1.25 + p;
        rec.Year = 2024;
        rec.FX = "constant";
        staged.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(rec.Id)}})), pxqbench::Encoded(Value(&rec)), true);
      }
    }
  }
}

// The route's reads it cannot avoid: one read per row of the staged records of the row's keys, on the
// staged collection as the route leaves it.
void RowReads(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state) {
    for (const auto& keys : gRowKeys) {
      List in;
      for (const auto& k : keys) in.push_back(Value(k));
      std::vector<rudev::BusinessMetricsDataModel> rows;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStaged)->Where({dalven::InList("keyid", in)}), &rows))
        pxqbench::Fail(err.Text());
      benchmark::DoNotOptimize(rows);
    }
  }
}

// ---- the roll-ups ----

List gRollMetrics, gRollYears, gRollFxs, gRollCountries;

void SeedRollups() {
  ClearStaged();
  const auto conn = Server::base_->Ctx->Connection;
  rudev::BusinessDriverL1Model category;
  category.Id = 900;
  category.Name = "Roll-ups";
  category.BusinessMetric = rudev::NullableList<rudev::BusinessMetric>::Empty();
  for (int m = 0; m < kRollupMetrics; ++m) {
    rudev::BusinessMetric metric;
    metric.Id = "RM" + std::to_string(m);
    metric.IsRollUp = true;
    category.BusinessMetric.push_back(metric);
    gRollMetrics.push_back(Value(metric.Id));
  }
  if (auto err = Server::base_->Ctx->Save(category)) pxqbench::Fail(err.Text());
  gRollYears = List{Value("2023"), Value("2024")};
  gRollFxs = List{Value("constant"), Value("respective")};
  for (int c = 0; c < kRollupCountries; ++c) gRollCountries.push_back(Value("C" + std::to_string(c)));
  std::vector<mongo::Document> docs;
  for (int m = 0; m < kRollupMetrics; ++m)
    for (const char* year : {"2023", "2024"})
      for (const char* fx : {"constant", "respective"})
        for (const auto& p : Periods())
          for (int c = 0; c < kRollupCountries; ++c) {
            const int64_t period = PeriodNumber(p);
            rudev::BusinessMetricsDataModel rec = rudev::NewBusinessMetricsDataModel();
            rec.BMId = "RM" + std::to_string(m);
            rec.CountryCode = "C" + std::to_string(c);
            rec.MajorRegion = rudev::controllers::RollupRegionCodes()[1 + c % 6];
            rec.Year = std::stoll(year);
            rec.FX = fx;
            rec.Month = period;
            rec.ShortPeriodNumber = rudev::controllers::UploadShortPeriodNumber(year, period);
            rec.KeyId = rudev::controllers::UploadKeyId(rec.BMId, rec.CountryCode, p + "-" + year, fx);
            rec.Actual = c + m;
            rec.Budget = 2.0 * c;
            docs.push_back(pxqbench::Encoded(Value(&rec)));
          }
  if (auto err = gSession.DB(gDatabase).C(kStaged).InsertMany(docs).second) pxqbench::Fail(err.Text());
}

void Rollups(benchmark::State& state) {
  rudev::controllers::MetricUploadController c(Server::base_);
  for (auto _ : state) {
    auto [res, err] = c.CalculateAfterUpload(gRollMetrics, gRollCountries, gRollYears, gRollFxs, "bench");
    if (err) pxqbench::Fail(err.Text());
    rudev::controllers::ProcessingCalculateTotalandGlobal(c, gRollMetrics, gRollCountries, gRollYears, gRollFxs, {}, "bench");
  }
}

// The roll-ups' reads alone: the main read of the region roll-up and the one read of the global
// roll-up, each of the staged rows of the metrics, years and FX values.
// One read of the staged rows of the roll-up metrics, both years and the FX words, as the roll-ups read them.
void ReadRollupRows(const dalven::ConnectionPtr& conn) {
  const List years{Value(int64_t{2023}), Value(int64_t{2024})};
  std::vector<rudev::BusinessMetricsDataModel> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStaged)->Where({dalven::And(
                                        dalven::InList("bmid", gRollMetrics), dalven::InList("year", years),
                                        dalven::InList("fx", gRollFxs))}),
                                    &rows))
    pxqbench::Fail(err.Text());
  benchmark::DoNotOptimize(rows);
}

void RollupReads(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state)
    for (int read = 0; read < 2; ++read) ReadRollupRows(conn);
}

// The reads the global roll-up made before it read its rows once: one pipeline read per metric, year,
// FX and period, beside the region roll-up's main read (the reference of the earlier figures).
void RollupReadsPerPeriod(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state) {
    ReadRollupRows(conn);
    for (const Value& m : gRollMetrics)
      for (int64_t year : {2023, 2024})
        for (const Value& fx : gRollFxs)
          for (size_t p = 0; p < Periods().size(); ++p) {
            const int64_t spn = rudev::controllers::UploadShortPeriodNumber(std::to_string(year), PeriodNumber(Periods()[p]));
            const List stages{Value(M{{"$match", Value(M{{"bmid", m}, {"fx", fx}, {"year", Value(year)},
                                                           {"shortperiodnumber", Value(spn)}})}})};
            std::vector<rudev::BusinessMetricsDataModel> part;
            if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStaged)->Command("pipe", Value(stages)), &part))
              pxqbench::Fail(err.Text());
            benchmark::DoNotOptimize(part);
          }
  }
}

// The writes the roll-ups cannot avoid, as they make them: seven total rows per metric, year, FX and
// period for the global roll-up and as many for the region roll-up (every region of the uploaded
// countries and "GLOBAL" has a row), each saved over its stored one, in units of 1,000 rows.
void RollupWrites(benchmark::State& state) {
  std::vector<rudev::BusinessMetricsDataModel> totals;
  for (const Value& m : gRollMetrics)
    for (const char* year : {"2023", "2024"})
      for (const Value& fx : gRollFxs)
        for (const auto& p : Periods())
          for (const auto& code : rudev::controllers::RollupRegionCodes()) {
            rudev::BusinessMetricsDataModel rec = rudev::NewBusinessMetricsDataModel();
            rec.TableNameTemp();
            rec.KeyId = rudev::controllers::UploadKeyId(m.Str(), code, p + "-" + year, fx.Str());
            rec.BMId = m.Str();
            rec.CountryCode = rec.MajorRegion = rec.Region = rec.Country = code;
            rec.Year = std::stoll(year);
            rec.ShortPeriodNumber = rudev::controllers::UploadShortPeriodNumber(year, PeriodNumber(p));
            rec.FX = fx.Str();
            totals.push_back(rec);
          }
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state)
    for (int pass = 0; pass < 2; ++pass) {
      for (auto& rec : totals) rec.Actual += 1;
      for (size_t from = 0; from < totals.size(); from += 1000) {
        std::vector<dalven::UnitWrite> unit;
        for (size_t i = from; i < std::min(totals.size(), from + 1000); ++i)
          unit.push_back({dalven::PartSave, kStaged, Value(&totals[i]), {}});
        auto q = conn->NewQuery();
        if (auto err = q->ExecUnit(unit)) pxqbench::Fail(err.Text());
        q->Close();
      }
    }
}

BENCHMARK(ProcessRoute)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(PlainUpserts)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(RowReads)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("ProcessRoute", "PlainUpserts"))
    std::printf("processing of %lld rows (%lld values) / the same upserts on the client API: %.2f (target at most 2)\n"
                "  route %.1f ms, plain upserts %.1f ms; floor parts: the per-row reads of staged records %.1f ms; "
                "the rest (hand-off to the workers, the data layer's encoding and hooks per save, the request) %.1f ms\n",
                static_cast<long long>(gRows), static_cast<long long>(gRows * 20), *r, ms("ProcessRoute"),
                ms("PlainUpserts"), ms("RowReads"),
                std::max(0.0, ms("ProcessRoute") - ms("PlainUpserts") - ms("RowReads")));

  SeedRollups();
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark("Rollups", Rollups)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
  benchmark::RegisterBenchmark("RollupReads", RollupReads)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
  benchmark::RegisterBenchmark("RollupWrites", RollupWrites)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
  benchmark::RegisterBenchmark("RollupReadsPerPeriod", RollupReadsPerPeriod)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("Rollups", "RollupReads"))
    std::printf("both roll-ups for %d metrics, 2 years, 2 FX (%d staged rows) / their reads alone (two reads of the "
                "staged rows): %.2f (target at most 3)\n"
                "  roll-ups %.1f ms, reads %.1f ms; floor with the writes they cannot avoid (%d total rows saved in "
                "units of 1,000, 7 per period of each roll-up) %.1f ms, i.e. %.2f of the reads alone; the rest (the "
                "sums, the records' decoding) %.1f ms\n",
                kRollupMetrics, kRollupMetrics * 2 * 2 * 20 * kRollupCountries, *r, ms("Rollups"), ms("RollupReads"),
                kRollupMetrics * 2 * 2 * 20 * 7 * 2, ms("RollupReads") + ms("RollupWrites"),
                ms("RollupReads") > 0 ? (ms("RollupReads") + ms("RollupWrites")) / ms("RollupReads") : 0.0,
                std::max(0.0, ms("Rollups") - ms("RollupReads") - ms("RollupWrites")));
  if (auto r = times.Ratio("Rollups", "RollupReadsPerPeriod"))
    std::printf("  against the reads the global roll-up made before (one a metric, year, FX and period; %.1f ms): %.2f\n",
                ms("RollupReadsPerPeriod"), *r);
  Server::Shutdown();
  return 0;
}
