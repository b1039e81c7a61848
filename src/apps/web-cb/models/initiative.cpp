// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "apps/web-cb/models/initiative.h"

namespace webcb {

namespace {

template <class T>
T WithFreshInitiativeId() {
  T m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

}  // namespace

InitiativeModel NewInitiativeModel() { return WithFreshInitiativeId<InitiativeModel>(); }
MilestoneValueModel NewMilestoneValue() { return WithFreshInitiativeId<MilestoneValueModel>(); }
TaskModel NewTaskModel() { return WithFreshInitiativeId<TaskModel>(); }
InitiativeOwnerModel NewInitiativeOwner() { return WithFreshInitiativeId<InitiativeOwnerModel>(); }
PXQSponsorModel NewPXQSponsor() { return WithFreshInitiativeId<PXQSponsorModel>(); }

WEBCB_MODEL_SPECIALS_DEFAULT(InitiativeModel)
WEBCB_MODEL_SPECIALS_DEFAULT(LogCommentModel)
WEBCB_MODEL_SPECIALS_DEFAULT(MilestoneValueModel)
WEBCB_MODEL_SPECIALS_DEFAULT(TaskModel)
WEBCB_MODEL_SPECIALS_DEFAULT(InitiativeOwnerModel)
WEBCB_MODEL_SPECIALS_DEFAULT(PXQSponsorModel)
WEBCB_RECORD_INSTANCE(KeyMetric)
WEBCB_RECORD_INSTANCE(Milestone)
WEBCB_RECORD_INSTANCE(Comment)
WEBCB_RECORD_INSTANCE(Attachment)
WEBCB_RECORD_INSTANCE(InitiativeModel)
WEBCB_RECORD_INSTANCE(LogCommentModel)
WEBCB_RECORD_INSTANCE(MilestoneValueModel)
WEBCB_RECORD_INSTANCE(TaskModel)
WEBCB_RECORD_INSTANCE(InitiativeOwnerModel)
WEBCB_RECORD_INSTANCE(PXQSponsorModel)

}  // namespace webcb
