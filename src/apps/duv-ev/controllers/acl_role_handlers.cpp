// PLACEHOLDER: replaced by the role administration.
#include "apps/duv-ev/controllers/acl_role_handlers.h"

namespace duvev::controllers {

// The parameters are unnamed because none is read: every call answers an empty optional, and no
// row is written.
std::optional<ResultInfo> AclRoleHandlers::SaveAuditTrail(wefta::WebContext&, const std::string&, const std::string&,
                                                          const std::string&, const std::string&, const std::string&,
                                                          const std::string&) {
  return std::nullopt;
}

}  // namespace duvev::controllers
