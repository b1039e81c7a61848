// The road of the initiative register's write routes up to their work: the login (the request keeps its
// log line, as the register's routes do), JSON output and the rights gate on "RBINITIATIVE".
#pragma once

#include "apps/rud-ev/controllers/base/base_controller.h"

namespace rudev::controllers::initiative {

// Passed, or refused with the answer the route returns: the session gate's failure envelope, or
// "Access denied" as a ResultInfo.
GateResult RegisterWriteGate(const BaseController& base, wefta::WebContext& k, Right right);

}  // namespace rudev::controllers::initiative
