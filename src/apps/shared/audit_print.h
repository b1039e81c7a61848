// The print forms of the initiative change logs: how a value of a record is written as the old or the
// new text of an audit row. Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "toolkit/time.h"

namespace appshared::initiative {

// The action text of an initiative save's label row by its mode (exact, case-sensitive): "new" "Add New
// Initiative", "copyclone" "Create a Copy Of Initiative", "edit" "Update Initiative", any other "".
std::string SaveActionText(const std::string& mode);

}  // namespace appshared::initiative

namespace appshared::initiative::print {

// Which zone a printed date is read in: UTC, or the zone the time carries (a decoded text keeps its offset).
enum class DateZone { Utc, Own };
// dd-MM-yyyy in UTC or in the time's own zone; the zero date 01-01-0001.
std::string Date(const toolkit::Time& t, DateZone zone = DateZone::Utc);
std::string Cost(double v);                // shortest scientific, capital E: 1.5E+06, 0E+00
std::string Flag(bool v);                  // "YES" / "NO"
std::string Tracked(bool v);               // "YES" / "No"
std::string Joined(const std::vector<std::string>& texts, const std::string& sep);

}  // namespace appshared::initiative::print
