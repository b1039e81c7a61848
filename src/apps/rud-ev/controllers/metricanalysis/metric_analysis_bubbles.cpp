// The bubble chart's data routes: one aggregation per period over the published values, run in the
// database through the shared stages (apps/shared/bubble_chart.h) with rud-ev's country and region rules.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/metricanalysis/metric_analysis_controller.h"
#include "apps/shared/bubble_chart.h"
#include "apps/shared/store_reads.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace metricanalysis {

// Answers the bubble chart's two data routes from one table. Both start with ReadBubbleRequest,
// which either fills the payload or hands back the answer that ends the request. A pipeline
// builder then turns the payload into stages and BubbleRows runs them. The single route queries
// once on the connection held in Ctx; the range route opens its own and queries once per period.
// The builders are not interchangeable: one matches countries on "country", the other on
// "countrycode".
constexpr const char* kPublishedValues = "BusinessMetricsData";

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kExitsRegion = "Exits";

// An empty list would give an "$in" that matches no row, so callers test for emptiness first and
// leave the condition out.
M InTexts(const std::vector<std::string>& texts) { return M{{"$in", Value(appshared::BubbleTexts(texts))}}; }

}  // namespace

std::string ScenarioRefusal(const std::string& scenario) {
  // The empty test must stay first, since front() on an empty string is undefined. The NUL search
  // covers the string's whole length, so a NUL in the middle is found too.
  if (scenario.empty() || scenario.front() == '$' || scenario.find('\0') != std::string::npos)
    return "The bubbles must be grouped by a field name (Scenario): not empty, not beginning with \"$\".";
  return "";
}

List SingleBubblePipeline(const MetricAnalysisParam& p) {
  M where = appshared::BubbleMatch(appshared::AxesOf(p), p.Date, p.FX);
  // An empty list sets no condition and so does not narrow the rows; with both lists given, a row
  // must match both.
  if (!p.Countries.empty()) where.Set("country", Value(InTexts(p.Countries)));
  if (!p.Regions.empty()) where.Set("majorregion", Value(InTexts(p.Regions)));
  // With the rows of each metric counted: the page draws no bubble and shows "–" for a missing value.
  return appshared::BubblePipeline(std::move(where), appshared::AxesOf(p), true);
}

List RangeBubblePipeline(const MetricAnalysisParam& p, int64_t period) {
  M where = appshared::BubbleMatch(appshared::AxesOf(p), period, p.FX);
  if (p.Scenario == "country" && !p.Countries.empty()) where.Set("countrycode", Value(InTexts(p.Countries)));
  // Both region conditions fall on the same field, and one key holds one condition, so the second
  // Set would replace the first. Under "$and" each has its own map: regions "Exits" and "EA" leave
  // only the rows of "EA".
  const M notExits{{"majorregion", Value(M{{"$ne", Value(kExitsRegion)}})}};
  // Regions given with another Scenario, such as "country", take neither branch: no region
  // condition is set, and "Exits" rows count.
  if (p.Regions.empty()) {
    where.Set("majorregion", Value(M{{"$ne", Value(kExitsRegion)}}));
  } else if (p.Scenario == "majorregion") {
    where.Set("$and", Value(List{Value(M{{"majorregion", Value(InTexts(p.Regions))}}), Value(notExits)}));
  }
  return appshared::BubblePipeline(std::move(where), appshared::AxesOf(p), true);
}

// The gate, the payload and the grouping field's check of both routes: the answer that ends the request,
// or none.
std::optional<toolkit::Value> ReadBubbleRequest(const BaseController& base, wefta::WebContext& k,
                                                MetricAnalysisParam* p) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  if (auto err = k.GetPayload(p)) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  // This check needs the decoded payload and must precede the pipeline builders, which use the
  // field name unchecked.
  if (auto refusal = ScenarioRefusal(p->Scenario); !refusal.empty()) return toolkit::Value(base.ErrorResultInfo(refusal));
  return std::nullopt;
}

}  // namespace metricanalysis

toolkit::Value MetricAnalysisController::GetDataBubble(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    metricanalysis::MetricAnalysisParam p;
    if (auto answer = metricanalysis::ReadBubbleRequest(*Base, k, &p)) return *answer;
    std::printf("%lld\n", static_cast<long long>(p.Date));
    std::fflush(stdout);
    // This connection is shared, so the route does not close it, unlike the range route with its
    // own.
    if (!Base->Ctx || !Base->Ctx->Connection) return toolkit::Value(Base->ErrorResultInfo("No connection"));
    auto [rows, err] = appshared::BubbleRows(Base->Ctx->Connection, metricanalysis::kPublishedValues,
                                             metricanalysis::SingleBubblePipeline(p));
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(std::move(rows))));
  });
}

toolkit::Value MetricAnalysisController::GetDataBubbleRangeYear(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    metricanalysis::MetricAnalysisParam p;
    if (auto answer = metricanalysis::ReadBubbleRequest(*Base, k, &p)) return *answer;
    // Both end years count: 2000 to 2049 differ by 49 and pass, 2000 to 2050 are 51 years and are
    // refused. A reversed range skips this test, runs the loop below zero times and gets an empty
    // list.
    if (p.YearFinish >= p.YearStart && p.YearFinish - p.YearStart >= metricanalysis::kBubbleYearSpan)
      return toolkit::Value(Base->ErrorResultInfo("The range may span at most " +
                                                  std::to_string(metricanalysis::kBubbleYearSpan) + " years."));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return toolkit::Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    // Declared after the null check, it covers each later return, including an error in the middle
    // of the loop.
    appshared::ConnectionCloser closer(conn);
    const auto [first, last] = appshared::BubblePeriodCodes(p.DateMode);
    toolkit::List answer;
    for (int64_t year = p.YearStart; year <= p.YearFinish; ++year)
      for (int code = first; code <= last; ++code) {
        // Year 2024 with code 3 asks for period 202403. Years run outside and codes inside, so the
        // items come out in rising period order.
        auto [rows, err] = appshared::BubbleRows(conn, metricanalysis::kPublishedValues,
                                                 metricanalysis::RangeBubblePipeline(p, year * 100 + code));
        // One failed period drops those already read: the caller gets the whole range or an error,
        // not a part.
        if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
        toolkit::M item;
        item.Set("ShortPeriod", toolkit::Value(appshared::BubblePeriodText(year, code)));
        item.Set("data", toolkit::Value(std::move(rows)));
        answer.push_back(toolkit::Value(std::move(item)));
      }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(std::move(answer))));
  });
}

}  // namespace rudev::controllers
