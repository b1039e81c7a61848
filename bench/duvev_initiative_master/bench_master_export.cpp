// The initiative master workbook export over the embedded store: the kind "UI" for 20,000 initiatives
// and the kind "INITIATIVEMILESTONES" for 10,000 initiatives of 5 milestones and 3 key metrics each
// (150,000 rows), each as the route makes it (GatherMasterExport, WriteMasterWorkbook, the save), next
// to a baseline in the same run that fetches the same initiatives once and writes the same number of
// cells with the workbook layer directly. Prints each export's time over its baseline's.
//
// PXQ_BENCH_EXPORT_SCALE divides both sizes (default 1; 10 for a quick look).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/master_export.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace {

using duvev::controllers::InitiativeMasterController;
using pxqbench::Fail;
using pxqbench::InsertAll;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Both applications of this bench share these two databases; their initiatives are kept apart by
// the application id in the table names.
constexpr const char* kDatabase = "duvevexportbench";
constexpr const char* kAclDatabase = "duvevexportbenchacl";
// One application per export kind, so each kind reads its own set of initiatives with its own
// number of milestones and metrics.
const std::string kUIApp = "5eac000000000000000000e1";
const std::string kMsApp = "5eac000000000000000000e2";

// Built by Setup and used by the benchmarks through g. The arrays are indexed by slot: 0 is the UI
// export, 1 the milestones export. A zero in cells means that the export has not been measured
// yet.
struct Bench {
  pxqbench::EmbeddedStore store;  // its connection is the application database's
  dalven::ConnectionPtr acl;
  std::shared_ptr<duvev::controllers::BaseController> base;
  std::shared_ptr<InitiativeMasterController> controller;
  size_t cells[2] = {0, 0};  // cells holding a value in the data rows of each kind's export
  size_t rows[2] = {0, 0};   // its data rows
};
Bench* g = nullptr;

Value Day(int y, int m, int d) { return Value(toolkit::Time::Date(y, m, d)); }

// An initiative with the fields a register fills, and its milestones and key metrics.
M Initiative(int64_t i, int milestones, int metrics) {
  // The month of a milestone's dates grows with m: the fifth one, m = 4, starts in May, ends in
  // June and has its revised end in July. The revised end uses month 3 + m, so up to ten
  // milestones stay within one year.
  List ms, kms;
  for (int m = 0; m < milestones; ++m)
    ms.push_back(Value(M{{"Name", "Milestone " + std::to_string(m)}, {"StartDate", Day(2022, 1 + m, 1)},
                         {"EndDate", Day(2022, 2 + m, 1)}, {"RevisedEndDate", Day(2022, 3 + m, 1)},
                         {"RevisedEndDateReasonChange", "moved"}, {"Region", Value(List{Value("ASEAN")})},
                         {"Country", Value(List{Value("SG"), Value("IN")})}, {"Owner", "Owner " + std::to_string(i % 50)},
                         {"Status", "On going"}, {"Type", "Delivery"}, {"RAG", "Green"}, {"ProgressCompletion", 40.0},
                         {"IsScorecardDeliverable", m % 2 == 0}, {"FiveShift", "S1"}, {"StatusComment", "fine"}}));
  // The ids BM0 to BM2 and the year 2024 match the metrics Seed puts into the 2024 business driver
  // table, so each key metric has an entry there.
  for (int k = 0; k < metrics; ++k)
    kms.push_back(Value(M{{"BMId", "BM" + std::to_string(k)}, {"SCYear", 2024}, {"DirectIndirect", 1 + k % 3}}));
  // Ids start at 100000, so they have six digits at the sizes used here. Start and finish months
  // cycle through 1 to 12 with i, and updated_by cycles through the twenty login ids that Seed
  // creates.
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", std::to_string(100000 + i)},
           {"InvestmentId", "PR" + std::to_string(i)},
           {"ProjectName", "Initiative number " + std::to_string(i)},
           {"StartDate", Day(2021, 1 + i % 12, 1)},
           {"FinishDate", Day(2023, 1 + i % 12, 1)},
           {"RevisedEndDate", i % 2 ? Day(2024, 1, 1) : Day(2000, 1, 1)},
           {"ProjectManager", "Manager " + std::to_string(i % 100)},
           {"AccountableExecutive", "Executive " + std::to_string(i % 30)},
           {"ProblemStatement", "A problem worth solving for the clients of the bank"},
           {"ProgressCompletion", 37.5},
           {"PlannedCost", 150000.0 + i},
           {"Region", Value(List{Value("ASEAN")})},
           {"Country", Value(List{Value(i % 2 ? "SG" : "IN")})},
           {"LifeCycleId", "LC" + std::to_string(i % 5)},
           {"SCCategory", std::to_string(i % 4)},
           {"type", "T1"},
           {"Tag1", i % 2 == 0},
           {"Tag2", true},
           {"FiveShifts", Value(List{Value("S1"), Value("S2")})},
           {"AdoptionScoreDenomination", "DOLLAR"},
           {"Milestones", Value(ms)},
           {"KeyMetrics", Value(kms)},
           {"CommentList", Value(List{Value(M{{"Comment", "latest news"}, {"Username", "u1"},
                                              {"DateInput", "2023-03-04T10:20:30.000Z"}})})},
           {"updated_by", "u" + std::to_string(i % 20)},
           {"updated_date", Day(2023, 6, 1)},
           {"created_by", i % 3 ? "" : "GENERATEEXCEL"}};
}

// Makes one entry of the application's field configuration, switched on, with a label derived from
// its code and, where given, a list of options.
Value Enabled(const std::string& code, List options = {}) {
  return Value(M{{"_id", code}, {"name", "Label " + code}, {"enable", true}, {"list", Value(options)}});
}

// Stores what one application needs: its initiatives, its configuration record, one year's metric
// definitions and its users. It runs once per application, so whatever goes into a shared
// collection must differ by appID.
void Seed(const std::string& appID, int64_t count, int milestones, int metrics) {
  std::vector<M> docs;
  docs.reserve(count);
  for (int64_t i = 0; i < count; ++i) docs.push_back(Initiative(i, milestones, metrics));
  InsertAll(g->store.Table("tb_" + appID + "_Initiative"), docs);
  List fields;
  for (const char* code : {"CF18", "CF1", "CF0", "CF5", "CF8", "CF10", "CF11", "CF12", "CF7", "CF7_0", "CF7_1", "CF7_2",
                           "CF7_3", "CF7_9", "CF7_4", "CF7_8", "CF7_10", "CF7_6", "CF7_11", "CF7_12", "CF7_7"})
    fields.push_back(Enabled(code));
  // This field carries options; their values S1 and S2 are the ones the initiatives hold in
  // FiveShifts, and S1 is also the milestones' FiveShift.
  fields.push_back(Enabled("CF43", List{Value(M{{"value", "S1"}, {"text", "Shift one"}}),
                                        Value(M{{"value", "S2"}, {"text", "Shift two"}})}));
  fields.push_back(Enabled("CF7_14"));
  toolkit::ObjectId oid;
  // The configuration record is keyed by the ObjectId form of appID, not by the string, so appID
  // has to be valid hex for an object id.
  if (!toolkit::ObjectId::FromHex(appID, &oid)) Fail("bad id");
  List tags{Value(M{{"name", "quick win"}, {"enable", true}}), Value(M{{"name", "regulatory"}, {"enable", true}})};
  InsertAll(g->store.Table("ss_application"), {M{{"_id", Value(oid)}, {"name", "Bench"}, {"configsummaryfields", Value(fields)},
                                                 {"initiativetags", Value(tags)}}});
  // Three definitions, enough for the largest metrics count Setup passes; a fourth key metric per
  // initiative would name an id that is not defined here.
  List metricsOfYear;
  for (int k = 0; k < 3; ++k) metricsOfYear.push_back(Value(M{{"id", "BM" + std::to_string(k)}, {"DataPoint", "Metric " + std::to_string(k)}}));
  // The year is part of the table name and has to agree with SCYear in the key metrics and in
  // Scope.
  InsertAll(g->store.Table("tb_" + appID + "_2024_BusinessDriverL1"),
            {M{{"_id", 1}, {"idx", "1"}, {"name", "Growth"}, {"businessmetric", Value(metricsOfYear)}}});
  // Both applications write into the one acl_users collection, so _id is prefixed with appID to
  // keep the second Seed from repeating the ids of the first. The login ids do repeat; the group
  // name tells the two sets apart.
  std::vector<M> users;
  for (int i = 0; i < 20; ++i)
    users.push_back(M{{"_id", appID + std::to_string(i)}, {"loginid", "u" + std::to_string(i)},
                      {"fullname", "User " + std::to_string(i)}, {"groups", Value(List{Value("SS_APP_" + appID + "_EDITOR")})}});
  InsertAll(g->store.raw.DB(kAclDatabase).C("acl_users"), users);
}

// The store comes first, since the user connection and the base settings take its host. The base
// is filled in before the controller is built on it, and Scope later uses it to encode the keys.
void Setup() {
  g = new Bench;
  g->store.Open("export", kDatabase);
  g->acl = pxqbench::Connected(g->store.host, kAclDatabase);
  g->base = std::make_shared<duvev::controllers::BaseController>();
  g->base->APP_NAME = "duv-ev";
  g->base->Host = g->store.host;
  g->base->Database = kDatabase;
  g->base->AclDatabase = kAclDatabase;
  g->base->ModulesURL = "/modules/default?key=";
  g->base->KeyChainLocker = "#";
  g->controller = std::make_shared<InitiativeMasterController>(g->base);
  // An unset, empty, non-numeric, zero or negative value falls back to 1, which also rules out a
  // division by zero. A scale of 10 gives 2000 and 1000 initiatives.
  const char* s = std::getenv("PXQ_BENCH_EXPORT_SCALE");
  const int64_t scale = s && *s && std::atoll(s) > 0 ? std::atoll(s) : 1;
  Seed(kUIApp, 20000 / scale, 1, 1);
  Seed(kMsApp, 10000 / scale, 5, 3);
}

// Makes the request scope that GatherMasterExport takes, with global read access switched on and
// the year the metrics were seeded for.
duvev::controllers::MasterExportScope Scope(const std::string& appID, const std::string& type) {
  duvev::controllers::MasterExportScope scope;
  std::string link = g->base->EncodeURL(appID, "initiativemaster");
  // Keeps what follows the first '=' of the encoded link. A link without '=' would be kept whole,
  // because npos + 1 wraps to 0.
  scope.Key = link.substr(link.find('=') + 1);
  scope.AppID = appID;
  scope.Type = type;
  scope.SCYear = 2024;
  scope.Access.Global.Read = true;
  return scope;
}

// The export as the route makes it, saved into the bench's folder.
void Export(benchmark::State& state, const std::string& appID, const std::string& type, int slot) {
  for (auto _ : state) {
    // Gathering, writing and saving all lie inside the timed loop, and each iteration starts from
    // a new workbook. A failure in one of them ends the run through Fail instead of giving a time
    // for a partial export.
    auto gathered = duvev::controllers::GatherMasterExport(*g->controller, g->store.conn, g->acl, Scope(appID, type));
    if (gathered.Failed) Fail("the export failed");
    xlsx::Workbook book;
    if (auto err = duvev::controllers::WriteMasterWorkbook(gathered.Data, type, book)) Fail(err.Text());
    if (auto err = book.Save(g->store.dir + "/export.xlsx")) Fail(err.Text());
    // The cells holding a value in the data rows, read back once (untimed) for the baseline.
    if (!g->cells[slot]) {
      // Reading the file back is not part of the export, so the clock stands still until
      // ResumeTiming. It happens once per slot, as later runs find cells already set.
      state.PauseTiming();
      auto [reader, rerr] = xlsx::Reader::Open(g->store.dir + "/export.xlsx");
      if (rerr) Fail(rerr.Text());
      auto [sheet, serr] = reader.Sheet(0);
      if (serr) Fail(serr.Text());
      // Starts at 1 to leave out the header row.
      for (int r = 1; r < sheet.RowCount(); ++r) {
        xlsx::RowView row = sheet.Row(r);
        size_t filled = 0;
        for (int c = 0; c < row.Size(); ++c)
          if (!row.Cell(c).Empty()) ++filled;
        g->cells[slot] += filled;
        // A row without a value counts neither as a row nor toward the cells, so nonzero cells
        // imply nonzero rows, which the division in Baseline relies on.
        if (filled) ++g->rows[slot];
      }
      state.ResumeTiming();
    }
  }
}

// The same initiatives fetched once and the same number of cells written with the workbook layer.
void Baseline(benchmark::State& state, const std::string& appID, int slot) {
  // The fetch, the cell writing and the save are timed, like the export's gathering, writing and
  // saving. The amount to write comes from the figures Export measured for the same slot.
  for (auto _ : state) {
    // Without a measured export there is no cell count to reproduce. The registration order
    // provides it; a benchmark filter that picks just a baseline ends here.
    if (!g->cells[slot]) Fail("the export runs first");
    std::vector<duvev::InitiativeExtModel> rows;
    // Selects the field list of the export itself, so both sides fetch the same part of each
    // record.
    auto q = g->store.conn->NewQuery()->From("tb_" + appID + "_Initiative")->Select(duvev::controllers::MasterExportFields());
    auto [cur, err] = q->Cursor();
    if (err) Fail(err.Text());
    if (auto ferr = cur->Fetch(&rows, 0, true)) Fail(ferr.Text());
    q->Close();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) Fail(serr.Text());
    // The same number of cells over the same number of rows, the rows of an initiative in turn.
    const size_t perRow = (g->cells[slot] + g->rows[slot] - 1) / g->rows[slot];
    // The row width above is rounded up, and this counter stops the loop at the exact total. With
    // 10 cells in 3 rows the width is (10 + 3 - 1) / 3 = 4 and the rows get 4, 4 and 2 cells. With
    // 100 cells in 30 rows the width is also 4, and 25 rows are enough.
    size_t left = g->cells[slot];
    // Row 0 stays empty, in the place of the export's header.
    int row = 1;
    for (size_t i = 0; left > 0; ++i) {
      // The index wraps around, since an export can have more rows than there are initiatives:
      // 10,000 initiatives with 5 milestones and 3 metrics each make 150,000 rows.
      const auto& r = rows[i % rows.size()];
      for (size_t c = 0; c < perRow && left > 0; ++c, --left) {
        // Odd columns get text and even ones numbers, so the baseline exercises both kinds of
        // cell.
        if (c % 2) sheet->SetText(row, static_cast<int>(c), r.ProjectName);
        else sheet->SetNumber(row, static_cast<int>(c), r.PlannedCost);
      }
      ++row;
    }
    // A file name of its own keeps the baseline from overwriting the saved export.
    if (auto err = book.Save(g->store.dir + "/baseline.xlsx")) Fail(err.Text());
  }
}

// Each wrapper ties an application to its slot. An export and its baseline must name the same
// pair, or the baseline would write the cell count of the other kind.
void BM_ExportUI(benchmark::State& state) { Export(state, kUIApp, "UI", 0); }
void BM_BaselineUI(benchmark::State& state) { Baseline(state, kUIApp, 0); }
void BM_ExportInitiativeMilestones(benchmark::State& state) { Export(state, kMsApp, "INITIATIVEMILESTONES", 1); }
void BM_BaselineInitiativeMilestones(benchmark::State& state) { Baseline(state, kMsApp, 1); }

}  // namespace

// Interleaved and warm: export, baseline, export, baseline, ... (each registration one run; the fastest
// run of each side counts, so the first, cold one does not).
#define PXQ_EXPORT_PAIR(ours, theirs)                                                 \
  BENCHMARK(ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);     \
  BENCHMARK(theirs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
// The export stands first in each pair because its first run measures the cells the baseline
// needs. The same function is registered three times under one name, so its runs are collected
// together for the ratio.
PXQ_EXPORT_PAIR(BM_ExportUI, BM_BaselineUI)
PXQ_EXPORT_PAIR(BM_ExportUI, BM_BaselineUI)
PXQ_EXPORT_PAIR(BM_ExportUI, BM_BaselineUI)
PXQ_EXPORT_PAIR(BM_ExportInitiativeMilestones, BM_BaselineInitiativeMilestones)
PXQ_EXPORT_PAIR(BM_ExportInitiativeMilestones, BM_BaselineInitiativeMilestones)
PXQ_EXPORT_PAIR(BM_ExportInitiativeMilestones, BM_BaselineInitiativeMilestones)

int main(int argc, char** argv) {
  // Takes the benchmark library's own flags, such as a name filter, out of the arguments before
  // the data is seeded.
  benchmark::Initialize(&argc, argv);
  Setup();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // These are the figures from the read-back, so a kind whose export did not run shows zeros.
  std::printf("\nUI: %zu rows, %zu cells; milestones with key metrics: %zu rows, %zu cells\n", g->rows[0], g->cells[0],
              g->rows[1], g->cells[1]);
  // Each kind is compared with its own baseline, as the two differ in rows and cells; a line is
  // printed when Ratio returns a value.
  if (auto r = times.Ratio("BM_ExportUI", "BM_BaselineUI"))
    std::printf("export UI / baseline: %.2fx (target at most 1.5x)\n", *r);
  if (auto r = times.Ratio("BM_ExportInitiativeMilestones", "BM_BaselineInitiativeMilestones"))
    std::printf("export INITIATIVEMILESTONES / baseline: %.2fx (target at most 1.5x)\n", *r);
  // Connections are closed while g still holds them, the user connection before the store whose
  // host it uses; deleting g then releases the controller and its base.
  g->acl->Close();
  g->store.Close();
  delete g;
  return 0;
}
