// The project-portfolio extract loader's load of the raw collections over the embedded store: a
// core-project extract and a milestone extract of PXQ_BENCH_ROWS rows each (default 100,000) loaded by
// populateDo (typed columns, the milestones joined to their programme, the new rows in before the old
// ones go), beside the floor measured in the same run and interleaved with it: the same two files read
// with the CSV reader and their rows inserted with one bulk insert each through the client API. Both
// sides are timed by hand around their work only; the fastest of PXQ_BENCH_ROUNDS repetitions (default
// 5) counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "consoleapp/timing.h"
#include "common/store_seed.h"
#include "consoleapp/data_extractor.h"
#include "dalven/dbc/csv/delimited.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using consoletools_bench::Clock;
using consoletools_bench::Quiet;
using consoletools_bench::Seconds;
using toolkit::M;
using toolkit::Value;

// State both benchmarks reach through gBench. WriteFiles sets the two file paths, and the floor
// keeps its fastest run's total in floorBest with that run's parts beside it, in seconds;
// floorBest at 0 means no floor run has finished yet.
struct Bench {
  pxqbench::EmbeddedStore store;
  std::unique_ptr<consoleapp::DataExtractor> de;
  std::string core, milestones;
  double readPart = 0, insertPart = 0, floorBest = 0;
};
Bench* gBench = nullptr;


// Columns for populateDo to load as whole numbers. The written core file holds four of the nine,
// PROGRAM_ID, PROJECT_INTERNAL_ID, PROJECT_ID and PROJECT_MANAGER_BANKID, so the list may name
// columns a file does not have.
const std::vector<std::string> kCoreInts = {"PORTFOLIO_PMO_BANKID", "PROGRAM_ID", "PROGRAM_MANAGER_BANKID",
                                            "PROGRAM_AE_BANKID", "PROJECT_INTERNAL_ID", "PROJECT_ID",
                                            "PROJECT_MANAGER_BANKID", "PROJECT_AE_BANKID",
                                            "PROJECT_FINANCIAL_DEPARTMENT"};
const std::vector<std::string> kCoreFloats = {"TOTAL_CAPEX_SPEND", "TOTAL_OPEX_SPEND"};
const std::vector<std::string> kTaskInts = {"PROJECT_INTERNAL_ID", "PROJECT_ID", "PROGRAM_ID"};

void WriteFiles(Bench& b, int64_t rows) {
  b.core = b.store.dir + "/core_project.csv";
  b.milestones = b.store.dir + "/milestones.csv";
  std::ofstream core(b.core, std::ios::binary);
  core << "PROJECT_ID|PROJECT_INTERNAL_ID|PROGRAM_ID|PROGRAM_NAME|PROJECT_NAME|PROJECT_MANAGER_BANKID|TOTAL_CAPEX_SPEND|"
          "TOTAL_OPEX_SPEND|STATUS\n";
  // Ten consecutive projects share a programme: i = 25 gives project 25, internal id 32, programme
  // 2, manager 1025 and capex 31.25.
  for (int64_t i = 0; i < rows; ++i)
    core << i << "|" << i + 7 << "|" << i / 10 << "|Programme " << i / 10 << "|Project " << i << "|" << 1000 + i % 500
         << "|" << i * 1.25 << "|" << i * 0.5 << ".123456789|Active\n";
  std::ofstream ms(b.milestones, std::ios::binary);
  ms << "PROJECT_ID|PROJECT_INTERNAL_ID|TASK_NAME|START|FINISH|STATUS\n";
  // Milestones refer to projects out of file order: at 100,000 rows, i = 13 gives 102,947 %
  // 100,000 = project 2947. The remainder stays below rows, so the core file has that project. The
  // internal ids of the two files are offset by 7, so the link is PROJECT_ID.
  for (int64_t i = 0; i < rows; ++i)
    ms << (i * 7919) % rows << "|" << i << "|Milestone " << i << "|2024-01-01|2024-12-31|Open\n";
}

void BM_Populate(benchmark::State& state) {
  Bench& b = *gBench;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      Quiet quiet;
      auto [core, err] = b.de->populateDo(b.store.conn, b.core, "RAW_CORE_PROJECT", kCoreInts, kCoreFloats);
      if (err) pxqbench::Fail(err.Text());
      // Set between the two loads, because the milestones are joined against it and it must hold
      // the rows of this repetition's core load.
      b.de->dataCoreProjectMapByProjectID = consoleapp::mapBy(core, {"PROJECT_ID"});
      auto [tasks, terr] = b.de->populateDo(b.store.conn, b.milestones, "RAW_TASK_EXTRACT", kTaskInts, {});
      if (terr) pxqbench::Fail(terr.Text());
    }
    // RunSideBySide registers with UseManualTime, so the time reported is the one set here.
    state.SetIterationTime(Seconds(t0, Clock::now()));
  }
}

// Reads a file into one document per line, keyed by the header's names with the values left as
// text, without the loader's typing and joining. A file with no header line aborts the run.
std::vector<M> ReadRows(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) pxqbench::Fail("open " + path);
  dalven::dbc::csv::Reader reader(std::make_shared<dalven::dbc::csv::File>(fd));
  reader.Comma = '|';
  reader.FieldsPerRecord = -1;
  std::vector<std::string> header, rec;
  std::vector<M> rows;
  if (!reader.Read(&header).ok()) pxqbench::Fail("no header");
  while (reader.Read(&rec).ok()) {
    M row;
    row.Set("_id", Value(toolkit::ObjectId::New()));
    // Pairs fields with names up to the shorter of the two: a short line gives a document with
    // fewer fields, and surplus fields are dropped.
    for (size_t i = 0; i < rec.size() && i < header.size(); ++i) row.Set(header[i], Value(rec[i]));
    rows.push_back(row);
  }
  return rows;
}

void BM_ClientFloor(benchmark::State& state) {
  Bench& b = *gBench;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::vector<M> core = ReadRows(b.core), tasks = ReadRows(b.milestones);
    const auto t1 = Clock::now();
    pxqbench::InsertAll(b.store.Table("FLOOR_CORE"), core);
    pxqbench::InsertAll(b.store.Table("FLOOR_TASK"), tasks);
    const auto t2 = Clock::now();
    const double total = Seconds(t0, t2);
    // The parts are replaced together with the total, so they add up to floorBest: of runs taking
    // 900, 850 and 870 ms, the second's three figures are kept.
    if (b.floorBest == 0 || total < b.floorBest) {
      b.floorBest = total;
      b.readPart = Seconds(t0, t1);
      b.insertPart = Seconds(t1, t2);
    }
    state.SetIterationTime(total);
    // Dropped after the time is taken, so the next repetition does not insert beside this one's
    // rows and the drop is not counted.
    for (const char* t : {"FLOOR_CORE", "FLOOR_TASK"}) (void)b.store.Table(t).Drop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = pxqbench::EnvInt("PXQ_BENCH_ROWS", 100000);
  const int rounds = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_ROUNDS", 5));
  Bench bench;
  gBench = &bench;
  bench.store.Open("extractpop", "rb");
  WriteFiles(bench, rows);
  bench.de = std::make_unique<consoleapp::DataExtractor>(bench.store.dir, bench.store.dir, "", toolkit::Duration{},
                                                         "rud-ev");
  pxqbench::RunTimes times;
  consoletools_bench::RunSideBySide(argc, argv, "BM_Populate", BM_Populate, "BM_ClientFloor", BM_ClientFloor, rounds, &times);
  auto load = times.Seconds("BM_Populate");
  auto ratio = times.Ratio("BM_Populate", "BM_ClientFloor");
  if (load && ratio) {
    std::printf("raw load of %lld core-project and %lld milestone rows: loader %.1f ms, floor %.1f ms\n",
                static_cast<long long>(rows), static_cast<long long>(rows), *load * 1e3, bench.floorBest * 1e3);
    std::printf("floor parts: CSV read of both files %.1f ms, two bulk inserts %.1f ms\n", bench.readPart * 1e3,
                bench.insertPart * 1e3);
    std::printf("loader / floor: %.2fx (target at most 3x)\n", *ratio);
  }
  // The extractor is released before the store it loaded into is closed.
  bench.de.reset();
  bench.store.Close();
  return 0;
}
