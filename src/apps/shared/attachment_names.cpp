/*
 * Works on the stored names of a record's attachments: numbers new uploads, decides which entries
 * a removal drops, and copies or deletes the files behind them. The first two are computed from
 * the name lists alone; the other two touch the disk, and both require that UploadFileName gives a
 * name back unchanged before it is joined to a folder.
 */
#include "apps/shared/attachment_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "apps/shared/upload.h"

#include "toolkit/convert.h"
#include "toolkit/value.h"

namespace appshared::initiative {

int NextUploadCount(const std::vector<std::string>& storedNames, const std::string& name, int existCount,
                    NumberOfPlusName plus) {
  std::vector<std::string> matches;
  for (const auto& n : storedNames)
    if (n.find(name) != std::string::npos) matches.push_back(n);
  existCount += static_cast<int>(matches.size());
  // The sum is capped at 1, so five matches and one match count the same; a higher number can only
  // come from a " - " name below.
  if (existCount > 1) existCount = 1;
  if (matches.empty()) return existCount;
  // Descending byte order puts the greatest name in front.
  std::sort(matches.begin(), matches.end(), [](const std::string& a, const std::string& b) { return b < a; });
  const std::string& first = matches.front();
  if (first.find(" - ") == std::string::npos) return existCount;
  std::string numbered = first;
  if (size_t at = first.find('+'); at != std::string::npos) {
    if (plus == NumberOfPlusName::BeforePlus) {
      numbered = first.substr(0, at);
    } else {
      size_t next = first.find('+', at + 1);
      // For "r1+3 - plan.pdf" there is no second "+", so the rest "3 - plan.pdf" is taken; its
      // lead is "3" and the result 4. BeforePlus takes "r1" instead.
      numbered = first.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    }
  }
  size_t dash = numbered.find(" - ");
  std::string lead = dash == std::string::npos ? numbered : numbered.substr(0, dash);
  return static_cast<int>(toolkit::ToInt(toolkit::Value(lead), toolkit::RoundAuto)) + 1;
}

void CopyAttachmentFiles(const std::vector<std::string>& names, const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  for (const auto& stored : names) {
    auto [name, nerr] = appshared::UploadFileName(stored);
    // A name that UploadFileName would alter is skipped, not copied under the altered name.
    if (nerr || name != stored) continue;
    std::error_code ec;
    fs::path src = fs::path(from) / name, dst = fs::path(to) / name;
    if (!fs::is_regular_file(src, ec) || fs::exists(dst, ec)) continue;
    // With copy_options::none a target that appeared after the check above is not overwritten; the
    // permissions are set only on a file this call copied. Failures are not reported.
    if (fs::copy_file(src, dst, fs::copy_options::none, ec))
      fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, ec);
  }
}

AttachmentDrop DropNamedAttachment(const std::vector<std::string>& storedNames, const std::string& recordID,
                                   const std::string& fileName) {
  AttachmentDrop out;
  for (size_t i = 0; i < storedNames.size(); ++i) {
    if (!NamesAttachment(storedNames[i], recordID, fileName)) {
      out.Kept.push_back(i);
      continue;
    }
    // With stored names "a.pdf" and "r1+b.pdf", removing "b.pdf" of record "r1" keeps position 0
    // and gives the file "r1+b.pdf".
    out.File = storedNames[i].find('+') != std::string::npos ? recordID + "+" + fileName : fileName;
  }
  return out;
}

std::optional<std::string> RemoveAttachmentFile(const std::string& folder, const std::string& name, bool missingFails) {
  auto [plain, nerr] = appshared::UploadFileName(name);
  if (nerr || plain != name) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path file = fs::path(folder) / name;
  std::error_code ec;
  if (missingFails) {
    // remove returns false with a clear error code when the file does not exist, so the reason for
    // that case is made here.
    if (!fs::remove(file, ec)) return ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
    return std::nullopt;
  }
  // A file that vanishes between the two calls leaves the code clear and counts as removed.
  if (fs::is_regular_file(file, ec) && !fs::remove(file, ec) && ec) return ec.message();
  return std::nullopt;
}

}  // namespace appshared::initiative
