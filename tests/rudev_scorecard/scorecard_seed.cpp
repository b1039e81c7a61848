/*
 * Builds scorecard records in memory and writes them to the database on the given connection.
 * Metric and Row only fill structs; the other helpers write and report a failed write as a fatal
 * test failure. SeedMasters combines Metric, SaveCategory and SaveRegion into the shared master
 * data, while value and status rows are left to separate Insert and InsertStatus calls.
 */
#include "rudev_scorecard/scorecard_seed.h"

#include <gtest/gtest.h>

#include "apps/rud-ev/models/record_save.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/value.h"

namespace rudev_scorecard_test {

// The one type argument fills both Type and MetricType, so the two never differ in a metric fresh
// from here.
rudev::BusinessMetric Metric(const std::string& id, int64_t valueType, const std::string& type) {
  rudev::BusinessMetric m;
  m.Id = id;
  m.DataPoint = "Metric " + id;
  m.ValueType = valueType;
  m.Type = type;
  m.MetricType = type;
  m.DecimalFormat = "0.00";
  return m;
}

void SaveCategory(const dalven::ConnectionPtr& conn, int id, const std::string& name,
                  const std::vector<rudev::BusinessMetric>& metrics) {
  rudev::BusinessDriverL1Model c;
  c.Id = id;
  c.Idx = "C" + std::to_string(id);
  c.Name = name;
  c.BusinessMetric = metrics;
  c.Seq = id;
  // ASSERT_FALSE returns from this helper only, which must therefore be void; the caller carries
  // on with its next statement.
  ASSERT_FALSE(rudev::SaveRecord(conn, c)) << name;
}

void SaveRegion(const dalven::ConnectionPtr& conn, const std::string& majorRegion, const std::string& region,
                const std::string& country, const std::string& code, bool isTop) {
  rudev::RegionModel r = rudev::NewRegion();
  r.Major_Region = majorRegion;
  r.Region = region;
  r.Country = country;
  r.CountryCode = code;
  r.IsTop = isTop;
  ASSERT_FALSE(rudev::SaveRecord(conn, r)) << country;
}

rudev::BusinessMetricsDataModel Row(const std::string& bm, const std::string& code, const std::string& fx, int64_t year,
                                    int64_t period, double actual, double budget, double forecast) {
  rudev::BusinessMetricsDataModel row = rudev::NewBusinessMetricsDataModel();
  row.BMId = bm;
  row.CountryCode = code;
  // Country receives the code too, so a row for "NP" holds "NP" here, whereas the region master
  // has "Nepal".
  row.Country = code;
  row.FX = fx;
  row.Year = year;
  row.Month = period;
  // Year and period in one number: 2100 and 9 give 210009, and period 13 gives 210013, still below
  // 210101 of the next year.
  row.ShortPeriodNumber = year * 100 + period;
  row.Actual = actual;
  row.Budget = budget;
  row.Forecast = forecast;
  return row;
}

void Insert(const dalven::ConnectionPtr& conn, const rudev::BusinessMetricsDataModel& row, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Insert();
  // The value is built from the row's address, so the row has to stay alive until Exec returns.
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&row)}})) << table;
  q->Close();
}

void InsertStatus(const dalven::ConnectionPtr& conn, const std::string& bm, const std::string& country,
                  const std::string& fx, int64_t year) {
  rudev::BusinessMetricsRAGDataModel s = rudev::NewBusinessMetricsRAGDataModel();
  s.BMId = bm;
  s.Country = country;
  s.FX = fx;
  s.Year = year;
  // Only January gets a colour; the other months keep what the constructor function gave them.
  s.Jan = "green";
  ASSERT_FALSE(rudev::SaveRecord(conn, s)) << bm;
}

}  // namespace rudev_scorecard_test

namespace rudev_scorecard_test {

void SeedMasters(const dalven::ConnectionPtr& conn) {
  static bool seeded = false;
  if (seeded) return;
  // Set before the writes and shared by the whole process: a later call does nothing, even with
  // another connection or after a failed save.
  seeded = true;
  rudev::BusinessMetric stored = Metric("BMX");
  // The five figures all differ, so a test can tell from the value which field was read.
  stored.TargetValue = 7;
  stored.BaseLineValue = 8;
  stored.YTDvsBudgetRB = 3;
  stored.YTDvsBudgetGCNA = 4;
  stored.CurrentYTDValue = 5;
  stored.LatestYearMonth = 201212;
  stored.RollingValue = std::vector<rudev::RollingValue>{rudev::RollingValue{1.5, "%", 201211, {}}};
  stored.MetricFiles = std::vector<rudev::MetricFile>{rudev::MetricFile{"f.xlsx", "o.xlsx", 201211, {}, "ann"}};
  SaveCategory(conn, 1601, "Growth", {Metric("BM1"), Metric("BM5", 0), stored});
  SaveCategory(conn, 1602, "Risk", {Metric("BMNA", 1, "cumulative"), Metric("BM3")});
  for (int i = 1; i <= 5; ++i)
    SaveRegion(conn, "ASA", "Asia", "Country " + std::to_string(i), "C" + std::to_string(i), true);
  SaveRegion(conn, "ASA", "South Asia", "Nepal", "NP", false);
  SaveRegion(conn, "EUR", "Europe", "Duo", "D1", true);
  // Differs from the record above in name only by case, but has its own code and no IsTop.
  SaveRegion(conn, "EUR", "Europe", "DUO", "D2", false);
  SaveRegion(conn, "AME", "Americas", "USA", "US", true);
}

}  // namespace rudev_scorecard_test
