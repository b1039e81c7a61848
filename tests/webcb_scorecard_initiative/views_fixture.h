// What the suites of the initiatives per key metric and of the overview share on the web-cb test
// fixture: categories of a scorecard year, metric values and initiatives stored as the application
// stores them, the register's clock fixed, and a signed-in reader of initiatives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/scorecard.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {

// The register's clock in these suites.
inline const toolkit::Time kViewsNow = toolkit::Time::Date(2031, 6, 15, 12);
// The scorecard year of these suites.
inline constexpr int64_t kViewsYear = 2031;

// One key metric of a category: id, heading and order.
struct MetricDef {
  std::string Id;
  std::string DataPoint;
  int64_t Order = 0;
};

// One key-metric row of an initiative.
struct LinkDef {
  std::string BMId;
  int64_t DirectIndirect = 0;
  int64_t SCYear = 0;
};

class InitiativeViewsTest : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("sv-rita", {"CB_SCVIEWER"});
    AddInitiativeRights("CB_SCVIEWER", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
  }
  void SetUp() override {
    ServerTest::SetUp();
    webcb::controllers::initiative::SetProgressClock([] { return kViewsNow; });
    Clear(app(), "BusinessMetricsData");
    Clear(app(), "Initiative");
  }
  void TearDown() override {
    webcb::controllers::initiative::SetProgressClock(nullptr);
    ServerTest::TearDown();
  }

  static std::string Categories(int64_t year) { return webcb::controllers::SCTableName(year, "BusinessDriverL1"); }

  // Replaces the year's categories by one holding the metrics.
  static void OnlyCategory(int64_t year, int id, const std::string& name, int64_t seq,
                           const std::vector<MetricDef>& metrics) {
    Clear(app(), Categories(year));
    AddCategory(year, id, name, seq, metrics);
  }
  static void AddCategory(int64_t year, int id, const std::string& name, int64_t seq,
                          const std::vector<MetricDef>& metrics) {
    webcb::BusinessDriverL1Model c;
    c.Id = id;
    c.Idx = "SC" + std::to_string(id);
    c.Name = name;
    c.Description = name + " described";
    c.UpdatedBy = "tester";
    c.UpdatedDate = toolkit::Time::Date(2030, 12, 1);
    c.Seq = seq;
    c.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
    for (const auto& m : metrics) {
      webcb::BusinessMetric bm;
      bm.Id = m.Id;
      bm.DataPoint = m.DataPoint;
      bm.Description = m.DataPoint + " described";
      bm.MetricType = "Number";
      bm.Type = "KPI";
      bm.OrderIndex = m.Order;
      c.BusinessMetric.push_back(bm);
    }
    auto q = app()->NewQuery()->From(Categories(year))->Insert();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&c)}}));
    q->Close();
  }

  // A metric value of the geography.
  static void AddValue(const std::string& bmid, const std::string& major, const std::string& country,
                       const toolkit::Time& period, const std::string& rag, double actualYTD = 1,
                       bool naActual = false, const std::string& name = "") {
    webcb::BusinessMetricsDataModel r;
    r.Id = toolkit::ObjectId::New();
    r.Period = period;
    r.Year = period.Year();
    r.BMId = bmid;
    r.BusinessMetric = name.empty() ? bmid + " as stored" : name;
    r.MajorRegion = major;
    r.Region = major;
    r.Country = country;
    r.ActualYTD = actualYTD;
    r.NAActual = naActual;
    r.RAG = rag;
    auto q = app()->NewQuery()->From("BusinessMetricsData")->Insert();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&r)}}));
    q->Close();
  }

  // An initiative document; the progress at kViewsNow is `progress` (0 to 100) through its dates.
  static std::string AddInitiative(const std::string& initiativeID, const std::string& name, double progress,
                                   const std::vector<LinkDef>& links, const std::string& type = "CBLED",
                                   const std::string& impact = "High", std::vector<std::string> executives = {},
                                   std::vector<std::string> managers = {}) {
    webcb::InitiativeModel r;
    r.Id = toolkit::ObjectId::New();
    r.InitiativeID = initiativeID;
    r.ProjectName = name;
    r.Type = type;
    r.BusinessImpact = impact;
    // Without milestones the progress is the share of the days from start to finish that have passed.
    const int64_t total = 1000 * 86400;
    const int64_t passed = static_cast<int64_t>(progress * 10) * 86400;
    r.StartDate = toolkit::Time::Unix(kViewsNow.UnixSec() - passed);
    r.FinishDate = toolkit::Time::Unix(r.StartDate.UnixSec() + total);
    for (auto& e : executives) r.AccountableExecutive.push_back(e);
    for (auto& m : managers) r.ProjectManager.push_back(m);
    for (const auto& l : links) r.KeyMetrics.push_back(webcb::KeyMetric{l.BMId, l.BMId + " link", l.DirectIndirect, l.SCYear});
    auto q = app()->NewQuery()->From("Initiative")->Insert();
    EXPECT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&r)}}));
    q->Close();
    return r.Id.Hex();
  }

  static Answer PostJson(Browser& b, const std::string& route, const toolkit::M& body) {
    return Post(b, route, toolkit::Jsonify(toolkit::Value(body)));
  }
  static toolkit::Value Texts(const std::vector<std::string>& texts) {
    toolkit::List out;
    for (const auto& t : texts) out.push_back(toolkit::Value(t));
    return toolkit::Value(out);
  }
};

}  // namespace webcb_controllers_test
