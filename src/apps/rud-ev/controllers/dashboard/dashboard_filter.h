// The dashboard's filter record (DashboardFilter, whose key names the header counters share) and the
// rules of the summary and the initiative panel apart from the store: the completion rule with its
// injectable clock, the metric scope, the refresh of one business metric from its value rows, and the
// initiative and task conditions. Pure functions (the clock apart, which is guarded); safe from any
// thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/metric_scope.h"
#include "apps/shared/panel_conditions.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace rudev::controllers {

// The dashboard's filter as the page posts it (the shared panel switches and the rest); a missing key
// keeps the empty value of its type.
struct DashboardFilter : appshared::PanelSwitches {
  bool YtdComplete = false;  // accepted; not read by the panel
  bool Remaining = false;    // accepted; not read by the panel
  bool Task = false;
  toolkit::List Region;
  toolkit::List Country;
  bool IsBE = false;
  bool IsBP = false;
  std::string InitiativeType;
  std::string SCRegion;
  std::string SCCountry;
  bool MapView = false;
};
PXQ_RECORD_EMBED(controllers, DashboardFilter, (appshared::PanelSwitches),
                 (YtdComplete)(Remaining)(Task)(Region)(Country)(IsBE)(IsBP)(InitiativeType)(SCRegion)(SCCountry)(
                     MapView))

// The header counters' request: the flags of DashboardFilter's names that decide which of the first four
// counters are reported, the finish-date window (RFC 3339, both needed) and the geography.
struct CountHeaderFilter {
  bool Low = false;   // accepted; not read
  bool Medium = false;
  bool High = false;
  bool CBLead = false;
  bool BankWide = false;
  bool Task = false;  // accepted; not read
  std::string FromDate;
  std::string ToDate;
  toolkit::List Region;
  toolkit::List Country;
};
PXQ_RECORD(controllers, CountHeaderFilter, (Low)(Medium)(High)(CBLead)(BankWide)(Task)(FromDate)(ToDate)(Region)(Country))

namespace dashboard {

// The dashboard's clock (the completion rule's "now"); an empty function brings the real one back.
void SetDashboardClock(std::function<toolkit::Time()> clock);
toolkit::Time DashboardNow();

// The dashboard's completion rule for one stored initiative ("SetAsComplete", "StartDate",
// "FinishDate", "Milestones"): set as complete, or a progress figure (milestones weighed by their
// days, the one-day windows at start and end; without milestones the days since the start against the
// whole span) of at least 100 - 1e-9. Not the register's progress rule.
bool IsCompleted(const toolkit::M& initiative, const toolkit::Time& now);

// The metric scope after the page's placeholders: SCRegion empty or "Region" is "GLOBAL"; SCCountry
// empty or "Country" is the region (the shared scope rule).
using MetricScope = appshared::MetricScope;
MetricScope ScopeOf(const DashboardFilter& f);
// The conditions on the value rows of the scope, beside the metric id: "majorregion" only when region
// and country are one, then "country".
dalven::Filters ScopeConditions(const MetricScope& s);

// Refreshes a business metric of the driver summary from its value rows (latest period first); `rows`
// null: the read failed (values 0, MetricFiles emptied, ActualData as stored). The latest row gives the
// values and periods when the metric was never updated or the row was updated later, to the second;
// ActualData lists every row either way. Rows without a period (the metric workbook's published months)
// give the latest month with an actual and its budget instead (dashboard_rules.cpp).
void RefreshMetric(BusinessMetric& m, const std::vector<BusinessMetricsDataModel>* rows);

// The 47 initiative fields of the panel's "Project", in their order.
const std::vector<std::string>& PanelProjectFields();

// The initiative fields the summary reads: the category, kind and life cycle it counts by and what the
// completion rule reads (the set-complete mark, the dates, the milestones). The milestones are read
// whole: the store's projection of some of their fields costs more than it saves on decoding them.
const std::vector<std::string>& SummaryInitiativeFields();

// An RFC 3339 text as an instant; the zero instant when it does not parse.
toolkit::Time DateOrZero(const std::string& text);
// Year, month and day digits of the time in its own zone ("20240301").
std::string PeriodText(const toolkit::Time& t);

// Whether the rights hold Read / Owned in any scope.
bool AnyRead(const AccessibilityModel& a);
bool AnyOwned(const AccessibilityModel& a);

// What the initiative conditions need beside the filter: the session's country and, for step 4, the
// countries of the "Region" master rows of the filter's major regions (read by the caller).
struct PanelContext {
  AccessibilityModel Rights;
  std::string UserCountry;
  std::vector<std::string> RegionCountries;
};
// The panel's initiative conditions in their order (driver impact, country reader, countries, regions,
// drivers, the seven flags, type, period, colour). `printEnd` receives the parsed end instant when only
// the end date is given.
dalven::Filters InitiativeConditions(const DashboardFilter& f, const PanelContext& c,
                                     const std::function<void(const toolkit::Time&)>& printEnd = {});
// The task conditions in their order (drivers, regions or global, type, colour).
dalven::Filters TaskConditions(const DashboardFilter& f);
// Whether tasks are listed at all: Task, IsExellerator and IsOperationalExcellence all true.
bool ListsTasks(const DashboardFilter& f);

// The conditions as the answer's "QueryFilter" lists them: {"Field", "Op", "Value"} each, nested lists
// for "$and" and "$or".
toolkit::Value FiltersValue(const dalven::Filters& filters);

}  // namespace dashboard

}  // namespace rudev::controllers
