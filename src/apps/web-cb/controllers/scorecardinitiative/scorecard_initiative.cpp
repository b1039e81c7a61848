// The scorecard-initiative page and its data route: per category of the year its key metrics, each with
// its latest status, its status history (status_history.cpp) and the initiatives that name it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/initiative_views.h"
#include "apps/shared/metric_status_history.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/controllers/scorecardinitiative/scorecard_initiative_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace scorecard_initiative_request {
// The posted payload of GetData. An absent year stays 0, and the four lists narrow only which
// initiatives are shown, never which metrics or categories.
struct ScorecardInitiativeParam {
  std::string Region;
  std::string Country;
  int64_t SCYear = 0;
  std::vector<std::string> Status;
  std::vector<std::string> Type;
  std::vector<std::string> BusinessImpact;
  std::vector<std::string> MetricImpact;
};
PXQ_RECORD(controllers, ScorecardInitiativeParam, (Region)(Country)(SCYear)(Status)(Type)(BusinessImpact)(MetricImpact))
}  // namespace scorecard_initiative_request

namespace {

using scorecard_initiative_request::ScorecardInitiativeParam;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The not-available marker of a numeric metric value.
constexpr double kScInitNotAvailable = 130895111188.0;

// Builds the {"$in": [...]} condition on a stored text field. Such a condition with an empty list
// matches no record, so findByInitiativeId adds it only when the list has entries.
Value ScInitTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return Value(M{{"$in", Value(std::move(out))}});
}

Value ScInitDataRag(const DataRag& r) {
  return Value(M{{"BmId", Value(r.BmId)},
                 {"BusinessMetric", Value(r.BusinessMetric)},
                 {"Period", Value(r.Period)},
                 {"Rag", Value(r.Rag)}});
}

// Keeps the order it is given, so the newest status from findRAG stays first.
Value ScInitRags(const std::vector<DataRag>& rags) {
  List out;
  out.reserve(rags.size());
  for (const auto& r : rags) out.push_back(ScInitDataRag(r));
  return Value(std::move(out));
}

// Each quarter becomes a map whose "Quarters" holds its months, in the order findQuarters gave
// them.
Value ScInitQuarters(const std::vector<Quarter>& quarters) {
  List out;
  for (const auto& q : quarters) {
    List months;
    for (const auto& r : q.Quarters) months.push_back(ScInitDataRag(r));
    out.push_back(Value(M{{"QuarterName", Value(q.QuarterName)}, {"Quarters", Value(std::move(months))}}));
  }
  return Value(std::move(out));
}

// The latest status of the metric at the geography: the "rag" and period of the last record, in period
// order, whose year-to-date actual is available; empty and 1 January of year 0 when there is none or the
// read fails.
std::pair<std::string, toolkit::Time> LatestStatus(const dalven::ConnectionPtr& conn, const webcb::BusinessMetric& bs,
                                                   const std::string& region, const std::string& country) {
  std::pair<std::string, toolkit::Time> latest{std::string(), toolkit::Time::Date(0, 1, 1)};
  std::vector<M> rows;
  auto q = conn->NewQuery()
               ->From("BusinessMetricsData")
               ->Where(dalven::And(appshared::status_history::GeographyFilters(bs.Id, region, country)))
               ->Order({"period"})
               ->Select("period", "rag", "actualytd", "naactual");
  if (appshared::ReadAll(q, &rows)) return latest;
  // The rows come in ascending period order and each usable one overwrites the last, so the loop
  // must run to the end. With January "green", February "red" and March flagged "naactual", the
  // result is "red" with February's period.
  for (const M& r : rows) {
    const Value* actual = r.Find("actualytd");
    // The marker is a whole number small enough for a double to hold exactly, so comparing with ==
    // is dependable. A row without a numeric "actualytd" is not skipped here; only its "naactual"
    // flag can rule it out.
    if (actual && actual->IsNumber() && actual->Float() == kScInitNotAvailable) continue;
    const Value* na = r.Find("naactual");
    if (na && na->Bool()) continue;
    const Value* period = r.Find("period");
    // A missing or non-time period falls back to a default Time, while the row's status is still
    // taken.
    latest = {r.GetString("rag"), (period && period->IsTime() ? period->AsTime() : toolkit::Time()).UTC()};
  }
  return latest;
}

// One metric entry before it becomes a map: its order key kept for the sort.
struct ScInitMetricEntry {
  // Held beside the map so that the sort compares plain integers instead of looking a key up in
  // each map.
  int64_t Orderindex = 0;
  M Entry;
};

}  // namespace

Value ScorecardInitiativeController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    // The page itself carries no data; the categories and metrics come from GetData.
    return Value(std::string());
  });
}

// findByInitiativeId tests this figure against the posted `Status` values, so a change to the rule
// changes which initiatives are listed.
double ScorecardInitiativeController::getProgress(const webcb::InitiativeModel& r) const {
  return initiative::GetProgress(r, initiative::ProgressNow());
}

// Filters in two stages: the query narrows by metric, type and business impact, then the loop
// applies the progress state, which is computed here, and the impact codes, which belong to a
// single key-metric row. The connection is used unchecked, so the caller must have made sure there
// is one, as GetData does.
std::pair<toolkit::Error, std::optional<std::vector<M>>> ScorecardInitiativeController::findByInitiativeId(
    const webcb::BusinessMetric& bs, const std::vector<std::string>& status, const std::vector<std::string>& types,
    const std::vector<std::string>& businessImpact, const std::vector<int64_t>& MetricImpactCodes) const {
  // Matches an initiative when at least one of its key metrics has this id, but returns it with
  // all of them.
  M match{{"KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", bs.Id}})}})}};
  if (!types.empty()) match.Set("type", ScInitTexts(types));
  if (!businessImpact.empty()) match.Set("BusinessImpact", ScInitTexts(businessImpact));
  std::vector<webcb::InitiativeModel> initiatives;
  auto q = Base->Ctx->Connection->NewQuery()->From("Initiative")->Command(
      "pipe", Value(List{Value(M{{"$match", Value(match)}})}));
  if (toolkit::Error err = appshared::ReadAll(q, &initiatives)) return {err, std::nullopt};
  std::vector<M> rows;
  for (const auto& ini : initiatives) {
    if (!appshared::initiative::ProgressStatePasses(status, getProgress(ini))) continue;
    // Built once per initiative, since all its entries share the same names.
    const std::string aepm = appshared::initiative::OwnersText(
        appshared::initiative::JoinNames(ini.AccountableExecutive), appshared::initiative::JoinNames(ini.ProjectManager),
        true);
    for (const auto& row : ini.KeyMetrics) {
      // The id is tested again because the query returns whole initiatives: one naming metrics A
      // and B, asked for A, arrives with both rows, and only A's may give an entry.
      if (row.BMId != bs.Id || !appshared::initiative::ImpactPasses(MetricImpactCodes, row.DirectIndirect)) continue;
      rows.push_back(M{{"id", Value(ini.Id.Hex())},
                       {"name", Value(ini.ProjectName)},
                       {"type", Value(row.DirectIndirect)},
                       {"aepm", Value(aepm)}});
    }
  }
  // No match is a success with an empty list; nullopt goes only with an error.
  return {toolkit::Error(), std::move(rows)};
}

Value ScorecardInitiativeController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
    // The scorecard and its initiatives are web-cb's data.
    if (!Base->IsApplicationUser(k)) return fail("Access denied");
    ScorecardInitiativeParam p;
    if (auto err = k.GetPayload(&p)) return fail(err.Text());
    // The region must be settled before the country, which may copy it: both empty give "GLOBAL"
    // and "GLOBAL", while "Asia" with "Country" gives "Asia" and "Asia".
    if (p.Region.empty() || p.Region == "Region") p.Region = "GLOBAL";
    if (p.Country.empty() || p.Country == "Country") p.Country = p.Region;
    const std::vector<int64_t> impactCodes = appshared::initiative::MetricImpactCodes(p.MetricImpact);
    // The right is used as a yes or no here: a refusal does not end the request, it only leaves
    // the initiative lists empty.
    const bool seesInitiatives =
        static_cast<bool>(Base->RequireRight(k, "INITIATIVE", std::vector<Right>{Right::Read, Right::Owned}));

    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return fail("No connection");
    std::vector<webcb::BusinessDriverL1Model> categories;
    {
      // The table depends on the scorecard year, so each request reads the categories of its own
      // year.
      auto q = conn->NewQuery()->From(Base->SCTableName(p.SCYear, "BusinessDriverL1"));
      if (toolkit::Error err = appshared::ReadAll(q, &categories)) return fail(err.Text());
    }

    // One counter runs through every metric of the request, so that at most one log line is
    // written at the end.
    size_t skipped = 0;
    std::vector<std::pair<int64_t, M>> answer;
    answer.reserve(categories.size());
    for (const auto& c : categories) {
      std::vector<ScInitMetricEntry> metrics;
      metrics.reserve(c.BusinessMetric.size());
      for (const auto& bs : c.BusinessMetric) {
        std::vector<M> rows;
        if (seesInitiatives) {
          // A failure here, in findRAG or in findQuarters ends the whole request; no partial
          // scorecard is answered.
          auto [ierr, found] = findByInitiativeId(bs, p.Status, p.Type, p.BusinessImpact, impactCodes);
          if (ierr) return fail(ierr.Text());
          if (found) rows = std::move(*found);
        }
        auto [rerr, rags] = findRAG(bs, p.Region, p.Country, &skipped);
        if (rerr) return fail(rerr.Text());
        auto [qerr, quarters] = findQuarters(bs, p.Region, p.Country, p.SCYear, &skipped);
        if (qerr) return fail(qerr.Text());
        // Returns no error: a failed read looks the same as a metric without any status.
        const auto [display, lastPeriod] = LatestStatus(conn, bs, p.Region, p.Country);

        // Must come before the loop below, which moves the maps out of `rows` and leaves nothing
        // dependable to count.
        const appshared::initiative::ImpactCounts counts = appshared::initiative::CountImpacts(rows);
        List initiatives;
        initiatives.reserve(rows.size());
        for (auto& r : rows) initiatives.push_back(Value(std::move(r)));
        M e = appshared::initiative::MetricEntry(c.Name, bs, display, Value(std::move(initiatives)), counts,
                                                 ScInitRags(rags), quarters ? ScInitQuarters(*quarters) : Value(List()),
                                                 lastPeriod);
        metrics.push_back({static_cast<int64_t>(bs.OrderIndex), std::move(e)});
      }
      // Order indexes 3, 1, 2 come out as 1, 2, 3. std::sort is not stable, so metrics with equal
      // indexes may come in any order.
      std::sort(metrics.begin(), metrics.end(),
                [](const ScInitMetricEntry& a, const ScInitMetricEntry& b) { return a.Orderindex < b.Orderindex; });
      List metricList;
      metricList.reserve(metrics.size());
      for (auto& m : metrics) metricList.push_back(Value(std::move(m.Entry)));
      M cat = appshared::initiative::CategoryEntry(c, std::move(metricList));
      answer.emplace_back(static_cast<int64_t>(c.Seq), std::move(cat));
    }
    if (skipped > 0)
      Base->WriteLog(Value("scorecard initiatives: " + std::to_string(skipped) +
                           " grouped metric rows without a group record or a period date were left out"));
    // Compares the sequence number alone, since the pair's own ordering would also compare the
    // maps. Equal numbers have no fixed order.
    std::sort(answer.begin(), answer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    List data;
    // A year without categories gives a successful answer with an empty list.
    data.reserve(answer.size());
    for (auto& entry : answer) data.push_back(Value(std::move(entry.second)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace webcb::controllers
