// The report names and report saving live in the shared library of the business applications; duv-ev's
// code names them here.
#pragma once

#include "apps/shared/report_names.h"

namespace duvev::controllers {

using appshared::ReportDate;
using appshared::ReportTimeStamp;
using appshared::SaveReportExclusive;
using appshared::SaveReportReplacing;
using appshared::StampedReportName;
using appshared::TextLength;
using appshared::UniqueSheetName;
using appshared::WriteTitleRow;

}  // namespace duvev::controllers
