// Unicode simple case mapping of UTF-8 texts.
#include <gtest/gtest.h>

#include <locale.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/text_case.h"

namespace {

TEST(TextCaseTest, MapsEachCodePointByTheSimpleMappings) {
  using std::string;
  struct Case {
    string in, lower, upper;
  } cases[] = {
      {"ÉQUIPE ÉTÉ", "équipe été", "ÉQUIPE ÉTÉ"},
      {"ΑΒΓ", "αβγ", "ΑΒΓ"},
      {"équipe", "équipe", "ÉQUIPE"},
      {"Straße", "straße", "STRAßE"},  // ß has no simple upper-case form
      {"Go-Live", "go-live", "GO-LIVE"},
      {"Σίσυφος", "σίσυφος", "ΣΊΣΥΦΟΣ"},  // final sigma maps on its own, without context
      {"ЖУК жук", "жук жук", "ЖУК ЖУК"},
      {"Ǆ", "ǆ", "Ǆ"},
      {"İ", "i", "İ"},  // U+0130: one code point to one code point
      {"😀 A1 ?", "😀 a1 ?", "😀 A1 ?"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::LowerText(c.in), c.lower) << c.in;
    EXPECT_EQ(toolkit::UpperText(c.in), c.upper) << c.in;
  }
}

TEST(TextCaseTest, KeepsBytesThatAreNotValidUtf8AndNul) {
  using std::string;
  struct Case {
    string in, lower, upper;
  } cases[] = {
      {string("A\xFF" "B\0C", 5), string("a\xFF" "b\0c", 5), string("A\xFF" "B\0C", 5)},
      {"\xC3", "\xC3", "\xC3"},                                      // truncated sequence
      {"\xC3" "A", "\xC3" "a", "\xC3" "A"},                          // lead byte without its continuation
      {"\x80\xBF" "x", "\x80\xBF" "x", "\x80\xBF" "X"},              // stray continuation bytes
      {"\xC0\x81" "É", "\xC0\x81" "é", "\xC0\x81" "É"},              // over-long form of a letter
      {"\xED\xA0\x80" "é", "\xED\xA0\x80" "é", "\xED\xA0\x80" "É"},  // a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // beyond U+10FFFF
      {"\xFE" "ß\xFF", "\xFE" "ß\xFF", "\xFE" "ß\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit::LowerText(c.in), c.lower) << testing::PrintToString(c.in);
    EXPECT_EQ(toolkit::UpperText(c.in), c.upper) << testing::PrintToString(c.in);
  }
}

TEST(TextCaseTest, ManyThreadsMapAndTheProcessLocaleStaysC) {
  ASSERT_STREQ(setlocale(LC_ALL, nullptr), "C");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (toolkit::LowerText("ÉQUIPE Ω") != "équipe ω") ++wrong;
        if (toolkit::UpperText("équipe ω") != "ÉQUIPE Ω") ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
  EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
}

// Title case puts the first character of every word in upper case and lowers nothing.
TEST(TextCaseTest, TitleTextStartsEveryWordInUpperCase) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"medium", "Medium"},           {"very high", "Very High"},   {"HIGH", "HIGH"},
      {"in-progress", "In-Progress"}, {"on_hold", "On_hold"},       {"don't", "Don'T"},
      {"", ""},                       {"élan vital", "Élan Vital"}, {"risk level", "Risk Level"},
      {"a1b 2c", "A1b 2c"},           {"x\u2003y", "X\u2003Y"},      // a non-ASCII blank separates
      {"\u00e9\u00e9", "\u00c9\u00e9"},                                  // a non-ASCII letter does not
      {"\xFF" "ab", "\xFF" "ab"},                                     // a stray byte stays and joins the word
  };
  for (const auto& c : cases) EXPECT_EQ(toolkit::TitleText(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

}  // namespace
