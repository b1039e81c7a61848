// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "apps/web-cb/models/masters.h"

namespace webcb {

SequenceModel NewSequenceModel() {
  SequenceModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

SysUserLogModel NewSysUserLogModel() {
  SysUserLogModel m;
  m.Id = toolkit::ObjectId::New();
  m.Logintime = toolkit::Time::Now();
  return m;
}

SysUserLogModel SysUserModel::GetLoginLog() const {
  SysUserLogModel log = NewSysUserLogModel();
  log.Userid = Id;
  log.Username = Username;
  return log;
}

WEBCB_MODEL_SPECIALS_DEFAULT(SubLifeCycleModel)
WEBCB_MODEL_SPECIALS_DEFAULT(LifeCycleModel)
WEBCB_MODEL_SPECIALS_DEFAULT(SequenceModel)
WEBCB_MODEL_SPECIALS_DEFAULT(SysUserLogModel)
WEBCB_MODEL_SPECIALS_DEFAULT(SysUserModel)
WEBCB_MODEL_SPECIALS_DEFAULT(SysRolesModel)
WEBCB_MODEL_SPECIALS_DEFAULT(TopMenuModel)
WEBCB_RECORD_INSTANCE(SubLifeCycleModel)
WEBCB_RECORD_INSTANCE(LifeCycleModel)
WEBCB_RECORD_INSTANCE(SequenceModel)
WEBCB_RECORD_INSTANCE(SysUserLogModel)
WEBCB_RECORD_INSTANCE(SysUserModel)
WEBCB_RECORD_INSTANCE(Detailsmenu)
WEBCB_RECORD_INSTANCE(SysRolesModel)
WEBCB_RECORD_INSTANCE(TopMenuModel)

}  // namespace webcb
