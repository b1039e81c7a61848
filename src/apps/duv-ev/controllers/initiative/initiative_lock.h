// One in-process lock per hosted application and initiative number: the editor's save and every other
// writer of one initiative's records hold it, so their reads, stores and deletes never interleave.
// Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace duvev::controllers::initiative {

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

}  // namespace duvev::controllers::initiative
