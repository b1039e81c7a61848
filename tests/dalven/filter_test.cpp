// Filters, their constructors and the in-memory matcher.
#include <gtest/gtest.h>

#include "dalven/filter.h"
#include "toolkit/json.h"

namespace {

using dalven::Filters;
using toolkit::M;
using toolkit::Value;

TEST(FilterTest, Constructors) {
  auto in = dalven::In("n", 1, "two");
  EXPECT_EQ(in->Op, "$in");
  EXPECT_EQ(toolkit::Jsonify(in->Value), R"([1,"two"])");
  auto c = dalven::Contains("t", "a", "b");
  EXPECT_EQ(c->Value.TypeName(), "[]string");
  auto a = dalven::And(dalven::Eq("x", 1), dalven::Lte("y", 2));
  EXPECT_EQ(a->Field, "");
  Filters subs;
  ASSERT_TRUE(dalven::SubFilters(*a, &subs));
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[1]->Op, "$lte");
  EXPECT_EQ(dalven::QuoteMeta("a.b*c(d)[e]{f}^$|+?\\"), "a\\.b\\*c\\(d\\)\\[e\\]\\{f\\}\\^\\$\\|\\+\\?\\\\");
}

TEST(MatchTest, MissingFields) {
  M rec{{"y", Value(1)}};
  EXPECT_TRUE(dalven::MatchM(rec, {dalven::Ne("x", 1)}));
  EXPECT_FALSE(dalven::MatchM(rec, {dalven::Eq("x", 1)}));
  EXPECT_TRUE(dalven::MatchM(rec, {dalven::Nin("x", 1)}));
  EXPECT_FALSE(dalven::MatchM(rec, {dalven::In("x", 1)}));
  EXPECT_FALSE(dalven::MatchM(rec, {}));
  EXPECT_FALSE(dalven::MatchM(rec, {dalven::And()}));
}

TEST(MatchTest, GroupsStopAtTheFirstFailure) {
  M rec{{"a", Value(1)}, {"b", Value(2)}};
  EXPECT_FALSE(dalven::MatchM(rec, {dalven::Or(dalven::Eq("a", 5), dalven::Eq("b", 5)), dalven::Eq("a", 1)}));
  EXPECT_TRUE(dalven::MatchM(rec, {dalven::Or(dalven::Eq("a", 5), dalven::Eq("b", 2)), dalven::Eq("a", 1)}));
  EXPECT_FALSE(dalven::MatchM(rec, {dalven::And(dalven::Eq("a", 1), dalven::Eq("b", 3))}));
  EXPECT_TRUE(dalven::MatchM(rec, {dalven::And(dalven::Eq("a", 1), dalven::Gte("b", 2))}));
}

TEST(MatchTest, DottedPaths) {
  M inner{{"b", Value(7)}};
  M rec{{"a", Value(inner)}, {"s", Value("text")}};
  EXPECT_EQ(dalven::CheckValue(rec, dalven::Filter{"a.b", "$eq", Value()}).second.Int(), 7);
  EXPECT_FALSE(dalven::CheckValue(rec, dalven::Filter{"a.c", "$eq", Value()}).first);
  EXPECT_FALSE(dalven::CheckValue(rec, dalven::Filter{"s.x", "$eq", Value()}).first);  // not a map
  rec.Set("a.b", Value(9));
  EXPECT_EQ(dalven::CheckValue(rec, dalven::Filter{"a.b", "$eq", Value()}).second.Int(), 9);
  M withEmpty{{"z", Value(0)}};
  auto [found, v] = dalven::CheckValue(withEmpty, dalven::Filter{"z", "$eq", Value()});
  EXPECT_TRUE(found);
}

TEST(MatchTest, Operators) {
  struct Case {
    Value stored;
    dalven::FilterPtr filter;
    bool want;
  } cases[] = {
      {Value(2), dalven::In("v", 1, 2), true},
      {Value("2"), dalven::In("v", 1, 2), true},
      {Value(3), dalven::In("v", 1, 2), false},
      {Value(2), dalven::NewFilter("v", "$in", Value(2)), false},
      {Value(2), dalven::NewFilter("v", "$nin", Value(2)), true},
      {Value("zzxyzz"), dalven::Contains("v", "abc", "XY"), true},
      {Value("zzxyzz"), dalven::ContainsList("v", {}), false},
      {Value("xA.Cx"), dalven::Contains("v", "a.c"), true},
      {Value("abc"), dalven::Contains("v", "a.c"), false},
      {Value(5), dalven::Contains("v", "5"), false},
      {Value("Abc"), dalven::Startwith("v", "Ab"), true},
      {Value("abc"), dalven::Startwith("v", "Ab"), false},
      {Value("Ab\nc"), dalven::Startwith("v", "Ab"), false},
      {Value("Abc"), dalven::Endwith("v", "bc"), true},
      {Value("a+bc"), dalven::Endwith("v", "+bc"), true},
      {Value("A.b"), dalven::EqualFold("v", "a.B"), true},
      {Value("axb"), dalven::EqualFold("v", "a.b"), false},
      {Value("abc"), dalven::EqualFold("v", "ab"), false},
      {Value(toolkit::List{Value("abc"), Value("AB")}), dalven::EqualFold("v", "ab"), true},
      {Value(toolkit::List{Value("abc")}), dalven::EqualFold("v", "ab"), false},
      {Value(10), dalven::Gte("v", 9.5), true},
      {Value(10), dalven::Lt("v", 9.5), false},
      {Value("b"), dalven::NewFilter("v", "$gt", Value("a")), true},
      {Value(1), dalven::NewFilter("v", "$regex", Value(1)), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dalven::MatchV(c.stored, *c.filter), c.want)
        << toolkit::Jsonify(c.stored) << " " << c.filter->Op << " " << toolkit::Jsonify(c.filter->Value);
}

}  // namespace
