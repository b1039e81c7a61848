// The second mapper variant: its own model types, and "where" of Find as a list of filters.
#include "orm/v1/data_context.h"
#include "store_fixture.h"

namespace ormtest {

// The tests address this record in two ways: the mapper by this type, and the fixture's Stored by
// the name TableName returns, so the two have to agree.
struct Member : orm::v1::ModelBase {
  std::string ID;
  std::string Group;
  int Level = 0;
  std::string TableName() const override { return "Member"; }
  toolkit::Value RecordID() override { return ID; }
};
// Only ID is given an explicit key, "_id". Group and Level carry no tag, and the tests filter and
// sort them as lower-case "group" and "level".
PXQ_RECORD_EMBED(ormtest, Member, (orm::v1::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Group)(Level))

namespace {

using toolkit::M;
using toolkit::Value;

class V1Test : public StoreTest {
 protected:
  // The base SetUp runs first because it opens conn_, on which the mapper is built. The five
  // records then put m0, m1 and m4 in group a, m2 and m3 in group b, each with its index as Level.
  void SetUp() override {
    StoreTest::SetUp();
    ctx_ = orm::v1::New(conn_);
    const char* groups[] = {"a", "a", "b", "b", "a"};
    for (int i = 0; i < 5; ++i) {
      Member m;
      m.ID = "m" + std::to_string(i);
      m.Group = groups[i];
      m.Level = i;
      ASSERT_FALSE(ctx_->Save(m));
    }
  }
  // The ids come back in cursor order, so callers pass "order" to compare them with a fixed list.
  std::vector<std::string> Ids(const M& settings) {
    auto [cur, err] = ctx_->Find(Member{}, settings);
    EXPECT_FALSE(err) << err.Text();
    std::vector<Member> rows;
    if (cur) {
      EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    }
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.ID);
    return ids;
  }
  std::shared_ptr<orm::v1::DataContext> ctx_;
};

TEST_F(V1Test, WhereIsAListOfFiltersThatMustAllHold) {
  Value byLevel(std::vector<std::string>{"level"});
  // An empty list of filters restricts nothing and all five records come back.
  EXPECT_EQ(Ids(M{{"where", Value(dalven::Filters{})}, {"order", byLevel}}),
            (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
  // Group a alone would give m0, m1 and m4; the second filter drops m0, whose level is 0.
  EXPECT_EQ(
      Ids(M{{"where", Value(dalven::Filters{dalven::Eq("group", "a"), dalven::Gte("level", 1)})}, {"order", byLevel}}),
      (std::vector<std::string>{"m1", "m4"}));
  // Group b holds m2 and m3; the limit applies to the ascending order, which leaves m2.
  EXPECT_EQ(Ids(M{{"where", Value(dalven::Filters{dalven::Eq("group", "b")})}, {"order", byLevel}, {"limit", 1}}),
            (std::vector<std::string>{"m2"}));
  // One filter reference (the form of the other variant) is refused.
  auto [cur, err] = ctx_->Find(Member{}, M{{"where", Value(dalven::Eq("group", "a"))}});
  EXPECT_EQ(err.Text(), "[quenmar.orm.DataContext.Find] Setting where is not a filter");
}

TEST_F(V1Test, GetTakesOneFilterAsInTheOtherVariant) {
  Member m;
  // The leading minus sorts downwards: of m2 (level 2) and m3 (level 3) the latter comes first.
  ASSERT_FALSE(ctx_->Get(
      m, M{{"where", Value(dalven::Eq("group", "b"))}, {"order", Value(std::vector<std::string>{"-level"})}}));
  EXPECT_EQ(m.ID, "m3");
  Member none;
  // A value set beforehand shows that a failed lookup leaves the caller's record as it was.
  none.Group = "kept";
  EXPECT_TRUE(ctx_->GetById(none, "zz").Text().ends_with("Not found"));
  EXPECT_EQ(none.Group, "kept");
}

TEST_F(V1Test, SaveOfAnEmptyIdWritesNothing) {
  Member m;
  m.Group = "c";
  toolkit::Error err = ctx_->Save(m);
  // rfind with position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(err.Text().rfind("[quenmar.orm.DataContext.Save] ", 0), 0u) << err.Text();
  // The count is read past the mapper, straight from the driver: still the five records of SetUp.
  EXPECT_EQ(Stored("Member"), 5);
}

}  // namespace
}  // namespace ormtest
