// How the metric validation routes read the values the page posts back in its grid rows: texts and
// numbers as the JSON reader gives them, the year-level values of a row, and the not-available
// markers of staged rows. Pure functions; safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "apps/shared/staged_values.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers::staging {

inline constexpr double kStagedNotAvailable = 130895111188;
inline constexpr const char* kStagedNotAvailableText = "___NOT_AVAILABLE___";

// The posted-value rules (the applications' shared rules).
using appshared::IsEmptyPosted;
using appshared::IsEmptyText;
using appshared::IsFilledText;
using appshared::IsPostedNumber;
using appshared::IsPostedText;
using appshared::ReadDecimal;
using appshared::SamePosted;
using appshared::TrimBlanks;

// The year-level values of one grid row ("BaseLine", "FullYearForecast", "Target"), each as a number
// and a text.
struct YearLevel {
  double Baseline = kStagedNotAvailable, Forecast = kStagedNotAvailable, Target = kStagedNotAvailable;
  std::string BaselineStr = kStagedNotAvailableText, ForecastStr = kStagedNotAvailableText,
              TargetStr = kStagedNotAvailableText;
};
// "ABC": the posted texts unchanged and the numbers not available; otherwise a text trimmed (empty: not
// available; a text that is no number: the error) or a number unchanged, the texts not available. A
// value of another kind (or, for "ABC", not a text) throws: the route's failure guard answers it.
toolkit::Error ReadYearLevels(const toolkit::M& row, bool abc, YearLevel* out);

}  // namespace duvev::controllers::staging

namespace duvev::controllers::staging {

// The clock of the exports (the current year without a range, the time in file names); the machine's
// clock unless a test sets another (an empty function restores it).
toolkit::Time ExportNow();
void SetExportClock(std::function<toolkit::Time()> clock);

}  // namespace duvev::controllers::staging
