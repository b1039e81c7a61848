// The staging steps the business applications share for the rows of an uploaded metric workbook: an
// owner row (the year-to-date actual and the colour of one month) or a finance row (the baseline, the
// target and one month's budget) merged with the staged rows of its month and geography, the audit
// entries of every added or changed figure, and the notice of the key metric filled from the last row.
// A template over an application's staged-row and notice records; how the rows are written, how an
// entry is recorded and where the notice goes stay with the application, which passes its differences
// in `StagingRules`.
// Not thread-safe: one object per item of a request.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/metric_templates.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/scorecard_rules.h"
#include "toolkit/date_format.h"
#include "toolkit/error.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace appshared {

// What differs between the applications' staging.
struct StagingRules {
  // Letter-valued metrics ("ABC" in "MetricType") keep their values in the text fields (rows that have
  // them).
  bool TextValues = false;
  // The notice lists a row by the value its upload brought (else by the value after the merge, a staged
  // one taken over included).
  bool ListByUploadedValue = false;
  // A finance row takes the staged full-year forecast, and gets the marker where nothing was staged.
  bool FinanceForecast = false;
  // An owner row "0" colour is emptied also where nothing was staged.
  bool ClearZeroColourWhenAdded = false;
  // Finance figures are rounded to six decimal places as read.
  bool RoundFinance = false;
};

// A figure of an audit entry: "N/A" for the text marker.
inline std::string MetricValueText(const std::string& value) {
  return value == kNotAvailableText ? std::string("N/A") : value;
}

// The month `periodKey` ("MMMYYYY") of a finance row object as a staged row made from `fresh` (keeping
// its id), the file as its source: the month's figure as the budget, with the row's baseline and target
// (for a letter-valued metric, `alpha`, their texts, the numbers the marker; else the texts the marker
// where the row has them). False when the three figures of a numeric metric are all the marker, or when
// the object does not fit the row (`err` set).
template <class Row>
bool FinanceMonthRow(const StagingRules& rules, const toolkit::M& x, const std::string& periodKey, bool alpha,
                     const std::string& fileName, Row fresh, Row* out, toolkit::Error* err) {
  const toolkit::ObjectId id = fresh.Id;
  if (auto merr = toolkit::MtoStructDirect(x, &fresh)) {
    *err = merr;
    return false;
  }
  fresh.Id = id;
  fresh.Source = fileName;
  auto figure = [&](double v) { return rules.RoundFinance ? std::round(v * 1e6) / 1e6 : v; };
  const toolkit::Time period = toolkit::String2Date(periodKey, "MMMYYYY");
  const double month = figure(x.GetFloat64(periodKey)), baseline = figure(x.GetFloat64("Baseline")),
               target = figure(x.GetFloat64("Target"));
  if (!alpha && month == kNotAvailableNumber && baseline == kNotAvailableNumber && target == kNotAvailableNumber)
    return false;
  fresh.Period = period;
  fresh.Year = period.UTC().Civil().year;
  bool textDone = false;
  if constexpr (requires { fresh.ActualYTDStr; }) {
    if (alpha) {
      textDone = true;
      fresh.BudgetStr = x.GetString(periodKey);
      fresh.BaselineStr = x.GetString("BaselineStr");
      fresh.TargetStr = x.GetString("TargetStr");
      fresh.Budget = fresh.Baseline = fresh.Target = kNotAvailableNumber;
    } else {
      fresh.BudgetStr = fresh.BaselineStr = fresh.TargetStr = kNotAvailableText;
    }
  }
  if (!textDone) {
    fresh.Budget = month;
    fresh.Baseline = baseline;
    fresh.Target = target;
  }
  *out = std::move(fresh);
  return true;
}

// One item's staging over `Row` (a staged row) and `Notice` (its notice, with a `BMData` list of rows).
//  - `Audit(action, what, old, new)` records one entry (the application adds the source of the item);
//  - `Stage(row, replaced)` writes the row and removes the staged rows `replaced` (ids other than the
//    row's own), or answers why it could not.
template <class Row, class Notice>
class MetricStaging {
 public:
  using AuditFn = std::function<void(const char* action, const std::string& what, const std::string& oldValue,
                                     const std::string& newValue)>;
  using StageFn = std::function<toolkit::Error(Row&& row, const std::vector<toolkit::ObjectId>& replaced)>;

  MetricStaging(const StagingRules& rules, std::string fileName, const std::vector<Row>& staged, Notice* notice,
                AuditFn audit, StageFn stage, std::function<Row()> fresh)
      : rules_(rules),
        fileName_(std::move(fileName)),
        staged_(staged),
        notice_(notice),
        audit_(std::move(audit)),
        stage_(std::move(stage)),
        fresh_(std::move(fresh)) {}

  // Stages one owner row; a row without a value and without a colour is skipped.
  toolkit::Error Owner(const toolkit::M& x) {
    Row row;
    if (auto err = FromObject(x, &row)) return err;
    const bool alpha = Alpha(x);
    if constexpr (kHasText) {
      if (alpha)
        row.ActualYTD = kNotAvailableNumber;
      else
        row.ActualYTDStr = kNotAvailableText;
    }
    auto available = [&] {
      if constexpr (kHasText) {
        if (alpha) return row.ActualYTDStr != kNotAvailableText;
      }
      return row.ActualYTD != kNotAvailableNumber;
    };
    if (!available() && row.RAG.empty()) return {};
    const bool uploaded = available();
    std::vector<toolkit::ObjectId> matches;
    for (const auto& s : staged_) {
      if (s.CountryCode != row.CountryCode || !s.Period.Equal(row.Period)) continue;
      matches.push_back(s.Id);
      bool textDone = false;
      if constexpr (kHasText) {
        if (alpha) {
          textDone = true;
          if (row.ActualYTDStr == kNotAvailableText)
            row.ActualYTDStr = s.ActualYTDStr;
          else if (row.ActualYTDStr != s.ActualYTDStr)
            audit_(kUpdateKeyMetricsAction, "YTD Actual", MetricValueText(s.ActualYTDStr),
                   MetricValueText(row.ActualYTDStr));
        }
      }
      if (!textDone) {
        if (row.ActualYTD == kNotAvailableNumber)
          row.ActualYTD = s.ActualYTD;
        else if (row.ActualYTD != s.ActualYTD)
          audit_(kUpdateKeyMetricsAction, "YTD Actual", MetricValue(s.ActualYTD), MetricValue(row.ActualYTD));
      }
      if (row.RAG != s.RAG) audit_(kUpdateKeyMetricsAction, "RAG", StatusUpper(s.RAG), StatusUpper(row.RAG));
      row.Baseline = s.Baseline;
      row.FullYearForecast = s.FullYearForecast;
      row.Target = s.Target;
      row.Budget = s.Budget;
      if constexpr (kHasText) {
        if (alpha) {
          row.BaselineStr = s.BaselineStr;
          row.FullYearForecastStr = s.FullYearForecastStr;
          row.TargetStr = s.TargetStr;
          row.BudgetStr = s.BudgetStr;
          row.Baseline = row.FullYearForecast = row.Target = row.Budget = kNotAvailableNumber;
        } else {
          row.BaselineStr = row.FullYearForecastStr = row.TargetStr = row.BudgetStr = kNotAvailableText;
        }
      }
      row.Actual = s.Actual;
      row.NABudget = s.NABudget;
      if (row.RAG == "0")
        row.RAG.clear();
      else if (row.RAG.empty())
        row.RAG = s.RAG;
    }
    if (matches.empty()) {
      std::string added = MetricValue(row.ActualYTD);
      if constexpr (kHasText) {
        if (alpha) added = row.ActualYTDStr;
      }
      audit_(kAddKeyMetricsAction, "YTD Actual", "", added);
      if (!row.RAG.empty()) audit_(kAddKeyMetricsAction, "RAG", "", StatusUpper(row.RAG));
      if constexpr (kHasText) row.BudgetStr = row.BaselineStr = row.FullYearForecastStr = row.TargetStr = kNotAvailableText;
      row.Budget = row.Baseline = row.FullYearForecast = row.Target = row.Actual = kNotAvailableNumber;
      row.NABudget = true;
      if (rules_.ClearZeroColourWhenAdded && row.RAG == "0") row.RAG.clear();
    }
    if (rules_.ListByUploadedValue ? uploaded : available()) notice_->BMData.push_back(row);
    const std::string chain = x.GetString("ChainId"), own = x.GetString("BMId");
    row.BMId = !chain.empty() && chain != own ? chain : own;
    Note(row, row.Period, "owner");
    return stage_(std::move(row), matches);
  }

  // Stages the month `monthKey` ("MMMYYYY") of one finance row; a month whose three figures are all the
  // marker is skipped.
  toolkit::Error Finance(const toolkit::M& x, const std::string& monthKey) {
    Row row;
    toolkit::Error ferr;
    const bool alpha = Alpha(x);
    if (!FinanceMonthRow(rules_, x, monthKey, alpha, fileName_, fresh_(), &row, &ferr)) return ferr;
    const toolkit::Time period = row.Period;
    auto budgetGiven = [&] {
      if constexpr (kHasText) {
        if (alpha) return row.BudgetStr != kNotAvailableText;
      }
      return row.Budget != kNotAvailableNumber;
    };
    const bool uploaded = budgetGiven();
    std::vector<toolkit::ObjectId> matches;
    for (const auto& s : staged_) {
      if (s.CountryCode != row.CountryCode || !s.Period.Equal(period)) continue;
      matches.push_back(s.Id);
      row.Id = s.Id;
      bool textDone = false;
      if constexpr (kHasText) {
        if (alpha) {
          textDone = true;
          MergeText("Baseline", row.BaselineStr, s.BaselineStr);
          MergeText("Target", row.TargetStr, s.TargetStr);
          MergeText("Budget", row.BudgetStr, s.BudgetStr);
        }
      }
      if (!textDone) {
        MergeNumber("Baseline", row.Baseline, s.Baseline);
        MergeNumber("Target", row.Target, s.Target);
        MergeNumber("Budget", row.Budget, s.Budget);
        if constexpr (kHasText) row.BaselineStr = row.TargetStr = row.BudgetStr = kNotAvailableText;
      }
      row.ActualYTD = s.ActualYTD;
      if (rules_.FinanceForecast) row.FullYearForecast = s.FullYearForecast;
      if constexpr (kHasText) {
        if (alpha) {
          row.ActualYTDStr = s.ActualYTDStr;
          row.FullYearForecastStr = s.FullYearForecastStr;
          row.ActualYTD = row.FullYearForecast = kNotAvailableNumber;
        } else {
          row.ActualYTDStr = row.FullYearForecastStr = kNotAvailableText;
        }
      }
      row.Actual = s.Actual;
      row.NAActual = s.NAActual;
      row.RAG = row.RAG == "0" ? std::string() : s.RAG;
    }
    if (matches.empty()) {
      row.Actual = 0;
      row.NAActual = true;
      row.RAG.clear();
      row.ActualYTD = kNotAvailableNumber;
      if (rules_.FinanceForecast) row.FullYearForecast = kNotAvailableNumber;
      if constexpr (kHasText) row.ActualYTDStr = row.FullYearForecastStr = kNotAvailableText;
      std::string b = MetricValue(row.Baseline), t = MetricValue(row.Target), m = MetricValue(row.Budget);
      if constexpr (kHasText) {
        if (alpha) b = row.BaselineStr, t = row.TargetStr, m = row.BudgetStr;
      }
      audit_(kAddKeyMetricsAction, "Baseline", "", b);
      audit_(kAddKeyMetricsAction, "Target", "", t);
      audit_(kAddKeyMetricsAction, "Budget", "", m);
    }
    if (rules_.ListByUploadedValue ? uploaded : budgetGiven()) notice_->BMData.push_back(row);
    std::vector<toolkit::ObjectId> replaced;
    for (const auto& id : matches)
      if (!(id == row.Id)) replaced.push_back(id);
    Note(row, toolkit::Time(), "finance");
    return stage_(std::move(row), replaced);
  }

 private:
  static constexpr bool kHasText = requires(Row r) { r.ActualYTDStr; };

  bool Alpha(const toolkit::M& x) const { return rules_.TextValues && kHasText && x.GetString("MetricType") == "ABC"; }

  // The row object as a fresh staged row (its own new id), the file as its source.
  toolkit::Error FromObject(const toolkit::M& x, Row* row) {
    *row = fresh_();
    const toolkit::ObjectId id = row->Id;
    if (auto err = toolkit::MtoStructDirect(x, row)) return err;
    row->Id = id;
    row->Source = fileName_;
    return {};
  }

  // One staged figure: a marker takes the staged one, another value differing from it is recorded.
  void MergeNumber(const char* what, double& value, double old) {
    if (value == kNotAvailableNumber)
      value = old;
    else if (value != old)
      audit_(kUpdateKeyMetricsAction, what, MetricValue(old), MetricValue(value));
  }
  void MergeText(const char* what, std::string& value, const std::string& old) {
    if (value == kNotAvailableText)
      value = old;
    else if (value != old)
      audit_(kUpdateKeyMetricsAction, what, MetricValueText(old), MetricValueText(value));
  }

  void Note(const Row& row, const toolkit::Time& period, const char* type) {
    notice_->BMId = row.BMId;
    notice_->BMName = row.BusinessMetric;
    notice_->Period = period;
    notice_->Type = type;
    notice_->Updated_Date = toolkit::Time::Now();
    notice_->Updated_By = row.UpdatedBy;
    notice_->Source = row.Source;
  }

  const StagingRules& rules_;
  std::string fileName_;
  const std::vector<Row>& staged_;
  Notice* notice_;
  AuditFn audit_;
  StageFn stage_;
  std::function<Row()> fresh_;
};

}  // namespace appshared
