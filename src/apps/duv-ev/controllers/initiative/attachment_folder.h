// Where the register keeps an initiative's attached files: <upload folder>/<application id>/<initiative
// id>, and the check that an initiative id names one folder and nothing else.
#pragma once

#include <string>

namespace duvev::controllers::initiative {

// True when the id is one folder name: no separator, not "." or "..", no NUL.
inline bool IsPlainFolderName(const std::string& id) {
  return id.find('/') == std::string::npos && id.find('\\') == std::string::npos && id != "." && id != ".." &&
         id.find('\0') == std::string::npos;
}

// a/b, with no doubled separator; a alone when b is empty.
inline std::string JoinFolder(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (!a.empty() && a.back() == '/') return a + b;
  return a + "/" + b;
}

inline std::string AttachmentFolder(const std::string& root, const std::string& appID, const std::string& id) {
  return JoinFolder(JoinFolder(root, appID), id);
}

}  // namespace duvev::controllers::initiative
