// The record writer writes fields of the common C++ types straight from the record and large answers in
// chunks: what it writes must be exactly what the value path writes for the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/json.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace jrec {
struct Kinds {
  std::string S;
  bool B = false;
  signed char I8 = 0;
  short I16 = 0;
  int I32 = 0;
  long I64 = 0;
  long long LL = 0;
  unsigned char U8 = 0;
  unsigned short U16 = 0;
  unsigned int U32 = 0;
  unsigned long U64 = 0;
  unsigned long long ULL = 0;
  float F32 = 0;
  double F64 = 0;
  toolkit::Time T;
  toolkit::ObjectId O;
  toolkit::Value V;
  std::vector<double> Fs;
  std::vector<toolkit::Time> Ts;
  toolkit::NullableList<std::string> Ss;
  std::vector<std::string> Vs;
  // The same kinds under omitempty.
  std::string OS;
  bool OB = false;
  int OI = 0;
  unsigned long long OU = 0;
  float OF = 0;
  double OD = 0;
  toolkit::ObjectId OO;
  toolkit::Value OV;
  toolkit::Time OT;
  toolkit::NullableList<std::string> OSs;
  std::vector<std::string> OVs;
};
PXQ_RECORD(jrec, Kinds,
           (S)(B)(I8)(I16)(I32)(I64)(LL)(U8)(U16)(U32)(U64)(ULL)(F32)(F64)(T)(O)(V)(Fs)(Ts)(Ss)(Vs)
           (OS, R"(json:",omitempty")")(OB, R"(json:",omitempty")")(OI, R"(json:",omitempty")")
           (OU, R"(json:",omitempty")")(OF, R"(json:",omitempty")")(OD, R"(json:",omitempty")")
           (OO, R"(json:",omitempty")")(OV, R"(json:",omitempty")")(OT, R"(json:",omitempty")")
           (OSs, R"(json:",omitempty")")(OVs, R"(json:",omitempty")"))
}  // namespace jrec

namespace {

using toolkit::Jsonify;
using toolkit::Time;
using toolkit::Value;

// The record's JSON as the value path writes each field (Value_ and its general cases, not the fast ops).
std::string Expected(const jrec::Kinds& r) {
  auto j = [](const Value& v) { return Jsonify(v); };
  std::string out = "{\"S\":" + j(Value(r.S)) + ",\"B\":" + j(Value(r.B)) + ",\"I8\":" + j(Value(r.I8)) +
                    ",\"I16\":" + j(Value(r.I16)) + ",\"I32\":" + j(Value(r.I32)) + ",\"I64\":" + j(Value(r.I64)) +
                    ",\"LL\":" + j(Value(r.LL)) + ",\"U8\":" + j(Value(r.U8)) + ",\"U16\":" + j(Value(r.U16)) +
                    ",\"U32\":" + j(Value(r.U32)) + ",\"U64\":" + j(Value(r.U64)) + ",\"ULL\":" + j(Value(r.ULL)) +
                    ",\"F32\":" + j(Value(r.F32)) + ",\"F64\":" + j(Value(r.F64)) + ",\"T\":" + j(Value(r.T)) +
                    ",\"O\":" + j(Value(r.O)) + ",\"V\":" + j(r.V);
  toolkit::List fs, ts;
  for (double f : r.Fs) fs.push_back(Value(f));
  for (const Time& t : r.Ts) ts.push_back(Value(t));
  out += ",\"Fs\":" + (r.Fs.empty() ? std::string("[]") : j(Value(fs)));
  out += ",\"Ts\":" + (r.Ts.empty() ? std::string("[]") : j(Value(ts)));
  out += ",\"Ss\":" + j(Value(r.Ss));
  out += ",\"Vs\":" + j(Value(r.Vs));
  if (!r.OS.empty()) out += ",\"OS\":" + j(Value(r.OS));
  if (r.OB) out += ",\"OB\":true";
  if (r.OI) out += ",\"OI\":" + j(Value(r.OI));
  if (r.OU) out += ",\"OU\":" + j(Value(r.OU));
  if (r.OF != 0) out += ",\"OF\":" + j(Value(r.OF));
  if (r.OD != 0) out += ",\"OD\":" + j(Value(r.OD));
  if (!r.OO.IsZero()) out += ",\"OO\":" + j(Value(r.OO));
  if (!r.OV.IsAbsent()) out += ",\"OV\":" + j(r.OV);
  out += ",\"OT\":" + j(Value(r.OT));  // a time is never empty
  if (!r.OSs.empty()) out += ",\"OSs\":" + j(Value(r.OSs));
  if (!r.OVs.empty()) out += ",\"OVs\":" + j(Value(r.OVs));
  return out + "}";
}

std::vector<jrec::Kinds> Cases() {
  std::vector<jrec::Kinds> cases(1);  // every field at its zero value
  auto add = [&](auto set) {
    jrec::Kinds k;
    set(k);
    cases.push_back(k);
  };
  toolkit::ObjectId id;
  toolkit::ObjectId::FromHex("0123456789abcdefABCDEF01", &id);
  add([&](jrec::Kinds& k) {
    k.S = "<a&b>\"\\\n\x01\xe2\x80\xa8\xff\xc3";
    k.B = true;
    k.I8 = std::numeric_limits<signed char>::min();
    k.I16 = std::numeric_limits<short>::min();
    k.I32 = std::numeric_limits<int>::min();
    k.I64 = std::numeric_limits<long>::min();
    k.LL = std::numeric_limits<long long>::max();
    k.U8 = 255;
    k.U16 = 65535;
    k.U32 = std::numeric_limits<unsigned int>::max();
    k.U64 = std::numeric_limits<unsigned long>::max();
    k.ULL = std::numeric_limits<unsigned long long>::max();
    k.O = id;
    k.V = Value(toolkit::M{{"b", 1}, {"a", Value(toolkit::List{Value("x")})}});
    k.OS = "x";
    k.OB = true;
    k.OI = -1;
    k.OU = 1;
    k.OO = id;
    k.OV = Value("set");
    k.Ss = {"a", "<"};
    k.Vs = {"", "\xe2\x80\xa9"};
    k.OSs = {"x"};
    k.OVs = {"y", "z"};
  });
  add([&](jrec::Kinds& k) {  // lists that are empty but not null
    k.Ss = toolkit::NullableList<std::string>::Empty();
    k.OSs = toolkit::NullableList<std::string>::Empty();
  });
  // Floats at the edges of the fixed and the exponent forms, negative zero, whole numbers past 2^53.
  const double doubles[] = {1e-6, 9.999999999999999e-7, 1e-7, 1e21, 9.99999999999999e20, 1e20, -0.0,
                            0.1, -2.5, 9007199254740993.0, 1.8446744073709552e19, 5e-324,
                            std::numeric_limits<double>::max(), 123456.789e-12};
  const float floats[] = {1e-6f, 9.9e-7f, 1e21f, 9.9e20f, -0.0f, 0.1f, 16777217.0f, 1.5e10f, 3.4028235e38f, 1e-45f};
  for (double d : doubles)
    add([&](jrec::Kinds& k) {
      k.F64 = d;
      k.OD = d;
      k.Fs = {d, -d};
    });
  for (float f : floats)
    add([&](jrec::Kinds& k) {
      k.F32 = f;
      k.OF = f;
    });
  // Times: repeated instants, the same second with other fractions and offsets, the zero time, the ends.
  const Time times[] = {Time(),
                        Time::Date(2026, 1, 1),
                        Time::Date(2026, 1, 1),
                        Time::Date(2026, 1, 1, 0, 0, 0, 5),
                        Time::Date(2026, 1, 1, 5, 30, 0, 0, 19800, "IST"),  // the same instant, shown at +05:30
                        Time::Date(2025, 12, 31, 19, 0, 0, 0, -18000, "EST"),
                        Time::Date(0, 1, 1),
                        Time::Date(9999, 12, 31, 23, 59, 59, 999999999, -35940, "X"),
                        Time::Now()};
  for (const Time& t : times)
    add([&](jrec::Kinds& k) {
      k.T = t;
      k.OT = t;
      k.Ts = {t, Time(), t};
    });
  return cases;
}

TEST(JsonRecords, FieldsAsTheValuePathWritesThem) {
  const std::vector<jrec::Kinds> cases = Cases();
  std::string all = "[";
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string want = Expected(cases[i]);
    EXPECT_EQ(Jsonify(Value(cases[i])), want) << "case " << i;
    all += (i ? "," : "") + want;
  }
  // All in one answer: the writer's memory of recent times sees every case in turn.
  EXPECT_EQ(Jsonify(Value(cases)), all + "]");
}

TEST(JsonRecords, UnwritableFieldsStillFail) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double d : bad) {
    jrec::Kinds k;
    k.F64 = d;
    auto [text, err] = toolkit::JsonMarshal(Value(k));
    EXPECT_TRUE(err);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(Jsonify(Value(k)), "{}");
    jrec::Kinds f;
    f.F32 = static_cast<float>(d);
    EXPECT_EQ(Jsonify(Value(f)), "{}");
    jrec::Kinds l;
    l.Fs = {1, d};
    EXPECT_EQ(Jsonify(Value(l)), "{}");
  }
  jrec::Kinds y;
  y.T = Time::Date(10000, 1, 1);
  auto [text, err] = toolkit::JsonMarshal(Value(y));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Time.MarshalJSON: year outside of range [0,9999]");
  // A year out of range after the same instant was written in range at another offset.
  std::vector<jrec::Kinds> pair(2);
  pair[0].T = Time::Date(9999, 12, 31, 23, 0, 0, 0, 0, "UTC");
  pair[1].T = Time::Date(9999, 12, 31, 23, 0, 0, 0, 0, "UTC").In(3600, "P1");
  EXPECT_EQ(Jsonify(Value(pair)), "{}");
}

// Appending gives what JsonMarshal gives, behind what the text held; a value that cannot be written
// leaves the text as it was.
TEST(JsonRecords, AppendWritesBehindTheTextOrLeavesItAsItWas) {
  const std::vector<jrec::Kinds> cases = Cases();
  std::string out = "head:", want = "head:";
  for (const auto& c : cases) {
    ASSERT_FALSE(toolkit::JsonAppend(Value(c), &out));
    want += Jsonify(Value(c));
  }
  EXPECT_EQ(out, want);
  std::vector<jrec::Kinds> many(3000, cases.front());  // several MiB: the text grows many times
  ASSERT_FALSE(toolkit::JsonAppend(Value(many), &out));
  EXPECT_EQ(out, want + Jsonify(Value(many)));
  jrec::Kinds bad;
  bad.F64 = std::nan("");
  const std::string before = out;
  EXPECT_TRUE(toolkit::JsonAppend(Value(std::vector<jrec::Kinds>{cases.front(), bad}), &out));
  EXPECT_TRUE(out == before);
}

// Answers larger than the writer's scratch go through several chunks, texts and escapes falling across
// their ends at every place; a value larger than a chunk (a long base64 text) gets a region of its own.
TEST(JsonRecords, LargeAnswersAreWholeAcrossChunks) {
  std::vector<jrec::Kinds> records;
  std::string want = "[";
  for (int i = 0; i < 700; ++i) {
    jrec::Kinds k;
    k.S = std::string(1000 + 37 * i, 'a') + "<\xe2\x80\xa8\xc3\xa9\"" + std::string(static_cast<size_t>(i % 13), 'z');
    k.I32 = i;
    k.T = Time::Date(2026, 1 + i % 12, 1 + i % 28);
    k.Ss = {std::string(static_cast<size_t>(i), '&')};
    if (i == 350) k.V = Value::Bytes(std::string(3u << 20, '\x07'));
    records.push_back(k);
    want += (i ? "," : "") + Expected(k);
  }
  want += "]";
  ASSERT_GT(want.size(), 8u << 20);  // many chunks
  for (int round = 0; round < 2; ++round) {  // the second round writes into chunks used before
    std::string got = Jsonify(Value(records));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
  // The same answer as a map of lists and texts.
  toolkit::M m;
  m.Set("b", Value(std::string(5u << 20, 'x') + "\xe2\x80\xa9")).Set("a", Value(records));
  EXPECT_EQ(Jsonify(Value(m)), "{\"a\":" + want + ",\"b\":\"" + std::string(5u << 20, 'x') + "\\u2029\"}");
}

}  // namespace
