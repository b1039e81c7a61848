// The memory page views keep. Each page view of a business application writes one audit row (web-cb's
// "acl_log" row, its fields filled as a landing page fills them) through the write-behind page-view
// queue into the embedded store, and nobody reads those rows back while the server runs: the floor of
// what a row keeps in memory is 0 bytes (it is on disk, and nothing of it need stay). Printed per side:
// the heap the process holds after the rows, per row (malloc's bytes in use, every arena), and the
// wall time per row, beside the floor.
//
//   queue, not read in   rows through the queue into a collection they make (a fresh install's log;
//                        a store just opened is in the same state): goal <= 64 bytes per row
//   unit, not read in    the same rows saved as units (one unit per group, as a batch of audit rows
//                        is written beside its change) into a collection they make: goal <= 64 bytes
//   queue, read in       the same rows into a collection a read has taken into memory (a report over
//                        the log): what a held row costs, beside its stored bytes; no goal (reading a
//                        collection in holds it)
//
// The sides run interleaved, A B C A B C, after one warm-up of each (SQLite's page cache and malloc's
// pools filled), each round into a collection of its own. PXQ_BENCH_VIEWS sets the rows per side and
// round (default 20000), PXQ_BENCH_VIEW_ROUNDS the rounds (default 2).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace appshared {

// web-cb's audit row; the collection is chosen per side and round.
struct PageViewRow : orm::ModelBase {
  toolkit::ObjectId Id;
  std::string UserID, FullName, FirstName, LastName, Country, CountryCode, Group, GroupDescription, Module, Do;
  std::string WhatChanged, OldValue, NewValue;
  toolkit::Time DateAccess;
  std::string SessionID;
  toolkit::Time LoginTime, ExpiredTime;
  std::string SourceType, Sources, RequestURI, IPAddress;
  std::string Table;  // not stored
  std::string TableName() const override { return Table; }
  toolkit::Value RecordID() override { return toolkit::Value(Id); }
};
PXQ_RECORD_EMBED(appshared, PageViewRow, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(UserID)(FullName)(FirstName)(LastName)(Country)(CountryCode)(Group)
                 (GroupDescription)(Module)(Do)(WhatChanged)(OldValue)(NewValue)(DateAccess)(SessionID)(LoginTime)
                 (ExpiredTime)(SourceType)(Sources)(RequestURI)(IPAddress))

}  // namespace appshared

namespace {

using Clock = std::chrono::steady_clock;
using appshared::PageViewRow;

int64_t Setting(const char* name, int64_t def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : def;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_page_views: %s\n", what.c_str());
  std::exit(1);
}

// malloc's bytes in use, every arena and the mapped blocks.
int64_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return int64_t(m.uordblks + m.hblkhd);
}

std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string one;
  f >> one;
  return one;
}

PageViewRow ViewRow(const std::string& table, const toolkit::Time& login) {
  PageViewRow r;
  r.Id = toolkit::ObjectId::New();
  r.UserID = "portal.admin";
  r.FullName = "Portal Administrator";
  r.FirstName = "Portal";
  r.LastName = "Administrator";
  r.Country = "GLOBAL";
  r.Group = "ADMINISTRATOR";
  r.GroupDescription = "Administrators of the application";
  r.Module = "Dashboard";
  r.Do = "Open Dashboard Page";
  r.DateAccess = toolkit::Time::Now().UTC();
  r.SessionID = "4b1d2c8e-0f6a-4f7e-9a51-3c2e8d7b6a10";
  r.LoginTime = login;
  r.ExpiredTime = login;
  r.RequestURI = "/web-cb/dashboard/default";
  r.Table = table;
  return r;
}

// The CPU time of the process (every thread: the queue's writer and SQLite's work included), in seconds.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figure {
  double bytes_per_row = 0;
  double us_per_row = 0;
  double cpu_us_per_row = 0;
};

enum class Side { kQueue, kUnit, kQueueReadIn };

// Writes rows page-view rows of the side into table and gives the heap they left and their time.
Figure Run(Side side, const std::shared_ptr<orm::DataContext>& ctx, appshared::WriteBehindQueue& queue,
           const std::string& table, int64_t rows) {
  const toolkit::Time login = toolkit::Time::Now().UTC();
  if (side == Side::kQueueReadIn) {
    // The collection made by a first row and read in by a scan, as a report over the log reads it.
    PageViewRow first = ViewRow(table, login);
    if (auto e = ctx->Insert(first)) Fail(e.Text());
    auto [none, e] = appshared::ReadAll(ctx->Connection, table, {dalven::Eq("Module", "none")});
    if (e) Fail(e.Text());
  }
  const int64_t before = HeapInUse();
  const auto t0 = Clock::now();
  const double cpu0 = CpuSeconds();
  auto report = [](const std::string& text) { Fail(text); };
  if (side == Side::kUnit) {
    const int64_t group = 2000;
    std::vector<PageViewRow> batch;
    for (int64_t n = 0; n < rows; n += group) {
      batch.clear();
      for (int64_t k = n; k < std::min(rows, n + group); ++k) batch.push_back(ViewRow(table, login));
      std::vector<dalven::UnitWrite> unit;
      unit.reserve(batch.size());
      for (PageViewRow& r : batch) unit.push_back({dalven::PartSave, table, toolkit::Value(&r), {}});
      auto q = ctx->Connection->NewQuery();
      toolkit::Error e = q->ExecUnit(unit);
      q->Close();
      if (e) Fail(e.Text());
    }
  } else {
    for (int64_t n = 0; n < rows; ++n) queue.Push(ctx, ViewRow(table, login), report);
    queue.Flush();
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  const int64_t after = HeapInUse();
  return {double(after - before) / double(rows), secs * 1e6 / double(rows), cpu * 1e6 / double(rows)};
}

}  // namespace

int main() {
  const int64_t rows = Setting("PXQ_BENCH_VIEWS", 20000);
  const int64_t rounds = Setting("PXQ_BENCH_VIEW_ROUNDS", 2);
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("pxq-page-views-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(folder);
  int failed = 0;
  {
    auto [conn, err] = appshared::OpenStoreConnection("embedded:" + folder, "acl", "", "");
    if (err) Fail(err.Text());
    auto ctx = orm::New(conn);
    appshared::WriteBehindQueue queue;
    struct Named {
      Side side;
      const char* name;
      const char* tag;
    };
    const std::vector<Named> sides = {{Side::kQueue, "queue, not read in", "q"},
                                      {Side::kUnit, "unit, not read in", "u"},
                                      {Side::kQueueReadIn, "queue, read in", "r"}};
    for (const Named& s : sides) Run(s.side, ctx, queue, std::string("warm_") + s.tag, rows);
    std::vector<Figure> sum(sides.size());
    std::vector<std::pair<std::string, int64_t>> tables;  // each written collection and its rows
    std::printf("page-view rows: %lld per side and round, %lld rounds, A B C interleaved (load %s at the start)\n",
                (long long)rows, (long long)rounds, Load().c_str());
    std::printf("%-20s %6s %14s %10s %10s\n", "side", "round", "heap B/row", "us/row", "CPU us/row");
    for (int64_t round = 1; round <= rounds; ++round)
      for (size_t i = 0; i < sides.size(); ++i) {
        const std::string table = std::string("acl_log_") + sides[i].tag + std::to_string(round);
        Figure f = Run(sides[i].side, ctx, queue, table, rows);
        tables.push_back({table, rows + (sides[i].side == Side::kQueueReadIn ? 1 : 0)});
        std::printf("%-20s %6lld %14.1f %10.2f %10.2f\n", sides[i].name, (long long)round, f.bytes_per_row, f.us_per_row,
                    f.cpu_us_per_row);
        sum[i].bytes_per_row += f.bytes_per_row / double(rounds);
        sum[i].us_per_row += f.us_per_row / double(rounds);
        sum[i].cpu_us_per_row += f.cpu_us_per_row / double(rounds);
      }
    // The stored bytes of a row, beside what a row read in holds.
    PageViewRow sample = ViewRow("x", toolkit::Time::Now().UTC());
    auto [bytes, berr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(&sample));
    if (berr) Fail(berr.Text());
    const double stored = double(bytes.Bytes().size());
    std::printf("\n%-20s %14s %10s %10s %8s %10s\n", "side (mean)", "heap B/row", "floor", "goal", "us/row", "CPU us/row");
    for (size_t i = 0; i < sides.size(); ++i) {
      const bool goal = sides[i].side != Side::kQueueReadIn;
      const bool met = !goal || sum[i].bytes_per_row <= 64;
      if (!met) ++failed;
      std::printf("%-20s %14.1f %10s %10s %8.2f %10.2f%s\n", sides[i].name, sum[i].bytes_per_row, goal ? "0" : "-",
                  goal ? "<= 64" : "-", sum[i].us_per_row, sum[i].cpu_us_per_row, met ? "" : "  (goal missed)");
    }
    std::printf("stored bytes of a row: %.0f; a row read in holds %.2f times them\n", stored,
                sum.back().bytes_per_row / stored);
    // Every row is there (read back once the figures are taken: this reads the collections in).
    for (const auto& [table, want] : tables) {
      auto [all, e] = appshared::ReadAll(ctx->Connection, table, {});
      if (e) Fail(e.Text());
      if (int64_t(all.size()) != want) Fail(table + " holds " + std::to_string(all.size()) + " rows, not " + std::to_string(want));
    }
    std::printf("(load %s at the end; every row read back)\n", Load().c_str());
    conn->Close();
  }
  std::filesystem::remove_all(folder);
  return failed ? 1 : 0;
}
