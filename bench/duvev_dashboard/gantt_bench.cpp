// The Gantt chart workbook of 2,000 initiatives with five milestones each over three years (1,096 day
// columns), over loopback HTTP through the whole route (read, sheet, save), next to writing the same
// grid of plain cells (one short text per cell, no styles) through the workbook layer and saving it,
// as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/ratio.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

constexpr int kInitiatives = 2000;
constexpr int kMilestones = 5;
// 1,096 days, with 2024 as the leap year. It has to agree with the "StartYear" and "EndYear" that
// Seed puts into the request, or the plain grid is no longer as wide as the chart.
constexpr int kDays = 366 + 365 + 365;  // 2024 to 2026

using Server = duvev_controllers_test::ServerAccess;

Server::Browser gBrowser;
const std::string kApp = duvev_controllers_test::kAppA;
std::string gBody;

// Stores the initiatives and the application, then fills gBrowser and gBody for the export
// benchmark. It must run before the benchmarks, which also need Server::base_ from SetUpTestSuite.
void Seed() {
  Server::SetUpTestSuite();
  List initiatives;
  const char* progress[] = {"Green", "Amber", "Red", "Grey"};
  for (int i = 0; i < kInitiatives; ++i) {
    // The day stops at 28, so the date exists in February too: i = 13 gives 14 February 2024. All
    // starts lie in 2024, and even the revised ends, 13 months later, fall inside the three years.
    const Time start = Time::Date(2024, 1 + i % 12, 1 + i % 28);
    List milestones;
    // Milestones begin two months apart and last a month and three days, so they leave gaps: from
    // 1 January 2024 the first ends on 4 February and the second begins on 1 March.
    for (int m = 0; m < kMilestones; ++m)
      milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(m)}, {"StartDate", Value(start.AddDate(0, 2 * m, 0))},
                                   {"EndDate", Value(start.AddDate(0, 2 * m + 1, 3))}, {"Region", Value(List{Value("EUR")})},
                                   {"Country", Value(List{Value("France")})}, {"Owner", "Olga"}, {"RAG", progress[m % 3]},
                                   {"Type", "Go-live"}}));
    // Counting from 100000 gives the ids one width, "INI-100000" to "INI-101999", so they sort
    // alike as text and as numbers.
    initiatives.push_back(Value(M{{"InitiativeID", "INI-" + std::to_string(100000 + i)}, {"ProjectName", "Project " + std::to_string(i)},
                                  {"Sponsor", "Sponsor " + std::to_string(i % 40)}, {"AccountableExecutive", "Executive"},
                                  {"DisplayProgress", progress[i % 4]}, {"StartDate", Value(start)},
                                  {"FinishDate", Value(start.AddDate(1, 0, 0))}, {"RevisedEndDate", Value(start.AddDate(1, 1, 0))},
                                  {"SetAsComplete", i % 5 == 0}, {"Milestones", Value(milestones)}}));
  }
  duvev_controllers_test::InsertDocuments(Server::app_, Server::base_->AppTableNameNoKey(kApp, "Initiative"), initiatives);
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex(kApp, &id);
  List summary{Value(M{{"_id", "CF7_8"}, {"enable", true}}), Value(M{{"_id", "CF7_11"}, {"enable", true}})};
  duvev_controllers_test::InsertDocuments(Server::app_, "ss_application",
                                          List{Value(M{{"_id", Value(id)}, {"name", "Bench"}, {"configsummaryfields", Value(summary)}})});
  gBrowser = Server::Login("dora");  // an administrator of the application: the export's read right
  // Both dates are part of the range, which makes the 1,096 days of kDays. The key is the encoded
  // address with the length of ModulesURL cut from its front.
  gBody = toolkit::Jsonify(Value(M{{"Key", Server::base_->EncodeURL(kApp, "overview").substr(Server::base_->ModulesURL.size())},
                                   {"StartYear", "2024-01-01"}, {"EndYear", "2026-12-31"}}));
}

void BM_GanttExport(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/duv-ev/dashboard/exportrealxls", gBody);
    // A successful export answers with a JSON string, the workbook's file name. Anything else ends
    // the benchmark before that name is used.
    if (!a.json.IsString()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 300)).c_str());
      break;
    }
    // Removes the workbook just saved, so repeated runs don't fill the download folder.
    std::remove((Server::base_->DownloadPath + "/" + a.json.Str()).c_str());
  }
}
BENCHMARK(BM_GanttExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// Builds a new workbook in each iteration and saves it in the folder the exports use, so both
// sides write to the same place.
void BM_PlainGrid(benchmark::State& state) {
  const std::string path = Server::base_->DownloadPath + "/plain-grid.xlsx";
  for (auto _ : state) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet1");
    if (err) throw std::runtime_error(err.Text());
    // 2,003 rows by 1,101 columns, about 2.2 million cells: the initiatives and days plus a margin
    // of three rows and five columns.
    for (int row = 0; row < kInitiatives + 3; ++row)
      for (int col = 0; col < 4 + kDays + 1; ++col) sheet->SetText(row, col, "1");
    if (auto serr = book.Save(path)) throw std::runtime_error(serr.Text());
    std::remove(path.c_str());
  }
}
BENCHMARK(BM_PlainGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Seeding comes before the runs, and the server is shut down only after them, because the export
// benchmark posts to it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // Looks the times up by function name, so renaming a benchmark means changing its text here as
  // well.
  if (auto r = times.Ratio("BM_GanttExport", "BM_PlainGrid"))
    std::printf("Gantt chart export / the same grid of plain cells: %.2f\n", *r);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
