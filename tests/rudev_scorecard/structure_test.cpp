// rud-ev's scorecard structure over HTTP on the loopback server: the metric order with its audit
// records, a category's description, whole categories, the metrics' summary drivers, the summary
// re-mapping (its check before any write, a failing save, concurrent runs), category id 0, concurrent
// order and position saves, and the rights gate.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_scorecard/structure_support.h"
#include "toolkit/json.h"

namespace rudev_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Starts every test with two categories of five metrics in all, none of them placed under a
// driver. The helpers read the category afresh from the store at each call, so they show what a
// route saved and not what it answered.
class Structure : public StructureServer {
 protected:
  void SetUp() override {
    StructureServer::SetUp();
    // Places in "seq" order: 0 Growth (id 7), 1 Risk (id 3).
    Store(Category(3, "RISK", 20, {Bm("BM1", "Loss"), Bm("BM2", "Loss"), Bm("BM3", "Fraud")}));
    Store(Category(7, "GROW", 10, {Bm("BM4", "Sales"), Bm("BM5", "Fees")}));
  }
  // One value per metric in stored order, so for category 3 the places stand for BM1, BM2 and BM3.
  static std::vector<int64_t> Orders(int id) {
    std::vector<int64_t> out;
    for (const auto& m : Stored(id).BusinessMetric) out.push_back(m.OrderIndex);
    return out;
  }
  static std::vector<std::string> Drivers(int id) {
    std::vector<std::string> out;
    for (const auto& m : Stored(id).BusinessMetric) out.push_back(m.BDId);
    return out;
  }
  // Builds the body of "saveposition". An entry carries no metric id, so its place in the list
  // alone says which metric it is for: Position(3, {"P2", "P1"}) means P2 for BM1 and P1 for BM2.
  // The ids go in unescaped and must hold no quotes or backslashes.
  static std::string Position(int id, const std::vector<std::string>& bdids) {
    std::string list;
    for (const auto& b : bdids) list += std::string(list.empty() ? "" : ",") + "{\"BDId\":\"" + b + "\"}";
    return "{\"BusinessDriver\":{\"Id\":" + std::to_string(id) + ",\"BusinessMetric\":[" + list + "]}}";
  }
};

TEST_F(Structure, OrderMovesEveryMetricOfTheDescriptionInItsSectionWithOneRecordEach) {
  // Only the first item finds metrics: section 1 is category 3, where BM1 and BM2 share "Loss",
  // hence two audit records from one item. Section 0 has no "Loss", section 2 lies past the last
  // category, and "fees" differs from "Fees" in letter case. These three are passed over without
  // an error or a record.
  const M r = Send("saveorderdata",
                   R"([{"SectionIndex":1,"Description":"Loss","OrderIndex":5},
                       {"SectionIndex":0,"Description":"Loss","OrderIndex":9},
                       {"SectionIndex":2,"Description":"Fees","OrderIndex":9},
                       {"SectionIndex":0,"Description":"fees","OrderIndex":9}])");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  EXPECT_EQ(Orders(3), (std::vector<int64_t>{5, 5, 0}));
  EXPECT_EQ(Orders(7), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(NewAudits(), (std::vector<Audit>{{"Update Business Metric", "OrderIndex", "0", "5"},
                                             {"Update Business Metric", "OrderIndex", "0", "5"}}));
  // Every category answered, in "seq" order.
  const auto data = r.Get("Data").Items();
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].AsM().GetInt("Id"), 7);
  EXPECT_EQ(data[1].AsM().GetInt("Id"), 3);
  EXPECT_EQ(data[1].AsM().Get("BusinessMetric").Items()[0].AsM().GetInt("OrderIndex"), 5);
}

TEST_F(Structure, AnEmptyOrderListSavesNothingAndAnswersEveryCategory) {
  // Whole rows are compared as JSON, so even a save that moved nothing but a date would show.
  const auto before = AppRows("BusinessDriverL1");
  const M r = Send("saveorderdata", "[]");
  ASSERT_FALSE(r.Get("IsError").Bool());
  EXPECT_EQ(r.Get("Data").Len(), 2u);
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), toolkit::Jsonify(Value(before)));
  EXPECT_TRUE(NewAudits().empty());
}

TEST_F(Structure, DescriptionIsSavedAndAuditedAlsoWhenUnchanged) {
  const auto before = Stored(7).UpdatedDate;
  // The description equals the stored one, yet the save still writes the record with the same text
  // before and after, and moves the date. The posted name is dropped, since this route takes over
  // the description only.
  M r = Send("savebd1", R"({"BusinessDriver":{"Id":7,"Description":"About GROW","Name":"ignored"}})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  const auto c = Stored(7);
  EXPECT_EQ(c.Name, "Category GROW");
  EXPECT_TRUE(before.Before(c.UpdatedDate));
  r = Send("savebd1", R"({"BusinessDriver":{"Id":7,"Description":"New text"}})");
  EXPECT_EQ(Stored(7).Description, "New text");
  EXPECT_EQ(NewAudits(), (std::vector<Audit>{{"Update Business Driver L1", "Description", "About GROW", "About GROW"},
                                             {"Update Business Driver L1", "Description", "About GROW", "New text"}}));
}

TEST_F(Structure, AnUnknownCategoryOrABodyWithoutItsIdWritesNothing) {
  const auto before = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  for (const char* route : {"savebd1", "saveposition"}) {
    // The message is pinned for the unknown id alone. The bodies below, without an id, without the
    // "BusinessDriver" wrapper or with an array in place of an object, need only give an error.
    M r = Send(route, R"({"BusinessDriver":{"Id":99,"Description":"x"}})");
    EXPECT_TRUE(r.Get("IsError").Bool()) << route;
    EXPECT_NE(r.GetString("Message").find("Not found"), std::string::npos) << r.GetString("Message");
    for (const char* body : {R"({"BusinessDriver":{"Description":"x"}})", R"({"Description":"x"})", "[1]"}) {
      r = Send(route, body);
      EXPECT_TRUE(r.Get("IsError").Bool()) << route << " " << body;
    }
  }
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), before);
  EXPECT_TRUE(NewAudits().empty());
}

TEST_F(Structure, WholeCategoriesAreUpsertedAsPostedWithoutAudit) {
  // The posted category replaces the stored one as a whole: category 7 held BM4 and BM5 and ends
  // with BM5 alone. Id 12 isn't stored yet and is added. Its body has no date, so a set
  // UpdatedDate must come from the save.
  const M r = Send("savescorecards", R"({"BusinessDrivers":[
      {"Id":7,"Idx":"GROW","Name":"Renamed","Seq":10,"BusinessMetric":[{"Id":"BM5","Description":"Fees"}]},
      {"Id":12,"Idx":"NEW","Name":"Added","Seq":30}]})");
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  EXPECT_EQ(Stored(7).Name, "Renamed");
  ASSERT_EQ(Stored(7).BusinessMetric.size(), 1u);
  EXPECT_EQ(Stored(12).Name, "Added");
  EXPECT_FALSE(Stored(12).UpdatedDate.IsZero());
  EXPECT_TRUE(NewAudits().empty());
}

TEST_F(Structure, PositionsGoByPlaceAndEmptyOrTheWordEmptyClear) {
  Driver("P1", "RISK");
  Driver("P2", "RISK");
  Store(Category(5, "OPS", 30, {Bm("BM6", "a", "P1"), Bm("BM7", "b", "P1"), Bm("BM8", "c", "P1"), Bm("BM9", "d", "P1")}));
  // The same code P1 now stands under both RISK and OPS. A driver is told apart by code and parent
  // together, so these two keep separate lists.
  Driver("P1", "OPS");
  // BM6 is cleared by the word and BM7 by the empty string, while BM8 is given P1 again. BM9 has
  // no entry in the shorter list and keeps its P1.
  const M r = Send("saveposition", Position(5, {"empty", "", "P1"}));
  ASSERT_FALSE(r.Get("IsError").Bool()) << toolkit::Jsonify(Value(r));
  EXPECT_EQ(Drivers(5), (std::vector<std::string>{"", "", "P1", "P1"}));
  Send("saveposition", Position(3, {"P2", "P1"}));
  EXPECT_EQ(Drivers(3), (std::vector<std::string>{"P2", "P1", ""}));
  // The re-mapping ran: metrics under their drivers, in category order.
  const auto lists = DriverLists();
  EXPECT_EQ(lists.at("P1/OPS"), (std::vector<std::string>{"BM8", "BM9"}));
  EXPECT_EQ(lists.at("P1/RISK"), (std::vector<std::string>{"BM2"}));
  EXPECT_EQ(lists.at("P2/RISK"), (std::vector<std::string>{"BM1"}));
}

TEST_F(Structure, ReMappingWithoutPlacedMetricsEmptiesEveryDriver) {
  Driver("P1", "RISK");
  auto q = base_->Ctx->Connection->NewQuery()->From("SummaryBusinessDriver");
  // A stale list from before.
  Store(Category(5, "OPS", 30, {Bm("BM6", "a", "P1")}));
  Driver("P1", "OPS");
  ASSERT_FALSE(Send("remappingsummarybd", "").Get("IsError").Bool());
  EXPECT_EQ(DriverLists().at("P1/OPS"), (std::vector<std::string>{"BM6"}));
  Send("saveposition", Position(5, {"empty"}));
  const auto lists = DriverLists();
  for (const auto& [driver, list] : lists) EXPECT_TRUE(list.empty()) << driver;
  // An emptied driver loses the key altogether. DriverLists reads a missing key and an empty array
  // alike, so the raw rows are checked as well.
  for (const M& row : AppRows("SummaryBusinessDriver")) EXPECT_FALSE(row.Has("BusinessMetrics"));
}

TEST_F(Structure, ADriverOfAnotherCategoryOnlyFailsAndEveryListStays) {
  Driver("P1", "RISK");
  Driver("P9", "GROW");
  Send("saveposition", Position(3, {"P1"}));
  const auto before = DriverLists();
  ASSERT_EQ(before.at("P1/RISK"), (std::vector<std::string>{"BM1"}));
  // P9 exists, but under GROW, and category 3 is RISK, so the pair of code and parent isn't found.
  // The category is saved before the re-mapping and isn't taken back when that fails; the drivers
  // keep their lists because the check comes before their first write.
  const M r = Send("saveposition", Position(3, {"P1", "P9"}));
  EXPECT_TRUE(r.Get("IsError").Bool());
  EXPECT_NE(r.GetString("Message").find("Not found"), std::string::npos) << r.GetString("Message");
  EXPECT_EQ(Drivers(3), (std::vector<std::string>{"P1", "P9", ""}));  // the category is saved
  EXPECT_EQ(DriverLists(), before);
}

TEST_F(Structure, AFailingDriverSaveLeavesEveryDriverAsBefore) {
  Driver("P1", "RISK");
  Driver("P2", "RISK");
  Send("saveposition", Position(3, {"P1", "P2"}));
  const auto before = DriverLists();
  // Swapping P1 and P2 changes both lists, so both drivers have to be saved. Failing the second
  // save leaves one driver already written, which must then be put back; failing every save stops
  // at the first.
  for (auto rule : {failing_store::FailNth("SAVE", "SummaryBusinessDriver", 2),
                    failing_store::FailEvery("SAVE", "SummaryBusinessDriver")}) {
    failing_store::FailOperations fail(rule);
    const M r = Send("saveposition", Position(3, {"P2", "P1"}));
    EXPECT_TRUE(r.Get("IsError").Bool());
    EXPECT_EQ(DriverLists(), before);
  }
}

TEST_F(Structure, ConcurrentReMappingsNeverListAMetricTwice) {
  Driver("P1", "RISK");
  // The list is full before the threads start, so each run has to replace it. A run that appended,
  // or two that mixed their steps, would give more than three ids.
  Send("saveposition", Position(3, {"P1", "P1", "P1"}));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // Each thread logs in with its own browser, as Send would share editor_ between them.
      auto b = Login("sam");
      const auto a = Post(b, "/rud-ev/scorecard/remappingsummarybd", "");
      EXPECT_NE(a.body.find("\"IsError\":false"), std::string::npos) << a.body;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(DriverLists().at("P1/RISK"), (std::vector<std::string>{"BM1", "BM2", "BM3"}));
}

TEST_F(Structure, CategoryZeroIsSavedReorderedAndPositionedLikeAnyOther) {
  // Id 0 is also the value of an unset integer, so a route that took it for a missing id would
  // fail here. With "seq" 1 the category goes in front, which moves GROW to place 1 and RISK to
  // place 2.
  Store(Category(0, "ZERO", 1, {Bm("BM10", "Zero")}));  // place 0
  Driver("PZ", "ZERO");
  EXPECT_FALSE(Send("saveorderdata", R"([{"SectionIndex":0,"Description":"Zero","OrderIndex":4}])").Get("IsError").Bool());
  EXPECT_FALSE(Send("saveposition", Position(0, {"PZ"})).Get("IsError").Bool());
  EXPECT_FALSE(Send("savebd1", R"({"BusinessDriver":{"Id":0,"Description":"Zero text"}})").Get("IsError").Bool());
  const auto c = Stored(0);
  ASSERT_EQ(c.BusinessMetric.size(), 1u);
  EXPECT_EQ(c.BusinessMetric[0].OrderIndex, 4);
  EXPECT_EQ(c.BusinessMetric[0].BDId, "PZ");
  EXPECT_EQ(c.Description, "Zero text");
  EXPECT_EQ(DriverLists().at("PZ/ZERO"), (std::vector<std::string>{"BM10"}));
}

TEST_F(Structure, TwentyConcurrentOrderAndPositionSavesLoseNoChange) {
  std::vector<rudev::BusinessMetric> metrics;
  // Each metric has a description of its own, so an order save changes exactly one of them.
  for (int i = 0; i < 10; ++i) metrics.push_back(Bm("BMC" + std::to_string(i), "M" + std::to_string(i)));
  Store(Category(9, "CONC", 1, metrics));  // place 0
  for (int i = 0; i < 10; ++i) Driver("Q" + std::to_string(i), "CONC");
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    // The loop counter is captured by value, because the loop changes it while the thread may
    // still be reading it.
    threads.emplace_back([&, i] {
      auto b = Login("sam");
      const std::string body = R"([{"SectionIndex":0,"Description":"M)" + std::to_string(i) + R"(","OrderIndex":)" +
                               std::to_string(100 + i) + "}]";
      EXPECT_NE(Post(b, "/rud-ev/scorecard/saveorderdata", body).body.find("\"IsError\":false"), std::string::npos);
    });
    threads.emplace_back([&] {
      // Each posts the whole list of drivers, as the form does.
      auto b = Login("sam");
      std::vector<std::string> bdids;
      for (int j = 0; j < 10; ++j) bdids.push_back("Q" + std::to_string(j));
      Post(b, "/rud-ev/scorecard/saveposition", Position(9, bdids));
    });
  }
  for (auto& t : threads) t.join();
  const auto c = Stored(9);
  ASSERT_EQ(c.BusinessMetric.size(), 10u);
  // Order and position saves change different fields of the same stored category. If two of them
  // read it at once and each wrote it back whole, the later write would undo the earlier. With
  // both kept, metric 3 ends with order 103 and driver Q3.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(c.BusinessMetric[i].OrderIndex, 100 + i) << i;
    EXPECT_EQ(c.BusinessMetric[i].BDId, "Q" + std::to_string(i)) << i;
  }
}

TEST_F(Structure, WithoutTheUpdateRightEveryRouteIsRefusedAndNothingIsWritten) {
  Driver("P1", "RISK");
  // Both tables are copied after the driver is added and before the first post, so the comparison
  // at the end covers all six routes together.
  const auto categories = toolkit::Jsonify(Value(AppRows("BusinessDriverL1")));
  const auto drivers = toolkit::Jsonify(Value(AppRows("SummaryBusinessDriver")));
  // This account can log in but lacks the update right, so the refusal comes from the rights check
  // and not from a missing session.
  auto reader = Login("ann");
  const std::pair<const char*, std::string> posts[] = {
      {"saveorderdata", R"([{"SectionIndex":1,"Description":"Loss","OrderIndex":5}])"},
      {"savebd1", R"({"BusinessDriver":{"Id":7,"Description":"x"}})"},
      {"savescorecards", R"({"BusinessDrivers":[{"Id":7,"Name":"x"}]})"},
      {"saveposition", Position(3, {"P1"})},
      {"remappingsummarybd", ""},
      {"savebusinessmetrics", R"({"Id":7,"BusinessMetric":[]})"}};
  for (const auto& [route, body] : posts) {
    const M r = SendAs(reader, route, body);
    EXPECT_TRUE(r.Get("IsError").Bool()) << route;
    EXPECT_EQ(r.GetString("Message"), "Access denied") << route;
  }
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("BusinessDriverL1"))), categories);
  EXPECT_EQ(toolkit::Jsonify(Value(AppRows("SummaryBusinessDriver"))), drivers);
  EXPECT_TRUE(NewAudits().empty());
}

}  // namespace
}  // namespace rudev_scorecard_test
