// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/masters.h"

namespace rudev {

// Makes new life cycles, summary drivers, milestone tasks and tasks, each with a fresh id, and
// holds the macro lines that answer the header's declarations.
LifeCycleModel NewLifeCycleModelModel() { return WithNewObjectId<LifeCycleModel>(); }
SummaryBusinessDriverModel NewSummaryBusinessDriverModel() { return WithNewObjectId<SummaryBusinessDriverModel>(); }

MasterTaskModel NewMasterTaskModel() {
  MasterTaskModel m;
  // Id is a std::string in this model, so the object id is turned into text here, and RecordID()
  // yields that text, not an ObjectId.
  m.Id = toolkit::ObjectId::New().Hex();
  return m;
}

TaskModel NewTaskModel() { return WithNewObjectId<TaskModel>(); }

// TaskProject does not derive from orm::ModelBase, so it has only an instance line below.
RUDEV_MODEL_SPECIALS_DEFAULT(SubLifeCycleModel)
RUDEV_MODEL_SPECIALS_DEFAULT(LifeCycleModel)
RUDEV_MODEL_SPECIALS_DEFAULT(BusinessDriverModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SummaryBusinessDriverModel)
RUDEV_MODEL_SPECIALS_DEFAULT(MasterTaskModel)
RUDEV_MODEL_SPECIALS_DEFAULT(TaskModel)
RUDEV_RECORD_INSTANCE(SubLifeCycleModel)
RUDEV_RECORD_INSTANCE(LifeCycleModel)
RUDEV_RECORD_INSTANCE(BusinessDriverModel)
RUDEV_RECORD_INSTANCE(SummaryBusinessDriverModel)
RUDEV_RECORD_INSTANCE(MasterTaskModel)
RUDEV_RECORD_INSTANCE(TaskProject)
RUDEV_RECORD_INSTANCE(TaskModel)

}  // namespace rudev
