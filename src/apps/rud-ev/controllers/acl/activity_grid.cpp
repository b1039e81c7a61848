// rud-ev's names of the shared grid translation.
#include "apps/rud-ev/controllers/acl/activity_grid.h"

namespace rudev::controllers::activity {

namespace shared = appshared::reports;

// The fragment "ann" finds "Joanna Lee" but not "Ann Lee"; an empty fragment finds every user.
toolkit::List LoginIDsNamed(const std::vector<ScopeUser>& users, const std::string& fragment) {
  toolkit::List ids;
  for (const auto& [login, name] : users)
    if (name.find(fragment) != std::string::npos) ids.emplace_back(login);
  return ids;
}

// The callback turns the text of a full-name entry into a list of login ids. It holds the users by
// reference, so they must outlive the translation.
dalven::Filters buildGridFilter(const Filter& filter, const std::vector<ScopeUser>& users) {
  return shared::TreeFilters(filter, shared::GridDialect::SessionTree, [&users](const std::string& value) {
    return dalven::InList("loginid", LoginIDsNamed(users, value));
  });
}

std::vector<std::string> buildGridSort(const std::vector<Sort>& sort, const std::string& defaultKey) {
  return shared::SortKeys(sort, shared::GridDialect::SessionTree, defaultKey);
}

// No callback is given here, so full names are not resolved to login ids as they are in
// buildGridFilter.
dalven::Filters PagedGridFilter(const Filter& filter) {
  return shared::TreeFilters(filter, shared::GridDialect::Positional);
}

std::vector<std::string> PagedGridSort(const std::vector<Sort>& sort) {
  return shared::SortKeys(sort, shared::GridDialect::Positional, "-created");
}

}  // namespace rudev::controllers::activity
