// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/agenda.h"

namespace duvev {

MilestoneValueModel NewMilestoneValue() {
  MilestoneValueModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

TaskModel NewTaskModel() {
  TaskModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of agenda.h.
DUVEV_MODEL_SPECIALS_DEFAULT(SharedAgendaModel)
DUVEV_MODEL_SPECIALS_DEFAULT(MilestoneValueModel)
DUVEV_MODEL_SPECIALS_DEFAULT(TaskModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ActionitemsModel)
DUVEV_RECORD_INSTANCE(SharedAgendaModel)
DUVEV_RECORD_INSTANCE(MilestoneValueModel)
DUVEV_RECORD_INSTANCE(TaskModel)
DUVEV_RECORD_INSTANCE(ActionitemsModel)

}  // namespace duvev
