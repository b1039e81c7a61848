/*
 * Turns two session values into an InternalAppData, which SetInternalAppKeys then places under two
 * view keys. The list is created before the first check, so each return hands back a real map,
 * empty when nothing applies.
 */
#include "apps/shared/internal_apps.h"

#include <stdexcept>
#include <string>

#include "toolkit/compare.h"
#include "toolkit/convert.h"

namespace appshared {

InternalAppData BuildInternalApps(const toolkit::Value& apply, const toolkit::Value& list, InternalAppTypes types) {
  const bool strict = types == InternalAppTypes::Strict;
  InternalAppData out;
  out.List = toolkit::M();
  if (strict && !apply.IsNil() && apply.Kind() != toolkit::Kind::Bool)
    throw std::runtime_error("session value \"apply_internalapp\" is not a boolean");
  // Strict has ruled out other kinds by now; Lenient has not, and relies on Bool() giving false
  // for them.
  out.Apply = apply.Bool();
  if (!out.Apply) return out;
  if (!list.IsList()) {
    if (strict && !list.IsNil()) throw std::runtime_error("session value \"internalapp_list\" is not a list");
    return out;
  }
  for (const toolkit::Value& record : list.Items()) {
    const std::string id = toolkit::ToString(toolkit::Id(record));
    out.List.Set(id, toolkit::Value(true));
    out.List.Set(id + "#config", record);
  }
  return out;
}

void SetInternalAppKeys(toolkit::M& view, const InternalAppData& data) {
  view.Set("InternalApp", toolkit::Value(data.Apply));
  view.Set("InternalAppList", toolkit::Value(data.List));
}

}  // namespace appshared
