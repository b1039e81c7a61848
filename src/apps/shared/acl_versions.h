// The two versions of the access control as the shared administrations take them (sysadmin_saves.h):
// each version's records and calls under one set of names. rud-ev keeps the first version, web-cb the
// second; an application includes this header and names its own version (its records' calls are
// compiled only where that version is used).
// Header only (the applications link their version of the access control themselves).
#pragma once

#include <string>
#include <utility>

#include "acl/common/access_grant.h"
#include "acl/v1/acl.h"
#include "acl/v1/records.h"
#include "acl/v2/acl.h"
#include "acl/v2/records.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace appshared {

#define PXQ_ACL_VERSION_(Name, ns)                                                                         \
  struct Name {                                                                                           \
    using User = ns::User;                                                                                \
    using Access = ns::Access;                                                                            \
    using Group = ns::Group;                                                                              \
    using Session = ns::Session;                                                                          \
    static constexpr auto LoginBasic = ns::LoginTypeBasic;                                                \
    static constexpr auto MenuCategory = ns::AccessCategoryMenu;                                          \
    template <class R>                                                                                    \
    static toolkit::Error FindByID(R& r, const std::string& id) { return ns::FindByID(r, toolkit::Value(id)); } \
    template <class R>                                                                                    \
    static std::pair<dalven::CursorPtr, toolkit::Error> Find(const R& r, const dalven::FilterPtr& f) {    \
      return ns::Find(r, f);                                                                              \
    }                                                                                                     \
    template <class R>                                                                                    \
    static toolkit::Error Save(R& r) { return ns::Save(r); }                                              \
    template <class R>                                                                                    \
    static toolkit::Error Delete(R& r) { return ns::Delete(r); }                                          \
    static toolkit::Error ChangePassword(const std::string& id, const std::string& password) {           \
      return ns::ChangePassword(id, password);                                                            \
    }                                                                                                     \
    static toolkit::Error Logout(const std::string& sessionID) { return ns::Logout(sessionID); }          \
  };

// The first version (rud-ev's) and the second (web-cb's).
PXQ_ACL_VERSION_(AclV1, acl::v1)
PXQ_ACL_VERSION_(AclV2, acl::v2)

#undef PXQ_ACL_VERSION_

}  // namespace appshared
