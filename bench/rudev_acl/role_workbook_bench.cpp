// rud-ev's role workbook of 200 roles with 60 rights rows each, over loopback HTTP through the whole
// route (session check, rights gate, the roles' read, the one read of their rows, the permission texts,
// the workbook written and saved), set beside its floor measured in the same run and interleaved with
// it: the same two reads through the client API, decoded, and the same cells written and saved with the
// workbook layer, with the floor's parts printed beside the ratio. The rest of the route's time is the
// gates, the data layer's reads, the permission texts, the styled cells and the exclusive file create.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Both sizes can be overridden through the environment. They set the seeding, the fewest records
// the floor accepts and the printed line; the defaults make 200 * 60 = 12,000 rights rows.
const int kRoles = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_ROLES", 200));
const int kRowsPerRole = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_ROWS_PER_ROLE", 60));

// Used without making an object: the functions below call its members through the class name, and
// the using lines make them public so that free functions can reach them.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
};

rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
// Each run of the floor saves to this one path, whereas a workbook made by the route is removed
// after its run.
std::string gFloorFile;
// The cells the route writes per role, worked out once: the floor writes the same texts.
std::vector<std::vector<std::string>> gCells;

// The RB_ prefix matters, as the floor selects roles and rows by it: RoleOf(3) is "RB_BENCH3".
std::string RoleOf(int i) { return "RB_BENCH" + std::to_string(i); }

// The suite must be set up first because acl_ is read right after it, and the login comes after
// the account and its role have been added.
void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::acl_->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  std::vector<M> roles, rows;
  for (int i = 0; i < kRoles; ++i) {
    roles.push_back(M{{"_id", RoleOf(i)}, {"id", RoleOf(i)}, {"title", "Bench role " + std::to_string(i)},
                      {"enable", true}, {"applications", Value(List{Value("rud-ev")})}});
    std::string permissions;
    for (int r = 0; r < kRowsPerRole; ++r) {
      const std::string access = "RBBENCHITEM" + std::to_string(r);
      // Neighbouring rows alternate between two sets of rights, so the permission texts differ in
      // length. Role 0 gets "RBBENCHITEM0 : Create(G), Read(G,R), Delete(C)" for row 0 and
      // "RBBENCHITEM1 : Create(G,C), Read(G,R), Delete(C), Upload(R)" for row 1.
      const bool odd = (i + r) % 2;
      rows.push_back(M{{"_id", RoleOf(i) + "-" + std::to_string(r)}, {"roleid", RoleOf(i)}, {"accessid", access},
                       {"title", "Item " + std::to_string(r)}, {"url", "/rud-ev/x"}, {"parentid", ""},
                       {"allowstatus", true},
                       {"global", M{{"create", true}, {"read", true}, {"masked", false}}},
                       {"region", M{{"read", true}, {"upload", odd}}},
                       {"country", M{{"create", odd}, {"delete", true}}}});
      // G, R and C stand for the global, region and country maps of the row above. This text has
      // to be changed together with those maps, or the floor writes other cells than the rows
      // describe.
      permissions += access + " : Create(G" + std::string(odd ? ",C" : "") + "), Read(G,R), Delete(C)" +
                     std::string(odd ? ", Upload(R)" : "") + "\n";
    }
    // The order follows the floor's headings: the role without its RB_ prefix, an empty
    // description, then all permission lines in one cell, each ended by a newline.
    gCells.push_back({"BENCH" + std::to_string(i), "", permissions});
  }
  pxqbench::InsertAll(db.C("acl_groups"), roles);
  pxqbench::InsertAll(db.C("acl_accessibility"), rows);
  Server::AddRole("RB_BENCHADMIN", {"rud-ev"}, false);
  // The row belongs to a role that also starts with RB_, so the floor's prefix read returns it on
  // top of the 12,000 seeded rows.
  Server::InsertAcl("acl_accessibility", M{{"_id", "bench-configrole"}, {"roleid", "RB_BENCHADMIN"},
                                           {"accessid", "RBCONFIGROLE"}, {"allowstatus", true},
                                           {"global", M{{"read", true}}}});
  Server::AddAccount("benchadmin", {"RB_BENCHADMIN"});
  gBrowser = Server::Login("benchadmin");
  gFloorFile = pxqbench::TempFolder("rudev-role-workbook") + "/floor.xlsx";
}

void BM_Export(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/rud-ev/acl/exportxlsrolemanagemet", "{}");
    // The type is checked before AsM, so an answer that is not a JSON object is reported as a
    // failure with up to 200 characters of its body.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      return;
    }
    // Removing the file is kept out of the measured time. The overload with an error code does not
    // throw when the removal fails.
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove(Server::base_->DownloadPath + "/" + a.json.AsM().GetString("Data"), ec);
    state.ResumeTiming();
  }
}

// The floor's parts, summed over every iteration of the floor benchmark, in seconds.
struct Parts {
  double roles = 0, rows = 0, workbook = 0;
  // Counts the warm-up run too: the registered iterations give 1 + 3 * 2 = 7, and main divides the
  // sums by it.
  int64_t runs = 0;
} gParts;

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The cursor is read to its end before decoding, so the output can be reserved at its final size.
// Errors are reported through the benchmark state, not returned.
std::vector<M> ReadDecoded(const mongo::Collection& table, const M& filter, benchmark::State& state) {
  auto [cur, err] = table.Find(pxqbench::Encoded(Value(filter)));
  if (err) state.SkipWithError(err.Text().c_str());
  auto [docs, derr] = cur.All();
  if (derr) state.SkipWithError(derr.Text().c_str());
  std::vector<M> out;
  out.reserve(docs.size());
  for (const auto& d : docs) out.push_back(dalven::dbc::mongo::DecodeM(d));
  return out;
}

void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gDatabase);
  // Matches the prefix in any letter case, so "rb_x" counts as well. MongoDB cannot narrow such a
  // pattern to a tight index range, and that cost is part of both reads.
  const M retail{{"$regex", "^RB_"}, {"$options", "i"}};
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    std::vector<M> roles = ReadDecoded(db.C("acl_groups"), M{{"_id", retail}}, state);
    gParts.roles += Since(t);
    t = std::chrono::steady_clock::now();
    std::vector<M> rows = ReadDecoded(db.C("acl_accessibility"), M{{"roleid", retail}}, state);
    gParts.rows += Since(t);
    // A lower bound and not an equality, since the signed-in account's role carries the same
    // prefix. The check falls between two timed parts and is counted in neither.
    if (roles.size() < static_cast<size_t>(kRoles) || rows.size() < static_cast<size_t>(kRoles * kRowsPerRole))
      state.SkipWithError("the floor read too few records");

    // The cells come from gCells and not from the records just read, so composing the permission
    // texts is no part of the floor.
    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) state.SkipWithError(serr.Text().c_str());
    int c = 0;
    for (const char* cell : {"Application:PXQ RB", " ", "Run Date: 01/01/2027", " ", "User: benchadmin"})
      (void)sheet->Set(0, c++, std::string(cell), xlsx::kDefaultStyle);
    c = 0;
    for (const char* cell : {"Role", "Role Description", "Permissions"})
      (void)sheet->Set(1, c++, std::string(cell), xlsx::kDefaultStyle);
    // Rows count from 0 and the two heading rows take 0 and 1, so 200 roles fill rows 2 to 201.
    int r = 2;
    for (const auto& cells : gCells) {
      for (size_t i = 0; i < cells.size(); ++i) (void)sheet->Set(r, static_cast<int>(i), cells[i], xlsx::kDefaultStyle);
      ++r;
    }
    if (auto werr = book.Save(gFloorFile)) state.SkipWithError(werr.Text().c_str());
    gParts.workbook += Since(t);
    ++gParts.runs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Alternating short runs spreads any drift of the machine over both sides instead of loading it
  // onto one.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Export", BM_Export)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  // Given to the library as its display reporter, it collects the times that are looked up by
  // benchmark name below.
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Export", "BM_Floor");
  auto es = times.Seconds("BM_Export"), fs = times.Seconds("BM_Floor");
  if (r && es && fs) {
    // Avoids a division by zero when the floor has not completed a run. The parts are means while
    // the totals are the fastest runs, so the parts need not add up to the floor's time.
    const double runs = gParts.runs > 0 ? double(gParts.runs) : 1;
    std::printf("role workbook of %d roles with %d rights rows each: export %.1f ms, floor %.1f ms (fastest runs); "
                "the floor's parts as means over its runs: roles %.1f ms, rights rows %.1f ms, workbook %.1f ms; "
                "the rest of the export is the gates, the data layer's reads, the permission texts, the styled "
                "cells and the exclusive create; ratio %.2f (target at most 2.00)\n",
                kRoles, kRowsPerRole, *es * 1e3, *fs * 1e3, gParts.roles / runs * 1e3, gParts.rows / runs * 1e3,
                gParts.workbook / runs * 1e3, *r);
  }
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
