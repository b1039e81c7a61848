// $in and $nin over long lists of values: a find of 2,000 listed ids (by _id and by a plain
// field) over 60,000 documents, against a plain full scan of the same collection (one equality
// that matches nothing) in the same run. Prints each time over the full-scan time (below 1: the
// query costs less than reading the collection once).
//
// PXQ_BENCH_DOCS sets the number of documents (default 60000), PXQ_BENCH_IDS the number of listed
// ids (default 2000); a quarter of the listed ids match no document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// Unset and empty both give dflt. Other text goes through atoll, so a value that does not start
// with a number gives 0.
int64_t EnvInt(const char* name, int64_t dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : dflt;
}

// Twelve bytes: a fixed first byte, three zero bytes, then i with its high byte first, so ids sort
// bytewise in the order of i. For i = 258 the last two bytes are 1 and 2.
std::string Oid(int64_t i) {
  std::string b(12, '\0');
  b[0] = 0x65;
  for (int k = 0; k < 8; ++k) b[11 - k] = char((uint64_t(i) >> (8 * k)) & 0xFF);
  return b;
}

// The offset keeps codes at six digits for i below 900000: 7 gives INI-100007.
std::string Code(int64_t i) { return "INI-" + std::to_string(100000 + i); }

// The filters are encoded once in Setup, which keeps the encoding out of the timed loops.
struct Bench {
  std::string dir;
  std::shared_ptr<docstore::Store> store;
  int64_t docs = 0;
  std::string scan_filter, in_id, in_id_and, in_code, nin_code;
  size_t expect_in = 0;
};

// Set by Setup before the benchmarks run; the registered functions receive only the State and
// reach the store and filters through it.
Bench* g = nullptr;

std::string Encode(Fields f) { return docstore::EncodeDocument(Value::Doc(std::move(f))); }

void Setup() {
  g = new Bench;
  g->docs = EnvInt("PXQ_BENCH_DOCS", 60000);
  int64_t listed = EnvInt("PXQ_BENCH_IDS", 2000);
  char tmpl[] = "/tmp/pxq-bench-docstore-in-XXXXXX";
  g->dir = mkdtemp(tmpl);
  docstore::StoreOptions opt;
  opt.full_sync = false;
  auto [s, err] = docstore::Store::Open(g->dir + "/store", opt);
  if (err) {
    fprintf(stderr, "%s\n", err.Text().c_str());
    std::exit(1);
  }
  g->store = s;
  const char* status[] = {"Red", "Amber", "Green"};
  std::vector<std::string> batch;
  for (int64_t i = 0; i < g->docs; ++i) {
    batch.push_back(Encode({{"_id", Value::ObjectId(Oid(i))},
                            {"code", Value::String(Code(i))},
                            {"name", Value::String("Initiative " + std::to_string(i))},
                            {"status", Value::String(status[i % 3])},
                            {"year", Value::Int32(int32_t(2016 + i % 10))},
                            {"owner", Value::Doc({{"name", Value::String("Owner " + std::to_string(i % 300))}})}}));
    // The second condition flushes a short last batch: 2500 documents go in as 1000, 1000 and 500.
    if (batch.size() == 1000 || i + 1 == g->docs) {
      // The views point into the strings of batch, so batch may be cleared only after Insert has
      // returned.
      std::vector<std::string_view> views(batch.begin(), batch.end());
      if (auto e = g->store->Insert("bench", "initiatives", views, true, nullptr)) {
        fprintf(stderr, "%s\n", e.Text().c_str());
        std::exit(1);
      }
      batch.clear();
    }
  }
  // Listed ids in random order, three quarters of them present.
  std::mt19937_64 rng(42);
  // Both lists are filled from the same i at each step, so the finds by _id and by code ask for
  // the same documents.
  Fields ids, codes;
  for (int64_t k = 0; k < listed; ++k) {
    // Every fourth entry lies at or beyond g->docs and matches nothing. The others are drawn with
    // repeats, so 2000 listed ids find at most 1500 documents.
    int64_t i = k % 4 == 3 ? g->docs + int64_t(rng() % 100000) : int64_t(rng() % uint64_t(g->docs));
    ids.emplace_back(std::to_string(k), Value::ObjectId(Oid(i)));
    codes.emplace_back(std::to_string(k), Value::String(Code(i)));
  }
  // Every stored code starts with INI-, so this matches nothing, and Setup creates no index on
  // code that could shorten the scan.
  g->scan_filter = Encode({{"code", Value::String("none")}});
  g->in_id = Encode({{"_id", Value::Doc({{"$in", Value::Array(ids)}})}});
  // Here $in sits inside a branch of $and instead of at the top level; the Red branch keeps only
  // documents whose i is divisible by 3.
  g->in_id_and = Encode({{"$and", Value::Array({{"0", Value::Doc({{"_id", Value::Doc({{"$in", Value::Array(ids)}})}})},
                                                {"1", Value::Doc({{"status", Value::String("Red")}})}})}});
  g->in_code = Encode({{"code", Value::Doc({{"$in", Value::Array(codes)}})}});
  // With the default sizes at least 58500 documents come back, so this time includes returning
  // nearly the whole collection.
  g->nin_code = Encode({{"code", Value::Doc({{"$nin", Value::Array(codes)}})}});
}

void RunFind(benchmark::State& st, const std::string& filter) {
  docstore::FindRequest req;
  req.filter = filter;
  size_t n = 0;
  for (auto _ : st) {
    auto [docs, err] = g->store->Find("bench", "initiatives", req);
    if (err) {
      st.SkipWithError(err.Text().c_str());
      return;
    }
    n = docs.size();
    benchmark::DoNotOptimize(n);
  }
  // The result size of the last pass, shown beside the time so that a filter matching an
  // unexpected number of documents stands out.
  st.counters["docs"] = double(n);
}

void BM_FullScan(benchmark::State& st) { RunFind(st, g->scan_filter); }
void BM_InId(benchmark::State& st) { RunFind(st, g->in_id); }
void BM_InIdAnd(benchmark::State& st) { RunFind(st, g->in_id_and); }
void BM_InField(benchmark::State& st) { RunFind(st, g->in_code); }
void BM_NinField(benchmark::State& st) { RunFind(st, g->nin_code); }

}  // namespace

// main looks the times up by these function names, so a renamed benchmark must be renamed there
// too.
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_InId)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_InIdAnd)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_InField)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_NinField)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  printf("$in over %lld documents, %lld listed ids\n", (long long)g->docs, (long long)EnvInt("PXQ_BENCH_IDS", 2000));
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  printf("\ntime / full-scan time (below 1: cheaper than one pass over the collection)\n");
  for (const char* op : {"InId", "InIdAnd", "InField", "NinField"}) {
    // A benchmark without a ratio, such as one left out by a command-line filter, prints no line.
    if (auto r = times.Ratio(std::string("BM_") + op, "BM_FullScan")) printf("  %-10s %8.3fx\n", op, *r);
  }
  // The store is released before its directory is deleted.
  g->store.reset();
  std::filesystem::remove_all(g->dir);
  benchmark::Shutdown();
  return 0;
}
