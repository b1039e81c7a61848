// Serving a folder's files: the request path with the route's prefix removed names a file below the
// folder. Content type by extension (sniffed when the extension is unknown), Last-Modified with
// conditional requests (If-Modified-Since, If-Unmodified-Since) and single byte ranges (Range, If-Range).
// A path with a ".." segment is refused, a path that carries an encoded slash ("%2F") is not found, a
// file whose real location lies outside the folder (through a symbolic link) is not found, and
// a folder answers its index.html or "not found", never a listing.
//
// Download folders: a folder's download folders hold generated reports. A file that lies in one of them
// (by its request path or by its real location, so no symbolic link or second name reaches it) is
// served only to a request whose framework session is logged in, as decided by the download access
// check; to every other request it answers 404 like a file that does not exist, so names cannot be
// probed. Downloads carry "Content-Disposition: attachment" with the file's name, "Cache-Control:
// private, no-store", "X-Content-Type-Options: nosniff" and the content type of the extension
// ("application/octet-stream" when unknown). Everything else of the folder stays public.
//
// Threads: the handlers are shared by all requests; the access check may be set at any time (it is
// copied under a lock for each download request) and is called from request threads at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wefta/http.h"

namespace wefta {

class WebContext;

// Decides whether the request's framework session is logged in (holds an active access-control
// session). It gets a context over the request whose session is the one the request's cookie names;
// it must not write an answer. Until one is set, every download is refused.
using DownloadAccessCheck = std::function<bool(WebContext&)>;
void SetDownloadAccessCheck(DownloadAccessCheck check);

// Who asks for a file of an owner folder: the signed-in user's name, and whether it reads every user's
// files (an administrator). Made from a context over the request, for a logged-in request only.
struct DownloadReader {
  std::string User;
  bool ReadsAll = false;
  // Whether the request's user is a user of the application at all: a user of none of its roles gets
  // no file of its owner folders, not even one without a recorded owner.
  bool Member = true;
};
using DownloadReaderOf = std::function<DownloadReader(WebContext&)>;

// The handler for the folder under the route prefix (ending with "/"). `folder` must exist.
HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder);
// The same with download folders (paths on disk; those outside `folder` are not served at all). A
// download folder may be created or replaced after the handler was made: its location is looked up
// for every request.
HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder,
                              const std::vector<std::string>& downloadFolders);
// The same with owner folders too: download folders whose files go only to their recorded owner
// (wefta/report_file.h) and to readers of every file, as `readerOf` tells; without a reader function
// no file of an owner folder is served. In download and owner folders, names beginning with "." (the
// owner records, a report being staged) are never served. Open owner folders serve their files without
// a recorded owner (templates put there by hand) to every logged-in request, the others as owner folders.
HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder,
                              const std::vector<std::string>& downloadFolders,
                              const std::vector<std::string>& ownerFolders, DownloadReaderOf readerOf,
                              const std::vector<std::string>& openOwnerFolders);

// The "Content-Disposition" value of a download of that file name: `attachment; filename="…"` with
// quotes and backslashes escaped and bytes outside printable ASCII replaced by "_", followed by
// `filename*=UTF-8''…` (percent-encoded) when the name is not plain ASCII.
std::string AttachmentDisposition(const std::string& fileName);

}  // namespace wefta
