// InitiativestagingController: the routes under /duv-ev/initiativestaging/ (initiative staging review and publish).
//
// GetInitiativeStaging answers one page
// of the application's staged initiatives ("tb_<app>_Initiative_STAGING"): {Take, Skip, Sort: [{field,
// dir}], Filter: {Filters: [{Field, Operator, Value}], Logic}, Key} gives, in a ResultInfo, {Data: the
// rows (the keys "_id", "ProjectName", "LifeCycleId", "SCCategory", "ProjectManager"), Total: the number
// of filtered records}. It needs the staging Read or Owned right of the key's application.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/app_controller.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers {

// One entry of the grid's filter.
struct FiltersGroup {
  std::string Field;
  std::string Operator;
  std::string Value;
};

class InitiativestagingController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value GetInitiativeStaging(wefta::WebContext& k);

  // Adds one condition per entry with a value to `conditions` (none at all when `logic` is empty); a
  // later entry on a key replaces an earlier one. The value matches literally, case ignored; "neq" and
  // "doesnotcontain" negate it (a record without the key satisfies them). The caller checks the fields.
  static toolkit::M FilterDatagrid(const std::vector<FiltersGroup>& filters, const std::string& logic,
                                   toolkit::M conditions);

  // The access id of the staging rights for the application of the page key.
  std::string StagingAccessID(const std::string& key) const;

  WEFTA_CONTROLLER(InitiativestagingController, ::duvev::controllers::AppController, (GetInitiativeStaging))
};

}  // namespace duvev::controllers
