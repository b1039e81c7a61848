// The road of the initiative register's write routes up to their work: the login (the request keeps its
// log line, as the register's routes do), JSON output and the rights gate on "RBINITIATIVE"; and the one
// initiative document such a route changes, read over the request's own connection and held under the
// initiative's lock.
#pragma once

#include <memory>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/object_id.h"

namespace rudev::controllers::initiative {

// Passed, or refused with the answer the route returns: the session gate's failure envelope, or
// "Access denied" as a ResultInfo.
GateResult RegisterWriteGate(const BaseController& base, wefta::WebContext& k, Right right);

// The initiative document of an object id with the lock of its InitiativeID held until destroyed. One
// request's; not shared between threads.
class HeldInitiative {
 public:
  // Opens the connection, reads the document, takes its lock and reads it again under the lock (a write
  // that went first is seen). The connection's or read's error (the read's "Not found" for no document).
  toolkit::Error Hold(const BaseController& base, const toolkit::ObjectId& id);
  // Reads the document again into Record.
  toolkit::Error Reread();
  const dalven::ConnectionPtr& Conn() const { return closer_.conn; }
  const toolkit::ObjectId& Id() const { return id_; }

  InitiativeModel Record;

 private:
  appshared::ConnectionCloser closer_;
  std::unique_ptr<appshared::InitiativeLock> lock_;
  toolkit::ObjectId id_;
};

}  // namespace rudev::controllers::initiative
