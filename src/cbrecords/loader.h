// The record shapes of the commercial-banking metric-file loader: the pool of loaded lines and its
// lasting log, and the loader's reading of the scorecard categories. The staged value rows, the
// geography and the history and file elements are the records web-cb's models share with the loader
// (cbrecords/metric_records.h); the loader's key metric and region summary are narrower shapes of
// web-cb's, declared from the same field lists (the loader never writes a category, so the fields it
// leaves out are never lost).
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "cbrecords/metric_records.h"
#include "cbrecords/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb::loader {

using webcb::ActualValue;
using webcb::BusinessMetricsDataTempModel;
using webcb::MetricFile;
using webcb::NewBusinessMetricsDataTempModel;
using webcb::RegionModel;

// A region or country summary without baseline and target.
struct MetricPartialData {
  WEBCB_METRIC_PARTIAL_FIELDS(WEBCB_MEMBER, WEBCB_SKIP)
};
WEBCB_DESCRIBED(PXQ_RECORD(loader, MetricPartialData, WEBCB_METRIC_PARTIAL_FIELDS(WEBCB_ENTRY, WEBCB_SKIP)))
WEBCB_RECORD_EXTERN(MetricPartialData)

// A key metric without its chain.
struct BusinessMetric : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetric)
  WEBCB_BUSINESS_METRIC_FIELDS(WEBCB_MEMBER, WEBCB_SKIP, loader::MetricPartialData)
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(loader, BusinessMetric, (orm::ModelBase),
                                 WEBCB_BUSINESS_METRIC_FIELDS(WEBCB_ENTRY, WEBCB_SKIP, loader::MetricPartialData)))
WEBCB_RECORD_EXTERN(BusinessMetric)

// A scorecard category as the loader reads it.
struct BusinessDriverL1Model : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessDriverL1Model)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_CATEGORY_FIELDS(WEBCB_MEMBER, loader::BusinessMetric)

  std::string TableName() const override { return "BusinessDriverL1"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(loader, BusinessDriverL1Model, (orm::ModelBase),
                                 WEBCB_CATEGORY_FIELDS(WEBCB_ENTRY, loader::BusinessMetric)))
WEBCB_RECORD_EXTERN(BusinessDriverL1Model)

// The fields of one loaded value that the pool row and its log line share.
#define WEBCB_POOL_VALUE_FIELDS(F)          \
  F(toolkit::ObjectId, Id, R"(bson:"_id")") \
  F(toolkit::Time, Period, "")              \
  F(std::string, Metric, "")                \
  F(std::string, Region, "")                \
  F(std::string, Country, "")               \
  F(std::string, Country_Code, "")          \
  F(double, Value, "")

// One value of one metric-file line: the first day of its month (or the zero time), the metric's
// heading, the geography ("GLOBAL" as the country code of the global figure), the value (0 when the
// file gave none, with NAValue set); the loader run and the file it came from (its name in the
// processing folder without ".csv", and its name in the source folder), and whether that file is still being loaded (a row of a file not yet
// loaded whole is never merged).
struct BusinessMetricsDataPoolModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetricsDataPoolModel)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_POOL_VALUE_FIELDS(WEBCB_MEMBER)
  bool NAValue = false;
  std::string Run;
  std::string File;
  std::string FileName;
  bool Loading = false;

  std::string TableName() const override { return "BusinessMetricsDataPool"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(loader, BusinessMetricsDataPoolModel, (orm::ModelBase),
                                 WEBCB_POOL_VALUE_FIELDS(WEBCB_ENTRY)(NAValue)(Run)(File)(FileName)(Loading)))
WEBCB_RECORD_EXTERN(BusinessMetricsDataPoolModel)

// The lasting log of every loaded line: the value, when it was loaded, the source file's name, the
// file's name in the processing folder without ".csv" and the line's number among the file's data
// lines (from 1).
struct BusinessMetricsDataPoolLogModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetricsDataPoolLogModel)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_POOL_VALUE_FIELDS(WEBCB_MEMBER)
  toolkit::Time ProcessedPeriod;
  std::string FileName;
  std::string File;
  int64_t Processed = 0;

  std::string TableName() const override { return "BusinessMetricsDataPoolLogs"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(loader, BusinessMetricsDataPoolLogModel, (orm::ModelBase),
                                 WEBCB_POOL_VALUE_FIELDS(WEBCB_ENTRY)(ProcessedPeriod)(FileName)(File)WEBCB_MIN(Processed)))
WEBCB_RECORD_EXTERN(BusinessMetricsDataPoolLogModel)

// Each constructor gives a fresh object id and every other field empty.
BusinessMetricsDataPoolModel NewBusinessMetricsDataPoolModel();
BusinessMetricsDataPoolLogModel NewBusinessMetricsDataPoolLogModel();

}  // namespace webcb::loader
