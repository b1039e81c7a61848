// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "cbrecords/metric_records.h"

namespace webcb {

RegionModel NewRegion() { return WithFreshId<RegionModel>(); }
BusinessMetricsDataTempModel NewBusinessMetricsDataTempModel() {
  return WithFreshId<BusinessMetricsDataTempModel>();
}

WEBCB_MODEL_SPECIALS_DEFAULT(RegionModel)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataTempModel)
WEBCB_RECORD_INSTANCE(ActualValue)
WEBCB_RECORD_INSTANCE(MetricFile)
WEBCB_RECORD_INSTANCE(RegionModel)
WEBCB_RECORD_INSTANCE(BusinessMetricsDataTempModel)

}  // namespace webcb
