// The applications the process hosts, registered in this order at start-up. Each application library
// adds its registration here when it is built: the portal `main`, then `web-cb`, `rud-ev`, `duv-ev`.
#include "apps/duv-ev/webext/registration.h"
#include "apps/main/registration.h"
#include "apps/rud-ev/webext/registration.h"
#include "apps/web-cb/webext/registration.h"
#include "webapp/entry.h"

namespace webapp {

const std::vector<AppRegistration>& Registrations() {
  static const std::vector<AppRegistration> list = {
      {"main", [] { portal::Register(); }},
      {"web-cb", [] { webcb::webext::Register(); }},
      {"rud-ev", [] { rudev::webext::Register(); }},
      {"duv-ev", [] { duvev::webext::Register(); }},
  };
  return list;
}

void HandMainLog(const std::shared_ptr<toolkit::LogEngine>& log) { webcb::webext::UseLog(log); }

}  // namespace webapp
