// What web-cb's report benchmarks share: the in-process server with its signed-in administrator, the
// client-API session the floors read through, reading fields back from found documents, a workbook with
// the reports' two Calibri styles, one export through its route, and the printing of the floor's parts.
#pragma once

#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "xlsx/workbook.h"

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

inline mongo::Document Doc(const toolkit::M& m) { return pxqbench::Encoded(toolkit::Value(m)); }

inline double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

inline std::string Text(const mongo::Document& d, const char* key) {
  return d.GetString(key).value_or(std::string());
}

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

// The floor's parts, summed over every iteration of a floor benchmark, in seconds, and the size of its
// file.
struct Parts {
  double find = 0, count = 0, write = 0, save = 0;
  int64_t runs = 0;
  size_t bytes = 0;
};

// A workbook with its sheet and the two Calibri styles.
struct Book {
  xlsx::Workbook book;
  xlsx::Sheet* sheet = nullptr;
  xlsx::StyleId bold = 0, plain = 0;
  Book() {
    book.SetDefaultFont("Calibri", 11);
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
      state.SkipWithError("the export failed");
      continue;
    }
    const std::string path = Server::base_->DownloadPath + "/" + name;
    std::error_code ec;
    *bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
  }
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
