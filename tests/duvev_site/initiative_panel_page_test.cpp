// The overview page's initiative panel in headless Chromium: a person signs in at the portal, opens the
// overview, sees the seeded initiatives as cards in their life-cycle columns, unticks a type and sees its
// cards leave the grid.
#include <gtest/gtest.h>

#include <string>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace {

using toolkit::M;
using toolkit::Value;

void PanelPageInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

class InitiativePanelPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

TEST_F(InitiativePanelPageTest, CardsByStageAndATypeLeftOut) {
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b0000000000000000a9e5";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  PanelPageInsert(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Carded"}});
  const std::string stages = site.duvev->AppTableNameNoKey(app, "MasterLifeCycle");
  PanelPageInsert(site.app, stages, M{{"Id", "LC1"}, {"Name", "Idea"}, {"Seq", 1}});
  PanelPageInsert(site.app, stages, M{{"Id", "LC2"}, {"Name", "Delivery"}, {"Seq", 2}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  auto initiative = [&](const std::string& id, const std::string& name, const std::string& stage, const std::string& type) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"LifeCycleId", stage}, {"type", type}, {"BusinessImpact", "High"}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    PanelPageInsert(site.app, initiatives, doc);
  };
  initiative("P1", "Paperless onboarding", "LC1", "Digital");
  initiative("P2", "Branch refit", "LC2", "Physical");
  initiative("P3", "Chat support", "LC2", "Digital");

  const std::string role = "SS_APP_" + app + "_PLANNER";
  duvev_site::AddGroup(role, "Planner");
  {
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  PanelPageInsert(site.acl, "acl_accessibility",
                  M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
                    {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)},
                    {"region", Value(read)}, {"country", Value(read)}});
  duvev_site::AddUser("planner", "Pl4nner-pass", {role}, "Pia Planner");
  const std::string key = site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());

  const std::string cardsOf = "function (d, stage) { return Array.prototype.map.call(d.querySelectorAll("
                              "'#panel-grid td[data-stage=\"' + stage + '\"] .panel-card'), function (c) { "
                              "return c.firstChild.textContent; }).join('|'); }";
  std::vector<std::string> steps = {
      "{what: 'the cards in their stage columns', wait: function (d) { var cards = " + cardsOf + "; "
      "return d.getElementById('initiative-panel').getAttribute('data-loaded') === '1' && "
      "cards(d, 'LC1') === 'Paperless onboarding' && cards(d, 'LC2').split('|').sort().join('|') === "
      "'Branch refit|Chat support' && d.querySelector('#panel-types input[data-type=\"Physical\"]'); }, "
      "act: function (d) { d.querySelector('#panel-types input[data-type=\"Physical\"]').click(); "
      "d.getElementById('panel-show').click(); }}",
      "{what: 'the type left out of the grid', wait: function (d) { var cards = " + cardsOf + "; "
      "return d.getElementById('initiative-panel').getAttribute('data-loaded') === '2' && "
      "cards(d, 'LC2') === 'Chat support' && cards(d, 'LC1') === 'Paperless onboarding' && "
      "!d.querySelector('#panel-types input[data-type=\"Physical\"]').checked; }}",
  };
  std::string dom = duvev_site::RunDriver("planner", "Pl4nner-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_EQ(seen.find("Branch refit"), std::string::npos);
  EXPECT_NE(seen.find("Delivery"), std::string::npos);
}

}  // namespace
