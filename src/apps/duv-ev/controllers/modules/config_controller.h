// ConfigController: the routes under /duv-ev/config/, the general configuration catalogue
// ("ss_config_general"): the switches, labels and option lists that hosted applications copy into
// their definition, each under a code. A top-level item's code is "CF" and the next number of the
// "config" sequence; a child's code is its first parent's code, "_" and a number (CF7_0, CF7_1, ...).
//
// Every route installs the failure guard and runs the request guard first. Reads need only an active
// session; Save and Delete act only for an administrator ("Root").
//
// A create never replaces a stored item: a top-level code that is already stored (items may also be
// saved under chosen codes) passes to the next number of the sequence, and a child code that is taken
// to the next free number under the parent.
//
// Threads: one object serves all requests at once; saves are serialised among themselves so that two
// of them never get one code.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace duvev::controllers {

class ConfigController : public AppController {
 public:
  using AppController::AppController;

  // The catalogue page with {"Prototype": {"Base": a blank item}}.
  toolkit::Value Default(wefta::WebContext& k);
  // ResultInfo with a blank filter item.
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // Result with the items sorted by code byte by byte; the form value "category" narrows the list.
  toolkit::Value GetData(wefta::WebContext& k);
  // Stores the body's Data under its code (see above); an edit under another parent moves the item.
  toolkit::Value Save(wefta::WebContext& k);
  // Result with the item "id", or no data.
  toolkit::Value GetDataByID(wefta::WebContext& k);
  // Result "OK" once the item "id" is no longer stored; its children stay.
  toolkit::Value Delete(wefta::WebContext& k);
  // A bare list of {"text": name, "value": code} of the top-level items.
  toolkit::Value GetDataParentID(wefta::WebContext& k);
  // A bare boolean: whether some item has "id" as its first parent.
  toolkit::Value CheckParent(wefta::WebContext& k);

  WEFTA_CONTROLLER(ConfigController, AppController,
                   (Default)(GetPrototype)(GetData)(Save)(GetDataByID)(Delete)(GetDataParentID)(CheckParent))
};

}  // namespace duvev::controllers
