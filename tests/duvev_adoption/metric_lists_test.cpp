// The business drivers and key metrics of a scorecard year over HTTP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"

namespace duvev_adoption_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;

// Seeds three categories and one driver for 2023 and reads them back through the list routes. The
// records differ in small ways, such as an absent field against an empty one or SC1 against sc1,
// because the routes treat these differently.
class MetricLists : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("lists_user", {kRole + "LISTS"});
    const std::string categories = "tb_" + kAppA + "_2023_BusinessDriverL1";
    // An absent Value leaves the bdid key out of the record, while Value("") stores it empty; the
    // lists below tell the two apart. The keys are in mixed case on purpose, so the tests can see
    // which routes change the spelling.
    auto metric = [](const char* id, Value bdid, bool order) {
      M m{{"id", id}, {"DataPoint", std::string("Heading ") + id}, {"description", "d"}, {"MetricType", "number"},
          {"DecimalFormat", "0.0"}, {"naactual", false}, {"natarget", true}, {"valuetype", 1}, {"type", "t"}};
      if (order) m.Set("orderindex", 3);
      if (!bdid.IsAbsent()) m.Set("bdid", bdid);
      return Value(m);
    };
    // bm-a appears twice under different drivers, so a route that merged metrics by id would
    // return too few rows.
    Insert(app_, categories, M{{"_id", 1}, {"idx", "SC1"}, {"name", "One"},
                               {"businessmetric", Value(List{metric("bm-a", Value("BD1"), true),
                                                             metric("bm-b", Value(""), false),
                                                             metric("bm-c", Value(), true),
                                                             metric("bm-a", Value("BD2"), true)})}});
    // A category with an empty metric list must add no row, not even a blank one.
    Insert(app_, categories, M{{"_id", 2}, {"idx", "SC2"}, {"name", "Empty"}, {"businessmetric", Value(List{})}});
    // Differs from SC1 in case alone, so bm-d in an SC1 answer would mean that the scorecard id is
    // compared without regard to case.
    Insert(app_, categories, M{{"_id", 3}, {"idx", "sc1"}, {"name", "Lower"},
                               {"businessmetric", Value(List{metric("bm-d", Value("BD1"), true)})}});
    Insert(app_, "tb_" + kAppA + "_2023_SummaryBusinessDriver",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD1"}, {"Name", "Driver"}, {"Seq", 2}});
  }
  // Takes the body as ready text, which lets a test leave out the year. The raw pointer hands back
  // the unparsed answer for checks on the exact JSON. It expects success, so tests of failing
  // requests post directly instead.
  static std::vector<M> Rows(const std::string& route, const std::string& body, std::string* raw = nullptr) {
    auto b = Login("lists_user");
    std::string link = base_->EncodeURL(kAppA, "scorecard");
    Answer a = Post(b, "/duv-ev/" + route + "?key=" + link.substr(link.find("key=") + 4), body);
    if (raw) *raw = a.body;
    std::vector<M> out;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return out;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
    for (const auto& r : a.json.AsM().Get("Data").Items()) out.push_back(r.AsM());
    return out;
  }
  // Some routes wrap each metric under "businessmetric" and others return it flat; the caller says
  // which shape to read.
  static std::vector<std::string> Ids(const std::vector<M>& rows, bool nested) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      out.push_back(nested ? r.Get("businessmetric").AsM().GetString("id") : r.GetString("id"));
    return out;
  }
};

using Ids_ = std::vector<std::string>;
// Left without its closing brace so that each request can add its own fields. The caller must
// append the "}".
const std::string kYear = R"({"SCYear": 2023)";

TEST_F(MetricLists, TheSixMetricLists) {
  // bm-b is missing because its bdid is empty, yet bm-c, which has no bdid key at all, stays. The
  // empty text is what excludes a metric here, not the lack of a driver.
  EXPECT_EQ(Ids(Rows("businessmetrics/getdata", kYear + "}"), true), (Ids_{"bm-a", "bm-c", "bm-a", "bm-d"}));
  // Despite the route's name, metrics that have a driver come back too: the answer is all five, in
  // stored order.
  EXPECT_EQ(Ids(Rows("businessmetrics/getunassigneddata", kYear + "}"), true),
            (Ids_{"bm-a", "bm-b", "bm-c", "bm-a", "bm-d"}));

  auto all = Rows("businessmetrics/getalldata", kYear + "}");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_TRUE(all[0].Has("MetricType"));
  EXPECT_TRUE(all[0].Has("DecimalFormat"));
  // This route drops the order index although bm-a was stored with 3, and it keeps the capitals of
  // MetricType while DataPoint comes back as "datapoint". Clients depend on these exact spellings.
  EXPECT_FALSE(all[0].Has("orderindex"));
  EXPECT_EQ(all[0].GetString("datapoint"), "Heading bm-a");
  EXPECT_TRUE(all[0].Has("_id"));

  auto byYear = Rows("businessmetrics/getdatabyyear", kYear + "}");
  ASSERT_EQ(byYear.size(), 5u);
  // The same fields as above, but here the keys are in lower case and the order index is kept. A
  // metric stored without one gets no key, so a reader can tell "none" from 0.
  EXPECT_EQ(byYear[0].GetString("metrictype"), "number");
  EXPECT_EQ(byYear[0].GetString("decimalformat"), "0.0");
  EXPECT_FALSE(byYear[0].Has("MetricType"));
  EXPECT_EQ(byYear[0].GetInt("orderindex"), 3);
  EXPECT_FALSE(byYear[1].Has("orderindex"));  // bm-b has none

  // Just the SC1 metrics, including bm-b with its empty bdid; bm-d under "sc1" stays out.
  EXPECT_EQ(Ids(Rows("businessmetrics/getdatabyyearandscorecard", kYear + R"(, "ScorecardId": "SC1"})"), false),
            (Ids_{"bm-a", "bm-b", "bm-c", "bm-a"}));
  EXPECT_EQ(Ids(Rows("businessmetrics/getdatabyyearandscorecard", kYear + R"(, "ScorecardId": "SC2"})"), false), Ids_{});
  // Both records of the repeated id are returned, so a caller can't count on a single row per
  // metric id.
  EXPECT_EQ(Ids(Rows("businessmetrics/getdatabyyearandscorecardandbmid",
                     kYear + R"(, "ScorecardId": "SC1", "BMId": "bm-a"})"), false),
            (Ids_{"bm-a", "bm-a"}));
  // The metric id is compared by exact case as well: "BM-A" finds nothing, and that is an empty
  // list, not an error.
  EXPECT_TRUE(Rows("businessmetrics/getdatabyyearandscorecardandbmid",
                   kYear + R"(, "ScorecardId": "SC1", "BMId": "BM-A"})").empty());
}

TEST_F(MetricLists, YearZeroDriversAndFailures) {
  for (const char* route : {"businessmetrics/getdata", "businessmetrics/getunassigneddata", "businessmetrics/getdatabyyear",
                            "businessdriver/getdata"}) {
    // A body without a year is handled like year 0, and both give an empty list.
    EXPECT_TRUE(Rows(route, "{}").empty()) << route;
    EXPECT_TRUE(Rows(route, R"({"SCYear": 0})").empty()) << route;
  }
  {
    // Year 0: getunassigneddata reads nothing (a failing read of the year-0 collection does not reach it).
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "tb_" + kAppA + "_0_BusinessDriverL1"));
    EXPECT_TRUE(Rows("businessmetrics/getunassigneddata", "{}").empty());
    auto b = Login("lists_user");
    std::string link = base_->EncodeURL(kAppA, "scorecard");
    // Posted directly because Rows would report the expected error as a test failure. With the
    // same failing read, getdata does reach the store and passes the error on, in contrast to
    // getunassigneddata just before.
    Answer failed = Post(b, "/duv-ev/businessmetrics/getdata?key=" + link.substr(link.find("key=") + 4), "{}");
    ASSERT_TRUE(failed.json.IsMap()) << failed.body;
    EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
  }
  std::string raw;
  auto drivers = Rows("businessdriver/getdata", kYear + "}", &raw);
  ASSERT_EQ(drivers.size(), 1u);
  // The answer's Idx is filled from the stored Id. The seeded record has no category, which comes
  // back as an empty text.
  EXPECT_EQ(drivers[0].GetString("Idx"), "BD1");
  EXPECT_EQ(drivers[0].GetInt("Seq"), 2);
  EXPECT_EQ(drivers[0].GetString("Category"), "");
  // Checked on the raw text because the exact form matters: a missing metric list is written as
  // null, not as [].
  EXPECT_NE(raw.find("\"BusinessMetrics\":null"), std::string::npos) << raw;

  auto b = Login("lists_user");
  std::string link = base_->EncodeURL(kAppA, "scorecard");
  // A year sent as text is not converted; the request fails, although "2023" names a year that has
  // data.
  Answer text = Post(b, "/duv-ev/businessmetrics/getdatabyyear?key=" + link.substr(link.find("key=") + 4),
                     R"({"SCYear": "2023"})");
  ASSERT_TRUE(text.json.IsMap()) << text.body;
  EXPECT_TRUE(text.json.AsM().Get("IsError").Bool());
}

}  // namespace
}  // namespace duvev_adoption_test
