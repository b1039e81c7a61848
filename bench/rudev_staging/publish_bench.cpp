// rud-ev's publish and export of the metric validation over loopback HTTP. Publishing (stagingarea/pub):
// 100,000 staged rows (50 metrics x 100 codes x 20 periods of one year and FX) saved into the live
// collection under their ids, and 5,000 status rows; beside it the same 100,000 row saves and 5,000
// status-row inserts issued straight on the client API. The export (stagingarea/exportxls): 50 metrics
// over 80 countries of the region master, the year's twelve months; beside it the same cells written
// straight through the workbook layer and saved. Beside each ratio, the floor measured in the same run:
// the store reads the route cannot avoid (and for the export, the workbook write).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/staging_workbook.h"
#include "apps/shared/store_reads.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// ServerTest is used here outside its test runner: the using lines make its helpers public so the
// free functions below can call them through Server::, and no Server object is created. TestBody
// is there only because the base declares it.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
};

constexpr const char* kStaged = "BusinessMetricsDataTemp";
constexpr const char* kLive = "BusinessMetricsData";
constexpr const char* kStatus = "BusinessMetricsRAGData";
constexpr int kMetrics = 50;
constexpr int kCodes = 100;
constexpr int kCountries = 80;  // of the codes, those in the region master
constexpr int kPeriods = 20;
constexpr int64_t kYear = 2024;

// The one logged-in browser that both routes post with. Setup fills it, so a route benchmark
// cannot run before Setup.
rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase, gExportBody;
// Runs parallel to gStagedIds: entry i of both comes from the same row, and PlainWrites pairs them
// by index. Append to both or to neither.
std::vector<mongo::Document> gStagedDocs;
std::vector<toolkit::ObjectId> gStagedIds;

std::string Code(int c) { return "C" + std::to_string(c); }
std::string Metric(int m) { return "BM" + std::to_string(m); }
// Codes cycle through the four names, e.g. C5 gives 5 % 4 = 1, "ASA". Staged rows and region
// records both take their major region from here, so they agree for each code.
const char* Major(int c) {
  static const char* majors[] = {"AME", "ASA", "GCNA", "EUR"};
  return majors[c % 4];
}

// An empty filter matches every document, so the collection is emptied but not dropped.
void Clear(const char* table) {
  if (auto err = gSession.DB(gDatabase).C(table).DeleteMany(pxqbench::Encoded(Value(M()))).second)
    pxqbench::Fail(err.Text());
}

// The order matters: base_ is read only after the suite is set up, and the client session is
// opened on the host and database of the server's own connection, so rows written directly are the
// ones the routes see.
void Setup() {
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBMETRICVALIDATION", "", M{{"read", true}, {"update", true}}, M(), M());
  gBrowser = Server::Login("ann");
  gDatabase = Server::base_->Ctx->Connection->Info()->Database;
  gSession = pxqbench::OpenSession(Server::base_->Ctx->Connection->Info()->Host);
  // Rows left by the fixture or an earlier run would change the row counts that the printed ratios
  // are based on.
  for (const char* t : {kStaged, kLive, kStatus, "Region", "BusinessDriverL1"}) Clear(t);
  std::vector<mongo::Document> regions;
  // Because 12 is a multiple of 4, a region never spans two major regions: C5 and C17 are both
  // "R5", and both give index 1, "ASA".
  for (int c = 0; c < kCountries; ++c)
    regions.push_back(pxqbench::Encoded(Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", Value(Code(c))},
                                                {"Major_Region", Value(Major(c))}, {"Region", Value("R" + std::to_string(c % 12))},
                                                {"Country", Value("Country " + std::to_string(c))}})));
  if (auto err = gSession.DB(gDatabase).C("Region").InsertMany(regions).second) pxqbench::Fail(err.Text());
  List metrics;
  for (int m = 0; m < kMetrics; ++m)
    metrics.push_back(Value(M{{"id", Value(Metric(m))}, {"DataPoint", Value("Metric " + std::to_string(m))},
                              {"MetricType", "NUMERIC"}, {"valuetype", int64_t{1}}, {"type", "period"},
                              {"cond", Value(M{{"Green.gte", 0.05}, {"Red.gt", -1.0}, {"Amber.gte", 0.05},
                                               {"Amber.lte", -0.05}})}}));
  // All 50 definitions sit in one category document, so reading the categories costs one record
  // however many metrics there are.
  pxqbench::Exec(Server::base_->Ctx->Connection->NewQuery()->From("BusinessDriverL1")->Insert(),
                 M{{"data", Value(M{{"_id", int64_t{1}}, {"name", "Bench"}, {"businessmetric", Value(metrics)}})}});
  for (int m = 0; m < kMetrics; ++m)
    for (int c = 0; c < kCodes; ++c)
      for (int p = 1; p <= kPeriods; ++p) {
        rudev::BusinessMetricsDataModel row = rudev::NewBusinessMetricsDataModel();
        // The key carries no year and is unique only because a single year and FX are seeded, e.g.
        // "BM3|C7|12|CONSTANT". Seeding a second year would need the year in it.
        row.KeyId = Metric(m) + "|" + Code(c) + "|" + std::to_string(p) + "|CONSTANT";
        row.BMId = Metric(m);
        row.CountryCode = row.Country = Code(c);
        row.MajorRegion = Major(c);
        row.Year = kYear;
        row.Month = p;
        // Period 12 becomes 202412, the same form as the export's From and To. Periods 13 to 20
        // give 202413 to 202420, numerically beyond the export's upper bound.
        row.ShortPeriodNumber = kYear * 100 + p;
        row.FX = "constant";
        // Repeatable values from 100 to 116, so the actual is never below the budget of 100:
        // metric 3, code 7, period 12 gives 22 % 17 = 5, hence 105.
        row.Actual = 100 + (m + c + p) % 17;
        row.Budget = 100;
        gStagedDocs.push_back(pxqbench::Encoded(Value(&row)));
        // Taken from the very row just encoded, so that PlainWrites can save the document under
        // its own id.
        gStagedIds.push_back(row.Id);
      }
  // This is the only load of staged rows. No benchmark puts them back, so each repetition of the
  // publish and the export relies on them still being there.
  if (auto err = gSession.DB(gDatabase).C(kStaged).InsertMany(gStagedDocs).second) pxqbench::Fail(err.Text());
  // Built once here, so that encoding the request body is not counted in the export's time.
  gExportBody = M{{"From", std::to_string(kYear) + "01"}, {"To", std::to_string(kYear) + "12"}, {"FX", "constant"},
                  {"SelectedScenario", "Actuals"}}
                    .ToBytes();
}

// ---- publishing ----

void PublishRoute(benchmark::State& state) {
  for (auto _ : state) {
    // The clearing is kept out of the measured time. Without it the second repetition would
    // publish over the rows of the first and measure replacements instead of first saves.
    state.PauseTiming();
    Clear(kLive);
    Clear(kStatus);
    state.ResumeTiming();
    auto a = Server::Post(gBrowser, "/rud-ev/stagingarea/pub", "");
    // The reply is checked inside the loop because a refused publish would return quickly and look
    // like a very good ratio. IsMap comes first, so AsM is reached only for a map.
    if (!a.json.IsMap() || a.json.AsM().GetString("Status") != "OK") pxqbench::Fail("the publish failed: " + a.body.substr(0, 300));
  }
}

// The same writes on the client API: each staged row saved under its id, one status row per group.
void PlainWrites(benchmark::State& state) {
  const auto live = gSession.DB(gDatabase).C(kLive);
  const auto status = gSession.DB(gDatabase).C(kStatus);
  for (auto _ : state) {
    // Starts from the same empty collections as PublishRoute; otherwise the two sides of the ratio
    // would do different work.
    state.PauseTiming();
    Clear(kLive);
    Clear(kStatus);
    state.ResumeTiming();
    // One call per row, not a bulk insert, to match saving row by row. The final true asks for an
    // upsert: the collection was just emptied, so no id matches and each call has to insert. The
    // documents were encoded in Setup; only the small id filter is encoded within the measured
    // time.
    for (size_t i = 0; i < gStagedDocs.size(); ++i)
      if (auto err = live.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", Value(gStagedIds[i])}})), gStagedDocs[i], true).second)
        pxqbench::Fail(err.Text());
    // The twenty periods of a metric and code share one status row: 50 x 100 = 5,000 inserts.
    // These rows, unlike the staged ones, are built and encoded within the measured time.
    for (int m = 0; m < kMetrics; ++m)
      for (int c = 0; c < kCodes; ++c) {
        rudev::BusinessMetricsRAGDataModel row = rudev::NewBusinessMetricsRAGDataModel();
        row.BMId = Metric(m);
        row.Country = Code(c);
        row.FX = "constant";
        row.Year = kYear;
        if (auto err = status.InsertOne(pxqbench::Encoded(Value(&row))).second) pxqbench::Fail(err.Text());
      }
  }
}

// The reads the publish cannot avoid: the staged rows whole, the categories, the target's ids and the
// status rows' keys.
void PublishReads(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state) {
    std::vector<M> staged, held, statuses;
    std::vector<rudev::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStaged), &staged)) pxqbench::Fail(err.Text());
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories)) pxqbench::Fail(err.Text());
    // What this and the next read find depends on the benchmark that ran before. In the registered
    // order PlainWrites has just left 100,000 live rows and 5,000 status rows; selected alone by a
    // filter, this benchmark reads both collections empty, as Setup left them, and shows a smaller
    // floor.
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kLive)->Select({"_id"}), &held)) pxqbench::Fail(err.Text());
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStatus)->Select({"_id", "bmid", "fx", "country", "year"}),
                                      &statuses))
      pxqbench::Fail(err.Text());
    benchmark::DoNotOptimize(staged);
  }
}

// ---- the export ----

void ExportRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/rud-ev/stagingarea/exportxls", gExportBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the export failed: " + a.body.substr(0, 300));
    state.PauseTiming();
    // "Data" names the file under the download folder. It is removed with the timer stopped, so
    // exports do not pile up and the deletion is not charged to the route.
    std::filesystem::remove(std::filesystem::path(Server::base_->DownloadPath) / a.json.AsM().GetString("Data"));
    state.ResumeTiming();
  }
}

// The same cells through the workbook layer: the header, a merged title per metric and 85 rows of 17
// cells (the whole bank, the countries and four totals), saved.
void PlainWorkbook(benchmark::State& state) {
  const std::string path = pxqbench::TempFolder("rudev_staging_export") + "/plain.xlsx";
  for (auto _ : state) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet1");
    if (err) pxqbench::Fail(err.Text());
    xlsx::Style plain;
    plain.font.name = "calibri";
    plain.font.size = 12;
    plain.Borders(xlsx::BorderStyle::Thin);
    // The style is registered once and its id shared by all cells, so the baseline pays for one
    // style, not one per cell.
    const xlsx::StyleId style = book.AddStyle(plain);
    for (int c = 0; c < 17; ++c) (void)sheet->Set(0, c, "Header", style);
    int row = 1;
    // Each metric takes 1 title row and 85 data rows, so with the header the sheet has 1 + 50 x 86
    // = 4,301 rows. The row counter runs on across metrics and must pass the merged title before
    // the data starts.
    for (int m = 0; m < kMetrics; ++m) {
      (void)sheet->Set(row, 0, "Metric " + std::to_string(m), style);
      (void)sheet->Merge(xlsx::Range::Make(row, 0, row, 16));
      ++row;
      for (int r = 0; r < kCountries + 5; ++r, ++row) {
        (void)sheet->Set(row, 0, "Country " + std::to_string(r), style);
        (void)sheet->Set(row, 1, "N/A", style);
        // Columns 2 to 15 hold fourteen numbers, 102 to 115; columns 0, 1 and 16 are text, which
        // makes up the 17 cells.
        for (int c = 2; c < 16; ++c) (void)sheet->Set(row, c, 100.0 + c, style);
        (void)sheet->Set(row, 16, "N/A", style);
      }
    }
    // Saving stays within the measured time, since the route has to produce a file too. Each
    // repetition writes to the same path.
    if (auto serr = book.Save(path)) pxqbench::Fail(serr.Text());
  }
}

// The reads the export cannot avoid: the definitions, the region master and each metric's staged rows of
// the year and FX (three keys).
void ExportReads(benchmark::State& state) {
  const auto conn = Server::base_->Ctx->Connection;
  for (auto _ : state) {
    std::vector<rudev::BusinessDriverL1Model> categories;
    std::vector<rudev::RegionModel> regions;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories)) pxqbench::Fail(err.Text());
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region")->Order({"Major_Region", "Country"}), &regions))
      pxqbench::Fail(err.Text());
    // One query per metric, 50 in all. The filter does not limit the period, so each answers 100
    // codes x 20 periods = 2,000 rows, not just the twelve months exported.
    for (int m = 0; m < kMetrics; ++m) {
      std::vector<rudev::BusinessMetricsDataModel> rows;
      auto q = conn->NewQuery()
                   ->From(kStaged)
                   ->Select({"countrycode", "shortperiodnumber", "actual"})
                   ->Where({dalven::Eq("bmid", Metric(m)), dalven::Eq("year", kYear), dalven::Eq("fx", "constant")});
      if (auto err = appshared::ReadAll(q, &rows)) pxqbench::Fail(err.Text());
      benchmark::DoNotOptimize(rows);
    }
  }
}

// Registration order is run order, and PublishReads relies on following PlainWrites. One iteration
// per repetition keeps each sample to a single full publish or export.
BENCHMARK(PublishRoute)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(PlainWrites)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(PublishReads)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(ExportRoute)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(PlainWorkbook)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(ExportReads)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

}  // namespace

// Setup runs before any benchmark, so seeding is in no measured time.
int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Gives 0 for a benchmark that did not run, for example one left out by a filter, so a missing
  // floor part prints as 0.0 ms.
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  // The block is skipped when there is no ratio. The rest is a difference of separate measurements
  // and can come out negative, so it is held at zero: 900 ms for the route less 600 and 400 prints
  // 0.0, not -100.
  if (auto r = times.Ratio("PublishRoute", "PlainWrites"))
    std::printf("publish of %d staged rows and %d status rows / the same writes on the client API: %.2f (target at "
                "most 2)\n"
                "  route %.1f ms, plain writes %.1f ms; floor parts: the reads it cannot avoid %.1f ms; the rest (the "
                "data layer's encoding of each saved row, the status rows' computation and record mapping, the "
                "request) %.1f ms\n",
                kMetrics * kCodes * kPeriods, kMetrics * kCodes, *r, ms("PublishRoute"), ms("PlainWrites"),
                ms("PublishReads"), std::max(0.0, ms("PublishRoute") - ms("PlainWrites") - ms("PublishReads")));
  if (auto r = times.Ratio("ExportRoute", "PlainWorkbook"))
    std::printf("export of %d metrics over %d countries / the same cells through the workbook layer: %.2f (target at "
                "most 3)\n"
                "  route %.1f ms, plain workbook %.1f ms; floor parts: the reads it cannot avoid %.1f ms; the rest (the "
                "grid rows' maps, the styles, the request) %.1f ms\n",
                kMetrics, kCountries, *r, ms("ExportRoute"), ms("PlainWorkbook"), ms("ExportReads"),
                std::max(0.0, ms("ExportRoute") - ms("PlainWorkbook") - ms("ExportReads")));
  return 0;
}
