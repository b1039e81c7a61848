// The initiative panels' rules that rud-ev and web-cb share: the conditions of the posted switches on
// the initiatives (driver impact, drivers, impact and kind flags, the period, the colour), with what each
// application adds around them passed in, and the refresh of one metric of the driver summary from its
// value rows, with each panel's choice of row and own figures passed in. Pure functions; safe from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dalven/filter.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// An RFC 3339 text as an instant; the zero instant when it does not parse.
toolkit::Time PanelDateOrZero(const std::string& text);
// Year, month and day digits of the time in its own zone ("20240301").
std::string PanelPeriodText(const toolkit::Time& t);

// The texts of a posted list, in order; other entries are passed over.
toolkit::List PostedTexts(const toolkit::List& values);

// The switches of a posted panel filter the shared conditions read: embedded in each application's
// posted filter record (rud-ev's DashboardFilter, web-cb's PanelRequest), whose keys they are.
struct PanelSwitches {
  bool Low = false;
  bool Medium = false;
  bool High = false;
  bool Primary = false;
  bool Secondary = false;
  bool CBLead = false;
  bool BankWide = false;
  bool IsExellerator = false;
  bool IsOperationalExcellence = false;
  toolkit::List BDFilter;
  std::string StartDate;  // RFC 3339
  std::string EndDate;    // RFC 3339
  std::string DisplayColor;
};
PXQ_RECORD(appshared, PanelSwitches,
           (Low)(Medium)(High)(Primary)(Secondary)(CBLead)(BankWide)(IsExellerator)(IsOperationalExcellence)(BDFilter)(
               StartDate)(EndDate)(DisplayColor))

// What an application adds to the shared conditions, in the places it adds them.
struct PanelConditionParts {
  dalven::Filters Leading;       // before the driver impact
  dalven::Filters Geography;     // after the driver impact, before the drivers
  dalven::Filters BeforePeriod;  // after the seven flags, before the period
  // With both dates, an initiative that spans the whole window (starts before it, ends after it) also
  // passes.
  bool SpanningPasses = false;
  // Receives the parsed end instant when only the end date is given.
  std::function<void(const toolkit::Time&)> PrintEnd;
  dalven::Filters Trailing;  // after the colour
};

// The panel's initiative conditions in their order: the leading ones, driver impact, the geography,
// drivers, the seven flags, the ones before the period, the period, the colour, the trailing ones.
dalven::Filters PanelInitiativeConditions(const PanelSwitches& s, PanelConditionParts parts);

// How a panel refreshes one metric from its value rows (in the read's order).
template <class Metric, class Row>
struct MetricRefresh {
  // The row that gives the figures (null: none of the rows; the figures then come from `Passed` when
  // the metric itself was updated, or from the row's zero values otherwise).
  std::function<const Row*(const std::vector<Row>& rows)> Latest;
  // The panel's figures from the chosen row, after the shared ones (values and periods).
  std::function<void(Metric& m, const Row& r)> Taken;
  // The figures when no row gives them (the three values are zeroed before).
  std::function<void(Metric& m)> Passed;
  // The history keeps only the rows up to the current period (else every row).
  bool HistoryUpToCurrent = false;
};

// Refreshes a metric of the driver summary from its value rows; `rows` null: the read failed (values 0,
// MetricFiles emptied, the rest as stored). The chosen row gives the current, target and baseline values
// and periods when the metric was never updated or the row was updated later, to the second; ActualData
// lists the rows' year-to-date actuals.
template <class Metric, class Row>
void RefreshMetricFromRows(Metric& m, const std::vector<Row>* rows, const MetricRefresh<Metric, Row>& how,
                           int64_t (*stamp)(const toolkit::Time&)) {
  using History = decltype(m.ActualData);
  if (!rows) {
    m.CurrentValue = m.TargetValue = m.BaseLineValue = 0;
    m.MetricFiles = decltype(m.MetricFiles)::Empty();
    return;
  }
  static const Row kEmptyRow;
  const Row* chosen = rows->empty() ? nullptr : how.Latest(*rows);
  const Row& r = chosen ? *chosen : kEmptyRow;
  const int64_t own = stamp(m.UpdatedDate), never = stamp(toolkit::Time());
  if (!rows->empty() && (own == never || stamp(r.UpdatedDate) > own)) {
    m.CurrentValue = r.ActualYTD;
    m.TargetValue = r.Target;
    m.BaseLineValue = r.Baseline;
    m.CurrentPeriod = m.TargetPeriod = m.BaseLinePeriod = r.Period;
    m.CurrentPeriodStr = m.TargetPeriodStr = m.BaseLinePeriodStr = PanelPeriodText(r.Period);
    if (how.Taken) how.Taken(m, r);
  } else {
    m.CurrentValue = m.TargetValue = m.BaseLineValue = 0;
    if (how.Passed) how.Passed(m);
  }
  m.ActualData = History::Empty();
  for (const Row& row : *rows) {
    if (how.HistoryUpToCurrent && row.Period.After(m.CurrentPeriod)) continue;
    typename History::value_type v;
    v.Period = row.Period;
    v.PeriodStr = PanelPeriodText(row.Period);
    v.Value = row.ActualYTD;
    m.ActualData.push_back(std::move(v));
  }
}

}  // namespace appshared
