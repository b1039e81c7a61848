// The store's first read that no index serves, after a reopen: the collection is read in then. Measures
// that first filtered find, and beside it what the read-in costs the rest of the database: the worst
// time of an insert into another collection of the same database while the read-in runs, set against
// the same insert on the open store with nothing being read in (the floor: what an insert costs at all).
// The two sides are interleaved, one reopen per round; the ratio's target is 1 (nothing else waits).
//
// PXQ_BENCH_FIRST_DOCS sets the number of events (default 300000; the measure is 1000000),
// PXQ_BENCH_FIRST_ROUNDS the rounds (default 3).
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

void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_docstore_first_read: %s\n", what.c_str());
  std::exit(1);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::shared_ptr<docstore::Store> Open(const std::string& folder) {
  auto [store, err] = docstore::Store::Open(folder);
  if (err) Fail(err.Text());
  return store;
}

// One small document into "other", timed.
double TimedInsert(docstore::Store& store, int64_t n) {
  const std::string doc = docstore::EncodeDocument(Value::Doc({{"_id", Value::Int64(n)}, {"note", Value::String("x")}}));
  const auto t = Clock::now();
  if (auto e = store.Insert("bench", "other", std::vector<std::string_view>{doc}, true, nullptr)) Fail(e.Text());
  return Ms(Clock::now() - t);
}

}  // namespace

int main() {
  const int64_t docs = Setting("PXQ_BENCH_FIRST_DOCS", 300000);
  const int64_t rounds = Setting("PXQ_BENCH_FIRST_ROUNDS", 3);
  const std::string folder = (std::filesystem::temp_directory_path() / ("pxq-first-read-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  {
    auto store = Open(folder);
    std::vector<std::string> batch;
    std::vector<std::string_view> views;
    for (int64_t i = 0; i < docs; ++i) {
      batch.push_back(docstore::EncodeDocument(Value::Doc({{"_id", Value::Int64(i)},
                                                           {"code", Value::String("E-" + std::to_string(i))},
                                                           {"amount", Value::Double(double(i % 9973))},
                                                           {"region", Value::String(i % 7 ? "ASIA" : "EUROPE")}})));
      if (batch.size() == 1000 || i + 1 == docs) {
        views.assign(batch.begin(), batch.end());
        if (auto e = store->Insert("bench", "events", views, true, nullptr)) Fail(e.Text());
        batch.clear();
      }
    }
    TimedInsert(*store, -1);
  }
  const std::string filter =
      docstore::EncodeDocument(Value::Doc({{"amount", Value::Doc({{"$gte", Value::Double(9900)}})}}));
  double bestFind = 1e99, worstDuring = 0, bestAlone = 1e99;
  int64_t n = 0;
  for (int64_t round = 0; round < rounds; ++round) {
    // A: reopen, the first filtered find on one thread, inserts into "other" on this one meanwhile.
    {
      auto store = Open(folder);
      TimedInsert(*store, ++n);  // the database open and "other" read, so that only the read-in differs
      std::atomic<bool> started{false}, done{false};
      double findMs = 0;
      std::thread reader([&] {
        docstore::FindRequest req;
        req.filter = filter;
        started = true;
        const auto t = Clock::now();
        auto [found, err] = store->Find("bench", "events", req);
        if (err) Fail(err.Text());
        findMs = Ms(Clock::now() - t);
        done = true;
      });
      while (!started) std::this_thread::yield();
      double worst = 0;
      int inserts = 0;
      while (!done || inserts == 0) {
        worst = std::max(worst, TimedInsert(*store, ++n));
        ++inserts;
      }
      reader.join();
      bestFind = std::min(bestFind, findMs);
      worstDuring = std::max(worstDuring, worst);
    }
    // B: the same insert with nothing being read in.
    {
      auto store = Open(folder);
      TimedInsert(*store, ++n);
      for (int i = 0; i < 20; ++i) bestAlone = std::min(bestAlone, TimedInsert(*store, ++n));
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("store: reopen and the first filtered find over %lld documents: %.1f ms\n", static_cast<long long>(docs),
              bestFind);
  std::printf("an insert into another collection of the database during that read-in: worst %.2f ms, alone %.2f ms, "
              "ratio of the worst to the floor %.1f (target: nothing else waits; the issue's 2.3 s wait at 1M)\n",
              worstDuring, bestAlone, bestAlone > 0 ? worstDuring / bestAlone : 0);
  return 0;
}
