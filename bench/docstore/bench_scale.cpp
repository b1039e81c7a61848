// docstore at bank size against SQLite doing the same work on the same rows with the same indexes
// (documents as JSON text, expression indexes on the same fields), the two sides interleaved in one
// process, each ratio printed with its target and its floor:
//   - a date window (both bounds) on an indexed field: against SQLite, and against reading the same
//     documents by _id (one find of them all). Floor: the by-_id read over SQLite's window, what the
//     store needs to hand the same documents out at all.
//   - batches of 1000 inserts, one synced commit each. Floor: the rows the store writes (document,
//     _id row, one row per index) written by plain SQLite as the store writes them (a table at a time,
//     32 rows to a statement) in one synced commit, over SQLite's time.
//   - reopening and one find by an indexed code. Floor: reopening the store's own file with plain SQLite
//     and running the two lookups the store runs (index row, document), over SQLite's time.
//   - a start: the store opened on the events and as many sessions, the indexes an application ensures
//     at start, a session found and touched by _id (the first answer of a server): target 1 s.
//   - the heap the events hold once read in whole, over their BSON bytes (target: within 2.4).
//
// PXQ_BENCH_SCALE_DOCS sets the number of events (default 100000) and PXQ_BENCH_SCALE_SESSIONS the
// sessions (default: as many), PXQ_BENCH_SCALE_WINDOW the documents in the window (default 1000),
// PXQ_BENCH_SCALE_ROUNDS the interleaved rounds (default 5); the full measure is
// PXQ_BENCH_SCALE_DOCS=1000000. PXQ_BENCH_SCALE_HEAP=0 skips the heap measure (it reads every event in).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "docstore/store.h"
#include "docstore/value.h"

namespace {

using docstore::Fields;
using docstore::Value;

int64_t ScaleEnv(const char* name, int64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : fallback;
}

[[noreturn]] void ScaleFail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

constexpr int64_t kT0 = 1700000000000LL;  // the first event's minute
constexpr int64_t kMinute = 60000;
constexpr int kBatch = 1000;
const char* kRegions[] = {"EMEA", "APAC", "AMER", "LATAM", "MEA"};

struct Scale {
  std::string dir;
  std::shared_ptr<docstore::Store> store;
  sqlite3* sql = nullptr;
  int64_t docs = 0, sessions = 0, window = 0;
  int64_t stored_bytes = 0;
  std::vector<int64_t> minute_of;  // the event i happens at kT0 + minute_of[i] minutes
  std::vector<int64_t> window_ids;
  int64_t lo = 0, hi = 0;  // the window [lo, hi)
  int64_t next = 0;        // the next event number for the inserts
  std::string code_table, doc_table;  // the store's tables for the reopen floor
  double start_ms = 0, heap_ratio = 0;
  double heap_docs_ratio = 0, heap_per_doc = 0, heap_docs_per_doc = 0, stored_per_doc = 0;
};

Scale* g = nullptr;

std::string Code(int64_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "E-%08lld", (long long)i);
  return b;
}

// One event as BSON and as JSON.
void MakeEvent(int64_t i, int64_t minute, std::string* bson, std::string* json) {
  const std::string code = Code(i), region = kRegions[i % 5];
  const double amount = double((i * 7919) % 100000) / 100;
  const std::string note = "event " + std::to_string(i) + " of the settlement run, booked by desk " + std::to_string(i % 97);
  *bson = docstore::EncodeDocument(Value::Doc({{"_id", Value::Int64(i)},
                                               {"code", Value::String(code)},
                                               {"at", Value::Date(kT0 + minute * kMinute)},
                                               {"region", Value::String(region)},
                                               {"amount", Value::Double(amount)},
                                               {"note", Value::String(note)}}));
  char a[32];
  std::snprintf(a, sizeof a, "%.2f", amount);
  *json = "{\"_id\":" + std::to_string(i) + ",\"code\":\"" + code + "\",\"at\":" + std::to_string(kT0 + minute * kMinute) +
          ",\"region\":\"" + region + "\",\"amount\":" + a + ",\"note\":\"" + note + "\"}";
}

void SqlExec(sqlite3* db, const std::string& q) {
  char* msg = nullptr;
  if (sqlite3_exec(db, q.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) ScaleFail("sqlite: " + q + ": " + (msg ? msg : "?"));
}

void OpenStore(bool full_sync) {
  g->store.reset();
  docstore::StoreOptions options;
  options.full_sync = full_sync;
  auto [s, err] = docstore::Store::Open(g->dir + "/store", options);
  if (err) ScaleFail(err.Text());
  g->store = s;
}

void OpenSqlite() {
  if (g->sql) sqlite3_close(g->sql);
  if (sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql) != SQLITE_OK) ScaleFail("sqlite open");
  SqlExec(g->sql, "PRAGMA synchronous=FULL");
}

std::string Bson(Fields f) { return docstore::EncodeDocument(Value::Doc(std::move(f))); }

void Index(const char* coll, const char* field) {
  docstore::IndexDefinition definition;
  definition.keys = Bson({{field, Value::Int32(1)}});
  if (auto e = g->store->CreateIndex("bench", coll, definition)) ScaleFail(e.Text());
}

void Setup() {
  g = new Scale;
  g->docs = ScaleEnv("PXQ_BENCH_SCALE_DOCS", 100000);
  g->sessions = ScaleEnv("PXQ_BENCH_SCALE_SESSIONS", g->docs);
  g->window = std::min(ScaleEnv("PXQ_BENCH_SCALE_WINDOW", 1000), g->docs);
  char tmpl[] = "/tmp/pxq-bench-scale-XXXXXX";
  if (!mkdtemp(tmpl)) ScaleFail("mkdtemp");
  g->dir = tmpl;
  // The set-up writes without waiting for the disk; the measures wait on both sides.
  OpenStore(false);
  if (sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql) != SQLITE_OK) ScaleFail("sqlite open");
  SqlExec(g->sql, "PRAGMA journal_mode=WAL");
  SqlExec(g->sql, "PRAGMA synchronous=OFF");
  SqlExec(g->sql, "CREATE TABLE events(id INTEGER PRIMARY KEY, doc TEXT NOT NULL)");
  SqlExec(g->sql, "CREATE INDEX events_code ON events(json_extract(doc, '$.code'))");
  SqlExec(g->sql, "CREATE INDEX events_at ON events(json_extract(doc, '$.at'))");
  Index("events", "code");
  Index("events", "at");
  // Events at distinct minutes in shuffled order, so that a window names documents all over the file.
  g->minute_of.resize(size_t(g->docs));
  std::iota(g->minute_of.begin(), g->minute_of.end(), 0);
  std::mt19937_64 rng(42);
  std::shuffle(g->minute_of.begin(), g->minute_of.end(), rng);
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(g->sql, "INSERT INTO events(id, doc) VALUES(?, ?)", -1, &ins, nullptr);
  SqlExec(g->sql, "BEGIN");
  std::vector<std::string> batch;
  for (int64_t i = 0; i < g->docs; ++i) {
    std::string bson, json;
    MakeEvent(i, g->minute_of[size_t(i)], &bson, &json);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text(ins, 2, json.data(), int(json.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    g->stored_bytes += int64_t(bson.size());
    batch.push_back(std::move(bson));
    if (batch.size() == size_t(kBatch) || i + 1 == g->docs) {
      std::vector<std::string_view> views(batch.begin(), batch.end());
      if (auto e = g->store->Insert("bench", "events", views, true, nullptr)) ScaleFail(e.Text());
      batch.clear();
    }
  }
  SqlExec(g->sql, "COMMIT");
  sqlite3_finalize(ins);
  // Sessions: a random handle as _id, a user, the time it was made, some payload.
  Index("sessions", "user");
  for (int64_t i = 0; i < g->sessions; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "%016llx%08llx", (unsigned long long)rng(), (unsigned long long)i);
    batch.push_back(Bson({{"_id", Value::String(id)},
                          {"user", Value::String("user" + std::to_string(i % 5000))},
                          {"made", Value::Date(kT0 + i * 1000)},
                          {"data", Value::String("{\"lang\":\"en\",\"theme\":\"plain\",\"page\":" + std::to_string(i % 40) + "}")}}));
    if (batch.size() == size_t(kBatch) || i + 1 == g->sessions) {
      std::vector<std::string_view> views(batch.begin(), batch.end());
      if (auto e = g->store->Insert("bench", "sessions", views, true, nullptr)) ScaleFail(e.Text());
      batch.clear();
    }
  }
  // The window: the events of minutes [w0, w0 + window).
  const int64_t w0 = g->docs / 3;
  g->lo = kT0 + w0 * kMinute;
  g->hi = kT0 + (w0 + g->window) * kMinute;
  for (int64_t i = 0; i < g->docs; ++i)
    if (g->minute_of[size_t(i)] >= w0 && g->minute_of[size_t(i)] < w0 + g->window) g->window_ids.push_back(i);
  g->next = g->docs;
  OpenStore(true);
  OpenSqlite();
  // The store's tables of the code index and of the events, for the reopen floor.
  sqlite3* cat = nullptr;
  sqlite3_open_v2((g->dir + "/store/bench.db").c_str(), &cat, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(cat,
                     "SELECT c.id, i.id FROM docstore_collections c JOIN docstore_indexes i ON i.coll = c.id "
                     "WHERE c.name = 'events' AND i.name = 'code_1'",
                     -1, &st, nullptr);
  if (sqlite3_step(st) != SQLITE_ROW) ScaleFail("no catalog rows");
  g->doc_table = "c" + std::to_string(sqlite3_column_int64(st, 0));
  g->code_table = "y" + std::to_string(sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  sqlite3_close(cat);
}

// ----- a window of dates, both bounds

// Reads the events in (a find that no key serves), so that a measure after a reopen starts warm.
void ReadEventsIn() {
  std::string filter = Bson({{"region", Value::String("none")}});
  docstore::FindRequest req;
  req.filter = filter;
  if (auto err = g->store->Find("bench", "events", req).second) ScaleFail(err.Text());
  Index("events", "code");  // waits for the indexes built behind the read-in
}

void BM_Range_docstore(benchmark::State& st) {
  std::string filter = Bson({{"at", Value::Doc({{"$gte", Value::Date(g->lo)}, {"$lt", Value::Date(g->hi)}})}});
  docstore::FindRequest req;
  req.filter = filter;
  ReadEventsIn();
  for (auto _ : st) {
    auto [docs, err] = g->store->Find("bench", "events", req);
    if (err || int64_t(docs.size()) != g->window) st.SkipWithError(err ? err.Text().c_str() : "wrong count");
    benchmark::DoNotOptimize(docs.size());
  }
}

void BM_Range_byid(benchmark::State& st) {
  Fields ids;
  for (int64_t id : g->window_ids) ids.emplace_back("", Value::Int64(id));
  std::string filter = Bson({{"_id", Value::Doc({{"$in", Value::Array(std::move(ids))}})}});
  docstore::FindRequest req;
  req.filter = filter;
  ReadEventsIn();
  for (auto _ : st) {
    auto [docs, err] = g->store->Find("bench", "events", req);
    if (err || int64_t(docs.size()) != g->window) st.SkipWithError(err ? err.Text().c_str() : "wrong count");
    benchmark::DoNotOptimize(docs.size());
  }
}

void BM_Range_sqlitejson(benchmark::State& st) {
  sqlite3_stmt* q;
  sqlite3_prepare_v2(g->sql, "SELECT doc FROM events WHERE json_extract(doc, '$.at') >= ? AND json_extract(doc, '$.at') < ?", -1,
                     &q, nullptr);
  for (auto _ : st) {
    sqlite3_bind_int64(q, 1, g->lo);
    sqlite3_bind_int64(q, 2, g->hi);
    int64_t n = 0;
    size_t bytes = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      bytes += size_t(sqlite3_column_bytes(q, 0));
      ++n;
    }
    sqlite3_reset(q);
    if (n != g->window) st.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(q);
}

// ----- batches of inserts, one synced commit each

std::vector<std::string> NextBatch(std::vector<std::string>* json) {
  std::vector<std::string> bson(kBatch);
  json->assign(kBatch, std::string());
  for (int k = 0; k < kBatch; ++k) {
    int64_t i = g->next++;
    MakeEvent(i, i, &bson[size_t(k)], &(*json)[size_t(k)]);
  }
  return bson;
}

void BM_Insert_docstore(benchmark::State& st) {
  ReadEventsIn();
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<std::string> json;
    std::vector<std::string> bson = NextBatch(&json);
    std::vector<std::string_view> views(bson.begin(), bson.end());
    st.ResumeTiming();
    if (auto e = g->store->Insert("bench", "events", views, true, nullptr)) st.SkipWithError(e.Text().c_str());
  }
}

void BM_Insert_sqlitejson(benchmark::State& st) {
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(g->sql, "INSERT INTO events(id, doc) VALUES(?, ?)", -1, &ins, nullptr);
  for (auto _ : st) {
    st.PauseTiming();
    int64_t first = g->next;
    std::vector<std::string> json;
    NextBatch(&json);
    st.ResumeTiming();
    SqlExec(g->sql, "BEGIN");
    for (int k = 0; k < kBatch; ++k) {
      sqlite3_bind_int64(ins, 1, first + k);
      sqlite3_bind_text(ins, 2, json[size_t(k)].data(), int(json[size_t(k)].size()), SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    SqlExec(g->sql, "COMMIT");
  }
  sqlite3_finalize(ins);
}

// The floor: the rows the store writes for the batch (document by seq, _id row, a row per index keyed
// by the first value, its k empty), by plain SQLite in one synced commit, in tables of the store's own form and a
// table at a time in statements of kRowsPerStep rows, as the store writes a batch.
constexpr int kRowsPerStep = 32;

// A statement inserting `rows` rows of `width` columns into table(columns).
sqlite3_stmt* RowsStatement(sqlite3* db, const std::string& table, int width, int rows) {
  std::string tuple = "(";
  for (int k = 0; k < width; ++k) tuple += k ? ", ?" : "?";
  tuple += ")";
  std::string q = "INSERT INTO " + table + " VALUES";
  for (int r = 0; r < rows; ++r) q += (r ? ", " : " ") + tuple;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) ScaleFail("sqlite prepare: " + q);
  return st;
}

void BM_Insert_rows(benchmark::State& st) {
  static sqlite3* rows = nullptr;
  if (!rows) {
    sqlite3_open((g->dir + "/rows.sqlite").c_str(), &rows);
    SqlExec(rows, "PRAGMA journal_mode=WAL");
    SqlExec(rows, "PRAGMA synchronous=FULL");
    SqlExec(rows, "CREATE TABLE c(seq INTEGER PRIMARY KEY, doc BLOB NOT NULL)");
    SqlExec(rows, "CREATE TABLE k(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID");
    for (const char* t : {"y1", "y2"})
      SqlExec(rows, std::string("CREATE TABLE ") + t + "(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID");
  }
  struct Table {
    const char* name;
    int width;
    sqlite3_stmt *many, *one;
  };
  std::vector<Table> tables = {{"c(seq, doc)", 2, nullptr, nullptr},
                               {"k(k, seq)", 2, nullptr, nullptr},
                               {"y1(h, seq, k)", 3, nullptr, nullptr},
                               {"y2(h, seq, k)", 3, nullptr, nullptr}};
  for (Table& t : tables) {
    t.many = RowsStatement(rows, t.name, t.width, kRowsPerStep);
    t.one = RowsStatement(rows, t.name, t.width, 1);
  }
  for (auto _ : st) {
    st.PauseTiming();
    int64_t first = g->next;
    std::vector<std::string> json;
    std::vector<std::string> bson = NextBatch(&json);
    struct Row {
      std::string id, h1, h2;
    };
    std::vector<Row> r(kBatch);
    for (int k = 0; k < kBatch; ++k) {
      Value v;
      docstore::DecodeDocument(bson[size_t(k)], &v);
      r[size_t(k)].id = docstore::IndexKey(v.Get("_id"));
      r[size_t(k)].h1 = docstore::IndexKey(v.Get("code"));
      r[size_t(k)].h2 = docstore::IndexKey(v.Get("at"));
    }
    st.ResumeTiming();
    SqlExec(rows, "BEGIN IMMEDIATE");
    auto blob = [](sqlite3_stmt* s, int at, const std::string& b) {
      sqlite3_bind_blob(s, at, b.data(), int(b.size()), SQLITE_STATIC);
    };
    for (size_t t = 0; t < tables.size(); ++t) {
      for (int k = 0; k < kBatch;) {
        const bool many = k + kRowsPerStep <= kBatch;
        sqlite3_stmt* s = many ? tables[t].many : tables[t].one;
        const int n = many ? kRowsPerStep : 1;
        for (int j = 0; j < n; ++j, ++k) {
          const Row& w = r[size_t(k)];
          const int64_t seq = first + k + 1;
          const int at = j * tables[t].width + 1;
          if (t == 0) {
            sqlite3_bind_int64(s, at, seq);
            blob(s, at + 1, bson[size_t(k)]);
          } else if (t == 1) {
            blob(s, at, w.id);
            sqlite3_bind_int64(s, at + 1, seq);
          } else {
            blob(s, at, t == 2 ? w.h1 : w.h2);
            sqlite3_bind_int64(s, at + 1, seq);
            sqlite3_bind_zeroblob(s, at + 2, 0);  // the key is the document's
          }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
      }
    }
    SqlExec(rows, "COMMIT");
  }
  for (Table& t : tables) {
    sqlite3_finalize(t.many);
    sqlite3_finalize(t.one);
  }
}

// ----- reopening, then one find by the indexed code

void BM_ReopenFind_docstore(benchmark::State& st) {
  static int64_t probe = 7;
  for (auto _ : st) {
    std::string filter = Bson({{"code", Value::String(Code((probe += 7919) % g->docs))}});
    docstore::FindRequest req;
    req.filter = filter;
    // Closing (freeing what the last store read in, checkpointing its log) is not part of the measure.
    st.PauseTiming();
    g->store.reset();
    st.ResumeTiming();
    OpenStore(true);
    auto [docs, err] = g->store->Find("bench", "events", req);
    if (err || docs.size() != 1) st.SkipWithError(err ? err.Text().c_str() : "not one document");
  }
}

void BM_ReopenFind_sqlitejson(benchmark::State& st) {
  static int64_t probe = 7;
  for (auto _ : st) {
    st.PauseTiming();
    sqlite3_close(g->sql);
    g->sql = nullptr;
    st.ResumeTiming();
    OpenSqlite();
    sqlite3_stmt* q;
    sqlite3_prepare_v2(g->sql, "SELECT doc FROM events WHERE json_extract(doc, '$.code') = ?", -1, &q, nullptr);
    std::string code = Code((probe += 7919) % g->docs);
    sqlite3_bind_text(q, 1, code.data(), int(code.size()), SQLITE_TRANSIENT);
    int n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) ++n;
    sqlite3_finalize(q);
    if (n != 1) st.SkipWithError("not one row");
  }
}

// The floor: the store's own file reopened by plain SQLite, and the two lookups the store runs.
void BM_ReopenFind_rows(benchmark::State& st) {
  static int64_t probe = 7;
  for (auto _ : st) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((g->dir + "/store/bench.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *y, *d;
    sqlite3_prepare_v2(db, ("SELECT seq FROM " + g->code_table + " WHERE h = ?").c_str(), -1, &y, nullptr);
    sqlite3_prepare_v2(db, ("SELECT doc FROM " + g->doc_table + " WHERE seq = ?").c_str(), -1, &d, nullptr);
    std::string h = docstore::IndexKey(Value::String(Code((probe += 7919) % g->docs)));
    sqlite3_bind_blob(y, 1, h.data(), int(h.size()), SQLITE_STATIC);
    int n = 0;
    while (sqlite3_step(y) == SQLITE_ROW) {
      sqlite3_bind_int64(d, 1, sqlite3_column_int64(y, 0));
      while (sqlite3_step(d) == SQLITE_ROW) ++n;
      sqlite3_reset(d);
    }
    sqlite3_finalize(y);
    sqlite3_finalize(d);
    sqlite3_close(db);
    if (n != 1) st.SkipWithError("not one row");
  }
}

// A start: open, ensure the indexes, find the session of a request by its _id and touch it.
void MeasureStart() {
  // The _id of a session, found first (by its user, from disk).
  OpenStore(true);
  docstore::FindRequest req;
  std::string any = Bson({{"user", Value::String("user0")}});
  req.filter = any;
  req.limit = 1;
  auto [found, ferr] = g->store->Find("bench", "sessions", req);
  if (ferr || found.empty()) ScaleFail("no session of user0");
  Value session;
  if (docstore::DecodeDocument(*found[0], &session)) ScaleFail("bad session");
  std::string by_id = Bson({{"_id", session.Get("_id")}});
  g->store.reset();
  const auto t0 = std::chrono::steady_clock::now();
  OpenStore(true);
  Index("events", "code");
  Index("events", "at");
  Index("sessions", "user");
  req.filter = by_id;
  auto [docs, err] = g->store->Find("bench", "sessions", req);
  if (err || docs.size() != 1) ScaleFail("session not found");
  docstore::WriteResult r;
  std::string touch = Bson({{"$set", Value::Doc({{"seen", Value::Date(kT0)}})}});
  if (auto e = g->store->Update("bench", "sessions", by_id, touch, false, false, &r)) ScaleFail(e.Text());
  const auto t1 = std::chrono::steady_clock::now();
  g->start_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
}

size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// The heap the events hold once read in whole (a find no key serves reads them in), over their bytes.
void MeasureHeap() {
  g->store.reset();
  malloc_trim(0);
  size_t before = HeapInUse();
  OpenStore(true);
  std::string filter = Bson({{"region", Value::String("EMEA")}});
  docstore::FindRequest req;
  req.filter = filter;
  req.limit = 1;
  (void)g->store->Find("bench", "events", req);
  // The indexes are built behind the read-in: ensuring one that exists waits for them, as a write does.
  Index("events", "code");
  size_t after = HeapInUse();
  g->heap_ratio = double(int64_t(after) - int64_t(before)) / double(g->stored_bytes);
  // Where the bytes go: the two indexes' entries (dropped from memory with their indexes) and the documents'
  // own form (the stored bytes, their holders, the natural order and the _id table).
  for (const char* name : {"code_1", "at_1"})
    if (auto e = g->store->DropIndex("bench", "events", name)) ScaleFail(e.Text());
  malloc_trim(0);
  size_t documents = HeapInUse();
  g->heap_docs_ratio = double(int64_t(documents) - int64_t(before)) / double(g->stored_bytes);
  g->heap_per_doc = double(int64_t(after) - int64_t(before)) / double(g->docs);
  g->heap_docs_per_doc = double(int64_t(documents) - int64_t(before)) / double(g->docs);
  g->stored_per_doc = double(g->stored_bytes) / double(g->docs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("docstore vs SQLite JSON over %lld events and %lld sessions, a window of %lld\n", (long long)g->docs,
              (long long)g->sessions, (long long)g->window);
  // The sides alternate, round after round; of each benchmark's runs the fastest counts.
  const int64_t rounds = ScaleEnv("PXQ_BENCH_SCALE_ROUNDS", 5);
  for (int64_t r = 0; r < rounds; ++r) {
    benchmark::RegisterBenchmark("BM_Range_docstore", BM_Range_docstore)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Range_sqlitejson", BM_Range_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Range_byid", BM_Range_byid)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Insert_docstore", BM_Insert_docstore)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Insert_sqlitejson", BM_Insert_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_Insert_rows", BM_Insert_rows)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BM_ReopenFind_docstore", BM_ReopenFind_docstore)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ReopenFind_sqlitejson", BM_ReopenFind_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ReopenFind_rows", BM_ReopenFind_rows)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  MeasureStart();
  if (ScaleEnv("PXQ_BENCH_SCALE_HEAP", 1)) MeasureHeap();

  auto ratio = [&](const char* what, const std::string& num, const std::string& den, double target, const std::string& fnum,
                   const std::string& fden) {
    auto r = times.Ratio(num, den);
    auto f = times.Ratio(fnum, fden);
    if (!r) return;
    char floor[32] = "-";
    if (f) std::snprintf(floor, sizeof floor, "%.2fx", *f);
    std::printf("  %-34s %7.2fx   (target <= %.2fx; floor %s)\n", what, *r, target, floor);
  };
  std::printf("\ndocstore time / other time (below 1: docstore faster)\n");
  ratio("window of dates / SQLite", "BM_Range_docstore", "BM_Range_sqlitejson", 1.0, "BM_Range_byid", "BM_Range_sqlitejson");
  ratio("window of dates / the same by _id", "BM_Range_docstore", "BM_Range_byid", 3.0, "BM_Range_byid", "BM_Range_byid");
  ratio("batch insert / SQLite", "BM_Insert_docstore", "BM_Insert_sqlitejson", 1.5, "BM_Insert_rows", "BM_Insert_sqlitejson");
  ratio("reopen + indexed find / SQLite", "BM_ReopenFind_docstore", "BM_ReopenFind_sqlitejson", 2.0, "BM_ReopenFind_rows",
        "BM_ReopenFind_sqlitejson");
  for (const char* op : {"Range_docstore", "Range_sqlitejson", "Range_byid", "Insert_docstore", "Insert_sqlitejson",
                         "Insert_rows", "ReopenFind_docstore", "ReopenFind_sqlitejson", "ReopenFind_rows"})
    if (auto t = times.Seconds(std::string("BM_") + op)) std::printf("  %-24s %9.3f ms\n", op, *t * 1000);
  std::printf("start: open, ensure 3 indexes, find and touch a session by _id: %.1f ms (target <= 1000 ms)\n", g->start_ms);
  if (g->heap_ratio > 0)
  {
    std::printf("heap held by the events read in / their BSON bytes: %.2f (target: within 2.4)\n", g->heap_ratio);
    std::printf("  per event: %.0f heap bytes for %.0f stored; the documents' own form %.0f (%.2fx, the floor with no\n"
                "  index), the entries of the two indexes %.0f\n",
                g->heap_per_doc, g->stored_per_doc, g->heap_docs_per_doc, g->heap_docs_ratio,
                g->heap_per_doc - g->heap_docs_per_doc);
  }
  g->store.reset();
  sqlite3_close(g->sql);
  std::filesystem::remove_all(g->dir);
  benchmark::Shutdown();
  return 0;
}
