#include "apps/rud-ev/controllers/acl/retail_report_file.h"

#include <string>

#include "apps/shared/folders.h"
#include "apps/shared/report_names.h"
#include "toolkit/time.h"

namespace rudev::controllers {

toolkit::Value SaveRetailReport(const BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                const char* title) {
  appshared::CheckFolder(base.DownloadPath);
  auto [name, err] = appshared::SaveReportExclusive(
      book, base.DownloadPath, appshared::StampedReportName(title, toolkit::Time::Now().Local()),
      base.GetCurrentUsername(k));
  if (err) return toolkit::Value(base.ErrorResultInfo("The workbook could not be saved: " + err.Text()));
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(name)));
}

}  // namespace rudev::controllers
