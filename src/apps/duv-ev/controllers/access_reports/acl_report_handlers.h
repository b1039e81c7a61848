// The fifth layer of AclController: the access activity reports (login sessions of the application's
// users and the lists that fill the report's filter pickers).
//
// Every route runs behind the failure guard and the session check, answers JSON and passes the rights
// gate of its report section ("APPLICATIONAUDITTRAIL" Read for the login activity); without a page key
// only an administrator passes. The grids' requests are translated by activity_grid.h, and every client
// field name is checked against the stored keys of the collection queried before the query runs.
//
// Session ids are login tokens: they are answered to administrators of the key's application only. For
// anyone else the rows carry the sealed session handle (apps/shared/session_handles.h) in their "_id"
// and "id", which the per-session routes accept in place of the id.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/acl_export_handlers.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class AclReportHandlers : public AclExportHandlers {
 public:
  using AclExportHandlers::AclExportHandlers;

  // Body: the activity grid request. One page of the sessions of the key's application's users (all of
  // duv-ev without a key) in the ResultInfo envelope: {Data, Total}, each row with the user's current
  // full name.
  toolkit::Value GetUserLoginActivityList(wefta::WebContext& k);
  // Body: paging, Filter (positional form) and Sort. The bare page {Data, Total} of the sessions of
  // duv-ev's users (of the key's application's users for anyone but an administrator), rows as stored.
  toolkit::Value GetUserLoginActivityList2(wefta::WebContext& k);
  // Body: optional Key. The lists of the login activity's pickers: LoginActivity, CountryList,
  // LoginIDList, FullNameList, UserRolesList, ActionList, ModuleList.
  toolkit::Value GetUserLoginActivityReferences(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclReportHandlers, AclExportHandlers,
                   (GetUserLoginActivityList)(GetUserLoginActivityList2)(GetUserLoginActivityReferences))

 protected:
  // Whether the requester may see session ids: an administrator of the key's application (of duv-ev
  // without one).
  bool SeesSessionIDs(wefta::WebContext& k, const std::string& appID) const;
  // Puts the sealed handle of each row's session id (under `idKey`) into `idKey` and the other keys
  // named; an administrator's rows stay as they are. The sealing's error.
  toolkit::Error SealSessionIDs(std::vector<toolkit::M>* rows, const std::string& idKey,
                                const std::vector<std::string>& alsoKeys) const;
  // The login ids of the "acl_users" records whose groups start with the prefix (any letter case),
  // with the records themselves.
  std::pair<std::vector<toolkit::M>, toolkit::Error> UsersInScope(const std::string& prefix,
                                                                  const std::vector<std::string>& select) const;
};

}  // namespace duvev::controllers
