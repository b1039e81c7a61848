// web-cb's isolation sweep: every route the server registers under /web-cb/ (its route table, so a
// route added later is covered without a change here), called by GET and by POST by a signed-in account
// that holds no role of web-cb. No answer is a server error and none shows the marker text seeded into
// web-cb's records (initiatives, geography, scorecard categories, agenda, owners, metric values, staged
// values and their notifications, tasks, milestone values).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMark = "IsoMarkWebcb";

class IsolationSweep : public ServerTest {};

TEST_F(IsolationSweep, AnAccountWithoutAWebcbRoleSeesNothingOfWebcb) {
  const dalven::ConnectionPtr& conn = base_->Ctx->Connection;
  const char* tables[] = {"Initiative",          "Region",
                          "ScorecardCategory",   "SharedAgenda",
                          "InitiativeOwner",     "BusinessMetricsData",
                          "BusinessMetricsDataTemp", "BusinessMetricsNotification",
                          "Task",                "MilestoneValue"};
  for (const char* table : tables) {
    auto q = conn->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"ProjectName", kMark},
                                             {"Name", kMark}, {"Description", kMark}, {"Country", kMark},
                                             {"Region", kMark}, {"InitiativeID", kMark}})}}));
    q->Close();
  }
  std::vector<std::string> findings;
  size_t swept = 0;
  Browser eve = Login("eve");
  for (const std::string& route : RoutePatterns()) {
    if (route.rfind("/web-cb/", 0) != 0 || route.back() == '/') continue;
    if (route.find("logout") != std::string::npos || route.find("login") != std::string::npos) continue;
    ++swept;
    for (int call = 0; call < 2; ++call) {
      Answer a = call == 0 ? Get(eve, route) : Post(eve, route, "{}");
      if (a.status >= 500) findings.push_back(route + (call ? " POST" : " GET") + ": status " + std::to_string(a.status));
      if (a.body.find(kMark) != std::string::npos)
        findings.push_back(route + (call ? " POST" : " GET") + ": shows the marker: " + a.body.substr(0, 300));
    }
  }
  // The markers go again, so that the suite's other tests read the records they seeded.
  for (const char* table : tables) {
    auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("Name", toolkit::Value(kMark)))->Delete();
    EXPECT_FALSE(q->Exec()) << table;
    q->Close();
  }
  std::printf("web-cb isolation sweep: %zu routes\n", swept);
  EXPECT_GT(swept, 100u);
  for (const auto& f : findings) ADD_FAILURE() << f;
}

// The gates of web-cb's data routes and the reports' scope read a user of web-cb by one rule: a role
// beginning with "CB_" in any letter case. A role "cb_lower" passes the masters' gate as it counts in
// the reports; an account without such a role is refused.
TEST_F(IsolationSweep, ARoleOfWebcbInAnyLetterCasePassesTheDataGates) {
  AddAccount("lowercase", {"cb_lower"});
  struct Case {
    const char* login;
    bool passes;
  };
  for (const Case& c : {Case{"lowercase", true}, Case{"ann", true}, Case{"eve", false}}) {
    Browser b = Login(c.login);
    Answer a = Post(b, "/web-cb/m/getbusinessdriverlist", "{}");
    ASSERT_EQ(a.status, 200) << c.login << ": " << a.body;
    const bool denied = a.body.find("Access denied") != std::string::npos;
    EXPECT_EQ(!denied, c.passes) << c.login << ": " << a.body.substr(0, 300);
  }
}

// Every route of web-cb stands behind its gate: a signed-in account of no web-cb role (a portal-only
// account, a rud-ev user, a duv-ev user, one of no role) gets the route's refusal and writes nothing, the
// page reporter's audit rows among it; the sign-in page stays open.
TEST_F(IsolationSweep, TheGateRefusesAccountsWithoutAWebcbRoleAndTheirActionsAreNotRecorded) {
  static const bool seeded = [] {
    AddAccount("porta", {"portalgrp"});
    AddAccount("rudi", {"RB_USER"});
    AddAccount("dova", {"SS_APP_X1_USER"});
    return true;
  }();
  (void)seeded;
  const std::string one = R"({"Do":"Opened the chart","Whatchanged":"chart","OldValue":"a","NewValue":"b"})";
  const std::string batch = R"({"LogAction":[{"Do":"Opened the chart"},{"Do":"Closed the chart"}]})";
  struct Case {
    const char* route;
    const std::string* body;  // null: a GET
    int status;
    const char* location;
    bool denied;
  };
  const Case cases[] = {
      {"/web-cb/acl/savelog", &one, 200, nullptr, true},
      {"/web-cb/acl/savelogarray", &batch, 200, nullptr, true},
      {"/web-cb/m/getbusinessdriverlist", nullptr, 200, nullptr, true},
      {"/web-cb/dashboard/default", nullptr, 307, "/acluser/default", false},
      {"/web-cb/initiative/downloadattachment?id=x&file=y.pdf", nullptr, 404, nullptr, false},
  };
  auto recorded = [](const std::string& user) {
    size_t n = 0;
    for (const M& r : AclRows("acl_log")) n += r.GetString("userid") == user ? 1 : 0;
    return n;
  };
  for (const char* login : {"porta", "rudi", "dova", "eve"}) {
    Browser b = Login(login);
    const size_t before = recorded(login);
    for (const Case& c : cases) {
      const std::string what = std::string(login) + " " + c.route;
      Answer a = c.body ? Post(b, c.route, *c.body) : Get(b, c.route);
      EXPECT_EQ(a.status, c.status) << what << ": " << a.body.substr(0, 200);
      if (c.location) EXPECT_EQ(a.location, c.location) << what;
      if (c.denied) {
        ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body.substr(0, 200);
        EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what;
        EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << what;
      }
    }
    EXPECT_EQ(recorded(login), before) << login << ": an audit row was written";
  }
  // The sign-in page answers before anyone signs in; a web-cb user's reported action is recorded, with
  // the intake's address.
  Browser none;
  EXPECT_EQ(Get(none, "/web-cb/acluser/default").status, 200);
  Browser ann = Login("ann");
  Answer saved = Post(ann, "/web-cb/acl/savelog", one);
  EXPECT_FALSE(saved.json.AsM().Get("IsError").Bool()) << saved.body;
  bool found = false;
  for (const M& r : AclRows("acl_log"))
    if (r.GetString("userid") == "ann" && r.GetString("do") == "Opened the chart")
      found = found || r.GetString("requesturi") == "/web-cb/acl/savelog";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace webcb_controllers_test
