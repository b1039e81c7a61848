// rud-ev's initiative form read into records, by the shared parse rules (apps/shared/editor_form.h):
// the whole-form check of rud-ev, the five entry lists read once per request and the initiative
// fields read onto the record for each classification ("Map") row. Pure functions over an
// EditorForm; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/editor_form.h"
#include "toolkit/error.h"
#include "toolkit/nullable_list.h"

namespace rudev::controllers::initiative {

using appshared::initiative::EditorForm;

// The strict flags of the form, in the order a row reads them.
const std::vector<std::string>& StrictFlagKeys();

// The check of rud-ev's whole form before anything is stored: every counter within what the form
// carries, every "Map" row of seven parts at least and, when the form has rows, the strict flags. The
// error's text names the counter, the row or the flag.
toolkit::Error CheckForm(const EditorForm& form);

// The numbered rows of the form, read once per request; each list is empty, never absent, without rows.
struct FormEntries {
  toolkit::NullableList<Milestone> Milestones = toolkit::NullableList<Milestone>::Empty();
  toolkit::NullableList<rudev::Execution> Execution = toolkit::NullableList<rudev::Execution>::Empty();
  toolkit::NullableList<rudev::Training> Training = toolkit::NullableList<rudev::Training>::Empty();
  toolkit::NullableList<rudev::RiskIssues> RiskIssues = toolkit::NullableList<rudev::RiskIssues>::Empty();
  toolkit::NullableList<KeyMetric> KeyMetrics = toolkit::NullableList<KeyMetric>::Empty();
};
FormEntries ReadEntries(const EditorForm& form);

// Writes the initiative fields of the form and the classification of "Map" row i over `r`, and puts
// the entry lists in. The ten OE figures are read only when "OE" is true; otherwise `r` keeps its own.
// Fields the form never sets (attachments, comments, project groups, ...), the id, the InitiativeID
// and the update stamp are left as `r` holds them. The form was checked (CheckForm).
void FillInitiative(const EditorForm& form, int i, const FormEntries& entries, InitiativeModel* r);

}  // namespace rudev::controllers::initiative
