// StagingAreaController: the routes under /duv-ev/stagingarea/ (metric validation (staging area)): the
// page, the frame of metrics with their unread upload notices, the staged values grid of one metric
// and the read marks of notices.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html"; view data: UserCountry, StagingArea, Initiative.
  toolkit::Value Default(wefta::WebContext& k);
  // The metrics of SCYear with their unread notices, and the months of the range.
  toolkit::Value GetData(wefta::WebContext& k);
  // The grid rows of one metric by geography.
  toolkit::Value GetDataList(wefta::WebContext& k);
  // Keeps the notice of a metric and type stored last and marks it as opened by the user.
  toolkit::Value UpdateNotification(wefta::WebContext& k);
  // Writes the edited grid rows of the metrics of BMList into their staged rows (audit of LogAction,
  // missing months completed, new months created); needs "METRICVALIDATION" Update.
  toolkit::Value Save(wefta::WebContext& k);
  // Copies the staged rows of the range into the published rows and rebuilds the scorecard periods of
  // the year published; needs "METRICVALIDATION" Update.
  toolkit::Value Publish(wefta::WebContext& k);
  // The metrics of BMList with the export's grid rows for those without rows (a bare list); needs
  // "METRICVALIDATION" Read.
  toolkit::Value PreExportExcel(wefta::WebContext& k);
  // The workbook of the metrics' rows by month in the download folder; answers the name written.
  toolkit::Value ExportXLS(wefta::WebContext& k);

  // The dates in first-seen order, each once.
  std::vector<toolkit::Time> removeDuplicates(const std::vector<toolkit::Time>& dates);
  // Creates the staged rows of the new months: for each date and grid row that carries something new
  // and whose (country code, date) is listed in `missing` (the pairs the save found without a row; a
  // pair is taken off once its row is stored). The first error stops it.
  toolkit::Error checkNewData(const std::vector<toolkit::Time>& dates, const toolkit::List& rows,
                              const toolkit::M& entry, const std::map<std::string, std::string>& regionMap,
                              const std::map<std::string, std::string>& majorRegionMap, wefta::WebContext& k,
                              int rowYear, const std::string& key, const std::string& metricType,
                              std::set<std::pair<std::string, int64_t>>& missing);
  // Fills and stores one new staged row of the date for the grid row.
  toolkit::Error saveNewData(duvev::BusinessMetricsDataTempModel& row, int scid, const toolkit::Time& date,
                             const std::string& period, const toolkit::M& entry, const toolkit::M& grid,
                             const std::map<std::string, std::string>& regionMap,
                             const std::map<std::string, std::string>& majorRegionMap, double baseline,
                             double forecast, double target, wefta::WebContext& k, const std::string& key,
                             const std::string& baselineStr, const std::string& forecastStr,
                             const std::string& targetStr, const std::string& metricType);

  // The unread notices whose update date is one of `dates`, grouped by "<bmid>|<type>" in the order
  // read; the error of the read.
  std::pair<toolkit::M, toolkit::Error> getNotif(const toolkit::List& dates, wefta::WebContext& k,
                                                 const std::string& key);
  // Fills the grid row with the staged values of the metric for the geography, January to lastMonth.
  void getBMData(toolkit::M& row, int year, const std::string& code, const std::string& bmid, int lastMonth,
                 const std::string& key, const std::string& metricType);
  // The metric's id in the data year's category table (empty when none) and the definition matched last.
  std::pair<std::string, duvev::BusinessMetric> getChain(const std::string& bmid, int scYear, int dataYear,
                                                         const std::string& key);
  // The global grid rows of the export; a ResultInfo with IsError when the connection fails.
  toolkit::Value GetDataListExport(wefta::WebContext& k, int year, const std::string& to, const std::string& from,
                                   const std::string& bmid, const toolkit::List& country, const toolkit::List& region,
                                   const std::string& search, int scYear, const std::string& key);

  WEFTA_CONTROLLER(StagingAreaController, AppController, (Default)(GetData)(GetDataList)(UpdateNotification)(Save)(Publish)(PreExportExcel)(ExportXLS))
};

}  // namespace duvev::controllers
