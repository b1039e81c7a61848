// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/access.h"

namespace rudev {

LogModel NewLogModel() { return WithNewObjectId<LogModel>(); }
UserAuditTrailModel NewUserAuditTrailModel() { return WithNewObjectId<UserAuditTrailModel>(); }
SequenceModel NewSequenceModel() { return WithNewObjectId<SequenceModel>(); }

SysUserLogModel NewSysUserLogModel() {
  SysUserLogModel m = WithNewObjectId<SysUserLogModel>();
  // The time is taken when the record is built, not when it is stored, so build it at the moment
  // of the login.
  m.Logintime = toolkit::Time::Now();
  return m;
}

SysUserLogModel SysUserModel::GetLoginLog() const {
  SysUserLogModel log = NewSysUserLogModel();
  log.Username = Username;
  // Userid points to the user while the log keeps its own fresh Id, so repeated logins of one user
  // give separate records.
  log.Userid = Id;
  return log;
}

// Each record declared with RUDEV_MODEL_SPECIALS in the header has a DEFAULT line here, and each
// one with RUDEV_RECORD_EXTERN has an INSTANCE line; keep both lists in step when adding a record.
// Records without the mapper base, such as ActionModel, have the INSTANCE line only.
RUDEV_MODEL_SPECIALS_DEFAULT(AccessibilityModel)
RUDEV_MODEL_SPECIALS_DEFAULT(LogModel)
RUDEV_MODEL_SPECIALS_DEFAULT(UserAuditTrailModel)
RUDEV_MODEL_SPECIALS_DEFAULT(GPDNotificationModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SysUserLogModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SysUserModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SysRolesModel)
RUDEV_MODEL_SPECIALS_DEFAULT(TopMenuModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SequenceModel)
RUDEV_RECORD_INSTANCE(AccessibilityValueModel)
RUDEV_RECORD_INSTANCE(AccessibilityModel)
RUDEV_RECORD_INSTANCE(ActionModel)
RUDEV_RECORD_INSTANCE(LogModel)
RUDEV_RECORD_INSTANCE(UserAuditTrailModel)
RUDEV_RECORD_INSTANCE(GPDNotificationModel)
RUDEV_RECORD_INSTANCE(SysUserLogModel)
RUDEV_RECORD_INSTANCE(SysUserModel)
RUDEV_RECORD_INSTANCE(Detailsmenu)
RUDEV_RECORD_INSTANCE(SysRolesModel)
RUDEV_RECORD_INSTANCE(TopMenuModel)
RUDEV_RECORD_INSTANCE(SequenceModel)

}  // namespace rudev
