// The rules of the dashboard's initiative panel apart from the store: dates, the key-metric refresh, the
// geography of the metric values, the attachment names and the initiative conditions.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/global_value.h"
#include "apps/shared/metric_scope.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "dalven/filter.h"
#include "toolkit/value.h"

namespace webcb::controllers::panel {

namespace {

using toolkit::List;
using toolkit::Value;

// The texts of a posted list, in order; other entries are passed over.
List TextsOf(const List& values) {
  List out;
  for (const Value& v : values)
    if (v.IsString()) out.push_back(v);
  return out;
}

}  // namespace

toolkit::Time DateOrZero(const std::string& text) {
  toolkit::Time t;
  if (!toolkit::Time::ParseRFC3339(text, &t)) return toolkit::Time();
  return t;
}

int64_t Stamp(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.UTC().Civil();
  return ((((int64_t(c.year) * 100 + c.month) * 100 + c.day) * 100 + c.hour) * 100 + c.minute) * 100 + c.second;
}

std::string PeriodText(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  return buf;
}

dalven::Filters MetricGeography(const std::string& userCountry, std::string scRegion, std::string scCountry) {
  if (!userCountry.empty()) return {dalven::Eq("country", Value(userCountry))};
  return appshared::MetricScopeConditions(appshared::ScopeOfPlaces(std::move(scRegion), std::move(scCountry)));
}

void RefreshKeyMetric(BusinessMetric& k, const std::vector<BusinessMetricsDataModel>* rows) {
  if (!rows) {
    k.CurrentValue = k.TargetValue = k.BaseLineValue = 0;
    k.MetricFiles = NullableList<MetricFile>::Empty();
    return;
  }
  // The latest usable row: a reported year-to-date value, not marked as not available.
  static const BusinessMetricsDataModel kEmptyRow;
  const BusinessMetricsDataModel* latest = &kEmptyRow;
  for (const auto& r : *rows)
    if (r.ActualYTD != kMarker && !r.NAActual) latest = &r;
  const BusinessMetricsDataModel& R = *latest;
  const int64_t zeroStamp = Stamp(toolkit::Time());
  const int64_t own = Stamp(k.UpdatedDate);
  if (rows->empty() || (own != zeroStamp && own >= Stamp(R.UpdatedDate))) {
    k.CurrentPeriod = toolkit::Time();
    k.CurrentValue = k.TargetValue = k.BaseLineValue = k.CurrentYTDValue = k.CurrentYTDValueVsBudget = 0;
    k.NABaseline = k.NAActual = k.NATarget = k.NABudget = true;
  } else {
    k.CurrentValue = R.ActualYTD;
    k.CurrentPeriod = k.TargetPeriod = k.BaseLinePeriod = R.Period;
    k.CurrentPeriodStr = k.TargetPeriodStr = k.BaseLinePeriodStr = PeriodText(R.Period);
    k.TargetValue = R.Target;
    k.BaseLineValue = R.Baseline;
    k.Display = R.RAG;
    const bool budgetMarked = R.Budget == kMarker;
    const double budget = budgetMarked ? 0 : R.Budget;
    k.CurrentYTDValueVsBudget = k.ValueType != 0 ? R.ActualYTD - budget : budget - R.ActualYTD;
    k.NABaseline = R.NABaseline;
    k.NAActual = R.NAActual;
    k.NATarget = R.NATarget;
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
    k.NABudget = R.NABudget || budgetMarked || k.NAActual;
  }
  // The history up to the current period, every row read, its value as stored.
  k.ActualData = NullableList<ActualValue>::Empty();
  for (const auto& r : *rows) {
    if (r.Period.After(k.CurrentPeriod)) continue;
    ActualValue v;
    v.Period = r.Period;
    v.PeriodStr = PeriodText(r.Period);
    v.Value = r.ActualYTD;
    k.ActualData.push_back(std::move(v));
  }
}

std::string ShortAttachmentName(const std::string& stored) {
  const size_t plus = stored.find('+');
  if (plus == std::string::npos) return stored;
  const size_t next = stored.find('+', plus + 1);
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
  dalven::FilterPtr listed = dalven::InList(field, TextsOf(values));
  if (!globalAdmits) return listed;
  return dalven::Or(dalven::Eq("IsGlobal", Value(true)), listed);
}

dalven::Filters InitiativeConditions(const PanelRequest& p, const AccessibilityModel& rights,
                                     const std::string& userCountry, const std::string& fullName) {
  dalven::Filters q;
  q.push_back(dalven::Eq("InitiativeType", Value("KeyEnablers")));
  if (p.Primary && !p.Secondary) {
    q.push_back(dalven::Eq("BusinessDriverImpact", Value("Primary")));
  } else if (!p.Primary && p.Secondary) {
    q.push_back(dalven::Eq("BusinessDriverImpact", Value("Secondary")));
  } else if (!p.Primary && !p.Secondary) {
    q.push_back(dalven::Ne("BusinessDriverImpact", Value("Primary")));
    q.push_back(dalven::Ne("BusinessDriverImpact", Value("Secondary")));
  }
  if (!p.Region.empty()) q.push_back(ListedGeography("Region", p.Region, appshared::checkGlobalValue(p.Region)));
  if (!p.Country.empty()) q.push_back(ListedGeography("Country", p.Country, appshared::checkGlobalValue(p.Country)));
  if (!p.BDFilter.empty()) q.push_back(dalven::InList("BusinessDriverId", TextsOf(p.BDFilter)));
  if (!p.Low) q.push_back(dalven::Ne("BusinessImpact", Value("Low")));
  if (!p.Medium) q.push_back(dalven::Ne("BusinessImpact", Value("Medium")));
  if (!p.High) q.push_back(dalven::Ne("BusinessImpact", Value("High")));
  if (!p.CBLead) q.push_back(dalven::Ne("type", Value("CBLED")));
  if (!p.BankWide) q.push_back(dalven::Ne("type", Value("BANKWIDE")));
  if (!p.IsExellerator) q.push_back(dalven::Ne("EX", Value(false)));
  if (!p.IsOperationalExcellence) q.push_back(dalven::Ne("OE", Value(false)));

  const bool hasStart = !p.StartDate.empty(), hasEnd = !p.EndDate.empty();
  const Value S(DateOrZero(p.StartDate)), E(DateOrZero(p.EndDate));
  if (hasStart && hasEnd) {
    q.push_back(dalven::Or(dalven::And(dalven::Gte("FinishDate", S), dalven::Lte("FinishDate", E)),
                           dalven::And(dalven::Gte("StartDate", S), dalven::Lte("StartDate", E)),
                           dalven::And(dalven::Gte("FinishDate", E), dalven::Lte("StartDate", S))));
  } else if (hasStart) {
    q.push_back(dalven::Gte("FinishDate", S));
  } else if (hasEnd) {
    q.push_back(dalven::Lte("FinishDate", E));
  }
  if (!p.DisplayColor.empty()) q.push_back(dalven::Eq("DisplayProgress", Value(p.DisplayColor)));

  if (!rights.Global.Read) {
    // A non-empty list: neither an empty list nor missing (a missing key compares as null).
    auto nonEmpty = [](const char* field) {
      return dalven::And(dalven::Ne(field, Value(List())), dalven::Ne(field, Value()));
    };
    dalven::Filters scope;
    if (rights.Region.Read) scope.push_back(nonEmpty("Region"));
    if (rights.Country.Read) scope.push_back(nonEmpty("Country"));
    if (scope.size() == 1) q.push_back(scope.front());
    if (scope.size() > 1) q.push_back(dalven::Or(scope));
  }
  const bool read = AnyRead(rights);
  if (!read && AnyOwned(rights)) q.push_back(OwnerCondition(fullName));
  if (!userCountry.empty())
    q.push_back(dalven::Or(dalven::Eq("Country", Value(userCountry)), dalven::Eq("IsGlobal", Value(read))));
  return q;
}

}  // namespace webcb::controllers::panel
