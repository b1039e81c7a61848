#include "toolkit/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace toolkit {

namespace {

std::string FirstLineOfFile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// The start time (field 22 of /proc/<pid>/stat) of a process that runs; empty otherwise, or when /proc
// cannot be read. A zombie (ended, not yet reaped) no longer runs.
std::string StartOfRunning(long long pid) {
  const std::string stat = FirstLineOfFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> after;
  for (std::string f; fields >> f;) after.push_back(f);
  // after[0] is field 3 (the state), so field 22 is after[19].
  if (after.size() < 20 || after[0] == "Z" || after[0] == "X") return "";
  return after[19];
}

}  // namespace

ProcessIdentity ThisProcessIdentity() {
  ProcessIdentity me;
  me.Pid = static_cast<long long>(::getpid());
  me.Start = StartOfRunning(me.Pid);
  if (me.Start.empty()) me.Start = "0";
  me.Boot = FirstLineOfFile("/proc/sys/kernel/random/boot_id");
  me.Host = HostName();
  return me;
}

ProcessLiveness LivenessOf(const ProcessIdentity& who) {
  if (who.Host != HostName()) return ProcessLiveness::Unknown;
  const std::string boot = FirstLineOfFile("/proc/sys/kernel/random/boot_id");
  if (!boot.empty() && !who.Boot.empty() && boot != who.Boot) return ProcessLiveness::Gone;
  if (StartOfRunning(static_cast<long long>(::getpid())).empty()) {
    // Without /proc only the process id can be asked after.
    const bool alive = ::kill(static_cast<pid_t>(who.Pid), 0) == 0 || errno == EPERM;
    return alive ? ProcessLiveness::Runs : ProcessLiveness::Gone;
  }
  const std::string start = StartOfRunning(who.Pid);
  return !start.empty() && start == who.Start ? ProcessLiveness::Runs : ProcessLiveness::Gone;
}

}  // namespace toolkit
