// The scorecard grid over HTTP on web-cb's loopback server: the geography views with their region and
// country columns, the two passes, the category list of a year and the failure answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "failing_store/failing_store.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// The year selects the category table alone. The value rows below are dated 2018 and still supply
// the figures of the 2150 grid.
constexpr int64_t kYear = 2150;

// The suite stores one set of categories, regions and value rows, and the tests read it through
// the scorecard routes. Each category in the answer carries its metrics twice: BusinessMetric for
// the selected geography and BusinessMetricMBR for the whole bank. A test that needs other stored
// data uses a year of its own, so the shared set stays unchanged.
class Grid : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    // GCNA has two countries here but must appear as one region column.
    SetRegions({{"AME", "USA", "US"}, {"ASA", "Singapore", "SG"}, {"GCNA", "China", "CN"}, {"GCNA", "Hong Kong", "HK"}});
    Clear("cb_2150_BusinessDriverL1");
    SaveCategory(kYear, Category(11, 2, {Metric("BG1"), Metric("BG2")}));
    SaveCategory(kYear, Category(12, 1, {Metric("BG3")}));
    // This category is inserted as a raw map without a metric list, while C14 below has an empty
    // one. The grid has to keep the two apart, as null and as an empty list.
    Insert("cb_2150_BusinessDriverL1", M{{"_id", 13}, {"idx", "C13"}, {"name", "No list"}, {"seq", int64_t(3)}});
    SaveCategory(kYear, Category(14, 4, {}));
    // The whole bank: March with the "GLOBAL" major region, April without one.
    SaveRow(Row("BG1", "GLOBAL", 2018, 3, 30));
    // The later April row without a major region separates the two kinds of query: one that asks
    // for the major region "GLOBAL" stops at March with 30, one that asks for none reaches April
    // with 40.
    auto april = Row("BG1", "GLOBAL", 2018, 4, 40);
    april.MajorRegion = "";
    SaveRow(april);
    // The total of the major region ASA, and the region columns at March.
    auto asa = Row("BG1", "ASA", 2018, 4, 5);
    // ASA has a row in April only. It is the newest in a view of ASA, but its column has no figure
    // when the chosen month is March.
    asa.MajorRegion = "ASA";
    SaveRow(asa);
    SaveRow(Row("BG1", "GCNA", 2018, 3, 3));
    SaveRow(Row("BG1", "AME", 2018, 3, 1));
  }

  static std::vector<std::string> Names(const Value& entries) {
    std::vector<std::string> names;
    // Anything that is not a list gives no names, so null and an empty list look the same to the
    // callers.
    if (entries.IsList())
      for (const auto& e : entries.Items()) names.push_back(e.AsM().GetString("Name"));
    return names;
  }
  // The first metric of the grid's first category (the lowest "seq") in the selection and whole-bank
  // lists.
  static std::pair<M, M> FirstMetric(const Answer& a) {
    for (const auto& entry : DataList(a)) {
      const M e = entry.AsM();
      // The category is found by its code, wherever it stands in the answer. If either of its
      // lists has no metric, the loop ends and the test is marked as failed, with two empty maps
      // returned.
      if (e.GetString("Idx") != "C11") continue;
      const Value sel = e.Get("BusinessMetric"), whole = e.Get("BusinessMetricMBR");
      if (!sel.IsList() || sel.Len() == 0 || !whole.IsList() || whole.Len() == 0) break;
      return {sel.Items()[0].AsM(), whole.Items()[0].AsM()};
    }
    ADD_FAILURE() << "no metric in " << a.body;
    return {};
  }
};

TEST_F(Grid, GeographyViewsGiveTheirColumnsAndFigures) {
  struct Case {
    const char* payload;
    std::vector<std::string> regions, countries;
    double selection, whole;  // the year-to-date actual of BG1 in each list
  };
  // The words "Region" and "Country" act like fields left out and give the global view. A country
  // overrules the region sent with it: China under ASA shows the column of its own region GCNA,
  // and an unknown name shows no region at all. "GLOBAL" as country is handled as a country view
  // too, so its selection also takes April's 40. China and Atlantis have no rows, hence 0.
  const Case cases[] = {
      {R"({"SCYear":2150})", {"GCNA", "ASA", "AME"}, {}, 30, 30},
      {R"({"Region":"Region","Country":"Country","SCYear":2150})", {"GCNA", "ASA", "AME"}, {}, 30, 30},
      {R"({"Region":"ASA","Country":"","SCYear":2150})", {"ASA"}, {}, 5, 30},
      // A country view: the whole-bank pass asks for no major region and takes April.
      {R"({"Region":"ASA","Country":"China","SCYear":2150})", {"GCNA"}, {"China"}, 0, 40},
      {R"({"Region":"ASA","Country":"Atlantis","SCYear":2150})", {}, {"Atlantis"}, 0, 40},
      {R"({"Region":"ASA","Country":"GLOBAL","SCYear":2150})", {}, {"GLOBAL"}, 40, 40},
  };
  for (const Case& c : cases) {
    Answer a = PostScorecard("getdata", c.payload);
    ASSERT_EQ(a.status, 200) << c.payload;
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    auto [sel, whole] = FirstMetric(a);
    EXPECT_EQ(Names(sel.Get("RegionalData")), c.regions) << c.payload;
    EXPECT_EQ(Names(sel.Get("CountryData")), c.countries) << c.payload;
    // Both passes show the same columns; only the figures of the metric itself depend on the pass.
    EXPECT_EQ(Names(whole.Get("RegionalData")), c.regions) << c.payload;
    EXPECT_EQ(Names(whole.Get("CountryData")), c.countries) << c.payload;
    EXPECT_EQ(sel.GetFloat64("CurrentYTDValue"), c.selection) << c.payload;
    EXPECT_EQ(whole.GetFloat64("CurrentYTDValue"), c.whole) << c.payload;
  }
}

TEST_F(Grid, TheGlobalViewShowsEveryRegionAtTheChosenMonthInBothLists) {
  Answer a = PostScorecard("getdata", R"({"SCYear":2150})");
  auto [sel, whole] = FirstMetric(a);
  // The month is chosen from the whole-bank rows first, and each region column is then read at
  // that month: GCNA gives 3 and AME gives 1 for March.
  EXPECT_EQ(sel.GetString("CurrentPeriodStr"), "20180301");
  for (const M& m : {sel, whole}) {
    const Value regions = m.Get("RegionalData");
    ASSERT_TRUE(regions.IsList() && regions.Len() == 3) << a.body;
    EXPECT_EQ(regions.Items()[0].AsM().GetFloat64("CurrentYTDValue"), 3);
    EXPECT_EQ(regions.Items()[1].AsM().Get("NAActual").Bool(), true);  // ASA has only April
    EXPECT_EQ(regions.Items()[2].AsM().GetFloat64("CurrentYTDValue"), 1);
  }
}

TEST_F(Grid, CategoriesComeBySeqWithTheirListsAsStored) {
  Answer a = PostScorecard("getdata", R"({"SCYear":2150})");
  std::vector<std::string> order;
  for (const auto& entry : DataList(a)) {
    const M e = entry.AsM();
    order.push_back(e.GetString("Idx"));
    const Value sel = e.Get("BusinessMetric"), whole = e.Get("BusinessMetricMBR");
    EXPECT_EQ(sel.Len(), whole.Len()) << e.GetString("Idx");
    if (e.GetString("Idx") == "C11") {
      // The metrics keep their stored order within a category, in both lists.
      ASSERT_EQ(sel.Len(), 2u);
      EXPECT_EQ(sel.Items()[1].AsM().GetString("Id"), "BG2");
      EXPECT_EQ(whole.Items()[1].AsM().GetString("Id"), "BG2");
    }
    if (e.GetString("Idx") == "C13") {
      EXPECT_TRUE(sel.IsNil()) << a.body;
      EXPECT_TRUE(whole.IsNil()) << a.body;
    }
    if (e.GetString("Idx") == "C14") {
      EXPECT_TRUE(sel.IsList() && sel.Len() == 0) << a.body;
      EXPECT_TRUE(whole.IsList() && whole.Len() == 0) << a.body;
    }
  }
  // The order follows the stored seq values 1, 2, 3, 4 and not the category numbers, which puts
  // C12 before C11.
  EXPECT_EQ(order, (std::vector<std::string>{"C12", "C11", "C13", "C14"}));
}

TEST_F(Grid, AYearWithoutCategoriesAnswersAnEmptyList) {
  for (const char* route : {"getdata", "getscdataname"}) {
    Answer a = PostScorecard(route, R"({"SCYear":2151})");
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << route;
    // No categories are stored for 2151. Clients still get a list they can walk through, not null
    // and not an error.
    const Value data = a.json.AsM().Get("Data");
    EXPECT_TRUE(data.IsList() && data.Len() == 0) << route << ": " << a.body;
  }
}

TEST_F(Grid, APayloadThatDoesNotDecodeIsAFailure) {
  for (const char* route : {"getdata", "getscdataname"})
    for (const char* body : {R"({"SCYear":"2150"})", ""}) {
      Answer a = PostScorecard(route, body);
      ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
      // Finding the prefix at position 0 checks that the message starts with it and leaves the
      // decoder's own text after it open.
      EXPECT_EQ(a.json.AsM().GetString("Message").rfind("Payload Decode Error: ", 0), 0u) << route << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << route;
    }
}

TEST_F(Grid, WithoutASessionTheGateRefuses) {
  Browser none;
  for (const char* route : {"getdata", "getscdataname"}) {
    Answer a = Post(none, std::string("/web-cb/scorecard/") + route, R"({"SCYear":2150})");
    // The refusal is a redirect status, but it still has a JSON body with IsError set for callers
    // that read the answer.
    EXPECT_EQ(a.status, 307) << route;
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
  }
}

TEST_F(Grid, TheCategoryNamesCarryNumberCodeAndNameOnly) {
  Answer a = PostScorecard("getscdataname", R"({"SCYear":2150})");
  const toolkit::List list = DataList(a);
  ASSERT_EQ(list.size(), 4u) << a.body;
  // The checks sit inside the loop behind a filter, so without this flag an answer lacking C11
  // would pass with nothing checked.
  bool seen = false;
  for (const auto& entry : list) {
    const M e = entry.AsM();
    if (e.GetString("Idx") != "C11") continue;
    seen = true;
    EXPECT_EQ(e.GetInt("Id"), 11);
    EXPECT_EQ(e.GetString("Name"), "Category 11");
    EXPECT_TRUE(e.Get("BusinessMetric").IsNil()) << a.body;
    // The stored seq of this category is 2; the 0 shows that the field is left at its default,
    // like the zero time and the null list around it.
    EXPECT_EQ(e.GetInt("Seq"), 0);
    EXPECT_EQ(e.GetString("UpdatedDate"), "0001-01-01T00:00:00Z");
    EXPECT_EQ(e.GetString("Description"), "");
  }
  EXPECT_TRUE(seen) << a.body;
}

TEST_F(Grid, AFailedValueQueryKeepsTheStoredEntriesAndAnswersNoFiles) {
  webcb::BusinessMetric m = Metric("BG9");
  m.CurrentYTDValue = 77;
  m.CurrentValue = 66;
  m.RegionalData = webcb::NullableList<webcb::MetricPartialData>::Empty();
  webcb::MetricPartialData kept;
  kept.Name = "Stored";
  kept.CurrentYTDValue = 5;
  m.RegionalData.push_back(kept);
  // The copy is taken after the push, so both lists hold the one entry "Stored".
  m.CountryData = m.RegionalData;
  webcb::MetricFile file;
  file.FileName = "a.xlsx";
  m.MetricFiles.push_back(file);
  Clear("cb_2152_BusinessDriverL1");
  SaveCategory(2152, Category(21, 1, {m}));
  SaveRow(Row("BG9", "GLOBAL", 2018, 3, 30));
  // Only reads of the value table fail; the category table can still be read, so the answer has
  // its category and metric. With working reads the columns would be GCNA and China.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
  Answer a = PostScorecard("getdata", R"({"Region":"ASA","Country":"China","SCYear":2152})");
  ASSERT_EQ(DataList(a).size(), 1u) << a.body;
  const M entry = DataList(a)[0].AsM();
  for (const char* list : {"BusinessMetric", "BusinessMetricMBR"}) {
    const M got = entry.Get(list).Items()[0].AsM();
    EXPECT_EQ(Names(got.Get("RegionalData")), std::vector<std::string>{"Stored"}) << list;
    EXPECT_EQ(Names(got.Get("CountryData")), std::vector<std::string>{"Stored"}) << list;
    EXPECT_TRUE(got.Get("MetricFiles").IsList() && got.Get("MetricFiles").Len() == 0) << a.body;
    // The failure leaves the stored year-to-date value at 77, but CurrentValue has been reset to 0
    // and the stored file list is emptied in the answer.
    EXPECT_EQ(got.GetFloat64("CurrentYTDValue"), 77) << list;
    EXPECT_EQ(got.GetFloat64("CurrentValue"), 0) << list;
  }
}

}  // namespace
}  // namespace webcb_scorecard_test
