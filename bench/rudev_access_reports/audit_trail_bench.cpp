// rud-ev's audit-trail report over 100,000 account changes of one month (and 10,000 of another
// application), through the whole route (session check, rights gate, the body, the read, workbook and
// save, JSON over loopback HTTP), set beside its floor measured in the same run and interleaved with it:
// the same read through the client API (the period's rows of rud-ev) plus the same eight cells per
// change (date and time in the server's zone) written with the workbook layer directly and the file
// saved. The floor's parts are printed beside the ratio; the rest of the route's time is the gates, the
// data layer's decoding of the rows into maps, the report's heading and the exclusive save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "rudev_access_reports/report_workbook_bench.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using namespace rudev_report_bench;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const int64_t kChanges = pxqbench::EnvInt("PXQ_BENCH_AUDIT_ROWS", 100000);
const toolkit::Time kFirst = toolkit::Time::Date(2024, 3, 1);
const toolkit::Time kAfter = toolkit::Time::Date(2024, 4, 1);  // midnight after the last day

void Seed() {
  StartServer();
  const auto db = gSession.DB(gAclDatabase);
  const int64_t seconds = (kAfter.UnixSec() - kFirst.UnixSec());
  const int64_t others = kChanges / 10;
  for (int64_t batch = 0; batch < kChanges + others; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kChanges + others; ++i) {
      const bool ours = i < kChanges;
      const toolkit::Time at = kFirst.Add(toolkit::Duration{(i * 7919 % seconds) * toolkit::Duration::Second});
      docs.push_back(M{{"_id", "at-" + std::to_string(i)}, {"actiontime", Value(at)},
                       {"application", ours ? "rud-ev" : "web-cb"}, {"userid", "admin" + std::to_string(i % 9)},
                       {"useridchanged", "user" + std::to_string(i % 2000)},
                       {"typeofchange", i % 3 == 0 ? "Add User" : "Update User"}, {"fieldchanged", "Country"},
                       {"oldvalue", "Malaysia"}, {"newvalue", "Indonesia"}});
    }
    pxqbench::InsertAll(db.C("acl_useraudittrail"), docs);
  }
  SignInReader();
}

Parts gParts;
size_t gRouteFile = 0;

void BM_Route(benchmark::State& state) {
  ExportThroughRoute(state, "/rud-ev/acl/getaudittrailreport",
                     toolkit::Jsonify(Value(M{{"StartPeriod", "20240301"}, {"EndPeriod", "20240331"}})), &gRouteFile);
}

void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gAclDatabase);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C("acl_useraudittrail")
                          .Find(Doc(M{{"$and", Value(List{Value(M{{"actiontime", M{{"$gte", Value(kFirst)}}}}),
                                                          Value(M{{"actiontime", M{{"$lte", Value(kAfter)}}}}),
                                                          Value(M{{"application", M{{"$eq", "rud-ev"}}}})})}}));
    auto [changes, ferr] = cur.All();
    gParts.find += Since(t);

    t = std::chrono::steady_clock::now();
    Book b;
    Heading(b, {"Appilcation : PXQ RB", "", "Run Date : 01/01/2026", "", "User : rptbench"},
              {"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed", "Old Value", "New Value"});
    b.sheet->Set(1, 0, "", b.bold);
    int r = 3;
    for (const auto& c : changes) {
      const toolkit::Time local = DateOf(c, "actiontime").Local();
      const toolkit::CivilTime civil = local.Civil();
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", civil.hour, civil.minute, civil.second);
      b.sheet->Set(r, 0, appshared::ReportDate(local, "MDY", '/'), b.plain);
      b.sheet->Set(r, 1, time, b.plain);
      int col = 2;
      for (const char* key : {"userid", "useridchanged", "typeofchange", "fieldchanged", "oldvalue", "newvalue"})
        b.sheet->Set(r, col++, Text(c, key), b.plain);
      ++r;
    }
    gParts.write += Since(t);
    if (err || ferr || changes.size() != size_t(kChanges)) state.SkipWithError("the floor failed");
    Save(state, b, &gParts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  RunAndPrint(BM_Route, BM_Floor, gParts, gRouteFile,
              "audit trail report (" + std::to_string(kChanges) + " changes of rud-ev in the month, " +
                  std::to_string(kChanges / 10) + " of another application)",
              "gates, decoding into maps, heading, exclusive save and owner record, JSON, HTTP",
              [] { return std::string("the period's changes in one find"); });
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
