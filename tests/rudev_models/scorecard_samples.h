// Filled scorecard records for rud-ev's record suites: every field set, embedded records included, the
// metric's status bounds under their four flat dotted keys. Times are to the millisecond in the
// suite's zone; the baseline period is left never set.
#pragma once

#include <cstdint>

#include "apps/rud-ev/models/scorecard.h"
#include "rudev_models/backends.h"
#include "toolkit/m.h"

namespace rudev_test {

// {"Green.gte": 0.05, "Red.gt": -1, "Amber.gte": 0.05, "Amber.lte": -0.05}: four plain keys, each
// containing a dot.
inline toolkit::M SampleCond() {
  // The order of these calls matters: the save test compares a stored cond with its expected keys
  // and numbers in sequence, so two swapped lines would fail it.
  toolkit::M cond;
  cond.Set("Green.gte", toolkit::Value(0.05));
  cond.Set("Red.gt", toolkit::Value(-1.0));
  cond.Set("Amber.gte", toolkit::Value(0.05));
  cond.Set("Amber.lte", toolkit::Value(-0.05));
  return cond;
}

inline rudev::BusinessMetric SampleMetric() {
  rudev::BusinessMetric m;
  m.Id = "BM12";
  m.DataPoint = "Client NPS";
  m.DecimalFormat = "0.0";
  m.MetricType = "PERCENTAGE";
  m.BDId = "BD3";
  m.IsRollUp = true;
  m.Description = "Net promoter score";
  m.ValueType = 1;
  // The last argument is milliseconds. A part such as 250 would be lost if times were cut to whole
  // seconds, and the comparisons by UnixMilliSec would show it.
  m.TargetPeriod = When(2024, 12, 31, 18, 30, 0, 250);
  m.TargetPeriodStr = "Dec-2024";
  m.TargetValue = 45.5;
  m.TargetValueType = "%";
  // Only the text of the baseline period is given. BaseLinePeriod itself stays zero because the
  // field-kinds test expects a year 1 date in the store and IsZero after reading back.
  m.BaseLinePeriodStr = "Dec-2023";
  m.BaseLineValue = 40.25;
  m.BaseLineValueType = "%";
  m.CurrentPeriod = When(2024, 3, 1, 9, 30, 15, 7);
  m.CurrentPeriodStr = "Mar-2024";
  m.CurrentValue = 42;
  m.CurrentValueType = "%";
  m.CurrentYTDValue = 41.5;
  m.CurrentYTDValueType = "$";
  m.Display = "green";
  // The values follow the members by position: period, text, value, flag. The list needs an
  // element, as the stored-shape test looks up actualdata.0, MetricFiles.0 and rollingvalue.0.
  m.ActualData = {rudev::ActualValue{When(2024, 3, 1), "Mar-2024", 42, "A"}};
  m.MetricFiles = {rudev::MetricFile{"3 - nps.xlsx", "nps.xlsx", 202403, When(2024, 4, 2, 10, 0, 0, 999), "ann"}};
  m.OrderIndex = 2;
  m.PreviousValue = 41;
  m.UpdatedDate = When(2024, 4, 2, 10, 1);
  m.RollingValue = {rudev::RollingValue{0.5, "%", 202403, When(2024, 3, 1)}};
  m.YTDvsBudgetRBPercent = 0.1;
  m.YTDvsBudgetRB = 1.5;
  m.YTDvsBudgetGCNA = 2.5;
  m.YTDvsBudgetGCNAType = "better";
  m.YTDvsBudgetAME = 3.5;
  m.YTDvsBudgetAMEType = "worse";
  m.YTDvsBudgetASA = 4.5;
  m.YTDvsBudgetASAType = "better";
  m.YTDvsBudgetGCNAValue = 5.5;
  m.YTDvsBudgetAMEValue = 6.5;
  m.YTDvsBudgetASAValue = 7.5;
  m.YTDvsBudgetCountry = 8.5;
  m.YTDvsBudgetCountryType = "worse";
  m.YTDvsBudgetCountryValue = 9.5;
  // Year and month in one integer: 2024 * 100 + 3 = 202403, the month of CurrentPeriod.
  m.LatestYearMonth = 202403;
  m.Cond = SampleCond();
  m.ValueDisplay = "42.0%";
  m.Type = "period";
  m.IsShowonCS = true;
  return m;
}

inline rudev::BusinessDriverL1Model SampleCategory() {
  rudev::BusinessDriverL1Model m;
  // Tests rely on this number: one looks up the document with _id 7, and others change it to 8 and
  // 10 to keep several categories apart.
  m.Id = 7;
  m.Idx = "SC1";
  m.Name = "Clients";
  m.Description = "Client metrics";
  m.UpdatedBy = "ann";
  m.UpdatedDate = When(2024, 4, 2, 10, 1, 2, 345);
  m.BusinessMetric = {SampleMetric()};
  m.Seq = 3;
  return m;
}

inline rudev::BusinessMetricsDataModel SampleValueRow() {
  rudev::BusinessMetricsDataModel m = rudev::NewBusinessMetricsDataModel();
  // Written by hand to agree with BMId, CountryCode, ShortPeriodString and FX (in capitals) below.
  // Nothing here computes it, so change them together.
  m.KeyId = "BM12|IN|Mar-2024|CONSTANT";
  m.BMId = "BM12";
  m.CountryCode = "IN";
  m.Actual = 42;
  m.Budget = 40;
  m.Forecast = 43.5;
  m.Year = 2024;
  m.Month = 3;
  m.ShortPeriodString = "Mar-2024";
  m.ShortPeriodNumber = 202403;
  m.FX = "constant";
  m.RollingValue = {rudev::RollingValue{1.25, "$", 202402, When(2024, 2, 1)}};
  m.MajorRegion = "ASA";
  m.Region = "South Asia";
  m.Country = "India";
  m.BusinessMetric = "Client NPS";
  m.BusinessMetricDescription = "Net promoter score";
  m.LatestYearMonth = 202403;
  // Three of the fourteen YTDvsBudget fields get a value. The stored-key test still expects all
  // fourteen keys, so unset fields must be written too.
  m.YTDvsBudgetRBPercent = 0.25;
  m.YTDvsBudgetCountryType = "better";
  m.YTDvsBudgetCountryValue = 2;
  m.CreatedDate = When(2024, 4, 1, 8, 0, 0, 1);
  m.CreatedBy = "ann";
  m.UpdatedDate = When(2024, 4, 1, 8, 5);
  m.UpdatedBy = "bob";
  m.RemainingBudget = -2;
  m.RAG = "green";
  m.Period = When(2024, 3, 1);
  m.BusinessName = "Retail";
  m.SCId = 7;
  m.ScorecardCategory = "Clients";
  m.Baseline = 40.25;
  m.ActualYTD = 41.5;
  m.FullYearForecast = 44;
  m.Target = 45.5;
  m.IsCurrent = 1;
  return m;
}

inline rudev::BusinessMetricsRAGDataModel SampleStatusRow() {
  // The save test stores two of these in one collection, which works only if each call gets its
  // own id from this factory.
  rudev::BusinessMetricsRAGDataModel m = rudev::NewBusinessMetricsRAGDataModel();
  m.BMId = "BM12";
  m.Country = "IN";
  m.FX = "respective";
  m.Year = 2024;
  m.ValueType = 1;
  m.MetricsType = "PERCENTAGE";
  m.Cond = SampleCond();
  // Each group of twelve month fields has only one or two set. The other months keep their
  // defaults, yet all 48 keys are expected in the store.
  m.Jan = "green";
  m.Dec = "red";
  m.ValueMar = 0.5;
  m.PercentApr = -0.25;
  m.HasActualJan = true;
  m.HasActualDec = true;
  m.CreatedDate = When(2024, 4, 1, 8, 0, 0, 500);
  m.CreatedBy = "ann";
  m.UpdatedDate = When(2024, 4, 1, 8, 0, 1, 0);
  m.UpdatedBy = "ann";
  return m;
}

}  // namespace rudev_test
