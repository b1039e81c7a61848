// MetricUploadController: the routes under /rud-ev/metricupload/: the metric upload page, the history of
// the signed-in user's workbook uploads, the empty 27-column workbook template and the reading of an
// uploaded workbook into its rows for review, the processing of the reviewed rows into the staged
// values with the region and global roll-ups (metric_process.h), and the test route of the region roll-up.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}
namespace xlsx {
class SheetView;
class Workbook;
}

namespace rudev::controllers {

// The template's file name in the template folder (overwritten on every request).
inline constexpr const char* kMetricTemplateName = "TemplateRBMetrics.xlsx";
// The template's second sheet, written when the scorecard has key metrics: one row per key metric.
inline constexpr const char* kTemplateKeyMetricSheet = "Key metrics";
// A key metric as the template lists it: its code (the "id" column B takes, BM1...), its name
// (DataPoint), its category's name, its metric type and decimal format.
struct TemplateKeyMetric {
  std::string Code, Name, Category, MetricType, DecimalFormat;
};
// The key metrics of "BusinessDriverL1" in the scorecard's order (category "seq", then the metric's
// "orderindex"); those without a code left out. The store's error when the read fails.
std::pair<std::vector<TemplateKeyMetric>, toolkit::Error> TemplateKeyMetrics(const dalven::ConnectionPtr& conn);
// The 27 column titles of the metric workbook, A to AA.
const std::vector<std::string>& MetricUploadTitles();
// The 27 keys of an uploaded metric row, in column order.
const std::vector<std::string>& MetricUploadKeys();
// The uploaded metric rows of a sheet: every row after the first whose column A is not blank, A to G as
// displayed text ("" for a missing cell), H to AA as stored value ("0" beyond the row's last cell).
toolkit::List ReadMetricUploadRows(const xlsx::SheetView& sheet);
// The stored name of an upload: 20 characters from the cryptographic source and ".xlsx", whatever name
// the browser sent (the server chooses the extension: a workbook sent as "ok.php" is stored as a
// workbook, never under a name the web server might run).
std::string MetricUploadStoredName();

// Adds the sheet to the book: the titles in row 1 in the retail header style, then each row's texts from
// column A on (an empty text leaves its cell out). The writer's first failure.
toolkit::Error WriteTitledSheet(xlsx::Workbook& book, const std::string& sheetName, const std::vector<std::string>& titles,
                                const std::vector<std::vector<std::string>>& rows);
// Saves the template book as `name` in the base's template folder (made when missing; a failure logged
// with `what` and answered without the folder) and answers {"Path", "FileName"}.
toolkit::Value AnswerSavedTemplate(const BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                   const std::string& name, const std::string& what);

// The one-metric workbook's template (the layout /rud-ev/scorecard/uploadmetrics reads): its file name is
// the prefix and the key metric's code, ".xlsx"; its ten column titles, A to J.
inline constexpr const char* kOneMetricTemplatePrefix = "TemplateRBOneMetric_";
const std::vector<std::string>& OneMetricTemplateTitles();
// A row of that template: the country (column D) and its code (column E).
struct OneMetricTemplateRow {
  std::string Country, Code;
};
// The template's rows from the region master's rows: each country code once (removed rows and the
// "GLOBAL" row left out), then each major region by its code with column D empty, then "GLOBAL".
std::vector<OneMetricTemplateRow> OneMetricTemplateRows(const std::vector<toolkit::M>& regionRows);

// The key metrics an upload's rows name (column B trimmed, a code or a name) with the latest month of
// their rows (Year and Reporting Month as 202603; 0 when no row of the metric gives one).
std::map<std::string, int64_t> WorkbookMetricMonths(const toolkit::List& rows);
// Records the uploaded workbook in the upload history: a file entry (the stored and the sent name, that
// month, now, the uploader) on every key metric of "BusinessDriverL1" the rows name by code or by name
// (letter case aside), each category changed under its lock. The first failure of the connection, the
// read or a save.
toolkit::Error RecordMetricWorkbook(const BaseController& base, const toolkit::List& rows, const std::string& storedName,
                                    const std::string& sentName, const std::string& uploader);

class MetricUploadController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout.html" (audit "Metric Upload", "Open Metric Upload Page"); view data: the user's
  // rights on "RBMETRICUPLOAD" ("MetricUpload"), "RBINITIATIVE" ("Initiative") and "RBSCORECARD"
  // ("Scorecard"), nil where they cannot be read.
  toolkit::Value Default(wefta::WebContext& k);
  // The signed-in user's uploads recorded on the key metrics of "BusinessDriverL1" (the one-metric
  // uploads of the scorecard and the 27-column workbooks), newest first.
  toolkit::Value GetData(wefta::WebContext& k);
  // Writes the template into the template folder (the 27 titles; the key metrics on their own sheet);
  // answers {"Path", "FileName"}.
  toolkit::Value DownloadMetricFileTemplate(wefta::WebContext& k);
  // Writes the one-metric workbook's template of the body's {"Metric": code} into the template folder:
  // the ten titles, and a row per country, region and "GLOBAL" with the metric's category and name;
  // answers {"Path", "FileName"}.
  toolkit::Value DownloadOneMetricTemplate(wefta::WebContext& k);
  // Stores the "data-file" parts in the metric-file folder, answers the last one's rows and records it
  // in the upload history (RecordMetricWorkbook; a failure there is logged) (right "RBMETRICUPLOAD"
  // Upload).
  toolkit::Value UploadMetricFile(wefta::WebContext& k);
  // Stages every non-empty value of the posted rows in "BusinessMetricsDataTemp" through 100 workers,
  // runs both roll-ups and mirrors the "na" values of numeric metrics (right "RBMETRICUPLOAD" Upload).
  // Data: {"Staged", "NotStaged"}, the counts of values saved and of values whose save failed.
  toolkit::Value ProcessUploadedMetricData(wefta::WebContext& k);
  // The region roll-up for "BM1", "UAE", 2017, "constant": {"err", "res"} (right "RBMETRICUPLOAD" Upload).
  toolkit::Value TestCalculateAfterUpload(wefta::WebContext& k);
  // The region roll-up of the staged rows of the metrics, years and FX values over the major regions
  // of the countries: a total row per major region and "GLOBAL", rounded to 6 decimals. The result
  // {"data", "dataTotal", "businessMetricRollUp", "dataGrouped"} and the first failure of the
  // connection, the main read or a save (the total rows are stored once all are made, in units of a
  // thousand rows; the first unit that fails ends the roll-up).
  std::pair<toolkit::M, toolkit::Error> CalculateAfterUpload(const toolkit::List& metrics, const toolkit::List& countries,
                                                             const toolkit::List& years, const toolkit::List& fxs,
                                                             const std::string& username);

  // The Non-ITO workbook (nonito_workbook.h): the current template {"Path", "FileName"} and the older
  // one (its file name), both written into the template folder; the upload (right "RBINITIATIVE_NONITO"
  // Upload) answers the read rows and notes the stored workbook in the session.
  toolkit::Value DownloadNonITOTemplate(wefta::WebContext& k);
  toolkit::Value DownloadNonITOTemplateOld(wefta::WebContext& k);
  toolkit::Value UploadNonITO(wefta::WebContext& k);
  // The reviewed rows {"Data"} assembled into {"Initiatives", "Tasks"}: one Non-ITO initiative per
  // programme with its milestones and the stored key metrics, one go-live task per go-live milestone
  // and country; nothing stored (right "RBINITIATIVE_NONITO" Upload; nonito_assembly.h).
  toolkit::Value AssignKeyMetricsNonITO(wefta::WebContext& k);
  // The edited {"Initiatives", "Tasks"} written into the register ("green", a tracker row of the
  // session's workbook), then the stored Non-ITO records of the posted names that were not posted
  // removed; answers the initiatives as posted (right "RBINITIATIVE_NONITO" Upload; nonito_process.cpp).
  toolkit::Value ProcessUploadedNonITO(wefta::WebContext& k);

  WEFTA_CONTROLLER(MetricUploadController, AppController,
                   (Default)(GetData)(DownloadMetricFileTemplate)(DownloadOneMetricTemplate)(UploadMetricFile)
                   (ProcessUploadedMetricData)
                   (TestCalculateAfterUpload)(DownloadNonITOTemplate)(DownloadNonITOTemplateOld)(UploadNonITO)
                   (AssignKeyMetricsNonITO)(ProcessUploadedNonITO))
};

}  // namespace rudev::controllers
