// The commercial-banking records that web-cb's models and the console data tools both read and write:
// the field lists of a key metric, its region and country summaries, a scorecard category and a metric
// value row, the records of a metric's history and files, the staged value rows and the geography
// master. web-cb's models declare its full shapes from these lists and the loader its narrower ones
// (cbrecords/loader.h). Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "cbrecords/record_support.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb {

template <class T>
using NullableList = toolkit::NullableList<T>;

// The summary of a key metric for one region or country. ONLY(...) marks the fields that the metric-file
// loader's narrower shape leaves out.
#define WEBCB_METRIC_PARTIAL_FIELDS(F, ONLY)               \
  F(std::string, Name, "")                                 \
  ONLY(double, Baseline, "")                               \
  F(double, CurrentYTDValue, "")                           \
  F(double, CurrentYTDValueVsBudget, "")                   \
  ONLY(double, Target, "")                                 \
  ONLY(bool, NABaseline, "")                               \
  F(bool, NAActual, "")                                    \
  F(bool, NABudget, "")                                    \
  ONLY(bool, NATarget, "")                                 \
  F(std::string, Rag, "")

// One point of a key metric's actual history.
struct ActualValue {
  toolkit::Time Period;
  std::string PeriodStr;
  double Value = 0;
  std::string Flag;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, ActualValue, (Period)(PeriodStr)(Value)(Flag)))
WEBCB_RECORD_EXTERN(ActualValue)

// One uploaded metric workbook: the stored name, the name it was uploaded under, the month it holds
// (year and month digits, 202403), the upload time and the uploader. Written to JSON under the field
// names, which the upload and validation pages read.
struct MetricFile {
  std::string FileName;
  std::string OriginalFileName;
  int64_t MonthYear = 0;
  toolkit::Time UploadedAt;
  std::string UploaderName;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, MetricFile, (FileName)(OriginalFileName)WEBCB_MIN(MonthYear)(UploadedAt)(UploaderName)))
WEBCB_RECORD_EXTERN(MetricFile)

// One key metric of a scorecard category (and, copied, of a business driver of the summary tree).
// PARTIAL is the element type of the region and country summaries; CHAIN(...) marks the fields of the
// metric's chain, which the metric-file loader's narrower shape leaves out.
#define WEBCB_BUSINESS_METRIC_FIELDS(F, CHAIN, PARTIAL)      \
  F(std::string, Id, "")                                     \
  F(std::string, DataPoint, R"(bson:"DataPoint")")           \
  F(std::string, DecimalFormat, R"(bson:"DecimalFormat")")   \
  F(std::string, MetricType, R"(bson:"MetricType")")         \
  F(std::string, BDId, R"(bson:"bdid")")                     \
  F(std::string, Description, "")                            \
  F(int64_t, ValueType, WEBCB_MINSIZE)                                  \
  F(int64_t, MetricDirection, WEBCB_MINSIZE)                            \
  F(std::string, Type, "")                                   \
  F(toolkit::Time, TargetPeriod, "")                         \
  F(std::string, TargetPeriodStr, "")                        \
  F(double, TargetValue, "")                                 \
  F(toolkit::Time, BaseLinePeriod, "")                       \
  F(std::string, BaseLinePeriodStr, "")                      \
  F(double, BaseLineValue, "")                               \
  F(toolkit::Time, CurrentPeriod, "")                        \
  F(std::string, CurrentPeriodStr, "")                       \
  F(double, CurrentValue, "")                                \
  F(double, CurrentYTDValue, "")                             \
  F(double, CurrentYTDValueVsBudget, "")                     \
  F(std::string, Display, "")                                \
  CHAIN(std::string, ChainId, "")                            \
  CHAIN(std::string, ChainName, "")                          \
  CHAIN(int64_t, ChainYear, WEBCB_MINSIZE)                              \
  F(bool, NABaseline, "")                                    \
  F(bool, NAActual, "")                                      \
  F(bool, NATarget, "")                                      \
  F(bool, NABudget, "")                                      \
  F(NullableList<PARTIAL>, RegionalData, "")                 \
  F(NullableList<PARTIAL>, CountryData, "")                  \
  F(NullableList<ActualValue>, ActualData, "")               \
  F(NullableList<MetricFile>, MetricFiles, R"(bson:"MetricFiles")") \
  F(int64_t, OrderIndex, WEBCB_MINSIZE)                                 \
  F(double, PreviousValue, "")                               \
  F(toolkit::Time, UpdatedDate, "")

// A scorecard category with its key metrics; its id is a number. The id is declared `int`: the store
// keeps it as a 32-bit integer, and the filter of a save is made from the id's own type, which must
// match the stored "_id" (a 64-bit id stored in 32 bits would make every save of the record fail).
#define WEBCB_CATEGORY_FIELDS(F, METRIC)                        \
  F(int, Id, R"(bson:"_id")")                                   \
  F(std::string, Idx, "")                                       \
  F(std::string, Name, "")                                      \
  F(std::string, Description, "")                               \
  F(std::string, UpdatedBy, "")                                 \
  F(toolkit::Time, UpdatedDate, "")                             \
  F(NullableList<METRIC>, BusinessMetric, "")                   \
  F(int64_t, Seq, WEBCB_MINSIZE)

// A metric value row: one key metric, one month, one geography (a country, a major region's total or
// "GLOBAL"). The live rows and their staging copies share it field for field; in JSON the id travels
// as "_id", which the upload and validation pages read.
#define WEBCB_VALUE_ROW_FIELDS(F)                        \
  F(toolkit::ObjectId, Id, R"(json:"_id" bson:"_id")")   \
  F(toolkit::Time, Period, "")                           \
  F(int64_t, Year, WEBCB_MINSIZE)                                   \
  F(std::string, BusinessName, "")                       \
  F(int64_t, SCId, WEBCB_MINSIZE)                                   \
  F(std::string, ScorecardCategory, "")                  \
  F(std::string, BMId, "")                               \
  F(std::string, BusinessMetric, "")                     \
  F(std::string, BusinessMetricDescription, "")          \
  F(std::string, MajorRegion, "")                        \
  F(std::string, Region, "")                             \
  F(std::string, Country, "")                            \
  F(std::string, CountryCode, "")                        \
  F(double, Baseline, "")                                \
  F(double, Actual, "")                                  \
  F(double, ActualYTD, "")                               \
  F(double, FullYearForecast, "")                        \
  F(double, Target, "")                                  \
  F(toolkit::Time, CreatedDate, "")                      \
  F(std::string, CreatedBy, "")                          \
  F(toolkit::Time, UpdatedDate, "")                      \
  F(std::string, UpdatedBy, "")                          \
  F(int64_t, IsCurrent, WEBCB_MINSIZE)                              \
  F(std::string, SourceUID, "")                          \
  F(std::string, Source, "")                             \
  F(bool, NABaseline, "")                                \
  F(bool, NAActual, "")                                  \
  F(bool, NATarget, "")                                  \
  F(std::string, RAG, "")                                \
  F(bool, NABudget, "")                                  \
  F(double, Budget, "")                                  \
  F(double, RemainingBudget, "")                         \
  F(double, RemainingBudgetOpposite, "")

// The staged value rows: uploaded and edited values wait here until they are published.
struct BusinessMetricsDataTempModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetricsDataTempModel)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_VALUE_ROW_FIELDS(WEBCB_MEMBER)

  std::string TableName() const override { return "BusinessMetricsDataTemp"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessMetricsDataTempModel, (orm::ModelBase),
                                 WEBCB_VALUE_ROW_FIELDS(WEBCB_ENTRY)))
WEBCB_RECORD_EXTERN(BusinessMetricsDataTempModel)

// A country of the geography master with its region and major region, and a soft-delete flag.
struct RegionModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(RegionModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Major_Region;
  std::string Region;
  std::string Country;
  std::string CountryCode;
  bool IsDeleted = false;

  std::string TableName() const override { return "Region"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, RegionModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")WEBCB_AS_NAMED(Major_Region)WEBCB_AS_NAMED(Region)
                                 WEBCB_AS_NAMED(Country)WEBCB_AS_NAMED(CountryCode)(IsDeleted)))
WEBCB_RECORD_EXTERN(RegionModel)

// Each constructor gives a fresh object id and every other field empty.
RegionModel NewRegion();
BusinessMetricsDataTempModel NewBusinessMetricsDataTempModel();

}  // namespace webcb
