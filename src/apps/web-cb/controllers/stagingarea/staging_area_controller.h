// StagingAreaController: the routes under /web-cb/stagingarea/ (the metric validation). It holds the
// chain walk that publishing, the value grid, the staging save and the row extraction use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

class StagingAreaController : public AppController {
 public:
  using AppController::AppController;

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

  WEFTA_CONTROLLER(StagingAreaController, AppController, (ExportXLS))
};

}  // namespace webcb::controllers
