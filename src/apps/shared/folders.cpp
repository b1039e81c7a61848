/*
 * Joins folder paths and makes missing folders, using stat to see what exists and ignoring the
 * result of mkdir.
 */
#include "apps/shared/folders.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace appshared {

namespace {

constexpr mode_t kFolderMode = 0750;

// stat follows symbolic links, so a link to a folder counts as one; a plain file does not.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string PrepareDirectory(const std::string& path) {
  if (path.empty() || IsFolder(path)) return path;
  // Each prefix that ends before a "/" is a parent; the whole path is the last folder.
  for (size_t i = 1; i <= path.size(); ++i) {
    // For "/srv/a" the prefixes tried are "/srv" and then "/srv/a", parents first because mkdir
    // makes one level only.
    if (i < path.size() && path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    // A prefix ending in "/" comes from a doubled or final slash, and its folder was handled one
    // step earlier.
    if (prefix.back() == '/' || IsFolder(prefix)) continue;
    ::mkdir(prefix.c_str(), kFolderMode);
  }
  return path;
}

void CheckFolder(const std::string& path) {
  if (path.empty() || IsFolder(path)) return;
  ::mkdir(path.c_str(), kFolderMode);
}

std::string JoinFolder(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += p;
  }
  return out;
}

}  // namespace appshared
