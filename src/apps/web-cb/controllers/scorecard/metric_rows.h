// The reading of a stored metric workbook that the upload checks, the extraction, the upload and the
// staging share: the first sheet opened (failures in the user's words, never a path of the server), the
// month digits of an upload, the region master's lookups, and the rows of one key metric turned into
// value rows. Stateless; safe from any thread (a sheet belongs to one request).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/shared/metric_upload.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "xlsx/reader.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers::scorecard {

inline constexpr const char* kNoSheetText = "The workbook has no sheet";
inline constexpr const char* kInvalidDataMonth = "Invalid data month";

// The first sheet of folder/name with the reader it belongs to, or the failure's text
// (appshared::OpenFirstSheet under the installed row cap).
using appshared::OpenedSheet;
OpenedSheet OpenFirstSheet(const std::string& folder, const std::string& name);
// OpenFirstSheet of an upload just stored: a workbook the reader refuses is removed again (a refused
// upload is never kept).
OpenedSheet OpenUploadedSheet(const std::string& folder, const std::string& name);

// Whether the text is one or more decimal digits.
bool DigitsOnly(const std::string& s);
// The year (first four digits) and month (the next two) of a text of five digits or more; false for a
// shorter or non-digit text or a month outside 1 to 12.
bool ReadMonthYear(const std::string& digits, int* year, int* month);

// The session's "username"; "admin" when it holds no text.
std::string SessionUserOrAdmin(wefta::WebContext& k);

// Every row of the region master (deleted ones too) as the extraction's lookups.
toolkit::Error LoadRegionLookups(const dalven::ConnectionPtr& conn, appshared::RegionLookups* out);

// What the extraction of one key metric works on.
struct ExtractInput {
  const webcb::BusinessMetric* metric = nullptr;
  int64_t categoryId = 0;
  std::string metricType, chain, user;
  bool owner = true;
  int64_t scYear = 0;
  int rowYear = 0, rowMonth = 1;
};

// The data rows of a sheet (from the second, of three cells or more) by their trimmed METRIC text (owner
// layout: third cell; finance: second), in sheet order: an upload reads its sheet once for every metric.
using SheetRowIndex = std::unordered_map<std::string, std::vector<int>>;
SheetRowIndex IndexSheetRows(const xlsx::SheetView& sheet, bool owner);

// The rows of the sheet that belong to the metric (its trimmed DataPoint, or its Description without
// line feeds, as the trimmed METRIC text), as value rows; the error of a figure cell that is no number.
// With `index` (IndexSheetRows of the same sheet and layout) only the indexed rows are visited.
toolkit::Error ExtractFromSheet(const xlsx::SheetView& sheet, const appshared::RegionLookups& lookups,
                                const ExtractInput& in, std::vector<toolkit::M>* out,
                                const SheetRowIndex* index = nullptr);

}  // namespace webcb::controllers::scorecard
