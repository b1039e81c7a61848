// The overview page's initiative panel in headless Chromium: a person signs in at the portal, opens the
// overview, sees the seeded initiatives as cards in their life-cycle columns, unticks a type and sees its
// cards leave the grid, chooses the generated initiatives and sees only those; moves a card, comments on
// it, saves a default filter set and finds all three after reloading the page; drags a card to another
// column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Stores one document under the "data" key of an insert. It returns void because the ASSERT below
// needs that, and a failed assertion leaves only this helper: the test is marked failed, but the
// seeding that called it runs on.
void PanelPageInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  // Exec's result converts to true on failure, so false is the good case here.
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// Both tests need a real browser and a running site, so the fixture settles both before a test
// body runs.
class InitiativePanelPageTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp at once, so without Chromium the site is not started from here,
  // and gtest then leaves out the test body as well.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
  }
};

// Seeds an application with two stages and three initiatives, a role with the given rights on
// "INITIATIVE" and a user of it; gives the overview's page key. The ids of the initiatives go to *ids.
std::string PanelPageSeed(const std::string& app, const std::string& login, const std::string& password, bool update,
                          std::vector<std::string>* ids) {
  // The calls to StartSite and the rows below are keyed by the application's id, which differs
  // between the two tests, as do the logins, so neither test's rows stand in the other's way.
  duvev_site::Site& site = duvev_site::StartSite();
  toolkit::ObjectId appID;
  // EXPECT rather than ASSERT throughout this function: it returns a string, and ASSERT may only
  // be used where the return type is void.
  EXPECT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  PanelPageInsert(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Carded"}});
  // The stage table's name is derived from the application's id. The Id values LC1 and LC2 are
  // what initiatives carry in LifeCycleId and what the grid cells show in data-stage, so the three
  // must agree.
  const std::string stages = site.duvev->AppTableNameNoKey(app, "MasterLifeCycle");
  PanelPageInsert(site.app, stages, M{{"Id", "LC1"}, {"Name", "Idea"}, {"Seq", 1}});
  PanelPageInsert(site.app, stages, M{{"Id", "LC2"}, {"Name", "Delivery"}, {"Seq", 2}});
  const std::string initiatives = site.duvev->AppTableNameNoKey(app, "Initiative");
  // Inserts one initiative and records its hex id in call order, so ids[0] is "Paperless
  // onboarding" and ids[2] is "Chat support"; reordering the calls below would make the second
  // test act on other cards.
  auto initiative = [&](const std::string& id, const std::string& name, const std::string& stage, const std::string& type) {
    toolkit::ObjectId oid = toolkit::ObjectId::New();
    // A caller that doesn't need the ids passes null.
    if (ids) ids->push_back(oid.Hex());
    M doc{{"_id", Value(oid)}, {"InitiativeID", id}, {"ProjectName", name},
          {"InitiativeType", "KeyEnablers"}, {"LifeCycleId", stage}, {"type", type}, {"BusinessImpact", "High"}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    PanelPageInsert(site.app, initiatives, doc);
  };
  initiative("P1", "Paperless onboarding", "LC1", "Digital");
  initiative("P2", "Branch refit", "LC2", "Physical");
  initiative("P3", "Chat support", "LC2", "Digital");
  // Generated from a workbook.
  {
    // Only this document has created_by, which is what the origin filter tells it apart by. It is
    // Digital and in LC1, so it stays when Physical is unticked. Its id is not put in *ids, which
    // therefore holds three entries for four cards.
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "G1"}, {"ProjectName", "Imported roadmap"},
          {"InitiativeType", "KeyEnablers"}, {"LifeCycleId", "LC1"}, {"type", "Digital"}, {"BusinessImpact", "High"},
          {"created_by", "GENERATEEXCEL"}};
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    PanelPageInsert(site.app, initiatives, doc);
  }

  // One string links three things: the group's _id, the roleid of the rights row and the user's
  // membership. They have to match for the user to get the rights.
  const std::string role = "SS_APP_" + app + "_PLANNER";
  duvev_site::AddGroup(role, "Planner");
  {
    // The update selects the group by _id, so AddGroup has to come first.
    auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(toolkit::List{Value("duv-ev#" + app)})}})}}));
    q->Close();
  }
  // Only the update right varies: the first test merely looks and filters, while the second moves
  // a card. The same map serves global, region and country alike.
  M rights{{"create", false}, {"read", true}, {"update", update}, {"delete", false}, {"owned", false}};
  PanelPageInsert(site.acl, "acl_accessibility",
                  M{{"_id", role + "#initiative"}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_INITIATIVE"},
                    {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(rights)},
                    {"region", Value(rights)}, {"country", Value(rights)}});
  duvev_site::AddUser(login, password, {role}, "Pia Planner");
  // Cuts the leading ModulesURL off the encoded address by its length, which leaves the key the
  // tests put in the query string.
  return site.duvev->EncodeURL(app, "overview").substr(site.duvev->ModulesURL.size());
}

// The texts of the cards of one stage column, joined by "|".
const std::string kCardsOf = "function (d, stage) { return Array.prototype.map.call(d.querySelectorAll("
                             "'#panel-grid td[data-stage=\"' + stage + '\"] .panel-card'), function (c) { "
                             "return c.firstChild.textContent; }).join('|'); }";

TEST_F(InitiativePanelPageTest, CardsByStageATypeLeftOutAndTheGeneratedOnes) {
  const std::string key = PanelPageSeed("5a1b0000000000000000a9e5", "planner", "Pl4nner-pass", false, nullptr);
  const std::string cardsOf = kCardsOf;
  // Each step waits for its condition, then acts. data-loaded counts the grid's loads, so waiting
  // for 2 and then 3 keeps a step from judging the grid of the load before. Names are sorted
  // before comparing, since the order of cards in a column is not under test. Unticking Physical
  // takes "Branch refit" out of LC2; the tick stays off in the last step, where the origin leaves
  // one card in LC1 and none in LC2.
  std::vector<std::string> steps = {
      "{what: 'the cards in their stage columns', wait: function (d) { var cards = " + cardsOf + "; "
      "return d.getElementById('initiative-panel').getAttribute('data-loaded') === '1' && "
      "cards(d, 'LC1').split('|').sort().join('|') === 'Imported roadmap|Paperless onboarding' && "
      "cards(d, 'LC2').split('|').sort().join('|') === 'Branch refit|Chat support' && d.querySelector('#panel-types input[data-type=\"Physical\"]'); }, "
      "act: function (d) { d.querySelector('#panel-types input[data-type=\"Physical\"]').click(); "
      "d.getElementById('panel-show').click(); }}",
      "{what: 'the type left out of the grid', wait: function (d) { var cards = " + cardsOf + "; "
      "return d.getElementById('initiative-panel').getAttribute('data-loaded') === '2' && "
      "cards(d, 'LC2') === 'Chat support' && cards(d, 'LC1').split('|').sort().join('|') === "
      "'Imported roadmap|Paperless onboarding' && !d.querySelector('#panel-types input[data-type=\"Physical\"]').checked; }, "
      "act: function (d) { d.getElementById('panel-origin').value = 'GENERATEEXCEL'; d.getElementById('panel-show').click(); }}",
      "{what: 'only the generated initiatives', wait: function (d) { var cards = " + cardsOf + "; "
      "return d.getElementById('initiative-panel').getAttribute('data-loaded') === '3' && "
      "cards(d, 'LC1') === 'Imported roadmap' && cards(d, 'LC2') === ''; }}",
  };
  // The key is escaped because it travels as a query parameter.
  std::string dom = duvev_site::RunDriver("planner", "Pl4nner-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  // An empty failure text means that all steps passed; otherwise the start of the page's markup is
  // printed to show where it stopped.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_EQ(seen.find("Branch refit"), std::string::npos);
  // The stage's title is still there although its column has no cards left.
  EXPECT_NE(seen.find("Delivery"), std::string::npos);
}

TEST_F(InitiativePanelPageTest, MoveCommentAndDefaultFilterSurviveAReload) {
  std::vector<std::string> ids;
  const std::string key = PanelPageSeed("5a1b0000000000000000a9e6", "mover", "M0ver-pass", true, &ids);
  const std::string p1 = ids.at(0);
  // A JavaScript expression used in two ways: as a condition it is null, hence false, until the
  // card's button exists, and with .click() added it opens the details.
  const std::string details = "d.querySelector('button.panel-card-details[data-id=\"" + p1 + "\"]')";
  const std::string cards = "var cards = " + kCardsOf + "; ";
  // The filter is unticked and saved without pressing panel-show, so the narrowed grid after the
  // reload can only come from the stored default set. The reload also restarts data-loaded at 1
  // and drops all page state, so the moved card and the comment must have been stored. LC2 goes
  // from two cards to three with the move, then back to two as the set hides "Branch refit". The
  // drag is made of synthetic events sharing one DataTransfer, so that what dragstart puts in
  // reaches drop; it takes ids[2], "Chat support", from LC2 to LC1.
  std::vector<std::string> steps = {
      "{what: 'the grid with the card to move', wait: function (d) { return d.getElementById('initiative-panel')"
      ".getAttribute('data-loaded') === '1' && " + details + "; }, act: function (d) { " + details + ".click(); }}",
      "{what: 'the details of the card', wait: function (d) { var p = d.getElementById('panel-detail'); "
      "return !p.hidden && p.getAttribute('data-id') === '" + p1 + "' && d.getElementById('panel-move-stage').options.length === 2; }, "
      "act: function (d) { d.getElementById('panel-move-stage').value = 'LC2'; d.getElementById('panel-move-save').click(); }}",
      "{what: 'the card in its new column', wait: function (d) { " + cards +
          "return d.getElementById('panel-move-status').textContent === 'Moved.' && "
          "cards(d, 'LC2').split('|').sort().join('|') === 'Branch refit|Chat support|Paperless onboarding'; }, "
          "act: function (d) { d.getElementById('panel-comment-text').value = 'Needs a sponsor'; "
          "d.getElementById('panel-comment-save').click(); }}",
      "{what: 'the comment listed', wait: function (d) { return d.querySelector('#panel-comments li[data-comment=\"Needs a sponsor\"]') "
      "&& d.getElementById('panel-comment-status').textContent === 'Saved.'; }, "
      "act: function (d) { d.querySelector('#panel-types input[data-type=\"Physical\"]').click(); "
      "d.getElementById('panel-set-name').value = 'Digital only'; d.getElementById('panel-set-default').checked = true; "
      "d.getElementById('panel-set-save').click(); }}",
      "{what: 'the filter set saved', wait: function (d) { return d.getElementById('panel-set-status').textContent === "
      "'Saved \u201cDigital only\u201d.'; }, act: function (d, w) { w.location.reload(); }}",
      "{what: 'after the reload: the set applied and the card moved', wait: function (d) { " + cards +
          "var p = d.getElementById('initiative-panel'); "
          "return p && p.getAttribute('data-loaded') === '1' && p.getAttribute('data-set') === 'Digital only' && "
          "cards(d, 'LC2').split('|').sort().join('|') === 'Chat support|Paperless onboarding' && "
          "cards(d, 'LC1') === 'Imported roadmap' && "
          "!d.querySelector('#panel-types input[data-type=\"Physical\"]').checked && " + details + "; }, "
          "act: function (d) { " + details + ".click(); }}",
      "{what: 'after the reload: the comment', wait: function (d) { "
      "return d.querySelector('#panel-comments li[data-comment=\"Needs a sponsor\"]'); }, "
      "act: function (d, w) { var card = d.querySelector('.panel-card-box .panel-card[data-id=\"" + ids.at(2) + "\"]').parentNode; "
      "var target = d.querySelector('#panel-grid td[data-stage=\"LC1\"]'); var dt = new w.DataTransfer(); "
      "card.dispatchEvent(new w.DragEvent('dragstart', {bubbles: true, dataTransfer: dt})); "
      "target.dispatchEvent(new w.DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: dt})); "
      "target.dispatchEvent(new w.DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: dt})); }}",
      "{what: 'a card dragged to another column', wait: function (d) { " + cards +
          "return d.getElementById('panel-status').textContent === 'Moved.' && "
          "cards(d, 'LC1').split('|').sort().join('|') === 'Chat support|Imported roadmap'; }}",
  };
  std::string dom = duvev_site::RunDriver("mover", "M0ver-pass", "/duv-ev/overview/default?key=" + wefta::PathEscape(key),
                                          steps, 10000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // The comment was listed again after the reload, so it is still in the final markup.
  EXPECT_NE(browser_driver::SeenMarkup(dom).find("Needs a sponsor"), std::string::npos);
}

}  // namespace
