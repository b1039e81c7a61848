// Work items of a hosted application: shared-agenda items of scorecard categories, monthly adoption
// values of initiatives (MilestoneValueModel), tasks and action items. Plain value records; a record is
// used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// One shared-agenda item of a scorecard category; stored in lower case.
struct SharedAgendaModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(SharedAgendaModel)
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
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, SharedAgendaModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(RAG)(Leads)(CreatedDate)(CreatedBy)(UpdatedDate)
                                 (UpdatedBy)(SCId)(SCName)(BDId)(BusinessDriverName)(Seq)(IsDeleted)))
DUVEV_RECORD_EXTERN(SharedAgendaModel)

// The monthly adoption values of one initiative's metric for one country and year (78 fields): the
// values Jan..Dec, their not-available flags NAJan..NADec, the totals TotalJan..TotalDec with their
// flags NATotalJan..NATotalDec, and the statuses RAGJan..RAGDec. The id is "_id" in the store and in
// JSON; every other field is stored in lower case.
struct MilestoneValueModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(MilestoneValueModel)
  toolkit::ObjectId Id;
  std::string InitiativeId;
  std::string MetricId;
  std::string MetricName;
  std::string Denomination;
  std::string Description;
  bool ActualValue = false;
  bool TotalValue = false;
  bool RAGValue = false;
  std::string Country;
  std::string CountryCode;
  int Year = 0;
  double Jan = 0, Feb = 0, Mar = 0, Apr = 0, May = 0, Jun = 0, Jul = 0, Aug = 0, Sep = 0, Oct = 0, Nov = 0,
         Dec = 0;
  bool NAJan = false, NAFeb = false, NAMar = false, NAApr = false, NAMay = false, NAJun = false, NAJul = false,
       NAAug = false, NASep = false, NAOct = false, NANov = false, NADec = false;
  double TotalJan = 0, TotalFeb = 0, TotalMar = 0, TotalApr = 0, TotalMay = 0, TotalJun = 0, TotalJul = 0,
         TotalAug = 0, TotalSep = 0, TotalOct = 0, TotalNov = 0, TotalDec = 0;
  bool NATotalJan = false, NATotalFeb = false, NATotalMar = false, NATotalApr = false, NATotalMay = false,
       NATotalJun = false, NATotalJul = false, NATotalAug = false, NATotalSep = false, NATotalOct = false,
       NATotalNov = false, NATotalDec = false;
  std::string RAGJan, RAGFeb, RAGMar, RAGApr, RAGMay, RAGJun, RAGJul, RAGAug, RAGSep, RAGOct, RAGNov, RAGDec;
  std::string LatestRAG;
  std::string PeriodRAG;
  std::string Created_By;
  toolkit::Time Created_Date;
  std::string Updated_By;
  toolkit::Time Updated_Date;

  std::string TableName() const override { return "MilestoneValue"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(
    duvev, MilestoneValueModel, (orm::ModelBase),
    (Id, R"(json:"_id" bson:"_id")")(InitiativeId)(MetricId)(MetricName)(Denomination)(Description)(ActualValue)
    (TotalValue)(RAGValue)(Country)(CountryCode)(Year)
    (Jan)(Feb)(Mar)(Apr)(May)(Jun)(Jul)(Aug)(Sep)(Oct)(Nov)(Dec)
    (NAJan)(NAFeb)(NAMar)(NAApr)(NAMay)(NAJun)(NAJul)(NAAug)(NASep)(NAOct)(NANov)(NADec)
    (TotalJan)(TotalFeb)(TotalMar)(TotalApr)(TotalMay)(TotalJun)(TotalJul)(TotalAug)(TotalSep)(TotalOct)(TotalNov)
    (TotalDec)
    (NATotalJan)(NATotalFeb)(NATotalMar)(NATotalApr)(NATotalMay)(NATotalJun)(NATotalJul)(NATotalAug)(NATotalSep)
    (NATotalOct)(NATotalNov)(NATotalDec)
    (RAGJan)(RAGFeb)(RAGMar)(RAGApr)(RAGMay)(RAGJun)(RAGJul)(RAGAug)(RAGSep)(RAGOct)(RAGNov)(RAGDec)
    (LatestRAG)(PeriodRAG)(Created_By)(Created_Date)(Updated_By)(Updated_Date)))
DUVEV_RECORD_EXTERN(MilestoneValueModel)

MilestoneValueModel NewMilestoneValue();  // a fresh object id, empty fields

// One task. IsGlobal, Region and Country are stored under their names exactly, the rest in lower case.
struct TaskModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(TaskModel)
  toolkit::ObjectId Id;
  std::string Name;
  std::string Owner;
  std::string Statement;
  std::string Description;
  toolkit::Time DateCreated;
  toolkit::Time DateUpdated;
  std::string LifeCycleId;
  std::string BusinessDriverId;
  std::string TaskType;
  std::string SCCategory;
  bool IsGlobal = false;
  NullableList<std::string> Region;
  NullableList<std::string> Country;

  std::string TableName() const override { return "Task"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, TaskModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(Owner)(Statement)(Description)(DateCreated)(DateUpdated)
                                 (LifeCycleId)(BusinessDriverId)(TaskType)(SCCategory)DUVEV_AS_NAMED(IsGlobal)
                                 DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(Country)))
DUVEV_RECORD_EXTERN(TaskModel)

TaskModel NewTaskModel();  // a fresh object id, empty fields

// One action item. Updated_Date and Updated_By are stored in lower case, the rest under their names.
struct ActionitemsModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ActionitemsModel)
  toolkit::ObjectId ID;
  double ActionId = 0;
  std::string Action;
  std::string RelatedInitiativeScorecardMetric;
  NullableList<std::string> Owner;
  std::string Status;
  toolkit::Time Updated_Date;
  std::string Updated_By;

  std::string TableName() const override { return "Actionitems"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ActionitemsModel, (orm::ModelBase),
                                 (ID, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(ActionId)DUVEV_AS_NAMED(Action)
                                 DUVEV_AS_NAMED(RelatedInitiativeScorecardMetric)DUVEV_AS_NAMED(Owner)
                                 DUVEV_AS_NAMED(Status)(Updated_Date)(Updated_By)))
DUVEV_RECORD_EXTERN(ActionitemsModel)

}  // namespace duvev
