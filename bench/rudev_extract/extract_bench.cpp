// rud-ev's core-project extract load and nightly master-task reconciliation against the embedded store,
// each beside a baseline measured in the same run:
//   - Load: LoadInitiativeData (the populate route's work: the workbook read by xlsx::Reader, one
//     InitiativeDataModel per row, one unit of writes per 500 rows over the base's Ctx) on a workbook of two sheets of
//     PXQ_BENCH_ROWS rows (20,000) each; baseline: the same workbook read with xlsx::Reader (every cell's
//     shown text, the numbers) and the rows inserted with one InsertMany through the client API.
//   - Reconcile: ReconcileMasterTasks (its 10-second pause skipped) over PXQ_BENCH_TASKS (50,000)
//     "MasterTask" rows; baseline: the same rows read and the same $set updates issued straight through
//     the client API.
// The floor printed beside each ratio: the workbook read alone, the bulk insert alone (and, for
// comparison, one client-API insert per row), the plain read of the tasks and the updates alone, each measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "apps/rud-ev/helper/tracker.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::M;
using toolkit::Value;

pxqbench::EmbeddedStore gStore;
std::string gWorkbook;
int64_t gRows = 0, gTasks = 0;

void DropTable(const std::string& table) { pxqbench::Exec(gStore.conn->NewQuery()->From(table)->Delete()); }

// Two sheets of a title row and `rows` project rows of the 48 columns.
void WriteWorkbook(const std::string& path, int64_t rows) {
  xlsx::Workbook book;
  xlsx::Style dateStyle;
  dateStyle.number_format = "yyyy-mm-dd hh:mm:ss";
  const xlsx::StyleId date = book.AddStyle(dateStyle);
  for (const char* name : {"Core", "More"}) {
    auto [sheet, err] = book.AddSheet(name);
    if (err) pxqbench::Fail(err.Text());
    for (int c = 0; c < 48; ++c) (void)sheet->SetText(0, c, "Column " + std::to_string(c));
    for (int64_t r = 1; r <= rows; ++r) {
      for (int c = 0; c < 48; ++c) {
        const int row = static_cast<int>(r);
        if (c >= 29 && c <= 32) {
          (void)sheet->SetDate(row, c, toolkit::Time::Date(2016, 1 + c - 29, 1 + static_cast<int>(r % 28)));
          (void)sheet->SetStyle(row, c, date);
        } else if (c >= 36 && c <= 39) {
          if (c != 36 || r % 7) (void)sheet->SetNumber(row, c, 1000.5 + static_cast<double>(r));
        } else {
          (void)sheet->SetText(row, c, "Project " + std::to_string(r) + " field " + std::to_string(c));
        }
      }
    }
  }
  if (auto err = book.Save(path)) pxqbench::Fail(err.Text());
}

// The workbook read as the baseline reads it: every cell's shown text, the numbers as numbers.
std::vector<M> ReadRowsStraight() {
  auto [book, err] = xlsx::Reader::Open(gWorkbook);
  if (err) pxqbench::Fail(err.Text());
  std::vector<M> docs;
  for (int s = 0; s < book.SheetCount(); ++s) {
    auto [sheet, serr] = book.Sheet(s);
    if (serr) pxqbench::Fail(serr.Text());
    for (int r = 1; r < sheet.RowCount(); ++r) {
      const xlsx::RowView row = sheet.Row(r);
      M doc;
      doc.Set("_id", Value(toolkit::ObjectId::New()));
      for (int c = 0; c < 48; ++c) {
        if (c >= 36 && c <= 39) {
          auto [n, nerr] = row.Cell(c).Number();
          doc.Set("F" + std::to_string(c), nerr ? std::nan("") : n);
        } else {
          doc.Set("F" + std::to_string(c), row.Cell(c).Text());
        }
      }
      docs.push_back(std::move(doc));
    }
  }
  return docs;
}

void BM_Load(benchmark::State& state) {
  rudev::controllers::BaseController base;
  base.Ctx = orm::New(gStore.conn);
  for (auto _ : state) {
    state.PauseTiming();
    DropTable("InitiativeData");
    state.ResumeTiming();
    const rudev::controllers::InitiativeDataLoad load = rudev::controllers::LoadInitiativeData(base, gWorkbook);
    if (load.Stored != 2 * gRows) pxqbench::Fail("the load stored " + std::to_string(load.Stored));
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_LoadBaseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DropTable("InitiativeDataStraight");
    state.ResumeTiming();
    pxqbench::InsertAll(gStore.Table("InitiativeDataStraight"), ReadRowsStraight());
  }
}
BENCHMARK(BM_LoadBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The floor's parts: the workbook read alone, and the bulk insert of rows already read.
void BM_WorkbookRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadRowsStraight());
}
BENCHMARK(BM_WorkbookRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_BulkInsert(benchmark::State& state) {
  const std::vector<M> docs = ReadRowsStraight();
  for (auto _ : state) {
    state.PauseTiming();
    DropTable("InitiativeDataStraight");
    state.ResumeTiming();
    pxqbench::InsertAll(gStore.Table("InitiativeDataStraight"), docs);
  }
}
BENCHMARK(BM_BulkInsert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same rows with one InsertOne each through the client API: the cost of one request per row, as the
// load stored its rows before it wrote them in units (it now inserts rows on their own only when a unit
// fails, so that a failed row is reported and skipped alone).
void BM_RowInserts(benchmark::State& state) {
  const std::vector<M> docs = ReadRowsStraight();
  std::vector<mongo::Document> encoded;
  for (const M& d : docs) encoded.push_back(pxqbench::Encoded(Value(d)));
  for (auto _ : state) {
    state.PauseTiming();
    DropTable("InitiativeDataStraight");
    const mongo::Collection table = gStore.Table("InitiativeDataStraight");
    state.ResumeTiming();
    for (const mongo::Document& d : encoded)
      if (auto err = table.InsertOne(d).second) pxqbench::Fail(err.Text());
  }
}
BENCHMARK(BM_RowInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void SeedTasks() {
  DropTable("MasterTask");
  std::vector<M> docs;
  docs.reserve(static_cast<size_t>(gTasks));
  for (int64_t i = 0; i < gTasks; ++i) {
    const int shift = static_cast<int>(i % 3) - 1;
    docs.push_back(M{{"_id", "task-" + std::to_string(i)},
                     {"InitiativeID", "RB" + std::to_string(i / 10)},
                     {"TaskName", "Go live " + std::to_string(i)},
                     {"Country", "SG"},
                     {"GoLiveDate", toolkit::Time::Date(2026, 5, 10)},
                     {"LatestGoLiveDate", toolkit::Time::Date(2026, 5, 10 + shift)},
                     {"SlippageStatus", ""}});
  }
  pxqbench::InsertAll(gStore.Table("MasterTask"), docs);
}

void BM_Reconcile(benchmark::State& state) {
  rudev::controllers::BaseController base;
  base.Ctx = orm::New(gStore.conn);
  base.MasterTaskReconSleeper = [](int64_t) { return true; };
  for (auto _ : state) {
    state.PauseTiming();
    SeedTasks();
    std::fflush(stdout);
    state.ResumeTiming();
    base.ReconcileMasterTasks();
  }
}
BENCHMARK(BM_Reconcile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The tasks read straight: (id, status) of each.
std::vector<std::pair<std::string, std::string>> ReadTasksStraight() {
  auto [cursor, err] = gStore.Table("MasterTask").Find(pxqbench::FromJson("{}"));
  if (err) pxqbench::Fail(err.Text());
  std::vector<std::pair<std::string, std::string>> out;
  mongo::Document doc;
  while (cursor.Next(&doc)) {
    const M m = dalven::dbc::mongo::DecodeM(doc);
    rudev::MasterTaskModel task;
    task.GoLiveDate = m.Get("GoLiveDate").AsTime();
    task.LatestGoLiveDate = m.Get("LatestGoLiveDate").AsTime();
    out.emplace_back(m.GetString("_id"), rudev::helper::CheckingSlippageStatus(task, toolkit::Time::Now()));
  }
  return out;
}

void UpdateStraight(const std::vector<std::pair<std::string, std::string>>& tasks) {
  const mongo::Collection table = gStore.Table("MasterTask");
  for (const auto& [id, status] : tasks) {
    auto [res, err] = table.UpdateOne(pxqbench::Encoded(Value(M{{"_id", id}})),
                                      pxqbench::Encoded(Value(M{{"$set", Value(M{{"SlippageStatus", status}})}})));
    if (err) pxqbench::Fail(err.Text());
  }
}

void BM_ReconcileBaseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SeedTasks();
    state.ResumeTiming();
    UpdateStraight(ReadTasksStraight());
  }
}
BENCHMARK(BM_ReconcileBaseline)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_TaskRead(benchmark::State& state) {
  SeedTasks();
  for (auto _ : state) benchmark::DoNotOptimize(ReadTasksStraight());
}
BENCHMARK(BM_TaskRead)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_TaskUpdates(benchmark::State& state) {
  SeedTasks();
  const auto tasks = ReadTasksStraight();
  for (auto _ : state) UpdateStraight(tasks);
}
BENCHMARK(BM_TaskUpdates)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void Print(const pxqbench::RunTimes& t, const char* what, const char* route, const char* base) {
  if (auto r = t.Ratio(route, base)) std::printf("%s: %.2fx the baseline (target at most 2x)\n", what, *r);
}
void PrintSeconds(const pxqbench::RunTimes& t, const char* what, const char* name) {
  if (auto s = t.Seconds(name)) std::printf("  %-52s %8.1f ms\n", what, *s * 1000);
}

}  // namespace

int main(int argc, char** argv) {
  gRows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 20000);
  gTasks = pxqbench::EnvInt("PXQ_BENCH_TASKS", 50000);
  gStore.Open("rudev-extract", "rudevextractbench");
  gWorkbook = gStore.dir + "/" + rudev::controllers::kInitiativeDataFile;
  WriteWorkbook(gWorkbook, gRows);
  benchmark::Initialize(&argc, argv);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\n");
  Print(times, "extract load", "BM_Load", "BM_LoadBaseline");
  std::printf(" floor (measured in this run):\n");
  PrintSeconds(times, "workbook read with xlsx::Reader", "BM_WorkbookRead");
  PrintSeconds(times, "bulk insert through the client API", "BM_BulkInsert");
  if (auto load = times.Seconds("BM_Load"), read = times.Seconds("BM_WorkbookRead"), bulk = times.Seconds("BM_BulkInsert");
      load && read && bulk)
    std::printf("  the rest of the load beside that floor (the records built, their units of writes): %.1f ms\n",
                (*load - *read - *bulk) * 1000);
  // What one request per row costs, as the load stored before it wrote its rows in units.
  PrintSeconds(times, "one InsertOne per row through the client API", "BM_RowInserts");
  if (auto read = times.Seconds("BM_WorkbookRead"), rows = times.Seconds("BM_RowInserts"), base = times.Seconds("BM_LoadBaseline");
      read && rows && base)
    std::printf("  one request per row (workbook read + row inserts), as the load stored before: %.2fx the baseline\n",
                (*read + *rows) / *base);
  Print(times, "master-task reconciliation", "BM_Reconcile", "BM_ReconcileBaseline");
  std::printf(" floor (measured in this run):\n");
  PrintSeconds(times, "plain read of the tasks through the client API", "BM_TaskRead");
  PrintSeconds(times, "the $set updates through the client API", "BM_TaskUpdates");
  if (auto run = times.Seconds("BM_Reconcile"), read = times.Seconds("BM_TaskRead"), upd = times.Seconds("BM_TaskUpdates");
      run && read && upd)
    std::printf("  the rest of the run (decoding into models, the data layer's queries): %.1f ms\n",
                (*run - *read - *upd) * 1000);
  benchmark::Shutdown();
  gStore.Close();
  return 0;
}
