// The dashboards' "save as PDF" of the business applications: the posted picture (a base64 text, bare or
// as a data URL) scaled to 1190 pixels wide onto one A2 portrait page (pdf::PictureToPdf), written
// exclusively into the download folder under 18 random characters and ".pdf", audited, and answered as
// {"downloadLink": LinkPrefix + name} ("/static/download/" unless the application names its own).
//
// The applications differ only in what SaveAsPdfRoute is given: where the download folder comes from
// (read once at start or on every call), the right the route needs, whether the picture and its scaled
// copy pass through files of the folder (removed before the route answers, whatever the outcome) or stay
// in memory, and the audit entry's texts.
//
// Header-only: only the controllers that export link the pdf library. Every function is thread-safe;
// files get names of their own (random names, created exclusively).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/shared/rights.h"
#include "pdf/picture_pdf.h"
#include "pdf/report_pdf.h"
#include "toolkit/error.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/report_file.h"
#include "wefta/web_context.h"

namespace appshared {

namespace dashboard_pdf_detail {

inline std::string FolderJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return std::string();
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Creates the file (owner read/write, group read), never replacing one, and writes the bytes; a failed
// write removes what it created. An empty path fails as the system fails it.
inline toolkit::Error WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd < 0) return toolkit::Error("open " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(path.c_str());
      return toolkit::Error("write " + path + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(path.c_str());
    return toolkit::Error("close " + path + ": " + why);
  }
  return toolkit::Error();
}

// Removes the file when the scope ends, unless released.
struct FileRemover {
  std::string path;
  ~FileRemover() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

inline std::pair<std::string, toolkit::Error> ReadWholeFile(const std::string& path, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::string(), toolkit::Error("open " + path + ": " + std::strerror(errno))};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {std::string(), toolkit::Error("read " + path + " failed")};
  if (bytes.size() > maxBytes) return {std::string(), toolkit::Error("image: the file is larger than the image limit")};
  return {std::move(bytes), toolkit::Error()};
}

}  // namespace dashboard_pdf_detail

// The path of a picture's scaled copy: every ".png" of the file name (exact, case-sensitive) becomes
// "-resized.png"; the folders keep their names. A name without ".png" (say "A.PNG") gives the path
// itself.
inline std::string ResizedPicturePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string out = path.substr(0, start);
  const std::string_view name = std::string_view(path).substr(start);
  constexpr std::string_view kFrom = ".png";
  size_t at = 0;
  for (size_t hit; (hit = name.find(kFrom, at)) != std::string_view::npos; at = hit + kFrom.size()) {
    out.append(name.substr(at, hit - at));
    out.append("-resized.png");
  }
  out.append(name.substr(at));
  return out;
}

// The dashboards' image step: the picture file (PNG, JPEG, GIF, BMP or TIFF, recognised by its content,
// within the limits, which are checked from the header before any pixel is allocated) scaled with
// Lanczos-3 to 1190 pixels wide, the height in proportion (a narrower picture is enlarged), written at
// ResizedPicturePath in the format its extension names (PNG, JPEG). A new path is created exclusively
// (owner read/write, group read); the same path is replaced. The path written, or the failure of
// reading, decoding, scaling, encoding or writing with its text (and nothing written). The written file
// is the caller's to remove.
inline std::pair<std::string, toolkit::Error> ResizePictureFile(const std::string& path,
                                                               const toolkit::ImageLimits& limits = {}) {
  const std::string out = ResizedPicturePath(path);
  auto [img, rerr] = toolkit::ReadImageFile(path, limits);
  if (rerr) return {std::string(), rerr};
  auto [scaled, serr] = toolkit::ResizeImageToWidth(img, pdf::kPicturePdfWidth, limits.MaxPixels);
  if (serr) return {std::string(), serr};
  if (out == path) {
    if (auto werr = toolkit::WriteImageFile(scaled, out)) return {std::string(), werr};
    return {out, toolkit::Error()};
  }
  auto [bytes, eerr] = toolkit::EncodeImageFor(scaled, out);
  if (eerr) return {std::string(), eerr};
  if (auto werr = dashboard_pdf_detail::WriteNewFile(out, bytes)) return {std::string(), werr};
  return {out, toolkit::Error()};
}

// Where and how one call saves its PDF.
struct PicturePdfPlan {
  std::string Folder;          // the download folder; empty: the call fails as creating a file there fails
  bool ThroughFiles = false;   // the posted picture and its scaled copy are written into the folder first
  std::string Owner;           // recorded as the PDF's owner (the signed-in user)
  toolkit::ImageLimits Limits;
};

// The posted picture on its A2 page, written into the plan's folder; the PDF's file name, or the
// failure's text with no PDF and no picture file of the call left behind. Through files, the picture is
// "<18 random characters>.png" and its scaled copy ResizedPicturePath of it; "temporary image created @"
// and the picture's path are printed as one line either way.
inline std::pair<std::string, toolkit::Error> SaveBase64PictureAsPdf(std::string_view base64Picture,
                                                                    const PicturePdfPlan& plan) {
  const std::string picturePath = dashboard_pdf_detail::FolderJoin(plan.Folder, toolkit::RandomString(18) + ".png");
  std::cout << "temporary image created @ " << picturePath << std::endl;
  pdf::PicturePdf made;
  if (plan.ThroughFiles) {
    auto [bytes, derr] = toolkit::DecodeBase64Picture(base64Picture);
    if (derr) return {std::string(), derr};
    if (auto werr = dashboard_pdf_detail::WriteNewFile(picturePath, bytes)) return {std::string(), werr};
    dashboard_pdf_detail::FileRemover picture{picturePath};
    auto [scaledPath, serr] = ResizePictureFile(picturePath, plan.Limits);
    if (serr) return {std::string(), serr};
    dashboard_pdf_detail::FileRemover scaled{scaledPath == picturePath ? std::string() : scaledPath};
    auto [scaledBytes, rerr] = dashboard_pdf_detail::ReadWholeFile(scaledPath, plan.Limits.MaxBytes);
    if (rerr) return {std::string(), rerr};
    auto [page, perr] = pdf::PictureToPdf(scaledBytes, plan.Limits);
    if (perr) return {std::string(), perr};
    made = std::move(page);
  } else {
    auto [page, perr] = pdf::Base64PictureToPdf(base64Picture, plan.Limits);
    if (perr) return {std::string(), perr};
    made = std::move(page);
  }
  auto [file, ferr] = wefta::WriteReportFile(plan.Folder, toolkit::RandomString(18) + ".pdf", made.Pdf, plan.Owner);
  if (ferr) return {std::string(), ferr};
  return {file.Name, toolkit::Error()};
}

// The page's content as an A4 document (pdf::ReportFromValue reads the posted form, within its limits and
// the plan's picture limits), written into the plan's folder; the PDF's file name, or the failure's text
// with nothing written.
inline std::pair<std::string, toolkit::Error> SaveDocumentAsPdf(const toolkit::Value& document,
                                                               const PicturePdfPlan& plan) {
  pdf::ReportLimits limits;
  limits.Pictures.MaxPixels = std::min(limits.Pictures.MaxPixels, plan.Limits.MaxPixels);
  limits.Pictures.MaxBytes = std::min(limits.Pictures.MaxBytes, plan.Limits.MaxBytes);
  auto [report, rerr] = pdf::ReportFromValue(document, limits);
  if (rerr) return {std::string(), rerr};
  auto [bytes, perr] = pdf::ReportToPdf(report, limits);
  if (perr) return {std::string(), perr};
  auto [file, ferr] = wefta::WriteReportFile(plan.Folder, toolkit::RandomString(18) + ".pdf", bytes, plan.Owner);
  if (ferr) return {std::string(), ferr};
  return {file.Name, toolkit::Error()};
}

// The body the dashboards post: the picture; its two sizes are accepted and not used. A page that also
// posts its content as a document (SaveDocumentAsPdf) gets that document in place of the picture's page.
struct DashboardPdfPayload {
  std::string ImageData;
  double ImageHeight = 0;
  double ImageWidth = 0;
  toolkit::Value Document;
};
PXQ_RECORD(appshared, DashboardPdfPayload, (ImageData)(ImageHeight)(ImageWidth)(Document))

// Whether the body carries a document (a JSON null or no key: none).
inline bool PostsDocument(const DashboardPdfPayload& payload) {
  return !payload.Document.IsAbsent() && !payload.Document.IsNil();
}

// What an application's save-as-PDF route is made of.
struct DashboardPdfRoute {
  std::string AccessID;  // the rights gate: Read on this access id
  // The download folder of this call and whether it could be told (a failure answers its text).
  std::function<std::pair<std::string, toolkit::Error>()> Folder;
  bool ThroughFiles = false;
  toolkit::ImageLimits Limits;
  std::string AuditModule;
  std::string AuditText;
  std::string AuditBlank;  // what the audit entry's what-changed, old and new values hold
  std::string LinkPrefix = "/static/download/";  // the answered link: this prefix and the PDF's name
};

// The route: the session gate (its refusal answered as it is), output JSON, Read on the access id, the
// body, the PDF, the audit entry after success, {"downloadLink": ...}; every failure a failure ResultInfo
// with its text and no audit entry. `Base` is the application's base controller.
template <class Base>
toolkit::Value SaveAsPdfRoute(Base& base, wefta::WebContext& k, const DashboardPdfRoute& route) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, route.AccessID, Right::Read);
  if (!gate) return gate.Answer;
  auto failed = [&](const std::string& text) { return toolkit::Value(base.SetResultInfo(true, text, {})); };
  DashboardPdfPayload payload;
  if (auto err = k.GetPayload(&payload)) return failed(err.Text());
  auto [folder, cerr] = route.Folder();
  if (cerr) return failed(cerr.Text());
  PicturePdfPlan plan{folder, route.ThroughFiles, base.GetCurrentUsername(k), route.Limits};
  auto [name, perr] = PostsDocument(payload) ? SaveDocumentAsPdf(payload.Document, plan)
                                             : SaveBase64PictureAsPdf(payload.ImageData, plan);
  if (perr) return failed(perr.Text());
  base.Action(k, route.AuditModule, route.AuditText, route.AuditBlank, route.AuditBlank, route.AuditBlank, "", "");
  return toolkit::Value(toolkit::M{{"downloadLink", route.LinkPrefix + name}});
}

}  // namespace appshared
