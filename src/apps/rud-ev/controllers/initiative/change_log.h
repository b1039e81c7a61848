// The change log of rud-ev's initiatives: the labelled rows a save writes for every document it stores,
// in the order of the label table, with the print forms of their values (apps/shared/audit_print.h and
// rud-ev's own six-decimal form). Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/audit_print.h"

namespace rudev::controllers::initiative {

// The module text of every row.
inline constexpr const char* kChangeLogModule = "Inititative";

// One row: what changed, the old and the new text.
struct ChangeLogEntry {
  std::string What, Old, New;
};

// The label row's action text of a save mode (apps/shared/audit_print.h).
using appshared::initiative::SaveActionText;

// Whether the mode writes the field rows after its label row ("new", "copyclone" and "edit").
bool LogsFieldRows(const std::string& mode);

// The 33 labels in the order of writing.
const std::vector<std::string>& ChangeLogLabels();

// The 33 rows of one record: `record`'s values as new texts and, when `old` is given, the old record's
// as old texts; without `old` every old text is empty.
std::vector<ChangeLogEntry> ChangeLogEntries(const InitiativeModel& record, const InitiativeModel* old);

// Fixed-point with exactly six digits after the point: 12.5 prints "12.500000".
std::string SixDecimals(double v);

}  // namespace rudev::controllers::initiative
