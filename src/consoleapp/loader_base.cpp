#include "consoleapp/loader_base.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "toolkit/print.h"

namespace consoleapp {

namespace {

std::string SystemText(const std::string& op, const std::string& path, int err) {
  return op + " " + path + ": " + ::strerror(err);
}

// The type letters and the nine permission letters of a status mode ("drwxr-x---", "-rw-r-----").
std::string ModeText(mode_t mode) {
  std::string out;
  if (S_ISDIR(mode)) out += "d";
  if (S_ISLNK(mode)) out += "L";
  if (S_ISBLK(mode) || S_ISCHR(mode)) out += "D";
  if (S_ISFIFO(mode)) out += "p";
  if (S_ISSOCK(mode)) out += "S";
  if (S_ISCHR(mode)) out += "c";
  if (out.empty()) out = "-";
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) out += (mode & (1u << (8 - i))) ? letters[i] : '-';
  return out;
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

toolkit::Error NonRegular(const char* which, const std::string& path, mode_t mode) {
  return toolkit::Error(std::string("CopyFile: non-regular ") + which + " file " + BaseName(path) + " (\"" +
                        ModeText(mode) + "\")");
}

toolkit::Error CopyFileContents(const std::string& src, const std::string& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return toolkit::Error(SystemText("open", src, errno));
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return toolkit::Error(SystemText("open", dst, e));
  }
  toolkit::Error failure;
  char buf[64 * 1024];
  while (!failure) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = toolkit::Error(SystemText("read", src, errno));
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        failure = toolkit::Error(SystemText("write", dst, errno));
        break;
      }
      done += w;
    }
  }
  if (!failure && ::fsync(out) != 0) failure = toolkit::Error(SystemText("sync", dst, errno));
  ::close(in);
  if (::close(out) != 0 && !failure) failure = toolkit::Error(SystemText("close", dst, errno));
  return failure;
}

}  // namespace

MetricFolders FoldersOf(const std::string& path) {
  return MetricFolders{path + "/source/", path + "/processing/", path + "/done/", path + "/failed/"};
}

void ErrorHandling(const toolkit::Error& err, bool raise) {
  if (!err) return;
  const std::string& text = err.Text();
  if (text.find("No more data to fetched!") != std::string::npos || text.find("not found") != std::string::npos)
    return;
  if (raise) throw std::runtime_error(text);
  toolkit::Println(text);
}

toolkit::Error CopyFile(const std::string& src, const std::string& dst) {
  struct stat sfi {};
  if (::stat(src.c_str(), &sfi) != 0) return toolkit::Error(SystemText("stat", src, errno));
  if (!S_ISREG(sfi.st_mode)) return NonRegular("source", src, sfi.st_mode);
  struct stat dfi {};
  if (::stat(dst.c_str(), &dfi) != 0) {
    if (errno != ENOENT) return toolkit::Error(SystemText("stat", dst, errno));
  } else {
    if (!S_ISREG(dfi.st_mode)) return NonRegular("destination", dst, dfi.st_mode);
    if (sfi.st_dev == dfi.st_dev && sfi.st_ino == dfi.st_ino) return {};
  }
  if (::link(src.c_str(), dst.c_str()) == 0) return {};
  return CopyFileContents(src, dst);
}

}  // namespace consoleapp
