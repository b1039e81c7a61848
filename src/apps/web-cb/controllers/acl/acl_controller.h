// AclController: the routes under /web-cb/acl/. Its routes are grouped in layers, each a class of its
// own: the configuration page and the cipher tool (AclPageHandlers), the client action logs
// (AclLogHandlers), the menu administration (AclMenuHandlers), the access activity reports
// (AclActivityHandlers), the role administration (AclRoleHandlers), the user administration
// (AclUserHandlers) and the user metrics, role metrics and audit-trail workbooks (AclReportHandlers).
#pragma once

#include "apps/web-cb/controllers/acl/acl_report_handlers.h"

namespace webcb::controllers {

class AclController : public AclReportHandlers {
 public:
  using AclReportHandlers::AclReportHandlers;
  WEBCB_CONTROLLER_INHERITING_HANDLERS(AclController, AclReportHandlers)
};

}  // namespace webcb::controllers
