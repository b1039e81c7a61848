// The bodies of the business applications' administration routes of accounts, roles and menu items
// (rud-ev's and web-cb's alike): the save of an account {"Mode", "Data", "PreviousGroup"}, of a role
// {"Mode", "Data", "Accessibility"} and of a menu item {"Mode", "Data"} in either version of the access
// control's item (its version's record declared by the application), and the {"Id"} of a read or a removal. The routes check the body's keys and types
// (write_body.h) before they decode it.
// Header only (the applications link the access control themselves).
#pragma once

#include <string>

#include "acl/v2/records.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace appshared {

struct SaveUserPayload {
  std::string Mode;
  acl::v2::User Data;
  std::string PreviousGroup;
};
PXQ_RECORD(appshared, SaveUserPayload, (Mode)(Data)(PreviousGroup))

// The role under its JSON keys and its rights rows.
struct SaveRolePayload {
  std::string Mode;
  acl::v2::Group Data;
  toolkit::Value Accessibility;
};
PXQ_RECORD(appshared, SaveRolePayload, (Mode)(Data)(Accessibility))

// Over the application's version of the item: the application declares the record of its version,
// inside this namespace: PXQ_RECORD(appshared, SaveMenuPayload<acl::v1::Access>, (Mode)(Data)).
template <class AccessT>
struct SaveMenuPayload {
  std::string Mode;
  AccessT Data;
};

struct IdPayload {
  std::string Id;
};
PXQ_RECORD(appshared, IdPayload, (Id))

}  // namespace appshared
