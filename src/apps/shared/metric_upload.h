// The rules the business applications share for an uploaded metric workbook: the upload form (its text
// parts and the workbook stored under 20 random characters), the two checks for months already
// published with their question texts, and the cell rules of the row extraction (status words, the
// two-decimal rule, the percentage scaling and the geography of a row). An application passes its folder,
// cap, form parts, collection and year, and reads its own categories and records.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "xlsx/reader.h"

namespace wefta {
class WebContext;
struct JsonBodyTree;
}

namespace xlsx {
class SheetView;
}

namespace appshared {

// ---- the upload form ----

// What an application's upload form reads: the metric-file folder, the largest workbook it stores and
// the text parts it keeps ("date", "downloadOption", "SCYear", ...).
struct MetricUploadForm {
  std::string Folder;
  int64_t MaxBytes = 0;
  std::vector<std::string> TextParts;
  // The name of the file part, and whether every part of that name is stored (each checked before any
  // is stored; the last one named under "file") rather than the first alone.
  std::string FilePart = "file";
  bool EveryFilePart = false;
};

// Reads the multipart form: each text part that was sent under its own name, and the file part stored
// in the folder as 20 random characters and the extension of the sent name ("file"), the sent name whole
// under "original-file". Only a workbook is stored: a sent name whose last path element ends in ".xlsx"
// (any case), within the cap, whose content begins with the zip signature; it gets mode 0640 and never
// replaces a file. A refusal stores nothing and its text names no path of the server. Without a "file"
// part the answer holds the text parts only. The parts read so far come with a failure too.
std::pair<toolkit::Error, toolkit::M> ReadMetricUploadForm(wefta::WebContext& k, const MetricUploadForm& form);

// A text field of the read form; empty when it was not sent.
std::string UploadFieldText(const toolkit::M& fields, const char* key);
// A decimal whole number ("SCYear", "date"); 0 when the text is not one.
int64_t UploadWholeNumber(const std::string& text);

// The workbook reader's error text with the stored workbook's place on the server left out: the path
// `folder`/`name` reads as the name, the folder itself as "the metric-file folder".
std::string WorkbookErrorText(const toolkit::Error& err, const std::string& folder, const std::string& name);

// The first sheet of a stored workbook with the reader it belongs to, or the failure's text.
struct OpenedSheet {
  xlsx::Reader book;
  xlsx::SheetView sheet;
  std::string failure;  // empty when the sheet was read
};
// The first sheet of `folder`/`name` read under `limits` (an upload's row cap: UploadReadLimits); the
// failure is WorkbookErrorText of the reader's error, or `noSheet` for a workbook of no sheet.
OpenedSheet OpenFirstSheet(const std::string& folder, const std::string& name, const xlsx::ReadLimits& limits,
                           const std::string& noSheet);
// OpenFirstSheet of an upload just stored: a workbook the reader refuses (no workbook, a zip bomb, a
// broken part, past the row cap) is removed again, so a refused upload is never kept.
OpenedSheet OpenUploadedSheet(const std::string& folder, const std::string& name, const xlsx::ReadLimits& limits,
                              const std::string& noSheet);
// Removes the upload `folder`/`name` (a plain name of the folder; anything else is left alone).
void RemoveRefusedUpload(const std::string& folder, const std::string& name);

// ---- the upload's row checks ----

inline constexpr const char* kUploadMonthMismatch = "Date upload not identical with data month file";
inline constexpr const char* kUploadYearMismatch = "Invalid Scorecard year data file";

// The upload month of a six-digit "date" (year, month) as DATA MONTH shows it ("Mar 2017"); empty when
// the text is not one.
std::string UploadMonthText(const std::string& date);
// The refusal of one data row of an upload, "" when it passes: for "owner" the row's DATA MONTH must read
// exactly as `uploadMonth` (an empty one matches no row); for "finance" the sent file name must hold the
// "SCYear" text; any other kind passes.
std::string UploadRowRefusal(const std::string& variant, const std::string& dataMonthCell,
                             const std::string& uploadMonth, const std::string& originalFile,
                             const std::string& scYear);

// ---- the checks for earlier uploads ----

inline constexpr const char* kOwnerUploadedQuestion =
    " have already been uploaded, are you sure you want to upload again?";
inline constexpr const char* kFinanceUploadedQuestion = " had been uploaded, are you sure you want to upload again?";

// Owner workbook: for the first row of each run of equal METRIC texts (third cell; rows from the second
// on, of three cells or more; a run of empty texts before the first other one is not looked up), the
// published rows of `table` with that "businessmetric" and the month of
// `date` (six digits, year then month; any other text matches no row). exist[metric] = "Mar 2017" for a
// metric with rows. A failed query ends it with its error.
toolkit::Error OwnerEarlierUploads(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const xlsx::SheetView& sheet, const std::string& date, toolkit::M* exist);
// Finance workbook: for the first row of each run of equal METRIC texts (second cell; rows of two cells
// or more), the months of `year` holding published rows of the metric (one grouped query) whose month
// cell in the row (cells 7 to 18) is not empty. exist[metric] = ["Jan 2018", ...] ascending.
toolkit::Error FinanceEarlierUploads(const dalven::ConnectionPtr& conn, const std::string& table,
                                     const xlsx::SheetView& sheet, int year, toolkit::M* exist);
// The question put to the person: per entry "<metric> - <month>" (a list as "[a, b]") and a line feed,
// then the sentence.
std::string EarlierUploadQuestion(const toolkit::M& exist, const std::string& sentence);

// ---- the staging of extracted rows ----

// The fixed start of the staging's answer text.
inline constexpr const char* kStagingAnswerPrefix = "5f3c0e9a1b7d4c2e8a6f0b3d9e1c7a42";
// The audit actions of the staging (the last two end with a blank).
inline constexpr const char* kProcessMetricsAction = "Process Metrics Data";
inline constexpr const char* kUpdateKeyMetricsAction = "Update Key Metrics Data ";
inline constexpr const char* kAddKeyMetricsAction = "Add Key Metrics Data ";

// "( n ) Metrics": what the staging's first audit entry records.
std::string ProcessedMetricsText(size_t items);

// Why the posted metrics to stage ("Data": the upload's results, each naming its key metric
// "MetricsID" and its stored workbook "FileName" as texts) may not be staged, checked before anything
// is read or written: more than `cap` of them, or one without those texts. A body that is no JSON
// object, or one without "Data", is left to the payload's decoding; the empty text when they may.
std::string ProcessedMetricsFault(const wefta::JsonBodyTree& body, size_t cap);
// The staging's answer: the prefix, then each metric id followed by "s", all in lower case.
std::string StagingAnswer(const std::vector<std::string>& metricIds);
// A status colour as the audit entries write it: upper case.
std::string StatusUpper(std::string s);

// ---- the upload history ----

// The aggregation of a user's upload history over a category collection: one record per `MetricFiles`
// entry of `user` ("_id" the category, "Name", "KeyMetrics", "Period", "FileName", "UploadedDate",
// "UploadedBy"), newest upload first.
toolkit::List UploadHistoryStages(const std::string& user);

// ---- the cell rules of the extraction ----

// The text without blanks (space, tab, line breaks) at its ends.
std::string TrimBlanks(const std::string& s);
// A metric's description as a METRIC cell names it: line feeds removed, blanks trimmed.
std::string DescriptionAsMetricText(const std::string& description);
// A RAG cell as a status word: lower case, a single r, a or g as "red", "amber", "green".
std::string StatusWord(const std::string& cellText);
// The value rounded to `decimals` with halves away from zero (NaN and infinities stay).
double RoundHalfAway(double v, int decimals);
// A PERCENTAGE metric's value as a percentage: read back at six decimals and multiplied by 100; the
// not-available marker stays.
double PercentScaled(double v);

// The region master as the extraction looks it up (a later row overwriting an earlier one).
struct RegionLookups {
  std::unordered_map<std::string, std::string> CountryOfCode, RegionOf, MajorOf;
  void Add(const std::string& major, const std::string& region, const std::string& country, const std::string& code);
};

// The geography of a row.
struct RowGeography {
  std::string MajorRegion, Region, Country;
};
// From the COUNTRY and COUNTRY CODE cells: "GLOBAL" for the code GLOBAL; the master's major region and
// region of a known country (an empty COUNTRY read from the code); otherwise the code in all three.
RowGeography GeographyOf(const std::string& countryCell, const std::string& code, const RegionLookups& lookups);

}  // namespace appshared
