// The start-up owner-name rebuild (BaseController::Reconstruct) over 20,000 initiatives and an owner
// directory of 5,000 retail users in the embedded store, next to the baseline of the same run: the same
// 20,000 "$set" updates of the six owner keys issued straight on the client API. Prints the rebuild's
// time over the baseline's (target: at most 2x) with the floor beside it: the plain reads the rebuild
// cannot avoid (every initiative's seven keys, the retail roles and their users' four keys) on the
// client API.
//
// PXQ_BENCH_RECORDS sets the number of initiatives (default 20000), PXQ_BENCH_USERS that of the users
// (default 5000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "common/ratio.h"
#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "rudevownerbench";
constexpr const char* kAclDatabase = "rudevowneraclbench";

struct Bench {
  pxqbench::EmbeddedStore store;
  rudev::controllers::BaseController base;
  std::vector<std::pair<mongo::Document, mongo::Document>> sets;  // filter, {"$set": six keys}
};

Bench* g = nullptr;

std::string Login(int64_t i) { return "u" + std::to_string(i); }
std::string Full(int64_t i) { return "First" + std::to_string(i) + " Last" + std::to_string(i); }

void Setup() {
  g = new Bench;
  g->store.Open("rudevowners", kDatabase);
  const int64_t initiatives = pxqbench::EnvInt("PXQ_BENCH_RECORDS", 20000);
  const int64_t users = pxqbench::EnvInt("PXQ_BENCH_USERS", 5000);
  auto acl = g->store.raw.DB(kAclDatabase);
  std::vector<M> roles, people, docs;
  for (const char* r : {"RB_USER", "RB_ADMIN", "rb_owner", "CB_ANALYST"}) roles.push_back(M{{"_id", r}, {"id", r}});
  pxqbench::InsertAll(acl.C("acl_groups"), roles);
  for (int64_t i = 0; i < users; ++i)
    people.push_back(M{{"_id", "id-" + std::to_string(i)},
                       {"loginid", Login(i)},
                       {"fullname", Full(i)},
                       {"firstname", "First" + std::to_string(i)},
                       {"lastname", "Last" + std::to_string(i)},
                       {"email", Login(i) + "@bank.example"},
                       {"password", "$2a$10$hash"},
                       {"groups", Value(toolkit::List{Value(i % 3 == 0 ? "RB_USER" : "rb_owner"), Value("CB_ANALYST")})}});
  pxqbench::InsertAll(acl.C("acl_users"), people);
  // The three kinds of stored owners in turn: a text id, a list, and only a name.
  for (int64_t i = 0; i < initiatives; ++i) {
    const int64_t u = i % users;
    M doc{{"_id", Value(toolkit::ObjectId::New())},
          {"InitiativeID", "I" + std::to_string(i)},
          {"ProgramName", "Programme " + std::to_string(i)},
          {"ProgramDescription", std::string(200, 'x')},
          {"AccountableExecutiveBankID", Login(u)},
          {"AccountableExecutive", "old"},
          {"ProgramManagerBankID", Value(toolkit::List{Value(Login((u + 1) % users))})},
          {"ProgramManager", Full((u + 1) % users)},
          {"TechnologyLead", " Last" + std::to_string((u + 2) % users) + ", First" + std::to_string((u + 2) % users) + " "}};
    docs.push_back(doc);
    M set{{"AccountableExecutiveBankID", Value(toolkit::List{Value(Login(u))})},
          {"AccountableExecutive", Full(u)},
          {"ProgramManagerBankID", Value(toolkit::List{Value(Login((u + 1) % users))})},
          {"ProgramManager", Full((u + 1) % users)},
          {"TechnologyLeadBankID", Value(toolkit::List())},
          {"TechnologyLead", Full((u + 2) % users)}};
    g->sets.emplace_back(pxqbench::Encoded(Value(M{{"_id", doc.Get("_id")}})), pxqbench::Encoded(Value(M{{"$set", Value(set)}})));
  }
  pxqbench::InsertAll(g->store.Table("Initiative"), docs);
  g->base.Host = g->store.host;
  g->base.Database = kDatabase;
  g->base.AclDatabase = kAclDatabase;
}

mongo::Document Projection(std::initializer_list<const char*> keys) {
  M p;
  for (const char* k : keys) p.Set(k, Value(1));
  return pxqbench::Encoded(Value(p));
}

// The floor: every initiative's seven keys, the retail roles and their users' four keys, read on the
// client API.
void ReadFloor(benchmark::State& state) {
  mongo::FindOptions initiatives;
  initiatives.projection = Projection({"_id", "AccountableExecutive", "AccountableExecutiveBankID", "ProgramManager",
                                       "ProgramManagerBankID", "TechnologyLead", "TechnologyLeadBankID"});
  auto [cur, err] = g->store.Table("Initiative").Find(pxqbench::Encoded(Value(M())), initiatives);
  if (err) return state.SkipWithError(err.Text().c_str());
  auto [rows, aerr] = cur.All();
  if (aerr || rows.empty()) return state.SkipWithError("read failed");
  auto acl = g->store.raw.DB(kAclDatabase);
  auto [rcur, rerr] = acl.C("acl_groups").Find(pxqbench::FromJson(R"({"_id": {"$regex": "^RB_.*$", "$options": "i"}})"));
  if (rerr) return state.SkipWithError(rerr.Text().c_str());
  auto [roles, raerr] = rcur.All();
  if (raerr) return state.SkipWithError(raerr.Text().c_str());
  mongo::FindOptions people;
  people.projection = Projection({"loginid", "fullname", "firstname", "lastname"});
  auto [ucur, uerr] =
      acl.C("acl_users").Find(pxqbench::FromJson(R"({"groups": {"$in": ["RB_USER", "RB_ADMIN", "rb_owner"]}})"), people);
  if (uerr) return state.SkipWithError(uerr.Text().c_str());
  auto [users, uaerr] = ucur.All();
  if (uaerr || users.empty()) state.SkipWithError("user read failed");
}

void BM_ClientReads(benchmark::State& state) {
  for (auto _ : state) ReadFloor(state);
}

// The baseline: the same 20,000 updates of the six keys, encoded beforehand, straight on the client API.
void BM_ClientSets(benchmark::State& state) {
  mongo::Collection c = g->store.Table("Initiative");
  for (auto _ : state)
    for (const auto& [id, set] : g->sets) {
      auto [res, uerr] = c.UpdateOne(id, set);
      if (uerr) state.SkipWithError(uerr.Text().c_str());
    }
}

void BM_Reconstruct(benchmark::State& state) {
  for (auto _ : state)
    if (auto err = g->base.Reconstruct()) state.SkipWithError(err.Text().c_str());
}

}  // namespace

BENCHMARK(BM_ClientReads)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(3);
BENCHMARK(BM_ClientSets)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_Reconstruct)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  std::printf("Owner-name rebuild: initiatives with three owners each, an owner directory of retail users\n");
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("BM_Reconstruct", "BM_ClientSets"))
    std::printf("rebuild / client $set updates: %.2f (target at most 2)\n", *r);
  if (auto r = times.Ratio("BM_ClientReads", "BM_ClientSets"))
    std::printf("floor (the initiatives' seven keys, the roles and their users read) / client $set updates: %.2f\n", *r);
  g->store.Close();
  return 0;
}
