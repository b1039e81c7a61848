// The lock file of the watched extract folder ("DoNotBotherMe.lock"): who holds it and whether that
// holder still runs.
//
// A lock is taken by writing the holder's identity (process id, the process's start time in clock ticks
// since boot, the boot id and the host name) into a temporary file beside it and linking that file to
// the lock path: the lock appears whole or not at all, and only when no lock lies there. A lock that
// names a process of this machine and boot which no longer runs (or whose process id now belongs to a
// process started at another time) is stale; one without a readable holder (an empty file an operator
// put there, a lock of an older version) or of another machine is held, as nothing can tell it is dead.
// The functions share nothing; two processes may call them on one folder at the same time.
#pragma once

#include <string>

#include "toolkit/error.h"

namespace duvev::controllers::extract {

enum class ExtractLockState { Free, Held, Stale };

struct ExtractLockLook {
  ExtractLockState State = ExtractLockState::Free;
  std::string Holder;  // "process 123 started at tick 456 on host h" (empty for a lock without one)
};

// Takes the lock at `lockPath` for this process; an error when a lock lies there already (or the
// folder cannot be written), leaving the existing lock untouched.
toolkit::Error TakeExtractLock(const std::string& lockPath);

// What lies at `lockPath`: Free when nothing, Stale when its holder is gone, Held otherwise (also
// when the status query fails in another way).
ExtractLockLook LookAtExtractLock(const std::string& lockPath);

// Removes the lock at `lockPath` when it is still the stale lock that was looked at: serialised with
// the other removers of the folder and checked again under that guard, so a lock taken meanwhile by a
// live run is never removed. True when a stale lock was removed.
bool RemoveStaleExtractLock(const std::string& lockPath, const std::string& holder);

// Whether the entry at `path` is a file of the watched folder: a regular file or a symbolic link (whose
// removal removes the link, never its target). A folder, a pipe, a socket or a device is none: a run
// neither counts nor removes it.
bool IsExtractFolderFile(const std::string& path);

}  // namespace duvev::controllers::extract
