// Rows of the project-portfolio extract (global collections of the main database; App tells the
// hosted application a row belongs to): core projects, impacted countries, milestones, risks, generated
// masters, country-name mappings and the scheduler's time stamps. Unless a field says otherwise each is
// stored under its name exactly; every id is stored and written to JSON as "_id". Plain value records;
// a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/initiative_values.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// One core project of the extract.
struct RawCoreExtractModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(RawCoreExtractModel)
  toolkit::ObjectId Id;
  std::string ProgramID;
  std::string ProjectID;
  std::string SCCategory;
  std::string App;
  std::string LifeCycleId;
  std::string TechnologyLead;
  NullableList<std::string> TechnologyLeadArray;
  NullableList<std::string> TechnologyLeadID;
  std::string Stakeholder;
  NullableList<std::string> StakeholderID;
  std::string ProgramName;
  std::string ProjectName;
  toolkit::Time StartDate;
  toolkit::Time FinishDate;
  std::string ProjectDescription;
  std::string ProjectManager;
  NullableList<std::string> ProjectManagerID;
  std::string AccountableExecutive;
  NullableList<std::string> AccountableExecutiveID;
  double PlannedCost = 0;
  std::string DisplayProgress;
  std::string ProblemStatement;
  std::string ProjectDriver;
  NullableList<std::string> ProjectDriverMulti;
  std::string Type;
  bool CBLedInitiatives = false;
  std::string Sponsor;
  NullableList<std::string> InScope;

  std::string TableName() const override { return "RawCoreExtract"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RawCoreExtractModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(ProgramID)DUVEV_AS_NAMED(ProjectID)
                 DUVEV_AS_NAMED(SCCategory)DUVEV_AS_NAMED(App)DUVEV_AS_NAMED(LifeCycleId)DUVEV_AS_NAMED(TechnologyLead)
                 DUVEV_AS_NAMED(TechnologyLeadArray)DUVEV_AS_NAMED(TechnologyLeadID)DUVEV_AS_NAMED(Stakeholder)
                 DUVEV_AS_NAMED(StakeholderID)DUVEV_AS_NAMED(ProgramName)DUVEV_AS_NAMED(ProjectName)
                 DUVEV_AS_NAMED(StartDate)DUVEV_AS_NAMED(FinishDate)DUVEV_AS_NAMED(ProjectDescription)
                 DUVEV_AS_NAMED(ProjectManager)DUVEV_AS_NAMED(ProjectManagerID)DUVEV_AS_NAMED(AccountableExecutive)
                 DUVEV_AS_NAMED(AccountableExecutiveID)DUVEV_AS_NAMED(PlannedCost)DUVEV_AS_NAMED(DisplayProgress)
                 DUVEV_AS_NAMED(ProblemStatement)DUVEV_AS_NAMED(ProjectDriver)DUVEV_AS_NAMED(ProjectDriverMulti)
                 DUVEV_AS_NAMED(Type)DUVEV_AS_NAMED(CBLedInitiatives)DUVEV_AS_NAMED(Sponsor)DUVEV_AS_NAMED(InScope)))
DUVEV_RECORD_EXTERN(RawCoreExtractModel)

// One impacted country of a project.
struct ImpactedCountryRawModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ImpactedCountryRawModel)
  toolkit::ObjectId Id;
  std::string ProgramID;
  std::string ProjectID;
  std::string Country;
  std::string Region;
  std::string App;

  std::string TableName() const override { return "RawImpactedCountry"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ImpactedCountryRawModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(ProgramID)DUVEV_AS_NAMED(ProjectID)
                 DUVEV_AS_NAMED(Country)DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(App)))
DUVEV_RECORD_EXTERN(ImpactedCountryRawModel)

// One milestone row of a project: unlike a Milestone it holds one region and one country.
struct MilestoneRawModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(MilestoneRawModel)
  toolkit::ObjectId Id;
  std::string App;
  std::string ProgramID;
  std::string ProjectID;
  std::string ProjectDescription;
  std::string Name;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  std::string Region;
  std::string Country;
  bool Completed = false;
  toolkit::Time CompletedDate;
  std::string Status;
  std::string Type;
  double ProgressCompletion = 0;
  std::string RAG;
  std::string StatusComment;
  std::string Owner;
  NullableList<std::string> OwnerID;
  double PlannedCost = 0;
  std::string RevisedEndDateReasonChange;
  double Seq = 0;

  std::string TableName() const override { return "RawMilestones"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, MilestoneRawModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(App)DUVEV_AS_NAMED(ProgramID)DUVEV_AS_NAMED(ProjectID)
                 DUVEV_AS_NAMED(ProjectDescription)DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(StartDate)DUVEV_AS_NAMED(EndDate)
                 DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(Country)DUVEV_AS_NAMED(Completed)DUVEV_AS_NAMED(CompletedDate)
                 DUVEV_AS_NAMED(Status)DUVEV_AS_NAMED(Type)DUVEV_AS_NAMED(ProgressCompletion)DUVEV_AS_NAMED(RAG)
                 DUVEV_AS_NAMED(StatusComment)DUVEV_AS_NAMED(Owner)DUVEV_AS_NAMED(OwnerID)DUVEV_AS_NAMED(PlannedCost)
                 DUVEV_AS_NAMED(RevisedEndDateReasonChange)DUVEV_AS_NAMED(Seq)))
DUVEV_RECORD_EXTERN(MilestoneRawModel)

// One risk row of a project.
struct RiskRawModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(RiskRawModel)
  toolkit::ObjectId Id;
  std::string ProgramID;
  std::string ProjectID;
  std::string ProjectDescription;
  std::string Name;
  std::string Description;
  std::string Symptoms;
  std::string Priority;
  std::string Status;
  std::string Probability;
  std::string Category;
  std::string Impact;
  toolkit::Time TargetResolution;
  std::string App;

  std::string TableName() const override { return "RawRisk"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RiskRawModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(ProgramID)DUVEV_AS_NAMED(ProjectID)
                 DUVEV_AS_NAMED(ProjectDescription)DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(Description)
                 DUVEV_AS_NAMED(Symptoms)DUVEV_AS_NAMED(Priority)DUVEV_AS_NAMED(Status)DUVEV_AS_NAMED(Probability)
                 DUVEV_AS_NAMED(Category)DUVEV_AS_NAMED(Impact)DUVEV_AS_NAMED(TargetResolution)DUVEV_AS_NAMED(App)))
DUVEV_RECORD_EXTERN(RiskRawModel)

// The risks of one project grouped (no id of its own).
struct RiskNewModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(RiskNewModel)
  std::string ProgramID;
  std::string ProjectID;
  std::string ProjectDescription;
  NullableList<RiskIssue> Details;

  std::string TableName() const override { return "RawRisk"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RiskNewModel, (orm::ModelBase),
                 DUVEV_AS_NAMED(ProgramID)DUVEV_AS_NAMED(ProjectID)DUVEV_AS_NAMED(ProjectDescription)
                 DUVEV_AS_NAMED(Details)))
DUVEV_RECORD_EXTERN(RiskNewModel)

// One generated master row.
struct InitiativeMasterGenerateModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeMasterGenerateModel)
  toolkit::ObjectId Id;
  std::string ProgramID;
  std::string SCCategory;
  std::string App;
  std::string LifeCycleId;
  std::string TechnologyLead;
  NullableList<std::string> TechnologyLeadID;
  std::string Stakeholder;
  NullableList<std::string> StakeholderID;

  std::string TableName() const override { return "MasterInitiativeGenerate"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeMasterGenerateModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")(ProgramID, R"(bson:"program_id")")DUVEV_AS_NAMED(SCCategory)
                 DUVEV_AS_NAMED(App)DUVEV_AS_NAMED(LifeCycleId)DUVEV_AS_NAMED(TechnologyLead)
                 DUVEV_AS_NAMED(TechnologyLeadID)DUVEV_AS_NAMED(Stakeholder)DUVEV_AS_NAMED(StakeholderID)))
DUVEV_RECORD_EXTERN(InitiativeMasterGenerateModel)

InitiativeMasterGenerateModel NewInitiativeMasterGenerateModel();  // a fresh object id, empty fields

// One mapping of a country name of the extract (Oldval) to the application's name (Newval); stored in
// lower case.
struct MasterCountryExcelModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(MasterCountryExcelModel)
  toolkit::ObjectId Id;
  std::string App;
  std::string Type;
  std::string Oldval;
  std::string Newval;
  std::string Region;

  std::string TableName() const override { return "MasterExcel"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, MasterCountryExcelModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")(App)(Type)(Oldval)(Newval)(Region)))
DUVEV_RECORD_EXTERN(MasterCountryExcelModel)

MasterCountryExcelModel NewMasterCountryExcelModel();  // a fresh object id, empty fields

// The id of the one scheduler time stamp.
inline constexpr const char* kSchedulerLogId = "Scheduler";

// The time of the last scheduler run; its id is always "Scheduler", so each run replaces the one
// record. SystemLogStr is the same time as "YYYYMMDDhhmmss" (24-hour clock).
struct LogSchedulerModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(LogSchedulerModel)
  std::string Id = kSchedulerLogId;
  toolkit::Time SystemLog;
  std::string SystemLogStr;

  std::string TableName() const override { return "RawLogScheduler"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, LogSchedulerModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(SystemLog)DUVEV_AS_NAMED(SystemLogStr)))
DUVEV_RECORD_EXTERN(LogSchedulerModel)

// When a user last looked at the staged initiatives: Id is the application text followed by the user
// name; UserLogStr is the time as "YYYYMMDDhhmmss".
struct LogUserViewModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(LogUserViewModel)
  std::string Id;
  toolkit::Time UserLog;
  std::string UserLogStr;

  std::string TableName() const override { return "RawLogSchedulerUser"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, LogUserViewModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(UserLog)DUVEV_AS_NAMED(UserLogStr)))
DUVEV_RECORD_EXTERN(LogUserViewModel)

}  // namespace duvev
