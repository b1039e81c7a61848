// The initiative editor's save of one initiative of 30 map rows through the route (loopback HTTP, the
// multipart form, the whole-form check, masters, audit rows, the group built with its remapping and
// written), next to the plain writes the row-by-row storing and remapping imply, in the same run: 494
// upserts of a stored record of the same initiative on the client API (30 stores, then for each later
// row one store per record of the group). Prints the save's time over the upserts' (target: at most 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "common/ratio.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

using Server = duvev_controllers_test::ServerAccess;

constexpr int kRows = 30;
const std::string kTable = "tb_" + duvev_controllers_test::kAppA + "_Initiative";

struct State {
  Server::Browser browser;
  std::string initiativeID;
  std::vector<std::string> ids;  // the 30 record ids the rows name
  M stored;                      // one stored record, the body of the plain upserts
};
State* g = nullptr;

duvev_controllers_test::Form EditorForm(const std::string& mode, const std::string& id) {
  std::string link = Server::base_->EncodeURL(duvev_controllers_test::kAppA, "initiative");
  duvev_controllers_test::Form f;
  f.values = {{"Key", link.substr(link.find('=') + 1)}, {"mode", mode}, {"InitiativeID", id},
              {"maptotal", std::to_string(kRows)}, {"ProjectName", "Bench initiative"},
              {"ProjectDescription", "An initiative of thirty placements"}, {"milestonetotal", "3"}};
  for (int m = 0; m < 3; ++m) {
    f.values.push_back({"Milestone" + std::to_string(m), "Milestone " + std::to_string(m)});
    f.values.push_back({"MilestoneStartDate" + std::to_string(m), "20260101"});
    f.values.push_back({"MilestoneEndDate" + std::to_string(m), "20261231"});
  }
  for (int i = 0; i < kRows; ++i) {
    const std::string row = std::to_string(i);
    f.values.push_back({"Map" + row, "LC" + row + "|SLC|BD" + row + "|BDI|High|T|SC|" +
                                         (i < static_cast<int>(g->ids.size()) ? g->ids[i] : "")});
    f.values.push_back({"KeyMetrics" + row, "bm" + row + ",1,2026,Metric " + row});
  }
  for (const char* flag : {"CBLedInitiatives", "EX", "OE", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                           "Tag8", "Tag9", "Tag10", "IsGlobal"})
    f.values.push_back({flag, "false"});
  return f;
}

void Setup() {
  g = new State;
  Server::SetUpTestSuite();
  g->browser = Server::Login("dora");
  auto made = duvev_controllers_test::PostMultipart(g->browser, Server::Port(), "/duv-ev/initiative/save",
                                                    EditorForm("new", ""));
  if (!made.json.AsM().Get("success").Bool()) throw std::runtime_error("save failed: " + made.body);
  g->initiativeID = made.json.AsM().Get("data").AsM().GetString("InitiativeID");
  auto [rows, err] = duvev::controllers::ReadAll(Server::app_, kTable, {dalven::Eq("InitiativeID", g->initiativeID)});
  if (err || rows.size() != kRows) throw std::runtime_error("the initiative was not stored");
  for (const auto& r : rows) g->ids.push_back(r.Get("_id").AsObjectId().Hex());
  g->stored = rows.front();
}

void BM_SaveThroughTheRoute(benchmark::State& state) {
  const duvev_controllers_test::Form form = EditorForm("edit", g->initiativeID);
  for (auto _ : state) {
    auto a = duvev_controllers_test::PostMultipart(g->browser, Server::Port(), "/duv-ev/initiative/save", form);
    if (!a.json.AsM().Get("success").Bool()) state.SkipWithError("save failed");
  }
}

void BM_PlainUpserts(benchmark::State& state) {
  // 30 stores, then after row i (from 1) one store per record of the group of i + 1: 494 in all.
  std::vector<int> order;
  for (int i = 0; i < kRows; ++i) order.push_back(i);
  for (int i = 1; i < kRows; ++i)
    for (int j = 0; j <= i; ++j) order.push_back(j);
  std::vector<Value> ids;
  for (const auto& hex : g->ids) {
    toolkit::ObjectId oid;
    toolkit::ObjectId::FromHex(hex, &oid);
    ids.push_back(Value(oid));
  }
  for (auto _ : state) {
    for (int j : order) {
      M doc = g->stored;
      doc.Set("_id", ids[j]);
      auto q = Server::app_->NewQuery()->From(kTable)->Save();
      if (auto err = q->Exec(M{{"data", Value(doc)}})) state.SkipWithError(err.Text().c_str());
      q->Close();
    }
  }
  state.counters["upserts"] = double(order.size());
}

}  // namespace

BENCHMARK(BM_PlainUpserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SaveThroughTheRoute)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_SaveThroughTheRoute", "BM_PlainUpserts"))
    std::printf("\nsave of %d map rows / 494 plain upserts: %.2fx (target at most 2x)\n", kRows, *r);
  Server::Shutdown();
  return 0;
}
