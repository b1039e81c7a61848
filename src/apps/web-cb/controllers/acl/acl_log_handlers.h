// The second layer of web-cb's AclController: the audit entries that the pages send themselves, one
// (SaveLog) or a list (SaveLogArray), each a row of "acl_log" for the signed-in user.
//
// Threads: each request works on its own rows; nothing is shared.
#pragma once

#include "apps/web-cb/controllers/acl/acl_page_handlers.h"

namespace webcb::controllers {

class AclLogHandlers : public AclPageHandlers {
 public:
  using AclPageHandlers::AclPageHandlers;

  // {"NewValue", "OldValue", "Whatchanged", "Do"}: one row; the row (record form) as Data.
  toolkit::Value SaveLog(wefta::WebContext& k);
  // {"LogAction": [entries]}: one row per entry in order; the last row as Data.
  toolkit::Value SaveLogArray(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclLogHandlers, AclPageHandlers, (SaveLog)(SaveLogArray))
};

}  // namespace webcb::controllers
