// Filter trees with empty And/Or combinations: what WithoutEmptyCombinations makes of them as data, and
// the records the result selects on the embedded store through the MongoDB driver; an empty "$and" sent
// as it is stays refused by the store.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dalven/dalven.h"
#include "toolkit/json.h"

namespace {

using namespace dalven;
using toolkit::M;
using toolkit::Value;

// The filters as JSON data, to compare trees by content.
std::string AsData(const Filters& fs) {
  toolkit::List items;
  for (const auto& f : fs) items.push_back(f ? Value(*f) : Value());
  return toolkit::Jsonify(Value(items));
}

class EmptyCombinationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-dalven-empty-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    auto [conn, err] = NewConnection("mongo", ConnectionInfo{"embedded:" + folder_ + "/store", "emptytest", "", "", M()});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_FALSE(conn->Connect());
    conn_ = conn;
    for (int i = 1; i <= 4; ++i) {
      auto q = conn_->NewQuery()->From("Rows")->Insert();
      ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(i)}, {"a", Value(i % 2 ? "odd" : "even")}, {"n", Value(i)}})}}));
      q->Close();
    }
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    std::filesystem::remove_all(folder_);
  }

  // The ids the filters select, in order, or the error text.
  std::string Ids(const Filters& fs) {
    auto q = conn_->NewQuery()->From("Rows")->Where(fs)->Order("_id");
    auto [cur, err] = q->Cursor();
    if (err) return "error: " + err.Text();
    std::vector<M> rows;
    if (auto ferr = cur->Fetch(&rows, 0, true)) return "error: " + ferr.Text();
    q->Close();
    std::string out;
    for (const auto& r : rows) out += toolkit::Jsonify(r.Get("_id"));
    return out;
  }

  std::string folder_;
  ConnectionPtr conn_;
};

TEST_F(EmptyCombinationsTest, TreesAndTheRecordsTheySelect) {
  const FilterPtr eqOdd = Eq("a", "odd");
  const FilterPtr nBig = Gte("n", 3);
  const std::string none = AsData({InList("_id", toolkit::List{})});
  struct Case {
    const char* what;
    FilterPtr tree;
    std::string data;  // of the result
    std::string ids;   // selected on the store
  } cases[] = {
      {"And() holds for every record and sends no condition", And(), "[]", "1234"},
      {"Or() holds for none", Or(), none, ""},
      {"Or(And(), Eq) holds for every record", Or(And(), eqOdd), "[]", "1234"},
      {"And(Or(), Eq) holds for none", And(Or(), eqOdd), none, ""},
      {"And(Eq, And()) is Eq", And(eqOdd, And()), AsData({eqOdd}), "13"},
      {"Or(Or(), Eq, Or()) is Eq", Or(Or(), eqOdd, Or()), AsData({eqOdd}), "13"},
      {"an empty And inside an Or inside an And", And(nBig, Or(eqOdd, And(Or(), nBig))), AsData({And(nBig, eqOdd)}), "3"},
      {"a whole tree of empty parts holds for every record", And(And(), Or(And(), Or()), And(And())), "[]", "1234"},
      {"Or of an empty And and nothing else", Or(Or(), And()), "[]", "1234"},
      {"a plain filter", eqOdd, AsData({eqOdd}), "13"},
      {"a tree without empty parts", Or(eqOdd, And(nBig, Ne("n", 4))), AsData({Or(eqOdd, And(nBig, Ne("n", 4)))}), "13"},
      {"a one-member And without empty parts stays", And(nBig), AsData({And(nBig)}), "34"},
  };
  for (const auto& c : cases) {
    Filters got = WithoutEmptyCombinations(c.tree);
    EXPECT_EQ(AsData(got), c.data) << c.what;
    EXPECT_EQ(Ids(got), c.ids) << c.what;
  }
}

TEST_F(EmptyCombinationsTest, TreesWithoutEmptyPartsComeBackAsTheSameFilter) {
  FilterPtr plain = Or(Eq("a", "odd"), And(Gte("n", 3), In("n", 1, 2)));
  Filters got = WithoutEmptyCombinations(plain);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], plain);
  // Parts are never changed in place: the original tree keeps its empty member.
  FilterPtr inner = And();
  FilterPtr outer = And(Eq("a", "odd"), inner);
  WithoutEmptyCombinations(outer);
  Filters subs;
  ASSERT_TRUE(SubFilters(*outer, &subs));
  EXPECT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[1], inner);
}

TEST_F(EmptyCombinationsTest, FiltersTheDriverMustRefuseAreLeftToIt) {
  // A combination whose value holds no filters and a missing filter are never simplified away, even
  // where the rest of the tree would decide it: the whole tree goes to the driver as it is.
  FilterPtr broken = NewFilter("", OpAnd, Value("not filters"));
  for (const FilterPtr& tree : {broken, Or(broken, And()), And(Or(), Eq("a", "odd"), Or(broken)), And(And(), Or(FilterPtr()))}) {
    Filters got = WithoutEmptyCombinations(tree);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], tree);
    EXPECT_EQ(Ids(got).rfind("error: ", 0), 0u) << Ids(got);
  }
  Filters nil = WithoutEmptyCombinations(nullptr);
  ASSERT_EQ(nil.size(), 1u);
  EXPECT_EQ(nil[0], nullptr);
}

TEST_F(EmptyCombinationsTest, AnEmptyAndSentDirectlyIsStillRefused) {
  for (const FilterPtr& f : {And(), Or()}) {
    std::string got = Ids({f});
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
    EXPECT_NE(got.find("$and/$or/$nor must be a nonempty array"), std::string::npos) << got;
  }
}

}  // namespace
