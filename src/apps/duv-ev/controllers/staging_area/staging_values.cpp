/*
 * Reads the three year levels of a posted grid row into numbers and texts, and supplies the time
 * used for exports. The level reader goes through one helper for each key and stops at the first
 * error. The clock is process-wide state behind a mutex and can be replaced while other threads
 * read it.
 */
#include "apps/duv-ev/controllers/staging_area/staging_values.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "toolkit/convert.h"
#include "toolkit/types.h"

namespace duvev::controllers::staging {

namespace {

// Kept inside functions so that lock and clock are built on first use, whatever the order of
// static initialization.
std::mutex& ExportClockLock() {
  static std::mutex m;
  return m;
}
std::function<toolkit::Time()>& ExportClockFunction() {
  static std::function<toolkit::Time()> f;
  return f;
}

}  // namespace

toolkit::Time ExportNow() {
  std::function<toolkit::Time()> f;
  {
    // The clock is copied under the lock and called after it is released, so a clock that itself
    // calls SetExportClock does not deadlock.
    std::lock_guard<std::mutex> lock(ExportClockLock());
    f = ExportClockFunction();
  }
  return f ? f() : toolkit::Time::Now();
}

void SetExportClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(ExportClockLock());
  ExportClockFunction() = std::move(clock);
}

namespace {

toolkit::Error YearLevelOf(const toolkit::M& row, const char* key, bool abc, double* number, std::string* text) {
  const toolkit::Value v = row.Get(key);
  // An "ABC" level is kept exactly as posted, blanks included, and its number is always the
  // not-available one.
  if (abc) {
    if (!IsPostedText(v)) throw std::runtime_error(std::string("The value of ") + key + " is not a text");
    *text = v.Str();
    *number = kStagedNotAvailable;
    return {};
  }
  *text = kStagedNotAvailableText;
  // Both "12.5" and 12.5 give the number 12.5, and a blank text gives the not-available one. An
  // unreadable text returns an error, while a value of any other type throws.
  if (IsPostedText(v)) {
    const std::string t = TrimBlanks(v.Str());
    if (t.empty()) {
      *number = kStagedNotAvailable;
      return {};
    }
    auto [n, err] = ReadDecimal(t);
    if (err) return err;
    *number = n;
    return {};
  }
  if (!IsPostedNumber(v)) throw std::runtime_error(std::string("The value of ") + key + " is neither a number nor a text");
  *number = toolkit::ToFloat64(v);
  return {};
}

}  // namespace

// On an error the levels read before it are already in out, so callers must not use it then.
toolkit::Error ReadYearLevels(const toolkit::M& row, bool abc, YearLevel* out) {
  if (auto err = YearLevelOf(row, "BaseLine", abc, &out->Baseline, &out->BaselineStr)) return err;
  if (auto err = YearLevelOf(row, "FullYearForecast", abc, &out->Forecast, &out->ForecastStr)) return err;
  return YearLevelOf(row, "Target", abc, &out->Target, &out->TargetStr);
}

}  // namespace duvev::controllers::staging
