// The reads behind the business applications' user metrics, role metrics and audit-trail reports, and
// the cells they derive from them: the application's accounts with their latest log-ins and the titles
// of their groups, its roles with their rights rows, and the account changes of a range of days. Each
// application passes its role prefix (and any further conditions); writing the workbook, its texts and
// its answers stay with it.
//
// Functions over their arguments, the store and the download folder; safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/report_workbook.h"
#include "apps/shared/result_info.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// A failed read of a report: what could not be read ("accounts", "log-ins", "roles", "rights of the
// roles", "account changes") and the store's error.
struct ReportReadFailure {
  std::string what;
  toolkit::Error err;
  explicit operator bool() const { return static_cast<bool>(err); }
};

// The accounts of the user metrics: the "acl_users" records with a group that starts with the prefix
// (any letter case), in the store's order; the latest "logintime" of each (one grouped read); the titles
// of every group they list, whatever its application (one read).
struct MetricsAccounts {
  std::vector<toolkit::M> accounts;
  std::map<std::string, toolkit::Value> latest;
  std::map<std::string, std::string> titles;

  // The title of the last listed group that names a stored one (a group not found keeps the title found
  // before it); "" when none does.
  std::string RoleTitle(const toolkit::M& account) const;
  // The day of the account's latest log-in in the server's zone, month first ("03/08/2019"; the zero
  // time, for a time that cannot be read, "01/01/0001"); nothing when it has no log row.
  std::optional<std::string> LastLoginDay(const toolkit::M& account) const;
};
std::pair<MetricsAccounts, ReportReadFailure> ReadMetricsAccounts(const dalven::ConnectionPtr& acl,
                                                                  const std::string& rolePrefix);

// The roles of the role metrics: the "acl_groups" records whose "_id" starts with the prefix (any letter
// case), in the store's order, and their rights rows ("acl_accessibility", one read) by role id, each
// role's in the store's natural order.
struct MetricsRoles {
  std::vector<toolkit::M> roles;
  std::map<std::string, std::vector<toolkit::M>> rights;

  // The permission text of the role's rights rows, each titled by its "title" (PermissionLine).
  std::string Permissions(const toolkit::M& role, std::span<const PermissionScope> scopes) const;
};
std::pair<MetricsRoles, ReportReadFailure> ReadMetricsRoles(const dalven::ConnectionPtr& acl,
                                                            const std::string& rolePrefix);

// The account changes ("acl_useraudittrail") from midnight UTC of the first day up to and including
// midnight UTC after the last one (ReportDay of the two "YYYYMMDD" texts: an unreadable first day sets
// no lower bound, an unreadable last day ends on 2 January of year 1), under the further conditions, in
// the store's order.
std::pair<std::vector<toolkit::M>, ReportReadFailure> ReadAccountChanges(const dalven::ConnectionPtr& acl,
                                                                         const std::string& firstDay,
                                                                         const std::string& lastDay,
                                                                         const dalven::Filters& more = {});
// The date ("06/10/2020") and time ("08:00:00") cells of a stored change time in the server's zone; two
// empty cells for a value that is no time.
std::pair<std::string, std::string> ChangeMoment(const toolkit::Value& at);

// How a stored change's values become cells: texts only (anything else an empty cell), or any value in
// its text form.
enum class ChangeCells { TextsOnly, AnyAsText };

// The audit-trail report's sheet: the heading of the application and user, then a row a change (date and
// time by ChangeMoment, the changing user, the login id changed, the type, the field, the old and the new
// value); the first failed write.
toolkit::Error WriteAuditTrailSheet(ReportWorkbook& report, const std::string& application, const std::string& user,
                                    const std::vector<toolkit::M>& changes, ChangeCells cells);

// Where a report's failures are logged (the application's standard log).
using ReportLog = std::function<void(const std::string&)>;

// The answer to a failed read: the store's text logged under the report's name, the answer naming what
// could not be read ("The accounts could not be read").
ResultInfo ReportReadAnswer(const std::string& report, const ReportReadFailure& failed, const ReportLog& log);

// Saves the report into the folder under its stamped name (the local time; a free one when taken) for
// the owner and answers the name written as Data; a failed save is logged and answered "The report
// could not be saved in the download folder", leaving no file. With `makeFolder` the folder is made
// first when missing (one level deep: a folder whose parent is missing is not made).
ResultInfo SaveMetricsReport(const ReportWorkbook& report, const std::string& folder, const std::string& owner,
                             bool makeFolder, const ReportLog& log);

}  // namespace appshared
