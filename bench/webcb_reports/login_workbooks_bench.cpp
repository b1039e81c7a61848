// web-cb's two login activity workbooks: the sessions workbook over 100,000 sessions of 500 users of the
// application and the log workbook of one session of 20,000 audit records, each through the whole route
// (session check, rights gate, the scope read, the query, workbook and save, JSON over loopback HTTP).
// Each is set beside its floor measured in the same run and interleaved with it: the same finds through
// the client API plus writing the same cells with the workbook layer directly and saving the file; the
// floor's parts are printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/report_workbook.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_reports/report_bench.h"

namespace {

using namespace webcb_report_bench;
using toolkit::M;
using toolkit::Value;

// EnvInt is read while the program's globals are initialised, so a size has to be set in the
// environment before the process starts. Seed, the floors' size checks and the printed labels then
// all work from the same value.
const int64_t kSessions = pxqbench::EnvInt("PXQ_BENCH_SESSIONS", 100000);
const int64_t kActions = pxqbench::EnvInt("PXQ_BENCH_SESSION_ACTIONS", 20000);
// Session i goes to user i % 500, so the default 100,000 sessions give each user 200.
constexpr int kUsers = 500;

// Seed creates this id as session 0, which belongs to bench_0, and stamps it on every audit
// record, so the log workbook's query selects the whole seeded log.
const std::string kSession = "bench-s-0";

// StartServer has to come first because it fills gSession and gAclDatabase, which the inserts
// below use, and adds the account that signs in at the end. The documents go straight into the
// store through the client API, not through the server's routes.
void Seed() {
  StartServer("APPLICATIONAUDITTRAIL");
  const auto db = gSession.DB(gAclDatabase);
  std::vector<M> users;
  for (int i = 0; i < kUsers; ++i)
    users.push_back(M{{"_id", "bench-u-" + std::to_string(i)}, {"loginid", "bench_" + std::to_string(i)},
                      {"groups", Value(toolkit::List{Value("CB_VIEW")})}});
  // The CB_VIEW role matters: the sessions floor picks its users by the prefix CB_, so users
  // without such a role would drop out together with their sessions.
  pxqbench::InsertAll(db.C("acl_users"), users);
  const toolkit::Time start = toolkit::Time::Date(2017, 1, 1);
  // Batches of 10,000 bound the memory held at once. The inner loop's second condition cuts the
  // last batch short: 25,000 sessions would go in as 10,000, 10,000 and 5,000.
  for (int64_t batch = 0; batch < kSessions; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kSessions; ++i) {
      // Sessions start one minute apart, so no two seeded ones share a created time and the
      // newest-first sort has a single order for them. The default 100,000 span a little over 69
      // days, and each expires an hour after it starts.
      const toolkit::Time at = start.Add(toolkit::Duration{i * toolkit::Duration::Minute});
      const std::string id = "bench-s-" + std::to_string(i);
      docs.push_back(M{{"_id", id}, {"id", id}, {"loginid", "bench_" + std::to_string(i % kUsers)}, {"country", "NL"},
                       {"group", "CB_VIEW"}, {"created", Value(at)},
                       {"expired", Value(at.Add(toolkit::Duration{toolkit::Duration::Hour}))}});
    }
    pxqbench::InsertAll(db.C("acl_sessions"), docs);
  }
  // These records are one second apart, again for a definite sort order; 20,000 of them cover 5
  // hours, 33 minutes and 20 seconds. The number in oldvalue keeps the cell texts from all being
  // equal.
  for (int64_t batch = 0; batch < kActions; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kActions; ++i)
      docs.push_back(M{{"_id", "bench-a-" + std::to_string(i)}, {"userid", "bench_0"}, {"do", "open page"},
                       {"module", "Dashboard"}, {"whatchanged", "Title"}, {"oldvalue", "old value " + std::to_string(i)},
                       {"newvalue", "new value"}, {"dateaccess", Value(start.Add(toolkit::Duration{i * toolkit::Duration::Second}))},
                       {"sessionid", kSession}, {"requesturi", "/web-cb/dashboard/default"}, {"sources", "web"}});
    pxqbench::InsertAll(db.C("acl_log"), docs);
  }
  gBrowser = Server::Login("benchadmin");
}

// The parts add up over every run of their floor, the warming one included, so they mean something
// only when divided by the run count, as Print does.
Parts gSessionParts, gLogParts;
size_t gSessionFile = 0, gLogFile = 0;

void BM_SessionsRoute(benchmark::State& state) {
  ExportThroughRoute(state, "/web-cb/acl/exportxlsuserloginactivity", "{}", &gSessionFile);
}

// This must stay below kSession: globals in one source file are initialised in order of
// definition, and the body copies that id. The two times are those Seed gives session 0, midnight
// on 1 January 2017 and one hour later.
const std::string kLogBody = toolkit::Jsonify(Value(M{{"Id", kSession}, {"LoginId", "bench_0"}, {"Created", "20170101000000"},
                                                      {"Expired", "20170101010000"}}));
void BM_LogRoute(benchmark::State& state) {
  ExportThroughRoute(state, "/web-cb/acl/exportxlsuserloginactivitylog", kLogBody, &gLogFile);
}

// Two reads feed the sheet: the login ids of users holding a CB_ role, then the sessions of those
// logins, newest first. The steady clock is restarted between reading and writing, so each part
// counts its own work only.
void BM_SessionsFloor(benchmark::State& state) {
  const auto db = gSession.DB(gAclDatabase);
  const auto layout = appshared::kShortMonthLongDate;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    mongo::FindOptions logins;
    // Only the login id is needed to build the $in list, so the projection keeps the other user
    // fields off the wire.
    logins.projection = Doc(M{{"loginid", 1}});
    auto [ucur, uerr] = db.C("acl_users").Find(Doc(M{{"groups", M{{"$regex", "^CB_"}, {"$options", "i"}}}}), logins);
    auto [users, uaerr] = ucur.All();
    toolkit::List ids;
    for (const auto& u : users) ids.emplace_back(Text(u, "loginid"));
    mongo::FindOptions newest;
    newest.sort = Doc(M{{"created", -1}});
    auto [cur, err] = db.C("acl_sessions").Find(Doc(M{{"loginid", M{{"$in", Value(ids)}}}}), newest);
    auto [docs, ferr] = cur.All();
    // The find part is booked after both cursors have been read to the end, so it includes
    // fetching the documents and not just sending the queries.
    gSessionParts.find += Since(t);
    // The count is a lower bound, so sessions beyond the seeded ones are accepted, while the log
    // floor below demands an exact number.
    if (uerr || uaerr || err || ferr || docs.size() < size_t(kSessions)) state.SkipWithError("the floor's find failed");
    t = std::chrono::steady_clock::now();
    Book b;
    const char* heads[] = {"Session Id", "Login Id", "Last Login", "Expired Date"};
    for (int c = 0; c < 4; ++c) b.sheet->Set(0, c, heads[c], b.bold);
    int r = 1;
    for (const auto& s : docs) {
      b.sheet->Set(r, 0, Text(s, "id"), b.plain);
      b.sheet->Set(r, 1, Text(s, "loginid"), b.plain);
      // Dates are written in local time, unlike the usage export's floor, which writes UTC.
      b.sheet->Set(r, 2, appshared::LongDateTime(DateOf(s, "created").Local(), layout), b.plain);
      b.sheet->Set(r, 3, appshared::LongDateTime(DateOf(s, "expired").Local(), layout), b.plain);
      ++r;
    }
    // The cell time is booked before Save, which counts its own time into the same parts.
    gSessionParts.write += Since(t);
    Save(state, b, &gSessionParts);
  }
}

// One find by session id supplies all the rows. The label block above them is written with empty
// values, since this floor reads neither the user nor the session.
void BM_LogFloor(benchmark::State& state) {
  const auto db = gSession.DB(gAclDatabase);
  const auto layout = appshared::kShortMonthLongDate;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    mongo::FindOptions newest;
    newest.sort = Doc(M{{"dateaccess", -1}});
    auto [cur, err] = db.C("acl_log").Find(Doc(M{{"sessionid", kSession}}), newest);
    auto [docs, ferr] = cur.All();
    gLogParts.find += Since(t);
    if (err || ferr || docs.size() != size_t(kActions)) state.SkipWithError("the floor's find failed");
    t = std::chrono::steady_clock::now();
    Book b;
    const std::string labels[] = {"Session Id", "Login Id", "Full Name", "Country", "User Role(s)", "Last Login",
                                  "Expired Date", ""};
    // Rows 0 to 7 hold the label block, the last of them blank as a spacer. The column heads
    // therefore sit on row 8 and the records start on row 9, so 20,000 records end on row 20,008.
    for (int r = 0; r < 8; ++r) {
      b.sheet->Set(r, 0, labels[r], b.bold);
      b.sheet->Set(r, 1, "", b.plain);
    }
    const char* heads[] = {"Action", "What Changed", "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
    for (int c = 0; c < 7; ++c) b.sheet->Set(8, c, heads[c], b.bold);
    int r = 9;
    for (const auto& a : docs) {
      // Only the action and the old and new values go through title casing; the other texts are
      // written as stored.
      b.sheet->Set(r, 0, appshared::reports::ReportTitleCase(Text(a, "do")), b.plain);
      b.sheet->Set(r, 1, Text(a, "whatchanged"), b.plain);
      b.sheet->Set(r, 2, appshared::reports::ReportTitleCase(Text(a, "oldvalue")), b.plain);
      b.sheet->Set(r, 3, appshared::reports::ReportTitleCase(Text(a, "newvalue")), b.plain);
      b.sheet->Set(r, 4, appshared::LongDateTime(DateOf(a, "dateaccess").Local(), layout), b.plain);
      b.sheet->Set(r, 5, Text(a, "requesturi"), b.plain);
      b.sheet->Set(r, 6, Text(a, "sources"), b.plain);
      ++r;
    }
    gLogParts.write += Since(t);
    Save(state, b, &gLogParts);
  }
}

// PrintRatio returns without printing if either benchmark has no time, so a missing line means a
// side did not produce a result. No target is passed, which leaves its default of 2.0.
void Print(const pxqbench::RunTimes& times, const char* route, const char* floor, const Parts& p, size_t routeFile,
           const std::string& what) {
  PrintRatio(times, route, floor,
             "find " + Ms(p.find, p.runs) + ", cells " + Ms(p.write, p.runs) + ", save " + Ms(p.save, p.runs) +
                 "; floor file " + std::to_string(p.bytes) + " bytes, route file " + std::to_string(routeFile) +
                 " bytes",
             what);
}

}  // namespace

// Seed runs before registration because the benchmarks need the server, the store session and the
// signed-in browser, and because the download path is read from the server's settings.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::filesystem::create_directories(Server::base_->DownloadPath);
  // Warm both sides once, then interleave them.
  for (int round = 0; round < 4; ++round) {
    // Benchmarks run in the order registered, which is what alternates route and floor. Over the
    // four rounds each sessions benchmark runs 4 times, and each log benchmark 1 + 3 + 3 + 3 = 10
    // times. The names must match the strings given to Print, which looks the times up by them.
    benchmark::RegisterBenchmark("BM_SessionsRoute", BM_SessionsRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_SessionsFloor", BM_SessionsFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_LogRoute", BM_LogRoute)->Unit(benchmark::kMillisecond)->Iterations(round ? 3 : 1);
    benchmark::RegisterBenchmark("BM_LogFloor", BM_LogFloor)->Unit(benchmark::kMillisecond)->Iterations(round ? 3 : 1);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  Print(times, "BM_SessionsRoute", "BM_SessionsFloor", gSessionParts, gSessionFile,
        "sessions workbook (" + std::to_string(kSessions) + " sessions)");
  Print(times, "BM_LogRoute", "BM_LogFloor", gLogParts, gLogFile,
        "log workbook (one session of " + std::to_string(kActions) + " actions)");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
