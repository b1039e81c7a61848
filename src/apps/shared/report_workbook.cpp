/*
 * Builds access-report workbooks from rows of text and turns stored values, times and rights rows
 * into the texts of their cells. The ReportWorkbook constructor prepares the sheet and three cell
 * styles, WriteHeading fills the top rows and places the row counter, and WriteRow then takes one
 * row per call. WriteHeading goes first, because it sets the counter from the family's header row.
 * A sheet that could not be added is remembered in sheetError_, which both writing methods return
 * before they use the sheet pointer.
 */
#include "apps/shared/report_workbook.h"

#include <cstdio>
#include <utility>

#include "apps/shared/report_names.h"
#include "toolkit/convert.h"

namespace appshared {

namespace {

const char* const kReportWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kReportMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// Pairs a stored flag key with its displayed word, opening bracket included, so PermissionLine
// adds only the letters and the closing bracket. The array order is the order of the rights in the
// text.
const std::pair<const char*, const char*> kPermissionRights[] = {
    {"create", "Create("}, {"read", "Read("},       {"update", "Update("}, {"delete", "Delete("},
    {"owned", "Owned("},   {"curtain", "Curtain("}, {"upload", "Upload("}};

bool ScopeHolds(const toolkit::M& row, const char* scope, const char* right) {
  toolkit::Value v = row.Get(scope);
  return v.IsMap() && v.AsM().Get(right).Bool();
}

}  // namespace

// Rights form the outer loop and scopes the inner one. With label "x", read held in scopes G and R
// and update in G alone, the result is "x : Read(G,R), Update(G)" and a line feed.
std::string PermissionLine(const toolkit::M& row, const std::string& label, std::span<const PermissionScope> scopes) {
  std::string rights;
  for (const auto& [right, word] : kPermissionRights) {
    std::string letters;
    for (const auto& scope : scopes) {
      if (!ScopeHolds(row, scope.key, right)) continue;
      if (!letters.empty()) letters += ",";
      letters += scope.letter;
    }
    // Skipping here, before the separator is added, avoids both empty brackets and a stray ", ".
    if (letters.empty()) continue;
    if (!rights.empty()) rights += ", ";
    rights += word + letters + ")";
  }
  if (rights.empty()) return std::string();
  return label + " : " + rights + "\n";
}

std::string LongDateTime(const toolkit::Time& t, const LongDateLayout& layout) {
  const toolkit::CivilTime c = t.Civil();
  // Civil months count from 1 and the array from 0, so March (3) reads index 2.
  const std::string month = kReportMonths[(c.month - 1) % 12];
  char buf[96];
  // The temporary month string lives until the whole call ends, so its c_str() stays valid while
  // snprintf reads it.
  std::snprintf(buf, sizeof buf, "%s, %s %2d %04d, %02d:%02d:%02d%s", kReportWeekdays[c.weekday % 7],
                (layout.fullMonth ? month : month.substr(0, 3)).c_str(), c.day, c.year, c.hour, c.minute, c.second,
                layout.meridiem ? (c.hour < 12 ? " AM" : " PM") : "");
  return buf;
}

std::string CellText(const toolkit::Value& v) {
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (v.IsString()) return v.Str();
  // Times are handled before the general conversion so that they come out as RFC 3339 text with
  // fractional seconds.
  if (v.IsTime()) return v.AsTime().RFC3339Nano();
  return toolkit::ToString(v);
}

const ReportFamily kUserMetricsFamily{"Appilcation : ", "", "Run Date : ", false, "User : ",
                                      false, false, false, "User Metrics Report"};
const ReportFamily kRoleMetricsFamily{"Application:", " ", "Run Date: ", true, "User: ",
                                      false, true, true, "Role Metrics Report"};
const ReportFamily kAuditTrailFamily{"Appilcation : ", "", "Run Date : ", false, "User : ",
                                     true, false, false, "Audit Trail Report"};

toolkit::Time ReportDay(const std::string& text) {
  // The length and digit checks come first, so std::stoi below gets only short runs of digits and
  // cannot throw.
  if (text.size() != 8) return toolkit::Time();
  for (char c : text)
    if (c < '0' || c > '9') return toolkit::Time();
  const int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)), day = std::stoi(text.substr(6, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return toolkit::Time();
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains a day in leap years: "20240229" passes as 28 + 1, while "19000229" gives the
  // zero time because 1900 is divisible by 100 but not by 400.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return toolkit::Time();
  return toolkit::Time::Date(year, month, day);
}

// The family is held by reference, so it must outlive the report; the namespace-level constants
// do.
ReportWorkbook::ReportWorkbook(const ReportFamily& family) : family_(family) {
  book_.SetDefaultFont("Calibri", 11);
  auto [sheet, err] = book_.AddSheet("Sheet1");
  sheet_ = sheet;
  sheetError_ = err;
  // A null sheet without an error gets one here, so an empty sheetError_ guarantees that sheet_
  // can be dereferenced.
  if (!err && !sheet) sheetError_ = toolkit::Error("The sheet could not be added");
  xlsx::Style bold;
  bold.font.name = "Calibri";
  bold.font.size = 11;
  bold.font.bold = true;
  xlsx::Style header = bold;
  if (family.centredHeader) {
    header.horizontal = xlsx::HAlign::Center;
    header.vertical = xlsx::VAlign::Center;
  }
  xlsx::Style data;
  data.font.name = "Calibri";
  data.font.size = 11;
  if (family.wrappedData) {
    data.wrap = true;
    data.vertical = xlsx::VAlign::Top;
  }
  bold_ = book_.AddStyle(bold);
  header_ = book_.AddStyle(header);
  data_ = book_.AddStyle(data);
}

toolkit::Error ReportWorkbook::WriteHeading(const std::string& appName, const toolkit::Time& now,
                                            const std::string& userName, const std::vector<std::string>& headers) {
  if (sheetError_) return sheetError_;
  // Near midnight the local and the UTC day can differ, so the family's choice can change the
  // printed date.
  const toolkit::Time day = family_.runDateLocal ? now.Local() : now.UTC();
  if (auto err = WriteTitleRow(*sheet_, 0,
                               {family_.applicationLabel + appName, family_.spacer,
                                family_.runDateLabel + ReportDate(day, family_.runDateOrder, '/'), family_.spacer,
                                family_.userLabel + userName},
                               bold_))
    return err;
  if (family_.secondRowCell) {
    if (auto err = WriteTitleRow(*sheet_, 1, {""}, bold_)) return err;
  }
  // Data starts right below the header: a headerRow of 2 puts the first data row at 3, a headerRow
  // of 1 at 2.
  next_ = family_.headerRow + 1;
  return WriteTitleRow(*sheet_, family_.headerRow, headers, family_.plainHeader ? data_ : header_);
}

toolkit::Error ReportWorkbook::WriteRow(const std::vector<std::string>& cells) {
  if (sheetError_) return sheetError_;
  // The counter advances even when the write fails, so a caller that carries on after an error
  // leaves that row behind.
  return WriteTitleRow(*sheet_, next_++, cells, data_);
}

}  // namespace appshared
