/*
 * Supplies the base controller's stateless rules. Table names are built here, calendar, rounding
 * and address work is forwarded to appshared, and the role checks look through the session's
 * groups. HoldsWebcbRole ignores letter case while the administrator checks compare whole strings,
 * so "cb_admin" passes the first and fails the others.
 */
#include "apps/web-cb/controllers/base/base_helpers.h"

#include <algorithm>

#include "apps/shared/day_numbers.h"
#include "apps/shared/page_address.h"
#include "apps/shared/rounding.h"

namespace webcb::controllers {

std::string SCTableName(int64_t year, std::string_view tableName) {
  // The year is neither padded nor range-checked: year 0 gives "cb_0_" and the name.
  return "cb_" + std::to_string(year) + "_" + std::string(tableName);
}

double Round(double f) { return appshared::Round(f); }

double RoundPlus(double f, int places) { return appshared::RoundPlus(f, places); }

int64_t FirstMonday(int year, int mn) { return appshared::FirstMonday(year, mn); }

int64_t FirstWorkDay(std::string_view yearMonth) { return appshared::FirstWorkDay(yearMonth); }

std::string PageAddress(std::string_view requestURI, std::string_view prefix) {
  return appshared::PageAddress(requestURI, prefix);
}

bool HoldsWebcbRole(const std::vector<std::string>& groups) {
  return appshared::RoleScope::Whole(appshared::Application::WebCb).HoldsAny(groups);
}

bool IsAdministrator(const std::vector<std::string>& groups, std::string_view username) {
  const auto holds = [&](std::string_view role) { return std::find(groups.begin(), groups.end(), role) != groups.end(); };
  // With an empty username only CB_ADMIN can pass; empty groups give false.
  return holds("CB_ADMIN") || (holds("CB_FINADMIN") && !username.empty());
}

bool IsProductionAdministrator(const std::vector<std::string>& groups) {
  return std::find(groups.begin(), groups.end(), "CB_PRODADMIN") != groups.end();
}

}  // namespace webcb::controllers
