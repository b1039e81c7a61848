/*
 * Helpers for saving posted metric grid lines: they classify and compare posted cells, decide
 * whether a month changed, place a new row geographically and pick reference budgets. The cell
 * comparisons all build on the text and number tests at the top, which keep typed text apart from
 * numbers held as strings.
 */
#include "apps/shared/staged_values.h"

#include <cmath>
#include <set>

#include "toolkit/convert.h"
#include "toolkit/types.h"

namespace appshared {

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
  // The order of the tests matters: each kind is settled before the next is looked at. An absent
  // cell differs from a null one, and the text "5" differs from the number 5, while 5 and 5.0 are
  // equal.
  if (a.IsAbsent() || b.IsAbsent()) return a.IsAbsent() && b.IsAbsent();
  if (IsPostedText(a) || IsPostedText(b)) return IsPostedText(a) && IsPostedText(b) && a.Str() == b.Str();
  if (IsPostedNumber(a) || IsPostedNumber(b))
    return IsPostedNumber(a) && IsPostedNumber(b) && toolkit::ToFloat64(a) == toolkit::ToFloat64(b);
  if (a.Kind() == toolkit::Kind::Bool || b.Kind() == toolkit::Kind::Bool)
    return a.Kind() == b.Kind() && a.Bool() == b.Bool();
  if (a.IsNil() || b.IsNil()) return a.IsNil() && b.IsNil();
  return false;  // lists and objects are never posted in these cells
}

std::pair<double, toolkit::Error> ReadDecimal(const std::string& text) {
  auto [n, ok] = toolkit::StringToFloat(text);
  // The finite test also refuses infinities and NaN, should the parser accept them.
  if (!ok || !std::isfinite(n)) return {0, toolkit::Error("The value \"" + text + "\" is not a number")};
  return {n, toolkit::Error()};
}

std::pair<toolkit::Time, toolkit::Time> SaveBounds(const PeriodRange& range) {
  return {toolkit::Time::Date(range.Year, range.First, 1), toolkit::Time::Date(range.Year, range.Last, 31)};
}

std::vector<toolkit::Time> RemoveDuplicateMonths(const std::vector<toolkit::Time>& months) {
  std::vector<toolkit::Time> out;
  // Keyed by instant, so one moment given in two zones counts once; the first is kept, in the
  // order given.
  std::set<std::pair<int64_t, int32_t>> seen;
  for (const auto& d : months)
    if (seen.insert({d.UnixSec(), d.Nanos()}).second) out.push_back(d);
  return out;
}

bool UnchangedGridMonth(const toolkit::M& g, const std::string& p) {
  // The three year cells must be present as empty texts; a null or absent one makes the month
  // count as changed.
  return SamePosted(g.Get("PrevBudget" + p), g.Get("Budget" + p)) && SamePosted(g.Get("Prev" + p), g.Get(p)) &&
         SamePosted(g.Get("PrevRAG" + p), g.Get("RAG" + p)) && IsEmptyText(g.Get("BaseLine")) &&
         IsEmptyText(g.Get("FullYearForecast")) && IsEmptyText(g.Get("Target"));
}

NewRowPlace NewNewRowPlace(const std::string& code, const std::string& name,
                             const std::map<std::string, std::string>& regionOf,
                             const std::map<std::string, std::string>& majorRegionOf) {
  if (code == "GLOBAL") return {"GLOBAL", "GLOBAL", "GLOBAL"};
  auto region = regionOf.find(name);
  // The maps are keyed by country name, not code. An empty region counts as unknown, but a missing
  // major region only leaves that field empty.
  if (region != regionOf.end() && !region->second.empty()) {
    auto major = majorRegionOf.find(name);
    return {name, region->second, major != majorRegionOf.end() ? major->second : std::string()};
  }
  return {code, code, code};
}

std::vector<double> ReferenceBudgets(const std::vector<std::string>& codes, const std::vector<const double*>& budgets,
                                     bool newerUseZero) {
  std::vector<double> out(codes.size(), 0);
  size_t i = 0;
  while (i < codes.size()) {
    // Only neighbouring equal codes form a group, so the input must be grouped by code. For codes
    // A, A, A, B and budgets null, 5, 7, null the result is 5, 5, 5, 0, or 0, 5, 5, 0 with
    // newerUseZero.
    size_t end = i;
    while (end < codes.size() && codes[end] == codes[i]) ++end;
    double latest = 0;
    size_t at = end;
    for (size_t j = i; j < end; ++j)
      if (budgets[j]) {
        latest = *budgets[j];
        at = j;
        break;
      }
    for (size_t j = i; j < end; ++j) out[j] = newerUseZero && j < at ? 0 : latest;
    i = end;
  }
  return out;
}

}  // namespace appshared
