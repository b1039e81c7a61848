// web-cb's initiative editor form read into records, by the shared parse rules (apps/shared/
// editor_form.h): the whole-form rules of web-cb, the milestones and the filling of one InitiativeModel
// per map row. Pure functions over an EditorForm; thread-safe.
#pragma once

#include <string>

#include "apps/shared/editor_form.h"
#include "apps/web-cb/models/initiative.h"
#include "toolkit/error.h"

namespace webcb::controllers::initiative {

using appshared::initiative::EditorForm;

// The strict flags of the form, in the order a row reads them.
const std::vector<std::string>& StrictFlagKeys();
// The check of web-cb's whole form (counts, "Map" rows of eight fields, key metrics of three parts),
// without the strict flags: those are checked by CheckStrictFlags, whose refusal answers otherwise.
toolkit::Error CheckForm(const EditorForm& form);
// The first strict flag that is not one of the twelve words; checked only when the form has rows.
toolkit::Error CheckStrictFlags(const EditorForm& form);

// The named milestones of "milestonetotal", in posting order.
toolkit::NullableList<Milestone> ReadMilestones(const EditorForm& form);

// Fills `out` from the form and map row i: the shared content (the ten improvement numbers only when
// "OE" is true, else 0), the mapping fields 1 to 7, the key metrics, InitiativeType "KeyEnablers", the
// attachments and milestones given; the id, the InitiativeID, the comment lists and the stamps are the
// caller's. The form was checked (CheckForm, CheckStrictFlags).
void FillInitiative(const EditorForm& form, int i, const toolkit::NullableList<Attachment>& attachments,
                    const toolkit::NullableList<Milestone>& milestones, InitiativeModel* out);

}  // namespace webcb::controllers::initiative
