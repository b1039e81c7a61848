// The road of every access report route of the configuration page: the failure guard, the session gate
// (LoadBase), JSON, the Read right of the report's section, then the route's own work; and the
// access-control connection the reports read.
#pragma once

#include "apps/shared/avoid_panic.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers::aclreports {

// The application's accounts and roles: those of a role whose id starts with web-cb's prefix, in any
// letter case (the store's starts-with filter).
using controllers::kWebcbRolePrefix;

template <class Work>
toolkit::Value ReportRoute(BaseController& base, wefta::WebContext& k, const char* accessID, Work work) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, accessID, Right::Read);
    if (!gate) return gate.Answer;
    return work();
  });
}

inline dalven::ConnectionPtr AclConnection(const BaseController& base) {
  return base.AclCtx ? base.AclCtx->Connection : nullptr;
}

}  // namespace webcb::controllers::aclreports
