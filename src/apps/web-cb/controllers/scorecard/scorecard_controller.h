// ScorecardController: the routes under /web-cb/scorecard/.
//
// GetData answers the scorecard grid of one scorecard year for one geography: every category of the
// year (ascending "seq") with its key metrics filled twice by the figure computation
// (scorecard_figures.h), once for the selected geography ("BusinessMetric") and once for the whole bank
// ("BusinessMetricMBR"), with one entry per region column and per country column. GetSCDataName lists
// the year's categories by number, code and name. Both only read and need only an active session.
// GetSummaryDrivers (summary_drivers.cpp) answers what the key-metric form shows beside SavePosition:
// the year's summary drivers and the business driver of each key metric of a category master, by
// position; it needs the SCORECARD read right.
//
// GetBMFileTemplateMultiple and GetBMFileTemplate write the metric workbooks that owners and the finance
// team fill (metric_template.cpp, layouts in apps/shared/metric_templates.h) into the template folder,
// under a name unique per request, and answer the name written; the registration serves that folder to
// signed-in users below /web-cb/static/template/.
//
// CheckUploadMetrics and CheckUploadFinanceMetrics (metric_upload.cpp) take the metric upload form
// (uploadTemplate: the workbook stored in the metric-file folder under 20 random characters and
// ".xlsx"), look in the published value rows for the months the owner or finance workbook would
// replace, remove the stored workbook and answer the form's fields with, when something was found, the
// months and the question to put to the person. They need the METRICUPLOAD upload right ("Access
// denied" otherwise, before anything is stored). ExtractMetrics turns the rows of one key metric of a
// stored workbook into value rows for the staging; getChainID gives a metric's id in an earlier year.
//
// The configuration routes (scorecard_config.cpp) change the year's categories and the category master
// and need the SCORECARD update right ("Access denied" otherwise, before anything is read or written):
// SaveBusinessMetrics, SaveOrderData, SaveBD1 and SavePosition. The operations they share with other
// modules, the summary-driver rebuild and the copy of a published value row, are in scorecard_config.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/metric_templates.h"
#include "apps/shared/upload_rows.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace xlsx {
class SheetView;
}

namespace webcb::controllers {

// The file-name cleaning of the metric templates: no white space, "/" and backslash-apostrophe as "-".
using appshared::SpaceMap;

// GetSummaryDrivers' answer to a year that is neither a whole number from 1000 to 9999 nor its text of
// four digits.
inline constexpr const char* kBadScorecardYear = "The scorecard year must be four digits, such as 2018";

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  // Payload `Region`, `Country` (texts) and `SCYear` (integer): the grid entries; an empty list when
  // the year has no categories.
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload `SCYear`: the year's categories in stored order with `Id`, `Idx` and `Name` only.
  toolkit::Value GetSCDataName(wefta::WebContext& k);
  // Payload `SCYear` (a number or its four-digit text; kBadScorecardYear otherwise) and, optionally, `Id`
  // (a category's number): Data {"SCYear", "Drivers": the year's summary drivers ("Idx", "Name", "Seq",
  // "Parentid", "Parentname") by ascending "Seq", stored order among equals, an empty list for a year
  // without any; "Category": null without `Id` or when the category master holds no such category, else
  // {"Id", "Idx", "Name", "BusinessMetric": the master's key metrics in stored order, which SavePosition
  // matches by position, with "Id", "DataPoint", "Description" and "BDId"}}; Total the number of
  // drivers. A failed read answers its clear text (the store's own goes to the log). Needs the
  // SCORECARD read right ("Access denied").
  toolkit::Value GetSummaryDrivers(wefta::WebContext& k);

  // Payload `BusinessName` (first entry used), `DownloadOption` ("owner" gives the owner layout, any
  // other value the finance one; exactly "finance" gives the finance file name), `BmName` (entries
  // {"datapoint", "metricId"}), `Date`, `SCYear`: an owner or finance workbook; Data its file name.
  toolkit::Value GetBMFileTemplateMultiple(wefta::WebContext& k);
  // Payload `BusinessName`, `BmId` and `BmName` (parallel lists), `Date`: the single-metric workbook;
  // Data its file name.
  toolkit::Value GetBMFileTemplate(wefta::WebContext& k);

  // Multipart form ("file", "date", "downloadOption", "SCYear"): the earlier-upload check of an owner
  // workbook (its METRIC texts against the month of "date") and of a finance workbook (its METRIC texts
  // and month cells against the months of "SCYear", of the current year when that is not a year).
  // Data: {"payload": the form's fields} or, with Message the question, {"exist", "payload"}.
  toolkit::Value CheckUploadMetrics(wefta::WebContext& k);
  toolkit::Value CheckUploadFinanceMetrics(wefta::WebContext& k);

  // The same multipart form: the workbook stored, recorded (a `MetricFiles` entry) on each key metric of
  // the "SCYear" categories that a run of its rows names by trimmed `DataPoint`, and each such metric's
  // rows extracted; then the summary drivers of that year are rebuilt. Data: one element per run
  // ("FileName", "OriginalFileName", "MonthYear", "UploadedAt", "UploaderName", "finCol" for finance,
  // "DataList", "MetricsID", "DataPoint", "MetricType"). The entries are appended under the year's
  // category lock. Needs the METRICUPLOAD upload right.
  toolkit::Value UploadMetricsTemplate(wefta::WebContext& k);
  // JSON {"Data": [{"MetricsID", "FileName", "DataPoint"}, ...], "UploadOptions", "SCYear"}: for each
  // item, the rows of the workbook recorded on the key metric (its `MetricFiles` entry of "FileName" in
  // the "SCYear" categories) extracted again and merged into the staged rows (owner: year-to-date actual
  // and colour of the month; finance: baseline, target and budget of each month), one notification per
  // item with rows staged, audit entries of every change. Data: the fixed prefix and each "MetricsID"
  // with "s", in lower case. An item whose file is not recorded on its metric fails and writes nothing.
  // The new row is saved before the rows it replaces are removed; one key metric's staging at a time.
  toolkit::Value ProcessBMData(wefta::WebContext& k);
  // The rows of the opened sheet checked (DATA MONTH of owner rows against "date", the finance file name
  // against "SCYear"); each turn to a matching metric of `categories` records the upload on it, saves its
  // whole category and extracts its rows before the next row is read; the results in processing order.
  // A reading that stops (a refused row, a failed save, read or extraction: its error) keeps the entries
  // recorded before it and makes none after it.
  std::pair<toolkit::Error, std::vector<toolkit::M>> multiSheetProcess(
      wefta::WebContext& k, const toolkit::M& fields, std::vector<webcb::BusinessDriverL1Model>& categories,
      const xlsx::SheetView& sheet, const std::string& scYear, const std::string& dataMonth,
      appshared::UploadRowNotes* notes = nullptr) const;

  // The upload form: the text parts "date", "downloadOption" and "SCYear" that were sent, and the
  // workbook of "file" stored in the metric-file folder ("file" its stored name, "original-file" the
  // name the browser sent). Only an .xlsx within the upload cap (uploadMaxBytes) is stored; the fields
  // read so far come with a failure too.
  std::pair<toolkit::Error, toolkit::M> uploadTemplate(wefta::WebContext& k) const;
  // The value rows of key metric `bmid` in the stored workbook `fileName` as recorded on the metric in
  // year `scYear` (its `MetricFiles` entry gives the month): the owner layout for `variant` "owner",
  // the finance one otherwise; `metricType` "PERCENTAGE" scales the figures to percentages; `dataMonth`
  // (six digits) gives the rows' year. Only rows whose METRIC names the metric (its DataPoint or
  // Description) are kept. Errors: the reads', the reader's (naming no server path), "Invalid data
  // month", and a figure cell that is no number (naming the metric, row and cell).
  std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetrics(wefta::WebContext& k, const std::string& bmid,
                                                                    const std::string& metricType,
                                                                    const std::string& fileName,
                                                                    const std::string& variant, int64_t scYear,
                                                                    const std::string& dataMonth) const;
  // The same with the rows' author given ("CreatedBy", "UpdatedBy"; ExtractMetrics gives the session's
  // "username", or "admin" without one).
  std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetricRows(const std::string& user, const std::string& bmid,
                                                                       const std::string& metricType,
                                                                       const std::string& fileName,
                                                                       const std::string& variant, int64_t scYear,
                                                                       const std::string& dataMonth) const;
  // The metric's id in year `to`, following ChainId down from year `from`; "" when `from` is not after
  // `to` or a year lacks the metric.
  std::string getChainID(const std::string& bmid, int64_t from, int64_t to) const;

  // Metric id -> MetricType / DecimalFormat of the key metrics of the category master
  // "BusinessDriverL1"; empty when it cannot be read.
  std::map<std::string, std::string> loadMasterBusinessL1Type() const;
  std::map<std::string, std::string> loadMasterBusinessL1DecimalType() const;
  // The text of a metric value in audit entries (appshared::MetricValue).
  static std::string MetricValue(double value);


  // Payload `Id` (the category), `SCYear` and `BusinessMetric` (the category's whole metric list in the
  // wished order; a metric without `Id` is new): stores the list in the year's category with one audit
  // entry per changed, added and removed field, gives new metrics "BM" ids from the counter
  // "businessmetric" and twelve staged not-available rows for each region-master row and the whole
  // bank, then answers the summary-driver rebuild of the year.
  toolkit::Value SaveBusinessMetrics(wefta::WebContext& k);
  // Payload `SCYear` and `NewOrder` (`SectionIndex`, `DataPoint`, `OrderIndex`): the metrics' display
  // positions inside the year's categories (by `Seq`); answers every category of the year after it.
  toolkit::Value SaveOrderData(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, `Description`): the master category's description.
  toolkit::Value SaveBD1(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, the metrics' `BDId` by position) and `SCYear`: the master category's
  // business drivers of its metrics ("empty" or "" clears one), then the year's summary-driver rebuild.
  toolkit::Value SavePosition(wefta::WebContext& k);

  // Payload `SCData` (the grid the page holds, with each key metric's "LastUpdate", as a JSON text),
  // `RegionData` and `CountryData` (the column headings): the scorecard workbook, written into the
  // template folder as "CB_Operational Scorecard.xlsx" or the first free name after it (laid out by
  // apps/shared/scorecard_workbook.h; a key that is missing or of another kind gives a blank cell).
  // Data the name written. Needs the SCORECARD read right.
  toolkit::Value ExportExcelMBR(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardController, AppController,
                   (GetData)(GetSCDataName)(GetSummaryDrivers)(GetBMFileTemplateMultiple)(GetBMFileTemplate)
                   (CheckUploadMetrics)(CheckUploadFinanceMetrics)(UploadMetricsTemplate)(ProcessBMData)
                   (SaveBusinessMetrics)(SaveOrderData)(SaveBD1)(SavePosition)(ExportExcelMBR))
};

}  // namespace webcb::controllers
