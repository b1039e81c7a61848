/*
 * Cells are built by position from one table of column names, and fixed index ranges in the row
 * builder decide which columns hold dates and figures. The finished sheets are then turned into
 * JSON in a side file next to the target, and a Python script run through the shell makes the
 * workbook from it. Success is judged by the script's exit status alone.
 */
#include "extract_workbook.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_extract_test {

namespace {

// The order matters: the row builder treats positions 29 to 32 as dates and 36 to 39 as figures,
// so a name inserted earlier would shift texts into those places.
const char* const kExtractColumns[48] = {
    "PortfolioID", "PortfolioName", "PortfolioPMOName", "PortfolioPMOBankID", "ProgramID", "ProgramName",
    "ProgramManagerName", "ProgramManagerBankID", "ProgramSponsorName", "ProgramSponsorBankID", "ProgramAEName",
    "ProgramAEBankID", "ProgramPMOName", "ProgramPMOBankID", "ProjectInternalID", "ProjectID", "ProjectName",
    "ProjectManagerName", "ProjectManagerBankID", "ProjectAEName", "ProjectAEBankID", "ProjectSponsorName",
    "ProjectSponsorBankID", "ProjectPMOName", "ProjectPMOBankID", "ProjectClasification", "ProjectDriver",
    "ProjectCategory", "ProjectType", "ProjectStartDate", "ProjectFinishDate", "BaselineStartDate",
    "BaselineFinishDate", "ProjectFinancialDepartment", "ProjectFinancialLocation", "ProjectObjective",
    "TotalCapexApproved", "TotalOpexApproved", "TotalCapexSpend", "TotalOpexSpend", "OpporProbStatement",
    "ProposedSolution", "Assumptions", "KeyDeliverables", "OverallStatus", "ScheduleStatus", "HXVBenefitStatus",
    "CostStatus"};

}  // namespace

std::vector<toolkit::Value> ExtractTitles() {
  std::vector<toolkit::Value> row;
  for (const char* c : kExtractColumns) row.emplace_back(std::string(c) + " title");
  return row;
}

std::vector<toolkit::Value> ExtractRow(const std::string& tag, double n) {
  std::vector<toolkit::Value> row;
  for (int c = 0; c < 48; ++c) {
    // Position 29 gives 2016-12-28 and 32 gives 2016-12-31; with n = 3, position 36 gives 1003 and
    // 39 gives 1006.
    if (c >= 29 && c <= 32)
      row.emplace_back(toolkit::M{{"date", "2016-12-" + std::to_string(28 + c - 29)}});
    else if (c >= 36 && c <= 39)
      row.emplace_back(1000 + n + (c - 36));
    else
      row.emplace_back(std::string(kExtractColumns[c]) + "-" + tag);
  }
  return row;
}

ExtractSheet ExtractSheetOf(const std::string& name, int rows) {
  ExtractSheet s{name, {ExtractTitles()}};
  for (int i = 1; i <= rows; ++i) s.Rows.push_back(ExtractRow(name + "-" + std::to_string(i), i));
  return s;
}

bool WriteExtract(const std::string& file, const std::vector<ExtractSheet>& sheets, std::string* failure) {
  toolkit::List list;
  for (const ExtractSheet& s : sheets) {
    toolkit::List rows;
    for (const auto& r : s.Rows) rows.emplace_back(toolkit::List(r.begin(), r.end()));
    list.emplace_back(toolkit::M{{"name", s.Name}, {"rows", toolkit::Value(std::move(rows))}});
  }
  const std::string data = file + ".json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script reads the file.
  std::ofstream(data, std::ios::binary) << toolkit::JsonString(toolkit::Value(std::move(list)));
  const std::string command = "/usr/bin/python3 '" PXQ_EXTRACT_SOURCE_DIR "/write_extract.py' '" + file + "' '" +
                              data + "'";
  const bool ok = std::system(command.c_str()) == 0;
  // Removed whether or not the script succeeded, so only the workbook can stay in the folder.
  std::filesystem::remove(data);
  if (!ok && failure) *failure = command;
  return ok;
}

}  // namespace rudev_extract_test
