/*
 * Pins how values wrapped in toolkit::Value are tested for emptiness, compared, searched, changed
 * as lists, asked for their id and converted to texts and numbers. The way a value is wrapped
 * matters: a pointer lets a call change the caller's own object, and swapping the operands of a
 * comparison can change its answer. Calls that find nothing answer with an absent value, an index
 * of -1 or an empty name, while failures come back as an error or a false flag beside the value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "toolkit/decimal_texts.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"

using toolkit::Value;

TEST(IsNilOrEmpty, Table) {
  std::string emptyText;
  std::string text = "x";
  // Wrapped directly, this nil pointer does not count as empty; wrapped by its address, it does.
  // The table holds both cases.
  std::shared_ptr<fx::Inner> nilRec;
  fx::Inner filled{"b", 0};
  struct {
    Value v;
    bool empty;
    const char* what;
  } cases[] = {
      {Value(), true, "absent"},
      {Value(false), true, "false"},
      {Value(0), true, "zero"},
      {Value(0.0), true, "float zero"},
      {Value(std::nan("")), false, "nan"},
      {Value(""), true, "empty text"},
      {Value(toolkit::List{}), true, "empty list"},
      {Value(toolkit::M()), true, "empty map"},
      {Value(fx::Inner{}), true, "record with empty public fields"},
      {Value(filled), false, "record with a field set"},
      {Value(acl::User{}), false, "record holding a time field"},
      {Value(nilRec), false, "nil pointer to record"},
      {Value(toolkit::Time()), false, "zero time"},
      {Value(fx::Empty{}), false, "record without public fields"},
      {Value(&emptyText), true, "pointer to empty text"},
      {Value(&text), false, "pointer to text"},
      {Value(&nilRec), true, "pointer to nil pointer"},
  };
  // A non-public field must not make a record count as filled.
  fx::Base withPrivate;
  withPrivate.hidden = 3;
  EXPECT_TRUE(toolkit::IsNilOrEmpty(Value(withPrivate)));
  for (const auto& c : cases) EXPECT_EQ(toolkit::IsNilOrEmpty(c.v), c.empty) << c.what;
}

// Operand order matters: 2.5 equals "2.5", but "2.5" does not equal 2.5, whose text form is
// "2.500000". Two texts compare as texts, so "10" is below "9". Numbers 1e-11 apart still count as
// equal, and a record compares equal to 0 whatever its fields hold. An empty or unknown operator
// gives false, even for equal operands, while "eq" works without its dollar sign.
TEST(Compare, Table) {
  toolkit::Time t1 = toolkit::Time::Date(2018, 1, 2, 10, 0, 0);
  // The same instant shown one hour further east; the comparisons must go by the instant, not by
  // the clock reading.
  toolkit::Time t1Other = t1.In(3600, "CET");
  struct {
    Value a, b;
    const char* op;
    bool want;
  } cases[] = {
      {Value(5), Value("5"), "$eq", true},
      {Value("5"), Value(5), "$eq", true},
      {Value("10"), Value("9"), "$lt", true},
      {Value(0.30000000001), Value(0.3), "$eq", true},
      {Value("2.5"), Value(2.5), "$eq", false},
      {Value(2.5), Value("2.5"), "$eq", true},
      {Value::NumberText("3"), Value(3), "$eq", true},
      {Value(fx::Point{7}), Value(0), "$eq", true},
      {Value(t1), Value(t1Other), "$eq", true},
      {Value(t1), Value(t1Other), "$lte", true},
      {Value(t1), Value(t1Other), "$gte", true},
      {Value(t1), Value(t1Other), "$ne", false},
      {Value("2018-01-02T00:00:00Z"), Value(t1), "$lt", true},
      {Value("not a date"), Value(t1), "$lt", true},
      {Value(true), Value(false), "$lt", false},
      {Value(true), Value("true"), "$eq", false},
      {Value(true), Value(true), "eq", true},
      {Value(1), Value(1), "", false},
      {Value(std::nan("")), Value(1), "$ne", true},
      {Value(std::nan("")), Value(1), "$eq", false},
      {Value("ab"), Value("abc"), "$lt", true},
      {Value(3), Value(2), "$gte", true},
      {Value(3), Value(2), "$foo", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toolkit::Compare(c.a, c.b, c.op), c.want)
        << c.a.TypeName() << " " << c.op << " " << c.b.TypeName() << " " << toolkit::ToString(c.a);
}

TEST(Members, HasMemberAndIndex) {
  Value list(std::vector<std::string>{"1", "2"});
  EXPECT_TRUE(toolkit::HasMember(list, Value(2)));
  // The number 2 matches the text "2", so members are found across types; the index counts from 0.
  EXPECT_EQ(toolkit::MemberIndex(list, Value(2)), std::make_pair(true, int64_t(1)));
  EXPECT_EQ(toolkit::MemberIndex(Value("x"), Value(2)), std::make_pair(false, int64_t(-1)));
  EXPECT_FALSE(toolkit::HasMember(Value(5), Value(5)));
}

TEST(Slices, ItemsSetItemAndEmptyElement) {
  std::vector<short> shorts{1, 2};
  // Items come out widened: short as int, float as float64, long as int64.
  EXPECT_EQ(toolkit::SliceItem(Value(shorts), 1).TypeName(), "int");
  EXPECT_EQ(toolkit::SliceItem(Value(std::vector<float>{1.5f}), 0).TypeName(), "float64");
  EXPECT_EQ(toolkit::SliceItem(Value(std::vector<long>{4}), 0).TypeName(), "int64");
  // An index just past the end gives an absent value, not a failure, and so does a value that is
  // not a list.
  EXPECT_TRUE(toolkit::SliceItem(Value(shorts), 2).IsAbsent());
  EXPECT_TRUE(toolkit::SliceItem(Value("x"), 0).IsAbsent());

  std::vector<int> ints{1, 2};
  // A false result means no error. An index past the end appends one item and leaves no gap:
  // writing at 7 in a list of two gives three items, with the 9 at index 2.
  ASSERT_FALSE(toolkit::SliceSetItem(Value(&ints), 7, Value(9)));
  ASSERT_EQ(ints.size(), 3u);
  EXPECT_EQ(ints[2], 9);
  ASSERT_FALSE(toolkit::SliceSetItem(Value(&ints), 0, Value(5)));
  EXPECT_EQ(ints[0], 5);
  std::map<std::string, int> mp;
  EXPECT_EQ(toolkit::SliceSetItem(Value(&mp), 0, Value(1)).Text(),
            "SliceSetItem: object returned is not a slice. It is map map[string]int");
  Value native(toolkit::List{Value(1)});
  // A list held by the Value itself grows without a pointer, and accepts a text beside a number.
  ASSERT_FALSE(toolkit::SliceSetItem(native, 3, Value("x")));
  EXPECT_EQ(native.Len(), 2u);

  // The vectors are empty, so the element has to come from the static element type, widened as in
  // SliceItem.
  EXPECT_EQ(toolkit::GetEmptySliceElement(Value(std::vector<signed char>{})).first.TypeName(), "int");
  EXPECT_EQ(toolkit::GetEmptySliceElement(Value(std::vector<std::string>{})).first.Str(), "");
  EXPECT_EQ(toolkit::GetEmptySliceElement(Value(std::vector<fx::Inner>{})).first.TypeName(), "fx.Inner");
  EXPECT_EQ(toolkit::GetEmptySliceElement(Value(std::vector<std::shared_ptr<fx::Inner>>{})).first.TypeName(),
            "*fx.Inner");
  // For a list of maps the element is a nil map, so a caller cannot take it for one that is ready
  // to fill.
  EXPECT_TRUE(toolkit::GetEmptySliceElement(Value(std::vector<toolkit::M>{})).first.IsNil());
  EXPECT_EQ(toolkit::GetEmptySliceElement(Value(3)).second.Text(), "GetEmptySliceElement: int is not a slice");
}

TEST(IdInfo, NamesFieldsAndTags) {
  EXPECT_EQ(toolkit::IdField(Value(fx::Twin{"a", "b"})), "ID");
  toolkit::M m;
  m.Set("name", "n").Set("_id", 7);
  auto [name, id] = toolkit::IdInfo(Value(m));
  EXPECT_EQ(name, "_id");
  EXPECT_EQ(id.Int(), 7);
  fx::Tagged t{1, 2, "key"};
  // The id is also found through a pointer to the record.
  auto [tn, tv] = toolkit::IdInfo(Value(&t));
  EXPECT_EQ(tn, "Key");
  EXPECT_EQ(tv.Str(), "key");
  EXPECT_EQ(toolkit::IdField(Value("x")), "");
  fx::Outer o;
  // The id field belongs to the embedded Base, so the search has to go into embedded records.
  o.ID = "embedded";
  EXPECT_EQ(toolkit::Id(Value(o)).Str(), "embedded");
  EXPECT_TRUE(toolkit::Id(Value(5)).IsAbsent());
}

TEST(StringToFloat, Table) {
  struct {
    const char* in;
    double v;
    bool ok;
  } cases[] = {{"1e3", 1000, true}, {"-0.5", -0.5, true}, {"abc", 0, false}, {"", 0, false},
               {" 1", 0, false},    {"1.", 1, true},      {".5", 0.5, true}, {"1e", 0, false}};
  // A missing digit on one side of the point is accepted, but an exponent without digits or a
  // leading blank is refused, with the value 0.
  for (const auto& c : cases) {
    auto [v, ok] = toolkit::StringToFloat(c.in);
    EXPECT_EQ(ok, c.ok) << c.in;
    EXPECT_DOUBLE_EQ(v, c.v) << c.in;
  }
  EXPECT_TRUE(std::isinf(toolkit::StringToFloat("-Infinity").first));
  EXPECT_TRUE(std::isnan(toolkit::StringToFloat("NaN").first));
  // Overflow differs from other failures: the flag is false, but the value is infinite instead of
  // 0.
  auto [big, ok] = toolkit::StringToFloat("1e400");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(std::isinf(big));
}

TEST(ToFloat64, DecimalTexts) {
  for (const auto& c : toolkit_test::kDecimalTexts) {
    const double v = toolkit::ToFloat64(Value(std::string(c.text)));
    // -0 equals 0 here, so the sign of a zero is not pinned.
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isfinite(v)) << '"' << c.text << '"';
  }
}

TEST(Conversions, Table) {
  EXPECT_EQ(toolkit::ToString(Value(2.5)), "2.500000");
  EXPECT_EQ(toolkit::ToString(Value(-7)), "-7");
  EXPECT_EQ(toolkit::ToString(Value(true)), "true");
  int five = 5;
  EXPECT_EQ(toolkit::ToString(Value(&five)), "");
  EXPECT_EQ(toolkit::ToString(Value()), "");
  EXPECT_EQ(toolkit::ToString(Value(1e21)), "1000000000000000000000.000000");
  EXPECT_EQ(toolkit::ToString(Value(std::vector<int>{1, 2})), "[1 2]");
  EXPECT_EQ(toolkit::ToString(Value(fx::Inner{"b", 3})), "{b 3}");
  EXPECT_EQ(toolkit::ToString(Value(toolkit::Time::Date(2017, 3, 5, 15, 7, 9))), "2017-03-05 15:07:09 +0000 UTC");

  // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. Without a mode, the fraction
  // is cut off, so 12.9 gives 12.
  EXPECT_EQ(toolkit::ToInt(Value("12.5"), "RoundAuto"), 13);
  EXPECT_EQ(toolkit::ToInt(Value("-12.5"), "RoundAuto"), -13);
  EXPECT_EQ(toolkit::ToInt(Value(12.9)), 12);
  for (const char* s : {"1,000", " 7", "1e5"}) EXPECT_EQ(toolkit::ToInt(Value(s), "RoundAuto"), 0) << s;
  // An exponent can be read here, though "1e5" above gives 0; the two cases differ both in the
  // mode and in having a decimal point.
  EXPECT_EQ(toolkit::ToInt(Value("1.5e3")), 1500);
  EXPECT_EQ(toolkit::ToInt(Value(true)), 0);
  // ToInt reads a Duration as its count, while ToFloat64 gives 0 for the same value.
  EXPECT_EQ(toolkit::ToInt(Value(toolkit::Duration{5})), 5);
  EXPECT_EQ(toolkit::ToInt(Value()), 0);

  // The double nearest to 1.005 lies slightly below it, so two digits give 1.00, not 1.01.
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(1.005), 2, "RoundAuto"), 1);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(2.675), 2, "RoundDown"), 2.67);
  // RoundDown goes towards minus infinity and RoundUp towards plus infinity, so for negative
  // numbers RoundDown moves away from zero.
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(-2.5), 0, "RoundDown"), -3);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(-2.5), 0, "RoundUp"), -2);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(-2.5), 0, "RoundAuto"), -3);
  // Negative digits round to the left of the point: -2 means hundreds, so 1234.5 becomes 1200.
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(1234.5), -2, "RoundAuto"), 1200);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value("3.5e2")), 350);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value("NaN")), 0);
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value(toolkit::Duration{5})), 0);  // a named integer type
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(Value::NumberText("4.5")), 4.5);   // a named text type
  EXPECT_FLOAT_EQ(toolkit::ToFloat32(Value(1.25), 1, "RoundAuto"), 1.3f);
}
