// The scorecard of a hosted application: scorecard categories with their key metrics, and the rows of
// the scorecard summary tree. Both are kept per scorecard year in collections the base controller names
// from the base names ("tb_<id>_<year>_BusinessDriverL1"). Plain value records; a record is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// A key metric's figures for one region or country (stored in lower case).
struct MetricPartialData {
  std::string Name;
  double Baseline = 0;
  double CurrentYTDValue = 0;
  double CurrentYTDValueVsBudget = 0;
  double ToTargetYTD = 0;
  double Target = 0;
  bool NABaseline = false;
  bool NAActual = false;
  bool NABudget = false;
  bool NATarget = false;
  bool NAToTargetYTD = false;
  std::string Rag;
  std::string BaselineStr;
  std::string TargetStr;
  std::string CurrentYTDValueStr;
  std::string CurrentValueStr;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, MetricPartialData,
                           (Name)(Baseline)(CurrentYTDValue)(CurrentYTDValueVsBudget)(ToTargetYTD)(Target)(NABaseline)
                           (NAActual)(NABudget)(NATarget)(NAToTargetYTD)(Rag)(BaselineStr)(TargetStr)
                           (CurrentYTDValueStr)(CurrentValueStr)))
DUVEV_RECORD_EXTERN(MetricPartialData)

// One point of a key metric's history.
struct ActualValue {
  toolkit::Time Period;
  std::string PeriodStr;
  double Value = 0;
  std::string Flag;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ActualValue, (Period)(PeriodStr)(Value)(Flag)))
DUVEV_RECORD_EXTERN(ActualValue)

// One uploaded metric workbook.
struct MetricFile {
  std::string FileName;
  std::string OriginalFileName;
  int MonthYear = 0;
  toolkit::Time UploadedAt;
  std::string UploaderName;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, MetricFile, (FileName)(OriginalFileName)(MonthYear)(UploadedAt)(UploaderName)))
DUVEV_RECORD_EXTERN(MetricFile)

// One key metric inside a scorecard category (no collection of its own). Id is the metric's id ("BM"
// and a number); MetricType the value kind ("NUMERIC", "DOLLAR", "PERCENTAGE"); the NA flags mark values
// that are not available. Stored in lower case except DataPoint, DecimalFormat, MetricType and
// MetricFiles.
struct BusinessMetric : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(BusinessMetric)
  std::string Id;
  std::string DataPoint;
  std::string DecimalFormat;
  std::string MetricType;
  std::string BDId;
  std::string Description;
  int ValueType = 0;
  int MetricDirection = 0;
  std::string Type;
  toolkit::Time TargetPeriod;
  std::string TargetPeriodStr;
  double TargetValue = 0;
  toolkit::Time BaseLinePeriod;
  std::string BaseLinePeriodStr;
  double BaseLineValue = 0;
  toolkit::Time CurrentPeriod;
  std::string CurrentPeriodStr;
  double CurrentValue = 0;
  double CurrentYTDValue = 0;
  double CurrentYTDValueVsBudget = 0;
  double ToTargetYTD = 0;
  std::string Display;
  std::string ChainId;
  std::string ChainName;
  int ChainYear = 0;
  bool NABaseline = false;
  bool NAActual = false;
  bool NATarget = false;
  bool NABudget = false;
  bool NAToTargetYTD = false;
  NullableList<MetricPartialData> RegionalData;
  NullableList<MetricPartialData> CountryData;
  NullableList<ActualValue> ActualData;
  NullableList<MetricFile> MetricFiles;
  int OrderIndex = 0;
  double PreviousValue = 0;
  toolkit::Time UpdatedDate;
  std::string BaseLineValueStr;
  std::string TargetValueStr;
  std::string CurrentYTDValueStr;
  std::string CurrentValueStr;
  double Weightage = 0;
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, BusinessMetric, (orm::ModelBase),
                                 (Id)DUVEV_AS_NAMED(DataPoint)DUVEV_AS_NAMED(DecimalFormat)DUVEV_AS_NAMED(MetricType)
                                 (BDId)(Description)(ValueType)(MetricDirection)(Type)(TargetPeriod)(TargetPeriodStr)
                                 (TargetValue)(BaseLinePeriod)(BaseLinePeriodStr)(BaseLineValue)(CurrentPeriod)
                                 (CurrentPeriodStr)(CurrentValue)(CurrentYTDValue)(CurrentYTDValueVsBudget)
                                 (ToTargetYTD)(Display)(ChainId)(ChainName)(ChainYear)(NABaseline)(NAActual)
                                 (NATarget)(NABudget)(NAToTargetYTD)(RegionalData)(CountryData)(ActualData)
                                 DUVEV_AS_NAMED(MetricFiles)(OrderIndex)(PreviousValue)(UpdatedDate)
                                 (BaseLineValueStr)(TargetValueStr)(CurrentYTDValueStr)(CurrentValueStr)(Weightage)))
DUVEV_RECORD_EXTERN(BusinessMetric)

// One scorecard category with its key metrics (yearly base name "BusinessDriverL1"); its id is an
// integer stored as "_id".
struct BusinessDriverL1Model : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(BusinessDriverL1Model)
  int Id = 0;
  std::string Idx;
  std::string Name;
  std::string Description;
  std::string UpdatedBy;
  toolkit::Time UpdatedDate;
  NullableList<duvev::BusinessMetric> BusinessMetric;
  int Seq = 0;

  std::string TableName() const override { return "BusinessDriverL1"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, BusinessDriverL1Model, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Idx)(Name)(Description)(UpdatedBy)(UpdatedDate)
                                 (BusinessMetric)(Seq)))
DUVEV_RECORD_EXTERN(BusinessDriverL1Model)

// One row of the scorecard summary tree (yearly base name "SummaryBusinessDriver"). Idx is stored as
// "Id"; Seq is a 32-bit integer; BusinessMetrics is left out of the stored document when empty.
struct SummaryBusinessDriverModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(SummaryBusinessDriverModel)
  toolkit::ObjectId Id;
  std::string Idx;
  std::string Name;
  int32_t Seq = 0;
  std::string Type;
  double Completion = 0;
  NullableList<duvev::BusinessMetric> BusinessMetrics;
  std::string Parentid;
  std::string Parentname;
  std::string Category;
  double SeqParent = 0;

  std::string TableName() const override { return "SummaryBusinessDriver"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, SummaryBusinessDriverModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Idx, R"(bson:"Id")")DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(Seq)
                                 DUVEV_AS_NAMED(Type)DUVEV_AS_NAMED(Completion)
                                 (BusinessMetrics, R"(bson:"BusinessMetrics,omitempty")")(Parentid)(Parentname)
                                 (Category)(SeqParent)))
DUVEV_RECORD_EXTERN(SummaryBusinessDriverModel)

SummaryBusinessDriverModel NewSummaryBusinessDriverModel();  // a fresh object id, empty fields

}  // namespace duvev
