// Where the register keeps an initiative's attached files: <upload folder>/<application id>/<initiative
// id>, the check that an initiative id names one folder and nothing else, which stored attachment a
// request names, and the removal of one attached file.
#pragma once

#include <optional>
#include <string>

#include "apps/shared/attachment_names.h"

namespace duvev::controllers::initiative {

using appshared::initiative::IsPlainFolderName;
using appshared::initiative::JoinFolder;

inline std::string AttachmentFolder(const std::string& root, const std::string& appID, const std::string& id) {
  return JoinFolder(JoinFolder(root, appID), id);
}

using appshared::initiative::NamesAttachment;

// Removes the stored attachment's file from the folder. A name that is not one path element touches no
// file, and a file that is not there is no failure; a removal that fails gives the system's reason.
inline std::optional<std::string> RemoveAttachmentFile(const std::string& folder, const std::string& stored) {
  return appshared::initiative::RemoveAttachmentFile(folder, stored, false);
}

}  // namespace duvev::controllers::initiative
