// The initiative tracker of rud-ev ("InitiativeTracker" of the application's database: one active row
// per initiative name while the initiative exists, marked removed when it goes) and the slippage status
// of a milestone task. The callers pass an open connection to the application's database.
//
// A row's keys: "_id", "InitiativeName", "InitiativeID", "ClarityID", "InitiativeType", "FileSource",
// "InsertOn", "InsertBy", "IsRemoved", "RemovedOn" (midnight of 1 January of year 1 in the server's zone
// while not removed), "RemovedBy". No lock is held between a lookup and its write: the initiative
// register never saves or removes one name from two requests at once. Thread-safe otherwise.
#pragma once

#include <string>
#include <utility>

#include "apps/rud-ev/models/masters.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace rudev::helper {

// The slippage texts.
inline constexpr const char* kSlippageDelay = "Delay";
inline constexpr const char* kSlippageAhead = "Ahead of Schedule";
inline constexpr const char* kSlippageNone = "No Change";

// Adds an active row for row's "InitiativeName" unless one exists ("InitiativeName", "InitiativeID",
// "ClarityID", "InitiativeType", "FileSource", "InsertBy" taken as texts, a missing key as "").
// The lookup's failure (nothing written) or the insert's.
toolkit::Error SaveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row);
// The row SaveInitiativeTracker would add (under a new "_id"), or an absent M when an active row of the
// name exists; the lookup's failure. For a save that writes its rows as one unit.
std::pair<toolkit::M, toolkit::Error> InitiativeTrackerRowToAdd(const dalven::ConnectionPtr& conn, const toolkit::M& row);

// What RemoveInitiativeTracker writes, for a removal that stores its writes as one unit: the first active
// row of row's "InitiativeName" marked removed (an absent M without one) and the ids of the other
// active rows of the name, which go; the lookup's failure.
struct TrackerRemoval {
  toolkit::M Marked = toolkit::M::Nil();
  toolkit::List Others;
};
std::pair<TrackerRemoval, toolkit::Error> InitiativeTrackerRemoval(const dalven::ConnectionPtr& conn, const toolkit::M& row);

// Marks the first active row of row's "InitiativeName" removed in place ("IsRemoved" true, "RemovedOn"
// now, "RemovedBy" from row), then deletes the other active rows of the name; no active row writes
// nothing. The row is written before anything is deleted, so a failure never loses it: the lookup's,
// the update's or the delete's error.
toolkit::Error RemoveInitiativeTracker(const dalven::ConnectionPtr& conn, const toolkit::M& row);

// "Delay" when the task's LatestGoLiveDate is a later instant than its GoLiveDate, or when the task is
// not live ("C") and its latest go-live date lies before `now` (a go-live that has passed without going
// live is late, whatever its plan says); else "Ahead of Schedule" when earlier, "No Change" when the
// same instant (whatever the zones).
std::string CheckingSlippageStatus(const MasterTaskModel& task, const toolkit::Time& now);

}  // namespace rudev::helper
