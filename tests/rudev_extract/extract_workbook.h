// Core-project extract workbooks for the tests, written by another writer (python3-openpyxl): sheets of
// a title row and project rows, each row's cells by position.
#pragma once

#include <string>
#include <vector>

#include "toolkit/value.h"

namespace rudev_extract_test {

// One sheet: its name and rows; a cell is the absent value (left empty), a text, a number, or a map
// {"date": "yyyy-mm-dd"} (a date-time cell shown as "yyyy-mm-dd 00:00:00").
struct ExtractSheet {
  std::string Name;
  std::vector<std::vector<toolkit::Value>> Rows;
};

// The title row of the 48 columns.
std::vector<toolkit::Value> ExtractTitles();
// A full project row: texts "<field>-<tag>" for the text columns, the dates 2016-12-28 .. 2016-12-31 as
// date cells, the four figures 1000 + n .. 1003 + n.
std::vector<toolkit::Value> ExtractRow(const std::string& tag, double n);
// A sheet of the title row and `rows` project rows tagged "<name>-<i>".
ExtractSheet ExtractSheetOf(const std::string& name, int rows);
// Writes the workbook; false (and the command in *failure) when the writer fails.
bool WriteExtract(const std::string& file, const std::vector<ExtractSheet>& sheets, std::string* failure);

}  // namespace rudev_extract_test
