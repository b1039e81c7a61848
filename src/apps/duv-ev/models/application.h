// ApplicationModel is one business application hosted by duv-ev ("ss_application"): its modules,
// geography, life cycle, scorecard, tags, configuration copies and masters, with the value records
// that only live inside it. Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

struct LifeCycleModel {
  std::string ID;
  std::string Name;
  int Seq = 0;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, LifeCycleModel, (ID)(Name)(Seq)))
DUVEV_RECORD_EXTERN(LifeCycleModel)

struct BusinessDriverModel {
  std::string ID;
  std::string Name;
  int Seq = 0;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, BusinessDriverModel, (ID)(Name)(Seq)))
DUVEV_RECORD_EXTERN(BusinessDriverModel)

struct ScorecardModel {
  std::string ID;
  std::string Name;
  int Seq = 0;
  NullableList<BusinessDriverModel> BusinessDriver;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ScorecardModel, (ID)(Name)(Seq)(BusinessDriver)))
DUVEV_RECORD_EXTERN(ScorecardModel)

// Where a tag is shown on the initiative pages.
using InitiativePosition = std::string;

// One tag definition of the application; the n-th definition is the flag Tag<n> of an initiative.
struct InitiativeTagModel {
  std::string ID;
  std::string Icon;
  std::string Name;
  InitiativePosition Position;
  bool EnableAdditionalDetail = false;
  bool Enable = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, InitiativeTagModel, (ID)(Icon)(Name)(Position)(EnableAdditionalDetail)(Enable)))
DUVEV_RECORD_EXTERN(InitiativeTagModel)

struct UsersConfigurationModel {
  bool Region = false;
  bool Segment = false;
  bool ProductAssignment = false;
  bool Functions = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, UsersConfigurationModel, (Region)(Segment)(ProductAssignment)(Functions)))
DUVEV_RECORD_EXTERN(UsersConfigurationModel)

struct RolesConfigurationModel {
  bool IsPartOfInitiativeOwner = false;
  bool Segment = false;
  bool ProductAssignment = false;
  bool Functions = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, RolesConfigurationModel, (IsPartOfInitiativeOwner)(Segment)(ProductAssignment)(Functions)))
DUVEV_RECORD_EXTERN(RolesConfigurationModel)

// Which user and role attributes the application's user metrics use.
struct UserMetricModel {
  UsersConfigurationModel Users;
  RolesConfigurationModel Roles;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, UserMetricModel, (Users)(Roles)))
DUVEV_RECORD_EXTERN(UserMetricModel)

struct ApplicationModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ApplicationModel)
  toolkit::ObjectId ID;
  std::string Name;
  std::string Logo;  // a file name relative to the upload folder
  NullableList<ModulesModel> Modules;
  NullableList<GeographyModel> Geography;
  NullableList<LifeCycleModel> LifeCycle;
  NullableList<ScorecardModel> Scorecard;
  std::string InitiativePopUp;
  NullableList<std::string> AdditionalTabs;
  NullableList<InitiativeTagModel> InitiativeTags;
  UserMetricModel UserMetric;
  NullableList<ConfigGeneralModel> ConfigFilters;
  NullableList<ConfigGeneralModel> ConfigSummaryFields;
  NullableList<ConfigGeneralModel> ConfigScorecard;
  int PeriodFrom = 0;
  int PeriodTo = 0;
  int ProjectNameMaxLength = 0;
  int InitiativeTagMaxLimit = 0;
  std::string Description;
  NullableList<SegmentModel> Segment;
  NullableList<ProductAssignmentModel> ProductAssignment;
  NullableList<ConductThemeModel> ConductTheme;
  NullableList<InitiativeCategoryModel> InitiativeCategory;
  NullableList<PrincipleRiskModel> PrincipleRisk;
  toolkit::Time Created_Date;
  std::string Created_By;
  toolkit::Time Updated_Date;
  std::string Updated_By;

  std::string TableName() const override { return "ss_application"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ApplicationModel, (orm::ModelBase),
                 (ID, R"(bson:"_id")")(Name)(Logo)(Modules)(Geography)(LifeCycle)(Scorecard)(InitiativePopUp)
                 (AdditionalTabs)(InitiativeTags)(UserMetric)(ConfigFilters)(ConfigSummaryFields)(ConfigScorecard)
                 (PeriodFrom)(PeriodTo)(ProjectNameMaxLength)(InitiativeTagMaxLimit)(Description)(Segment)
                 (ProductAssignment)(ConductTheme)(InitiativeCategory)(PrincipleRisk)(Created_Date)(Created_By)
                 (Updated_Date)(Updated_By)))
DUVEV_RECORD_EXTERN(ApplicationModel)

// A new application with a fresh object id: empty lists in Modules, LifeCycle, Scorecard,
// InitiativeTags, AdditionalTabs, Segment, ProductAssignment, ConfigFilters and ConfigSummaryFields
// (the other lists null), every UserMetric flag false, PeriodFrom two years before and PeriodTo the
// year of `now` (the local current time when not given), ProjectNameMaxLength 30 and
// InitiativeTagMaxLimit 5.
ApplicationModel NewApplication();
ApplicationModel NewApplication(const toolkit::Time& now);

}  // namespace duvev
