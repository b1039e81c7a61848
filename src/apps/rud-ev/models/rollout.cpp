// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/rollout.h"

namespace rudev {

TrainingModel NewTrainingModel() { return WithNewObjectId<TrainingModel>(); }

RUDEV_MODEL_SPECIALS_DEFAULT(MasterWaveModel)
RUDEV_MODEL_SPECIALS_DEFAULT(MasterSegmentModel)
RUDEV_MODEL_SPECIALS_DEFAULT(TrackerModel)
RUDEV_MODEL_SPECIALS_DEFAULT(TrainingModel)
RUDEV_RECORD_INSTANCE(MasterWaveModel)
RUDEV_RECORD_INSTANCE(MasterSegmentModel)
RUDEV_RECORD_INSTANCE(TrackerModel)
RUDEV_RECORD_INSTANCE(TrainingModel)

}  // namespace rudev
