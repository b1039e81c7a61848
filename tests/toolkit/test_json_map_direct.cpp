// MtoStructDirect reads a map into a record without the JSON text where the map allows it: whatever the
// map holds, the record (and the error) must be exactly what MtoStruct's trip through JSON gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace jdirect {

// Runs two conversions of a map into a record side by side and compares what they leave behind,
// field by field. Both start from copies of one prefilled record, so a field that only one of them
// writes shows up as a difference. One test walks a table of named maps, including ones that
// cannot be converted, and the other feeds in pseudo-random numbers. No case states the record it
// expects: MtoStruct's result is the reference, so the tests prove agreement between the two
// functions.
struct Inner {
  std::string A;
};
PXQ_RECORD(jdirect, Inner, (A))

struct Row {
  std::string Name;
  std::string Code;
  // The tag in the field list below gives this field the key renamed_key, so the table tries that
  // key, the same key in capitals, and the plain name Renamed.
  std::string Renamed;
  bool Flag = false;
  double Value = 0;
  double Other = 0;
  // Narrower than Wide on purpose: the table puts 1 << 40 here, which an int64_t holds and a
  // 32-bit int does not.
  int Small = 0;
  int64_t Wide = 0;
  toolkit::Time Period;
  float F32 = 0;
  uint32_t U32 = 0;
  toolkit::ObjectId Id;
  std::vector<std::string> List;
  toolkit::M Extra;
  toolkit::Value Any;
  Inner Nested;
  double Quoted = 0;
  std::string hidden;
};
// The field list with its tags is what the conversions work from. A field added to Row also needs
// an entry here, a non-zero value in Filled and a check in ExpectSame, or a difference in it goes
// unnoticed.
PXQ_RECORD(jdirect, Row,
           (Name)(Code)(Renamed, R"(json:"renamed_key")")(Flag)(Value)(Other)(Small)(Wide)(Period)(F32)(U32)(Id)(List)
           (Extra)(Any)(Nested)(Quoted, R"(json:",string")")(hidden))

}  // namespace jdirect

namespace {

using jdirect::Row;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// A record with every field away from its zero value, so that "left as it was" shows.
Row Filled() {
  Row r;
  r.Name = "before";
  r.Code = "C0";
  r.Renamed = "r0";
  r.Flag = true;
  r.Value = 7.25;
  r.Other = -3;
  r.Small = 11;
  r.Wide = 1LL << 40;
  // The zone has both an offset and a name, so a Period that kept its instant but lost its zone
  // name is still told apart by SameTime.
  r.Period = Time::Date(2020, 5, 6, 7, 8, 9, 0, 3600, "CET");
  r.F32 = 1.5f;
  r.U32 = 9;
  r.Id = toolkit::ObjectId::New();
  r.List = {"x"};
  r.Extra = M{{"k", Value("v")}};
  r.Any = Value("any");
  r.Nested.A = "inner";
  r.Quoted = 2;
  r.hidden = "h";
  return r;
}

// Compares the bytes because == treats 0.0 and -0.0 as equal, and a NaN as unequal even to itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The zone abbreviation is checked in addition to ==, so two times that compare equal but carry
// different zone names count as different.
bool SameTime(const Time& a, const Time& b) { return a == b && a.Abbr() == b.Abbr(); }

// Every field of the two records, bit for bit where bits can differ (signed zeros, zone names).
void ExpectSame(const Row& a, const Row& b, const std::string& what) {
  // Adds the case's name to each failure reported from this function, which would otherwise show
  // only the field that differs.
  SCOPED_TRACE(what);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Code, b.Code);
  EXPECT_EQ(a.Renamed, b.Renamed);
  EXPECT_EQ(a.Flag, b.Flag);
  EXPECT_TRUE(SameBits(a.Value, b.Value)) << a.Value << " vs " << b.Value;
  EXPECT_TRUE(SameBits(a.Other, b.Other)) << a.Other << " vs " << b.Other;
  EXPECT_EQ(a.Small, b.Small);
  EXPECT_EQ(a.Wide, b.Wide);
  EXPECT_TRUE(SameTime(a.Period, b.Period)) << a.Period.String() << " vs " << b.Period.String();
  // Widening a float to double is exact and keeps the sign of zero, so the comparison loses
  // nothing.
  EXPECT_TRUE(SameBits(double(a.F32), double(b.F32)));
  EXPECT_EQ(a.U32, b.U32);
  EXPECT_EQ(a.Id.Hex(), b.Id.Hex());
  EXPECT_EQ(a.List, b.List);
  // Compared through their JSON text, which covers nested content in one step.
  EXPECT_EQ(toolkit::Jsonify(Value(a.Extra)), toolkit::Jsonify(Value(b.Extra)));
  EXPECT_EQ(toolkit::Jsonify(a.Any), toolkit::Jsonify(b.Any));
  // The text alone can hide a change of type: a float64 holding 2 is written like the integer 2.
  // The type name tells them apart.
  EXPECT_EQ(a.Any.TypeName(), b.Any.TypeName());
  EXPECT_EQ(a.Nested.A, b.Nested.A);
  EXPECT_TRUE(SameBits(a.Quoted, b.Quoted));
  EXPECT_EQ(a.hidden, b.hidden);
}

struct Case {
  std::string what;
  M map;
};

TEST(MtoStructDirect, GivesWhatTheTripThroughJsonGives) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Taken once, so both conversions read the same instant from the map.
  const Time now = Time::Now();
  std::vector<Case> cases = {
      {"plain texts, numbers and times",
       M{{"Name", Value("Ann")}, {"Code", Value("K1")}, {"Value", Value(1.5)}, {"Small", Value(int64_t(2024))},
         {"Period", Value(Time::Date(2024, 3, 1))}, {"Flag", Value(false)}}},
      {"keys in another case", M{{"name", Value("lower")}, {"CODE", Value("upper")}, {"vAlUe", Value(2.5)}}},
      {"a tagged name, exactly and in another case", M{{"renamed_key", Value("t")}, {"Renamed", Value("by name")}}},
      {"the tagged name in another case", M{{"RENAMED_KEY", Value("t2")}}},
      {"two keys of one field (the last in byte order wins)", M{{"value", Value(1.0)}, {"Value", Value(2.0)}}},
      {"the same two keys set the other way", M{{"Value", Value(2.0)}, {"value", Value(1.0)}}},
      {"numbers as text", M{{"Value", Value("1.5")}, {"Name", Value("ok")}}},
      {"a number into a text", M{{"Name", Value(3.0)}, {"Code", Value("kept?")}}},
      {"integers into floats",
       M{{"Value", Value(int64_t(9007199254740993))}, {"Other", Value(uint64_t(18446744073709551615ull))}}},
      {"floats into integers", M{{"Small", Value(3.0)}, {"Wide", Value(-0.0)}}},
      {"a fraction into an integer", M{{"Small", Value(3.5)}}},
      {"an integer too large for an int", M{{"Small", Value(int64_t(1) << 40)}, {"Wide", Value(int64_t(-5))}}},
      {"signed zeros and small and large doubles",
       M{{"Value", Value(-0.0)}, {"Other", Value(1e-7)}, {"Wide", Value(int64_t(INT64_MIN))}}},
      {"large doubles", M{{"Value", Value(1e21)}, {"Other", Value(123456789012345678.0)}}},
      {"the marker double", M{{"Value", Value(-1e-9)}, {"Other", Value(5e-324)}}},
      {"NaN in a field", M{{"Value", Value(nan)}, {"Name", Value("lost")}}},
      {"infinity under a key no field takes", M{{"Unknown", Value(inf)}, {"Name", Value("lost too")}}},
      {"missing keys and unknown keys", M{{"Unknown", Value("u")}, {"ChainId", Value("c")}}},
      {"null", M{{"Name", Value()}, {"Value", Value()}, {"Period", Value()}, {"List", Value()}, {"Extra", Value()},
                 {"Any", Value()}}},
      {"nested values", M{{"Nested", Value(M{{"a", Value("deep")}})}, {"Extra", Value(M{{"n", Value(1.0)}})},
                          {"List", Value(List{Value("p"), Value("q")})}, {"Any", Value(M{{"z", Value(2.0)}})}}},
      {"nested value under an unknown key", M{{"Deep", Value(M{{"x", Value(nan)}})}, {"Name", Value("n")}}},
      {"a list of values under an unknown key", M{{"Deep", Value(List{Value(1.0)})}, {"Name", Value("m")}}},
      {"times in zones and with fractions",
       M{{"Period", Value(Time::Date(2024, 2, 29, 23, 59, 59, 123456789, 8 * 3600, "SGT"))}}},
      {"the local now", M{{"Period", Value(now)}}},
      {"the zero time", M{{"Period", Value(Time())}}},
      {"a time of year 10000", M{{"Period", Value(Time::Date(10000, 1, 1))}}},
      {"a time under an unknown key of year 10000", M{{"When", Value(Time::Date(10000, 1, 1))}, {"Name", Value("w")}}},
      {"an offset in seconds", M{{"Period", Value(Time::Date(2024, 1, 1, 0, 0, 0, 0, 3601, "ODD"))}}},
      {"a time into a text and a text into a time",
       M{{"Name", Value(Time::Date(2024, 1, 1))}, {"Period", Value("2024-01-01T00:00:00Z")}}},
      {"a text that is no time", M{{"Period", Value("March")}}},
      {"texts with escapes and other scripts",
       M{{"Name", Value("<a & b> \"q\" \\ \n\t \u00e9\u4e2d \u2028 end")}, {"Code", Value(std::string("nul\0in", 6))}}},
      {"invalid UTF-8", M{{"Name", Value(std::string("bad \xff\xfe byte"))}, {"Code", Value(std::string("\xc3"))}}},
      {"a float32 and an unsigned field", M{{"F32", Value(0.1)}, {"U32", Value(int64_t(7))}}},
      {"an id as its text", M{{"Id", Value(toolkit::ObjectId::New().Hex())}}},
      {"an id", M{{"Id", Value(toolkit::ObjectId::New())}}},
      {"a ,string field", M{{"Quoted", Value("12.5")}}},
      {"a private field's name", M{{"hidden", Value("not set")}, {"Name", Value("set")}}},
      {"booleans", M{{"Flag", Value(false)}, {"Name", Value(true)}}},
      {"a boolean into a number", M{{"Value", Value(true)}}},
      {"a 32-bit float value", M{{"Value", Value(0.1f)}}},
      {"unsigned into integers", M{{"Wide", Value(uint64_t(18446744073709551615ull))}, {"Small", Value(uint64_t(5))}}},
      {"numbers as text into integers", M{{"Small", Value("12")}, {"Wide", Value("x")}, {"Name", Value("n")}}},
      {"null into a nested record and an id", M{{"Nested", Value()}, {"Id", Value()}, {"Flag", Value()}, {"Small", Value()}}},
      {"invalid UTF-8 under an unknown key", M{{"Stray", Value(std::string("\xff"))}, {"Name", Value("s")}}},
      {"a key in another case beside an unknown one of the same letters",
       M{{"NAME", Value("a")}, {"NAMEX", Value("b")}, {"value", Value(int64_t(-4))}}},
      {"a row as the upload posts it",
       M{{"KeyMetricID", Value("BM1")}, {"name", Value("Deposits")}, {"value", Value(1234.5)}, {"other", Value(int64_t(0))},
         {"period", Value(Time::Date(2024, 12, 31))}, {"flag", Value(true)}, {"code", Value("")}, {"Remark", Value()}}},
      {"empty", M()},
      {"absent", M::Nil()},
  };
  for (const Case& c : cases) {
    // The second record is a copy of the first, not another call to Filled, because Filled makes a
    // new Id each time and the two would then differ wherever a map leaves Id alone.
    Row viaJson = Filled(), direct = viaJson;
    const toolkit::Error a = toolkit::MtoStruct(c.map, &viaJson);
    const toolkit::Error b = toolkit::MtoStructDirect(c.map, &direct);
    EXPECT_EQ(bool(a), bool(b)) << c.what;
    // The error texts must match too, so failing for a different reason also counts as a
    // difference.
    EXPECT_EQ(a.Text(), b.Text()) << c.what;
    // Runs after failures as well: whatever was set or left alone before the error has to be the
    // same in both records.
    ExpectSame(viaJson, direct, c.what);
  }
}

// Many doubles and integers, each into a float field and (the integers) an integer field.
TEST(MtoStructDirect, NumbersReadBackBitForBit) {
  // A fixed seed makes every run test the same numbers. It must not be zero, since the shifts and
  // xors below would then yield zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = next();
    double d;
    // Any 64-bit pattern becomes a double this way, so tiny, huge and subnormal values all turn
    // up, not just an even spread over some range.
    std::memcpy(&d, &bits, sizeof d);
    // One pattern in 2048 is an infinity or a NaN, about ten in 20000. They are skipped because
    // the conversions below must succeed; the table covers them.
    if (!std::isfinite(d)) continue;
    // The shift of 0 to 63 bits varies the size of the integer: 0 keeps all 64 bits, while 63
    // leaves only 0 or -1.
    const int64_t n = static_cast<int64_t>(next()) >> (next() % 64);
    // Other takes n into a double, where values beyond 2^53 may round and both paths must round
    // alike. The int32_t cast keeps the low 32 bits so that Small always fits: 4294967301 becomes
    // 5.
    M m{{"Value", Value(d)}, {"Other", Value(n)}, {"Wide", Value(n)}, {"Small", Value(int64_t(int32_t(n)))}};
    Row viaJson = Filled(), direct = viaJson;
    // ASSERT ends the test at the first mismatch, so one fault does not report thousands of times.
    ASSERT_FALSE(toolkit::MtoStruct(m, &viaJson));
    ASSERT_FALSE(toolkit::MtoStructDirect(m, &direct));
    ASSERT_TRUE(SameBits(viaJson.Value, direct.Value)) << d;
    ASSERT_TRUE(SameBits(viaJson.Other, direct.Other)) << n;
    ASSERT_EQ(viaJson.Wide, direct.Wide);
    ASSERT_EQ(viaJson.Small, direct.Small);
  }
}

}  // namespace
