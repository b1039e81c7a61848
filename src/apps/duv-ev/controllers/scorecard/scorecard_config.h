// The operations behind the scorecard configuration that other routes call too: the rebuild of a
// year's summary drivers and the write of one published value into a key metric. Safe from any thread;
// rebuilds of one application's year run one at a time within the process.
#pragma once

#include <cstdint>
#include <string>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::scorecard {

// Gives every summary driver row of the year the key metrics of its category (the first row whose
// parentid is the category's Idx; every other row none), computed in memory and each row saved once.
// The answer to pass on: a ResultInfo (success without data, or the failure's text), or the
// connection's error text alone.
toolkit::Value ReMappingSummaryBD(const BaseController& base, int64_t year, const std::string& key);

// Writes the published value into the key metric `bmid` of the category (its actual point of that
// month, the current value when the month is the current one, target and baseline) and saves the
// category into the year's collection. The store's error, none on success.
toolkit::Error SyncBMToMasterData(const BaseController& base, const std::string& key, int64_t year,
                                  duvev::BusinessDriverL1Model category, const std::string& bmid,
                                  const duvev::BusinessMetricsDataModel& value);
// The same with `Key` and `SCYear` taken from the request's JSON body.
toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext& k,
                                  duvev::BusinessDriverL1Model category, const std::string& bmid,
                                  const duvev::BusinessMetricsDataModel& value);

}  // namespace duvev::controllers::scorecard
