// The answer of an access report saved as a workbook, as rud-ev's and web-cb's administrations give it:
// the workbook saved exclusively into the application's download folder under "<title> <stamp>.xlsx"
// (the server's local time; report_names.h SaveReportExclusive, recorded as the signed-in user's file),
// and a ResultInfo whose Data is the name written, or the failure. Each application passes whether the
// folder is made when missing and the words before a failure's text.
// A template over the application's base controller (DownloadPath, GetCurrentUsername, the answers).
#pragma once

#include <string>

#include "apps/shared/folders.h"
#include "apps/shared/report_names.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace appshared {

struct ReportSaveForm {
  bool makeFolder = false;          // the download folder made when missing (one level)
  const char* failurePrefix = "";  // before the failure's text
};

template <class BaseT>
toolkit::Value AnswerStampedWorkbook(const BaseT& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                     const std::string& title, const ReportSaveForm& form) {
  if (form.makeFolder) CheckFolder(base.DownloadPath);
  auto [name, err] = SaveReportExclusive(book, base.DownloadPath, StampedReportName(title, toolkit::Time::Now().Local()),
                                         base.GetCurrentUsername(k));
  if (err) return toolkit::Value(base.ErrorResultInfo(form.failurePrefix + err.Text()));
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(name)));
}

}  // namespace appshared
