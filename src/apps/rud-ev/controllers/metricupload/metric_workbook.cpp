// The metric workbook: the empty 27-column template and the reading of an uploaded workbook into its
// rows for review. Neither route writes to the database.
#include <algorithm>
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
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "dalven/query.h"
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

std::pair<std::vector<TemplateKeyMetric>, toolkit::Error> TemplateKeyMetrics(const dalven::ConnectionPtr& conn) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  auto [rows, err] = appshared::FetchAll(
      conn->NewQuery()->From("BusinessDriverL1")->Command("pipe", Value(toolkit::List{Value(toolkit::M{{"$unwind", "$businessmetric"}})})));
  if (err) return {{}, err};
  struct Ordered {
    int64_t Order;
    TemplateKeyMetric Metric;
  };
  std::vector<Ordered> found;
  for (const toolkit::M& parent : rows) {
    const Value mv = parent.Get("businessmetric").Deref();
    if (!mv.IsMap()) continue;
    const toolkit::M& m = mv.AsM();
    TemplateKeyMetric metric{appshared::TrimBlanks(m.GetString("id")), appshared::TrimBlanks(m.GetString("DataPoint")),
                             parent.GetString("name"), m.GetString("MetricType"), m.GetString("DecimalFormat")};
    if (metric.Code.empty()) continue;
    found.push_back({parent.GetInt("seq") * 1000 + m.GetInt("orderindex"), std::move(metric)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Ordered& a, const Ordered& b) { return a.Order < b.Order; });
  std::vector<TemplateKeyMetric> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.Metric));
  return {std::move(out), toolkit::Error()};
}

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

std::string MetricUploadStoredName() { return toolkit::RandomString(kStoredNameLength) + ".xlsx"; }

toolkit::Value MetricUploadController::DownloadMetricFileTemplate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The template file is rewritten for everyone who fetches it: only an uploader of metric files does.
    auto gate = Base->RequireRight(k, "RBMETRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    if (Base->TemplatePath.empty()) return Value(Base->ErrorResultInfo("The template folder is not configured"));
    // The scorecard's key metrics on a sheet of their own after the one read back, so that a person
    // finds the code (BM1...) column B takes; the reading of an upload looks at the first sheet only.
    auto [metrics, merr] = TemplateKeyMetrics(Base->Ctx ? Base->Ctx->Connection : nullptr);
    if (merr) {
      Base->WriteLog(Value("Metric template: the key metrics could not be read: " + merr.Text()));
      return Value(Base->ErrorResultInfo("The key metrics could not be read for the template"));
    }
    xlsx::Workbook book;
    if (auto err = WriteTitledSheet(book, "Sheet 1", MetricUploadTitles(), {}))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (!metrics.empty()) {
      std::vector<std::vector<std::string>> rows;
      for (const TemplateKeyMetric& m : metrics) rows.push_back({m.Code, m.Name, m.Category, m.MetricType, m.DecimalFormat});
      if (auto err = WriteTitledSheet(book, kTemplateKeyMetricSheet,
                                      {"Metric", "Key metric", "Category", "Metric type", "Decimals"}, rows))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    return AnswerSavedTemplate(*Base, k, book, kMetricTemplateName, "Metric template");
  });
}

toolkit::Error WriteTitledSheet(xlsx::Workbook& book, const std::string& sheetName, const std::vector<std::string>& titles,
                                const std::vector<std::vector<std::string>>& rows) {
  auto [sheet, err] = book.AddSheet(sheetName);
  if (err) return err;
  const xlsx::StyleId style = book.AddStyle(RetailHeaderStyle());
  for (int c = 0; c < static_cast<int>(titles.size()); ++c)
    if (auto cerr = sheet->Set(0, c, titles[c], style)) return cerr;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty())
        if (auto cerr = sheet->SetText(static_cast<int>(r) + 1, static_cast<int>(c), rows[r][c])) return cerr;
  return {};
}

toolkit::Value AnswerSavedTemplate(const BaseController& base, wefta::WebContext& k, const xlsx::Workbook& book,
                                   const std::string& name, const std::string& what) {
  rudev::helper::CheckFolder(base.TemplatePath);
  if (auto serr = appshared::SaveReportReplacing(book, base.TemplatePath, name, base.GetCurrentUsername(k))) {
    base.WriteLog(Value(what + ": " + serr.Text()));
    return Value(base.ErrorResultInfo("The template could not be saved in the template folder"));
  }
  toolkit::M data;
  data.Set("Path", Value(base.GetStringAfter(base.TemplatePath, "/assets/")));
  data.Set("FileName", Value(name));
  return Value(base.SetResultInfo(false, "", Value(std::move(data))));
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
    // The files this request stored: all are removed again when the request is refused.
    std::vector<std::string> stored;
    auto refuse = [&](const std::string& why) {
      for (const std::string& name : stored) appshared::RemoveRefusedUpload(folder, name);
      return Value(Base->ErrorResultInfo(why));
    };
    std::string sent;  // the last part's name as the browser sent it
    for (const auto& part : parts->second) {
      toolkit::Error err;
      std::string name;
      // A random name already taken is drawn again.
      for (int attempt = 0; attempt < 4; ++attempt) {
        name = MetricUploadStoredName();
        err = appshared::WriteFormFileExclusive(*part, folder, name);
        if (!appshared::IsUploadNameTaken(err)) break;
      }
      if (err) {
        Base->WriteLog(Value("Metric upload: " + err.Text()));
        return refuse("The workbook could not be stored: " + err.Text());
      }
      stored.push_back(name);
      sent = part->Filename;
    }
    // The last part is the one read; the sheet stops at the row cap.
    appshared::OpenedSheet opened =
        appshared::OpenFirstSheet(folder, stored.back(), rudev::helper::UploadReadLimits(), "The workbook holds no sheet");
    if (!opened.failure.empty()) return refuse(opened.failure);
    toolkit::List rows = ReadMetricUploadRows(opened.sheet);
    if (auto herr = RecordMetricWorkbook(*Base, rows, stored.back(), sent, Base->GetCurrentUsername(k)))
      Base->WriteLog(Value("Metric upload: the upload history was not written: " + herr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(std::move(rows))));
  });
}

}  // namespace rudev::controllers
