// ScorecardController: the routes under /duv-ev/scorecard/ (scorecard, metric files and exports).
//
// GetData answers the scorecard grid of one year of the application the page key names: every
// category with its key metrics, each computed twice (BusinessMetricMBR: the month the scorecard
// periods record; BusinessMetric: the latest row with an actual, with the to-target percentage), with
// region and country cells where the application switches them on ("CF39", "CF40" of its scorecard
// configuration); the answer's Message says when the switches keep an asked region or country (or, with
// nothing asked, both views) out of the grid. A year without a structure first gets one copied from its
// nearest neighbour.
// GetSCDataName lists a year's categories by code and name. Both need only a login.
//
// The configuration routes need the "SCORECARD" Update right of the application and a page key that
// opens: SaveBusinessMetrics replaces a category's key metrics (new ones numbered and seeded with a
// year of not-available staged rows per geography, every change audited), SaveOrderData renumbers
// metrics inside their categories, SaveBD1 changes a category's description and SavePosition places a
// category's metrics under summary drivers. SaveBusinessMetrics and SavePosition answer with the
// rebuild of the year's summary drivers.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  // {Region, Country, SCYear, Key}: the scorecard grid in a ResultInfo; a connection that cannot be
  // opened is answered with its error's text alone.
  toolkit::Value GetData(wefta::WebContext& k);
  // {SCYear, Key}: the year's categories with Id, Idx and Name; makes no copy of a year structure.
  toolkit::Value GetSCDataName(wefta::WebContext& k);

  // {Id, BusinessMetric, SCYear, Key}: the category's complete new list of key metrics.
  toolkit::Value SaveBusinessMetrics(wefta::WebContext& k);
  // {SCYear, Key, NewOrder: [{SectionIndex, DataPoint, OrderIndex}]}: the year's categories after it.
  toolkit::Value SaveOrderData(wefta::WebContext& k);
  // {BusinessDriver: {Id, Description}, SCYear, Key}.
  toolkit::Value SaveBD1(wefta::WebContext& k);
  // {BusinessDriver: {Id, BusinessMetric: [{BDId}]}, SCYear, Key}: BDId by position.
  toolkit::Value SavePosition(wefta::WebContext& k);

  // The metric workbook templates (need the "METRICUPLOAD" Upload right). {BusinessName, DownloadOption,
  // BmName: [{datapoint, metricId}], Date, SCYear, Key}: the owner ("owner") or finance template in the
  // template folder; {Path, FileName} where the page fetches it.
  toolkit::Value GetBMFileTemplateMultiple(wefta::WebContext& k);
  // {BusinessName, BmId, BmName, Date, Key}: the single-metric template; its file name.
  toolkit::Value GetBMFileTemplate(wefta::WebContext& k);

  // The metric workbook upload (multipart forms "file", "date", "downloadOption", "SCYear", "Key"; the
  // "METRICUPLOAD" Upload right): the owner and finance dry runs, which name what is published
  // already, and the upload, which records the workbook on its key metrics and answers the rows.
  toolkit::Value CheckUploadMetrics(wefta::WebContext& k);
  toolkit::Value CheckUploadFinanceMetrics(wefta::WebContext& k);
  toolkit::Value UploadMetricsTemplate(wefta::WebContext& k);

  // {Data: the upload's per-metric results, UploadOptions, SCYear, Key}: the staged rows, notices and
  // audit records of an upload; the rows are extracted again from the workbook recorded on each key
  // metric of SCYear (of a posted result only MetricsID, FileName and DataPoint are read).
  toolkit::Value ProcessBMData(wefta::WebContext& k);
  // {UploadID, Key, Seen} (the "METRICUPLOAD" Upload right): how far the signed-in user's run of
  // ProcessBMData under that id is: a ResultInfo with {State ("running", "done" or "failed"), Step, Done,
  // Total, Rows, Message, Mark}; a run a stop of the server cut short reads "failed". A look whose Seen is
  // the Mark of the running run as it stands waits up to 2 s for news (a long poll, so that the page
  // asks again at once and needs no timer).
  toolkit::Value ProcessBMDataState(wefta::WebContext& k);
  // The scorecard workbooks (need the "SCORECARD" Read right). {SCData (the categories as JSON text) or
  // Data, RegionData, CountryData}: the scorecard as the page shows it, in the template folder; a
  // ResultInfo with the name written. GetDataExportExcel: the header-only workbook in the download
  // folder; a Result with the name written.
  toolkit::Value ExportExcelMBR(wefta::WebContext& k);
  toolkit::Value GetDataExportExcel(wefta::WebContext& k);
  // Audit texts of a value: "N/A" for the not-available marker, else the shortest decimal text.
  std::string MetricValue(double value);
  std::string MetricValueStr(const std::string& value);

  WEFTA_CONTROLLER(ScorecardController, AppController,
                   (GetData)(GetSCDataName)(SaveBusinessMetrics)(SaveOrderData)(SaveBD1)(SavePosition)
                   (GetBMFileTemplateMultiple)(GetBMFileTemplate)(CheckUploadMetrics)(CheckUploadFinanceMetrics)
                   (UploadMetricsTemplate)(ProcessBMData)(ProcessBMDataState)(ExportExcelMBR)(GetDataExportExcel))
};

}  // namespace duvev::controllers
