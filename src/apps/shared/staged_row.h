// The staged row the metric-validation save of the business applications makes for a geography that
// had no row of a month: FillNewStagedRow sets every field both applications' staged rows share from the
// posted grid line, the key metric's entry and the save's own values, for the application's staged-row
// type (a record with the fields of a metric value: Period, Year, ..., RemainingBudgetOpposite). What an
// application keeps beyond those fields (duv-ev's value texts) it sets after the call.
//
// A template over the row type only; pure, safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "apps/shared/staged_values.h"
#include "apps/shared/staging_review.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace appshared {

// How a new row's month figures are rounded.
inline constexpr int kCentPrecision = 2;   // two places, halves away from zero (duv-ev)
inline constexpr int kTypedPrecision = -1;  // not rounded: the precision they were typed with (web-cb)

// What the new row is made of.
struct NewStagedRow {
  int64_t SCId = 0;            // the id of the metric's category
  toolkit::Time Month;         // the row's period
  std::string PeriodKey;       // the month's key in the grid line (PeriodKey)
  toolkit::M Entry;            // the key metric: "BMId", "DataPoint", "Description"
  toolkit::M Line;             // the posted grid line
  std::string CountryCode;     // the line's "CountryCode"
  std::string CountryName;     // the line's "CountryName"
  const std::map<std::string, std::string>* RegionOf = nullptr;       // country name -> region
  const std::map<std::string, std::string>* MajorRegionOf = nullptr;  // country name -> major region
  double Baseline = 0, Forecast = 0, Target = 0;  // the line's year values
  std::string User;            // the signed-in user, creator and updater
  toolkit::Time Now;
  // Whether the month's posted actual and budget are read as numbers; false (an "ABC" metric of duv-ev)
  // leaves both not available for the caller to set.
  bool NumericMonth = true;
  // The places the month's actual and budget are rounded to: kCentPrecision (duv-ev) or
  // kTypedPrecision, the figures as posted (web-cb).
  int MonthDecimals = kCentPrecision;
};

// Whether a key of the line contains the month's key.
inline bool StagedLineHasMonth(const toolkit::M& line, const std::string& p) {
  for (const auto& e : line.Entries())
    if (e.key.find(p) != std::string::npos) return true;
  return false;
}

// The row's fields: the period and its year, "COMMERCIAL BANKING" as business and category, the metric's
// id, name and description, the geography of NewNewRowPlace, the year values, actual, budget and
// year-to-date not available (kStagedValueNotAvailable), creation and update by the user now, not
// current, no source, no flags, no status and no remaining budget. When a key of the line contains the
// month's key: the status "RAG"+key (a text, else empty) and, with NumericMonth, the month's actual and
// "Budget"+key (rounded as MonthDecimals says) when above 0.
template <class Row>
void FillNewStagedRow(Row& row, const NewStagedRow& in) {
  row.Period = in.Month;
  row.Year = in.Month.UTC().Year();
  row.BusinessName = row.ScorecardCategory = "COMMERCIAL BANKING";
  row.SCId = in.SCId;
  row.BMId = in.Entry.GetString("BMId");
  row.BusinessMetric = in.Entry.GetString("DataPoint");
  row.BusinessMetricDescription = in.Entry.GetString("Description");
  row.CountryCode = in.CountryCode;
  const std::map<std::string, std::string> none;
  const NewRowPlace where = NewNewRowPlace(in.CountryCode, in.CountryName, in.RegionOf ? *in.RegionOf : none,
                                           in.MajorRegionOf ? *in.MajorRegionOf : none);
  row.Country = where.Country;
  row.Region = where.Region;
  row.MajorRegion = where.MajorRegion;
  row.Baseline = in.Baseline;
  row.FullYearForecast = in.Forecast;
  row.Target = in.Target;
  row.Actual = row.ActualYTD = row.Budget = kStagedValueNotAvailable;
  row.CreatedDate = row.UpdatedDate = in.Now;
  row.CreatedBy = row.UpdatedBy = in.User;
  row.IsCurrent = 0;
  row.SourceUID.clear();
  row.Source.clear();
  row.NABaseline = row.NAActual = row.NATarget = row.NABudget = false;
  row.RAG.clear();
  row.RemainingBudget = row.RemainingBudgetOpposite = 0;
  if (!StagedLineHasMonth(in.Line, in.PeriodKey)) return;
  const toolkit::Value* rag = in.Line.Find("RAG" + in.PeriodKey);
  row.RAG = rag && IsPostedText(*rag) ? rag->Str() : std::string();
  if (!in.NumericMonth) return;
  const toolkit::Value actual = in.Line.Get(in.PeriodKey), budget = in.Line.Get("Budget" + in.PeriodKey);
  const bool round = in.MonthDecimals != kTypedPrecision;
  const double a = round ? toolkit::ToFloat64(actual, in.MonthDecimals, toolkit::RoundAuto) : toolkit::ToFloat64(actual);
  const double b = round ? toolkit::ToFloat64(budget, in.MonthDecimals, toolkit::RoundAuto) : toolkit::ToFloat64(budget);
  if (a > 0) row.ActualYTD = a;
  if (b > 0) row.Budget = b;
}

}  // namespace appshared
