// The initiative editors' posted form and the rules the applications read it by: the parse rules of its
// values, the split of its map rows, and the check of a whole form before a save touches the store.
//
// The editors post one multipart form. Repeated keys are a base word and an index from 0 ("Map0",
// "region3"), counted by a companion key ("maptotal", "regiontotal", ...). A missing key reads as the
// empty text. Dates are eight digits (year, month, day) read as midnight UTC; any other text, an
// impossible day included, gives the zero date-time. What differs between the applications (which
// counts, which strict flags, how many parts a key-metric item has) is passed in as EditorFormRules.
//
// Pure functions over an EditorForm; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/nullable_list.h"
#include "toolkit/time.h"

namespace wefta {
class WebContext;
}

namespace appshared::initiative {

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

// The request's form values (a multipart or form-encoded body's before the query's); Carried counts
// every value and file of a multipart body, or of the body and query otherwise. The context must
// outlive the form.
EditorForm FormOfRequest(wefta::WebContext& k);

// The check of the posted files "FileUpload"0 to "FileUpload"n-1 before anything is stored: each must
// be in the multipart form, with a name the upload store takes and at most `maxBytes` bytes. The
// error names the form key.
toolkit::Error CheckPostedFiles(wefta::WebContext& k, int64_t files, int64_t maxBytes);

// The parse rules of the editors' values.
namespace parse {
std::string Text(const std::string& v);
std::string Trimmed(const std::string& v);  // blanks (U+0020 only) off both ends
toolkit::NullableList<std::string> CommaListDropEmpty(const std::string& v);  // "" gives []
toolkit::NullableList<std::string> CommaListKeepAll(const std::string& v);    // "" gives [""]
toolkit::NullableList<std::string> BarList(const std::string& v);             // "" gives [""]
// The twelve words ("1", "t", "T", "TRUE", "true", "True" and their false forms); false when the text
// is none of them.
bool StrictFlag(const std::string& v, bool* out);
bool LenientFlag(const std::string& v);
double Number(const std::string& v);   // decimal notation; 0 when malformed
int64_t Whole(const std::string& v);   // optional sign and digits; 0 when malformed
toolkit::Time Date(const std::string& v);
}  // namespace parse

// Every piece between the separators, empty ones included ("" gives one empty piece).
std::vector<std::string> SplitAll(const std::string& v, char sep);
// The base word followed by the index in decimal.
std::string Indexed(const char* base, int64_t i);
// Whether the text is 24 hexadecimal digits (an object id).
bool IsHex24(const std::string& v);
// The value as an int; 0 when it does not fit.
int ClampInt(int64_t v);
// The count under `key` (0 when no number or below 1).
int64_t Count(const EditorForm& form, const char* key);
// The values of `base`0 to `base`n-1 for the count n under `countKey`, empty ones kept.
toolkit::NullableList<std::string> Counted(const EditorForm& form, const char* countKey, const char* base);

// "maptotal" as a count (0 when no number or below 1).
int MapTotal(const EditorForm& form);
// Part 8 of map row i (the id of the record the row stores into; empty for a new record).
std::string MapRecordId(const EditorForm& form, int i);

// The refusal of a strict flag: it names the key and quotes the posted text.
toolkit::Error FlagError(const std::string& key, const std::string& value);

// What one application's whole-form check looks at.
struct EditorFormRules {
  std::vector<std::string> Counts;     // bounded by what the form carries, always
  std::vector<std::string> RowCounts;  // the same, only when "maptotal" is above 0
  size_t KeyMetricParts = 3;           // the least parts of a key-metric item, separated by ","
  std::vector<std::string> StrictFlags;  // each must be one of the twelve words (read with rows only)
  // The least parts of a map row, separated by "|"; part 8 (a record id) is checked only when rows
  // carry eight parts or more.
  size_t MapParts = 8;
};

// The check of a whole form, run before anything is stored: the counts within what the form carries,
// every map row of at least the rules' parts (with a part 8 that is empty or 24 hexadecimal digits
// where rows carry eight), every
// key-metric item of at least the rules' parts and every strict flag one of the twelve words (the map
// rows and the flags are checked only when "maptotal" is above 0). The error's text names the form key.
toolkit::Error CheckEditorForm(const EditorForm& form, const EditorFormRules& rules);

}  // namespace appshared::initiative
