// rud-ev's extraction of one key metric's rows from its uploaded workbook (scorecard::ExtractMetricRows,
// what ScorecardController::ExtractMetrics runs) over a one-metric workbook of 10,000 rows (200 countries,
// every month of four years and a few more), on an embedded store holding the country master and the
// metric's category; set beside its baseline measured in the same run and interleaved with it: the same
// workbook opened with xlsx::Reader and every cell of every row read, displayed texts included. Beside
// the ratio it prints the floor's parts: the two store reads the extraction cannot avoid (the country
// master and the category, on the client API), the workbook read, and the write of the workbook's bytes
// to a file as the upload stores it; the rest of the extraction's time is its own work on the rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/scorecard/metric_extraction.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int kCountries = 200;
constexpr int kMonths = 50;  // 200 × 50 = 10,000 rows
const char* const kStoredName = "aaaaaaaaaabbbbbbbbbb.xlsx";
const char* const kMajorRegions[] = {"GCNA ex CF", "ASA ex THPH", "AME"};

pxqbench::EmbeddedStore gStore;
std::string gFolder, gBytes;
rudev::controllers::scorecard::MetricExtraction gInput;

void Seed() {
  gStore.Open("rudevextract", "rudevextractbench");
  for (int c = 0; c < kCountries; ++c) {
    rudev::RegionModel r = rudev::NewRegion();
    r.Major_Region = kMajorRegions[c % 3];
    r.Region = "Region " + std::to_string(c % 12);
    r.Country = "Country " + std::to_string(c);
    r.CountryCode = "K" + std::to_string(c);
    if (auto err = rudev::SaveRecord(gStore.conn, r)) pxqbench::Fail(err.Text());
  }
  rudev::BusinessDriverL1Model category;
  category.Id = 1;
  category.Idx = "GROW";
  category.Name = "Growth";
  for (int i = 0; i < 10; ++i) {
    rudev::BusinessMetric m;
    m.Id = "BM" + std::to_string(i + 1);
    m.DataPoint = "Metric " + std::to_string(i + 1);
    m.Description = "Description of metric " + std::to_string(i + 1);
    m.MetricType = i == 0 ? "PERCENTAGE" : "NUMERIC";
    if (i == 0) {
      rudev::MetricFile f;
      f.FileName = kStoredName;
      f.OriginalFileName = "metric.xlsx";
      f.MonthYear = 202403;
      f.UploadedAt = toolkit::Time::Now();
      f.UploaderName = "bench";
      m.MetricFiles.push_back(f);
    }
    category.BusinessMetric.push_back(m);
  }
  if (auto err = rudev::SaveRecord(gStore.conn, category)) pxqbench::Fail(err.Text());

  gFolder = gStore.dir + "/metricfiles";
  std::filesystem::create_directories(gFolder);
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet1");
  if (err) pxqbench::Fail(err.Text());
  const char* const titles[] = {"Business", "Metric", "Note", "Country", "Code", "Baseline", "Actual", "YTD", "FY", "Target"};
  for (int c = 0; c < 10; ++c) sheet->SetText(0, c, titles[c]);
  int r = 1;
  for (int month = 0; month < kMonths; ++month)
    for (int c = 0; c < kCountries; ++c, ++r) {
      sheet->SetText(r, 0, "Retail");
      sheet->SetText(r, 1, "Metric 1");
      sheet->SetText(r, 2, "M" + std::to_string(2020 + month / 12) + "-" + std::to_string(month % 12 + 1));
      // Every third row names its country only by the code.
      if (c % 3) sheet->SetText(r, 3, "Country " + std::to_string(c));
      sheet->SetText(r, 4, c == 0 ? std::string("GLOBAL") : "K" + std::to_string(c));
      for (int k = 5; k < 10; ++k) sheet->SetNumber(r, k, 0.001 * (r + k));
    }
  const std::string path = gFolder + "/" + kStoredName;
  if (auto serr = book.Save(path)) pxqbench::Fail(serr.Text());
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  gBytes = ss.str();

  gInput.folder = gFolder;
  gInput.user = "bench";
  gInput.metricId = "BM1";
  gInput.metricType = "PERCENTAGE";
  gInput.storedName = kStoredName;
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts beside the baseline, summed over its iterations, in seconds.
struct Parts {
  double stores = 0, fileWrite = 0;
  int64_t runs = 0;
} gParts;

void BM_Extract(benchmark::State& state) {
  for (auto _ : state) {
    auto [rows, err] = rudev::controllers::scorecard::ExtractMetricRows(gStore.conn, gInput);
    if (err || rows.size() != size_t(kCountries * kMonths)) state.SkipWithError("the extraction failed");
    benchmark::DoNotOptimize(rows);
  }
}

// The workbook opened and every cell of every row read, stored value and displayed text; the store
// reads and the file write are timed beside it, outside the measured time.
void BM_ReadWorkbook(benchmark::State& state) {
  for (auto _ : state) {
    auto [book, oerr] = xlsx::Reader::Open(gFolder + "/" + kStoredName);
    if (oerr) state.SkipWithError(oerr.Text().c_str());
    auto [sheet, serr] = book.Sheet(0);
    if (serr) state.SkipWithError(serr.Text().c_str());
    size_t bytes = 0;
    for (int r = 1; r < sheet.RowCount(); ++r) {
      const xlsx::RowView row = sheet.Row(r);
      for (int c = 0; c < row.Size(); ++c) {
        bytes += row.Cell(c).Text().size();
        bytes += row.Cell(c).Raw().size();
      }
    }
    benchmark::DoNotOptimize(bytes);

    state.PauseTiming();
    auto t = std::chrono::steady_clock::now();
    for (const char* table : {"Region", "BusinessDriverL1"}) {
      auto [cur, err] = gStore.Table(table).Find(mongo::Document());
      if (err) state.SkipWithError(err.Text().c_str());
      benchmark::DoNotOptimize(cur.All().first.size());
    }
    gParts.stores += Since(t);
    t = std::chrono::steady_clock::now();
    {
      std::ofstream out(gFolder + "/copy.xlsx", std::ios::binary | std::ios::trunc);
      out.write(gBytes.data(), std::streamsize(gBytes.size()));
    }
    gParts.fileWrite += Since(t);
    ++gParts.runs;
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::printf("workbook rows: %d, bytes: %zu\n", kCountries * kMonths, gBytes.size());
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Extract", BM_Extract)->Unit(benchmark::kMillisecond)->Iterations(round == 0 ? 1 : 5);
    benchmark::RegisterBenchmark("BM_ReadWorkbook", BM_ReadWorkbook)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(round == 0 ? 1 : 5);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Extract", "BM_ReadWorkbook");
  auto es = times.Seconds("BM_Extract"), bs = times.Seconds("BM_ReadWorkbook");
  if (r && es && bs) {
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    const double stores = gParts.stores / runs, file = gParts.fileWrite / runs;
    std::printf("extraction %.1f ms, baseline (the workbook read with every cell's text) %.1f ms, ratio %.2f (target "
                "at most 3.00); floor: the master and category reads %.2f ms, the workbook read %.1f ms, the upload's "
                "file write %.2f ms; the extraction's own work on the rows (geography, names, value rows): %.1f ms\n",
                *es * 1e3, *bs * 1e3, *r, stores * 1e3, *bs * 1e3, file * 1e3, (*es - stores - *bs) * 1e3);
  }
  gStore.Close();
  benchmark::Shutdown();
  return 0;
}
