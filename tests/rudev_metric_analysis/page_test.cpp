// The metric-analysis page over HTTP: the view data it hands its view (written out as JSON by a test
// view), the internal applications, the session's country and region, the grants of "RBMETRICANALYSIS",
// the twenty include files in order, the audit row of a visit, the gate without a session, and the real
// page in the layout with the chart library it draws with.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

// The page's handler with its view data written out by a view of its own.
class MetricAnalysisViewProbe : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // Runs the real Default handler on a controller built over this one's Base, so the data written
  // out is what the production page computes for the same request and session, not a copy kept
  // here.
  toolkit::Value Page(wefta::WebContext& k) {
    return ProbeWritten(k, rudev::controllers::MetricAnalysisController(Base).Default(k));
  }
  WEFTA_CONTROLLER(MetricAnalysisViewProbe, rudev::controllers::AppController, (Page))
};

namespace {

using toolkit::M;
using toolkit::Value;

// The constant exists for its initializer: the probe controller is registered while the file's
// variables are initialized, ahead of SetUpTestSuite. Nothing reads the value.
const bool kProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<MetricAnalysisViewProbe>(base);
    });

class MetricAnalysisPage : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The folder and view name must match the two path segments ViewData requests after /rud-ev/.
    WriteProbeViews("metricanalysisviewprobe", {"page"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    // Tests share the suite's store, so a grant added by one test must not decide what another one
    // sees.
    ClearRights();
    // Writes out page views still queued by an earlier test, so they can't land between two counts
    // of this one.
    appshared::PageViewQueue().Flush();
  }
  // Each call is a full page request, so it also leaves a visit in the audit. A result that is no
  // map is reported with EXPECT, as ASSERT can't be used in a function returning a value, and an
  // empty map lets the caller go on.
  static M ViewData(Browser& b) {
    const Value v = ProbeViewData(Get(b, "/rud-ev/metricanalysisviewprobe/page"));
    EXPECT_TRUE(v.IsMap());
    return v.IsMap() ? v.AsM() : M();
  }
  // Audit rows are written behind the request, so the queue is flushed before the table is read.
  // Each row adds 1 only if module, action and user all match.
  static size_t Visits(const std::string& user) {
    appshared::PageViewQueue().Flush();
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Metric Analysis" && r.GetString("do") == "Open Metric Analysis Page" &&
           r.GetString("userid") == user;
    return n;
  }
};

TEST_F(MetricAnalysisPage, TheViewGetsItsKeysAndTheTwentyIncludeFilesInOrder) {
  Browser b = Login("ann");
  M data = ViewData(b);
  std::vector<std::string> keys = data.KeyList();
  std::sort(keys.begin(), keys.end());
  // Compares the whole key set, so an extra key fails as well as a missing one. "__includes" sorts
  // last because an underscore comes after the capital letters.
  EXPECT_EQ(keys, (std::vector<std::string>{"InternalApp", "InternalAppList", "NotificationBaseUrl", "PageTitle",
                                            "RBMETRICANALYSIS", "UserCountry", "UserRegion", "__includes"}));
  // No "apply_internalapp": false and an empty map; no country or region: empty texts.
  EXPECT_EQ(data.Get("InternalApp").Kind(), toolkit::Kind::Bool);
  EXPECT_FALSE(data.Get("InternalApp").Bool());
  ASSERT_TRUE(data.Get("InternalAppList").IsMap());
  EXPECT_EQ(data.Get("InternalAppList").AsM().KeyList().size(), 0u);
  EXPECT_EQ(data.Get("UserCountry").Kind(), toolkit::Kind::String);
  EXPECT_EQ(data.GetString("UserCountry"), "");
  EXPECT_EQ(data.GetString("UserRegion"), "");
  EXPECT_EQ(data.GetString("PageTitle"), "Metric Analysis");
  // Comparing the JSON text checks the order of the names too, not just their presence.
  EXPECT_EQ(toolkit::Jsonify(data.Get("__includes")),
            R"(["notification.html","metricanalysis/staticpage.html","dashboard/search.html",)"
            R"("dashboard/initiativeTab.html","dashboard/scorecard.html","dashboard/scorecard_new_partial.html",)"
            R"("dashboard/scorecard_bm.html","dashboard/summarychart.html","dashboard/detailbusinessdriver.html",)"
            R"("dashboard/task.html","dashboard/content.html","dashboard/initiative.html",)"
            R"("dashboard/supportingEnablers.html","dashboard/modalinitiative.html","dashboard/modalclone.html",)"
            R"("dashboard/summarybusinessdriver.html","dashboard/scorecard_new.html","dashboard/scorecard_new_bm.html",)"
            R"("metric-upload.html","clarity-upload.html"])");

  SetSession(b, "country", "Singapore");
  SetSession(b, "region", "ASA");
  // Set as JSON so that the session holds a real boolean and, below, a real list instead of their
  // text.
  SetSessionJson(b, "apply_internalapp", "true");
  SetSessionJson(b, "internalapp_list", R"([{"_id":"crm","Name":"CRM"}])");
  data = ViewData(b);
  EXPECT_EQ(data.GetString("UserCountry"), "Singapore");
  EXPECT_EQ(data.GetString("UserRegion"), "ASA");
  EXPECT_TRUE(data.Get("InternalApp").Bool());
  // One list entry becomes two keys: for the _id "crm", "crm#config" holds the application's
  // document and "crm" itself is true.
  EXPECT_EQ(data.Get("InternalAppList").AsM().Get("crm#config").AsM().GetString("Name"), "CRM");
  EXPECT_TRUE(data.Get("InternalAppList").AsM().Get("crm").Bool());
}

TEST_F(MetricAnalysisPage, TheRightsOfTheMenuIdReachTheView) {
  AddRights("RB_USER", "RBMETRICANALYSIS", "/rud-ev/metricanalysis/default", M{{"read", true}}, M(), M());
  // The user without the right still gets a "Global" map, with Read false, so a view can look the
  // grant up without checking for its presence. Update stays false for both, as only read was
  // granted.
  for (const auto& [user, granted] : {std::pair{"ann", true}, std::pair{"ada", false}}) {
    Browser b = Login(user);
    const M grants = ViewData(b).Get("RBMETRICANALYSIS").AsM();
    ASSERT_TRUE(grants.Get("Global").IsMap()) << user;
    EXPECT_EQ(grants.Get("Global").AsM().Get("Read").Bool(), granted) << user;
    EXPECT_FALSE(grants.Get("Global").AsM().Get("Update").Bool()) << user;
  }
}

TEST_F(MetricAnalysisPage, AVisitIsAuditedOnceAndWithoutASessionOnlyTheRedirectAnswers) {
  Browser b = Login("ann");
  // Visits of earlier tests may already be stored, so the test checks the growth by one and not a
  // total.
  const size_t before = Visits("ann");
  ViewData(b);
  EXPECT_EQ(Visits("ann"), before + 1);
  // Counts rows of every user and module, since a visit without a session would have no user name
  // to filter by.
  const size_t all = AclRows("acl_log").size();
  Browser none;
  const Answer a = Get(none, "/rud-ev/metricanalysis/default");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.body, "");
  // Without this flush a row queued by the redirected request would still be unwritten, and the
  // comparison would pass regardless.
  appshared::PageViewQueue().Flush();
  EXPECT_EQ(AclRows("acl_log").size(), all);
}

TEST_F(MetricAnalysisPage, TheRealPageRendersInTheLayoutWithItsChartLibrary) {
  Browser b = Login("ann");
  const Answer a = Get(b, "/rud-ev/metricanalysis/default");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("<title>Metric Analysis – Retail Banking</title>"), std::string::npos) << a.body.substr(0, 600);
  EXPECT_NE(a.body.find("id=\"ma-chart\""), std::string::npos);
  EXPECT_NE(a.body.find("/rud-ev/chartjs/chart.min.js"), std::string::npos);
  // Finding a script's name in the page doesn't prove it is served, so the page's own script is
  // fetched as well.
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/js/metric-analysis.js").status, 200);
  appshared::PageViewQueue().Flush();
}

}  // namespace
}  // namespace rudev_controllers_test
