// The metric workbooks of owners and the finance team (GetBMFileTemplateMultiple) and the single-metric
// workbook (GetBMFileTemplate), written into the template folder; the maps of metric types and decimal
// formats over the category master; the audit text of a metric value.
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_templates.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

const char* const kTemplateRegionMaster = "Region";
const char* const kTemplateCategoryMaster = "BusinessDriverL1";

struct CbTemplateMetric {
  std::string Datapoint;
  std::string MetricId;
};
PXQ_RECORD(controllers, CbTemplateMetric, (Datapoint, R"(json:"datapoint")")(MetricId, R"(json:"metricId")"))

struct CbTemplatesRequest {
  std::vector<std::string> BusinessName;
  std::string DownloadOption;
  std::vector<CbTemplateMetric> BmName;
  std::string Date;
  std::string SCYear;
};
PXQ_RECORD(controllers, CbTemplatesRequest, (BusinessName)(DownloadOption)(BmName)(Date)(SCYear))

struct CbSingleTemplateRequest {
  std::vector<std::string> BusinessName;
  std::vector<std::string> BmId;
  std::vector<std::string> BmName;
  std::string Date;
};
PXQ_RECORD(controllers, CbSingleTemplateRequest, (BusinessName)(BmId)(BmName)(Date))

// Every row of the region master, deleted ones too, by major region and then country; a missing key
// reads as the empty text.
toolkit::Error ReadTemplateGeographies(const dalven::ConnectionPtr& conn, std::vector<appshared::TemplateGeography>* out) {
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(kTemplateRegionMaster)->Order("Major_Region", "Country"));
  if (err) return err;
  for (const auto& r : rows) out->push_back({r.GetString("Major_Region"), r.GetString("Country"), r.GetString("CountryCode")});
  return {};
}

// Saves the workbook into the template folder (made when missing) under the name, or the first free name
// after it; the name written.
std::pair<std::string, toolkit::Error> SaveTemplate(const BaseController& base, wefta::WebContext& k,
                                                    const xlsx::Workbook& book, const std::string& name) {
  if (base.TemplatePath.empty()) return {"", toolkit::Error("The template folder is not configured")};
  std::error_code ec;
  std::filesystem::create_directories(base.TemplatePath, ec);
  if (ec) return {"", toolkit::Error("The template folder cannot be made: " + ec.message())};
  return appshared::SaveReportExclusive(book, base.TemplatePath, name, base.GetCurrentUsername(k));
}

// The refusal of a file-name part that could leave the template folder or break the name; empty when
// every part is acceptable.
std::string RefusedNamePart(std::initializer_list<std::pair<const char*, const std::string*>> parts) {
  for (const auto& [field, text] : parts)
    if (!appshared::SafeNamePart(*text))
      return std::string("The ") + field + " may not hold a path separator, \"..\" or a control character";
  return "";
}

// The road of both template routes: the session gate, the audit entry, the payload and the region
// master; then `build` fills the layout, metrics and file name of the template, or answers why the
// request is refused; the workbook is written and saved, and the answer names the file written.
template <class Request, class Build>
toolkit::Value TemplateRoute(const BaseController& base, wefta::WebContext& k, Build&& build) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    base.Action(k, "Scorecard", "Download Template Metric Owner", "-", "-", "-", "", "");
    k.Config.OutputType = wefta::OutputJson;
    Request req;
    if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
    if (!conn) return Value(base.ErrorResultInfo("No connection"));
    std::vector<appshared::TemplateGeography> geographies;
    if (auto err = ReadTemplateGeographies(conn, &geographies)) return Value(base.ErrorResultInfo(err.Text()));
    if (req.BusinessName.empty()) return Value(base.ErrorResultInfo("The BusinessName is missing"));

    appshared::MetricTemplate tpl;
    tpl.BusinessName = req.BusinessName.front();
    tpl.Rows = appshared::MetricBlockRows(geographies, true, true);
    std::string name;
    const std::string refused = build(req, tpl, name);
    if (!refused.empty()) return Value(base.ErrorResultInfo(refused));
    xlsx::Workbook book;
    if (auto err = appshared::WriteMetricTemplate(book, tpl)) return Value(base.ErrorResultInfo(err.Text()));
    auto [written, werr] = SaveTemplate(base, k, book, name);
    if (werr) return Value(base.ErrorResultInfo(werr.Text()));
    return Value(base.SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace

std::map<std::string, std::string> ScorecardController::loadMasterBusinessL1Type() const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  return appshared::MetricFieldMap(conn, kTemplateCategoryMaster, "MetricType", "bmtype");
}

std::map<std::string, std::string> ScorecardController::loadMasterBusinessL1DecimalType() const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  return appshared::MetricFieldMap(conn, kTemplateCategoryMaster, "DecimalFormat", "decimalformat");
}

std::string ScorecardController::MetricValue(double value) { return appshared::MetricValue(value); }

toolkit::Value ScorecardController::GetBMFileTemplateMultiple(wefta::WebContext& k) {
  return TemplateRoute<CbTemplatesRequest>(*Base, k, [&](const CbTemplatesRequest& req, appshared::MetricTemplate& tpl,
                                                         std::string& name) -> std::string {
    // The names take "-" for every "/"; what could still leave the folder is refused.
    const std::string business = appshared::SlashToDash(tpl.BusinessName), date = appshared::SlashToDash(req.Date),
                      year = appshared::SlashToDash(req.SCYear);
    const bool finance = req.DownloadOption == "finance";
    std::string refused = finance ? RefusedNamePart({{"BusinessName", &business}, {"SCYear", &year}})
                                  : RefusedNamePart({{"BusinessName", &business}, {"Date", &date}});
    if (!refused.empty()) return refused;
    name = finance ? business + "_Finance Team Template_" + year + ".xlsx"
                   : business + "_Metric Owner Template_" + date + ".xlsx";
    const auto types = loadMasterBusinessL1Type();
    const auto decimals = loadMasterBusinessL1DecimalType();
    tpl.Layout = req.DownloadOption == "owner" ? appshared::TemplateLayout::Owner : appshared::TemplateLayout::Finance;
    tpl.Date = req.Date;
    tpl.SCYear = req.SCYear;
    for (const auto& metric : req.BmName)
      tpl.Metrics.push_back(appshared::TemplateMetricOf(metric.Datapoint, metric.MetricId, types, decimals));
    return "";
  });
}

toolkit::Value ScorecardController::GetBMFileTemplate(wefta::WebContext& k) {
  return TemplateRoute<CbSingleTemplateRequest>(*Base, k, [&](const CbSingleTemplateRequest& req,
                                                              appshared::MetricTemplate& tpl,
                                                              std::string& name) -> std::string {
    if (req.BmName.empty()) return "The BmName is missing";
    const std::string business = SpaceMap(tpl.BusinessName), metric = SpaceMap(req.BmName.front()),
                      date = appshared::SlashToDash(req.Date);
    std::string refused = RefusedNamePart({{"BusinessName", &business}, {"BmName", &metric}, {"Date", &date}});
    if (!refused.empty()) return refused;
    name = business + "_" + metric + "_" + date + ".xlsx";
    const auto types = loadMasterBusinessL1Type();
    const auto decimals = loadMasterBusinessL1DecimalType();
    tpl.Layout = appshared::TemplateLayout::SingleMetric;
    // An id missing from a shorter BmId counts as unknown.
    for (size_t i = 0; i < req.BmName.size(); ++i)
      tpl.Metrics.push_back(appshared::TemplateMetricOf(req.BmName[i], i < req.BmId.size() ? req.BmId[i] : std::string(),
                                                        types, decimals));
    return "";
  });
}

}  // namespace webcb::controllers
