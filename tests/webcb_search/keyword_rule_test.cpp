// web-cb's scoring and snippet rule: Unicode lower case for finding (the text answered as stored),
// positions of the lower-cased text mapped back to the stored one, and a word of 50 bytes or more cut to
// at most 50 bytes on a character boundary.
#include <gtest/gtest.h>

#include <string>

#include "apps/shared/keyword_hits.h"
#include "apps/web-cb/controllers/search/keyword_search.h"

namespace webcb_search_test {
namespace {

using webcb::controllers::search::kKeywordRule;

// True when the bytes are well-formed UTF-8.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(WebcbKeywordRule, ScoresOnTheUnicodeLowerCaseAndGivesTheTextBack) {
  const struct {
    const char* text;
    const char* keyword;  // as typed; the route lower-cases it
    int score;
  } cases[] = {
      {"Abc", "ab", 8},
      {"xab", "ab", 5},
      {"b", "ab", 0},
      {"Abc", "AB", 8},
      {"équipe rouge", "ÉQUIPE", 8},
      {"ÉQUIPE ROUGE", "équipe", 8},
      {"la Équipe", "équipe", 5},
      {"a.b", ".", 5},
      {"axb", ".", 0},
      {"a*b", "*", 5},
      {"a(b", "(", 5},
      {"", "", 8},
      {"anything", "", 8},
      {"ab", "abc", 0},
  };
  for (const auto& c : cases) {
    const std::string keyword = appshared::FoldKeyword(c.keyword, kKeywordRule);
    auto [score, text] = appshared::getScore(c.text, keyword, kKeywordRule);
    EXPECT_EQ(score, c.score) << c.text << " / " << c.keyword;
    EXPECT_EQ(text, c.text);
  }
}

TEST(WebcbKeywordRule, SnippetsStartAtTheWordAndEndAtABoundary) {
  // A 200-byte statement whose fifth word holds the keyword.
  std::string statement = "one two three four prekw7 " + Repeat("wordy ", 29);
  statement.resize(200, 'z');
  ASSERT_EQ(statement.size(), 200u);
  const std::string sixtyMultiByte = Repeat("é", 30);  // 60 bytes, no blank
  ASSERT_EQ(sixtyMultiByte.size(), 60u);
  const std::string kelvin = "\u212A";  // lower-cases to the one byte "k"
  const struct {
    std::string text;
    std::string keyword;
    std::string snippet;
  } cases[] = {
      {statement, "kw7", "prekw7 wordy wordy wordy wordy wordy wordy wordy"},
      {"kw7 is short", "kw7", "kw7 is short"},
      {Repeat("x", 80) + " tail kw7  and  end", "kw7", "kw7  and  end"},
      // A word of 50 bytes or more: its first 50 bytes, never a split character.
      {"before " + sixtyMultiByte + " after", "é", Repeat("é", 25)},
      {"a" + sixtyMultiByte + " after", "aé", "a" + Repeat("é", 24)},
      {"kw7" + std::string(60, 'x'), "kw7", "kw7" + std::string(47, 'x')},
      // Lower-casing shortens the text before the occurrence: the snippet starts at the stored word.
      {Repeat(kelvin, 4) + " kw7 rest", "kw7", "kw7 rest"},
      {"zz " + Repeat(kelvin, 3) + "X tail", "kx", Repeat(kelvin, 3) + "X tail"},
      {"nothing here", "kw7", ""},
  };
  for (const auto& c : cases) {
    const std::string got = appshared::getPrettyDescriptionText(c.text, c.keyword, kKeywordRule);
    EXPECT_EQ(got, c.snippet) << c.text;
    EXPECT_LE(got.size(), 50u) << c.text;
    EXPECT_TRUE(ValidUtf8(got)) << c.text;
  }
}

TEST(WebcbKeywordRule, TheKelvinSignIsFoundAsItsLowerCase) {
  // Guards the case above: the mapping this rule relies on.
  EXPECT_EQ(appshared::FoldKeyword("\u212A", kKeywordRule), "k");
  EXPECT_EQ(appshared::FindKeyword("ab\u212A", "k", kKeywordRule), 2u);
  EXPECT_EQ(appshared::FindKeyword("\u212A\u212Ak", "k", kKeywordRule), 0u);
  EXPECT_EQ(appshared::FindKeyword("\u212A\u212Ax", "x", kKeywordRule), 6u);
}

}  // namespace
}  // namespace webcb_search_test
