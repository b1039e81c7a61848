// The scorecard and metric records of web-cb, kept in the application's database: the scorecard
// categories with their key metrics, the summary tree of business drivers, the driver master, the live
// and staged metric value rows, the upload notifications, the detail scorecard and the shared agenda.
// Keys are the field names in lower case unless a field names its own; ids are stored under "_id".
// The categories and the summary tree are also kept per scorecard year in collections that the base
// controller names ("cb_<year>_<base name>"); TableName gives the base name.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/web-cb/models/record_support.h"
#include "cbrecords/metric_records.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb {

struct MetricPartialData {
  WEBCB_METRIC_PARTIAL_FIELDS(WEBCB_MEMBER, WEBCB_MEMBER)
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, MetricPartialData, WEBCB_METRIC_PARTIAL_FIELDS(WEBCB_ENTRY, WEBCB_ENTRY)))
WEBCB_RECORD_EXTERN(MetricPartialData)

// A key metric: "BM" and a number as its id, its heading `DataPoint`, format, type, direction, target,
// baseline and current figures, chain, not-available flags, summaries, history and files. Embeds the
// object mapper's base like the records but has no collection of its own.
struct BusinessMetric : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetric)
  WEBCB_BUSINESS_METRIC_FIELDS(WEBCB_MEMBER, WEBCB_MEMBER, MetricPartialData)
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessMetric, (orm::ModelBase),
                                 WEBCB_BUSINESS_METRIC_FIELDS(WEBCB_ENTRY, WEBCB_ENTRY, MetricPartialData)))
WEBCB_RECORD_EXTERN(BusinessMetric)

struct BusinessDriverL1Model : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessDriverL1Model)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_CATEGORY_FIELDS(WEBCB_MEMBER, webcb::BusinessMetric)

  std::string TableName() const override { return "BusinessDriverL1"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessDriverL1Model, (orm::ModelBase),
                                 WEBCB_CATEGORY_FIELDS(WEBCB_ENTRY, webcb::BusinessMetric)))
WEBCB_RECORD_EXTERN(BusinessDriverL1Model)

// A business driver under a scorecard category (`Parentid`, `Parentname`); its code `Idx` is stored as
// "Id" beside the record's "_id", and an empty `BusinessMetrics` is left out of the stored document.
struct SummaryBusinessDriverModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SummaryBusinessDriverModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Idx;
  std::string Name;
  int32_t Seq = 0;
  std::string Type;
  double Completion = 0;
  NullableList<BusinessMetric> BusinessMetrics;
  std::string Parentid;
  std::string Parentname;
  std::string Category;
  double SeqParent = 0;

  std::string TableName() const override { return "SummaryBusinessDriver"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SummaryBusinessDriverModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Idx, R"(bson:"Id")")WEBCB_AS_NAMED(Name)WEBCB_AS_NAMED(Seq)
                                 WEBCB_AS_NAMED(Type)WEBCB_AS_NAMED(Completion)
                                 (BusinessMetrics, R"(bson:"BusinessMetrics,omitempty")")(Parentid)(Parentname)
                                 (Category)(SeqParent)))
WEBCB_RECORD_EXTERN(SummaryBusinessDriverModel)

// A row of the business-driver master; its code is stored as "Id".
struct BusinessDriverModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessDriverModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string BusinessDriverId;
  std::string Name;
  int64_t Seq = 0;
  std::string Type;

  std::string TableName() const override { return "MasterBusinessDriver"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessDriverModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(BusinessDriverId, R"(bson:"Id")")WEBCB_AS_NAMED(Name)
                                 WEBCB_AS_NAMED_MIN(Seq)WEBCB_AS_NAMED(Type)))
WEBCB_RECORD_EXTERN(BusinessDriverModel)

// The live value rows, read by the scorecard, the dashboard and the analyses; written by publishing.
struct BusinessMetricsDataModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetricsDataModel)
  static constexpr Database kDatabase = Database::Application;
  WEBCB_VALUE_ROW_FIELDS(WEBCB_MEMBER)

  std::string TableName() const override { return "BusinessMetricsData"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessMetricsDataModel, (orm::ModelBase), WEBCB_VALUE_ROW_FIELDS(WEBCB_ENTRY)))
WEBCB_RECORD_EXTERN(BusinessMetricsDataModel)

// The notice of one upload for one key metric. `BMData` holds copies of the staged rows (each with its
// own "_id"), so a later change of a staged row leaves the notice as it was; `HasOpen_By` lists the
// logins that have opened it. In JSON the id travels as "_id".
struct BusinessMetricsNotificationModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(BusinessMetricsNotificationModel)
  static constexpr Database kDatabase = Database::Application;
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
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, BusinessMetricsNotificationModel, (orm::ModelBase),
                                 (Id, R"(json:"_id" bson:"_id")")(BMId)(BMName)(BMData)(Period)(Type)(Updated_Date)
                                 (Source)(Updated_By)(HasOpen_By)))
WEBCB_RECORD_EXTERN(BusinessMetricsNotificationModel)

// A row of the detail scorecard: one measure of a detail category for one country and year, twelve
// monthly values and colours, baseline, benchmark, target and their not-available flags. In JSON the
// id travels as "_id".
struct ScorecardDetailModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(ScorecardDetailModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string SCId;
  std::string SCName;
  std::string SCDetailCategoryId;
  std::string SCDetailCategory;
  std::string Name;
  std::string Type;
  std::string Denomination;
  int64_t ValueType = 0;
  std::string DecimalFormat;
  std::string Description;
  std::string MajorRegion;
  std::string Region;
  std::string Country;
  std::string CountryCode;
  int64_t Year = 0;
  double Jan = 0, Feb = 0, Mar = 0, Apr = 0, May = 0, Jun = 0, Jul = 0, Aug = 0, Sep = 0, Oct = 0, Nov = 0, Dec = 0;
  double Baseline = 0;
  double Benchmark = 0;
  double Target = 0;
  std::string RAGJan, RAGFeb, RAGMar, RAGApr, RAGMay, RAGJun, RAGJul, RAGAug, RAGSep, RAGOct, RAGNov, RAGDec;
  bool NAJan = false, NAFeb = false, NAMar = false, NAApr = false, NAMay = false, NAJun = false, NAJul = false,
       NAAug = false, NASep = false, NAOct = false, NANov = false, NADec = false;
  bool NABaseline = false;
  bool NABenchmark = false;
  bool NATarget = false;
  bool NARAGJan = false, NARAGFeb = false, NARAGMar = false, NARAGApr = false, NARAGMay = false, NARAGJun = false,
       NARAGJul = false, NARAGAug = false, NARAGSep = false, NARAGOct = false, NARAGNov = false, NARAGDec = false;
  std::string MetricReference;
  toolkit::Time Updated_Date;
  std::string Updated_By;

  std::string TableName() const override { return "ScorecardDetail"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(
    webcb, ScorecardDetailModel, (orm::ModelBase),
    (Id, R"(json:"_id" bson:"_id")")(SCId)(SCName)(SCDetailCategoryId)(SCDetailCategory)(Name)(Type)(Denomination)
    WEBCB_MIN(ValueType)(DecimalFormat)(Description)(MajorRegion)(Region)(Country)(CountryCode)WEBCB_MIN(Year)(Jan)(Feb)(Mar)(Apr)
    (May)(Jun)(Jul)(Aug)(Sep)(Oct)(Nov)(Dec)(Baseline)(Benchmark)(Target)(RAGJan)(RAGFeb)(RAGMar)(RAGApr)(RAGMay)
    (RAGJun)(RAGJul)(RAGAug)(RAGSep)(RAGOct)(RAGNov)(RAGDec)(NAJan)(NAFeb)(NAMar)(NAApr)(NAMay)(NAJun)(NAJul)
    (NAAug)(NASep)(NAOct)(NANov)(NADec)(NABaseline)(NABenchmark)(NATarget)(NARAGJan)(NARAGFeb)(NARAGMar)
    (NARAGApr)(NARAGMay)(NARAGJun)(NARAGJul)(NARAGAug)(NARAGSep)(NARAGOct)(NARAGNov)(NARAGDec)(MetricReference)
    (Updated_Date)(Updated_By)))
WEBCB_RECORD_EXTERN(ScorecardDetailModel)

// A shared-agenda item of a scorecard category (`SCId`, `SCName`) and business driver (`BDId`,
// `BusinessDriverName`), with its colour, leads, position and a soft-delete flag.
struct SharedAgendaModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SharedAgendaModel)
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
  std::string BusinessDriverName;
  double Seq = 0;
  bool IsDeleted = false;

  std::string TableName() const override { return "SharedAgenda"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SharedAgendaModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(RAG)(Leads)(CreatedDate)(CreatedBy)(UpdatedDate)(UpdatedBy)
                                 (SCId)(SCName)(BDId)(BusinessDriverName)(Seq)(IsDeleted)))
WEBCB_RECORD_EXTERN(SharedAgendaModel)

// Each constructor gives a fresh object id and every other field empty.
SummaryBusinessDriverModel NewSummaryBusinessDriverModel();
BusinessMetricsDataModel NewBusinessMetricsDataModel();
BusinessMetricsNotificationModel NewBusinessMetricsNotificationModel();
SharedAgendaModel NewSharedAgendaModel();

}  // namespace webcb
