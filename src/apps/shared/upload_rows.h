// The row walk of the business applications' metric workbook upload and the result element it answers
// per key metric: WalkUploadRows visits the first sheet's rows from the second one, stops at the first row
// the upload's checks refuse, and hands each row that turns to another key metric of the year's
// categories to the application's step (which records the upload on the metric and, in web-cb, saves the
// category and extracts the metric's rows at once); NewMetricFile and UploadResultElement build the file
// entry and the answer's element of a metric.
//
// Templates over the application's category and file-entry records; pure apart from the step passed
// in, safe from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/metric_upload.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "xlsx/reader.h"

namespace appshared {

// What each row is checked against (UploadRowRefusal).
struct UploadRowChecks {
  std::string Variant;       // "downloadOption": "owner", "finance" or another kind
  std::string MonthText;     // the upload month as an owner row's DATA MONTH reads it ("Mar 2018")
  std::string OriginalFile;  // "original-file"
  std::string SCYear;        // "SCYear" as posted
  // false: the posted data month cannot be read, and every row of three cells is refused with
  // kUploadMonthMismatch whatever the kind (duv-ev).
  bool MonthReadable = true;
};

// One row's part in the walk: skipped (fewer than three cells), refused (the refusal's text in `text`)
// or naming a data point (its text, the third cell for "owner" and the second otherwise, unchanged).
enum class UploadRowPart { Skipped, Refused, DataPoint };
UploadRowPart ReadUploadRow(const xlsx::RowView& row, const UploadRowChecks& checks, std::string* text);

// The step of a row that turns to the metric `metric` of the category `category`; an error ends the walk.
using UploadTurnStep = std::function<toolkit::Error(size_t category, size_t metric)>;

// What a walk read that no figure of the scorecard will carry, for the upload page to name:
//  - `Unmatched`: the METRIC texts that equal no key metric's (exact match: a text differing only in
//    letter case or blanks is one of them), each once in sheet order; an empty text is not named;
//  - `Uncoloured`: the owner rows of a key metric turned to whose status cell (the tenth) holds a text
//    the scorecard cannot colour (StatusWord gives no "red", "amber" or "green"; "0", which clears a
//    staged colour, and an empty cell are fine).
struct UploadRowNotes {
  struct Status {
    int Row = 0;  // the sheet's row number, from 1
    std::string Metric, CountryCode, Cell;
  };
  std::vector<std::string> Unmatched;
  std::vector<Status> Uncoloured;
  // Per owner row of a key metric: notes its status cell when the scorecard cannot colour it.
  void NoteStatus(const xlsx::RowView& row, int index, const std::string& metric);
  void NoteUnmatched(const std::string& text);
  // One line per note, the unmatched metrics first; none when there is nothing to say.
  std::vector<std::string> Lines() const;
  // The lines joined with line feeds: the Message of a successful upload answer.
  std::string Text() const;
};

// True for a status cell the scorecard colours or that clears a colour (empty, "0", r/a/g or the words
// in any case, as typed: a padded cell is not one).
bool ColourableStatus(const std::string& cellText);

// Walks the rows: a refused row ends the walk with its refusal; a data point equal to the last one
// turned to is passed over; otherwise the first metric (categories in order, metrics in list order)
// whose `DataPoint` without blanks at both ends equals it is turned to. The first error of a refusal or
// a step, none when every row was walked. `notes`, when given, gathers what the rows walked hold that
// no figure will carry (UploadRowNotes).
template <class Category>
toolkit::Error WalkUploadRows(const xlsx::SheetView& sheet, const UploadRowChecks& checks,
                              const std::vector<Category>& categories, const UploadTurnStep& step,
                              UploadRowNotes* notes = nullptr) {
  const bool owner = checks.Variant == "owner";
  std::string last;
  std::vector<std::pair<int, std::string>> unmatched;  // rows whose text named no metric, with the text
  std::vector<std::pair<size_t, size_t>> turned;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    std::string text;
    const xlsx::RowView row = sheet.Row(r);
    const UploadRowPart part = ReadUploadRow(row, checks, &text);
    if (part == UploadRowPart::Skipped) continue;
    if (part == UploadRowPart::Refused) return toolkit::Error(text);
    bool known = text == last;
    for (size_t c = 0; !known && c < categories.size(); ++c) {
      const auto& metrics = categories[c].BusinessMetric;
      size_t i = 0;
      while (i < metrics.size() && TrimBlanks(metrics[i].DataPoint) != text) ++i;
      if (i == metrics.size()) continue;
      if (toolkit::Error err = step(c, i)) return err;
      last = text;
      known = true;
      turned.push_back({c, i});
    }
    if (!notes) continue;
    if (!known)
      unmatched.push_back({r, text});
    else if (owner)
      notes->NoteStatus(sheet.Row(r), r, text);
  }
  if (!notes) return {};
  // The extraction also reads, for a metric turned to, the rows that name its description: those are
  // no unmatched metric.
  for (const auto& [r, text] : unmatched) {
    bool read = false;
    if constexpr (requires(const Category& c) { c.BusinessMetric.front().Description; }) {
      for (const auto& [c, i] : turned) {
        const std::string description = DescriptionAsMetricText(categories[c].BusinessMetric[i].Description);
        read = read || (!description.empty() && description == TrimBlanks(text));
      }
    }
    if (!read)
      notes->NoteUnmatched(text);
    else if (owner)
      notes->NoteStatus(sheet.Row(r), r, text);
  }
  std::stable_sort(notes->Uncoloured.begin(), notes->Uncoloured.end(),
                   [](const UploadRowNotes::Status& a, const UploadRowNotes::Status& b) { return a.Row < b.Row; });
  return {};
}

// The metric file entry of this upload: "file", "original-file", "date" as a whole number, now and the
// uploader.
template <class File>
File NewMetricFile(const toolkit::M& fields, const std::string& uploader) {
  File f;
  f.FileName = UploadFieldText(fields, "file");
  f.OriginalFileName = UploadFieldText(fields, "original-file");
  f.MonthYear = static_cast<decltype(f.MonthYear)>(UploadWholeNumber(UploadFieldText(fields, "date")));
  f.UploadedAt = toolkit::Time::Now();
  f.UploaderName = uploader;
  return f;
}

// The twelve month keys of the year, "Jan2018" to "Dec2018".
toolkit::List FinanceColumns(int64_t year);

// The answer's element of one metric, on the entry's map (StructToM of the file entry): "finCol" for a
// "finance" upload, "DataList" the rows, "MetricsID", "DataPoint" and "MetricType".
void CompleteUploadResult(toolkit::M& element, const std::string& variant, int64_t year, std::vector<toolkit::M> rows,
                          const std::string& metricId, const std::string& dataPoint, const std::string& metricType);

// The file entry's map (StructToM), the start of its element.
template <class File>
std::pair<toolkit::Error, toolkit::M> UploadResultStart(const File& file) {
  toolkit::M element;
  toolkit::Error err = toolkit::StructToM(toolkit::Value(&file), &element);
  return {err, element};
}

}  // namespace appshared
