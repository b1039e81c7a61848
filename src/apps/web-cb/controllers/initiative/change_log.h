// The change log of web-cb's initiatives: the labelled entries written for every record a save writes
// (and for every record a removal deletes), in the order of the label table, with the print forms of
// their values. Pure functions; thread-safe.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/shared/audit_print.h"
#include "apps/web-cb/models/initiative.h"

namespace webcb::controllers::initiative {

// The module text of every entry.
inline constexpr const char* kChangeLogModule = "Inititative";

// The id -> name tables the entries print through: scorecard categories (the `Parentname` of
// "SummaryBusinessDriver" by `Parentid`) and life cycles (the `Name` of "MasterLifeCycle" by
// `LifeCycleId`); when several records share an id, the last one read counts.
struct ChangeLogNames {
  std::map<std::string, std::string> Category, LifeCycle;
};

// One entry: what changed, the old and the new text.
struct ChangeLogEntry {
  std::string What, Old, New;
};

// The action entry's text of a save mode (apps/shared/audit_print.h).
using appshared::initiative::SaveActionText;

// The 26 labels in the order of writing.
const std::vector<std::string>& ChangeLogLabels();

// The 26 entries of one record: `record`'s values as new texts and, when `old` is given, the old
// record's as old texts (the tracking, benchmark, denomination and resources entries keep an empty old
// text); without `old` every old text is empty.
std::vector<ChangeLogEntry> ChangeLogEntries(const InitiativeModel& record, const InitiativeModel* old,
                                             const ChangeLogNames& names);

// The labels of the removal's entries (all but the tracking, benchmark, denomination and resources
// rows), in table order, and the removed record's values under them.
std::vector<ChangeLogEntry> RemovalEntries(const InitiativeModel& record, const ChangeLogNames& names);

// The value of one record under every label, in table order (the removal's old texts).
std::vector<std::string> ChangeLogValues(const InitiativeModel& record, const ChangeLogNames& names);

}  // namespace webcb::controllers::initiative
