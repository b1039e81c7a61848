// The staging page's data routes over the loopback server, each next to the same work done directly on
// the client API in the same run:
//   - the grid: a filtered ("ProjectName" contains "7"), sorted (by "ProjectName"), paged (50 rows from
//     row 100) page with its total over 50,000 staged initiatives, against the find with the same filter,
//     sort, skip and limit plus the count;
//   - the review lists: "New" and "Publish" over 20,000 staged and 20,000 live initiatives for a reviewer
//     with the read and update rights, against the two pipelines run directly.
// Both sides run warm and interleaved: each round times one of each, and the fastest of each counts.
//
// PXQ_BENCH_ROUNDS sets the rounds (default 7).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/server_access.h"
#include "mongo/session.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using pxqbench::Encoded;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : duvev_controllers_test::ServerAccess {
  using ServerTest::AddAccount;
};

const std::string kGridApp = "5a1b0000000000000000be01";
const std::string kListApp = "5a1b0000000000000000be02";

void Reviewer(const std::string& app, const std::string& login) {
  const std::string role = "SS_APP_" + app + "_BENCHREVIEW";
  Server::InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"grants", Value(List{})}, {"ispartofadmin", false},
                                    {"applications", Value(List{Value("duv-ev#" + app)})}});
  M on, off;
  for (const char* r : {"create", "read", "update", "delete", "owned"}) {
    on.Set(r, Value(std::string(r) == "read" || std::string(r) == "update"));
    off.Set(r, Value(false));
  }
  const std::string acc = "SS_APP_" + app + "_INITIATIVESTAGING";
  Server::InsertAcl("acl_accessibility", M{{"_id", role + "#" + acc}, {"roleid", role}, {"accessid", acc}, {"parentid", ""},
                                           {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(on)},
                                           {"region", Value(off)}, {"country", Value(off)}});
  Server::AddAccount(login, {role});
}

std::string Key(const std::string& app) {
  return Server::base_->EncodeURL(app, "/duv-ev/initiativestaging/default").substr(Server::base_->ModulesURL.size());
}

std::string Escaped(const std::string& key) {
  std::string out;
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

M Staged(int i, int count) {
  return M{{"_id", "S" + std::to_string(i)}, {"InvestmentId", "S" + std::to_string(i)},
           {"ProjectName", "Initiative " + std::to_string(i * 7919 % count)}, {"LifeCycleId", ""}, {"SCCategory", ""},
           {"ProjectManager", "Manager " + std::to_string(i % 100)},
           {"ProjectManagerID", Value(List{Value("m" + std::to_string(i % 100))})},
           {"AccountableExecutiveID", Value(List{Value("e" + std::to_string(i % 50))})},
           {"TechnologyLeadID", Value(List{})},
           {"Milestones", Value(List{Value(M{{"Name", "Go live"}, {"OwnerID", Value(List{Value("o" + std::to_string(i % 30))})}})})},
           {"StartDate", Value(toolkit::Time::Date(2024, 1, 1))}, {"FinishDate", Value(toolkit::Time::Date(2024, 12, 31))},
           {"created_by", "GENERATEEXCEL"}};
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
double Timed(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return Seconds(std::chrono::steady_clock::now() - t0);
}

Value Stage(const char* name, const Value& body) { return Value(M{{name, body}}); }

}  // namespace

int main() {
  const int rounds = std::max<int>(1, pxqbench::EnvInt("PXQ_BENCH_ROUNDS", 7));
  Server::SetUpTestSuite();
  mongo::Session raw = pxqbench::OpenSession(Server::StoreHost());

  // ---- the grid ----
  const int gridCount = 50000;
  {
    std::vector<M> docs;
    for (int i = 0; i < gridCount; ++i) docs.push_back(Staged(i, gridCount));
    pxqbench::InsertAll(raw.DB(Server::base_->Database).C("tb_" + kGridApp + "_Initiative_STAGING"), docs);
  }
  Reviewer(kGridApp, "benchgrid");
  Server::Browser gb = Server::Login("benchgrid");
  const std::string gridKey = Key(kGridApp);
  const std::string gridBody =
      "{\"Key\": " + toolkit::Jsonify(Value(gridKey)) +
      ", \"Take\": 50, \"Skip\": 100, \"Sort\": [{\"field\": \"ProjectName\", \"dir\": \"asc\"}], "
      "\"Filter\": {\"Logic\": \"and\", \"Filters\": [{\"Field\": \"ProjectName\", \"Operator\": \"contains\", \"Value\": \"7\"}]}}";
  const std::string gridRoute = "/duv-ev/initiativestaging/getinitiativestaging?key=" + Escaped(gridKey);
  mongo::Collection gridColl = raw.DB(Server::base_->Database).C("tb_" + kGridApp + "_Initiative_STAGING");
  const mongo::Document filter = Encoded(Value(M{{"ProjectName", Value(M{{"$regex", "7"}, {"$options", "i"}})}}));
  const mongo::Document sort = Encoded(Value(M{{"ProjectName", Value(int64_t{1})}}));
  double route = 1e9, client = 1e9;
  int64_t total = -1, clientTotal = -2;
  for (int i = 0; i < rounds; ++i) {
    route = std::min(route, Timed([&] {
      auto a = Server::Post(gb, gridRoute, gridBody);
      if (a.status != 200 || !a.json.IsMap() || a.json.AsM().Get("IsError").Bool())
        throw std::runtime_error("the grid failed: " + a.body.substr(0, 300));
      M data = a.json.AsM().Get("Data").AsM();
      if (data.Get("Data").Len() != 50) throw std::runtime_error("not a page of 50");
      total = std::stoll(toolkit::Jsonify(data.Get("Total")));
    }));
    client = std::min(client, Timed([&] {
      mongo::FindOptions o;
      o.sort = sort;
      o.skip = 100;
      o.limit = 50;
      auto [cur, err] = gridColl.Find(filter, o);
      if (err) throw std::runtime_error(err.Text());
      auto [rows, aerr] = cur.All();
      if (aerr || rows.size() != 50) throw std::runtime_error("not a page of 50");
      auto [n, cerr] = gridColl.Count(filter);
      if (cerr) throw std::runtime_error(cerr.Text());
      clientTotal = n;
    }));
  }
  if (total != clientTotal) throw std::runtime_error("the totals differ");
  std::printf("grid page over %d staged (%lld matching): route %.1f ms, client find and count %.1f ms\n", gridCount,
              static_cast<long long>(total), route * 1e3, client * 1e3);
  std::printf("grid / client find and count: %.2fx (target at most 2x)\n", route / client);

  // ---- the review lists ----
  const int listCount = 20000;
  {
    std::vector<M> staged, live;
    for (int i = 0; i < listCount; ++i) {
      staged.push_back(Staged(i, listCount));
      M l = Staged(i, listCount);
      l.Set("_id", Value(toolkit::ObjectId::New()));
      l.Set("InitiativeID", Value("L" + std::to_string(i)));
      live.push_back(l);
    }
    pxqbench::InsertAll(raw.DB(Server::base_->Database).C("tb_" + kListApp + "_Initiative_STAGING"), staged);
    pxqbench::InsertAll(raw.DB(Server::base_->Database).C("tb_" + kListApp + "_Initiative"), live);
  }
  Reviewer(kListApp, "benchlists");
  Server::Browser lb = Server::Login("benchlists");
  const std::string listKey = Key(kListApp);
  const std::string listBody = "{\"Key\": " + toolkit::Jsonify(Value(listKey)) +
                               ", \"Search\": \"\", \"StartDate\": \"\", \"EndDate\": \"\", \"Calendar\": false}";
  const std::string listRoute = "/duv-ev/initiativestaging/getinitiativestagingmenu?key=" + Escaped(listKey);
  const std::vector<mongo::Document> stagedPipe = {
      Encoded(Stage("$match", Value(M()))),
      Encoded(Stage("$project", Value(M{{"_id", Value(int64_t{0})}, {"InitiativeID", "$_id"}, {"ProjectName", Value(int64_t{1})},
                                    {"ProjectManagerID", Value(int64_t{1})}, {"AccountableExecutiveID", Value(int64_t{1})},
                                    {"TechnologyLeadID", Value(int64_t{1})}, {"OwnerID", "$Milestones.OwnerID"}})))};
  const std::vector<mongo::Document> livePipe = {
      Encoded(Stage("$match", Value(M()))), Encoded(Stage("$match", Value(M{{"created_by", "GENERATEEXCEL"}}))),
      Encoded(Stage("$group", Value(M{{"_id", Value(M{{"InitiativeID", "$InitiativeID"}, {"ProjectName", "$ProjectName"}})}}))),
      Encoded(Stage("$project", Value(M{{"_id", Value(int64_t{0})}, {"InitiativeID", "$_id.InitiativeID"},
                                    {"ProjectName", "$_id.ProjectName"}})))};
  mongo::Collection stagedColl = raw.DB(Server::base_->Database).C("tb_" + kListApp + "_Initiative_STAGING");
  mongo::Collection liveColl = raw.DB(Server::base_->Database).C("tb_" + kListApp + "_Initiative");
  route = 1e9, client = 1e9;
  for (int i = 0; i < rounds; ++i) {
    route = std::min(route, Timed([&] {
      auto a = Server::Post(lb, listRoute, listBody);
      if (a.status != 200 || !a.json.IsMap() || a.json.AsM().Get("IsError").Bool())
        throw std::runtime_error("the lists failed: " + a.body.substr(0, 300));
      M data = a.json.AsM().Get("Data").AsM();
      if (data.Get("New").Len() != static_cast<size_t>(listCount) || data.Get("Publish").Len() != static_cast<size_t>(listCount))
        throw std::runtime_error("the lists are short");
    }));
    client = std::min(client, Timed([&] {
      for (auto* c : {&stagedColl, &liveColl}) {
        auto [cur, err] = c->Aggregate(c == &stagedColl ? stagedPipe : livePipe);
        if (err) throw std::runtime_error(err.Text());
        auto [rows, aerr] = cur.All();
        if (aerr || rows.size() != static_cast<size_t>(listCount)) throw std::runtime_error("a short pipeline");
      }
    }));
  }
  std::printf("review lists over %d staged and %d live: route %.1f ms, client pipelines %.1f ms\n", listCount, listCount,
              route * 1e3, client * 1e3);
  std::printf("review lists / client pipelines: %.2fx (target at most 1.5x)\n", route / client);

  raw.Close();
  Server::Shutdown();
  return 0;
}
