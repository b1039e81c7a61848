// rud-ev's Non-ITO import after the upload, over loopback HTTP against a register of 20,000 initiatives:
// the assembly (metricupload/assignkeymetricsnonito) of 1,000 programmes with five go-live milestones over
// three countries each (5,000 rows, 15,000 go-live tasks) and the processing
// (metricupload/processuploadednonito) of its answer, each beside the same store reads and writes made
// straight through the client API in the same run. Beside each ratio, the floor's parts measured in the
// same run: the store operations the route cannot avoid, the building in memory, and the JSON texts of
// the request and the answer written and parsed.
// Programmes and register size: PXQ_BENCH_PROGRAMMES, PXQ_BENCH_REGISTER.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/nonito_assembly.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "common/workbook_upload.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;
namespace nonito = rudev::controllers::nonito;

// Timed functions take their input from globals that Setup fills, so nothing here works before
// Setup has run. Setup starts the fixture's server, opens a second session on the same store,
// seeds it, builds the request rows and runs one assembly whose answer becomes the body of the
// processing. Route functions go through the server by HTTP, while their counterparts do the store
// work, the building or the JSON alone on the same data. main registers the parts in turn, then
// derives ratios and remainders from the collected times. Server republishes the fixture's helpers
// so that free functions can call them as statics.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::Folder;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetSession;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

// Together with kCodes this fixes the size of the work: a programme gives 5 rows and 5 x 3 = 15
// go-live tasks, so 1,000 programmes give 5,000 rows and 15,000 tasks.
constexpr int kMilestones = 5;
// The same three codes are written out again in the MilestoneCountries text of BuildRows and in
// the region filter of AssignReads. A change here has to be made in both places, or the count
// check in AssignOnce and the store reads no longer fit the rows.
const std::vector<std::string> kCodes = {"SG", "MY", "ID"};

rudev_controllers_test::Browser gBrowser;
// A session of the benchmark's own beside the server's, used for seeding and for the parts that
// bypass the route.
mongo::Session gRaw;
int64_t gProgrammes = 0, gRegister = 0;
// The request bodies are kept as finished text, so the timed posts do not spend time writing them.
std::string gRowsBody, gProcessBody;
// The same data as values: gRowsValue feeds AssignBuild and AssignJson, gAnswerData feeds
// AssignJson and ProcessWrites, and gProcessValue feeds ProcessJson.
Value gRowsValue, gAnswerData, gProcessValue;
std::vector<std::string> gNames;

// Goes through gRaw, so it can be used only between OpenSession in Setup and the Close at the end
// of main.
mongo::Database App() { return gRaw.DB("rudev"); }

// The single source of programme names. The register, the posted rows and the store filters match
// one another by this text, so they must all take it from here.
std::string Name(int64_t p) { return "Programme " + std::to_string(p); }

// Fills the three master collections and the register. The names follow the same patterns as the
// values in BuildRows, which is what lets a posted row find its driver, category, pillar and
// country.
void SeedRegister() {
  std::vector<M> masters;
  for (int i = 0; i < 40; ++i)
    masters.push_back(M{{"_id", toolkit::ObjectId::New()}, {"Id", "D" + std::to_string(i)}, {"Name", "Driver " + std::to_string(i)},
                        {"parentid", "C" + std::to_string(i % 8)}, {"parentname", "Category " + std::to_string(i % 8)}});
  pxqbench::InsertAll(App().C("SummaryBusinessDriver"), masters);
  // The vector is reused for the next collection; without the clear, the drivers would be inserted
  // among the life cycles too.
  masters.clear();
  for (int i = 0; i < 10; ++i)
    masters.push_back(M{{"_id", toolkit::ObjectId::New()}, {"Id", "L" + std::to_string(i)}, {"Name", "Pillar " + std::to_string(i)}});
  pxqbench::InsertAll(App().C("MasterLifeCycle"), masters);
  masters.clear();
  for (const auto& c : kCodes)
    masters.push_back(M{{"_id", toolkit::ObjectId::New()}, {"CountryCode", c}, {"Country", "Country " + c}});
  pxqbench::InsertAll(App().C("Region"), masters);

  // The register: a Non-ITO initiative with a key metric for each programme, portfolio ones beside.
  std::vector<M> initiatives;
  initiatives.reserve(static_cast<size_t>(gRegister));
  for (int64_t i = 0; i < gRegister; ++i) {
    // The first gProgrammes records carry the names that BuildRows will post. With the defaults,
    // records 0 to 999 are Non-ITO and 1,000 to 19,999 are ITO, there to give the store something
    // to search through. Setup keeps gRegister at or above gProgrammes, so no posted programme
    // lacks a stored initiative.
    const bool nonITO = i < gProgrammes;
    initiatives.push_back(M{{"_id", toolkit::ObjectId::New()},
                            {"InitiativeID", std::to_string(i)},
                            {"ProgramName", nonITO ? Name(i) : "Portfolio " + std::to_string(i)},
                            {"InitiativeType", nonITO ? "Non-ITO" : "ITO"},
                            {"KeyMetrics", Value(toolkit::List{Value(M{{"MetricId", "M" + std::to_string(i % 50)}})})}});
  }
  pxqbench::InsertAll(App().C("Initiative"), initiatives);
}

// Category and driver agree for any programme because 40 is a multiple of 8: programme 43 gets
// driver 43 % 40 = 3, seeded under category 3 % 8 = 3, and its own category is 43 % 8 = 3 as well.
// Changing either modulus alone would post rows whose category is not that of their driver.
void BuildRows() {
  toolkit::List rows;
  for (int64_t p = 0; p < gProgrammes; ++p) {
    // Added once for a programme and not once for a row, so gNames holds gProgrammes distinct
    // names for the $in filters and the tracker lookups.
    gNames.push_back(Name(p));
    for (int m = 0; m < kMilestones; ++m)
      rows.push_back(Value(M{{"ProgramName", Name(p)},
                             {"ScorecardCategory", "Category " + std::to_string(p % 8)},
                             {"RBDriver", "Driver " + std::to_string(p % 40)},
                             {"RBPillar", "Pillar " + std::to_string(p % 10)},
                             {"InitiativeType", p % 2 ? "Bank Wide" : "RB Led Initiative"},
                             {"BusinessImpact", "High"},
                             {"ProgramStartDate", "2026-01-05T00:00:00Z"},
                             {"ProgramEndDate", "2026-12-18T00:00:00Z"},
                             {"ProgramManager", "Ann Lee"},
                             {"ProgramManagerBankId", "ann"},
                             {"AccountableExecutive", "Bo Chan"},
                             {"AccountableExecutiveBankId", "bo"},
                             {"ProblemStatement", "The problem of " + Name(p)},
                             {"ProgramDescription", "What " + Name(p) + " changes"},
                             {"ProgramClassification", "Run"},
                             {"ProgressCompletion", 0.5},
                             {"PlannedCost", 125000.0 + double(p)},
                             {"ProjectName", "Project " + std::to_string(m)},
                             {"MilestoneName", "Milestone " + std::to_string(m)},
                             {"MilestoneCountries", "SG, MY, ID"},
                             {"BaselineStartDate", "2026-02-01T00:00:00Z"},
                             {"BaselineEndDate", "2026-03-02T00:00:00Z"},
                             {"MilestoneStartDate", "2026-02-10T00:00:00Z"},
                             {"MilestoneEndDate", "2026-03-20T00:00:00Z"},
                             {"MilestoneStatus", "In Progress"},
                             {"MilestoneType", "Go-Live"}}));
  }
  gRowsValue = Value(M{{"Data", Value(std::move(rows))}});
  gRowsBody = toolkit::Jsonify(gRowsValue);
}

// The assembly's answer over HTTP, checked.
M AssignOnce() {
  auto a = Server::Post(gBrowser, "/rud-ev/metricupload/assignkeymetricsnonito", gRowsBody);
  // The shape is tested before the flag, so an answer that is not a JSON object is reported with
  // the start of its body.
  if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the assembly failed: " + a.body.substr(0, 300));
  const M data = a.json.AsM().Get("Data").AsM();
  // A fast but incomplete answer must not count as a good time. The check also guarantees one
  // initiative for each programme, which ProcessWrites relies on when it indexes its trackers.
  if (int64_t(data.Get("Initiatives").Items().size()) != gProgrammes ||
      int64_t(data.Get("Tasks").Items().size()) != gProgrammes * kMilestones * int64_t(kCodes.size()))
    pxqbench::Fail("the assembly built the wrong number of records");
  return data;
}

// The order matters: the server's folder must exist before the store in it is opened, the rights
// are added before the login, and the register and rows must be ready before the first assembly,
// whose answer supplies the processing body.
void Setup() {
  gProgrammes = pxqbench::EnvInt("PXQ_BENCH_PROGRAMMES", 1000);
  // The register is never smaller than the programme count. Asking for 30,000 programmes with the
  // register left at 20,000 gives a register of 30,000, all of it Non-ITO.
  gRegister = std::max(pxqbench::EnvInt("PXQ_BENCH_REGISTER", 20000), gProgrammes);
  Server::SetUpTestSuite();
  Server::AddRights("RB_USER", "RBINITIATIVE_NONITO", "", M{{"read", true}, {"upload", true}}, M(), M());
  gBrowser = Server::Login("ann");
  // No upload is posted here, so the uploaded file's name is put into the browser's session
  // directly.
  Server::SetSession(gBrowser, "uploadednonitofilename", Server::Folder() + "/data/rud-ev/nonito/bench.xlsx");
  gRaw = pxqbench::OpenSession("embedded:" + Server::Folder() + "/store");
  SeedRegister();
  BuildRows();
  gAnswerData = Value(AssignOnce());
  // Only the two lists are posted back; anything else in the assembly's Data is left out of the
  // body.
  gProcessValue = Value(M{{"Initiatives", gAnswerData.AsM().Get("Initiatives")}, {"Tasks", gAnswerData.AsM().Get("Tasks")}});
  gProcessBody = toolkit::Jsonify(gProcessValue);
  // Processed once before timing: every timed processing replaces what the one before it wrote.
  auto a = Server::Post(gBrowser, "/rud-ev/metricupload/processuploadednonito", gProcessBody);
  if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the processing failed: " + a.body.substr(0, 300));
}

// ---- the assembly ----

void AssignRoute(benchmark::State& state) {
  // The time covers the whole of AssignOnce, including the client's parse of the answer and the
  // count checks.
  for (auto _ : state) benchmark::DoNotOptimize(AssignOnce());
}

// The four reads of the assembly on the client API: both master lists whole, the regions of the codes,
// the key metrics of the programmes' stored Non-ITO initiatives.
void AssignReads(benchmark::State& state) {
  // The filters and the projection are encoded before the loop, so the timed part is the store's
  // work and not the building of queries.
  const mongo::Document all = pxqbench::FromJson("{}");
  const mongo::Document regions = pxqbench::FromJson(R"({"CountryCode": {"$in": ["ID", "MY", "SG"]}})");
  toolkit::List names;
  for (const auto& n : gNames) names.push_back(Value(n));
  const mongo::Document stored =
      pxqbench::Encoded(Value(M{{"InitiativeType", "Non-ITO"}, {"ProgramName", Value(M{{"$in", Value(names)}})}}));
  mongo::FindOptions keyMetrics;
  // Limits the largest read to the fields it is for; the other three reads take whole documents.
  keyMetrics.projection = pxqbench::FromJson(R"({"ProgramName": 1, "KeyMetrics": 1})");
  for (auto _ : state) {
    size_t n = 0;
    for (auto [table, filter, opts] : {std::tuple{"SummaryBusinessDriver", &all, mongo::FindOptions{}},
                                       std::tuple{"MasterLifeCycle", &all, mongo::FindOptions{}},
                                       std::tuple{"Region", &regions, mongo::FindOptions{}},
                                       std::tuple{"Initiative", &stored, keyMetrics}}) {
      auto [cur, err] = App().C(table).Find(*filter, opts);
      if (err) pxqbench::Fail(err.Text());
      // Draining the cursor belongs to the measured read, since Find alone need not have fetched
      // every document.
      auto [docs, aerr] = cur.All();
      if (aerr) pxqbench::Fail(aerr.Text());
      n += docs.size();
    }
    // n is the sum over all four reads. The seed gives 40 + 10 + 3 + 1,000 = 1,053 documents by
    // default, so a stored-initiative read that came back empty falls far below the 1,000 asked
    // for.
    if (int64_t(n) < gProgrammes) pxqbench::Fail("the assembly reads found too little");
    benchmark::DoNotOptimize(n);
  }
}

// The building in memory: the rows read, the initiatives and tasks made.
void AssignBuild(benchmark::State& state) {
  // Built once, outside the timing, with the same ids and names as SeedRegister writes to the
  // store. The two must be changed together, or this part resolves other drivers than the route
  // does.
  nonito::AssemblyMasters masters;
  for (int i = 0; i < 40; ++i) {
    rudev::SummaryBusinessDriverModel d;
    d.Idx = "D" + std::to_string(i);
    d.Name = "Driver " + std::to_string(i);
    d.Parentid = "C" + std::to_string(i % 8);
    d.Parentname = "Category " + std::to_string(i % 8);
    masters.Drivers.push_back(d);
  }
  for (const auto& c : kCodes) masters.Countries.emplace_back(c, "Country " + c);
  for (auto _ : state) {
    std::vector<nonito::AssemblyRow> rows;
    std::string fault;
    int i = 0;
    // The rows come from the value already in memory, so no JSON parsing is counted here;
    // AssignJson measures that separately. Row numbers passed on start at 1.
    for (const Value& r : gRowsValue.AsM().Get("Data").Items()) rows.push_back(nonito::ReadAssemblyRow(r.AsM(), ++i, &fault));
    auto built = nonito::AssembleInitiatives(rows, masters);
    benchmark::DoNotOptimize(nonito::GoLiveTasks(built));
  }
}

// The request's and the answer's JSON texts written and parsed.
void AssignJson(benchmark::State& state) {
  // Puts the kept Data back into an answer envelope once, before the loop, so that the text
  // written is close to what the route sends.
  const Value answer(M{{"IsError", false}, {"Message", ""}, {"Total", int64_t{0}}, {"Data", gAnswerData}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(pxqbench::JsonRoundTrip(gRowsValue));
    benchmark::DoNotOptimize(pxqbench::JsonRoundTrip(answer));
  }
}

// ---- the processing ----

void ProcessRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/rud-ev/metricupload/processuploadednonito", gProcessBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) pxqbench::Fail("the processing failed: " + a.body.substr(0, 300));
  }
}

// The writes and reads of the processing on the client API: each initiative and task upserted by its
// id with its fields, each programme's open tracker row looked up, the two removals of what was not
// posted.
void ProcessWrites(benchmark::State& state) {
  // Each pair is a filter and its update, encoded ahead of the loop so that only the store calls
  // are timed.
  std::vector<std::pair<mongo::Document, mongo::Document>> initiatives, tasks;
  toolkit::List initiativeIDs, taskIDs;
  for (const Value& v : gAnswerData.AsM().Get("Initiatives").Items()) {
    rudev::InitiativeModel m;
    // Decoding into the model and encoding it again makes the update carry the model's fields
    // rather than the raw JSON of the answer.
    if (auto err = toolkit::DecodeValue(v, toolkit::TypeOf<rudev::InitiativeModel>(), &m)) pxqbench::Fail(err.Text());
    m.DisplayProgress = "green";
    initiativeIDs.push_back(Value(m.Id));
    initiatives.emplace_back(pxqbench::Encoded(Value(M{{"_id", m.Id}})), pxqbench::Encoded(Value(M{{"$set", Value(m)}})));
  }
  for (const Value& v : gAnswerData.AsM().Get("Tasks").Items()) {
    rudev::MasterTaskModel t;
    if (auto err = toolkit::DecodeValue(v, toolkit::TypeOf<rudev::MasterTaskModel>(), &t)) pxqbench::Fail(err.Text());
    taskIDs.push_back(Value(t.Id));
    tasks.emplace_back(pxqbench::Encoded(Value(M{{"_id", t.Id}})), pxqbench::Encoded(Value(M{{"$set", Value(t)}})));
  }
  toolkit::List names;
  for (const auto& n : gNames) names.push_back(Value(n));
  // Matches Non-ITO initiatives of the posted programmes whose id was not posted. Once a pass has
  // removed such leftovers, later passes find none, and the time is then that of the search. The
  // ITO part of the register is outside the filter.
  const mongo::Document dropInitiatives = pxqbench::Encoded(Value(M{{"InitiativeType", "Non-ITO"},
                                                                    {"ProgramName", Value(M{{"$in", Value(names)}})},
                                                                    {"_id", Value(M{{"$nin", Value(initiativeIDs)}})}}));
  const mongo::Document dropTasks = pxqbench::Encoded(Value(M{{"ProgramType", "Non-ITO"},
                                                              {"ProgramName", Value(M{{"$in", Value(names)}})},
                                                              {"_id", Value(M{{"$nin", Value(taskIDs)}})}}));
  std::vector<mongo::Document> trackers;
  // Follows the order of gNames, which need not be that of the initiatives. That is enough here,
  // because the loop only has to make one lookup for each programme.
  for (const auto& n : gNames) trackers.push_back(pxqbench::Encoded(Value(M{{"InitiativeName", n}, {"IsRemoved", false}})));
  for (auto _ : state) {
    for (size_t i = 0; i < initiatives.size(); ++i) {
      if (auto err = App().C("Initiative").UpdateOne(initiatives[i].first, initiatives[i].second, true).second)
        pxqbench::Fail(err.Text());
      // Indexing trackers by i stays in range because AssignOnce made sure there are as many
      // initiatives as names. This file seeds no tracker rows itself, so the lookup depends on the
      // processing run in Setup having left an open one for each programme.
      auto [found, ferr] = App().C("InitiativeTracker").FindOne(trackers[i]);
      if (ferr || !found) pxqbench::Fail("no tracker row");
    }
    for (const auto& [filter, update] : tasks)
      if (auto err = App().C("MasterTask").UpdateOne(filter, update, true).second) pxqbench::Fail(err.Text());
    if (auto err = App().C("Initiative").DeleteMany(dropInitiatives).second) pxqbench::Fail(err.Text());
    if (auto err = App().C("MasterTask").DeleteMany(dropTasks).second) pxqbench::Fail(err.Text());
  }
}

// The request's JSON text written and parsed, and its records decoded.
void ProcessJson(benchmark::State& state) {
  for (auto _ : state) {
    const Value parsed = pxqbench::JsonRoundTrip(gProcessValue);
    std::vector<rudev::InitiativeModel> initiatives;
    for (const Value& v : parsed.AsM().Get("Initiatives").Items()) {
      initiatives.emplace_back();
      // Decodes straight into the new last element, which avoids a copy. The pointer is used only
      // before the next emplace_back, so a reallocation of the vector cannot leave it dangling.
      if (auto err = toolkit::DecodeValue(v, toolkit::TypeOf<rudev::InitiativeModel>(), &initiatives.back()))
        pxqbench::Fail(err.Text());
    }
    std::vector<rudev::MasterTaskModel> tasks;
    for (const Value& v : parsed.AsM().Get("Tasks").Items()) {
      tasks.emplace_back();
      if (auto err = toolkit::DecodeValue(v, toolkit::TypeOf<rudev::MasterTaskModel>(), &tasks.back()))
        pxqbench::Fail(err.Text());
    }
    benchmark::DoNotOptimize(tasks);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Seeding and the first assembly and processing happen here, before anything is registered, so
  // they enter no measured time.
  Setup();
  benchmark::Initialize(&argc, argv);
  // Each side warm and the sides interleaved: three rounds of every part in turn, the fastest run of
  // each part counting.
  const std::pair<const char*, void (*)(benchmark::State&)> parts[] = {
      {"AssignRoute", AssignRoute},   {"AssignReads", AssignReads},     {"AssignBuild", AssignBuild},
      {"AssignJson", AssignJson},     {"ProcessRoute", ProcessRoute}, {"ProcessWrites", ProcessWrites},
      {"ProcessJson", ProcessJson}};
  // Gives 3 x 7 = 21 runs. Iterations(1) stops the library from choosing its own repeat count,
  // which would run one part many times in a row and undo the interleaving. The names in the table
  // are the keys used for every lookup in times below.
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, run] : parts) benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->Iterations(1);
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // A part without a time, for example one left out by a benchmark filter, reads as 0 ms, which is
  // why the divisions below are guarded. A time of 0.25 s becomes 250 ms.
  auto ms = [&](const char* name) { return 1000 * times.Seconds(name).value_or(0); };
  // Copied to long long because printf's %lld needs exactly that type, and int64_t is a plain long
  // on some platforms.
  const long long programmes = gProgrammes, tasks = gProgrammes * kMilestones * int64_t(kCodes.size());
  // The remainder is found by subtraction and not measured. The parts are timed in separate runs
  // and can add up to more than the route: 100 ms less 40, 30 and 35 would be -5, which is printed
  // as 0.
  if (auto r = times.Ratio("AssignRoute", "AssignReads"))
    std::printf("Non-ITO assembly of %lld programmes (%lld rows, %lld go-live tasks) against a register of %lld / the "
                "same reads on the client API: %.2f (target at most 2)\n"
                "  route %.1f ms; floor: the four store reads %.1f ms; where the rest goes: rows read and records built "
                "in memory %.1f ms, request and answer JSON written and parsed %.1f ms (%.2f x the reads with the "
                "reads), the remainder (session and rights reads, the data layer's decoding, loopback transfer) %.1f ms\n",
                programmes, programmes * kMilestones, tasks, static_cast<long long>(gRegister), *r, ms("AssignRoute"),
                ms("AssignReads"), ms("AssignBuild"), ms("AssignJson"),
                ms("AssignReads") > 0 ? (ms("AssignReads") + ms("AssignJson")) / ms("AssignReads") : 0,
                std::max(0.0, ms("AssignRoute") - ms("AssignReads") - ms("AssignBuild") - ms("AssignJson")));
  // Here the floor is the reads plus the JSON, without the building in memory. Reads of 40 ms and
  // JSON of 60 ms give a floor of 100 ms, or 2.50 x the reads, and a route of 120 ms is then 1.20
  // x its floor. Both times must be above zero, which also keeps the divisors from being zero.
  if (ms("AssignReads") > 0 && ms("AssignJson") > 0)
    std::printf("  the route's floor, the four reads and the two JSON texts the route must parse and write, %.1f ms: "
                "%.2f x the reads, above the target of 2; the route %.2f x its floor\n",
                ms("AssignReads") + ms("AssignJson"), (ms("AssignReads") + ms("AssignJson")) / ms("AssignReads"),
                ms("AssignRoute") / (ms("AssignReads") + ms("AssignJson")));
  // Printed only when both sides were timed. The remainder is worked out and held at zero in the
  // same way as for the assembly.
  if (auto r = times.Ratio("ProcessRoute", "ProcessWrites"))
    std::printf("Non-ITO processing of %lld initiatives and %lld go-live tasks / the same writes on the client API: "
                "%.2f (target at most 2)\n"
                "  route %.1f ms; floor: the upserts, tracker lookups and two removals %.1f ms; where the rest goes: "
                "the request's JSON written, parsed and decoded into records %.1f ms, the remainder (declared-keys "
                "encoding, session and rights reads, locks, loopback transfer) %.1f ms\n",
                programmes, tasks, *r, ms("ProcessRoute"), ms("ProcessWrites"), ms("ProcessJson"),
                std::max(0.0, ms("ProcessRoute") - ms("ProcessWrites") - ms("ProcessJson")));
  // The session works on the store in the server's folder, so it is closed before the server is
  // shut down.
  gRaw.Close();
  Server::Shutdown();
  return 0;
}
