// rud-ev's user workbooks over loopback HTTP through the whole route (session check, rights gate, reads,
// workbook written and saved), each set beside its floor measured in the same run and interleaved with
// it:
//   - the user report of 2,000 retail users over 100,000 audit-log rows beside the account read and the
//     one grouped read of the latest log-ins through the client API, and the same rows written and saved
//     with the workbook layer;
//   - the login activity of 50,000 sessions of those users beside the account read, the session read in
//     the route's order through the client API, and the same seven cells per session (the long times
//     included) written and saved with the workbook layer.
// The floor's parts are printed beside each ratio; the rest of a route's time is the session and rights
// gates, the data layer's decoding, the report's styles and the loopback HTTP.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "apps/shared/report_workbook.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// With the defaults each user gets 100,000 / 2,000 = 50 log rows and 50,000 / 2,000 = 25 sessions,
// because both are dealt out in turn.
const int kUsers = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_USERS", 2000));
const int kLogRows = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_LOG_ROWS", 100000));
const int kSessions = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_SESSIONS", 50000));

// Gives the free functions public access to the fixture's static members; it is used through its
// name and not as an object.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRole;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
  using ServerTest::base_;
};

rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
// Both floors write to this path. They can share it because the benchmarks run one after another.
std::string gFloorFile;

std::string LoginOf(int i) { return "bench_" + std::to_string(i); }

// The suite is set up before acl_ is asked for the host and database, and the login follows the
// account it needs. The floors read through gSession from the database that is filled here.
void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::acl_->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  std::vector<M> users;
  users.reserve(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    const std::string id = "bench-user-" + std::to_string(i);
    // The first group puts every user under the retail prefix. The second is CB_VIEWER for odd
    // users and RB_OTHER for even ones; a user with two matching groups is still returned once.
    users.push_back(M{{"_id", id}, {"id", id}, {"loginid", LoginOf(i)}, {"fullname", "Bench " + std::to_string(i)},
                      {"password", "hash"}, {"enable", true}, {"logintype", int64_t{0}},
                      {"groups", Value(List{Value("RB_BENCHVIEW"), Value(i % 2 ? "CB_VIEWER" : "RB_OTHER")})}});
  }
  pxqbench::InsertAll(db.C("acl_users"), users);
  // A fixed start instead of the current time gives the same dates in each run of the program.
  const toolkit::Time start = toolkit::Time::Date(2026, 1, 1);
  std::vector<M> log;
  log.reserve(kLogRows);
  // Row r belongs to user r % kUsers and lies r minutes after the start, so a user's highest row
  // is the latest log-in. For user 5 with the defaults that is row 98,005, which is 68 days, 1
  // hour and 25 minutes after the start.
  for (int r = 0; r < kLogRows; ++r)
    log.push_back(M{{"userid", LoginOf(r % kUsers)},
                    {"logintime", Value(start.Add(toolkit::Duration{int64_t(r) * toolkit::Duration::Minute}))},
                    {"module", "Dashboard"}, {"do", "Open Page"}});
  pxqbench::InsertAll(db.C("acl_log"), log);
  std::vector<M> sessions;
  sessions.reserve(kSessions);
  for (int s = 0; s < kSessions; ++s) {
    // Each session starts seven minutes after the one before, so no two share a creation time and
    // sorting by it gives one definite order. The index is widened to 64 bits before it is
    // multiplied.
    const toolkit::Time created = start.Add(toolkit::Duration{int64_t(s) * 7 * toolkit::Duration::Minute});
    const int u = s % kUsers;
    // Users 0, 3, 6 and so on have an empty region in their sessions, which makes the floor's
    // GLOBAL case occur for about a third of the rows.
    sessions.push_back(M{{"_id", "bench-session-" + std::to_string(s)}, {"loginid", LoginOf(u)},
                         {"fullname", "Bench " + std::to_string(u)}, {"country", "Indonesia"},
                         {"region", u % 3 ? "ASIA" : ""}, {"group", "RB_BENCHVIEW"}, {"created", Value(created)},
                         {"expired", Value(created.Add(toolkit::Duration{2 * toolkit::Duration::Hour}))}});
  }
  pxqbench::InsertAll(db.C("acl_sessions"), sessions);
  Server::InsertAcl("acl_accessibility", M{{"_id", "bench-configuser"}, {"roleid", "RB_BENCHADMIN"},
                                           {"accessid", "RBCONFIGUSER"}, {"allowstatus", true},
                                           {"global", M{{"read", true}}}});
  Server::AddRole("RB_BENCHADMIN", {"rud-ev"}, false);
  Server::AddAccount("benchadmin", {"RB_BENCHADMIN"});
  gBrowser = Server::Login("benchadmin");
  gFloorFile = pxqbench::TempFolder("rudev-user-workbooks") + "/floor.xlsx";
}

// The common loop of both routes. A failed answer ends the benchmark at once, because without a
// file name there is nothing to remove.
void Export(benchmark::State& state, const char* route) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, std::string("/rud-ev/acl/") + route, "{}");
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      return;
    }
    // The clock is stopped while the new workbook is deleted, and a failed deletion goes into ec
    // instead of throwing.
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove(Server::base_->DownloadPath + "/" + a.json.AsM().GetString("Data"), ec);
    state.ResumeTiming();
  }
}
void BM_UserReport(benchmark::State& state) { Export(state, "exportxlsusermanagement"); }
void BM_LoginActivity(benchmark::State& state) { Export(state, "downloadallexcel"); }

// The floors' parts, summed over every iteration of each floor benchmark, in seconds.
struct Parts {
  // What the middle field holds depends on the floor: the grouped read of the log for the user
  // report, the session read for the login activity. Print gets the matching label from main.
  double users = 0, second = 0, workbook = 0;
  int64_t runs = 0;
} gReportParts, gActivityParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The retail users, decoded, and their login ids.
std::vector<M> ReadRetailUsers(benchmark::State& state, List* ids) {
  // Appends to ids without clearing it, so a caller has to pass a valid pointer to an empty list.
  // Both floors make a new list in each iteration.
  const auto db = gSession.DB(gDatabase);
  auto [cur, err] = db.C("acl_users").Find(pxqbench::Encoded(Value(M{{"groups", M{{"$regex", "^RB_"}, {"$options", "i"}}}})));
  if (err) state.SkipWithError(err.Text().c_str());
  auto [docs, derr] = cur.All();
  if (derr) state.SkipWithError(derr.Text().c_str());
  std::vector<M> rows;
  rows.reserve(docs.size());
  for (const auto& d : docs) {
    M m = dalven::dbc::mongo::DecodeM(d);
    // The login id must be taken before the record is moved into rows on the next line.
    ids->push_back(m.Get("loginid"));
    rows.push_back(std::move(m));
  }
  return rows;
}

void BM_UserReportFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    List ids;
    std::vector<M> rows = ReadRetailUsers(state, &ids);
    gReportParts.users += Since(t);

    t = std::chrono::steady_clock::now();
    // The wanted ids once each, in order, as the route asks for them.
    std::set<std::string> wanted;
    for (const Value& id : ids) wanted.insert(id.Str());
    List sorted;
    for (const std::string& id : wanted) sorted.push_back(Value(id));
    // Filtering comes first, so only rows of wanted users reach the grouping. The server then
    // returns one document per user, about 2,000 instead of 100,000 log rows.
    std::vector<mongo::Document> stages{
        pxqbench::Encoded(Value(M{{"$match", M{{"userid", M{{"$in", Value(sorted)}}}}}})),
        pxqbench::Encoded(Value(M{{"$group", M{{"_id", "$userid"}, {"logintime", M{{"$max", "$logintime"}}}}}}))};
    auto [agg, aerr] = db.C("acl_log").Aggregate(stages);
    if (aerr) state.SkipWithError(aerr.Text().c_str());
    auto [latest, lerr] = agg.All();
    // A user without log rows has no entry here, and the lookup further down then leaves that
    // user's date cell unwritten.
    std::map<std::string, Value> latestOf;
    for (const auto& d : latest) {
      M m = dalven::dbc::mongo::DecodeM(d);
      latestOf[m.GetString("_id")] = m.Get("logintime");
    }
    gReportParts.second += Since(t);

    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    // Rows count from 0; the floor leaves the first three empty and starts its data in the fourth.
    int r = 3;
    for (const M& u : rows) {
      int c = 0;
      // The five texts fill columns 0 to 4 and leave c at 5 for the latest log-in. The roles are a
      // fixed text, so turning groups into names costs the floor nothing.
      for (const std::string& cell : {u.GetString("id"), u.GetString("loginid"), u.GetString("id"),
                                      std::string("BENCHVIEW,OTHER"), std::string()})
        (void)sheet->Set(r, c++, cell, xlsx::kDefaultStyle);
      auto found = latestOf.find(u.GetString("loginid"));
      // The type is tested before AsTime, so a stored value that is not a date gives no cell.
      if (found != latestOf.end() && found->second.IsTime())
        (void)sheet->Set(r, c, appshared::ReportDate(found->second.AsTime().Local(), "MDY", '/'), xlsx::kDefaultStyle);
      ++r;
    }
    if (auto werr = book.Save(gFloorFile)) state.SkipWithError(werr.Text().c_str());
    gReportParts.workbook += Since(t);
    ++gReportParts.runs;
    // These failures are gathered after the timed parts. The row count is a lower bound because
    // the administrator's RB_ role makes that account a retail user too.
    if (lerr || serr || rows.size() < static_cast<size_t>(kUsers)) state.SkipWithError("the floor failed");
  }
}

void BM_LoginActivityFloor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  const appshared::LongDateLayout layout{true, true, true};
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    List ids;
    // Just the login ids are wanted here. The decoded records are dropped, but their decoding
    // still counts in the users part.
    ReadRetailUsers(state, &ids);
    gActivityParts.users += Since(t);

    t = std::chrono::steady_clock::now();
    mongo::FindOptions options;
    // Newest first: -1 is MongoDB's descending order. Without it the floor would be spared the
    // sorting that the route asks for.
    options.sort = pxqbench::Encoded(Value(M{{"created", int64_t{-1}}}));
    // The ids go in as they were read, because neither their order nor a repeated id changes what
    // $in matches.
    auto [cur, err] = db.C("acl_sessions").Find(pxqbench::Encoded(Value(M{{"loginid", M{{"$in", Value(ids)}}}})), options);
    if (err) state.SkipWithError(err.Text().c_str());
    auto [docs, derr] = cur.All();
    std::vector<M> sessions;
    sessions.reserve(docs.size());
    for (const auto& d : docs) sessions.push_back(dalven::dbc::mongo::DecodeM(d));
    gActivityParts.second += Since(t);

    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    // Data begins in the second row, so 50,000 sessions fill rows 1 to 50,000 counted from 0.
    int r = 1;
    for (const M& s : sessions) {
      int c = 0;
      const std::string region = s.GetString("region");
      // Seven texts for columns 0 to 6. An empty region becomes GLOBAL, the role is a fixed text,
      // and both times are converted to local time before they are formatted.
      for (const std::string& cell :
           {s.GetString("loginid"), s.GetString("fullname"), region.empty() ? std::string("GLOBAL") : region,
            s.GetString("country"), std::string("BENCHVIEW"),
            appshared::LongDateTime(s.Get("created").AsTime().Local(), layout),
            appshared::LongDateTime(s.Get("expired").AsTime().Local(), layout)})
        (void)sheet->Set(r, c++, cell, xlsx::kDefaultStyle);
      ++r;
    }
    if (auto werr = book.Save(gFloorFile)) state.SkipWithError(werr.Text().c_str());
    gActivityParts.workbook += Since(t);
    ++gActivityParts.runs;
    if (derr || serr || sessions.size() < static_cast<size_t>(kSessions)) state.SkipWithError("the floor failed");
  }
}

// Prints nothing when the ratio or either time is absent. The names must equal the registered
// ones, as the times are looked up by them.
void Print(const pxqbench::RunTimes& times, const char* what, const char* route, const char* floor, const Parts& p,
           const char* secondPart, double target) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  // Keeps the division valid when the floor has no finished run. These means include the warm-up
  // run, unlike a fastest time, so the parts can add up to more than the printed floor.
  const double runs = p.runs > 0 ? double(p.runs) : 1;
  std::printf("%s: route %.1f ms, floor %.1f ms (fastest runs); the floor's parts as means over its runs: users "
              "%.1f ms, %s %.1f ms, workbook %.1f ms; ratio %.2f (target at most %.2f)\n",
              what, *rs * 1e3, *fs * 1e3, p.users / runs * 1e3, secondPart, p.second / runs * 1e3,
              p.workbook / runs * 1e3, *r, target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm each side once, then interleave them.
  for (auto [route, floor] : {std::pair{&BM_UserReport, &BM_UserReportFloor}, std::pair{&BM_LoginActivity, &BM_LoginActivityFloor}}) {
    // The pair holds bare function pointers, so comparing the route's pointer is what selects the
    // names for registration.
    const bool report = route == &BM_UserReport;
    const char* routeName = report ? "BM_UserReport" : "BM_LoginActivity";
    const char* floorName = report ? "BM_UserReportFloor" : "BM_LoginActivityFloor";
    benchmark::RegisterBenchmark(routeName, route)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark(floorName, floor)->Unit(benchmark::kMillisecond)->Iterations(1);
    // Route and floor alternate inside a pair, and the user report's runs all come before those of
    // the login activity. Each side gets 1 + 3 * 2 = 7 runs.
    for (int round = 0; round < 3; ++round) {
      benchmark::RegisterBenchmark(routeName, route)->Unit(benchmark::kMillisecond)->Iterations(2);
      benchmark::RegisterBenchmark(floorName, floor)->Unit(benchmark::kMillisecond)->Iterations(2);
    }
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The longest text, with two numbers of full int width, stays under 70 characters, and snprintf
  // would cut a longer one instead of overrunning the buffer.
  char report[96], activity[96];
  std::snprintf(report, sizeof report, "user report of %d retail users over %d log rows", kUsers, kLogRows);
  std::snprintf(activity, sizeof activity, "login activity of %d sessions", kSessions);
  // The targets are only printed for the reader; the exit code stays 0 whatever the ratio is.
  Print(times, report, "BM_UserReport", "BM_UserReportFloor", gReportParts, "latest log-ins", 2.0);
  Print(times, activity, "BM_LoginActivity", "BM_LoginActivityFloor", gActivityParts, "sessions", 3.0);
  // Comes after the last use of the server, since both routes post to it during the benchmarks.
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
