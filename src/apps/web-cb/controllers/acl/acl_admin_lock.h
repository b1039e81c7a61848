// What web-cb's role and user administration share: one in-process lock per name (a role id, a login
// id), which the saves and removals that read a record and store it rebuilt hold, so two of them never
// interleave on one name (locks nobody holds are dropped; thread-safe); and small rules of the "CB_"
// role ids and of store answers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_helpers.h"
#include "toolkit/error.h"

namespace webcb::controllers {

// The text with every "CB_" taken out, in one pass from the left ("CB_CB_X" -> "X").
std::string WithoutRolePrefix(const std::string& text);
// Whether the error is the data layer's "Not found" of a missing record.
bool IsNotFoundError(const toolkit::Error& err);

class AdminLock {
 public:
  // Waits for and holds the locks of the names (in one fixed order, so two requests naming the same two
  // never wait for each other) until destroyed; a name given twice is locked once.
  explicit AdminLock(std::vector<std::string> names);
  AdminLock(const AdminLock&) = delete;
  AdminLock& operator=(const AdminLock&) = delete;
  ~AdminLock();

 private:
  std::vector<std::shared_ptr<std::mutex>> mutexes_;
  std::vector<std::unique_lock<std::mutex>> locks_;
};

}  // namespace webcb::controllers
