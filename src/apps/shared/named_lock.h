// In-process locks by name: one mutex per (space, name) while anyone holds or waits for it, dropped once
// nobody does. The space keeps the names of different users of the table apart. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace appshared {

// The mutex of the name in the space; the same one for every caller while any of them keeps it.
std::shared_ptr<std::mutex> NamedMutex(const std::string& space, const std::string& name);

// The locks of several names of one space, held while it lives: taken in one fixed order (so two holders
// naming the same two never wait for each other), a name given twice locked once, released in the
// reverse order.
class NamedLocks {
 public:
  NamedLocks(const std::string& space, std::vector<std::string> names);
  NamedLocks(const NamedLocks&) = delete;
  NamedLocks& operator=(const NamedLocks&) = delete;
  ~NamedLocks();

 private:
  std::vector<std::shared_ptr<std::mutex>> mutexes_;
};

}  // namespace appshared
