// The record macros of the headers are expanded here (see record_support.h).
#define RUDEV_MODELS_DESCRIBE

#include "apps/rud-ev/models/scorecard.h"

namespace rudev {

namespace {

constexpr const char* kLiveValues = "BusinessMetricsData";
constexpr const char* kStagedValues = "BusinessMetricsDataTemp";

}  // namespace

// The remembered name starts empty, so a row counts as live until TableNameTemp sets it.
// SaveRecord asks for this name when it saves, so a staged row is written to the staging
// collection.
std::string BusinessMetricsDataModel::TableName() const { return tableName_.empty() ? kLiveValues : tableName_; }

// No method here sets the name back, so a row moved to staging stays there for the life of the
// object.
std::string BusinessMetricsDataModel::TableNameTemp() {
  tableName_ = kStagedValues;
  return tableName_;
}

std::string BusinessMetricsRAGDataModel::TableName() const {
  return tableName_.empty() ? "BusinessMetricsRAGData" : tableName_;
}

bool ScenarioGiven(const BusinessMetricsDataModel& row, const std::string& scenario) {
  if (row.Scenarios.empty()) return true;
  for (const std::string& s : row.Scenarios)
    if (s == scenario) return true;
  return false;
}

void GiveScenario(BusinessMetricsDataModel& row, const std::string& scenario, bool fresh) {
  // On a fresh row "Actual" and then "Budget" give the list Actual, Budget, and a repeated
  // "Actual" adds nothing. A stored row with an empty list is left alone, because one name in it
  // would make ScenarioGiven answer false for the other two scenarios.
  if (row.Scenarios.empty() ? fresh : !ScenarioGiven(row, scenario)) row.Scenarios.push_back(scenario);
}

BusinessMetricsDataModel NewBusinessMetricsDataModel() { return WithNewObjectId<BusinessMetricsDataModel>(); }
BusinessMetricsRAGDataModel NewBusinessMetricsRAGDataModel() { return WithNewObjectId<BusinessMetricsRAGDataModel>(); }
RegionModel NewRegion() { return WithNewObjectId<RegionModel>(); }

RUDEV_MODEL_SPECIALS_DEFAULT(BusinessMetric)
RUDEV_MODEL_SPECIALS_DEFAULT(BusinessDriverL1Model)
RUDEV_MODEL_SPECIALS_DEFAULT(BusinessMetricsDataModel)
RUDEV_MODEL_SPECIALS_DEFAULT(BusinessMetricsRAGDataModel)
RUDEV_MODEL_SPECIALS_DEFAULT(SharedAgendaModel)
RUDEV_MODEL_SPECIALS_DEFAULT(RegionModel)
RUDEV_RECORD_INSTANCE(ActualValue)
RUDEV_RECORD_INSTANCE(RollingValue)
RUDEV_RECORD_INSTANCE(MetricFile)
RUDEV_RECORD_INSTANCE(BusinessMetric)
RUDEV_RECORD_INSTANCE(BusinessDriverL1Model)
RUDEV_RECORD_INSTANCE(BusinessMetricsDataModel)
RUDEV_RECORD_INSTANCE(BusinessMetricsRAGDataModel)
RUDEV_RECORD_INSTANCE(SharedAgendaModel)
RUDEV_RECORD_INSTANCE(RegionModel)

}  // namespace rudev
