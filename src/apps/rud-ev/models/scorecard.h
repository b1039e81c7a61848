// The scorecard and metric records of rud-ev, kept in the application's database: the scorecard
// categories with their metric definitions, the monthly metric values (live or staged), the monthly
// status colours derived from them, the shared agenda and the country master.
// Keys are the field names in lower case unless a field names its own; ids are stored under "_id".
// JSON answers carry the field names. Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/m.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev {

template <class T>
using NullableList = toolkit::NullableList<T>;

// One point of a key metric's actual history.
struct ActualValue {
  toolkit::Time Period;
  std::string PeriodStr;
  double Value = 0;
  std::string Flag;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, ActualValue, (Period)(PeriodStr)(Value)(Flag)))
RUDEV_RECORD_EXTERN(ActualValue)

// One rolling value of a metric or a value row: the value, its kind, the month as yyyymm and its date.
struct RollingValue {
  double Value = 0;
  std::string ValueType;
  int64_t YearMonth = 0;
  toolkit::Time Period;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, RollingValue, (Value)(ValueType)RUDEV_MIN(YearMonth)(Period)))
RUDEV_RECORD_EXTERN(RollingValue)

// One workbook uploaded for a metric: the stored name, the name it was uploaded under, the month it
// holds, the upload time and the uploader.
struct MetricFile {
  std::string FileName;
  std::string OriginalFileName;
  int64_t MonthYear = 0;
  toolkit::Time UploadedAt;
  std::string UploaderName;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, MetricFile, (FileName)(OriginalFileName)RUDEV_MIN(MonthYear)(UploadedAt)(UploaderName)))
RUDEV_RECORD_EXTERN(MetricFile)

// The year-to-date-against-budget figures of the retail total ("RB"), the region groups GCNA, AME and
// ASA and a country, shared by a metric definition and a value row.
#define RUDEV_YTD_VS_BUDGET_FIELDS(F)         \
  F(double, YTDvsBudgetRBPercent, "")         \
  F(double, YTDvsBudgetRB, "")                \
  F(double, YTDvsBudgetGCNA, "")              \
  F(std::string, YTDvsBudgetGCNAType, "")     \
  F(double, YTDvsBudgetAME, "")               \
  F(std::string, YTDvsBudgetAMEType, "")      \
  F(double, YTDvsBudgetASA, "")               \
  F(std::string, YTDvsBudgetASAType, "")      \
  F(double, YTDvsBudgetGCNAValue, "")         \
  F(double, YTDvsBudgetAMEValue, "")          \
  F(double, YTDvsBudgetASAValue, "")          \
  F(double, YTDvsBudgetCountry, "")           \
  F(std::string, YTDvsBudgetCountryType, "")  \
  F(double, YTDvsBudgetCountryValue, "")

// The definition of one key metric ("BM" and a number as its id), held in a category's metric list and
// in a summary business driver's. `Cond` holds the status bounds under the flat keys "Green.gte",
// "Red.gt", "Amber.gte" and "Amber.lte": each is one key containing a dot, stored and read whole.
#define RUDEV_BUSINESS_METRIC_FIELDS(F)                           \
  F(std::string, Id, "")                                          \
  F(std::string, DataPoint, R"(bson:"DataPoint")")                \
  F(std::string, DecimalFormat, R"(bson:"DecimalFormat")")        \
  F(std::string, MetricType, R"(bson:"MetricType")")              \
  F(std::string, BDId, R"(bson:"bdid")")                          \
  F(bool, IsRollUp, "")                                           \
  F(std::string, Description, "")                                 \
  F(int64_t, ValueType, RUDEV_MINSIZE)                            \
  F(toolkit::Time, TargetPeriod, "")                              \
  F(std::string, TargetPeriodStr, "")                             \
  F(double, TargetValue, "")                                      \
  F(std::string, TargetValueType, "")                             \
  F(toolkit::Time, BaseLinePeriod, "")                            \
  F(std::string, BaseLinePeriodStr, "")                           \
  F(double, BaseLineValue, "")                                    \
  F(std::string, BaseLineValueType, "")                           \
  F(toolkit::Time, CurrentPeriod, "")                             \
  F(std::string, CurrentPeriodStr, "")                            \
  F(double, CurrentValue, "")                                     \
  F(std::string, CurrentValueType, "")                            \
  F(double, CurrentYTDValue, "")                                  \
  F(std::string, CurrentYTDValueType, "")                         \
  F(std::string, Display, "")                                     \
  F(NullableList<ActualValue>, ActualData, "")                    \
  F(NullableList<MetricFile>, MetricFiles, R"(bson:"MetricFiles")") \
  F(int64_t, OrderIndex, RUDEV_MINSIZE)                           \
  F(double, PreviousValue, "")                                    \
  F(toolkit::Time, UpdatedDate, "")                               \
  F(NullableList<::rudev::RollingValue>, RollingValue, "")        \
  RUDEV_YTD_VS_BUDGET_FIELDS(F)                                   \
  F(int64_t, LatestYearMonth, RUDEV_MINSIZE)                      \
  F(toolkit::M, Cond, "")                                         \
  F(std::string, ValueDisplay, "")                                \
  F(std::string, Type, "")                                        \
  F(bool, IsShowonCS, "")

// Embeds the object mapper's base like the records but has no collection of its own.
struct BusinessMetric : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(BusinessMetric)
  RUDEV_BUSINESS_METRIC_FIELDS(RUDEV_MEMBER)
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, BusinessMetric, (orm::ModelBase), RUDEV_BUSINESS_METRIC_FIELDS(RUDEV_ENTRY)))
RUDEV_RECORD_EXTERN(BusinessMetric)

}  // namespace rudev
