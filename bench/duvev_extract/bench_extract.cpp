// One full extract run of the scheduler over a synthesised extract set (by default 20,000 core rows,
// 40,000 milestone rows, 20,000 impacted-country rows and 10,000 risks over eight hosted applications,
// every 50th row of each file spanning two lines) in the embedded store: the raw reset, the loaders, the
// grouping and staging of every application, the clearing of the folder and the run record. Beside it,
// in the same run, the baseline: the same four files parsed with the extract reader and the same raw
// documents inserted with the client API's InsertMany. Prints the run's time over the baseline's.
//
// PXQ_BENCH_EXTRACT_SCALE divides the row counts (default 1, the full set); with PXQ_BENCH_EXTRACT_SHOW set
// the run's progress lines stay on standard output.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

namespace fs = std::filesystem;
using duvev::controllers::BaseController;
using duvev::controllers::extract::ExtractRow;
using pxqbench::Fail;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "duvevextractbench";
constexpr int kApps = 8;

struct ExtractFile {
  std::string name;
  std::string raw;  // the raw collection its rows go to
  size_t columns;
  std::string content;
};

struct Bench {
  std::string dir, watch;
  BaseController base;
  mongo::Session raw;
  std::vector<ExtractFile> files;
};

Bench* g = nullptr;

std::string AppID(int i) {
  char id[25];
  std::snprintf(id, sizeof(id), "5eb0000000000000000000%02d", i);
  return id;
}

// One line of `total` columns with the given texts; with `split`, a line feed inside the last text.
std::string Line(size_t total, const std::vector<std::pair<size_t, std::string>>& columns, bool split) {
  std::vector<std::string> pieces(total);
  for (const auto& [i, text] : columns) pieces[i] = text;
  if (split) pieces[total - 1] += "\nwith a second line";
  std::string out;
  for (size_t i = 0; i < total; ++i) {
    if (i) out += "\"|\"";
    out += pieces[i];
  }
  return out + "\n";
}

std::string Header(size_t total) { return Line(total, {}, false); }

void Synthesise(int64_t scale) {
  const int64_t core = 20000 / scale, milestones = 40000 / scale, countries = 20000 / scale, risks = 10000 / scale;
  // A programme (four projects) belongs to one business unit.
  auto unit = [](int64_t i) { return "Unit " + std::to_string((i / 4) % kApps); };
  auto program = [](int64_t i) { return "PRG" + std::to_string(i / 4); };  // four projects per programme
  ExtractFile c{"PXQ_Core_Project_Extract.csv", "RawCoreExtract", 61, Header(61)};
  for (int64_t i = 0; i < core; ++i)
    c.content += Line(61, {{1, unit(i)}, {4, program(i)}, {5, "Programme " + program(i)}, {6, "Manager"},
                           {7, "pm" + std::to_string(i % 300)}, {15, "Description"}, {18, "PRJ" + std::to_string(i)},
                           {19, "Project " + std::to_string(i)}, {29, "Driver " + std::to_string(i % 7)},
                           {35, "2024-01-15"}, {36, "2025-06-30"}, {42, "100.5"}, {43, "20"}, {50, "green"},
                           {58, "Lead " + std::to_string(i % 40)}, {60, "Scope A; Scope B"}},
                      i % 50 == 49);
  ExtractFile m{"PXQ_Milestones_Extract.csv", "RawMilestones", 24, Header(24)};
  for (int64_t i = 0; i < milestones; ++i)
    m.content += Line(24, {{1, "PRJ" + std::to_string(i % core)}, {2, "Description"}, {6, "Milestone " + std::to_string(i)},
                           {9, "2024-03-01"}, {10, "2024-09-01"}, {11, i % 3 ? "Started" : "C"}, {12, "Go-Live"},
                           {13, "DE"}, {19, unit(i % core)}, {22, "o1"}, {23, "Owner"}},
                      i % 50 == 49);
  ExtractFile k{"PXQ_Impacted_Countries_Extract.csv", "RawImpactedCountry", 16, Header(16)};
  for (int64_t i = 0; i < countries; ++i)
    k.content += Line(16, {{1, unit(i % core)}, {3, "PRJ" + std::to_string(i % core)}, {15, i % 2 ? "DE" : "FR"}},
                      i % 50 == 49);
  ExtractFile r{"PXQ_Project_Risks_Extract.csv", "RawRisk", 44, Header(44)};
  for (int64_t i = 0; i < risks; ++i)
    r.content += Line(44, {{1, unit(i % core)}, {4, program(i % core)}, {15, "PRJ" + std::to_string(i % core)},
                           {16, "Description"}, {36, "Risk " + std::to_string(i)}, {39, "2024-05-01"},
                           {40, "HIGH"}, {41, "LOW"}, {42, "MEDIUM"}, {43, "OPEN"}},
                      i % 50 == 49);
  g->files = {c, m, k, r};
}

void Setup() {
  g = new Bench;
  g->dir = pxqbench::TempFolder("extract");
  g->watch = g->dir + "/watch";
  fs::create_directory(g->watch);
  g->base.Host = "embedded:" + g->dir + "/store";
  g->base.Database = kDatabase;
  g->base.AclDatabase = std::string(kDatabase) + "acl";
  g->base.ExtractConfPath = g->dir + "/extract.conf";
  {
    std::ofstream conf(g->base.ExtractConfPath);
    for (int i = 0; i < kApps; ++i) conf << "AppMap:Unit " << i << "=" << AppID(i) << "\n";
    conf << "ProjectLevelApps=" << AppID(7) << "\n";
  }
  g->raw = pxqbench::OpenSession(g->base.Host);
  for (int i = 0; i < kApps; ++i)
    (void)g->raw.DB(kDatabase).C("tb_" + AppID(i) + "_Region").InsertOne(
        mongo::Document::FromJson("{\"Major_Region\": \"EMEA\", \"Country\": \"Germany\"}").first);
  const char* s = std::getenv("PXQ_BENCH_EXTRACT_SCALE");
  Synthesise(s && std::atoll(s) > 0 ? std::atoll(s) : 1);
}

void PutFiles() {
  for (const ExtractFile& f : g->files) std::ofstream(g->watch + "/" + f.name, std::ios::binary) << f.content;
}

void ExtractRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PutFiles();
    for (int i = 0; i < kApps; ++i)
      (void)g->raw.DB(kDatabase).C("tb_" + AppID(i) + "_Initiative_STAGING").Drop();
    state.ResumeTiming();
    // Standard output carries the run's progress lines; the bench keeps only its own report.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (!std::getenv("PXQ_BENCH_EXTRACT_SHOW")) ::dup2(null, 1);
    (void)g->base.RunScheduler(g->watch, 0, [](int64_t) { return false; });
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    if (!fs::is_empty(g->watch)) Fail("the run did not clear the folder");
  }
}

// The same files through the reader, the same raw documents with InsertMany.
void ParseAndInsertMany(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PutFiles();
    state.ResumeTiming();
    for (const ExtractFile& f : g->files) {
      mongo::Collection coll = g->raw.DB(kDatabase).C(f.raw);
      (void)coll.Drop();
      std::vector<mongo::Document> docs;
      bool opened = false;
      toolkit::Error err = duvev::controllers::extract::ReadExtractFile(
          g->watch + "/" + f.name, nullptr,
          [&](const ExtractRow& row) {
            M doc{{"_id", toolkit::ObjectId::New()}};
            for (size_t i = 0; i < f.columns; ++i) doc.Set("C" + std::to_string(i), row.Col(i));
            auto [d, derr] = dalven::dbc::mongo::EncodeDocument(Value(doc));
            if (derr) return derr;
            docs.push_back(std::move(d));
            return toolkit::Error();
          },
          &opened);
      if (err) Fail(err.Text());
      auto [ids, ierr] = coll.InsertMany(docs);
      if (ierr) Fail(ierr.Text());
    }
  }
}

BENCHMARK(ExtractRun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ParseAndInsertMany)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("ExtractRun", "ParseAndInsertMany"))
    std::printf("extract run / parse and InsertMany: %.2f (target 3 or less)\n", *r);
  std::error_code ec;
  fs::remove_all(g->dir, ec);
  return 0;
}
