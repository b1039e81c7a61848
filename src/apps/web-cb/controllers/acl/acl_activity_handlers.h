// The fourth layer of web-cb's AclController: the access activity reports over the access-control
// database: the application usage grid and its workbook, the two login activity lists and the lists
// of the login activity's pickers.
//
// Every route runs behind the failure guard and the session gate (LoadBase: without an active session
// the failure envelope is the body of the redirect), answers JSON and passes the rights gate of its
// section before anything is read: Read on "APPLICATIONUSAGEDETAILS" for the usage routes, Read on
// "APPLICATIONAUDITTRAIL" for the login activity. The grid requests are translated by the shared
// activity grid (apps/shared/activity_grid.h); every client field name is checked against the stored
// keys of the collection queried before the query runs.
//
// Session ids are login tokens: an administrator (IsAdministrator) receives them; anyone else receives
// the sealed session handle (apps/shared/session_handles.h) in the session rows' "_id" and "id" and in
// the audit rows' "sessionid", and a condition on "sessionid" takes such a handle.
//
// Threads: the routes keep no state; requests share the base controller's contexts only.
#pragma once

#include "apps/web-cb/controllers/acl/acl_menu_handlers.h"

namespace webcb::controllers {

class AclActivityHandlers : public AclMenuHandlers {
 public:
  using AclMenuHandlers::AclMenuHandlers;

  // Body: the grid request. One page of "acl_log" (every application's records), newest first by
  // default, in the ResultInfo envelope: {Data, Total}.
  toolkit::Value GetAppUsageDetails(wefta::WebContext& k);
  // The same selection, every match, as the workbook "Application Usage Details <stamp>.xlsx" in the
  // download folder (a name of its own; a failed save is a failure and leaves no file); its name as
  // Data.
  toolkit::Value GetAppUsageDetailsXLS(wefta::WebContext& k);
  // Body: the grid request. One page of the sessions of the application's users ("CB_" roles),
  // newest first by default, in the ResultInfo envelope: {Data, Total}.
  toolkit::Value GetUserLoginActivityList(wefta::WebContext& k);
  // Body: paging, Filter (one or two entries by position) and Sort. The bare page {Data, Total} of the
  // same sessions; failures in the ResultInfo envelope.
  toolkit::Value GetUserLoginActivityList2(wefta::WebContext& k);
  // The lists of the login activity's pickers: LoginActivity (a blank session), CountryList,
  // LoginIDList, FullNameList, UserRolesList, ActionList (web-cb's actions), ModuleList.
  toolkit::Value GetUserLoginActivityReferences(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclActivityHandlers, AclMenuHandlers,
                   (GetAppUsageDetails)(GetAppUsageDetailsXLS)(GetUserLoginActivityList)(GetUserLoginActivityList2)(
                       GetUserLoginActivityReferences))
};

}  // namespace webcb::controllers
