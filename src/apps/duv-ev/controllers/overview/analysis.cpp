// The overview's driver analysis: per scorecard year and driver, the initiatives attached to it (by its
// key metrics or its category) that pass the request's progress, type, impact and year filters.
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/overview/analysis_progress.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/shared/initiative_views.h"
#include "apps/shared/rights.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// An empty Type or BusinessImpact list sets no condition. A MetricImpact that is not empty
// switches the count from one selection per driver to one per key metric.
struct AnalysisRequest {
  std::vector<int64_t> SCYear;
  std::vector<std::string> Status;
  std::vector<std::string> Type;
  std::vector<std::string> BusinessImpact;
  std::vector<std::string> MetricImpact;
  std::vector<std::string> Founded;
  std::string InitiativeOrMetric;
  bool Calendar = false;
  std::string Key;
};
PXQ_RECORD(controllers, AnalysisRequest,
           (SCYear)(Status)(Type)(BusinessImpact)(MetricImpact)(Founded)(InitiativeOrMetric)(Calendar)(Key))

std::string AnalysisText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

// A missing key or a value that is no list gives an empty result. An entry that is not a map
// becomes an empty map, so the length and positions stay those of the stored list.
std::vector<M> AnalysisList(const M& m, const char* key) {
  std::vector<M> out;
  const Value* v = m.Find(key);
  if (v && v->IsList())
    for (const auto& item : v->Items()) out.push_back(item.IsMap() ? item.AsM() : M());
  return out;
}

// Whether the initiative passes the progress classes asked for ("Completed" also needs SetAsComplete).
bool ProgressPasses(const std::vector<std::string>& status, const M& initiative, double progress) {
  const Value* done = initiative.Find("SetAsComplete");
  return appshared::initiative::ProgressStatePasses(status, progress, true, done && done->Bool());
}

// Whether the initiative belongs to the year: starts and finishes in it (calendar), or runs through it.
bool YearPasses(const M& initiative, int64_t year, bool calendar) {
  // Example: an initiative from 2022 to 2024 passes for 2023 when it only has to run through the
  // year, but not in calendar mode, where both dates must fall in 2023. Years are taken in local
  // time, and a missing date reads as the zero time.
  const Value* s = initiative.Find("StartDate");
  const Value* f = initiative.Find("FinishDate");
  const int64_t start = (s ? s->AsTime() : toolkit::Time()).Local().Year();
  const int64_t finish = (f ? f->AsTime() : toolkit::Time()).Local().Year();
  return calendar ? start == year && finish == year : start <= year && finish >= year;
}

}  // namespace

void OverviewController::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(clockLock_);
  clock_ = std::move(clock);
}

// The clock is copied under the lock and called outside it, so a slow clock holds up no other
// request and a clock that calls SetClock cannot deadlock. With no clock set, the system time is
// used.
toolkit::Time OverviewController::Now() const {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard<std::mutex> lock(clockLock_);
    clock = clock_;
  }
  return clock ? clock() : toolkit::Time::Now();
}

// The stored figure is taken as it is, with 0 when the field is missing; the calculated one
// depends on the current time, so it can change without the record being saved.
double OverviewController::getProgress(const M& o, bool usingCalculatedMethod) const {
  if (!usingCalculatedMethod) {
    const Value* stored = o.Find("ProgressCompletion");
    return stored ? stored->Float() : 0;
  }
  return overview::AnalysisProgress(o, Now());
}

namespace {

// The two runs of a selection: the attached initiatives, then those also of the types and impacts asked.
OverviewController::Selection RunSelection(const BaseController& base, wefta::WebContext& k, M match,
                                           const std::vector<std::string>& types,
                                           const std::vector<std::string>& businessImpact, const std::string& Key,
                                           const std::vector<std::string>& Founded) {
  // A rights lookup that yields no map holds no read right.
  const bool anyRead = appshared::HoldsRight(base.GetAccess(k, "OVERVIEW", Key), appshared::Right::Read);
  // Country takes precedence: the region narrows the selection only for a user who has no country.
  // A user with neither gets no geographic condition.
  const std::string region = base.GetCurrentUserRegion(k), country = base.GetCurrentUserCountry(k);
  if (!country.empty()) {
    match.Set("Country", country);
    match.Set("IsGlobal", anyRead);
  } else if (!region.empty()) {
    match.Set("Region", region);
    match.Set("IsGlobal", anyRead);
  }
  // The origin filter acts only on exactly one value: "GENERATEEXCEL" keeps the records created by
  // it, and any other single value keeps all the rest. None or several values leave the origin
  // open.
  if (Founded.size() == 1) {
    if (Founded.front() == "GENERATEEXCEL") match.Set("created_by", "GENERATEEXCEL");
    else match.Set("created_by", Value(M{{"$ne", "GENERATEEXCEL"}}));
  }
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return {cerr, {}, {}};
  ConnectionCloser closer{conn};
  const std::string table = base.AppTableName(Key, "Initiative");
  auto run = [&](const M& m) {
    return FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(List{Value(M{{"$match", Value(m)}})})));
  };
  // This run must come before the type and impact conditions are added below, because both runs
  // share the same match. The unfiltered figure would otherwise shrink with the filters.
  auto [all, aerr] = run(match);
  if (aerr) return {aerr, {}, {}};
  auto texts = [](const std::vector<std::string>& list) {
    List out;
    for (const auto& t : list) out.push_back(Value(t));
    return Value(M{{"$in", Value(out)}});
  };
  // The condition is left out for an empty list, since "$in" with no values would match nothing.
  if (!types.empty()) match.Set("type", texts(types));
  if (!businessImpact.empty()) match.Set("BusinessImpact", texts(businessImpact));
  auto [narrowed, nerr] = run(match);
  if (nerr) return {nerr, {}, {}};
  // The narrowed rows come first and the full set second; the callers unpack them in that order.
  return {toolkit::Error(), std::move(narrowed), std::move(all)};
}

}  // namespace

// The status list is left unnamed because it is not applied here: progress may have to be
// calculated from the clock, so GetAnalysis filters by it after the read.
OverviewController::Selection OverviewController::getInitiativeByKeyMetric(
    wefta::WebContext& k, const M& bm, const std::vector<std::string>&, const std::vector<std::string>& types,
    const std::vector<std::string>& businessImpact, const std::string& Key,
    const std::vector<std::string>& Founded) const {
  M match;
  match.Set("KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", bm.Get("id")}})}}));
  return RunSelection(*Base, k, match, types, businessImpact, Key, Founded);
}

OverviewController::Selection OverviewController::getInitiativeByScorecard(
    wefta::WebContext& k, const M& scorecard, const std::vector<std::string>&, const std::vector<std::string>& types,
    const std::vector<std::string>& businessImpact, const std::string& Key,
    const std::vector<std::string>& Founded) const {
  // An initiative belongs to the driver through one of its metrics or through its category. For a
  // driver without metrics the "$in" list is empty and matches nothing, which leaves the category
  // alone to decide.
  List ids;
  for (const auto& bm : AnalysisList(scorecard, "businessmetric")) ids.push_back(bm.Get("id"));
  M match;
  match.Set("$or", Value(List{Value(M{{"KeyMetrics.BMId", Value(M{{"$in", Value(ids)}})}}),
                              Value(M{{"SCCategory", scorecard.Get("idx")}})}));
  return RunSelection(*Base, k, match, types, businessImpact, Key, Founded);
}

toolkit::Value OverviewController::GetAnalysis(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto result = toolkit::NewResult();
    auto fail = [&](const std::string& text) {
      result->SetErrorTxt(text);
      return Value(*result);
    };

    AnalysisRequest req;
    if (auto err = k.GetPayload(&req)) return fail(err.Text());
    // The key the guard checked.
    const std::string Key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(Key).first;
    toolkit::ObjectId oid;
    if (!toolkit::ObjectId::FromHex(appID, &oid)) throw std::runtime_error("the application id '" + appID + "' is no object id");
    duvev::ApplicationModel app;
    if (auto err = Base->Ctx->GetById(app, Value(oid))) return fail(Base->UserMessage(err.Text()));
    // Keyed by field id for the lookup below; if an id occurs twice, the later entry wins.
    std::map<std::string, duvev::ConfigGeneralModel> summaryFields;
    for (const auto& f : app.ConfigSummaryFields) summaryFields[f.ID] = f;
    // Without the progress setting CF8 the stored progress counts, as the initiative save and the daily
    // progress reconciliation take it: a fresh application (the general configuration seeds no item)
    // gets its analysis rather than no answer.
    auto cf8 = summaryFields.find("CF8");
    // Only the exact text "calculated" switches to the calculated progress; any other value keeps
    // the stored one.
    const bool usingCalculatedMethod = cf8 != summaryFields.end() && cf8->second.Value == "calculated";
    const bool initiativeOnly = req.InitiativeOrMetric == "Initiative";
    const std::vector<int64_t> MetricImpactCodes = appshared::initiative::MetricImpactCodes(req.MetricImpact);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return fail(cerr.Text());
    ConnectionCloser closer{conn};

    namespace views = appshared::initiative;
    auto readYear = [&](int64_t year) {
      return views::ReadRadarYear(conn->NewQuery()->From(Base->SCTableName(year, Key, "BusinessDriverL1"))->Order({"seq"}));
    };
    // Gives one driver's filtered and unfiltered counts for a year. Type and business impact are
    // filtered by the store; progress, metric impact and year are judged here on the rows read. A
    // failed read returns its error at once, with no counts.
    auto countDriver = [&](const M& driver, int64_t year) -> views::RadarCounts {
      views::CategoryCount count(initiativeOnly), max(initiativeOnly);
      if (!req.MetricImpact.empty()) {
        // Each metric costs two reads. An initiative linked to two metrics of the driver is added
        // once for each, under the same InitiativeID.
        for (const auto& bm : AnalysisList(driver, "businessmetric")) {
          const std::string metricID = AnalysisText(bm, "id");
          auto [serr, initiatives, allInitiatives] =
              getInitiativeByKeyMetric(k, bm, req.Status, req.Type, req.BusinessImpact, Key, req.Founded);
          if (serr) return {serr};
          for (const auto& I : allInitiatives)
            for (const auto& L : AnalysisList(I, "KeyMetrics"))
              if (AnalysisText(L, "BMId") == metricID)
                max.Add(AnalysisText(I, "InitiativeID"), YearPasses(I, year, req.Calendar));
          for (const auto& I : initiatives) {
            // Progress belongs to the initiative, not to the link, so it is worked out once before
            // its key metrics are walked.
            const bool existsOnProgress = ProgressPasses(req.Status, I, getProgress(I, usingCalculatedMethod));
            for (const auto& L : AnalysisList(I, "KeyMetrics")) {
              const Value* kind = L.Find("DirectIndirect");
              // A link without "DirectIndirect" is judged as code 0.
              const bool existsOnMetricImpact = views::ImpactPasses(MetricImpactCodes, kind ? kind->Int() : 0);
              if (AnalysisText(L, "BMId") != metricID || !existsOnMetricImpact || !existsOnProgress) continue;
              count.Add(AnalysisText(I, "InitiativeID"), YearPasses(I, year, req.Calendar));
            }
          }
        }
      } else {
        auto [serr, initiatives, allInitiatives] =
            getInitiativeByScorecard(k, driver, req.Status, req.Type, req.BusinessImpact, Key, req.Founded);
        if (serr) return {serr};
        // Every document of the driver counts towards the unfiltered figure, in either mode.
        views::CategoryCount all(false);
        for (const auto& I : allInitiatives) all.Add(AnalysisText(I, "InitiativeID"), YearPasses(I, year, req.Calendar));
        for (const auto& I : initiatives) {
          if (!ProgressPasses(req.Status, I, getProgress(I, usingCalculatedMethod))) continue;
          count.Add(AnalysisText(I, "InitiativeID"), YearPasses(I, year, req.Calendar));
        }
        // Returns here because this branch takes its unfiltered figure from its own counter; "max"
        // is filled only by the metric branch.
        return {toolkit::Error(), count.Count(), all.Count()};
      }
      return {toolkit::Error(), count.Count(), max.Count()};
    };
    // Both lambdas read through the connection opened above, which stays open until this handler
    // returns.
    auto [aerr, data] = views::RadarAnalysis(req.SCYear, readYear, countDriver);
    if (aerr) return fail(aerr.Text());
    result->SetData(Value(data));
    return Value(*result);
  });
}

}  // namespace duvev::controllers
