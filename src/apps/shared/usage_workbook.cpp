/*
 * Fills an empty workbook from top to bottom: fonts and styles, then the header in row 0, then one
 * row per record that passes the rules' filter. The first write that fails ends the work with its
 * error, so the book may then already hold part of the sheet.
 */
#include "apps/shared/usage_workbook.h"

#include "apps/shared/report_names.h"

namespace appshared {

toolkit::Error WriteUsageWorkbook(xlsx::Workbook* book, const std::vector<toolkit::M>& rows,
                                  const UsageWorkbookRules& rules) {
  book->SetDefaultFont("Calibri", 11);
  auto [sheet, serr] = book->AddSheet("Sheet1");
  // A null sheet without an error still ends in an error, since the writes below dereference it.
  if (serr || !sheet) return serr ? serr : toolkit::Error("The sheet could not be added");
  xlsx::Style title;
  title.font.name = "Calibri";
  title.font.size = 11;
  title.font.bold = true;
  xlsx::Style body = title;
  body.font.bold = false;
  const xlsx::StyleId titleStyle = book->AddStyle(title), bodyStyle = book->AddStyle(body);
  if (auto err = WriteTitleRow(*sheet, 0,
                               {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                                "Old Value", "New Value", "Action Time", "Resource Url", "Sources"},
                               titleStyle))
    return err;
  // These keys fill columns 0 to 7 under the header's first eight titles; time, address and
  // sources follow as columns 8 to 10, so a change of order must be made in both places.
  static const char* const kTextColumns[] = {"userid", "fullname", "country", "groupdescription",
                                             "do",     "whatchanged", "oldvalue", "newvalue"};
  int row = 1;
  for (const auto& r : rows) {
    if (rules.keep && !rules.keep(r)) continue;
    int col = 0;
    for (const char* key : kTextColumns)
      if (auto err = sheet->Set(row, col++, CellText(r.Get(key)), bodyStyle)) return err;
    const toolkit::Value at = r.Get("dateaccess");
    const std::string when = at.IsTime() || !rules.emptyWithoutTime
                                 ? LongDateTime(at.IsTime() ? at.AsTime().UTC() : toolkit::Time().UTC(), rules.dateLayout)
                                 : std::string();
    if (auto err = sheet->Set(row, col++, when, bodyStyle)) return err;
    if (auto err = sheet->Set(row, col++, CellText(r.Get("requesturi")), bodyStyle)) return err;
    if (auto err = sheet->Set(row, col++, CellText(r.Get("sources")), bodyStyle)) return err;
    // Advances for kept records only, so skipped ones leave no gap: with the first of three
    // refused, the others land on rows 1 and 2.
    ++row;
  }
  return toolkit::Error();
}

}  // namespace appshared
