// The scorecard summary of the dashboard: the year's drivers and key metrics, their initiatives, the
// latest period's statuses, the life-cycle and type counts, active and completed initiatives and the
// status counts by country and region, in one answer.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/completion.h"
#include "apps/shared/metric_status.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The initiatives that run in the year: finishing in it, spanning it, starting in it.
dalven::FilterPtr YearWindow(const toolkit::Time& from, const toolkit::Time& to) {
  // Both bounds count as inside. With bounds of 1 January and 31 December 2020, an initiative from
  // November 2019 to March 2021 fails the first, third and fourth arms and is kept by the second.
  return dalven::Or(dalven::And(dalven::Gte("FinishDate", Value(from)), dalven::Lte("FinishDate", Value(to))),
                    dalven::And(dalven::Lte("StartDate", Value(from)), dalven::Gte("FinishDate", Value(to))),
                    dalven::And(dalven::Gte("StartDate", Value(from)), dalven::Lte("StartDate", Value(to))),
                    dalven::And(dalven::Gte("StartDate", Value(from)), dalven::Lte("FinishDate", Value(to))));
}

// Gives one entry per list item, so the size is the driver's metric count. An item that is no map
// becomes an empty map: it still counts as a metric but has no direction. A missing or non-list
// field gives an empty vector.
std::vector<M> SummaryMetricsOf(const M& driver) {
  std::vector<M> out;
  const Value* metrics = driver.Find("businessmetric");
  if (metrics && metrics->IsList())
    for (const auto& bm : metrics->Items()) out.push_back(bm.IsMap() ? bm.AsM() : M());
  return out;
}

}  // namespace

void DashboardController::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(clockLock_);
  clock_ = std::move(clock);
}

toolkit::Time DashboardController::Now() const {
  std::function<toolkit::Time()> clock;
  {
    // The clock is copied under the lock and called after the lock is released. The mutex is not
    // recursive, so a clock that itself reached SetClock or Now while the lock was held could
    // deadlock.
    std::lock_guard<std::mutex> lock(clockLock_);
    clock = clock_;
  }
  // An empty clock falls back to the system time, so SetClock with an empty function undoes an
  // earlier setting.
  return clock ? clock() : toolkit::Time::Now();
}

std::pair<toolkit::Error, M> DashboardController::getMetricStatus(const toolkit::Time& lastActualPeriod,
                                                                  const std::string& Key) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, M> {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return {cerr, M::Nil()};
    ConnectionCloser closer{conn};
    return appshared::getMetricStatus(conn, Base->AppTableName(Key, "BusinessMetricsData"), lastActualPeriod);
  });
}

// Builds the answer in steps that feed each other: the drivers, the latest period, the shared
// initiative filter, then the counts. The first read that fails ends the request with its error,
// so a partial scorecard is not sent.
toolkit::Value DashboardController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // The key the guard checked; a body that does not read leaves it empty.
    const std::string Key = Base->PageKey(k).value_or("");
    // One reading sets both the year and the fallback period, so the two cannot fall on different
    // sides of a new year.
    const toolkit::Time now = Now();
    const int year = now.Year();
    const toolkit::Time filterStartDate = toolkit::Time::Date(year, 1, 1);
    const toolkit::Time filterEndDate = toolkit::Time::Date(year, 12, 31);
    const std::string driversTable = Base->SCTableName(year, Key, "BusinessDriverL1");
    k.Config.OutputType = wefta::OutputJson;

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};

    List project{Value(M{{"$project", Value(M{{"businessmetric.metricdirection", 1}, {"businessmetric.id", 1},
                                              {"idx", 1}, {"name", 1}})}})};
    auto [BDL1, derr] = FetchAll(conn->NewQuery()->From(driversTable)->Command("pipe", Value(project)));
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));

    const std::string metricsTable = Base->AppTableName(Key, "BusinessMetricsData");
    // Stays at the current time when no latest actual period is found; a stored value that is not
    // a date throws.
    toolkit::Time lastActualPeriod = now;
    {
      auto [latest, lerr] = appshared::LatestActualPeriod(conn, metricsTable);
      if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
      if (latest) {
        if (!latest->IsTime()) throw std::runtime_error("the latest period is no date: " + toolkit::ToString(*latest));
        lastActualPeriod = latest->AsTime();
      }
    }

    // These conditions are shared by the per-driver counts, the life-cycle counts and the
    // completion read, which keeps their totals comparable. An empty assignment or segment adds no
    // condition and so does not narrow the result.
    dalven::Filters where{YearWindow(filterStartDate, filterEndDate)};
    const std::vector<std::string> assignment = Base->GetCurrentProductAssignment(k);
    if (!assignment.empty()) {
      List values;
      for (const auto& a : assignment) values.push_back(Value(a));
      where.push_back(dalven::InList("ProductAssignment", values));
    }
    const std::string segment = Base->GetCurrentSegment(k);
    if (!segment.empty()) where.push_back(dalven::Eq("Segment", Value(segment)));

    const std::string initiativeTable = Base->AppTableName(Key, "Initiative");
    int64_t metrics = 0, initiatives = 0, improved = 0, unchanged = 0, declined = 0;
    List summary;
    for (const auto& driver : BDL1) {
      // A fresh copy per driver keeps the category conditions apart. Pushed onto the shared list,
      // they would make the second driver's query ask for two categories at once, and the later
      // reads would inherit them all.
      dalven::Filters conditions = where;
      conditions.push_back(dalven::Eq("SCCategory", driver.Get("idx")));
      auto q = conn->NewQuery()->From(initiativeTable)->Where({dalven::And(conditions)});
      auto [cur, qerr] = q->Cursor();
      if (qerr || !cur) {
        q->Close();
        return Value(Base->ErrorResultInfo(qerr ? qerr.Text() : "No cursor"));
      }
      // The count is taken while the cursor is still open; cursor and query are then closed before
      // the next driver opens its own.
      const int64_t count = cur->Count();
      cur->Close();
      q->Close();
      const std::vector<M> keyMetrics = SummaryMetricsOf(driver);
      summary.push_back(Value(M{{"Name", toolkit::ToString(driver.Get("name"))},
                                {"Metrics", Value(static_cast<int64_t>(keyMetrics.size()))},
                                {"Initiatives", Value(count)}}));
      for (const auto& bm : keyMetrics) {
        const Value* direction = bm.Find("metricdirection");
        // Direction 1 is improved, 0 unchanged and 2 declined; a missing or non-numeric one
        // becomes -1 and falls in none of them. Four metrics with directions 1, 1, 0 and none give
        // Metrics 4, Improved 2, Unchanged 1 and Declined 0.
        const int64_t d = direction && direction->IsNumber() ? direction->Int() : -1;
        if (d == 1) ++improved;
        else if (d == 0) ++unchanged;
        else if (d == 2) ++declined;
      }
      metrics += static_cast<int64_t>(keyMetrics.size());
      // This adds up the per-driver counts, so an initiative whose SCCategory equals no driver's
      // idx is left out here, while it still counts in InitiativeComparison.
      initiatives += count;
    }

    auto [serr, status] = getMetricStatus(lastActualPeriod, Key);
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));

    LifeCycleCounts lifeCycle = getClientLifeCycle(Key, where);
    if (lifeCycle.Err) return Value(Base->ErrorResultInfo(lifeCycle.Err.Text()));

    // CountCompletion gets only the fields projected here; a rule there that reads another one
    // needs it added to this list.
    List milestoneProject{Value(M{{"$project", Value(M{{"Milestones.Name", 1}, {"Milestones.StartDate", 1},
                                                       {"Milestones.EndDate", 1}, {"Milestones.RevisedEndDate", 1},
                                                       {"Milestones.Country", 1}, {"SetAsComplete", 1},
                                                       {"StartDate", 1}, {"FinishDate", 1}})}})};
    auto [yearInitiatives, ierr] = FetchAll(conn->NewQuery()
                                                ->From(initiativeTable)
                                                ->Where({dalven::And(where)})
                                                ->Command("pipe", Value(milestoneProject)));
    if (ierr) return Value(Base->ErrorResultInfo(ierr.Text()));
    const appshared::SummaryCompletion done = appshared::CountCompletion(yearInitiatives, Now());

    auto [nerr, byCountry] = getNumberOfMetric(BDL1, lastActualPeriod, Key);
    if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
    auto [rerr, byRegion] = getNumberOfMetricByRegion(BDL1, lastActualPeriod, Key);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));

    M data;
    data.Set("Metrics", Value(metrics));
    data.Set("Initiatives", Value(initiatives));
    data.Set("Summary", Value(summary));
    data.Set("MetricDirection", Value(M{{"Improved", Value(improved)}, {"Unchanged", Value(unchanged)},
                                        {"Declined", Value(declined)}}));
    data.Set("MetricStatus", Value(status));
    data.Set("ClientLifeCycle", lifeCycle.ClientLifeCycle);
    // Active is what remains after the completed ones: 10 initiatives with 4 completed give 6.
    // Overdue stands beside these two and is not subtracted from either.
    data.Set("InitiativeComparison",
             Value(M{{"InitiativeType", lifeCycle.InitiativeType},
                     {"Active", Value(static_cast<int64_t>(yearInitiatives.size()) - done.Completed)},
                     {"Completed", Value(done.Completed)},
                     {"Overdue", Value(done.Overdue)}}));
    data.Set("NumberOfMetric", byCountry);
    data.Set("NumberOfMetricRegion", byRegion);
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
