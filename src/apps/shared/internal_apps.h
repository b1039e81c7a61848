// The internal applications of a login as the business applications' pages show them: the view data
// "InternalApp" (whether the portal's login applies the internal applications) and "InternalAppList"
// (each application's id mapped to true and its id + "#config" mapped to its whole record, in list
// order, a later record of one id replacing the earlier). Both come from the session values
// "apply_internalapp" and "internalapp_list" that the portal's login writes.
// Stateless; safe from any thread.
#pragma once

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// How a session value of another type than the portal's login writes is taken.
enum class InternalAppTypes {
  Lenient,  // counts as missing: a non-boolean "apply_internalapp" is false, a non-list list is empty
  Strict,   // throws std::runtime_error naming the value (the page's failure guard reports it)
};

struct InternalAppData {
  bool Apply = false;
  toolkit::M List;  // never nil; empty unless Apply
};

// The view data from the two session values (the absent Value for one that is missing). Strict throws
// for an "apply_internalapp" that is present and not a boolean and, when it is true, for an
// "internalapp_list" that is present and not a list.
InternalAppData BuildInternalApps(const toolkit::Value& apply, const toolkit::Value& list,
                                  InternalAppTypes types = InternalAppTypes::Lenient);

// Sets "InternalApp" and "InternalAppList" of the view data.
void SetInternalAppKeys(toolkit::M& view, const InternalAppData& data);

}  // namespace appshared
