// docstore against SQLite's own JSON functions doing the same work on the same data: a filtered
// find, a sorted and paged find, a $group, single-document upserts each committed on its own, finds
// of single documents by a code, the top 20 of the whole collection by an indexed date and by an
// unindexed number, inserts of batches of 1000, reopening the store and counting, and reopening
// and finding one document (the store reads the collection in then), the finds by a code right after a
// reopen's read-in (the store's indexes still being built behind it). Both sides index the code
// and the date. Prints,
// per operation, the SQLite-JSON time over the docstore time (above 1: docstore is faster), and
// the heap the reopened store holds over the bytes of BSON it keeps. The batch inserts have a third
// side, the floor of the store's: SQLite alone writing exactly the rows the store writes for the same
// documents (document, _id and index rows in the store's tables, their bytes made beforehand); its time
// over SQLite JSON's is printed beside the store's, real and CPU times both.
//
// PXQ_BENCH_DOCS sets the number of documents (default 50000), PXQ_BENCH_UPSERTS the number of
// upserts (default 2000), so the default run stays short; the full measure is
// PXQ_BENCH_DOCS=100000 PXQ_BENCH_UPSERTS=10000. Commits wait for the disk in both stores, so the
// upserts run three times and the fastest run counts.
//
// The store holds its documents and index entries in memory, so a batch insert also pays for the fresh
// pages its heap grows by; where a page fault is dear (as in some virtual machines), running with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 (the heap on transparent huge pages) shows how much of a batch
// that is. The first line printed says which heap the run had.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "docstore/store.h"
#include "docstore/value.h"

namespace {

using docstore::Fields;
using docstore::Value;

const char* kRegions[] = {"EMEA", "APAC", "AMER", "LATAM", "MEA"};
const char* kStatus[] = {"Red", "Amber", "Green"};

int64_t EnvInt(const char* name, int64_t dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : dflt;
}

struct Bench {
  std::string dir;
  std::shared_ptr<docstore::Store> store;
  sqlite3* sql = nullptr;
  sqlite3* rows = nullptr;   // the store's own rows, written by SQLite alone (the floor of a batch insert)
  int64_t docs = 0;
  int64_t upserts = 0;
  int64_t stored_bytes = 0;  // BSON bytes of the loaded documents
  int64_t inserted = 0;      // documents added by the batch inserts
  double heap_ratio = 0;     // heap held by the reopened store / stored_bytes
};

Bench* g = nullptr;

std::string Json(const std::string& s) { return "\"" + s + "\""; }

// One initiative: scalar fields, an owner sub-document and a list of milestones.
void MakeInitiative(int64_t i, std::mt19937_64& rng, std::string* bson, std::string* json) {
  std::string region = kRegions[i % 5];
  std::string country = "C" + std::to_string(i % 40);
  std::string status = kStatus[rng() % 3];
  double budget = double(rng() % 1000000);
  int year = 2016 + int(i % 10);
  Fields ms;
  std::string mjson;
  for (int m = 0; m < 5; ++m) {
    std::string mstatus = kStatus[(i + m) % 3];
    int64_t due = (int64_t(year) - 1970) * 31536000000LL + m * 2592000000LL;
    ms.emplace_back("", Value::Doc({{"id", Value::Int32(m)},
                                    {"name", Value::String("Milestone " + std::to_string(m))},
                                    {"due", Value::Date(due)},
                                    {"status", Value::String(mstatus)},
                                    {"progress", Value::Int32(int32_t((i * 7 + m * 13) % 101))}}));
    if (m) mjson += ",";
    mjson += "{\"id\":" + std::to_string(m) + ",\"name\":" + Json("Milestone " + std::to_string(m)) + ",\"due\":" +
             std::to_string(due) + ",\"status\":" + Json(mstatus) + ",\"progress\":" +
             std::to_string((i * 7 + m * 13) % 101) + "}";
  }
  char code[32];
  snprintf(code, sizeof code, "I-%08lld", (long long)i);
  int64_t start = (int64_t(year) - 1970) * 31536000000LL + int64_t(rng() % 31536000000ULL);
  Value doc = Value::Doc({{"_id", Value::Int64(i)},
                          {"code", Value::String(code)},
                          {"name", Value::String("Initiative " + std::to_string(i))},
                          {"start", Value::Date(start)},
                          {"region", Value::String(region)},
                          {"country", Value::String(country)},
                          {"status", Value::String(status)},
                          {"budget", Value::Double(budget)},
                          {"year", Value::Int32(year)},
                          {"owner", Value::Doc({{"name", Value::String("Owner " + std::to_string(i % 300))},
                                                {"email", Value::String("o" + std::to_string(i % 300) + "@bank.test")}})},
                          {"milestones", Value::Array(std::move(ms))}});
  *bson = docstore::EncodeDocument(doc);
  char b[64];
  snprintf(b, sizeof b, "%.1f", budget);
  *json = "{\"_id\":" + std::to_string(i) + ",\"code\":" + Json(code) + ",\"name\":" + Json("Initiative " + std::to_string(i)) +
          ",\"start\":" + std::to_string(start) + ",\"region\":" +
          Json(region) + ",\"country\":" + Json(country) + ",\"status\":" + Json(status) + ",\"budget\":" + b +
          ",\"year\":" + std::to_string(year) + ",\"owner\":{\"name\":" + Json("Owner " + std::to_string(i % 300)) +
          ",\"email\":" + Json("o" + std::to_string(i % 300) + "@bank.test") + "},\"milestones\":[" + mjson + "]}";
}

void Exec(const char* q) {
  char* msg = nullptr;
  if (sqlite3_exec(g->sql, q, nullptr, nullptr, &msg) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s: %s\n", q, msg ? msg : "?");
    std::exit(1);
  }
}

void ExecOn(sqlite3* db, const char* q) {
  char* msg = nullptr;
  if (sqlite3_exec(db, q, nullptr, nullptr, &msg) != SQLITE_OK) {
    fprintf(stderr, "sqlite: %s: %s\n", q, msg ? msg : "?");
    std::exit(1);
  }
}

// The rows the store writes for one document: its own (seq, BSON), its _id's (IndexKey, seq) and one
// per index and first value (IndexKey of the value, seq, an empty k: the keys are the document's), for the
// indexes on code and start.
struct StoreRows {
  int64_t seq = 0;
  std::string doc, id, code_h, start_h;
};

void MakeStoreRows(int64_t seq, std::string bson, StoreRows* r) {
  Value d;
  if (docstore::DecodeDocument(bson, &d)) std::exit(1);
  r->seq = seq;
  r->id = docstore::IndexKey(d.Get("_id"));
  r->code_h = docstore::IndexKey(d.Get("code"));
  r->start_h = docstore::IndexKey(d.Get("start"));
  r->doc = std::move(bson);
}

// Writes rows into the tables of the rows database as the store writes a batch: a table at a time, 32 rows
// to a statement (the rest one by one).
struct RowWriter {
  static constexpr int kPer = 32;
  struct Table {
    sqlite3_stmt* many = nullptr;
    sqlite3_stmt* one = nullptr;
    int width = 0;
    std::string head;
  };
  Table docs, ids, code, start;

  // Prepared on first use (the index tables are made after the documents are in).
  static void Prepare(Table* t) {
    if (t->one) return;
    const std::string& head = t->head;
    const int width = t->width;
    auto values = [&](int rows) {
      std::string tuple = "(";
      for (int k = 0; k < width; ++k) tuple += k ? ", ?" : "?";
      tuple += ")";
      std::string q = head + " VALUES";
      for (int r = 0; r < rows; ++r) q += (r ? ", " : " ") + tuple;
      return q;
    };
    sqlite3_prepare_v3(g->rows, values(kPer).c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t->many, nullptr);
    sqlite3_prepare_v3(g->rows, values(1).c_str(), -1, SQLITE_PREPARE_PERSISTENT, &t->one, nullptr);
  }
  RowWriter() {
    docs = {nullptr, nullptr, 2, "INSERT INTO c(seq, doc)"};
    ids = {nullptr, nullptr, 2, "INSERT INTO k(k, seq)"};
    code = {nullptr, nullptr, 3, "INSERT OR IGNORE INTO y1(h, seq, k)"};
    start = {nullptr, nullptr, 3, "INSERT OR IGNORE INTO y2(h, seq, k)"};
  }
  ~RowWriter() {
    for (Table* t : {&docs, &ids, &code, &start}) {
      sqlite3_finalize(t->many);
      sqlite3_finalize(t->one);
    }
  }
  template <typename Bind>
  static void Write(Table& t, size_t n, Bind bind) {
    Prepare(&t);
    size_t r = 0;
    for (; r + kPer <= n; r += kPer) {
      sqlite3_reset(t.many);
      for (int k = 0; k < kPer; ++k) bind(t.many, k * t.width + 1, r + size_t(k));
      if (sqlite3_step(t.many) != SQLITE_DONE) std::exit(1);
    }
    for (; r < n; ++r) {
      sqlite3_reset(t.one);
      bind(t.one, 1, r);
      if (sqlite3_step(t.one) != SQLITE_DONE) std::exit(1);
    }
  }
  void Write(const std::vector<StoreRows>& rows, bool with_indexes) {
    const size_t n = rows.size();
    auto blob = [](sqlite3_stmt* st, int at, const std::string& b) {
      sqlite3_bind_blob(st, at, b.data(), int(b.size()), SQLITE_STATIC);
    };
    Write(docs, n, [&](sqlite3_stmt* st, int at, size_t r) {
      sqlite3_bind_int64(st, at, rows[r].seq);
      blob(st, at + 1, rows[r].doc);
    });
    Write(ids, n, [&](sqlite3_stmt* st, int at, size_t r) {
      blob(st, at, rows[r].id);
      sqlite3_bind_int64(st, at + 1, rows[r].seq);
    });
    if (!with_indexes) return;
    Write(code, n, [&](sqlite3_stmt* st, int at, size_t r) {
      blob(st, at, rows[r].code_h);
      sqlite3_bind_int64(st, at + 1, rows[r].seq);
      sqlite3_bind_zeroblob(st, at + 2, 0);
    });
    Write(start, n, [&](sqlite3_stmt* st, int at, size_t r) {
      blob(st, at, rows[r].start_h);
      sqlite3_bind_int64(st, at + 1, rows[r].seq);
      sqlite3_bind_zeroblob(st, at + 2, 0);
    });
  }
};

void Setup() {
  g = new Bench;
  g->docs = EnvInt("PXQ_BENCH_DOCS", 50000);
  g->upserts = EnvInt("PXQ_BENCH_UPSERTS", 2000);
  char tmpl[] = "/tmp/pxq-bench-docstore-XXXXXX";
  g->dir = mkdtemp(tmpl);
  auto [s, err] = docstore::Store::Open(g->dir + "/store");
  if (err) {
    fprintf(stderr, "%s\n", err.Text().c_str());
    std::exit(1);
  }
  g->store = s;
  sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql);
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=FULL");
  Exec("CREATE TABLE initiatives(id INTEGER PRIMARY KEY, doc TEXT NOT NULL)");
  sqlite3_open((g->dir + "/rows.sqlite").c_str(), &g->rows);
  ExecOn(g->rows, "PRAGMA journal_mode=WAL");
  ExecOn(g->rows, "PRAGMA synchronous=FULL");
  ExecOn(g->rows, "CREATE TABLE c(seq INTEGER PRIMARY KEY, doc BLOB NOT NULL)");
  ExecOn(g->rows, "CREATE TABLE k(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID");
  std::vector<StoreRows> all_rows;
  std::mt19937_64 rng(42);
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(g->sql, "INSERT INTO initiatives(id, doc) VALUES(?, ?)", -1, &ins, nullptr);
  Exec("BEGIN");
  std::vector<std::string> batch;
  for (int64_t i = 0; i < g->docs; ++i) {
    std::string bson, json;
    MakeInitiative(i, rng, &bson, &json);
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text(ins, 2, json.data(), int(json.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    g->stored_bytes += int64_t(bson.size());
    all_rows.emplace_back();
    MakeStoreRows(i + 1, bson, &all_rows.back());
    batch.push_back(std::move(bson));
    if (batch.size() == 1000 || i + 1 == g->docs) {
      std::vector<std::string_view> views(batch.begin(), batch.end());
      if (auto e = g->store->Insert("bench", "initiatives", views, true, nullptr)) {
        fprintf(stderr, "%s\n", e.Text().c_str());
        std::exit(1);
      }
      batch.clear();
    }
  }
  Exec("COMMIT");
  sqlite3_finalize(ins);
  // The same indexes on both sides.
  Exec("CREATE INDEX initiatives_code ON initiatives(json_extract(doc, '$.code'))");
  Exec("CREATE INDEX initiatives_start ON initiatives(json_extract(doc, '$.start'))");
  {
    // The store's rows of the same documents: its documents and _ids written in batches, the index tables
    // filled afterwards, as the store's inserts and index creations write them.
    RowWriter w;
    for (size_t at = 0; at < all_rows.size(); at += 1000) {
      std::vector<StoreRows> part(all_rows.begin() + long(at), all_rows.begin() + long(std::min(at + 1000, all_rows.size())));
      ExecOn(g->rows, "BEGIN");
      w.Write(part, false);
      ExecOn(g->rows, "COMMIT");
    }
    ExecOn(g->rows, "CREATE TABLE y1(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID");
    ExecOn(g->rows, "CREATE TABLE y2(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID");
    std::sort(all_rows.begin(), all_rows.end(), [](const StoreRows& a, const StoreRows& b) { return a.code_h < b.code_h; });
    ExecOn(g->rows, "BEGIN");
    RowWriter::Prepare(&w.code);
    RowWriter::Prepare(&w.start);
    for (const StoreRows& r : all_rows) {
      sqlite3_reset(w.code.one);
      sqlite3_bind_blob(w.code.one, 1, r.code_h.data(), int(r.code_h.size()), SQLITE_STATIC);
      sqlite3_bind_int64(w.code.one, 2, r.seq);
      sqlite3_bind_zeroblob(w.code.one, 3, 0);
      if (sqlite3_step(w.code.one) != SQLITE_DONE) std::exit(1);
    }
    std::sort(all_rows.begin(), all_rows.end(), [](const StoreRows& a, const StoreRows& b) { return a.start_h < b.start_h; });
    for (const StoreRows& r : all_rows) {
      sqlite3_reset(w.start.one);
      sqlite3_bind_blob(w.start.one, 1, r.start_h.data(), int(r.start_h.size()), SQLITE_STATIC);
      sqlite3_bind_int64(w.start.one, 2, r.seq);
      sqlite3_bind_zeroblob(w.start.one, 3, 0);
      if (sqlite3_step(w.start.one) != SQLITE_DONE) std::exit(1);
    }
    ExecOn(g->rows, "COMMIT");
  }
  for (const char* field : {"code", "start"}) {
    docstore::IndexDefinition definition;
    definition.keys = docstore::EncodeDocument(Value::Doc({{field, Value::Int32(1)}}));
    if (auto e = g->store->CreateIndex("bench", "initiatives", definition)) {
      fprintf(stderr, "%s\n", e.Text().c_str());
      std::exit(1);
    }
  }
}

size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// Opens the store anew and counts the collection, which loads what a first read needs.
int64_t ReopenAndCount() {
  g->store.reset();
  auto [s, err] = docstore::Store::Open(g->dir + "/store");
  if (err) {
    fprintf(stderr, "%s\n", err.Text().c_str());
    std::exit(1);
  }
  g->store = s;
  auto [n, cerr] = g->store->Count("bench", "initiatives", "");
  if (cerr) {
    fprintf(stderr, "%s\n", cerr.Text().c_str());
    std::exit(1);
  }
  return n;
}

// The heap the store holds for its documents once reopened and read, over their BSON bytes.
void MeasureHeap() {
  g->store.reset();
  malloc_trim(0);
  size_t before = HeapInUse();
  ReopenAndCount();
  std::string filter = docstore::EncodeDocument(Value::Doc({{"region", Value::String("EMEA")}}));
  docstore::FindRequest req;
  req.filter = filter;
  req.limit = 1;
  (void)g->store->Find("bench", "initiatives", req);
  // The indexes are built behind the read-in: ensuring one that exists waits for them, as a write does.
  docstore::IndexDefinition code;
  code.keys = docstore::EncodeDocument(Value::Doc({{"code", Value::Int32(1)}}));
  if (auto e = g->store->CreateIndex("bench", "initiatives", code)) {
    fprintf(stderr, "%s\n", e.Text().c_str());
    std::exit(1);
  }
  size_t after = HeapInUse();
  g->heap_ratio = double(int64_t(after) - int64_t(before)) / double(g->stored_bytes);
}

std::string Filter(Fields f) { return docstore::EncodeDocument(Value::Doc(std::move(f))); }

// Runs the find once an iteration.
void FindDocstore(benchmark::State& st, const docstore::FindRequest& req) {
  for (auto _ : st) {
    auto [docs, err] = g->store->Find("bench", "initiatives", req);
    benchmark::DoNotOptimize(docs.size());
  }
}

// Steps through every row of the query once an iteration, reading each row's document.
void FindSqliteJson(benchmark::State& st, const char* sql) {
  sqlite3_stmt* q;
  sqlite3_prepare_v2(g->sql, sql, -1, &q, nullptr);
  for (auto _ : st) {
    size_t n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) n += size_t(sqlite3_column_bytes(q, 0));
    sqlite3_reset(q);
    benchmark::DoNotOptimize(n);
  }
  sqlite3_finalize(q);
}

// ----- filtered find

void BM_FilteredFind_docstore(benchmark::State& st) {
  std::string filter = Filter({{"region", Value::String("EMEA")},
                               {"status", Value::String("Red")},
                               {"budget", Value::Doc({{"$gt", Value::Double(500000)}})}});
  docstore::FindRequest req;
  req.filter = filter;
  FindDocstore(st, req);
}

void BM_FilteredFind_sqlitejson(benchmark::State& st) {
  FindSqliteJson(st,
                 "SELECT doc FROM initiatives WHERE json_extract(doc, '$.region') = 'EMEA' AND "
                 "json_extract(doc, '$.status') = 'Red' AND json_extract(doc, '$.budget') > 500000");
}

// ----- sorted and paged find

void BM_SortedPage_docstore(benchmark::State& st) {
  std::string filter = Filter({{"country", Value::String("C7")}});
  std::string sort = Filter({{"budget", Value::Int32(-1)}});
  docstore::FindRequest req;
  req.filter = filter;
  req.sort = sort;
  req.skip = 20;
  req.limit = 20;
  FindDocstore(st, req);
}

void BM_SortedPage_sqlitejson(benchmark::State& st) {
  FindSqliteJson(st,
                 "SELECT doc FROM initiatives WHERE json_extract(doc, '$.country') = 'C7' "
                 "ORDER BY json_extract(doc, '$.budget') DESC LIMIT 20 OFFSET 20");
}

// ----- $group

void BM_Group_docstore(benchmark::State& st) {
  Value pipe = Value::Doc(
      {{"0", Value::Doc({{"$group", Value::Doc({{"_id", Value::String("$region")},
                                                 {"total", Value::Doc({{"$sum", Value::String("$budget")}})},
                                                 {"n", Value::Doc({{"$sum", Value::Int32(1)}})}})}})}});
  std::string bytes = docstore::EncodeDocument(pipe);
  for (auto _ : st) {
    auto [docs, err] = g->store->Aggregate("bench", "initiatives", bytes);
    if (err) st.SkipWithError(err.Text().c_str());
    benchmark::DoNotOptimize(docs.size());
  }
}

void BM_Group_sqlitejson(benchmark::State& st) {
  sqlite3_stmt* q;
  sqlite3_prepare_v2(g->sql,
                     "SELECT json_extract(doc, '$.region') AS r, SUM(json_extract(doc, '$.budget')), COUNT(*) "
                     "FROM initiatives GROUP BY r",
                     -1, &q, nullptr);
  for (auto _ : st) {
    size_t n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) ++n;
    sqlite3_reset(q);
    benchmark::DoNotOptimize(n);
  }
  sqlite3_finalize(q);
}

// ----- upserts: half update existing documents, half insert new ones; each its own commit.

// Every run (repetitions included) inserts new ids and writes new values, so no upsert is a no-op.
void BM_Upserts_docstore(benchmark::State& st) {
  static int64_t round = 0;
  for (auto _ : st) {
    std::mt19937_64 rng(7 + round);
    for (int64_t k = 0; k < g->upserts; ++k) {
      int64_t id = k % 2 ? int64_t(rng() % uint64_t(g->docs)) : g->docs + round * g->upserts + k;
      std::string filter = Filter({{"_id", Value::Int64(id)}});
      std::string update = Filter({{"$set", Value::Doc({{"status", Value::String("Green")},
                                                        {"budget", Value::Double(double(k + round * g->upserts))}})}});
      if (auto e = g->store->Update("bench", "initiatives", filter, update, false, true, nullptr)) {
        st.SkipWithError(e.Text().c_str());
        return;
      }
    }
    ++round;
  }
}

void BM_Upserts_sqlitejson(benchmark::State& st) {
  static int64_t round = 0;
  sqlite3_stmt* q;
  sqlite3_prepare_v2(g->sql,
                     "INSERT INTO initiatives(id, doc) VALUES(?1, json_object('_id', ?1, 'status', 'Green', 'budget', ?2)) "
                     "ON CONFLICT(id) DO UPDATE SET doc = json_set(doc, '$.status', 'Green', '$.budget', ?2)",
                     -1, &q, nullptr);
  for (auto _ : st) {
    std::mt19937_64 rng(7 + round);
    for (int64_t k = 0; k < g->upserts; ++k) {
      int64_t id = k % 2 ? int64_t(rng() % uint64_t(g->docs)) : g->docs + round * g->upserts + k;
      sqlite3_bind_int64(q, 1, id);
      sqlite3_bind_double(q, 2, double(k + round * g->upserts));
      Exec("BEGIN");
      sqlite3_step(q);
      sqlite3_reset(q);
      Exec("COMMIT");
    }
    ++round;
  }
  sqlite3_finalize(q);
}

// ----- finds of single documents by their unique code

constexpr int kCodeFinds = 200;

// kCodeFinds finds by a random code; false (the error given to st) when one fails.
bool CodeFinds(benchmark::State& st, std::mt19937_64& rng) {
  size_t n = 0;
  for (int k = 0; k < kCodeFinds; ++k) {
    char code[32];
    snprintf(code, sizeof code, "I-%08lld", (long long)(rng() % uint64_t(g->docs)));
    std::string filter = Filter({{"code", Value::String(code)}});
    docstore::FindRequest req;
    req.filter = filter;
    auto [docs, err] = g->store->Find("bench", "initiatives", req);
    if (err || docs.size() != 1) {
      st.SkipWithError(err ? err.Text().c_str() : "not one document");
      return false;
    }
    n += docs[0]->size();
  }
  benchmark::DoNotOptimize(n);
  return true;
}

void BM_IndexedFind_docstore(benchmark::State& st) {
  std::mt19937_64 rng(11);
  for (auto _ : st)
    if (!CodeFinds(st, rng)) return;
}

// The same finds right after a reopen's read-in (a find no index serves reads the collection in, its
// indexes then built behind it): the read-in itself is not timed.
void BM_FindAfterReadIn_docstore(benchmark::State& st) {
  std::mt19937_64 rng(11);
  const std::string unindexed = Filter({{"region", Value::String("none")}});
  docstore::FindRequest scan;
  scan.filter = unindexed;
  for (auto _ : st) {
    st.PauseTiming();
    ReopenAndCount();
    (void)g->store->Find("bench", "initiatives", scan);
    st.ResumeTiming();
    if (!CodeFinds(st, rng)) return;
  }
}

// SQLite's side: reopened, then the same finds.
void BM_FindAfterReadIn_sqlitejson(benchmark::State& st) {
  std::mt19937_64 rng(11);
  for (auto _ : st) {
    st.PauseTiming();
    sqlite3_close(g->sql);
    sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql);
    Exec("PRAGMA synchronous=FULL");
    st.ResumeTiming();
    sqlite3_stmt* q;
    sqlite3_prepare_v2(g->sql, "SELECT doc FROM initiatives WHERE json_extract(doc, '$.code') = ?", -1, &q, nullptr);
    size_t n = 0;
    for (int k = 0; k < kCodeFinds; ++k) {
      char code[32];
      snprintf(code, sizeof code, "I-%08lld", (long long)(rng() % uint64_t(g->docs)));
      sqlite3_bind_text(q, 1, code, -1, SQLITE_TRANSIENT);
      while (sqlite3_step(q) == SQLITE_ROW) n += size_t(sqlite3_column_bytes(q, 0));
      sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(n);
  }
}

void BM_IndexedFind_sqlitejson(benchmark::State& st) {
  std::mt19937_64 rng(11);
  sqlite3_stmt* q;
  sqlite3_prepare_v2(g->sql, "SELECT doc FROM initiatives WHERE json_extract(doc, '$.code') = ?", -1, &q, nullptr);
  for (auto _ : st) {
    size_t n = 0;
    for (int k = 0; k < kCodeFinds; ++k) {
      char code[32];
      snprintf(code, sizeof code, "I-%08lld", (long long)(rng() % uint64_t(g->docs)));
      sqlite3_bind_text(q, 1, code, -1, SQLITE_TRANSIENT);
      while (sqlite3_step(q) == SQLITE_ROW) n += size_t(sqlite3_column_bytes(q, 0));
      sqlite3_reset(q);
    }
    benchmark::DoNotOptimize(n);
  }
  sqlite3_finalize(q);
}

// ----- the 20 latest starts of the whole collection (an indexed field), the 20 largest budgets
// (no index on either side)

void BM_TopK_docstore(benchmark::State& st) {
  std::string sort = Filter({{"start", Value::Int32(-1)}});
  docstore::FindRequest req;
  req.sort = sort;
  req.limit = 20;
  FindDocstore(st, req);
}

void BM_TopK_sqlitejson(benchmark::State& st) {
  FindSqliteJson(st, "SELECT doc FROM initiatives ORDER BY json_extract(doc, '$.start') DESC LIMIT 20");
}

void BM_TopKScan_docstore(benchmark::State& st) {
  std::string sort = Filter({{"budget", Value::Int32(-1)}});
  docstore::FindRequest req;
  req.sort = sort;
  req.limit = 20;
  FindDocstore(st, req);
}

void BM_TopKScan_sqlitejson(benchmark::State& st) {
  FindSqliteJson(st, "SELECT doc FROM initiatives ORDER BY json_extract(doc, '$.budget') DESC LIMIT 20");
}

// ----- inserts of new documents in batches of 1000, one transaction each

constexpr int kBatch = 1000;

void BM_InsertBatch_docstore(benchmark::State& st) {
  static int64_t next = 0;
  std::mt19937_64 rng(5);
  for (auto _ : st) {
    st.PauseTiming();
    // The documents as a driver holds them: shared buffers of their BSON, which the store keeps.
    std::vector<docstore::DocBytes> batch(kBatch);
    for (int k = 0; k < kBatch; ++k) {
      std::string bson, json;
      MakeInitiative(g->docs * 2 + next++, rng, &bson, &json);
      batch[k] = std::make_shared<const std::string>(std::move(bson));
    }
    st.ResumeTiming();
    if (auto e = g->store->Insert("bench", "initiatives", batch, true, nullptr)) {
      st.SkipWithError(e.Text().c_str());
      return;
    }
  }
}

void BM_InsertBatch_sqlitejson(benchmark::State& st) {
  static int64_t next = 0;
  std::mt19937_64 rng(5);
  sqlite3_stmt* ins;
  sqlite3_prepare_v2(g->sql, "INSERT INTO initiatives(id, doc) VALUES(?, ?)", -1, &ins, nullptr);
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<std::string> batch(kBatch);
    std::vector<int64_t> ids(kBatch);
    for (int k = 0; k < kBatch; ++k) {
      std::string bson;
      ids[k] = g->docs * 2 + next++;
      MakeInitiative(ids[k], rng, &bson, &batch[k]);
    }
    st.ResumeTiming();
    Exec("BEGIN");
    for (int k = 0; k < kBatch; ++k) {
      sqlite3_bind_int64(ins, 1, ids[k]);
      sqlite3_bind_text(ins, 2, batch[k].data(), int(batch[k].size()), SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    Exec("COMMIT");
  }
  sqlite3_finalize(ins);
}

// The floor of the store's batch: SQLite alone writing exactly the rows the store writes for the same
// documents (the document rows, the _id rows and a row per index entry, in the store's tables and
// statements), their bytes made beforehand.
void BM_InsertBatch_sqliterows(benchmark::State& st) {
  static int64_t next = 0;
  static int64_t seq = 0;
  if (!seq) seq = g->docs + 1;
  std::mt19937_64 rng(5);
  RowWriter w;
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<StoreRows> rows(kBatch);
    for (int k = 0; k < kBatch; ++k) {
      std::string bson, json;
      MakeInitiative(g->docs * 2 + next++, rng, &bson, &json);
      MakeStoreRows(seq++, std::move(bson), &rows[size_t(k)]);
    }
    st.ResumeTiming();
    ExecOn(g->rows, "BEGIN IMMEDIATE");
    w.Write(rows, true);
    ExecOn(g->rows, "COMMIT");
  }
}

// ----- reopening and counting

void BM_ReopenCount_docstore(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReopenAndCount());
}

void BM_ReopenCount_sqlitejson(benchmark::State& st) {
  for (auto _ : st) {
    sqlite3_close(g->sql);
    sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql);
    Exec("PRAGMA synchronous=FULL");
    sqlite3_stmt* q;
    sqlite3_prepare_v2(g->sql, "SELECT count(*) FROM initiatives", -1, &q, nullptr);
    sqlite3_step(q);
    benchmark::DoNotOptimize(sqlite3_column_int64(q, 0));
    sqlite3_finalize(q);
  }
}

// ----- reopening and finding one document by its code: the store reads the collection and its
// indexes in on this first use

void BM_ReopenFind_docstore(benchmark::State& st) {
  std::string filter = Filter({{"code", Value::String("I-00000007")}});
  docstore::FindRequest req;
  req.filter = filter;
  for (auto _ : st) {
    ReopenAndCount();
    auto [docs, err] = g->store->Find("bench", "initiatives", req);
    if (err || docs.size() != 1) st.SkipWithError(err ? err.Text().c_str() : "not one document");
  }
}

void BM_ReopenFind_sqlitejson(benchmark::State& st) {
  for (auto _ : st) {
    sqlite3_close(g->sql);
    sqlite3_open((g->dir + "/json.sqlite").c_str(), &g->sql);
    Exec("PRAGMA synchronous=FULL");
    sqlite3_stmt* q;
    sqlite3_prepare_v2(g->sql, "SELECT doc FROM initiatives WHERE json_extract(doc, '$.code') = 'I-00000007'", -1, &q, nullptr);
    size_t n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) n += size_t(sqlite3_column_bytes(q, 0));
    benchmark::DoNotOptimize(n);
    sqlite3_finalize(q);
  }
}

}  // namespace

BENCHMARK(BM_IndexedFind_docstore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexedFind_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TopK_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TopK_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TopKScan_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TopKScan_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilteredFind_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilteredFind_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortedPage_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortedPage_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Group_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Group_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Upserts_docstore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Upserts_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_InsertBatch_docstore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertBatch_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertBatch_sqliterows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReopenCount_docstore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReopenCount_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ReopenFind_docstore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_ReopenFind_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
BENCHMARK(BM_FindAfterReadIn_docstore)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FindAfterReadIn_sqlitejson)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  printf("docstore vs SQLite JSON over %lld documents, %lld upserts\n", (long long)g->docs, (long long)g->upserts);
  const char* tunables = getenv("GLIBC_TUNABLES");
  printf("heap pages: %s\n", tunables && strstr(tunables, "glibc.malloc.hugetlb=1") ? "transparent huge pages (glibc.malloc.hugetlb=1)"
                                                                                   : "as the system gives them");
  MeasureHeap();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  printf("\nSQLite-JSON time / docstore time (above 1: docstore faster; targets: reads > 1, IndexedFind > 0.5,\n"
         "FindAfterReadIn > 0.5 (the 200 finds by code right after a reopen's read-in, the indexes built behind),\n"
         "InsertBatch > 0.67, Upserts > 0.5)\n");
  for (const char* op : {"FilteredFind", "SortedPage", "Group", "Upserts", "IndexedFind", "TopK", "TopKScan", "InsertBatch",
                         "ReopenCount", "ReopenFind", "FindAfterReadIn"}) {
    std::string name = std::string("BM_") + op;
    if (auto r = times.Ratio(name + "_sqlitejson", name + "_docstore")) printf("  %-14s %8.3gx\n", op, *r);
  }
  printf("heap held by the reopened store / BSON bytes stored: %.2f (target: at most 3)\n", g->heap_ratio);
  for (const char* op : {"TopK", "TopKScan", "ReopenCount", "ReopenFind"})
    if (auto t = times.Seconds(std::string("BM_") + op + "_docstore")) printf("docstore %-12s %9.1f ms\n", op, *t * 1000);
  {
    const char* json = "BM_InsertBatch_sqlitejson";
    auto store = times.Ratio("BM_InsertBatch_docstore", json), store_cpu = times.CpuRatio("BM_InsertBatch_docstore", json);
    auto rows = times.Ratio("BM_InsertBatch_sqliterows", json), rows_cpu = times.CpuRatio("BM_InsertBatch_sqliterows", json);
    if (store && store_cpu && rows && rows_cpu)
      printf("InsertBatch over SQLite JSON (goal: at most 1.5): docstore %.3gx real, %.3gx CPU; floor (SQLite writing the "
             "store's rows) %.3gx real, %.3gx CPU\n",
             *store, *store_cpu, *rows, *rows_cpu);
  }
  g->store.reset();
  sqlite3_close(g->sql);
  sqlite3_close(g->rows);
  std::filesystem::remove_all(g->dir);
  benchmark::Shutdown();
  return 0;
}
