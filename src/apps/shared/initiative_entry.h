// The editors' rule for what an initiative must hold before it is stored: its finish not before its start, a
// scorecard category and a life cycle on every mapping row, and a progress within 0 to 100. It reads
// the posted form (editor_form.h: dates as eight digits, mapping rows "Map"i whose part 1 is the life
// cycle and part 7 the scorecard category) and names each refused field with the message the page
// shows at it. What differs between the applications is passed in as EntryRules.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "apps/shared/editor_form.h"
#include "toolkit/value.h"

namespace appshared::initiative {

struct EntryRules {
  std::string LifeCycleName = "life cycle";  // the words of "Choose the <name>."
};

// One refused field: the form key ("FinishDate", "ProgressCompletion", or "LifeCycleId" and
// "SCCategory" of mapping row Row), and its message.
struct EntryRefusal {
  std::string Field;
  int Row = -1;  // the mapping row, -1 for a field of the initiative
  std::string Message;
};

// Every refusal of the form, in the order of the editor's fields; none when it may be stored.
std::vector<EntryRefusal> CheckInitiativeEntry(const EditorForm& form, const EntryRules& rules);

// The refusals as the answer's data: a list of {Field, Row, Message}.
toolkit::Value EntryRefusalsValue(const std::vector<EntryRefusal>& refusals);

// "Not saved: " and the messages, one after another.
std::string EntryRefusalText(const std::vector<EntryRefusal>& refusals);

}  // namespace appshared::initiative
