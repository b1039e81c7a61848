// What the business applications' access-report workbooks share: the long date-time text of action
// times, cell texts of stored values, the permission text of a role's rights rows, and the report
// workbook of the user metrics, role metrics and audit-trail reports (its title row, second row, header
// and data styles, run date and file title), each application's report differing only in its
// ReportFamily values.
//
// Pure helpers over their arguments; a ReportWorkbook belongs to one request.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "xlsx/workbook.h"

namespace appshared {

// The layouts of the long date-time text: the month in full or in three letters, and whether "AM" (hours
// 0 to 11) or "PM" (from 12 on) follows the 24-hour time.
struct LongDateLayout {
  bool fullMonth = true;
  bool meridiem = true;
};
inline constexpr LongDateLayout kFullMonthLongDate{true, true};     // "Tuesday, March  5 2019, 14:03:09 PM"
inline constexpr LongDateLayout kShortMonthLongDate{false, false};  // "Tuesday, Mar  5 2019, 14:03:09"

// The full weekday, a comma and a blank, the month, the day padded with a blank to two characters, the
// four-digit year, a comma and a blank, the 24-hour time and the meridiem of the layout; in the time's
// own zone.
std::string LongDateTime(const toolkit::Time& t, const LongDateLayout& layout = kFullMonthLongDate);

// A stored value as a cell's text: a text as it is, a time as RFC 3339, a number or a boolean in its
// text form; nothing for a missing or null value.
std::string CellText(const toolkit::Value& v);

// The values that tell the three reports of the family apart.
struct ReportFamily {
  const char* applicationLabel;  // before the application name
  const char* spacer;            // the second and fourth title cells
  const char* runDateLabel;
  bool runDateLocal;             // today in the server's zone (else in UTC)
  const char* userLabel;
  bool secondRowCell;            // the second row holds one empty bold cell (else none)
  bool centredHeader;            // header cells centred both ways
  bool wrappedData;              // data cells wrapped and aligned to the top
  const char* title;             // of the file name, without the stamp
  const char* runDateOrder = "MDY";  // the parts of the run date (ReportDate), joined by "/"
  int headerRow = 2;                 // the row of the header, counted from 0; the data rows follow it
  bool plainHeader = false;          // header cells in the data style (else bold)
};

// The user metrics, role metrics and audit-trail reports: the same heading texts, run-date zones and
// styles in every business application, which passes its own application name to WriteHeading.
extern const ReportFamily kUserMetricsFamily;
extern const ReportFamily kRoleMetricsFamily;
extern const ReportFamily kAuditTrailFamily;

// A report's day, "YYYYMMDD", as midnight UTC of that day; the zero time for any other text (a date
// that does not exist included).
toolkit::Time ReportDay(const std::string& text);

// One scope of a rights row: its stored key (a map of the seven flags) and the letter shown for it.
struct PermissionScope {
  const char* key;
  const char* letter;
};

// The permission text of one stored rights row: `label`, " : ", each right held (in the order Create,
// Read, Update, Delete, Owned, Curtain, Upload) as its word with the letters of the scopes holding it
// joined by "," in brackets ("Read(G,R)"), the rights joined by ", ", then a line feed. A row holding no
// right in the scopes gives nothing; a scope missing or not a map, or a flag not the boolean true, holds
// nothing.
std::string PermissionLine(const toolkit::M& row, const std::string& label, std::span<const PermissionScope> scopes);

// One report of the family: a workbook with its sheet "Sheet1", Calibri 11 styles, and the rows the
// family shares.
class ReportWorkbook {
 public:
  explicit ReportWorkbook(const ReportFamily& family);

  // The sheet could not be added; the other operations then fail with it.
  const toolkit::Error& SheetError() const { return sheetError_; }
  // The title row (application name, run date of `now`, user name), the second row and the header row.
  toolkit::Error WriteHeading(const std::string& appName, const toolkit::Time& now, const std::string& userName,
                              const std::vector<std::string>& headers);
  // The next data row, from the row after the header on.
  toolkit::Error WriteRow(const std::vector<std::string>& cells);

  const xlsx::Workbook& Book() const { return book_; }
  const ReportFamily& Family() const { return family_; }

 private:
  const ReportFamily& family_;
  xlsx::Workbook book_;
  xlsx::Sheet* sheet_ = nullptr;
  toolkit::Error sheetError_;
  xlsx::StyleId bold_ = 0, header_ = 0, data_ = 0;
  int next_ = 3;
};

}  // namespace appshared
