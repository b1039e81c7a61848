// The version traits of v2.0 for the shared engine. Private: included by this version's .cpp files.
#pragma once

#include "acl/common/engine.h"
#include "acl/v2/acl.h"
#include "acl/v2/records.h"

namespace acl::v2 {

struct Traits {
  using User = v2::User;
  using Group = v2::Group;
  using Access = v2::Access;
  using Session = v2::Session;
  using Token = v2::Token;
  static detail::Store& Store() { return PackageStore(); }
  static constexpr bool kMenuUserByApplication = false;
};

using Engine = detail::Engine<Traits>;

}  // namespace acl::v2
