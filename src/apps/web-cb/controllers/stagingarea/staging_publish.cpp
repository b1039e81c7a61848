// The publish of the metric validation page: the staged rows of a range of months become the live rows of
// the scorecard, each with its remaining budget against its country's latest budget. A live row of the
// month and geography is replaced under its id; nothing is deleted. Staged rows are only read.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/period_range.h"
#include "apps/shared/staged_values.h"
#include "apps/shared/staging_publish.h"
#include "apps/shared/staging_review.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/validation_request.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Only the field name is used; the type and tag are parameters because the field list passes three
// arguments per entry.
#define WEBCB_PUBLISH_COPY_(type, name, tag) out.name = in.name;

// The live form of a staged row: every field as staged.
webcb::BusinessMetricsDataModel LiveFrom(const webcb::BusinessMetricsDataTempModel& in) {
  webcb::BusinessMetricsDataModel out;
  // The list drives the copy, so a field added to it is published without a change here, but both
  // row types must have a member of that name or this does not compile.
  WEBCB_VALUE_ROW_FIELDS(WEBCB_PUBLISH_COPY_)
  return out;
}

#undef WEBCB_PUBLISH_COPY_

}  // namespace

toolkit::Value StagingAreaController::Publish(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::StagingWriteFault(k.JsonBody(), false);
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    Base->Action(k, "Metric Validation", "Publish to Scorecard", "", "", "", "", "");
    appshared::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    // Save derives its range from the same three request fields, so equal requests address the
    // same months.
    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, req.SCYear);
    if (range.Empty()) return Value(Base->SetResultInfo(false, "", Value(M())));
    // Both bounds are the first day of a month, the date Save gives new staged rows. March to May
    // therefore queries 1 March to 1 May inclusive, and the May rows are still found.
    const toolkit::Time start = toolkit::Time::Date(range.Year, range.First, 1);
    const toolkit::Time end = toolkit::Time::Date(range.Year, range.Last, 1);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const bool pooling = Base->Ctx->Pooling();

    // Metrics are published one at a time, and the first failure ends the request. If the third of
    // five fails, the first two stay published and the last two are not reached.
    for (const M& entry : req.BMList) {
      std::string bmid = entry.GetString("BMId");
      // The id must be resolved before the lock is taken, because the lock, the staged read and
      // the live read all go by the id of the data year. An empty chain keeps the posted id.
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(bmid, req.SCYear, range.Year);
        if (!chained.empty()) bmid = chained;
      }
      // Save holds the same lock per metric, so within this process a publish does not read staged
      // rows while a save is halfway through them. The shared pointer is declared before the
      // guard, so the mutex outlives the unlock at the end of the iteration.
      const std::shared_ptr<std::mutex> lock = scorecard::KeyMetricLock(bmid);
      std::lock_guard<std::mutex> hold(*lock);
      // The shared publish routine does the matching and budget work; these callbacks give it the
      // tables and row types. They capture locals by reference, which holds because PublishMetric
      // runs within this iteration.
      appshared::PublishSteps<webcb::BusinessMetricsDataTempModel, webcb::BusinessMetricsDataModel> steps;
      steps.ReadStaged = [&](const std::string& id, std::vector<webcb::BusinessMetricsDataTempModel>* out) {
        return appshared::ReadAll(conn->NewQuery()
                                      ->From("BusinessMetricsDataTemp")
                                      ->Where({dalven::Gte("period", Value(start)), dalven::Lte("period", Value(end)),
                                               dalven::Eq("bmid", id)})
                                      ->Order({"countrycode", "-period"}),
                                  out);
      };
      steps.ReadPublished = [&](const std::string& id, std::vector<webcb::BusinessMetricsDataModel>* out) {
        // There is no period filter here, unlike the staged read: the routine receives the live
        // rows of the metric for all months.
        return appshared::ReadAll(conn->NewQuery()->From("BusinessMetricsData")->Where({dalven::Eq("bmid", id)}), out);
      };
      steps.PublishedFrom = LiveFrom;
      // The first live row of the month and geography is replaced; further ones are left alone.
      steps.Store = [&](webcb::BusinessMetricsDataModel& row, const std::vector<toolkit::ObjectId>&) {
        auto q = conn->NewQuery()->From("BusinessMetricsData")->SetConfig("pooling", pooling)->Save();
        // The row is handed over by pointer, so it must stay alive until Exec returns. The query
        // is closed before the error is passed on, on success and failure alike.
        toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
        q->Close();
        return err;
      };
      if (toolkit::Error err = appshared::PublishMetric(bmid, appshared::PublishRules{true, false}, steps)) {
        Base->WriteLog(Value("Metric validation publish: a live row of " + bmid + " could not be stored: " + err.Text()));
        return Value(Base->ErrorResultInfo("The values of " + bmid + " could not be published"));
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace webcb::controllers
