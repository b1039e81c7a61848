// The rules of the dashboard's initiative panel apart from the store: dates, the key-metric refresh, the
// geography of the metric values, the attachment names and the initiative conditions.
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/global_value.h"
#include "apps/shared/metric_scope.h"
#include "apps/shared/panel_conditions.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "dalven/filter.h"
#include "toolkit/value.h"

namespace webcb::controllers::panel {

using toolkit::List;
using toolkit::Value;

toolkit::Time DateOrZero(const std::string& text) { return appshared::PanelDateOrZero(text); }

int64_t Stamp(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.UTC().Civil();
  // Each multiplication by 100 makes room for two digits: 2024-03-01 05:06:07 UTC becomes
  // 20240301050607, so comparing two stamps compares their instants to the second. The cast on the
  // year keeps the arithmetic in 64 bits, which fourteen digits need.
  return ((((int64_t(c.year) * 100 + c.month) * 100 + c.day) * 100 + c.hour) * 100 + c.minute) * 100 + c.second;
}

std::string PeriodText(const toolkit::Time& t) { return appshared::PanelPeriodText(t); }

dalven::Filters MetricGeography(const std::string& userCountry, std::string scRegion, std::string scCountry) {
  // A user bound to a country gets that country's values whatever scorecard region and country
  // were posted.
  if (!userCountry.empty()) return {dalven::Eq("country", Value(userCountry))};
  return appshared::MetricScopeConditions(appshared::ScopeOfPlaces(std::move(scRegion), std::move(scCountry)));
}

// GetPanelData passes null after a failed read and an empty vector for a metric without rows, so
// the two cases stay distinct here.
void RefreshKeyMetric(BusinessMetric& k, const std::vector<BusinessMetricsDataModel>* rows) {
  static const appshared::MetricRefresh<BusinessMetric, BusinessMetricsDataModel> kKeyMetric{
      // The latest usable row: a reported year-to-date value, not marked as not available.
      [](const std::vector<BusinessMetricsDataModel>& rows) {
        // The last match wins, which is the latest only because the rows come in period order.
        // With January 5, February 7 and March marked, February is chosen. The pointer refers into
        // the caller's vector and stays null when no row qualifies.
        const BusinessMetricsDataModel* latest = nullptr;
        for (const auto& r : rows)
          if (r.ActualYTD != kMarker && !r.NAActual) latest = &r;
        return latest;
      },
      [](BusinessMetric& k, const BusinessMetricsDataModel& R) {
        k.Display = R.RAG;
        const bool budgetMarked = R.Budget == kMarker;
        const double budget = budgetMarked ? 0 : R.Budget;
        // The sign follows ValueType: with 110 reached against a budget of 100, a nonzero type
        // gives 10 and zero gives -10. A marked budget counts as 0 here, so the marker never
        // enters the subtraction.
        k.CurrentYTDValueVsBudget = k.ValueType != 0 ? R.ActualYTD - budget : budget - R.ActualYTD;
        // The row's flags are copied before the marker checks, which only raise them; copying
        // later would wipe out what the checks found.
        k.NABaseline = R.NABaseline;
        k.NAActual = R.NAActual;
        k.NATarget = R.NATarget;
        // These checks look at the metric's own fields, not the row's. A marker is replaced by 0
        // so that it is not shown as a figure, and the flag records that the value is absent.
        if (k.CurrentYTDValue == kMarker) {
          k.CurrentYTDValue = 0;
          k.NAActual = true;
        }
        if (k.CurrentValue == kMarker) {
          k.CurrentValue = 0;
          k.NAActual = true;
        }
        if (k.BaseLineValue == kMarker) {
          k.BaseLineValue = 0;
          k.NABaseline = true;
        }
        if (k.TargetValue == kMarker) {
          k.TargetValue = 0;
          k.NATarget = true;
        }
        // Comes last because it needs the final NAActual: without an actual value the comparison
        // with the budget is not available either.
        k.NABudget = R.NABudget || budgetMarked || k.NAActual;
      },
      [](BusinessMetric& k) {
        // Display, CurrentValue, BaseLineValue and TargetValue keep what they held; only the flags
        // mark them as not available.
        k.CurrentPeriod = toolkit::Time();
        k.CurrentYTDValue = k.CurrentYTDValueVsBudget = 0;
        k.NABaseline = k.NAActual = k.NATarget = k.NABudget = true;
      },
      // The history up to the current period, every row read, its value as stored.
      true};
  appshared::RefreshMetricFromRows(k, rows, kKeyMetric, &Stamp);
}

std::string ShortAttachmentName(const std::string& stored) {
  const size_t plus = stored.find('+');
  if (plus == std::string::npos) return stored;
  const size_t next = stored.find('+', plus + 1);
  // "12+report.pdf+3" has its plus signs at 2 and 13, so ten characters from 3 give "report.pdf".
  // A name ending in its only "+" gives empty text.
  return stored.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1);
}

bool AnyRead(const AccessibilityModel& a) { return a.Global.Read || a.Region.Read || a.Country.Read; }
bool AnyOwned(const AccessibilityModel& a) { return a.Global.Owned || a.Region.Owned || a.Country.Owned; }

dalven::FilterPtr OwnerCondition(const std::string& fullName) {
  // Without a full name the user is named in no list (an empty name would match lists holding an empty
  // entry).
  if (fullName.empty()) return dalven::InList("_id", List());
  return dalven::Or(dalven::Eq("ProjectManager", Value(fullName)), dalven::Eq("AccountableExecutive", Value(fullName)),
                    dalven::Eq("TechnologyLead", Value(fullName)));
}

dalven::FilterPtr ListedGeography(const std::string& field, const List& values, bool globalAdmits) {
  dalven::FilterPtr listed = dalven::InList(field, appshared::PostedTexts(values));
  if (!globalAdmits) return listed;
  return dalven::Or(dalven::Eq("IsGlobal", Value(true)), listed);
}

// Call it only when AnyRead or AnyOwned holds, as GetPanelData does: with neither right, no
// condition on rights is added.
dalven::Filters InitiativeConditions(const PanelRequest& p, const AccessibilityModel& rights,
                                     const std::string& userCountry, const std::string& fullName) {
  appshared::PanelConditionParts parts;
  parts.Leading.push_back(dalven::Eq("InitiativeType", Value("KeyEnablers")));
  if (!p.Region.empty())
    parts.Geography.push_back(ListedGeography("Region", p.Region, appshared::checkGlobalValue(p.Region)));
  if (!p.Country.empty())
    parts.Geography.push_back(ListedGeography("Country", p.Country, appshared::checkGlobalValue(p.Country)));
  parts.SpanningPasses = true;

  dalven::Filters& q = parts.Trailing;
  if (!rights.Global.Read) {
    // A non-empty list: neither an empty list nor missing (a missing key compares as null).
    auto nonEmpty = [](const char* field) {
      return dalven::And(dalven::Ne(field, Value(List())), dalven::Ne(field, Value()));
    };
    // Region and country rights widen each other: holding both admits an initiative with either
    // list filled, holding one requires that list.
    dalven::Filters scope;
    if (rights.Region.Read) scope.push_back(nonEmpty("Region"));
    if (rights.Country.Read) scope.push_back(nonEmpty("Country"));
    if (scope.size() == 1) q.push_back(scope.front());
    if (scope.size() > 1) q.push_back(dalven::Or(scope));
  }
  const bool read = AnyRead(rights);
  // Ownership narrows the panel only for users without a read right; for readers GetPanelData
  // finds the owned ids in a separate read.
  if (!read && AnyOwned(rights)) q.push_back(OwnerCondition(fullName));
  // For a user with a read right, this admits the global initiatives beside those of the user's
  // own country.
  if (!userCountry.empty())
    q.push_back(dalven::Or(dalven::Eq("Country", Value(userCountry)), dalven::Eq("IsGlobal", Value(read))));
  // q refers into parts, so nothing may be added through it after this move.
  return appshared::PanelInitiativeConditions(p, std::move(parts));
}

}  // namespace webcb::controllers::panel
