// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "cbrecords/loader.h"

namespace webcb::loader {

// The id is stored as "_id" and returned by RecordID, so rows built without a fresh one would
// share the same key.
BusinessMetricsDataPoolModel NewBusinessMetricsDataPoolModel() {
  BusinessMetricsDataPoolModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

BusinessMetricsDataPoolLogModel NewBusinessMetricsDataPoolLogModel() {
  BusinessMetricsDataPoolLogModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// A record declared with WEBCB_MODEL_SPECIALS needs its line here, or its constructors stay
// undefined at link time. MetricPartialData declares none and needs only its descriptor.
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetric)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessDriverL1Model)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataPoolModel)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataPoolLogModel)
WEBCB_RECORD_INSTANCE(MetricPartialData)
WEBCB_RECORD_INSTANCE(BusinessMetric)
WEBCB_RECORD_INSTANCE(BusinessDriverL1Model)
WEBCB_RECORD_INSTANCE(BusinessMetricsDataPoolModel)
WEBCB_RECORD_INSTANCE(BusinessMetricsDataPoolLogModel)

}  // namespace webcb::loader
