// rud-ev's upload of a metric workbook of 20,000 rows (metricupload/uploadmetricfile over loopback HTTP:
// the multipart body, the stored copy, the reading, the answer of 20,000 rows and its parse by the client)
// beside one reading of the same workbook with xlsx::Reader alone (every cell's displayed text). Beside
// the ratio, the floor's parts measured in the same run: the stored copy of the bytes (written 0640 under
// a temporary name and renamed, as the upload store does), the rows built from the reader
// (ReadMetricUploadRows) and the answer's JSON text. Rows: PXQ_BENCH_ROWS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "common/workbook_upload.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::Folder;
  using ServerTest::Login;
  using ServerTest::PostMultipart;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

rudev_controllers_test::Browser gBrowser;
std::string gPath, gBytes, gFolder;
int64_t gRows = 0;

// A filled workbook as a person fills the template: the seven texts and 20 values per row.
void WriteWorkbook() {
  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Sheet 1");
  if (err) pxqbench::Fail(err.Text());
  const auto& titles = rudev::controllers::MetricUploadTitles();
  for (int c = 0; c < int(titles.size()); ++c) sheet->SetText(0, c, titles[c]);
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int r = 1; r <= gRows; ++r) {
    sheet->SetText(r, 0, r % 2 ? "replace" : "append");
    sheet->SetText(r, 1, "BM" + std::to_string(r % 40));
    sheet->SetText(r, 2, "C" + std::to_string(r % 50));
    sheet->SetText(r, 3, "actuals");
    sheet->SetNumber(r, 4, 2024);
    sheet->SetText(r, 5, "constant");
    sheet->SetText(r, 6, months[r % 12]);
    for (int c = 7; c < 27; ++c) sheet->SetNumber(r, c, r * 1.25 + c);
  }
  gPath = pxqbench::TempFolder("rudev-metric-upload") + "/filled.xlsx";
  if (auto serr = book.Save(gPath)) pxqbench::Fail(serr.Text());
  std::ifstream in(gPath, std::ios::binary);
  gBytes.assign(std::istreambuf_iterator<char>(in), {});
}

void Setup() {
  gRows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 20000);
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBMETRICUPLOAD", "", M{{"read", true}, {"upload", true}}, M(), M());
  gBrowser = Server::Login("ann");
  gFolder = Server::Folder() + "/data/rud-ev/metricfile";
  std::filesystem::create_directories(gFolder);
  WriteWorkbook();
}

void UploadRoute(benchmark::State& state) {
  http_test_client::Form form;
  form.files.push_back({"data-file", "filled.xlsx", gBytes});
  for (auto _ : state) {
    auto a = Server::PostMultipart(gBrowser, "/rud-ev/metricupload/uploadmetricfile", form);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || int64_t(a.json.AsM().Get("Data").Items().size()) != gRows)
      pxqbench::Fail("the upload failed: " + a.body.substr(0, 300));
    state.PauseTiming();
    pxqbench::EmptyFolder(gFolder);
    state.ResumeTiming();
  }
}

// One reading with the reader alone: opened, the first sheet, every cell's displayed text.
void ReaderAlone(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(pxqbench::ReadDisplayedTexts(gPath));
  }
}

// The stored copy the route cannot avoid: the bytes written 0640 under a temporary name, synced and
// renamed into the folder.
void StoredCopy(benchmark::State& state) {
  for (auto _ : state) pxqbench::StoreCopy(gFolder, gBytes);
  std::remove((gFolder + "/bench.xlsx").c_str());
}

// The rows of the answer built from a reading (the reader's open included).
void BuildRows(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::OpenedWorkbook book = pxqbench::OpenFirstSheet(gPath);
    const xlsx::SheetView& sheet = book.sheet;
    toolkit::List rows = rudev::controllers::ReadMetricUploadRows(sheet);
    benchmark::DoNotOptimize(rows);
  }
}

// The answer's JSON text and its parse by the client, of the same rows.
void AnswerJson(benchmark::State& state) {
  pxqbench::OpenedWorkbook book = pxqbench::OpenFirstSheet(gPath);
  const xlsx::SheetView& sheet = book.sheet;
  const Value answer(M{{"IsError", false}, {"Message", ""}, {"Total", int64_t{0}},
                       {"Data", Value(rudev::controllers::ReadMetricUploadRows(sheet))}});
  for (auto _ : state) benchmark::DoNotOptimize(pxqbench::JsonRoundTrip(answer));
}

BENCHMARK(UploadRoute)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(ReaderAlone)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(StoredCopy)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(BuildRows)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);
BENCHMARK(AnswerJson)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  if (auto r = times.Ratio("UploadRoute", "ReaderAlone"))
    std::printf("upload of %lld rows / reading the workbook alone: %.2f (target at most 3)\n"
                "  route %.1f ms, reader alone %.1f ms; floor parts: stored copy %.1f ms, rows built from the reader "
                "%.1f ms (reader included), answer JSON written and parsed by the client %.1f ms; the rest (multipart "
                "body, session and rights reads, loopback transfer) %.1f ms (0: within the parts' noise, each "
                "measured apart)\n",
                static_cast<long long>(gRows), *r, ms("UploadRoute"), ms("ReaderAlone"), ms("StoredCopy"),
                ms("BuildRows"), ms("AnswerJson"),
                std::max(0.0, ms("UploadRoute") - ms("StoredCopy") - ms("BuildRows") - ms("AnswerJson")));
  std::remove(gPath.c_str());
  Server::Shutdown();
  return 0;
}
