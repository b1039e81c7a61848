// The size of web-cb's answers that hold a whole collection, at a bank's size: 2,000 accounts holding a
// web-cb role and 100,000 log-in sessions (50 a person), read by an administrator over loopback HTTP
// through the whole route. Each route's answer is printed with its size and its time beside the 1 MB
// that a page's answer should stay within; a route past it is paged on the server or its page asks for
// less. The initiative master grid's whole register is measured by bench_webcb_initiative_master.
//
// PXQ_BENCH_USERS (2000) and PXQ_BENCH_SESSIONS (100000) set the sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "grid_survey/survey.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : webcb_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddAccount;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

const char* kRoles[] = {"CB_VIEW", "CB_EDIT", "CB_ANALYST", "CB_OWNER"};
const char* kCountries[] = {"SG", "IN", "HK", "GB", "AE", "KE", "US", "CN"};

// One account as the administration stores it: names, mail, a role or two, country and segment.
M Account(int64_t i) {
  const std::string n = std::to_string(i);
  List groups{Value(kRoles[i % 4])};
  if (i % 3 == 0) groups.push_back(Value(kRoles[(i + 1) % 4]));
  return M{{"_id", "u-survey-" + n},           {"loginid", "survey" + n},
           {"fullname", "Person " + n + " Surname"}, {"firstname", "Person " + n},
           {"lastname", "Surname"},                {"email", "person" + n + "@bank.example"},
           {"password", "$2b$10$abcdefghijklmnopqrstuv0123456789ABCDEFGHIJKLMNOPQRSTU"},
           {"enable", true},                       {"groups", Value(groups)},
           {"logintype", int64_t(1)},              {"countrycode", kCountries[i % 8]},
           {"country", "Country " + std::string(kCountries[i % 8])},
           {"region", "ASA"},                      {"segment", "Retail"}};
}

// One log-in session as the log-in writes it.
M SessionOf(int64_t i, int64_t users) {
  const int64_t u = i % users;
  const std::string n = std::to_string(u);
  const toolkit::Time at = toolkit::Time::Date(2025, 1, 1).Add(toolkit::Duration{5 * i * toolkit::Duration::Minute});
  return M{{"_id", "s-survey-" + std::to_string(i)},
           {"userid", "u-survey-" + n},
           {"loginid", "survey" + n},
           {"country", "Country " + std::string(kCountries[u % 8])},
           {"countrycode", kCountries[u % 8]},
           {"region", "ASA"},
           {"group", kRoles[u % 4]},
           {"groupdescription", "Viewers"},
           {"fullname", "Person " + n + " Surname"},
           {"firstname", "Person " + n},
           {"lastname", "Surname"},
           {"created", Value(at)},
           {"expired", Value(at.Add(toolkit::Duration{toolkit::Duration::Hour}))}};
}

}  // namespace

int main() {
  Server::SetUpTestSuite();
  const int64_t users = pxqbench::EnvInt("PXQ_BENCH_USERS", 2000);
  const int64_t sessions = pxqbench::EnvInt("PXQ_BENCH_SESSIONS", 100000);
  const auto acl = Server::base_->AclCtx->Connection->Info();
  mongo::Session client = pxqbench::OpenSession(acl->Host);
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < users; ++i) docs.push_back(Account(i));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_users"), docs);
  }
  for (int64_t from = 0; from < sessions; from += 10000) {
    std::vector<M> docs;
    for (int64_t i = from; i < std::min(sessions, from + 10000); ++i) docs.push_back(SessionOf(i, users));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_sessions"), docs);
  }
  Server::AddAccount("surveyadmin", {"CB_ADMIN"});
  webcb_controllers_test::Browser admin = Server::Login("surveyadmin");

  const gridsurvey::Route routes[] = {
      {"/web-cb/aclsysadmin/getdatasession", "{}", "every log-in session (no page asked)"},
      {"/web-cb/aclsysadmin/getdatasession", R"({"Page": 1, "PageSize": 50})", "the first page of the sessions"},
      {"/web-cb/aclsysadmin/getdatauser", "{}", "every account of a web-cb role"},
      {"/web-cb/acluser/getuserlist", "{}", "every account: login, name, roles"},
      {"/web-cb/acl/getuserloginactivityreferences", "{}", "the filters' lists: every login and name"},
  };
  char title[160];
  std::snprintf(title, sizeof title, "web-cb answers of a whole collection: %lld accounts, %lld sessions", (long long)users,
                (long long)sessions);
  gridsurvey::PrintHeading(title);
  for (const gridsurvey::Route& r : routes) gridsurvey::Measure(Server::Port(), admin.cookie, r);
  Server::Shutdown();
  return 0;
}
