// Dashboard records of a hosted application: a user's saved filter sets, uploaded dashboard images,
// and the summary values the dashboard builds and answers (not stored). Plain value records; a record
// is used by one thread at a time.
#pragma once

#include <map>
#include <string>

#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// Impact levels chosen in a filter (stored in lower case).
struct ImpactList {
  bool Low = false;
  bool Medium = false;
  bool High = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ImpactList, (Low)(Medium)(High)))
DUVEV_RECORD_EXTERN(ImpactList)

// Progress colours chosen in a filter ("red", "green", "amber", "grey" in the store; field names in
// JSON).
struct DisplayProgressList {
  bool Red = false;
  bool Green = false;
  bool Amber = false;
  bool Grey = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, DisplayProgressList, (Red)(Green)(Amber)(Grey)))
DUVEV_RECORD_EXTERN(DisplayProgressList)

// Initiative types chosen in a filter: type name → chosen.
using FilterTypeMap = std::map<std::string, bool>;

// A user's saved dashboard filter set (40 fields). The id is "_id" in the store and in JSON;
// Updated_Date, Updated_By, IsDefault and Founded are stored in lower case, the rest under their names.
struct FiltersModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(FiltersModel)
  toolkit::ObjectId ID;
  std::string Name;
  std::string StartDate;
  std::string EndDate;
  NullableList<std::string> Region;
  NullableList<std::string> Country;
  NullableList<std::string> InitiativeCategory;
  NullableList<std::string> Segment;
  NullableList<std::string> ProductAssignment;
  NullableList<std::string> Functions;
  NullableList<std::string> PrincipleRisk;
  NullableList<std::string> ConductTheme;
  NullableList<std::string> ConductSubtype;
  NullableList<std::string> InitiativeType;
  NullableList<std::string> AE;
  NullableList<std::string> PM;
  NullableList<std::string> AEPM;
  NullableList<std::string> FiveShifts;
  NullableList<std::string> ProjectStatus;
  ImpactList Impact;
  DisplayProgressList DisplayProgress;
  bool Calendar = false;
  FilterTypeMap Type;
  NullableList<std::string> InitiativePilar;
  bool Remaining = false;
  bool YTDComplete = false;
  bool Tag1 = false, Tag2 = false, Tag3 = false, Tag4 = false, Tag5 = false;
  bool Tag6 = false, Tag7 = false, Tag8 = false, Tag9 = false, Tag10 = false;
  toolkit::Time Updated_Date;
  std::string Updated_By;
  bool IsDefault = false;
  std::string Founded;

  std::string TableName() const override { return "Filters"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, FiltersModel, (orm::ModelBase),
                                 (ID, R"(json:"_id" bson:"_id")")DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(StartDate)
                                 DUVEV_AS_NAMED(EndDate)DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(Country)
                                 DUVEV_AS_NAMED(InitiativeCategory)DUVEV_AS_NAMED(Segment)
                                 DUVEV_AS_NAMED(ProductAssignment)DUVEV_AS_NAMED(Functions)
                                 DUVEV_AS_NAMED(PrincipleRisk)DUVEV_AS_NAMED(ConductTheme)
                                 DUVEV_AS_NAMED(ConductSubtype)DUVEV_AS_NAMED(InitiativeType)DUVEV_AS_NAMED(AE)
                                 DUVEV_AS_NAMED(PM)DUVEV_AS_NAMED(AEPM)DUVEV_AS_NAMED(FiveShifts)
                                 DUVEV_AS_NAMED(ProjectStatus)DUVEV_AS_NAMED(Impact)DUVEV_AS_NAMED(DisplayProgress)
                                 DUVEV_AS_NAMED(Calendar)DUVEV_AS_NAMED(Type)DUVEV_AS_NAMED(InitiativePilar)
                                 DUVEV_AS_NAMED(Remaining)DUVEV_AS_NAMED(YTDComplete)DUVEV_AS_NAMED(Tag1)
                                 DUVEV_AS_NAMED(Tag2)DUVEV_AS_NAMED(Tag3)DUVEV_AS_NAMED(Tag4)DUVEV_AS_NAMED(Tag5)
                                 DUVEV_AS_NAMED(Tag6)DUVEV_AS_NAMED(Tag7)DUVEV_AS_NAMED(Tag8)DUVEV_AS_NAMED(Tag9)
                                 DUVEV_AS_NAMED(Tag10)(Updated_Date)(Updated_By)(IsDefault)(Founded)))
DUVEV_RECORD_EXTERN(FiltersModel)

FiltersModel NewFiltersModel();  // a fresh object id, empty fields

// One uploaded dashboard image; stored in lower case, written to JSON under the field names (the id as
// "_id").
struct ImageDashboardModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ImageDashboardModel)
  toolkit::ObjectId Id;
  std::string FileName;
  NullableList<std::string> AssignedTo;
  bool IsActive = false;
  std::string FileType;
  toolkit::Time Updated_Date;
  std::string Updated_By;

  std::string TableName() const override { return "ImageDashboard"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ImageDashboardModel, (orm::ModelBase),
                                 (Id, R"(json:"_id" bson:"_id")")(FileName)(AssignedTo)(IsActive)(FileType)
                                 (Updated_Date)(Updated_By)))
DUVEV_RECORD_EXTERN(ImageDashboardModel)

// One source group of the dashboard summary with its initiatives.
struct UISummaryInitiative_Sources {
  std::string Id;
  std::string Idx;
  std::string Name;
  int Seq = 0;
  NullableList<InitiativeModel> Initiatives;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, UISummaryInitiative_Sources, (Id)(Idx)(Name)(Seq)(Initiatives)))
DUVEV_RECORD_EXTERN(UISummaryInitiative_Sources)

// One group of the dashboard summary.
struct UISummaryInitiative {
  std::string Id;
  NullableList<UISummaryInitiative_Sources> Sources;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, UISummaryInitiative, (Id)(Sources)))
DUVEV_RECORD_EXTERN(UISummaryInitiative)

}  // namespace duvev
