// AclSysAdminController: the routes under /rud-ev/aclsysadmin/, the system administration of the access
// control's own records through its first version: users, menu items ("access"), groups and sessions,
// listed, saved and deleted, and the password-reset mail sent to a user by an administrator.
//
// Only administrators (BaseController::IsAdministrator: a rud-ev role that is part of the
// administration) reach any of it, whatever rights a role holds: the routes set passwords and the page
// lists live session ids. Every data route passes the session gate (LoadBase) and then the
// administrator rule (appshared::sysadmin::AdminGate), and answers a refusal in its own failure form
// ("Session is not active", "Access denied") having read and changed nothing; the page shows its
// refusal to anyone else.
//
// Answers come in the three forms of the administration: a ResultInfo, the result map of CreateResult
// and, for the reset mail, {"message", "success"}; the three group routes answer a body that does not
// decode with the decoder's text alone.
//
// Only rud-ev's records are changed here: users whose every group is a rud-ev role (saved, given a
// password, deleted), rud-ev's roles ("RB_") granting rud-ev's menu items, and rud-ev's menu items
// (ids beginning with "RB"); a record of another application is refused and stays. A saved user is a
// basic-login user with the payload's fields and no grants of its own; a saved menu item or group keeps
// what the payload does not carry. Passwords are set through the access control (its salted slow form)
// and no list or printed line holds a password or hash. Deleting a user ends its open sessions.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class AclSysAdminController : public AppController {
 public:
  using AppController::AppController;

  // The page with its six parts ("aclsysadmin/…") and the dashboard's include files.
  toolkit::Value Default(wefta::WebContext& k);

  // Body {"_id", "loginid", "fullname", "email", "enable", "groups", "password", "oldpassword"}: stores
  // the user (a new 13-character id without "_id"), then sets the password when it is given and differs
  // from "oldpassword". CreateResult "Insert Success" holding the ResultInfo, or a failing ResultInfo.
  toolkit::Value SaveDataUser(wefta::WebContext& k);
  // Body {"userid"}: deletes the user and ends its sessions. ResultInfo "Delete data user".
  toolkit::Value DeleteDataUser(wefta::WebContext& k);
  // Body {"email", "baseurl"}: the user's own reset mail, sent for it.
  toolkit::Value ResetPasswordByAdmin(wefta::WebContext& k);
  // Body {"userid"} (optional): the users, all or the one of that id, as stored without the password.
  toolkit::Value GetDataUser(wefta::WebContext& k);
  // rud-ev's menu items ("RB…"), its groups and its sessions (newest first) as stored.
  toolkit::Value GetDataAccess(wefta::WebContext& k);
  toolkit::Value GetDataGroup(wefta::WebContext& k);
  toolkit::Value GetDataSession(wefta::WebContext& k);
  // Body {"ID", "Title", "ParentId", "Url", "Index", "Group1", "Enable"}: stores one menu item.
  toolkit::Value SaveMenu(wefta::WebContext& k);
  // Body {"Id"}: deletes one menu item. ResultInfo "Delete data Menu".
  toolkit::Value DeleteDataMenu(wefta::WebContext& k);
  // Body {"Id", "Name", "listRole", "valueEnable"}: stores one group with a full grant (15) for every
  // piece of "listRole" after its first comma.
  toolkit::Value SaveGroupUser(wefta::WebContext& k);
  // Body {"id"}: the group record, or CreateResult "Group User Not Found".
  toolkit::Value GetGroupById(wefta::WebContext& k);
  // Body {"id"}: deletes the group when no user lists it.
  toolkit::Value DeleteGroup(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclSysAdminController, AppController,
                   (Default)(SaveDataUser)(DeleteDataUser)(ResetPasswordByAdmin)(GetDataUser)(GetDataAccess)(
                       GetDataGroup)(GetDataSession)(SaveMenu)(DeleteDataMenu)(SaveGroupUser)(GetGroupById)(DeleteGroup))
};

}  // namespace rudev::controllers
