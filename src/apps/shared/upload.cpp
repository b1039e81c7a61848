#include "apps/shared/upload.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "toolkit/format.h"
#include "toolkit/log_engine.h"
#include "toolkit/random.h"
#include "toolkit/time.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace appshared {

namespace {

constexpr mode_t kFileMode = 0640;
constexpr size_t kCopyPiece = 64 << 10;
// The longest name one folder entry may have on the file systems the server runs on.
constexpr size_t kMaxNameBytes = 255;

// One line on the standard log (standard error, date and time first).
void LogLine(const std::string& message) {
  static std::mutex mu;
  std::string line = toolkit::FormatLogLine("", toolkit::Time::Now(), message);
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A failed file operation: the server path and the system's text go to the log; the answer names
// the problem only, never a path of the server.
toolkit::Error FileFault(const std::string& op, const std::string& path, int err) {
  LogLine("upload: " + op + " " + path + ": " + std::strerror(err));
  if (err == ENAMETOOLONG) return toolkit::Error("the upload file name is too long");
  return toolkit::Error("the uploaded file could not be stored (" + op + ": " + std::strerror(err) + ")");
}

// The client's name in an answer: as sent when short, else its first bytes and the length.
std::string ShownName(const std::string& sent) {
  constexpr size_t kShown = 64;
  if (sent.size() <= kShown) return toolkit::Quote(sent);
  return toolkit::Quote(sent.substr(0, kShown)) + "... (" + std::to_string(sent.size()) + " bytes)";
}

// Reads a FileHeader's content, from its temporary file when the part went to disk.
class FileHeaderSource : public UploadSource {
 public:
  explicit FileHeaderSource(const wefta::FileHeader& file) : file_(file) {}
  ~FileHeaderSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) override {
    if (file_.OnDisk()) {
      if (fd_ < 0) {
        fd_ = ::open(file_.DiskPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return {0, FileFault("open", file_.DiskPath(), errno)};
      }
      for (;;) {
        ssize_t got = ::read(fd_, buf, n);
        if (got >= 0) return {static_cast<size_t>(got), toolkit::Error()};
        if (errno != EINTR) return {0, FileFault("read", file_.DiskPath(), errno)};
      }
    }
    if (!loaded_) {
      auto [content, err] = file_.Content();
      if (err) return {0, err};
      memory_ = std::move(content);
      loaded_ = true;
    }
    size_t take = std::min(n, memory_.size() - offset_);
    std::memcpy(buf, memory_.data() + offset_, take);
    offset_ += take;
    return {take, toolkit::Error()};
  }

 private:
  const wefta::FileHeader& file_;
  int fd_ = -1;
  bool loaded_ = false;
  std::string memory_;
  size_t offset_ = 0;
};

// The first file of the form field, or the error.
std::pair<std::shared_ptr<wefta::FileHeader>, toolkit::Error> FormFile(wefta::WebContext& r,
                                                                       const std::string& field) {
  wefta::MultipartResult form = r.GetPayloadMultipart();
  if (form.Err) return {nullptr, form.Err};
  auto it = form.Files.find(field);
  if (it == form.Files.end() || it->second.empty() || !it->second.front())
    return {nullptr, toolkit::Error("no uploaded file in the form field " + toolkit::Quote(field))};
  return {it->second.front(), toolkit::Error()};
}

bool WriteAll(int fd, const char* data, size_t n, int* err) {
  while (n > 0) {
    ssize_t put = ::write(fd, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

std::pair<std::string, toolkit::Error> UploadFileName(const std::string& sent) {
  size_t cut = sent.find_last_of("/\\");
  std::string name = cut == std::string::npos ? sent : sent.substr(cut + 1);
  if (name.empty() || name == "." || name == "..")
    return {"", toolkit::Error("upload file name " + ShownName(sent) + " is not allowed")};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f)
      return {"", toolkit::Error("upload file name " + ShownName(sent) + " holds control characters")};
  if (name.size() > kMaxNameBytes)
    return {"", toolkit::Error("upload file name " + ShownName(sent) + " is longer than " +
                               std::to_string(kMaxNameBytes) + " bytes")};
  return {name, toolkit::Error()};
}

namespace {

constexpr const char* kNameTakenText = "the upload file name is taken";

// Moves the complete staged file onto the target only when the target does not exist: a rename that
// refuses an existing target, or, where the file system has none, a hard link and the removal of the
// staged name. 0 or the errno (EEXIST for a taken name).
int MoveIntoFreeName(const std::string& staged, const std::string& target) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(staged.c_str(), target.c_str()) != 0) return errno;
  ::unlink(staged.c_str());
  return 0;
}

// Writes the content under a staged name in the folder and moves it onto the name, replacing a file of
// that name or not.
toolkit::Error WriteStaged(UploadSource& content, const std::string& dstpath, const std::string& name, bool replace) {
  const std::string target = dstpath + "/" + name;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = dstpath + "/.upload-" +
           toolkit::GenerateRandomString("abcdefghijklmnopqrstuvwxyz0123456789", 16) + ".part";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno != EEXIST) return FileFault("create", temp, errno);
  }
  if (fd < 0) return FileFault("create", temp, EEXIST);

  auto fail = [&](toolkit::Error err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return err;
  };
  std::string buf(kCopyPiece, '\0');
  for (;;) {
    auto [got, err] = content.Read(buf.data(), buf.size());
    if (err) return fail(err);
    if (got == 0) break;
    int werr = 0;
    if (!WriteAll(fd, buf.data(), got, &werr)) return fail(FileFault("write", temp, werr));
  }
  if (::fsync(fd) != 0) return fail(FileFault("write", temp, errno));
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(FileFault("write", temp, errno));
  if (replace) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(FileFault("rename", target, errno));
    return toolkit::Error();
  }
  int merr = MoveIntoFreeName(temp, target);
  if (merr == EEXIST) return fail(toolkit::Error(kNameTakenText));
  if (merr != 0) return fail(FileFault("rename", target, merr));
  return toolkit::Error();
}

std::string StoredName(const std::string& name, int existCount) {
  return existCount > 0 ? std::to_string(existCount) + " - " + name : name;
}

std::pair<toolkit::Error, std::string> StoreNamed(UploadSource& content, const std::string& sentName,
                                                  const std::string& dstpath, int existCount, bool replace) {
  auto [name, err] = UploadFileName(sentName);
  if (err) return {err, ""};
  std::string stored = StoredName(name, existCount);
  if (toolkit::Error werr = WriteStaged(content, dstpath, stored, replace)) return {werr, ""};
  return {toolkit::Error(), stored};
}

}  // namespace

toolkit::Error WriteUploadedFile(UploadSource& content, const std::string& dstpath, const std::string& name) {
  return WriteStaged(content, dstpath, name, true);
}

toolkit::Error WriteUploadedFileExclusive(UploadSource& content, const std::string& dstpath, const std::string& name) {
  return WriteStaged(content, dstpath, name, false);
}

bool IsUploadNameTaken(const toolkit::Error& err) { return err && err.Text() == kNameTakenText; }

namespace {

// The process's file-creation mask, read without changing it; false where it cannot be read.
bool CurrentUmask(mode_t* mask) {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return false;
  char line[256];
  bool found = false;
  unsigned value = 0;
  while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &value) == 1;
  std::fclose(f);
  if (found) *mask = static_cast<mode_t>(value);
  return found;
}

// Stores the server's temporary file of a part under `target` as a second name of the same file: synced,
// the stored file's permissions, linked only when the name is free. 0, EEXIST for a taken name, or
// another errno when it cannot be done this way (another file system, no links, ...).
int LinkSpilledPart(const std::string& spilled, const std::string& target) {
  mode_t mask = 0;
  if (!CurrentUmask(&mask)) return ENOTSUP;
  int fd = ::open(spilled.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (::fchmod(fd, kFileMode & ~mask) != 0 || ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err != 0) return err;
  if (::link(spilled.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

// A part the server spilled to a temporary file on the folder's file system, stored under `name` without
// copying its content: linked under a staged name (synced, the stored file's permissions) and renamed
// onto the name, replacing a file of that name. False when it cannot be done this way (the part is in
// memory, another file system, ...): nothing is left behind then.
bool LinkSpilledPartReplacing(const wefta::FileHeader& file, const std::string& dstpath, const std::string& name) {
  if (!file.OnDisk()) return false;
  const std::string staged = dstpath + "/.upload-" +
                             toolkit::GenerateRandomString("abcdefghijklmnopqrstuvwxyz0123456789", 16) + ".part";
  if (LinkSpilledPart(file.DiskPath(), staged) != 0) return false;
  if (::rename(staged.c_str(), (dstpath + "/" + name).c_str()) != 0) {
    ::unlink(staged.c_str());
    return false;
  }
  return true;
}

}  // namespace

toolkit::Error WriteFormFileExclusive(const wefta::FileHeader& file, const std::string& dstpath,
                                      const std::string& name) {
  if (file.OnDisk()) {
    const int linked = LinkSpilledPart(file.DiskPath(), dstpath + "/" + name);
    if (linked == 0) return toolkit::Error();
    if (linked == EEXIST) return toolkit::Error(kNameTakenText);
  }
  FileHeaderSource source(file);
  return WriteStaged(source, dstpath, name, false);
}

std::pair<toolkit::Error, std::string> StoreUpload(UploadSource& content, const std::string& sentName,
                                                   const std::string& dstpath, int existCount) {
  return StoreNamed(content, sentName, dstpath, existCount, true);
}

std::pair<toolkit::Error, std::string> StoreUploadExclusive(UploadSource& content, const std::string& sentName,
                                                            const std::string& dstpath, int existCount) {
  return StoreNamed(content, sentName, dstpath, existCount, false);
}

std::pair<toolkit::Error, std::string> StoreUploadAsRename(UploadSource& content, const std::string& filenamenew,
                                                           const std::string& fileType, const std::string& dstpath,
                                                           int existCount) {
  auto [name, err] = UploadFileName(filenamenew + "." + fileType);
  if (err) return {err, ""};
  if (toolkit::Error werr = WriteUploadedFile(content, dstpath, StoredName(name, existCount))) return {werr, ""};
  return {toolkit::Error(), name};
}

namespace {

// One uploaded file stored under the client's name; a file above the cap is refused first.
std::pair<toolkit::Error, std::string> StoreOneFormFile(const wefta::FileHeader& file, const std::string& dstpath,
                                                        int existCount, bool replace, std::optional<int64_t> maxBytes) {
  if (maxBytes && file.Size > *maxBytes)
    return {toolkit::Error("the uploaded file is larger than the limit of " + std::to_string(*maxBytes) + " bytes"),
            ""};
  if (replace) {
    auto [stored, nameErr] = UploadFileName(file.Filename);
    if (nameErr) return {nameErr, ""};
    stored = StoredName(stored, existCount);
    if (LinkSpilledPartReplacing(file, dstpath, stored)) return {toolkit::Error(), stored};
  }
  FileHeaderSource source(file);
  return StoreNamed(source, file.Filename, dstpath, existCount, replace);
}

// The first file of the form field stored under the client's name.
std::pair<toolkit::Error, std::string> StoreFormFile(wefta::WebContext& r, const std::string& field,
                                                     const std::string& dstpath, int existCount, bool replace,
                                                     std::optional<int64_t> maxBytes) {
  auto [file, err] = FormFile(r, field);
  if (err) return {err, ""};
  return StoreOneFormFile(*file, dstpath, existCount, replace, maxBytes);
}

}  // namespace

std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath, int existCount,
                                                     std::optional<int64_t> maxBytes) {
  return StoreFormFile(r, filename, dstpath, existCount, true, maxBytes);
}

std::pair<toolkit::Error, std::vector<std::string>> StoreEveryFormFile(wefta::WebContext& r, const std::string& dstpath,
                                                                       std::optional<int64_t> maxBytes) {
  wefta::MultipartResult form = r.GetPayloadMultipart();
  if (form.Err) return {form.Err, {}};
  std::vector<std::string> stored;
  for (const auto& [field, files] : form.Files) {
    for (const auto& file : files) {
      if (!file) continue;
      auto [err, name] = StoreOneFormFile(*file, dstpath, 0, true, maxBytes);
      if (err) return {err, stored};
      stored.push_back(name);
    }
  }
  return {toolkit::Error(), stored};
}

std::pair<toolkit::Error, std::string> UploadHandlerExclusive(wefta::WebContext& r, const std::string& filename,
                                                              const std::string& dstpath, int existCount,
                                                              std::optional<int64_t> maxBytes) {
  return StoreFormFile(r, filename, dstpath, existCount, false, maxBytes);
}

std::pair<toolkit::Error, std::string> UploadAsRenameHandler(wefta::WebContext& r, const std::string& filename,
                                                             const std::string& /*filenameold*/,
                                                             const std::string& filenamenew,
                                                             const std::string& FileType,
                                                             const std::string& dstpath, int existCount) {
  auto [file, err] = FormFile(r, filename);
  if (err) return {err, ""};
  FileHeaderSource source(*file);
  return StoreUploadAsRename(source, filenamenew, FileType, dstpath, existCount);
}

}  // namespace appshared
