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

// A scorecard category with its metric definitions in order; its id is a number given by the code that
// creates the category. The id is declared `int`: the store keeps it as a 32-bit integer, and the filter
// of a save is made from the id's own type, which must match the stored "_id" (a 64-bit id stored in 32
// bits would make every save of the record fail).
struct BusinessDriverL1Model : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(BusinessDriverL1Model)
  static constexpr Database kDatabase = Database::Application;
  int Id = 0;
  std::string Idx;
  std::string Name;
  std::string Description;
  std::string UpdatedBy;
  toolkit::Time UpdatedDate;
  NullableList<::rudev::BusinessMetric> BusinessMetric;
  int64_t Seq = 0;

  std::string TableName() const override { return "BusinessDriverL1"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, BusinessDriverL1Model, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Idx)(Name)(Description)(UpdatedBy)(UpdatedDate)
                                 (BusinessMetric)RUDEV_MIN(Seq)))
RUDEV_RECORD_EXTERN(BusinessDriverL1Model)

// The values of one metric for one country or region code, one month and one currency basis ("constant"
// or "respective"). The live rows ("BusinessMetricsData") and the staged rows of the metric upload
// ("BusinessMetricsDataTemp") share the type: a row remembers its collection, which is never stored.
// `KeyId` is the row key of the upload: metric id, country code, period text and upper-case basis
// joined by "|". `Scenarios` names the values a person gave ("Actual", "Budget", "Forecast"): one row
// holds all three, so a 0 of a scenario the row was not given is no figure; a row with an empty or no
// list (written before it was kept, seeded, or a total of such rows) counts every scenario as given;
// the key is stored only when the list holds a scenario, so such rows are stored as before.
#define RUDEV_VALUE_ROW_FIELDS(F)                                 \
  F(toolkit::ObjectId, Id, R"(bson:"_id")")                       \
  F(std::string, KeyId, "")                                       \
  F(std::string, BMId, "")                                        \
  F(std::string, CountryCode, "")                                 \
  F(double, Actual, "")                                           \
  F(double, Budget, "")                                           \
  F(double, Forecast, "")                                         \
  F(int64_t, Year, RUDEV_MINSIZE)                                 \
  F(int64_t, Month, RUDEV_MINSIZE)                                \
  F(std::string, ShortPeriodString, "")                           \
  F(int64_t, ShortPeriodNumber, RUDEV_MINSIZE)                    \
  F(std::string, FX, "")                                          \
  F(NullableList<::rudev::RollingValue>, RollingValue, "")        \
  F(std::string, MajorRegion, "")                                 \
  F(std::string, Region, "")                                      \
  F(std::string, Country, "")                                     \
  F(std::string, BusinessMetric, "")                              \
  F(std::string, BusinessMetricDescription, "")                   \
  F(int64_t, LatestYearMonth, RUDEV_MINSIZE)                      \
  RUDEV_YTD_VS_BUDGET_FIELDS(F)                                   \
  F(toolkit::Time, CreatedDate, "")                               \
  F(std::string, CreatedBy, "")                                   \
  F(toolkit::Time, UpdatedDate, "")                               \
  F(std::string, UpdatedBy, "")                                   \
  F(double, RemainingBudget, "")                                  \
  F(std::string, RAG, "")                                         \
  F(toolkit::Time, Period, "")                                    \
  F(std::string, BusinessName, "")                                \
  F(int64_t, SCId, RUDEV_MINSIZE)                                 \
  F(std::string, ScorecardCategory, "")                           \
  F(double, Baseline, "")                                         \
  F(double, ActualYTD, "")                                        \
  F(double, FullYearForecast, "")                                 \
  F(double, Target, "")                                           \
  F(int64_t, IsCurrent, RUDEV_MINSIZE)                            \
  F(NullableList<std::string>, Scenarios, R"(bson:"scenarios,omitempty")")

struct BusinessMetricsDataModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(BusinessMetricsDataModel)
  static constexpr Database kDatabase = Database::Application;
  RUDEV_VALUE_ROW_FIELDS(RUDEV_MEMBER)

  // "BusinessMetricsData", or the staging collection once TableNameTemp has been called.
  std::string TableName() const override;
  toolkit::Value RecordID() override { return Id; }
  // Moves the row to the staging collection: every later save, find and removal of it goes there.
  std::string TableNameTemp();

 private:
  std::string tableName_;  // the remembered collection; empty for the live one
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, BusinessMetricsDataModel, (orm::ModelBase),
                                 RUDEV_VALUE_ROW_FIELDS(RUDEV_ENTRY)))
RUDEV_RECORD_EXTERN(BusinessMetricsDataModel)

// The value field names `Scenarios` holds.
inline constexpr const char* kScenarioActual = "Actual";
inline constexpr const char* kScenarioBudget = "Budget";
inline constexpr const char* kScenarioForecast = "Forecast";
// The list of a total summed from no row: no scenario given.
inline constexpr const char* kScenarioNone = "None";
// Whether the row was given the scenario's value (a row with an empty list: every scenario).
bool ScenarioGiven(const BusinessMetricsDataModel& row, const std::string& scenario);
// Notes the scenario as given on a row made now (`fresh`) or one that keeps the list; a row stored
// with an empty list already counts every scenario.
void GiveScenario(BusinessMetricsDataModel& row, const std::string& scenario, bool fresh);

// The twelve months in calendar order, as the status row's field groups name them.
#define RUDEV_MONTHS(M) M(Jan) M(Feb) M(Mar) M(Apr) M(May) M(Jun) M(Jul) M(Aug) M(Sep) M(Oct) M(Nov) M(Dec)
#define RUDEV_RAG_COLOUR_MEMBER(m) std::string m;
#define RUDEV_RAG_VALUE_MEMBER(m) double Value##m = 0;
#define RUDEV_RAG_PERCENT_MEMBER(m) double Percent##m = 0;
#define RUDEV_RAG_HAS_ACTUAL_MEMBER(m) bool HasActual##m = false;
#define RUDEV_RAG_COLOUR_ENTRY(m) (m)
#define RUDEV_RAG_VALUE_ENTRY(m) (Value##m)
#define RUDEV_RAG_PERCENT_ENTRY(m) (Percent##m)
#define RUDEV_RAG_HAS_ACTUAL_ENTRY(m) (HasActual##m)

// The status colours ("green", "amber", "red" or empty), better/worse values and fractions and the
// has-an-actual marks of one metric for one country or region code, one currency basis and one year,
// written when values are published. It remembers a collection like a value row, but nothing switches
// it.
struct BusinessMetricsRAGDataModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(BusinessMetricsRAGDataModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string BMId;
  std::string Country;
  std::string FX;
  int64_t Year = 0;
  int64_t ValueType = 0;
  std::string MetricsType;
  toolkit::M Cond;
  RUDEV_MONTHS(RUDEV_RAG_COLOUR_MEMBER)
  RUDEV_MONTHS(RUDEV_RAG_VALUE_MEMBER)
  RUDEV_MONTHS(RUDEV_RAG_PERCENT_MEMBER)
  RUDEV_MONTHS(RUDEV_RAG_HAS_ACTUAL_MEMBER)
  toolkit::Time CreatedDate;
  std::string CreatedBy;
  toolkit::Time UpdatedDate;
  std::string UpdatedBy;

  std::string TableName() const override;
  toolkit::Value RecordID() override { return Id; }

 private:
  std::string tableName_;  // never set: the status rows have one collection
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, BusinessMetricsRAGDataModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(BMId)(Country)(FX)RUDEV_MIN(Year)RUDEV_MIN(ValueType)
                                 (MetricsType)(Cond)RUDEV_MONTHS(RUDEV_RAG_COLOUR_ENTRY)
                                 RUDEV_MONTHS(RUDEV_RAG_VALUE_ENTRY)RUDEV_MONTHS(RUDEV_RAG_PERCENT_ENTRY)
                                 RUDEV_MONTHS(RUDEV_RAG_HAS_ACTUAL_ENTRY)(CreatedDate)(CreatedBy)(UpdatedDate)
                                 (UpdatedBy)))
RUDEV_RECORD_EXTERN(BusinessMetricsRAGDataModel)

// A shared-agenda item of a scorecard category (`SCId`, `SCName`) and business driver (`BDId`), with its
// colour and leads.
struct SharedAgendaModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SharedAgendaModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Name;
  std::string RAG;
  NullableList<std::string> Leads;
  toolkit::Time CreatedDate;
  std::string CreatedBy;
  toolkit::Time UpdatedDate;
  std::string UpdatedBy;
  std::string SCId;
  std::string SCName;
  std::string BDId;

  std::string TableName() const override { return "SharedAgenda"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SharedAgendaModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(RAG)(Leads)(CreatedDate)(CreatedBy)(UpdatedDate)
                                 (UpdatedBy)(SCId)(SCName)(BDId)))
RUDEV_RECORD_EXTERN(SharedAgendaModel)

// One country of the country master: its region and major region for roll-ups, filters and maps, its
// marker, whether it gets a column of its own in a region's view (`IsTop`), its position and other
// name. Every key is the field's name as written.
struct RegionModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(RegionModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Major_Region;
  std::string Region;
  std::string Country;
  std::string CountryCode;
  double Latitude = 0;
  double Longitude = 0;
  bool IsTop = false;
  int64_t Idx = 0;
  std::string Alias;

  std::string TableName() const override { return "Region"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, RegionModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_AS_NAMED(Major_Region)RUDEV_AS_NAMED(Region)
                                 RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(CountryCode)RUDEV_AS_NAMED(Latitude)
                                 RUDEV_AS_NAMED(Longitude)RUDEV_AS_NAMED(IsTop)RUDEV_AS_NAMED_MIN(Idx)
                                 RUDEV_AS_NAMED(Alias)))
RUDEV_RECORD_EXTERN(RegionModel)

// Each constructor gives a fresh object id and every other field empty; a new value row belongs to the
// live collection.
BusinessMetricsDataModel NewBusinessMetricsDataModel();
BusinessMetricsRAGDataModel NewBusinessMetricsRAGDataModel();
RegionModel NewRegion();

}  // namespace rudev
