// The in-memory collection engine: commands, runs, the sorter and the join.
#include <gtest/gtest.h>

#include "flocq/flocq.h"
#include "toolkit/json.h"

namespace ft {
struct Item {
  std::string Name;
  int Qty = 0;
};
PXQ_RECORD(ft, Item, (Name)(Qty))
}  // namespace ft

namespace {

using toolkit::Value;

// Gives an absent Value when `v` holds no Item. Any name other than "Name" selects Qty.
Value Field(const Value& v, const std::string& name) {
  const ft::Item* it = v.As<ft::Item>();
  if (!it) return Value();
  return name == "Name" ? Value(it->Name) : Value(it->Qty);
}

TEST(FlocqTest, GroupCollectsValuesPerKey) {
  std::vector<ft::Item> items{{"a", 1}, {"b", 2}, {"a", 3}};
  auto f = flocq::From(Value(&items));
  f.Group([](const Value& v) { return Field(v, "Name"); }, [](const Value& v) { return Field(v, "Qty"); }).Exec();
  ASSERT_FALSE(f.Error) << f.Error.Text();
  // The map sorts by key, so this test checks only what each group holds; the next one checks the
  // order.
  std::map<std::string, std::string> groups;
  for (const auto& kv : f.Result->Data().Items()) {
    const flocq::KV* g = kv.As<flocq::KV>();
    ASSERT_TRUE(g);
    groups[g->Key.Str()] = toolkit::Jsonify(g->Value);
  }
  EXPECT_EQ(groups, (std::map<std::string, std::string>{{"a", "[1,3]"}, {"b", "[2]"}}));
  // The collected list is typed after its values: int quantities give "[]int".
  EXPECT_EQ(f.Result->Data().Items()[0].As<flocq::KV>()->Value.TypeName(), "[]int");
}

TEST(FlocqTest, GroupsKeepTheOrderOfFirstAppearanceAndKeyTypes) {
  // First appearances run c, a, b. Sorting by key would give a, b, c, so the expected result tells
  // the two orders apart.
  std::vector<ft::Item> items{{"c", 1}, {"a", 2}, {"c", 3}, {"b", 4}, {"a", 5}};
  auto f = flocq::From(Value(&items));
  f.Group([](const Value& v) { return Field(v, "Name"); }, [](const Value& v) { return Field(v, "Qty"); }).Exec();
  ASSERT_FALSE(f.Error) << f.Error.Text();
  std::vector<std::string> got;
  for (const auto& kv : f.Result->Data().Items()) {
    const flocq::KV* g = kv.As<flocq::KV>();
    ASSERT_TRUE(g);
    got.push_back(g->Key.Str() + "=" + toolkit::Jsonify(g->Value));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"c=[1,3]", "a=[2,5]", "b=[4]"}));

  // Keys written alike but of different types are different groups.
  auto g = flocq::From(Value(&items));
  // Quantities 1 and 2 get the int key 1, while 3, 4 and 5 get the long key 1. Both keys read "1"
  // as text, yet two groups are expected.
  g.Group([](const Value& v) { return Field(v, "Qty").Int() > 2 ? Value(static_cast<long>(1)) : Value(1); },
          [](const Value& v) { return Field(v, "Qty"); })
      .Exec();
  ASSERT_FALSE(g.Error) << g.Error.Text();
  ASSERT_EQ(g.Result->Data().Len(), 2u);
  EXPECT_EQ(toolkit::Jsonify(g.Result->Data().Items()[0].As<flocq::KV>()->Value), "[1,2]");
  EXPECT_EQ(toolkit::Jsonify(g.Result->Data().Items()[1].As<flocq::KV>()->Value), "[3,4,5]");
}

TEST(FlocqTest, SumAndAverage) {
  // The exact total is 6.50004 and the expected sum is 6.5, so the small remainder has to be
  // rounded away. The average is expected from the rounded sum, 6.5 / 3, not from 6.50004 / 3.
  std::vector<double> xs{1, 2.5, 3.00004};
  auto f = flocq::From(Value(&xs));
  f.Sum(nullptr).Avg(nullptr).Exec();
  ASSERT_FALSE(f.Error);
  EXPECT_DOUBLE_EQ(f.Result->Sum, 6.5);
  EXPECT_DOUBLE_EQ(f.Result->Avg, 6.5 / 3);

  // One string among the numbers makes the sum and the average 0 without an error; the two numbers
  // are not added up to 4. The 99 set beforehand shows that the run overwrites an old sum and does
  // not merely leave it alone.
  std::vector<Value> mixed{Value(1), Value("x"), Value(3)};
  auto g = flocq::From(Value(&mixed));
  g.Result->Sum = 99;
  g.Sum(nullptr).Avg(nullptr).Exec();
  EXPECT_FALSE(g.Error);
  EXPECT_EQ(g.Result->Sum, 0);
  EXPECT_EQ(g.Result->Avg, 0);

  // An empty list sums to 0, but its minimum and maximum are absent, since a 0 there could be
  // taken for a real item.
  std::vector<int> none;
  auto e = flocq::From(Value(&none));
  e.Sum(nullptr).Avg(nullptr).Min(nullptr).Max(nullptr).Exec();
  EXPECT_FALSE(e.Error) << e.Error.Text();
  EXPECT_EQ(e.Result->Sum, 0);
  EXPECT_EQ(e.Result->Avg, 0);
  EXPECT_TRUE(e.Result->Min.IsAbsent());
  EXPECT_TRUE(e.Result->Max.IsAbsent());
}

TEST(FlocqTest, MinMaxAndWhere) {
  std::vector<int> xs{3, 1, 2};
  auto f = flocq::From(Value(&xs));
  // Commands run in the order they are queued. Where puts [3,2] in the result, keeping list order,
  // while the Sum after it still adds 3 + 1 + 2 = 6; over the filtered items it would be 5.
  f.Min(nullptr).Max(nullptr).Where([](const Value& v) { return Value(v.Int() > 1); }).Sum(nullptr).Exec();
  ASSERT_FALSE(f.Error);
  EXPECT_EQ(f.Result->Min.Int(), 1);
  EXPECT_EQ(f.Result->Max.Int(), 3);
  EXPECT_EQ(toolkit::Jsonify(f.Result->Data()), "[3,2]");
  EXPECT_EQ(f.Result->Sum, 6);  // where leaves the working list unfiltered
  auto bad = flocq::From(Value(&xs));
  // The predicate must give a bool. The int 1 is not taken as true but makes the run fail.
  bad.Where([](const Value&) { return Value(1); }).Exec();
  EXPECT_TRUE(bad.Error);
}

TEST(FlocqTest, SortInPlace) {
  std::vector<ft::Item> items{{"b", 2}, {"c", 3}, {"a", 1}};
  auto f = flocq::From(Value(&items));
  // From got a pointer to the vector, so sorting rearranges the caller's own items, and the checks
  // read `items` directly.
  f.Sort("desc", [](const Value& v) { return Field(v, "Qty"); }).Exec();
  ASSERT_FALSE(f.Error);
  EXPECT_EQ(items[0].Name, "c");
  EXPECT_EQ(items[2].Name, "a");
  // An empty direction sorts ascending. The same object can be queued and run again after Exec.
  f.Sort("", [](const Value& v) { return Field(v, "Name"); }).Exec();
  EXPECT_EQ(items[0].Name, "a");
  EXPECT_EQ(items[2].Name, "c");
  // The direction is matched without regard to case.
  f.Sort("DESC", [](const Value& v) { return Field(v, "Qty"); }).Exec();
  EXPECT_EQ(items[0].Name, "c");

  auto g = flocq::From(Value(&items));
  // Group replaces the caller's vector with a list of groups as the working data, and the sorter
  // refuses that list. The chain therefore ends with the sorter's own message in Error.
  g.Group([](const Value& v) { return Field(v, "Name"); }, nullptr).Sort("asc", nullptr).Exec();
  EXPECT_EQ(g.Error.Text(), "flocq.NewSorter: data is not pointer of slice");

  // Value(items) holds the vector itself and not a pointer to it, so there is nothing of the
  // caller's to sort in place.
  auto [s, err] = flocq::NewSorter(Value(items), nullptr);
  EXPECT_EQ(err.Text(), "flocq.NewSorter: data is not pointer of slice");
  std::vector<std::string> words{"b", "a"};
  auto [sorter, serr] = flocq::NewSorter(Value(&words), nullptr);
  ASSERT_FALSE(serr);
  // The sorter is driven by hand here. Less(1, 0) asks whether "a" comes before "b", which is true
  // when ascending, and Swap then exchanges the two elements in `words` itself.
  sorter.Direction = "asc";
  EXPECT_TRUE(sorter.Less(1, 0));
  sorter.Swap(0, 1);
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b"}));
}

TEST(FlocqTest, Join) {
  std::vector<int> left{1, 2};
  std::vector<int> right{2, 3};
  auto f = flocq::From(Value(&left));
  // The right side may be passed by value, unlike the data given to From. Without a key callback
  // items match when they are equal, and without a result callback each match becomes a map with
  // "data1" from the left and "data2" from the right.
  f.Join(Value(right), nullptr, nullptr).Exec();
  ASSERT_FALSE(f.Error) << f.Error.Text();
  ASSERT_EQ(f.Result->Data().Len(), 1u);
  toolkit::M pair = f.Result->Data().Items()[0].AsM();
  EXPECT_EQ(pair.Get("data1").Int(), 2);
  EXPECT_EQ(pair.Get("data2").Int(), 2);

  // A join that matches nothing is an error, not an empty result, and an absent right side has a
  // different message.
  std::vector<int> other{7};
  auto g = flocq::From(Value(&left));
  g.Join(Value(other), nullptr, nullptr).Exec();
  EXPECT_EQ(g.Error.Text(), "flocq.join: No match");
  auto h = flocq::From(Value(&left));
  h.Join(Value(), nullptr, nullptr).Exec();
  EXPECT_EQ(h.Error.Text(), "flocq.join: Right side join data is nil");
}

TEST(FlocqTest, JoinWithoutKeyPairsEveryEqualItemInOrder) {
  // Whole items are compared, so {"a", 1} matches {"a", 1} but not {"a", 2}. Following the left
  // order, the first item gives aa1, {"b", 2} gives bb2 once for each of its two equals, "z" gives
  // nothing, and the repeated {"a", 1} gives aa1 again.
  std::vector<ft::Item> left{{"a", 1}, {"b", 2}, {"z", 0}, {"a", 1}};
  std::vector<ft::Item> right{{"b", 2}, {"a", 1}, {"a", 2}, {"b", 2}};
  auto f = flocq::From(Value(&left));
  f.Join(Value(right), nullptr, [](const Value& l, const Value& r) {
     return Value(Field(l, "Name").Str() + Field(r, "Name").Str() + std::to_string(Field(r, "Qty").Int()));
   }).Exec();
  ASSERT_FALSE(f.Error) << f.Error.Text();
  EXPECT_EQ(toolkit::Jsonify(f.Result->Data()), R"(["aa1","bb2","bb2","aa1"])");

  // A callback key still sees every pair, in left then right order.
  std::vector<std::string> seen;
  auto g = flocq::From(Value(&left));
  g.Join(Value(right),
         [&](const Value& l, const Value& r) {
           seen.push_back(Field(l, "Name").Str() + Field(r, "Name").Str());
           return Field(l, "Qty").Int() == Field(r, "Qty").Int();
         },
         nullptr)
      .Exec();
  ASSERT_FALSE(g.Error) << g.Error.Text();
  // Four left items times four right items make 16 calls. By quantity alone, the left items 1, 2,
  // 0 and 1 find 1, 3, 0 and 1 matches, which makes the 5 results.
  EXPECT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.front(), "ab");
  EXPECT_EQ(g.Result->Data().Len(), 5u);
}

TEST(FlocqTest, RunsAndErrors) {
  std::vector<int> xs{1, 2};
  auto f = flocq::From(Value(&xs));
  f.Exec();
  EXPECT_EQ(f.Error.Text(), "Exec: no command");

  // From reports unusable data through Error and still returns an object. Running it replaces that
  // message with the one from Exec, so the first cause has to be read before Exec.
  auto byValue = flocq::From(Value(xs));
  EXPECT_EQ(byValue.Error.Text(), "From: flocq.SliceBase.SetData: data is not pointer of slice");
  byValue.Sum(nullptr).Exec();
  EXPECT_EQ(byValue.Error.Text(), "Exec: Data is empty");

  // A second run starts from what the first left.
  auto g = flocq::From(Value(&xs));
  // Apply makes its results the new working data, so the next run sums 10 + 20 = 30, while the
  // caller's vector keeps 1 and 2.
  g.Apply([](const Value& v) { return Value(v.Int() * 10); }).Exec();
  ASSERT_FALSE(g.Error);
  g.Sum(nullptr).Exec();
  EXPECT_EQ(g.Result->Sum, 30);
  EXPECT_EQ(xs, (std::vector<int>{1, 2}));

  // The queue is emptied also when a command fails, and a later success keeps the error.
  auto h = flocq::From(Value(&xs));
  // Results of mixed types, an int and then a string, make Apply fail. The later sum of 3 shows
  // that the working data is still 1 and 2. Because Error stays set, it cannot tell whether the
  // latest run succeeded.
  h.Apply([](const Value& v) { return v.Int() == 1 ? Value(1) : Value("two"); }).Sum(nullptr).Exec();
  EXPECT_TRUE(h.Error);
  h.Sum(nullptr).Exec();
  EXPECT_TRUE(h.Error);
  EXPECT_EQ(h.Result->Sum, 3);

  auto empty = std::vector<int>{};
  auto a = flocq::From(Value(&empty));
  // With no items a null callback is accepted.
  a.Apply(nullptr).Exec();
  EXPECT_FALSE(a.Error);
  EXPECT_EQ(a.Len(), 0);

  flocq::Flocq c = g.Clone();
  // The clone points to the same Result object, not to a copy of it.
  EXPECT_EQ(c.Result, g.Result);
  EXPECT_EQ(c.Len(), 2);
}

TEST(SliceBaseTest, SetReplacesOrAppends) {
  std::vector<std::string> words{"a"};
  flocq::SliceBase s;
  ASSERT_FALSE(s.SetData(Value(&words)));
  ASSERT_FALSE(s.Set(0, Value("z")));
  // An index equal to the length appends; here 1 is the length of the one-word list. A larger
  // index such as 5, or a value of another type, gives an error that begins with the index.
  ASSERT_FALSE(s.Set(1, Value("y")));
  EXPECT_EQ(words, (std::vector<std::string>{"z", "y"}));
  EXPECT_EQ(s.Set(5, Value("q")).Text().rfind("SliceBase.Set: [5] ", 0), 0u);
  EXPECT_EQ(s.Set(0, Value(3)).Text().rfind("SliceBase.Set: [0] ", 0), 0u);
  EXPECT_EQ(s.Item(1).Str(), "y");
  // Reading past the end gives an absent Value and no error.
  EXPECT_TRUE(s.Item(9).IsAbsent());
  EXPECT_EQ(s.SetData(Value(words)).Text(), "flocq.SliceBase.SetData: data is not pointer of slice");
}

}  // namespace
