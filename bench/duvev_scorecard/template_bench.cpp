// The owner template of 50 key metrics over 250 geographies, over loopback HTTP through the whole route,
// next to writing the same cells with the same styles directly through the workbook layer, as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "dalven/query.h"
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
constexpr int kGeographies = 250;
// Geographies are dealt out by i % kMajors, so each major region gets 250 / 10 = 25 of them: R3
// holds 3, 13, 23 and so on.
constexpr int kMajors = 10;

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;

// Prepares the region documents, the request body, the template directory and the login once,
// before any timing. The direct benchmark also depends on this, since it saves into the same
// directory.
void Seed() {
  Server::SetUpTestSuite();
  List regions;
  // Adding 1000 gives all country names four digits, C1000 to C1249, so their order as text is
  // also their numeric order.
  for (int i = 0; i < kGeographies; ++i)
    regions.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "R" + std::to_string(i % kMajors)},
                           {"Country", "C" + std::to_string(1000 + i)}, {"CountryCode", "K" + std::to_string(i)}});
  duvev_controllers_test::InsertDocuments(Server::app_, "tb_" + kApp + "_Region", regions);
  List metrics;
  // The metrics exist only in the request: each entry pairs a shown name with an id, such as
  // Metric 7 with BM7.
  for (int m = 0; m < kMetrics; ++m) metrics.emplace_back(M{{"datapoint", "Metric " + std::to_string(m)}, {"metricId", "BM" + std::to_string(m)}});
  gBody = toolkit::Jsonify(Value(M{{"BusinessName", Value(List{Value("Bench")})}, {"DownloadOption", "owner"},
                                   {"BmName", Value(metrics)}, {"Date", "Mar 2024"}, {"SCYear", "2024"},
                                   {"Key", Server::base_->EncodeURL(kApp, "metricupload").substr(Server::base_->ModulesURL.size())}}));
  // ClearTemplates iterates over this directory and would throw if it did not exist.
  std::filesystem::create_directories(Server::base_->TemplatePath);
  gBrowser = Server::Login("dora");
}

// Empties the whole template directory, whatever the file names, so it serves both the files made
// through the route and direct.xlsx. Nothing that must outlast an iteration can be kept there.
void ClearTemplates() {
  for (const auto& e : std::filesystem::directory_iterator(Server::base_->TemplatePath)) std::filesystem::remove(e.path());
}

void BM_OwnerTemplate(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/scorecard/getbmfiletemplatemultiple", gBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError("the template failed");
    // The clearing happens with the clock stopped, so each pass starts from an empty directory
    // without the deletion counting towards the route's time.
    state.PauseTiming();
    ClearTemplates();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OwnerTemplate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SameCellsDirectly(benchmark::State& state) {
  const std::string path = Server::base_->TemplatePath + "/direct.xlsx";
  for (auto _ : state) {
    // The workbook, its styles and its sheet are built anew in each pass, so their cost is part of
    // the measured time, as is the save to disk.
    xlsx::Workbook book;
    xlsx::Style title, data, grey;
    title.font.name = "Calibri";
    title.font.size = 12;
    title.font.bold = true;
    title.font.color = xlsx::Color::RGB(0);
    title.wrap = true;
    title.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xa5c5f7), xlsx::Color::RGB(0xa5c5f7)};
    title.Borders(xlsx::BorderStyle::Thin);
    data.font.name = "Calibri";
    data.font.size = 11;
    data.Borders(xlsx::BorderStyle::Thin);
    grey.font.name = "Verdana";
    grey.font.size = 12;
    grey.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xd1cfcf), xlsx::Color::RGB(0xd1cfcf)};
    grey.Borders(xlsx::BorderStyle::Thin);
    // These are copies, so they must be taken after data and grey are complete; a later change to
    // either would not reach them. Only the number format set next tells them apart from their
    // sources.
    xlsx::Style value = data, greyValue = grey;
    value.number_format = greyValue.number_format = "#,##0";
    // The ids come from this book and are valid for its cells only, which is why the styles are
    // registered again in every pass.
    const xlsx::StyleId t = book.AddStyle(title), d = book.AddStyle(data), v = book.AddStyle(value),
                        g = book.AddStyle(greyValue), gr = book.AddStyle(grey);
    auto [sheet, err] = book.AddSheet("Bench");
    const char* titles[] = {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
                            "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
    for (int c = 0; c < 10; ++c) sheet->Set(0, c, titles[c], t);
    // Row 0 holds the titles. The counter runs on across metrics, so metric m starts at row 1 + m
    // * 261: metric 1 at row 262, and the last row of metric 49 is 13050.
    int row = 1;
    for (int m = 0; m < kMetrics; ++m) {
      // Each metric gets 1 + 250 + 10 = 261 rows. The pass with i = -1 is the GLOBAL row, 0 to 249
      // are the geographies, and 250 to 259 add one row per major region, with texts made by the
      // same formula, such as R0, C1250 and K250 for i = 250.
      for (int i = -1; i < kGeographies + kMajors; ++i, ++row) {
        sheet->Set(row, 0, "Bench", d);
        sheet->Set(row, 1, "Mar 2024", d);
        sheet->Set(row, 2, "Metric " + std::to_string(m), d);
        sheet->Set(row, 3, i < 0 ? std::string("GLOBAL") : "R" + std::to_string(i % kMajors), d);
        sheet->Set(row, 4, i < 0 ? std::string("GLOBAL") : "C" + std::to_string(1000 + i), d);
        sheet->Set(row, 5, i < 0 ? std::string("GLOBAL") : "K" + std::to_string(i), d);
        sheet->Set(row, 6, "Numeric Value", v);
        sheet->Set(row, 7, "No Decimal", v);
        // The last two columns have no text but are still written, because their grey fill and
        // borders exist only on cells that are set, and they count towards the work compared.
        sheet->Set(row, 8, "", g);
        sheet->Set(row, 9, "", gr);
      }
    }
    if (auto serr = book.Save(path)) state.SkipWithError(serr.Text().c_str());
    state.PauseTiming();
    ClearTemplates();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SameCellsDirectly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Both times are per iteration and exclude the clearing of the directory, so the ratio compares
  // producing one workbook each way.
  if (auto r = times.Ratio("BM_OwnerTemplate", "BM_SameCellsDirectly"))
    std::printf("owner template / the same cells written directly: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
