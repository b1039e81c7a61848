// web-cb's business drivers of a year and its four key-metric lists over HTTP: which entries each list
// gives, their keys as each list spells them, the year-bound reads and their edges.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_analysis/answer_number.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Fills three tables with the same two categories, calls the metric lists and the business driver
// list as "lina", and compares the ids and key spellings of the answers. SetUp inserts raw
// documents, so that a key such as "bdid" can be left out, not just be empty. Call posts a body to
// a route, Rows checks the envelope and takes out the rows, and Ids reads the metric ids from both
// row shapes. Two lists read the table without a year, others the one named after the requested
// year.
class MetricLists : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("lina", {"CB_LISTS"});
  }
  void SetUp() override {
    ScorecardServer::SetUp();
    // The tables hold the same entries, so a list that gives fewer ids does so through its own
    // filter and not through different data.
    for (const char* t : {"BusinessDriverL1", "cb_2018_BusinessDriverL1", "cb_2018_SummaryBusinessDriver"}) {
      Clear(t);
      // One category with an assigned entry, one whose "bdid" is empty and one without it, and a
      // category with no metrics.
      Insert(t, M{{"_id", Value(1)}, {"idx", "C1"}, {"name", "Growth"}, {"businessmetric", Value(toolkit::List{
                     Value(Entry("m1", "D1")), Value(Entry("m2", "")), Value(Entry("m3", nullptr))})}});
      Insert(t, M{{"_id", Value(2)}, {"idx", "C2"}, {"name", "Empty"}, {"businessmetric", Value(toolkit::List{})}});
    }
  }
  // A null bdid leaves the key out, while "" stores it empty; the lists can treat the two
  // differently. The keys are stored in mixed spellings, such as "DataPoint" beside "valuetype",
  // so a list's own spelling shows up in its answer.
  static M Entry(const std::string& id, const char* bdid) {
    M e{{"id", id}, {"DataPoint", "Point " + id}, {"description", "About " + id}, {"MetricType", "NUMERIC"},
        {"DecimalFormat", "2"}, {"naactual", false}, {"natarget", true}, {"valuetype", Value(1)}, {"type", "KPI"},
        {"orderindex", Value(7)}};
    if (bdid) e.Set("bdid", std::string(bdid));
    return e;
  }
  static Answer Call(const std::string& route, const std::string& body) {
    static Browser lina = Login("lina");
    return Post(lina, "/web-cb/" + route, body);
  }
  static std::vector<M> Rows(const Answer& a, const std::string& what) {
    std::vector<M> out;
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    if (!a.json.IsMap()) return out;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    // Data must be a list even when nothing is found, so a null in its place fails here and does
    // not pass as empty.
    EXPECT_TRUE(a.json.AsM().Get("Data").IsList()) << what << ": " << a.body;
    for (const Value& v : DataList(a)) out.push_back(v.AsM());
    return out;
  }
  // The metric id of each row: under "id" of a projected row, under "businessmetric" of a whole one.
  static std::vector<std::string> Ids(const std::vector<M>& rows) {
    std::vector<std::string> out;
    for (const M& r : rows) {
      // A whole row carries its one metric as a map under "businessmetric"; a projected row has no
      // such map, and the id is read from the row itself.
      Value bm = r.Get("businessmetric");
      out.push_back(bm.IsMap() ? bm.AsM().GetString("id") : r.GetString("id"));
    }
    return out;
  }
};

TEST_F(MetricLists, EachListGivesItsEntriesWithItsOwnKeys) {
  struct Case {
    std::string route, body;
    std::vector<std::string> ids;
    std::vector<std::string> keys, absent;
  };
  // The first list leaves out m2, whose "bdid" is empty, but keeps m3, which has none. The
  // projected lists differ in spelling: getalldata answers "MetricType" and "DecimalFormat",
  // getdatabyyear the same two in lower case plus "orderindex".
  const std::vector<Case> cases = {
      {"businessmetrics/getdata", "", {"m1", "m3"}, {"_id", "idx", "name", "businessmetric"}, {"datapoint"}},
      {"businessmetrics/getalldata",
       "",
       {"m1", "m2", "m3"},
       {"_id", "id", "datapoint", "description", "MetricType", "DecimalFormat", "naactual", "natarget", "valuetype", "type"},
       {"metrictype", "decimalformat", "orderindex", "businessmetric"}},
      {"businessmetrics/getunassigneddata", R"({"SCYear": 2018})", {"m1", "m2", "m3"}, {"_id", "idx", "businessmetric"}, {}},
      {"businessmetrics/getdatabyyear",
       R"({"SCYear": 2018})",
       {"m1", "m2", "m3"},
       {"_id", "id", "datapoint", "description", "metrictype", "decimalformat", "naactual", "natarget", "valuetype", "type",
        "orderindex"},
       {"MetricType", "DecimalFormat", "businessmetric"}},
  };
  for (const Case& c : cases) {
    const std::vector<M> rows = Rows(Call(c.route, c.body), c.route);
    // Compares order as well as content: the entries come in the order they were stored in the
    // category.
    EXPECT_EQ(Ids(rows), c.ids) << c.route;
    for (const M& r : rows) {
      for (const auto& k : c.keys) EXPECT_TRUE(r.Has(k)) << c.route << " lacks " << k << ": " << toolkit::Jsonify(Value(r));
      for (const auto& k : c.absent) EXPECT_FALSE(r.Has(k)) << c.route << " has " << k;
      // "_id" is the category's number even in projected rows, not an id of the metric.
      EXPECT_EQ(AnswerNumber(r.Get("_id")), 1) << c.route;  // the empty category gives no row
    }
  }
  // The loop above checks that keys exist; this checks that the respelled keys still carry the
  // stored values, for example "NUMERIC" from "MetricType" under "metrictype".
  const std::vector<M> byYear = Rows(Call("businessmetrics/getdatabyyear", R"({"SCYear": 2018})"), "by year");
  ASSERT_FALSE(byYear.empty());
  EXPECT_EQ(byYear.front().GetString("metrictype"), "NUMERIC");
  EXPECT_EQ(byYear.front().GetString("decimalformat"), "2");
  EXPECT_EQ(AnswerNumber(byYear.front().Get("orderindex")), 7);
  EXPECT_EQ(byYear.front().GetString("datapoint"), "Point m1");
}

TEST_F(MetricLists, YearsNotAboveZero) {
  {
    // The unassigned list does not read at all; the list by year reads the year's collection.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "cb_0_BusinessDriverL1"));
    // The rule would turn a read of the year-0 table into an error, so an empty answer for year 0
    // shows that it was not read. A body without SCYear gives the same empty list.
    for (const char* body : {R"({"SCYear": 0})", R"({"SCYear": -3})", "{}"})
      EXPECT_TRUE(Rows(Call("businessmetrics/getunassigneddata", body), body).empty()) << body;
    // The same rule has to hit this list, which shows that it does go to the store for year 0.
    Answer failed = Call("businessmetrics/getdatabyyear", R"({"SCYear": 0})");
    ASSERT_TRUE(failed.json.IsMap()) << failed.body;
    EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
    EXPECT_EQ(failed.json.AsM().GetString("Message"), "injected failure");
  }
  // The block has ended and the rule with it. The year-0 table holds nothing, which gives an empty
  // list and no error.
  EXPECT_TRUE(Rows(Call("businessmetrics/getdatabyyear", R"({"SCYear": 0})"), "year 0").empty());
}

TEST_F(MetricLists, TheBusinessDriversOfTheYearInTheirJsonForm) {
  // SetUp put metric categories into this table too; they would come back as extra drivers and
  // break the count of one.
  Clear("cb_2018_SummaryBusinessDriver");
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  Insert("cb_2018_SummaryBusinessDriver", M{{"_id", Value(id)}, {"Id", "BD1"}, {"Name", "Cards"}, {"parentid", "C1"},
                                            {"parentname", "Growth"}});
  const std::vector<M> rows = Rows(Call("businessdriver/getdata", R"({"SCYear": 2018})"), "drivers");
  ASSERT_EQ(rows.size(), 1u);
  // The answer's "Id" is the hexadecimal form of the stored "_id", while the stored "Id", BD1,
  // comes out as "Idx".
  EXPECT_EQ(rows[0].GetString("Id"), id.Hex());
  EXPECT_EQ(rows[0].GetString("Idx"), "BD1");
  EXPECT_EQ(rows[0].GetString("Name"), "Cards");
  // Keys such as "Seq" and "Category" were not stored, yet the answer must carry them, and the
  // stored "parentid" comes out as "Parentid".
  for (const char* key : {"Seq", "Type", "Completion", "BusinessMetrics", "Parentid", "Parentname", "Category", "SeqParent"})
    EXPECT_TRUE(rows[0].Has(key)) << key;
  // A year that has no drivers is an empty list, not an error.
  EXPECT_TRUE(Rows(Call("businessdriver/getdata", R"({"SCYear": 1999})"), "no drivers").empty());
}

TEST_F(MetricLists, UndecodableBodiesAndFailedReads) {
  for (const char* route : {"businessdriver/getdata", "businessmetrics/getunassigneddata", "businessmetrics/getdatabyyear"}) {
    // The text value is never closed, so the body cannot be decoded, and each of these routes must
    // answer with an error instead of going on with year 0.
    Answer a = Call(route, R"({"SCYear": "x)");
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
  }
  // Set after the loop, so the errors above come from decoding alone. These two routes send no
  // year and read the table without a year in its name.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessDriverL1"));
  for (const char* route : {"businessmetrics/getdata", "businessmetrics/getalldata"}) {
    Answer a = Call(route, "");
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << route;
  }
}

}  // namespace
}  // namespace webcb_scorecard_test
