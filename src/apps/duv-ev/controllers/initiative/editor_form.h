// The initiative editor's form read into records: the parse rules of its values, the check of a whole
// form before a save touches the store, the comment list, the milestones and the filling of one
// InitiativeModel per map row.
//
// The editor posts one multipart form. Repeated keys are a base word and an index from 0 ("Map0",
// "InScope3"), counted by a companion key ("maptotal", "inscopetotal", ...). A missing key reads as the
// empty text. Dates are eight digits (year, month, day) read as midnight UTC; any other text, an
// impossible day included, gives the zero date-time.
//
// Pure functions over an EditorForm; thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/editor_form.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

using appshared::initiative::EditorForm;
using appshared::initiative::FormOfPairs;
using appshared::initiative::MapRecordId;
using appshared::initiative::MapTotal;

// The parse rules of the editor's values (the shared ones and duv-ev's own).
namespace parse {
using appshared::initiative::parse::BarList;
using appshared::initiative::parse::CommaListDropEmpty;
using appshared::initiative::parse::CommaListKeepAll;
using appshared::initiative::parse::Date;
using appshared::initiative::parse::LenientFlag;
using appshared::initiative::parse::Number;
using appshared::initiative::parse::StrictFlag;
using appshared::initiative::parse::Text;
using appshared::initiative::parse::Trimmed;
using appshared::initiative::parse::Whole;
// Two decimals, halves away from zero; 0 for a text that is no number.
double Annualised(const std::string& v);
}  // namespace parse

// The check of a whole form, run before anything is stored: the counts within what the form carries,
// every map row of at least eight parts with a part 8 that is empty or 24 hexadecimal digits, every
// key-metric item of at least four parts and every strict flag one of the twelve words (the fields of a
// map row are read only when "maptotal" is above 0). The error's text names the form key.
toolkit::Error CheckEditorForm(const EditorForm& form);

// The comment list of "CommentList": keys matched without regard to letter case, values of the wrong
// type left out; a text that is not a JSON list gives an empty list.
NullableList<Comment> ReadComments(const std::string& text);
// The named milestones of "milestonetotal", in their order (the form was checked).
NullableList<Milestone> ReadMilestones(const EditorForm& form);

// What the save builds once per request and every record carries.
struct RequestLists {
  NullableList<Comment> Comments;
  NullableList<Attachment> Attachments;
  NullableList<Milestone> Milestones;
  NullableList<RiskIssue> RiskIssues;
};

// Fills `out` from the form and map row i: the identity (the posted "InitiativeID" for "edit" and
// "copyclone", else `drawnNumber`), a fresh object id, every field the editor posts, the lists of the
// request (comments, attachments, milestones, risks and issues). The strict flags are read in their order and the first that fails ends the pass with its
// error, before any later field is read.
toolkit::Error FillInitiative(const EditorForm& form, int i, const std::string& mode,
                              const std::string& drawnNumber, const RequestLists& lists, InitiativeModel* out);

}  // namespace duvev::controllers::initiative
