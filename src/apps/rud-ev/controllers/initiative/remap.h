// What an initiative save brings in line after it has stored a record: the sibling copy onto the other
// documents of the same InitiativeID, and the rebuild of the program name's "MasterTask" rows from the
// record's milestones and their countries.
//
// Both write through the declared-keys save (rudev::SaveRecord), so keys that the record types do not
// declare (the import's scripts write some) stay on the stored documents. The rebuild computes the
// program name's final rows in memory, writes them, and only then removes the program name's old rows
// that are not among them: a failed write takes back the writes before it and removes nothing, so the
// stored rows stay as they were. Rebuilds of one program name are serialised within the process; the
// sibling copy expects its caller to hold the appshared::InitiativeLock of the record's InitiativeID
// (the save, removal and move routes take it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace rudev::controllers::initiative {

// The space of the named locks (apps/shared/named_lock.h) that serialise a program name's rebuilds.
inline constexpr const char* kMasterTaskLockSpace = "rud-ev MasterTask ProgramName";

// The sibling copy: every stored "Initiative" document with the record's InitiativeID takes the
// record's content but for its own id and placement (life cycle, sub life cycle, business driver, its
// impact, type and business impact). Nothing is written for fewer than two documents. A failed read or
// store prints "ERR : " and the error's text; a failed store goes on with the next document. The
// record is left with the last sibling's id and placement.
void CopyToSiblings(const dalven::ConnectionPtr& conn, InitiativeModel* r);
// The sibling copy over a group read already (the documents of r's InitiativeID, in store order): the
// records to store, none for fewer than two; r as CopyToSiblings leaves it.
std::vector<InitiativeModel> SiblingCopies(std::vector<InitiativeModel> group, InitiativeModel* r);

// The program name's rows after a rebuild, from the rows stored before it (in store order) and the
// milestones: the row of each milestone and country, an old row of the same project and task names but
// another country carrying all the milestone's countries joined with "," (its own id kept), an old row
// of the same country dropped, a new row (id "NonITO-" and 24 hex digits) only where no old row covered
// the country. Rows are in the order they were first written; `newID` makes the ids of new rows.
struct MasterTaskPlan {
  std::vector<MasterTaskModel> rows;   // the final rows, to be written
  std::vector<std::string> removed;    // ids of old rows that are not among them
};
MasterTaskPlan PlanMasterTasks(const std::string& programName, const toolkit::NullableList<Milestone>& milestones,
                               const std::vector<MasterTaskModel>& old, std::string (*newID)());

// The rebuild of the record's program name: reads its rows, writes the plan's rows, then removes the
// others, rows whose id is no text among them. Answers the failure that stopped it (the stored rows are then as before the rebuild).
toolkit::Error RebuildMasterTasks(const dalven::ConnectionPtr& conn, const InitiativeModel& r);

// The writes of a rebuild over the program name's stored documents (in store order) for a save that
// stores them as one unit: each row of the plan as SaveRecord would leave its document, and the ids of
// the old rows to remove.
struct MasterTaskWrites {
  std::vector<toolkit::M> saved;
  std::vector<std::string> removed;
  toolkit::List removedUntexted;  // ids of stored rows that are no text (or the empty text)
};
std::pair<MasterTaskWrites, toolkit::Error> MasterTaskRebuildWrites(const std::vector<toolkit::M>& stored,
                                                                    const InitiativeModel& r);

// The id of a new master-task row: "NonITO-" and the 24 lower-case hex digits of a new object id.
std::string NewNonITOTaskID();

}  // namespace rudev::controllers::initiative
