// Numbers through the JSON reader: exact integers, correctly rounded floats, and what a number that does
// not fit becomes, with numbers kept as texts (the default) and read as floats (as request payloads are).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/record.h"

namespace fxn {
struct Nums {
  int64_t I64 = 0;
  uint64_t U64 = 0;
  int I = 0;
  int8_t I8 = 0;
  uint8_t U8 = 0;
  double F = 0;
  float F32 = 0;
  toolkit::Value Any;
};
PXQ_RECORD(fxn, Nums, (I64)(U64)(I)(I8)(U8)(F)(F32)(Any))
}  // namespace fxn

namespace {

using toolkit::Value;

// Decodes {"<field>": <number>} as Unjson does (numbers as texts) or as a payload is read (floats).
toolkit::Error Decode(const std::string& field, const std::string& number, bool asText, fxn::Nums* out) {
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = asText;
  auto [tree, err] = toolkit::ParseJson("{\"" + field + "\":" + number + "}", opt);
  if (err) return err;
  return toolkit::DecodeValue(tree, toolkit::TypeOf<fxn::Nums>(), out);
}

// The field's value as text ("error" when the decoder refused the number).
std::string Got(const std::string& field, const std::string& number, bool asText) {
  fxn::Nums n;
  if (Decode(field, number, asText, &n)) return "error";
  char buf[64];
  if (field == "I64") return std::to_string(n.I64);
  if (field == "U64") return std::to_string(n.U64);
  if (field == "I") return std::to_string(n.I);
  if (field == "I8") return std::to_string(n.I8);
  if (field == "U8") return std::to_string(n.U8);
  if (field == "F") return std::snprintf(buf, sizeof buf, "%.17g", n.F), buf;
  if (field == "F32") return std::snprintf(buf, sizeof buf, "%.9g", n.F32), buf;
  // Untyped: the kind and the value.
  if (n.Any.GetSpecial() == toolkit::Special::NumberText) return "text " + n.Any.Str();
  std::snprintf(buf, sizeof buf, "%s %.17g", n.Any.TypeName().c_str(), n.Any.Float());
  return buf;
}

TEST(JsonNumbers, EdgeCasesIntoEachKindOfField) {
  struct Case {
    const char* number;
    const char* field;
    const char* asText;   // numbers kept as texts
    const char* asFloat;  // numbers read as floats
  } cases[] = {
      // Integers are exact in integer fields whichever way the tree holds numbers.
      {"9007199254740993", "I64", "9007199254740993", "9007199254740993"},
      {"-9007199254740993", "I64", "-9007199254740993", "-9007199254740993"},
      {"9007199254740993", "F", "9007199254740992", "9007199254740992"},
      {"9007199254740993", "Any", "text 9007199254740993", "float64 9007199254740992"},
      {"-9223372036854775808", "I64", "-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "I64", "error", "error"},
      {"9223372036854775807", "I64", "9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "I64", "error", "error"},
      {"9223372036854775808", "U64", "9223372036854775808", "9223372036854775808"},
      {"18446744073709551615", "U64", "18446744073709551615", "18446744073709551615"},
      {"18446744073709551615", "I64", "error", "error"},
      {"18446744073709551616", "U64", "error", "error"},
      {"18446744073709551616", "F", "1.8446744073709552e+19", "1.8446744073709552e+19"},
      {"-1", "U64", "error", "error"},
      {"9007199254740992", "U64", "9007199254740992", "9007199254740992"},
      // Integers that do not fit the field are refused, not cut.
      {"300", "I8", "error", "error"},
      {"-129", "I8", "error", "error"},
      {"-128", "I8", "-128", "-128"},
      {"256", "U8", "error", "error"},
      {"255", "U8", "255", "255"},
      {"2147483648", "I", "error", "error"},
      {"-2147483648", "I", "-2147483648", "-2147483648"},
      {"1.5", "I64", "error", "error"},
      {"1e308", "I64", "error", "error"},
      // Floats are correctly rounded.
      {"1e308", "F", "1e+308", "1e+308"},
      {"1.7976931348623157e308", "F", "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {"5e-324", "F", "4.9406564584124654e-324", "4.9406564584124654e-324"},
      {"2.4703282292062328e-324", "F", "4.9406564584124654e-324", "4.9406564584124654e-324"},
      {"0.1", "F", "0.10000000000000001", "0.10000000000000001"},
      {"0.1", "Any", "text 0.1", "float64 0.10000000000000001"},
      {"-0", "F", "-0", "-0"},
      {"3.4028235e38", "F32", "3.40282347e+38", "3.40282347e+38"},
      {"0.1", "F32", "0.100000001", "0.100000001"},
      // Beyond the range of doubles: an error for float fields (and for the whole payload when numbers are
      // floats); underflow reads as zero.
      {"1e400", "F", "error", "error"},
      {"-1e400", "F", "error", "error"},
      {"1e400", "Any", "text 1e400", "error"},
      {"1.8e308", "F", "error", "error"},
      {"1e-400", "F", "0", "0"},
      {"3.5e38", "F32", "error", "error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Got(c.field, c.number, true), c.asText) << c.number << " into " << c.field << " (texts)";
    EXPECT_EQ(Got(c.field, c.number, false), c.asFloat) << c.number << " into " << c.field << " (floats)";
  }
}

TEST(JsonNumbers, RefusalsNameTheNumberAndTheField) {
  fxn::Nums n;
  EXPECT_EQ(Decode("I8", "300", true, &n).Text(), "json: cannot unmarshal number 300 into Go value of type int8");
  EXPECT_EQ(Decode("I64", "9223372036854775808", false, &n).Text(),
            "json: cannot unmarshal number 9223372036854775808 into Go value of type int64");
  EXPECT_EQ(Decode("F", "1e400", true, &n).Text(), "json: cannot unmarshal number 1e400 into Go value of type float64");
  auto [tree, err] = toolkit::ParseJson("[1, 1e400]", {.numbersAsText = false});
  EXPECT_EQ(err.Text(), "json: cannot unmarshal number 1e400 into Go value of type float64");
  // A refused field leaves the others decoded.
  fxn::Nums m;
  EXPECT_TRUE(toolkit::Unjson(R"({"I8": 300, "I64": 9007199254740993})", &m));
  EXPECT_EQ(m.I64, 9007199254740993);
  EXPECT_EQ(m.I8, 0);
}

TEST(JsonNumbers, PayloadIntegersStayExactInsideListsAndMaps) {
  auto [tree, err] = toolkit::ParseJson(R"({"Ids":[9007199254740993,-9007199254740995],"Sizes":{"a":18446744073709551615}})",
                                        {.numbersAsText = false});
  ASSERT_FALSE(err);
  std::vector<int64_t> ids;
  ASSERT_FALSE(toolkit::DecodeValue(tree.AsM().Get("Ids"), toolkit::TypeOf<std::vector<int64_t>>(), &ids));
  EXPECT_EQ(ids, (std::vector<int64_t>{9007199254740993, -9007199254740995}));
  std::map<std::string, uint64_t> sizes;
  ASSERT_FALSE(toolkit::DecodeValue(tree.AsM().Get("Sizes"), toolkit::TypeOf<std::map<std::string, uint64_t>>(), &sizes));
  EXPECT_EQ(sizes["a"], UINT64_MAX);
  // In untyped slots such a number is a float64 like every other, and is written as one.
  EXPECT_EQ(tree.AsM().Get("Ids").Items()[0].TypeName(), "float64");
  EXPECT_EQ(toolkit::Jsonify(tree.AsM().Get("Ids")), "[9007199254740992,-9007199254740996]");
}

// A random decimal text: sign, 1 to 20 digits with or without a point, and an exponent or none.
std::string RandomDecimal(std::mt19937_64& rng) {
  std::string s;
  if (rng() % 2) s += '-';
  int digits = 1 + static_cast<int>(rng() % 20);
  int point = static_cast<int>(rng() % (digits + 1));
  for (int i = 0; i < digits; ++i) {
    if (i == point && i > 0) s += '.';
    char d = static_cast<char>('0' + rng() % 10);
    if (i == 0 && d == '0' && digits > 1 && point != 1) d = '1';  // no leading zero before more digits
    s += d;
  }
  if (rng() % 3) {
    s += 'e';
    s += std::to_string(static_cast<int>(rng() % 660) - 340);
  }
  return s;
}

TEST(JsonNumbers, RandomDecimalsMatchStrtod) {
  std::mt19937_64 rng(20261217);
  std::vector<std::string> texts;
  std::string doc = "[";
  while (texts.size() < 200000) {
    std::string t = RandomDecimal(rng);
    if (std::isinf(std::strtod(t.c_str(), nullptr))) continue;  // out of range: covered by the table
    if (!texts.empty()) doc += ',';
    doc += t;
    texts.push_back(std::move(t));
  }
  doc += ']';

  // Read as floats (payloads) ...
  auto [tree, err] = toolkit::ParseJson(doc, {.numbersAsText = false});
  ASSERT_FALSE(err) << err.Text();
  const auto& items = tree.Items();
  ASSERT_EQ(items.size(), texts.size());
  // ... and decoded from texts into a float field.
  std::vector<double> decoded;
  ASSERT_FALSE(toolkit::Unjson(doc, &decoded));
  ASSERT_EQ(decoded.size(), texts.size());

  int wrong = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    double want = std::strtod(texts[i].c_str(), nullptr);
    double a = items[i].Float(), b = decoded[i];
    bool same = std::memcmp(&a, &want, sizeof a) == 0 && std::memcmp(&b, &want, sizeof b) == 0;
    if (!same && ++wrong <= 5)
      ADD_FAILURE() << texts[i] << ": strtod " << want << ", read " << a << ", decoded " << b;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
