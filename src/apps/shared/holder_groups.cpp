// The group rules of a user save (see holder_groups.h).
#include "apps/shared/holder_groups.h"

#include <algorithm>
#include <set>

namespace appshared {

// With held {X, RB_A, Y}, posted {RB_B, Z} and both RB roles in the scope, RB_B rebuilds the list
// as {X, Y, RB_B} and Z is then appended.
std::vector<std::string> MergedHolderGroups(const std::vector<std::string>& held, const std::vector<std::string>& posted,
                                            const std::string& previousGroup, const RoleScope& own) {
  std::vector<std::string> groups = held;
  auto add = [](std::vector<std::string>& to, const std::string& g) {
    if (std::find(to.begin(), to.end(), g) == to.end()) to.push_back(g);
  };
  for (const std::string& g : posted) {
    if (g == previousGroup) continue;
    if (own.Holds(g)) {
      // The rebuild also drops a scope role added earlier in this loop, so of several posted scope
      // roles the last one stays.
      std::vector<std::string> list;
      for (const std::string& h : groups)
        if (!own.Holds(h)) add(list, h);
      add(list, g);
      groups = std::move(list);
    } else {
      add(groups, g);
    }
  }
  return groups;
}

bool OwnRolesDiffer(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    const RoleScope& own) {
  const std::vector<std::string> a = own.Own(before), b = own.Own(after);
  // Sets make order and repeats irrelevant: {A, B} equals {B, A, A}.
  return std::set<std::string>(a.begin(), a.end()) != std::set<std::string>(b.begin(), b.end());
}

}  // namespace appshared
