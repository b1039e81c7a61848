// rud-ev's keyword search without the request around it: the scope of who searches, the conditions of
// the initiative and task finds, and the suggestions and result lists they give over the application's
// "Initiative" and "Task" collections, scored, cut into snippets and ranked by the hits shared with
// web-cb and duv-ev (kKeywordRule). The routes (search_routes.cpp) add the session check, the payload,
// the rights and the session's geography.
//
// The keyword reaches the store only as the text of Contains conditions, which match it literally and
// without regard to letter case. The scope conditions narrow the initiatives only; tasks are never
// narrowed. A searcher who sees no initiatives gets task hits only.
//
// Functions keep no state; each call builds its own tables. The data context may be shared by threads.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "apps/shared/keyword_hits.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace rudev::controllers::search {

// rud-ev's rule: Unicode lower case; a snippet window without a blank gives its first 49 bytes, cut back
// to a character boundary.
inline constexpr appshared::KeywordRule kKeywordRule{appshared::LetterCase::Unicode,
                                                     appshared::LongWord::CutToFortyNine};
// More than kMaxSuggestions suggestions answer the first kCutSuggestions; fewer come whole.
inline constexpr size_t kMaxSuggestions = 50;
inline constexpr size_t kCutSuggestions = 49;

// Who searches: whether initiatives are searched at all (Read or Owned on "RBINITIATIVE" in some scope),
// and the scope conditions on them.
struct SearchScope {
  bool SeesInitiatives = false;
  dalven::Filters Conditions;
};

// The scope conditions of a session: a session country gives one condition, "Milestones.Country" equal
// to it; else the countries of the session's region give one condition, "Milestones.Country" any of them
// (an initiative qualifies when any milestone lists any of them); none without either.
dalven::Filters ScopeConditions(const std::string& country, const toolkit::List& regionCountries);

// The countries of the region's rows of "Region" (their "Country" texts, in text order); the store's
// error when the read fails.
std::pair<toolkit::List, toolkit::Error> RegionCountries(const dalven::ConnectionPtr& conn, const std::string& region);

// The conditions take the keyword folded (toolkit::LowerText).
// The suggestions' initiative condition: the scope's conditions and the keyword in the
// programme name or one of the three people fields.
dalven::FilterPtr SuggestionFilter(const std::string& keyword, const SearchScope& scope);
// The suggestions' task condition: the keyword in the name or the owner.
dalven::FilterPtr SuggestionTaskFilter(const std::string& keyword);

// The results' initiative condition: the scope's conditions; the type equal as sent when given; and the
// escaped keyword in one of the seven fields (the programme name, the three people fields, the problem
// statement, the description, an attachment's file name). Without a type an initiative matches when the
// keyword stands in any of the seven.
dalven::FilterPtr ResultFilter(const std::string& escaped, const std::string& type, const SearchScope& scope);
// The results' task condition: the keyword in the name, the owner, the statement or the description.
dalven::FilterPtr ResultTaskFilter(const std::string& keyword);

// The suggestions for the keyword (folded here): texts of the initiatives and tasks that contain it, one
// hit per distinct text, ranked; more than kMaxSuggestions answer the first kCutSuggestions. The store's
// error (and no list) when a read fails.
std::pair<appshared::ListKey, toolkit::Error> SuggestKeywords(const std::shared_ptr<orm::DataContext>& ctx,
                                                              const std::string& keyword, const SearchScope& scope);

// The result lists, as the answer's Data: "Keyword" (the folded keyword) and the eleven ranked lists,
// each keyed by the record's hex id (one hit per record and list, the later replacing), never cut. The
// keyword and the escaped keyword are folded here. The store's error (and no answer) when a read fails.
std::pair<toolkit::M, toolkit::Error> SearchKeywordResults(const std::shared_ptr<orm::DataContext>& ctx,
                                                           const std::string& keyword, const std::string& escaped,
                                                           const std::string& type, const SearchScope& scope);

}  // namespace rudev::controllers::search
