// The masters and tasks of rud-ev, kept in the application's database: the life cycles with their sub
// life cycles, the business drivers of the initiative register, the drivers and pillars of the summary
// tree with their metric definitions, the milestone tasks of each programme and country, and the tasks
// under a life cycle, business driver or scorecard category. The life cycle and the drivers keep their
// own codes under "Id", apart from the record id "_id".
//
// Most milestone-task rows are written by the extract loader's database scripts, which may add keys
// that MasterTaskModel does not declare: a save of an existing row goes through the declared-keys save
// (SaveRecord of record_save.h), which keeps them. So does a summary driver read whole and saved again;
// its empty metric list then removes a stored one.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/models/record_support.h"
#include "apps/rud-ev/models/scorecard.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev {

// A sub life cycle of a life cycle. Embeds the object mapper's base but has no collection of its own.
struct SubLifeCycleModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SubLifeCycleModel)
  std::string Id;
  std::string Name;
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SubLifeCycleModel, (orm::ModelBase), RUDEV_AS_NAMED(Id)RUDEV_AS_NAMED(Name)))
RUDEV_RECORD_EXTERN(SubLifeCycleModel)

// A life cycle with its sub life cycles; its code `LifeCycleId` is stored as "Id" beside "_id".
struct LifeCycleModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(LifeCycleModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string LifeCycleId;
  std::string Name;
  int64_t Seq = 0;
  toolkit::NullableList<SubLifeCycleModel> SubLC;

  std::string TableName() const override { return "MasterLifeCycle"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, LifeCycleModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(LifeCycleId, R"(bson:"Id")")RUDEV_AS_NAMED(Name)
                                 RUDEV_AS_NAMED_MIN(Seq)(SubLC)))
RUDEV_RECORD_EXTERN(LifeCycleModel)

// A business driver of the initiative register; its code `BusinessDriverId` is stored as "Id" beside
// "_id". It has no constructor: the code that writes one sets its id.
struct BusinessDriverModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(BusinessDriverModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string BusinessDriverId;
  std::string Name;
  int64_t Seq = 0;
  std::string Type;

  std::string TableName() const override { return "MasterBusinessDriver"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, BusinessDriverModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(BusinessDriverId, R"(bson:"Id")")RUDEV_AS_NAMED(Name)
                                 RUDEV_AS_NAMED_MIN(Seq)RUDEV_AS_NAMED(Type)))
RUDEV_RECORD_EXTERN(BusinessDriverModel)

// One driver or pillar of the summary tree of the initiative register and dashboard, under a parent
// (`Parentid`, `Parentname`); its code `Idx` is stored as "Id" beside "_id". An empty `BusinessMetrics`
// is left out of the stored document, and the declared-keys save removes a stored list when the record's
// is empty.
struct SummaryBusinessDriverModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SummaryBusinessDriverModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Idx;
  std::string Name;
  int32_t Seq = 0;
  std::string Type;
  double Completion = 0;
  toolkit::NullableList<BusinessMetric> BusinessMetrics;
  std::string Parentid;
  std::string Parentname;
  std::string Category;
  double SeqParent = 0;

  std::string TableName() const override { return "SummaryBusinessDriver"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SummaryBusinessDriverModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Idx, R"(bson:"Id")")RUDEV_AS_NAMED(Name)RUDEV_AS_NAMED(Seq)
                                 RUDEV_AS_NAMED(Type)RUDEV_AS_NAMED(Completion)
                                 (BusinessMetrics, R"(bson:"BusinessMetrics,omitempty")")(Parentid)(Parentname)
                                 (Category)(SeqParent)))
RUDEV_RECORD_EXTERN(SummaryBusinessDriverModel)

// One milestone task of a programme and country, from the project-portfolio extract or from the Non-ITO
// upload (`ProgramType` "Non-ITO", `MilestoneType` "Go-Live"). `TaskStatus` is "C", "Started" or
// "Not Started"; `SlippageStatus` "Delay", "Ahead of Schedule" or "No Change". Its id is text (the
// hexadecimal form of an object id for rows made here) and travels in JSON as "_id".
struct MasterTaskModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(MasterTaskModel)
  static constexpr Database kDatabase = Database::Application;
  std::string Id;
  std::string InitiativeID;
  std::string ProgramId;
  std::string ProgramName;
  std::string ProjectName;
  std::string TaskName;
  toolkit::Time TaskActualDate;
  toolkit::Time TaskBaselineDate;
  toolkit::Time GoLiveDate;
  toolkit::Time LatestGoLiveDate;
  toolkit::Time LatestTaskActualDate;
  toolkit::Time LatestTaskBaselineDate;
  std::string Country;
  std::string TaskStatus;
  std::string MilestoneType;
  std::string SlippageStatus;
  std::string ProgramType;

  std::string TableName() const override { return "MasterTask"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, MasterTaskModel, (orm::ModelBase),
                                 (Id, R"(json:"_id" bson:"_id")")RUDEV_AS_NAMED(InitiativeID)RUDEV_AS_NAMED(ProgramId)
                                 RUDEV_AS_NAMED(ProgramName)RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(TaskName)
                                 RUDEV_AS_NAMED(TaskActualDate)RUDEV_AS_NAMED(TaskBaselineDate)
                                 RUDEV_AS_NAMED(GoLiveDate)RUDEV_AS_NAMED(LatestGoLiveDate)
                                 RUDEV_AS_NAMED(LatestTaskActualDate)RUDEV_AS_NAMED(LatestTaskBaselineDate)
                                 RUDEV_AS_NAMED(Country)RUDEV_AS_NAMED(TaskStatus)RUDEV_AS_NAMED(MilestoneType)
                                 RUDEV_AS_NAMED(SlippageStatus)RUDEV_AS_NAMED(ProgramType)))
RUDEV_RECORD_EXTERN(MasterTaskModel)

// A project of a task with its accountable executive.
struct TaskProject {
  std::string ProjectName;
  std::string AE;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, TaskProject, RUDEV_AS_NAMED(ProjectName)RUDEV_AS_NAMED(AE)))
RUDEV_RECORD_EXTERN(TaskProject)

// One task under a life cycle, business driver or scorecard category, with its projects and geography.
struct TaskModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(TaskModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  toolkit::NullableList<TaskProject> Projects;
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
  std::string InitiativeType;

  std::string TableName() const override { return "Task"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, TaskModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_AS_NAMED(Projects)(Name)(Owner)(Statement)(Description)
                                 (DateCreated)(DateUpdated)(LifeCycleId)(BusinessDriverId)(TaskType)(SCCategory)
                                 RUDEV_AS_NAMED(IsGlobal)RUDEV_AS_NAMED(Region)RUDEV_AS_NAMED(Country)
                                 RUDEV_AS_NAMED(InitiativeType)))
RUDEV_RECORD_EXTERN(TaskModel)

// Each constructor gives a fresh object id and every other field empty; NewMasterTaskModel gives the
// id as the 24-digit lower-case hexadecimal text of a fresh object id.
LifeCycleModel NewLifeCycleModelModel();
SummaryBusinessDriverModel NewSummaryBusinessDriverModel();
MasterTaskModel NewMasterTaskModel();
TaskModel NewTaskModel();

}  // namespace rudev
