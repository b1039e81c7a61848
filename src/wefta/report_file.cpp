/*
 * Creates report files under names not yet taken and keeps a record of their owners in a hidden
 * folder beside them. CreateReportFile and WriteReportFile both claim a name through
 * CreateExclusive and, when an owner is given, call RecordReportOwner with the name actually
 * claimed, which may carry a number. ReportOwner reads that record back, and RemoveReportFile
 * deletes report and record. The state lives in the file system, so the exclusive open is what
 * keeps two callers from getting the same name.
 */
#include "wefta/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/format.h"

namespace wefta {

namespace {

// How many numbered names are tried before the folder counts as full.
constexpr int kMaxCandidates = 10000;

// Accepts a single path component. A slash would lead to another folder, and a zero byte would cut
// the path short when it is passed as a C string.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// `folder` must not be empty, since back() needs a last character.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Creates the first free candidate exclusively; *fd receives the open file.
std::pair<ReportFile, toolkit::Error> CreateExclusive(const std::string& folder, const std::string& name, int* fd) {
  if (!PlainFileName(name)) return {ReportFile{}, toolkit::Errorf("Invalid report file name %q", name)};
  if (folder.empty()) return {ReportFile{}, toolkit::Errorf("No download folder for the report %s", name)};
  for (int n = 1; n <= kMaxCandidates;) {
    std::string candidate = NumberedReportName(name, n);
    std::string path = Join(folder, candidate);
    *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (*fd >= 0) return {ReportFile{candidate, path}, toolkit::Error()};
    // An interrupted open retries the same number; a taken name moves on to the next. Other
    // errors, such as a missing folder, end the search, as another number would not help.
    if (errno == EINTR) continue;
    if (errno != EEXIST)
      return {ReportFile{}, toolkit::Errorf("Unable to create the report %s in %s: %s", candidate, folder,
                                            std::string(std::strerror(errno)))};
    ++n;
  }
  return {ReportFile{}, toolkit::Errorf("Unable to create the report %s in %s: no free name", name, folder)};
}

// The hidden folder of the owner records of a folder's reports.
constexpr const char* kOwnersFolder = ".owners";

std::string OwnerRecordPath(const std::string& folder, const std::string& name) {
  return Join(Join(folder, kOwnersFolder), name);
}

}  // namespace

toolkit::Error RecordReportOwner(const std::string& folder, const std::string& name, const std::string& owner) {
  if (!PlainFileName(name)) return toolkit::Errorf("Invalid report file name %q", name);
  if (folder.empty()) return toolkit::Errorf("No download folder for the report %s", name);
  const std::string owners = Join(folder, kOwnersFolder);
  // From the second record on the folder is already there, so EEXIST is the usual case.
  if (::mkdir(owners.c_str(), 0750) != 0 && errno != EEXIST)
    return toolkit::Errorf("Unable to record the owner of the report %s: %s", name, std::string(std::strerror(errno)));
  // Written under a temporary name and renamed, so a reader finds the whole record or the earlier one.
  std::string temp = Join(owners, ".record-XXXXXX");
  // The temporary file sits in the same folder as the record, which keeps the rename within one
  // file system.
  int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return toolkit::Errorf("Unable to record the owner of the report %s: %s", name, std::string(std::strerror(errno)));
  std::string_view rest = owner;
  int code = 0;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes no bytes counts as an I/O error, or the loop could go on forever.
    if (n <= 0) {
      code = n < 0 ? errno : EIO;
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // The descriptor is closed in either case, but an earlier write error is the one reported.
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(temp.c_str(), OwnerRecordPath(folder, name).c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return toolkit::Errorf("Unable to record the owner of the report %s: %s", name, std::string(std::strerror(code)));
  }
  return toolkit::Error();
}

std::string ReportOwner(const std::string& folder, const std::string& name) {
  if (!PlainFileName(name) || folder.empty()) return std::string();
  int fd = ::open(OwnerRecordPath(folder, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::string();
  std::string out;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The size is checked before the append, so reading stops once more than 4096 bytes are held:
    // at most 4096 + 256 = 4352 come back.
    if (n <= 0 || out.size() > 4096) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void RemoveReportFile(const ReportFile& file) {
  // A failed creation returns a ReportFile with an empty path, for which there is nothing to
  // remove.
  if (file.Path.empty()) return;
  ::unlink(file.Path.c_str());
  size_t slash = file.Path.rfind('/');
  if (slash != std::string::npos && PlainFileName(file.Name))
    ::unlink(OwnerRecordPath(file.Path.substr(0, slash), file.Name).c_str());
}

std::string NumberedReportName(const std::string& name, int n) {
  if (n <= 1) return name;
  size_t dot = name.rfind('.');
  // The number goes before the last extension: `a.tar.gz` with 2 gives `a.tar (2).gz`. A name
  // without a dot, or with its only dot in front, gets it at the end: `.profile (2)`.
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

std::pair<ReportFile, toolkit::Error> CreateReportFile(const std::string& folder, const std::string& name,
                                                       const std::string& owner) {
  // CreateExclusive leaves fd untouched when it rejects the name or folder, so -1 marks that
  // nothing was opened.
  int fd = -1;
  auto [file, err] = CreateExclusive(folder, name, &fd);
  // The empty file left behind keeps the name taken until the caller fills it.
  if (fd >= 0) ::close(fd);
  if (!err && !owner.empty()) {
    if (auto rerr = RecordReportOwner(folder, file.Name, owner)) {
      ::unlink(file.Path.c_str());
      return {ReportFile{}, rerr};
    }
  }
  return {file, err};
}

std::pair<ReportFile, toolkit::Error> WriteReportFile(const std::string& folder, const std::string& name,
                                                      std::string_view content, const std::string& owner) {
  int fd = -1;
  auto [file, err] = CreateExclusive(folder, name, &fd);
  if (err) return {file, err};
  if (!owner.empty()) {
    // The owner is recorded before any content is written, so a failed record leaves no report
    // behind.
    if (auto rerr = RecordReportOwner(folder, file.Name, owner)) {
      ::close(fd);
      ::unlink(file.Path.c_str());
      return {ReportFile{}, rerr};
    }
  }
  auto fail = [&](int code) {
    ::unlink(file.Path.c_str());
    return std::pair<ReportFile, toolkit::Error>{
        ReportFile{}, toolkit::Errorf("Unable to write the report %s: %s", file.Path, std::string(std::strerror(code)))};
  };
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may overwrite errno.
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(code);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only on close, so the report counts as written after
  // this succeeds.
  if (::close(fd) != 0) return fail(errno);
  return {file, toolkit::Error()};
}

}  // namespace wefta
