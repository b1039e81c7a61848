/*
 * Sorts the rows of an uploaded workbook and words what the uploader should know about them.
 * ReadUploadRow skips a row, refuses it or hands back its data point, while UploadRowNotes gathers
 * uncoloured statuses and unmatched names, which Lines phrases and Text joins.
 * CompleteUploadResult packs the finished rows and the metric's fields into one result element.
 */
#include "apps/shared/upload_rows.h"

#include <algorithm>

#include "toolkit/date_format.h"

namespace appshared {

bool ColourableStatus(const std::string& cellText) {
  if (cellText.empty() || cellText == "0") return true;
  const std::string word = StatusWord(cellText);
  return word == "red" || word == "amber" || word == "green";
}

void UploadRowNotes::NoteStatus(const xlsx::RowView& row, int index, const std::string& metric) {
  // The status is the tenth cell, so a shorter row has none to judge and gets no note.
  if (row.Size() < 10) return;
  const std::string cell = row.Cell(9).Text();
  if (ColourableStatus(cell)) return;
  // The index counts from 0 and the note from 1: index 0 is reported as row 1.
  Uncoloured.push_back(Status{index + 1, metric, row.Size() > 5 ? row.Cell(5).Text() : std::string(), cell});
}

void UploadRowNotes::NoteUnmatched(const std::string& text) {
  if (TrimBlanks(text).empty()) return;
  // Each text is kept once, in order of first appearance. The comparison is exact, so spellings
  // that differ only in case or blanks get separate notes.
  if (std::find(Unmatched.begin(), Unmatched.end(), text) == Unmatched.end()) Unmatched.push_back(text);
}

std::vector<std::string> UploadRowNotes::Lines() const {
  std::vector<std::string> out;
  for (const auto& text : Unmatched)
    out.push_back("\"" + text +
                  "\" matches no key metric of the year (the name must be the same, letter case and blanks "
                  "included): its rows were not read.");
  for (const auto& s : Uncoloured) {
    std::string where = s.Metric;
    if (!s.CountryCode.empty()) where += ", " + s.CountryCode;
    out.push_back("Row " + std::to_string(s.Row) + " (" + where + "): the status \"" + s.Cell +
                  "\" has no colour on the scorecard (write R, A or G, or red, amber or green).");
  }
  return out;
}

std::string UploadRowNotes::Text() const {
  std::string out;
  for (const auto& line : Lines()) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// What `text` holds depends on the result: the refusal for Refused, the data point for DataPoint,
// and its old value for Skipped.
UploadRowPart ReadUploadRow(const xlsx::RowView& row, const UploadRowChecks& checks, std::string* text) {
  // This comes before the month check so that a short row cannot cause a refusal, and it
  // guarantees the cells 1 and 2 read below.
  if (row.Size() < 3) return UploadRowPart::Skipped;
  if (!checks.MonthReadable) {
    *text = kUploadMonthMismatch;
    return UploadRowPart::Refused;
  }
  std::string refusal =
      UploadRowRefusal(checks.Variant, row.Cell(1).Text(), checks.MonthText, checks.OriginalFile, checks.SCYear);
  if (!refusal.empty()) {
    *text = std::move(refusal);
    return UploadRowPart::Refused;
  }
  *text = row.Cell(checks.Variant == "owner" ? 2 : 1).Text();
  return UploadRowPart::DataPoint;
}

toolkit::List FinanceColumns(int64_t year) {
  toolkit::List cols;
  for (int m = 1; m <= 12; ++m)
    cols.push_back(toolkit::Value(toolkit::Date2String(toolkit::Time::Date(static_cast<int>(year), m, 1), "MMMYYYY")));
  return cols;
}

void CompleteUploadResult(toolkit::M& element, const std::string& variant, int64_t year, std::vector<toolkit::M> rows,
                          const std::string& metricId, const std::string& dataPoint, const std::string& metricType) {
  if (variant == "finance") element.Set("finCol", toolkit::Value(FinanceColumns(year)));
  toolkit::List data;
  data.reserve(rows.size());
  // `rows` is taken by value, so its maps can be moved out here.
  for (auto& x : rows) data.push_back(toolkit::Value(std::move(x)));
  element.Set("DataList", toolkit::Value(std::move(data)));
  element.Set("MetricsID", toolkit::Value(metricId));
  element.Set("DataPoint", toolkit::Value(dataPoint));
  element.Set("MetricType", toolkit::Value(metricType));
}

}  // namespace appshared
