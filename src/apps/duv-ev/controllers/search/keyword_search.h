// The keyword search over a hosted application's initiatives and tasks, without the request around it:
// the suggestions of AutoComplete and the result lists of GetResult, given who searches (SearchUser)
// and an open connection to the application database. The routes (keyword_handlers.cpp) add the
// request guard, the payload, the rights lookup and the session values.
//
// Initiatives are narrowed by the searcher's rights on "INITIATIVE" and session region and country;
// a searcher holding neither Read nor Owned in any of the scopes Global, Region and Country gets no
// initiatives at all. Tasks are never narrowed. The keyword is matched as plain text, ignoring ASCII
// letter case.
//
// Functions keep no state; each call builds its own tables. The connection is used by one call at a
// time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/search/keyword_hits.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev::controllers {

// Who searches: the Read flags of the three scopes, whether Owned is held in any of them, and the
// session's login id, full name, region and country (empty when absent).
struct SearchUser {
  bool GlobalRead = false;
  bool RegionRead = false;
  bool CountryRead = false;
  bool Owned = false;
  std::string LoginID;
  std::string FullName;
  std::string Region;
  std::string Country;

  // Read in at least one scope.
  bool IsReader() const { return GlobalRead || RegionRead || CountryRead; }
  // Read or Owned in at least one scope: anyone else is shown no initiative.
  bool SeesInitiatives() const { return IsReader() || Owned; }
};

// The object ids of the entries that are 24 hexadecimal digits, in order; other entries are skipped.
std::vector<toolkit::ObjectId> InitiativeObjectIds(const std::vector<std::string>& entries);

// "SupportingEnablers" when the text is exactly that, otherwise "KeyEnablers".
std::string SuggestionInitiativeType(const std::string& requested);

// The conditions on the initiatives that suggestions are drawn from: of the type, listed in ids (none
// when ids is empty), holding the keyword (lower case) in a searched text or as the investment id, and
// with a session country, of that country or with IsGlobal equal to whether the user is a reader.
dalven::Filters SuggestionInitiativeFilters(const std::string& type, const std::vector<toolkit::ObjectId>& ids,
                                            const std::string& keyword, const SearchUser& user);

// The conditions on the initiative documents of the result search: rights by scope, own initiatives
// for an owner without Read, the session region or country, the type "KeyEnablers", and the keyword
// (or the document being one of ids).
dalven::Filters ResultInitiativeFilters(const std::vector<toolkit::ObjectId>& ids, const std::string& keyword,
                                        const SearchUser& user);

// The suggestions for the keyword (lower case): texts of the initiatives and tasks that contain it, one
// hit per text, ranked, at most 50. An error (and no list) when a query fails.
std::pair<ListKey, toolkit::Error> SuggestKeywords(const dalven::ConnectionPtr& conn,
                                                   const std::string& initiativeTable,
                                                   const std::string& taskTable, const std::string& type,
                                                   const std::vector<toolkit::ObjectId>& ids,
                                                   const std::string& keyword, const SearchUser& user);

// The result lists for the keyword (lower case), as the answer's Data: "Keyword" (the keyword), the
// fifteen ranked hit lists and "ListID" (the hex ids of the initiative groups, in the order fetched).
// An error (and no answer) when a query fails.
std::pair<toolkit::M, toolkit::Error> SearchKeywordResults(const dalven::ConnectionPtr& conn,
                                                           const std::string& initiativeTable,
                                                           const std::string& taskTable,
                                                           const std::vector<toolkit::ObjectId>& ids,
                                                           const std::string& keyword, const SearchUser& user);

// The list's hits as a value for an answer (an empty list when there are none).
toolkit::Value HitsValue(const ListKey& list);

}  // namespace duvev::controllers
