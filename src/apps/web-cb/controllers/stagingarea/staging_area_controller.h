// StagingAreaController: the routes under /web-cb/stagingarea/ (the metric validation): the page, the
// list of key metrics with the upload notices the user has not opened, the value grid of one metric by
// geography and the opening of a notice, and the workbook export; it holds the chain walk that publishing, the value grid, the
// staging save and the row extraction use.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;

  // The page in "_layout-v2.html" (audit "Metric Validation", "Open Country Analysis Page"); view data
  // "UserCountry", "StagingArea" (rights of "STAGINGAREA") and "Initiative" (rights of "INITIATIVE").
  toolkit::Value Default(wefta::WebContext& k);
  // The key metrics of "SCYear" ("SelectedData": "BMId", "DataPoint", "Description",
  // "NotificationFinance", "NotificationOwner", "DecimalFormat", "MetricType") filtered by "BMID" or
  // "Search", and the month columns of the range ("SelectedPeriod": "Title", "Period"); needs the read
  // right of "STAGINGAREA". Categories that cannot be read give no metrics.
  toolkit::Value GetData(wefta::WebContext& k);
  // The grid lines of the metric "BMID" by geography (the chosen "Region" and "Country", or all of the
  // region master) as the read rights of "STAGINGAREA" allow, January to the end month of the range.
  toolkit::Value GetDataList(wefta::WebContext& k);
  // Records the user on the latest notice of "BMId" and "Type" and removes the other notices of that
  // metric and kind; needs the read right of "STAGINGAREA".
  toolkit::Value UpdateNotification(wefta::WebContext& k);

  // Writes the audit entries of "LogAction", checks every posted value of "BMList" (a text that is no
  // number, or a malformed grid, refuses the save before any write), writes the posted values into the
  // staged rows of the range and creates the staged rows of months a geography has none of; needs the
  // update right of "STAGINGAREA".
  toolkit::Value Save(wefta::WebContext& k);
  // Copies the staged rows of the range of each metric of "BMList" into the live rows, each with its
  // remaining budget; a live row of the month and geography is replaced under its id; needs the update
  // right of "STAGINGAREA".
  toolkit::Value Publish(wefta::WebContext& k);

  // The months in first-seen order, each once.
  std::vector<toolkit::Time> removeDuplicates(const std::vector<toolkit::Time>& months) const;
  // Creates the staged rows of the new months: for each month and grid line that brings something new
  // and whose (country code, month) is listed in `missing` (taken off once its row is stored). The
  // metric year's category of the metric is read first; its absence, or the first failed write, ends it.
  toolkit::Error checkNewData(const std::vector<toolkit::Time>& months, const toolkit::List& lines,
                              const toolkit::M& entry, const std::map<std::string, std::string>& regionOf,
                              const std::map<std::string, std::string>& majorRegionOf, wefta::WebContext& k,
                              int64_t metricYear, std::set<std::pair<std::string, int64_t>>& missing) const;
  // Fills and stores one new staged row of the month for the grid line.
  toolkit::Error saveNewData(webcb::BusinessMetricsDataTempModel& row, int scid, const toolkit::Time& month,
                             const std::string& p, const toolkit::M& entry, const toolkit::M& line,
                             const std::map<std::string, std::string>& regionOf,
                             const std::map<std::string, std::string>& majorRegionOf, double baseline,
                             double forecast, double target, wefta::WebContext& k) const;

  // The notices of the owner and finance kinds dated one of `dates` that the session's user has not
  // opened, grouped by "<bmid>|<type>" in the order read; the read's error.
  std::pair<toolkit::M, toolkit::Error> getNotif(const toolkit::List& dates, wefta::WebContext& k) const;
  // Fills the line with the staged values of the metric for the geography in `year`, January to the
  // month of `endDate` (one read of the staged rows; a failed read fills the markers).
  void getBMData(toolkit::M& line, int year, const std::string& code, const std::string& bmid,
                 const toolkit::Time& endDate) const;

  // The key metric's id in `dataYear`, following `ChainId` down from its id `bmid` in `scYear` through
  // the yearly category collections, and the metric record matched last. Nothing is read when
  // `dataYear` is not below `scYear` (an empty id and record); a year whose collection cannot be read
  // or holds no category with the current id ends the walk with an empty id and the record found so
  // far. Every query is closed before it returns.
  std::pair<std::string, webcb::BusinessMetric> getChain(const std::string& bmid, int64_t scYear,
                                                         int64_t dataYear) const;

  // Payload `From`, `To` (six digits or empty), `BMList` (entries "DataPoint", "DataList" of grid lines),
  // `OptionValue` ("RAG", "Budget" or values) and `SCYear` (the months of that year when both bounds
  // are empty; the current year without it): the validation workbook (apps/shared/staging_workbook.h),
  // written into the download folder as "stagingarea_" + the UTC stamp + ".xlsx" or the first free
  // name after it; Data the name written, Message "ok". A key that is missing or of another kind gives
  // "N/A". Needs the STAGINGAREA read right.
  toolkit::Value ExportXLS(wefta::WebContext& k);
  // The export's clock (the file names' stamp, the current year); nothing restores the system clock.
  static void SetExportClock(std::function<toolkit::Time()> clock);

  WEFTA_CONTROLLER(StagingAreaController, AppController,
                   (Default)(GetData)(GetDataList)(UpdateNotification)(Save)(Publish)(ExportXLS))
};

}  // namespace webcb::controllers
