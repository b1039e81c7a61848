// web-cb's overview over HTTP: the page's frame (/web-cb/overview/default) and the radar of
// /web-cb/overview/getanalysis: per requested year its categories by "seq" with the filtered count of
// links or of distinct initiatives behind their key metrics, and the unfiltered "Max".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "apps/shared/initiative_views.h"
#include "apps/web-cb/controllers/overview/overview_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_scorecard_initiative/views_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests store categories with key metrics and initiatives linked to those metrics, post years
// and filters to this route, and compare the counts per category with figures worked out by hand
// or by a slower reference calculation. Years builds the request, Analysis posts it and unwraps
// Data, and Counts turns one year's list into name and count pairs. Max is checked separately
// because filters must not move it, though the counting mode does. The remaining tests cover
// failed reads, a malformed body and the pages' frames.
constexpr const char* kAnalysis = "/web-cb/overview/getanalysis";

// The tests share this small register, and their literal counts follow from it. Growth has four
// links: two from the two documents of initiative 100 and two from initiative 200, which makes two
// distinct initiatives. Service has one link, from initiative 300. A link or initiative added in
// SetUp shifts these numbers in several tests.
class OverviewRadar : public InitiativeViewsTest {
 protected:
  void SetUp() override {
    InitiativeViewsTest::SetUp();
    // Growth is stored first but has seq 2, and Service has seq 1, so an answer in stored order
    // would be told apart from one ordered by seq.
    OnlyCategory(kViewsYear, 1, "Growth", 2, {{"BM1", "Deposits", 1}, {"BM2", "Loans", 2}});
    AddCategory(kViewsYear, 2, "Service", 1, {{"BM3", "Complaints", 1}});
    // The next year shares BM3 with Service, so initiative 300 counts in both years.
    OnlyCategory(kViewsYear + 1, 3, "Next", 1, {{"BM3", "Complaints", 1}});
    // One initiative stored as two documents, both linked to BM1 directly.
    AddInitiative("100", "split", 50, {{"BM1", 1}}, "CBLED", "High");
    // The repeated document is what separates the modes: it adds a second link but no second
    // initiative.
    AddInitiative("100", "split", 50, {{"BM1", 1}}, "CBLED", "High");
    // One finished initiative linked to both metrics of Growth; its BM2 link names another year.
    AddInitiative("200", "finished", 100, {{"BM1", 2}, {"BM2", 1, 1999}}, "BANKWIDE", "Low");
    AddInitiative("300", "service", 10, {{"BM3", 1}}, "CBLED", "Low");
  }

  // Returns the Data map, or an empty map when the answer has none, so a caller's checks fail on
  // missing values. It expects Status "OK"; tests of failing requests post directly instead.
  static M Analysis(Browser& b, M body) {
    const Answer a = PostJson(b, kAnalysis, body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return M();
    const M r = a.json.AsM();
    EXPECT_EQ(r.GetString("Status"), "OK") << a.body;
    return r.Get("Data").IsMap() ? r.Get("Data").AsM() : M();
  }
  // The counts of the year's categories by name, in the answer's order.
  static std::vector<std::pair<std::string, int64_t>> Counts(const M& data, int64_t year) {
    std::vector<std::pair<std::string, int64_t>> out;
    // Years are text keys in Radar. The list keeps the answer's order, so comparing it with a
    // literal also checks the ordering by seq.
    const Value list = data.Get("Radar").AsM().Get(std::to_string(year));
    for (const auto& c : list.Items()) out.emplace_back(c.AsM().GetString("Name"), c.AsM().GetInt("Initiatives"));
    return out;
  }
  // Takes the body by value and adds SCYear to the copy, so a filter body from a case table stays
  // as it was.
  static M Years(std::vector<int64_t> years, M body = M()) {
    List list;
    for (auto y : years) list.push_back(Value(y));
    body.Set("SCYear", Value(list));
    return body;
  }
};

using Counted = std::vector<std::pair<std::string, int64_t>>;

TEST_F(OverviewRadar, NoYearsGiveAnEmptyRadarAndAMissingCollectionAnEmptyList) {
  Browser rita = Login("sv-rita");
  const Answer a = PostJson(rita, kAnalysis, M{{"SCYear", Value(List())}});
  // Matched on the raw text to pin the exact form: with no years, Radar is an empty object, not
  // null or a list.
  EXPECT_NE(a.body.find("\"Data\":{\"Max\":0,\"Radar\":{}}"), std::string::npos) << a.body;
  Clear(app(), Categories(2077));
  const M data = Analysis(rita, Years({2077}));
  ASSERT_TRUE(data.Get("Radar").IsMap());
  // The year's key must be present with an empty list, so that a year without categories differs
  // from a year that was not requested.
  EXPECT_TRUE(data.Get("Radar").AsM().Get("2077").IsList());
  EXPECT_TRUE(data.Get("Radar").AsM().Get("2077").Items().empty());
  EXPECT_EQ(data.GetInt("Max"), 0);
}

TEST_F(OverviewRadar, TheFiltersAndTheModeChooseTheCountsAndMaxStays) {
  Browser rita = Login("sv-rita");
  // The expected numbers come from the links in SetUp. For "indirect", only initiative 200's link
  // to BM1 carries 2, so Growth is 1 and Service 0. For "remaining", the two documents at 50
  // percent give Growth 2, while the finished initiative drops out. "Other" adds nothing beside
  // "Direct" and does not filter when it is the sole impact, but as the sole state it leaves no
  // initiative.
  struct Case {
    const char* what;
    M body;
    Counted counts;  // Service (seq 1) first
  } cases[] = {
      {"links", M{}, {{"Service", 1}, {"Growth", 4}}},
      {"initiatives", M{{"InitiativeOrMetric", "Initiative"}}, {{"Service", 1}, {"Growth", 2}}},
      {"lower case counts links", M{{"InitiativeOrMetric", "initiative"}}, {{"Service", 1}, {"Growth", 4}}},
      {"direct and other", M{{"MetricImpact", Texts({"Direct", "Other"})}}, {{"Service", 1}, {"Growth", 3}}},
      {"other impact is no filter", M{{"MetricImpact", Texts({"Other"})}}, {{"Service", 1}, {"Growth", 4}}},
      {"indirect", M{{"MetricImpact", Texts({"Indirect"})}}, {{"Service", 0}, {"Growth", 1}}},
      {"remaining", M{{"Status", Texts({"Remaining"})}}, {{"Service", 1}, {"Growth", 2}}},
      {"completed", M{{"Status", Texts({"Completed"})}}, {{"Service", 0}, {"Growth", 2}}},
      {"both states", M{{"Status", Texts({"Remaining", "Completed"})}}, {{"Service", 1}, {"Growth", 4}}},
      {"other state", M{{"Status", Texts({"Other"})}}, {{"Service", 0}, {"Growth", 0}}},
      {"type", M{{"Type", Texts({"BANKWIDE"})}}, {{"Service", 0}, {"Growth", 2}}},
      {"business impact, initiatives", M{{"BusinessImpact", Texts({"High"})}, {"InitiativeOrMetric", "Initiative"}},
       {{"Service", 0}, {"Growth", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const M data = Analysis(rita, Years({kViewsYear}, c.body));
    EXPECT_EQ(Counts(data, kViewsYear), c.counts);
    // The unfiltered count of Growth: four links, or two initiatives.
    const bool distinct = c.body.GetString("InitiativeOrMetric") == "Initiative";
    // Max follows the mode but not the filters: even where "other state" brings both counts to 0,
    // it stays 4. The mode is compared by exact case, so "initiative" still expects 4.
    EXPECT_EQ(data.GetInt("Max"), distinct ? 2 : 4);
  }
}

TEST_F(OverviewRadar, EachYearHasItsOwnListAndItsCategoriesFields) {
  Browser rita = Login("sv-rita");
  // The years are requested in descending order, to show that a list is found by its key and not
  // by its position.
  const M data = Analysis(rita, Years({kViewsYear + 1, kViewsYear}));
  EXPECT_EQ(Counts(data, kViewsYear + 1), (Counted{{"Next", 1}}));
  EXPECT_EQ(Counts(data, kViewsYear), (Counted{{"Service", 1}, {"Growth", 4}}));
  // Index 1 is Growth, because Service sorts before it.
  const M growth = data.Get("Radar").AsM().Get(std::to_string(kViewsYear)).Items()[1].AsM();
  EXPECT_EQ(growth.GetInt("Id"), 1);
  EXPECT_EQ(growth.GetString("Idx"), "SC1");
  EXPECT_EQ(growth.GetInt("Seq"), 2);
  // Pins the number of fields, so an additional one in the answer fails here: Name and
  // Initiatives, read by Counts, plus the three checked above.
  EXPECT_EQ(growth.Len(), 5u);
  // One Max serves the whole answer: Next reaches 1 and Growth 4, so it is 4.
  EXPECT_EQ(data.GetInt("Max"), 4);
}

TEST_F(OverviewRadar, AFailedReadAnswersNokWithItsText) {
  Browser rita = Login("sv-rita");
  // The categories' read, the grouped read of the year's initiatives, and the filtered one after it.
  const std::pair<failing_store::OperationRule, M> rules[] = {
      {failing_store::FailEvery("READ", Categories(kViewsYear)), M()},
      {failing_store::FailNth("READ", "Initiative", 1), M()},
      {failing_store::FailNth("READ", "Initiative", 2), M{{"Type", Texts({"CBLED"})}}}};
  for (const auto& [rule, body] : rules) {
    // Made after the login and destroyed at the end of each pass, so a rule is in place just for
    // the request it is meant for. The last rule targets the second read of Initiative, which is
    // why its body carries a Type filter.
    failing_store::FailOperations fail(rule);
    const Answer a = PostJson(rita, kAnalysis, Years({kViewsYear}, body));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
    // A failure must not hand out a partly filled radar along with its message.
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  const Answer bad = Post(rita, kAnalysis, "{not json");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_EQ(bad.json.AsM().GetString("Status"), "NOK");
  EXPECT_FALSE(bad.json.AsM().GetString("Message").empty());
}

// The grouped reads give the answers that reading each key metric's initiatives on its own gave, on a
// seeded register: links to metrics of no category, several links of one initiative to one metric,
// initiatives stored as several documents, two years sharing some metrics, every filter.
TEST_F(OverviewRadar, TheGroupedReadsAnswerAsTheReadsPerMetricDid) {
  const int64_t second = kViewsYear + 1;
  // Keeps what was stored, so that expected() can walk the same categories without asking the
  // route.
  std::map<int64_t, std::vector<std::pair<std::string, std::vector<std::string>>>> categories;  // year: (name, metrics)
  auto category = [&](int64_t year, int id, const std::string& name, int64_t seq, const std::vector<std::string>& ids) {
    std::vector<MetricDef> metrics;
    for (size_t i = 0; i < ids.size(); ++i) metrics.push_back({ids[i], "Metric " + ids[i], int64_t(i)});
    // The first category of a year has to replace those from SetUp; otherwise Growth, Service and
    // Next would appear in the answer but not in the expectation.
    if (categories[year].empty())
      OnlyCategory(year, id, name, seq, metrics);
    else
      AddCategory(year, id, name, seq, metrics);
    categories[year].emplace_back(name, ids);
  };
  // M2 belongs to both A and C, and M1 to A and D in different years, so one link has to count in
  // more than one category.
  category(kViewsYear, 1, "A", 3, {"M1", "M2", "M3"});
  category(kViewsYear, 2, "B", 1, {"M4", "M5"});
  category(kViewsYear, 3, "C", 2, {"M6", "M2"});
  category(second, 4, "D", 1, {"M1", "M7"});
  category(second, 5, "E", 2, {"M8"});
  uint32_t seed = 20310615;
  auto next = [&](uint32_t n) {
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give a repeatable sequence.
    // The lowest 8 bits are dropped because they are the least random in this kind of generator.
    // The result lies between 0 and n - 1.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char* types[] = {"CBLED", "BANKWIDE", "OTHER"};
  const char* impacts[] = {"High", "Low", "Medium"};
  // 160 documents draw from 120 ids, so at least 40 repeat an id already used. Links go to M1 to
  // M10, of which M9 and M10 belong to no category and must not count anywhere.
  for (int i = 0; i < 160; ++i) {
    std::vector<LinkDef> links;
    const uint32_t n = next(4);
    for (uint32_t l = 0; l < n; ++l) links.push_back({"M" + std::to_string(1 + next(10)), int64_t(1 + next(3)), 0});
    // The order in which these arguments are evaluated is left to the compiler, so the drawn
    // values may be distributed differently. The test does not depend on it, since its expectation
    // is read from the stored documents.
    AddInitiative(std::to_string(next(120)), "I" + std::to_string(i), double(next(101)), links, types[next(3)],
                  impacts[next(3)]);
  }
  // Today's answer: each metric's initiatives read on their own.
  webcb::controllers::OverviewController overview(base_);
  namespace views = appshared::initiative;
  // The reference calculation: it asks the controller for one metric at a time, applies the state
  // and impact filters itself and counts link by link. It returns the counts by year in the order
  // the categories were added, and the largest unfiltered count.
  auto expected = [&](const M& body) {
    const std::vector<std::string> status = [&] {
      std::vector<std::string> out;
      if (body.Get("Status").IsList())
        for (const auto& v : body.Get("Status").Items()) out.push_back(v.Str());
      return out;
    }();
    auto texts = [&](const char* key) {
      std::vector<std::string> out;
      if (body.Get(key).IsList())
        for (const auto& v : body.Get(key).Items()) out.push_back(v.Str());
      return out;
    };
    const auto impactCodes = views::MetricImpactCodes(texts("MetricImpact"));
    const bool distinct = body.GetString("InitiativeOrMetric") == "Initiative";
    std::map<int64_t, Counted> out;
    int64_t max = 0;
    for (const auto& [year, list] : categories) {
      for (const auto& [name, ids] : list) {
        // The counters belong to the category, not to the metric: an initiative linked to M1 and
        // M2 is two links for A but must be one initiative when counting distinct ones.
        views::CategoryCount filteredCount(distinct), allCount(distinct);
        for (const std::string& metricID : ids) {
          auto [err, filtered, all] = overview.getInitiative(metricID, status, texts("Type"), texts("BusinessImpact"));
          EXPECT_FALSE(err);
          // An initiative read for one metric also brings its links to others, so the id is
          // compared again. Two links to the same metric are added twice.
          for (const auto& ini : all)
            for (const auto& link : ini.KeyMetrics)
              if (link.BMId == metricID) allCount.Add(ini.InitiativeID);
          for (const auto& ini : filtered) {
            const bool passes = views::ProgressStatePasses(status, overview.getProgress(ini));
            // Impact is a property of the link, so one link of an initiative can pass while
            // another fails; the progress state was decided once for the whole initiative.
            for (const auto& link : ini.KeyMetrics)
              if (link.BMId == metricID && passes && views::ImpactPasses(impactCodes, link.DirectIndirect))
                filteredCount.Add(ini.InitiativeID);
          }
        }
        out[year].emplace_back(name, filteredCount.Count());
        // Taken over the categories of both years, as the request below asks for both at once.
        max = std::max(max, allCount.Count());
      }
    }
    return std::make_pair(out, max);
  };
  // The order is left out of this comparison: the reference lists A, B, C as added, while the
  // answer goes by seq as B, C, A. The ordering itself is checked by the tests above.
  auto sorted = [](Counted c) {
    std::sort(c.begin(), c.end());
    return c;
  };
  Browser rita = Login("sv-rita");
  // Bodies with filters alone and in pairs, in both counting modes, so that the filtered and the
  // unfiltered counts are compared with the reference each time.
  const M bodies[] = {M{},
                      M{{"InitiativeOrMetric", "Initiative"}},
                      M{{"Type", Texts({"CBLED", "OTHER"})}},
                      M{{"BusinessImpact", Texts({"Low"})}, {"InitiativeOrMetric", "Initiative"}},
                      M{{"Type", Texts({"BANKWIDE"})}, {"BusinessImpact", Texts({"High", "Medium"})}},
                      M{{"MetricImpact", Texts({"Indirect"})}, {"Status", Texts({"Remaining"})}},
                      M{{"Status", Texts({"Completed"})}, {"InitiativeOrMetric", "Initiative"}}};
  for (const M& body : bodies) {
    SCOPED_TRACE(toolkit::Jsonify(Value(body)));
    const M data = Analysis(rita, Years({kViewsYear, second}, body));
    auto [counts, max] = expected(body);
    for (int64_t year : {kViewsYear, second}) EXPECT_EQ(sorted(Counts(data, year)), sorted(counts[year])) << year;
    EXPECT_EQ(data.GetInt("Max"), max);
  }
}

TEST_F(OverviewRadar, ThePageHasItsFrameAndWritesNoAudit) {
  Browser rita = Login("sv-rita");
  // Counted after the login, so that a row written by the login itself would not be mistaken for
  // one written by the page.
  const size_t before = AclRows("acl_log").size();
  const Answer page = Get(rita, "/web-cb/overview/default");
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("data-page-title"), std::string::npos);
  EXPECT_NE(page.body.find("overview-radar"), std::string::npos);
  EXPECT_EQ(AclRows("acl_log").size(), before);
  const Answer grid = Get(rita, "/web-cb/scorecardinitiative/default");
  EXPECT_EQ(grid.status, 200) << grid.body;
  EXPECT_NE(grid.body.find("scinit-grid"), std::string::npos);
  EXPECT_EQ(AclRows("acl_log").size(), before);
}

}  // namespace
}  // namespace webcb_controllers_test
