// The metric validation workbook of 50 metrics with 200 rows each over 12 months, written over
// loopback HTTP through ExportXLS, next to the same cells written directly through the workbook layer
// and saved; as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kMetrics = 50;
constexpr int kRows = 200;
constexpr int kYear = 2024;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
std::string gBody;
// A fresh temporary folder, named with a new object id so that runs don't share one. The direct
// workbooks are saved here and main removes the folder at the end.
std::string gFolder;

// Builds one JSON body that each export posts again, so preparing the data stays out of the
// timing.
void Seed() {
  Server::SetUpTestSuite();
  gBrowser = Server::Login("dora");
  const std::string app = duvev_controllers_test::kAppA;
  const std::string key = Server::base_->EncodeURL(app, "metricvalidation").substr(Server::base_->ModulesURL.size());
  List metrics;
  for (int m = 0; m < kMetrics; ++m) {
    List rows;
    for (int r = 0; r < kRows; ++r) {
      M row{{"CountryName", r == 0 ? std::string("GLOBAL") : "Country " + std::to_string(r)},
            {"BaseLine", double(r)}, {"YTDActual", double(r + 1)}, {"FullYearForecast", double(r + 2)},
            {"Target", double(r + 3)}};
      // Adds three keys per month, such as Jan2024, BudgetJan2024 and RAGJan2024. The value r * 12
      // + mo differs for every row and month of a metric: row 2 in March holds 26.
      for (int mo = 0; mo < 12; ++mo) {
        const std::string p = std::string(kMonths[mo]) + std::to_string(kYear);
        row.Set(p, double(r * 12 + mo));
        row.Set("Budget" + p, double(mo));
        row.Set("RAG" + p, "green");
      }
      rows.push_back(Value(row));
    }
    metrics.push_back(Value(M{{"BMId", "BM" + std::to_string(m)}, {"DataPoint", "Metric " + std::to_string(m)},
                              {"DataList", Value(rows)}}));
  }
  gBody = toolkit::JsonString(Value(M{{"BMList", Value(metrics)}, {"To", std::to_string(kYear) + "12"}, {"Key", key}}));
  gFolder = (std::filesystem::temp_directory_path() / ("pxq-export-bench-" + toolkit::ObjectId::New().Hex())).string();
  std::filesystem::create_directories(gFolder);
  // Set once the folder exists and before any export is posted.
  Server::base_->DownloadPath = gFolder;
}

// Each iteration covers the request, the server's work and the parsed answer; an answer that is no
// JSON map counts as a failure.
void BM_ExportXLS(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/stagingarea/exportxls", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_ExportXLS)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same cells: a title row, per metric a merged heading row and its rows of 17 cells, bordered
// styles, saved to a file.
void BM_DirectWorkbook(benchmark::State& state) {
  // Lives outside the loop so that each iteration saves to a new file, direct_0.xlsx, then
  // direct_1.xlsx, and does not overwrite the last one.
  int n = 0;
  for (auto _ : state) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet1");
    xlsx::Style body;
    body.font.name = "calibri";
    body.font.size = 12;
    body.Borders(xlsx::BorderStyle::Thin);
    // Copied after the font and borders are set, so the heading style differs from the body style
    // only in weight.
    xlsx::Style bold = body;
    bold.font.bold = true;
    const xlsx::StyleId b = book.AddStyle(body), h = book.AddStyle(bold);
    // 17 columns: the country, one figure, twelve months and three closing figures.
    for (int c = 0; c < 17; ++c) sheet->Set(0, c, "Title", h);
    int row = 1;
    for (int m = 0; m < kMetrics; ++m) {
      sheet->Set(row, 0, "Metric " + std::to_string(m), h);
      sheet->Merge(xlsx::Range::Make(row, 0, row, 16));
      // Steps past the heading; the loop below advances row itself and leaves it on the next free
      // line. Headings therefore fall on rows 1, 202, 403 and so on, 201 apart.
      ++row;
      for (int r = 0; r < kRows; ++r, ++row) {
        sheet->Set(row, 0, "Country " + std::to_string(r), b);
        sheet->Set(row, 1, double(r), b);
        for (int mo = 0; mo < 12; ++mo) sheet->Set(row, 2 + mo, double(r * 12 + mo), b);
        for (int c = 14; c < 17; ++c) sheet->Set(row, c, double(r + c), b);
      }
    }
    // Saving is part of the timed work.
    if (auto serr = book.Save(gFolder + "/direct_" + std::to_string(n++) + ".xlsx"))
      state.SkipWithError(serr.Text().c_str());
  }
}
BENCHMARK(BM_DirectWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_ExportXLS", "BM_DirectWorkbook"))
    std::printf("validation workbook of %d metrics x %d rows x 12 months / the same cells written directly: %.2f "
                "(target at most 1.5)\n",
                kMetrics, kRows, *r);
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, so the shutdown below still
  // runs.
  std::filesystem::remove_all(gFolder, ec);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
