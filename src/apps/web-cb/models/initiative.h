// The initiative records of web-cb, kept in the application's database: the initiative documents with
// their key-metric links, milestones, comments and attachments, the comment log, the adoption values,
// the tasks of the life-cycle grid and the owner and sponsor masters. The initiative keeps its field
// names as stored keys (a few lower-case ones excepted); the others store their fields in lower case.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/web-cb/models/record_support.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb {

// A link of an initiative to a key metric of a scorecard year, with the kind of impact.
struct KeyMetric {
  std::string BMId;
  std::string Name;
  int64_t DirectIndirect = 0;
  int64_t SCYear = 0;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, KeyMetric,
                           WEBCB_AS_NAMED(BMId)WEBCB_AS_NAMED(Name)WEBCB_AS_NAMED_MIN(DirectIndirect)WEBCB_AS_NAMED_MIN(SCYear)))
WEBCB_RECORD_EXTERN(KeyMetric)

// One milestone of an initiative.
struct Milestone {
  std::string Name;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  toolkit::NullableList<std::string> Country;
  bool Completed = false;
  toolkit::Time CompletedDate;
  double Seq = 0;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, Milestone,
                           WEBCB_AS_NAMED(Name)WEBCB_AS_NAMED(StartDate)WEBCB_AS_NAMED(EndDate)WEBCB_AS_NAMED(Country)
                           WEBCB_AS_NAMED(Completed)WEBCB_AS_NAMED(CompletedDate)WEBCB_AS_NAMED(Seq)))
WEBCB_RECORD_EXTERN(Milestone)

// One comment with its author, its input date as text and its update stamp.
struct Comment {
  std::string Id;
  std::string Username;
  std::string DateInput;
  std::string Comment;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, Comment,
                           (Id)WEBCB_AS_NAMED(Username)WEBCB_AS_NAMED(DateInput)WEBCB_AS_NAMED(Comment)(Updated_Date)
                           (Updated_By)))
WEBCB_RECORD_EXTERN(Comment)

// One attached file.
struct Attachment {
  std::string Id;
  std::string FileName;
  std::string Description;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, Attachment, (Id)(FileName)(Description)(Updated_Date)(Updated_By)))
WEBCB_RECORD_EXTERN(Attachment)

// One initiative document. `InitiativeID` is the business key shared by the documents of one
// initiative; `Type` ("CBLED", "BANKWIDE") is stored as "type" beside `InitiativeType`.
struct InitiativeModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(InitiativeModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string ProjectName;
  std::string LifeCycleId;
  std::string SubLifeCycleId;
  std::string SCCategory;
  std::string BusinessDriverId;
  std::string BusinessDriverImpact;
  bool CBLedInitiatives = false;
  bool EX = false;
  bool OE = false;
  toolkit::Time StartDate;
  toolkit::Time FinishDate;
  std::string ProblemStatement;
  std::string ProjectDescription;
  toolkit::NullableList<std::string> ProjectManager;
  std::string BusinessImpact;
  std::string InvestmentId;
  toolkit::NullableList<std::string> AccountableExecutive;
  toolkit::NullableList<std::string> TechnologyLead;
  double ProgressCompletion = 0;
  double PlannedCost = 0;
  std::string ProjectClassification;
  toolkit::NullableList<Attachment> Attachments;
  toolkit::NullableList<Attachment> DeletedAttachments;
  std::string InitiativeType;
  std::string ProjectDriver;
  bool IsGlobal = false;
  toolkit::NullableList<std::string> Region;
  toolkit::NullableList<std::string> Country;
  toolkit::NullableList<webcb::Comment> CommentList;
  std::string Type;
  bool SetAsComplete = false;
  toolkit::Time CompletedDate;
  std::string DisplayProgress;
  std::string Sponsor;
  bool IsInitiativeTracked = false;
  std::string MetricBenchmark;
  std::string AdoptionScoreDenomination;
  std::string UsefulResources;
  toolkit::NullableList<Milestone> Milestones;
  toolkit::NullableList<KeyMetric> KeyMetrics;
  double ImprovedEfficiencyCurrent = 0;
  double ImprovedEfficiencyTarget = 0;
  double ClientExperienceCurrent = 0;
  double ClientExperienceTarget = 0;
  double OperationalImprovementCurrent = 0;
  double OperationalImprovementTarget = 0;
  double CSRIncreaseCurrent = 0;
  double CSRIncreaseTarget = 0;
  double TurnAroundTimeCurrent = 0;
  double TurnAroundTimeTarget = 0;
  toolkit::Time Updated_Date;
  std::string Updated_By;

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(
    webcb, InitiativeModel, (orm::ModelBase),
    (Id, R"(bson:"_id")")WEBCB_AS_NAMED(InitiativeID)WEBCB_AS_NAMED(ProjectName)WEBCB_AS_NAMED(LifeCycleId)
    WEBCB_AS_NAMED(SubLifeCycleId)WEBCB_AS_NAMED(SCCategory)WEBCB_AS_NAMED(BusinessDriverId)
    WEBCB_AS_NAMED(BusinessDriverImpact)WEBCB_AS_NAMED(CBLedInitiatives)WEBCB_AS_NAMED(EX)WEBCB_AS_NAMED(OE)
    WEBCB_AS_NAMED(StartDate)WEBCB_AS_NAMED(FinishDate)WEBCB_AS_NAMED(ProblemStatement)
    WEBCB_AS_NAMED(ProjectDescription)WEBCB_AS_NAMED(ProjectManager)WEBCB_AS_NAMED(BusinessImpact)
    WEBCB_AS_NAMED(InvestmentId)WEBCB_AS_NAMED(AccountableExecutive)WEBCB_AS_NAMED(TechnologyLead)
    WEBCB_AS_NAMED(ProgressCompletion)WEBCB_AS_NAMED(PlannedCost)WEBCB_AS_NAMED(ProjectClassification)
    WEBCB_AS_NAMED(Attachments)WEBCB_AS_NAMED(DeletedAttachments)WEBCB_AS_NAMED(InitiativeType)
    WEBCB_AS_NAMED(ProjectDriver)WEBCB_AS_NAMED(IsGlobal)WEBCB_AS_NAMED(Region)WEBCB_AS_NAMED(Country)
    WEBCB_AS_NAMED(CommentList)(Type)WEBCB_AS_NAMED(SetAsComplete)WEBCB_AS_NAMED(CompletedDate)
    WEBCB_AS_NAMED(DisplayProgress)WEBCB_AS_NAMED(Sponsor)WEBCB_AS_NAMED(IsInitiativeTracked)
    WEBCB_AS_NAMED(MetricBenchmark)WEBCB_AS_NAMED(AdoptionScoreDenomination)WEBCB_AS_NAMED(UsefulResources)
    WEBCB_AS_NAMED(Milestones)WEBCB_AS_NAMED(KeyMetrics)WEBCB_AS_NAMED(ImprovedEfficiencyCurrent)
    WEBCB_AS_NAMED(ImprovedEfficiencyTarget)WEBCB_AS_NAMED(ClientExperienceCurrent)
    WEBCB_AS_NAMED(ClientExperienceTarget)WEBCB_AS_NAMED(OperationalImprovementCurrent)
    WEBCB_AS_NAMED(OperationalImprovementTarget)WEBCB_AS_NAMED(CSRIncreaseCurrent)WEBCB_AS_NAMED(CSRIncreaseTarget)
    WEBCB_AS_NAMED(TurnAroundTimeCurrent)WEBCB_AS_NAMED(TurnAroundTimeTarget)(Updated_Date)(Updated_By)))
WEBCB_RECORD_EXTERN(InitiativeModel)

// One logged comment action on an initiative (`IdInitiative` is the initiative document's id).
struct LogCommentModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(LogCommentModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  toolkit::ObjectId IdInitiative;
  webcb::Comment Comment;
  std::string Action;

  std::string TableName() const override { return "LogComment"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, LogCommentModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(IdInitiative)(Comment)(Action)))
WEBCB_RECORD_EXTERN(LogCommentModel)

// The adoption values of one metric of one initiative for one country and year: twelve monthly values,
// totals and colours with their not-available flags, the series the metric has, the latest and
// per-period colour and the stamps. In JSON the id travels as "_id".
struct MilestoneValueModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(MilestoneValueModel)
  static constexpr Database kDatabase = Database::Application;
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
  int64_t Year = 0;
  double Jan = 0, Feb = 0, Mar = 0, Apr = 0, May = 0, Jun = 0, Jul = 0, Aug = 0, Sep = 0, Oct = 0, Nov = 0, Dec = 0;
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
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(
    webcb, MilestoneValueModel, (orm::ModelBase),
    (Id, R"(json:"_id" bson:"_id")")(InitiativeId)(MetricId)(MetricName)(Denomination)(Description)(ActualValue)
    (TotalValue)(RAGValue)(Country)(CountryCode)WEBCB_MIN(Year)(Jan)(Feb)(Mar)(Apr)(May)(Jun)(Jul)(Aug)(Sep)(Oct)(Nov)(Dec)
    (NAJan)(NAFeb)(NAMar)(NAApr)(NAMay)(NAJun)(NAJul)(NAAug)(NASep)(NAOct)(NANov)(NADec)(TotalJan)(TotalFeb)
    (TotalMar)(TotalApr)(TotalMay)(TotalJun)(TotalJul)(TotalAug)(TotalSep)(TotalOct)(TotalNov)(TotalDec)
    (NATotalJan)(NATotalFeb)(NATotalMar)(NATotalApr)(NATotalMay)(NATotalJun)(NATotalJul)(NATotalAug)(NATotalSep)
    (NATotalOct)(NATotalNov)(NATotalDec)(RAGJan)(RAGFeb)(RAGMar)(RAGApr)(RAGMay)(RAGJun)(RAGJul)(RAGAug)(RAGSep)
    (RAGOct)(RAGNov)(RAGDec)(LatestRAG)(PeriodRAG)(Created_By)(Created_Date)(Updated_By)(Updated_Date)))
WEBCB_RECORD_EXTERN(MilestoneValueModel)

// One task of the life-cycle and business-driver grid ("KeyEnablers" or "SupportingEnablers") with its
// geography.
struct TaskModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(TaskModel)
  static constexpr Database kDatabase = Database::Application;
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
  toolkit::NullableList<std::string> Region;
  toolkit::NullableList<std::string> Country;

  std::string TableName() const override { return "Task"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, TaskModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(Owner)(Statement)(Description)(DateCreated)(DateUpdated)
                                 (LifeCycleId)(BusinessDriverId)(TaskType)(SCCategory)WEBCB_AS_NAMED(IsGlobal)
                                 WEBCB_AS_NAMED(Region)WEBCB_AS_NAMED(Country)))
WEBCB_RECORD_EXTERN(TaskModel)

// A row of the initiative-owner master, with a soft-delete flag.
struct InitiativeOwnerModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(InitiativeOwnerModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string LoginID;
  std::string Name;
  std::string Created_By;
  toolkit::Time Created_Date;
  std::string Updated_By;
  toolkit::Time Updated_Date;
  bool IsDeleted = false;

  std::string TableName() const override { return "InitiativeOwner"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, InitiativeOwnerModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(LoginID)(Name)(Created_By)(Created_Date)(Updated_By)
                                 (Updated_Date)(IsDeleted)))
WEBCB_RECORD_EXTERN(InitiativeOwnerModel)

// A row of the sponsor master, with a soft-delete flag.
struct PXQSponsorModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(PXQSponsorModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Name;
  std::string Created_By;
  toolkit::Time Created_Date;
  std::string Updated_By;
  toolkit::Time Updated_Date;
  bool IsDeleted = false;

  std::string TableName() const override { return "PXQSponsor"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, PXQSponsorModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Name)(Created_By)(Created_Date)(Updated_By)(Updated_Date)
                                 (IsDeleted)))
WEBCB_RECORD_EXTERN(PXQSponsorModel)

// Each constructor gives a fresh object id and every other field empty.
InitiativeModel NewInitiativeModel();
MilestoneValueModel NewMilestoneValue();
TaskModel NewTaskModel();
InitiativeOwnerModel NewInitiativeOwner();
PXQSponsorModel NewPXQSponsor();

}  // namespace webcb
