// The rights rows ("acl_accessibility") a role save of a business application is posted: DecodeRoleRows
// reads the posted "Accessibility" list into the application's rights-row records, never taking a row's
// id or role id from the request, and RowAccessIDs gives the access ids the application's check of its
// own access items (own_access_items.h) is asked about before anything is read or written.
//
// A template over the application's rights-row record; pure, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

// What a failure calls a posted row: web-cb's "rights row", duv-ev's "right row".
inline constexpr const char* kWebcbRightsRowWord = "rights row";
inline constexpr const char* kDuvevRightsRowWord = "right row";

// The posted row's entries without those a request may not set: "ID", "_id" and "RoleID" in any letter
// case.
toolkit::M PostedRowFields(const toolkit::M& item);

// Why a posted row names no access item: its "AccessID" (in any letter case) missing or null ("the field
// \"AccessID\" is missing") or no text;
// the empty text when it names one.
std::string RowAccessIDFault(const toolkit::M& item);

// The most rights rows one role save carries: a row per access item of the application, a few hundred.
inline constexpr size_t kMaxRoleRowsPosted = 1000;

// The posted list, absent or null for none, into `out` in posted order. Failures, nothing decoded:
// "Payload Decode Error: Accessibility is not a list", "Payload Decode Error: a <row word> is not an
// object", more than kMaxRoleRowsPosted rows ("The list \"Accessibility\" holds more than 1000
// items"), "Payload Decode Error: " and the decoder's text, or a row without its "AccessID" text ("Item 2
// of \"Accessibility\": the field \"AccessID\" is missing").
template <class Row>
toolkit::Error DecodeRoleRows(const toolkit::Value& posted, const std::string& rowWord, std::vector<Row>* out) {
  if (!posted.IsAbsent() && !posted.IsNil() && !posted.IsList())
    return toolkit::Error("Payload Decode Error: Accessibility is not a list");
  if (posted.IsList() && posted.Items().size() > kMaxRoleRowsPosted)
    return toolkit::Error("The list \"Accessibility\" holds more than " + std::to_string(kMaxRoleRowsPosted) + " items");
  std::vector<Row> rows;
  size_t n = 0;
  for (const toolkit::Value& item : posted.Items()) {
    ++n;
    if (!item.IsMap()) return toolkit::Error("Payload Decode Error: a " + rowWord + " is not an object");
    Row row;
    if (toolkit::Error err =
            toolkit::DecodeValue(toolkit::Value(PostedRowFields(item.AsM())), toolkit::TypeOf<Row>(), &row))
      return toolkit::Error("Payload Decode Error: " + err.Text());
    if (std::string fault = RowAccessIDFault(item.AsM()); !fault.empty())
      return toolkit::Error("Item " + std::to_string(n) + " of \"Accessibility\": " + fault);
    rows.push_back(std::move(row));
  }
  *out = std::move(rows);
  return {};
}

// The rows' access ids, in order.
template <class Row>
std::vector<std::string> RowAccessIDs(const std::vector<Row>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const Row& r : rows) ids.push_back(r.AccessID);
  return ids;
}

}  // namespace appshared
