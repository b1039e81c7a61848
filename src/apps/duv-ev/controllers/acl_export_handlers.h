// The fourth layer of AclController: the role and user workbook exports.
#pragma once

#include "apps/duv-ev/controllers/acl_user_handlers.h"

namespace duvev::controllers {

class AclExportHandlers : public AclUserHandlers {
 public:
  using AclUserHandlers::AclUserHandlers;
  DUVEV_CONTROLLER_INHERITING_HANDLERS(AclExportHandlers, AclUserHandlers)
};

}  // namespace duvev::controllers
