// AclController: the routes under /duv-ev/acl/ (access administration and access activity reports). Its
// routes are grouped in layers, each a class of its own: the access page and menus (AclAccessHandlers),
// roles (AclRoleHandlers), users (AclUserHandlers), the workbook exports (AclExportHandlers) and the
// access activity reports (AclReportHandlers).
#pragma once

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"

namespace duvev::controllers {

class AclController : public AclReportHandlers {
 public:
  using AclReportHandlers::AclReportHandlers;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclController, AclReportHandlers)
};

}  // namespace duvev::controllers
