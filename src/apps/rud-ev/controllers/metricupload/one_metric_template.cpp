// The template of the scorecard's one-metric workbook (the upload of /rud-ev/scorecard/uploadmetrics):
// the columns that upload reads, with one row per country and region of the region master and the
// whole bank, the key metric's category and name filled in, so that a person types the figures only.
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/shared/metric_upload.h"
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

    // The upload keeps a row whose column B is the key metric's name, and reads a row only when its
    // Actual is filled.
    std::vector<std::vector<std::string>> rows;
    for (const OneMetricTemplateRow& r : OneMetricTemplateRows(regions))
      rows.push_back({metric->Category, metric->Name, "", r.Country, r.Code});
    xlsx::Workbook book;
    if (auto err = WriteTitledSheet(book, "Sheet 1", OneMetricTemplateTitles(), rows))
      return Value(Base->ErrorResultInfo(err.Text()));
    return AnswerSavedTemplate(*Base, k, book, std::string(kOneMetricTemplatePrefix) + code + ".xlsx", "One-metric template");
  });
}

}  // namespace rudev::controllers
