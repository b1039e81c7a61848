/*
 * Reads the owner candidates in two steps: first the ids of the flagged roles within the caller's
 * scope, then the users whose groups contain one of them. Secrets are removed twice, by the
 * store's projection of the listed keys and by a name test on the maps that come back. An error in
 * either read returns no users.
 */
#include "apps/shared/initiative_owners.h"

#include <algorithm>
#include <cctype>

namespace appshared {

namespace {

// A key that reads like a secret, for a user record that carries one under a name not listed.
bool LooksSecret(const std::string& key) {
  std::string lower = key;
  // The cast to unsigned char is needed because tolower is undefined for negative char values
  // other than EOF.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* part : {"password", "hash", "token", "secret"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& UserSecretKeys() {
  // "loginconf" contains none of the parts LooksSecret searches for, so only this list keeps it
  // out.
  static const std::vector<std::string> keys = {"password", "passwordhash", "resettoken", "loginconf"};
  return keys;
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadOwnerCandidates(const dalven::ConnectionPtr& acl,
                                                                       const dalven::Filters& groupScope,
                                                                       const std::vector<std::string>& order,
                                                                       const std::string& groupsTable,
                                                                       const std::string& usersTable) {
  if (!acl) return {{}, toolkit::Error("No connection")};
  dalven::Filters where{dalven::Eq("ispartofinitiativeowner", toolkit::Value(true))};
  where.insert(where.end(), groupScope.begin(), groupScope.end());
  auto [groups, gerr] = FetchAll(acl->NewQuery()->From(groupsTable)->Select("_id")->Where(where));
  if (gerr) return {{}, gerr};
  toolkit::List ids;
  for (const auto& g : groups) ids.push_back(g.Get("_id"));
  // Without a qualifying role nobody can match, so the second read is skipped and no error is
  // given.
  if (ids.empty()) return {{}, {}};

  toolkit::M hidden;
  for (const std::string& key : UserSecretKeys()) hidden.Set(key, toolkit::Value(0));
  toolkit::List stages{
      toolkit::Value(toolkit::M{{"$match", toolkit::Value(toolkit::M{{"groups", toolkit::Value(toolkit::M{{"$in", toolkit::Value(ids)}})}})}}),
      toolkit::Value(toolkit::M{{"$project", toolkit::Value(hidden)}})};
  if (!order.empty()) {
    // The order {"-rank", "name"} gives rank -1 and name 1; the stage follows the projection, so a
    // hidden key cannot sort.
    toolkit::M sort;
    for (const std::string& f : order) {
      if (!f.empty() && f[0] == '-') sort.Set(f.substr(1), toolkit::Value(-1));
      else sort.Set(f, toolkit::Value(1));
    }
    stages.push_back(toolkit::Value(toolkit::M{{"$sort", toolkit::Value(sort)}}));
  }
  auto [users, uerr] = FetchAll(acl->NewQuery()->From(usersTable)->Command("pipe", toolkit::Value(stages)));
  if (uerr) return {{}, uerr};
  for (auto& u : users)
    for (const auto& key : u.KeyList())
      if (LooksSecret(key)) u.Unset(key);
  return {std::move(users), {}};
}

}  // namespace appshared
