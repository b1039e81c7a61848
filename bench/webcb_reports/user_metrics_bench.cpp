// web-cb's user metrics report over 5,000 accounts of the application with 200,000 audit records, through
// the whole route (session check, rights gate, reads, workbook and save, JSON over loopback HTTP), set
// beside its floor measured in the same run and interleaved with it: the same reads through the client
// API (the accounts by their role prefix, the latest log-in of each in one grouped read, the titles of
// the roles they list) plus the same cells written with the workbook layer directly and the file saved;
// the floor's parts are printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_reports/report_bench.h"

namespace {

using namespace webcb_report_bench;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// With the defaults there are 40 audit records for each account, though Seed leaves part of them
// to logins that have no account.
const int64_t kAccounts = pxqbench::EnvInt("PXQ_BENCH_METRICS_ACCOUNTS", 5000);
const int64_t kRecords = pxqbench::EnvInt("PXQ_BENCH_METRICS_RECORDS", 200000);
constexpr int kRoles = 20;

// Accounts and audit records both take their login from here, which is what lets the report join
// the two.
std::string Login(int64_t i) { return "bench-user-" + std::to_string(i); }

// Roles, accounts and records are inserted through the session that StartServer opens, so that
// call stays first; the browser signs in once all the data is in place.
void Seed() {
  StartServer("CONFIGUSER");
  const auto db = gSession.DB(gAclDatabase);
  std::vector<M> groups;
  for (int g = 0; g < kRoles; ++g) {
    const std::string id = "CB_BENCH" + std::to_string(g);
    groups.push_back(M{{"_id", id}, {"id", id}, {"title", "Bench role " + std::to_string(g)}, {"enable", true}});
  }
  pxqbench::InsertAll(db.C("acl_groups"), groups);
  std::vector<M> users;
  // Each account lists two different roles, three apart and wrapping at 20: account 18 gets roles
  // 18 and 1. Every seventh account, beginning with the first, is disabled, so both status texts
  // appear in the report.
  for (int64_t i = 0; i < kAccounts; ++i)
    users.push_back(M{{"_id", "bench-u-" + std::to_string(i)}, {"id", "bench-u-" + std::to_string(i)},
                      {"loginid", Login(i)}, {"country", "NL"}, {"enable", i % 7 != 0},
                      {"groups", Value(List{Value("CB_BENCH" + std::to_string(i % kRoles)),
                                            Value("CB_BENCH" + std::to_string((i + 3) % kRoles))})}});
  pxqbench::InsertAll(db.C("acl_users"), users);
  const toolkit::Time start = toolkit::Time::Date(2019, 1, 1);
  for (int64_t batch = 0; batch < kRecords; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kRecords; ++i) {
      const toolkit::Time at = start.Add(toolkit::Duration{i * 60 * toolkit::Duration::Second});
      // Logins run a quarter past the accounts: with 5,000 accounts the modulus is 6,250, so each
      // login gets 32 of the 200,000 records and 40,000 belong to logins without an account. The
      // $match stage has to drop those.
      docs.push_back(M{{"_id", "bench-l-" + std::to_string(i)}, {"userid", Login(i % (kAccounts + kAccounts / 4))},
                       {"do", "Open Page"}, {"module", "Dashboard"}, {"logintime", Value(at)}, {"dateaccess", Value(at)},
                       {"sessionid", "bench-session"}});
    }
    pxqbench::InsertAll(db.C("acl_log"), docs);
  }
  gBrowser = Server::Login("benchadmin");
}

Parts gParts;
size_t gRouteFile = 0;

void BM_Route(benchmark::State& state) {
  ExportThroughRoute(state, "/web-cb/acl/getusermetricsreport", "{}", &gRouteFile);
}

// Accounts come first because they supply the keys for the other two reads: their logins select
// the audit records and their roles select the titles. Both results go into maps, so each row is
// then filled by lookup.
void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gAclDatabase);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C("acl_users").Find(Doc(M{{"groups", M{{"$regex", "^CB_.*$"}, {"$options", "i"}}}}));
    auto [accounts, ferr] = cur.All();
    List logins;
    // A set removes repeats, so the 10,000 role entries of 5,000 accounts come down to 20 ids in
    // the query for titles.
    std::set<std::string> listed;
    for (const auto& a : accounts) {
      logins.push_back(Value(Text(a, "loginid")));
      for (const auto& g : Strings(a, "groups")) listed.insert(g);
    }
    // Grouping in the database returns one row per login with its latest logintime, instead of all
    // its records. Login 0 owns records 0, 6,250 and so on up to 193,750, and only the time of
    // that last one comes back.
    auto [lcur, lerr] = db.C("acl_log").Aggregate(
        {Doc(M{{"$match", M{{"userid", M{{"$in", Value(logins)}}}}}}),
         Doc(M{{"$group", M{{"_id", "$userid"}, {"logintime", M{{"$max", "$logintime"}}}}}})});
    auto [latest, lferr] = lcur.All();
    std::map<std::string, toolkit::Time> last;
    for (const auto& l : latest) last[Text(l, "_id")] = DateOf(l, "logintime");
    auto [gcur, gerr] = db.C("acl_groups").Find(Doc(M{{"_id", M{{"$in", Value(List(listed.begin(), listed.end()))}}}}));
    auto [groups, gferr] = gcur.All();
    std::map<std::string, std::string> titles;
    for (const auto& g : groups) titles[Text(g, "_id")] = Text(g, "title");
    gParts.find += Since(t);
    t = std::chrono::steady_clock::now();
    Book b;
    const char* heads[] = {"Login ID", "BankId", "Roles", "Country", "Status", "Last Login"};
    // The heads go on row 2, leaving rows 0 and 1 unwritten, and accounts start on row 3.
    for (int c = 0; c < 6; ++c) b.sheet->Set(2, c, heads[c], b.bold);
    int r = 3;
    for (const auto& a : accounts) {
      const std::string login = Text(a, "loginid");
      std::string role;
      // Each role that has a title overwrites the one before, so the last such role is shown:
      // account 0 lists CB_BENCH0 and CB_BENCH3 and gets "Bench role 3". A role not found in the
      // titles leaves the earlier choice standing.
      for (const auto& g : Strings(a, "groups")) {
        auto found = titles.find(g);
        if (found != titles.end()) role = found->second;
      }
      b.sheet->Set(r, 0, login, b.plain);
      b.sheet->Set(r, 1, login, b.plain);
      b.sheet->Set(r, 2, role, b.plain);
      b.sheet->Set(r, 3, Text(a, "country"), b.plain);
      // An account without an enable value counts as disabled.
      b.sheet->Set(r, 4, a.GetBool("enable").value_or(false) ? "ENABLED" : "DISABLED", b.plain);
      // An account with no audit record is absent from the map, and its last cell is left unset.
      auto found = last.find(login);
      if (found != last.end()) b.sheet->Set(r, 5, appshared::ReportDate(found->second.Local(), "MDY", '/'), b.plain);
      ++r;
    }
    gParts.write += Since(t);
    // More accounts than were seeded are accepted, since the role prefix can also match others in
    // the store.
    if (err || ferr || lerr || lferr || gerr || gferr || accounts.size() < size_t(kAccounts))
      state.SkipWithError("the floor failed");
    Save(state, b, &gParts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::filesystem::create_directories(Server::base_->DownloadPath);
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  // With the warming pass, each side runs 1 + 3 × 2 = 7 times, alternating so that a drift in the
  // machine's speed touches both.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route", BM_Route)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // This report passes its own target of 3.0 in place of the default 2.0 used for the login
  // workbooks.
  PrintRatio(times, "BM_Route", "BM_Floor",
             "reads " + Ms(gParts.find, gParts.runs) + ", cells " + Ms(gParts.write, gParts.runs) + ", save " +
                 Ms(gParts.save, gParts.runs) + "; floor file " + std::to_string(gParts.bytes) + " bytes, route file " +
                 std::to_string(gRouteFile) + " bytes",
             "user metrics report (" + std::to_string(kAccounts) + " accounts, " + std::to_string(kRecords) +
                 " audit records)",
             3.0);
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
