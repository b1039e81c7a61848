// The attachment folders of initiatives and the numbering of their uploads: the check that an
// initiative id names one folder and nothing else, the joining of folder names, and the counter a new
// upload starts from among the stored attachments' file names. Pure; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace appshared::initiative {

// True when the id is one folder name: no separator, not "." or "..", no NUL.
inline bool IsPlainFolderName(const std::string& id) {
  return id.find('/') == std::string::npos && id.find('\\') == std::string::npos && id != "." && id != ".." &&
         id.find('\0') == std::string::npos;
}

// The last path element of an initiative id ("/" and "\\" both separate): its attachment folder's name.
inline std::string LastPathElement(const std::string& id) {
  const size_t at = id.find_last_of("/\\");
  return at == std::string::npos ? id : id.substr(at + 1);
}

// a/b, with no doubled separator; a alone when b is empty.
inline std::string JoinFolder(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (!a.empty() && a.back() == '/') return a + b;
  return a + "/" + b;
}

// Where the number of a stored "+" name is read: between its first two "+" ("<id>+3 - plan.pdf" is 3),
// or before its first "+" (rud-ev's rule: "<id>+3 - plan.pdf" reads "<id>", no number, so 0).
enum class NumberOfPlusName { BetweenPluses, BeforePlus };

// The upload counter after one more file named `name` (its last path element): the stored file names
// that contain the name add their count (at most 1 is kept); when there are such, the greatest of them
// in byte order, when it holds " - ", gives its leading number plus 1 (of a "+" name, the part `plus`
// says; "k - P" without "+" counts as k). `existCount` runs over the whole request.
int NextUploadCount(const std::vector<std::string>& storedNames, const std::string& name, int existCount,
                    NumberOfPlusName plus = NumberOfPlusName::BetweenPluses);

// Whether a stored attachment's file name is the one a request names: "<record id>+<file name>", as the
// editor stores a new upload, or the file name itself.
inline bool NamesAttachment(const std::string& stored, const std::string& recordID, const std::string& fileName) {
  return stored == recordID + "+" + fileName || stored == fileName;
}

// What removing the attachment named `fileName` of the record does to the stored names: the positions
// that stay, in order, and, when any was dropped, the file on disk: "<record id>+<file name>" when the
// dropped entry's name holds a "+", else the file name (of several dropped entries the last decides).
struct AttachmentDrop {
  std::vector<size_t> Kept;
  std::optional<std::string> File;
};
AttachmentDrop DropNamedAttachment(const std::vector<std::string>& storedNames, const std::string& recordID,
                                   const std::string& fileName);

// Removes the named file (one path element) from the folder; the system's reason when that fails. A
// name that is not one path element touches no file (and is no failure); a file that is not there is
// a failure only when `missingFails`.
std::optional<std::string> RemoveAttachmentFile(const std::string& folder, const std::string& name, bool missingFails);

// Copies the named files (each one path element) from one attachment folder into another (0640): a
// missing file is skipped and a name already taken in the target is kept.
void CopyAttachmentFiles(const std::vector<std::string>& names, const std::string& from, const std::string& to);

}  // namespace appshared::initiative
