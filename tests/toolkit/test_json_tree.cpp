// The value trees the JSON reader builds: containers, repeated keys, texts that come in pieces or recur,
// and values kept after their tree is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/json.h"

using toolkit::M;
using toolkit::Value;

namespace {

Value Parse(const std::string& text) {
  auto [v, err] = toolkit::ParseJson(text);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

// {"k0":0,...,"k<n-1>":n-1} followed by the extra entries.
std::string Object(int n, const std::string& extra) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return s + extra + "}";
}

TEST(JsonTree, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  // Small maps are searched in order, larger ones through their index: both follow the same rule.
  for (int n : {3, 12, 13, 40}) {
    M m = Parse(Object(n, ",\"k1\":\"again\",\"new\":1,\"k1\":\"last\"")).AsM();
    ASSERT_EQ(m.Len(), static_cast<size_t>(n + 1)) << n;
    EXPECT_EQ(m.Entries()[1].key, "k1");
    EXPECT_EQ(m.Entries()[1].value.Str(), "last") << n;
    EXPECT_EQ(m.Entries().back().key, "new");
    EXPECT_EQ(m.Get("k1").Str(), "last");
    EXPECT_EQ(m.Get("k0").Str(), "0");
    // The parsed map goes on working as any other.
    m.Set("k0", "set").Set("added", true);
    m.Unset("k2");
    EXPECT_EQ(m.Get("k0").Str(), "set");
    EXPECT_TRUE(m.Get("added").Bool());
    EXPECT_FALSE(m.Has("k2"));
    EXPECT_EQ(m.Get("new").Str(), "1");
    EXPECT_EQ(m.Len(), static_cast<size_t>(n + 1));
  }
}

TEST(JsonTree, NestedContainersKeepTheirElementsApart) {
  Value v = Parse(R"({"a":[1,{"b":[],"c":{"d":[2,[3,4]]}},"x"],"e":{},"f":[[],[[]]]})");
  EXPECT_EQ(toolkit::Jsonify(v), R"({"a":[1,{"b":[],"c":{"d":[2,[3,4]]}},"x"],"e":{},"f":[[],[[]]]})");
  EXPECT_EQ(v.AsM().Get("a").Len(), 3u);
  EXPECT_EQ(v.AsM().Get("e").TypeName(), "map[string]interface {}");
  EXPECT_TRUE(v.AsM().Find("e")->AsM().Entries().empty());
}

TEST(JsonTree, TextsWithEscapesAndLongTextsAreWhole) {
  // Escapes make the parser hand texts over in pieces; long texts get a heap part of their own.
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "ab\\n\\u00e9\\\"";
  std::string want;
  for (int i = 0; i < 20000; ++i) want += "ab\n\xc3\xa9\"";
  M m = Parse("{\"" + big + "\":\"" + big + "\",\"s\":\"" + std::string(100, 'y') + "\",\"t\":\"q\\tz\"}").AsM();
  ASSERT_EQ(m.Len(), 3u);
  EXPECT_EQ(m.Entries()[0].key, want);
  EXPECT_EQ(m.Entries()[0].value.Str(), want);
  EXPECT_EQ(m.Get("s").Str(), std::string(100, 'y'));
  EXPECT_EQ(m.Get("t").Str(), "q\tz");
}

TEST(JsonTree, RecurringTextsKeepTheirKind) {
  // Enough short texts for the reader to share recurring ones: a text "7" and a number 7 stay what they are.
  std::string doc = "[";
  for (int i = 0; i < 3000; ++i) doc += std::string(i ? "," : "") + (i % 2 ? "\"7\"" : "7") + ",\"s" + std::to_string(i % 5) + "\"";
  doc += "]";
  Value v = Parse(doc);
  ASSERT_EQ(v.Len(), 6000u);
  for (size_t i = 0; i < 6000; i += 2) {
    const Value& x = v.Items()[i];
    ASSERT_EQ(x.Str(), "7") << i;
    ASSERT_EQ(x.GetSpecial() == toolkit::Special::NumberText, (i / 2) % 2 == 0) << i;
    ASSERT_EQ(v.Items()[i + 1].Str(), "s" + std::to_string((i / 2) % 5));
  }
  EXPECT_EQ(toolkit::Jsonify(v), doc);
}

TEST(JsonTree, ValuesOutliveTheirTree) {
  std::vector<Value> kept;
  {
    std::string doc = "[";
    for (int i = 0; i < 2000; ++i) doc += std::string(i ? "," : "") + "{\"n\":\"t" + std::to_string(i) + "\",\"v\":" + std::to_string(i) + "}";
    doc += "]";
    Value tree = Parse(doc);
    for (size_t i = 0; i < tree.Len(); i += 97) kept.push_back(tree.Items()[i].AsM().Get("n"));
    kept.push_back(tree.Items()[5].AsM().Get("v"));
  }
  ASSERT_EQ(kept.size(), 22u);
  for (size_t j = 0; j + 1 < kept.size(); ++j) EXPECT_EQ(kept[j].Str(), "t" + std::to_string(j * 97));
  EXPECT_EQ(kept.back().Str(), "5");
}

}  // namespace

namespace {

// A text nesting `depth` containers, lists and objects in turn, with a number at the bottom.
std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += (i % 2) ? "{\"k\":" : "[";
    close.insert(0, (i % 2) ? "}" : "]");
  }
  return open + "1" + close;
}

TEST(JsonTree, NestingPastSixtyFourLevelsIsRefusedWhole) {
  struct Case {
    int depth;
    bool refused;
  } cases[] = {{1, false}, {64, false}, {65, true}, {10001, true}, {200000, true}};
  for (const auto& c : cases) {
    for (const std::string& text : {Nested(c.depth), "{\"a\":" + Nested(c.depth - 1) + "}"}) {
      auto [v, err] = toolkit::ParseJson(text);
      EXPECT_EQ(bool(err), c.refused) << c.depth;
      if (c.refused) {
        EXPECT_EQ(err.Text(), toolkit::kJsonTooDeep) << c.depth;
        EXPECT_TRUE(v.IsNil() || v.IsAbsent()) << c.depth;
      }
    }
  }
  // A record decoder refuses it the same way.
  M m;
  EXPECT_EQ(toolkit::Unjson(Nested(65), &m).Text(), toolkit::kJsonTooDeep);
}

}  // namespace
