// What rud-ev's report workbook benchmarks share: the in-process server with its signed-in reader of the
// reports (a rud-ev role with the Read right of "RBUSERAUDITTRAIL"), the client-API session the floors
// read through, the floors' common parts (bench/common/report_floor.h) over its download folder, the
// heading rows, one export through its route, and the printing of the floor's parts beside the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/report_floor.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_report_bench {

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::acl_;
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::AddRole;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

inline rudev_controllers_test::Browser gBrowser;
inline mongo::Session gSession;
inline std::string gAclDatabase;

// Starts the server and opens the floors' session onto the server's access-control store.
inline void StartServer() {
  Server::SetUpTestSuite();
  gAclDatabase = Server::acl_->Info()->Database;
  gSession = pxqbench::OpenSession(Server::acl_->Info()->Host);
  std::filesystem::create_directories(Server::base_->DownloadPath);
}

// The reader of the reports, signed in (after the seeding: its role is a retail one).
inline void SignInReader() {
  Server::AddRole("RB_RPTBENCH", {"rud-ev"}, false);
  Server::AddRights("RB_RPTBENCH", "RBUSERAUDITTRAIL", "/rud-ev/acl/default", toolkit::M{{"read", true}}, toolkit::M(),
                    toolkit::M());
  Server::AddAccount("rptbench", {"RB_RPTBENCH"});
  gBrowser = Server::Login("rptbench");
}

using pxqbench::reports::Book;
using pxqbench::reports::DateOf;
using pxqbench::reports::Doc;
using pxqbench::reports::Ms;
using pxqbench::reports::Parts;
using pxqbench::reports::Since;
using pxqbench::reports::Strings;
using pxqbench::reports::Text;

// The title row of five cells and the header row (row 3), bold.
inline void Heading(Book& b, const std::vector<std::string>& title, const std::vector<std::string>& headers) {
  for (size_t c = 0; c < title.size(); ++c) b.sheet->Set(0, static_cast<int>(c), title[c], b.bold);
  for (size_t c = 0; c < headers.size(); ++c) b.sheet->Set(2, static_cast<int>(c), headers[c], b.bold);
}

// Saves the floor's workbook into the download folder, counting the save and the file's size.
inline void Save(benchmark::State& state, Book& b, Parts* parts) {
  pxqbench::reports::SaveFloor(state, b, parts, Server::base_->DownloadPath);
}

// Each iteration asks the route for its workbook, keeps the saved file's size and removes the file.
inline void ExportThroughRoute(benchmark::State& state, const std::string& route, const std::string& body,
                               size_t* bytes) {
  pxqbench::reports::ExportThroughRoute(
      state, [&] { return Server::Post(gBrowser, route, body); }, Server::base_->DownloadPath, bytes);
}

// Registers the two sides, warmed once and then interleaved, runs them and prints the ratio line: the
// route's and the floor's fastest times, the floor's parts (means, with the reads' own split from
// `reads`), the rest of the route's time and the ratio against the target.
inline void RunAndPrint(void (*route)(benchmark::State&), void (*floor)(benchmark::State&), const Parts& parts,
                        const size_t& routeBytes, const std::string& what, const std::string& rest,
                        const std::function<std::string()>& reads, double target = 2.0) {
  benchmark::RegisterBenchmark("BM_Route", route)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_Floor", floor)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Route", route)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Floor", floor)->Unit(benchmark::kMillisecond)->Iterations(2);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_Route", "BM_Floor");
  auto rs = times.Seconds("BM_Route"), fs = times.Seconds("BM_Floor");
  if (!r || !rs || !fs) return;
  std::printf("%s: route %.1f ms, floor %.1f ms (fastest runs); the floor's parts as means: reads %s (%s), cells %s, "
              "save %s (floor file %zu bytes, route file %zu bytes); the rest of the route (%s) %.1f ms; ratio %.2f "
              "(target at most %.2f)\n",
              what.c_str(), *rs * 1e3, *fs * 1e3, Ms(parts.find, parts.runs).c_str(), reads().c_str(),
              Ms(parts.write, parts.runs).c_str(),
              Ms(parts.save, parts.runs).c_str(), parts.bytes, routeBytes, rest.c_str(), (*rs - *fs) * 1e3, *r, target);
}

}  // namespace rudev_report_bench
