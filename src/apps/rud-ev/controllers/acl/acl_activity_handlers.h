// The fourth layer of rud-ev's AclController: the access activity reports of the configuration page's
// login activity section. The login activity list answers a page of the retail users' sessions (users
// holding an "RB_" group in any letter case) with their current names and group titles; the paged lists
// answer the sessions as stored; the session log answers the actions of one session.
//
// Every route passes the session gate and then the Read right of "RBAPPLICATIONAUDITTRAIL" (refused:
// "Access denied", nothing read). Session ids are bearer secrets: only administrators see them; anyone
// else gets each session's "_id" and "id" (and a log row's "SessionID") as a sealed handle for "rud-ev"
// (appshared::SessionHandles), which the session log accepts in the id's place. A filter or sort field
// that is not a stored key of the collection queried gives no condition and no sort key (for
// non-administrators "_id" is none).
#pragma once

#include "apps/rud-ev/controllers/acl/acl_role_handlers.h"

namespace rudev::controllers {

class AclActivityHandlers : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;

  // A grid request with StartDate, FinishDate, LoginID, FullName, Country, Region, UserRoles, Action and
  // Modules: ResultInfo whose Data is {"Data": the page's sessions, "Total": all matches}. A body that
  // does not decode is passed over.
  toolkit::Value GetUserLoginActivityList(wefta::WebContext& k);
  // A grid request without sort: the bare page of the session's "acl_log" rows under the audit record's
  // names, oldest first. A body that does not decode: ResultInfo "Payload Decode Error: ..."; a failed
  // read: the bare error text.
  toolkit::Value GetDetailLogBasedOnSession(wefta::WebContext& k);
  // The paged lists: the bare page of the sessions as stored; Total the matches, or, for the older
  // route, every stored session (a failed count: the bare error text).
  toolkit::Value GetUserLoginActivityList2(wefta::WebContext& k);
  toolkit::Value GetUserLoginActivityList2Old(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclActivityHandlers, AclRoleHandlers,
                   (GetUserLoginActivityList)(GetDetailLogBasedOnSession)(GetUserLoginActivityList2)(
                       GetUserLoginActivityList2Old))
};

}  // namespace rudev::controllers
