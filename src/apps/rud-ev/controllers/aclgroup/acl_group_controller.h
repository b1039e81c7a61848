// AclGroupController: the routes under /rud-ev/aclgroup/, the maintenance of the access control's groups
// ("acl_groups", through its second version) of the session's application category: the page (CRUD) and
// four data routes that list the category's groups, read, delete and save one, answering the Result
// envelope ("OK" with Data, "NOK" with the error's text).
//
// Rights: "RBCONFIGROLE" of the session's rud-ev roles: Read to list and read, Create or Update to save
// (by whether the id is stored), Delete to delete. Reads, saves over a stored id and deletes act only on
// groups whose stored "appcategory" is the session's category (BaseController::GetPrefix), and a group
// that is part of the administration ("IsPartOfAdmin", stored or posted) only for an administrator;
// anything else is "NOK" "Access denied" with nothing read or written. Only rud-ev's roles ("RB_") are
// read, saved or deleted here, granting only rud-ev's menu items (and the logout entry): another
// application's or the portal's group id, or a grant on another application's item, refuses the save
// whole. A save keeps the stored keys the group record does not declare ("appcategory" among them); a new
// group gets rud-ev's mark and a 24-digit hex object id ("RB_…") and the session's category, so that it
// stays in the list. A delete removes the group record only.
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class AclGroupController : public AppController {
 public:
  using AppController::AppController;

  // The page aclgroup/crud.html in the layout, with "metric-upload.html" and "clarity-upload.html".
  toolkit::Value CRUD(wefta::WebContext& k);
  // The groups of the session's category.
  toolkit::Value GetGroup(wefta::WebContext& k);
  // Body: a group (its "_id"): the stored group.
  toolkit::Value SelectGroup(wefta::WebContext& k);
  // Body: a group (its "_id"): deletes it and answers the body's group.
  toolkit::Value DeleteGroup(wefta::WebContext& k);
  // Body: a group: stores it and answers it with its id.
  toolkit::Value SaveGroup(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclGroupController, AppController, (CRUD)(GetGroup)(SelectGroup)(DeleteGroup)(SaveGroup))
};

}  // namespace rudev::controllers
