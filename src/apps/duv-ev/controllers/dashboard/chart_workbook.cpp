// A chart picture of the dashboard as a workbook in the download folder.
#include <cstdio>
#include <string>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/helper/folders.h"
#include "toolkit/image.h"
#include "toolkit/json.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/report_file.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

// Turns a chart picture posted as base64 text into a one-sheet workbook and answers with the
// workbook's file name. The text is decoded, recognised as PNG and decoded as an image before any
// file is written. The picture then goes to disk ahead of the workbook, because the sheet takes
// its image by path.
struct ChartPicturePayload {
  std::string Base64Images;
};
PXQ_RECORD(controllers, ChartPicturePayload, (Base64Images))

std::string ChartTwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

toolkit::Value DashboardController::ExportXLS(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "OVERVIEW", Right::Read);
    if (!gate) return gate.Answer;
    auto failed = [&](const std::string& text) { return toolkit::Value(Base->ErrorResultInfo(text)); };

    ChartPicturePayload payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(err.Text());
    if (Base->DownloadPath.empty()) return failed("No download folder is configured");
    const std::string folder = helper::PrepareDirectory(Base->DownloadPath);
    const std::string imageFolder = helper::PrepareDirectory(folder + "/image");

    std::string text = payload.Base64Images;
    const std::string prefix = "data:image/png;base64,";
    // Browsers put this prefix before the data of a PNG data URL: "data:image/png;base64,AAAA"
    // becomes "AAAA". Text without it is decoded as it stands.
    if (const size_t at = text.find(prefix); at != std::string::npos) text.erase(at, prefix.size());
    std::string png;
    if (text.empty() || !toolkit::Base64Decode(text, &png)) return failed("The chart picture is no base64 text");
    // Judges the decoded bytes themselves, whatever type the prefix declared.
    if (toolkit::SniffFormat(png) != toolkit::ContentFormat::PNG) return failed("The chart picture is no PNG image");
    // The decoded image serves as a check only and is dropped; the file gets the bytes as they
    // were sent.
    if (auto [img, derr] = toolkit::DecodeImage(png); derr) return failed(derr.Text());

    // Both file names use this one reading of the clock, so they cannot carry different days
    // around midnight. For 5 March 2024 the requested names are "image2024-03-05.png" and
    // "Ganttchart_2024_03_05.xlsx".
    const toolkit::Time day = Now().Local();
    const std::string y = std::to_string(day.Year()), m = ChartTwoDigits(day.Month()), d = ChartTwoDigits(day.Day());
    auto [picture, perr] = wefta::WriteReportFile(imageFolder, "image" + y + "-" + m + "-" + d + ".png", png,
                                                    Base->GetCurrentUsername(k));
    if (perr) return failed(perr.Text());

    xlsx::Workbook book;
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr) return failed(serr.Text());
    if (auto ierr = sheet->AddImage(1, 0, picture.Path)) return failed(ierr.Text());
    auto [file, ferr] =
        wefta::CreateReportFile(folder, "Ganttchart_" + y + "_" + m + "_" + d + ".xlsx", Base->GetCurrentUsername(k));
    if (ferr) return failed(ferr.Text());
    // The report file has already been created at this point, so a failed save removes it again.
    if (auto err = book.Save(file.Path)) {
      wefta::RemoveReportFile(file);
      return failed(err.Text());
    }
    // Only the name is answered, not the folder on the server.
    return toolkit::Value(file.Name);
  });
}

}  // namespace duvev::controllers
