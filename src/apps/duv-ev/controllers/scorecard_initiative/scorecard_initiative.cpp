// The scorecard-initiative page and its one data route: per category of the year its key metrics, each
// with its status, its status history and the initiatives that carry it, and the category's
// initiatives with and without key metrics.
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard_initiative/scorecard_initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/initiative_views.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace scorecard_initiative_request {
// The payload of GetData. Region and Country may arrive empty or as the literal words "Region" and
// "Country"; GetData replaces those before use.
struct ScorecardInitiativeParam {
  std::string InitiativeOrMetric;
  std::string Region;
  std::string Country;
  int64_t SCYear = 0;
  std::string Key;
  bool Calendar = false;
  std::vector<int64_t> SCYearList;
  std::vector<std::string> Status;
  std::vector<std::string> Type;
  std::vector<std::string> BusinessImpact;
  std::vector<std::string> MetricImpact;
  std::vector<std::string> Founded;
  std::string Page;
};
PXQ_RECORD(controllers, ScorecardInitiativeParam,
           (InitiativeOrMetric)(Region)(Country)(SCYear)(Key)(Calendar)(SCYearList)(Status)(Type)(BusinessImpact)
           (MetricImpact)(Founded)(Page))
}  // namespace scorecard_initiative_request

namespace {

using scorecard_initiative_request::ScorecardInitiativeParam;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Serves both the latest statuses and the months of a quarter, so the two lists in the answer have
// entries of the same shape.
Value ScInitDataRag(const DataRag& r) {
  M m;
  m.Set("BmId", Value(r.BmId));
  m.Set("BusinessMetric", Value(r.BusinessMetric));
  m.Set("Period", Value(r.Period));
  m.Set("Rag", Value(r.Rag));
  m.Set("NAToTargetYTD", Value(r.NAToTargetYTD));
  m.Set("ToTargetYTD", Value(r.ToTargetYTD));
  m.Set("MetricType", Value(r.MetricType));
  m.Set("ActualYTDStr", Value(r.ActualYTDStr));
  m.Set("NAActualYTDStr", Value(r.NAActualYTDStr));
  return Value(std::move(m));
}

// No list gives an empty Value, while a list without entries gives an empty List. The answer thus
// keeps "no result" apart from "nothing found"; the two helpers below do the same.
Value ScInitRags(const std::optional<std::vector<DataRag>>& rags) {
  if (!rags) return Value();
  List out;
  for (const auto& r : *rags) out.push_back(ScInitDataRag(r));
  return Value(std::move(out));
}

// The key "Quarters" inside each entry holds the months of that quarter, in the order they came.
Value ScInitQuarters(const std::optional<std::vector<Quarter>>& quarters) {
  if (!quarters) return Value();
  List out;
  for (const auto& q : *quarters) {
    List months;
    for (const auto& r : q.Quarters) months.push_back(ScInitDataRag(r));
    out.push_back(Value(M{{"QuarterName", Value(q.QuarterName)}, {"Quarters", Value(std::move(months))}}));
  }
  return Value(std::move(out));
}

Value ScInitRowList(const std::optional<std::vector<M>>& rows) {
  if (!rows) return Value();
  List out;
  out.reserve(rows->size());
  for (const auto& r : *rows) out.push_back(Value(r));
  return Value(std::move(out));
}

// One metric entry before it becomes a map: its order key kept for the sort.
struct ScInitMetricEntry {
  int Orderindex = 0;
  M Entry;
};

}  // namespace

Value ScorecardInitiativeController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    // A refused request gets the guard's own answer, before the output type is switched to the
    // template.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    return Value(std::string());
  });
}

Value ScorecardInitiativeController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    // Set before the guard so that a refusal also leaves as JSON, and again after it because
    // LoadBase works on the same context.
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
    ScorecardInitiativeParam p;
    if (auto err = k.GetPayload(&p)) return fail(err.Text());
    // The key the guard checked.
    const std::string Key = Base->PageKey(k).value_or(p.Key);
    // Without a key no application is opened and the id stays empty.
    const std::string appID = Key.empty() ? std::string() : Base->Open(Key).first;
    // Region has to be settled first because Country falls back to it. Region "Region" with an
    // empty Country makes both "GLOBAL"; Region "R1" with Country "Country" makes both "R1".
    if (p.Region.empty() || p.Region == "Region") p.Region = "GLOBAL";
    if (p.Country.empty() || p.Country == "Country") p.Country = p.Region;
    M overview = Base->GetAccess(k, "OVERVIEW", Key);
    M initiative = Base->GetAccess(k, "INITIATIVE", Key);
    // Replaces a nil access map by an empty one, so the right tests in the finders work on a real
    // map.
    if (overview.IsNil()) overview = M();
    if (initiative.IsNil()) initiative = M();
    const std::vector<int64_t> impactCodes = appshared::initiative::MetricImpactCodes(p.MetricImpact);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return fail(cerr.Text());
    // Serves the reads made directly in this method, up to the published status of the last
    // metric; the initiative finders open connections of their own.
    ConnectionCloser closer{conn};
    std::vector<duvev::BusinessDriverL1Model> categories;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(p.SCYear, Key, "BusinessDriverL1")), &categories))
      return fail(err.Text());

    toolkit::ObjectId appOid;
    // A bad id, or an id without a record below, is thrown rather than returned through fail, so
    // AvoidPanic deals with it.
    if (!toolkit::ObjectId::FromHex(appID, &appOid))
      throw std::runtime_error("the application id '" + appID + "' is no object id");
    std::vector<duvev::ApplicationModel> apps;
    if (auto err = ReadAll(conn->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(appOid))), &apps))
      return fail(err.Text());
    if (apps.empty()) throw std::runtime_error("no application record of '" + appID + "'");
    // The starting values are the defaults: without a "CF42" field the global test applies. If
    // "CF42" occurs twice the last one counts, whereas a single matching "CF8" is enough.
    bool isCalculated = false, isApplyGlobal = true;
    for (const auto& f : apps.front().ConfigSummaryFields) {
      if (f.ID == "CF8" && f.Value == "calculated") isCalculated = true;
      if (f.ID == "CF42") isApplyGlobal = f.Enable;
    }

    // Maps the id of a period record to its period. One read for the whole year spares a query for
    // each metric in the loop below.
    std::map<std::string, toolkit::Time> periods;
    {
      std::vector<M> rows;
      bool started = false;
      toolkit::Error err = ReadAll(conn->NewQuery()
                                       ->From(Base->AppTableName(Key, "ScorecardPeriod"))
                                       ->Where(dalven::Eq("year", Value(p.SCYear)))
                                       ->Select("_id", "period"),
                                   &rows, &started);
      // An error ends the request only if the read had not started; after that, the rows already
      // received are used, and metrics without one take the default period.
      if (err && !started) return fail(err.Text());
      for (const auto& r : rows) {
        const Value* id = r.Find("_id");
        const Value* period = r.Find("period");
        if (id && id->IsString()) periods[id->Str()] = period ? period->AsTime() : toolkit::Time();
      }
    }
    const M fullNames = Base->GetUserReference(appID);
    const std::string dataTable = Base->AppTableName(Key, "BusinessMetricsData");
    // True when no separate country was chosen, as Country then equals Region. The status query
    // below adds the major region in that case.
    const bool byRegion = p.Region == p.Country;
    const bool oncePerCategory = p.InitiativeOrMetric == "Initiative";

    std::vector<std::pair<int, M>> answer;
    for (const auto& c : categories) {
      std::vector<ScInitMetricEntry> metrics;
      List withImpact;
      // Kept per category: an initiative listed once here can still appear under another category.
      std::vector<std::string> seen;
      for (const auto& bs : c.BusinessMetric) {
        auto [ierr, rows] = findByInitiativeId(overview, initiative, bs, p.Status, p.Type, p.BusinessImpact, impactCodes,
                                               Key, isCalculated, p.Page, isApplyGlobal, fullNames, k, p.Founded);
        // A failing store in any of the three finders ends the whole request; no partial list of
        // categories is sent.
        if (ierr) return fail(ierr.Text());
        auto [rerr, rags] = findRAG(bs, p.Region, p.Country, Key);
        if (rerr) return fail(rerr.Text());
        auto [qerr, quarters] = findQuarters(bs, p.Region, p.Country, Key, p.SCYear);
        if (qerr) return fail(qerr.Text());

        // The id of a period record is built from year, geography and metric, such as
        // "2024|GLOBAL|KM1" for metric KM1. Without such a record the period is 1 January of the
        // year.
        auto known = periods.find(std::to_string(p.SCYear) + "|" + p.Country + "|" + bs.Id);
        const toolkit::Time period =
            known != periods.end() ? known->second : toolkit::Time::Date(static_cast<int>(p.SCYear), 1, 1);
        std::string display;
        // Stays in the answer when no status was published for the period, together with the empty
        // display.
        toolkit::Time lastPeriod = toolkit::Time::Date(0, 1, 1);
        {
          dalven::Filters f{dalven::Eq("period", Value(period)), dalven::Eq("bmid", bs.Id)};
          if (byRegion) f.push_back(dalven::Eq("majorregion", p.Region));
          f.push_back(dalven::Eq("country", p.Country));
          std::vector<M> published;
          // Unlike the reads above, a failure here does not end the request: the metric is shown
          // as if nothing were published. Of several rows the first one counts.
          if (!ReadAll(conn->NewQuery()->From(dataTable)->Where(dalven::And(f))->Select("period", "rag"), &published) &&
              !published.empty()) {
            display = published.front().GetString("rag");
            const Value* at = published.front().Find("period");
            lastPeriod = (at ? at->AsTime() : toolkit::Time()).UTC();
          }
        }
        // Counted before the year and duplicate tests below, and the metric entry likewise gets
        // all rows. The counts can therefore exceed what the metric adds to withImpact.
        const appshared::initiative::ImpactCounts counts =
            rows ? appshared::initiative::CountImpacts(*rows) : appshared::initiative::ImpactCounts();
        if (rows)
          for (const auto& r : *rows) {
            // In this mode an initiative carrying several metrics of the category is listed once,
            // under the first metric that yields it. With two metrics carried by the same
            // initiative, the second row is skipped.
            if (oncePerCategory) {
              const std::string id = r.GetString("InitiativeID");
              if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
              // Noted before the year test; rows made from one initiative share their years, so a
              // later one would be decided the same way.
              seen.push_back(id);
            }
            const int64_t start = r.GetInt("StartDateYear"), finish = r.GetInt("FinishDateYear");
            // The same rule as in findByInitiativeIdnoImpact, so a category's two initiative lists
            // cover the same years. The two have to be changed together.
            const bool keep = p.Calendar ? (start == p.SCYear && finish == p.SCYear)
                                         : (start <= p.SCYear && finish >= p.SCYear);
            if (keep) withImpact.push_back(Value(r));
          }
        M e = appshared::initiative::MetricEntry(c.Name, bs, display, ScInitRowList(rows), counts, ScInitRags(rags),
                                                 ScInitQuarters(quarters), lastPeriod);
        e.Set("Weightage", Value(bs.Weightage));
        metrics.push_back({bs.OrderIndex, std::move(e)});
      }
      // Asked once per category, by its code, after its metrics are done.
      auto [nerr, noImpact] =
          findByInitiativeIdnoImpact(overview, initiative, c.Idx, p.Status, p.Type, p.BusinessImpact, impactCodes, Key,
                                     isCalculated, p.SCYear, p.Calendar, p.Page, isApplyGlobal, fullNames, k, p.Founded);
      if (nerr) return fail(nerr.Text());
      // Stable, so metrics with equal order keep the order in which the category stores them. It
      // must run before the entries are moved into metricList.
      std::stable_sort(metrics.begin(), metrics.end(),
                       [](const ScInitMetricEntry& a, const ScInitMetricEntry& b) { return a.Orderindex < b.Orderindex; });
      List metricList;
      for (auto& m : metrics) metricList.push_back(Value(std::move(m.Entry)));
      M cat = appshared::initiative::CategoryEntry(c, std::move(metricList));
      // Empty Value, not an empty List, if the finder came back without a list.
      cat.Set("InitiativenoImpact", ScInitRowList(noImpact));
      cat.Set("InitiativeWithImpact", Value(std::move(withImpact)));
      answer.emplace_back(c.Seq, std::move(cat));
    }
    // The order number travels beside each map, so sorting needs no lookup in it. Categories read
    // with Seq 2, 1, 1 come out as the two 1s in the order read, then the 2.
    std::stable_sort(answer.begin(), answer.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    List data;
    for (auto& [seq, cat] : answer) data.push_back(Value(std::move(cat)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace duvev::controllers
