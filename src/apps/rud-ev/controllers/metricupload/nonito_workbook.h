// The Non-ITO workbook: one sheet of 24 columns, a row per milestone of a programme, that a user fills
// and uploads to bring initiatives not run through the portfolio tool into the register. This header
// gives its titles and row keys, the two templates built from the three master lists, and the reading
// of an uploaded sheet into its row records; the routes are MetricUploadController's.
//
// Threads: every function is stateless and may run from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace xlsx {
class SheetView;
class Workbook;
struct Style;
}  // namespace xlsx

namespace rudev::controllers {

// The file name of both templates in the template folder (each call replaces it).
inline constexpr const char* kNonITOTemplateName = "Non ITO Upload Template v2.xlsx";
// The session key that holds the full path of the last stored Non-ITO workbook.
inline constexpr const char* kNonITOSessionKey = "uploadednonitofilename";
// The access id whose Upload right the Non-ITO upload needs.
inline constexpr const char* kNonITOAccessID = "RBINITIATIVE_NONITO";

// The 24 column titles, "Program Name" (A) to "Milestone Type" (X).
const std::vector<std::string>& NonITOTitles();
// The 24 keys of a read row, in column order ("ProgramName" ... "MilestoneType").
const std::vector<std::string>& NonITOKeys();

// The header of the metric template and the older Non-ITO template: bold white Calibri 11 on a solid
// "2d6ca2" fill (background "ffffff").
xlsx::Style RetailHeaderStyle();

// The names of the three master lists, in the order the store answers them.
struct NonITOMasters {
  std::vector<std::string> Categories;  // "BusinessDriverL1"
  std::vector<std::string> Drivers;     // "SummaryBusinessDriver"
  std::vector<std::string> Pillars;     // "MasterLifeCycle"
};

// The current template: "Sheet1" with the 24 titles in the header style (solid fill "2d6ca2", white
// font), width 25 on A to X, nothing else; "Sheet2" the same and the guide entries from row 2.
toolkit::Error BuildNonITOTemplate(xlsx::Workbook& book, const NonITOMasters& masters);
// The older template: "Sheet 1" with 23 titles (no "Milestone Type") in the bold Calibri header and
// 1001 prepared rows whose date columns G, H and S to V carry "dd/mm/yy"; "Sheet 2" with the titles,
// "Free Text" in A2 and the three master lists in B, C and D, each list starting below the last.
toolkit::Error BuildNonITOTemplateOld(xlsx::Workbook& book, const NonITOMasters& masters);

// The row records of an uploaded sheet: every row after the first that has cells, read column by column
// (A to H and S to V as displayed, every ";@" removed from G, H and S to V, "" for a missing cell; I
// and J stored and trimmed, K to R, W and X stored, "0" for a missing cell), with
// "ProgramManagerBankId" and "AccountableExecutiveBankId" the login ids `loginByKey` gives for the
// owner-name keys of I and J ("" when the name is empty or unknown). Rows with an empty "ProgramName"
// are left out.
toolkit::List ReadNonITORows(const xlsx::SheetView& sheet, const std::map<std::string, std::string>& loginByKey);

}  // namespace rudev::controllers
