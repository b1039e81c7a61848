// The publish of the metric validation page: the staged rows of a range of months become the published
// rows of the scorecard data, with their remaining budgets, and the scorecard periods of the year are
// rebuilt from them. Staged rows are only read.
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/staging_publish.h"
#include "apps/shared/stop_point.h"
#include "apps/shared/validation_request.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Expanded once for each entry of the model's field list. It expects variables called in and out
// at the place of use and ignores the type argument.
#define DUVEV_PUBLISH_COPY_(type, name) out.name = in.name;

// The published form of a staged row: every field as staged.
duvev::BusinessMetricsDataModel PublishedFrom(const duvev::BusinessMetricsDataTempModel& in) {
  // The id is assigned by itself and the list copies the rest, so a field added to the list is
  // published without a change here. The published row carries the id of its staged row.
  duvev::BusinessMetricsDataModel out;
  out.Id = in.Id;
  DUVEV_METRIC_VALUE_FIELDS(DUVEV_PUBLISH_COPY_)
  return out;
}

#undef DUVEV_PUBLISH_COPY_

}  // namespace

// Works metric by metric: PublishMetric drives the read, convert and store callbacks built in the
// loop, and the scorecard periods are rebuilt once after the last metric. The two id lists filled
// on the way tell the rebuild which metrics hold texts and which hold numbers.
toolkit::Value StagingAreaController::Publish(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICVALIDATION", Right::Update);
    if (!gate) return gate.Answer;
    // The body and every posted metric are checked before anything is read or written.
    if (std::string fault = appshared::StagingWriteFault(k.JsonBody(), false); !fault.empty())
      return Value(Base->SetResultInfo(true, fault, Value()));
    // Logged before the payload is decoded, so a publish that fails further down still leaves its
    // entry.
    Base->Action(k, "Metric Validation", "Publish to Scorecard", "-", "-", "-", "", "");
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, derr.Text(), Value()));
    const std::string key = Base->PageKey(k).value_or("");
    // Both table names are settled before a connection is taken, so a name that cannot be resolved
    // ends the request with nothing written.
    auto [stagedTable, serr] = Base->AppTableNameForWrite(key, "BusinessMetricsDataTemp");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    auto [publishedTable, perr] = Base->AppTableNameForWrite(key, "BusinessMetricsData");
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    // RangeOf takes To before From. The year it returns can differ from the scorecard year, and
    // the loop below handles that case.
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    // Both bounds are first days of months and both are included: First 3 and Last 5 read from 1
    // March to 1 May, which covers three months of rows dated on the first.
    const toolkit::Time start = toolkit::Time::Date(range.Year, range.First, 1);
    const toolkit::Time end = toolkit::Time::Date(range.Year, range.Last, 1);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};

    std::vector<std::string> textIds, numericIds;
    for (const M& entry : req.BMList) {
      std::string bmid = entry.GetString("BMId");
      const bool abc = entry.GetString("MetricType") == "ABC";
      // A metric can have another id in the range's year. An empty chain result keeps the posted
      // id.
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(bmid, int(req.SCYear), range.Year, key);
        if (!chained.empty()) bmid = chained;
      }
      (abc ? textIds : numericIds).push_back(bmid);

      // The callbacks capture this iteration's locals by reference, bmid among them, so steps must
      // not outlive the loop body.
      appshared::PublishSteps<duvev::BusinessMetricsDataTempModel, duvev::BusinessMetricsDataModel> steps;
      steps.ReadStaged = [&](const std::string& id, std::vector<duvev::BusinessMetricsDataTempModel>* out) {
        // An empty range is no error: the output stays as it was passed in and no query is made.
        if (range.Empty()) return toolkit::Error();
        return ReadAll(conn->NewQuery()
                           ->From(stagedTable)
                           ->Where({dalven::Gte("period", Value(start)), dalven::Lte("period", Value(end)),
                                    dalven::Eq("bmid", id)})
                           ->Order({"countrycode", "-period"}),
                       out);
      };
      // Not limited to the range: this reads the published rows of the metric for every period.
      steps.ReadPublished = [&](const std::string& id, std::vector<duvev::BusinessMetricsDataModel>* out) {
        return ReadAll(conn->NewQuery()->From(publishedTable)->Where({dalven::Eq("bmid", id)}), out);
      };
      steps.PublishedFrom = PublishedFrom;
      // The further published rows of the month and geography go with the save, in one unit, so that
      // the period holds its old rows or its new one.
      steps.Store = [&](duvev::BusinessMetricsDataModel& row, const std::vector<toolkit::ObjectId>& others) {
        // The row goes in by pointer, so it has to stay alive until ExecUnit returns.
        std::vector<dalven::UnitWrite> period = {{dalven::PartSave, publishedTable, Value(&row), {}}};
        // Without further rows the unit is the save alone; with three of them it has two parts,
        // the save and one delete naming three ids.
        if (!others.empty()) {
          toolkit::List ids;
          for (const auto& id : others) ids.push_back(Value(id));
          // The metric id is part of the filter, so an id that belongs to another metric's row
          // deletes nothing.
          period.push_back({dalven::PartDelete, publishedTable, Value(), {dalven::InList("_id", ids), dalven::Eq("bmid", bmid)}});
        }
        auto q = conn->NewQuery();
        toolkit::Error err = q->ExecUnit(period);
        // Closed before the error is looked at, so the query is released on success and on failure
        // alike.
        q->Close();
        if (!err) appshared::StopPoint("publish-period-stored");
        return err;
      };
      // The first failing metric ends the request: metrics handled before it stay published and
      // the rebuild below is not reached.
      if (toolkit::Error err = appshared::PublishMetric(bmid, appshared::PublishRules{false, abc}, steps))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    // The closer gives up its connection first, so that it does not close it a second time, and
    // the rebuild then runs without this connection being held.
    closer.conn.reset();
    conn->Close();

    // Must come after the loop, because the rebuild needs the rows of every metric in place and
    // both id lists complete. The order of the lists matters: texts first, then numbers.
    if (toolkit::Error err = Base->GenerateScorecardPeriod(Base->Open(key).first, range.Year, textIds, numericIds))
      return Value(Base->ErrorResultInfo("The rows were published; the scorecard periods were not rebuilt: " +
                                         err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace duvev::controllers
