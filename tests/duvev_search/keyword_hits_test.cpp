// Scores, ranking and snippets of the keyword search.
#include <gtest/gtest.h>

#include <string>

#include "apps/duv-ev/controllers/search/keyword_hits.h"

namespace duvev_search_test {
namespace {

using duvev::controllers::getPrettyDescriptionText;
using duvev::controllers::getScore;
using duvev::controllers::HitTable;
using duvev::controllers::KeywordStruct;
using duvev::controllers::ListKey;
using duvev::controllers::LowerASCII;
using duvev::controllers::rankAutoComplete;

TEST(KeywordScore, BeginsContainsOrMisses) {
  const struct {
    const char* text;
    const char* keyword;
    int score;
  } cases[] = {
      {"Alpha Project", "alpha", 8},  // letter case of the text is folded
      {"The Alpha", "alpha", 5},
      {"Beta", "alpha", 0},
      {"", "alpha", 0},
      {"anything", "", 8},  // the empty keyword begins every text
      {"", "", 8},
      {"a.b", ".", 5},       // plain text, no pattern
      {"aaab", "AAB", 0},    // the keyword comes in lower case; an upper-case keyword byte never matches
      {"aAaB", "aab", 5},    // a partial match does not hide one that starts inside it
      {"ab", "abc", 0},      // a keyword longer than the text
      {"ÉCOLE école", "école", 5},  // only ASCII letters fold: the first word does not match
  };
  for (const auto& c : cases) {
    auto [score, text] = getScore(c.text, c.keyword);
    EXPECT_EQ(score, c.score) << c.text << " / " << c.keyword;
    EXPECT_EQ(text, c.text);  // given back unchanged
  }
}

TEST(KeywordScore, LowerFoldsOnlyASCIILetters) {
  EXPECT_EQ(LowerASCII("AbZ-09 ÄÖ"), "abz-09 ÄÖ");
  EXPECT_EQ(LowerASCII("ÄÖ").size(), std::string("ÄÖ").size());
}

TEST(KeywordRanking, DescendingByBytesWithEveryEntryOnce) {
  HitTable table;
  for (const char* t : {"Zulu", "alpha", "Alpha", "9 lives", "zulu", "beta"}) table[t] = KeywordStruct{"", t, "", 8};
  ListKey list = rankAutoComplete(table);
  std::vector<std::string> got;
  for (const auto& h : list.Items) got.push_back(h.Keyword);
  EXPECT_EQ(got, (std::vector<std::string>{"zulu", "beta", "alpha", "Zulu", "Alpha", "9 lives"}));
  EXPECT_TRUE(rankAutoComplete(HitTable{}).Items.empty());
}

TEST(KeywordRanking, ScoreDoesNotOrderAndTravelsWithItsHit) {
  HitTable table{{"1", KeywordStruct{"1", "b", "p1", 5}}, {"2", KeywordStruct{"2", "a", "p2", 8}}};
  ListKey list = rankAutoComplete(table);
  ASSERT_EQ(list.Len(), 2u);
  EXPECT_EQ(list.Items[0].Keyword, "b");
  EXPECT_EQ(list.Items[0].Score, 5);
  EXPECT_EQ(list.Items[0].ParentInfo, "p1");
  EXPECT_EQ(list.Items[1].Id, "2");
}

TEST(KeywordRanking, ListKeyOrdersByKeywordAndSwapsWholeEntries) {
  ListKey list;
  list.Items = {KeywordStruct{"i1", "a", "x", 5}, KeywordStruct{"i2", "b", "y", 8}};
  EXPECT_TRUE(list.Less(0, 1));
  EXPECT_FALSE(list.Less(1, 0));
  EXPECT_FALSE(list.Less(0, 0));
  list.Swap(0, 1);
  EXPECT_EQ(list.Items[0].Id, "i2");
  EXPECT_EQ(list.Items[0].ParentInfo, "y");
  EXPECT_EQ(list.Items[0].Score, 8);
  EXPECT_EQ(list.Items[1].Keyword, "a");
}

TEST(KeywordSnippet, CutsAroundTheFirstOccurrence) {
  const std::string fifty = "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh iiiiii";
  const std::string fortyNine = "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh iiiii";
  ASSERT_EQ(fifty.size(), 50u);
  ASSERT_EQ(fortyNine.size(), 49u);
  const struct {
    std::string text;
    std::string keyword;
    std::string snippet;
  } cases[] = {
      // Short text: from the start of the word holding the keyword to the end.
      {"alpha beta gamma xkw7y endings", "kw7", "xkw7y endings"},
      // Exactly 50 bytes from the start of the word: cut before the last blank.
      {"lead " + fifty, "kw7", "kw7 aaaa bbbb cccc dddd eeee ffff gggg hhhh"},
      // 49 bytes: whole.
      {"lead " + fortyNine, "kw7", fortyNine},
      // The keyword at the very start of a long text.
      {"kw7 one two three four five six seven eight nine ten eleven", "kw7",
       "kw7 one two three four five six seven eight nine"},
      // 50 bytes without a blank.
      {"zz kw7" + std::string(47, 'x') + " tail", "kw7", ""},
      // Letter case is folded for finding, the text keeps its own.
      {"Some KW7 Text", "kw7", "KW7 Text"},
      // Not found.
      {"nothing here", "kw7", ""},
      // The first occurrence counts.
      {"a kw7 b kw7", "kw7", "kw7 b kw7"},
      // Empty keyword: from the start.
      {"short", "", "short"},
      // Multi-byte characters are never split: the cut is at a blank.
      {"é kw7 " + std::string(60, 'x'), "kw7", "kw7"},
      {"ééééé kw7 ééééééééééé ééééééééééé ééééééééééé", "kw7", "kw7 ééééééééééé ééééééééééé"},
  };
  for (const auto& c : cases) {
    std::string got = getPrettyDescriptionText(c.text, c.keyword);
    EXPECT_EQ(got, c.snippet) << c.text;
    EXPECT_LT(got.size(), 50u);
  }
}

}  // namespace
}  // namespace duvev_search_test
