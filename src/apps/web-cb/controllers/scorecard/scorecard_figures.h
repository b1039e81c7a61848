// The figures of one key metric on the scorecard grid: from the metric's published value rows of one
// geography, its year-to-date actual with the period it belongs to, the target and baseline of that
// period, the actual against budget, the status colour and the four not-available flags, and one entry
// per region column and per country column. The plain rules come first (they only change records);
// ComputeFigures runs the reads that feed them. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "dalven/connection.h"

namespace webcb::controllers::scorecard {

// What one run looks at: the geography the value rows must hold in "country" ("GLOBAL" for the whole
// bank), the major region they must also hold when one is given, and the names of the region and
// country columns in column order.
struct FigureScope {
  std::string Country;
  std::optional<std::string> MajorRegion;
  std::vector<std::string> Regions;
  std::vector<std::string> Countries;
};

// An empty format becomes "0" and the status colour is cleared before anything is read.
void PrepareMetric(webcb::BusinessMetric& m);
// The figures of a chosen row that counts (the freshness rule of apps/shared/scorecard_rules.h).
void ApplyCountingRow(webcb::BusinessMetric& m, const webcb::BusinessMetricsDataModel& row);
// The figures when the chosen row does not count: values 0, the four flags raised, the period texts
// and the target and baseline periods kept.
void NotAvailableOutcome(webcb::BusinessMetric& m);
// What a metric shows when its value rows could not be read: the current period, the current, target
// and baseline values cleared and no metric files; everything else as stored.
void FailedReadOutcome(webcb::BusinessMetric& m);
// A region or country column entry named `name` from its row; `row` null when none was found (or the
// read failed).
webcb::MetricPartialData RegionEntry(const webcb::BusinessMetric& m, const std::string& name,
                                     const webcb::BusinessMetricsDataModel* row);
webcb::MetricPartialData CountryEntry(const webcb::BusinessMetric& m, const std::string& name,
                                      const webcb::BusinessMetricsDataModel* row);

// The whole computation for one key metric over the value-row collection `table`: the value query,
// the choice of the row, the freshness test, and the entries read at the chosen row's period. No read
// failure is reported: a failed value query gives FailedReadOutcome, a failed entry read a missing row.
void ComputeFigures(const dalven::ConnectionPtr& conn, const std::string& table, webcb::BusinessMetric& m,
                    const FigureScope& scope);

}  // namespace webcb::controllers::scorecard
