// The country snapshot and country capability rollout pages over HTTP: the view data each hands its view
// (written out as JSON by a test view), the internal applications, the session's country and region,
// the grants of "RBCOUNTRYSNAPSHOT", the audit row of a visit, the gate without a session and the
// failure guard over a session value of another kind; and both real pages in the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/countrycapabilityrollout/country_capability_rollout_controller.h"
#include "apps/rud-ev/controllers/countrysnapshot/country_snapshot_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

// The two pages' handlers with their view data written out by a view of their own.
class SnapshotViewProbe : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // Default is run on a controller built over this probe's Base and handed the same request
  // context k, so the real handler works on the session of the browser that asked for the probe.
  toolkit::Value Snapshot(wefta::WebContext& k) {
    return ProbeWritten(k, rudev::controllers::CountrySnapshotController(Base).Default(k));
  }
  toolkit::Value Rollout(wefta::WebContext& k) {
    return ProbeWritten(k, rudev::controllers::CountryCapabilityRolloutController(Base).Default(k));
  }
  // The names listed here become the probe's routes; ViewData asks for them in lower case, as in
  // /rud-ev/snapshotviewprobe/snapshot.
  WEFTA_CONTROLLER(SnapshotViewProbe, rudev::controllers::AppController, (Snapshot)(Rollout))
};

namespace {

using toolkit::M;
using toolkit::Value;

// The initialiser runs during static initialisation, before gtest starts a suite, so the probe's
// factory is already registered when SetUpTestSuite runs.
const bool kProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<SnapshotViewProbe>(base);
    });

// Only the first application carries a Type, yet both are expected in the list: the entry without
// one must not be dropped.
const char* kTwoApps = R"([{"_id":"crm","Name":"CRM","Type":"internal"},{"_id":"ledger","Name":"Ledger"}])";

class SnapshotPage : public ServerTest {
 protected:
  // This static function hides the base's, which therefore has to be called by name. The view
  // names must match the probe's routes, since ViewData reads back what these views write.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    WriteProbeViews("snapshotviewprobe", {"snapshot", "rollout"});
  }
  // The server and its store are shared by the suite, so grants added by one test would reach the
  // next. The flush writes out visits still queued from an earlier test before a new one starts
  // counting.
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    appshared::PageViewQueue().Flush();
  }
  // Returns the view data the probe's view wrote out; answer, when given, receives the whole HTTP
  // answer as well.
  static Value ViewData(Browser& b, const std::string& page, Answer* answer = nullptr) {
    Answer a = Get(b, "/rud-ev/snapshotviewprobe/" + page);
    if (answer) *answer = a;
    return ProbeViewData(a);
  }
  // Visits are queued before they are stored, so the queue is flushed first or the latest one
  // would be missed. Rows of earlier tests are counted too, which is why callers compare with a
  // count taken before the request.
  static size_t Visits(const std::string& user) {
    appshared::PageViewQueue().Flush();
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Country Snapshot" && r.GetString("do") == "Open Country Snapshot Page" &&
           r.GetString("userid") == user;
    return n;
  }
  // Sorting makes the comparison independent of the order in which the handler set the keys.
  static std::vector<std::string> SortedKeys(const M& m) {
    std::vector<std::string> keys = m.KeyList();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(SnapshotPage, InternalApplicationsOnlyWhenTheLoginAppliesThem) {
  struct Case {
    const char* what;
    const char* apply;  // JSON, or null for none
    const char* list;   // JSON, or null for none
    bool internal;
    // Must be written in sorted order, as it is compared with SortedKeys; "crm" comes before
    // "crm#config" because a prefix sorts first.
    std::vector<std::string> keys;
  };
  // The first two cases fill the list without applying it, so the list alone must have no effect.
  // A missing list and an empty one must both give an empty map, not a null.
  const Case cases[] = {
      {"no apply_internalapp", nullptr, kTwoApps, false, {}},
      {"apply_internalapp false", "false", kTwoApps, false, {}},
      {"true and an empty list", "true", "[]", true, {}},
      {"true and no list", "true", nullptr, true, {}},
      {"true and two applications", "true", kTwoApps, true, {"crm", "crm#config", "ledger", "ledger#config"}},
  };
  for (const Case& c : cases) {
    // Every case logs in anew, because an absent value is simply not set; with a shared session
    // the list of the previous case would still be there.
    Browser b = Login("ann");
    if (c.apply) SetSessionJson(b, "apply_internalapp", c.apply);
    if (c.list) SetSessionJson(b, "internalapp_list", c.list);
    Value v = ViewData(b, "snapshot");
    ASSERT_TRUE(v.IsMap()) << c.what;
    const M data = v.AsM();
    // The kind is checked beside the value, so that a missing key or a text does not pass for
    // false.
    EXPECT_EQ(data.Get("InternalApp").Kind(), toolkit::Kind::Bool) << c.what;
    EXPECT_EQ(data.Get("InternalApp").Bool(), c.internal) << c.what;
    ASSERT_TRUE(data.Get("InternalAppList").IsMap()) << c.what;
    EXPECT_EQ(SortedKeys(data.Get("InternalAppList").AsM()), c.keys) << c.what;
    if (!c.keys.empty()) {
      // Each application appears under its _id and again under _id plus "#config"; the second
      // entry is a map that still holds the application's Name.
      EXPECT_EQ(data.Get("InternalAppList").AsM().Get("crm#config").AsM().GetString("Name"), "CRM");
    }
  }
}

TEST_F(SnapshotPage, EachPageHandsItsViewItsOwnKeysAndIncludeFiles) {
  Browser b = Login("ann");
  // No country or region in the session: empty texts under both spellings.
  M snapshot = ViewData(b, "snapshot").AsM();
  // The whole key set is compared, so a key added to the view data fails here until it is listed.
  // Underscore sorts after the capitals, which puts "__includes" last.
  EXPECT_EQ(SortedKeys(snapshot), (std::vector<std::string>{"InternalApp", "InternalAppList", "NotificationBaseUrl",
                                                            "PageTitle", "RBCOUNTRYSNAPSHOT", "UserRegion",
                                                            "Usercountry", "__includes"}));
  EXPECT_EQ(snapshot.Get("Usercountry").Kind(), toolkit::Kind::String);
  EXPECT_EQ(snapshot.GetString("Usercountry"), "");
  EXPECT_EQ(snapshot.GetString("UserRegion"), "");
  // The comparison is of the JSON text, so the order of the include files counts as well as their
  // names.
  EXPECT_EQ(toolkit::Jsonify(snapshot.Get("__includes")),
            R"(["notification.html","metric-upload.html","clarity-upload.html","initiativemaster/staticpage.html"])");
  M rollout = ViewData(b, "rollout").AsM();
  EXPECT_EQ(SortedKeys(rollout),
            (std::vector<std::string>{"NotificationBaseUrl", "PageTitle", "UserCountry", "__includes"}));
  EXPECT_EQ(rollout.Get("UserCountry").Kind(), toolkit::Kind::String);
  EXPECT_EQ(rollout.GetString("UserCountry"), "");
  EXPECT_EQ(rollout.Get("__includes").Len(), 17u);
  EXPECT_EQ(toolkit::Jsonify(rollout.Get("__includes").Items()[1]), R"("countryanalysis/analysis.html")");

  // The session of the same browser is changed after both pages were already asked for, so the
  // handlers must read country and region on each request.
  SetSession(b, "country", "Singapore");
  SetSession(b, "region", "ASEAN");
  snapshot = ViewData(b, "snapshot").AsM();
  EXPECT_EQ(snapshot.GetString("Usercountry"), "Singapore");
  EXPECT_EQ(snapshot.GetString("UserRegion"), "ASEAN");
  EXPECT_EQ(ViewData(b, "rollout").AsM().GetString("UserCountry"), "Singapore");
}

TEST_F(SnapshotPage, TheGrantsOfTheMenuIdEveryRightFalseWithoutRows) {
  struct Case {
    const char* user;
    bool grant;
  };
  // Read is granted in the first of the three maps only, the one the expectation below ties to
  // Global; the two empty maps leave Region and Country without rights.
  AddRights("RB_USER", "RBCOUNTRYSNAPSHOT", "/rud-ev/countrysnapshot/default", M{{"read", true}}, M(), M());
  for (const Case& c : {Case{"ann", true}, Case{"ada", false}}) {
    Browser b = Login(c.user);
    const M grants = ViewData(b, "snapshot").AsM().Get("RBCOUNTRYSNAPSHOT").AsM();
    for (const char* scope : {"Global", "Region", "Country"}) {
      ASSERT_TRUE(grants.Get(scope).IsMap()) << c.user << " " << scope;
      for (const char* right : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Masked", "Upload"}) {
        // Of the 24 combinations of scope and right, ann has exactly one true, Global Read, and
        // ada has none. The map checks above also require all three scopes to be present for ada,
        // who has no rows.
        const bool expected = c.grant && std::string(scope) == "Global" && std::string(right) == "Read";
        EXPECT_EQ(grants.Get(scope).AsM().Get(right).Bool(), expected) << c.user << " " << scope << " " << right;
      }
    }
  }
}

TEST_F(SnapshotPage, OnlyTheSnapshotRecordsAVisitAndNoneWithoutASession) {
  Browser b = Login("ann");
  const size_t before = Visits("ann");
  ViewData(b, "snapshot");
  EXPECT_EQ(Visits("ann"), before + 1);
  ViewData(b, "rollout");
  EXPECT_EQ(Visits("ann"), before + 1);
  // All rows are counted here, not those of one user, since a visit without a session would have
  // no user to look for. Visits has just flushed the queue, so the count is complete.
  size_t all = AclRows("acl_log").size();
  for (const char* page : {"/rud-ev/countrysnapshot/default", "/rud-ev/countrycapabilityrollout/default"}) {
    Browser none;
    Answer a = Get(none, page);
    EXPECT_EQ(a.status, 307) << page;
    EXPECT_EQ(a.body, "") << page;
  }
  // Without this flush a row still waiting in the queue would go unnoticed and the comparison
  // would pass.
  appshared::PageViewQueue().Flush();
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

TEST_F(SnapshotPage, ASessionValueOfAnotherKindEndsInTheGuardsLinesAndAnEmptyPage) {
  // Each value is valid JSON of the wrong kind: a text where a bool is expected, then a list and a
  // map where a text is expected.
  for (const std::pair<const char*, const char*>& bad :
       {std::pair{"apply_internalapp", "\"yes\""}, std::pair{"country", "[\"Singapore\"]"}, std::pair{"region", "{\"name\":\"ASEAN\"}"}}) {
    Browser b = Login("ann");
    SetSessionJson(b, bad.first, bad.second);
    // Capturing covers the standard output of this process, where the guard prints its lines. It
    // must be ended by GetCapturedStdout before the next round starts a new capture.
    testing::internal::CaptureStdout();
    Answer real = Get(b, "/rud-ev/countrysnapshot/default");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(" >>> "), std::string::npos) << bad.first << ": " << printed;
    // The failure shows only in the printed lines and the empty body; the status stays 200.
    EXPECT_EQ(real.status, 200) << bad.first;
    EXPECT_EQ(real.body, "") << real.body.substr(0, 400);
  }
}

TEST_F(SnapshotPage, BothRealPagesRenderInTheLayoutWithTheirTitles) {
  Browser b = Login("ann");
  for (const auto& [page, title] : {std::pair{"/rud-ev/countrysnapshot/default", "Country Snapshot"},
                                    std::pair{"/rud-ev/countrycapabilityrollout/default", "Country Capability Rollout"}}) {
    // These are the real routes, so the real views and the layout are rendered here, not the
    // probe's JSON.
    Answer a = Get(b, page);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.body.find(std::string("<title>") + title + " – Retail Banking</title>"), std::string::npos)
        << a.body.substr(0, 600);
    // Both pages are expected to carry an element with this same id and to load the chart library.
    EXPECT_NE(a.body.find("id=\"snapshot\""), std::string::npos);
    EXPECT_NE(a.body.find("/rud-ev/chartjs/chart.min.js"), std::string::npos);
  }
  // The pages' own scripts are fetched directly, because a page would render with status 200 even
  // if they could not be served.
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/js/country-snapshot.js").status, 200);
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/js/rudev-charts.js").status, 200);
}

}  // namespace
}  // namespace rudev_controllers_test
