// rud-ev's user metrics report over 2,000 retail users with 100,000 action-log rows, through the whole
// route (session check, rights gate, reads, workbook and save, JSON over loopback HTTP), set beside its
// floor measured in the same run and interleaved with it: the same reads through the client API (the
// users by their role prefix in any letter case, the latest log-in of each in one grouped read, the
// titles of the groups they list) plus the same eight cells per user written with the workbook layer
// directly and the file saved. The floor's parts are printed beside the ratio; the rest of the route's
// time is the gates, the data layer's decoding of the users and of the grouped rows into maps, the
// report's heading and the exclusive save's name and owner record.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "rudev_access_reports/report_workbook_bench.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using namespace rudev_report_bench;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const int64_t kUsers = pxqbench::EnvInt("PXQ_BENCH_METRICS_USERS", 2000);
const int64_t kLogRows = pxqbench::EnvInt("PXQ_BENCH_METRICS_LOGS", 100000);
constexpr int kRoles = 20;

std::string UserLogin(int64_t i) { return "um-user-" + std::to_string(i); }

void Seed() {
  StartServer();
  const auto db = gSession.DB(gAclDatabase);
  std::vector<M> groups;
  for (int g = 0; g < kRoles; ++g) {
    const std::string id = "RB_UMBENCH" + std::to_string(g);
    groups.push_back(M{{"_id", id}, {"id", id}, {"title", "Retail bench role " + std::to_string(g)}, {"enable", true}});
  }
  pxqbench::InsertAll(db.C("acl_groups"), groups);
  std::vector<M> users;
  for (int64_t i = 0; i < kUsers; ++i)
    users.push_back(M{{"_id", "um-u-" + std::to_string(i)}, {"id", "um-u-" + std::to_string(i)},
                      {"loginid", UserLogin(i)}, {"firstname", "First " + std::to_string(i)}, {"lastname", "Last"},
                      {"region", i % 3 == 0 ? "" : "ASIA"}, {"country", i % 5 == 0 ? "" : "Indonesia"},
                      {"enable", i % 7 != 0},
                      {"groups", Value(List{Value("RB_UMBENCH" + std::to_string(i % kRoles)),
                                            Value("CB_ELSEWHERE" + std::to_string(i % 4))})}});
  pxqbench::InsertAll(db.C("acl_users"), users);
  // A fifth of the rows are of accounts outside rud-ev.
  const toolkit::Time start = toolkit::Time::Date(2024, 1, 1);
  for (int64_t batch = 0; batch < kLogRows; batch += 10000) {
    std::vector<M> docs;
    for (int64_t i = batch; i < batch + 10000 && i < kLogRows; ++i) {
      const toolkit::Time at = start.Add(toolkit::Duration{i * 60 * toolkit::Duration::Second});
      docs.push_back(M{{"_id", "um-l-" + std::to_string(i)}, {"userid", UserLogin(i % (kUsers + kUsers / 4))},
                       {"do", "Open Page"}, {"module", "Dashboard"}, {"logintime", Value(at)}, {"dateaccess", Value(at)},
                       {"sessionid", "um-session"}});
    }
    pxqbench::InsertAll(db.C("acl_log"), docs);
  }
  SignInReader();
}

Parts gParts;
double gUsersRead = 0, gLoginsRead = 0, gTitlesRead = 0;
size_t gRouteFile = 0;

void BM_Route(benchmark::State& state) {
  ExportThroughRoute(state, "/rud-ev/acl/getusermetricsreport", "{}", &gRouteFile);
}

void BM_Floor(benchmark::State& state) {
  const auto db = gSession.DB(gAclDatabase);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    auto [cur, err] = db.C("acl_users").Find(Doc(M{{"groups", M{{"$regex", "^RB_"}, {"$options", "i"}}}}));
    auto [accounts, ferr] = cur.All();
    gUsersRead += Since(t);
    auto part = std::chrono::steady_clock::now();
    // The wanted login ids once each, in order, as the route asks for them.
    std::set<std::string> wanted, listed;
    for (const auto& a : accounts) {
      wanted.insert(Text(a, "loginid"));
      for (const auto& g : Strings(a, "groups")) listed.insert(g);
    }
    List logins(wanted.begin(), wanted.end());
    auto [lcur, lerr] = db.C("acl_log").Aggregate(
        {Doc(M{{"$match", M{{"userid", M{{"$in", Value(logins)}}}}}}),
         Doc(M{{"$group", M{{"_id", "$userid"}, {"logintime", M{{"$max", "$logintime"}}}}}})});
    auto [latest, lferr] = lcur.All();
    std::map<std::string, toolkit::Time> last;
    for (const auto& l : latest) last[Text(l, "_id")] = DateOf(l, "logintime");
    gLoginsRead += Since(part);
    part = std::chrono::steady_clock::now();
    auto [gcur, gerr] = db.C("acl_groups").Find(Doc(M{{"_id", M{{"$in", Value(List(listed.begin(), listed.end()))}}}}));
    auto [groups, gferr] = gcur.All();
    std::map<std::string, std::string> titles;
    for (const auto& g : groups) titles[Text(g, "_id")] = Text(g, "title");
    gTitlesRead += Since(part);
    gParts.find += Since(t);

    t = std::chrono::steady_clock::now();
    Book b;
    Heading(b, {"Appilcation : PXQ RB", "", "Run Date : 01/01/2026", "", "User : rptbench"},
              {"Login ID", "First Name", "Last Name", "Roles", "Region", "Country", "Status", "Last Login"});
    int r = 3;
    auto orGlobal = [](std::string s) { return s.empty() ? std::string("GLOBAL") : s; };
    for (const auto& a : accounts) {
      const std::string login = Text(a, "loginid");
      std::string role;
      for (const auto& g : Strings(a, "groups")) {
        auto found = titles.find(g);
        if (found != titles.end()) role = found->second;
      }
      b.sheet->Set(r, 0, login, b.plain);
      b.sheet->Set(r, 1, Text(a, "firstname"), b.plain);
      b.sheet->Set(r, 2, Text(a, "lastname"), b.plain);
      b.sheet->Set(r, 3, role, b.plain);
      b.sheet->Set(r, 4, orGlobal(Text(a, "region")), b.plain);
      b.sheet->Set(r, 5, orGlobal(Text(a, "country")), b.plain);
      b.sheet->Set(r, 6, a.GetBool("enable").value_or(false) ? "ENABLED" : "DISABLED", b.plain);
      auto found = last.find(login);
      if (found != last.end()) b.sheet->Set(r, 7, appshared::ReportDate(found->second.Local(), "MDY", '/'), b.plain);
      ++r;
    }
    gParts.write += Since(t);
    if (err || ferr || lerr || lferr || gerr || gferr || accounts.size() < size_t(kUsers))
      state.SkipWithError("the floor failed");
    Save(state, b, &gParts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Seed();
  RunAndPrint(BM_Route, BM_Floor, gParts, gRouteFile,
              "user metrics report (" + std::to_string(kUsers) + " retail users, " + std::to_string(kLogRows) +
                  " log rows)",
              "gates, decoding into maps, heading, exclusive save and owner record, JSON, HTTP", [] {
                return "users " + Ms(gUsersRead, gParts.runs) + ", latest log-ins " + Ms(gLoginsRead, gParts.runs) +
                       ", group titles " + Ms(gTitlesRead, gParts.runs);
              });
  Server::Shutdown();
  benchmark::Shutdown();
  return 0;
}
