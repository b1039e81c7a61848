// Who a process is, written where another process must later tell whether it still runs: its id, its
// start time (clock ticks since boot, from /proc), the boot id of the machine and the host name. A
// process id alone is reused by the system; with its start time and boot it names one process only.
// The functions read the process table and share nothing.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/m.h"

namespace appshared {

struct ProcessIdentity {
  long long Pid = 0;
  std::string Start;
  std::string Boot;
  std::string Host;
};

// The identity of the calling process.
ProcessIdentity ThisProcessIdentity();

enum class ProcessLiveness { Runs, Gone, Unknown };

// Whether the process named still runs: Gone when it has ended (a zombie counts as ended), when its id
// now belongs to a process started at another time, or when the machine has booted since; Unknown
// for a process of another host, which cannot be asked after.
ProcessLiveness LivenessOf(const ProcessIdentity& who);

// The keys a document of unfinished work carries so that a later start can tell whether its writer
// still runs: "writer" (the calling process's pid, start, boot and host) and "created" (now, UTC).
toolkit::M WriterKeys();
// Whether the writer named by a document's WriterKeys no longer runs: it has ended, or it is of another
// host and the document is older than `foreignSeconds`.
bool WriterAbandoned(const toolkit::M& doc, int64_t foreignSeconds);

}  // namespace appshared
