// AclController: the routes under /duv-ev/acl/ (access administration and access activity reports). Its
// routes are grouped in layers, each a class of its own: the access page and menus (AclAccessHandlers),
// roles (AclRoleHandlers), users (AclUserHandlers) and the workbook exports (AclExportHandlers).
#pragma once

#include "apps/duv-ev/controllers/acl_export_handlers.h"

namespace duvev::controllers {

class AclController : public AclExportHandlers {
 public:
  using AclExportHandlers::AclExportHandlers;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclController, AclExportHandlers)
};

}  // namespace duvev::controllers
