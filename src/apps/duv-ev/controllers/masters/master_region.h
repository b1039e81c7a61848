// MasterRegion: the routes under /duv-ev/masterregion/, the region pickers of the pages: the flat list
// of one hosted application's region records, and the tree of the regions of the application named by
// the setting `regionTreeAppID`, headed by the node "GLOBAL". A picker node is a value map with "text"
// (the label) and "items" (the child nodes; empty for a leaf).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class MasterRegion : public AppController {
 public:
  using AppController::AppController;

  // {Key}: the application's records as stored value maps, ordered by "Country".
  toolkit::Value GetData(wefta::WebContext& k);
  // {"Filter": the picker tree, "DataList": the records of the tree's application}.
  toolkit::Value Get(wefta::WebContext& k);

  // Sets the node's "items" to one leaf per text, in the order of the list.
  static void AddToItems(toolkit::M& node, const std::vector<std::string>& texts);

  WEFTA_CONTROLLER(MasterRegion, AppController, (GetData)(Get))
};

}  // namespace duvev::controllers
