/*
 * Stores uploaded files through the shared upload store under process-wide limits, and empties
 * folders. The setters change two file-level caps that are read again at each use, so a new cap
 * applies from the next call on. UploadHandler prints console lines around the store, while
 * InitiativeUploadHandler passes on a number for the stored name and prints nothing.
 */
#include "apps/rud-ev/helper/helper.h"

#include <climits>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "apps/shared/upload.h"
#include "apps/shared/upload_cap.h"
#include "toolkit/checksum.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace rudev::helper {

namespace {

appshared::UploadCap gUploadMaxBytes;
appshared::UploadRowCap gUploadMaxRows;

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

// The name the browser sent for the first file of the field; empty when there is none.
std::string SentName(wefta::WebContext& r, const std::string& field) {
  // A form error is swallowed here because the name serves only the "UPLOADING" line; the error
  // and name that UploadHandler answers come from the store alone.
  wefta::MultipartResult form = r.GetPayloadMultipart();
  if (form.Err) return "";
  auto it = form.Files.find(field);
  if (it == form.Files.end() || it->second.empty() || !it->second.front()) return "";
  return it->second.front()->Filename;
}

}  // namespace

void SetUploadMaxBytes(int64_t bytes) { gUploadMaxBytes.Set(bytes); }

int64_t UploadMaxBytes() { return gUploadMaxBytes.Get(); }

void SetUploadMaxRows(int rows) { gUploadMaxRows.Set(rows); }

int UploadMaxRows() { return gUploadMaxRows.Get(); }

xlsx::ReadLimits UploadReadLimits() { return appshared::UploadReadLimits(gUploadMaxRows.Get()); }

std::pair<toolkit::Error, std::string> UploadHandler(wefta::WebContext& r, const std::string& filename,
                                                     const std::string& dstpath) {
  const std::string sent = SentName(r, filename);
  if (!sent.empty()) PrintLine("UPLOADING " + sent + " to " + dstpath);
  auto [err, name] = appshared::UploadHandler(r, filename, dstpath, 0, UploadMaxBytes());
  if (!err) PrintLine("UPLOAD SUCCESS : " + dstpath + "/" + name);
  return {err, name};
}

std::pair<toolkit::Error, std::string> InitiativeUploadHandler(wefta::WebContext& r, const std::string& filename,
                                                               const std::string& dstpath, int64_t number) {
  // The store takes an int, so the 64-bit number is clamped before the cast: with a 32-bit int,
  // 3000000000 becomes 2147483647, and -5 becomes 0, which leaves the name without a prefix.
  const int count = number > INT_MAX ? INT_MAX : number < 0 ? 0 : static_cast<int>(number);
  return appshared::UploadHandler(r, filename, dstpath, count, UploadMaxBytes());
}

toolkit::Error RemoveContents(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return toolkit::Error("open " + dir + ": " + ec.message());
  // The names are collected before anything is deleted, because it is unspecified whether a
  // directory iterator still reports entries that are added or removed while it runs.
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  // A failed increment makes the iterator equal to the end, so the loop can finish without
  // reaching its own check. This test keeps a partial listing from being taken for the whole
  // folder.
  if (ec) return toolkit::Error("readdir " + dir + ": " + ec.message());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    PrintLine("REMOVING ITEM : " + path);
    // remove_all removes a symbolic link itself and never descends through it.
    fs::remove_all(fs::path(path), ec);
    if (ec) return toolkit::Error("remove " + path + ": " + ec.message());
  }
  return toolkit::Error();
}

std::string GetMD5Hash(std::string_view text) { return toolkit::Md5Hex(text); }

}  // namespace rudev::helper
