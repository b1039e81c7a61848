// The group rules of a user save that finds the application's holder of the login id (the stored account
// of that login id holding one of the application's roles): the posted groups are merged into the
// holder's rather than stored as posted. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "apps/shared/role_application.h"

namespace appshared {

// The holder's groups rebuilt around the posted ones, walked in their order: the group the page reports
// as the previous role is passed over (posting it again changes nothing); a role of the scope replaces the
// holder's roles of the scope (its other groups stay first, in their order); any other posted group is
// added. A group is listed once.
std::vector<std::string> MergedHolderGroups(const std::vector<std::string>& held, const std::vector<std::string>& posted,
                                            const std::string& previousGroup, const RoleScope& own);

// Whether the scope's roles among the two lists differ as sets, compared id by id ("RB_A" is no "RB_AB").
bool OwnRolesDiffer(const std::vector<std::string>& before, const std::vector<std::string>& after,
                    const RoleScope& own);

}  // namespace appshared
