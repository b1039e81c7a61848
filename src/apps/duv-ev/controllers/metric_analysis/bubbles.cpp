// The bubble chart of three key metrics: one aggregation per period groups the rows of the three
// metrics by the chosen field and sums their actuals per axis, in the database.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/metric_analysis/metric_analysis_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/bubble_chart.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace metric_analysis_request {
// The shared payload with the page's key.
struct MetricAnalysisParam : appshared::MetricAnalysisParam {
  // Names the application when the base finds no page key in the request; a page key that is found
  // takes precedence over it.
  std::string Key;
};
PXQ_RECORD_EMBED(controllers, MetricAnalysisParam, (appshared::MetricAnalysisParam), (Key))
}  // namespace metric_analysis_request

namespace {

using metric_analysis_request::MetricAnalysisParam;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A field name that is nothing but letters, digits and "_"; anything else would change the path.
bool BubblePlainFieldName(const std::string& name) {
  // An empty name is refused as well, since the loop alone would let it pass. The ranges are
  // spelled out to admit ASCII characters only, so "." (a step into a nested field) and "$" (an
  // operator or field reference) are both turned away.
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The four stages for one period number; `countryField` is "country" or "countrycode".
List BubbleStages(const MetricAnalysisParam& p, int64_t period, const char* countryField) {
  const appshared::BubbleAxes axes = appshared::AxesOf(p);
  M where = appshared::BubbleMatch(axes, period, p.FX);
  // An empty list adds no condition and so means no restriction. When countries and regions are
  // both given, they land on different fields of one match and a row must satisfy both.
  if (!p.Countries.empty()) where.Set(countryField, Value(M{{"$in", Value(appshared::BubbleTexts(p.Countries))}}));
  if (!p.Regions.empty()) where.Set("majorregion", Value(M{{"$in", Value(appshared::BubbleTexts(p.Regions))}}));
  return appshared::BubblePipeline(std::move(where), axes);
}

}  // namespace

// Runs one aggregation for the period number taken straight from the payload. It goes through the
// context's own connection, so there is no connection to prepare or close here, and the payload's
// countries are compared with the field "country".
Value MetricAnalysisController::GetDataBubble(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    MetricAnalysisParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    // Has to come before the stages are built, because the grouping field becomes part of the
    // pipeline.
    if (!BubblePlainFieldName(p.Scenario))
      return Value(Base->ErrorResultInfo("The grouping field must be a plain field name."));
    std::printf("%lld\n", static_cast<long long>(p.Date));
    std::fflush(stdout);
    const std::string key = Base->PageKey(k).value_or(p.Key);
    auto [rows, err] = appshared::BubbleRows(Base->Ctx->Connection, Base->AppTableName(key, "BusinessMetricsData"),
                                             BubbleStages(p, p.Date, "country"));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(std::move(rows))));
  });
}

Value MetricAnalysisController::GetDataBubbleRangeYear(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    MetricAnalysisParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    if (!BubblePlainFieldName(p.Scenario))
      return Value(Base->ErrorResultInfo("The grouping field must be a plain field name."));
    // The difference is one less than the number of years, hence ">=": with a limit of 50, 2000 to
    // 2049 (difference 49) passes and 2000 to 2050 (difference 50) is refused. A reversed range
    // skips this test and yields an empty list, since the loop below never runs.
    if (p.YearFinish >= p.YearStart && p.YearFinish - p.YearStart >= Base->BubbleYearRange)
      return Value(Base->ErrorResultInfo("The range may span at most " + std::to_string(Base->BubbleYearRange) +
                                         " years."));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    // Both ends are inclusive, and the kind of period alone determines them, so they hold for each
    // year of the range.
    const auto [first, last] = appshared::BubblePeriodCodes(p.DateMode);
    const std::string table = Base->AppTableName(Base->PageKey(k).value_or(p.Key), "BusinessMetricsData");
    List answer;
    // The periods are queried one after another over the same connection, which makes the answer
    // chronological and the number of queries the years times the periods per year.
    for (int64_t year = p.YearStart; year <= p.YearFinish; ++year)
      for (int code = first; code <= last; ++code) {
        const std::string text = appshared::BubblePeriodText(year, code);
        // Year 2016 with code 3 gives the period number 201603. Countries are matched by
        // "countrycode" here, so this route expects codes in the list where GetDataBubble expects
        // the values of "country".
        auto [rows, err] = appshared::BubbleRows(conn, table, BubbleStages(p, year * 100 + code, "countrycode"));
        // One failing period discards the items gathered so far; the caller gets either the full
        // range or an error.
        if (err) return Value(Base->ErrorResultInfo(err.Text()));
        M item;
        item.Set("ShortPeriod", Value(text));
        item.Set("data", Value(std::move(rows)));
        answer.push_back(Value(std::move(item)));
      }
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

}  // namespace duvev::controllers
