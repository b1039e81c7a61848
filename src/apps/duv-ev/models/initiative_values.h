// Values embedded in the initiative records of duv-ev: milestones, key-metric links, risks and issues,
// comments, attachments and annualised benefits. Unless a field says otherwise each is stored under its
// name exactly. Plain aggregates; a value is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// One milestone of an initiative; it may cover several regions and countries.
struct Milestone {
  std::string Name;
  toolkit::Time StartDate;
  toolkit::Time EndDate;
  toolkit::Time RevisedEndDate;
  NullableList<std::string> Region;
  NullableList<std::string> Country;
  bool Completed = false;
  toolkit::Time CompletedDate;
  std::string Status;
  std::string Type;
  double ProgressCompletion = 0;
  std::string RAG;
  std::string StatusComment;
  bool IsScorecardDeliverable = false;
  std::string Owner;
  NullableList<std::string> OwnerID;
  double PlannedCost = 0;
  std::string RevisedEndDateReasonChange;
  std::string FiveShift;
  double Seq = 0;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, Milestone,
           DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(StartDate)DUVEV_AS_NAMED(EndDate)DUVEV_AS_NAMED(RevisedEndDate)
           DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(Country)DUVEV_AS_NAMED(Completed)DUVEV_AS_NAMED(CompletedDate)
           DUVEV_AS_NAMED(Status)DUVEV_AS_NAMED(Type)DUVEV_AS_NAMED(ProgressCompletion)DUVEV_AS_NAMED(RAG)
           DUVEV_AS_NAMED(StatusComment)DUVEV_AS_NAMED(IsScorecardDeliverable)DUVEV_AS_NAMED(Owner)
           DUVEV_AS_NAMED(OwnerID)DUVEV_AS_NAMED(PlannedCost)DUVEV_AS_NAMED(RevisedEndDateReasonChange)
           DUVEV_AS_NAMED(FiveShift)DUVEV_AS_NAMED(Seq)))
DUVEV_RECORD_EXTERN(Milestone)

// The milestones of one project as the portfolio extract groups them.
struct MilestoneExcel {
  std::string ProjectID;
  std::string ProjectDescription;
  NullableList<Milestone> DataMilestones;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, MilestoneExcel, DUVEV_AS_NAMED(ProjectID)DUVEV_AS_NAMED(ProjectDescription)(DataMilestones)))
DUVEV_RECORD_EXTERN(MilestoneExcel)

// The link of an initiative to a key metric (BMId) of the scorecard year SCYear.
struct KeyMetric {
  std::string BMId;
  std::string Name;
  int DirectIndirect = 0;
  int SCYear = 0;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, KeyMetric, DUVEV_AS_NAMED(BMId)DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(DirectIndirect)DUVEV_AS_NAMED(SCYear)))
DUVEV_RECORD_EXTERN(KeyMetric)

// One risk or issue.
struct RiskIssue {
  toolkit::ObjectId Id;
  std::string Name;
  std::string Description;
  std::string Symptoms;
  std::string Priority;
  std::string Status;
  std::string Probability;
  std::string Category;
  std::string Impact;
  toolkit::Time TargetResolution;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, RiskIssue,
           (Id, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(Description)DUVEV_AS_NAMED(Symptoms)
           DUVEV_AS_NAMED(Priority)DUVEV_AS_NAMED(Status)DUVEV_AS_NAMED(Probability)DUVEV_AS_NAMED(Category)
           DUVEV_AS_NAMED(Impact)DUVEV_AS_NAMED(TargetResolution)))
DUVEV_RECORD_EXTERN(RiskIssue)

// One comment on an initiative.
struct Comment {
  std::string Id;
  std::string Username;
  std::string DateInput;
  std::string Comment;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, Comment, (Id)DUVEV_AS_NAMED(Username)DUVEV_AS_NAMED(DateInput)DUVEV_AS_NAMED(Comment)(Updated_Date)
           (Updated_By)))
DUVEV_RECORD_EXTERN(Comment)

// One attached file (stored in lower case, written to JSON under the field names).
struct Attachment {
  std::string Id;
  std::string FileName;
  std::string Description;
  toolkit::Time Updated_Date;
  std::string Updated_By;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, Attachment, (Id)(FileName)(Description)(Updated_Date)(Updated_By)))
DUVEV_RECORD_EXTERN(Attachment)

// One annualised financial benefit.
struct AnualizedAttribute {
  int Id = 0;
  double AnnualizedFinancialBenefitValue = 0;
  std::string BenefitCategory;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, AnualizedAttribute, (Id)DUVEV_AS_NAMED(AnnualizedFinancialBenefitValue)DUVEV_AS_NAMED(BenefitCategory)))
DUVEV_RECORD_EXTERN(AnualizedAttribute)

}  // namespace duvev
