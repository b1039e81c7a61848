// The rights rows ("acl_accessibility") a role save of a business application is posted: DecodeRoleRows
// reads the posted "Accessibility" list into the application's rights-row records, never taking a row's
// id or role id from the request, and RowAccessIDs gives the access ids the application's check of its
// own access items (own_access_items.h) is asked about before anything is read or written.
//
// A template over the application's rights-row record; pure, safe from any thread.
#pragma once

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

// The posted list, absent or null for none, into `out` in posted order. Failures, nothing decoded:
// "Payload Decode Error: Accessibility is not a list", "Payload Decode Error: a <row word> is not an
// object", or "Payload Decode Error: " and the decoder's text.
template <class Row>
toolkit::Error DecodeRoleRows(const toolkit::Value& posted, const std::string& rowWord, std::vector<Row>* out) {
  if (!posted.IsAbsent() && !posted.IsNil() && !posted.IsList())
    return toolkit::Error("Payload Decode Error: Accessibility is not a list");
  std::vector<Row> rows;
  for (const toolkit::Value& item : posted.Items()) {
    if (!item.IsMap()) return toolkit::Error("Payload Decode Error: a " + rowWord + " is not an object");
    Row row;
    if (toolkit::Error err =
            toolkit::DecodeValue(toolkit::Value(PostedRowFields(item.AsM())), toolkit::TypeOf<Row>(), &row))
      return toolkit::Error("Payload Decode Error: " + err.Text());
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
