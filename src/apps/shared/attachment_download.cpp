/*
 * Collects the attachment names that records list, checks a requested name against them and serves
 * the file as a download. The caller's verdict arrives as `readable`, and AttachmentDownload adds
 * its own checks of the name and the file. Whatever check fails, the answer is the same NotFound,
 * given before any download header is set.
 */
#include "apps/shared/attachment_download.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <filesystem>

#include "apps/shared/attachment_names.h"
#include "apps/shared/route_gate.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/sniff.h"
#include "wefta/static_files.h"
#include "wefta/web_context.h"

namespace appshared::initiative {

namespace {

toolkit::Value NotFound(wefta::WebContext& k) { return AnswerNotFound(k); }

}  // namespace

std::vector<std::string> AttachmentNamesOf(const std::vector<toolkit::M>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) {
    const toolkit::Value list = r.Get("Attachments").Deref();
    // A record without a list here adds no names and is no error.
    if (!list.IsList() || list.IsNil()) continue;
    for (const auto& a : list.Items()) {
      const toolkit::Value entry = a.Deref();
      if (entry.IsMap()) names.push_back(entry.AsM().GetString("filename"));  // stored in lower case
    }
  }
  return names;
}

bool ListsAttachment(const std::vector<std::string>& storedNames, const std::string& fileName) {
  // IsPlainFolderName accepts the empty text, so emptiness is tested apart; otherwise an empty
  // request would match an entry stored with an empty name.
  if (fileName.empty() || !IsPlainFolderName(fileName)) return false;
  for (const auto& n : storedNames)
    if (n == fileName) return true;
  return false;
}

toolkit::Value AttachmentDownload(wefta::WebContext& k, const std::string& folder, const std::string& fileName,
                                  bool readable) {
  if (!readable || fileName.empty() || !IsPlainFolderName(fileName)) return NotFound(k);
  const std::filesystem::path file = std::filesystem::path(JoinFolder(folder, fileName));
  std::error_code ec;
  // Directories and special files get the 404 too, and the error_code overload turns a filesystem
  // error into a 404 instead of an exception.
  if (!std::filesystem::is_regular_file(file, ec) || ec) return NotFound(k);
  std::ifstream in(file, std::ios::binary);
  if (!in) return NotFound(k);
  // The whole file is held in memory until it is handed to the context as one body piece.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  k.Config.OutputType = wefta::OutputByte;
  if (k.Writer) {
    const std::string type = wefta::TypeByExtension(fileName);
    k.Writer->Headers().Set("Content-Type", type.empty() ? "application/octet-stream" : type);
    k.Writer->Headers().Set("Content-Disposition", wefta::AttachmentDisposition(fileName));
    k.Writer->Headers().Set("Cache-Control", "private, no-store");
    k.Writer->Headers().Set("X-Content-Type-Options", "nosniff");
  }
  std::vector<std::string> body;
  body.push_back(std::move(bytes));
  k.SetBodyPieces(std::move(body));
  return toolkit::Value();
}

}  // namespace appshared::initiative
