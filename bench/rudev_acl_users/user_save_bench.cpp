// rud-ev's user management over 10,000 retail users of whom 1,000 hold a productivity role, over loopback
// HTTP through the whole route (session check, rights gate, reads, checks, store, reconciliation, JSON
// answer), each set beside its floor measured in the same run and interleaved with it:
//   - one user save with its ReconGPUser beside the same reads and writes straight through the client
//     API: the record by id, the retail holder of the login id, the retail roles, the record stored; the
//     productivity roles, their 1,000 holders read and decoded, the one delete, the read of the kept
//     pseudo-group records and the upserts of the entitled login ids without one (none once in step);
//   - GetUserList beside the same read of the 10,000 users through the client API, decoded.
// The floor's parts are printed beside each ratio; the rest of a route's time is the session and rights
// gates, the data layer's decoding into records, the JSON answer and the loopback HTTP.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/ratio.h"
#include "common/store_seed.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Users with an index below kProductive get the productivity role and the others the plain one, so
// the defaults give 1,000 and 9,000.
const int kUsers = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_USERS", 10000));
const int kProductive = static_cast<int>(pxqbench::EnvInt("PXQ_BENCH_PRODUCTIVE", 1000));

// A way to the test server's static members for the free functions below; no object of it is
// created, and the using lines make the members public.
struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::AddRole;
  using ServerTest::InsertAcl;
  using ServerTest::Login;
  using ServerTest::Post;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
  using ServerTest::acl_;
  using ServerTest::base_;
};

rudev_controllers_test::Browser gBrowser;
mongo::Session gSession;
std::string gDatabase;
// Built once in Seed, so turning the request into JSON is not part of a timed save.
std::string gSaveBody;

// The login id and the record id differ on purpose of lookup: user 5001 is "bench_5001" by login
// and "bench-user-5001" by record, and the floor queries by each.
std::string LoginOf(int i) { return "bench_" + std::to_string(i); }
std::string IdOf(int i) { return "bench-user-" + std::to_string(i); }
// The saved user: one without a productivity role.
const int kSaved = 5000 + 1;

// The order matters: the server must be up before acl_ is used, the account must exist before the
// login, and the reconciliation comes last because it works from the users and roles stored before
// it.
void Seed() {
  Server::SetUpTestSuite();
  const auto info = Server::acl_->Info();
  gDatabase = info->Database;
  gSession = pxqbench::OpenSession(info->Host);
  const auto db = gSession.DB(gDatabase);
  std::vector<M> users;
  users.reserve(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    const char* role = i < kProductive ? "RB_BENCHGP" : "RB_BENCHVIEW";
    // Each user has exactly one role and it starts with RB_, so the retail filters of the floors
    // match all of them.
    users.push_back(M{{"_id", IdOf(i)}, {"id", IdOf(i)}, {"loginid", LoginOf(i)}, {"fullname", "Bench " + std::to_string(i)},
                      {"firstname", "F"}, {"lastname", "L" + std::to_string(i)}, {"email", LoginOf(i) + "@bank.example"},
                      {"password", "hash"}, {"enable", true}, {"logintype", int64_t{0}},
                      {"groups", Value(List{Value(role)})}});
  }
  pxqbench::InsertAll(db.C("acl_users"), users);
  Server::AddRole("RB_BENCHVIEW", {"rud-ev"}, false);
  // Stored with its grants inside the role record, because the floor finds productivity roles by
  // grants.accessid. The users with an index below kProductive refer to this _id.
  Server::InsertAcl("acl_groups", M{{"_id", "RB_BENCHGP"}, {"id", "RB_BENCHGP"}, {"title", "Bench productivity"},
                                    {"applications", Value(List{Value("rud-ev")})},
                                    {"grants", Value(List{Value(M{{"accessid", "RBGROUPPRODUCTIVITY"}, {"access", 15}})})}});
  Server::InsertAcl("acl_accessibility",
                    M{{"_id", "bench-configuser"}, {"roleid", "RB_BENCHADMIN"}, {"accessid", "RBCONFIGUSER"},
                      {"allowstatus", true},
                      {"global", M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}}}});
  Server::AddRole("RB_BENCHADMIN", {"rud-ev"}, false);
  Server::AddAccount("benchadmin", {"RB_BENCHADMIN"});
  gBrowser = Server::Login("benchadmin");
  // The posted fields repeat what was seeded for this user, and the group equals PreviousGroup
  // below, so repeated saves ask for the same state and each run starts from like data.
  M data{{"_id", IdOf(kSaved)},  {"LoginID", LoginOf(kSaved)}, {"FullName", "Bench " + std::to_string(kSaved)},
         {"FirstName", "F"},     {"LastName", "L" + std::to_string(kSaved)}, {"Email", LoginOf(kSaved) + "@bank.example"},
         {"Enable", true},       {"LoginType", int64_t{0}}, {"Groups", Value(List{Value("RB_BENCHVIEW")})}};
  gSaveBody = toolkit::Jsonify(Value(M{{"Mode", "update"}, {"Data", Value(data)}, {"PreviousGroup", "RB_BENCHVIEW"}}));
  Server::base_->ReconGPUser();  // the pseudo-group records of the steady state
}

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Drains the cursor and decodes each document, so a caller's timing covers the transfer and the
// decoding. A read error marks the benchmark as failed, and whatever was returned is still
// decoded.
std::vector<M> Decoded(mongo::Cursor& cur, benchmark::State& state) {
  auto [docs, err] = cur.All();
  if (err) state.SkipWithError(err.Text().c_str());
  std::vector<M> out;
  out.reserve(docs.size());
  for (const auto& d : docs) out.push_back(dalven::dbc::mongo::DecodeM(d));
  return out;
}

// Shared by the save and the list. An answer that is not a JSON object, or one with IsError set,
// fails the benchmark, so a quick refusal cannot pass for a fast run.
void Answered(benchmark::State& state, const http_test_client::Answer& a) {
  if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) state.SkipWithError(("the route failed: " + a.body.substr(0, 200)).c_str());
}

void BM_Save(benchmark::State& state) {
  for (auto _ : state) Answered(state, Server::Post(gBrowser, "/rud-ev/acl/saveuser", gSaveBody));
}

struct SaveParts {
  // One sum in seconds for each of the four timed blocks of the save floor, in their order there.
  double record = 0, reconReads = 0, reconDelete = 0, reconUpserts = 0;
  int64_t runs = 0;
} gSaveParts;

void BM_SaveFloor(benchmark::State& state) {
  const auto users = gSession.DB(gDatabase).C("acl_users");
  const auto groups = gSession.DB(gDatabase).C("acl_groups");
  // As a query value this one-element list matches a groups field equal to the whole list. A user
  // whose groups are ["RB_BENCHVIEW"] is therefore outside the delete, the read and the upserts
  // below.
  const Value pseudo(List{Value("GROUP_PRODUCTIVITY")});
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [byId, e1] = users.FindOne(pxqbench::Encoded(Value(M{{"_id", IdOf(kSaved)}})));
    // The login id alone could also belong to a pseudo-group record, so the role prefix restricts
    // the match to a retail holder.
    auto [holder, e2] = users.FindOne(pxqbench::Encoded(
        Value(M{{"loginid", LoginOf(kSaved)}, {"groups", M{{"$regex", "^RB_"}, {"$options", "i"}}}})));
    auto [roleCur, e3] = groups.Find(pxqbench::Encoded(Value(M{{"_id", M{{"$regex", "^RB_"}, {"$options", "i"}}}})));
    std::vector<M> roles = Decoded(roleCur, state);
    if (!byId || e1 || e2 || e3) state.SkipWithError("the record reads failed");
    // The record goes back with the content it was read with: decoding and encoding are paid for,
    // but the next iteration finds the same data.
    M stored = dalven::dbc::mongo::DecodeM(*byId);
    auto [r1, e4] = users.ReplaceOne(pxqbench::Encoded(Value(M{{"_id", IdOf(kSaved)}})), pxqbench::Encoded(Value(stored)));
    if (e4) state.SkipWithError(e4.Text().c_str());
    gSaveParts.record += Since(t);

    t = std::chrono::steady_clock::now();
    mongo::FindOptions groupKeys, holderKeys;
    // The projections limit what is sent and decoded to the named fields. MongoDB adds _id to the
    // holders too, as it does unless told otherwise.
    groupKeys.projection = pxqbench::Encoded(Value(M{{"_id", 1}, {"id", 1}}));
    holderKeys.projection =
        pxqbench::Encoded(Value(M{{"loginid", 1}, {"fullname", 1}, {"firstname", 1}, {"lastname", 1}, {"logintype", 1}}));
    // The pattern has no anchor, so "RBGROUPPRODUCTIVITY" matches by its inner part, and the
    // dotted path looks into each element of the grants list.
    auto [gpCur, e5] = groups.Find(
        pxqbench::Encoded(Value(M{{"grants.accessid", M{{"$regex", "GROUPPRODUCTIVITY"}, {"$options", "i"}}}})), groupKeys);
    List ids;
    for (const M& g : Decoded(gpCur, state)) ids.push_back(g.Get("_id"));
    // On a list field $in matches a user who holds at least one of the roles. The seeded role
    // brings in the 1,000 users with an index below kProductive.
    auto [holderCur, e6] = users.Find(pxqbench::Encoded(Value(M{{"groups", M{{"$in", Value(ids)}}}})), holderKeys);
    List logins;
    for (const M& u : Decoded(holderCur, state)) logins.push_back(u.Get("loginid"));
    if (e5 || e6) state.SkipWithError("the reconciliation reads failed");
    gSaveParts.reconReads += Since(t);

    t = std::chrono::steady_clock::now();
    // Drops the pseudo-group records whose login id is no longer entitled. With an empty list $nin
    // excludes nothing and all pseudo-group records go, so the condition on groups is what keeps
    // ordinary users out of the delete.
    auto [gone, e7] = users.DeleteMany(pxqbench::Encoded(Value(M{{"loginid", M{{"$nin", Value(logins)}}}, {"groups", pseudo}})));
    if (e7) state.SkipWithError(e7.Text().c_str());
    gSaveParts.reconDelete += Since(t);

    t = std::chrono::steady_clock::now();
    mongo::FindOptions onlyLogin;
    onlyLogin.projection = pxqbench::Encoded(Value(M{{"loginid", 1}}));
    // Read after the delete, so the set holds just the surviving records and a removed login id
    // cannot be mistaken for a kept one.
    auto [keptCur, e9] = users.Find(pxqbench::Encoded(Value(M{{"groups", pseudo}})), onlyLogin);
    std::set<std::string> kept;
    for (const M& r : Decoded(keptCur, state)) kept.insert(r.GetString("loginid"));
    for (const Value& l : logins) {
      // With 1,000 entitled login ids and 1,000 kept records nothing is written; if three records
      // were absent, three upserts would follow. This saves a round trip for each login id already
      // in step.
      if (kept.count(l.Str())) continue;
      // The last argument asks for an upsert. MongoDB builds a new record from the equality fields
      // of the filter, loginid and groups, plus the empty fullname; a record that already matches
      // stays as it is.
      auto [u, e8] = users.UpdateOne(pxqbench::Encoded(Value(M{{"loginid", l}, {"groups", pseudo}})),
                                     pxqbench::Encoded(Value(M{{"$setOnInsert", M{{"fullname", ""}}}})), true);
      if (e8) state.SkipWithError(e8.Text().c_str());
    }
    if (e9) state.SkipWithError(e9.Text().c_str());
    gSaveParts.reconUpserts += Since(t);
    ++gSaveParts.runs;
    (void)roles;
  }
}

// The reconciliation alone, as the route runs it: where the route's time goes.
void BM_Recon(benchmark::State& state) {
  // Called directly in this process and not through HTTP, so its time can be taken off the save's
  // to estimate what the rest of the route costs.
  for (auto _ : state) Server::base_->ReconGPUser();
}

void BM_List(benchmark::State& state) {
  for (auto _ : state) Answered(state, Server::Post(gBrowser, "/rud-ev/acl/getuserlist", ""));
}

double gListRead = 0;
int64_t gListRuns = 0;

void BM_ListFloor(benchmark::State& state) {
  const auto users = gSession.DB(gDatabase).C("acl_users");
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = users.Find(pxqbench::Encoded(Value(M{{"groups", M{{"$regex", "^RB_"}, {"$options", "i"}}}})));
    if (err) state.SkipWithError(err.Text().c_str());
    std::vector<M> rows = Decoded(cur, state);
    // The signed-in administrator has an RB_ role as well, so more than kUsers rows may come back.
    // Pseudo-group records do not count, as their group lacks the prefix.
    if (rows.size() < static_cast<size_t>(kUsers)) state.SkipWithError("the list floor read too few users");
    gListRead += Since(t);
    ++gListRuns;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  // Warm every side once, then interleave them.
  for (auto [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_Save", BM_Save}, {"BM_SaveFloor", BM_SaveFloor}, {"BM_Recon", BM_Recon}, {"BM_List", BM_List},
           {"BM_ListFloor", BM_ListFloor}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1);
  // Benchmarks run in the order of registration, so each side gets three spells of three
  // iterations spread over the whole run. With the warm-up that makes 10 runs for each.
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("BM_Save", BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_SaveFloor", BM_SaveFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_Recon", BM_Recon)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_List", BM_List)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("BM_ListFloor", BM_ListFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  auto sr = times.Ratio("BM_Save", "BM_SaveFloor");
  auto ss = times.Seconds("BM_Save"), sf = times.Seconds("BM_SaveFloor");
  auto rs = times.Seconds("BM_Recon");
  // All four times are needed, since the line also splits the route's time. If one is absent, for
  // instance through a filter on the command line, the line is left out.
  if (sr && ss && sf && rs) {
    const double runs = gSaveParts.runs > 0 ? double(gSaveParts.runs) : 1;
    // The rest of the route is the fastest save minus the fastest separate reconciliation: 40 ms
    // and 25 ms would print 15 ms. It is an estimate, as the two come from different runs.
    std::printf("user save of 1 of %d users (%d with a productivity role) with its reconciliation: route %.1f ms, "
                "floor %.1f ms (fastest runs); the floor's parts as means over its runs: record reads and store %.1f ms, "
                "reconciliation reads %.1f ms, its delete %.1f ms, the read of the kept records and the upserts of the %d entitled login ids lacking one %.1f ms; of the route's time the "
                "reconciliation through the data layer takes %.1f ms, the rest (gates, checks, store, audit, HTTP) %.1f "
                "ms; ratio %.2f (target at most 2.00)\n",
                kUsers, kProductive, *ss * 1e3, *sf * 1e3, gSaveParts.record / runs * 1e3, gSaveParts.reconReads / runs * 1e3,
                gSaveParts.reconDelete / runs * 1e3, kProductive, gSaveParts.reconUpserts / runs * 1e3, *rs * 1e3,
                (*ss - *rs) * 1e3, *sr);
  }
  // Looked up apart from the save, so either line can be printed without the other.
  auto lr = times.Ratio("BM_List", "BM_ListFloor");
  auto ls = times.Seconds("BM_List"), lf = times.Seconds("BM_ListFloor");
  if (lr && ls && lf) {
    std::printf("user list of %d users: route %.1f ms, floor %.1f ms (fastest runs; the floor is the one read of "
                "the retail users, decoded, mean %.1f ms); the rest is the gates, the JSON answer and the loopback "
                "HTTP; ratio %.2f (target at most 3.00)\n",
                kUsers, *ls * 1e3, *lf * 1e3, gListRuns ? gListRead / double(gListRuns) * 1e3 : 0.0, *lr);
  }
  // The server has to stay up until the benchmarks are done, because the routes and the direct
  // reconciliation go through it.
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
