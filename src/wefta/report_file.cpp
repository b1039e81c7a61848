#include "wefta/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/format.h"

namespace wefta {

namespace {

// How many numbered names are tried before the folder counts as full.
constexpr int kMaxCandidates = 10000;

bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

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
    if (errno == EINTR) continue;
    if (errno != EEXIST)
      return {ReportFile{}, toolkit::Errorf("Unable to create the report %s in %s: %s", candidate, folder,
                                            std::string(std::strerror(errno)))};
    ++n;
  }
  return {ReportFile{}, toolkit::Errorf("Unable to create the report %s in %s: no free name", name, folder)};
}

}  // namespace

std::string NumberedReportName(const std::string& name, int n) {
  if (n <= 1) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

std::pair<ReportFile, toolkit::Error> CreateReportFile(const std::string& folder, const std::string& name) {
  int fd = -1;
  auto [file, err] = CreateExclusive(folder, name, &fd);
  if (fd >= 0) ::close(fd);
  return {file, err};
}

std::pair<ReportFile, toolkit::Error> WriteReportFile(const std::string& folder, const std::string& name,
                                                      std::string_view content) {
  int fd = -1;
  auto [file, err] = CreateExclusive(folder, name, &fd);
  if (err) return {file, err};
  auto fail = [&](int code) {
    ::unlink(file.Path.c_str());
    return std::pair<ReportFile, toolkit::Error>{
        ReportFile{}, toolkit::Errorf("Unable to write the report %s: %s", file.Path, std::string(std::strerror(code)))};
  };
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return fail(code);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return fail(errno);
  return {file, toolkit::Error()};
}

}  // namespace wefta
