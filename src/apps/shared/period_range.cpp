#include "apps/shared/period_range.h"

#include <cctype>
#include <utility>

namespace appshared {

namespace {

constexpr const char* kPeriodMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Year and month of six year-month digits; {1, 1} for anything else.
std::pair<int, int> YearMonthOf(const std::string& s) {
  if (s.size() != 6) return {1, 1};
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return {1, 1};
  const int year = std::stoi(s.substr(0, 4)), month = std::stoi(s.substr(4, 2));
  if (year < 1 || month < 1 || month > 12) return {1, 1};
  return {year, month};
}

std::string LowerPeriodText(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

PeriodRange RangeOf(const std::string& to, const std::string& from, int64_t scYear) {
  PeriodRange r;
  if (!to.empty()) {
    auto [y, m] = YearMonthOf(to);
    r.Year = y;
    r.Last = m;
    r.First = from.empty() ? 1 : YearMonthOf(from).second;
  } else if (!from.empty()) {
    auto [y, m] = YearMonthOf(from);
    r.Year = y;
    r.First = m;
    r.Last = 12;
  } else {
    r.Year = int(scYear);
    r.First = 1;
    r.Last = 12;
  }
  return r;
}

bool MetricPasses(const std::string& id, const std::string& heading, const std::string& bmid,
                  const std::string& search) {
  if (!bmid.empty() && bmid != id) return false;
  if (search.empty() || !bmid.empty()) return true;
  return LowerPeriodText(heading).find(LowerPeriodText(search)) != std::string::npos;
}

std::string PeriodKey(int year, int month) {
  return std::string(kPeriodMonthNames[month - 1]) + std::to_string(year);
}

std::string PeriodTitle(int year, int month) {
  return std::string(kPeriodMonthNames[month - 1]) + "-" + std::to_string(year);
}

}  // namespace appshared
