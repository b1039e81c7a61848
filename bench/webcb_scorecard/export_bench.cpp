// web-cb's scorecard workbook of 10 categories x 10 key metrics with 3 region and 40 country columns,
// as the scorecard page makes it over loopback HTTP: the grid read (/web-cb/scorecard/getdata, global
// view, over 24 months of published rows) and the export of the grid it holds
// (/web-cb/scorecard/exportexcelmbr). Set beside its floor measured in the same run and interleaved
// with it: the grid's store reads sent directly on the client API, one after the other, plus the same
// cells, styles and merges written directly through the workbook layer and saved. Each part is printed
// beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/scorecard.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "webcb_scorecard/scorecard_seed.h"
#include "xlsx/style.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kYear = 2024;
constexpr int kCategories = 10;
constexpr int kMetricsPerCategory = 10;
constexpr int kMonths = 24;
constexpr int kCountries = 40;
constexpr int kRegions = 3;

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::vector<std::string> gMetricIds;
std::vector<std::string> gCountryNames;
std::string gFolder;
const std::string gGridBody =
    toolkit::Jsonify(Value(M{{"Region", ""}, {"Country", ""}, {"SCYear", int64_t(kYear)}}));

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  const webcb_scorecard_bench::ScorecardShape shape{kYear, kCategories, kMetricsPerCategory, kMonths, kCountries, false};
  const auto seeded =
      webcb_scorecard_bench::SeedScorecard(db, shape, [](webcb::BusinessMetricsDataModel& d, int month, int j) {
        d.ActualYTD = 10 * month + j;
        d.Budget = 100;
        d.Target = 200;
        d.Baseline = 50;
        d.RAG = j % 3 == 0 ? "red" : (j % 3 == 1 ? "amber" : "green");
        d.UpdatedDate = toolkit::Time::Date(kYear + 1, 1, 1);
      });
  gMetricIds = seeded.metricIds;
  gCountryNames = seeded.countryNames;
  Server::AddAccount("exporter", {"CB_EXPORTER"});
  webcb::AccessibilityModel row;
  row.ID = toolkit::ObjectId::New();
  row.RoleID = "CB_EXPORTER";
  row.AccessID = "SCORECARD";
  row.AllowStatus = true;
  row.Global.Read = true;
  if (auto err = Server::base_->AclCtx->Save(row)) pxqbench::Fail(err.Text());
  gBrowser = Server::Login("exporter");
  gFolder = (std::filesystem::temp_directory_path() / ("pxq-cb-export-bench-" + toolkit::ObjectId::New().Hex())).string();
  std::filesystem::create_directories(gFolder);
  Server::base_->TemplatePath = gFolder;
}

// The export's payload as the page makes it from the grid it holds: the last update of each metric
// added, one entry per country column (the region entries repeated), the headings beside.
std::string ExportBody(const Value& grid) {
  List categories;
  for (const auto& cv : grid.AsM().Get("Data").Items()) {
    M category = cv.AsM();
    List metrics;
    for (const auto& mv : category.Get("BusinessMetric").Items()) {
      M metric = mv.AsM();
      metric.Set("LastUpdate", "Dec-2024");
      const List regions = metric.Get("RegionalData").Items();
      List countries;
      for (int c = 0; c < kCountries && !regions.empty(); ++c) countries.push_back(regions[c % regions.size()]);
      metric.Set("CountryData", Value(countries));
      metrics.push_back(Value(metric));
    }
    category.Set("BusinessMetric", Value(metrics));
    categories.push_back(Value(category));
  }
  List regions, countries;
  for (const char* r : webcb_scorecard_bench::kRegions) regions.push_back(Value(r));
  for (const auto& c : gCountryNames) countries.push_back(Value(c));
  return toolkit::Jsonify(Value(M{{"SCData", toolkit::JsonString(Value(categories))},
                                  {"RegionData", Value(regions)},
                                  {"CountryData", Value(countries)}}));
}

// Seconds spent per part, summed over the iterations.
struct Parts {
  double first = 0, second = 0;
  int64_t runs = 0;
};
Parts gRoute, gFloor;

void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto grid = Server::Post(gBrowser, "/web-cb/scorecard/getdata", gGridBody);
    gRoute.first += Since(t);
    if (!grid.json.IsMap() || grid.json.AsM().Get("IsError").Bool() || grid.json.AsM().Get("Data").Len() != kCategories) {
      state.SkipWithError("the grid failed");
      break;
    }
    state.PauseTiming();  // the page's own work
    const std::string body = ExportBody(grid.json);
    state.ResumeTiming();
    t = std::chrono::steady_clock::now();
    auto a = Server::Post(gBrowser, "/web-cb/scorecard/exportexcelmbr", body);
    gRoute.second += Since(t);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError("the export failed");
      break;
    }
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(gFolder) / a.json.AsM().GetString("Data"), ec);
    ++gRoute.runs;
  }
}

// The grid's reads of the global view: the categories, then per metric the whole bank's value rows and
// the first row of each region column at the last month.
size_t FloorReads() {
  const auto db = gSession.DB(gDatabase);
  const auto data = db.C("BusinessMetricsData");
  mongo::FindOptions ordered;
  ordered.sort = Doc(M{{"period", 1}});
  mongo::FindOptions first;
  first.limit = 1;
  const Value last(webcb_scorecard_bench::MonthAt(webcb_scorecard_bench::ScorecardShape{kYear}, kMonths - 1));
  size_t n = 0;
  {
    auto [cur, err] = db.C(webcb_scorecard_bench::CategoryTable(webcb_scorecard_bench::ScorecardShape{kYear}))
                          .Find(mongo::Document());
    if (err) pxqbench::Fail(err.Text());
    n += cur.All().first.size();
  }
  for (const auto& id : gMetricIds) {
    auto [cur, err] = data.Find(Doc(M{{"bmid", id}, {"country", "GLOBAL"}, {"majorregion", "GLOBAL"},
                                      {"actualytd", M{{"$ne", 130895111188.0}}}}),
                                ordered);
    n += cur.All().first.size();
    for (const char* region : webcb_scorecard_bench::kRegions) {
      auto [doc, ferr] = data.FindOne(Doc(M{{"bmid", id}, {"country", region}, {"period", last}}), first);
      n += doc ? 1 : 0;
    }
  }
  return n;
}

// The same sheet written directly: spacer heights, two heading rows with their merges, one row per
// metric (category cell, label, four global cells, two per region and country, last update) with
// styles by place, number format and fill, the category merges, the closing row, widths; saved.
void FloorWorkbook(const std::string& path) {
  xlsx::Workbook book;
  book.SetDefaultFont("Verdana", 12);
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) pxqbench::Fail(serr.Text());
  std::map<std::string, xlsx::StyleId> styles;
  auto style = [&](const std::string& key, bool bold, int place, const std::string& fill) {
    auto it = styles.find(key);
    if (it != styles.end()) return it->second;
    xlsx::Style s;
    s.font.name = "calibri";
    s.font.size = 11;
    s.font.bold = bold;
    s.horizontal = xlsx::HAlign::Center;
    s.vertical = xlsx::VAlign::Center;
    const xlsx::Border thin{xlsx::BorderStyle::Thin, {}};
    if (place == 0) s.left = s.right = s.top = thin;
    if (place == 1) s.left = s.right = thin;
    if (place == 2) s.bottom = thin;
    if (!fill.empty()) {
      const xlsx::Color c = xlsx::ParseColor(fill).first;
      s.fill = {xlsx::FillPattern::Solid, c, c};
    }
    s.number_format = "#,##0.00";
    return styles[key] = book.AddStyle(s);
  };
  const int cols = 8 + 2 * kRegions + 2 * kCountries;
  sheet->SetRowHeight(0, 5);
  sheet->SetRowHeight(1, 5);
  const xlsx::StyleId heading = style("heading", true, 0, "");
  for (int c = 1; c < cols; ++c) {
    sheet->Set(2, c, "Heading", heading);
    sheet->Set(3, c, "2017 YTD", heading);
  }
  sheet->Merge(xlsx::Range::Make(2, 1, 3, 1));
  sheet->Merge(xlsx::Range::Make(2, 2, 3, 2));
  sheet->Merge(xlsx::Range::Make(2, 3, 2, 6));
  for (int i = 0; i < kRegions + kCountries; ++i) sheet->Merge(xlsx::Range::Make(2, 7 + 2 * i, 2, 8 + 2 * i));
  sheet->Merge(xlsx::Range::Make(2, cols - 1, 3, cols - 1));
  const char* fills[] = {"f74e4e", "FFD24D", "6AC17B"};
  int row = 4;
  for (int k = 0; k < kCategories; ++k) {
    const int first = row;
    for (int j = 0; j < kMetricsPerCategory; ++j, ++row) {
      const int place = j == 0 ? 0 : (j == kMetricsPerCategory - 1 ? 2 : 1);
      const std::string p = std::to_string(place);
      const xlsx::StyleId value = style("v" + p, false, place, "ffffff");
      const xlsx::StyleId status = style("s" + p + fills[j % 3], false, place, fills[j % 3]);
      sheet->SetText(row, 0, "");
      sheet->Set(row, 1, j == 0 ? "Category" : "", value);
      sheet->Set(row, 2, "Metric", style("l" + p, false, place, "ffffff"));
      for (int c = 3; c < cols - 1; ++c) sheet->Set(row, c, double(10 * row + c), (c - 5) % 2 == 0 ? status : value);
      sheet->Set(row, cols - 1, "Dec-2024", value);
    }
    sheet->Merge(xlsx::Range::Make(first, 1, row - 1, 1));
  }
  const xlsx::StyleId closing = style("closing", false, 3, "");
  for (int c = 1; c < cols; ++c) sheet->Set(row, c, "", closing);
  sheet->SetColumnWidth(0, 0, 2);
  sheet->SetColumnWidth(1, 1, 20);
  sheet->SetColumnWidth(2, 2, 30);
  if (auto err = book.Save(path)) pxqbench::Fail(err.Text());
}

void BM_Floor(benchmark::State& state) {
  const std::string path = gFolder + "/floor.xlsx";
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FloorReads());
    gFloor.first += Since(t);
    t = std::chrono::steady_clock::now();
    FloorWorkbook(path);
    gFloor.second += Since(t);
    ++gFloor.runs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Export", "BM_Floor");
  auto es = times.Seconds("BM_Export"), fs = times.Seconds("BM_Floor");
  if (r && es && fs) {
    const double er = gRoute.runs > 0 ? double(gRoute.runs) : 1, fr = gFloor.runs > 0 ? double(gFloor.runs) : 1;
    std::printf("scorecard workbook of %d key metrics, %d regions, %d countries: export %.1f ms (grid route %.1f ms, "
                "export route %.1f ms), floor %.1f ms (store reads %.1f ms, workbook %.1f ms), ratio %.2f "
                "(target at most 2.00)\n",
                kCategories * kMetricsPerCategory, kRegions, kCountries, *es * 1e3, gRoute.first / er * 1e3,
                gRoute.second / er * 1e3, *fs * 1e3, gFloor.first / fr * 1e3, gFloor.second / fr * 1e3, *r);
  }
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
