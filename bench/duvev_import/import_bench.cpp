// The initiative import of a 5,000-row workbook (2,000 initiatives, each row with a milestone, a risk and
// a key metric; managers, milestone owners, segments and functions resolved) next to two baselines in
// the same run: the finds the import has to make (the project-name match per row, one find per looked-up
// name, people with the run's own person filter: first and last name in either order, or the full name)
// with the same inserts sent directly through the data layer, and the workbook's cells read with the
// reader plus the inserts alone. The run's log lines are kept in memory (the terminal and the disk are
// not what is measured). The 2,000 initiative numbers the run draws (one synced write each, which no
// baseline makes) are timed by themselves as well.
//
// The benchmarks run interleaved (in random order, three repetitions each) and the fastest repetition
// counts. Wall-clock time on a shared disk depends on how long each synced write waits, so the ratios are
// printed for wall-clock and for CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/initiative.h"
#include "common/ratio.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr int kRows = 5000;
constexpr int kInitiatives = 2000;
constexpr int kPeople = 50;
constexpr int kReferences = 10;

using Server = duvev_controllers_test::ServerAccess;

const std::string kApp = duvev_controllers_test::kAppA;
const std::string kTable = "tb_" + kApp + "_Initiative";
const std::string kBaselineTable = "tb_" + kApp + "_InitiativeBaseline";
std::string gWorkbook;

const char* const kHeader[] = {"Project", "Start Date", "End Date", "Project Manager", "Initiative Group", "Segment",
                               "Function", "Milestone Name", "Milestone Start Date", "Milestone End Date",
                               "Milestone Owner", "Risk Name", "Key Metrics"};
enum { cProject, cStart, cEnd, cManager, cGroup, cSegment, cFunction, cMilestone, cMStart, cMEnd, cOwner, cRisk, cMetric };
constexpr int kColumns = 13;

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const List& docs) {
  duvev_controllers_test::InsertDocuments(conn, table, docs);
}

void Clear(const std::string& table) {
  auto q = Server::app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

std::string Person(int n) { return "First" + std::to_string(n) + " Last" + std::to_string(n); }

void Seed(const std::string& folder) {
  Server::SetUpTestSuite();
  List people;
  for (int n = 0; n < kPeople; ++n)
    people.emplace_back(M{{"_id", "bp-" + std::to_string(n)}, {"loginid", "bp" + std::to_string(n)},
                          {"firstname", "First" + std::to_string(n)}, {"lastname", "Last" + std::to_string(n)},
                          {"fullname", Person(n)}});
  Insert(Server::acl_, "acl_users", people);
  List segments, functions;
  for (int n = 0; n < kReferences; ++n) {
    segments.emplace_back(M{{"_id", toolkit::ObjectId::New()}, {"name", "Segment " + std::to_string(n)}});
    functions.emplace_back(M{{"_id", toolkit::ObjectId::New()}, {"name", "Function " + std::to_string(n)}});
  }
  Insert(Server::app_, "tb_" + kApp + "_Segment", segments);
  Insert(Server::app_, "tb_" + kApp + "_Functions", functions);
  const int year = toolkit::Time::Now().Year();
  Insert(Server::app_, "tb_" + kApp + "_" + std::to_string(year) + "_BusinessDriverL1",
         List{Value(M{{"_id", 1}, {"name", "Growth"},
                      {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"DataPoint", "Revenue"}})})}})});
  duvev::ApplicationModel app;
  toolkit::ObjectId::FromHex(kApp, &app.ID);
  duvev::ConfigGeneralModel group;
  group.ID = "CF17";
  group.Name = "Initiative Group";
  duvev::ConfigListExtended digital;
  digital.Text = "Digital";
  digital.Value = "DIG";
  group.List.push_back(digital);
  app.ConfigSummaryFields.push_back(group);
  if (auto err = Server::base_->Ctx->Save(app)) throw std::runtime_error(err.Text());

  xlsx::Workbook book;
  auto [sheet, err] = book.AddSheet("Initiative Master");
  if (err) throw std::runtime_error(err.Text());
  for (int c = 0; c < kColumns; ++c) sheet->SetText(0, c, kHeader[c]);
  for (int r = 0; r < kRows; ++r) {
    const int k = r % kInitiatives;
    const int row = r + 1;
    sheet->SetText(row, cProject, "Initiative " + std::to_string(k));
    sheet->SetText(row, cStart, "01-15-18");
    sheet->SetText(row, cEnd, "12-30-18");
    sheet->SetText(row, cManager, Person(k % kPeople));
    sheet->SetText(row, cGroup, "Digital");
    sheet->SetText(row, cSegment, "Segment " + std::to_string(k % kReferences));
    sheet->SetText(row, cFunction, "Function " + std::to_string(k % kReferences));
    sheet->SetText(row, cMilestone, "Milestone " + std::to_string(r));
    sheet->SetText(row, cMStart, "02-01-18");
    sheet->SetText(row, cMEnd, "03-01-18");
    sheet->SetText(row, cOwner, Person((k + 1) % kPeople));
    sheet->SetText(row, cRisk, "Risk " + std::to_string(r));
    sheet->SetText(row, cMetric, "Revenue");
  }
  gWorkbook = folder + "/bench_import.xlsx";
  if (auto serr = book.Save(gWorkbook)) throw std::runtime_error(serr.Text());
}

// The record the baselines insert for one initiative: an initiative record with the fields the run
// fills for such a row (stored whole, as large as the run's).
duvev::InitiativeModel BaselineRecord(const std::string& name, const std::string& manager, const std::string& segment,
                                      const std::string& function) {
  duvev::InitiativeModel rec;
  rec.Id = toolkit::ObjectId::New();
  rec.ProjectName = name;
  rec.StartDate = toolkit::Time::Date(2018, 1, 15);
  rec.FinishDate = toolkit::Time::Date(2018, 12, 30);
  rec.ProjectManager = manager;
  rec.ProjectManagerID = std::vector<std::string>{manager};
  rec.Type = "DIG";
  rec.Segment = std::vector<std::string>{segment};
  rec.Functions = std::vector<std::string>{function};
  rec.InitiativeType = "KeyEnablers";
  rec.BusinessImpact = "Medium";
  rec.BusinessImpactCode = 1;
  rec.SearchIndex = "  " + name;
  rec.Milestones = duvev::NullableList<duvev::Milestone>::Empty();
  rec.RiskIssues = duvev::NullableList<duvev::RiskIssue>::Empty();
  rec.KeyMetrics = duvev::NullableList<duvev::KeyMetric>::Empty();
  return rec;
}

void InsertRecords(const dalven::ConnectionPtr& conn, const std::map<std::string, duvev::InitiativeModel>& docs) {
  for (const auto& [name, rec] : docs) {
    auto q = conn->NewQuery()->From(kBaselineTable)->Insert();
    if (auto err = q->Exec(M{{"data", Value(rec)}})) throw std::runtime_error(err.Text());
    q->Close();
  }
}

// What one row adds to its initiative, as the run stores it: the milestone with its owner, the risk and
// the key metric.
void BaselineItems(const std::vector<std::string>& c, duvev::InitiativeModel* rec) {
  duvev::Milestone m;
  m.Name = c[cMilestone];
  m.StartDate = toolkit::Time::Date(2018, 2, 1);
  m.EndDate = toolkit::Time::Date(2018, 3, 1);
  m.Owner = c[cOwner];
  m.OwnerID = std::vector<std::string>{c[cOwner]};
  m.Seq = static_cast<double>(rec->Milestones.size());
  rec->Milestones.push_back(m);
  duvev::RiskIssue r;
  r.Id = toolkit::ObjectId::New();
  r.Name = c[cRisk];
  rec->RiskIssues.push_back(r);
  duvev::KeyMetric k;
  k.BMId = "bm1";
  k.Name = c[cMetric];
  k.SCYear = toolkit::Time::Now().Year();
  rec->KeyMetrics.push_back(k);
}

void BM_Import(benchmark::State& state) {
  duvev::controllers::InitiativeController controller(Server::base_);
  for (auto _ : state) {
    state.PauseTiming();
    Clear(kTable);
    std::vector<std::string> lines;
    lines.reserve(40000);
    state.ResumeTiming();
    duvev::controllers::ImportRun run;
    run.AppID = kApp;
    run.WorkbookPath = gWorkbook;
    run.InitiativeTable = kTable;
    run.Log = [&lines](const std::string& t) { lines.push_back(t); };
    controller.RunImport(run);
    state.PauseTiming();
    if (lines.empty() || lines.back() != "### " + std::to_string(kInitiatives) + " of " +
                                             std::to_string(kInitiatives) + " initaitives(s) processed")
      state.SkipWithError(("the import did not finish: " + (lines.empty() ? std::string() : lines.back())).c_str());
    state.ResumeTiming();
  }
}

// Reads the workbook's cells; calls `row` with the row number and the cells of each data row.
template <class F>
void ReadRows(F&& row) {
  auto [reader, err] = xlsx::Reader::Open(gWorkbook);
  if (err) throw std::runtime_error(err.Text());
  auto [sheet, serr] = reader.Sheet("Initiative Master");
  if (serr) throw std::runtime_error(serr.Text());
  std::vector<std::string> cells(kColumns);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) cells[c] = sheet.Cell(r, c).Text();
    row(r, cells);
  }
}

bool FindOne(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& f) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Filters{f})->Take(1);
  std::vector<M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return !rows.empty();
}

// The person filter of the run's lookups: the first two blank-separated words as first and last name,
// in either order, or the whole text as the full name.
dalven::FilterPtr PersonFilter(const std::string& text) {
  dalven::Filters any;
  const size_t blank = text.find(' ');
  if (blank != std::string::npos) {
    const size_t next = text.find(' ', blank + 1);
    const std::string first = text.substr(0, blank);
    const std::string last = text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
    any.push_back(dalven::And(dalven::Eq("firstname", Value(first)), dalven::Eq("lastname", Value(last))));
    any.push_back(dalven::And(dalven::Eq("firstname", Value(last)), dalven::Eq("lastname", Value(first))));
  }
  any.push_back(dalven::Eq("fullname", Value(text)));
  return dalven::OrList(any);
}

void BM_FindsAndInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Clear(kBaselineTable);
    state.ResumeTiming();
    auto [conn, cerr] = Server::base_->PrepareConnection();
    auto [acl, aerr] = Server::base_->PrepareConnectionAcl();
    if (cerr || aerr) throw std::runtime_error("no connection");
    std::map<std::string, duvev::InitiativeModel> docs;
    ReadRows([&](int, const std::vector<std::string>& c) {
      FindOne(conn, kTable + "_none", dalven::Eq("ProjectName", Value(c[cProject])));
      if (!docs.count(c[cProject])) {
        FindOne(acl, "acl_users", PersonFilter(c[cManager]));
        FindOne(conn, "tb_" + kApp + "_Segment", dalven::Eq("name", Value(c[cSegment])));
        FindOne(conn, "tb_" + kApp + "_Functions", dalven::Eq("name", Value(c[cFunction])));
        docs[c[cProject]] = BaselineRecord(c[cProject], c[cManager], c[cSegment], c[cFunction]);
      }
      FindOne(acl, "acl_users", PersonFilter(c[cOwner]));
      BaselineItems(c, &docs[c[cProject]]);
    });
    InsertRecords(conn, docs);
    conn->Close();
    acl->Close();
  }
}

void BM_ReadAndInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Clear(kBaselineTable);
    state.ResumeTiming();
    auto [conn, cerr] = Server::base_->PrepareConnection();
    if (cerr) throw std::runtime_error(cerr.Text());
    std::map<std::string, duvev::InitiativeModel> docs;
    ReadRows([&](int, const std::vector<std::string>& c) {
      auto it = docs.find(c[cProject]);
      if (it == docs.end())
        it = docs.emplace(c[cProject], BaselineRecord(c[cProject], c[cManager], c[cSegment], c[cFunction])).first;
      BaselineItems(c, &it->second);
    });
    InsertRecords(conn, docs);
    conn->Close();
  }
}

// The run's number draws by themselves, as the run makes them (not journaled): one per new initiative.
void BM_NumberDraws(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kInitiatives; ++i) {
      auto [n, err] = Server::base_->GetNextIdSeq("", "initiative_bench_draws", false);
      if (err) state.SkipWithError(err.Text().c_str());
      benchmark::DoNotOptimize(n);
    }
  }
}

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FindsAndInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReadAndInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_NumberDraws)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The wall-clock times of RunTimes and, beside them, the fastest CPU time of each function.
class WallAndCpuTimes : public pxqbench::RunTimes {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RunTimes::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.iterations <= 0 || r.run_type == Run::RT_Aggregate) continue;
      double seconds = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [it, added] = cpu_.emplace(r.run_name.function_name, seconds);
      if (!added && seconds < it->second) it->second = seconds;
    }
  }
  std::optional<double> Cpu(const std::string& name) const {
    auto it = cpu_.find(name);
    if (it == cpu_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<double> CpuRatio(const std::string& num, const std::string& den) const {
    auto n = Cpu(num), d = Cpu(den);
    if (!n || !d || *d <= 0) return std::nullopt;
    return *n / *d;
  }

 private:
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/bench-duvev-import-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  Seed(tmpl);
  // Interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).find("random_interleaving") != std::string::npos;
  if (!given) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  WallAndCpuTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto both = [&](const char* what, const char* den, const char* target) {
    auto wall = times.Ratio("BM_Import", den);
    auto cpu = times.CpuRatio("BM_Import", den);
    if (wall && cpu) std::printf("import / %s: %.2f wall-clock, %.2f CPU%s\n", what, *wall, *cpu, target);
  };
  both("the same finds and inserts through the data layer", "BM_FindsAndInserts", " (target 1.5 or less)");
  both("reading the cells and inserting alone", "BM_ReadAndInserts", "");
  if (auto w = times.Seconds("BM_NumberDraws"), c = times.Cpu("BM_NumberDraws"); w && c)
    std::printf("of the run: its %d number draws alone take %.0f ms wall-clock, %.0f ms CPU\n", kInitiatives, *w * 1e3,
                *c * 1e3);
  Server::Shutdown();
  std::string rm = std::string("rm -rf '") + tmpl + "'";
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
