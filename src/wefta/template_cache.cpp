#include "wefta/template_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace wefta::tmpl {

namespace {

struct Stamp {
  int64_t mtimeNs = 0;
  int64_t size = -1;
  uint64_t inode = 0;
  bool operator==(const Stamp&) const = default;
};

struct Entry {
  Stamp stamp;
  std::shared_ptr<const ParsedFile> parsed;
};

std::mutex gMu;
std::unordered_map<std::string, Entry>& Cache() {
  static auto* c = new std::unordered_map<std::string, Entry>();
  return *c;
}

toolkit::Error OpenError(const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return toolkit::Error("open " + path + ": " + reason);
}

// Reads the whole file, with the stamp it had when opened.
toolkit::Error ReadFile(const std::string& path, std::string* text, Stamp* stamp) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return OpenError(path, errno);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) {
    int e = errno;
    std::fclose(f);
    return OpenError(path, e);
  }
  if (S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return toolkit::Error("read " + path + ": is a directory");
  }
  stamp->mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  text->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool bad = std::ferror(f) != 0;
  int e = errno;
  std::fclose(f);
  if (bad) return toolkit::Error("read " + path + ": " + std::strerror(e));
  return toolkit::Error();
}

}  // namespace

std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> LoadTemplateFile(const std::string& path,
                                                                               const std::string& name,
                                                                               const std::string& bodyName) {
  std::string key = path;
  key.push_back('\0');
  key += name;
  key.push_back('\0');
  key += bodyName;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {nullptr, OpenError(path, errno)};
  Stamp now{static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size), static_cast<uint64_t>(st.st_ino)};
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = Cache().find(key);
    if (it != Cache().end() && it->second.stamp == now) return {it->second.parsed, toolkit::Error()};
  }
  std::string text;
  Stamp read;
  if (auto err = ReadFile(path, &text, &read)) return {nullptr, err};
  auto [parsed, err] = ParseTemplate(name, bodyName, text);
  if (err) return {nullptr, err};
  std::lock_guard<std::mutex> lock(gMu);
  Cache()[key] = Entry{read, parsed};
  return {parsed, toolkit::Error()};
}

void ClearParsedTemplates() {
  std::lock_guard<std::mutex> lock(gMu);
  Cache().clear();
}

}  // namespace wefta::tmpl
