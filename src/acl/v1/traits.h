// The version traits of v1.0 for the shared engine. Private: included by this version's .cpp files.
#pragma once

#include "acl/common/engine.h"
#include "acl/v1/acl.h"
#include "acl/v1/records.h"

namespace acl::v1 {

struct Traits {
  using User = v1::User;
  using Group = v1::Group;
  using Access = v1::Access;
  using Session = v1::Session;
  using Token = v1::Token;
  static detail::Store& Store() { return PackageStore(); }
  static constexpr bool kMenuUserByApplication = true;
};

using Engine = detail::Engine<Traits>;

}  // namespace acl::v1
