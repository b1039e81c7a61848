/*
 * Pins down the exact JSON text written for values and records, what reading does to a target that
 * already holds data, and the binary form chosen by an encoder id. Jsonify turns a Value into
 * text; Unjson fills the object behind a pointer and returns an Error that is true on failure,
 * possibly after part of the target was filled. ToBytes, FromBytes and Serde work on the same
 * values through an encoder id. The last tests push long strings and many floats through the
 * writer to cover its faster paths.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "fixtures.h"
#include "toolkit/bytes.h"
#include "toolkit/json.h"
#include "toolkit/nullable_list.h"

using toolkit::M;
using toolkit::Value;

// Map keys come out sorted whatever order they were set in, "<", ">", "&" and the two Unicode line
// separators are escaped, and a byte that is not valid UTF-8 becomes the replacement character.
TEST(JsonWrite, Table) {
  // Numbers switch to an exponent below 1e-6 and from 1e21 on. A float is shortened as a float:
  // 0.1f gives 0.1, not the longer digits of its double value. Number text passes through
  // untouched, its trailing zero included.
  struct {
    Value v;
    const char* json;
  } cases[] = {
      {Value(M{{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})"},
      {Value("<a&b>"), R"("\u003ca\u0026b\u003e")"},
      {Value("line\u2028sep\u2029"), R"("line\u2028sep\u2029")"},
      {Value(std::string("bad\xff")), R"("bad\ufffd")"},
      {Value("q\"\\\n\t\x01"), R"("q\"\\\n\t\u0001")"},
      {Value(1.5), "1.5"},
      {Value(1e21), "1e+21"},
      {Value(1e20), "100000000000000000000"},
      {Value(1e-7), "1e-7"},
      {Value(0.000001), "0.000001"},
      {Value(0.1f), "0.1"},
      {Value(-3), "-3"},
      {Value(uint64_t(18446744073709551615ull)), "18446744073709551615"},
      {Value::NumberText("3.50"), "3.50"},
      {Value::Bytes("hi"), R"("aGk=")"},
      {Value(toolkit::Time::Date(2020, 5, 6, 7, 8, 9, 120000000)), R"("2020-05-06T07:08:09.12Z")"},
      {Value(toolkit::Time::Date(2020, 5, 6, 7, 8, 9, 0, 19800, "IST")), R"("2020-05-06T07:08:09+05:30")"},
      {Value(toolkit::Duration{1500}), "1500"},
      {Value(), "null"},
      {Value::NilOf(toolkit::types::List()), "null"},
      {Value(toolkit::List{Value(1), Value("a"), Value()}), R"([1,"a",null])"},
      {Value(std::map<std::string, int>{{"z", 1}, {"a", 2}}), R"({"a":2,"z":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit::Jsonify(c.v), c.json) << c.v.TypeName();
}

TEST(JsonWrite, TimesAreTheirRfc3339NanoText) {
  using toolkit::Time;
  const Time cases[] = {
      Time(),                                               // the zero time
      Time::Date(0, 1, 1),                                  // the first year JSON takes
      Time::Date(9999, 12, 31, 23, 59, 59, 999999999),      // and the last
      Time::Date(2018, 3, 1),
      Time::Date(2021, 10, 9, 8, 7, 6, 1),                  // one nanosecond
      Time::Date(2021, 10, 9, 8, 7, 6, 100000000),          // trailing zeros dropped
      Time::Date(2021, 10, 9, 8, 7, 6, 123456780),
      Time::Date(2021, 10, 9, 8, 7, 6, 0, -12600, "NST"),   // negative offset with minutes
      Time::Date(2021, 10, 9, 8, 7, 6, 5000, 50400, "LINT"),  // +14:00
      Time::Date(1969, 12, 31, 23, 59, 59, 999000000),
      Time::Now(),
  };
  // The expected text comes from RFC3339Nano itself, so this shows that the two agree; the fixed
  // texts in the table above pin the format. Each time is written alone and as a map member.
  for (const Time& t : cases) {
    EXPECT_EQ(toolkit::Jsonify(Value(t)), "\"" + t.RFC3339Nano() + "\"") << t.RFC3339Nano();
    EXPECT_EQ(toolkit::Jsonify(Value(M{{"t", Value(t)}})), "{\"t\":\"" + t.RFC3339Nano() + "\"}");
  }
}

// The private member and Skip are set but must not appear, Count is written as a quoted number,
// and Opt is left out while it is empty. Unlike map keys, the members are not sorted by name.
TEST(JsonWrite, RecordsTagsEmbeddingAndOptions) {
  fx::Outer o;
  o.ID = "i";
  o.hidden = 3;
  o.Name = "n";
  o.In = {"b", 1};
  o.Skip = "skip";
  o.Count = 4;
  o.Any = Value(M{{"k", true}});
  EXPECT_EQ(toolkit::Jsonify(Value(o)),
            R"({"ID":"i","Name":"n","In":{"B":"b","N":1},"Extra":null,"Ptr":null,"When":"0001-01-01T00:00:00Z",)"
            R"("List":[],"Any":{"k":true},"Score":0,"Count":"4"})");
  o.Opt = "set";
  EXPECT_NE(toolkit::Jsonify(Value(o)).find(R"("opt":"set")"), std::string::npos);
  acl::User u;
  u.ID = "x";
  u.secret = "never";
  std::string j = toolkit::Jsonify(Value(u));
  EXPECT_EQ(j.find("never"), std::string::npos);
  // rfind with position 0 matches only at the very start, so this pins the first members and their
  // order and leaves the rest of the text open.
  EXPECT_EQ(j.rfind(R"({"_id":"x","LoginID":"","fullname":"")", 0), 0u);
}

TEST(JsonWrite, UnwritableValuesGiveEmptyObject) {
  fx::Outer o;
  // JSON has no form for NaN. One such member turns the whole record into {}, not just that
  // member.
  o.Score = std::nan("");
  EXPECT_EQ(toolkit::Jsonify(Value(o)), "{}");
  EXPECT_EQ(toolkit::JsonString(Value(o)), "{}");
  EXPECT_EQ(toolkit::JsonStringIndent(Value(o), "\t"), "{}");
}

TEST(JsonWrite, IndentOneBlankPerLevel) {
  // The indent argument has no effect: "whatever" here and an empty text below both give one blank
  // per level. An empty list stays on one line as [].
  EXPECT_EQ(toolkit::JsonStringIndent(Value(M{{"a", 1}}), "whatever"), "{\n \"a\": 1\n}");
  EXPECT_EQ(toolkit::JsonStringIndent(Value(M{{"a", M{{"b", toolkit::List{}}}}}), ""),
            "{\n \"a\": {\n  \"b\": []\n }\n}");
}

TEST(JsonRead, NumberTextsAndCaseInsensitiveKeys) {
  M m;
  ASSERT_FALSE(toolkit::Unjson(R"({"n": 1.50, "o": {"x": [1, "a", null]}})", &m));
  // In an untyped slot a number keeps its source text, so 1.50 does not become 1.5.
  EXPECT_EQ(m.Get("n").TypeName(), "json.Number");
  EXPECT_EQ(m.Get("n").Str(), "1.50");
  EXPECT_EQ(m.Get("o").TypeName(), "map[string]interface {}");
  EXPECT_EQ(m.Get("o").AsM().Get("x").TypeName(), "[]interface {}");
  struct Case {
    double N = 0;
  };
  fx::Inner in;
  // The lower-case keys "b" and "n" fill the members B and N.
  ASSERT_FALSE(toolkit::Unjson(R"({"b": "x", "n": 4})", &in));
  EXPECT_EQ(in.B, "x");
  EXPECT_EQ(in.N, 4);
}

TEST(JsonRead, MergesIntoPresentMapAndNullRules) {
  M m;
  // Reading adds to the map: keys absent from the text stay, and present ones are replaced. "over"
  // therefore changes from an int to number text, which is why it is compared through Str.
  m.Set("keep", 1).Set("over", 1);
  ASSERT_FALSE(toolkit::Unjson(R"({"over": 2, "new": "n"})", &m));
  EXPECT_EQ(m.Get("keep").Int(), 1);
  EXPECT_EQ(m.Get("over").Str(), "2");
  EXPECT_EQ(m.Get("new").Str(), "n");

  fx::Outer o;
  o.Name = "stay";
  o.List = {fx::Inner{"a", 1}};
  o.Ptr = std::make_shared<fx::Inner>();
  // null means something different by type: a string keeps its value, a list is emptied and a
  // pointer is reset. For a nested record it is accepted without an error.
  ASSERT_FALSE(toolkit::Unjson(R"({"Name": null, "List": null, "Ptr": null, "In": null})", &o));
  EXPECT_EQ(o.Name, "stay");
  EXPECT_TRUE(o.List.empty());
  EXPECT_FALSE(o.Ptr);
}

TEST(JsonRead, FirstValueOnlyAndErrors) {
  M m;
  // Reading stops after the first complete value, so what follows is not even checked. Empty text
  // holds no value and is an error.
  EXPECT_FALSE(toolkit::Unjson(R"({"a":1} trailing garbage)", &m));
  EXPECT_EQ(m.Get("a").Str(), "1");
  EXPECT_TRUE(toolkit::Unjson("", &m));
  EXPECT_TRUE(toolkit::Unjson("{\"a\":", &m));
  EXPECT_TRUE(toolkit::Unjson("{bad}", &m));
  fx::Inner in;
  toolkit::Error err = toolkit::Unjson(R"({"N": "text", "B": "ok"})", &in);
  EXPECT_TRUE(err);
  EXPECT_EQ(in.B, "ok");  // decoding goes on after a type mismatch
  // N is a whole number in the record, so 1.5 is refused rather than cut to 1.
  EXPECT_TRUE(toolkit::Unjson(R"({"N": 1.5})", &in));
}

TEST(JsonRead, TimesEmbeddedPointersAndNestedRecords) {
  fx::Outer o;
  ASSERT_FALSE(toolkit::Unjson(
      R"({"id":"I","When":"2021-02-03T04:05:06.5+01:00","Ptr":{"B":"p"},"List":[{"B":"l"}],"Count":"12","Any":[1]})", &o));
  EXPECT_EQ(o.ID, "I");
  // 04:05:06.5 at +01:00 is 03:05:06.5 in UTC. The whole seconds and the half second, 500000000
  // nanoseconds, are checked apart.
  EXPECT_EQ(o.When.UnixSec(), toolkit::Time::Date(2021, 2, 3, 3, 5, 6).UnixSec());
  EXPECT_EQ(o.When.Nanos(), 500000000);
  ASSERT_TRUE(o.Ptr);
  EXPECT_EQ(o.Ptr->B, "p");
  ASSERT_EQ(o.List.size(), 1u);
  EXPECT_EQ(o.List[0].B, "l");
  // Count is read from a quoted number, the same form in which it is written.
  EXPECT_EQ(o.Count, 12);
  EXPECT_TRUE(o.Any.IsList());
}

TEST(JsonRoundTrip, RecordThroughJson) {
  fx::Node tree{"root", {fx::Node{"a", {}}, fx::Node{"b", {fx::Node{"c", {}}}}}};
  fx::Node back;
  ASSERT_FALSE(toolkit::Unjson(toolkit::Jsonify(Value(tree)), &back));
  // Stops the test before the indexing below could run past a list that came back too short.
  ASSERT_EQ(back.Submenu.size(), 2u);
  EXPECT_EQ(back.Submenu[1].Submenu[0].Title, "c");
}

TEST(Bytes, EncoderIds) {
  M m{{"a", 1}};
  // Encoder ids ignore case, and an empty id means JSON. For an unknown id ToBytes gives back
  // nothing, and only ToBytesWithError says why.
  EXPECT_EQ(toolkit::ToBytes(Value(m), "JSON"), R"({"a":1})");
  EXPECT_EQ(toolkit::ToBytes(Value(m), ""), R"({"a":1})");
  EXPECT_EQ(toolkit::ToBytes(Value(m), "xml"), "");
  EXPECT_EQ(toolkit::ToBytesWithError(Value(m), "xml").second.Text(), "Invalid encoderId method");
  M out;
  EXPECT_TRUE(toolkit::FromBytes(R"({"a":1})", "xml", &out));  // unknown ids read as the binary form
}

TEST(Bytes, BinaryFormRoundTrip) {
  M m;
  m.Set("i", 5).Set("s", "x").Set("t", toolkit::Time::Date(2020, 1, 1)).Set("l", toolkit::List{Value(1.5)});
  auto bytes = toolkit::ToBytes(Value(m), "gob");
  ASSERT_FALSE(bytes.empty());
  M back;
  ASSERT_FALSE(toolkit::FromBytes(bytes, "gob", &back));
  EXPECT_EQ(back.Get("i").Int(), 5);
  // The binary form keeps the type: an int comes back as int, where JSON would give number text.
  EXPECT_EQ(back.Get("i").TypeName(), "int");
  EXPECT_TRUE(back.Get("t").IsTime());
  EXPECT_DOUBLE_EQ(back.Get("l").Items()[0].Float(), 1.5);
  fx::Inner rec{"b", 2};
  fx::Inner recBack;
  ASSERT_FALSE(toolkit::FromBytes(toolkit::ToBytes(Value(rec), "gob"), "gob", &recBack));
  EXPECT_EQ(recBack.B, "b");
  // A record in an untyped slot must be registered first.
  M holder;
  holder.Set("r", fx::Point{1});
  // The order matters: encoding must fail before the registration and succeed after it, with the
  // same holder.
  EXPECT_TRUE(toolkit::ToBytesWithError(Value(holder), "gob").second);
  toolkit::RegisterGobObject(Value(fx::Point{}));
  EXPECT_FALSE(toolkit::ToBytesWithError(Value(holder), "gob").second);
  EXPECT_TRUE(toolkit::FromBytes(std::string("\x09", 1), "gob", &back));  // truncated input
}

TEST(Serde, MapIntoRecordAndErrors) {
  M m;
  m.Set("_id", "u").Set("LoginID", "l");
  acl::User u;
  u.FullName = "kept";
  ASSERT_FALSE(toolkit::Serde(Value(m), &u, "json"));
  EXPECT_EQ(u.ID, "u");
  EXPECT_EQ(u.LoginID, "l");
  // The map has no key for FullName, so the value already in the target survives.
  EXPECT_EQ(u.FullName, "kept");
  EXPECT_EQ(toolkit::Serde(Value(m), &u, "xml").Text(), "toolkit.Serde: Serialization Fail Invalid encoderId method");
  acl::User src;
  src.ID = "same";
  // JSON leaves this member out, so it can reach dst only through a direct copy.
  src.secret = "copied";
  acl::User dst;
  ASSERT_FALSE(toolkit::Serde(Value(src), &dst));
  EXPECT_EQ(dst.ID, "same");
  EXPECT_EQ(dst.secret, "copied");  // equal types copy first
}

TEST(IsFileExist, FoldersAndUnreachablePaths) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxq_isfileexist-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl must be writable and holds the real folder name
  // only after the call.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  std::filesystem::path dir = tmpl;
  EXPECT_TRUE(toolkit::IsFileExist(dir.string()));
  EXPECT_FALSE(toolkit::IsFileExist((dir / "missing" / "x").string()));
  std::filesystem::remove_all(dir);
}

TEST(NullableList, ThreeStatesThroughJson) {
  toolkit::NullableList<int> null, empty = toolkit::NullableList<int>::Empty(), filled{1, 2};
  EXPECT_EQ(toolkit::Jsonify(Value(null)), "null");
  EXPECT_EQ(toolkit::Jsonify(Value(empty)), "[]");
  EXPECT_EQ(toolkit::Jsonify(Value(filled)), "[1,2]");
  // Starts with an element, so both reads below have to change the list: "[]" empties it without
  // making it null, and "null" then makes it null.
  toolkit::NullableList<int> back{7};
  ASSERT_FALSE(toolkit::Unjson("[]", &back));
  EXPECT_FALSE(back.IsNull());
  EXPECT_TRUE(back.empty());
  ASSERT_FALSE(toolkit::Unjson("null", &back));
  EXPECT_TRUE(back.IsNull());
}

// Texts long enough for the writer's word-at-a-time copy, with each byte that needs care at each place.
TEST(JsonWrite, EscapesAtEveryPlaceOfLongTexts) {
  // The last two entries are not valid UTF-8: a byte that can never occur, and a lead byte with no
  // continuation after it. 0x7f, a blank and a complete two-byte letter pass unchanged.
  struct {
    const char* in;
    const char* out;
  } specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"},
      {"\n", "\\n"},  {"\x01", "\\u0001"}, {"\x1f", "\\u001f"}, {"\x7f", "\x7f"}, {" ", " "},
      {"\xc3\xa9", "\xc3\xa9"}, {"\xe2\x80\xa8", "\\u2028"}, {"\xff", "\\ufffd"}, {"\xc3", "\\ufffd"},
  };
  for (const auto& sp : specials) {
    // With 19 filler letters around it, the special text meets every offset within an 8-byte word
    // as well as the shorter tail, and at 19 it ends the string.
    for (size_t at = 0; at <= 19; ++at) {
      std::string in = std::string(at, 'a') + sp.in + std::string(19 - at, 'b');
      std::string want = "\"" + std::string(at, 'a') + sp.out + std::string(19 - at, 'b') + "\"";
      EXPECT_EQ(toolkit::Jsonify(Value(in)), want) << "byte " << sp.out << " at " << at;
    }
    // Long texts are written in pieces of some KB: a sequence across the end of a piece stays whole.
    for (size_t at = 4090; at <= 4100; ++at) {
      // Starting places from 4090 to 4100 lie on both sides of 4096, so escapes and multi-byte
      // sequences get split at each of their bytes if a piece ends there.
      std::string in = std::string(at, 'a') + sp.in + std::string(9000, 'b');
      std::string want = "\"" + std::string(at, 'a') + sp.out + std::string(9000, 'b') + "\"";
      EXPECT_EQ(toolkit::Jsonify(Value(in)), want) << "byte " << sp.out << " at " << at;
    }
  }
  std::string escapes(30000, '<');
  EXPECT_EQ(toolkit::Jsonify(Value(escapes)).size(), 30000u * 6 + 2);
}

// Floats are written in their shortest form that reads back as the same double, whatever path writes them.
TEST(JsonWrite, FloatsReadBackExactly) {
  // The fixed seed makes every run try the same numbers, so a failure can be repeated.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    double d;
    switch (i % 4) {
      case 0: d = static_cast<double>(static_cast<int64_t>(rng() >> (rng() % 64))); break;  // whole numbers
      case 1: d = -static_cast<double>(rng() % 100000); break;
      // Shifting by 11 leaves 53 bits, which a double holds exactly. The exponent from -120 to 79
      // then spreads the values over both the fixed and the exponent form.
      case 2: d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 120); break;
      default: d = static_cast<double>(rng() % 1000000) / 1000; break;
    }
    std::string s = toolkit::Jsonify(Value(d));
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
    char ref[64];
    double a = std::fabs(d);
    bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
    auto r = std::to_chars(ref, ref + sizeof ref, d, exp ? std::chars_format::scientific : std::chars_format::fixed);
    std::string want(ref, r.ptr);
    // to_chars writes at least two exponent digits, so 1e-07 has to lose its zero to match 1e-7.
    // Positive exponents start at 21 and never have a leading zero.
    if (exp && want.size() >= 4 && want[want.size() - 3] == '-' && want[want.size() - 2] == '0')
      want.erase(want.size() - 2, 1);
    EXPECT_EQ(s, want);
  }
  // The sign of a negative zero is kept.
  EXPECT_EQ(toolkit::Jsonify(Value(-0.0)), "-0");
  EXPECT_EQ(toolkit::Jsonify(Value(9007199254740992.0)), "9007199254740992");
  // Floats of this size are 1024 apart, and the one nearest to 15000000000 is 15000000512.
  EXPECT_EQ(toolkit::Jsonify(Value(1.5e10f)), "15000000512");  // the fixed form writes every whole digit
}
