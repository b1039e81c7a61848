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
#include "apps/shared/stop_point.h"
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
using staging::kStagedNotAvailable;

#define DUVEV_PUBLISH_COPY_(type, name) out.name = in.name;

// The published form of a staged row: every field as staged.
duvev::BusinessMetricsDataModel PublishedFrom(const duvev::BusinessMetricsDataTempModel& in) {
  duvev::BusinessMetricsDataModel out;
  out.Id = in.Id;
  DUVEV_METRIC_VALUE_FIELDS(DUVEV_PUBLISH_COPY_)
  return out;
}

#undef DUVEV_PUBLISH_COPY_

bool PublishHasBudget(const duvev::BusinessMetricsDataTempModel& r) {
  return !r.NABudget && r.Budget != kStagedNotAvailable;
}

}  // namespace

toolkit::Value StagingAreaController::Publish(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICVALIDATION", Right::Update);
    if (!gate) return gate.Answer;
    Base->Action(k, "Metric Validation", "Publish to Scorecard", "-", "-", "-", "", "");
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, derr.Text(), Value()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [stagedTable, serr] = Base->AppTableNameForWrite(key, "BusinessMetricsDataTemp");
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    auto [publishedTable, perr] = Base->AppTableNameForWrite(key, "BusinessMetricsData");
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    const toolkit::Time start = toolkit::Time::Date(range.Year, range.First, 1);
    const toolkit::Time end = toolkit::Time::Date(range.Year, range.Last, 1);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};

    std::vector<std::string> textIds, numericIds;
    for (const M& entry : req.BMList) {
      std::string bmid = entry.GetString("BMId");
      const bool abc = entry.GetString("MetricType") == "ABC";
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(bmid, int(req.SCYear), range.Year, key);
        if (!chained.empty()) bmid = chained;
      }
      (abc ? textIds : numericIds).push_back(bmid);

      std::vector<duvev::BusinessMetricsDataTempModel> staged;
      if (!range.Empty() &&
          ReadAll(conn->NewQuery()
                      ->From(stagedTable)
                      ->Where({dalven::Gte("period", Value(start)), dalven::Lte("period", Value(end)),
                               dalven::Eq("bmid", bmid)})
                      ->Order({"countrycode", "-period"}),
                  &staged))
        staged.clear();  // unread staged rows: nothing to publish
      if (staged.empty()) continue;
      std::vector<duvev::BusinessMetricsDataModel> published;
      if (ReadAll(conn->NewQuery()->From(publishedTable)->Where({dalven::Eq("bmid", bmid)}), &published))
        published.clear();

      std::map<std::pair<std::string, int64_t>, std::vector<const duvev::BusinessMetricsDataModel*>> publishedAt;
      for (const auto& p : published) publishedAt[{p.CountryCode, p.Period.UnixSec()}].push_back(&p);

      // The reference budget of a country: its latest available budget in the range (0 without one).
      std::vector<std::string> codes;
      std::vector<const double*> budgets;
      for (const auto& r : staged) {
        codes.push_back(r.CountryCode);
        budgets.push_back(PublishHasBudget(r) ? &r.Budget : nullptr);
      }
      const std::vector<double> reference = appshared::ReferenceBudgets(codes, budgets, false);

      for (size_t i = 0; i < staged.size(); ++i) {
        const auto& s = staged[i];
        duvev::BusinessMetricsDataModel row = PublishedFrom(s);
        // The published rows of this month and geography: the first one read gives its id, the others
        // go with the save, in one unit, so that the period holds its old rows or its new one.
        const duvev::BusinessMetricsDataModel* match = nullptr;
        toolkit::List others;
        auto same = publishedAt.find({s.CountryCode, s.Period.UnixSec()});
        if (same != publishedAt.end())
          for (const auto* p : same->second) {
            if (!p->Period.Equal(s.Period)) continue;
            if (!match)
              match = p;
            else
              others.push_back(Value(p->Id));
          }
        if (match) row.Id = match->Id;
        if (abc) {
          row.RemainingBudget = row.RemainingBudgetOpposite = 0;
        } else {
          const double refBudget = reference[i];
          const double own = PublishHasBudget(s) ? s.Budget : 0;
          row.RemainingBudget = refBudget - own;
          row.RemainingBudgetOpposite = own - refBudget;
        }
        std::vector<dalven::UnitWrite> period = {{dalven::PartSave, publishedTable, Value(&row), {}}};
        if (!others.empty())
          period.push_back({dalven::PartDelete, publishedTable, Value(), {dalven::InList("_id", others), dalven::Eq("bmid", bmid)}});
        auto q = conn->NewQuery();
        toolkit::Error err = q->ExecUnit(period);
        q->Close();
        if (err) return Value(Base->ErrorResultInfo(err.Text()));
        appshared::StopPoint("publish-period-stored");
      }
    }
    closer.conn.reset();
    conn->Close();

    if (toolkit::Error err = Base->GenerateScorecardPeriod(Base->Open(key).first, range.Year, textIds, numericIds))
      return Value(Base->ErrorResultInfo("The rows were published; the scorecard periods were not rebuilt: " +
                                         err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace duvev::controllers
