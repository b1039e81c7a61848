// The small rules of web-cb's base controller that need no request: the names of the scorecard-year
// collections, rounding, the first Monday and first working day of a month, the page address that the
// rights are looked up by, and the administrator rule. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/shared/role_application.h"

namespace webcb::controllers {

// "cb_", the year, "_" and the base name: SCTableName(2017, "BusinessDriverL1") is "cb_2017_BusinessDriverL1".
std::string SCTableName(int64_t year, std::string_view tableName);

// The largest whole number not above f + 0.5 (2.5 gives 3, -2.5 gives -2).
double Round(double f);
// Round of f * 10^places, divided by 10^places, in double arithmetic (2.675 with 2 places gives 2.68,
// 1.005 gives 1.0).
double RoundPlus(double f, int places);

// The first Monday of month `mn` of `year` (UTC) as the number of its digits year, month, day:
// May 2017 gives 20170501.
int64_t FirstMonday(int year, int mn);

// The first working day of the month given as "YYYY-MM" (a Saturday moves on two days, a Sunday one) as
// the number of its digits: "2017-07" gives 20170703. A text that cannot be read prints its error as a
// line on standard output and stands for 1 January of year 1 (10101).
int64_t FirstWorkDay(std::string_view yearMonth);

// The page address that rights rows are looked up by when no access id is given: the request URI (path
// and query) with blanks trimmed at both ends and "/" + prefix removed where it forms a whole path
// segment (followed by "/", "?" or the end). Without a prefix nothing is removed.
std::string PageAddress(std::string_view requestURI, std::string_view prefix);

// The beginning of web-cb's role ids: a new role is "CB_" and its upper-case name; the store's
// starts-with filters that list web-cb's roles and users ignore letter case, as HoldsWebcbRole does.
inline constexpr const char* kWebcbRolePrefix = appshared::RolePrefix(appshared::Application::WebCb);

// Whether the session's roles make it a user of web-cb: one of them is web-cb's ("CB_", letter case
// ignored, as appshared::RoleBelongsTo tells). Every gate of "a user of web-cb" asks this.
bool HoldsWebcbRole(const std::vector<std::string>& groups);

// The administrator rule: the session's roles hold "CB_ADMIN", or "CB_FINADMIN" with a non-empty
// username (exact element match).
bool IsAdministrator(const std::vector<std::string>& groups, std::string_view username);

// The production administrator: the session's roles hold "CB_PRODADMIN" (exact element match).
bool IsProductionAdministrator(const std::vector<std::string>& groups);

}  // namespace webcb::controllers
