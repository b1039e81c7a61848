// The overview page counts completion by one rule in both of its panels: the register's summary at the
// side and the year at a glance. Three initiatives of this year, one past its finish date, one set
// complete while its milestone runs on, one within its dates: both panels count two completed and one
// still running, and the year at a glance shows the one set complete apart from the one past its
// finish date, in a real browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

void CompletionInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class CompletionPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(CompletionPageTest, TheRegisterSummaryAndTheYearAtAGlanceCountCompletionAlike) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000c0c1";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  CompletionInsert(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Counted"}});
  const toolkit::Time now = toolkit::Time::Now();
  const int year = now.Year();
  const toolkit::Time dayAgo = now.Add(toolkit::Duration{-24 * toolkit::Duration::Hour});
  const toolkit::Time start = toolkit::Time::Date(year, 1, 1), end = toolkit::Time::Date(year, 12, 31);
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  auto initiative = [&](const std::string& id, const std::string& name, const toolkit::Time& finish, bool complete,
                        List milestones) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"BusinessImpact", "High"}, {"SetAsComplete", complete},
          {"StartDate", Value(start)}, {"FinishDate", Value(finish)}, {"Milestones", Value(milestones)},
          {"ProgressCompletion", 30.0}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    CompletionInsert(site.app, initiatives, doc);
  };
  // Past its finish date at 30 % entered progress; set complete while its one milestone runs to the
  // year's end; within its dates.
  initiative("C1", "Finished by its dates", dayAgo.Before(start) ? start : dayAgo, false, List{});
  initiative("C2", "Set complete early", end, true,
             List{Value(M{{"Name", "Roll-out"}, {"StartDate", Value(start)}, {"EndDate", Value(end)}})});
  initiative("C3", "Still running", end, false, List{});

  const std::string role = "SS_APP_" + app + "_COUNTER";
  duvev_site::AddGroup(role, "Counter");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  M rights{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  CompletionInsert(site.acl, "acl_accessibility",
                   M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
                     {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                     {"region", Value(rights)}, {"country", Value(rights)}});
  duvev_site::AddUser("counter", "C0unter-pass", {role}, "Cora Counter");
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());

  std::vector<std::string> steps = {
      "{what: 'both panels with their counts', wait: function (d) {"
      " var count = function (name) { var e = d.querySelector('[data-initiative-summary] [data-count=' + name + '] dd'); return e ? e.textContent : ''; };"
      " var glance = function (id) { var e = d.getElementById(id); return e ? e.textContent : ''; };"
      " if (count('Initiative') !== '3' || glance('summary-completed') === '') return false;"
      " var seen = 'register ' + count('Initiatives_YTDCompleted') + '/' + count('Initiatives_YTDRemaining') +"
      "  ', year at a glance ' + glance('summary-completed') + '+' + glance('summary-overdue') + '/' + glance('summary-active');"
      // The year at a glance shows the two apart: the one set complete and the one past its dates.
      " if (seen !== 'register 2/1, year at a glance 1+1/1') throw new Error('the panels count ' + seen);"
      " return true; }}",
  };
  std::string dom = duvev_site::RunDriver("counter", "C0unter-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
