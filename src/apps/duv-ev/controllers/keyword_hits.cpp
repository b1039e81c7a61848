/*
 * Scores a text by where a keyword starts in it, orders the collected hits and cuts a short
 * snippet from the matching word on. The keyword must arrive in lower case, because only the text
 * is folded before the search.
 */
#include "apps/duv-ev/controllers/keyword_hits.h"

#include <algorithm>

namespace duvev::controllers {

namespace {

constexpr size_t kSnippetWindow = 50;

}  // namespace

// Replaces single bytes only, so an offset found in the folded copy is valid in the original text.
std::string LowerASCII(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::pair<int, std::string> getScore(const std::string& text, const std::string& keyword) {
  size_t p = LowerASCII(text).find(keyword);
  if (p == std::string::npos) return {0, text};
  return {p == 0 ? 8 : 5, text};
}

ListKey rankAutoComplete(const HitTable& table) {
  ListKey list;
  list.Items.reserve(table.size());
  for (const auto& entry : table) list.Items.push_back(entry.second);
  // Equal keywords fall back to the lower Id, since std::sort keeps no order among equals.
  std::sort(list.Items.begin(), list.Items.end(), [](const KeywordStruct& a, const KeywordStruct& b) {
    if (a.Keyword != b.Keyword) return a.Keyword > b.Keyword;
    return a.Id < b.Id;
  });
  return list;
}

std::string getPrettyDescriptionText(const std::string& text, const std::string& keyword) {
  size_t p = LowerASCII(text).find(keyword);
  if (p == std::string::npos) return std::string();
  size_t start = 0;
  // Moves back to the start of the word: for "nnu" in "the annual plan" p is 5, the blank is at 3
  // and start is 4.
  if (p > 0) {
    size_t blank = text.rfind(' ', p - 1);
    if (blank != std::string::npos) start = blank + 1;
  }
  if (text.size() - start < kSnippetWindow) return text.substr(start);
  std::string window = text.substr(start, kSnippetWindow);
  size_t cut = window.rfind(' ');
  if (cut == std::string::npos) return std::string();
  return window.substr(0, cut);
}

}  // namespace duvev::controllers
