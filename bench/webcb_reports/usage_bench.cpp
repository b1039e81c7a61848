// web-cb's application usage over 200,000 audit records: one grid page (the newest 50 with the count of
// all) and the export of every record to the workbook, each through the whole route (session check,
// rights gate, the grid's translation, reads, workbook and save, JSON over loopback HTTP). Each is set
// beside its floor measured in the same run and interleaved with it: the same find (and count) through
// the client API, and for the export that find plus writing the same cells with the workbook layer
// directly and saving the file; the floor's parts are printed beside the ratio.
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
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "xlsx/workbook.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Both the route's Total and the floor's count are compared with this number exactly, so the log
// must hold the seeded records and nothing else.
const int64_t kRecords = pxqbench::EnvInt("PXQ_BENCH_USAGE_RECORDS", 200000);
// The route's request body and the floor's limit both use this value, so the two sides fetch the
// same number of rows.
constexpr int kPage = 50;

// TestBody is overridden with an empty body because the test framework declares it pure virtual.
// The using declarations make the fixture's members public here, so the free functions below can
// call them without being tests.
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

// Seed fills these three before any benchmark runs; the route benchmarks post through the browser
// and the floors read through the session.
webcb_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gAclDatabase;

mongo::Document Doc(const M& m) { return pxqbench::Encoded(Value(m)); }

// The order counts: the server must be up before the grant and the account are added, its
// connection is needed to open the floors' session, and the sign-in needs the account.
void Seed() {
  Server::SetUpTestSuite();
  for (const char* id : {"APPLICATIONUSAGEDETAILS"})
    Server::InsertAcl("acl_accessibility", M{{"_id", std::string("bench-") + id}, {"roleid", "CB_ADMIN"}, {"accessid", id},
                                             {"allowstatus", true}, {"global", M{{"read", true}}}});
  Server::AddAccount("benchadmin", {"CB_ADMIN"});
  // The host and database come from the server's own connection, so the floors read the very store
  // the routes read.
  const auto info = Server::base_->AclCtx->Connection->Info();
  gAclDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  const toolkit::Time start = toolkit::Time::Date(2017, 1, 1);
  for (int64_t batch = 0; batch < kRecords; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kRecords; ++i) {
      // One second between records gives each its own dateaccess, so newest first has one order.
      // With 200,000 records the span is 2 days, 7 hours, 33 minutes and 20 seconds, and the
      // newest page holds records 199,999 down to 199,950.
      const toolkit::Time at = start.Add(toolkit::Duration{i * toolkit::Duration::Second});
      // Taking i % 500 spreads the records over 500 users, 400 each at the default size.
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

// The steady clock never jumps back or forward with the system time, so a difference is a true
// elapsed time in seconds.
double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The floor's parts, summed over every iteration of the floor benchmarks, in seconds, and the size of
// the route's answer or file.
struct Parts {
  // The page floor fills find and count, the export floor find, write and save; the parts a floor
  // does not use stay zero.
  double find = 0, count = 0, write = 0, save = 0;
  int64_t runs = 0;
  size_t bytes = 0;
};
Parts gPageParts, gExportParts;
size_t gPageAnswer = 0, gExportFile = 0;

const std::string kPageBody = toolkit::Jsonify(Value(M{{"Take", kPage}}));

void BM_PageRoute(benchmark::State& state) {
  for (auto _ : state) {
    // The answer is checked as well as timed, so a quick error cannot pass for a fast page. The
    // IsMap test comes first because the later tests read the answer as a map. The rows lie in
    // Data within Data, beside Total, which counts all records and not just the page.
    auto a = Server::Post(gBrowser, "/web-cb/acl/getappusagedetails", kPageBody);
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() ||
        a.json.AsM().Get("Data").AsM().Get("Data").Len() != kPage ||
        a.json.AsM().Get("Data").AsM().GetInt("Total") != kRecords)
      state.SkipWithError("the grid page failed");
    gPageAnswer = a.body.size();
  }
}

// The options are built once outside the loop, so the timed part holds only the reads. The find
// and the count are timed apart because the grid answers with both.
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
    // An empty filter counts the whole collection, the same number the route must report as Total.
    auto [n, cerr] = log.Count(mongo::Document());
    gPageParts.count += Since(t);
    if (err || ferr || cerr || docs.size() != size_t(kPage) || n != kRecords) state.SkipWithError("the floor failed");
    ++gPageParts.runs;
  }
}

// The route answers with a file name rather than the file itself, so the workbook is looked up in
// the server's download folder, measured and deleted.
void BM_ExportRoute(benchmark::State& state) {
  for (auto _ : state) {
    auto a = Server::Post(gBrowser, "/web-cb/acl/getappusagedetailsxls", "{}");
    const std::string name = a.json.IsMap() ? a.json.AsM().GetString("Data") : std::string();
    if (a.json.AsM().Get("IsError").Bool() || name.empty()) {
      state.SkipWithError("the export failed");
      continue;
    }
    const std::string path = Server::base_->DownloadPath + "/" + name;
    std::error_code ec;
    // The error_code forms are used so that a file that cannot be read or removed does not throw.
    // Removing it on each pass keeps the exports from piling up in the folder.
    gExportFile = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
  }
}

// A field that yields no string becomes an empty cell text instead of an error.
std::string Text(const mongo::Document& d, const char* key) { return d.GetString(key).value_or(std::string()); }

// BSON stores a date as milliseconds since the Unix epoch. The type is tested before the value is
// read, and a field that is missing or of another type gives a default Time.
toolkit::Time DateOf(const mongo::Document& d, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, d.Bson(), key) && BSON_ITER_HOLDS_DATE_TIME(&it))
    return toolkit::Time::UnixMilli(bson_iter_date_time(&it));
  return toolkit::Time();
}

// All records are read into memory, written to one sheet and saved under a fixed name that is
// removed on each pass. The workbook is built afresh each time, so styles and sheet set-up count
// as part of writing the cells.
void BM_ExportFloor(benchmark::State& state) {
  const auto log = gSession.DB(gAclDatabase).C("acl_log");
  mongo::FindOptions newest;
  newest.sort = Doc(M{{"dateaccess", -1}});
  const std::string path = Server::base_->DownloadPath + "/bench-floor.xlsx";
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = log.Find(mongo::Document(), newest);
    auto [docs, ferr] = cur.All();
    gExportParts.find += Since(t);
    t = std::chrono::steady_clock::now();
    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    xlsx::Style bold;
    bold.font.name = "Calibri";
    bold.font.size = 11;
    bold.font.bold = true;
    // The plain style is copied from the bold one, so the two can differ only in weight.
    xlsx::Style plain = bold;
    plain.font.bold = false;
    const auto b = book.AddStyle(bold), p = book.AddStyle(plain);
    const char* titles[] = {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                            "Old Value", "New Value", "Action Time", "Resource Url", "Sources"};
    for (int c = 0; c < 11; ++c) sheet->Set(0, c, titles[c], b);
    int r = 1;
    for (const auto& m : docs) {
      // The column counter runs through the eight keys as columns 0 to 7 and goes on to 8, 9 and
      // 10 for the date, the address and the sources. That order must follow the eleven titles
      // above, since nothing else ties a value to its heading.
      int c = 0;
      for (const char* key : {"userid", "fullname", "country", "groupdescription", "do", "whatchanged", "oldvalue",
                              "newvalue"})
        sheet->Set(r, c++, Text(m, key), p);
      sheet->Set(r, c++, appshared::LongDateTime(DateOf(m, "dateaccess").UTC(), appshared::kShortMonthLongDate), p);
      sheet->Set(r, c++, Text(m, "requesturi"), p);
      sheet->Set(r, c++, Text(m, "sources"), p);
      ++r;
    }
    gExportParts.write += Since(t);
    t = std::chrono::steady_clock::now();
    auto save = book.Save(path);
    gExportParts.save += Since(t);
    // The save part is already booked here, so measuring and deleting the file add to the
    // benchmark's own time but to none of the printed parts.
    std::error_code ec;
    gExportParts.bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    // Errors are gathered and tested after the clocks have stopped, which keeps the checks out of
    // the parts.
    if (err || ferr || serr || save || docs.size() != size_t(kRecords)) state.SkipWithError("the floor failed");
    ++gExportParts.runs;
  }
}

// If either side has no recorded time, nothing is printed. Otherwise seconds are turned into
// milliseconds and the floor's parts follow its mean in brackets.
void Print(const pxqbench::RunTimes& times, const char* route, const char* floor, const std::string& parts,
           const char* what) {
  auto r = times.Ratio(route, floor);
  auto rs = times.Seconds(route), fs = times.Seconds(floor);
  if (!r || !rs || !fs) return;
  std::printf("%s: route %.1f ms, floor %.1f ms (%s), ratio %.2f (target at most 2.00)\n", what, *rs * 1e3, *fs * 1e3,
              parts.c_str(), *r);
}

// Turns a summed time into a mean: 1.5 seconds over 10 runs gives "150.0 ms". With no runs the
// divisor is 1, so an untouched sum prints as "0.0 ms" instead of dividing by zero.
std::string Ms(double seconds, int64_t runs) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds / double(runs > 0 ? runs : 1) * 1e3);
  return buf;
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
  // Together with the warming pass, each page benchmark runs 1 + 3 × 3 = 10 times and each export
  // benchmark 1 + 3 = 4 times. The export gets fewer passes because each one handles every record.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_PageRoute", BM_PageRoute)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_PageFloor", BM_PageFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ExportRoute", BM_ExportRoute)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("BM_ExportFloor", BM_ExportFloor)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // These counts include the warming pass, as the summed parts do, so the printed means cover it
  // too.
  const int64_t pr = gPageParts.runs, er = gExportParts.runs;
  Print(times, "BM_PageRoute", "BM_PageFloor",
        "find " + Ms(gPageParts.find, pr) + ", count " + Ms(gPageParts.count, pr) + "; answer " +
            std::to_string(gPageAnswer) + " bytes",
        "usage grid page (50 of 200,000 records)");
  Print(times, "BM_ExportRoute", "BM_ExportFloor",
        "find " + Ms(gExportParts.find, er) + ", cells " + Ms(gExportParts.write, er) + ", save " +
            Ms(gExportParts.save, er) + "; floor file " + std::to_string(gExportParts.bytes) + " bytes, route file " +
            std::to_string(gExportFile) + " bytes",
        "usage workbook (200,000 records)");
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
