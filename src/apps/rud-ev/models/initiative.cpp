// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/initiative.h"

namespace rudev {

// Makes new initiatives and extract rows, each through WithNewObjectId, and holds the per-type
// macro lines that answer the header's declarations. LogCommentModel gets macro lines but no maker
// function.
InitiativeModel NewInitiativeModel() { return WithNewObjectId<InitiativeModel>(); }
InitiativeDataModel NewInitiativeDataModel() { return WithNewObjectId<InitiativeDataModel>(); }

// Each RUDEV_MODEL_SPECIALS in the header is matched by one line here, and each
// RUDEV_RECORD_EXTERN by one RUDEV_RECORD_INSTANCE; a new record type needs the same pairing.
RUDEV_MODEL_SPECIALS_DEFAULT(InitiativeModel)
RUDEV_MODEL_SPECIALS_DEFAULT(InitiativeDataModel)
RUDEV_MODEL_SPECIALS_DEFAULT(LogCommentModel)
RUDEV_RECORD_INSTANCE(KeyMetric)
RUDEV_RECORD_INSTANCE(Milestone)
RUDEV_RECORD_INSTANCE(RiskIssues)
RUDEV_RECORD_INSTANCE(Training)
RUDEV_RECORD_INSTANCE(Execution)
RUDEV_RECORD_INSTANCE(MilestonesProject)
RUDEV_RECORD_INSTANCE(RiskIssuesProject)
RUDEV_RECORD_INSTANCE(TrainingProject)
RUDEV_RECORD_INSTANCE(ExecutionProject)
RUDEV_RECORD_INSTANCE(Attachment)
RUDEV_RECORD_INSTANCE(Comment)
RUDEV_RECORD_INSTANCE(InitiativeModel)
RUDEV_RECORD_INSTANCE(InitiativeDataModel)
RUDEV_RECORD_INSTANCE(LogCommentModel)

}  // namespace rudev
