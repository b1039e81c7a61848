// One in-process lock per application and initiative number: every save, removal and move of one
// initiative's records holds it, so their reads, stores and deletes never interleave (a save's
// write-then-delete never removes the rows of another request). Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace appshared {

class InitiativeLock {
 public:
  // Waits for and holds the lock of the application's initiative until destroyed.
  InitiativeLock(const std::string& appID, const std::string& initiativeID);
  InitiativeLock(const InitiativeLock&) = delete;
  InitiativeLock& operator=(const InitiativeLock&) = delete;
  ~InitiativeLock();

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace appshared
