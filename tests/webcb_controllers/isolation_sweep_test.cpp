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

}  // namespace
}  // namespace webcb_controllers_test
