// The names and common parts of the business applications' report workbooks: the time stamp of report file names, the
// saving of a report into the download folder (under a name created exclusively, or replacing a daily
// file atomically), sheet names the file format accepts, and the title rows.
//
// Report files are written with the permissions 0640 (owner read/write, group read), which they have
// before they appear under their name. A report that fails to be written leaves no file behind. Pure functions over their arguments; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace appshared {

// The time as four-digit year, month, day, hour (24-hour), minute and second, each of two digits,
// without separators, in the time's own zone ("20260131235959").
std::string ReportTimeStamp(const toolkit::Time& t);
// The same for the current local time.
std::string ReportTimeStamp();
// "<title> <stamp>.xlsx".
std::string StampedReportName(const std::string& title, const toolkit::Time& t);
// The date in the time's own zone with two-digit day and month and four-digit year, the parts in the
// order given ("DMY": "31/01/2026"; "MDY": "01/31/2026"; "YMD" with "_": "2026_01_31").
std::string ReportDate(const toolkit::Time& t, const std::string& order, char separator);

// Saves the workbook into the folder under the name, or, when a file of that name exists, under the
// first free name with " (2)", " (3)", ... before ".xlsx"; gives the name written. On failure nothing
// is left in the folder. `owner`, the signed-in user the report is made for, is recorded as the file's
// owner (wefta/report_file.h): an owner folder serves it to that user and to administrators only.
std::pair<std::string, toolkit::Error> SaveReportExclusive(const xlsx::Workbook& book, const std::string& folder,
                                                           const std::string& name, const std::string& owner);
// Saves the workbook as folder/name (a plain file name), replacing a file of that name only once the
// new one is complete; the owner record then names `owner` (an earlier owner no longer gets the file).
toolkit::Error SaveReportReplacing(const xlsx::Workbook& book, const std::string& folder, const std::string& name,
                                   const std::string& owner);

// A sheet name the workbook accepts for the wanted name: each of []:*?/\ becomes "_", an apostrophe
// at either end too, the name is cut to 31 characters, an empty name becomes "Sheet", and a name the
// workbook already holds (letter case ignored) gets " (2)", " (3)", ... within the 31 characters.
std::string UniqueSheetName(xlsx::Workbook& book, const std::string& wanted);

// Writes the texts into one row from column 0 on, each with the style.
toolkit::Error WriteTitleRow(xlsx::Sheet& sheet, int row, const std::vector<std::string>& cells, xlsx::StyleId style);

// The length of a UTF-8 text in characters (code points).
size_t TextLength(const std::string& text);

}  // namespace appshared
