// StagingAreaController: the routes under /web-cb/stagingarea/ (the metric validation). Until its
// handlers come it serves only the routes every controller answers; it holds the chain walk that
// publishing, the value grid, the staging save and the row extraction use.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/scorecard.h"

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

  WEBCB_CONTROLLER_WITHOUT_OWN_HANDLERS(StagingAreaController)
};

}  // namespace webcb::controllers
