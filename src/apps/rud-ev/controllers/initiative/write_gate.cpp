#include "apps/rud-ev/controllers/initiative/write_gate.h"

#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers::initiative {

GateResult RegisterWriteGate(const BaseController& base, wefta::WebContext& k, Right right) {
  const bool quiet = k.Config.NoLog;
  auto guard = base.LoadBase(k);
  k.Config.NoLog = quiet;
  if (!guard) return GateResult{false, guard.Answer};
  k.Config.OutputType = wefta::OutputJson;
  return base.RequireRight(k, "RBINITIATIVE", right);
}

}  // namespace rudev::controllers::initiative
