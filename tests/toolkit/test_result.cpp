/*
 * Pins the exact texts and state changes of the result object, along with the texts of errors,
 * durations, formatting and quoting. A result carries status, message, data and timing: its
 * setters fill it, Cast brings plain data into a typed target, and SetBytes and GetFromBytes go
 * through an encoded form. Several tests keep using one result, so the order of their calls
 * matters.
 */
#include <gtest/gtest.h>

#include "errorlib/errorlib.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/result.h"

using toolkit::Value;

TEST(Result, JsonKeyOrderAndDuration) {
  auto r = toolkit::NewResult();
  r->SetData(Value(std::vector<int>{1, 2}));
  std::string j = toolkit::Jsonify(Value(r));
  // rfind with position 0 can match only at the start, which makes this a prefix test. It stops
  // before the measured duration, which differs from run to run.
  EXPECT_EQ(j.rfind(R"({"Status":"OK","Message":"","Duration":)", 0), 0u) << j;
  EXPECT_NE(j.find(R"(,"DurationTxt":")"), std::string::npos);
  EXPECT_NE(j.find(R"(,"Data":[1,2],"EncoderID":""})"), std::string::npos);
  EXPECT_GE(r->Duration.ns, 0);
  EXPECT_EQ(r->DurationTxt, toolkit::DurationText(r->Duration));
}

TEST(Result, ErrorsAndStatus) {
  auto r = toolkit::NewResult();
  r->SetData(Value(1));
  // Setting an error changes the status but leaves the data in place, as the check of Data shows.
  r->SetErrorTxt("bad");
  EXPECT_EQ(r->Status, "NOK");
  EXPECT_EQ(r->Data.Int(), 1);
  EXPECT_EQ(r->Error().Text(), "bad");
  auto ok = toolkit::NewResult();
  // A message alone does not make an error while the status is still OK.
  ok->Message = "note";
  EXPECT_FALSE(ok->Error());
}

TEST(Result, CastBytesAndRun) {
  auto r = toolkit::NewResult();
  toolkit::M target;
  EXPECT_EQ(r->Cast(&target).Text(), "Data is nil");
  r->SetData(Value(toolkit::M{{"a", 1}}));
  // The method name is case-sensitive: "JSON" is refused and "json" works.
  EXPECT_EQ(r->Cast(&target, "JSON").Text(), "Unable to cast due to unknown cast method");
  EXPECT_FALSE(r->Cast(&target, "json"));
  EXPECT_EQ(target.GetInt("a"), 1);
  // The data was set in plain form, so there is nothing to decode until SetBytes has run.
  EXPECT_EQ(r->GetFromBytes(&target).Text(), "Data is not encoded");
  r->SetBytes(Value(toolkit::M{{"b", 2}}), "");
  EXPECT_EQ(r->EncoderID, "json");
  EXPECT_TRUE(r->IsEncoded());
  toolkit::M back;
  EXPECT_FALSE(r->GetFromBytes(&back));
  EXPECT_EQ(back.GetInt("b"), 2);

  auto run = toolkit::NewResult();
  run->DurationTxt = "before";
  // A failing function leaves its error text in Message and no data, and DurationTxt keeps its
  // earlier value.
  run->Run([](const Value&) { return std::make_pair(Value(), toolkit::Error("failed")); }, Value(1));
  EXPECT_EQ(run->Status, "NOK");
  EXPECT_EQ(run->Message, "failed");
  EXPECT_TRUE(run->Data.IsAbsent());
  EXPECT_EQ(run->DurationTxt, "before");
  // The same result runs again: success turns NOK back into OK, and the input 1 comes back as 2.
  run->Run([](const Value& v) { return std::make_pair(Value(v.Int() + 1), toolkit::Error()); }, Value(1));
  EXPECT_EQ(run->Status, "OK");
  EXPECT_EQ(run->Data.Int(), 2);
}

TEST(ErrorTexts, ComponentAndPlain) {
  EXPECT_EQ(errorlib::Error("quenmar.orm", "DataContext", "Save", "No ID").Text(), "[quenmar.orm.DataContext.Save] No ID");
  EXPECT_EQ(errorlib::Error("quenmar.dalven", "", "NewConnection", "Invalid connector").Text(),
            "[quenmar.dalven..NewConnection] Invalid connector");
  EXPECT_EQ(toolkit::Errorf("No data for key %s", "x").Text(), "No data for key x");
}

// Units start at the largest one needed and zero decimals are dropped: 3725250000000 ns is 3600 s
// + 120 s + 5.25 s, hence "1h2m5.25s". Below one second a single smaller unit is used.
TEST(DurationText, Table) {
  struct {
    int64_t ns;
    const char* text;
  } cases[] = {{0, "0s"},
               {999, "999ns"},
               {1500, "1.5\xC2\xB5s"},
               {2000000, "2ms"},
               {2500000000LL, "2.5s"},
               {90000000000LL, "1m30s"},
               {3600000000000LL, "1h0m0s"},
               {7200000000000LL, "2h0m0s"},
               {3725250000000LL, "1h2m5.25s"},
               {-1500, "-1.5\xC2\xB5s"}};
  for (const auto& c : cases) EXPECT_EQ(toolkit::DurationText(toolkit::Duration{c.ns}), c.text);
}

// Mistakes in a call show up inside the text instead of failing: a wrong type, a missing argument
// and a surplus one each leave a "%!" marker. For "%05.1f", 3.14159 is rounded to 3.1 and filled
// with zeros to width 5, giving "003.1".
TEST(Sprintf, VerbsAndValueForms) {
  struct {
    std::string got, want;
  } cases[] = {
      {toolkit::Sprintf("%s|%d|%f|%q|%T", "x", 5, 2.5, "a\"b", 1.5), "x|5|2.500000|\"a\\\"b\"|float64"},
      {toolkit::Sprintf("%v %v %v", Value(toolkit::List{Value(1), Value("a")}), Value(toolkit::M{{"b", 2}, {"a", 1}}), Value()),
       "[1 a] map[a:1 b:2] <nil>"},
      {toolkit::Sprintf("%v", 1e6), "1e+06"},
      {toolkit::Sprintf("%v", 123456.5), "123456.5"},
      {toolkit::Sprintf("%v", toolkit::Error("boom")), "boom"},
      {toolkit::Sprintf("%5d|%-4s|%05.1f|%x", 42, "ab", 3.14159, 255), "   42|ab  |003.1|ff"},
      {toolkit::Sprintf("%d", "s"), "%!d(string=s)"},
      {toolkit::Sprintf("%d %d", 1), "1 %!d(MISSING)"},
      {toolkit::Sprintf("%d", 1, 2), "1%!(EXTRA int=2)"},
      {toolkit::Sprintf("100%%"), "100%"},
      {toolkit::Sprintf("%v", toolkit::Duration{1500000000}), "1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Quote, EscapesWhatIsNotPrintableUtf8) {
  struct {
    std::string in, out;
  } cases[] = {
      {"a\"b\\", R"("a\"b\\")"},
      {"\n\t\x01\x7f", R"("\n\t\x01\x7f")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xC2\x85", R"("\u0085")"},
      {"\xC0\xAF", R"("\xc0\xaf")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"\xF5\x80", R"("\xf5\x80")"},
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit::Quote(c.in), c.out);
}
