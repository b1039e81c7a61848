// The initiative records of rud-ev, kept in the application's database: the initiatives with their
// milestones, risks and issues, training and execution entries (each grouped by project), key-metric
// links, attachments and comments; the rows of the project-portfolio extract workbook; the dashboard's
// comment log. The initiative and the extract row keep their field names as stored keys (with the few
// lower-case ones noted); the comment log stores its fields in lower case.
//
// An initiative read whole and saved again goes through the declared-keys save (SaveRecord of
// record_save.h), so keys that other writers put on the stored document stay.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/rud-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev {

// A link of an initiative to a key metric, with the kind of link.
struct KeyMetric {
  std::string MetricId;
  std::string Type;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, KeyMetric, RUDEV_AS_NAMED(MetricId)RUDEV_AS_NAMED(Type)))
RUDEV_RECORD_EXTERN(KeyMetric)

// One milestone of a project of an initiative.
struct Milestone {
  std::string ProjectName;
  std::string ProjectId;
  std::string Name;
  toolkit::NullableList<std::string> Country;
  toolkit::Time BaselineStartDate;
  toolkit::Time BaselineEndDate;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  std::string Status;
  bool Completed = false;
  toolkit::Time CompletedDate;
  std::string Type;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Milestone,
                           RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)RUDEV_AS_NAMED(Name)
                           RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(BaselineStartDate)RUDEV_AS_NAMED(BaselineEndDate)
                           RUDEV_AS_NAMED(StartDate)RUDEV_AS_NAMED(EndDate)RUDEV_AS_NAMED(Status)
                           RUDEV_AS_NAMED(Completed)RUDEV_AS_NAMED(CompletedDate)RUDEV_AS_NAMED(Type)))
RUDEV_RECORD_EXTERN(Milestone)

// One risk or issue of a project of an initiative.
struct RiskIssues {
  std::string ProjectName;
  std::string ProjectId;
  std::string RiskName;
  std::string RiskDescription;
  toolkit::NullableList<std::string> Country;
  std::string Impact;
  std::string Severity;
  std::string Priority;
  std::string Status;
  toolkit::Time TargetResolutionDate;
  std::string Mitigation;
  std::string Probability;
  std::string Update;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, RiskIssues,
                           RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)RUDEV_AS_NAMED(RiskName)
                           RUDEV_AS_NAMED(RiskDescription)RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(Impact)
                           RUDEV_AS_NAMED(Severity)RUDEV_AS_NAMED(Priority)RUDEV_AS_NAMED(Status)
                           RUDEV_AS_NAMED(TargetResolutionDate)RUDEV_AS_NAMED(Mitigation)
                           RUDEV_AS_NAMED(Probability)RUDEV_AS_NAMED(Update)))
RUDEV_RECORD_EXTERN(RiskIssues)

// One training entry of a project of an initiative.
struct Training {
  std::string ProjectName;
  std::string ProjectId;
  std::string Category;
  toolkit::NullableList<std::string> JobFamily;
  std::string TrainingDescription;
  std::string TrainingType;
  std::string TimeCommitment;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  toolkit::NullableList<std::string> Country;
  std::string Status;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Training,
                           RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)RUDEV_AS_NAMED(Category)
                           RUDEV_AS_NAMED(JobFamily)RUDEV_AS_NAMED(TrainingDescription)RUDEV_AS_NAMED(TrainingType)
                           RUDEV_AS_NAMED(TimeCommitment)RUDEV_AS_NAMED(StartDate)RUDEV_AS_NAMED(EndDate)
                           RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(Status)))
RUDEV_RECORD_EXTERN(Training)

// One execution entry of a project of an initiative.
struct Execution {
  std::string ProjectName;
  std::string ProjectId;
  std::string TaskName;
  toolkit::NullableList<std::string> Country;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  std::string SupportRequired;
  std::string Progress;
  std::string Description;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Execution,
                           RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)RUDEV_AS_NAMED(TaskName)
                           RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(StartDate)RUDEV_AS_NAMED(EndDate)
                           RUDEV_AS_NAMED(SupportRequired)RUDEV_AS_NAMED(Progress)RUDEV_AS_NAMED(Description)))
RUDEV_RECORD_EXTERN(Execution)

// The projects that an initiative's milestones, risks and issues, training and execution entries are
// grouped by: four lists of the same two fields.
#define RUDEV_PROJECT_GROUP(Type)   \
  struct Type {                     \
    std::string ProjectName;        \
    std::string ProjectId;          \
  };
RUDEV_PROJECT_GROUP(MilestonesProject)
RUDEV_PROJECT_GROUP(RiskIssuesProject)
RUDEV_PROJECT_GROUP(TrainingProject)
RUDEV_PROJECT_GROUP(ExecutionProject)
#undef RUDEV_PROJECT_GROUP
RUDEV_DESCRIBED(PXQ_RECORD(rudev, MilestonesProject, RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)))
RUDEV_DESCRIBED(PXQ_RECORD(rudev, RiskIssuesProject, RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)))
RUDEV_DESCRIBED(PXQ_RECORD(rudev, TrainingProject, RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)))
RUDEV_DESCRIBED(PXQ_RECORD(rudev, ExecutionProject, RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(ProjectId)))
RUDEV_RECORD_EXTERN(MilestonesProject)
RUDEV_RECORD_EXTERN(RiskIssuesProject)
RUDEV_RECORD_EXTERN(TrainingProject)
RUDEV_RECORD_EXTERN(ExecutionProject)

// One attached file; the file itself lies in the attachment folder under `FileName`.
struct Attachment {
  std::string FileName;
  std::string Description;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Attachment, (FileName)(Description)(Updated_Date)(Updated_By)))
RUDEV_RECORD_EXTERN(Attachment)

// One comment with its author, its input date as text and its update stamp.
struct Comment {
  std::string Username;
  std::string DateInput;
  std::string Comment;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Comment,
                           RUDEV_AS_NAMED(Username)RUDEV_AS_NAMED(DateInput)RUDEV_AS_NAMED(Comment)(Updated_Date)
                           (Updated_By)))
RUDEV_RECORD_EXTERN(Comment)

// One initiative (programme). `InitiativeID` is its number; `Type` ("CBLED", "BANKWIDE") is stored as
// "type" beside `InitiativeType` ("Non-ITO" for initiatives of the Non-ITO upload); the update stamp is
// stored as "updated_date" and "updated_by".
struct InitiativeModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(InitiativeModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string ProgramName;
  toolkit::Time StartDate;
  toolkit::Time FinishDate;
  std::string ClarityId;
  std::string ProgramManager;
  std::string AccountableExecutive;
  std::string TechnologyLead;
  toolkit::NullableList<std::string> ProgramManagerBankID;
  toolkit::NullableList<std::string> AccountableExecutiveBankID;
  toolkit::NullableList<std::string> TechnologyLeadBankID;
  std::string BusinessImpact;
  std::string ProgramClassification;
  std::string ProblemStatement;
  std::string ProgramDescription;
  toolkit::NullableList<std::string> ProjectIds;
  toolkit::NullableList<rudev::Milestone> Milestones;
  toolkit::NullableList<rudev::RiskIssues> RiskIssues;
  toolkit::NullableList<rudev::Training> Training;
  toolkit::NullableList<rudev::Execution> Execution;
  toolkit::NullableList<rudev::MilestonesProject> MilestonesProject;
  toolkit::NullableList<rudev::RiskIssuesProject> RiskIssuesProject;
  toolkit::NullableList<rudev::TrainingProject> TrainingProject;
  toolkit::NullableList<rudev::ExecutionProject> ExecutionProject;
  toolkit::NullableList<KeyMetric> KeyMetrics;
  std::string LifeCycleId;
  std::string SubLifeCycleId;
  std::string SCCategory;
  std::string BusinessDriverId;
  double ProgressCompletion = 0;
  std::string DisplayProgress;
  double TotalCapexApproved = 0;
  double TotalOpexApproved = 0;
  double PlannedCost = 0;
  toolkit::NullableList<std::string> Region;
  toolkit::NullableList<std::string> Country;
  std::string ProjectDriver;
  std::string InitiativeType;
  std::string Type;
  bool CBLedInitiatives = false;
  bool EX = false;
  bool OE = false;
  toolkit::Time Updated_Date;
  std::string Updated_By;
  toolkit::NullableList<Attachment> Attachments;
  toolkit::NullableList<rudev::Comment> CommentList;
  std::string InvestmentId;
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
  std::string BusinessDriverImpact;
  bool IsGlobal = false;
  bool SetAsComplete = false;
  toolkit::Time CompletedDate;

  std::string TableName() const override { return "Initiative"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(
    rudev, InitiativeModel, (orm::ModelBase),
    (Id, R"(bson:"_id")")RUDEV_AS_NAMED(InitiativeID)RUDEV_AS_NAMED(ProgramName)RUDEV_AS_NAMED(StartDate)
    RUDEV_AS_NAMED(FinishDate)RUDEV_AS_NAMED(ClarityId)RUDEV_AS_NAMED(ProgramManager)
    RUDEV_AS_NAMED(AccountableExecutive)RUDEV_AS_NAMED(TechnologyLead)RUDEV_AS_NAMED(ProgramManagerBankID)
    RUDEV_AS_NAMED(AccountableExecutiveBankID)RUDEV_AS_NAMED(TechnologyLeadBankID)RUDEV_AS_NAMED(BusinessImpact)
    RUDEV_AS_NAMED(ProgramClassification)RUDEV_AS_NAMED(ProblemStatement)RUDEV_AS_NAMED(ProgramDescription)
    RUDEV_AS_NAMED(ProjectIds)RUDEV_AS_NAMED(Milestones)RUDEV_AS_NAMED(RiskIssues)RUDEV_AS_NAMED(Training)
    RUDEV_AS_NAMED(Execution)RUDEV_AS_NAMED(MilestonesProject)RUDEV_AS_NAMED(RiskIssuesProject)
    RUDEV_AS_NAMED(TrainingProject)RUDEV_AS_NAMED(ExecutionProject)RUDEV_AS_NAMED(KeyMetrics)
    RUDEV_AS_NAMED(LifeCycleId)RUDEV_AS_NAMED(SubLifeCycleId)RUDEV_AS_NAMED(SCCategory)
    RUDEV_AS_NAMED(BusinessDriverId)RUDEV_AS_NAMED(ProgressCompletion)RUDEV_AS_NAMED(DisplayProgress)
    RUDEV_AS_NAMED(TotalCapexApproved)RUDEV_AS_NAMED(TotalOpexApproved)RUDEV_AS_NAMED(PlannedCost)
    RUDEV_AS_NAMED(Region)RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(ProjectDriver)RUDEV_AS_NAMED(InitiativeType)
    (Type)RUDEV_AS_NAMED(CBLedInitiatives)RUDEV_AS_NAMED(EX)RUDEV_AS_NAMED(OE)(Updated_Date)(Updated_By)
    RUDEV_AS_NAMED(Attachments)RUDEV_AS_NAMED(CommentList)RUDEV_AS_NAMED(InvestmentId)
    RUDEV_AS_NAMED(ImprovedEfficiencyCurrent)RUDEV_AS_NAMED(ImprovedEfficiencyTarget)
    RUDEV_AS_NAMED(ClientExperienceCurrent)RUDEV_AS_NAMED(ClientExperienceTarget)
    RUDEV_AS_NAMED(OperationalImprovementCurrent)RUDEV_AS_NAMED(OperationalImprovementTarget)
    RUDEV_AS_NAMED(CSRIncreaseCurrent)RUDEV_AS_NAMED(CSRIncreaseTarget)RUDEV_AS_NAMED(TurnAroundTimeCurrent)
    RUDEV_AS_NAMED(TurnAroundTimeTarget)RUDEV_AS_NAMED(BusinessDriverImpact)RUDEV_AS_NAMED(IsGlobal)
    RUDEV_AS_NAMED(SetAsComplete)RUDEV_AS_NAMED(CompletedDate)))
RUDEV_RECORD_EXTERN(InitiativeModel)

// One row of the project extract workbook of the project-portfolio tool: the portfolio, programme and
// project with the name and login id of each of their role holders, classification, dates, finance and
// statuses. Field names are the workbook's, spelling kept ("ProjectClasification").
#define RUDEV_INITIATIVE_DATA_FIELDS(F)            \
  F(std::string, PortfolioID)                      \
  F(std::string, PortfolioName)                    \
  F(std::string, PortfolioPMOName)                 \
  F(std::string, PortfolioPMOBankID)               \
  F(std::string, ProgramID)                        \
  F(std::string, ProgramName)                      \
  F(std::string, ProgramManagerName)               \
  F(std::string, ProgramManagerBankID)             \
  F(std::string, ProgramSponsorName)               \
  F(std::string, ProgramSponsorBankID)             \
  F(std::string, ProgramAEName)                    \
  F(std::string, ProgramAEBankID)                  \
  F(std::string, ProgramPMOName)                   \
  F(std::string, ProgramPMOBankID)                 \
  F(std::string, ProjectInternalID)                \
  F(std::string, ProjectID)                        \
  F(std::string, ProjectName)                      \
  F(std::string, ProjectManagerName)               \
  F(std::string, ProjectManagerBankID)             \
  F(std::string, ProjectAEName)                    \
  F(std::string, ProjectAEBankID)                  \
  F(std::string, ProjectSponsorName)               \
  F(std::string, ProjectSponsorBankID)             \
  F(std::string, ProjectPMOName)                   \
  F(std::string, ProjectPMOBankID)                 \
  F(std::string, ProjectClasification)             \
  F(std::string, ProjectDriver)                    \
  F(std::string, ProjectCategory)                  \
  F(std::string, ProjectType)                      \
  F(toolkit::Time, ProjectStartDate)               \
  F(toolkit::Time, ProjectFinishDate)              \
  F(toolkit::Time, BaselineStartDate)              \
  F(toolkit::Time, BaselineFinishDate)             \
  F(std::string, ProjectFinancialDepartment)       \
  F(std::string, ProjectFinancialLocation)         \
  F(std::string, ProjectObjective)                 \
  F(double, TotalCapexApproved)                    \
  F(double, TotalOpexApproved)                     \
  F(double, TotalCapexSpend)                       \
  F(double, TotalOpexSpend)                        \
  F(std::string, OpporProbStatement)               \
  F(std::string, ProposedSolution)                 \
  F(std::string, Assumptions)                      \
  F(std::string, KeyDeliverables)                  \
  F(std::string, OverallStatus)                    \
  F(std::string, ScheduleStatus)                   \
  F(std::string, HXVBenefitStatus)                 \
  F(std::string, CostStatus)
#define RUDEV_INITIATIVE_DATA_MEMBER(type, name) type name{};
#define RUDEV_INITIATIVE_DATA_ENTRY(type, name) RUDEV_AS_NAMED(name)

struct InitiativeDataModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(InitiativeDataModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  RUDEV_INITIATIVE_DATA_FIELDS(RUDEV_INITIATIVE_DATA_MEMBER)

  std::string TableName() const override { return "InitiativeData"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, InitiativeDataModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_INITIATIVE_DATA_FIELDS(RUDEV_INITIATIVE_DATA_ENTRY)))
RUDEV_RECORD_EXTERN(InitiativeDataModel)
#undef RUDEV_INITIATIVE_DATA_MEMBER
#undef RUDEV_INITIATIVE_DATA_ENTRY
#undef RUDEV_INITIATIVE_DATA_FIELDS

// One logged comment action of the dashboard (`IdInitiative` is the initiative document's id).
struct LogCommentModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(LogCommentModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  toolkit::ObjectId IdInitiative;
  rudev::Comment Comment;
  std::string Action;

  std::string TableName() const override { return "LogComment"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, LogCommentModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(IdInitiative)(Comment)(Action)))
RUDEV_RECORD_EXTERN(LogCommentModel)

// Each constructor gives a fresh object id and every other field empty.
InitiativeModel NewInitiativeModel();
InitiativeDataModel NewInitiativeDataModel();

}  // namespace rudev
