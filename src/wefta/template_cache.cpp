#include "wefta/template_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wefta::tmpl {

namespace {

struct Stamp {
  int64_t mtimeNs = 0;
  int64_t size = -1;
  uint64_t inode = 0;
  bool operator==(const Stamp&) const = default;
};

struct Entry {
  std::string path;
  Stamp stamp;
  std::shared_ptr<const ParsedFile> parsed;
};

// The parsed files of the process. Renders read their own thread's copies (ThreadFiles) and come here
// only for a file their thread has not used yet, or after a file changed; a sweep at most once a
// second compares the cached files with the disk and drops the changed ones.
std::mutex gMu;
std::unordered_map<std::string, Entry>& Cache() {
  static auto* c = new std::unordered_map<std::string, Entry>();
  return *c;
}

// Grows whenever a cached file is dropped: every thread's copies older than it are stale.
std::atomic<uint64_t> gGeneration{1};
std::atomic<int64_t> gNextSweepNs{0};
constexpr int64_t kSweepIntervalNs = 1000000000;

struct ThreadFiles {
  uint64_t generation = 0;
  std::unordered_map<std::string, std::shared_ptr<const ParsedFile>> files;
  std::string key;  // scratch for the lookup key
};
thread_local ThreadFiles tFiles;

// PXQ_DEBUG set and not "0": every render checks its files on disk, so an edit shows at once.
bool CheckEveryRender() {
  static const bool on = [] {
    const char* debug = std::getenv("PXQ_DEBUG");
    return debug && *debug && std::string(debug) != "0";
  }();
  return on;
}

toolkit::Error OpenError(const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return toolkit::Error("open " + path + ": " + reason);
}

Stamp StampOf(const struct stat& st) {
  return Stamp{static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_size),
               static_cast<uint64_t>(st.st_ino)};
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
  *stamp = StampOf(st);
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

// Drops the cached files whose stamp on disk differs from the one they were read with (or that are
// gone), when a second has passed since the last sweep; one render thread sweeps, the others go on.
void SweepWhenDue() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t due = gNextSweepNs.load(std::memory_order_relaxed);
  if (now < due || !gNextSweepNs.compare_exchange_strong(due, now + kSweepIntervalNs, std::memory_order_relaxed)) return;
  std::vector<std::pair<std::string, Entry>> cached;
  {
    std::lock_guard<std::mutex> lock(gMu);
    cached.reserve(Cache().size());
    for (const auto& [key, entry] : Cache()) cached.emplace_back(key, Entry{entry.path, entry.stamp, nullptr});
  }
  std::vector<std::pair<std::string, Stamp>> changed;
  for (const auto& [key, entry] : cached) {
    struct stat st {};
    if (stat(entry.path.c_str(), &st) != 0 || !(StampOf(st) == entry.stamp)) changed.emplace_back(key, entry.stamp);
  }
  if (changed.empty()) return;
  std::lock_guard<std::mutex> lock(gMu);
  for (const auto& [key, stamp] : changed) {
    auto it = Cache().find(key);
    if (it != Cache().end() && it->second.stamp == stamp) Cache().erase(it);
  }
  gGeneration.fetch_add(1, std::memory_order_release);
}

// The shared cache's parse of the file under key, read and parsed when absent; with check, a cached
// file whose stamp on disk changed is read again.
std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> LoadShared(const std::string& key, const std::string& path,
                                                                         const std::string& name, const std::string& bodyName,
                                                                         bool check) {
  if (check) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {nullptr, OpenError(path, errno)};
    std::lock_guard<std::mutex> lock(gMu);
    auto it = Cache().find(key);
    if (it != Cache().end() && it->second.stamp == StampOf(st)) return {it->second.parsed, toolkit::Error()};
  } else {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = Cache().find(key);
    if (it != Cache().end()) return {it->second.parsed, toolkit::Error()};
  }
  std::string text;
  Stamp read;
  if (auto err = ReadFile(path, &text, &read)) return {nullptr, err};
  auto [parsed, err] = ParseTemplate(name, bodyName, text);
  if (err) return {nullptr, err};
  std::lock_guard<std::mutex> lock(gMu);
  auto [it, fresh] = Cache().try_emplace(key);
  bool dropped = !fresh && it->second.parsed != parsed;
  it->second = Entry{path, read, parsed};
  // Threads may hold the parse this one replaces.
  if (dropped) gGeneration.fetch_add(1, std::memory_order_release);
  return {parsed, toolkit::Error()};
}

}  // namespace

std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> LoadTemplateFile(const std::string& path,
                                                                               const std::string& name,
                                                                               const std::string& bodyName) {
  ThreadFiles& mine = tFiles;
  std::string& key = mine.key;
  key.assign(path);
  key.push_back('\0');
  key += name;
  key.push_back('\0');
  key += bodyName;
  if (CheckEveryRender()) return LoadShared(key, path, name, bodyName, true);
  SweepWhenDue();
  // The generation before the shared cache is read: a file dropped meanwhile makes this copy stale.
  const uint64_t generation = gGeneration.load(std::memory_order_acquire);
  if (mine.generation != generation) {
    mine.files.clear();
    mine.generation = generation;
  }
  auto it = mine.files.find(key);
  if (it != mine.files.end()) return {it->second, toolkit::Error()};
  auto [parsed, err] = LoadShared(key, path, name, bodyName, false);
  if (err) return {nullptr, err};
  mine.files.emplace(key, parsed);
  return {parsed, toolkit::Error()};
}

uint64_t ParsedFilesGeneration() {
  if (CheckEveryRender()) return 0;
  SweepWhenDue();
  return gGeneration.load(std::memory_order_acquire);
}

void ClearParsedTemplates() {
  std::lock_guard<std::mutex> lock(gMu);
  Cache().clear();
  gGeneration.fetch_add(1, std::memory_order_release);
}

}  // namespace wefta::tmpl
