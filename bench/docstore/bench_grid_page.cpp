// A grid's page as the applications ask for it (appshared::PagePipelines): $match, $sort by a field and
// _id, $skip, $limit, and the count's pipeline ($match, $group {_id: null, n: {$sum: 1}}), over registers
// of 20,000 and 100,000 initiatives in one store, warm, the sides interleaved round after round:
//   - the page by an indexed field (project name, a page in the middle and the last page), against its
//     floor: reading the same 50 documents by _id and counting the register (the count by index);
//     target within 2x, and flat in the register's size;
//   - the page by a field no index serves (status), kept by a bounded heap while the register is scanned,
//     printed against the same floor (no target: it reads every document's status).
//
// PXQ_BENCH_GRID_ROUNDS sets the interleaved rounds (default 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "docstore/store.h"
#include "docstore/value.h"

namespace {

using docstore::Fields;
using docstore::Value;

constexpr int64_t kPageSize = 50;
const int64_t kSizes[] = {20000, 100000};

int64_t EnvInt(const char* name, int64_t dflt) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoll(v) : dflt;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_docstore_grid: %s\n", what.c_str());
  std::exit(1);
}

Value Arr(std::vector<Value> items) {
  Fields f;
  for (size_t k = 0; k < items.size(); ++k) f.emplace_back(std::to_string(k), std::move(items[k]));
  return Value::Array(std::move(f));
}

Value Op(const char* op, Value arg) { return Value::Doc({{op, std::move(arg)}}); }

std::string Oid(int64_t i) {
  std::string b(12, '\0');
  b[0] = 0x66;
  for (int k = 0; k < 8; ++k) b[11 - k] = char((uint64_t(i) >> (8 * k)) & 0xFF);
  return b;
}

struct Register {
  std::string coll;
  int64_t size = 0;
  // The pipelines of each page (by name: middle, last; by status: middle) and the floor's find by _id.
  std::string page_mid, page_last, page_status, count, floor_ids_mid, floor_ids_last;
};

struct Bench {
  std::string dir;
  std::shared_ptr<docstore::Store> store;
  std::vector<Register> regs;
};
Bench* g = nullptr;

std::string PagePipeline(const char* field, int64_t page) {
  return docstore::EncodeDocument(Arr({Op("$match", Value::Doc()),
                                       Op("$sort", Value::Doc({{field, Value::Int64(1)}, {"_id", Value::Int64(1)}})),
                                       Op("$skip", Value::Int64((page - 1) * kPageSize)), Op("$limit", Value::Int64(kPageSize))}));
}

// The _ids of a page, as a filter {_id: {$in: [...]}} (the page read once through the whole sort).
std::string IdsOf(const Register& r, const std::string& pipeline) {
  auto [docs, err] = g->store->Aggregate("bench", r.coll, pipeline);
  if (err || docs.size() != size_t(kPageSize)) Fail("the page to read by _id: " + (err ? err.Text() : "not a full page"));
  Fields ids;
  for (const auto& d : docs) {
    Value v;
    if (auto e = docstore::DecodeDocument(*d, &v)) Fail(e.Text());
    ids.emplace_back(std::to_string(ids.size()), v.Get("_id"));
  }
  return docstore::EncodeDocument(Value::Doc({{"_id", Op("$in", Value::Array(std::move(ids)))}}));
}

void Setup() {
  g = new Bench;
  char tmpl[] = "/tmp/pxq-bench-docstore-grid-XXXXXX";
  g->dir = mkdtemp(tmpl);
  docstore::StoreOptions opt;
  opt.full_sync = false;
  auto [s, err] = docstore::Store::Open(g->dir + "/store", opt);
  if (err) Fail(err.Text());
  g->store = s;
  const char* status[] = {"Red", "Amber", "Green", "Closed"};
  for (int64_t size : kSizes) {
    Register r;
    r.coll = "initiatives" + std::to_string(size);
    r.size = size;
    std::vector<std::string> batch;
    for (int64_t i = 0; i < size; ++i) {
      // Project names repeat (ties broken by _id), in no order of insertion.
      const int64_t name = (i * 7919) % (size / 2);
      batch.push_back(docstore::EncodeDocument(Value::Doc(
          {{"_id", Value::ObjectId(Oid(i))},
           {"ProjectName", Value::String("Project " + std::to_string(100000 + name))},
           {"Status", Value::String(status[i % 4])},
           {"Owner", Value::String("Owner " + std::to_string(i % 300))},
           {"Description", Value::String(std::string(400, char('a' + i % 26)))},
           {"Budget", Value::Double(double(i % 1000) * 1000.5)},
           {"Milestones", Arr({Value::Doc({{"Name", Value::String("Start")}, {"Done", Value::Bool(i % 2 == 0)}}),
                               Value::Doc({{"Name", Value::String("End")}, {"Done", Value::Bool(false)}})})}})));
      if (batch.size() == 1000 || i + 1 == size) {
        std::vector<std::string_view> views(batch.begin(), batch.end());
        if (auto e = g->store->Insert("bench", r.coll, views, true, nullptr)) Fail(e.Text());
        batch.clear();
      }
    }
    docstore::IndexDefinition ix;
    ix.keys = docstore::EncodeDocument(Value::Doc({{"ProjectName", Value::Int32(1)}}));
    if (auto e = g->store->CreateIndex("bench", r.coll, ix)) Fail(e.Text());
    const int64_t last = (size + kPageSize - 1) / kPageSize;
    r.page_mid = PagePipeline("ProjectName", last / 2);
    r.page_last = PagePipeline("ProjectName", last);
    r.page_status = PagePipeline("Status", last / 2);
    r.count = docstore::EncodeDocument(
        Arr({Op("$match", Value::Doc()),
             Op("$group", Value::Doc({{"_id", Value::Null()}, {"n", Op("$sum", Value::Int64(1))}}))}));
    r.floor_ids_mid = IdsOf(r, r.page_mid);
    r.floor_ids_last = IdsOf(r, r.page_last);
    g->regs.push_back(std::move(r));
  }
}

void Page(benchmark::State& st, const Register& r, const std::string& page) {
  for (auto _ : st) {
    auto [docs, err] = g->store->Aggregate("bench", r.coll, page);
    if (err || docs.empty()) {
      st.SkipWithError(err ? err.Text().c_str() : "an empty page");
      return;
    }
    auto [n, cerr] = g->store->Aggregate("bench", r.coll, r.count);
    if (cerr || n.size() != 1) {
      st.SkipWithError(cerr ? cerr.Text().c_str() : "no count");
      return;
    }
    benchmark::DoNotOptimize(docs.data());
  }
}

void Floor(benchmark::State& st, const Register& r, const std::string& ids) {
  docstore::FindRequest req;
  req.filter = ids;
  const std::string all = docstore::EncodeDocument(Value::Doc());
  for (auto _ : st) {
    auto [docs, err] = g->store->Find("bench", r.coll, req);
    if (err || docs.size() != size_t(kPageSize)) {
      st.SkipWithError(err ? err.Text().c_str() : "not the page's documents");
      return;
    }
    auto [n, cerr] = g->store->Count("bench", r.coll, all, 0, 0);
    if (cerr || n != r.size) {
      st.SkipWithError(cerr ? cerr.Text().c_str() : "a wrong count");
      return;
    }
    benchmark::DoNotOptimize(docs.data());
  }
}

std::string Name(const char* what, const Register& r) { return std::string("BM_") + what + "_" + std::to_string(r.size); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  const int64_t rounds = EnvInt("PXQ_BENCH_GRID_ROUNDS", 3);
  for (int64_t round = 0; round < rounds; ++round) {
    for (const Register& r : g->regs) {
      const Register* p = &r;
      benchmark::RegisterBenchmark(Name("PageByName", r).c_str(), [p](benchmark::State& st) { Page(st, *p, p->page_mid); })
          ->Unit(benchmark::kMillisecond)->MinTime(0.2);
      benchmark::RegisterBenchmark(Name("Floor", r).c_str(), [p](benchmark::State& st) { Floor(st, *p, p->floor_ids_mid); })
          ->Unit(benchmark::kMillisecond)->MinTime(0.2);
      benchmark::RegisterBenchmark(Name("LastPageByName", r).c_str(), [p](benchmark::State& st) { Page(st, *p, p->page_last); })
          ->Unit(benchmark::kMillisecond)->MinTime(0.2);
      benchmark::RegisterBenchmark(Name("LastFloor", r).c_str(), [p](benchmark::State& st) { Floor(st, *p, p->floor_ids_last); })
          ->Unit(benchmark::kMillisecond)->MinTime(0.2);
      benchmark::RegisterBenchmark(Name("PageByStatus", r).c_str(), [p](benchmark::State& st) { Page(st, *p, p->page_status); })
          ->Unit(benchmark::kMillisecond)->MinTime(0.2);
    }
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("\na grid's page of %lld and its count / the same documents read by _id and the count (floor 1.00x)\n",
              (long long)kPageSize);
  for (const Register& r : g->regs) {
    auto line = [&](const char* what, const std::string& page, const std::string& floor, const char* target) {
      auto ratio = times.Ratio(page, floor);
      auto ps = times.Seconds(page), fs = times.Seconds(floor);
      if (ratio && ps && fs)
        std::printf("  %7lld initiatives, %-28s %8.3f ms / %7.3f ms = %6.2fx   (%s; floor 1.00x)\n", (long long)r.size, what,
                    *ps * 1e3, *fs * 1e3, *ratio, target);
    };
    line("page by name (indexed)", Name("PageByName", r), Name("Floor", r), "target <= 2.00x");
    line("last page by name (indexed)", Name("LastPageByName", r), Name("LastFloor", r), "target <= 2.00x");
    line("page by status (no index)", Name("PageByStatus", r), Name("Floor", r), "no target: a scan");
  }
  if (auto a = times.Seconds(Name("PageByName", g->regs[0])), b = times.Seconds(Name("PageByName", g->regs[1])); a && b)
    std::printf("page by name, %lld over %lld initiatives: %.2fx (flat: near 1; the register is %.0fx larger)\n",
                (long long)g->regs[1].size, (long long)g->regs[0].size, *b / *a,
                double(g->regs[1].size) / double(g->regs[0].size));
  g->store.reset();
  std::filesystem::remove_all(g->dir);
  benchmark::Shutdown();
  return 0;
}
