/*
 * Admits a write request by login and then right, and pins the initiative it changes by reading,
 * locking and reading again.
 */
#include "apps/rud-ev/controllers/initiative/write_gate.h"

#include "dalven/filter.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers::initiative {

GateResult RegisterWriteGate(const BaseController& base, wefta::WebContext& k, Right right) {
  const bool quiet = k.Config.NoLog;
  auto guard = base.LoadBase(k);
  // Restored before the guard is tested, so a refused login keeps the setting too.
  k.Config.NoLog = quiet;
  if (!guard) return GateResult{false, guard.Answer};
  k.Config.OutputType = wefta::OutputJson;
  return base.RequireRight(k, "RBINITIATIVE", right);
}

toolkit::Error HeldInitiative::Hold(const BaseController& base, const toolkit::ObjectId& id) {
  id_ = id;
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  closer_.conn = conn;
  // The lock goes by InitiativeID, which only the document tells, hence a read before it.
  if (auto err = Reread()) return err;
  lock_ = std::make_unique<appshared::InitiativeLock>(kAppName, Record.InitiativeID);
  return Reread();
}

toolkit::Error HeldInitiative::Reread() {
  // Needs Hold's connection and id, and takes no lock itself.
  return appshared::ReadOne(closer_.conn, "Initiative", {dalven::Eq("_id", toolkit::Value(id_))}, &Record);
}

}  // namespace rudev::controllers::initiative
