// PLACEHOLDER: replaced by the configuration and reference lookups.
#include "apps/duv-ev/controllers/base_controller.h"

namespace duvev::controllers {

// Gives these base controller lookups fixed answers that depend on neither their arguments nor any
// store. The map and text lookups come back empty, while the two that return a pair put an error
// beside an empty list, so their callers must test the error before taking the list as a result.
toolkit::M BaseController::GetApplicationConfig(const std::string&) const { return toolkit::M(); }
std::pair<std::vector<std::string>, toolkit::Error> BaseController::GetRegionList(const std::string&) const {
  return {{}, toolkit::Error("not available")};
}
toolkit::M BaseController::GetUserReference(const std::string&) const { return toolkit::M(); }
std::pair<std::vector<toolkit::M>, toolkit::Error> BaseController::GetDataFromDBTkm(const std::vector<toolkit::M>&,
                                                                                    const std::string&) const {
  return {{}, toolkit::Error("not available")};
}
std::string BaseController::GetStringAfter(const std::string&, const std::string&) { return ""; }

}  // namespace duvev::controllers
