// The records of rud-ev's scorecard suites, written straight into the server's application database:
// categories with their key metrics, region-master records, value rows of the live or preview
// collection and status rows. Every suite uses a scenario (FX) of its own, so its value rows never meet
// another's.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "dalven/connection.h"
#include "toolkit/m.h"

namespace rudev_scorecard_test {

// A key metric: `ValueType` 1 (higher is better), `Type` and `MetricType` "period".
rudev::BusinessMetric Metric(const std::string& id, int64_t valueType = 1, const std::string& type = "period");
// Writes the category (replacing one of the same id).
void SaveCategory(const dalven::ConnectionPtr& conn, int id, const std::string& name,
                  const std::vector<rudev::BusinessMetric>& metrics);
void SaveRegion(const dalven::ConnectionPtr& conn, const std::string& majorRegion, const std::string& region,
                const std::string& country, const std::string& code, bool isTop);
// A value row of the metric, code, year and period (1 to 20) with its three figures.
rudev::BusinessMetricsDataModel Row(const std::string& bm, const std::string& code, const std::string& fx, int64_t year,
                                    int64_t period, double actual, double budget = 0, double forecast = 0);
// Adds the row to the collection ("BusinessMetricsData" by default).
void Insert(const dalven::ConnectionPtr& conn, const rudev::BusinessMetricsDataModel& row,
            const std::string& table = "BusinessMetricsData");
void InsertStatus(const dalven::ConnectionPtr& conn, const std::string& bm, const std::string& country,
                  const std::string& fx, int64_t year);

}  // namespace rudev_scorecard_test

namespace rudev_scorecard_test {

// The suites' categories and region master, written once per process:
// - categories 1601 "Growth" (BM1 higher is better, BM5 lower is better, BMX with stored figures and no
//   value rows) and 1602 "Risk" (BMNA cumulative, BM3);
// - major region "ASA" ("Asia"): five `IsTop` countries C1 to C5, then "Nepal" (NP) without `IsTop` in the
//   region "South Asia"; major region "EUR": "Duo" (D1) and "DUO" (D2); major region "AME": "USA" (US).
void SeedMasters(const dalven::ConnectionPtr& conn);

}  // namespace rudev_scorecard_test
