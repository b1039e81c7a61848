// The template of the scorecard's one-metric workbook (the upload of /rud-ev/scorecard/uploadmetrics):
// the columns that upload reads, with one row per country and region of the region master and the
// whole bank, the key metric's category and name filled in, so that a person types the figures only.
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// A code that may stand in a file name: letters, digits, "_" and "-".
bool PlainCode(const std::string& code) {
  if (code.empty() || code.size() > 20) return false;
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

}  // namespace

const std::vector<std::string>& OneMetricTemplateTitles() {
  static const std::vector<std::string> titles = {"Category", "Key metric", "Notes (not read)", "Country",
                                                  "Country code", "Baseline", "Actual", "Actual YTD",
                                                  "Full-year forecast", "Target"};
  return titles;
}

std::vector<OneMetricTemplateRow> OneMetricTemplateRows(const std::vector<toolkit::M>& regionRows) {
  std::vector<OneMetricTemplateRow> countries;
  std::vector<std::string> majors;
  std::set<std::string> seen;
  for (const toolkit::M& r : regionRows) {
    if (r.Get("isdeleted").Kind() == toolkit::Kind::Bool && r.Get("isdeleted").Bool()) continue;
    const std::string major = appshared::TrimBlanks(r.GetString("Major_Region"));
    const std::string country = appshared::TrimBlanks(r.GetString("Country"));
    const std::string code = appshared::TrimBlanks(r.GetString("CountryCode"));
    if (major == "GLOBAL" || code == "GLOBAL") continue;  // the whole bank's row comes last
    if (!major.empty() && seen.insert("region " + major).second) majors.push_back(major);
    if (!code.empty() && seen.insert("code " + code).second) countries.push_back({country, code});
  }
  std::vector<OneMetricTemplateRow> out = std::move(countries);
  for (const std::string& m : majors) out.push_back({"", m});  // a region's code stands for itself
  out.push_back({"GLOBAL", "GLOBAL"});
  return out;
}

toolkit::Value MetricUploadController::DownloadOneMetricTemplate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M body;
    if (auto err = k.GetPayload(&body)) return Value(Base->ErrorResultInfo(err.Text()));
    const Value asked = body.Get("Metric");
    const std::string code = asked.IsString() ? appshared::TrimBlanks(asked.Str()) : std::string();
    if (code.empty()) return Value(Base->ErrorResultInfo("Choose the key metric of the template"));
    if (Base->TemplatePath.empty()) return Value(Base->ErrorResultInfo("The template folder is not configured"));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    auto [metrics, merr] = TemplateKeyMetrics(conn);
    if (merr) {
      Base->WriteLog(Value("One-metric template: " + merr.Text()));
      return Value(Base->ErrorResultInfo("The key metrics could not be read for the template"));
    }
    const TemplateKeyMetric* metric = nullptr;
    for (const auto& m : metrics)
      if (m.Code == code) metric = &m;
    if (!metric || !PlainCode(code)) return Value(Base->ErrorResultInfo("No key metric has the code " + code));
    auto [regions, rerr] = appshared::ReadAll(conn, "Region", {}, {"Major_Region", "Country"});
    if (rerr) {
      Base->WriteLog(Value("One-metric template: " + rerr.Text()));
      return Value(Base->ErrorResultInfo("The region master could not be read for the template"));
    }

    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Sheet 1");
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    const xlsx::StyleId style = book.AddStyle(RetailHeaderStyle());
    const auto& titles = OneMetricTemplateTitles();
    for (int c = 0; c < static_cast<int>(titles.size()); ++c)
      if (auto cerr = sheet->Set(0, c, titles[c], style)) return Value(Base->ErrorResultInfo(cerr.Text()));
    // The upload keeps a row whose column B is the key metric's name, and reads a row only when its
    // Actual is filled.
    const std::vector<OneMetricTemplateRow> rows = OneMetricTemplateRows(regions);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      for (const auto& [col, text] : std::vector<std::pair<int, std::string>>{
               {0, metric->Category}, {1, metric->Name}, {3, rows[i].Country}, {4, rows[i].Code}})
        if (auto cerr = sheet->SetText(r, col, text)) return Value(Base->ErrorResultInfo(cerr.Text()));
    }
    const std::string name = std::string(kOneMetricTemplatePrefix) + code + ".xlsx";
    rudev::helper::CheckFolder(Base->TemplatePath);
    if (auto serr = appshared::SaveReportReplacing(book, Base->TemplatePath, name, Base->GetCurrentUsername(k))) {
      Base->WriteLog(Value("One-metric template: " + serr.Text()));
      return Value(Base->ErrorResultInfo("The template could not be saved in the template folder"));
    }
    toolkit::M data;
    data.Set("Path", Value(Base->GetStringAfter(Base->TemplatePath, "/assets/")));
    data.Set("FileName", Value(name));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace rudev::controllers
