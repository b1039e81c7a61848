// The status history of a key metric at one geography: its three newest statuses (a grouped query) and
// its months of a scorecard year by quarter (a pipeline), both over "BusinessMetricsData".
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/metric_status_history.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecardinitiative/scorecard_initiative_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace webcb::controllers {

namespace {

namespace sh_hist = appshared::status_history;

// Both reads name the collection through this constant, so they draw on the same records.
constexpr const char* kStatusHistoryValues = "BusinessMetricsData";

}  // namespace

// The store only narrows and groups the rows; NewestStatuses then picks the statuses in memory.
// The caller's skipped pointer goes straight through to it, together with the choice to skip bad
// rows instead of failing the read.
std::pair<toolkit::Error, std::vector<DataRag>> ScorecardInitiativeController::findRAG(const webcb::BusinessMetric& bs,
                                                                                       const std::string& region,
                                                                                       const std::string& country,
                                                                                       size_t* skipped) const {
  // The local pointer keeps the connection alive until the rows are fetched, and a missing context
  // is treated like a missing connection.
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  // The list is empty here as well as for a metric without history, so callers must look at the
  // error first.
  if (!conn) return {toolkit::Error("No connection"), {}};
  // Grouping without any aggregate folds equal combinations into one row: two records of one month
  // with the same rag come back once, with different rags twice. No order is requested from the
  // store.
  auto q = conn->NewQuery()
               ->From(kStatusHistoryValues)
               ->Where(dalven::And(sh_hist::GeographyFilters(bs.Id, region, country)))
               ->Group({"period", "rag", "bmid", "businessmetric"});
  auto [rows, err] = appshared::FetchAll(q);
  if (err) return {err, {}};
  return {toolkit::Error(), sh_hist::NewestStatuses<DataRag>(rows, sh_hist::BadRow::Skip, skipped, sh_hist::StatusOf<DataRag>)};
}

// SCYear is not given to the pipeline; it is applied to the fetched rows by QuarterMonths. A
// failure returns nullopt beside the error, which keeps it apart from a result without quarters.
std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> ScorecardInitiativeController::findQuarters(
    const webcb::BusinessMetric& bs, const std::string& region, const std::string& country, int64_t SCYear,
    size_t* skipped) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return {toolkit::Error("No connection"), std::nullopt};
  auto q = conn->NewQuery()->From(kStatusHistoryValues)->Command("pipe", toolkit::Value(sh_hist::QuarterPipeline(bs.Id, region, country)));
  auto [rows, err] = appshared::FetchAll(q);
  if (err) return {err, std::nullopt};
  return {toolkit::Error(), sh_hist::QuarterMonths<Quarter>(rows, SCYear, sh_hist::BadRow::Skip, skipped, sh_hist::StatusOf<DataRag>,
                                                       [&](const toolkit::Time& monthStart) {
                                                         // Builds a record from the metric and the month
                                                         // alone, leaving the status at its default. The
                                                         // lambda holds bs by reference, so it must not be
                                                         // kept beyond this call.
                                                         DataRag r;
                                                         r.BmId = bs.Id;
                                                         r.BusinessMetric = bs.DataPoint;
                                                         r.Period = monthStart;
                                                         return r;
                                                       })};
}

}  // namespace webcb::controllers
