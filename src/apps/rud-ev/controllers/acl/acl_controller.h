// AclController: the routes under /rud-ev/acl/, the access administration. Its routes are grouped in
// layers, each a class of its own: the configuration page (AclPageHandlers), the menu management
// (AclMenuHandlers), the user management (AclUserHandlers), the role administration (AclRoleHandlers),
// the access activity reports (AclActivityHandlers), the reference lists, login activity workbooks
// and usage details (AclUsageHandlers) and the report workbooks with the action intake
// (AclReportHandlers), each over the one before.
#pragma once

#include "apps/rud-ev/controllers/acl/acl_report_handlers.h"

namespace rudev::controllers {

class AclController : public AclReportHandlers {
 public:
  using AclReportHandlers::AclReportHandlers;
  PXQ_CONTROLLER_INHERITING_HANDLERS(AclController, AclReportHandlers)
};

}  // namespace rudev::controllers
