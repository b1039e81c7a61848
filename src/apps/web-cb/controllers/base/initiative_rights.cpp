/*
 * Reads the session's INITIATIVE rights and fills the caller's refusal only when that read yields
 * none, so refusal must point to a live value.
 */
#include "apps/web-cb/controllers/base/initiative_rights.h"

namespace webcb::controllers {

std::optional<AccessibilityModel> ReadInitiativeRights(const BaseController& base, wefta::WebContext& k,
                                                       toolkit::Value* refusal) {
  std::optional<AccessibilityModel> rights = base.GetAccessStatus(k, "INITIATIVE");
  if (!rights) *refusal = toolkit::Value(base.ErrorResultInfo(kInitiativeRightsUnread));
  return rights;
}

}  // namespace webcb::controllers
