// The size of duv-ev's answers that hold a whole collection, at a bank's size: 2,000 accounts of duv-ev
// roles (one or two of ten roles, each role with forty menu rights), read by the fixture's administrator
// over loopback HTTP through the whole route: the user administration's grid (a row per account and
// role, the role joined in), its redacted list, and the initiative owners' names. Each answer is printed
// with its size and time beside the 1 MB a page's answer should stay within.
//
// PXQ_BENCH_USERS (2000) sets the number of accounts.
#include <cstdio>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "duvev_controllers/fixture.h"
#include "grid_survey/survey.h"
#include "mongo/session.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : duvev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::acl_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

std::string RoleId(int64_t r) { return "SS_SURVEY_ROLE" + std::to_string(r); }

M Role(int64_t r) {
  List grants;
  for (int g = 0; g < 40; ++g)
    grants.push_back(Value(M{{"accessid", "MENU" + std::to_string(g)}, {"accessvalue", int64_t(1 + g % 7)}}));
  return M{{"_id", RoleId(r)},
           {"id", RoleId(r)},
           {"title", "Survey role " + std::to_string(r)},
           {"enable", true},
           {"grants", Value(grants)},
           {"owner", "admin"},
           {"applications", Value(List{Value("duv-ev")})}};
}

M Account(int64_t i) {
  const std::string n = std::to_string(i);
  List groups{Value(RoleId(i % 10))};
  if (i % 2) groups.push_back(Value(RoleId((i + 3) % 10)));
  return M{{"_id", "u-dsurvey-" + n},       {"id", "u-dsurvey-" + n},
           {"loginid", "dsurvey" + n},      {"fullname", "Person " + n + " Surname"},
           {"firstname", "Person " + n},    {"lastname", "Surname"},
           {"email", "person" + n + "@bank.example"},
           {"password", "$2b$10$abcdefghijklmnopqrstuv0123456789ABCDEFGHIJKLMNOPQRSTU"},
           {"enable", true},                {"groups", Value(groups)},
           {"countrycode", "SG"},           {"region", "ASA"}};
}

}  // namespace

int main() {
  Server::SetUpTestSuite();
  const int64_t users = pxqbench::EnvInt("PXQ_BENCH_USERS", 2000);
  const auto acl = Server::acl_->Info();
  mongo::Session client = pxqbench::OpenSession(acl->Host);
  {
    std::vector<M> roles;
    for (int64_t r = 0; r < 10; ++r) roles.push_back(Role(r));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_groups"), roles);
    std::vector<M> docs;
    for (int64_t i = 0; i < users; ++i) docs.push_back(Account(i));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_users"), docs);
  }
  http_test_client::Browser admin = Server::Login("vera");
  char title[160];
  std::snprintf(title, sizeof title, "duv-ev answers of a whole collection: %lld accounts of ten roles", (long long)users);
  gridsurvey::PrintHeading(title);
  gridsurvey::Measure(Server::Port(), admin.cookie,
                      {"/duv-ev/acl/getuserlist", "{}", "the user grid: a row per account and role, the role joined"});
  gridsurvey::Measure(Server::Port(), admin.cookie, {"/duv-ev/acl/getredacteduserlist", "{}", "every account: login, name"});
  Server::Shutdown();
  return 0;
}
