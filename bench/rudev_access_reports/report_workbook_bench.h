// What rud-ev's report workbook benchmarks share: the in-process server with its signed-in reader of the
// reports (a rud-ev role with the Read right of "RBUSERAUDITTRAIL"), the client-API session the floors
// read through, reading fields back from found documents, a workbook with the reports' two Calibri
// styles, one export through its route, and the printing of the floor's parts beside the ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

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

inline mongo::Document Doc(const toolkit::M& m) { return pxqbench::Encoded(toolkit::Value(m)); }

inline double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

inline std::string Text(const mongo::Document& d, const char* key) { return d.GetString(key).value_or(std::string()); }

inline toolkit::Time DateOf(const mongo::Document& d, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, d.Bson(), key) && BSON_ITER_HOLDS_DATE_TIME(&it))
    return toolkit::Time::UnixMilli(bson_iter_date_time(&it));
  return toolkit::Time();
}

inline std::string Ms(double seconds, int64_t runs) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds / double(runs > 0 ? runs : 1) * 1e3);
  return buf;
}

// The floor's parts, summed over every iteration of a floor benchmark, in seconds, and its file's size.
struct Parts {
  double find = 0, write = 0, save = 0;
  int64_t runs = 0;
  size_t bytes = 0;
};

// A workbook with its sheet and the two Calibri styles.
struct Book {
  xlsx::Workbook book;
  xlsx::Sheet* sheet = nullptr;
  xlsx::StyleId bold = 0, plain = 0;
  Book() {
    sheet = book.AddSheet("Sheet1").first;
    xlsx::Style b;
    b.font.name = "Calibri";
    b.font.size = 11;
    b.font.bold = true;
    xlsx::Style p = b;
    p.font.bold = false;
    bold = book.AddStyle(b);
    plain = book.AddStyle(p);
  }
  // The title row of five cells and the header row (row 3), bold.
  void Heading(const std::vector<std::string>& title, const std::vector<std::string>& headers) {
    for (size_t c = 0; c < title.size(); ++c) sheet->Set(0, static_cast<int>(c), title[c], bold);
    for (size_t c = 0; c < headers.size(); ++c) sheet->Set(2, static_cast<int>(c), headers[c], bold);
  }
};

// Saves the floor's workbook, counting the save and the file's size into its parts.
inline void Save(benchmark::State& state, Book& b, Parts* parts) {
  const std::string path = Server::base_->DownloadPath + "/bench-floor.xlsx";
  auto t = std::chrono::steady_clock::now();
  auto err = b.book.Save(path);
  parts->save += Since(t);
  std::error_code ec;
  parts->bytes = std::filesystem::file_size(path, ec);
  std::filesystem::remove(path, ec);
  if (err || !b.sheet) state.SkipWithError("the floor's save failed");
  ++parts->runs;
}

// Each iteration asks the route for its workbook, keeps the saved file's size and removes the file.
inline void ExportThroughRoute(benchmark::State& state, const std::string& route, const std::string& body,
                               size_t* bytes) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, route, body);
    const std::string name = a.json.IsMap() ? a.json.AsM().GetString("Data") : std::string();
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || name.empty()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      continue;
    }
    const std::string path = Server::base_->DownloadPath + "/" + name;
    std::error_code ec;
    *bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
  }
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
