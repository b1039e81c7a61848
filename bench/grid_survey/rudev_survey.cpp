// The size of rud-ev's answers that hold a whole collection, at a bank's size: 20,000 initiatives of two
// projects each and 2,000 accounts holding a rud-ev role, over loopback HTTP through the whole route
// (the rollout's data as its page first asks for it, the users' list). Each
// answer is printed with its size and time beside the 1 MB a page's answer should stay within. The
// sessions' list is the one web-cb's survey measures (the shared route), the administration's list of
// accounts is web-cb's twin, the initiative master grid's whole register bench_rudev_initiative_master's.
//
// PXQ_BENCH_USERS (2000) and PXQ_BENCH_INITIATIVES (20000) set the sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "grid_survey/survey.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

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
           {"CID", "CL-" + n},
           {"ProjectName", "Initiative " + n},
           {"MilestonesProject", Value(projects)},
           {"ProjectManager", Value(List{Value("Manager " + std::to_string(i % 100))})},
           {"AccountableExecutive", Value(List{Value("Executive " + std::to_string(i % 30))})}};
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
  // The administrator reads the users' configuration, as rud-ev's administration grants it.
  Server::AddRights("RB_ADMIN", "RBCONFIGUSER", "", M{{"read", true}}, M(), M());
  rudev_controllers_test::Browser user = Server::Login("ann"), admin = Server::Login("ada");
  char title[160];
  std::snprintf(title, sizeof title, "rud-ev answers of a whole collection: %lld initiatives, %lld accounts",
                (long long)initiatives, (long long)users);
  gridsurvey::PrintHeading(title);
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {"/rud-ev/globalcapabilityrolout/getdata", "{}", "the rollout: every initiative's programme and projects"});
  gridsurvey::Measure(Server::Port(), admin.cookie, {"/rud-ev/acluser/getuserlist", "{}", "every account: login, name"});
  Server::Shutdown();
  return 0;
}
