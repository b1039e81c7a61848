// The operations behind rud-ev's scorecard structure that several routes share: the lock of one
// category document, the summary re-mapping and the copy of one value row into its metric definitions.
//
// Every read-change-save of a category document of "BusinessDriverL1" holds CategoryLock of the
// category's id from the read to the save, so that no writer loses another's change. The re-mapping runs
// one at a time in the process. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/result_info.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {
class BaseController;
}

namespace rudev::controllers::scorecard {

// The right every write of the scorecard structure needs (with Update).
inline constexpr const char* kScorecardRight = "RBSCORECARD";

// The road of a structure write: the session gate, JSON output and the right "RBSCORECARD" with Update
// ("Access denied" otherwise). The answer to return at once, or none.
std::optional<toolkit::Value> RefuseStructureRequest(const BaseController& base, wefta::WebContext& k);

// Reads the category of the id (the store's not-found error when there is none) / saves the category
// over the document of its id, added when there is none. Callers hold CategoryLock around both.
toolkit::Error ReadCategory(const dalven::ConnectionPtr& conn, int id, rudev::BusinessDriverL1Model* out);
toolkit::Error SaveCategory(const dalven::ConnectionPtr& conn, rudev::BusinessDriverL1Model& category);

// The lock of the category document with the id (the same object for one id while anyone holds it).
std::shared_ptr<std::mutex> CategoryLock(int id);

// Rebuilds the metric lists of "SummaryBusinessDriver": each driver gets, in the order of the categories
// as read and of the metrics inside each, a copy of every metric whose `BDId` is the driver's code
// ("Id") and whose category's `Idx` is the driver's "parentid"; every other driver an empty list.
// Everything is checked and built first: a metric whose `BDId` names no driver of its category answers
// the store's not-found error and nothing is written; otherwise every driver is saved once, all in one
// unit (a failed save leaves every driver as it was). The drivers' other keys are kept. Reads nothing
// from the request. Success without data, or the failure's text.
appshared::ResultInfo ReMappingSummaryBD(const BaseController& base, wefta::WebContext& k);

// Writes the value row into every metric `bmid` of the category (the actual point of the row's period,
// the current value when that point is the current period, target and baseline values and periods,
// `UpdatedDate`) and saves the category. The change is made on the stored document of the category's id
// read under its lock (on the given record when none is stored). A failed save prints "errorrr >>> "
// and the error on standard output and returns the error; none on success.
toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext& k,
                                  rudev::BusinessDriverL1Model category, const std::string& bmid,
                                  const rudev::BusinessMetricsDataModel& row);

}  // namespace rudev::controllers::scorecard
