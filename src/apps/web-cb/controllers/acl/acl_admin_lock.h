// What web-cb's role and user administration share: one in-process lock per name (a role id, a login
// id), which the saves and removals that read a record and store it rebuilt hold, so two of them never
// interleave on one name (locks nobody holds are dropped; thread-safe); and small rules of the "CB_"
// role ids and of store answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/named_lock.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "toolkit/error.h"

namespace webcb::controllers {

// The text with every "CB_" taken out, in one pass from the left ("CB_CB_X" -> "X").
std::string WithoutRolePrefix(const std::string& text);
// Whether the error is the data layer's "Not found" of a missing record.
bool IsNotFoundError(const toolkit::Error& err);

// Waits for and holds the locks of the names until destroyed (appshared::NamedLocks in the space of
// web-cb's administration).
class AdminLock : public appshared::NamedLocks {
 public:
  explicit AdminLock(std::vector<std::string> names)
      : appshared::NamedLocks("web-cb administration", std::move(names)) {}
};

}  // namespace webcb::controllers
