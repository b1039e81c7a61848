// The dashboard's summary: the current year's categories with their key metrics and initiatives, the
// latest period's statuses, the client life cycles, active and completed initiatives, and the status
// counts by country and major region, in one answer.
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/dashboard_completion.h"
#include "apps/shared/metric_status.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kMetricValues = "BusinessMetricsData";
constexpr const char* kInitiatives = "Initiative";

// Guards gDashboardClock, because assigning a std::function while another thread copies it is a
// data race.
std::mutex gDashboardClockLock;
// Empty until SetDashboardClock fills it; while it is empty, DashboardNow reads the system clock.
std::function<toolkit::Time()> gDashboardClock;

// A stored text; empty when missing or not a text.
std::string SummaryText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v && v->IsString() ? v->Str() : std::string();
}

// Gives one entry per item of the category's list. An item that is not a map becomes an empty map
// instead of being dropped, so the size stays the list's length, which GetData reports as
// "Metrics". A missing or non-list value gives no entries.
std::vector<M> CategoryKeyMetrics(const M& category) {
  std::vector<M> out;
  const Value* metrics = category.Find("businessmetric");
  if (metrics && metrics->IsList())
    for (const auto& bm : metrics->Items()) out.push_back(bm.IsMap() ? bm.AsM() : M());
  return out;
}

Value LifeCyclesValue(const ClientLifeCycles& list) {
  List out;
  for (const ClientLifeCycle& c : list)
    out.push_back(Value(M{{"BankWide", Value(c.BankWide)},
                          {"CBLead", Value(c.CBLead)},
                          {"LifeCycle", c.LifeCycle},
                          {"LifeCycleId", c.LifeCycleId}}));
  return Value(out);
}

}  // namespace

void SortClientLifeCycles(ClientLifeCycles& list) {
  // The ids compare as text, so "10" sorts before "2". getClientLifeCycle lists an id once, so the
  // unstable sort has no ties to reorder there.
  std::sort(list.begin(), list.end(),
            [](const ClientLifeCycle& a, const ClientLifeCycle& b) { return a.LifeCycleId < b.LifeCycleId; });
}

namespace dashboard {

void SetDashboardClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(gDashboardClockLock);
  gDashboardClock = std::move(clock);
}

toolkit::Time DashboardNow() {
  std::function<toolkit::Time()> clock;
  {
    // The clock is copied under the lock and called after its release, so a slow clock blocks
    // nobody and one that calls SetDashboardClock cannot deadlock.
    std::lock_guard<std::mutex> lock(gDashboardClockLock);
    clock = gDashboardClock;
  }
  return clock ? clock() : toolkit::Time::Now();
}

}  // namespace dashboard

std::pair<toolkit::Error, M> DashboardController::getMetricStatus(const std::optional<toolkit::Time>& period) const {
  // Without a period the three statuses are still present, as zeros, and the store is not read.
  if (!period) return {toolkit::Error(), M{{"Red", Value(int64_t{0})}, {"Amber", Value(int64_t{0})}, {"Green", Value(int64_t{0})}}};
  return appshared::getMetricStatus(Base->Ctx->Connection, kMetricValues, *period);
}

// Counts the initiatives per life-cycle id first, then walks the master records to name them. Only
// ids found on both sides are listed and totalled: with two BANKWIDE and one CBLED under "A",
// which has a master, and one CBLED under "B", which has none, the list holds "A" with 2 and 1,
// and the totals are 2 and 1.
ClientLifeCycleCounts DashboardController::getClientLifeCycle(const std::vector<M>& initiatives) const {
  ClientLifeCycleCounts out;
  auto [masters, err] = appshared::ReadAll(Base->Ctx->Connection, "MasterLifeCycle");
  if (err) {
    // A failed read travels in Err beside an empty list and zero totals, so the caller has to test
    // Err before using the counts.
    out.Err = err;
    return out;
  }
  // The initiatives per life-cycle id and type, as the grouping by both gives them.
  struct Counts {
    int64_t bankWide = 0, cbLed = 0;
  };
  std::unordered_map<std::string, Counts> byId;
  for (const M& r : initiatives) {
    const Value* id = r.Find("LifeCycleId");
    if (!id || !id->IsString()) continue;
    // The entry is created before the type is looked at, so an id whose initiatives have neither
    // type is still listed, with 0 and 0.
    Counts& c = byId[id->Str()];
    const std::string type = SummaryText(r, "type");
    if (type == "BANKWIDE") ++c.bankWide;
    else if (type == "CBLED") ++c.cbLed;
  }
  std::unordered_map<std::string, bool> listed;
  for (const M& master : masters) {
    const std::string id = SummaryText(master, "Id");
    auto at = byId.find(id);
    // Master records may repeat an id: the first one read gives the name, and later ones are
    // skipped so that the totals do not count the same initiatives twice.
    if (at == byId.end() || listed[id]) continue;
    listed[id] = true;
    out.List.push_back(ClientLifeCycle{at->second.bankWide, at->second.cbLed, SummaryText(master, "Name"), id});
    out.BankWide += at->second.bankWide;
    out.CBLed += at->second.cbLed;
  }
  SortClientLifeCycles(out.List);
  return out;
}

std::pair<toolkit::Error, Value> DashboardController::getNumberOfMetric(const std::vector<M>& categories,
                                                                        const std::optional<toolkit::Time>& period) const {
  auto [regions, rerr] = appshared::ReadAll(Base->Ctx->Connection, "Region");
  if (rerr) return {rerr, {}};
  appshared::StatusCountPlan plan;
  plan.WithMajorRegion = true;
  plan.SortedByCountry = true;
  plan.ZerosBesideCounted = true;
  // Every country stands under its own major region, counted or not.
  for (const M& r : regions) {
    const std::string country = toolkit::ToString(r.Get("Country")), major = toolkit::ToString(r.Get("Major_Region"));
    plan.Geography.push_back(country);
    // A record with Country "India" and Major_Region "Asia" gives the geography "India", the key
    // "India|Asia" and the own region "Asia". If a country is repeated, the last record read
    // decides its own region, while the two lists gain another entry.
    plan.EmptyKeys.push_back(country + "|" + major);
    plan.OwnMajorRegion[country] = major;
  }
  // An empty period is passed on as it is; unlike getMetricStatus, this method has no answer of
  // its own for it.
  return appshared::NumberOfMetric(Base->Ctx->Connection, kMetricValues, plan, appshared::KeyMetricIds(categories),
                                   period);
}

std::pair<toolkit::Error, Value> DashboardController::getNumberOfMetricByRegion(
    const std::vector<M>& categories, const std::optional<toolkit::Time>& period) const {
  appshared::StatusCountPlan plan;
  // Here the major regions themselves are the geography, so the keys are bare region names without
  // a "|" part, and the "Region" table is not read.
  plan.Geography = DashboardMajorRegions();
  plan.EmptyKeys = DashboardMajorRegions();
  plan.SortedByCountry = true;
  plan.ZerosBesideCounted = true;
  return appshared::NumberOfMetric(Base->Ctx->Connection, kMetricValues, plan, appshared::KeyMetricIds(categories),
                                   period);
}

// Passes the session and rights gates, then gathers all parts before building the answer. A
// failure in any read returns an error answer at once, so a partly filled summary is never sent.
toolkit::Value DashboardController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set before the rights gate, so it is already in force when that gate refuses.
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "DASHBOARD", Right::Read);
    if (!gate) return gate.Answer;
    const auto& conn = Base->Ctx->Connection;
    // Read once for the whole request: the year of the category table and the completion count use
    // the same moment, even when a request runs across New Year.
    const toolkit::Time now = dashboard::DashboardNow();

    auto [categories, cerr] = appshared::ReadAll(conn, Base->SCTableName(now.Year(), "BusinessDriverL1"));
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));

    auto [latest, perr] = appshared::LatestActualPeriod(conn, kMetricValues);
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    // Stays empty when the store has no latest period. That is not an error and the summary goes
    // on without one, whereas a latest value that is not a date ends the request.
    std::optional<toolkit::Time> period;
    if (latest) {
      if (!latest->IsTime())
        return Value(Base->ErrorResultInfo("The latest period of the metric values is not a date: " +
                                           toolkit::ToString(*latest)));
      period = latest->AsTime();
    }

    // One read of the initiatives serves the category counts, the life cycles and the completion rule.
    auto [initiatives, ierr] = appshared::ReadAll(
        conn, kInitiatives, {}, {},
        {"SCCategory", "type", "LifeCycleId", "SetAsComplete", "StartDate", "FinishDate", "Milestones"});
    if (ierr) return Value(Base->ErrorResultInfo(ierr.Text()));
    std::unordered_map<std::string, int64_t> perCategory;
    for (const M& r : initiatives) {
      const Value* c = r.Find("SCCategory");
      // An initiative without a text category is left out here but remains in `initiatives` for
      // the life cycles and the completion count.
      if (c && c->IsString()) ++perCategory[c->Str()];
    }

    int64_t metrics = 0, initiativeTotal = 0, improved = 0, unchanged = 0, declined = 0;
    List summary;
    for (const M& category : categories) {
      const std::vector<M> keyMetrics = CategoryKeyMetrics(category);
      const Value* idx = category.Find("idx");
      // A category whose idx is missing, not a text or used by no initiative gets the count 0 and
      // still has its row in the summary.
      auto at = idx && idx->IsString() ? perCategory.find(idx->Str()) : perCategory.end();
      const int64_t count = at == perCategory.end() ? 0 : at->second;
      summary.push_back(Value(M{{"Name", SummaryText(category, "name")},
                                {"Metrics", Value(static_cast<int64_t>(keyMetrics.size()))},
                                {"Initiatives", Value(count)}}));
      for (const M& bm : keyMetrics) {
        const Value* direction = bm.Find("metricdirection");
        // A missing or non-numeric direction becomes -1, which matches no branch below, so the
        // three direction counts can add up to less than "Metrics".
        const int64_t d = direction && direction->IsNumber() ? direction->Int() : -1;
        if (d == 0) ++unchanged;
        else if (d == 1) ++improved;
        else if (d == 2) ++declined;
      }
      metrics += static_cast<int64_t>(keyMetrics.size());
      initiativeTotal += count;
    }

    auto [serr, status] = getMetricStatus(period);
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));

    ClientLifeCycleCounts lifeCycles = getClientLifeCycle(initiatives);
    if (lifeCycles.Err) return Value(Base->ErrorResultInfo(lifeCycles.Err.Text()));

    const appshared::SummaryCompletion done = appshared::CountCompletion(initiatives, now);

    auto [nerr, byCountry] = getNumberOfMetric(categories, period);
    if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
    auto [rerr, byRegion] = getNumberOfMetricByRegion(categories, period);
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));

    M data;
    data.Set("Initiatives", Value(initiativeTotal));
    data.Set("Metrics", Value(metrics));
    data.Set("Summary", Value(summary));
    data.Set("MetricDirection", Value(M{{"Declined", Value(declined)}, {"Unchanged", Value(unchanged)},
                                        {"Improved", Value(improved)}}));
    data.Set("MetricStatus", Value(status));
    data.Set("ClientLifeCycle", LifeCyclesValue(lifeCycles.List));
    // Active is every initiative read minus the completed ones, while "Initiatives" above sums
    // only those matched to a category. With 10 read, 2 of them uncategorised and 3 completed, and
    // each category idx distinct, "Initiatives" is 8 and Active is 7. Overdue is reported beside
    // these and not subtracted.
    data.Set("InitiativeComparison",
             Value(M{{"BankWide", Value(lifeCycles.BankWide)},
                     {"CBLed", Value(lifeCycles.CBLed)},
                     {"Active", Value(static_cast<int64_t>(initiatives.size()) - done.Completed)},
                     {"Completed", Value(done.Completed)},
                     {"Overdue", Value(done.Overdue)}}));
    data.Set("NumberOfMetric", byCountry);
    data.Set("NumberOfMetricRegion", byRegion);
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace webcb::controllers
