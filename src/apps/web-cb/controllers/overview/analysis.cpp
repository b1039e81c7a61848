// The overview page and its analysis: per requested scorecard year, the year's categories by "seq" with
// the number of initiatives (or initiative-to-metric links) behind their key metrics that pass the
// request's filters, and "Max", the largest unfiltered count.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/initiative_views.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/controllers/overview/overview_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace overview_request {
struct AnalysisRequest {
  std::vector<int64_t> SCYear;
  std::vector<std::string> Status;
  std::vector<std::string> Type;
  std::vector<std::string> BusinessImpact;
  std::vector<std::string> MetricImpact;
  std::string InitiativeOrMetric;
};
PXQ_RECORD(controllers, AnalysisRequest, (SCYear)(Status)(Type)(BusinessImpact)(MetricImpact)(InitiativeOrMetric))
}  // namespace overview_request

namespace {

using overview_request::AnalysisRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// No audit: the page names no module.
const PageFrame kOverviewPage{"",
                              "",
                              {{"Overview", "OVERVIEW"}, {"Scorecard", "SCORECARD"}, {"Initiative", "INITIATIVE"}},
                              "_layout-v2.html",
                              {"overview/_summary.html", "overview/_analysis.html"}};

Value OverviewTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return Value(M{{"$in", Value(std::move(out))}});
}

// The ids of the category's key metrics as stored ("businessmetric", "id" of each), in order.
std::vector<std::string> OverviewMetricIds(const M& category) {
  std::vector<std::string> ids;
  const Value* list = category.Find("businessmetric");
  if (!list || !list->IsList()) return ids;
  for (const auto& m : list->Items()) {
    const Value* id = m.IsMap() ? m.AsM().Find("id") : nullptr;
    ids.push_back(id ? toolkit::ToString(*id) : std::string());
  }
  return ids;
}

}  // namespace

Value OverviewController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kOverviewPage); }

double OverviewController::getProgress(const webcb::InitiativeModel& r) const {
  return initiative::GetProgress(r, initiative::ProgressNow());
}

OverviewController::Selection OverviewController::getInitiative(const std::string& metricID,
                                                                const std::vector<std::string>&,
                                                                const std::vector<std::string>& types,
                                                                const std::vector<std::string>& businessImpact) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {toolkit::Error("No connection"), {}, {}};
  M match{{"KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", metricID}})}})}};
  auto run = [&](std::vector<webcb::InitiativeModel>* rows) {
    return appshared::ReadAll(
        conn->NewQuery()->From("Initiative")->Command("pipe", Value(List{Value(M{{"$match", Value(match)}})})), rows);
  };
  std::vector<webcb::InitiativeModel> all, filtered;
  if (toolkit::Error err = run(&all)) return {err, {}, {}};
  if (!types.empty()) match.Set("type", OverviewTexts(types));
  if (!businessImpact.empty()) match.Set("BusinessImpact", OverviewTexts(businessImpact));
  if (toolkit::Error err = run(&filtered)) return {err, {}, {}};
  return {toolkit::Error(), std::move(filtered), std::move(all)};
}

Value OverviewController::GetAnalysis(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto result = toolkit::NewResult();
    auto fail = [&](const std::string& text) {
      result->SetErrorTxt(text);
      return Value(*result);
    };
    // The counts are of web-cb's initiatives: a session holding none of its roles reads none of them.
    if (!Base->IsApplicationUser(k)) return fail("Access denied");
    AnalysisRequest req;
    if (auto err = k.GetPayload(&req)) return fail(err.Text());
    namespace views = appshared::initiative;
    const std::vector<int64_t> impactCodes = views::MetricImpactCodes(req.MetricImpact);
    const bool distinct = req.InitiativeOrMetric == "Initiative";
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return fail("No connection");

    auto readYear = [&](int64_t year) {
      return views::ReadRadarYear(conn->NewQuery()->From(Base->SCTableName(year, "BusinessDriverL1"))->Order({"seq"}));
    };
    auto countCategory = [&](const M& category, int64_t) -> views::RadarCounts {
      views::CategoryCount filteredCount(distinct), allCount(distinct);
      for (const std::string& metricID : OverviewMetricIds(category)) {
        auto [err, filtered, all] = getInitiative(metricID, req.Status, req.Type, req.BusinessImpact);
        if (err) return {err};
        for (const auto& ini : all)
          for (const auto& link : ini.KeyMetrics)
            if (link.BMId == metricID) allCount.Add(ini.InitiativeID);
        for (const auto& ini : filtered) {
          const bool passes = views::ProgressStatePasses(req.Status, getProgress(ini));
          for (const auto& link : ini.KeyMetrics)
            if (link.BMId == metricID && passes && views::ImpactPasses(impactCodes, link.DirectIndirect))
              filteredCount.Add(ini.InitiativeID);
        }
      }
      return {toolkit::Error(), filteredCount.Count(), allCount.Count()};
    };
    auto [err, data] = views::RadarAnalysis(req.SCYear, readYear, countCategory);
    if (err) return fail(err.Text());
    result->SetData(Value(data));
    return Value(*result);
  });
}

}  // namespace webcb::controllers
