// The keyword search's hits and their ranking, shared by the applications whose controllers all answer
// the search routes (AutoComplete, GetResult).
//
// A KeywordStruct is one hit: the text that matched (or a snippet of it), the id and name of the record
// it came from, and its score (getScore). A HitTable holds at most one hit per key (the text itself for
// suggestions, the record id for result lists); rankAutoComplete turns it into a ListKey ordered by
// Keyword from the greatest to the least text, byte by byte.
//
// The applications differ in how letter case is folded and in the snippet of a long word; a KeywordRule
// names both. Under LetterCase::Ascii only A-Z fold, so every position found in a folded text is a
// position of the original bytes. Under LetterCase::Unicode the text is lower-cased by
// toolkit::LowerText, and a position found in the lower-cased text is mapped back to the character of
// the original it came from, so a snippet starts and ends on character boundaries either way.
//
// Plain values and pure functions; safe to use from any number of threads on distinct tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/record.h"
#include "toolkit/value.h"

namespace appshared {

// One search hit. JSON keys are the field names.
struct KeywordStruct {
  std::string Id;          // hex id of the record the hit comes from; empty in suggestions
  std::string Keyword;     // the matched text, or its snippet
  std::string ParentInfo;  // name of the record the text belongs to; empty in suggestions
  int Score = 0;           // 8: the text begins with the keyword; 5: it contains it later
};
PXQ_RECORD(controllers, KeywordStruct, (Id)(Keyword)(ParentInfo)(Score))

// A list of hits with the ordering operations of a sortable sequence. Less compares Keyword texts byte
// by byte; the score plays no part.
struct ListKey {
  std::vector<KeywordStruct> Items;

  size_t Len() const { return Items.size(); }
  bool Less(size_t i, size_t j) const { return Items[i].Keyword < Items[j].Keyword; }
  void Swap(size_t i, size_t j) { std::swap(Items[i], Items[j]); }
};

// Hits by key; a later store under a key replaces the earlier hit.
using HitTable = std::unordered_map<std::string, KeywordStruct>;

// How a text's letter case is folded before the keyword (given in the same folding) is looked for.
enum class LetterCase {
  Ascii,    // only A-Z
  Unicode,  // toolkit::LowerText: Unicode's simple lower-case mappings
};

// What the snippet is when the 50 bytes from its start hold no blank.
enum class LongWord {
  Empty,       // the empty text
  CutToFifty,  // the longest prefix of at most 50 bytes that ends on a character boundary
  CutToFortyNine,  // the longest prefix of at most 49 bytes that ends on a character boundary
};

struct KeywordRule {
  LetterCase letterCase;
  LongWord longWord;
};

// The text with the ASCII letters A-Z in lower case; every other byte unchanged.
std::string LowerASCII(const std::string& text);

// The keyword as the rule folds it: the form the scoring and snippet functions take.
std::string FoldKeyword(const std::string& keyword, const KeywordRule& rule);

// The position of the first occurrence of the keyword (lower case) in the text with its ASCII letters
// folded, without copying the text; npos when it does not occur. The empty keyword occurs at 0.
size_t FindFolded(std::string_view text, std::string_view keyword);

// The byte position in the original text of the first occurrence of the keyword (folded by the rule) in
// the folded text: the start of the original character whose folded form holds the occurrence's first
// byte; npos when it does not occur. The empty keyword occurs at 0.
size_t FindKeyword(std::string_view text, std::string_view keyword, const KeywordRule& rule);

// The score alone: 8 when the folded text begins with the keyword, 5 when it contains it further on, 0
// when it does not contain it. The empty keyword begins every text, the empty one included.
int KeywordScore(std::string_view text, std::string_view keyword, const KeywordRule& rule);

// The score of the text for the keyword and the text itself, unchanged.
std::pair<int, std::string> getScore(const std::string& text, const std::string& keyword,
                                     const KeywordRule& rule);

// Every hit of the table once, ordered by Keyword descending (byte-wise). Hits with equal Keyword texts
// (only possible in tables keyed by record id) follow their Id ascending.
ListKey rankAutoComplete(const HitTable& table);
// The same, taking the hits out of a table that is no longer needed.
ListKey rankAutoComplete(HitTable&& table);

// The snippet of the text around the first occurrence of the keyword in the folded text, empty when it
// does not occur. It starts just after the last blank before the occurrence (at the start of the text
// when none precedes it, or when the occurrence is at the start); when fewer than 50 bytes remain from
// there it runs to the end, otherwise it is the longest part of the next 50 bytes that ends before a
// blank; when those 50 bytes hold no blank, the rule's LongWord decides. Never marked.
std::string getPrettyDescriptionText(const std::string& text, const std::string& keyword,
                                     const KeywordRule& rule);

// Stores the suggestion of the text (keyed by the text itself, without id or parent) when it scores
// above 0; a text met again replaces the earlier hit.
void StoreSuggestion(HitTable& table, const std::string& text, const std::string& keyword, const KeywordRule& rule);

// Stores a result hit under the record's id when the text scores above 0; with `snippet` the hit's
// Keyword is the text's snippet, the score staying that of the full text.
void StoreHit(HitTable& table, const std::string& id, const std::string& text, const std::string& keyword,
              const std::string& parent, bool snippet, const KeywordRule& rule);

// The text split at every "," (no trimming; a text without a comma is one part).
std::vector<std::string> CommaParts(const std::string& text);

// What the result searches read of a task, decoded straight from the stored document. A missing text,
// or one stored as another kind than text, reads as empty.
struct KeywordTaskRow {
  toolkit::Value Id;
  std::string Name;
  std::string Owner;
  std::string Statement;
  std::string Description;
};
PXQ_RECORD(controllers, KeywordTaskRow,
           (Id, R"(bson:"_id")")(Name, R"(bson:"name")")(Owner, R"(bson:"owner")")(Statement, R"(bson:"statement")")(
               Description, R"(bson:"description")"))

// The hex digits of a stored object id, the text form of any other id; empty when it is missing.
std::string HitId(const toolkit::Value& id);

}  // namespace appshared
