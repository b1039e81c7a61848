// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/application.h"

namespace duvev {

// Reads the clock once, so both period bounds come from the same year even at the turn of a year.
ApplicationModel NewApplication() { return NewApplication(toolkit::Time::Now()); }

// Only the year of `now` is used; Created_Date and Updated_Date keep their defaults.
ApplicationModel NewApplication(const toolkit::Time& now) {
  ApplicationModel m;
  m.ID = toolkit::ObjectId::New();
  // A list starts null, which is distinct from empty; Geography, ConfigScorecard, ConductTheme,
  // InitiativeCategory and PrincipleRisk get no such call and stay null.
  m.Modules.MakeEmptyList();
  m.LifeCycle.MakeEmptyList();
  m.Scorecard.MakeEmptyList();
  m.InitiativeTags.MakeEmptyList();
  m.AdditionalTabs.MakeEmptyList();
  m.Segment.MakeEmptyList();
  m.ProductAssignment.MakeEmptyList();
  m.ConfigFilters.MakeEmptyList();
  m.ConfigSummaryFields.MakeEmptyList();
  const int year = now.Year();
  // For 2024 the period runs from 2022 to 2024, three calendar years with both ends counted.
  m.PeriodFrom = year - 2;
  m.PeriodTo = year;
  m.ProjectNameMaxLength = 30;
  m.InitiativeTagMaxLimit = 5;
  return m;
}

// The special members and descriptors of the records of application.h.
DUVEV_MODEL_SPECIALS_DEFAULT(ApplicationModel)
DUVEV_RECORD_INSTANCE(LifeCycleModel)
DUVEV_RECORD_INSTANCE(BusinessDriverModel)
DUVEV_RECORD_INSTANCE(ScorecardModel)
DUVEV_RECORD_INSTANCE(InitiativeTagModel)
DUVEV_RECORD_INSTANCE(UsersConfigurationModel)
DUVEV_RECORD_INSTANCE(RolesConfigurationModel)
DUVEV_RECORD_INSTANCE(UserMetricModel)
DUVEV_RECORD_INSTANCE(ApplicationModel)

}  // namespace duvev
