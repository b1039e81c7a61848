// What web-cb's report benchmarks share: the in-process server with its signed-in administrator, the
// client-API session the floors read through, the floors' common parts (bench/common/report_floor.h) over
// its download folder, one export through its route, and the printing of the floor's parts.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/ratio.h"
#include "common/report_floor.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace webcb_report_bench {

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

inline webcb_controllers_test::Browser gBrowser;
inline mongo::Session gSession;
inline std::string gAclDatabase;

// Starts the server, grants the administrator role the one access and opens the floors' session onto the
// server's store.
inline void StartServer(const std::string& accessID) {
  Server::SetUpTestSuite();
  Server::InsertAcl("acl_accessibility", toolkit::M{{"_id", "bench-" + accessID}, {"roleid", "CB_ADMIN"},
                                                    {"accessid", accessID}, {"allowstatus", true},
                                                    {"global", toolkit::M{{"read", true}}}});
  Server::AddAccount("benchadmin", {"CB_ADMIN"});
  const auto info = Server::base_->AclCtx->Connection->Info();
  gAclDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
}

using pxqbench::reports::Book;
using pxqbench::reports::DateOf;
using pxqbench::reports::Doc;
using pxqbench::reports::Ms;
using pxqbench::reports::Parts;
using pxqbench::reports::Since;
using pxqbench::reports::Strings;
using pxqbench::reports::Text;

// Saves the floor's workbook into the download folder, counting the save and the file's size into its
// parts.
inline void Save(benchmark::State& state, Book& b, Parts* parts) {
  pxqbench::reports::SaveFloor(state, b, parts, Server::base_->DownloadPath);
}

// Each iteration asks the route for its workbook, keeps the saved file's size and removes the file.
inline void ExportThroughRoute(benchmark::State& state, const std::string& route, const std::string& body,
                               size_t* bytes) {
  pxqbench::reports::ExportThroughRoute(
      state, [&] { return Server::Post(gBrowser, route, body); }, Server::base_->DownloadPath, bytes);
}

// One line: the route's and the floor's mean times, the floor's parts and the ratio against its target.
inline void PrintRatio(const pxqbench::RunTimes& times, const char* route, const char* floor, const std::string& parts,
                       const std::string& what, double target = 2.0) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  std::printf("%s: route %.1f ms, floor %.1f ms (%s), ratio %.2f (target at most %.2f)\n", what.c_str(), *rs * 1e3,
              *fs * 1e3, parts.c_str(), *r, target);
}

}  // namespace webcb_report_bench
