// The audit entries the pages send themselves.
#include "apps/web-cb/controllers/acl/acl_log_handlers.h"

#include <string>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/client_actions.h"
#include "apps/web-cb/models/access.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

// web-cb's rows of the reported actions: a session without a user name stores nothing and answers a
// fresh row; a failed save answers the store's text.
appshared::ClientActionStore WebcbActionStore(const BaseController& base) {
  appshared::ClientActionStore store = appshared::RecordActionStore(NewLogModel, base.AclCtx);
  store.nameless = appshared::NamelessSession::AnswerFreshRecord;
  return store;
}

template <class Take>
Value WebcbIntake(const BaseController& base, wefta::WebContext& k, Take take) {
  return appshared::AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = base.LoadBaseAjaxServ(k);
    if (!guard) return guard.Answer;
    return Value(take(k, WebcbActionStore(base)));
  });
}

}  // namespace

Value AclLogHandlers::SaveLog(wefta::WebContext& k) { return WebcbIntake(*Base, k, appshared::TakeClientAction); }

Value AclLogHandlers::SaveLogArray(wefta::WebContext& k) {
  return WebcbIntake(*Base, k, appshared::TakeClientActionBatch);
}

}  // namespace webcb::controllers
