// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/scorecard.h"

namespace duvev {

SummaryBusinessDriverModel NewSummaryBusinessDriverModel() {
  SummaryBusinessDriverModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of scorecard.h.
DUVEV_MODEL_SPECIALS_DEFAULT(BusinessMetric)
DUVEV_MODEL_SPECIALS_DEFAULT(BusinessDriverL1Model)
DUVEV_MODEL_SPECIALS_DEFAULT(SummaryBusinessDriverModel)
DUVEV_RECORD_INSTANCE(MetricPartialData)
DUVEV_RECORD_INSTANCE(ActualValue)
DUVEV_RECORD_INSTANCE(MetricFile)
DUVEV_RECORD_INSTANCE(BusinessMetric)
DUVEV_RECORD_INSTANCE(BusinessDriverL1Model)
DUVEV_RECORD_INSTANCE(SummaryBusinessDriverModel)

}  // namespace duvev
