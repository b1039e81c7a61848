// The keyword search's hits and their ranking as duv-ev uses them, for the search routes every controller
// answers (AutoComplete, GetResult) and for the staging search: the shared hits of apps/shared/
// keyword_hits.h under duv-ev's rule.
//
// Letter case is folded for ASCII letters only, so every position found in a folded text is a position
// of the original bytes and a snippet never splits a UTF-8 character; a snippet whose 50 bytes hold no
// blank is empty.
//
// Plain values and pure functions; safe to use from any number of threads on distinct tables.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "apps/shared/keyword_hits.h"

namespace duvev::controllers {

using appshared::FindFolded;
using appshared::HitTable;
using appshared::KeywordStruct;
using appshared::ListKey;
using appshared::LowerASCII;
using appshared::rankAutoComplete;

// duv-ev's folding and snippet rule.
inline constexpr appshared::KeywordRule kKeywordRule{appshared::LetterCase::Ascii, appshared::LongWord::Empty};

// The score alone: 8, 5 or 0, as getScore gives it.
inline int KeywordScore(std::string_view text, std::string_view keyword) {
  return appshared::KeywordScore(text, keyword, kKeywordRule);
}

// The score of the text for the keyword (which the caller gives in lower case) and the text itself,
// unchanged: 8 when the folded text begins with the keyword, 5 when it contains it further on, 0 when
// it does not contain it. The empty keyword begins every text, the empty one included.
inline std::pair<int, std::string> getScore(const std::string& text, const std::string& keyword) {
  return appshared::getScore(text, keyword, kKeywordRule);
}

// The snippet of the text around the first occurrence of the keyword (in lower case) in the folded
// text, empty when it does not occur, and empty when the 50 bytes from its start hold no blank; at most
// 49 bytes otherwise (appshared::getPrettyDescriptionText).
inline std::string getPrettyDescriptionText(const std::string& text, const std::string& keyword) {
  return appshared::getPrettyDescriptionText(text, keyword, kKeywordRule);
}

}  // namespace duvev::controllers
