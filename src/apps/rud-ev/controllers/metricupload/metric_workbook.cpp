// The metric workbook: the empty 27-column template and the reading of an uploaded workbook into its
// rows for review. Neither route writes to the database.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/folders.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/report_names.h"
#include "apps/shared/upload.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

constexpr int kDisplayedColumns = 7;  // A to G are read as a spreadsheet shows them
constexpr int kStoredNameLength = 20;
constexpr size_t kMaxExtension = 10;

// The metric-file folder: "metricFilePath" of the configuration as it reads now, else the working
// folder's apps/rud-ev/metricfiles.
std::string MetricFileFolder() {
  const std::string configured = rudev::helper::ReadConfig().GetString("metricFilePath");
  if (!configured.empty()) return configured;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return (cwd / "apps" / "rud-ev" / "metricfiles").string();
}

// Whether a cell's number format shows its value as a percentage: a "%" of its first section outside
// quoted text and not escaped.
bool ShowsAsPercent(std::string_view code) {
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '\\') ++i;
    else if (c == ';') return false;
    else if (c == '%') return true;
  }
  return false;
}

// A value cell as the row holds it: its stored value, except that a number in a percent-formatted cell
// is the percentage the cell shows (a spreadsheet stores a typed "58.5%" as 0.585; the scorecard keeps
// percentages in points, as the one-metric upload does), written with at most 15 significant digits so
// that the scaling adds no binary noise.
std::string ValueCellText(const xlsx::CellView& cell) {
  std::string raw(cell.Raw());
  if (cell.Type() != xlsx::CellType::Number || !ShowsAsPercent(cell.NumberFormat())) return raw;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(raw.c_str(), &end);
  if (errno != 0 || end == raw.c_str() || *end != '\0' || !std::isfinite(v)) return raw;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v * 100);
  return buf;
}

}  // namespace

const std::vector<std::string>& MetricUploadTitles() {
  static const std::vector<std::string> titles = {
      "Upload Type", "Metric", "Country", "Scenario", "Year", "FX",  "Reporting Month", "YTD", "Jan",
      "Feb",         "Mar",    "Apr",     "May",      "Jun",  "Jul", "Aug",             "Sep", "Oct",
      "Nov",         "Dec",    "Q1",      "Q2",       "Q3",   "Q4",  "HY1",             "HY2", "FY"};
  return titles;
}

const std::vector<std::string>& MetricUploadKeys() {
  static const std::vector<std::string> keys = {
      "UploadType", "Metric", "Country", "Scenario", "Year", "Fx",  "ReportingMonth", "YTD", "Jan",
      "Feb",        "Mar",    "Apr",     "May",      "Jun",  "Jul", "Aug",            "Sep", "Oct",
      "Nov",        "Dec",    "Q1",      "Q2",       "Q3",   "Q4",  "HY1",            "HY2", "FY"};
  return keys;
}

toolkit::List ReadMetricUploadRows(const xlsx::SheetView& sheet) {
  const std::vector<std::string>& keys = MetricUploadKeys();
  toolkit::List out;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const xlsx::RowView row = sheet.Row(r);
    if (row.Size() == 0) continue;
    // A cell beyond the row's stored cells reads as the empty cell, "" in every column: a period a
    // person left blank at the row's end is no figure, as one left blank inside the row, and is not
    // staged as a zero.
    const std::string kind = row.Cell(0).Text();
    if (appshared::TrimBlanks(kind).empty()) continue;
    toolkit::M item;
    item.Set(keys[0], Value(kind));
    for (int c = 1; c < static_cast<int>(keys.size()); ++c) {
      std::string text;
      if (c < kDisplayedColumns)
        text = row.Cell(c).Text();
      else if (c < row.Size())
        text = ValueCellText(row.Cell(c));
      item.Set(keys[c], Value(std::move(text)));
    }
    out.push_back(Value(std::move(item)));
  }
  return out;
}

std::string MetricUploadStoredName(const std::string& sentName) {
  std::string name = toolkit::RandomString(kStoredNameLength);
  const size_t dot = sentName.rfind('.');
  if (dot == std::string::npos) return name;
  const std::string ext = sentName.substr(dot + 1);
  if (ext.empty() || ext.size() > kMaxExtension) return name;
  for (char c : ext)
    if (!std::isalnum(static_cast<unsigned char>(c))) return name;
  return name + "." + ext;
}

toolkit::Value MetricUploadController::DownloadMetricFileTemplate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (Base->TemplatePath.empty()) return Value(Base->ErrorResultInfo("The template folder is not configured"));
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet 1");
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    const xlsx::StyleId style = book.AddStyle(RetailHeaderStyle());
    const auto& titles = MetricUploadTitles();
    for (int c = 0; c < static_cast<int>(titles.size()); ++c)
      if (auto cerr = sheet->Set(0, c, titles[c], style)) return Value(Base->ErrorResultInfo(cerr.Text()));
    rudev::helper::CheckFolder(Base->TemplatePath);
    if (auto serr =
            appshared::SaveReportReplacing(book, Base->TemplatePath, kMetricTemplateName, Base->GetCurrentUsername(k))) {
      Base->WriteLog(Value("Metric template: " + serr.Text()));
      return Value(Base->ErrorResultInfo("The template could not be saved in the template folder"));
    }
    toolkit::M data;
    data.Set("Path", Value(Base->GetStringAfter(Base->TemplatePath, "/assets/")));
    data.Set("FileName", Value(std::string(kMetricTemplateName)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

toolkit::Value MetricUploadController::UploadMetricFile(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBMETRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    wefta::MultipartResult form = k.GetPayloadMultipart();
    if (form.Err) return Value(Base->ErrorResultInfo(form.Err.Text()));
    auto parts = form.Files.find("data-file");
    if (parts == form.Files.end() || parts->second.empty())
      return Value(Base->ErrorResultInfo("No workbook was sent under \"data-file\""));
    // Every part is checked against the cap before any is stored.
    const int64_t cap = rudev::helper::UploadMaxBytes();
    for (const auto& part : parts->second)
      if (!part || part->Size > cap)
        return Value(Base->ErrorResultInfo("The uploaded file is larger than the limit of " + std::to_string(cap) +
                                           " bytes"));
    const std::string folder = MetricFileFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string noted;
    for (const auto& part : parts->second) {
      toolkit::Error err;
      std::string name;
      // A random name already taken is drawn again.
      for (int attempt = 0; attempt < 4; ++attempt) {
        name = MetricUploadStoredName(part->Filename);
        err = appshared::WriteFormFileExclusive(*part, folder, name);
        if (!appshared::IsUploadNameTaken(err)) break;
      }
      if (err) {
        Base->WriteLog(Value("Metric upload: " + err.Text()));
        return Value(Base->ErrorResultInfo("The workbook could not be stored: " + err.Text()));
      }
      noted = name;
    }
    auto [reader, oerr] = xlsx::Reader::Open(folder + "/" + noted);
    if (oerr) return Value(Base->ErrorResultInfo(appshared::WorkbookErrorText(oerr, folder, noted)));
    if (reader.SheetCount() == 0) return Value(Base->ErrorResultInfo("The workbook holds no sheet"));
    auto [sheet, serr] = reader.Sheet(0);
    if (serr) return Value(Base->ErrorResultInfo(appshared::WorkbookErrorText(serr, folder, noted)));
    return Value(Base->SetResultInfo(false, "", Value(ReadMetricUploadRows(sheet))));
  });
}

}  // namespace rudev::controllers
