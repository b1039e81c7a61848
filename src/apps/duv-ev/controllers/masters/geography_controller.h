// GeographyController: the routes under /duv-ev/geography/, the one global geography of duv-ev
// ("ss_geography", one record per country): its page, a blank record, the whole list, one record,
// saving, removal, and the distinct values of one column for autocomplete fields. Saving and removal
// change the list every hosted application chooses from, so they need an administrator ("Root").
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class GeographyController : public AppController {
 public:
  using AppController::AppController;

  // The page; view data {"Prototype": {"Base": a new geography record}}.
  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetPrototype(wefta::WebContext& k);
  // Any JSON object: a Result with every record.
  toolkit::Value GetData(wefta::WebContext& k);
  // {"id": 24 hexadecimal digits}: a Result with the record, or no data.
  toolkit::Value GetDataByID(wefta::WebContext& k);
  // {"id": ...}: removes the record; a Result without data.
  toolkit::Value Delete(wefta::WebContext& k);
  // {Data, ID, Mode}: "create" inserts with a fresh id, otherwise the record ID names is replaced or
  // created; "Sukses" on success.
  toolkit::Value Save(wefta::WebContext& k);
  // {Type}: the distinct non-empty values of the column ("REGION": region codes, "COUNTRY": country
  // codes, anything else: region clusters) as [{"_id": value}].
  toolkit::Value GetDataAutoComplete(wefta::WebContext& k);

  WEFTA_CONTROLLER(GeographyController, AppController,
                   (Default)(GetPrototype)(GetData)(GetDataByID)(Delete)(Save)(GetDataAutoComplete))
};

}  // namespace duvev::controllers
