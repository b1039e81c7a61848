// ModulesController: the routes under /duv-ev/modules/. Default is the page router of every hosted
// application (a page key opens one page: audit entry, rights maps, assembled templates and the page
// configuration record); without a key it serves the administration page of the module registry. The
// other routes keep the registry, the global catalogue of modules ("ss_modules") from which hosted
// applications are assembled.
//
// Every route installs the failure guard and runs the request guard first. Reads and SaveLog need only
// an active session; Save and Delete change what every hosted application is built from and act only
// for an administrator ("Root").
//
// Threads: one object serves all requests at once and keeps no state of its own.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class ModulesController : public AppController {
 public:
  using AppController::AppController;

  // The page router (modules_router.cpp): with a form value "key", the router view of that page; without
  // one, the registry page with {"Prototype": {"Base": a blank module}}.
  toolkit::Value Default(wefta::WebContext& k);

  // ---- the registry (modules_registry.cpp) ----

  // ResultInfo with a blank module.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // ResultInfo with every module and its parent records, sorted by id; the body's "Type" (a list of
  // types) narrows the list when it holds any.
  toolkit::Value GetData(wefta::WebContext& k);
  // ResultInfo with "_id" and "name" of the modules that may be parents (all but "tabular_dependency").
  toolkit::Value GetDataParentID(wefta::WebContext& k);
  // Stores the body's Data; Mode "create" gives it the next id "M001".."M999" of the "modules" sequence
  // that no stored module holds (beyond M999 the create is refused and nothing is stored), any other
  // Mode keeps ID.
  toolkit::Value Save(wefta::WebContext& k);
  // Result "OK" once the module "id" is no longer stored.
  toolkit::Value Delete(wefta::WebContext& k);
  // Result with the module "id", or no data.
  toolkit::Value GetDataByID(wefta::WebContext& k);
  // ResultInfo with "_id", "name" and "path" of the modules listed in "parent"; [] without it.
  toolkit::Value GetDataPath(wefta::WebContext& k);
  // Hands one audit entry (module Modules, action Comment) to the audit log when the two differ.
  toolkit::Value SaveLog(wefta::WebContext& k);

  WEFTA_CONTROLLER(ModulesController, AppController,
                   (Default)(GetPrototype)(GetData)(GetDataParentID)(Save)(Delete)(GetDataByID)(GetDataPath)(SaveLog))
};

}  // namespace duvev::controllers
