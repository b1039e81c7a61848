// The ordered form of index keys against the order of sort keys, and the sorted blocks of entries
// against an ordered set.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <set>

#include "docstore/engine.h"
#include "docstore/index_entries.h"
#include "docstore/value.h"

namespace docstore {
namespace {

// Fills only the type tag and the two strings, leaving the other members at their defaults. It
// serves the types this list builds without a factory of their own, such as undefined, symbol,
// code, binary and regex.
Value Typed(Type t, std::string s = "", std::string opt = "") {
  Value v;
  v.type = t;
  v.s = std::move(s);
  v.opt = std::move(opt);
  return v;
}
// The sixteen bytes in s are zero whatever d is, so two decimals made here differ in d alone.
Value Decimal(double d) {
  Value v = Typed(Type::kDecimal, std::string(16, '\0'));
  v.d = d;
  return v;
}
// The cast keeps the bits: Stamp(uint64_t(1) << 63) holds a negative i, so a signed and an
// unsigned reading order it differently against Stamp(1).
Value Stamp(uint64_t x) {
  Value v = Typed(Type::kTimestamp);
  v.i = int64_t(x);
  return v;
}

// Values of every type, with the edges of their order: numbers of every type about 2^53 and 2^63, -0,
// NaN, infinities; strings with zero bytes and prefixes of one another; documents and arrays that differ
// in a name, a type, a value or a length; undefined at the top and inside.
std::vector<Value> Values() {
  // From 2^53 on a double no longer holds every integer: big + 1 turned into a double rounds back
  // to big, so a comparison made through doubles would call the two equal.
  const int64_t big = int64_t(1) << 53;
  // Positions matter: the two-field test picks entries 5, 33, 36 and 60 by index, so a value added
  // before one of them changes what that test covers. Add new ones at the end.
  std::vector<Value> v = {
      Typed(Type::kMinKey), Typed(Type::kMaxKey), Value::Missing(), Value::Null(), Typed(Type::kUndefined),
      Value::Int32(0), Value::Int32(-1), Value::Int32(1), Value::Int64(7), Value::Double(7.0), Value::Double(7.5),
      Value::Double(-0.0), Value::Double(0.0), Value::Double(std::nan("")), Value::Double(INFINITY),
      Value::Double(-INFINITY), Value::Int64(big), Value::Int64(big + 1), Value::Double(double(big)),
      Value::Double(double(big) + 2), Value::Int64(INT64_MAX), Value::Int64(INT64_MAX - 1), Value::Int64(INT64_MIN),
      Value::Int64(INT64_MIN + 1), Value::Double(9223372036854775808.0), Value::Double(-9223372036854775808.0),
      Value::Double(9223372036854774784.0), Value::Double(1e300), Value::Double(-1e-300), Decimal(7.0), Decimal(2.5),
      Value::String(""), Value::String("a"), Value::String(std::string("a\0", 2)), Value::String(std::string("a\0b", 3)),
      Value::String(std::string("a\x01", 2)), Value::String("ab"), Value::String("b"), Value::String("\xff"),
      Typed(Type::kSymbol, "a"), Typed(Type::kCode, "a"), Typed(Type::kCode, "ab"),
      Value::ObjectId(std::string(12, '\x01')), Value::ObjectId(std::string(11, '\x01') + '\x02'),
      Value::Bool(false), Value::Bool(true), Value::Date(-5), Value::Date(0), Value::Date(1700000000000),
      Stamp(1), Stamp(uint64_t(1) << 63), Typed(Type::kBinary, "ab", "\x00"), Typed(Type::kBinary, "b", "\x00"),
      Typed(Type::kBinary, "ab", "\x05"), Typed(Type::kBinary, "ac", "\x00"), Typed(Type::kRegex, "a", "i"),
      Typed(Type::kRegex, "a", ""), Typed(Type::kRegex, "ab", ""), Typed(Type::kDBPointer, "c", std::string(12, 'x')),
      Value::Doc(), Value::Doc({{"a", Value::Int32(1)}}), Value::Doc({{"a", Value::Double(1.0)}}),
      Value::Doc({{"a", Value::Int32(2)}}), Value::Doc({{"b", Value::Int32(1)}}), Value::Doc({{"a", Value::String("1")}}),
      Value::Doc({{"a", Value::Int32(1)}, {"b", Value::Null()}}), Value::Doc({{"a", Typed(Type::kUndefined)}}),
      Value::Doc({{"a", Value::Null()}}), Value::Doc({{std::string("a\0", 2), Value::Int32(1)}}),
      Value::Array(), Value::Array({{"0", Value::Int32(1)}}), Value::Array({{"0", Value::Int32(1)}, {"1", Value::Int32(2)}}),
      Value::Array({{"0", Value::String("x")}}), Value::Array({{"0", Value::Array({{"0", Value::Int32(1)}})}}),
      Value::Array({{"0", Typed(Type::kMinKey)}}),
  };
  // Code with scope keeps its text in s and the fields of its scope in kids, so it can't be made
  // by Typed alone.
  Value scope = Typed(Type::kCodeWScope, "f");
  scope.kids = std::make_shared<Fields>(Fields{{"x", Value::Int32(1)}});
  v.push_back(scope);
  return v;
}

// std::string::compare promises only the sign of its result, so results are reduced to -1, 0 or 1
// before they are compared.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

std::string Form(const Value& v, bool last) {
  std::string k;
  AppendOrderedKey(k, v, last);
  return k;
}

TEST(OrderedKeyTest, FormsCompareAsSortKeysDoEitherForm) {
  const std::vector<Value> values = Values();
  for (bool last : {false, true})
    for (const Value& a : values)
      for (const Value& b : values) {
        // The loops take each pair both ways round and each value with itself. Where CompareKeys
        // gives 0, the two forms must be the same bytes.
        const std::string ka = Form(a, last), kb = Form(b, last);
        ASSERT_EQ(Sign(ka.compare(kb)), Sign(SortOrder::CompareKeys(a, b)))
            << ToText(a) << " against " << ToText(b) << (last ? " (last)" : "");
        // A form that isn't last has more bytes after it, so it must not begin another value's
        // form. If "a" were written bare and followed by a field "c", the key "ac" would sort
        // after one starting with "ab", though "a" is below "ab".
        if (!last && ka != kb) {
          ASSERT_NE(kb.compare(0, ka.size(), ka), 0) << ToText(a) << " is a prefix of " << ToText(b);
        }
      }
}

TEST(OrderedKeyTest, KeysOfTwoFieldsCompareFieldByFieldAndTheFirstFieldIsFound) {
  const std::vector<Value> values = Values();
  for (const Value& a1 : values)
    for (const Value& b1 : values)
      for (const Value* a2 : {&values[5], &values[33], &values[60]})
        for (const Value* b2 : {&values[5], &values[36], &values[60]}) {
          // The second fields are Int32(0) at 5, "a" with a zero byte at 33, "ab" at 36 and {a: 1}
          // at 60. They can thus be equal, differ in type, or be strings that share their first
          // letter.
          const Value ka[] = {a1, *a2}, kb[] = {b1, *b2};
          const std::string x = OrderedKey(ka, 2), y = OrderedKey(kb, 2);
          int want = SortOrder::CompareKeys(a1, b1);
          if (!want) want = SortOrder::CompareKeys(*a2, *b2);
          ASSERT_EQ(Sign(x.compare(y)), Sign(want)) << ToText(a1) << "," << ToText(*a2) << " against " << ToText(b1) << ","
                                                    << ToText(*b2);
          // The first of two fields has to take exactly the bytes of the form that isn't last,
          // which is what lets that form serve as a probe below.
          ASSERT_EQ(OrderedFirstFieldSize(x, 2), Form(a1, false).size()) << ToText(a1);
          // A probe of the first field alone matches exactly the keys whose first field is equal.
          ASSERT_EQ(CompareOrdered(x, Form(b1, false), true), Sign(SortOrder::CompareKeys(a1, b1)));
        }
}

TEST(OrderedKeyTest, RanksOfFirstFields) {
  for (const Value& v : Values()) {
    // Undefined is expected to report INT32_MIN in place of a type rank, so the check of the
    // starting byte leaves it out.
    int want = v.type == Type::kUndefined ? INT32_MIN : TypeRank(v.type);
    EXPECT_EQ(OrderedKeyRank(Form(v, true)), want) << ToText(v);
    if (want != INT32_MIN) { EXPECT_EQ(Form(v, true)[0], OrderedRankStart(want)) << ToText(v); }
  }
}

// Random insertions and removals, short keys and long ones, against a set of (key, ref): the same entries
// in the same order both ways, and the same lower bounds.
TEST(IndexEntriesTest, AgreesWithAnOrderedSet) {
  std::mt19937 rng(7);
  IndexEntries entries;
  std::set<std::pair<std::string, uint32_t>> want;
  auto key = [&] {
    // Three keys in four have 1 to 6 letters, the rest 1 to 30. With only three letters to draw
    // from, duplicates and shared prefixes are common.
    std::string k(1 + rng() % (rng() % 4 ? 6 : 30), 'a');
    for (char& c : k) c = char('a' + rng() % 3);
    return k;
  };
  IndexEntries::KeyRoom room;
  // A failed ASSERT in here returns from the lambda only; the test is marked failed but goes on.
  auto check = [&] {
    ASSERT_EQ(entries.size(), want.size());
    auto w = want.begin();
    for (auto p = entries.begin(); p != entries.end(); p = entries.Next(p), ++w) {
      ASSERT_EQ(entries.Key(p, room), w->first);
      ASSERT_EQ(entries.Ref(p), w->second);
    }
    auto r = want.rbegin();
    for (auto p = entries.end(); p != entries.begin(); ++r) {
      // end() holds no entry, so the walk steps back before it reads.
      p = entries.Prev(p);
      ASSERT_EQ(entries.Key(p, room), r->first);
    }
    for (int k = 0; k < 50; ++k) {
      std::string probe = key().substr(0, 1 + rng() % 3);
      auto p = entries.LowerBound(IndexEntries::Probe{probe, true, false});
      // Zero is the lowest ref, so this pair sorts before every entry whose key equals the probe.
      auto first = want.lower_bound({probe, 0});
      ASSERT_EQ(p == entries.end(), first == want.end());
      if (first != want.end()) { ASSERT_EQ(entries.Key(p, room), first->first); }
      // With the last flag set the bound lies past all keys that begin with the probe. For keys
      // "ab", "abc" and "b" and the probe "ab", p is at "ab" and q at "b".
      auto q = entries.LowerBound(IndexEntries::Probe{probe, true, true});
      auto after = first;
      while (after != want.end() && after->first.compare(0, probe.size(), probe) == 0) ++after;
      ASSERT_EQ(q == entries.end(), after == want.end());
      if (after != want.end()) { ASSERT_EQ(entries.Key(q, room), after->first); }
    }
  };
  // A build in order first, then changes.
  for (int k = 0; k < 3000; ++k) want.insert({key(), uint32_t(rng() % 500)});
  // The set yields entries sorted by key and then ref, with duplicates already dropped.
  for (const auto& [k, r] : want) entries.Append(k, r);
  check();
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < 1500; ++k) {
      std::pair<std::string, uint32_t> e{key(), uint32_t(rng() % 500)};
      if (rng() % 2) {
        // An entry is the pair of key and ref, so one key may occur with several refs. Insert must
        // report true only for a new pair, and Erase only for one that was present.
        ASSERT_EQ(entries.Insert(e.first, e.second), want.insert(e).second);
      } else {
        ASSERT_EQ(entries.Erase(e.first, e.second), want.erase(e) == 1);
      }
    }
    check();
  }
  // Removing the smallest entry each time drains the blocks from the front, and the last check
  // then runs on an empty container, where every lower bound must be end().
  while (!want.empty()) {
    auto e = *want.begin();
    ASSERT_TRUE(entries.Erase(e.first, e.second));
    want.erase(want.begin());
  }
  check();
}

}  // namespace
}  // namespace docstore
