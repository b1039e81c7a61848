// The grid request of rud-ev's access reports under the names its reports use. The translation itself
// is the business applications' shared one (apps/shared/activity_grid.h): the login activity list takes
// the session tree form (text "eq" and "contains", date "eq", "gte" and "lte", the top-level "fullname"
// row over the in-scope users), the paged lists the positional form ("Eq" with a capital E ruling two
// entries, "-created" always last).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/activity_reads.h"
#include "dalven/filter.h"

namespace rudev::controllers::activity {

using GridRequest = appshared::reports::ActivityGridRequest;
using Filter = appshared::reports::GridFilter;
using Filters = appshared::reports::GridEntry;
using SubFilters = appshared::reports::GridCondition;
using Sort = appshared::reports::GridSort;
using GridPage = appshared::reports::GridPage;
using appshared::reports::GridAnswer;
using appshared::reports::GridDateTime;

// An in-scope user as the full-name row sees it: login id and full name ("first last").
using ScopeUser = std::pair<std::string, std::string>;

// The login ids of the users whose full name contains the text (with case), a user's id once per match.
toolkit::List LoginIDsNamed(const std::vector<ScopeUser>& users, const std::string& fragment);

// The conditions of the filter tree in the base form; a top-level "fullname" entry becomes "loginid" in
// the ids of the users it names (none named: no row).
dalven::Filters buildGridFilter(const Filter& filter, const std::vector<ScopeUser>& users);
// The order keys: "-" in front unless `Dir` is exactly "asc"; the default key without entries.
std::vector<std::string> buildGridSort(const std::vector<Sort>& sort, const std::string& defaultKey);

// The paged lists' conditions (one or two entries, by `Logic` "and" or "or") and order keys (fields in
// lower case, "-" only for "desc", "-created" last).
dalven::Filters PagedGridFilter(const Filter& filter);
std::vector<std::string> PagedGridSort(const std::vector<Sort>& sort);

}  // namespace rudev::controllers::activity
