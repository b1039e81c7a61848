/*
 * Scores texts against a keyword, cuts snippets from them and orders the resulting hits. Locate
 * does the search and yields two positions: KeywordScore uses the folded one,
 * getPrettyDescriptionText the original one. StoreSuggestion and StoreHit fill a HitTable with the
 * texts that score, and rankAutoComplete turns it into a sorted list. Only the text is folded
 * during a search, so the keyword must already have passed through FoldKeyword with the same rule.
 */
#include "apps/shared/keyword_hits.h"

#include <algorithm>

#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"

namespace appshared {

namespace {

constexpr size_t kSnippetWindow = 50;

char FoldASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool AllASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the UTF-8 sequence that starts at `at`: 2 to 4 for a lead byte followed by its
// continuation bytes, 1 for anything else (a byte the case mapping keeps as it is).
size_t SequenceLength(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t n = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A lead of 0xF8 or more took the three-byte branch above and is put back to 1 here. The size
  // test also keeps the loop below from reading past the end when the text stops inside a
  // character.
  if (lead >= 0xF8 || at + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 1;
  return n;
}

// Where the keyword occurs first: in the folded text, and as the start of the original character that
// folded into the occurrence's first byte. Both npos when it does not occur.
struct Occurrence {
  size_t folded = std::string::npos;
  size_t original = std::string::npos;
};

Occurrence Locate(std::string_view text, std::string_view keyword, const KeywordRule& rule) {
  // ASCII folding replaces byte for byte, so one position serves as both and no lower-cased copy
  // is built.
  if (rule.letterCase == LetterCase::Ascii || AllASCII(text)) {
    size_t p = FindFolded(text, keyword);
    return {p, p};
  }
  // The lower-cased text, and for each of its bytes the start of the original character it came from.
  std::string lower;
  std::vector<size_t> from;
  lower.reserve(text.size());
  from.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      lower.push_back(FoldASCII(static_cast<char>(c)));
      from.push_back(at);
      ++at;
      continue;
    }
    const size_t n = SequenceLength(text, at);
    const std::string mapped = toolkit::LowerText(text.substr(at, n));
    lower += mapped;
    // The mapped form may differ in length: the three-byte Kelvin sign becomes the one-byte "k".
    // In a Kelvin sign followed by "m", the keyword "m" is found at 1 in the lowered text, and
    // from[1] gives 3, its place in the original.
    from.insert(from.end(), mapped.size(), at);
    at += n;
  }
  const size_t p = lower.find(keyword);
  if (p == std::string::npos) return {};
  // The position can equal the size only when keyword and lowered text are both empty; from has no
  // entry to read then.
  return {p, p < from.size() ? from[p] : text.size()};
}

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

std::string FoldKeyword(const std::string& keyword, const KeywordRule& rule) {
  return rule.letterCase == LetterCase::Ascii ? LowerASCII(keyword) : toolkit::LowerText(keyword);
}

size_t FindFolded(std::string_view text, std::string_view keyword) {
  // Without this test the unsigned subtraction below would wrap round and the loop would read
  // beyond the text.
  if (keyword.size() > text.size()) return std::string::npos;
  const size_t last = text.size() - keyword.size();
  // The bound is inclusive so that a keyword ending the text is found; it also gives the empty
  // keyword one pass in an empty text.
  for (size_t i = 0; i <= last; ++i) {
    size_t j = 0;
    while (j < keyword.size() && FoldASCII(text[i + j]) == keyword[j]) ++j;
    if (j == keyword.size()) return i;
  }
  return std::string::npos;
}

size_t FindKeyword(std::string_view text, std::string_view keyword, const KeywordRule& rule) {
  return Locate(text, keyword, rule).original;
}

int KeywordScore(std::string_view text, std::string_view keyword, const KeywordRule& rule) {
  size_t p = Locate(text, keyword, rule).folded;
  if (p == std::string::npos) return 0;
  return p == 0 ? 8 : 5;
}

std::pair<int, std::string> getScore(const std::string& text, const std::string& keyword, const KeywordRule& rule) {
  return {KeywordScore(text, keyword, rule), text};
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
  for (auto& entry : table) list.Items.push_back(std::move(entry.second));
  // The hits left behind are moved-from, so the table is emptied instead of keeping them under
  // their keys.
  table.clear();
  SortDescending(list);
  return list;
}

std::string getPrettyDescriptionText(const std::string& text, const std::string& keyword, const KeywordRule& rule) {
  const size_t p = FindKeyword(text, keyword, rule);
  if (p == std::string::npos) return std::string();
  size_t start = 0;
  // At 0 the expression p - 1 would wrap round and rfind would search the whole text. For "big red
  // car" and "ed", p is 5, the blank is at 3 and the snippet starts at 4, with the whole word
  // "red".
  if (p > 0) {
    size_t blank = text.rfind(' ', p - 1);
    if (blank != std::string::npos) start = blank + 1;
  }
  // Exactly 50 remaining bytes do not pass this test: with their last blank at offset 44, the
  // snippet is the first 44 bytes, although the text ends there.
  if (text.size() - start < kSnippetWindow) return text.substr(start);
  std::string window = text.substr(start, kSnippetWindow);
  size_t cut = window.rfind(' ');
  if (cut != std::string::npos) return window.substr(0, cut);
  if (rule.longWord == LongWord::Empty) return std::string();
  // The window ends inside the word: back to the last character boundary within it.
  size_t len = rule.longWord == LongWord::CutToFortyNine ? kSnippetWindow - 1 : kSnippetWindow;
  while (len > 0 && start + len < text.size() && IsContinuation(static_cast<unsigned char>(text[start + len]))) --len;
  // With thirty two-byte letters, byte 49 is a continuation byte, so CutToFortyNine steps back to
  // 48, while CutToFifty keeps all 50.
  return window.substr(0, len);
}

void StoreSuggestion(HitTable& table, const std::string& text, const std::string& keyword, const KeywordRule& rule) {
  int score = KeywordScore(text, keyword, rule);
  if (score <= 0) return;
  table.insert_or_assign(text, KeywordStruct{"", text, "", score});
}

void StoreHit(HitTable& table, const std::string& id, const std::string& text, const std::string& keyword,
              const std::string& parent, bool snippet, const KeywordRule& rule) {
  // Scored before any snippet is cut, since a snippet may begin with the keyword: "red car" scores
  // 5 for "car", but its snippet "car" would score 8.
  int score = KeywordScore(text, keyword, rule);
  if (score <= 0) return;
  table.insert_or_assign(
      id, KeywordStruct{id, snippet ? getPrettyDescriptionText(text, keyword, rule) : text, parent, score});
}

std::vector<std::string> CommaParts(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // The rest after the last comma is stored even when empty, so "a,,b," gives "a", "", "b" and
    // "", and the empty text gives one empty part.
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::string HitId(const toolkit::Value& id) {
  if (id.IsAbsent()) return std::string();
  if (id.GetSpecial() == toolkit::Special::ObjectId) return id.AsObjectId().Hex();
  return toolkit::ToString(id);
}

}  // namespace appshared
