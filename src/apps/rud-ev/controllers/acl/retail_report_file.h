// The saving of the access administration's workbooks: a report goes into rud-ev's download folder
// (made when missing, one level) under "<title> <stamp>.xlsx", the stamp the server's local time,
// created exclusively (" (2)" when the name is taken) and recorded as the signed-in user's file, which
// is served to that user and rud-ev's administrators only.
//
// Stateless; safe from any thread.
#pragma once

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "toolkit/value.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

// Saves the workbook and answers a ResultInfo whose Data is the name written; a failed save answers a
// failure ("The workbook could not be saved: ...") and leaves no file.
toolkit::Value SaveRetailReport(const BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                const char* title);

}  // namespace rudev::controllers
