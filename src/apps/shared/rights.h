// The rights rule of the business applications: the seven flags of a role's rights row and whether a
// merged rights map holds one of them.
//
// A merged rights map is what an application's access reader gives for one access id: a map per scope
// ("Global", "Region", "Country"), each holding the seven flags under the names RightName gives, OR-merged
// over the session's roles. A right is held when its flag is the boolean true in any one scope; a
// scope that is missing or not a map, and a flag that is missing or not a boolean, hold nothing.
//
// Pure functions; safe from any thread.
#pragma once

#include <vector>
#include <string_view>

#include "toolkit/m.h"

namespace appshared {

// The flags of a rights row, in the order the rows list them.
enum class Right { Create, Read, Update, Delete, Owned, Curtain, Upload };

// The flag's name in a merged rights map: "Create", "Read", "Update", "Delete", "Owned", "Curtain",
// "Upload".
std::string_view RightName(Right right);

// Whether the map grants the right in some scope.
bool HoldsRight(const toolkit::M& access, Right right);
// Whether the map grants at least one of the rights in some scope; none given holds nothing.
bool HoldsAnyRight(const toolkit::M& access, const std::vector<Right>& rights);

}  // namespace appshared
