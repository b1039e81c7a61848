// web-cb's application usage over 200,000 audit records: one grid page (the newest 50 with the count of
// all) and the export of every record to the workbook, each through the whole route (session check,
// rights gate, the grid's translation, reads, workbook and save, JSON over loopback HTTP). Each is set
// beside its floor measured in the same run and interleaved with it: the same find (and count) through
// the client API, and for the export that find plus writing the same cells with the workbook layer
// directly and saving the file; the floor's parts are printed beside the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/shared/report_workbook.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_reports/report_bench.h"

namespace {

using namespace webcb_report_bench;
using toolkit::M;
using toolkit::Value;

const int64_t kRecords = pxqbench::EnvInt("PXQ_BENCH_USAGE_RECORDS", 200000);
constexpr int kPage = 50;

void Seed() {
  StartServer("APPLICATIONUSAGEDETAILS");
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  const toolkit::Time start = toolkit::Time::Date(2017, 1, 1);
  for (int64_t batch = 0; batch < kRecords; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kRecords; ++i) {
      const toolkit::Time at = start.Add(toolkit::Duration{i * toolkit::Duration::Second});
      docs.push_back(M{{"_id", "bench-l-" + std::to_string(i)}, {"userid", "user" + std::to_string(i % 500)},
                       {"fullname", "User " + std::to_string(i % 500)}, {"country", "NL"}, {"group", "CB_VIEW"},
                       {"groupdescription", "Viewers"}, {"module", "Dashboard"}, {"do", "Save Thing"},
                       {"whatchanged", "Name"}, {"oldvalue", "a" + std::to_string(i)}, {"newvalue", "b"},
                       {"dateaccess", Value(at)}, {"logintime", Value(at)}, {"expiredtime", Value(at)},
                       {"sessionid", "bench-session"}, {"requesturi", "/web-cb/dashboard/default"}, {"sources", "web"}});
    }
    pxqbench::InsertAll(log, docs);
  }
  gBrowser = Server::Login("benchadmin");
}

Parts gPageParts, gExportParts;
size_t gPageAnswer = 0, gExportFile = 0;

const std::string kPageBody = toolkit::Jsonify(Value(M{{"Take", kPage}}));

void BM_PageRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/acl/getappusagedetails", kPageBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        a.json.AsM().Get("Data").AsM().Get("Data").Len() != kPage ||
        a.json.AsM().Get("Data").AsM().GetInt("Total") != kRecords)
      state.SkipWithError("the grid page failed");
    gPageAnswer = a.body.size();
  }
}

void BM_PageFloor(benchmark::State& state) {
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  mongo::FindOptions newest;
  newest.sort = Doc(M{{"dateaccess", -1}});
  newest.limit = kPage;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = log.Find(mongo::Document(), newest);
    auto [docs, ferr] = cur.All();
    gPageParts.find += Since(t);
    t = std::chrono::steady_clock::now();
    auto [n, cerr] = log.Count(mongo::Document());
    gPageParts.count += Since(t);
    if (err || ferr || cerr || docs.size() != size_t(kPage) || n != kRecords) state.SkipWithError("the floor failed");
    ++gPageParts.runs;
  }
}

void BM_ExportRoute(benchmark::State& state) {
  ExportThroughRoute(state, "/web-cb/acl/getappusagedetailsxls", "{}", &gExportFile);
}

void BM_ExportFloor(benchmark::State& state) {
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  mongo::FindOptions newest;
  newest.sort = Doc(M{{"dateaccess", -1}});
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = log.Find(mongo::Document(), newest);
    auto [docs, ferr] = cur.All();
    gExportParts.find += Since(t);
    t = std::chrono::steady_clock::now();
    Book b;
    const char* titles[] = {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                            "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
    for (int c = 0; c < 11; ++c) b.sheet->Set(0, c, titles[c], b.bold);
    int r = 1;
    for (const auto& m : docs) {
      int c = 0;
      for (const char* key : {"userid", "fullname", "country", "groupdescription", "do", "whatchanged", "oldvalue",
                              "newvalue"})
        b.sheet->Set(r, c++, Text(m, key), b.plain);
      b.sheet->Set(r, c++, appshared::LongDateTime(DateOf(m, "dateaccess").UTC(), appshared::kShortMonthLongDate),
                   b.plain);
      b.sheet->Set(r, c++, Text(m, "requesturi"), b.plain);
      b.sheet->Set(r, c++, Text(m, "sources"), b.plain);
      ++r;
    }
    gExportParts.write += Since(t);
    if (err || ferr || docs.size() != size_t(kRecords)) state.SkipWithError("the floor failed");
    Save(state, b, &gExportParts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  std::filesystem::create_directories(Server::base_->DownloadPath);
  // Warm both sides once, then interleave them.
  benchmark::RegisterBenchmark("BM_PageRoute", BM_PageRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_PageFloor", BM_PageFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_ExportRoute", BM_ExportRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_ExportFloor", BM_ExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_PageRoute", BM_PageRoute)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_PageFloor", BM_PageFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExportRoute", BM_ExportRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ExportFloor", BM_ExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  const int64_t pr = gPageParts.runs, er = gExportParts.runs;
  PrintRatio(times, "BM_PageRoute", "BM_PageFloor",
             "find " + Ms(gPageParts.find, pr) + ", count " + Ms(gPageParts.count, pr) + "; answer " +
                 std::to_string(gPageAnswer) + " bytes",
             "usage grid page (" + std::to_string(kPage) + " of " + std::to_string(kRecords) + " records)");
  PrintRatio(times, "BM_ExportRoute", "BM_ExportFloor",
             "find " + Ms(gExportParts.find, er) + ", cells " + Ms(gExportParts.write, er) + ", save " +
                 Ms(gExportParts.save, er) + "; floor file " + std::to_string(gExportParts.bytes) +
                 " bytes, route file " + std::to_string(gExportFile) + " bytes",
             "usage workbook (" + std::to_string(kRecords) + " records)");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
