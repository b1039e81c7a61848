// The activity grid request of the access reports (login sessions, audit log) and its translation into
// one query of the data layer: the conditions that must all hold, the sort keys, skip and take.
//
// The grids post one JSON object: paging, a filter tree, sort entries, the page key and a few selection
// lists. Keys are matched in any letter case; a value of the wrong kind leaves its field empty (a
// `Value` sent as a number, say), and a body that is no JSON object gives the all-zero request. The
// filter tree is translated in one of the dialects below, each with its own operator tables; operator,
// type and logic texts are compared exactly, letter case included.
//
// Client field names reach a query only through CheckGridFields, which refuses every field that is not
// a stored key of the collection queried.
//
// Both business applications translate their activity grids here. The tree form is the standard
// procedure of the grids: plain entries combined by the logic, the sub-entries of all entries as one
// more combination. Its full operator set (text "eq", "contains", "startswith", "endswith"; date "eq",
// "gte", "lte") is UsageTree's; the session lists narrow it to SessionTree's (text "eq" and "contains").
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
struct JsonBodyTree;
}

namespace appshared::reports {

// One condition of the filter tree (a sub-entry, or the own part of a top-level entry).
struct GridCondition {
  std::string Field;
  std::string Operator;
  std::string Value;
  std::string Type;  // "date": a date-time comparison
};

// A top-level entry: its own condition, or, when it has sub-entries, those alone.
struct GridEntry : GridCondition {
  std::vector<GridCondition> Filters;
};

struct GridFilter {
  std::vector<GridEntry> Filters;
  std::string Logic;  // exactly "and": every condition holds; anything else: or-combination
};

struct GridSort {
  std::string Field;
  std::string Dir;
};

struct ActivityGridRequest {
  int64_t Skip = 0;
  int64_t Take = 0;
  int64_t Page = 0;      // read, never used
  int64_t PageSize = 0;  // read, never used
  GridFilter Filter;
  std::vector<GridSort> Sort;
  std::string Key;
  std::string StartDate;   // fourteen digits, UTC
  std::string FinishDate;  // fourteen digits, UTC
  std::vector<std::string> LoginID;
  std::vector<std::string> FullName;
  std::vector<std::string> Country;
  std::vector<std::string> Region;  // read for the applications that select by it (rud-ev)
  std::vector<std::string> UserRoles;
  std::vector<std::string> Action;
  std::vector<std::string> Modules;
};

// The rows of a grid page when the request names none (the pages' own page size), and the most any
// request gets: a grid answers pages, never the whole collection.
inline constexpr int64_t kDefaultGridTake = 10;
inline constexpr int64_t kMaxGridTake = 1000;

// The request of a decoded JSON body (any value; what is no object gives the all-zero request). A
// `Take` missing or below 1 becomes kDefaultGridTake, one above kMaxGridTake becomes kMaxGridTake, and
// a negative `Skip` 0 (the workbooks read every row and take no page).
ActivityGridRequest DecodeActivityGridRequest(const toolkit::Value& body);

// The request of a route's body: DecodeActivityGridRequest of the body, or the refusal "The grid
// request is no JSON object" of a body that is no JSON text or no object.
std::pair<ActivityGridRequest, toolkit::Error> ReadActivityGridRequest(const toolkit::Value& tree,
                                                                      const toolkit::Error& parseError);

// The request of a grid route's body under the grids' whole rule, before anything is read: a body that
// is no JSON object is refused as ReadActivityGridRequest refuses it, so is a key beginning with "$" at
// any depth and, unless `typed` is false (a body that shares grid keys' names with other meanings, as
// the session log workbook's header block), a grid key of the wrong kind (`Take` a text, `Filter` a
// list, `LoginID` a text...), the refusal naming the field; otherwise DecodeActivityGridRequest (a page:
// `Take` 10 when absent, at most 1000).
std::pair<ActivityGridRequest, toolkit::Error> ReadCheckedGridRequest(const wefta::JsonBodyTree& body,
                                                                     bool typed = true);

// "YYYYMMDDhhmmss" read as a time in UTC; the zero time for any other text.
toolkit::Time GridDateTime(const std::string& text);

// The operator tables of a grid.
enum class GridDialect {
  SessionTree,  // the session list: tree form without "startswith" and "endswith"
  UsageTree,    // the usage grid and its workbook: tree form with "startswith" and "endswith"
  Positional,   // the second session list: only the first two entries, by position
  OlderPositional,  // the older session list: the same, with E1's "eq" (not "Eq") deciding for two entries
};

// The stored keys the selection lists and the date range are compared with; an empty key leaves its
// list to the handler (the session list turns `Action` and `Modules` into session ids itself).
struct SelectionKeys {
  std::string LoginID, FullName, Country, UserRoles, Action, Modules;
  std::string Start;   // at or after StartDate
  std::string Finish;  // at or before FinishDate plus one day
};

// The date range and the selection lists, in this order: StartDate, FinishDate, LoginID, FullName,
// Country, UserRoles, Action, Modules; one `In` per non-empty list.
dalven::Filters SelectionFilters(const ActivityGridRequest& request, const SelectionKeys& keys);

// The session list's rule for a plain entry on "fullname" (not a date): the condition for its value.
using FullNameRule = std::function<dalven::FilterPtr(const std::string& value)>;

// The conditions of the filter tree in the dialect: at most two in a tree dialect (one combination of
// the sub-entries, one of the plain entries), each appended on its own in the positional ones. The
// session workbook takes every entry by the SessionTree table, the log workbook by the UsageTree one.
dalven::Filters TreeFilters(const GridFilter& filter, GridDialect dialect, const FullNameRule& fullName = {});

// The sort keys of the entries in the dialect ("-" in front: descending); entries without a field are
// dropped. Without entries: the default key (tree dialects), "-created" (positional). The positional
// dialects lower-case the fields, descend only for "desc" and close the list with "-created".
std::vector<std::string> SortKeys(const std::vector<GridSort>& sort, GridDialect dialect,
                                  const std::string& defaultKey);

// Refuses a condition or sort key whose field is not one of the stored keys: "The field <name> cannot
// be filtered" or "... sorted". Combinations are walked; their members are checked.
toolkit::Error CheckGridFields(const dalven::Filters& filters, const std::vector<std::string>& sortKeys,
                               const std::set<std::string>& storedKeys);

// The stored keys of a session ("acl_sessions") and of an audit record ("acl_log").
const std::set<std::string>& SessionStoredKeys();
const std::set<std::string>& AuditLogStoredKeys();

}  // namespace appshared::reports

namespace appshared::reports {

// The text with every letter put in its capital (title) form that starts it or follows a character other
// than a letter, a digit or "_" (of the characters beyond ASCII only blanks count so), letters beyond
// ASCII included; nothing else changes ("open page" -> "Open Page", "don't" -> "Don'T", "élan vital" ->
// "Élan Vital").
std::string ReportTitleCase(const std::string& text);

}  // namespace appshared::reports

namespace appshared::reports {

// The request without the filter entries and sort entries whose field is not one of the stored keys:
// such a field gives no condition and no sort key (a nested entry goes alone; an entry whose nested
// entries all go goes with them, rather than becoming a plain entry).
void KeepStoredFields(ActivityGridRequest* request, const std::set<std::string>& storedKeys);

// The `Take` of a body as sent (the workbooks' limit, 0 for none): a whole number, 0 for anything else.
int64_t GridTakeAsSent(const toolkit::Value& body);

}  // namespace appshared::reports
