/*
 * Takes, inspects and removes a lock file whose text names a process in key=value lines. Taking
 * writes that text to a temporary file and links it into place; looking parses it and asks
 * LivenessOf about the process. Whatever cannot be read or decided counts as Held, so doubt never
 * frees a lock. Removal needs the holder text of an earlier look and looks again under a folder
 * lock before it unlinks.
 */
#include "apps/duv-ev/controllers/extract/extract_lock.h"

#include "apps/duv-ev/controllers/base/process_identity.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace duvev::controllers::extract {

namespace {

// Pid 0 and an empty Start mean "not read"; ParseHolder refuses a holder with either.
struct LockHolder {
  long long Pid = 0;
  std::string Start;  // clock ticks since boot, as /proc gives them
  std::string Boot;
  std::string Host;
};

std::string LockFileText(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return text.str();
}

// Lines without "=" and unknown keys are skipped, and a repeated key takes its last value. Only
// pid and start are required; boot and host may stay empty. On false, the holder may be partly
// filled.
bool ParseHolder(const std::string& text, LockHolder* h) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "pid") {
      // Digits only, at most 18 of them, keeps std::stoll from throwing: the largest such number,
      // 999999999999999999, still fits a long long.
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) return false;
      h->Pid = std::stoll(value);
    } else if (key == "start") {
      h->Start = value;
    } else if (key == "boot") {
      h->Boot = value;
    } else if (key == "host") {
      h->Host = value;
    }
  }
  return h->Pid > 0 && !h->Start.empty();
}

// This text is also what RemoveStaleExtractLock compares, so it must come out the same for the
// same lock at each look.
std::string DescribeHolder(const LockHolder& h) {
  return "process " + std::to_string(h.Pid) + " started at tick " + h.Start + " on host " + h.Host;
}

ExtractLockLook LookAtText(const std::string& text) {
  LockHolder h;
  if (!ParseHolder(text, &h)) return {ExtractLockState::Held, ""};
  const ProcessLiveness live = LivenessOf(ProcessIdentity{h.Pid, h.Start, h.Boot, h.Host});
  return {live == ProcessLiveness::Gone ? ExtractLockState::Stale : ExtractLockState::Held, DescribeHolder(h)};
}

// "run/x.lock" gives "run", "/x.lock" gives "/" and a bare "x.lock" gives ".".
std::string FolderOf(const std::string& lockPath) {
  const size_t slash = lockPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : lockPath.substr(0, slash);
}

}  // namespace

toolkit::Error TakeExtractLock(const std::string& lockPath) {
  const ProcessIdentity me = ThisProcessIdentity();
  const std::string text = "pid=" + std::to_string(me.Pid) + "\nstart=" + me.Start + "\nboot=" + me.Boot +
                           "\nhost=" + me.Host + "\n";
  // mkstemp overwrites the X's in place, so it needs a writable, zero-terminated buffer. Starting
  // from the lock path puts the temporary file in the same folder, as link() cannot cross file
  // systems.
  std::vector<char> name(lockPath.begin(), lockPath.end());
  const std::string suffix = ".XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return toolkit::Error("open " + lockPath + ": " + std::strerror(errno));
  const std::string tmp(name.data());
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from the bytes done and retries
  // after a signal.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The text is synced before the link is made, so the lock name never points to content that was
  // not yet flushed.
  const bool written = done == text.size() && ::fsync(fd) == 0;
  // Kept because close and unlink may change errno before the message is built.
  const int writeErrno = errno;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.c_str());
    return toolkit::Error("write " + lockPath + ": " + std::strerror(writeErrno));
  }
  // link() fails when the lock path exists: the check and the creation are one step.
  const int linked = ::link(tmp.c_str(), lockPath.c_str());
  const int linkErrno = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) return toolkit::Error("open " + lockPath + ": " + std::strerror(linkErrno));
  // Syncs the folder so the new entry lasts through a crash. A failure is ignored, as the lock is
  // already taken.
  const int dir = ::open(FolderOf(lockPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return toolkit::Error();
}

ExtractLockLook LookAtExtractLock(const std::string& lockPath) {
  struct stat st {};
  if (::lstat(lockPath.c_str(), &st) != 0)
    return errno == ENOENT ? ExtractLockLook{} : ExtractLockLook{ExtractLockState::Held, ""};
  // lstat does not follow links, so a symbolic link ends here as Held. A pipe does too, before an
  // open that could block on it.
  if (!S_ISREG(st.st_mode)) return {ExtractLockState::Held, ""};
  bool ok = false;
  const std::string text = LockFileText(lockPath, &ok);
  if (!ok) return {ExtractLockState::Held, ""};
  return LookAtText(text);
}

bool RemoveStaleExtractLock(const std::string& lockPath, const std::string& holder) {
  const int dir = ::open(FolderOf(lockPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool removed = false;
  // The flock is advisory and holds back only other callers of this function; TakeExtractLock does
  // not wait for it.
  if (::flock(dir, LOCK_EX) == 0) {
    const ExtractLockLook again = LookAtExtractLock(lockPath);
    // Comparing the holder as well keeps a different stale lock, put there since the first look,
    // from being removed on old evidence.
    if (again.State == ExtractLockState::Stale && again.Holder == holder) removed = ::unlink(lockPath.c_str()) == 0;
    ::flock(dir, LOCK_UN);
  }
  ::close(dir);
  return removed;
}

bool IsExtractFolderFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

}  // namespace duvev::controllers::extract
