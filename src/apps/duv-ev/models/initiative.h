// The initiative records of duv-ev: InitiativeModel, one initiative (project) of a hosted application
// in the per-application collection of base name "Initiative", and its shapes — the workbook shape
// (InitiativeExcelCBModel), the staged shape (InitiativeExcelStagingModel, "Initiative_STAGING"), the
// pop-up editor's shape (InitiativePopUpModel) and the live-master shape read by the extract job
// (InitiativeMasterLiveModel) — with the comment history and in-scope entries.
//
// Every field is stored under its name exactly ("ProjectName", "Tag3", "Milestones") except the id
// ("_id") and Type, Updated_Date, Updated_By and Created_By ("type", "updated_date", "updated_by",
// "created_by"); fields are written to JSON under their names. The shapes share the fields, types and
// keys of InitiativeModel. Four shapes store into one collection; save a shape over an existing
// initiative with SaveInitiativeShape (initiative_save.h), which keeps the keys that only other shapes
// declare. Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative_values.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

// The initiative's fields in groups, as X(key rule, type, name): key rule N stores the field under its
// name exactly, L under its name in lower case.
//
// Fields 3 to 72 of InitiativeModel (TrackingID to UsefulResources).
#define DUVEV_INITIATIVE_FIELDS_CORE(X)                                                              \
  X(N, std::string, TrackingID) X(N, std::string, ProjectName)                                      \
  X(N, std::string, LifeCycleId) X(N, std::string, SubLifeCycleId) X(N, std::string, SCCategory)    \
  X(N, std::string, BusinessDriverId) X(N, std::string, BusinessDriverImpact)                      \
  X(N, bool, CBLedInitiatives)                                                                      \
  X(N, NullableList<std::string>, ProductAssignment) X(N, NullableList<std::string>, Functions)     \
  X(N, NullableList<std::string>, PrincipleRisk) X(N, NullableList<std::string>, RiskSubtype)       \
  X(N, NullableList<std::string>, ConductTheme) X(N, NullableList<std::string>, ConductSubtype)     \
  X(N, NullableList<std::string>, InitiativeCategory)                                               \
  X(N, NullableList<std::string>, InitiativeSubCategory)                                            \
  X(N, std::string, MapCategory) X(N, std::string, MapCriticalityRating) X(N, std::string, MapSource) \
  X(N, NullableList<std::string>, Segment) X(N, NullableList<std::string>, SubSegment)              \
  X(N, NullableList<std::string>, FiveShifts)                                                       \
  X(N, bool, EX) X(N, bool, OE)                                                                     \
  X(N, bool, Tag1) X(N, bool, Tag2) X(N, bool, Tag3) X(N, bool, Tag4) X(N, bool, Tag5)              \
  X(N, bool, Tag6) X(N, bool, Tag7) X(N, bool, Tag8) X(N, bool, Tag9) X(N, bool, Tag10)             \
  X(N, toolkit::Time, StartDate) X(N, toolkit::Time, FinishDate) X(N, toolkit::Time, RevisedEndDate) \
  X(N, std::string, RevisedEndDateReasonChange) X(N, std::string, ProblemStatement)                 \
  X(N, std::string, ProjectDescription) X(N, std::string, ProjectManager)                           \
  X(N, NullableList<std::string>, ProjectManagerID)                                                 \
  X(N, std::string, BusinessImpact) X(N, std::string, InvestmentId) X(N, std::string, AccountableExecutive) \
  X(N, NullableList<std::string>, AccountableExecutiveID)                                           \
  X(N, std::string, TechnologyLead) X(N, NullableList<std::string>, TechnologyLeadID)               \
  X(N, std::string, Stakeholder) X(N, NullableList<std::string>, StakeholderID)                     \
  X(N, double, ProgressCompletion) X(N, double, PlannedCost)                                        \
  X(N, std::string, ProjectClassification)                                                          \
  X(N, NullableList<Attachment>, Attachments) X(N, NullableList<Attachment>, DeletedAttachments)    \
  X(N, std::string, InitiativeType) X(N, std::string, ProjectDriver)                                \
  X(N, bool, IsGlobal)                                                                              \
  X(N, NullableList<std::string>, Region) X(N, NullableList<std::string>, Country)                  \
  X(N, NullableList<Comment>, CommentList)                                                          \
  X(L, std::string, Type)                                                                           \
  X(N, bool, SetAsComplete) X(N, toolkit::Time, CompletedDate)                                      \
  X(N, std::string, DisplayProgress) X(N, std::string, Sponsor)                                     \
  X(N, bool, IsInitiativeTracked)                                                                   \
  X(N, std::string, MetricBenchmark) X(N, std::string, AdoptionScoreDenomination)                   \
  X(N, std::string, UsefulResources)

// Fields 74 to 94 of InitiativeModel (KeyMetrics to SearchIndex).
#define DUVEV_INITIATIVE_FIELDS_TRACKING(X)                                                          \
  X(N, NullableList<KeyMetric>, KeyMetrics) X(N, NullableList<RiskNewModel>, RiskIssuesClarity)     \
  X(N, NullableList<RiskIssue>, RiskIssues)                                                         \
  X(N, double, ImprovedEfficiencyCurrent) X(N, double, ImprovedEfficiencyTarget)                    \
  X(N, double, ClientExperienceCurrent) X(N, double, ClientExperienceTarget)                        \
  X(N, double, OperationalImprovementCurrent) X(N, double, OperationalImprovementTarget)            \
  X(N, double, CSRIncreaseCurrent) X(N, double, CSRIncreaseTarget)                                  \
  X(N, double, TurnAroundTimeCurrent) X(N, double, TurnAroundTimeTarget)                            \
  X(L, toolkit::Time, Updated_Date) X(L, std::string, Updated_By) X(L, std::string, Created_By)     \
  X(N, std::string, RAGComment) X(N, std::string, Status)                                           \
  X(N, bool, IsTask) X(N, int, BusinessImpactCode) X(N, std::string, SearchIndex)

#define DUVEV_INITIATIVE_FIELD_MILESTONES(X) X(N, NullableList<Milestone>, Milestones)
#define DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(X) \
  X(N, NullableList<MilestoneExcel>, MilestonesComplete) X(N, NullableList<MilestoneExcel>, MilestonesOnGoing)
#define DUVEV_INITIATIVE_FIELD_STANDALONE(X) X(N, bool, StandAlone)
#define DUVEV_INITIATIVE_FIELDS_PILAR(X) X(N, NullableList<std::string>, InitiativePilar) X(N, std::string, TechnologyOptions)
#define DUVEV_INITIATIVE_FIELD_BENEFIT(X) X(N, NullableList<AnualizedAttribute>, AnnualizedFinancialBenefit)
#define DUVEV_INITIATIVE_FIELDS_SCOPE(X) \
  X(N, NullableList<std::string>, InScope) X(N, std::string, OutofScope) X(N, std::string, BenefitStatement)

#define DUVEV_INITIATIVE_MEMBER_(rule, type, name) type name{};
#define DUVEV_INITIATIVE_ENTRY_(rule, type, name) DUVEV_INITIATIVE_ENTRY_##rule(name)
#define DUVEV_INITIATIVE_ENTRY_N(name) DUVEV_AS_NAMED(name)
#define DUVEV_INITIATIVE_ENTRY_L(name) (name)

namespace duvev {

// One initiative (101 fields).
struct InitiativeModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeModel)
  toolkit::ObjectId Id;
  std::string InitiativeID;
  DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_MEMBER_)

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")DUVEV_AS_NAMED(InitiativeID)
                 DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_ENTRY_)))
DUVEV_RECORD_EXTERN(InitiativeModel)

InitiativeModel NewInitiativeModel();  // a fresh object id, empty fields
// The sort code stored beside a business impact (`BusinessImpactCode`): the text in lower case "low" 0,
// "medium" 1, "high" 2, anything else (blanks around the word included) 3. The editor, the workbook
// import and the start-up rebuild all store it through this one function.
int BusinessImpactCodeOf(const std::string& impact);

// A row of the initiative master grid: the stored initiative and the role title of its last updater.
struct InitiativeExtModel : InitiativeModel {
  DUVEV_MODEL_SPECIALS(InitiativeExtModel)
  std::string Group;
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeExtModel, (InitiativeModel), (Group)))
DUVEV_RECORD_EXTERN(InitiativeExtModel)

// The workbook shape: InitiativeModel's fields with the grouped milestones after Milestones and the
// annualised benefits before InitiativePilar.
struct InitiativeExcelCBModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeExcelCBModel)
  toolkit::ObjectId Id;
  std::string InitiativeID;
  DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_MEMBER_)

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeExcelCBModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")DUVEV_AS_NAMED(InitiativeID)
                 DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_ENTRY_)))
DUVEV_RECORD_EXTERN(InitiativeExcelCBModel)

InitiativeExcelCBModel NewInitiativeExcelCBModel();  // a fresh object id, empty fields

// The staged shape ("Initiative_STAGING"): the workbook shape with a text id and no InitiativeID.
struct InitiativeExcelStagingModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeExcelStagingModel)
  std::string Id;
  DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_MEMBER_)

  std::string TableName() const override { return "Initiative_STAGING"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeExcelStagingModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")
                 DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_MILESTONES(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_STANDALONE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELD_BENEFIT(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_PILAR(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_SCOPE(DUVEV_INITIATIVE_ENTRY_)))
DUVEV_RECORD_EXTERN(InitiativeExcelStagingModel)

// The pop-up editor's shape: InitiativeModel's fields up to SearchIndex, with the grouped milestones in
// place of Milestones.
struct InitiativePopUpModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativePopUpModel)
  toolkit::ObjectId Id;
  std::string InitiativeID;
  DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_MEMBER_)
  DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_MEMBER_)

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativePopUpModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")DUVEV_AS_NAMED(InitiativeID)
                 DUVEV_INITIATIVE_FIELDS_CORE(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_MILESTONE_GROUPS(DUVEV_INITIATIVE_ENTRY_)
                 DUVEV_INITIATIVE_FIELDS_TRACKING(DUVEV_INITIATIVE_ENTRY_)))
DUVEV_RECORD_EXTERN(InitiativePopUpModel)

// The live-master shape (30 fields) in which the extract job reads live initiatives when it stages
// projects again; its id is written to JSON as "_id".
struct InitiativeMasterLiveModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeMasterLiveModel)
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string LifeCycleId;
  std::string SCCategory;
  std::string BusinessImpact;
  bool Tag1 = false, Tag2 = false, Tag3 = false, Tag4 = false, Tag5 = false;
  bool Tag6 = false, Tag7 = false, Tag8 = false, Tag9 = false, Tag10 = false;
  NullableList<KeyMetric> KeyMetrics;
  std::string Sponsor;
  std::string Stakeholder;
  NullableList<std::string> StakeholderID;
  NullableList<std::string> FiveShifts;
  bool IsInitiativeTracked = false;
  std::string MetricBenchmark;
  std::string AdoptionScoreDenomination;
  std::string UsefulResources;
  NullableList<AnualizedAttribute> AnnualizedFinancialBenefit;
  NullableList<std::string> InitiativePilar;
  std::string TechnologyOptions;
  NullableList<std::string> InScope;
  std::string OutofScope;
  std::string BenefitStatement;

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeMasterLiveModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(InitiativeID)DUVEV_AS_NAMED(LifeCycleId)
                 DUVEV_AS_NAMED(SCCategory)DUVEV_AS_NAMED(BusinessImpact)DUVEV_AS_NAMED(Tag1)DUVEV_AS_NAMED(Tag2)
                 DUVEV_AS_NAMED(Tag3)DUVEV_AS_NAMED(Tag4)DUVEV_AS_NAMED(Tag5)DUVEV_AS_NAMED(Tag6)DUVEV_AS_NAMED(Tag7)
                 DUVEV_AS_NAMED(Tag8)DUVEV_AS_NAMED(Tag9)DUVEV_AS_NAMED(Tag10)DUVEV_AS_NAMED(KeyMetrics)
                 DUVEV_AS_NAMED(Sponsor)DUVEV_AS_NAMED(Stakeholder)DUVEV_AS_NAMED(StakeholderID)
                 DUVEV_AS_NAMED(FiveShifts)DUVEV_AS_NAMED(IsInitiativeTracked)DUVEV_AS_NAMED(MetricBenchmark)
                 DUVEV_AS_NAMED(AdoptionScoreDenomination)DUVEV_AS_NAMED(UsefulResources)
                 DUVEV_AS_NAMED(AnnualizedFinancialBenefit)DUVEV_AS_NAMED(InitiativePilar)
                 DUVEV_AS_NAMED(TechnologyOptions)DUVEV_AS_NAMED(InScope)DUVEV_AS_NAMED(OutofScope)
                 DUVEV_AS_NAMED(BenefitStatement)))
DUVEV_RECORD_EXTERN(InitiativeMasterLiveModel)

// The history of an initiative comment (base name "LogComment"); stored in lower case.
struct LogCommentModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(LogCommentModel)
  toolkit::ObjectId Id;
  toolkit::ObjectId IdInitiative;
  duvev::Comment Comment;
  std::string Action;

  std::string TableName() const override { return "LogComment"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, LogCommentModel, (orm::ModelBase), (Id, R"(bson:"_id")")(IdInitiative)(Comment)(Action)))
DUVEV_RECORD_EXTERN(LogCommentModel)

// One in-scope entry of a hosted application (base name "Inscope").
struct InscopeModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InscopeModel)
  std::string ID;

  std::string TableName() const override { return "Inscope"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InscopeModel, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")))
DUVEV_RECORD_EXTERN(InscopeModel)

}  // namespace duvev
