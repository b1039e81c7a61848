// The start-up reseeding of the id counters of every application that duv-ev hosts: for each record of
// "ss_application" the counter "initiative_<appid>" is set to the highest `InitiativeID` of the
// application's initiatives, and "businessmetric_<appid>" to the highest key-metric number ("BM" and a
// number) of its yearly scorecard categories from `periodfrom` to `periodto`. A counter above the
// highest number is lowered; an empty or missing table gives 0; a missing counter record is created
// (fresh object id, `Locked` false); `Locked` is written back as read.
//
// A counter whose data could not be read (a failed query or read of one of its tables, or of its own
// record) is left as stored: the failure is logged and that counter is not saved, so live numbers are
// never handed out again. Every failure is logged with its error text alone on the standard log, and
// the work goes on.
//
// Runs once, on the initialising thread, before any request and before the start-up jobs; takes no lock.
#pragma once

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"

namespace duvev::webext {

// Reads over `conn` (the application database) and saves through `base.Ctx`.
void ReseedCounters(const controllers::BaseController& base, const dalven::ConnectionPtr& conn);

}  // namespace duvev::webext
