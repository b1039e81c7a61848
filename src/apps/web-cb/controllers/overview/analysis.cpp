// The overview page and its analysis: per requested scorecard year, the year's categories by "seq" with
// the number of initiatives (or initiative-to-metric links) behind their key metrics that pass the
// request's filters, and "Max", the largest unfiltered count. The initiatives of a year's metrics are
// read in one grouped read (and one more for the type and impact filters), not per metric.
#include <algorithm>
#include <map>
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
  // Each year listed here gets its own categories in the answer.
  std::vector<int64_t> SCYear;
  std::vector<std::string> Status;
  // Type and BusinessImpact narrow the store's query, while Status and MetricImpact are applied in
  // memory by countCategory. An empty Type or BusinessImpact adds no condition.
  std::vector<std::string> Type;
  std::vector<std::string> BusinessImpact;
  std::vector<std::string> MetricImpact;
  // Exactly "Initiative" counts distinct initiatives; other text, or none, counts links.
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

// Builds the condition "equals one of these": the texts A and B give {"$in": ["A", "B"]}. An empty
// "$in" matches no document, so callers must test for an empty list first and leave the condition
// out.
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
  // A category without a list of metrics yields no ids, and so counts of zero.
  if (!list || !list->IsList()) return ids;
  for (const auto& m : list->Items()) {
    const Value* id = m.IsMap() ? m.AsM().Find("id") : nullptr;
    // Each entry keeps its place: one that is not a map or has no "id" gives an empty text, and an
    // id that is not text is converted. Repeated ids are returned as often as they are listed.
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
  // "$elemMatch" asks for at least one link whose "BMId" is this metric; the document comes back
  // whole, with its other links too.
  M match{{"KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", metricID}})}})}};
  // `match` is captured by reference, so each call sends the conditions it holds at that moment.
  // The unfiltered read must therefore run before the filters are set below.
  auto run = [&](std::vector<webcb::InitiativeModel>* rows) {
    return appshared::ReadAll(
        conn->NewQuery()->From("Initiative")->Command("pipe", Value(List{Value(M{{"$match", Value(match)}})})), rows);
  };
  std::vector<webcb::InitiativeModel> all, filtered;
  if (toolkit::Error err = run(&all)) return {err, {}, {}};
  if (!types.empty()) match.Set("type", OverviewTexts(types));
  if (!businessImpact.empty()) match.Set("BusinessImpact", OverviewTexts(businessImpact));
  if (toolkit::Error err = run(&filtered)) return {err, {}, {}};
  // The filtered list comes before the full one. Both have the same type, so the compiler would
  // not notice a swap.
  return {toolkit::Error(), std::move(filtered), std::move(all)};
}

namespace {

// The initiatives of each key metric in the list: the positions in `rows` of those with a link to it,
// each once, in the order read.
std::map<std::string, std::vector<size_t>> ByMetric(const std::vector<webcb::InitiativeModel>& rows) {
  std::map<std::string, std::vector<size_t>> out;
  for (size_t i = 0; i < rows.size(); ++i)
    for (const auto& link : rows[i].KeyMetrics) {
      // Rows are visited in rising order, so a row already listed for this metric can only be the
      // last position, and comparing with back() is enough to drop repeats. If row 0 links to K1,
      // K2 and K1 again and row 1 links to K1, the result is K1: [0, 1] and K2: [0].
      std::vector<size_t>& of = out[link.BMId];
      if (of.empty() || of.back() != i) of.push_back(i);
    }
  return out;
}

// The pointers refer into `rows`, so they hold only while that vector lives and is not changed.
// `index` must have been built from the same vector, or its positions point to the wrong
// initiatives. An unknown metric gives an empty list.
std::vector<const webcb::InitiativeModel*> Of(const std::map<std::string, std::vector<size_t>>& index,
                                               const std::vector<webcb::InitiativeModel>& rows, const std::string& metricID) {
  std::vector<const webcb::InitiativeModel*> out;
  auto it = index.find(metricID);
  if (it == index.end()) return out;
  out.reserve(it->second.size());
  for (size_t i : it->second) out.push_back(&rows[i]);
  return out;
}

}  // namespace

std::vector<const webcb::InitiativeModel*> OverviewController::LinkedInitiatives::AllOf(const std::string& metricID) const {
  return Of(allByMetric, all, metricID);
}

std::vector<const webcb::InitiativeModel*> OverviewController::LinkedInitiatives::FilteredOf(
    const std::string& metricID) const {
  // Without filters the second read is skipped and `filtered` stays empty, so the flag has to send
  // the lookup to the full list.
  return filteredIsAll ? Of(allByMetric, all, metricID) : Of(filteredByMetric, filtered, metricID);
}

toolkit::Error OverviewController::getLinkedInitiatives(const std::vector<std::string>& metricIDs,
                                                        const std::vector<std::string>& types,
                                                        const std::vector<std::string>& businessImpact,
                                                        LinkedInitiatives* out) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return toolkit::Error("No connection");
  *out = LinkedInitiatives();
  // No ids means no read. `out` was reset just above, so AllOf and FilteredOf then find nothing
  // and the counts come out as zero.
  if (metricIDs.empty()) return toolkit::Error();
  // An initiative linked to several of the ids is returned once. ByMetric also indexes its links
  // to metrics outside the list, and for those the index may be incomplete: look up only ids that
  // were passed in.
  M match{{"KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", OverviewTexts(metricIDs)}})}})}};
  auto run = [&](std::vector<webcb::InitiativeModel>* rows) {
    return appshared::ReadAllInParallel(
        conn->NewQuery()->From("Initiative")->Command("pipe", Value(List{Value(M{{"$match", Value(match)}})})), rows);
  };
  // As in getInitiative, this read must come before `match` is narrowed, for the full list is what
  // the unfiltered count is made from.
  if (toolkit::Error err = run(&out->all)) return err;
  out->allByMetric = ByMetric(out->all);
  out->filteredIsAll = types.empty() && businessImpact.empty();
  if (out->filteredIsAll) return toolkit::Error();
  if (!types.empty()) match.Set("type", OverviewTexts(types));
  if (!businessImpact.empty()) match.Set("BusinessImpact", OverviewTexts(businessImpact));
  if (toolkit::Error err = run(&out->filtered)) return err;
  out->filteredByMetric = ByMetric(out->filtered);
  return toolkit::Error();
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

    // The initiatives of a year's key metrics come from one grouped read (two with filters), shared by
    // the years whose categories name the same metrics; each metric counts the initiatives linked to it.
    std::map<std::vector<std::string>, LinkedInitiatives> linkedBySet;
    // Points into the entries of linkedBySet. A std::map does not move its elements on insertion,
    // so the pointers stay valid as later years are added; a container that relocates its elements
    // would break this.
    std::map<int64_t, const LinkedInitiatives*> linkedOfYear;
    // Has to succeed for a year before countCategory is called for it, because it records the
    // year's initiatives in linkedOfYear.
    auto readYear = [&](int64_t year) {
      views::RadarYear categories =
          views::ReadRadarYear(conn->NewQuery()->From(Base->SCTableName(year, "BusinessDriverL1"))->Order({"seq"}));
      if (categories.first) return categories;
      std::vector<std::string> ids;
      for (const M& category : categories.second)
        for (std::string& id : OverviewMetricIds(category)) ids.push_back(std::move(id));
      // Sorting and removing repeats gives equal sets the same key. One year naming M2, M1, M1 and
      // another naming M1, M2 both become [M1, M2] and share one read.
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      auto found = linkedBySet.find(ids);
      if (found == linkedBySet.end()) {
        LinkedInitiatives linked;
        // The entry is added only after a successful read, so a failure leaves no empty set behind
        // for a later year to pick up.
        if (toolkit::Error err = getLinkedInitiatives(ids, req.Type, req.BusinessImpact, &linked)) return views::RadarYear{err, {}};
        found = linkedBySet.emplace(ids, std::move(linked)).first;
      }
      linkedOfYear[year] = &found->second;
      return categories;
    };
    auto countCategory = [&](const M& category, int64_t year) -> views::RadarCounts {
      // Throws if readYear has not recorded the year.
      const LinkedInitiatives& linked = *linkedOfYear.at(year);
      // An initiative linked to two metrics of the category is added twice: it counts as 1 when
      // `distinct` is set and as 2 when links are counted.
      views::CategoryCount filteredCount(distinct), allCount(distinct);
      for (const std::string& metricID : OverviewMetricIds(category)) {
        // AllOf gives each initiative once per metric, and the inner loop then adds it for each of
        // its links to that metric, passing over links to others.
        for (const webcb::InitiativeModel* ini : linked.AllOf(metricID))
          for (const auto& link : ini->KeyMetrics)
            if (link.BMId == metricID) allCount.Add(ini->InitiativeID);
        for (const webcb::InitiativeModel* ini : linked.FilteredOf(metricID)) {
          // The state depends on the computed progress, so it is tested here and not in the query.
          // It belongs to the initiative and is worked out once, whereas the impact belongs to the
          // link and is tested for each.
          const bool passes = views::ProgressStatePasses(req.Status, getProgress(*ini));
          for (const auto& link : ini->KeyMetrics)
            if (link.BMId == metricID && passes && views::ImpactPasses(impactCodes, link.DirectIndirect))
              filteredCount.Add(ini->InitiativeID);
        }
      }
      // The filtered count comes first, then the unfiltered one; both are counts, so a swap would
      // go unnoticed by the compiler.
      return {toolkit::Error(), filteredCount.Count(), allCount.Count()};
    };
    auto [err, data] = views::RadarAnalysis(req.SCYear, readYear, countCategory);
    if (err) return fail(err.Text());
    result->SetData(Value(data));
    return Value(*result);
  });
}

}  // namespace webcb::controllers
