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
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

// The values of one posted form: the first value of a key ("" when missing) and how many values and
// files the form carries in all (the bound of every count it holds).
struct EditorForm {
  std::function<std::string(const std::string&)> Value;
  size_t Carried = 0;

  std::string operator()(const std::string& key) const { return Value ? Value(key) : std::string(); }
};

// An EditorForm over pairs of keys and values (the first of a repeated key counts) and `files` further
// carried parts.
EditorForm FormOfPairs(std::vector<std::pair<std::string, std::string>> pairs, size_t files = 0);

// The parse rules of the editor's values.
namespace parse {
std::string Text(const std::string& v);
std::string Trimmed(const std::string& v);  // blanks (U+0020 only) off both ends
NullableList<std::string> CommaListDropEmpty(const std::string& v);  // "" gives []
NullableList<std::string> CommaListKeepAll(const std::string& v);    // "" gives [""]
NullableList<std::string> BarList(const std::string& v);             // "" gives [""]
// The twelve words; false when the text is none of them.
bool StrictFlag(const std::string& v, bool* out);
bool LenientFlag(const std::string& v);
double Number(const std::string& v);   // decimal notation; 0 when malformed
int64_t Whole(const std::string& v);   // optional sign and digits; 0 when malformed
toolkit::Time Date(const std::string& v);
// Two decimals, halves away from zero; 0 for a text that is no number.
double Annualised(const std::string& v);
}  // namespace parse

// The check of a whole form, run before anything is stored: the counts within what the form carries,
// every map row of at least eight parts with a part 8 that is empty or 24 hexadecimal digits, every
// key-metric item of at least four parts and every strict flag one of the twelve words (the fields of a
// map row are read only when "maptotal" is above 0). The error's text names the form key.
toolkit::Error CheckEditorForm(const EditorForm& form);

// "maptotal" as a count (0 when no number or below 1).
int MapTotal(const EditorForm& form);
// Part 8 of map row i (the id of the record the row stores into; empty for a new record).
std::string MapRecordId(const EditorForm& form, int i);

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
