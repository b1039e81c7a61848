// rud-ev's initiative master workbook (/rud-ev/initiativemaster/getdataxls) over a register of 5,000
// initiatives with five milestones each, over loopback HTTP through the whole route (session check, rights
// read, the read of every initiative, the masters, the workbook of 25,000 rows and its save into the
// download folder). Set beside its baseline measured in the same run and interleaved with it: the same
// initiatives and masters read on the client API and the same 22 text cells per milestone written with the
// workbook layer directly and saved. The floor's parts (the store reads, the workbook's writing and its
// save) are printed beside the ratio.
//
// PXQ_BENCH_INITIATIVES sets the number of initiatives (default 5000).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/loopback_answer.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The role name ties the set-up together: Seed creates this role, grants it the read right and
// gives it to the account whose cookie BM_Route sends.
constexpr const char* kRole = "RB_MASTERBENCH";
constexpr const char* kRoute = "/rud-ev/initiativemaster/getdataxls";

// Borrows the test fixture without running a test. TestBody is overridden only to complete the
// type, and the using lines make the fixture's members reachable from the free functions here,
// which call them through the type and create no Server object.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::Folder;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

rudev_controllers_test::Browser gBrowser;
// A separate client session on the server's own database. Seeding and the baseline go through it,
// so the baseline's reads pass no route code.
mongo::Session gSession;
std::string gDatabase, gBaselineFolder;
// Set once in Seed. BM_Baseline compares each read against it, so the collection must hold exactly
// this many initiatives while the benchmarks run.
int64_t gCount = 0;

List Texts(std::initializer_list<std::string> t) {
  List l;
  for (const auto& s : t) l.push_back(Value(s));
  return l;
}

// Everything but the ids follows from i, so runs are comparable. For i = 123: Manager 23,
// Executive 3, progress 23.5, planned cost 123061.5, CAT3, DRV4 and LC3.
M Initiative(int64_t i) {
  const std::string n = std::to_string(i);
  List milestones;
  // Milestone m starts on the first of month 1 + m and ends two months later, so the last one runs
  // from May to July 2025. The count of five is repeated in main's printed row total and must
  // change with it.
  for (int m = 0; m < 5; ++m)
    milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(m)},
                                 {"Country", Value(Texts({"SG", "MY"}))},
                                 {"StartDate", Value(toolkit::Time::Date(2025, 1 + m, 1, 9))},
                                 {"EndDate", Value(toolkit::Time::Date(2025, 3 + m, 1, 18))},
                                 {"Status", "On Track"}}));
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", "RB-" + n},
           {"ProgramName", "Programme " + n},
           {"ClarityId", "CL" + n},
           {"ProgramManager", "Manager " + std::to_string(i % 100)},
           {"AccountableExecutive", "Executive " + std::to_string(i % 30)},
           {"ProblemStatement", "Why programme " + n + " matters to the bank's clients"},
           {"ProgramDescription", "What programme " + n + " changes, and for whom"},
           {"ProgramClassification", "Strategic"},
           {"ProgressCompletion", double(i % 100) + 0.5},
           {"PlannedCost", 1000.5 * double(i % 500)},
           {"ProjectDriver", "Growth"},
           {"Region", Value(Texts({"ASA", "AME"}))},
           {"Country", Value(Texts({"SG", "MY"}))},
           {"SCCategory", "CAT" + std::to_string(i % 4)},
           {"BusinessDriverId", "DRV" + std::to_string(i % 7)},
           {"LifeCycleId", "LC" + std::to_string(i % 5)},
           {"type", "RBLED"},
           {"BusinessImpact", "High"},
           {"Milestones", Value(milestones)},
           {"RiskIssues", Value(List{Value(M{{"RiskName", "A risk of programme " + n}})})},
           {"updated_by", "u" + std::to_string(i % 20)},
           {"updated_date", Value(toolkit::Time::Date(2025, 6, 1))}};
}

void Seed() {
  // The fixture has to be up first, because the database name, the host and the server's port are
  // all taken from it.
  Server::SetUpTestSuite();
  const auto info = Server::base_->Ctx->Connection->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  gCount = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 5000);
  std::vector<M> docs;
  docs.reserve(gCount);
  for (int64_t i = 0; i < gCount; ++i) docs.push_back(Initiative(i));
  pxqbench::InsertAll(gSession.DB(gDatabase).C("Initiative"), docs);
  std::vector<M> cycles, drivers;
  // The five cycles cover every i % 5 and the seven drivers below every i % 7 that Initiative
  // produces, so each id finds its name in the baseline's lookups.
  for (int i = 0; i < 5; ++i)
    cycles.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC" + std::to_string(i)}, {"Name", "Pillar " + std::to_string(i)}});
  // Categories have no collection of their own here; they travel as the parent of a driver. Seven
  // drivers over i % 4 yield CAT0 to CAT3, with the first three named twice.
  for (int i = 0; i < 7; ++i)
    drivers.push_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "DRV" + std::to_string(i)},
                        {"Name", "Driver " + std::to_string(i)}, {"parentid", "CAT" + std::to_string(i % 4)},
                        {"parentname", "Category " + std::to_string(i % 4)}});
  pxqbench::InsertAll(gSession.DB(gDatabase).C("MasterLifeCycle"), cycles);
  pxqbench::InsertAll(gSession.DB(gDatabase).C("SummaryBusinessDriver"), drivers);
  Server::AddRole(kRole, {"rud-ev"}, false);
  Server::AddRights(kRole, "RBCONF", "/initiativemaster/default", M{{"read", true}}, M(), M());
  Server::AddAccount("masterbench", {kRole});
  // Login comes after the role, its rights and the account are in place, and the cookie it returns
  // serves every request of BM_Route.
  gBrowser = Server::Login("masterbench");
  gBaselineFolder = pxqbench::TempFolder("rudevmasterbench");
}

void BM_Route(benchmark::State& state) {
  for (auto _ : state) {
    pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(Server::Port(), pxqbench::PostRequest(kRoute, {gBrowser.cookie}, ""));
    // Status 200 alone does not count as success: the answer must also contain this text.
    // Otherwise the run is marked as failed with the first 200 characters of the body.
    if (a.status != 200 || a.Body().find("Initiative Master ") == std::string_view::npos)
      state.SkipWithError(("the export failed: " + std::string(a.Body().substr(0, 200))).c_str());
  }
}

// Uses the steady clock, so a change of the system time during a run cannot distort a part.
double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts, summed over every iteration of the baseline, in seconds.
struct Parts {
  double reads = 0, cells = 0, save = 0;
  int64_t runs = 0;
};
// Never reset between registrations, so the sums include the warm-up: with the default settings 1
// + 3 * 2 = 7 runs, which main divides by.
Parts gParts;

// Turns ["SG", "MY"] into "SG,MY". A value that is not a list, such as an absent field, gives
// empty text.
std::string Joined(const Value& list) {
  std::string out;
  if (!list.IsList()) return out;
  for (const Value& v : list.Items()) out += (out.empty() ? "" : ",") + (v.IsString() ? v.Str() : std::string());
  return out;
}

// A value that holds no time gives empty text. The text is in the process's local time zone, so
// the same stored instant reads differently under another zone setting.
std::string DateText(const Value& v) {
  toolkit::Time t;
  if (!v.Get(&t)) return "";
  std::time_t s = static_cast<std::time_t>(t.UnixSec());
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%b-%d-%Y %H:%M:%S", &tm);
  return buf;
}

// Exact halves round to the even neighbour in the default rounding mode: 22.5 becomes "22" and
// 23.5 becomes "24". The seeded progress values all end in .5, so they all meet this rule.
std::string Whole(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

void BM_Baseline(benchmark::State& state) {
  const auto initiatives = gSession.DB(gDatabase).C("Initiative");
  const auto cyclesTable = gSession.DB(gDatabase).C("MasterLifeCycle");
  const auto driversTable = gSession.DB(gDatabase).C("SummaryBusinessDriver");
  M fields;
  // An inclusion projection: a field set to 1 is returned, and one the seeded documents lack, such
  // as FinishDate, is simply absent. RiskIssues is seeded but not listed, so it is not read.
  for (const char* k : {"_id", "InitiativeID", "ProgramName", "StartDate", "FinishDate", "ClarityId", "ProgramManager",
                        "AccountableExecutive", "TechnologyLead", "BusinessImpact", "ProgramClassification",
                        "ProblemStatement", "ProgramDescription", "LifeCycleId", "SubLifeCycleId", "SCCategory",
                        "BusinessDriverId", "ProgressCompletion", "DisplayProgress", "TotalCapexApproved",
                        "TotalOpexApproved", "PlannedCost", "Country", "Region", "ProjectDriver", "InitiativeType", "type",
                        "BusinessDriverImpact", "InvestmentId", "updated_by", "updated_date", "Milestones"})
    fields.Set(k, Value(int64_t(1)));
  mongo::FindOptions options;
  options.projection = pxqbench::Encoded(Value(fields));
  int run = 0;
  for (auto _ : state) {
    // The same variable is restarted after each part, so reads, cells and save are measured back
    // to back without overlapping.
    auto t = std::chrono::steady_clock::now();
    std::vector<M> rows;
    std::map<std::string, std::string> cycle, driver, category;
    {
      auto [cur, err] = initiatives.Find(mongo::Document(), options);
      if (err) state.SkipWithError(err.Text().c_str());
      auto [docs, ferr] = cur.All();
      // A short read would make the baseline look faster than it is, so the count has to match
      // what was seeded.
      if (ferr || int64_t(docs.size()) != gCount) state.SkipWithError("not every initiative");
      rows.reserve(docs.size());
      // Decoding into maps is counted as part of the store reads, not of the cells.
      for (const auto& d : docs) rows.push_back(dalven::dbc::mongo::DecodeM(d));
      auto [cc, cerr] = cyclesTable.Find(mongo::Document());
      for (const auto& d : cc.All().first) {
        M m = dalven::dbc::mongo::DecodeM(d);
        cycle.emplace(m.GetString("Id"), m.GetString("Name"));
      }
      auto [dc, derr] = driversTable.Find(mongo::Document());
      for (const auto& d : dc.All().first) {
        M m = dalven::dbc::mongo::DecodeM(d);
        driver.emplace(m.GetString("Id"), m.GetString("Name"));
        // emplace keeps the first entry for a key. CAT0 arrives with drivers 0 and 4, both times
        // with the same name, so the repeat changes nothing.
        category.emplace(m.GetString("parentid"), m.GetString("parentname"));
      }
    }
    gParts.reads += Since(t);
    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    xlsx::Style plain;
    plain.font.name = "Calibri";
    plain.font.size = 11;
    xlsx::Style bold = plain;
    bold.font.bold = true;
    // The two styles are registered once per workbook and each cell then refers to one by its id.
    const xlsx::StyleId ps = book.AddStyle(plain), bs = book.AddStyle(bold);
    for (int c = 0; c < 22; ++c) sheet->Set(0, c, "Title " + std::to_string(c), bs);
    // Rows count from 0 and the titles occupy row 0, so the first milestone goes to row 1.
    int line = 1;
    // One buffer serves all rows. Cells 0 to 16 are filled once per initiative and repeat on each
    // of its rows; cells 17 to 21 are overwritten for every milestone.
    std::vector<std::string> cells(22);
    for (const M& r : rows) {
      for (int c = 0; c < 7; ++c) {
        static const char* const keys[] = {"ClarityId", "ProgramName", "ProgramManager", "AccountableExecutive",
                                           "ProblemStatement", "ProgramDescription", "ProgramClassification"};
        cells[c] = r.GetString(keys[c]);
      }
      cells[7] = Whole(r.GetFloat64("ProgressCompletion"));
      cells[8] = Whole(r.GetFloat64("PlannedCost"));
      cells[9] = r.GetString("ProjectDriver");
      cells[10] = Joined(r.Get("Region"));
      cells[11] = Joined(r.Get("Country"));
      // An id without a master gives empty text, because operator[] adds an empty entry for an
      // unknown key. This holds for the driver and cycle lookups too.
      cells[12] = category[r.GetString("SCCategory")];
      cells[13] = driver[r.GetString("BusinessDriverId")];
      cells[14] = cycle[r.GetString("LifeCycleId")];
      cells[15] = r.GetString("type");
      cells[16] = r.GetString("BusinessImpact");
      const Value ms = r.Get("Milestones");
      // An initiative without a milestone list adds no row, and neither does one whose list is
      // empty.
      if (!ms.IsList()) continue;
      for (const Value& mv : ms.Items()) {
        const M m = mv.AsM();
        cells[17] = m.GetString("Name");
        cells[18] = Joined(m.Get("Country"));
        cells[19] = DateText(m.Get("StartDate"));
        cells[20] = DateText(m.Get("EndDate"));
        cells[21] = m.GetString("Status");
        for (int c = 0; c < 22; ++c) sheet->Set(line, c, cells[c], ps);
        ++line;
      }
    }
    gParts.cells += Since(t);
    t = std::chrono::steady_clock::now();
    // The number keeps the files of one call apart. It starts again at 0 in the next registration,
    // so later rounds use the same names.
    if (auto err = book.Save(gBaselineFolder + "/baseline " + std::to_string(run++) + ".xlsx"))
      state.SkipWithError(err.Text().c_str());
    gParts.save += Since(t);
    ++gParts.runs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Benchmarks run in the order they are registered, so route and baseline alternate and a slow
  // spell of the machine tends to touch both. The shared names let the results of all rounds be
  // looked up together below.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Baseline", BM_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Route", "BM_Baseline");
  auto rs = times.Seconds("BM_Route"), bs = times.Seconds("BM_Baseline");
  // The summary is printed only when the ratio and both times are available.
  if (r && rs && bs) {
    // Falls back to 1 so that the divisions below stay defined if the baseline completed no run.
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("initiative master export (%lld initiatives, %lld milestone rows): route %.1f ms, baseline %.1f ms "
                "(store reads %.1f ms, workbook cells %.1f ms, workbook save %.1f ms, means over the baseline's runs), "
                "ratio %.2f (target at most 3.00)\n",
                static_cast<long long>(gCount), static_cast<long long>(gCount * 5), *rs * 1e3, *bs * 1e3,
                gParts.reads / runs * 1e3, gParts.cells / runs * 1e3, gParts.save / runs * 1e3, *r);
  }
  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing, so the server is still
  // shut down afterwards.
  std::filesystem::remove_all(gBaselineFolder, ec);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
