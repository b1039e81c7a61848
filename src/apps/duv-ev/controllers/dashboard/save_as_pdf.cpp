// The dashboard saved as a PDF file: one posted picture on one A2 portrait page in the download folder.
#include <iostream>
#include <string>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "pdf/picture_pdf.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/report_file.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

struct DashboardPdfPayload {
  std::string ImageData;
  double ImageHeight = 0;
  double ImageWidth = 0;
};
PXQ_RECORD(controllers, DashboardPdfPayload, (ImageData)(ImageHeight)(ImageWidth))

std::string PdfFolderJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

toolkit::Value DashboardController::SaveAsPdf(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "OVERVIEW", Right::Read);
    if (!gate) return gate.Answer;
    auto failed = [&](const std::string& text) { return toolkit::Value(Base->SetResultInfo(true, text, {})); };

    DashboardPdfPayload payload;
    if (auto err = k.GetPayload(&payload)) return failed(err.Text());
    // The picture and its scaled copy stay in memory; the name only tells the log which request this was.
    const std::string pictureName = toolkit::RandomString(18) + ".png";
    std::cout << "temporary image created @ " << PdfFolderJoin(Base->DownloadPath, pictureName) << std::endl;
    auto [made, perr] = pdf::Base64PictureToPdf(payload.ImageData);
    if (perr) return failed(perr.Text());
    auto [file, ferr] =
        wefta::WriteReportFile(Base->DownloadPath, toolkit::RandomString(18) + ".pdf", made.Pdf, Base->GetCurrentUsername(k));
    if (ferr) return failed(ferr.Text());
    Base->Action(k, "Dashboard", "Save Scorecard to PDF", "-", "-", "-", "", "");
    return toolkit::Value(toolkit::M{{"downloadLink", "/static/download/" + file.Name}});
  });
}

}  // namespace duvev::controllers
