// StagingAreaController: the routes under /duv-ev/stagingarea/ (metric validation (staging area)): the
// page, the frame of metrics with their unread upload notices, the staged values grid of one metric
// and the read marks of notices.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <utility>

#include "apps/duv-ev/controllers/app_controller.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/m.h"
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

  WEFTA_CONTROLLER(StagingAreaController, AppController, (Default)(GetData)(GetDataList)(UpdateNotification))
};

}  // namespace duvev::controllers
