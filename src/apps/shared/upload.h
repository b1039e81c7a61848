// Storing uploaded form files in a folder.
//
// A stored file takes the client's file name reduced to its last path element ("/" and "\" both
// separate), or a name the caller gives; an empty name, ".", "..", a name holding control characters
// or one longer than 255 bytes is refused. With an `existCount` above 0 the stored name is the count, " - " and the name. The content
// is written under a temporary name in the target folder (permissions 0640 before the file-creation
// mask) and moved into place once complete, so a failed upload leaves no partial file and an older
// file of the same name unchanged. The replacing form (WriteUploadedFile, StoreUpload, ...) lets a
// complete upload replace a file of the same name; the never-replacing form (...Exclusive) moves it
// into place only under a name that is still free and otherwise answers that the name is taken
// (IsUploadNameTaken), so the caller can step its count and try again. The request's size is capped by
// the server before any handler runs.
//
// The results put the error first and the name second; a failure always comes with an empty name.
// Error texts name the problem and may be shown to the client: they never hold a path of the server
// (a failed file operation writes its path to the standard log instead).
// All functions are thread-safe; two replacing uploads of one name into one folder at once leave one of
// them, two never-replacing ones store one and tell the other that the name is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"

namespace wefta {
class FileHeader;
class WebContext;
}

namespace appshared {

// The content of one uploaded file, read once from its start.
class UploadSource {
 public:
  virtual ~UploadSource() = default;
  // Fills up to n bytes of buf: the count taken (0 at the end of the content) and the error when the
  // content cannot be read.
  virtual std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) = 0;
};

// The client's name reduced to its last path element, or the error that refuses it.
std::pair<std::string, toolkit::Error> UploadFileName(const std::string& sent);

// Writes the whole content as dstpath + "/" + name through a temporary file renamed into place.
// `name` must be a single path element (UploadFileName gives one).
toolkit::Error WriteUploadedFile(UploadSource& content, const std::string& dstpath, const std::string& name);

// The same, never replacing: the complete file is moved into place only when no file of that name
// exists; otherwise the answer is the taken-name error and nothing is left behind.
toolkit::Error WriteUploadedFileExclusive(UploadSource& content, const std::string& dstpath, const std::string& name);
// Whether the error is the never-replacing form's answer that the name is taken.
bool IsUploadNameTaken(const toolkit::Error& err);
// An uploaded form file stored as WriteUploadedFileExclusive stores its content. A part the server moved
// to a temporary file on the folder's file system is synced, given the stored file's permissions and
// linked into place (never replacing), without copying its content again.
toolkit::Error WriteFormFileExclusive(const wefta::FileHeader& file, const std::string& dstpath,
                                      const std::string& name);

// Stores the content under the client's name `sentName` (count-prefixed); (error, stored name).
std::pair<toolkit::Error, std::string> StoreUpload(UploadSource& content, const std::string& sentName,
                                                   const std::string& dstpath, int existCount);
// The same, never replacing (WriteUploadedFileExclusive): a taken name answers the taken-name error.
std::pair<toolkit::Error, std::string> StoreUploadExclusive(UploadSource& content, const std::string& sentName,
                                                            const std::string& dstpath, int existCount);
// Stores the content as filenamenew + "." + fileType (count-prefixed); (error, the new name without
// the count prefix).
std::pair<toolkit::Error, std::string> StoreUploadAsRename(UploadSource& content, const std::string& filenamenew,
                                                           const std::string& fileType, const std::string& dstpath,
                                                           int existCount);

// The first file of the multipart form field `filename` of the request, stored as StoreUpload does.
// A request that is not a multipart form or has no file in that field gives the error. With a cap
// `maxBytes`, a file larger than that many bytes is refused (the error names the cap) before anything
// is stored.
std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath, int existCount,
                                                     std::optional<int64_t> maxBytes = std::nullopt);
// Every file part of the multipart body (by field name, then in the body's order), each stored under
// its client's name as UploadHandler stores it, a same-named file replaced; a file above `maxBytes` is
// refused. (error, the stored names): the first failure ends the work and the files stored before it
// stay. A body that is not a multipart form gives its error.
std::pair<toolkit::Error, std::vector<std::string>> StoreEveryFormFile(wefta::WebContext& r, const std::string& dstpath,
                                                                       std::optional<int64_t> maxBytes = std::nullopt);
// The same file stored as StoreUploadExclusive does.
std::pair<toolkit::Error, std::string> UploadHandlerExclusive(wefta::WebContext& r, const std::string& filename,
                                                              const std::string& dstpath, int existCount,
                                                              std::optional<int64_t> maxBytes = std::nullopt);
// The same file stored as StoreUploadAsRename does; `filenameold` is not used.
std::pair<toolkit::Error, std::string> UploadAsRenameHandler(wefta::WebContext& r, const std::string& filename,
                                                             const std::string& filenameold,
                                                             const std::string& filenamenew,
                                                             const std::string& FileType,
                                                             const std::string& dstpath, int existCount);

}  // namespace appshared
