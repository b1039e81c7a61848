// The record macros of the headers are expanded here (see record_support.h).
#define WEBCB_MODELS_DESCRIBE

#include "apps/web-cb/models/scorecard.h"

namespace webcb {

SummaryBusinessDriverModel NewSummaryBusinessDriverModel() {
  return WithFreshId<SummaryBusinessDriverModel>();
}
BusinessMetricsDataModel NewBusinessMetricsDataModel() { return WithFreshId<BusinessMetricsDataModel>(); }
BusinessMetricsNotificationModel NewBusinessMetricsNotificationModel() {
  return WithFreshId<BusinessMetricsNotificationModel>();
}
SharedAgendaModel NewSharedAgendaModel() { return WithFreshId<SharedAgendaModel>(); }

WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetric)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessDriverL1Model)
WEBCB_MODEL_SPECIALS_DEFAULT(SummaryBusinessDriverModel)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessDriverModel)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataModel)
WEBCB_MODEL_SPECIALS_DEFAULT(BusinessMetricsNotificationModel)
WEBCB_MODEL_SPECIALS_DEFAULT(ScorecardDetailModel)
WEBCB_MODEL_SPECIALS_DEFAULT(SharedAgendaModel)
WEBCB_RECORD_INSTANCE(MetricPartialData)
WEBCB_RECORD_INSTANCE(BusinessMetric)
WEBCB_RECORD_INSTANCE(BusinessDriverL1Model)
WEBCB_RECORD_INSTANCE(SummaryBusinessDriverModel)
WEBCB_RECORD_INSTANCE(BusinessDriverModel)
WEBCB_RECORD_INSTANCE(BusinessMetricsDataModel)
WEBCB_RECORD_INSTANCE(BusinessMetricsNotificationModel)
WEBCB_RECORD_INSTANCE(ScorecardDetailModel)
WEBCB_RECORD_INSTANCE(SharedAgendaModel)

}  // namespace webcb
