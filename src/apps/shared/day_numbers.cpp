#include "apps/shared/day_numbers.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "toolkit/time.h"

namespace appshared {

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

}  // namespace appshared
