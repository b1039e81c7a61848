#include "wefta/static_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "wefta/report_file.h"
#include "wefta/response_config.h"
#include "wefta/sessions.h"
#include "wefta/sniff.h"
#include "wefta/web_context.h"

namespace fs = std::filesystem;

namespace wefta {

namespace {

std::mutex gDownloadMu;
DownloadAccessCheck gDownloadCheck;

DownloadAccessCheck CurrentDownloadCheck() {
  std::lock_guard lock(gDownloadMu);
  return gDownloadCheck;
}

void PlainError(ResponseWriter& w, int status, const std::string& text) {
  w.Headers().Del("Content-Length");
  w.Headers().Del("Last-Modified");
  w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  w.Write(text + "\n");
}

bool HasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool Within(const std::string& root, const std::string& p) {
  return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/');
}

// True when the raw path of the request target carries an encoded "/".
bool HasEncodedSlash(const std::string& url) {
  size_t end = url.find('?');
  if (end == std::string::npos) end = url.size();
  for (size_t i = 0; i + 2 < end; ++i)
    if (url[i] == '%' && url[i + 1] == '2' && (url[i + 2] == 'f' || url[i + 2] == 'F')) return true;
  return false;
}

// The real location of a folder (its existing part resolved, the rest appended); empty when it cannot
// be worked out.
std::string RealFolder(const std::string& folder) {
  std::error_code ec;
  fs::path abs = fs::absolute(folder, ec);
  if (ec) return std::string();
  std::string real = fs::weakly_canonical(abs, ec).string();
  if (ec) return std::string();
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

// A download folder: where it lies on disk and, when that is below the served folder, its path
// relative to the folder as requests name it.
struct DownloadFolder {
  std::string folder;   // as given
  std::string relPath;  // "download", "reports/2026"; empty when outside the served folder
  bool all = false;     // the served folder itself
  bool owned = false;   // an owner folder: its files go to their recorded owners
  bool unownedOpen = false;  // and its files without a recorded owner to every logged-in request
};

// True when a segment of the relative path begins with ".".
bool HasHiddenSegment(const std::string& rel) {
  size_t start = 0;
  while (start < rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (end > start && rel[start] == '.') return true;
    start = end + 1;
  }
  return false;
}

// True when the relative request path names the sub-path or something below it.
bool UnderRelative(const std::string& rel, const std::string& sub) {
  std::string clean = fs::path(rel).lexically_normal().string();
  while (!clean.empty() && clean.front() == '/') clean.erase(0, 1);
  return Within(sub, clean);
}

// True when the request's framework session is known to this server and the access check, when one is
// set, says it is logged in.
// With `realFile` (an owner folder's file, by its real location): the reader of the logged-in request
// must be its recorded owner or read every file; a file without a recorded owner in a folder whose
// unowned files are open goes to a reader that opens unowned files.
bool LoggedIn(HttpRequest& req, ResponseWriter& w, const DownloadReaderOf* readerOf = nullptr,
              const std::string& realFile = std::string(), bool unownedOpen = false) {
  DownloadAccessCheck check = CurrentDownloadCheck();
  if (!check) return false;
  // A request without a session this server issued is not logged in; asking would only make it one.
  bool known = false;
  for (const auto& [name, value] : RequestCookies(req.Headers)) {
    if (name == SessionCookieName() && SessionTable().Touch(value)) {
      known = true;
      break;
    }
  }
  if (!known) return false;
  WebContext k(ResponseConfig(), nullptr, &req, &w);
  if (!check(k)) return false;
  if (!readerOf) return true;
  fs::path file(realFile);
  std::string owner = ReportOwner(file.parent_path().string(), file.filename().string());
  if (!*readerOf) return owner.empty() && unownedOpen;
  DownloadReader reader = (*readerOf)(k);
  if (!reader.Member) return false;
  if (reader.ReadsAll) return true;
  if (owner.empty() && unownedOpen) return true;
  return !owner.empty() && owner == reader.User;
}

void SetDownloadHeaders(ResponseWriter& w, const std::string& name) {
  std::string ctype = TypeByExtension(name);
  w.Headers().Set("Content-Type", ctype.empty() ? "application/octet-stream" : ctype);
  w.Headers().Set("Content-Disposition", AttachmentDisposition(name));
  w.Headers().Set("Cache-Control", "private, no-store");
  w.Headers().Set("X-Content-Type-Options", "nosniff");
}

// Parses a single range "bytes=a-b" | "bytes=a-" | "bytes=-n". 0: no usable range (serve all),
// 1: range set, -1: unsatisfiable.
int ParseRange(const std::string& h, uint64_t size, uint64_t* start, uint64_t* length) {
  if (h.rfind("bytes=", 0) != 0) return 0;
  std::string def = h.substr(6);
  if (def.find(',') != std::string::npos) return 0;  // several ranges: the whole file
  size_t dash = def.find('-');
  if (dash == std::string::npos) return 0;
  auto num = [](const std::string& s, uint64_t* v) {
    if (s.empty() || s.size() > 19) return false;
    *v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      *v = *v * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  };
  std::string a = def.substr(0, dash), b = def.substr(dash + 1);
  while (!a.empty() && a.back() == ' ') a.pop_back();
  while (!b.empty() && b.front() == ' ') b.erase(0, 1);
  uint64_t x = 0, y = 0;
  if (a.empty()) {
    if (!num(b, &y)) return 0;
    if (y == 0) return -1;
    if (y > size) y = size;
    *start = size - y;
    *length = y;
    return size == 0 ? -1 : 1;
  }
  if (!num(a, &x)) return 0;
  if (x >= size) return -1;
  if (b.empty()) {
    y = size - 1;
  } else {
    if (!num(b, &y) || y < x) return 0;
    if (y >= size) y = size - 1;
  }
  *start = x;
  *length = y - x + 1;
  return 1;
}

void ServeFile(HttpRequest& req, ResponseWriter& w, const std::string& path, const struct stat& st) {
  int64_t mtime = st.st_mtime;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  int64_t t;
  std::string ius = req.Headers.Get("If-Unmodified-Since");
  if (!ius.empty() && ParseHttpDate(ius, &t) && mtime > t) {
    w.WriteHeader(412);
    return;
  }
  bool getOrHead = req.Method == "GET" || req.Method == "HEAD";
  std::string ims = req.Headers.Get("If-Modified-Since");
  if (getOrHead && !ims.empty() && ParseHttpDate(ims, &t) && mtime <= t) {
    w.Headers().Del("Content-Type");
    w.Headers().Del("Content-Length");
    w.Headers().Set("Last-Modified", HttpDate(mtime));
    w.WriteHeader(304);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    PlainError(w, 403, "403 Forbidden");
    return;
  }
  std::string ctype = TypeByExtension(path);
  if (ctype.empty()) {
    char head[512];
    size_t n = std::fread(head, 1, sizeof head, f);
    ctype = DetectContentType(std::string_view(head, n));
    std::fseek(f, 0, SEEK_SET);
  }
  if (!w.Headers().Has("Content-Type")) w.Headers().Set("Content-Type", ctype);
  w.Headers().Set("Last-Modified", HttpDate(mtime));
  w.Headers().Set("Accept-Ranges", "bytes");

  uint64_t start = 0, length = size;
  int status = 200;
  std::string range = req.Headers.Get("Range");
  if (!range.empty() && getOrHead) {
    std::string ifRange = req.Headers.Get("If-Range");
    bool useRange = true;
    if (!ifRange.empty()) useRange = ParseHttpDate(ifRange, &t) && mtime <= t;
    if (useRange) {
      int r = ParseRange(range, size, &start, &length);
      if (r < 0) {
        std::fclose(f);
        w.Headers().Set("Content-Range", "bytes */" + std::to_string(size));
        PlainError(w, 416, "invalid range: failed to overlap");
        return;
      }
      if (r > 0) {
        status = 206;
        w.Headers().Set("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) +
                                             "/" + std::to_string(size));
      } else {
        start = 0;
        length = size;
      }
    }
  }
  w.Headers().Set("Content-Length", std::to_string(length));
  if (req.Method == "HEAD") {
    std::fclose(f);
    w.WriteHeader(status);
    return;
  }
  if (status != 200) w.WriteHeader(status);
  if (w.SendFile(path, start, length)) {
    std::fclose(f);
    return;
  }
  if (status == 200) w.WriteHeader(200);
  std::fseek(f, static_cast<long>(start), SEEK_SET);
  std::string chunk(64 << 10, '\0');
  uint64_t left = length;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    size_t n = std::fread(chunk.data(), 1, want, f);
    if (n == 0) break;
    auto [taken, err] = w.Write(std::string_view(chunk.data(), n));
    if (err) break;
    left -= n;
  }
  std::fclose(f);
}

}  // namespace

void SetDownloadAccessCheck(DownloadAccessCheck check) {
  std::lock_guard lock(gDownloadMu);
  gDownloadCheck = std::move(check);
}

std::string AttachmentDisposition(const std::string& fileName) {
  std::string plain;
  bool ascii = true;
  for (unsigned char c : fileName) {
    if (c < 0x20 || c >= 0x7f) {
      ascii = false;
      plain.push_back('_');
    } else {
      if (c == '"' || c == '\\') plain.push_back('\\');
      plain.push_back(static_cast<char>(c));
    }
  }
  std::string out = "attachment; filename=\"" + plain + "\"";
  if (!ascii) {
    out += "; filename*=UTF-8''" + PercentEncode(fileName);
  }
  return out;
}

HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder) {
  return StaticFileHandler(prefix, folder, {});
}

HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder,
                              const std::vector<std::string>& downloadFolders) {
  return StaticFileHandler(prefix, folder, downloadFolders, {}, DownloadReaderOf(), {});
}

HttpHandler StaticFileHandler(const std::string& prefix, const std::string& folder,
                              const std::vector<std::string>& downloadFolders,
                              const std::vector<std::string>& ownerFolders, DownloadReaderOf readerOf,
                              const std::vector<std::string>& openOwnerFolders) {
  std::error_code ec;
  std::string root = fs::canonical(folder, ec).string();
  if (ec) root = fs::absolute(folder, ec).lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<DownloadFolder> downloads;
  std::vector<std::pair<std::string, bool>> marked;
  for (const std::string& d : downloadFolders) marked.emplace_back(d, false);
  for (const std::string& d : ownerFolders) marked.emplace_back(d, true);
  for (const std::string& d : openOwnerFolders) marked.emplace_back(d, true);
  for (size_t i = 0; i < marked.size(); ++i) {
    const auto& [d, owned] = marked[i];
    DownloadFolder df{d, std::string(), false, owned, i >= downloadFolders.size() + ownerFolders.size()};
    std::string real = RealFolder(d);
    if (!real.empty() && Within(root, real)) {
      if (real == root) {
        df.all = true;
      } else {
        df.relPath = real.substr(root.size() + 1);
      }
    }
    downloads.push_back(std::move(df));
  }
  // An owner folder's mark decides over a plain download mark of the same files.
  std::stable_sort(downloads.begin(), downloads.end(),
                   [](const DownloadFolder& a, const DownloadFolder& b) { return a.owned && !b.owned; });
  return [prefix, root, downloads, readerOf](HttpRequest& req, ResponseWriter& w) {
    std::string rel = req.Path.size() >= prefix.size() ? req.Path.substr(prefix.size()) : std::string();
    if (HasDotDot(req.Path) || rel.find('\0') != std::string::npos) {
      PlainError(w, 400, "invalid URL path");
      return;
    }
    if (HasEncodedSlash(req.URL)) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    std::error_code ec;
    fs::path full = fs::path(root) / rel;
    std::string real = fs::canonical(full, ec).string();
    if (ec || !Within(root, real)) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    bool download = false, owned = false, unownedOpen = false;
    std::string within;  // the part of the path below the download folder that holds the file
    for (const DownloadFolder& d : downloads) {
      if (d.all || (!d.relPath.empty() && UnderRelative(rel, d.relPath))) {
        download = true;
        owned = d.owned;
        unownedOpen = d.unownedOpen;
        within = rel;
        break;
      }
      // By its real location too: a link elsewhere in the folder, or a folder replaced since.
      std::string dreal = RealFolder(d.folder);
      if (!dreal.empty() && Within(dreal, real)) {
        download = true;
        owned = d.owned;
        unownedOpen = d.unownedOpen;
        within = real.substr(dreal.size());
        break;
      }
    }
    // What a download folder holds under a hidden name (owner records, a report being staged) is no
    // download, whichever way it is named.
    if (download && (HasHiddenSegment(within) || HasHiddenSegment(fs::path(rel).lexically_normal().string()))) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    if (download && !(owned ? LoggedIn(req, w, &readerOf, real, unownedOpen) : LoggedIn(req, w))) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    if (S_ISDIR(st.st_mode) && download) {
      // A download folder is no page: its index is never served.
      PlainError(w, 404, "404 page not found");
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      if (req.Path.empty() || req.Path.back() != '/') {
        std::string loc = PathEscape(req.Path) + "/";
        if (!req.RawQuery.empty()) loc += "?" + req.RawQuery;
        Redirect(w, loc, 301);
        return;
      }
      std::string index = fs::canonical(fs::path(real) / "index.html", ec).string();
      if (ec || !Within(root, index) || ::stat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        PlainError(w, 404, "404 page not found");
        return;
      }
      real = index;
    } else if (!S_ISREG(st.st_mode)) {
      PlainError(w, 404, "404 page not found");
      return;
    }
    if (download) SetDownloadHeaders(w, fs::path(rel).filename().string());
    ServeFile(req, w, real, st);
  };
}

}  // namespace wefta

