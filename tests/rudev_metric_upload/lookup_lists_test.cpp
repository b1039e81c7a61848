// rud-ev's lookup lists over HTTP: empty collections, the flattened categories with their combined
// order, stored keys against record fields, the metric values' own answer form and its failure form,
// and the session gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Posts an empty body to seven lookup routes under /rud-ev/dataprovider/ and checks the JSON that
// comes back. SetUp empties the collections in kTables, so a test starts from none and inserts the
// records it needs before it logs in and asks. Ask does the posting and the status check for users
// with a session; the test without a session posts directly, because it expects a redirect instead
// of 200. Three of the tests walk all of kRoutes.
const char* const kRoutes[] = {"getdatabusinessdriverl1",      "getdatabusinessdriverl1flat", "getdataregion",
                               "getdatalifecycle",             "getdatasummarybusinessdriver", "getdatabusinessmetric",
                               "getdatabusinessmetrictemp"};
// Six collections for seven routes: the nested and the flat category lists are both filled from
// BusinessDriverL1. A collection left out here could carry rows of an earlier test into the
// empty-list check.
const char* const kTables[] = {"BusinessDriverL1", "Region", "MasterLifeCycle", "SummaryBusinessDriver",
                               "BusinessMetricsData", "BusinessMetricsDataTemp"};

class LookupLists : public AppRows {
 protected:
  void SetUp() override {
    AppRows::SetUp();
    for (const char* t : kTables) Clear(t);
  }
  // A wrong status is recorded without stopping the test, and a body that is no map becomes an
  // empty map, so the caller's checks still run. A refusal for a missing role also comes with
  // status 200, so it shows in IsError and not here.
  static M Ask(Browser& b, const std::string& route) {
    Answer a = Post(b, "/rud-ev/dataprovider/" + route, "");
    EXPECT_EQ(a.status, 200) << route << ": " << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

TEST_F(LookupLists, EveryRouteAnswersAnEmptyListOnAnEmptyCollection) {
  Browser b = Login("ann");
  for (const char* route : kRoutes) {
    const M got = Ask(b, route);
    EXPECT_FALSE(got.Get("IsError").Bool()) << route;
    // Stops the test unless Data is really a list, since a null or missing Data is a different
    // answer from an empty list.
    ASSERT_TRUE(got.Get("Data").IsList()) << route;
    EXPECT_TRUE(got.Get("Data").Items().empty()) << route;
  }
}

TEST_F(LookupLists, TheFlatListHoldsOneRowPerMetricWithItsCategoryAndCombinedOrder) {
  auto metric = [](const std::string& id, int64_t order) {
    return Value(M{{"bmid", id}, {"orderindex", order}});
  };
  Insert("BusinessDriverL1", M{{"_id", int64_t{1}}, {"name", "Growth"}, {"seq", int64_t{2}},
                               {"businessmetric", Value(toolkit::List{metric("BM1", 1), metric("BM2", 2)})}});
  // Adds no row to the flat list, yet counts as one of the three nested categories.
  Insert("BusinessDriverL1", M{{"_id", int64_t{2}}, {"name", "Empty"}, {"seq", int64_t{1}},
                               {"businessmetric", Value(toolkit::List{})}});
  Insert("BusinessDriverL1", M{{"_id", int64_t{3}}, {"name", "Cost"}, {"seq", int64_t{3}},
                               {"businessmetric", Value(toolkit::List{metric("BM7", 7)})}});
  Browser b = Login("ann");
  const M nested = Ask(b, "getdatabusinessdriverl1");
  EXPECT_EQ(nested.Get("Data").Items().size(), 3u);  // the category without metrics too

  const toolkit::List flat = Ask(b, "getdatabusinessdriverl1flat").Get("Data").Items();
  ASSERT_EQ(flat.size(), 3u);
  // The combined order is the category's seq times 1000 plus the metric's own order: Growth has
  // seq 2, so BM2 with order 2 gets 2002, and Cost with seq 3 gives BM7 3007.
  const std::vector<std::pair<std::string, int64_t>> want = {{"BM1", 2001}, {"BM2", 2002}, {"BM7", 3007}};
  for (size_t i = 0; i < want.size(); ++i) {
    const M row = flat[i].AsM();
    EXPECT_EQ(row.GetString("bmid"), want[i].first);
    EXPECT_EQ(row.GetInt("orderindex"), want[i].second);
    const M parent = row.Get("parent").AsM();
    // The parent is the category without its metric list, so a row does not repeat its sibling
    // metrics.
    EXPECT_FALSE(parent.Has("businessmetric"));
    EXPECT_EQ(parent.GetString("name"), i < 2 ? "Growth" : "Cost");
    EXPECT_TRUE(parent.Has("_id"));
    EXPECT_TRUE(parent.Has("seq"));
  }
}

TEST_F(LookupLists, LifeCyclesKeepTheirStoredKeys) {
  Insert("MasterLifeCycle", M{{"_id", int64_t{4}}, {"Id", "LC1"}, {"Name", "Plan"}, {"Seq", int64_t{1}},
                              {"sublc", Value(toolkit::List{Value(M{{"Id", "S1"}, {"Name", "Draft"}})})}});
  Browser b = Login("ann");
  const toolkit::List rows = Ask(b, "getdatalifecycle").Get("Data").Items();
  ASSERT_EQ(rows.size(), 1u);
  const M row = rows[0].AsM();
  for (const char* key : {"_id", "Id", "Name", "Seq", "sublc"}) EXPECT_TRUE(row.Has(key)) << key;
  // Exactly the five stored keys: _id (4) and Id ("LC1") stay apart, and no key is added.
  EXPECT_EQ(row.Len(), 5u);
}

TEST_F(LookupLists, MetricValuesAnswerDataAloneAndAFailureAsAResult) {
  Insert("BusinessMetricsData", M{{"_id", "v1"}, {"BusinessMetricID", "BM1"}});
  Browser b = Login("ann");
  const M got = Ask(b, "getdatabusinessmetric");
  // One key means that a successful answer has no IsError beside Data, unlike the other lists.
  EXPECT_EQ(got.Len(), 1u);
  ASSERT_TRUE(got.Get("Data").IsList());
  EXPECT_EQ(got.Get("Data").Items().size(), 1u);
  EXPECT_TRUE(Ask(b, "getdatabusinessmetrictemp").Get("Data").Items().empty());

  M failed;
  {
    // The read failure lasts for this block; the answer is declared outside so that it can be
    // checked afterwards.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "BusinessMetricsData"));
    failed = Ask(b, "getdatabusinessmetric");
  }
  EXPECT_TRUE(failed.Get("IsError").Bool());
  EXPECT_FALSE(failed.Has("Data") && failed.Get("Data").IsList());
}

TEST_F(LookupLists, AnAccountWithoutARudevRoleIsRefused) {
  Insert("Region", M{{"_id", "r1"}, {"Country", "Indonesia"}});
  Browser b = Login("dov");
  for (const char* route : kRoutes) {
    const M got = Ask(b, route);
    EXPECT_TRUE(got.Get("IsError").Bool()) << route;
    EXPECT_EQ(got.GetString("Message"), "Access denied") << route;
  }
}

TEST_F(LookupLists, WithoutASessionEachAnswersTheRedirectWithTheFailure) {
  Browser none;
  for (const char* route : kRoutes) {
    Answer a = Post(none, std::string("/rud-ev/dataprovider/") + route, "");
    EXPECT_EQ(a.status, 307) << route;
    EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << route << ": " << a.body;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
