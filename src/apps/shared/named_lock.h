// In-process locks by name: one mutex per (space, name) while anyone holds or waits for it, dropped once
// nobody does. The space keeps the names of different users of the table apart. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace appshared {

// The mutex of the name in the space; the same one for every caller while any of them keeps it.
std::shared_ptr<std::mutex> NamedMutex(const std::string& space, const std::string& name);

}  // namespace appshared
