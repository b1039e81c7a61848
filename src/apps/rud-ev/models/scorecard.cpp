// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/scorecard.h"

namespace rudev {

RUDEV_MODEL_SPECIALS_DEFAULT(BusinessMetric)
RUDEV_RECORD_INSTANCE(ActualValue)
RUDEV_RECORD_INSTANCE(RollingValue)
RUDEV_RECORD_INSTANCE(MetricFile)
RUDEV_RECORD_INSTANCE(BusinessMetric)

}  // namespace rudev
