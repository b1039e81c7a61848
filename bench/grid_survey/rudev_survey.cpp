// The size of rud-ev's answers that hold a whole collection, at a bank's size: 20,000 initiatives of two
// projects each, each project with one go-live milestone and one milestone of another type, and 2,000
// accounts holding a rud-ev role, over loopback HTTP through the whole route (the rollout's data in its
// whole form and as its page asks for it: the pick lists and the first page of the rows, then a later
// page; the users' list). Each answer is printed with its size and time beside the 1 MB a page's answer
// should stay within, the rollout's whole form also key by key. The sessions' list is the one web-cb's
// survey measures (the shared route), the administration's list of accounts is web-cb's twin, the
// initiative master grid's whole register bench_rudev_initiative_master's.
//
// PXQ_BENCH_USERS (2000) and PXQ_BENCH_INITIATIVES (20000) set the sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "grid_survey/survey.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

M Account(int64_t i) {
  const std::string n = std::to_string(i);
  return M{{"_id", "u-rsurvey-" + n},        {"id", "u-rsurvey-" + n},
           {"loginid", "rsurvey" + n},       {"fullname", "Person " + n + " Surname"},
           {"email", "person" + n + "@bank.example"},
           {"password", "$2b$10$abcdefghijklmnopqrstuv0123456789ABCDEFGHIJKLMNOPQRSTU"},
           {"enable", true},                 {"groups", Value(List{Value(i % 2 ? "RB_USER" : "RB_ADMIN")})},
           {"countrycode", "SG"},            {"region", "ASA"}};
}

// An initiative's programme and its two projects, with the owners and clarity id the rollout reads.
M Initiative(int64_t i) {
  const std::string n = std::to_string(i);
  List projects;
  for (int p = 0; p < 2; ++p)
    projects.push_back(Value(M{{"ProjectName", "Project " + n + "-" + std::to_string(p) + " of the programme"},
                               {"ProjectId", "PRJ-" + n + "-" + std::to_string(p)}}));
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", "RI-" + n},
           {"ProgramName", "Programme " + std::to_string(i / 4) + " of the retail bank"},
           {"ClarityId", "CL-" + n},
           {"ProjectName", "Initiative " + n},
           {"MilestonesProject", Value(projects)},
           {"ProjectManager", Value(List{Value("Manager " + std::to_string(i % 100))})},
           {"AccountableExecutive", Value(List{Value("Executive " + std::to_string(i % 30))})}};
}

// A milestone of the initiative's project p: its go-live in one of twenty countries, or a milestone of
// another type the rollout leaves out.
M Milestone(int64_t i, int p, bool goLive) {
  const std::string n = std::to_string(i), project = n + "-" + std::to_string(p);
  const int year = 2018 + int(i % 6);
  static const char* const kStatus[] = {"C", "Not Started", "Started", "Started", "On Hold"};
  static const char* const kSlippage[] = {"Delay", "Ahead of Schedule", "On Track", ""};
  return M{{"_id", Value("MT-" + project + (goLive ? "-g" : "-d"))},
           {"MilestoneType", Value(std::string(goLive ? "Go-Live" : "Design"))},
           {"ProgramId", "CL-" + n},
           {"ProgramName", "Programme " + std::to_string(i / 4) + " of the retail bank"},
           {"ProgramType", Value(std::string(i % 3 ? "ITO" : "Non-ITO"))},
           {"ProjectId", "PRJ-" + project},
           {"ProjectName", "Project " + project + " of the programme"},
           {"TaskName", Value(std::string(goLive ? "Go-live" : "Design sign-off") + " of " + project)},
           {"Country", "Country " + std::to_string((i + p) % 20)},
           {"GoLiveDate", Value(toolkit::Time::Date(year, 1 + int(i % 12), 1 + int(i % 28)))},
           {"LatestGoLiveDate", Value(toolkit::Time::Date(year, 1 + int((i / 7) % 12), 1 + int(i % 28)))},
           {"LatestTaskBaselineDate", Value(toolkit::Time::Date(year, 1, 1))},
           {"SlippageStatus", Value(std::string(kSlippage[i % 4]))},
           {"TaskStatus", Value(std::string(kStatus[(i + p) % 5]))}};
}

// The JSON bytes of each key of the answer's "Data".
void PrintKeys(int port, const std::string& cookie, const char* path, const char* body) {
  pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(port, pxqbench::PostRequest(path, {cookie}, body));
  auto [tree, err] = toolkit::ParseJson(a.Body());
  if (err || !tree.IsMap()) {
    std::printf("  (the answer is no JSON object: %s)\n", err.Text().c_str());
    return;
  }
  const M data = tree.AsM().Get("Data").AsM();
  for (const std::string& key : data.KeyList()) {
    const size_t bytes = toolkit::Jsonify(data.Get(key)).size();
    std::printf("  %-46s %19zu            \"%s\" of the whole form%s\n", "", bytes, key.c_str(),
                bytes > 1000000 ? "  (past 1 MB)" : "");
  }
}

}  // namespace

int main() {
  Server::SetUpTestSuite();
  const int64_t users = pxqbench::EnvInt("PXQ_BENCH_USERS", 2000);
  const int64_t initiatives = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  const auto app = Server::base_->Ctx->Connection->Info();
  const auto acl = Server::base_->AclCtx->Connection->Info();
  mongo::Session client = pxqbench::OpenSession(app->Host);
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < users; ++i) docs.push_back(Account(i));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_users"), docs);
  }
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < initiatives; ++i) docs.push_back(Initiative(i));
    pxqbench::InsertAll(client.DB(app->Database).C("Initiative"), docs);
  }
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < initiatives; ++i)
      for (int p = 0; p < 2; ++p)
        for (bool goLive : {true, false}) docs.push_back(Milestone(i, p, goLive));
    pxqbench::InsertAll(client.DB(app->Database).C("MasterTask"), docs);
  }
  // The administrator reads the users' configuration, as rud-ev's administration grants it.
  Server::AddRights("RB_ADMIN", "RBCONFIGUSER", "", M{{"read", true}}, M(), M());
  rudev_controllers_test::Browser user = Server::Login("ann"), admin = Server::Login("ada");
  char title[160];
  std::snprintf(title, sizeof title, "rud-ev answers of a whole collection: %lld initiatives, %lld accounts",
                (long long)initiatives, (long long)users);
  gridsurvey::PrintHeading(title);
  const char* rollout = "/rud-ev/globalcapabilityrolout/getdata";
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout, "{}", "the rollout's whole form: every go-live row, every initiative's programme and projects"});
  PrintKeys(Server::Port(), user.cookie, rollout, "{}");
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout,
                       "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":1,"
                       "\"PageSize\":100,\"Lists\":\"names\"}",
                       "the rollout's page form, first: the pick lists' names, the first 100 rows"});
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout,
                       "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":2,"
                       "\"PageSize\":100,\"Lists\":\"none\"}",
                       "the rollout's page form, next: rows 101-200"});
  gridsurvey::Measure(Server::Port(), admin.cookie, {"/rud-ev/acluser/getuserlist", "{}", "every account: login, name"});
  Server::Shutdown();
  return 0;
}
