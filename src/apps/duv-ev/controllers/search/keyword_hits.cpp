/*
 * Finds a keyword in a text, scores the match by its position, orders collected hits and cuts
 * snippets. FindFolded is the base of both scoring and snippets; it expects a keyword already
 * lowered, which LowerASCII provides. Folding changes single bytes and never the length, so a
 * position found while folding is valid in the original text.
 */
#include "apps/duv-ev/controllers/search/keyword_hits.h"

#include <algorithm>

namespace duvev::controllers {

namespace {

constexpr size_t kSnippetWindow = 50;

char FoldASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// By Keyword descending; equal texts by Id ascending, so that the order never depends on the table.
void SortDescending(ListKey& list) {
  std::sort(list.Items.begin(), list.Items.end(), [](const KeywordStruct& a, const KeywordStruct& b) {
    if (a.Keyword != b.Keyword) return a.Keyword > b.Keyword;
    return a.Id < b.Id;
  });
}

}  // namespace

std::string LowerASCII(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = FoldASCII(c);
  return out;
}

size_t FindFolded(std::string_view text, std::string_view keyword) {
  // Must come before the subtraction below, which is unsigned and would wrap to a huge value for a
  // keyword longer than the text.
  if (keyword.size() > text.size()) return std::string::npos;
  const size_t last = text.size() - keyword.size();
  for (size_t i = 0; i <= last; ++i) {
    size_t j = 0;
    while (j < keyword.size() && FoldASCII(text[i + j]) == keyword[j]) ++j;
    if (j == keyword.size()) return i;
  }
  return std::string::npos;
}

int KeywordScore(std::string_view text, std::string_view keyword) {
  size_t p = FindFolded(text, keyword);
  if (p == std::string::npos) return 0;
  return p == 0 ? 8 : 5;
}

std::pair<int, std::string> getScore(const std::string& text, const std::string& keyword) {
  return {KeywordScore(text, keyword), text};
}

ListKey rankAutoComplete(const HitTable& table) {
  ListKey list;
  list.Items.reserve(table.size());
  for (const auto& entry : table) list.Items.push_back(entry.second);
  SortDescending(list);
  return list;
}

ListKey rankAutoComplete(HitTable&& table) {
  ListKey list;
  list.Items.reserve(table.size());
  // Moves the hits out, then clears the table so that no emptied entries remain in it.
  for (auto& entry : table) list.Items.push_back(std::move(entry.second));
  table.clear();
  SortDescending(list);
  return list;
}

std::string getPrettyDescriptionText(const std::string& text, const std::string& keyword) {
  size_t p = FindFolded(text, keyword);
  if (p == std::string::npos) return std::string();
  size_t start = 0;
  if (p > 0) {
    // Steps back to the start of the word holding the match: for "annual risk plan" and "isk", p
    // is 8, the blank is at 6 and the snippet starts at 7.
    size_t blank = text.rfind(' ', p - 1);
    if (blank != std::string::npos) start = blank + 1;
  }
  // A rest of 49 bytes is returned whole; one of 50 is already cut at its last blank.
  if (text.size() - start < kSnippetWindow) return text.substr(start);
  std::string window = text.substr(start, kSnippetWindow);
  size_t cut = window.rfind(' ');
  if (cut == std::string::npos) return std::string();
  return window.substr(0, cut);
}

}  // namespace duvev::controllers
