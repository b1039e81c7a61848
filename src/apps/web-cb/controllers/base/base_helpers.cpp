#include "apps/web-cb/controllers/base/base_helpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "toolkit/time.h"

namespace webcb::controllers {

namespace {

// Day of the week of a civil date, Sunday 0 to Saturday 6.
int WeekdayOf(int64_t year, unsigned month, unsigned day) {
  const int64_t days = toolkit::DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string TwoDigits(int64_t n) { return n >= 0 && n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

int64_t DateDigits(int64_t year, int64_t month, int64_t day) {
  return std::stoll(std::to_string(year) + TwoDigits(month) + TwoDigits(day));
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string SCTableName(int64_t year, std::string_view tableName) {
  return "cb_" + std::to_string(year) + "_" + std::string(tableName);
}

double Round(double f) { return std::floor(f + 0.5); }

double RoundPlus(double f, int places) {
  const double shift = std::pow(10.0, places);
  return Round(f * shift) / shift;
}

int64_t FirstMonday(int year, int mn) {
  const toolkit::Time first = toolkit::Time::Date(year, mn, 1);
  const int w = WeekdayOf(first.Year(), static_cast<unsigned>(first.Month()), 1);
  const int day = ((8 - w) % 7) + 1;
  return DateDigits(year, mn, day);
}

int64_t FirstWorkDay(std::string_view yearMonth) {
  int64_t year = 1;
  unsigned month = 1;
  const std::string text = std::string(yearMonth) + "-01";
  const bool readable = yearMonth.size() == 7 && yearMonth[4] == '-' && AllDigits(yearMonth.substr(0, 4)) &&
                        AllDigits(yearMonth.substr(5, 2)) &&
                        toolkit::IsValidDate(std::stoi(std::string(yearMonth.substr(0, 4))),
                                             std::stoi(std::string(yearMonth.substr(5, 2))), 1);
  if (readable) {
    year = std::stoll(std::string(yearMonth.substr(0, 4)));
    month = static_cast<unsigned>(std::stoi(std::string(yearMonth.substr(5, 2))));
  } else {
    std::cout << "cannot read \"" << text << "\" as a date of the form YYYY-MM-DD" << std::endl;
  }
  const int w = WeekdayOf(year, month, 1);
  const unsigned day = w == 6 ? 3 : w == 0 ? 2 : 1;
  return DateDigits(year, month, day);
}

std::string PageAddress(std::string_view requestURI, std::string_view prefix) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  size_t b = 0, e = requestURI.size();
  while (b < e && blank(requestURI[b])) ++b;
  while (e > b && blank(requestURI[e - 1])) --e;
  std::string uri(requestURI.substr(b, e - b));
  if (prefix.empty()) return uri;
  const std::string segment = "/" + std::string(prefix);
  std::string out;
  size_t at = 0;
  while (at < uri.size()) {
    // Only the path is rewritten; the query is kept as it is.
    if (uri[at] == '?') {
      out.append(uri, at, std::string::npos);
      break;
    }
    if (uri.compare(at, segment.size(), segment) == 0) {
      const size_t after = at + segment.size();
      if (after == uri.size() || uri[after] == '/' || uri[after] == '?') {
        at = after;
        continue;
      }
    }
    out.push_back(uri[at]);
    ++at;
  }
  return out;
}

bool HoldsWebcbRole(const std::vector<std::string>& groups) {
  return appshared::RoleScope::Whole(appshared::Application::WebCb).HoldsAny(groups);
}

bool IsAdministrator(const std::vector<std::string>& groups, std::string_view username) {
  const auto holds = [&](std::string_view role) { return std::find(groups.begin(), groups.end(), role) != groups.end(); };
  return holds("CB_ADMIN") || (holds("CB_FINADMIN") && !username.empty());
}

bool IsProductionAdministrator(const std::vector<std::string>& groups) {
  return std::find(groups.begin(), groups.end(), "CB_PRODADMIN") != groups.end();
}

}  // namespace webcb::controllers
