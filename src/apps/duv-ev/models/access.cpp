// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/access.h"

namespace duvev {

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

// The special members and descriptors of the records of access.h.
DUVEV_MODEL_SPECIALS_DEFAULT(AccessibilityModel)
DUVEV_MODEL_SPECIALS_DEFAULT(LogModel)
DUVEV_MODEL_SPECIALS_DEFAULT(UserAuditTrailModel)
DUVEV_MODEL_SPECIALS_DEFAULT(MasterUserModel)
DUVEV_MODEL_SPECIALS_DEFAULT(GPDNotificationModel)
DUVEV_RECORD_INSTANCE(AccessibilityValueModel)
DUVEV_RECORD_INSTANCE(AccessibilityModel)
DUVEV_RECORD_INSTANCE(ActionModel)
DUVEV_RECORD_INSTANCE(LogModel)
DUVEV_RECORD_INSTANCE(UserAuditTrailModel)
DUVEV_RECORD_INSTANCE(MasterUserModel)
DUVEV_RECORD_INSTANCE(GPDNotificationModel)

}  // namespace duvev
