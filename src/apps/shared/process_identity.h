// Who a process is (toolkit/process_identity.h), under the names the applications use, and the keys a
// document of unfinished work carries so that a later start can tell whether its writer still runs.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/m.h"
#include "toolkit/process_identity.h"

namespace appshared {

using toolkit::LivenessOf;
using toolkit::ProcessIdentity;
using toolkit::ProcessLiveness;
using toolkit::ThisProcessIdentity;

// "writer" (the calling process's pid, start, boot and host) and "created" (now, UTC).
toolkit::M WriterKeys();
// Whether the writer named by a document's WriterKeys no longer runs: it has ended, or it is of another
// host and the document is older than `foreignSeconds`.
bool WriterAbandoned(const toolkit::M& doc, int64_t foreignSeconds);

}  // namespace appshared
