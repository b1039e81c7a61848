// web-cb's keyword search without the request around it: the suggestions of AutoComplete and the result
// lists of GetResult over the application's "Initiative" and "Task" collections, given who searches
// (SearchScope). The routes (search_routes.cpp) add the session check, the payload, the rights and the
// session country.
//
// The keyword reaches the store only as the text of Contains conditions, which match it literally and
// without regard to letter case; scoring and snippets lower-case by toolkit::LowerText (kKeywordRule).
// Initiatives are searched only among the listed InitiativeIDs (none when the list is empty) and only
// for a searcher who holds Read or Owned on "INITIATIVE" in some scope; tasks are never narrowed.
//
// Functions keep no state; each call builds its own tables. The data context may be shared by threads.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/keyword_hits.h"
#include "dalven/filter.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace webcb::controllers::search {

using appshared::HitTable;
using appshared::KeywordStruct;
using appshared::ListKey;

// web-cb's rule: Unicode lower case; a word of 50 bytes or more gives its first 50 bytes, cut back to a
// character boundary.
inline constexpr appshared::KeywordRule kKeywordRule{appshared::LetterCase::Unicode,
                                                     appshared::LongWord::CutToFifty};

// The most suggestions answered.
inline constexpr size_t kMaxSuggestions = 50;

// Who searches: whether the rights on "INITIATIVE" show initiatives at all (Read or Owned in some
// scope), whether Read is held in some scope, and the session's country (empty when absent).
struct SearchScope {
  bool SeesInitiatives = false;
  bool Reader = false;
  std::string Country;
};

// "SupportingEnablers" when the text is exactly that, otherwise "KeyEnablers".
std::string NormalisedType(const std::string& requested);

// The suggestions' initiative condition: of the type, InitiativeID one of ids, the keyword (folded) in
// the name or a people list, and with a session country, of that country or with IsGlobal equal to
// whether the searcher is a reader.
dalven::FilterPtr SuggestionFilter(const std::string& type, const std::vector<std::string>& ids,
                                   const std::string& keyword, const SearchScope& scope);

// The results' initiative condition: of the type, InitiativeID one of ids, and the keyword in the name,
// every comma part of it in the project managers, or the keyword in the other people lists, the two
// long texts or an attachment's file name.
dalven::FilterPtr ResultFilter(const std::string& type, const std::vector<std::string>& ids,
                               const std::string& keyword);

// The suggestions for the keyword (folded): texts of the initiatives and tasks that contain it, one hit
// per text, ranked, at most kMaxSuggestions. The store's error (and no list) when a read fails.
std::pair<ListKey, toolkit::Error> SuggestKeywords(const std::shared_ptr<orm::DataContext>& ctx,
                                                   const std::string& type, const std::vector<std::string>& ids,
                                                   const std::string& keyword, const SearchScope& scope);

// The result lists for the keyword (folded), as the answer's Data: "Keyword" and the eleven ranked
// lists, one hit per record each. `diagnostic` (the lower-cased KeywordEscaped) is printed with the ids
// of the initiatives read. The store's error (and no answer) when a read fails.
std::pair<toolkit::M, toolkit::Error> SearchKeywordResults(const std::shared_ptr<orm::DataContext>& ctx,
                                                           const std::string& type,
                                                           const std::vector<std::string>& ids,
                                                           const std::string& keyword,
                                                           const std::string& diagnostic, const SearchScope& scope);

// The names of the eleven result lists, in the answer's order.
const std::vector<std::string>& ResultListNames();

}  // namespace webcb::controllers::search
