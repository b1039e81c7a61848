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

#define WEBCB_PUBLISH_COPY_(type, name, tag) out.name = in.name;

// The live form of a staged row: every field as staged.
webcb::BusinessMetricsDataModel LiveFrom(const webcb::BusinessMetricsDataTempModel& in) {
  webcb::BusinessMetricsDataModel out;
  WEBCB_VALUE_ROW_FIELDS(WEBCB_PUBLISH_COPY_)
  return out;
}

#undef WEBCB_PUBLISH_COPY_

bool HasBudget(const webcb::BusinessMetricsDataTempModel& r) {
  return !r.NABudget && r.Budget != appshared::kStagedValueNotAvailable;
}

}  // namespace

toolkit::Value StagingAreaController::Publish(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), appshared::StagingWriteKeys(false));
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    Base->Action(k, "Metric Validation", "Publish to Scorecard", "", "", "", "", "");
    appshared::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, req.SCYear);
    if (range.Empty()) return Value(Base->SetResultInfo(false, "", Value(M())));
    const toolkit::Time start = toolkit::Time::Date(range.Year, range.First, 1);
    const toolkit::Time end = toolkit::Time::Date(range.Year, range.Last, 1);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const bool pooling = Base->Ctx->Pooling();

    for (const M& entry : req.BMList) {
      std::string bmid = entry.GetString("BMId");
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(bmid, req.SCYear, range.Year);
        if (!chained.empty()) bmid = chained;
      }
      const std::shared_ptr<std::mutex> lock = scorecard::KeyMetricLock(bmid);
      std::lock_guard<std::mutex> hold(*lock);
      std::vector<webcb::BusinessMetricsDataTempModel> staged;
      if (appshared::ReadAll(conn->NewQuery()
                                 ->From("BusinessMetricsDataTemp")
                                 ->Where({dalven::Gte("period", Value(start)), dalven::Lte("period", Value(end)),
                                          dalven::Eq("bmid", bmid)})
                                 ->Order({"countrycode", "-period"}),
                             &staged))
        staged.clear();  // unread staged rows: nothing to publish
      if (staged.empty()) continue;
      std::vector<webcb::BusinessMetricsDataModel> live;
      if (appshared::ReadAll(conn->NewQuery()->From("BusinessMetricsData")->Where({dalven::Eq("bmid", bmid)}), &live))
        live.clear();

      // A country's rows newest first: the months after its latest budgeted month reckon with 0.
      std::vector<std::string> codes;
      std::vector<const double*> budgets;
      for (const auto& r : staged) {
        codes.push_back(r.CountryCode);
        budgets.push_back(HasBudget(r) ? &r.Budget : nullptr);
      }
      const std::vector<double> reference = appshared::ReferenceBudgets(codes, budgets, true);

      for (size_t i = 0; i < staged.size(); ++i) {
        const auto& s = staged[i];
        webcb::BusinessMetricsDataModel row = LiveFrom(s);
        for (const auto& l : live)
          if (l.Period.Equal(s.Period) && l.CountryCode == s.CountryCode) {
            row.Id = l.Id;  // the first live row of the month and geography is replaced
            break;
          }
        const double own = HasBudget(s) ? s.Budget : 0;
        row.RemainingBudget = reference[i] - own;
        row.RemainingBudgetOpposite = own - reference[i];
        auto q = conn->NewQuery()->From("BusinessMetricsData")->SetConfig("pooling", pooling)->Save();
        toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
        q->Close();
        if (err) {
          Base->WriteLog(Value("Metric validation publish: a live row of " + bmid + " could not be stored: " + err.Text()));
          return Value(Base->ErrorResultInfo("The values of " + bmid + " could not be published"));
        }
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace webcb::controllers
