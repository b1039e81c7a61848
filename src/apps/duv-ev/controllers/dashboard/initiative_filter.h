// The dashboard's initiative filter: the filter form's payload, and the one routine that turns it, the
// user's rights on "INITIATIVE", the session's geography, the application's five-shift values and the
// master tables into three condition lists over the application's initiatives:
//
//   query       what the screen shows (the KeyEnablers type first, every rule);
//   queryOwned  the same without the business-impact exclusions and the completion rules (taken where
//               the variant's order says: the owned-initiative list of the panel);
//   queryFirst  every rule but the KeyEnablers type and the business-impact exclusions (the panel's
//               count of every impact on its first call).
//
// Variants. The initiative panel, the curtain chart and the joined panel run the same routine; what
// differs between them is data, a FilterVariant:
//   - Rules: the rules in the order they apply. A screen that applies a rule elsewhere (the curtain
//     chart's five-shift rule after the conduct rule) or has a rule of its own (the curtain chart's
//     origin rule after the geography choice) lists it there; `OwnedCopy` marks where queryOwned is
//     taken as a copy of query.
//   - OwnerByInvestmentId: whether the owner rule also admits an initiative whose "InvestmentId" is the
//     login id (the panel's rule; the curtain chart's has only the four login-id lists).
//   - SearchKeys: the stored keys the search text is looked for in (by containment, case aside).
// A new screen adds its variant as a function beside Panel() and CurtainChart(); a rule no screen had
// before gets its FilterRule value and one case in the routine (initiative_filter.cpp), never a copy of
// the routine.
//
// Empty combinations: an And of no members (a master table without records) means every initiative and
// an Or of no members (a five-shift entry without items) none; the routine passes such trees through
// dalven::WithoutEmptyCombinations. A user with neither a read nor an owned right is given a condition
// no initiative meets.
//
// Pure functions over their arguments; the master-table reader is called on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/models/access.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

// The filter form's payload. Impact, Type, ProjectClassification and DisplayProgress map a key to a
// JSON boolean (true: chosen); Region, Country, BDFilter and SCFilter hold any JSON values.
struct DashboardFilterPayload {
  bool Alignment = false;
  bool Primary = false;
  bool Secondary = false;
  toolkit::M Impact = toolkit::M::Nil();
  toolkit::M Type = toolkit::M::Nil();
  bool YtdComplete = false;
  bool Remaining = false;
  bool Task = false;
  toolkit::M ProjectClassification = toolkit::M::Nil();
  toolkit::M DisplayProgress = toolkit::M::Nil();
  bool Tag1 = false, Tag2 = false, Tag3 = false, Tag4 = false, Tag5 = false;
  bool Tag6 = false, Tag7 = false, Tag8 = false, Tag9 = false, Tag10 = false;
  toolkit::List Region;
  toolkit::List Country;
  bool IsBE = false;
  bool IsBP = false;
  toolkit::List BDFilter;
  toolkit::List SCFilter;
  std::vector<std::string> ProductAssignment;
  std::vector<std::string> Segment;
  std::vector<std::string> SubSegment;
  std::string StartDate;
  std::string EndDate;
  std::string RevisedEndDate;
  std::vector<std::string> DisplayColor;
  std::string SCRegion;
  std::string SCCountry;
  int64_t SCYear = 0;
  std::string Key;
  bool FirstCall = false;
  bool Calendar = false;
  std::vector<std::string> InitiativeCategory;
  std::vector<std::string> InitiativeSubCategory;
  std::vector<std::string> RiskSubtype;
  std::vector<std::string> FunctionalOwner;
  std::vector<std::string> PrincipleRisk;
  std::vector<std::string> Functions;
  std::vector<std::string> ConductTheme;
  std::vector<std::string> ConductSubtypeTheme;
  std::string ProjectStatus;
  std::vector<std::string> PM;
  std::vector<std::string> AE;
  std::vector<std::string> AEPM;
  std::vector<std::string> AEPMName;
  std::vector<std::string> FiveShifts;
  toolkit::Value TopFilter;
  std::string Search;
  std::string Founded;
};
PXQ_RECORD(controllers, DashboardFilterPayload,
           (Alignment)(Primary)(Secondary)(Impact)(Type)(YtdComplete)(Remaining)(Task)(ProjectClassification)
           (DisplayProgress)(Tag1)(Tag2)(Tag3)(Tag4)(Tag5)(Tag6)(Tag7)(Tag8)(Tag9)(Tag10)(Region)(Country)(IsBE)
           (IsBP)(BDFilter)(SCFilter)(ProductAssignment)(Segment)(SubSegment)(StartDate)(EndDate)(RevisedEndDate)
           (DisplayColor)(SCRegion)(SCCountry)(SCYear)(Key)(FirstCall)(Calendar)(InitiativeCategory)
           (InitiativeSubCategory)(RiskSubtype)(FunctionalOwner)(PrincipleRisk)(Functions)(ConductTheme)
           (ConductSubtypeTheme)(ProjectStatus)(PM)(AE)(AEPM)(AEPMName)(FiveShifts)(TopFilter)(Search)(Founded))

// The rules of the filter, named after what they test.
enum class FilterRule {
  DateWindow,          // StartDate, EndDate, Calendar
  GeographyChoice,     // Region, Country
  Origin,              // Founded: generated from workbooks or not
  ScorecardCategories, // SCFilter
  BusinessDrivers,     // BDFilter
  Types,               // Type entries that are false
  Tags,                // Tag1..Tag10 that are false
  Classifications,     // ProjectClassification entries that are false
  ProgressByObject,    // DisplayProgress entries that are false
  ProgressByList,      // DisplayColor
  RightsScope,         // regional or country read right without a global one
  Owner,               // owned right without a read right
  ProductAssignment,
  Segment,
  SubSegment,
  ProjectStatus,
  InitiativeCategory,
  InitiativeSubCategory,
  Functions,
  FiveShifts,
  RiskSubtype,
  RiskSubtypeWhole,    // the joined panel's: the stored list equals the whole selection
  PrincipleRisk,
  FunctionalOwner,
  ConductTheme,
  ConductSubtype,
  People,              // AEPM, AEPMName
  InitiativePilar,     // the joined panel's pillar choice
  Search,
  Conduct,             // the session's conduct
  UserGeography,       // the session's region or country
  OwnedCopy,           // queryOwned becomes a copy of query here
  BusinessImpact,      // Impact entries that are false (query only)
  NotCompleted,        // YtdComplete false
  NotOpen,             // Remaining false
};

struct FilterVariant {
  std::vector<FilterRule> Rules;
  bool OwnerByInvestmentId = true;
  std::vector<std::string> SearchKeys;
  // The request is the joined panel's (PanelRequest, with InitiativePilar), and a flag that is no
  // boolean or rights that cannot be read are answered as a failure (ResultInfo) before any query,
  // rather than ending in the failure guard.
  bool JoinedRequest = false;

  // The initiative panel's filter.
  static FilterVariant Panel();
  // The curtain chart's: the origin rule after the geography choice, no "InvestmentId" owner, the
  // five-shift rule after the conduct rule, three search keys.
  static FilterVariant CurtainChart();
  // The joined panel's (generated initiatives in or out): the origin rule after the types, the attribute
  // rules in its own order with the pillar rule and the whole-list risk subtype, no "InvestmentId"
  // owner, two search keys.
  static FilterVariant JoinedPanel();
};

// The joined panel's request: the filter form and the pillar choice (57 fields).
struct PanelRequest : DashboardFilterPayload {
  std::vector<std::string> InitiativePilar;
};
PXQ_RECORD_EMBED(controllers, PanelRequest, (DashboardFilterPayload), (InitiativePilar))

// What the routine knows of the user and the application besides the payload.
struct InitiativeFilterContext {
  AccessibilityModel Initiative;           // the merged rights on "INITIATIVE"
  std::string UserRegion;                  // the session's "region"
  std::string UserCountry;                 // the session's "country"
  std::string LoginID;                     // the session's "username" (empty: none)
  std::string FullName;                    // the session's "fullname" (empty: none)
  std::vector<std::string> UserProductAssignment;  // the session's, always empty in this system
  std::string UserFunction;                // the session's, always empty in this system
  std::string UserConduct;                 // the session's, always empty in this system
  std::vector<std::string> FiveShiftValues;  // the values of the application's "CF43" items
  std::vector<std::string> InitiativePilar;  // the pillar choice of a joined-panel request
  // The hexadecimal ids of the records of a master table, by base name ("ss_product_assignment",
  // "ss_segment", "InitiativeCategory", "ss_functions"); asked only for a blank choice.
  std::function<std::pair<std::vector<std::string>, toolkit::Error>(const std::string& baseName)> MasterIds;
};

struct InitiativeFilterLists {
  dalven::Filters query;
  dalven::Filters queryOwned;
  dalven::Filters queryFirst;
};

// Throws (the guard's empty answer) when a value of Impact, Type, ProjectClassification or
// DisplayProgress is no JSON boolean.
void CheckFilterFlags(const DashboardFilterPayload& parm);

// The defaults: SCYear 0 becomes the year of `now`; SCRegion empty or "Region" becomes "GLOBAL";
// SCCountry empty or "Country" becomes SCRegion.
void ApplyFilterDefaults(DashboardFilterPayload& parm, const toolkit::Time& now);

// The three lists of the rules of the variant, in its order; Search is lower-cased in `parm`. The
// error of a master-table read ends the routine.
toolkit::Error BuildInitiativeFilter(DashboardFilterPayload& parm, const InitiativeFilterContext& ctx,
                                     const FilterVariant& variant, InitiativeFilterLists* out);

// A condition no initiative meets.
dalven::FilterPtr NoInitiativeCondition();

// The ids ("_id" as 24 hexadecimal digits) of every record of the table, on the connection.
std::pair<std::vector<std::string>, toolkit::Error> ReadMasterIds(const dalven::ConnectionPtr& conn,
                                                                  const std::string& table);

}  // namespace duvev::controllers
