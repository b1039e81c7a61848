// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "apps/web-cb/models/access.h"

namespace webcb {

LogModel NewLogModel() {
  LogModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

UserAuditTrailModel NewUserAuditTrailModel() {
  UserAuditTrailModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

WEBCB_MODEL_SPECIALS_DEFAULT(AccessibilityModel)
WEBCB_MODEL_SPECIALS_DEFAULT(LogModel)
WEBCB_MODEL_SPECIALS_DEFAULT(UserAuditTrailModel)
WEBCB_RECORD_INSTANCE(AccessibilityValueModel)
WEBCB_RECORD_INSTANCE(AccessibilityModel)
WEBCB_RECORD_INSTANCE(LogModel)
WEBCB_RECORD_INSTANCE(UserAuditTrailModel)

}  // namespace webcb
