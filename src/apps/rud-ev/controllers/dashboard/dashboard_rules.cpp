// The dashboard's rules apart from the store: the completion rule and its clock, the metric scope and
// the refresh of one business metric, and the panel's initiative and task conditions.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/shared/dashboard_completion.h"
#include "apps/shared/initiative_progress.h"
#include "apps/shared/panel_conditions.h"
#include "apps/shared/scorecard_rules.h"
#include "dalven/filter.h"

namespace rudev::controllers::dashboard {

namespace {

using toolkit::List;
using toolkit::Value;

// The dashboard's clock.
appshared::initiative::ProgressClock gRudevDashboardClock;

}  // namespace

void SetDashboardClock(std::function<toolkit::Time()> clock) { gRudevDashboardClock.Set(std::move(clock)); }

toolkit::Time DashboardNow() { return gRudevDashboardClock.Now(); }

bool IsCompleted(const toolkit::M& initiative, const toolkit::Time& now) {
  return appshared::SummaryCompleted(initiative, now);
}

const std::vector<std::string>& PanelProjectFields() {
  static const std::vector<std::string> fields = {
      "_id", "InitiativeID", "ProgramName", "StartDate", "FinishDate", "ClarityId", "ProgramManager",
      "AccountableExecutive", "TechnologyLead", "ProgramManagerBankID", "AccountableExecutiveBankID",
      "TechnologyLeadBankID", "BusinessImpact", "ProgramClassification", "ProblemStatement", "ProgramDescription",
      "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId", "ProgressCompletion", "DisplayProgress",
      "TotalCapexApproved", "TotalOpexApproved", "PlannedCost", "ProjectDriver", "InitiativeType", "type",
      "BusinessDriverImpact", "OE", "EX", "InvestmentId", "ImprovedEfficiencyTarget", "ImprovedEfficiencyCurrent",
      "ClientExperienceTarget", "ClientExperienceCurrent", "OperationalImprovementTarget",
      "OperationalImprovementCurrent", "CSRIncreaseTarget", "CSRIncreaseCurrent", "TurnAroundTimeTarget",
      "TurnAroundTimeCurrent", "CBLedInitiatives", "updated_by", "updated_date", "Portofolio", "KeyMetrics"};
  return fields;
}

const std::vector<std::string>& SummaryInitiativeFields() {
  static const std::vector<std::string> fields = {"SCCategory", "type", "LifeCycleId", "SetAsComplete", "StartDate",
                                                  "FinishDate", "Milestones"};
  return fields;
}

MetricScope ScopeOf(const DashboardFilter& f) { return appshared::ScopeOfPlaces(f.SCRegion, f.SCCountry); }

dalven::Filters ScopeConditions(const MetricScope& s) { return appshared::MetricScopeConditions(s); }

toolkit::Time DateOrZero(const std::string& text) { return appshared::PanelDateOrZero(text); }

std::string PeriodText(const toolkit::Time& t) { return appshared::PanelPeriodText(t); }

namespace {

// The first day of a published month of a year.
toolkit::Time MonthDay(int64_t year, int64_t month) {
  return toolkit::Time::Date(static_cast<int>(year), static_cast<int>(month), 1);
}

// Refreshes a metric from the monthly rows the metric workbook's processing publishes (no period of their
// own: a year, a month 1 to 12 and a currency basis). Of the basis the dashboard shows ("constant" where
// the rows hold it, else the first row's), the latest month with an actual gives the current figure and
// that month's budget the target; without one the values are 0 and the periods none, which the page
// shows as "–". ActualData lists the months with an actual, latest first.
void RefreshFromPublishedMonths(BusinessMetric& m, const std::vector<BusinessMetricsDataModel>& rows) {
  const bool constant =
      std::any_of(rows.begin(), rows.end(), [](const BusinessMetricsDataModel& r) { return r.FX == "constant"; });
  const std::string basis = constant ? "constant" : rows.front().FX;
  std::vector<const BusinessMetricsDataModel*> months;
  for (const auto& r : rows)
    if (r.Period.IsZero() && r.Month >= 1 && r.Month <= 12 && r.FX == basis && r.Actual != 0) months.push_back(&r);
  std::stable_sort(months.begin(), months.end(), [](const BusinessMetricsDataModel* a, const BusinessMetricsDataModel* b) {
    return a->Year != b->Year ? a->Year > b->Year : a->Month > b->Month;
  });
  m.ActualData = NullableList<ActualValue>::Empty();
  for (const BusinessMetricsDataModel* r : months) {
    ActualValue v;
    v.Period = MonthDay(r->Year, r->Month);
    v.PeriodStr = PeriodText(v.Period);
    v.Value = r->Actual;
    m.ActualData.push_back(std::move(v));
  }
  if (months.empty()) {
    m.CurrentValue = m.TargetValue = 0;
    m.CurrentPeriod = m.TargetPeriod = toolkit::Time();
    m.CurrentPeriodStr = m.TargetPeriodStr = "";
    return;
  }
  const BusinessMetricsDataModel& latest = *months.front();
  m.CurrentValue = latest.Actual;
  m.TargetValue = latest.Budget;
  m.CurrentPeriod = m.TargetPeriod = MonthDay(latest.Year, latest.Month);
  m.CurrentPeriodStr = m.TargetPeriodStr = PeriodText(m.CurrentPeriod);
}

}  // namespace

void RefreshMetric(BusinessMetric& m, const std::vector<BusinessMetricsDataModel>* rows) {
  // Rows of the one-metric upload carry their period (latest first in the read); without one the rows are
  // the workbook's published months.
  if (rows && !rows->empty() && rows->front().Period.IsZero()) {
    RefreshFromPublishedMonths(m, *rows);
    return;
  }
  static const appshared::MetricRefresh<BusinessMetric, BusinessMetricsDataModel> kLatestFirst{
      [](const std::vector<BusinessMetricsDataModel>& r) { return &r.front(); }, {}, {}, false};
  appshared::RefreshMetricFromRows(m, rows, kLatestFirst, &appshared::FourteenDigits);
}

bool AnyRead(const AccessibilityModel& a) { return a.Global.Read || a.Region.Read || a.Country.Read; }
bool AnyOwned(const AccessibilityModel& a) { return a.Global.Owned || a.Region.Owned || a.Country.Owned; }

dalven::Filters InitiativeConditions(const DashboardFilter& f, const PanelContext& c,
                                     const std::function<void(const toolkit::Time&)>& printEnd) {
  appshared::PanelConditionParts parts;
  const AccessibilityModel& r = c.Rights;
  if (!f.MapView && r.Country.Read && !r.Global.Read && !r.Region.Read) {
    // Without a session country the reader sees no initiative (a milestone's list may hold an empty
    // entry, which an equality with "" would match).
    if (c.UserCountry.empty()) parts.Geography.push_back(dalven::InList("Milestones.Country", List()));
    else parts.Geography.push_back(dalven::Eq("Milestones.Country", Value(c.UserCountry)));
  }
  if (!f.Country.empty() && f.Region.empty())
    parts.Geography.push_back(dalven::InList("Milestones.Country", appshared::PostedTexts(f.Country)));
  if (!f.Region.empty()) {
    List countries;
    for (const std::string& country : c.RegionCountries) countries.push_back(Value(country));
    for (const Value& v : appshared::PostedTexts(f.Country))
      if (v.Str() != "GLOBAL") countries.push_back(v);
    if (!countries.empty()) parts.Geography.push_back(dalven::InList("Milestones.Country", countries));
  }
  if (!f.InitiativeType.empty()) parts.BeforePeriod.push_back(dalven::Eq("InitiativeType", Value(f.InitiativeType)));
  parts.PrintEnd = printEnd;
  return appshared::PanelInitiativeConditions(f, std::move(parts));
}

dalven::Filters TaskConditions(const DashboardFilter& f) {
  dalven::Filters q;
  if (!f.BDFilter.empty()) q.push_back(dalven::InList("businessdriverid", appshared::PostedTexts(f.BDFilter)));
  if (!f.Region.empty())
    q.push_back(dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList("Region", appshared::PostedTexts(f.Region))));
  if (!f.InitiativeType.empty()) q.push_back(dalven::Eq("InitiativeType", Value(f.InitiativeType)));
  if (!f.DisplayColor.empty()) q.push_back(dalven::Eq("DisplayProgress", Value(f.DisplayColor)));
  return q;
}

bool ListsTasks(const DashboardFilter& f) { return f.Task && f.IsExellerator && f.IsOperationalExcellence; }

toolkit::Value FiltersValue(const dalven::Filters& filters) {
  List out;
  for (const dalven::FilterPtr& p : filters) {
    if (!p) continue;
    Value v = p->Value;
    dalven::Filters subs;
    if (dalven::SubFilters(*p, &subs)) v = FiltersValue(subs);
    out.push_back(Value(toolkit::M{{"Field", Value(p->Field)}, {"Op", Value(p->Op)}, {"Value", v}}));
  }
  return Value(out);
}

}  // namespace rudev::controllers::dashboard
