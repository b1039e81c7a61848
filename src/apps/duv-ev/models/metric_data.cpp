// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/metric_data.h"

namespace duvev {

// Creates metric records with their identity set. Published values, staged values and upload
// notices each get a fresh object id, whereas a ScorecardPeriod derives its text id from its own
// fields.
BusinessMetricsDataModel NewBusinessMetricsDataModel() {
  BusinessMetricsDataModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

BusinessMetricsDataTempModel NewBusinessMetricsDataTempModel() {
  BusinessMetricsDataTempModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

BusinessMetricsNotificationModel NewBusinessMetricsNotificationModel() {
  BusinessMetricsNotificationModel m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

// Nothing refreshes Id when a field changes, so call this after the last change to Year, Country
// or BMId and before saving. Equal values of the three give an equal id.
void ScorecardPeriod::SetID() { Id = std::to_string(Year) + "|" + Country + "|" + BMId; }

ScorecardPeriod NewScorecardPeriod() {
  ScorecardPeriod m;
  m.SetID();
  return m;
}

// The special members and descriptors of the records of metric_data.h.
DUVEV_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataModel)
DUVEV_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataTempModel)
DUVEV_MODEL_SPECIALS_DEFAULT(BusinessMetricsNotificationModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ScorecardPeriod)
DUVEV_RECORD_INSTANCE(BusinessMetricsDataModel)
DUVEV_RECORD_INSTANCE(BusinessMetricsDataTempModel)
DUVEV_RECORD_INSTANCE(BusinessMetricsNotificationModel)
DUVEV_RECORD_INSTANCE(ScorecardActual)
DUVEV_RECORD_INSTANCE(ScorecardPeriod)

}  // namespace duvev
