/*
 * Turns save modes, dates, costs and flags into the texts of the change log, each function
 * depending on its arguments alone.
 */
#include "apps/shared/audit_print.h"

#include <charconv>
#include <cstdio>

namespace appshared::initiative {

std::string SaveActionText(const std::string& mode) {
  if (mode == "new") return "Add New Initiative";
  if (mode == "copyclone") return "Create a Copy Of Initiative";
  if (mode == "edit") return "Update Initiative";
  return "";
}

}  // namespace appshared::initiative

namespace appshared::initiative::print {

std::string Date(const toolkit::Time& t, DateZone zone) {
  // The zone can change the day: 00:30 on 2 March at +02:00 prints as 01-03 in UTC and as 02-03 in
  // its own zone.
  toolkit::CivilTime c = (zone == DateZone::Utc ? t.UTC() : t).Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", c.day, c.month, c.year);
  return buf;
}

std::string Cost(double v) {
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double, so
  // 1500000 becomes "1.5e+06".
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string Flag(bool v) { return v ? "YES" : "NO"; }
std::string Tracked(bool v) { return v ? "YES" : "No"; }

std::string Joined(const std::vector<std::string>& texts, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) s += sep;
    s += texts[i];
  }
  return s;
}

}  // namespace appshared::initiative::print
