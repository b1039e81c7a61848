/*
 * Passes a finished workbook to the shared stamped-file answer with one fixed failure text, so the
 * reports calling it are saved and answered alike.
 */
#include "apps/rud-ev/controllers/acl/retail_report_file.h"

#include <string>

#include "apps/shared/report_answer.h"

namespace rudev::controllers {

toolkit::Value SaveRetailReport(const BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                const char* title) {
  return appshared::AnswerStampedWorkbook(base, k, book, title, {true, "The workbook could not be saved: "});
}

}  // namespace rudev::controllers
