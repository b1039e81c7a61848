// web-cb's user workbook of 5,000 accounts over 200,000 audit-log rows, over loopback HTTP through the
// whole route (session check, rights gate, account read, the one grouped read of the latest log-ins, the
// workbook written and saved), set beside its floor measured in the same run and interleaved with it:
// the account read and the same grouped read through the client API, and the same rows written and
// saved with the workbook layer, with the floor's parts printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Times the account workbook's export against the same reads and writing done directly. Seed must
// run first: it fills the store and the globals gBrowser, gSession, gDatabase and gFloorFile,
// which the two benchmarks then use. main registers BM_Export and BM_Floor by turns under fixed
// names, and RunTimes gives back times and their ratio by those names. BM_Floor also adds its
// three parts to gParts, which main divides by the number of floor runs.
const int kAccounts = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_ACCOUNTS", 5000));
// Seed deals these rows to the accounts in turn, so by default each account has 200,000 / 5,000 =
// 40 log-ins. The deal takes the row number modulo kAccounts, which therefore has to be at least
// 1.
const int kLogRows = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_LOG_ROWS", 200000));

// The fixture's members are called here without an object, and the using-declarations make them
// reachable from the free functions below.
struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
};

webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
std::string gFloorFile;

// The join key of the seeded data: the same text is loginid in acl_users and userid in acl_log, so
// both must go through this function.
std::string Login(int i) { return "bench_" + std::to_string(i); }

void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::acl_->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  std::vector<M> accounts;
  accounts.reserve(kAccounts);
  for (int i = 0; i < kAccounts; ++i) {
    const std::string id = "bench-account-" + std::to_string(i);
    // Even accounts get CB_EDITOR and odd ones CB_VIEWER, after an RB_ group. The floor's ^CB_
    // pattern matches an array when one element does, so it selects every account seeded here.
    accounts.push_back(M{{"_id", id}, {"id", id}, {"loginid", Login(i)}, {"fullname", "Bench " + std::to_string(i)},
                         {"password", ""}, {"enable", true},
                         {"groups", Value(List{Value("RB_OTHER"), Value(i % 2 ? "CB_VIEWER" : "CB_EDITOR")})}});
  }
  pxqbench::InsertAll(db.C("acl_users"), accounts);
  std::vector<M> log;
  log.reserve(kLogRows);
  const toolkit::Time start = toolkit::Time::Date(2026, 1, 1);
  for (int r = 0; r < kLogRows; ++r) {
    // Rows lie one minute apart. By default account 0 owns rows 0, 5,000 and so on up to 195,000,
    // so its latest log-in is 135 days and 10 hours after the start.
    const toolkit::Time at = start.Add(toolkit::Duration{int64_t(r) * toolkit::Duration::Minute});
    // The time is stored as text, in UTC throughout, so that the greatest string the floor's $max
    // finds is also the latest instant.
    log.push_back(M{{"userid", Login(r % kAccounts)}, {"logintime", at.UTC().RFC3339Nano()}, {"module", ""}});
  }
  pxqbench::InsertAll(db.C("acl_log"), log);
  Server::InsertAcl("acl_accessibility", M{{"_id", "bench-configuser"}, {"roleid", "CB_BENCHADMIN"},
                                           {"accessid", "CONFIGUSER"}, {"allowstatus", true},
                                           {"global", M{{"read", true}}}});
  Server::AddAccount("benchadmin", {"CB_BENCHADMIN"});
  gBrowser = Server::Login("benchadmin");
  gFloorFile = pxqbench::TempFolder("webcb-user-workbook") + "/floor.xlsx";
}

void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/acl/exportxlsusermanagement", "{}");
    // The map test comes first, so AsM is reached only for an answer that is a map.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      return;
    }
    // Data names the file the export left in the download folder. It is deleted with the clock
    // stopped, so that files don't pile up between runs and the deletion isn't charged to the
    // export. The error_code overload keeps a failed removal from throwing.
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove(Server::base_->DownloadPath + "/" + a.json.AsM().GetString("Data"), ec);
    state.ResumeTiming();
  }
}

// The floor's parts, summed over every iteration of the floor benchmark, in seconds.
struct Parts {
  double accounts = 0, logins = 0, workbook = 0;
  int64_t runs = 0;
} gParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C("acl_users").Find(pxqbench::Encoded(Value(M{{"groups", M{{"$regex", "^CB_"}, {"$options", "i"}}}})));
    if (err) state.SkipWithError(err.Text().c_str());
    auto [users, uerr] = cur.All();
    std::vector<M> rows;
    rows.reserve(users.size());
    List ids;
    for (const auto& u : users) {
      M m = dalven::dbc::mongo::DecodeM(u);
      ids.push_back(m.Get("loginid"));
      rows.push_back(std::move(m));
    }
    gParts.accounts += Since(t);

    t = std::chrono::steady_clock::now();
    // The match limits the log to the selected accounts, and the group leaves one row per userid
    // with its greatest logintime: by default 200,000 rows become 5,000.
    std::vector<mongo::Document> stages{
        pxqbench::Encoded(Value(M{{"$match", M{{"userid", M{{"$in", Value(ids)}}}}}})),
        pxqbench::Encoded(Value(M{{"$group", M{{"_id", "$userid"}, {"logintime", M{{"$max", "$logintime"}}}}}}))};
    auto [agg, aerr] = db.C("acl_log").Aggregate(stages);
    if (aerr) state.SkipWithError(aerr.Text().c_str());
    auto [latest, lerr] = agg.All();
    std::map<std::string, std::string> latestOf;
    for (const auto& d : latest) {
      M m = dalven::dbc::mongo::DecodeM(d);
      latestOf[m.GetString("_id")] = m.GetString("logintime");
    }
    gParts.logins += Since(t);

    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    int r = 3;
    for (const M& u : rows) {
      int c = 0;
      // These five cells take columns 0 to 4 and leave c at 5, the column of the latest log-in.
      for (const std::string& cell : {u.GetString("id"), u.GetString("loginid"), u.GetString("id"),
                                      std::string("RB_OTHER,VIEWER"), std::string()})
        (void)sheet->Set(r, c++, cell, xlsx::kDefaultStyle);
      auto found = latestOf.find(u.GetString("loginid"));
      // The first ten characters of the stored time are its date, as 2026-05-16 from
      // 2026-05-16T10:00:00Z. An account without log rows gets no cell here.
      if (found != latestOf.end()) (void)sheet->Set(r, c, found->second.substr(0, 10), xlsx::kDefaultStyle);
      ++r;
    }
    if (auto werr = book.Save(gFloorFile)) state.SkipWithError(werr.Text().c_str());
    gParts.workbook += Since(t);
    ++gParts.runs;
    // A floor that read fewer accounts than were seeded would be too quick and inflate the ratio,
    // so it counts as failed. More are accepted, since other accounts may also hold a CB_ group.
    if (uerr || lerr || serr || rows.size() < static_cast<size_t>(kAccounts)) state.SkipWithError("the floor failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(1);
  // The warm run adds to gParts too, so the printed means of the parts cover 1 + 3 x 2 = 7 floor
  // runs, while the floor's own figure is its fastest run. The parts therefore need not add up to
  // it.
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  pxqbench::RunTimes times;
  gParts = Parts();
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Export", "BM_Floor");
  auto es = times.Seconds("BM_Export"), fs = times.Seconds("BM_Floor");
  // If a ratio or a time is absent, no line is printed.
  if (r && es && fs) {
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("user workbook of %d accounts over %d log rows: export %.1f ms, floor %.1f ms (fastest runs); "
                "the floor's parts as means over its runs: accounts %.1f ms, latest log-ins %.1f ms, workbook "
                "%.1f ms; ratio %.2f (target at most 2.00)\n",
                kAccounts, kLogRows, *es * 1e3, *fs * 1e3, gParts.accounts / runs * 1e3, gParts.logins / runs * 1e3,
                gParts.workbook / runs * 1e3, *r);
  }
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
