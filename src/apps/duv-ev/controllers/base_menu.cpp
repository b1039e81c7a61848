// PLACEHOLDER: replaced by the application menu implementation.
#include "apps/duv-ev/controllers/base_controller.h"

namespace duvev::controllers {

std::vector<toolkit::M> BaseController::GetApplicationMenu(wefta::WebContext&, const std::string&) const { return {}; }
std::string BaseController::GetMenuIcon(const std::string&) { return ""; }
std::string BaseController::FindMenuByID(const std::string&, const std::vector<toolkit::M>&) { return ""; }

}  // namespace duvev::controllers
