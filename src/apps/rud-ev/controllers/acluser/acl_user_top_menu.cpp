// The top menu of rud-ev with its hand-over links (base/session_menu.h builds it).
#include "apps/rud-ev/controllers/acluser/acl_user_controller.h"
#include "apps/rud-ev/controllers/base/session_menu.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

toolkit::Value AclUserController::GetListTopMenu(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    // The gate runs before the output type is set and before the menu is read, so a refused
    // session gets the guard's own answer and no menu is built.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [menu, err] = SessionMenu(*Base, k);
    if (err) return toolkit::Value(err.Text());
    // Starts empty, so a user without entries gets an empty list, while a read error above answers
    // a bare text.
    toolkit::List out;
    for (const toolkit::M& item : menu) out.push_back(toolkit::Value(item));
    return toolkit::Value(out);
  });
}

}  // namespace rudev::controllers
