// The year structure over HTTP: a year without categories or summary rows gets them from its nearest
// neighbour before the grid reads it; the category list never copies.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "scorecard_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Seeds are placed relative to the current year because the search direction depends on it: a past
// year looks to later years, the current year and future ones look to earlier years. With fixed
// years these tests would change meaning as the calendar moves on.
class YearTest : public ScorecardTest {
 protected:
  // Empties both yearly tables for 51 years, 25 on either side of now. A row left behind by
  // another test could be a nearer neighbour than the seeded one and would be copied in its place,
  // so the cleared span is wider than the years the tests touch (now - 15 to now + 4).
  void SetUp() override {
    const int now = CurrentYear();
    for (int y = now - 25; y <= now + 25; ++y) {
      Clear(YearTable(y, "BusinessDriverL1"));
      Clear(YearTable(y, "SummaryBusinessDriver"));
    }
  }
  // Sends the request and returns the raw answer. It hides the inherited Grid, which takes an
  // answer and gives its rows, so the tests have to write ScorecardTest::Grid for that one.
  static Answer Grid(Browser& b, int year, const std::string& route = "getdata") {
    return Call(b, route, Json(M{{"SCYear", year}, {"Key", Key()}}));
  }
  static duvev::SummaryBusinessDriverModel Summary(const std::string& idx, std::vector<duvev::BusinessMetric> metrics) {
    duvev::SummaryBusinessDriverModel s = duvev::NewSummaryBusinessDriverModel();
    s.Idx = idx;
    s.Name = "Summary " + idx;
    s.BusinessMetrics = metrics;
    return s;
  }
  // Keeps the order of the rows, so comparing the result with a vector checks order and count as
  // well as content.
  static std::vector<std::string> Idxs(const std::vector<M>& rows, const char* key) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.GetString(key));
    return out;
  }
};

TEST_F(YearTest, PastYearCopiesFromTheNearestLaterYear) {
  const int now = CurrentYear();
  // Searching upward from now - 5, the first year with categories is now - 3. The one at now - 1
  // is farther away and must not be mixed in, hence two rows and not three.
  SaveCategory(now - 3, Category(7, "BD7", 2, {Metric("BM1")}));
  SaveCategory(now - 3, Category(8, "BD8", 1));
  SaveCategory(now - 1, Category(9, "BD9", 1));
  Browser b = Login("ann");
  Answer a = Grid(b, now - 5);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  List grid = ScorecardTest::Grid(a);
  ASSERT_EQ(grid.size(), 2u) << a.body;
  EXPECT_EQ(grid[0].AsM().GetString("Idx"), "BD8");  // by seq
  EXPECT_EQ(grid[1].AsM().GetString("Idx"), "BD7");
  // BD7 carries BM1 in the source year, but a copied category arrives with its metric list
  // emptied.
  EXPECT_TRUE(grid[1].AsM().Get("BusinessMetric").Items().empty());
  // The stored rows keep their source ids, 7 and 8. The grid shows them the other way round
  // because it sorts by seq, where BD8 has 1 and BD7 has 2.
  std::vector<M> copied = Rows(YearTable(now - 5, "BusinessDriverL1"));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].GetInt("_id"), 7);
  EXPECT_EQ(copied[1].GetInt("_id"), 8);
  // The source year is left as it was.
  EXPECT_EQ(Rows(YearTable(now - 3, "BusinessDriverL1"))[0].Get("businessmetric").Items().size(), 1u);
}

TEST_F(YearTest, CurrentAndFutureYearsCopyFromTheNearestEarlierYear) {
  const int now = CurrentYear();
  SaveCategory(now - 2, Category(1, "OLD", 1));
  SaveCategory(now - 1, Category(2, "NEAR", 1));
  SaveCategory(now + 3, Category(3, "LATER", 1));
  Browser b = Login("ann");
  // The first pass stores a copy in now, so for now + 2 the nearest filled earlier year is now
  // itself. It still yields NEAR; LATER at now + 3 is nearer to now + 2 than now - 1 is, but lies
  // in the wrong direction.
  for (int year : {now, now + 2}) {
    List grid = ScorecardTest::Grid(Grid(b, year));
    ASSERT_EQ(grid.size(), 1u) << year;
    EXPECT_EQ(grid[0].AsM().GetString("Idx"), "NEAR") << year;
  }
}

TEST_F(YearTest, CategoriesAndSummaryRowsAreCopiedIndependently) {
  const int now = CurrentYear();
  const int year = now + 1;
  // This year has categories but no summary rows, while now has both. Only the missing kind may be
  // filled: SOURCE must not join OWN.
  SaveCategory(year, Category(1, "OWN", 1));
  SaveSummary(now, Summary("S1", {Metric("BM4")}));
  SaveCategory(now, Category(2, "SOURCE", 1));
  Browser b = Login("ann");
  List grid = ScorecardTest::Grid(Grid(b, year));
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(grid[0].AsM().GetString("Idx"), "OWN");
  std::vector<M> summaries = Rows(YearTable(year, "SummaryBusinessDriver"));
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].GetString("Id"), "S1");
  EXPECT_EQ(summaries[0].Get("BusinessMetrics").Items().size(), 1u);  // summary rows keep their lists
  // The summary row keeps its _id too, so the same id exists in both yearly tables.
  EXPECT_EQ(summaries[0].Get("_id").Str(), Rows(YearTable(now, "SummaryBusinessDriver"))[0].Get("_id").Str());

  // And the other way round: summary rows of its own, categories copied.
  const int other = now + 4;
  SaveSummary(other, Summary("OWNS", {}));
  List copied = ScorecardTest::Grid(Grid(b, other));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].AsM().GetString("Idx"), "OWN");  // from now + 1, the nearest earlier year
  EXPECT_EQ(Idxs(Rows(YearTable(other, "SummaryBusinessDriver")), "Id"), std::vector<std::string>{"OWNS"});
}

TEST_F(YearTest, NothingWithinTheBoundLeavesTheYearEmpty) {
  // With year at now - 15, the seed at year + 10 is still a past year, so its distance alone
  // decides that it is not found.
  const int year = CurrentYear() - 15;
  // A past year searches upward: itself and the nine years after it. The tenth year after is not tested.
  SaveCategory(year + 10, Category(1, "FAR", 1));
  Browser b = Login("ann");
  Answer a = Grid(b, year);
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  ASSERT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Data").Items().empty());
  // A search that finds nothing also writes nothing.
  EXPECT_TRUE(Rows(YearTable(year, "BusinessDriverL1")).empty());

  // One year nearer, it is found.
  SaveCategory(year + 9, Category(2, "NEAR", 1));
  // The same year is asked again: the earlier empty result is not remembered, and the search runs
  // anew.
  EXPECT_EQ(ScorecardTest::Grid(Grid(b, year)).size(), 1u);
}

TEST_F(YearTest, CategoryListMakesNoCopy) {
  const int now = CurrentYear();
  SaveCategory(now - 1, Category(5, "BD5", 1, {Metric("BM1")}));
  Browser b = Login("ann");
  // The neighbour at now - 1 would serve as a source for getdata. This route must answer an empty
  // list and leave the table of now empty.
  Answer empty = Grid(b, now, "getscdataname");
  EXPECT_FALSE(empty.json.AsM().Get("IsError").Bool()) << empty.body;
  EXPECT_TRUE(empty.json.AsM().Get("Data").Items().empty()) << empty.body;
  EXPECT_TRUE(Rows(YearTable(now, "BusinessDriverL1")).empty());

  Answer listed = Grid(b, now - 1, "getscdataname");
  List rows = listed.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 1u) << listed.body;
  EXPECT_EQ(rows[0].AsM().GetString("Idx"), "BD5");
  EXPECT_EQ(rows[0].AsM().GetString("Name"), "Category BD5");
  EXPECT_EQ(rows[0].AsM().GetInt("Id"), 5);
  EXPECT_TRUE(rows[0].AsM().Get("BusinessMetric").IsNil());  // only the code and the name are read
}

TEST_F(YearTest, TwoRequestsForOneEmptyYearLeaveNoDuplicates) {
  const int now = CurrentYear();
  // Five rows make a partial or doubled copy visible as a count other than 5.
  for (int i = 1; i <= 5; ++i) SaveCategory(now - 1, Category(i, "C" + std::to_string(i), i));
  SaveSummary(now - 1, Summary("S1", {}));
  Browser first = Login("ann");
  Browser second = Login("ann");
  // std::launch::async puts each request on its own thread, and each has its own browser so they
  // share no client state. The lambdas capture by reference, which holds because the futures are
  // declared after the browsers and finish before those are destroyed.
  auto one = std::async(std::launch::async, [&] { return Grid(first, now + 1); });
  auto two = std::async(std::launch::async, [&] { return Grid(second, now + 1); });
  EXPECT_EQ(ScorecardTest::Grid(one.get()).size(), 5u);
  EXPECT_EQ(ScorecardTest::Grid(two.get()).size(), 5u);
  // Read only after both get() calls, when neither request can still be writing.
  EXPECT_EQ(Rows(YearTable(now + 1, "BusinessDriverL1")).size(), 5u);
  EXPECT_EQ(Rows(YearTable(now + 1, "SummaryBusinessDriver")).size(), 1u);
}

}  // namespace
}  // namespace duvev_scorecard_test
