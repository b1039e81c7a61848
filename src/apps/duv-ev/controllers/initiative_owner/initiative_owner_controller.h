// InitiativeOwnerController: the routes under /duv-ev/initiativeowner/ (initiative master grid, owners and reference data).
//
// Owners are the users holding a role of the application flagged "ispartofinitiativeowner"; the combined
// list adds the application's sponsors whose name key no owner has. The register "InitiativeOwner" is kept
// by Save and Delete (soft: IsDeleted), gated on "CONFIGURATION" (Create / Update / Delete in any scope).
//   GetPrototype  -> ResultInfo, an empty owner record
//   GetData {Key}  -> ResultInfo, the owner users by "fullname" (stored user shape, no secrets)
//   GetCombinedData {Key}  -> ResultInfo, [{LoginID, FullName}] of the owners (stored order), then sponsors
//   Get {Key}  -> ResultInfo, the first owner record in stored order (null Data when none)
//   Save {InitiativeOwnerID, Name, Key}  -> ResultInfo; Delete {InitiativeOwnerID, Key} -> the stored record
#pragma once

#include <string>

#include "apps/duv-ev/controllers/base/app_controller.h"

namespace duvev::controllers {

class InitiativeOwnerController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetPrototype(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetCombinedData(wefta::WebContext& k);
  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value Save(wefta::WebContext& k);
  toolkit::Value Delete(wefta::WebContext& k);

  // The comparison form of a full name: lower case, every run of "[^a-zA-Z0-9]+" removed.
  static std::string NameKey(const std::string& name);

  WEFTA_CONTROLLER(InitiativeOwnerController, AppController,
                   (GetPrototype)(GetData)(GetCombinedData)(Get)(Save)(Delete))
};

}  // namespace duvev::controllers
