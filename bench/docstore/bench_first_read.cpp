// The store's first read that no index serves, after a reopen: the collection is read in then. Measures
// that first filtered find against SQLite reopening a table of the same documents (as JSON text) and
// running the same find, the two sides interleaved, one reopen a round, the fastest round of each counting:
//   - on a collection without secondary indexes, and on one with two (a unique code, a region): the
//     SQLite table has the same two indexes on its JSON fields. Floor: the store's own rows read by plain
//     SQLite (reopening the store's file, every document read in natural order), over SQLite's find: what
//     reading the collection in costs at the least.
//   - what the read-in costs the rest of the database: inserts into another collection of the same
//     database, one after the other while the read-in runs, their worst and median times against as many of
//     the same inserts on the reopened store with nothing being read in (the floor: what such an insert
//     costs at all, its worst included). The target is 1 (nothing else waits).
//
// PXQ_BENCH_FIRST_DOCS sets the number of events (default 300000; the measure is 1000000),
// PXQ_BENCH_FIRST_ROUNDS the rounds (default 3).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"

namespace {

using docstore::Value;
using Clock = std::chrono::steady_clock;

int64_t Setting(const char* name, int64_t def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : def;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_docstore_first_read: %s\n", what.c_str());
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::shared_ptr<docstore::Store> Open(const std::string& folder) {
  auto [store, err] = docstore::Store::Open(folder);
  if (err) Fail(err.Text());
  return store;
}

void SqlExec(sqlite3* db, const std::string& q) {
  char* msg = nullptr;
  if (sqlite3_exec(db, q.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) Fail("sqlite: " + q + ": " + (msg ? msg : "?"));
}

// One small document into "other", timed.
double TimedInsert(docstore::Store& store, int64_t n) {
  const std::string doc = docstore::EncodeDocument(Value::Doc({{"_id", Value::Int64(n)}, {"note", Value::String("x")}}));
  const auto t = Clock::now();
  if (auto e = store.Insert("bench", "other", std::vector<std::string_view>{doc}, true, nullptr)) Fail(e.Text());
  return Ms(Clock::now() - t);
}

struct Waits {
  double worst = 0, median = 0;
  size_t count = 0;
};

Waits Summary(std::vector<double> times) {
  Waits w;
  if (times.empty()) return w;
  std::sort(times.begin(), times.end());
  w.worst = times.back();
  w.median = times[times.size() / 2];
  w.count = times.size();
  return w;
}

const char* kCollections[] = {"events", "indexed"};

}  // namespace

int main() {
  const int64_t docs = Setting("PXQ_BENCH_FIRST_DOCS", 300000);
  const int64_t rounds = Setting("PXQ_BENCH_FIRST_ROUNDS", 3);
  const std::string folder = (std::filesystem::temp_directory_path() / ("pxq-first-read-" + std::to_string(::getpid()))).string();
  const std::string store_dir = folder + "/store", json_path = folder + "/json.sqlite";
  std::filesystem::create_directories(store_dir);
  // The store opens first, as a server's does: it sets SQLite up before anything else starts it.
  auto store = Open(store_dir);
  sqlite3* json = nullptr;
  if (sqlite3_open(json_path.c_str(), &json) != SQLITE_OK) Fail("sqlite open");
  SqlExec(json, "PRAGMA journal_mode=WAL");
  SqlExec(json, "PRAGMA synchronous=OFF");
  for (const char* t : kCollections) SqlExec(json, std::string("CREATE TABLE ") + t + "(id INTEGER PRIMARY KEY, doc TEXT NOT NULL)");
  SqlExec(json, "CREATE UNIQUE INDEX indexed_code ON indexed(json_extract(doc, '$.code'))");
  SqlExec(json, "CREATE INDEX indexed_region ON indexed(json_extract(doc, '$.region'))");
  {
    docstore::IndexDefinition code, region;
    code.keys = docstore::EncodeDocument(Value::Doc({{"code", Value::Int32(1)}}));
    code.unique = true;
    region.keys = docstore::EncodeDocument(Value::Doc({{"region", Value::Int32(1)}}));
    if (auto e = store->CreateIndex("bench", "indexed", code)) Fail(e.Text());
    if (auto e = store->CreateIndex("bench", "indexed", region)) Fail(e.Text());
    std::vector<std::string> batch;
    std::vector<std::string_view> views;
    sqlite3_stmt* ins[2];
    for (int t = 0; t < 2; ++t)
      sqlite3_prepare_v2(json, (std::string("INSERT INTO ") + kCollections[t] + "(id, doc) VALUES(?, ?)").c_str(), -1, &ins[t],
                         nullptr);
    SqlExec(json, "BEGIN");
    for (int64_t i = 0; i < docs; ++i) {
      const std::string code_text = "E-" + std::to_string(i), region_text = i % 7 ? "ASIA" : "EUROPE";
      const double amount = double(i % 9973);
      batch.push_back(docstore::EncodeDocument(Value::Doc({{"_id", Value::Int64(i)},
                                                           {"code", Value::String(code_text)},
                                                           {"amount", Value::Double(amount)},
                                                           {"region", Value::String(region_text)}})));
      char text[160];
      const int n = std::snprintf(text, sizeof text, "{\"_id\":%lld,\"code\":\"%s\",\"amount\":%.1f,\"region\":\"%s\"}",
                                  static_cast<long long>(i), code_text.c_str(), amount, region_text.c_str());
      for (sqlite3_stmt* st : ins) {
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_text(st, 2, text, n, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
      if (batch.size() == 1000 || i + 1 == docs) {
        views.assign(batch.begin(), batch.end());
        for (const char* t : kCollections)
          if (auto e = store->Insert("bench", t, views, true, nullptr)) Fail(e.Text());
        batch.clear();
      }
    }
    SqlExec(json, "COMMIT");
    for (sqlite3_stmt* st : ins) sqlite3_finalize(st);
    TimedInsert(*store, -1);
    store.reset();
  }
  sqlite3_close(json);
  // The store's tables of the two collections, for the floor.
  std::string tables[2];
  {
    sqlite3* cat = nullptr;
    sqlite3_open_v2((store_dir + "/bench.db").c_str(), &cat, SQLITE_OPEN_READONLY, nullptr);
    for (int t = 0; t < 2; ++t) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(cat, "SELECT id FROM docstore_collections WHERE name = ?", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, kCollections[t], -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) Fail("no catalog row");
      tables[t] = "c" + std::to_string(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
    }
    sqlite3_close(cat);
  }

  const std::string filter =
      docstore::EncodeDocument(Value::Doc({{"amount", Value::Doc({{"$gte", Value::Double(9900)}})}}));
  double best_find[2] = {1e99, 1e99}, best_sqlite[2] = {1e99, 1e99}, best_rows[2] = {1e99, 1e99};
  std::vector<double> during, alone;
  size_t found_store = 0, found_sqlite = 0;
  int64_t n = 0;
  for (int64_t round = 0; round < rounds; ++round) {
    for (int t = 0; t < 2; ++t) {
      // The store: reopen, the first filtered find on one thread, inserts into "other" on this one meanwhile.
      {
        auto store = Open(store_dir);
        TimedInsert(*store, ++n);  // the database open and "other" read, so that only the read-in differs
        std::atomic<bool> started{false}, done{false};
        double find_ms = 0;
        std::thread reader([&] {
          docstore::FindRequest req;
          req.filter = filter;
          started = true;
          const auto at = Clock::now();
          auto [found, err] = store->Find("bench", kCollections[t], req);
          if (err) Fail(err.Text());
          find_ms = Ms(Clock::now() - at);
          found_store = found.size();
          done = true;
        });
        while (!started) std::this_thread::yield();
        size_t inserts = 0;
        while (!done || inserts == 0) {
          during.push_back(TimedInsert(*store, ++n));
          ++inserts;
        }
        reader.join();
        best_find[t] = std::min(best_find[t], find_ms);
        // The same number of inserts with nothing being read in (the indexes built behind the read-in are
        // done by the time the store closes).
        store.reset();
        store = Open(store_dir);
        TimedInsert(*store, ++n);
        for (size_t i = 0; i < inserts; ++i) alone.push_back(TimedInsert(*store, ++n));
      }
      // SQLite: reopen and the same find.
      {
        const auto at = Clock::now();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(json_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("sqlite open");
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT doc FROM ") + kCollections[t] + " WHERE json_extract(doc, '$.amount') >= 9900").c_str(),
                           -1, &q, nullptr);
        size_t rows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) rows += sqlite3_column_bytes(q, 0) > 0;
        sqlite3_finalize(q);
        sqlite3_close(db);
        best_sqlite[t] = std::min(best_sqlite[t], Ms(Clock::now() - at));
        found_sqlite = rows;
      }
      // The floor: the store's file reopened by plain SQLite, every document of the collection read.
      {
        const auto at = Clock::now();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((store_dir + "/bench.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("sqlite open");
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, ("SELECT seq, doc FROM " + tables[t] + " ORDER BY seq").c_str(), -1, &q, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(q) == SQLITE_ROW) bytes += size_t(sqlite3_column_bytes(q, 1)) + (sqlite3_column_blob(q, 1) != nullptr);
        sqlite3_finalize(q);
        sqlite3_close(db);
        best_rows[t] = std::min(best_rows[t], Ms(Clock::now() - at));
        if (!bytes) Fail("no rows");
      }
    }
  }
  std::filesystem::remove_all(folder);
  if (found_store != found_sqlite) Fail("the store found " + std::to_string(found_store) + ", SQLite " + std::to_string(found_sqlite));
  std::printf("reopen and the first filtered find over %lld documents (%zu found), store / SQLite (target <= 1.00x):\n",
              static_cast<long long>(docs), found_store);
  const char* what[2] = {"no secondary index", "two indexes (unique code, region)"};
  for (int t = 0; t < 2; ++t)
    std::printf("  %-34s %8.1f ms / %7.1f ms = %5.2fx   (floor %.2fx: the store's rows read by SQLite, %.1f ms)\n", what[t],
                best_find[t], best_sqlite[t], best_find[t] / best_sqlite[t], best_rows[t] / best_sqlite[t], best_rows[t]);
  const Waits d = Summary(during), a = Summary(alone);
  std::printf("an insert into another collection of the database during the read-ins: worst %.2f ms, median %.2f ms (%zu)\n"
              "  the same inserts with nothing read in: worst %.2f ms, median %.2f ms; worst / floor %.2fx (target: 1, nothing "
              "else waits)\n",
              d.worst, d.median, d.count, a.worst, a.median, a.worst > 0 ? d.worst / a.worst : 0);
  return 0;
}
