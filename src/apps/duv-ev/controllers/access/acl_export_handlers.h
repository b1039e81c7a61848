// The fourth layer of AclController: the role and user workbook exports into the download folder.
//
// Each export runs behind the failure guard, the session check and the rights gate ("ROLEMANAGEMENT"
// Read for the role exports, "USERMANAGEMENT" Read for the user exports), builds its workbook in memory
// and writes it into the base controller's DownloadPath. A failed read, sheet or write is answered as
// a failure and leaves no file. Time-stamped reports are created under a name of their own (numbered
// when the name is taken), which the answer gives; the daily role report replaces its file atomically.
//
// Threads: each request builds its own workbook; nothing is shared but the base controller's contexts.
#pragma once

#include <string>

#include "apps/duv-ev/controllers/access/acl_user_handlers.h"
#include "toolkit/time.h"

namespace xlsx {
class Workbook;
}

namespace duvev::controllers {

class AclExportHandlers : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;

  // "Role Metrics Report <stamp>.xlsx": every role of duv-ev with its permissions per access item.
  // Answers the file name.
  toolkit::Value ExportXLSRoleManagemet(wefta::WebContext& k);
  // "Report_Role_YYYY_MM_DD.xlsx": one sheet per hosted application (form or query value `AppID`: one
  // application, or all) with the grid of each role's rights. Answers a Result with "Success".
  toolkit::Value ExportRoleReport(wefta::WebContext& k);
  // "User Metrics Report <stamp>.xlsx": the users of duv-ev with their latest login. Answers the file name.
  toolkit::Value ExportXLSUserManagement(wefta::WebContext& k);
  // "User Management Users Report <stamp>.xlsx": the user list of the user page (body: optional `Key`
  // and `Region`). Answers the file name.
  toolkit::Value GetDataXls(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclExportHandlers, AclUserHandlers,
                   (ExportXLSRoleManagemet)(ExportRoleReport)(ExportXLSUserManagement)(GetDataXls))

 protected:
  // Saves the workbook as "<title> <stamp>.xlsx" under a name of its own (SaveReportExclusive) and
  // answers the name written; a failed save is logged under the route's name and answered as a failure.
  // The signed-in user of k owns the file.
  toolkit::Value AnswerStampedReport(wefta::WebContext& k, const xlsx::Workbook& book, const std::string& title,
                                     const toolkit::Time& stamp, const char* route) const;
};

}  // namespace duvev::controllers
