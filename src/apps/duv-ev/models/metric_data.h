// Monthly values of key metrics in a hosted application: the published value
// (BusinessMetricsDataModel) and the staged one (BusinessMetricsDataTempModel), stored with the same
// keys; the notice of an upload; and the latest reported periods of a metric per year and country.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

// The 38 fields of a metric value after the id, as X(type, name); all stored in lower case.
#define DUVEV_METRIC_VALUE_FIELDS(X)                                                                   \
  X(toolkit::Time, Period) X(int, Year) X(std::string, BusinessName) X(int, SCId)                     \
  X(std::string, ScorecardCategory) X(std::string, BMId) X(std::string, BusinessMetric)               \
  X(std::string, BusinessMetricDescription) X(std::string, MajorRegion) X(std::string, Region)         \
  X(std::string, Country) X(std::string, CountryCode) X(double, Baseline) X(double, Actual)           \
  X(double, ActualYTD) X(double, FullYearForecast) X(double, Target) X(toolkit::Time, CreatedDate)    \
  X(std::string, CreatedBy) X(toolkit::Time, UpdatedDate) X(std::string, UpdatedBy) X(int, IsCurrent) \
  X(std::string, SourceUID) X(std::string, Source) X(bool, NABaseline) X(bool, NAActual)              \
  X(bool, NATarget) X(std::string, RAG) X(bool, NABudget) X(double, Budget) X(double, RemainingBudget) \
  X(double, RemainingBudgetOpposite) X(std::string, BudgetStr) X(std::string, ActualYTDStr)           \
  X(std::string, BaselineStr) X(std::string, TargetStr) X(std::string, FullYearForecastStr)
#define DUVEV_METRIC_VALUE_MEMBER_(type, name) type name{};
#define DUVEV_METRIC_VALUE_ENTRY_(type, name) (name)

namespace duvev {

// A published monthly value of one key metric for one country.
struct BusinessMetricsDataModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(BusinessMetricsDataModel)
  toolkit::ObjectId Id;
  DUVEV_METRIC_VALUE_FIELDS(DUVEV_METRIC_VALUE_MEMBER_)

  std::string TableName() const override { return "BusinessMetricsData"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, BusinessMetricsDataModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")DUVEV_METRIC_VALUE_FIELDS(DUVEV_METRIC_VALUE_ENTRY_)))
DUVEV_RECORD_EXTERN(BusinessMetricsDataModel)

BusinessMetricsDataModel NewBusinessMetricsDataModel();  // a fresh object id, empty fields

// The same value while it is staged.
struct BusinessMetricsDataTempModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(BusinessMetricsDataTempModel)
  toolkit::ObjectId Id;
  DUVEV_METRIC_VALUE_FIELDS(DUVEV_METRIC_VALUE_MEMBER_)

  std::string TableName() const override { return "BusinessMetricsDataTemp"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, BusinessMetricsDataTempModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")DUVEV_METRIC_VALUE_FIELDS(DUVEV_METRIC_VALUE_ENTRY_)))
DUVEV_RECORD_EXTERN(BusinessMetricsDataTempModel)

BusinessMetricsDataTempModel NewBusinessMetricsDataTempModel();  // a fresh object id, empty fields

// The notice of an upload for one key metric, with the staged rows of the upload; HasOpen_By lists the
// users who opened it. Stored in lower case.
struct BusinessMetricsNotificationModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(BusinessMetricsNotificationModel)
  toolkit::ObjectId Id;
  std::string BMId;
  std::string BMName;
  NullableList<BusinessMetricsDataTempModel> BMData;
  toolkit::Time Period;
  std::string Type;
  toolkit::Time Updated_Date;
  std::string Source;
  std::string Updated_By;
  NullableList<std::string> HasOpen_By;

  std::string TableName() const override { return "BusinessMetricsNotification"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, BusinessMetricsNotificationModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(BMId)(BMName)(BMData)(Period)(Type)(Updated_Date)(Source)
                                 (Updated_By)(HasOpen_By)))
DUVEV_RECORD_EXTERN(BusinessMetricsNotificationModel)

BusinessMetricsNotificationModel NewBusinessMetricsNotificationModel();  // a fresh object id, empty fields

// One reported period of a metric; Value is any value (a number, a text or null).
struct ScorecardActual {
  toolkit::Time Period;
  std::string PeriodStr;
  toolkit::Value Value;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ScorecardActual, (Period)(PeriodStr)(Value)))
DUVEV_RECORD_EXTERN(ScorecardActual)

// The latest reported periods of one key metric for one year and country. Its id is Year, "|",
// Country, "|" and BMId (see SetID); it has no RecordID of its own.
struct ScorecardPeriod : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ScorecardPeriod)
  std::string Id;
  int Year = 0;
  std::string Country;
  std::string BMId;
  NullableList<ScorecardActual> Actual_Data;
  toolkit::Time Period;

  std::string TableName() const override { return "ScorecardPeriod"; }
  // Sets Id from Year (in decimal), Country and BMId: "2018|Singapore|BM12".
  void SetID();
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ScorecardPeriod, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Year)(Country)(BMId)(Actual_Data)(Period)))
DUVEV_RECORD_EXTERN(ScorecardPeriod)

// A new record whose Id is built by SetID from its still empty fields ("0||"); callers fill the fields
// and call SetID.
ScorecardPeriod NewScorecardPeriod();

}  // namespace duvev
