// PLACEHOLDER: replaced by the audit/sequence/reconciliation implementation.
#include "apps/duv-ev/controllers/base_controller.h"

namespace duvev::controllers {

// Records nothing and reports nothing back to the caller.
void BaseController::Action(wefta::WebContext&, const std::string&, const std::string&, const std::string&,
                            const std::string&, const std::string&, const std::string&, const std::string&) {}
toolkit::Error BaseController::MasterAclActionByApp() { return {}; }
// Each call gives -9999 together with an error, so callers must test the error before using the
// number.
std::pair<int64_t, toolkit::Error> BaseController::GetNextIdSeq(const std::string&, const std::string&) {
  return {-9999, toolkit::Error("not available")};
}
// Drops nothing and says so through the error.
toolkit::Error BaseController::DropCollection(const std::string&) const { return toolkit::Error("not available"); }
void BaseController::ReconGPUser() {}

}  // namespace duvev::controllers
