// The rollout map's four pages over HTTP: the view data each hands its view (written out as JSON by a
// test view), the session's country and region, the grants of "RBMAP" under "Map", the empty Previlege
// of the details page, the internal applications and the audit row of the map page alone, the gate
// without a session; and the four real pages in the layout with their titles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

// The map's pages with their view data written out by a view of their own.
class MapViewProbe : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // Runs the real controller's action on the same request context, then has ProbeWritten write out
  // the view data it left. The probe's names differ from the real ones in two places: Map calls
  // Default, and Details calls Details1.
  toolkit::Value Map(wefta::WebContext& k) { return ProbeWritten(k, rudev::controllers::MapController(Base).Default(k)); }
  toolkit::Value Details(wefta::WebContext& k) { return ProbeWritten(k, rudev::controllers::MapController(Base).Details1(k)); }
  toolkit::Value Gantt(wefta::WebContext& k) { return ProbeWritten(k, rudev::controllers::MapController(Base).Gantt(k)); }
  toolkit::Value Slippage(wefta::WebContext& k) { return ProbeWritten(k, rudev::controllers::MapController(Base).Slippage(k)); }
  // A page added to the probe has to be named here and also in WriteProbeViews, whose lower-case
  // names are the ones the tests request.
  WEFTA_CONTROLLER(MapViewProbe, rudev::controllers::AppController, (Map)(Details)(Gantt)(Slippage))
};

namespace {

using toolkit::M;
using toolkit::Value;

// The constant exists for its initialiser: it runs before the tests start, so the probe is
// registered by the time the suite's server is set up.
const bool kMapProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<MapViewProbe>(base);
    });

// The second application has no Type and must still appear in the list with both of its keys.
const char* kTwoInternalApps = R"([{"_id":"crm","Name":"CRM","Type":"internal"},{"_id":"ledger","Name":"Ledger"}])";

class MapPage : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    WriteProbeViews("mapviewprobe", {"map", "details", "gantt", "slippage"});
  }
  // Rights and queued page views outlive a single test. Clearing the rights keeps one test's
  // grants out of the next, and flushing the queue stops older visits from arriving while a test
  // is counting.
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    appshared::PageViewQueue().Flush();
  }
  // An answer without readable view data is recorded as a failure and comes back as an empty map,
  // so callers can go on reading keys from it.
  static M ViewData(Browser& b, const std::string& page) {
    Answer a = Get(b, "/rud-ev/mapviewprobe/" + page);
    const Value v = ProbeViewData(a);
    if (!v.IsMap()) ADD_FAILURE() << page << ": " << a.body.substr(0, 400);
    return v.IsMap() ? v.AsM() : M();
  }
  // Visits are written behind the request through a queue, so it is flushed before the table is
  // read; otherwise a fresh visit could be missed. The count covers all visits so far, so tests
  // compare it with an earlier one.
  static size_t MapVisits(const std::string& user) {
    appshared::PageViewQueue().Flush();
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Map View" && r.GetString("do") == "Open Map View Page" && r.GetString("userid") == user;
    return n;
  }
  static std::vector<std::string> Sorted(const M& m) {
    std::vector<std::string> keys = m.KeyList();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(MapPage, EachPageHandsItsViewItsOwnKeysAndIncludeFiles) {
  Browser b = Login("ann");
  struct Case {
    const char* page;
    std::vector<std::string> keys;
    size_t includes;
  };
  // The key lists are in sorted order, as Sorted returns them. Slippage has no UserRegion, and
  // details has neither Map nor the user's country and region.
  const Case cases[] = {
      {"map", {"InternalApp", "InternalAppList", "Map", "NotificationBaseUrl", "PageTitle", "UserCountry", "UserRegion", "__includes"}, 18},
      {"details", {"Approve", "Create", "Delete", "Edit", "Menuid", "Menuname", "NotificationBaseUrl", "PageTitle", "Process", "Username", "View", "__includes"}, 17},
      {"gantt", {"Map", "NotificationBaseUrl", "PageTitle", "UserCountry", "UserRegion", "__includes"}, 17},
      {"slippage", {"Map", "NotificationBaseUrl", "PageTitle", "UserCountry", "__includes"}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const M data = ViewData(b, c.page);
    EXPECT_EQ(Sorted(data), c.keys);
    const auto includes = data.Get("__includes").Items();
    ASSERT_EQ(includes.size(), c.includes);
    // The map page puts "notification.html" in front of its other includes, which makes 18 in
    // place of 17. The offset moves the next check to index 1 there and leaves it at 0 for the
    // other pages.
    const size_t parts = c.includes == 18 ? 1 : 0;
    if (parts) {
      EXPECT_EQ(includes[0].Str(), "notification.html");
    }
    EXPECT_EQ(includes[parts].Str(), "overview/staticpage.html");
    EXPECT_EQ(includes.back().Str(), "clarity-upload.html");
    // No country or region in the session: the empty text.
    for (const char* key : {"UserCountry", "UserRegion"})
      if (data.Has(key)) {
        // The kind is checked along with the text, so a null value does not pass for an empty one.
        EXPECT_EQ(data.Get(key).Kind(), toolkit::Kind::String) << key;
        EXPECT_EQ(data.GetString(key), "") << key;
      }
  }
  // Set only after the loop above, which needs a session without country and region.
  SetSession(b, "country", "Singapore");
  SetSession(b, "region", "ASEAN");
  for (const char* page : {"map", "gantt", "slippage"}) {
    const M data = ViewData(b, page);
    EXPECT_EQ(data.GetString("UserCountry"), "Singapore") << page;
    if (std::string(page) != "slippage") {
      EXPECT_EQ(data.GetString("UserRegion"), "ASEAN") << page;
    }
  }
}

TEST_F(MapPage, TheMapGrantsUnderMapEveryRightFalseWithoutRowsAndTheDetailsAlikeForEveryUser) {
  // The three maps stand for the Global, Region and Country scopes in that order: read is granted
  // globally, nothing for the region, update for the country. The test relies on "ann" holding the
  // role "RB_USER" and "ada" not.
  AddRights("RB_USER", "RBMAP", "/rud-ev/map/default", M{{"read", true}}, M(), M{{"update", true}});
  std::string details;
  for (const char* user : {"ann", "ada"}) {
    const bool grant = std::string(user) == "ann";
    Browser b = Login(user);
    for (const char* page : {"map", "gantt", "slippage"}) {
      const M grants = ViewData(b, page).Get("Map").AsM();
      for (const char* scope : {"Global", "Region", "Country"}) {
        // A user without any grant still gets all three scopes as maps with false in them, so the
        // view need not handle a missing scope.
        ASSERT_TRUE(grants.Get(scope).IsMap()) << user << " " << page << " " << scope;
        for (const char* right : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Masked", "Upload"}) {
          const bool expected = grant && ((std::string(scope) == "Global" && std::string(right) == "Read") ||
                                          (std::string(scope) == "Country" && std::string(right) == "Update"));
          EXPECT_EQ(grants.Get(scope).AsM().Get(right).Bool(), expected) << user << " " << page << " " << scope << " " << right;
        }
      }
    }
    M data = ViewData(b, "details");
    data.Unset("NotificationBaseUrl");
    // All six flags are false even for "ann", who does hold rights on "RBMAP": the details page
    // does not take them from the grants.
    for (const char* flag : {"View", "Create", "Edit", "Delete", "Approve", "Process"}) EXPECT_FALSE(data.Get(flag).Bool()) << flag;
    // The first user's data becomes the reference for the second. As Username is part of it, that
    // field must not differ between the two users either.
    if (details.empty()) details = toolkit::Jsonify(Value(data));
    EXPECT_EQ(toolkit::Jsonify(Value(data)), details) << user;
  }
}

TEST_F(MapPage, AFailedGrantReadLeavesMapNullAndThePageRenders) {
  Browser b = Login("ann");
  // Installed after the login, so only the page requests meet the failing reads.
  failing_store::FailOperations failing(failing_store::FailEvery("READ", "acl_groups"));
  for (const char* page : {"map", "gantt", "slippage"}) {
    const M data = ViewData(b, page);
    // Has and IsNil are both needed: the key must be present with a null value, which differs from
    // a page that never set it.
    ASSERT_TRUE(data.Has("Map")) << page << ": " << toolkit::Jsonify(Value(data));
    EXPECT_TRUE(data.Get("Map").IsNil()) << page << ": " << toolkit::Jsonify(data.Get("Map"));
    EXPECT_TRUE(data.Has("PageTitle")) << page;
  }
}

TEST_F(MapPage, OnlyTheMapPageRecordsAVisitAndCarriesTheInternalApplications) {
  Browser b = Login("ann");
  SetSessionJson(b, "apply_internalapp", "true");
  SetSessionJson(b, "internalapp_list", kTwoInternalApps);
  // Counted before the request, because the log may already hold visits by the same user from
  // other tests.
  const size_t before = MapVisits("ann");
  const M map = ViewData(b, "map");
  EXPECT_EQ(MapVisits("ann"), before + 1);
  EXPECT_TRUE(map.Get("InternalApp").Bool());
  EXPECT_EQ(Sorted(map.Get("InternalAppList").AsM()), (std::vector<std::string>{"crm", "crm#config", "ledger", "ledger#config"}));
  // Counts the rows of every kind, so the other three pages may not leave an entry under another
  // module name either.
  const size_t all = AclRows("acl_log").size();
  for (const char* page : {"details", "gantt", "slippage"}) {
    const M data = ViewData(b, page);
    EXPECT_FALSE(data.Has("InternalApp")) << page;
    EXPECT_FALSE(data.Has("InternalAppList")) << page;
  }
  // Without the flush a row still waiting in the queue would go unnoticed and the comparison would
  // pass wrongly.
  appshared::PageViewQueue().Flush();
  EXPECT_EQ(AclRows("acl_log").size(), all);
  // These are the real routes and not the probe's. Without a session each answers with a redirect
  // and an empty body, and even the map page, which records visits, must add no row.
  for (const char* page : {"default", "details1", "gantt", "slippage"}) {
    Browser none;
    Answer a = Get(none, std::string("/rud-ev/map/") + page);
    EXPECT_EQ(a.status, 307) << page;
    EXPECT_EQ(a.body, "") << page;
  }
  appshared::PageViewQueue().Flush();
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

TEST_F(MapPage, ASessionValueOfAnotherKindEndsTheMapPageInTheGuardsLines) {
  Browser b = Login("ann");
  // The country is a list holding a text where the page expects a plain text.
  SetSessionJson(b, "country", "[\"Singapore\"]");
  // The server runs in the test's own process, so what it prints can be captured here. The capture
  // ends before the checks, which keeps their own messages out of it.
  testing::internal::CaptureStdout();
  Answer a = Get(b, "/rud-ev/map/default");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(" >>> "), std::string::npos) << printed;
  // The failure does not show in the status: the answer is 200 with nothing in it, and only the
  // printed line tells of it.
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "") << a.body.substr(0, 400);
}

TEST_F(MapPage, TheFourRealPagesRenderInTheLayoutWithTheirTitles) {
  Browser b = Login("ann");
  struct Case {
    const char* page;
    const char* title;
    const char* mark;
  };
  // Each mark is a piece of the page's own markup, so a layout with the right title around the
  // wrong view still fails.
  for (const Case& c : {Case{"default", "Rollout Map", "data-mode=\"map\""}, Case{"details1", "Rollout Details", "data-mode=\"details\""},
                        Case{"gantt", "Rollout Gantt", "id=\"rollout-gantt\""}, Case{"slippage", "Rollout Slippage", "data-mode=\"slippage\""}}) {
    Answer a = Get(b, std::string("/rud-ev/map/") + c.page);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find(std::string("<title>") + c.title + " – Retail Banking</title>"), std::string::npos) << a.body.substr(0, 600);
    EXPECT_NE(a.body.find(c.mark), std::string::npos) << c.page;
    // A status of 200 does not rule out a page that says it was not found, so the text is checked
    // as well.
    EXPECT_EQ(a.body.find("Page not found"), std::string::npos) << c.page;
  }
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/js/rollout-map.js").status, 200);
  // The accessors name the collections behind the map.
  rudev::controllers::MapController map(base_);
  EXPECT_EQ(map.GetTableName(), "Training");
  EXPECT_EQ(map.GetSummaryTableName(), "TrainingSummary");
  EXPECT_EQ(map.GetTaskTableName(), "MasterTask");
}

}  // namespace
}  // namespace rudev_controllers_test
