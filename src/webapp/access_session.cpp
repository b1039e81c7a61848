#include "webapp/access_session.h"

#include "acl/v2/acl.h"
#include "toolkit/convert.h"

namespace webapp {

bool IsAccessSessionActive(wefta::WebContext& k) {
  std::string sid = toolkit::ToString(k.Session("sessionid", toolkit::Value("")));
  return !sid.empty() && acl::v2::IsSessionIDActive(sid);
}

}  // namespace webapp
