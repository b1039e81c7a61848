// The operations behind web-cb's scorecard configuration that other routes call too: the rebuild of a
// year's summary-driver metric lists and the copy of one published value row into its key metric.
// Safe from any thread; rebuilds of one year run one at a time, and the copy holds the category
// master's lock (category_locks.h).
#pragma once

#include <cstdint>
#include <string>

#include "apps/web-cb/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {
class BaseController;
}

namespace webcb::controllers::scorecard {

// Gives the first summary-driver row (stored order) of each category of the year the category's key
// metrics in their stored order, every other row an empty list. Everything is read and built first:
// a category without a driver row answers "Not found" and nothing is saved; otherwise the rows are
// saved together, as one unit. The answer: a ResultInfo, success without data or the failure's text.
toolkit::Value ReMappingSummaryBD(const BaseController& base, wefta::WebContext& k, int64_t year);

// Writes the published value row into the key metric `bmid` of the category (its actual point of the
// row's month, the current value when that month is the current one, target and baseline values and
// periods) and saves the category into the master "BusinessDriverL1". The change is made on the stored
// master document of the category's id, read under the master's lock (on the given record when the
// master holds none), so that a change saved since the caller read it is kept. A failed save prints
// the line "errorrr >>> " followed by the error on standard output and returns the error; none on
// success.
toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext& k,
                                  webcb::BusinessDriverL1Model category, const std::string& bmid,
                                  const webcb::BusinessMetricsDataModel& value);

}  // namespace webcb::controllers::scorecard
