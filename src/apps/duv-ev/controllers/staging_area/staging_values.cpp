#include "apps/duv-ev/controllers/staging_area/staging_values.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "toolkit/convert.h"
#include "toolkit/types.h"

namespace duvev::controllers::staging {

namespace {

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
    std::lock_guard<std::mutex> lock(ExportClockLock());
    f = ExportClockFunction();
  }
  return f ? f() : toolkit::Time::Now();
}

void SetExportClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(ExportClockLock());
  ExportClockFunction() = std::move(clock);
}

bool IsPostedText(const toolkit::Value& v) {
  return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText;
}

bool IsPostedNumber(const toolkit::Value& v) {
  return v.IsNumber() || (v.IsString() && v.GetSpecial() == toolkit::Special::NumberText);
}

bool IsEmptyText(const toolkit::Value& v) { return IsPostedText(v) && v.Str().empty(); }

bool IsFilledText(const toolkit::Value& v) { return IsPostedText(v) && !v.Str().empty(); }

bool IsEmptyPosted(const toolkit::Value& v) { return v.IsNil() || IsEmptyText(v); }

bool SamePosted(const toolkit::Value& a, const toolkit::Value& b) {
  if (a.IsAbsent() || b.IsAbsent()) return a.IsAbsent() && b.IsAbsent();
  if (IsPostedText(a) || IsPostedText(b)) return IsPostedText(a) && IsPostedText(b) && a.Str() == b.Str();
  if (IsPostedNumber(a) || IsPostedNumber(b))
    return IsPostedNumber(a) && IsPostedNumber(b) && toolkit::ToFloat64(a) == toolkit::ToFloat64(b);
  if (a.Kind() == toolkit::Kind::Bool || b.Kind() == toolkit::Kind::Bool)
    return a.Kind() == b.Kind() && a.Bool() == b.Bool();
  if (a.IsNil() || b.IsNil()) return a.IsNil() && b.IsNil();
  return false;  // lists and objects are never posted in these cells
}

std::string TrimBlanks(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::pair<double, toolkit::Error> ReadDecimal(const std::string& text) {
  auto [n, ok] = toolkit::StringToFloat(text);
  if (!ok || !std::isfinite(n)) return {0, toolkit::Error("The value \"" + text + "\" is not a number")};
  return {n, toolkit::Error()};
}

namespace {

toolkit::Error YearLevelOf(const toolkit::M& row, const char* key, bool abc, double* number, std::string* text) {
  const toolkit::Value v = row.Get(key);
  if (abc) {
    if (!IsPostedText(v)) throw std::runtime_error(std::string("The value of ") + key + " is not a text");
    *text = v.Str();
    *number = kStagedNotAvailable;
    return {};
  }
  *text = kStagedNotAvailableText;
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

toolkit::Error ReadYearLevels(const toolkit::M& row, bool abc, YearLevel* out) {
  if (auto err = YearLevelOf(row, "BaseLine", abc, &out->Baseline, &out->BaselineStr)) return err;
  if (auto err = YearLevelOf(row, "FullYearForecast", abc, &out->Forecast, &out->ForecastStr)) return err;
  return YearLevelOf(row, "Target", abc, &out->Target, &out->TargetStr);
}

}  // namespace duvev::controllers::staging
