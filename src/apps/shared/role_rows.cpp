/*
 * Screens one posted rights row: drops the keys a request may not set and tells why its AccessID
 * is unusable.
 */
#include "apps/shared/role_rows.h"

#include "wefta/http.h"

namespace appshared {

toolkit::M PostedRowFields(const toolkit::M& item) {
  toolkit::M clean;
  for (const auto& e : item.Entries()) {
    if (wefta::EqualFold(e.key, "ID") || wefta::EqualFold(e.key, "_id") || wefta::EqualFold(e.key, "RoleID")) continue;
    clean.Set(e.key, e.value);
  }
  return clean;
}

std::string RowAccessIDFault(const toolkit::M& item) {
  for (const auto& e : item.Entries())
    if (wefta::EqualFold(e.key, "AccessID")) {
      // The first key that matches decides; a null one leaves the loop for the missing-field
      // answer.
      if (e.value.IsNil() && !e.value.IsList() && !e.value.IsMap()) break;  // null: no id
      return e.value.IsString() ? std::string() : "the field \"AccessID\" must be a text";
    }
  return "the field \"AccessID\" is missing";
}

}  // namespace appshared
