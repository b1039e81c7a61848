// The third layer of AclController: the administration of the access-control users of duv-ev and of
// its hosted applications (lists, reads, the user page's reference lists, removal) and the user save
// with its per-field audit.
//
// Every route answers JSON in the ResultInfo envelope behind the failure guard and the session check,
// and passes the rights gate of "USERMANAGEMENT" (Read for the lists, reads and references, Create or
// Update by the save's mode, Delete for the removal); administrator roles, and the user records holding
// one, are given, changed and removed by administrators ("Root") only. No answer carries a stored
// password: the key "password" of a stored user document and `Password` of a user record are removed
// from every user answered.
//
// Threads: the routes keep no state; concurrent requests share the base controller's contexts and are
// not coordinated (the later write of a record wins).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/access/acl_role_handlers.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class AclUserHandlers : public AclRoleHandlers {
 public:
  using AclRoleHandlers::AclRoleHandlers;

  // Body: optional `Key`. The users of the key's application (or of duv-ev as a whole without a key),
  // one row per user and group with "groups" replaced by the matching group documents, ordered by
  // first name, last name and full name.
  toolkit::Value GetUserList(wefta::WebContext& k);
  // Body: optional `Key`. The same users as rows of "_id", "loginid" and "fullname" only.
  toolkit::Value GetRedactedUserList(wefta::WebContext& k);
  // Body: `UserId`, optional `Key`. The first user of the login id (of the key's application).
  toolkit::Value GetUserbyUserId(wefta::WebContext& k);
  // Body: `Id`. The user of that id.
  toolkit::Value GetUser(wefta::WebContext& k);
  // Body: optional `Key`. The reference lists of the user page.
  toolkit::Value GetUserManagementReferences(wefta::WebContext& k);
  // Body: `Id`. Removes that one user record and answers it (without its "SS_" groups); a record holding a
  // role of another application (web-cb's, the portal's) is refused and stays.
  toolkit::Value RemoveUser(wefta::WebContext& k);
  // Body: `Mode`, `Data` (a user), `PreviousGroup`, `Key`. Creates or changes a user record of the
  // application concerned, with one audit-trail and one audit-log row per changed field. Only duv-ev's
  // roles (and the productivity group) are given; a record's roles of other applications stay as stored,
  // and on such a record the password, login id, e-mail, state and login type are not changed (refused,
  // nothing stored).
  toolkit::Value SaveUser(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclUserHandlers, AclRoleHandlers,
                   (GetUserList)(GetRedactedUserList)(GetUserbyUserId)(GetUser)(GetUserManagementReferences)(
                       RemoveUser)(SaveUser))

 protected:
  // The user filter of the lists and of the user exports: with a key, a group starting with "SS_APP_",
  // the application id and "_"; without, a group equal to "SS_ADMIN" or starting with "SS" (starts
  // with: the data layer's case-insensitive filter, which matches any element of a list).
  static dalven::FilterPtr UserFilter(bool withKey, const std::string& appID);
  // The rows of the user list's aggregation (with or without its sort stage), "password" removed.
  std::pair<std::vector<toolkit::M>, toolkit::Error> UserListRows(const dalven::FilterPtr& filter,
                                                                  bool sorted) const;
  // Removes the stored password from a user document or a user record's JSON form.
  static void DropPassword(toolkit::M& user);
  // The first user document the filters select, without its password, in the ResultInfo envelope; the
  // read's error (none found included) as a failure.
  toolkit::Value AnswerFirstUser(const dalven::Filters& filters) const;
  // The first of the groups whose role is an administrator role ("ispartofadmin"); empty when none is.
  // The read's error when a role cannot be read.
  std::pair<std::string, toolkit::Error> AdministratorRole(const std::vector<std::string>& groups) const;
  // Whether the signed-in user's current role (of the application, when given) is an administrator role.
  bool IsAdministrator(wefta::WebContext& k, const std::string& appID) const;
};

}  // namespace duvev::controllers
