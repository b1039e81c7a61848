// Who a process is, written where another process must later tell whether it still runs: its id, its
// start time (clock ticks since boot, from /proc), the boot id of the machine and the host name. A
// process id alone is reused by the system; with its start time and boot it names one process only.
// The functions read the process table and share nothing.
#pragma once

#include <string>

namespace toolkit {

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

}  // namespace toolkit
