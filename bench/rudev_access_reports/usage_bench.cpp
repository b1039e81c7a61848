// rud-ev's application usage workbook over 100,000 audit records: the export of every record through the
// whole route (session check, rights gate, the grid's translation, the find through the data layer, the
// "01-01-0001" blanking, the workbook and its exclusive save, JSON over loopback HTTP), interleaved with
// its floor measured in the same run: the same find (newest first) straight through the client API, the
// same eleven columns written with the workbook layer directly and the file saved. The floor's parts are
// printed beside the ratio, with the time of decoding the found documents into maps (which the route's
// data layer does and the floor does not) and the rest of the route's time.
#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/shared/report_workbook.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Sets the size of the seed and also the exact number of documents the floor's find has to return.
const int64_t kRecords = pxqbench::EnvInt("PXQ_BENCH_USAGE_RECORDS", 100000);

// Opens the test fixture to the free functions below: the using-declarations make its members
// public, and the empty TestBody is there because GoogleTest declares it pure virtual.
struct UsageServer : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRights;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
};

// Set once by SeedUsage; the route posts as gAdmin, while the floor reads through gUsageSession
// and gUsageDatabase.
rudev_controllers_test::Browser gAdmin;
mongo::Session gUsageSession;
std::string gUsageDatabase;

// Brings the server up before anything else, since the host and database to seed are read from its
// connection. The signed-in account is not added here, only the read right for RB_ADMIN, so the
// fixture has to supply "ada".
void SeedUsage() {
  UsageServer::SetUpTestSuite();
  gUsageDatabase = UsageServer::acl_->Info()->Database;
  gUsageSession = pxqbench::OpenSession(UsageServer::acl_->Info()->Host);
  const auto log = gUsageSession.DB(gUsageDatabase).C("acl_log");
  const toolkit::Time start = toolkit::Time::Date(2017, 1, 1);
  // Inserts 10,000 records at a time, so the whole seed is never held in memory; the last batch
  // may be shorter.
  for (int64_t batch = 0; batch < kRecords; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kRecords; ++i) {
      // Records lie one second apart, so 100,000 of them span nearly 28 hours and no two share a
      // "dateaccess". The newest-first sort therefore has a single possible order.
      const toolkit::Time at = start.Add(toolkit::Duration{i * toolkit::Duration::Second});
      // Every tenth record carries "01-01-0001" as its old value, so 10,000 of the default 100,000
      // take the blanking branch; the others keep a distinct text such as "a21".
      docs.push_back(M{{"_id", "bench-u-" + std::to_string(i)}, {"userid", "rb_user" + std::to_string(i % 500)},
                       {"fullname", "User " + std::to_string(i % 500)}, {"country", "Indonesia"}, {"group", "RB_VIEW"},
                       {"groupdescription", "Viewers"}, {"module", "Dashboard"}, {"do", "Save Value"},
                       {"whatchanged", "Actual"}, {"oldvalue", i % 10 == 0 ? "01-01-0001" : "a" + std::to_string(i)},
                       {"newvalue", "b"}, {"dateaccess", Value(at)}, {"logintime", Value(at)},
                       {"expiredtime", Value(at.Add(toolkit::Duration{toolkit::Duration::Hour}))},
                       {"sessionid", "bench-session"}, {"requesturi", "/rud-ev/dashboard/default"}, {"sources", "web"}});
    }
    pxqbench::InsertAll(log, docs);
  }
  UsageServer::AddRights("RB_ADMIN", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
  gAdmin = UsageServer::Login("ada");
}

double SinceStart(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Turns a sum of seconds into a mean: 2.4 seconds over 4 runs gives "600.0 ms". With no runs it
// divides by 1, which avoids a division by zero.
std::string MeanMs(double seconds, int64_t runs) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds / double(runs > 0 ? runs : 1) * 1e3);
  return buf;
}

// A field that GetString cannot supply becomes an empty cell text instead of an error.
std::string DocText(const mongo::Document& d, const char* key) { return d.GetString(key).value_or(std::string()); }

// Reads the date straight from the BSON, without decoding the document into a map. The type is
// checked before the value is taken, because libbson's date accessor is meant for date fields; a
// missing field or another type gives a default Time.
toolkit::Time DocTime(const mongo::Document& d, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, d.Bson(), key) && BSON_ITER_HOLDS_DATE_TIME(&it))
    return toolkit::Time::UnixMilli(bson_iter_date_time(&it));
  return toolkit::Time();
}

// The four times are sums of seconds over all floor iterations, the warm-up included, and are
// divided by `runs` when printed. `bytes` is overwritten each time, so it holds the last file's
// size.
struct UsageParts {
  double find = 0, cells = 0, save = 0, decode = 0;
  int64_t runs = 0;
  size_t bytes = 0;
} gParts;
// Size of the last workbook the route saved, kept for the printed line.
size_t gRouteFile = 0;

// Posts an empty object, so no criteria narrow the export, then finds the saved workbook by the
// name in "Data". Reading its size and removing it fall inside the timed loop, as they do in the
// floor.
void BM_UsageExportRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = UsageServer::Post(gAdmin, "/rud-ev/acl/getappusagedetailsxls", "{}");
    const std::string name = a.json.IsMap() ? a.json.AsM().GetString("Data") : std::string();
    // IsMap is tested first, so AsM is reached only for an answer that is a map.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || name.empty()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      // Without a file name there is nothing to measure or remove.
      continue;
    }
    const std::string path = UsageServer::base_->DownloadPath + "/" + name;
    std::error_code ec;
    // The error_code overloads report a missing file through `ec` instead of throwing out of the
    // benchmark.
    gRouteFile = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
  }
}

// Does the export's necessary work by hand in three timed parts, find, cells and save, and then
// times the decoding into maps separately.
void BM_UsageExportFloor(benchmark::State& state) {
  const auto log = gUsageSession.DB(gUsageDatabase).C("acl_log");
  mongo::FindOptions newest;
  newest.sort = pxqbench::Encoded(Value(M{{"dateaccess", -1}}));
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    // The empty filter matches the whole collection, and without a projection each document comes
    // back with all its fields.
    auto [cur, err] = log.Find(mongo::Document(), newest);
    auto [docs, ferr] = cur.All();
    gParts.find += SinceStart(t);
    // The count has to match exactly, so acl_log may hold nothing but the seeded records; one row
    // more from elsewhere fails the floor.
    if (err || ferr || docs.size() != size_t(kRecords)) state.SkipWithError("the floor's find failed");

    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    xlsx::Sheet* sheet = book.AddSheet("Sheet1").first;
    xlsx::Style boldStyle;
    boldStyle.font.name = "Calibri";
    boldStyle.font.size = 11;
    boldStyle.font.bold = true;
    // Copied from the bold style so that the two differ in weight only. Both are registered once
    // per workbook, and the cells refer to them by id.
    xlsx::Style plainStyle = boldStyle;
    plainStyle.font.bold = false;
    const xlsx::StyleId bold = book.AddStyle(boldStyle), plain = book.AddStyle(plainStyle);
    // The titles have to keep the order in which the loop below advances `c`: six plain texts, the
    // two values, then time, url and source, eleven in all.
    const char* titles[] = {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                            "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
    for (int c = 0; c < 11; ++c) sheet->Set(0, c, titles[c], bold);
    int r = 1;
    for (const auto& d : docs) {
      int c = 0;
      for (const char* key : {"userid", "fullname", "country", "groupdescription", "do", "whatchanged"})
        sheet->Set(r, c++, DocText(d, key), plain);
      for (const char* key : {"oldvalue", "newvalue"}) {
        const std::string v = DocText(d, key);
        // Record 20 holds "01-01-0001" and gets an empty old value; record 21 keeps "a21".
        sheet->Set(r, c++, v == "01-01-0001" ? std::string() : v, plain);
      }
      // The time is written in UTC, not in the server's zone.
      sheet->Set(r, c++, appshared::LongDateTime(DocTime(d, "dateaccess").UTC(), appshared::kFullMonthLongDate), plain);
      sheet->Set(r, c++, DocText(d, "requesturi"), plain);
      sheet->Set(r, c++, DocText(d, "sources"), plain);
      ++r;
    }
    gParts.cells += SinceStart(t);

    t = std::chrono::steady_clock::now();
    // The name is fixed, so removing the file below lets each iteration save to a path that does
    // not exist yet.
    const std::string path = UsageServer::base_->DownloadPath + "/bench-usage-floor.xlsx";
    auto serr = book.Save(path);
    // The save's clock stops here, before the size is read and the file removed.
    gParts.save += SinceStart(t);
    std::error_code ec;
    gParts.bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    if (serr) state.SkipWithError("the floor's save failed");

    // Not part of the floor: what the route's data layer adds by handing the rows over as maps.
    state.PauseTiming();
    // The benchmark's timer is paused, so this part relies on its own clock.
    t = std::chrono::steady_clock::now();
    std::vector<M> rows;
    rows.reserve(docs.size());
    for (const auto& d : docs) rows.push_back(dalven::dbc::mongo::DecodeM(d));
    gParts.decode += SinceStart(t);
    // Keeps the compiler from dropping the decoding, whose result is not used otherwise.
    benchmark::DoNotOptimize(rows.data());
    state.ResumeTiming();
    ++gParts.runs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SeedUsage();
  // The floor saves straight into this folder, so it has to exist before the first run.
  std::filesystem::create_directories(UsageServer::base_->DownloadPath);
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_UsageExportRoute", BM_UsageExportRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_UsageExportFloor", BM_UsageExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Three rounds of one iteration each, after the warm-up, make four floor runs for the means.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_UsageExportRoute", BM_UsageExportRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_UsageExportFloor", BM_UsageExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto r = times.Ratio("BM_UsageExportRoute", "BM_UsageExportFloor");
  auto rs = times.Seconds("BM_UsageExportRoute"), fs = times.Seconds("BM_UsageExportFloor");
  // The optional results are dereferenced only when both sides were measured.
  if (r && rs && fs) {
    const int64_t runs = gParts.runs;
    // The rest is the route's fastest time less the floor's. The route's own decoding lies within
    // it, so the decoding figure is not to be added on top.
    std::printf("usage workbook (%lld records): route %.1f ms, floor %.1f ms (fastest runs); the floor's parts as "
                "means: find %s, cells %s, save %s; floor file %zu bytes, route file %zu bytes; decoding the found "
                "documents into maps (the data layer's, outside the floor) %s; the rest of the route (gates, "
                "translation, decoding, the rows' rules, the exclusive save, HTTP) %.1f ms; ratio %.2f (target at "
                "most 2.00)\n",
                static_cast<long long>(kRecords), *rs * 1e3, *fs * 1e3, MeanMs(gParts.find, runs).c_str(),
                MeanMs(gParts.cells, runs).c_str(), MeanMs(gParts.save, runs).c_str(), gParts.bytes, gRouteFile,
                MeanMs(gParts.decode, runs).c_str(), (*rs - *fs) * 1e3, *r);
  }
  UsageServer::Shutdown();
  benchmark::Shutdown();
  return 0;
}
