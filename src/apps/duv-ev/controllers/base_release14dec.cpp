// PLACEHOLDER: replaced by the one-time CF42 migration.
#include "apps/duv-ev/controllers/base_controller.h"

namespace duvev::controllers {

toolkit::Error BaseController::Release14Dec_Initiator() { return {}; }

}  // namespace duvev::controllers
