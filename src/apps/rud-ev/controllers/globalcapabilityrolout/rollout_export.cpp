// The global capability rollout's PDF and image exports.
#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/log.h"
#include "apps/shared/base64_file.h"
#include "apps/shared/rights.h"
#include "apps/shared/upload_cap.h"
#include "pdf/picture_pdf.h"
#include "toolkit/image.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/report_file.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

struct PdfExportPayload {
  std::string Base64pdf;
};
struct PngExportPayload {
  std::string Base64png;
};
PXQ_RECORD(controllers, PdfExportPayload, (Base64pdf))
PXQ_RECORD(controllers, PngExportPayload, (Base64png))

std::atomic<toolkit::Time (*)()> gRolloutExportClock{nullptr};

toolkit::Time RolloutExportNow() {
  auto clock = gRolloutExportClock.load();
  return clock ? clock() : toolkit::Time::Now();
}

// One kind of export: where it goes, how it is named and served, and what its bytes must be.
struct ExportKind {
  const char* Kind;        // given to Base64To: "pdf" or "png"
  const char* DataPrefix;  // the kind's data-URL prefix
  const char* Folder;      // below the working folder
  const char* Address;     // the folder's address
  const char* Prefix;      // the file name before the day stamp
  const char* Extension;
  toolkit::ContentFormat Format;
};

const ExportKind kPdfExport{"pdf",
                            "data:application/pdf;base64,",
                            "apps/rud-ev/assets/Pdf",
                            "/rud-ev/static/Pdf/",
                            "GlobalCapabilityRollout_",
                            ".pdf",
                            toolkit::ContentFormat::PDF};
const ExportKind kPngExport{"png",
                            "data:image/png;base64,",
                            "apps/rud-ev/assets/png",
                            "/rud-ev/static/png/",
                            "GlobalCapabilityRolout_",
                            ".png",
                            toolkit::ContentFormat::PNG};

std::string DayStamp(const toolkit::Time& now) {
  const toolkit::CivilTime c = now.Local().Civil();
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", c.year, c.month, c.day);
  return out;
}

// The address of a created name: its blanks (" (2)") escaped for the request line.
std::string AddressOf(const ExportKind& kind, const std::string& name) {
  std::string out = kind.Address;
  for (char c : name) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

// Removes this kind's files of days other than today (its numbered names included) with their owner
// records; every other file of the folder stays.
void RemoveEarlierDays(const ExportKind& kind, const std::string& today) {
  DIR* dir = ::opendir(kind.Folder);
  if (!dir) return;
  std::vector<std::string> stale;
  const std::string prefix = kind.Prefix;
  const std::string ext = kind.Extension;
  const std::string current = prefix + today;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() < prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
    if (name.compare(0, current.size(), current) == 0) continue;
    const std::string path = std::string(kind.Folder) + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) wefta::RemoveReportFile({name, std::string(kind.Folder) + "/" + name});
}

// The bytes the export writes: the payload decoded, of the kind (a PDF export also takes the page's
// picture, which it puts on one page), within the cap; or the failure's text.
std::pair<std::string, std::string> ExportBytes(const ExportKind& kind, std::string payload, int64_t maxBytes) {
  if (size_t at = payload.find(kind.DataPrefix); at != std::string::npos)
    payload.erase(at, std::string_view(kind.DataPrefix).size());
  // Four base64 digits carry three bytes: a text far over the cap is refused before it is decoded.
  if (payload.size() / 4 * 3 > static_cast<uint64_t>(maxBytes) + 3)
    return {std::string(), "The export is larger than " + std::to_string(maxBytes) + " bytes"};
  auto [bytes, derr] = toolkit::DecodeBase64Picture(payload);
  if (derr) return {std::string(), "Copy File Error: " + derr.Text()};
  if (bytes.empty()) return {std::string(), "The export is empty"};
  if (bytes.size() > static_cast<uint64_t>(maxBytes))
    return {std::string(), "The export is larger than " + std::to_string(maxBytes) + " bytes"};
  const toolkit::ContentFormat format = toolkit::SniffFormat(std::string_view(bytes).substr(0, toolkit::kSniffBytes));
  if (format == kind.Format) return {std::move(bytes), std::string()};
  if (kind.Format == toolkit::ContentFormat::PDF && format == toolkit::ContentFormat::PNG) {
    auto [page, perr] = pdf::PictureToPdf(bytes);
    if (perr) return {std::string(), perr.Text()};
    return {std::move(page.Pdf), std::string()};
  }
  return {std::string(), kind.Format == toolkit::ContentFormat::PDF ? "The export is not a PDF document"
                                                                     : "The export is not a PNG image"};
}

template <class Payload>
Value ExportRoute(const BaseController& base, wefta::WebContext& k, const ExportKind& kind,
                  std::string Payload::*field) {
  return base.AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = base.RequireRight(k, "RBGLOBALCAPABILITYROLOUT", Right::Read);
    if (!gate) return gate.Answer;
    auto fail = [&](const std::string& text) { return Value(base.ErrorResultInfo(text)); };
    Payload payload;
    if (auto err = k.GetPayload(&payload)) return fail(err.Text());

    auto [bytes, why] = ExportBytes(kind, std::move(payload.*field), globalrollout::ExportMaxBytes());
    if (!why.empty()) return fail(why);

    const std::string today = DayStamp(RolloutExportNow());
    std::error_code ec;
    std::filesystem::create_directories(kind.Folder, ec);
    if (ec) std::cout << "Creating folder " << kind.Folder << " Error: " << ec.message() << std::endl;
    RemoveEarlierDays(kind, today);
    auto [file, cerr] = wefta::CreateReportFile(kind.Folder, std::string(kind.Prefix) + today + kind.Extension,
                                                base.GetCurrentUsername(k));
    if (cerr) return fail("Creating File " + std::string(kind.Kind) + " Error: " + cerr.Text());
    const std::string address = AddressOf(kind, file.Name);
    // The checked bytes go through the one base64 writer, as the browser's data would.
    const Value written = appshared::Base64To(std::string(kind.DataPrefix) + toolkit::Base64Encode(bytes), file.Path,
                                              address, kind.Kind);
    const std::string result = toolkit::FormatValue(written);
    std::cout << "=========== " << result << std::endl;
    if (!written.IsString() || written.Str() != address) {
      wefta::RemoveReportFile(file);
      return fail(result);
    }
    return Value(address);
  });
}

}  // namespace

namespace globalrollout {

int64_t ExportMaxBytes() {
  return appshared::ReadByteCap(helper::ReadConfig(), kExportMaxBytesSetting, kDefaultExportMaxBytes, helper::StandardLog);
}

}  // namespace globalrollout

void GlobalCapabilityRoloutController::SetExportClock(toolkit::Time (*now)()) { gRolloutExportClock = now; }

Value GlobalCapabilityRoloutController::CreatePdf(wefta::WebContext& k) {
  return ExportRoute(*Base, k, kPdfExport, &PdfExportPayload::Base64pdf);
}

Value GlobalCapabilityRoloutController::CreatePng(wefta::WebContext& k) {
  return ExportRoute(*Base, k, kPngExport, &PngExportPayload::Base64png);
}

}  // namespace rudev::controllers
