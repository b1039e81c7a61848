/*
 * Deletes one stored attachment's file from its folder and reports trouble only when the delete
 * itself fails.
 */
#include "apps/duv-ev/controllers/initiative/attachment_folder.h"

#include <filesystem>
#include <system_error>

#include "apps/shared/upload.h"

namespace duvev::controllers::initiative {

std::optional<std::string> RemoveAttachmentFile(const std::string& folder, const std::string& stored) {
  auto [name, nerr] = appshared::UploadFileName(stored);
  if (nerr || name != stored) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path file = fs::path(folder) / name;
  std::error_code ec;
  // A file that vanishes between the test and the remove leaves ec clear, so it counts as no
  // failure.
  if (fs::is_regular_file(file, ec) && !fs::remove(file, ec) && ec) return ec.message();
  return std::nullopt;
}

}  // namespace duvev::controllers::initiative
